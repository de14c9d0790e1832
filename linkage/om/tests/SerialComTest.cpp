/*
 * Checks the microscope link, the rotation worked out from coarse alignment points, and the reader
 * of microscope files. In the link tests a simulated microscope replaces the serial line through a
 * factory; a request goes out through TSerialCom, the arrival callback feeds the reply to TOmCvt,
 * and the points end in its arrays and in the table. A refused reply must leave both as they were.
 * The rotation test works on a table of its own. The reader tests build files in memory and read
 * them by two routes that have to agree.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <QBuffer>
#include <QDir>

#include "linkage/om/OmFile.h"
#include "linkage/om/SerialCom.h"
#include "linkage/om/tests/OmRows.h"
#include "linkage/om/tests/OmFileFixture.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/serial/SimOpticalMicroscope.h"
#include "platform/testing/TestEnv.h"

namespace serialcom_test
{
using Pt = SimOpticalMicroscope::Point;

class OmLink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir().mkpath(KyrDataBaseFolder());
        om = std::make_shared<SimOpticalMicroscope>();
        // The factory ignores the port number and hands out this test's microscope. It has to be
        // set before Open, and it captures the fixture, which is why TearDown clears it.
        SetSerialLineFactory([this](int) { return om; });
        com = std::make_unique<TSerialCom>();
        table = std::make_unique<Table>();
        cvt = std::make_unique<TOmCvt>(*com, *table);
        // RequestPoints waits for its reply, and this callback is how the bytes reach the
        // converter during that wait.
        com->OnArrived = [this](QObject*) { cvt->GatherReply(); };
        com->Open();
        // Messages raised while setting up must not count in a test's own expectations.
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        // The converter refers to the port and the table, so it is destroyed before the port.
        cvt.reset();
        com.reset();
        SetSerialLineFactory({});
    }
    QStringList records() { return omrows::Records(*table); }
    static std::vector<SimOpticalMicroscope::Point> points(int n) { return omrows::Points(n); }
    std::shared_ptr<SimOpticalMicroscope> om;
    std::unique_ptr<TSerialCom> com;
    std::unique_ptr<Table> table;
    std::unique_ptr<TOmCvt> cvt;
};
} // namespace serialcom_test

using serialcom_test::OmLink;

TEST_F(OmLink, ThreePointsComeOverTheLineIntoTheArraysAndTheTableNumberedFromZero)
{
    om->SetPoints({ { 0.5, 1.0, 0.25 }, { -100.0, 99.999, 0.0 }, { 12.345, -0.001, 1.5 } });
    ASSERT_TRUE(cvt->RequestPoints());
    EXPECT_EQ(om->Requests(), QStringList { QStringLiteral("AD") });
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
    // An assertion that ends the test, since the lines below mean nothing if fewer points arrived.
    ASSERT_EQ(cvt->Count, 3);
    EXPECT_DOUBLE_EQ(cvt->X[0], 0.5);
    EXPECT_DOUBLE_EQ(cvt->Y[1], 99.999);
    EXPECT_DOUBLE_EQ(cvt->Z[2], 1.5);
    EXPECT_EQ(records(),
        QStringList({ QStringLiteral("0 0.5 1 0.25"), QStringLiteral("1 -100 99.999 0"),
            QStringLiteral("2 12.345 -0.001 1.5") }));
    // A new link on the same table starts with the stored points.
    TOmCvt again(*com, *table);
    // The constructor alone fills the arrays from the table; no request is sent for this second
    // converter.
    EXPECT_EQ(again.Count, 3);
    EXPECT_DOUBLE_EQ(again.X[2], 12.345);
}

TEST_F(OmLink, PointsAtTheEndsOfTheStageTravelAreTaken)
{
    // The limits themselves belong to the allowed range: 327 mm either way for X and Y, 43 mm
    // either way for Z.
    om->SetPoints({ { -327.0, 327.0, 43.0 }, { 327.0, -327.0, -43.0 }, { 0.0, 0.0, 0.0 } });
    ASSERT_TRUE(cvt->RequestPoints()) << testenv::dialogs().texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(cvt->Count, 3);
    EXPECT_DOUBLE_EQ(cvt->X[0], -327.0);
    EXPECT_DOUBLE_EQ(cvt->Z[1], -43.0);
}

TEST_F(OmLink, StoredPointsPastTheStageTravelAreNotUsedAndTheTableStaysAsItWas)
{
    om->SetPoints(points(3));
    ASSERT_TRUE(cvt->RequestPoints());
    const struct {
        const char* field;
        // In mm, as the table stores it. -328 and 44 lie 1 mm past their limits of 327 and 43.
        double value;
    } cases[] = { { "X", 9999.999 }, { "Y", -328.0 }, { "Z", 44.0 } };
    for (const auto& c : cases) {
        // Only the last of the three records is spoiled, yet the count below must be 0 and not 2:
        // one bad value rules out the whole stored set.
        table->Last();
        table->Edit();
        table->FieldByName(QLatin1String(c.field)).SetAsFloat(c.value);
        table->Post();
        // Taken after the edit, so the comparison shows that the spoiled record is neither
        // repaired nor deleted on loading.
        const QStringList stored = records();
        TOmCvt again(*com, *table);
        EXPECT_EQ(again.Count, 0) << c.field;
        EXPECT_EQ(records(), stored) << c.field;
        // A fresh request replaces them.
        ASSERT_TRUE(cvt->RequestPoints()) << c.field;
    }
}

TEST_F(OmLink, OfTwentyFivePointsTheFirstTwentyOneAreTaken)
{
    om->SetPoints(points(25));
    ASSERT_TRUE(cvt->RequestPoints());
    EXPECT_EQ(cvt->Count, 21);
    // Point 20, counted from zero, has X = 1 + 20 = 21, which shows that the first points are kept
    // and not the last.
    EXPECT_DOUBLE_EQ(cvt->X[20], 21.0);
    EXPECT_EQ(records().size(), 21);
}

TEST_F(OmLink, RefusedRepliesLeaveTheStoredPointsAsTheyWere)
{
    om->SetPoints(points(3));
    ASSERT_TRUE(cvt->RequestPoints());
    const QStringList before = records();
    struct Case {
        QByteArray reply;
        bool silent;
        QString message;
    };
    // Apart from the silent case, each reply breaks one rule. In the range cases the fields are
    // thousandths of a mm: 9999999 is 9999.999 mm and -400000 is -400 mm. 50 mm would pass as an X
    // or Y but not as a Z. The messages count points from 1, while the replies number them from
    // P00.
    const Case cases[] = {
        { SimOpticalMicroscope::ReplyFor(points(2)), false, QStringLiteral("Not Enough Data.") },
        { QByteArray("\x7f\r\n"), false, QStringLiteral("Recieved Error Code from OM System") },
        { {}, true, QStringLiteral("Could not Recieve Reply.") },
        // More than the reply buffer holds is never gathered.
        { QByteArray("AD:") + QByteArray(1100, '0') + "E\r\n", false, QStringLiteral("Could not Recieve Reply.") },
        { QByteArray("AD:P00+0x0500 +000001 +000002;P01+000500 +000001 +000002;P02+000500 +000001 +000002;E\r\n"),
            false, QStringLiteral("'+0x0500' is not a valid floating point value") },
        // Seven characters hold a number past any stage position.
        { QByteArray("AD:P00  1e308 +000001 +000002;P01+000500 +000001 +000002;P02+000500 +000001 +000002;E\r\n"),
            false, QStringLiteral("'1e308' is out of range (limit 9999999 um)") },
        // Each field is checked against the stage's travel, Z as a height.
        { QByteArray("AD:P009999999 +000001 +000002;P01+000500 +000001 +000002;P02+000500 +000001 +000002;E\r\n"),
            false, QStringLiteral("OM point 1 X: 9999.999 mm is outside the stage travel -327 to 327 mm") },
        { QByteArray("AD:P00+000500 +000001 +000002;P01+000500 -400000 +000002;P02+000500 +000001 +000002;E\r\n"),
            false, QStringLiteral("OM point 2 Y: -400 mm is outside the stage travel -327 to 327 mm") },
        { QByteArray("AD:P00+000500 +000001 +000002;P01+000500 +000001 +000002;P02+000500 +000001 +050000;E\r\n"),
            false, QStringLiteral("OM point 3 Z: 50 mm is outside the stage travel -43 to 43 mm") },
        // A record cut off by the end record counts as no point.
        { QByteArray("AD:P00+000500 +000001 +000002;P01+000500 +000001 +000002;P02+000500 +00E\r\n"), false,
            QStringLiteral("Not Enough Data.") },
    };
    for (const Case& c : cases) {
        om->SetReply(c.reply);
        // Set for every case, so the silence of one does not carry over to the next.
        om->SetSilent(c.silent);
        testenv::dialogs().clear();
        const int64_t start = GetTickCount();
        EXPECT_FALSE(cvt->RequestPoints()) << c.message.toStdString();
        EXPECT_EQ(testenv::dialogs().texts(), QStringList { c.message });
        EXPECT_EQ(cvt->Count, 3);
        // The arrays are checked as well as the table, since a reply that fails at its third point
        // has already had two good ones parsed.
        EXPECT_DOUBLE_EQ(cvt->X[0], 1.0);
        EXPECT_EQ(records(), before);
        // A reply that never completes is given up after about ten seconds.
        EXPECT_LE(GetTickCount() - start, 10500);
    }
}

TEST_F(OmLink, TheErrorCodeEndsTheGatheringAtOnce)
{
    // The 50 characters after the code hold no end record. Waiting for one would take the full ten
    // seconds, so finishing within one second shows that the code alone ends the wait.
    om->SetReply(QByteArray("\x7f") + QByteArray(50, 'x'));
    const int64_t start = GetTickCount();
    EXPECT_FALSE(cvt->RequestPoints());
    EXPECT_TRUE(cvt->Complete);
    EXPECT_LT(GetTickCount() - start, 1000);
}

TEST_F(OmLink, ARequestThatCannotBeWrittenEndsQuietly)
{
    om->SetWriteFails(true);
    EXPECT_FALSE(cvt->RequestPoints());
    // A failed write returns false without a message, unlike a refused reply, which shows one.
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
    // Complete is true here too, so a request that was not sent does not look like one still
    // waiting for its reply.
    EXPECT_TRUE(cvt->Complete);
}

TEST_F(OmLink, ThePortPollsOnlyWhileOpenAndThenOnlyWhenBytesWait)
{
    int arrivals = 0;
    // This handler replaces the fixture's and reads nothing, so the bytes of the reply go on
    // waiting and the poll goes on reporting them.
    com->OnArrived = [&arrivals](QObject*) { ++arrivals; };
    testenv::clock().advance(1000);
    // The port is open but no request has been sent, so a whole second of polling must report
    // nothing.
    EXPECT_EQ(arrivals, 0);
    com->WriteString("AD\r\n");
    testenv::clock().advance(400);
    EXPECT_GT(arrivals, 0);
    com->Close();
    EXPECT_FALSE(com->Opened());
    // Bytes may still be unread at this point; the count must stand still because the port is
    // closed, not because the line is empty.
    const int seen = arrivals;
    testenv::clock().advance(1000);
    EXPECT_EQ(arrivals, seen);
    EXPECT_THROW(com->WriteString("AD\r\n"), EInOutError);
    om->SetOpenFails(true);
    EXPECT_THROW(com->Open(), EFOpenError);
    // A failed Open must leave the port counted as closed.
    EXPECT_FALSE(com->Opened());
}

TEST(SerialComAlign, TheOrientationAnglesAndTheSnappedRotationOfTheCoarsePoints)
{
    // Directions 0 to 3 are quarter turns starting at 270 degrees and wrapping to 0. Direction 4
    // also gives 0, but the rotation treats it differently from direction 1.
    EXPECT_EQ(GetOrientDirecAngle(0), 270.0);
    EXPECT_EQ(GetOrientDirecAngle(1), 0.0);
    EXPECT_EQ(GetOrientDirecAngle(2), 90.0);
    EXPECT_EQ(GetOrientDirecAngle(3), 180.0);
    EXPECT_EQ(GetOrientDirecAngle(4), 0.0);

    QDir().mkpath(KyrDataBaseFolder());
    Table t(QDir(KyrDataBaseFolder()).filePath(QStringLiteral("Coarse.db")));
    t.FieldDefs().Add(QStringLiteral("LinkAddrX"), TFieldType::ftFloat);
    t.FieldDefs().Add(QStringLiteral("LinkAddrY"), TFieldType::ftFloat);
    t.CreateTable();
    t.Open();
    const QString fx = QStringLiteral("LinkAddrX");
    const QString fy = QStringLiteral("LinkAddrY");
    // Stops one short of the five records the rotation needs, since it reads the fourth and the
    // fifth.
    for (int i = 0; i < 4; ++i)
        t.AppendRecord({ 0.0, 0.0 });
    // Fewer than five records: no rotation.
    EXPECT_EQ(CalcAlignRotation(t, fx, fy, 1, 0.0, 0.0), 0.0);
    t.AppendRecord({ 0.0, 0.0 });
    struct Case {
        double x4, y4, x5, y5; // the two orientation points about the centre (100, 100)
        int direc;
        double rotation;
    };
    // The expected value is the direction's angle minus the snapped angle of the two points, not
    // wrapped into 0 to 360. Points straight up with direction 1 give 0 - 90 = -90; points taken
    // as 0 with direction 0 give 270 - 0 = 270. Direction 4 gives 0 wherever the points lie, where
    // subtracting would give -90. As 50 degrees counts as 0, the snap is not a rounding to the
    // nearest quarter turn.
    const Case cases[] = {
        { 90.0, 180.0, 110.0, 180.0, 1, -90.0 }, // straight up: 90 degrees
        { 90.0, 180.0, 110.0, 180.0, 2, 0.0 },
        { 90.0, 180.0, 110.0, 180.0, 4, 0.0 }, // the free direction
        { 100.0 + 64.28, 100.0 + 76.6, 100.0 + 64.28, 100.0 + 76.6, 0, 270.0 }, // 50 degrees snaps to 0
        { 20.0, 95.0, 20.0, 105.0, 3, 0.0 }, // left: 180
        { 95.0, 20.0, 105.0, 20.0, 0, 0.0 }, // down: 270
        { 180.0, 90.0, 180.0, 75.0, 2, 90.0 }, // just below right: 354 degrees snaps to 0
    };
    for (const Case& c : cases) {
        // Record numbers start at 1, so 4 and 5 are the last two of the five records.
        t.SetRecNo(4);
        t.Edit();
        t.FieldByName(fx).SetAsFloat(c.x4);
        t.FieldByName(fy).SetAsFloat(c.y4);
        t.Post();
        t.SetRecNo(5);
        t.Edit();
        t.FieldByName(fx).SetAsFloat(c.x5);
        t.FieldByName(fy).SetAsFloat(c.y5);
        t.Post();
        // Parks the table on a record that the calculation does not use, so that a cursor left on
        // 4 or 5 would show afterwards.
        t.SetRecNo(2);
        EXPECT_DOUBLE_EQ(CalcAlignRotation(t, fx, fy, c.direc, 100.0, 100.0), c.rotation) << c.x4 << "," << c.y4;
        // The table's current record stays.
        EXPECT_EQ(t.RecNo(), 2);
    }
}

namespace omfile_test
{
// Reads the bytes held whole and again from a file opened on them, which reads
// each picture straight into its own buffer: both give the same result, reason
// and content; the whole read's is returned.
omfile::Result readBoth(const QByteArray& bytes, omfile::Content& content, QString& why)
{
    const omfile::Result whole = omfile::Read(bytes, content, why);
    // QBuffer needs an array it may write to, and the copy keeps the caller's bytes out of its
    // reach.
    QByteArray copy = bytes;
    QBuffer file(&copy);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    omfile::Content fromFile;
    QString fileWhy;
    EXPECT_EQ(omfile::Read(file, fromFile, fileWhy), whole);
    // The reason is compared for damaged files alone; for the other results no text is promised
    // here.
    if (whole == omfile::Result::Damaged) {
        EXPECT_EQ(fileWhy, why);
    }
    // Content is compared for a successful read only, as a refused file gives none to rely on.
    if (whole != omfile::Result::Read)
        return whole;
    EXPECT_EQ(fromFile.points.size(), content.points.size());
    // The size check above does not stop the test, so the shorter length keeps the loop inside
    // both lists when they differ.
    for (size_t i = 0; i < std::min(fromFile.points.size(), content.points.size()); ++i) {
        const omfile::Point& a = content.points[i];
        const omfile::Point& b = fromFile.points[i];
        EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z) << i;
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(b.pictures[k].bmp, a.pictures[k].bmp) << i << "/" << k;
            EXPECT_EQ(b.pictures[k].size, a.pictures[k].size) << i << "/" << k;
        }
    }
    EXPECT_EQ(fromFile.sizeCode, content.sizeCode);
    EXPECT_EQ(fromFile.references.size(), content.references.size());
    for (size_t i = 0; i < std::min(fromFile.references.size(), content.references.size()); ++i)
        EXPECT_TRUE(fromFile.references[i].x1 == content.references[i].x1
            && fromFile.references[i].z2 == content.references[i].z2) << i;
    return whole;
}
} // namespace omfile_test

TEST(OmFileReader, ComponentStreamsGiveTheirPicturesAndDamageIsRefused)
{
    using omfixture::PointSpec;
    // Two points, the first with a picture size of its own, then size code 2 and five references
    // as the trailer.
    const QByteArray bytes = omfixture::file({ { 1.5, -2.0, 0.25, { 30, 20 } }, { 3.0, 4.0, 5.0 } }, 2, 5);
    omfile::Content c;
    QString why;
    ASSERT_EQ(omfile_test::readBoth(bytes, c, why), omfile::Result::Read) << why.toStdString();
    ASSERT_EQ(c.points.size(), 2u);
    EXPECT_EQ(c.points[0].x, 1.5);
    EXPECT_EQ(c.points[0].z, 0.25);
    EXPECT_EQ(c.points[0].pictures[0].size, QSize(30, 20));
    EXPECT_EQ(c.points[0].pictures[0].image().size(), QSize(30, 20));
    // The second picture of a point is green, so pictures stored in the wrong order would be
    // noticed.
    EXPECT_EQ(c.points[0].pictures[1].image().pixel(0, 0), qRgb(0, 255, 0));
    EXPECT_EQ(c.sizeCode, 2);
    ASSERT_EQ(c.references.size(), 5u);
    EXPECT_EQ(c.references[2].x1, 21.0);
    EXPECT_EQ(c.references[2].z2, 27.0);
    EXPECT_EQ(omfile::WaferSizeText(0), QStringLiteral(" 50"));
    EXPECT_EQ(omfile::WaferSizeText(7), QStringLiteral("300"));

    QByteArray wrong = bytes;
    // A wrong first byte means that this is not such a file at all, which is a different answer
    // from a damaged one.
    wrong[0] = 1;
    EXPECT_EQ(omfile_test::readBoth(wrong, c, why), omfile::Result::NotOmf);
    // Every cut inside the point records is a damaged file; a cut trailer keeps what was whole.
    const qsizetype records = omfixture::file({ { 1.5, -2.0, 0.25, { 30, 20 } }, { 3.0, 4.0, 5.0 } }, -2).size();
    // Starting at 8 and stepping by 37 spreads the cuts over headers, coordinates and picture
    // bytes without trying every length.
    for (qsizetype cut = 8; cut < records; cut += 37)
        EXPECT_EQ(omfile_test::readBoth(bytes.left(cut), c, why), omfile::Result::Damaged) << cut;
    // Bytes changed at random never crash the reader.
    uint32_t seed = 12345;
    for (int round = 0; round < 2000; ++round) {
        // Each round starts from the good file again, so at most four bytes differ from it and
        // damage does not pile up.
        QByteArray fuzzed = bytes;
        for (int k = 0; k < 4; ++k) {
            // Unsigned arithmetic wraps by definition, which this generator needs. The remainder
            // by the size picks the position and the top eight bits give the new value.
            seed = seed * 1664525u + 1013904223u;
            fuzzed[static_cast<qsizetype>(seed % static_cast<uint32_t>(fuzzed.size()))] = static_cast<char>(seed >> 24);
        }
        (void)omfile_test::readBoth(fuzzed, c, why);
    }
}

TEST(OmFileReader, OnlyWholeBitmapsArePicturesAndTheyAreKeptAsWritten)
{
    using omfixture::imageComponentOf;
    using omfixture::pictureFile;
    const QByteArray plain = omfixture::file({ { 1.0, 2.0, 3.0 } });
    // Must be built with the same size, colour and name as the fixture's own first picture,
    // because its length tells where the second one begins.
    const qsizetype first = omfixture::imageComponent(8, 6, qRgb(255, 0, 0), "ImgA").size();
    // The file with its first picture replaced by this one.
    const auto withPicture = [&](const QByteArray& component) {
        // Sixteen bytes stand before the first picture. They are kept, the old component is
        // skipped, and the rest of the file follows the new one unchanged.
        return plain.left(16) + component + plain.mid(16 + first);
    };
    const QByteArray bmp24 = pictureFile(40, 30, qRgb(1, 2, 3), "BMP", QImage::Format_RGB888);
    // A height of -30: rows stored from the top.
    const QByteArray topDown = QByteArray(bmp24).replace(22, 4, QByteArray("\xE2\xFF\xFF\xFF", 4));
    struct Case {
        const char* what;
        QByteArray component;
        bool read;
        QSize size;
    };
    // The accepted cases vary the row order, the colour depth and the case of the class name.
    // Among the refused ones, the JPEG and PNG pictures are whole images, so being decodable is
    // not enough: the class must be TBitmap and the bytes a bitmap. Width sits at byte 18 of a
    // bitmap file and height at byte 22, which is where the replacements are made.
    const Case cases[] = {
        { "24-bit bitmap", imageComponentOf("TBitmap", bmp24, "A"), true, { 40, 30 } },
        { "top-down rows", imageComponentOf("TBitmap", topDown, "A"), true, { 40, 30 } },
        { "8-bit palette", imageComponentOf("TBitmap", pictureFile(9, 7, qRgb(9, 9, 9), "BMP", QImage::Format_Indexed8), "A"),
            true, { 9, 7 } },
        { "class name in other case", imageComponentOf("tbitmap", bmp24, "A"), true, { 40, 30 } },
        { "JPEG image", imageComponentOf("TJPEGImage", pictureFile(8, 8, qRgb(1, 1, 1), "JPG"), "A"), false, {} },
        { "PNG bytes as a bitmap", imageComponentOf("TBitmap", pictureFile(8, 8, qRgb(1, 1, 1), "PNG"), "A"), false, {} },
        { "rows cut short", imageComponentOf("TBitmap", bmp24.left(bmp24.size() - 50), "A"), false, {} },
        { "zero width", imageComponentOf("TBitmap", QByteArray(bmp24).replace(18, 4, QByteArray(4, '\0')), "A"), false,
            {} },
        { "empty picture", imageComponentOf("TBitmap", QByteArray(), "A"), false, {} },
    };
    for (const Case& c : cases) {
        omfile::Content content;
        QString why;
        const omfile::Result r = omfile_test::readBoth(withPicture(c.component), content, why);
        EXPECT_EQ(r == omfile::Result::Read, c.read) << c.what << ": " << why.toStdString();
        if (r == omfile::Result::Read) {
            EXPECT_EQ(content.points.at(0).pictures[0].size, c.size) << c.what;
            // The size noted while reading and the size of the decoded image are found separately,
            // so both are checked.
            EXPECT_EQ(content.points.at(0).pictures[0].image().size(), c.size) << c.what;
            // The third picture is untouched. Finding it at 8 by 6 shows that the reader went on
            // at the right byte after the replaced one.
            EXPECT_EQ(content.points.at(0).pictures[2].size, QSize(8, 6)) << c.what;
        } else {
            EXPECT_EQ(r, omfile::Result::Damaged) << c.what;
            EXPECT_FALSE(why.isEmpty()) << c.what;
        }
    }
    // A bitmap's bytes are kept as the file holds them, not written anew.
    omfile::Content content;
    QString why;
    ASSERT_EQ(omfile_test::readBoth(withPicture(imageComponentOf("TBitmap", bmp24, "A")), content, why),
        omfile::Result::Read);
    EXPECT_EQ(content.points[0].pictures[0].bmp, bmp24);
}
