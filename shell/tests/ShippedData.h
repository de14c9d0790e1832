#pragma once
// The machine the program ships as its default data (the repository's
// data/ folder), copied into a test's root as the run command does on a
// first start.

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTextStream>

namespace shippeddata
{

// The shipped data of the source tree this test program was built from,
// read from the build folder's cache; empty when it cannot be found.
inline QString Folder()
{
    QDir dir(QCoreApplication::applicationDirPath());
    for (int up = 0; up < 4; ++up) {
        QFile cache(dir.filePath(QStringLiteral("CMakeCache.txt")));
        if (cache.open(QIODevice::ReadOnly | QIODevice::Text)) {
            QTextStream in(&cache);
            const QString key = QStringLiteral("CMAKE_HOME_DIRECTORY:INTERNAL=");
            while (!in.atEnd()) {
                const QString line = in.readLine();
                if (line.startsWith(key))
                    return QDir(line.mid(key.size())).filePath(QStringLiteral("data"));
            }
        }
        if (!dir.cdUp())
            break;
    }
    return {};
}

// Copies the shipped data under the root; false when a file is not copied.
inline bool CopyTo(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(source));
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(source, target))
            return false;
    }
    return true;
}

} // namespace shippeddata
