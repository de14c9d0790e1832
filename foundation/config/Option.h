#pragma once
// The installed options of this instrument: one switch per optional piece of
// hardware or installation variant, in section "KYR OPTION" of "Option.ini" in
// the common data location. Each query reads the file, so a change made by
// hand is seen at once.

#include <cstdint>
#include <memory>

#include <QString>
#include <QStringList>

class IniFile;

class TOption
{
public:
    // The file in the shared system information's common data location.
    TOption();
    // The file in the given folder.
    explicit TOption(const QString& homePath);
    ~TOption();

    // False for an empty name, a missing key or a value that is no whole number.
    [[nodiscard]] bool IsOption(const QString& name) const;
    void SetOption(const QString& name, bool installed);
    // Key names of the section, in file order.
    void GetOptionNames(QStringList& names) const;
    // "Enable" or "Disable" per key, in file order.
    void GetOptionStates(QStringList& states) const;
    [[nodiscard]] int32_t GetOptionCount() const;

    // The keys written with "0" when missing, in this order.
    [[nodiscard]] static QStringList DefaultKeys();
    [[nodiscard]] QString FileName() const;

private:
    std::unique_ptr<IniFile> ini_;
};
