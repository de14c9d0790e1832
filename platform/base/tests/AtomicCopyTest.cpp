#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include "platform/base/AtomicCopy.h"
#include "platform/testing/TestEnv.h"

namespace
{
QByteArray readWhole(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeWhole(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Bytes of every value over several megabytes, so that a copy in pieces
// shows where one is lost or doubled.
QByteArray pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 4099) & 0xff);
    return bytes;
}
} // namespace

// A copy replaces the target with the source's bytes, all of them in their
// order; a source that cannot be read leaves the target as it was and no
// temporary file beside it.
TEST(AtomicCopy, TheTargetBecomesTheSourceWholeOrStaysAsItWas)
{
    const QString folder = testenv::root() + "/Copies";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString source = folder + "/Result.krf";
    const QString target = folder + "/Krf.dat";
    ASSERT_TRUE(writeWhole(target, "the file before"));
    for (const int size : { 0, 17, 3 * 1024 * 1024 + 5 }) {
        const QByteArray bytes = pattern(size);
        ASSERT_TRUE(writeWhole(source, bytes));
        QString error;
        EXPECT_TRUE(CopyFileAtomically(source, target, &error)) << size << error.toStdString();
        EXPECT_EQ(readWhole(target), bytes) << size;
    }
    QString error;
    EXPECT_FALSE(CopyFileAtomically(folder + "/Missing.krf", target, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readWhole(target), pattern(3 * 1024 * 1024 + 5));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
}
