#pragma once
// Working pictures that the program writes and reads back many times in a
// row (a point's stored picture read for every match, the template written
// and at once registered from its file). A picture file that has not
// changed since it was last read or written here is not read again, and a
// write whose bytes the file already holds leaves the file alone; a write
// that changes it goes over the old content in place, so the file keeps its
// room on the disk instead of being freed and made again at every point.
//
// A file counts as unchanged while its identity on the disk (device, inode),
// size and change times are those seen when it was read or written here:
// any write by another program, or a replace by rename, moves them.

#include <QImage>
#include <QString>

namespace picturefiles
{

// The picture in the file at `path` (a path as the system takes it) as 8-bit
// grey; null when it cannot be read.
[[nodiscard]] QImage ReadGrey(const QString& path);

// Writes `picture` to `path` in `format` ("BMP", ...); false when it could
// not be encoded or written. A failed write removes what is left of the
// file, so no older picture stands in for the new one.
[[nodiscard]] bool Write(const QString& path, const QImage& picture, const char* format);

// How many times a file was actually read or written since the start (for
// tests and benchmarks).
struct Counts {
    int reads = 0;
    int writes = 0;
};
[[nodiscard]] Counts IoCounts();

// Forgets every picture kept.
void Forget();

} // namespace picturefiles
