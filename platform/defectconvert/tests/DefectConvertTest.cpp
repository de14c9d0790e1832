/*
 * Checks the reading of KRF result files and of LDF inspection lists. The KRF tests go through the
 * library's call order (PreConvert, then Convert for a wafer, then the getters) or straight to
 * KrfReader, where both scans must give the values krf::ParseNumber gives for the same words.
 * ParseNumber itself is held to fixed values in a test of its own, so the other tests can use it
 * as their measure. The LDF tests feed lines to TLDFData without a file. A last test mangles both
 * formats with a seeded generator and checks what must hold whether the input is read or refused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>

#include <QDir>
#include <QFile>

#include "platform/defectconvert/DefectConvert.h"
#include "platform/defectconvert/KrfLexer.h"
#include "platform/defectconvert/KrfReader.h"
#include "platform/defectconvert/LdfData.h"
#include "platform/defectconvert/tests/KrfFixture.h"
#include "platform/testing/TestEnv.h"

using defectconvert::DefectConvertLib;

// The two wafers of the fixture, read in the order the linkage window calls
// the library: wafer data, then defects, then the die flags.
TEST(DefectConvertKrf, TwoWafersReadInTheLinkageCallOrder)
{
    const QString path = testenv::writeFile(QStringLiteral("in/Result.krf"), krffixture::TwoWafers());
    DefectConvertLib lib;
    ASSERT_EQ(lib.PreConvert(path), 1) << lib.LastError().toStdString();
    EXPECT_EQ(lib.GetEquipID(), 0);
    ASSERT_EQ(lib.GetDataCnt(), 2);

    // What differs between the two wafers. Each defect is its id, x, y, the first two sizes and
    // the class; lengths are in millimetres, and the class is compared as bytes.
    struct Expected {
        int slot;
        int direc;
        double orgY;
        std::vector<std::tuple<int, double, double, double, double, QByteArray>> defects;
    };
    const Expected wafers[] = {
        { 1, 0, -95.0,
            { { 1, 1.25, 0.5, 0.0025, 0.004, "1" }, { 2, 19.0, 19.0, 0.0008, 0.0006, "3" },
                { 3, 0.01, 20.02, 0.012, 0.003, "7" } } },
        { 2, 1, -100.0, { { 11, 20.1, 60.2, 0.001, 0.001, "4" }, { 12, -9.7, -39.6, 0.005, 0.006, "5" } } },
    };
    for (int w = 0; w < 2; ++w) {
        SCOPED_TRACE(w);
        const Expected& e = wafers[w];
        // Convert picks the wafer that the getters below answer for. Its index counts from 0 and
        // is not the slot: index 0 is slot 1 here.
        ASSERT_EQ(lib.Convert(w), 1);
        double px = 0, py = 0, ox = 0, oy = 0;
        lib.GetDiePitch(&px, &py);
        lib.GetOrgOffset(&ox, &oy);
        EXPECT_DOUBLE_EQ(px, 10.0);
        EXPECT_DOUBLE_EQ(py, 20.0);
        EXPECT_DOUBLE_EQ(ox, -100.0);
        EXPECT_DOUBLE_EQ(oy, e.orgY);
        // Must stop the test on a mismatch, since the loop below runs to the library's count while
        // indexing the expected list.
        ASSERT_EQ(lib.GetDefectCnt(), static_cast<int>(e.defects.size()));
        EXPECT_EQ(lib.GetOrientType(), 1);
        EXPECT_DOUBLE_EQ(lib.GetWaferSize(), 200.0);
        EXPECT_EQ(lib.GetDateTime(), "03-04-26 09:58:12");
        EXPECT_EQ(lib.GetLotID(), "LOT42");
        EXPECT_EQ(lib.GetWaferID(), w == 0 ? "W01" : "W02");
        EXPECT_EQ(lib.GetSlotID(), e.slot);
        EXPECT_EQ(lib.GetDefectFile(), QFile::encodeName(path));
        EXPECT_EQ(lib.GetOrientDirec(), e.direc);
        for (int i = 0; i < lib.GetDefectCnt(); ++i) {
            const auto& [id, x, y, sa, sb, cls] = e.defects[static_cast<size_t>(i)];
            EXPECT_EQ(lib.GetDefectID(i), id);
            double dx = 0, dy = 0, a = 0, b = 0, c = 0;
            lib.GetDefectPosi(i, &dx, &dy);
            lib.GetDefectSize(i, &a, &b, &c);
            EXPECT_NEAR(dx, x, 1e-9);
            EXPECT_NEAR(dy, y, 1e-9);
            EXPECT_NEAR(a, sa, 1e-12);
            EXPECT_NEAR(b, sb, 1e-12);
            EXPECT_EQ(lib.GetDefectClass(i), cls);
        }
    }
    // Going back to the first wafer after the second shows that wafers can be converted again and
    // in any order, and that the die flags follow the wafer converted last.
    ASSERT_EQ(lib.Convert(0), 1);
    EXPECT_EQ(lib.GetDieEnableFlag(), 1);
    EXPECT_EQ(lib.GetDieLineInfo(0, 0), 1);
    EXPECT_EQ(lib.GetDieLineInfo(1, 0), 1);
    EXPECT_EQ(lib.GetDieLineInfo(0, 1), 1);
    // The one die of the four asked for whose flag is 0, so a getter that answered 1 for every die
    // would not pass.
    EXPECT_EQ(lib.GetDieLineInfo(1, 1), 0);
    ASSERT_EQ(lib.Convert(1), 1);
    EXPECT_EQ(lib.GetDieEnableFlag(), 0) << "the second wafer has no test plan";
    // The valid indexes are 0 and 1; one past the end and one below the start are both refused.
    EXPECT_EQ(lib.Convert(2), 0);
    EXPECT_EQ(lib.Convert(-1), 0);
}

// TakeFileBytes gives the content away: the first call returns all of it, the next returns nothing
// until another file has been read.
TEST(DefectConvertKrf, TheBytesReadAreHandedOverOnceSoThatNoCallerReadsTheFileAgain)
{
    const QString path = testenv::writeFile(QStringLiteral("in/Once.krf"), krffixture::TwoWafers());
    DefectConvertLib lib;
    ASSERT_EQ(lib.PreConvert(path), 1) << lib.LastError().toStdString();
    // Gone from the disk, the file is still had as it was read.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(lib.TakeFileBytes(), krffixture::TwoWafers());
    EXPECT_TRUE(lib.TakeFileBytes().isEmpty());
    // A file refused leaves nothing to take.
    const QString other = testenv::writeFile(QStringLiteral("in/Other.txt"), "no result file\n");
    EXPECT_EQ(lib.PreConvert(other), 0);
    EXPECT_TRUE(lib.TakeFileBytes().isEmpty());
}

// Every text here must be refused with no wafer left and a message set. One library object runs
// through all cases, so each refusal is also followed by a further PreConvert on the same object.
TEST(DefectConvertKrf, RefusesOtherAndDamagedFiles)
{
    DefectConvertLib lib;
    // All texts but the first open with a FileVersion line and are refused for what comes after
    // it. The id 9e12, for instance, is a proper number but lies beyond the 32-bit range, and the
    // Slot record comes before any WaferID it could belong to.
    const struct {
        const char* name;
        QByteArray text;
    } cases[] = {
        { "not a result file", "LotID LOT1\nSampleSize 200\n" },
        { "no wafer", "FileVersion 1 1;\nLotID \"L\";\nEndOfFile;\n" },
        { "list without record columns", "FileVersion 1 1;\nWaferID \"W\";\nDefectList\n 1 2 3;\nEndOfFile;\n" },
        { "record cut short",
            "FileVersion 1 1;\nWaferID \"W\";\nDefectRecordSpec 3 DEFECTID XREL YREL ;\nDefectList\n 1 2 ;\n" },
        { "value no number",
            "FileVersion 1 1;\nWaferID \"W\";\nDefectRecordSpec 2 DEFECTID XREL ;\nDefectList\n 1 x2 ;\n" },
        { "id out of range",
            "FileVersion 1 1;\nWaferID \"W\";\nDefectRecordSpec 2 DEFECTID XREL ;\nDefectList\n 9e12 2 ;\n" },
        { "slot before wafer", "FileVersion 1 1;\nSlot 3;\nWaferID \"W\";\n" },
        // A defect's number is a whole number from 0 up.
        { "id not whole",
            "FileVersion 1 1;\nWaferID \"W\";\nDefectRecordSpec 2 DEFECTID XREL ;\nDefectList\n 1.5 2 ;\n" },
        { "id with two signs",
            "FileVersion 1 1;\nWaferID \"W\";\nDefectRecordSpec 2 DEFECTID XREL ;\nDefectList\n +-5 2 ;\n" },
        { "negative id",
            "FileVersion 1 1;\nWaferID \"W\";\nDefectRecordSpec 2 DEFECTID XREL ;\nDefectList\n -5 2 ;\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = testenv::writeFile(QStringLiteral("bad.krf"), c.text);
        EXPECT_EQ(lib.PreConvert(path), 0);
        EXPECT_EQ(lib.GetDataCnt(), 0);
        // A message is wanted from the library in every case, although a reader that answers
        // NotMine leaves its own error empty, as the mangled input test checks.
        EXPECT_FALSE(lib.LastError().isEmpty());
    }
    EXPECT_EQ(lib.PreConvert(QDir(testenv::root()).filePath(QStringLiteral("missing.krf"))), 0);
}

// Fixes what ParseNumber and ParseInt accept. The tests after this one take their expected values
// from ParseNumber, so a change of its rules shows here and not there.
TEST(DefectConvertKrf, NumbersReadAsTheGeneralConversionDoes)
{
    const struct {
        const char* text;
        bool ok;
        double value;
    } cases[] = { { "12", true, 12 }, { "-1.5", true, -1.5 }, { "+0.125", true, 0.125 }, { "3.0e+04", true, 3e4 },
        { "0.1", true, 0.1 }, { "1234567890.12345678", true, 1234567890.12345678 }, { "", false, 0 },
        { "-", false, 0 }, { ".", false, 0 }, { "1.2.3", false, 0 }, { "1e999", false, 0 }, { "nan", false, 0 },
        { "12ab", false, 0 }, { "+-5", false, 0 }, { "++5", false, 0 }, { "-+5", false, 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A start value that no case expects, so a call that returned true without writing its
        // result would be noticed.
        double v = -7;
        EXPECT_EQ(krf::ParseNumber(c.text, v), c.ok);
        if (c.ok) {
            // Compared exactly, not within a tolerance: the result must be the same double the
            // compiler makes of the literal.
            EXPECT_EQ(v, c.value);
        }
    }
    int32_t i = 0;
    // The lowest 32-bit value is accepted, while 2147483648 is one above the highest and is
    // refused. A point is allowed as long as the value is whole, so 12.0 passes and 12.5 does not.
    EXPECT_TRUE(krf::ParseInt("-2147483648", i));
    EXPECT_EQ(i, INT32_MIN);
    EXPECT_FALSE(krf::ParseInt("2147483648", i));
    EXPECT_TRUE(krf::ParseInt("12.0", i));
    EXPECT_FALSE(krf::ParseInt("12.5", i));
    EXPECT_FALSE(krf::ParseInt("+-5", i));
    EXPECT_TRUE(krf::ParseInt("+5", i));
    EXPECT_EQ(i, 5);
}

// Values of every shape in a defect list (signs, points, long and short
// digit runs, the file's last bytes) come out as the general conversion
// reads each word.
TEST(DefectConvertKrf, DefectValuesReadAsTheGeneralConversionReadsEachWord)
{
    // A fixed seed gives the same words on every run, so a failing defect can be found again by
    // its index.
    std::mt19937 rng(7);
    const auto word = [&rng]() {
        QByteArray w;
        if (rng() % 3 == 0)
            w += '-';
        // From 0 to 10 digits before the point.
        const int whole = static_cast<int>(rng() % 11);
        for (int i = 0; i < whole; ++i)
            w += static_cast<char>('0' + rng() % 10);
        // Without digits before it the point is forced and at least one digit follows, so neither
        // an empty word nor a lone "." can arise; ParseNumber refuses both. A word such as "5."
        // can arise, when there are whole digits and the fraction draws 0.
        if (rng() % 2 == 0 || whole == 0) {
            w += '.';
            const int fraction = static_cast<int>(rng() % 11) + (whole == 0 ? 1 : 0);
            for (int i = 0; i < fraction; ++i)
                w += static_cast<char>('0' + rng() % 10);
        }
        return w;
    };
    // No line end follows DefectList, because each record added below starts with its own.
    QByteArray text = "FileVersion 1 1;\nWaferID \"W\";\nDefectRecordSpec 4 DEFECTID XSIZE YSIZE DSIZE ;\nDefectList";
    std::vector<std::array<double, 3>> expected;
    const int kDefects = 3000;
    for (int i = 1; i <= kDefects; ++i) {
        text += "\n " + QByteArray::number(i);
        std::array<double, 3> e {};
        for (double& v : e) {
            const QByteArray w = word();
            double parsed = 0.0;
            ASSERT_TRUE(krf::ParseNumber(std::string_view(w.constData(), static_cast<size_t>(w.size())), parsed))
                << w.constData();
            // The same division from micrometres to millimetres as expected of the reader, so the
            // results can be compared bit for bit without a tolerance.
            v = parsed / 1000.0;
            // About one word in four has a tab and a blank before it, so words are not always one
            // separator apart.
            text += (rng() % 4 == 0 ? "\t " : " ") + w;
        }
        expected.push_back(e);
    }
    // Closes the list as the very last byte, so the final word ends right at the end of the data
    // and nothing follows for a scan to run on into.
    text += ";";
    for (const auto scan : { defectconvert::KrfReader::Scan::Auto, defectconvert::KrfReader::Scan::Plain }) {
        defectconvert::KrfReader reader(scan);
        std::vector<defectconvert::Wafer> wafers;
        QString error;
        ASSERT_EQ(reader.Read(QStringLiteral("values.krf"), text, wafers, error), defectconvert::ReadResult::Done)
            << error.toStdString();
        ASSERT_EQ(wafers[0].defects.size(), static_cast<size_t>(kDefects));
        for (int i = 0; i < kDefects; ++i) {
            const defectconvert::Defect& d = wafers[0].defects[static_cast<size_t>(i)];
            ASSERT_EQ(d.id, i + 1);
            ASSERT_EQ(d.sizeA, expected[static_cast<size_t>(i)][0]) << i;
            ASSERT_EQ(d.sizeB, expected[static_cast<size_t>(i)][1]) << i;
            ASSERT_EQ(d.sizeC, expected[static_cast<size_t>(i)][2]) << i;
        }
    }
}

// Awkward words at every place around the reader's 64-byte blocks, with
// either line end and a last record that ends the file with or without a
// newline: each value is the general conversion's, each bad word is refused.
TEST(DefectConvertKrf, AwkwardWordsReadAsTheGeneralConversionWhereverTheyFall)
{
    const char* const words[] = { "7", "-0", "+12.5", "-.5", "5.", "0.000000000000001", "1234567.1234567",
        "-99999999.25", "123456789012345", "1234567890123456", "98765.432109876543", "3.0e+04", "-2.5E-3", "1e2",
        "00000000000.5", "+-5", "--5", "1..2", "12a", "0x10", "inf", "1e999", "." };
    for (const char* word : words) {
        const std::string_view w(word);
        double general = 0.0;
        // Whether a word is good or bad is not marked in the list above; ParseNumber decides it,
        // and with it which of the two outcomes below is expected.
        const bool number = krf::ParseNumber(w, general);
        for (const char* eol : { "\n", "\r\n" }) {
            for (const bool newlineAtEnd : { false, true }) {
                // One counter covers both scans: 0 to 79 is Auto, 80 to 159 is Plain with the same
                // pads again, so 95 means Plain with pad 15. Eighty pads are more than one 64-byte
                // block, so the word starts at every offset within a block.
                for (int at = 0; at < 160; ++at) {
                    const int pad = at % 80;
                    const auto scan = at < 80 ? defectconvert::KrfReader::Scan::Auto : defectconvert::KrfReader::Scan::Plain;
                    SCOPED_TRACE(testing::Message() << '"' << word << "\" " << (eol[0] == '\r' ? "CRLF" : "LF") << " pad " << pad
                                                    << (newlineAtEnd ? " newline" : "") << (at < 80 ? "" : " plain"));
                    QByteArray text = QByteArray("FileVersion 1 1;") + eol + "WaferID \"W\";" + eol
                        + "DefectRecordSpec 3 DEFECTID XSIZE YSIZE ;" + eol + "DefectList" + eol + " 1 "
                        + QByteArray(pad, ' ');
                    // A bad word is reported at its end.
                    const QString wordEnd = QStringLiteral("near byte %1").arg(text.size() + w.size());
                    // The word stands twice: in the middle of the first record, and as the last
                    // value of the second, where ";" follows it directly. With the word 7 the
                    // records are "1 7 2" and "2 4 7;".
                    text += QByteArray(word) + " 2" + eol + " 2 4 " + word + ";";
                    if (newlineAtEnd)
                        text += eol;
                    defectconvert::KrfReader reader(scan);
                    std::vector<defectconvert::Wafer> wafers;
                    QString error;
                    const defectconvert::ReadResult r = reader.Read(QStringLiteral("awkward.krf"), text, wafers, error);
                    if (!number) {
                        ASSERT_EQ(r, defectconvert::ReadResult::Damaged);
                        // A bad word occurs in both records, and the first must be the one
                        // reported: wordEnd was taken from the text's length before the word was
                        // added, plus the word's own length.
                        ASSERT_TRUE(error.contains(QStringLiteral("defect value")) && error.endsWith(wordEnd))
                            << error.toStdString();
                        continue;
                    }
                    ASSERT_EQ(r, defectconvert::ReadResult::Done) << error.toStdString();
                    ASSERT_EQ(wafers[0].defects.size(), 2u);
                    // The word is XSIZE in the first record and YSIZE in the second, so "-.5" must
                    // come out as -0.0005 in both places, with the plain 2 and 4 beside it
                    // undisturbed.
                    EXPECT_EQ(wafers[0].defects[0].sizeA, general / 1000.0);
                    EXPECT_EQ(wafers[0].defects[0].sizeB, 2 / 1000.0);
                    EXPECT_EQ(wafers[0].defects[1].sizeA, 4 / 1000.0);
                    EXPECT_EQ(wafers[0].defects[1].sizeB, general / 1000.0);
                }
            }
        }
    }
}

// Where the processor allows, the values of a record are read four at a
// time. An awkward word in any of the four places or after them, near a
// block edge, in a record cut short or at the file's end, reads as the
// general conversion reads it; a bad one is reported at its end before any
// later fault of its record; words longer than two blocks are whole. Both
// scans give the same. The second layout reads its last three values
// together, a skipped column among them.
TEST(DefectConvertKrf, AwkwardWordsReadTheSameInEveryPlaceOfAFourWordRead)
{
    // 132 characters, more than two blocks of 64 bytes, yet about 1.1e129 and so well within the
    // range of a double. The word of 140 letters below is just as long a case of a bad word.
    const QByteArray longNumber = QByteArray(130, '1') + ".5";
    const QByteArray longWord = QByteArray(140, 'x');
    // Several words sit around eight characters, with and without a sign or a point: "-1234567"
    // has eight, "-12345678" and "-1234567." have nine.
    const QByteArray words[] = { "7", "-0", "+12.5", "-.5", "5.", ".", "-", "12345678", "-1234567", "-12345678",
        "-1234567.", "-99999999.25", "0.000000000000001", "98765.432109876543", "3.0e+04", "1..2", "12a", "-x",
        longNumber, longWord };
    // The word goes into one of the first five columns; the last column is
    // the defect's number, the one before it (in the second layout) its class.
    const struct {
        const char* spec;
        // Must equal the number of names in spec, since the records are built from it and the
        // expected id and class are worked out from it.
        int columns;
    } layouts[] = { { "DefectRecordSpec 6 X Y XSIZE YSIZE DSIZE DEFECTID ;\n", 6 },
        { "DefectRecordSpec 8 X Y XSIZE YSIZE DSIZE CLUSTERNUMBER CLASSNUMBER DEFECTID ;\n", 8 } };
    // Maps a column to the field it fills. Both layouts share their first five columns, so it
    // holds for columns 0 to 4 only.
    const auto value = [](const defectconvert::Defect& d, int column) {
        const double mm[] = { d.x, d.y, d.sizeA, d.sizeB, d.sizeC };
        return mm[column];
    };
    for (const auto& layout : layouts) {
        for (const QByteArray& word : words) {
            const std::string_view w(word.constData(), static_cast<size_t>(word.size()));
            double general = 0.0;
            const bool number = krf::ParseNumber(w, general);
            for (int column = 0; column < 5; ++column) {
                for (const bool cutShort : { false, true }) {
                    // Seventy pads for each scan, again more than one block: 0 to 69 is Auto, 70
                    // to 139 is Plain, so 75 means Plain with pad 5.
                    for (int at = 0; at < 140; ++at) {
                        const int pad = at % 70;
                        const auto scan
                            = at < 70 ? defectconvert::KrfReader::Scan::Auto : defectconvert::KrfReader::Scan::Plain;
                        SCOPED_TRACE(testing::Message()
                            << layout.columns << " columns \"" << word.left(20).constData() << "\" column " << column
                            << " pad " << pad << (cutShort ? " cut short" : "") << (at < 70 ? "" : " plain"));
                        QByteArray text = QByteArray("FileVersion 1 1;\nWaferID \"W\";\n") + layout.spec
                            + "DefectList\n" + QByteArray(pad, ' ');
                        QByteArray wordEnd;
                        // The first record: the word in its column, the record
                        // cut short after the next column when asked.
                        for (int k = 0; k < layout.columns; ++k) {
                            text += ' ';
                            if (k == column) {
                                text += word;
                                // The length right after the word is added is the byte position
                                // just past it, which is where a bad word is reported.
                                wordEnd = QByteArray::number(text.size());
                            } else {
                                // Each other column holds its own position from 1, so a value that
                                // lands in the wrong field shows by its number.
                                text += QByteArray::number(k + 1);
                            }
                            // Stops one column after the word, but never past column 4. A word in
                            // column 0 leaves two values and one in column 4 leaves five, so the
                            // record is short of its id in both layouts.
                            if (cutShort && k == std::min(column + 1, 4))
                                break;
                        }
                        // The second record ends the file with the word in the same column.
                        text += cutShort ? " ;\n" : "\n";
                        for (int k = 0; k < layout.columns; ++k)
                            text += ' ' + (k == column ? word : QByteArray::number(k + 10));
                        text += ";";
                        defectconvert::KrfReader reader(scan);
                        std::vector<defectconvert::Wafer> wafers;
                        QString error;
                        const defectconvert::ReadResult r
                            = reader.Read(QStringLiteral("lanes.krf"), text, wafers, error);
                        // Tested before cutShort on purpose: a record that has a bad word and is
                        // also too short must be reported for the word.
                        if (!number) {
                            ASSERT_EQ(r, defectconvert::ReadResult::Damaged);
                            ASSERT_TRUE(error.contains(QStringLiteral("defect value"))
                                && error.endsWith(QStringLiteral("near byte ") + QString::fromLatin1(wordEnd)))
                                << error.toStdString();
                            continue;
                        }
                        if (cutShort) {
                            ASSERT_EQ(r, defectconvert::ReadResult::Damaged);
                            ASSERT_TRUE(error.contains(QStringLiteral("defect record cut short"))) << error.toStdString();
                            continue;
                        }
                        ASSERT_EQ(r, defectconvert::ReadResult::Done) << error.toStdString();
                        ASSERT_EQ(wafers[0].defects.size(), 2u);
                        for (int d = 0; d < 2; ++d) {
                            const defectconvert::Defect& defect = wafers[0].defects[static_cast<size_t>(d)];
                            // The id is the last column, so it equals the column count in the
                            // first record and is 9 more in the second, whose filler starts at 10:
                            // 6 and 15, or 8 and 17.
                            EXPECT_EQ(defect.id, layout.columns + (d == 0 ? 0 : 9));
                            // CLASSNUMBER is column 6 of the wider layout, which holds 7 and then
                            // 16. The narrower layout has no such column and the class stays 0.
                            EXPECT_EQ(defect.classNumber, layout.columns == 8 ? (d == 0 ? 7 : 16) : 0);
                            for (int k = 0; k < 5; ++k)
                                EXPECT_EQ(value(defect, k), (k == column ? general : (d == 0 ? k + 1 : k + 10)) / 1000.0)
                                    << k;
                        }
                    }
                }
            }
        }
    }
}

// --- Inspection lists ---

namespace ldftest
{
// A text that ends in a newline gives one more, empty line at the end, which closes a list that
// has no ";".
QStringList lines(const char* text) { return QString::fromLatin1(text).split(QLatin1Char('\n')); }
// Ends with the line end after InspectionDataList, so a case's text starts on the first data line.
const char* const kHeader = "LotID LOT7\nWaferID W3\nSampleSize 150.0\nInspectionDataList\n";
} // namespace ldftest

// Covers the ways a list can end: a line of only ";", a ";" straight after the last number or
// after a blank, an empty line, and the end of the text. The defect numbered 9 after the empty
// line must not be read.
TEST(DefectConvertLdf, ListsAreReadAsMended)
{
    const struct {
        const char* name;
        const char* list;
        int count;
        int lastNo;
        int lastClass;
    } cases[] = {
        { "a line of only ; is no record", "1 1.0 2.0 0.1 0.2 3 4 5 6\n2 1 2 0 0 0 0 0 7\n3 1 2 0 0 0 0 0 8\n;\n", 3,
            3, 8 },
        { "a number ending its line is read", "1 1.0 2.0 0.1 0.2 3 4 5 6\n2 1 2 0 0 0 0 0 9;\n", 2, 2, 9 },
        { "a one-line list is read", "5 1.5 2.5 0 0 1 2 3 4 ;\n", 1, 5, 4 },
        { "a one-line list ended by the file", "5 1.5 2.5 0 0 1 2 3 4", 1, 5, 4 },
        { "an empty line ends the list", "1 0 0 0 0 0 0 0 1\n\n9 0 0 0 0 0 0 0 9\n", 1, 1, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TLDFData d;
        ASSERT_TRUE(d.ReadLines(ldftest::lines((std::string(ldftest::kHeader) + c.list).c_str())));
        EXPECT_EQ(d.Count, c.count);
        // Has to hold before back() is called below, which is undefined on an empty vector.
        ASSERT_EQ(static_cast<int>(d.Records.size()), c.count);
        EXPECT_EQ(d.Records.back().No, c.lastNo);
        EXPECT_EQ(d.Records.back().ClassCode, c.lastClass);
        EXPECT_EQ(d.LotID, QStringLiteral("LOT7"));
        EXPECT_EQ(d.WaferID, QStringLiteral("W3"));
        EXPECT_DOUBLE_EQ(d.SampleSize, 150.0);
    }
}

// One line shows the rules for values, then one object read several times shows the rules for
// headers.
TEST(DefectConvertLdf, RecordValuesAndHeaderRules)
{
    // The blanks in front do not count as a word, so 2.5 is the first number. Rounding to even
    // also takes 6.5 down to 6 and 7.5 up to 8.
    const TLDFRecord r = TLDFData::ParseRecord(QStringLiteral("  2.5 -1.25 3.5 0.0025 1 6.5 7.5 x 255"));
    EXPECT_EQ(r.No, 2); // halves to even
    EXPECT_DOUBLE_EQ(r.X, -1.25);
    EXPECT_DOUBLE_EQ(r.Y, 3.5);
    // Value3 and Value4 are scaled by 1000, so 0.0025 becomes 2.5 and 1 becomes 1000.
    EXPECT_DOUBLE_EQ(r.Value3, 2.5);
    EXPECT_DOUBLE_EQ(r.Value4, 1000.0);
    EXPECT_EQ(r.Value5, 6);
    EXPECT_EQ(r.SizeX, 8);
    EXPECT_EQ(r.SizeY, 0) << "a word that is no number counts as 0";
    EXPECT_EQ(r.ClassCode, 255);

    TLDFData d;
    EXPECT_TRUE(d.ReadLines(ldftest::lines("LotIDX L1\nSampleSize 100\nInspectionDataList\n1 0 0 0 0 0 0 0 0;")));
    EXPECT_EQ(d.LotID, QStringLiteral("L1")) << "a header is found by its beginning";
    // Each of the next four reads breaks one rule: the keyword in lower case, no SampleSize, no
    // InspectionDataList, and a list without a defect. None of the texts has a WaferID, which is
    // not required.
    EXPECT_FALSE(d.ReadLines(ldftest::lines("lotid L1\nSampleSize 100\nInspectionDataList\n1 0 0 0 0 0 0 0 0;")));
    EXPECT_FALSE(d.ReadLines(ldftest::lines("LotID L1\nInspectionDataList\n1 0 0 0 0 0 0 0 0;")));
    EXPECT_FALSE(d.ReadLines(ldftest::lines("LotID L1\nSampleSize 100\n1 0 0 0 0 0 0 0 0;")));
    EXPECT_FALSE(d.ReadLines(ldftest::lines("LotID L1\nSampleSize 100\nInspectionDataList\n;\n")));
    // The first read had set Count to 1, so 0 shows that a failed read does not keep the old
    // count.
    EXPECT_EQ(d.Count, 0);
}

// --- Mangled input ---

// A reader that meets a damaged file refuses it or reads what it holds; it
// never fails in any other way. The loop's inputs are fixed by the seed.
TEST(DefectConvertFuzz, MangledResultFilesAndListsAreReadOrRefused)
{
    // Both mutations in the loop draw from this one generator, so an input depends on all draws
    // before it; to see a failing input again, run the loop from its start.
    std::mt19937 rng(20261214);
    const QByteArray seed = krffixture::TwoWafers();
    const QByteArray ldfSeed = QByteArrayLiteral(
        "LotID LOT7\nWaferID W3\nSampleSize 150.0\nInspectionDataList\n1 1.0 2.0 0.1 0.2 3 4 5 6\n2 1 2 0 0 0 0 0 7 ;\n");
    // One reader serves all inputs, so whatever it keeps from a damaged file would show in the
    // reads that follow.
    defectconvert::KrfReader reader;
    int read = 0;
    const int kInputs = krffixture::FuzzInputs(3000);
    for (int i = 0; i < kInputs; ++i) {
        const QByteArray input = krffixture::Mutate(seed, rng);
        std::vector<defectconvert::Wafer> wafers;
        QString error;
        const defectconvert::ReadResult r = reader.Read(QStringLiteral("fuzz.krf"), input, wafers, error);
        if (r == defectconvert::ReadResult::Done) {
            ++read;
            EXPECT_FALSE(wafers.empty());
        } else {
            // Holds even when the damage comes after a complete wafer: a refused file hands out
            // nothing, not the part read so far.
            EXPECT_TRUE(wafers.empty());
            // An empty error goes with NotMine and with no other refusal; a file the reader
            // recognises but cannot read must say why.
            EXPECT_EQ(error.isEmpty(), r == defectconvert::ReadResult::NotMine);
        }
        TLDFData ldf;
        const bool ok = ldf.ReadLines(QString::fromLatin1(krffixture::Mutate(ldfSeed, rng)).split(QLatin1Char('\n')));
        // The return value and Count have to agree for any input, and Count must match the records
        // held, also when the read stopped at a missing header.
        EXPECT_EQ(ok, ldf.Count >= 1);
        EXPECT_EQ(ldf.Count, static_cast<int>(ldf.Records.size()));
    }
    // Some mangled files stay readable, most do not: both roads were taken.
    EXPECT_GT(read, 0);
    // If every input were read, the checks on refusals would never have run; if none were, those
    // on success would not have.
    EXPECT_LT(read, kInputs);
    // Puts both counts into the test report, where a shift in the share of readable inputs can be
    // seen.
    RecordProperty("krf_inputs", kInputs);
    RecordProperty("krf_read", read);
}
