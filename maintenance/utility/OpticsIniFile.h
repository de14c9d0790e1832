#pragma once
// The FIB apertures' initial data from "KYRApInitial.INI" of the common data
// location: per aperture its drive addresses, nominal probe current and beam
// size, the text shown for it in lists, and the condenser-lens value over
// the extractor voltage from 5.5 kV to 8.0 kV in 0.1 kV steps. Read once at
// the maintenance window's creation; nothing writes the file.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <QString>

class QObject;

class TApertureInitData
{
public:
    static constexpr int kCLEntries = 26;
    // Entry k of CLAtExt belongs to 5.5 + 0.1 k kV ("CL_AT_EXT55" .. "CL_AT_EXT80").
    [[nodiscard]] static constexpr int CLIndex(int tenthsKV) { return tenthsKV - 55; }

    int32_t ApNo = 0;
    double Probe = 1300.0;
    double Diameter = 300.0;
    QString DispIp = QStringLiteral("10");
    int32_t XPosition = 0;
    int32_t YPosition = 0;
    std::array<double, kCLEntries> CLAtExt {};
    double MinExt = 6.8;
    double MaxExt = 7.6;

    // Copies every field.
    void Assign(const TApertureInitData& source) { *this = source; }
    // The C.L. value of an extractor voltage key ("CL_AT_EXT<tenthsKV>").
    [[nodiscard]] double CLAt(int tenthsKV) const { return CLAtExt[static_cast<size_t>(CLIndex(tenthsKV))]; }
};

class TOpticsInitData
{
public:
    static constexpr int kDefaultCount = 13;
    static constexpr int kMaxCount = 100;

    // Keeps owner and file name and loads the file.
    TOpticsInitData(QObject* owner, const QString& fileName);
    ~TOpticsInitData();

    // The aperture with that 0-based number; nullptr outside 0 .. Count - 1.
    [[nodiscard]] TApertureInitData* GetItem(int index) const;
    // Appends an empty aperture.
    TApertureInitData* Add();
    [[nodiscard]] int Count() const { return static_cast<int>(items_.size()); }
    [[nodiscard]] QObject* GetOwner() const { return owner_; }
    [[nodiscard]] const QString& FileName() const { return fileName_; }
    // Whether the apertures are the file's, not the defaults that stand in
    // for a missing or refused file.
    [[nodiscard]] bool FromFile() const { return fromFile_; }

    // Reads the file again. A missing file shows "Aperture Data File Open
    // Error"; a file refused by the settings rule (a value that is no number)
    // is reported naming file and key. Either way the 13 default apertures
    // stand. A "TOTAL_NO" outside 0 .. 100 is reported and 13 used.
    void Load();

private:
    void loadDefaults(int count);
    QObject* owner_;
    QString fileName_;
    bool fromFile_ = false;
    std::vector<std::unique_ptr<TApertureInitData>> items_;
};
