/*
 * Turns the paths that settings and constants carry into native ones. Nearly all of it passes
 * through MapWindowsPath, which works on the text alone; ResolvePath then looks on the disk for
 * the spelling that exists. The base-relative pair converts between stored and native form, and
 * the root-relative pair is the same with KyrRoot() as base. Nothing is cached, so a changed
 * KYR_ROOT counts from the next call.
 */
#include "platform/base/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString ExeFolder()
{
    // Qt knows the executable's folder only once the application object exists; a call before that
    // gets the current folder, so the root may differ between the two.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

QString KyrRoot()
{
    const QString env = qEnvironmentVariable("KYR_ROOT");
    if (!env.isEmpty())
        return QDir::cleanPath(QDir(env).absolutePath());
    return QDir::cleanPath(ExeFolder() + QStringLiteral("/.."));
}

QString MapWindowsPath(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // "C:/..." or "C:" : a drive letter maps onto the root.
    if (p.size() >= 2 && p[1] == QLatin1Char(':') && p[0].isLetter()) {
        QString rest = p.mid(2);
        // "C:\KYR\Data" leaves "/KYR/Data" here and becomes <root>/KYR/Data; "C:" or "C:\" alone
        // gives the root itself.
        while (rest.startsWith(QLatin1Char('/')))
            rest.remove(0, 1);
        return rest.isEmpty() ? KyrRoot() : QDir::cleanPath(KyrRoot() + QLatin1Char('/') + rest);
    }
    // A network path keeps its server name as a folder: "\\srv\share" becomes <root>/srv/share.
    if (p.startsWith(QLatin1String("//")))
        return QDir::cleanPath(KyrRoot() + QLatin1Char('/') + p.mid(2));
    return p.isEmpty() ? p : QDir::cleanPath(p);
}

QString ResolvePath(const QString& path)
{
    const QString mapped = MapWindowsPath(path);
    if (mapped.isEmpty() || QFileInfo::exists(mapped))
        return mapped;
    const bool absolute = mapped.startsWith(QLatin1Char('/'));
    const QStringList parts = mapped.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current = absolute ? QStringLiteral("/") : QStringLiteral(".");
    QString out;
    bool missing = false;
    for (int i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        QString chosen = part;
        // After the first missing component nothing below it can exist, so the rest is taken as
        // given: with only "data" on disk, "Data/New/x.ini" gives "data/New/x.ini".
        if (!missing && part != QLatin1String(".") && part != QLatin1String("..")) {
            QDir dir(current);
            if (!QFileInfo::exists(dir.filePath(part))) {
                chosen.clear();
                const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
                for (const QString& e : entries) {
                    if (e.compare(part, Qt::CaseInsensitive) == 0) {
                        chosen = e;
                        break;
                    }
                }
                if (chosen.isEmpty()) {
                    chosen = part;
                    missing = true;
                }
            }
        }
        current = (current == QLatin1String("/")) ? QLatin1Char('/') + chosen : current + QLatin1Char('/') + chosen;
        // A relative path is looked up from "." but returned without a leading "./".
        out = (i == 0 && !absolute) ? chosen : (out + QLatin1Char('/') + chosen);
    }
    return out;
}

QString JoinPath(const QString& folder, const QString& name)
{
    QString f = MapWindowsPath(folder);
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A leading separator in the name never makes the result absolute: it stays under the folder.
    while (n.startsWith(QLatin1Char('/')))
        n.remove(0, 1);
    if (f.isEmpty())
        return n;
    if (f.endsWith(QLatin1Char('/')))
        f.chop(1);
    return f + QLatin1Char('/') + n;
}

QString ToBaseRelative(const QString& path, const QString& base)
{
    const QString mapped = MapWindowsPath(path);
    if (base.isEmpty() || !mapped.startsWith(QLatin1Char('/')))
        return mapped;
    const QString folder = QDir::cleanPath(MapWindowsPath(base));
    const QString clean = QDir::cleanPath(mapped);
    if (clean == folder)
        return QStringLiteral(".");
    // The added "/" keeps a sibling out: "/a/KYR2/x" does not lie under "/a/KYR".
    if (clean.startsWith(folder + QLatin1Char('/')))
        return clean.mid(folder.size() + 1);
    return path;
}

QString FromBaseRelative(const QString& stored, const QString& base)
{
    const QString mapped = MapWindowsPath(stored.trimmed());
    if (base.isEmpty() || mapped.isEmpty() || mapped.startsWith(QLatin1Char('/')))
        return mapped;
    return QDir::cleanPath(MapWindowsPath(base) + QLatin1Char('/') + mapped);
}

QString ToRootRelative(const QString& path)
{
    return ToBaseRelative(path, KyrRoot());
}

QString FromRootRelative(const QString& stored)
{
    return FromBaseRelative(stored, KyrRoot());
}
