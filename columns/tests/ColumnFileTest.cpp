/*
 * Checks the number and date conversions of the column files, and the reader and writer that work
 * on one section of such a file. The file tests put a small text under the test root, read it or
 * merge new keys into it, and compare the outcome. A refusal arrives as EColumnFileError, whose
 * message must tell the operator which file, section or key is at fault.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "columns/ColumnFile.h"
#include "platform/testing/TestEnv.h"

namespace
{
const QString kSection = QStringLiteral("TEST_OPTICS");

// Every call names the same file, so a test can keep only one such file at a time.
QString file(const QByteArray& text)
{
    return testenv::writeFile(QStringLiteral("Data/TEST/cond.tst"), text);
}

// The message of the refusal a read raises; empty when it raised none.
template <class Read> QString refusal(Read read)
{
    // Only EColumnFileError is caught; an exception of another type leaves the helper and fails
    // the test.
    try {
        read();
    } catch (const EColumnFileError& e) {
        return e.Message();
    }
    return {};
}
} // namespace

TEST(ColumnFile, NumbersAreWrittenShortestWithAPoint)
{
    // One third shows the limit of 15 significant digits, and 1e-10 the capital E.
    const struct {
        double value;
        const char* text;
    } cases[] = { { 5, "5" }, { -0.642, "-0.642" }, { 0.2, "0.2" }, { 2048, "2048" }, { 1e-10, "1E-10" },
        { 1.0 / 3.0, "0.333333333333333" } };
    for (const auto& c : cases)
        EXPECT_EQ(ColumnNumberText(c.value), QLatin1String(c.text)) << c.value;
}

TEST(ColumnFile, DatesAreReadYearFirst)
{
    // Two-digit years fall in either century (01 is 2001, 99 is 1999), the separator may be a
    // slash, dash or point, and the time or its seconds may be absent. A day or hour that does not
    // exist, such as 30 February or 24:00, gives an invalid QDateTime, and invalid ones compare
    // equal.
    const struct {
        const char* text;
        QDateTime expected;
    } cases[] = {
        { "01/04/09 00:00:00", QDateTime(QDate(2001, 4, 9), QTime(0, 0)) },
        { "03/04/09 00:00:00", QDateTime(QDate(2003, 4, 9), QTime(0, 0)) },
        { "2026/12/14 01:02", QDateTime(QDate(2026, 12, 14), QTime(1, 2)) },
        { "99-01-02 23:59:58", QDateTime(QDate(1999, 1, 2), QTime(23, 59, 58)) },
        { " 2009.04.01 ", QDateTime(QDate(2009, 4, 1), QTime(0, 0)) },
        { "2009/02/30 00:00", QDateTime() },
        { "2009/04/01 24:00", QDateTime() },
        { "09/04", QDateTime() },
        { "yesterday", QDateTime() },
        { "", QDateTime() },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseColumnDate(QLatin1String(c.text)), c.expected) << c.text;
}

TEST(ColumnFile, WhatIsWrittenReadsBackAndTheFileKeepsItsOtherLines)
{
    // The file already holds a comment, a foreign section and an older key in the same section, so
    // Save has to merge and not replace.
    const QString path = file("; kept comment\r\n[OTHER]\r\nX=1\r\n[TEST_OPTICS]\r\nOld=7\r\n");
    ColumnFileWriter w(kSection);
    // The 59 seconds are lost on purpose: the time is stored to the minute, so 01:02 is what reads
    // back.
    w.Header(QStringLiteral("Engineer"), QDateTime(QDate(2026, 12, 14), QTime(1, 2, 59)), QStringLiteral("a note"));
    w.Number(QStringLiteral("Gain"), -0.435);
    w.Integer(QStringLiteral("Axis"), 2048);
    w.Save(path);

    const QByteArray text = testenv::readFile(path);
    EXPECT_TRUE(text.contains("CreateTime=2026/12/14 01:02\r\n")) << text.constData();
    EXPECT_TRUE(text.contains("; kept comment")) << text.constData();
    EXPECT_TRUE(text.contains("Old=7")) << text.constData();
    const ColumnFileReader r(path, kSection);
    // The argument is the creation time to use when the key is absent; here the stored one must
    // win.
    const ColumnFileHeader h = r.Header(QStringLiteral("01/04/09 00:00:00"));
    EXPECT_EQ(h.Author, QStringLiteral("Engineer"));
    EXPECT_EQ(h.CreateTime, QDateTime(QDate(2026, 12, 14), QTime(1, 2)));
    EXPECT_EQ(h.Comment, QStringLiteral("a note"));
    // Written as "Gain" and asked for as "gain": the case of a key does not matter.
    EXPECT_DOUBLE_EQ(r.Number(QStringLiteral("gain")), -0.435);
    EXPECT_EQ(r.Integer(QStringLiteral("Axis")), 2048);
    EXPECT_EQ(r.Integer(QStringLiteral("Old")), 7);
}

TEST(ColumnFile, MissingOptionalKeysGiveTheirDefaultsAndACommaIsADecimalSeparator)
{
    const ColumnFileReader r(file("[TEST_OPTICS]\r\nA=1,5\r\n"), kSection);
    EXPECT_DOUBLE_EQ(r.Number(QStringLiteral("A")), 1.5);
    EXPECT_DOUBLE_EQ(r.Number(QStringLiteral("B"), -0.642), -0.642);
    EXPECT_EQ(r.Integer(QStringLiteral("C"), 2048), 2048);
    EXPECT_EQ(r.Header(QStringLiteral("03/04/09 00:00:00")).CreateTime, QDateTime(QDate(2003, 4, 9), QTime(0, 0)));
}

TEST(ColumnFile, ABadFileIsRefusedWithAMessageNamingFileAndKey)
{
    // Each value breaks in its own way: no number at all, a second point, trailing text, a word
    // for a date, and a number too large for a double.
    const QString path = file("[TEST_OPTICS]\r\nText=abc\r\nHalf=1.5.2\r\nCount=12x\r\nCreateTime=soon\r\nInf=1e999\r\n");
    // Opening succeeds despite the bad values, as each is judged only when it is asked for.
    const ColumnFileReader r(path, kSection);
    // Text and Count are read with a default and must still be refused: a default stands in for an
    // absent key, not for a malformed one.
    const struct {
        const char* key;
        std::function<void()> read;
    } cases[] = {
        { "Text", [&] { (void)r.Number(QStringLiteral("Text"), 0.0); } },
        { "Half", [&] { (void)r.Number(QStringLiteral("Half")); } },
        { "Count", [&] { (void)r.Integer(QStringLiteral("Count"), 0); } },
        { "Half", [&] { (void)r.Integer(QStringLiteral("Half")); } },
        { "CreateTime", [&] { (void)r.Header(QStringLiteral("01/04/09 00:00:00")); } },
        { "Inf", [&] { (void)r.Number(QStringLiteral("Inf")); } },
        { "Missing", [&] { (void)r.Number(QStringLiteral("Missing")); } },
        { "Missing", [&] { (void)r.Integer(QStringLiteral("Missing")); } },
    };
    for (const auto& c : cases) {
        const QString message = refusal(c.read);
        EXPECT_TRUE(message.contains(path)) << c.key << ": " << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("\"%1\"").arg(QLatin1String(c.key)))) << message.toStdString();
    }
}

TEST(ColumnFile, AMissingFileOrSectionIsRefusedAsAWhole)
{
    const QString missing = QDir(testenv::root()).filePath(QStringLiteral("Data/TEST/none.tst"));
    EXPECT_TRUE(refusal([&] { ColumnFileReader(missing, kSection); }).contains(missing));
    const QString other = file("[OTHER_OPTICS]\r\nA=1\r\n");
    EXPECT_TRUE(refusal([&] { ColumnFileReader(other, kSection); }).contains(QStringLiteral("[TEST_OPTICS]")));
    // A folder given as the file must be refused too; it exists by now, since the file above was
    // written into it.
    const QString folder = QDir(testenv::root()).filePath(QStringLiteral("Data/TEST"));
    EXPECT_FALSE(refusal([&] { ColumnFileReader(folder, kSection); }).isEmpty());
}

TEST(ColumnFile, AFileThatCannotBeWrittenIsReportedAndLeftAsItWas)
{
    const QString folder = QDir(testenv::root()).filePath(QStringLiteral("Data/TEST"));
    QDir().mkpath(folder);
    ColumnFileWriter w(kSection);
    w.Number(QStringLiteral("A"), 1);
    // A folder stands where the file should be.
    const QString path = QDir(folder).filePath(QStringLiteral("blocked.tst"));
    QDir().mkpath(path);
    EXPECT_TRUE(refusal([&] { w.Save(path); }).contains(path));
}
