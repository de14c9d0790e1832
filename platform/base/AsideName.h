#pragma once
// Where a damaged file is kept: the first free name beside it, "<name>.bad",
// then "<name>.bad2", ..., so that a file kept aside earlier is never lost.

#include <QString>

[[nodiscard]] QString AsideName(const QString& path);
