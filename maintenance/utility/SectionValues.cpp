#include "maintenance/utility/SectionValues.h"

#include <QFile>
#include <QFileInfo>

#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"

SectionValues::SectionValues(const QString& path, const QString& section)
{
    const QString resolved = ResolvePath(path);
    if (!QFileInfo(resolved).isFile())
        return;
    if (!IniFile(resolved).SectionExists(section)) {
        // A file that cannot be read is refused by the reader, not taken as empty.
        QFile probe(resolved);
        if (!probe.open(QIODevice::ReadOnly))
            throw EColumnFileError(QStringLiteral("%1: the file cannot be read.").arg(path));
        return;
    }
    reader_.emplace(resolved, section);
}
