/*
 * Asks twice at the terminal for a new service password, hashes it and hands the hash to
 * RepairServicePassword, together with the folder found from the root's ini file. The helpers at
 * the top do the terminal work: ask prints a prompt, holds a NoEcho while readLine takes one line,
 * and reports an ended input apart from an empty entry. Nothing is handed on for storing until
 * both entries have passed their checks and the hash exists, so an early return leaves the setting
 * as it was.
 */
#include "shell/login/ServicePasswordCommand.h"

#include <stdexcept>
#include <termios.h>
#include <unistd.h>

#include <QDir>

#include "foundation/config/PasswordHash.h"
#include "foundation/config/ServicePassword.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsReader.h"

namespace
{

// One line of the input without its line end; false at its end.
bool readLine(std::FILE* in, QByteArray& line)
{
    line.clear();
    for (;;) {
        const int c = std::fgetc(in);
        // An input that ends without a line end still gives its last line: "abc" and then the end
        // returns true, and the next call returns false.
        if (c == EOF)
            return !line.isEmpty();
        if (c == '\n')
            break;
        line.append(static_cast<char>(c));
    }
    if (line.endsWith('\r'))
        line.chop(1);
    return true;
}

// The terminal's echo is off while the object lives.
class NoEcho
{
public:
    explicit NoEcho(std::FILE* in)
        : fd_(fileno(in))
    {
        // A pipe or a file leaves here with active_ false, so the destructor restores just a state
        // that was really saved and changed.
        if (fd_ < 0 || !isatty(fd_) || tcgetattr(fd_, &saved_) != 0)
            return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH also drops what was typed but not yet read, so keys pressed ahead of the
        // prompt do not become part of the entry.
        active_ = tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
    }
    ~NoEcho()
    {
        if (active_)
            (void)tcsetattr(fd_, TCSAFLUSH, &saved_);
    }
    NoEcho(const NoEcho&) = delete;
    NoEcho& operator=(const NoEcho&) = delete;
    [[nodiscard]] bool active() const { return active_; }

private:
    int fd_;
    termios saved_ {};
    bool active_ = false;
};

QString ask(std::FILE* in, std::FILE* out, const char* prompt, bool& ended)
{
    std::fputs(prompt, out);
    std::fflush(out);
    QByteArray line;
    {
        const NoEcho quiet(in);
        ended = !readLine(in, line);
        // The user's Enter was not echoed either, so the line break is written here.
        if (quiet.active())
            std::fputs("\n", out);
    }
    return QString::fromUtf8(line);
}

void say(std::FILE* out, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), out);
    std::fputs("\n", out);
    std::fflush(out);
}

} // namespace

QString ServicePasswordHomeFolder()
{
    const IniFile sysInfo(JoinPath(KyrRoot(), QStringLiteral("Data/KyrSysInfo.ini")));
    // A damaged file or a missing key gives the root's "Data": the declared
    // default is a Windows folder this root does not have.
    QString stored;
    if (sysInfo.Damage().isEmpty()) {
        const SettingValue v = ReadSetting(sysInfo, QStringLiteral("SYS_INFO"), QStringLiteral("KyrHomePath"));
        // A value of blanks counts as missing as well, since trimming leaves nothing of it.
        if (v.present)
            stored = v.text.trimmed();
    }
    return stored.isEmpty() ? JoinPath(KyrRoot(), QStringLiteral("Data")) : QDir::cleanPath(FromRootRelative(stored));
}

int RunSetServicePasswordCommand(std::FILE* in, std::FILE* out)
{
    const QString home = ServicePasswordHomeFolder();
    say(out, QStringLiteral("Setting the service password in \"%1\".").arg(JoinPath(home, QString::fromLatin1(kServicePasswordFile))));
    bool ended = false;
    const QString first = ask(in, out, "New service password: ", ended);
    if (ended || first.isEmpty()) {
        say(out, QStringLiteral("No password was given; nothing was changed."));
        return 2;
    }
    // size() counts UTF-16 units, so a character outside the basic plane counts as two.
    if (first.size() < kServicePasswordMinLength) {
        say(out, QStringLiteral("The service password must have at least %1 characters; nothing was changed.")
                     .arg(kServicePasswordMinLength));
        return 2;
    }
    const QString second = ask(in, out, "Once more: ", ended);
    if (ended || second != first) {
        say(out, QStringLiteral("The two entries differ; nothing was changed."));
        return 2;
    }
    QString hash;
    try {
        hash = HashPassword(first);
    } catch (const std::exception& e) {
        say(out, QStringLiteral("The password could not be hashed (%1); nothing was changed.").arg(QString::fromLocal8Bit(e.what())));
        return 1;
    }
    QString why;
    if (!RepairServicePassword(home, hash, &why)) {
        say(out, QStringLiteral("The service password could not be set: %1.").arg(why));
        return 1;
    }
    say(out, QStringLiteral("The service password is set; the service login takes it from now on."));
    return 0;
}
