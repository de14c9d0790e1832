#pragma once
// The access switches: functions the site has opened to its users, in section
// "ACCESS_CTRL" of "AccessCtrl.ini" in the common data location. The section
// is read once at creation; SetEnabled keeps memory and file equal, while a
// change made to the file by hand counts after the next start.

#include <cstdint>

#include <QString>
#include <QStringList>

class TAccessCtrl
{
public:
    // The file in the shared system information's common data location.
    TAccessCtrl();
    // The file in the given folder.
    explicit TAccessCtrl(const QString& homePath);

    // True when the switch's value is a whole number other than 0 (names
    // compared without case). A value that is no number counts as off.
    [[nodiscard]] bool IsEnabled(const QString& name) const;
    void SetEnabled(const QString& name, bool enabled);
    void GetNames(QStringList& names) const;
    void GetStates(QStringList& states) const;
    [[nodiscard]] int32_t GetCount() const { return static_cast<int32_t>(lines_.size()); }

    [[nodiscard]] static QStringList DefaultKeys();
    [[nodiscard]] QString FileName() const { return fileName_; }

private:
    [[nodiscard]] int indexOf(const QString& name) const;
    QString fileName_;
    QStringList lines_; // "name=value"
};
