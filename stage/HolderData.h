#pragma once
// Which holder is on the stage (0 the wafer holder, 1 the high-resolution
// holder) and the ten stage limits of the high-resolution holder, kept in
// "HolderData.ini" in the common data location; and the small modal window
// in which the operator says which holder is being loaded.

#include <array>
#include <cstdint>
#include <memory>

#include "platform/vcl/Forms.h"

class IniFile;
class QLabel;
class QRadioButton;
class TButton;

class THolderData
{
public:
    // Opens the file, writes every missing key (the limits by machine type)
    // and loads it.
    THolderData();
    ~THolderData();
    THolderData(const THolderData&) = delete;
    THolderData& operator=(const THolderData&) = delete;

    void Load();

    [[nodiscard]] uint8_t GetHolderType() const { return holderType_; }
    // Stored and written at once (masked with 127).
    void SetHolderType(uint8_t value);

    [[nodiscard]] double GetLowerX() const { return limits_[0]; }
    [[nodiscard]] double GetLowerY() const { return limits_[1]; }
    [[nodiscard]] double GetLowerZ() const { return limits_[2]; }
    [[nodiscard]] double GetLowerT() const { return limits_[3]; }
    [[nodiscard]] double GetLowerR() const { return limits_[4]; }
    [[nodiscard]] double GetUpperX() const { return limits_[5]; }
    [[nodiscard]] double GetUpperY() const { return limits_[6]; }
    [[nodiscard]] double GetUpperZ() const { return limits_[7]; }
    [[nodiscard]] double GetUpperT() const { return limits_[8]; }
    [[nodiscard]] double GetUpperR() const { return limits_[9]; }
    // Each stored and written at once.
    void SetLowerX(double value) { setLimit(0, value); }
    void SetLowerY(double value) { setLimit(1, value); }
    void SetLowerZ(double value) { setLimit(2, value); }
    void SetLowerT(double value) { setLimit(3, value); }
    void SetLowerR(double value) { setLimit(4, value); }
    void SetUpperX(double value) { setLimit(5, value); }
    void SetUpperY(double value) { setLimit(6, value); }
    void SetUpperZ(double value) { setLimit(7, value); }
    void SetUpperT(double value) { setLimit(8, value); }
    void SetUpperR(double value) { setLimit(9, value); }

    // The limits written for missing keys on a machine type (lower X..R, then upper X..R).
    [[nodiscard]] static std::array<double, 10> DefaultLimits(uint8_t machineType);
    [[nodiscard]] QString FileName() const;

private:
    void setLimit(int index, double value);
    std::unique_ptr<IniFile> ini_;
    uint8_t holderType_ = 0;
    std::array<double, 10> limits_ {};
};

class TFormSelectHolderType : public TForm
{
    Q_OBJECT
public:
    explicit TFormSelectHolderType(QWidget* parent = nullptr);
    ~TFormSelectHolderType() override;

    QLabel* Label1;
    QRadioButton* RadBtnWaferType;
    QRadioButton* RadBtnHRType;
    // Closes the window (modal result OK); the choice is already stored.
    TButton* BtnOK;

    // Owned; made when the window is created.
    THolderData* HolderData = nullptr;

    void FormCreate(QObject* Sender) override;
    // Every showing starts from the wafer holder, stored at once.
    void FormShow(QObject* Sender) override;
    // Either radio button: the checked choice is stored at once.
    void RadBtnClick(QObject* Sender);

    [[nodiscard]] uint8_t GetHolderType() const;
    void SetHolderType(uint8_t value);
};

extern TFormSelectHolderType* FormSelectHolderType;
