#pragma once
// "Adding Position to the Wafer Map": a position (mm) with its size (um) and
// class code, for the wafer map's defect data.

#include "platform/vcl/Forms.h"

class TButton;
class TEdit;

class TFormAddToMap : public TForm
{
    Q_OBJECT
public:
    explicit TFormAddToMap(QWidget* parent = nullptr);
    ~TFormAddToMap() override;

    TEdit* EditPosiX;
    TEdit* EditPosiY;
    TEdit* EditPosiZ;
    TEdit* EditSizeX;
    TEdit* EditSizeY;
    TEdit* EditClass;
    TButton* BtnOK;
    TButton* BtnCancel;

    // Each raises EConvertError for a text that is no number.
    [[nodiscard]] double GetPosiX() const;
    [[nodiscard]] double GetPosiY() const;
    [[nodiscard]] double GetPosiZ() const;
    [[nodiscard]] double GetSizeX() const;
    [[nodiscard]] double GetSizeY() const;
    [[nodiscard]] int GetClassCode() const;
    void SetPosiX(double value);
    void SetPosiY(double value);
    // A point without size: the position (mm) and the class code filled in
    // (sizes "0.000", the code right-aligned in three places).
    void SetPoint(double x, double y, int classCode);
    void FormShow(QObject* Sender) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

extern TFormAddToMap* FormAddToMap;
