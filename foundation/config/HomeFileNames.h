#pragma once
// File names that tables keep for files of the common data location (point
// and template files of the processing and automatic-processing tables).
// A table keeps such a name relative to the location ("AutoProcData\R1\a.prc"),
// so that a long root cannot overrun the field and a moved root still finds
// its files; names kept whole by older tables still read.

#include <QString>

#include "platform/base/Exceptions.h"

class TField;

// A name too long for the field that should keep it.
class EFileNameTooLong : public Exception
{
public:
    using Exception::Exception;
};

// The name a table keeps for `path`: relative to the common data location,
// with backslashes, when the file lies there; the path unchanged elsewhere;
// empty for an empty path.
[[nodiscard]] QString HomeFileStoredName(const QString& path);
// The local file a kept name stands for: a relative name lies in the common
// data location, a Windows absolute one maps under the root, a local
// absolute one stays as it is; empty for an empty name.
[[nodiscard]] QString HomeFilePath(const QString& stored);
// HomeFileStoredName checked against a text field of `limit` characters:
// raises EFileNameTooLong naming the field, the name's length and the limit.
[[nodiscard]] QString HomeFileFieldText(const QString& path, const QString& field, int limit);
// Puts the kept name of `path` into a text field, checked against its size.
void SetHomeFileField(TField& field, const QString& path);
// The local file a text field names (HomeFilePath of its text).
[[nodiscard]] QString HomeFileOf(const TField& field);
