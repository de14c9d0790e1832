/*
 * Checks the byte layout of the position table posmem.tab, then the TPmForm window that shows its
 * records as tiles. Byte arrays built by hand, not by Encode, serve as the reference, so a mistake
 * made alike in Encode and Decode still shows. A window test typically writes a table, calls
 * LoadFolder, acts on the form or its tiles, and reads the raw file back to see what was saved.
 * The form keeps an entry for every record but tiles just for those near the view, so a tile
 * should be fetched again after scrolling or deleting.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QtEndian>

#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/testing/TestEnv.h"
#include "platform/testing/UserInput.h"
#include "platform/vcl/StdCtrls.h"
#include "stage/PmemPanel.h"
#include "stage/PosMemTable.h"
#include "stage/posmem.h"
#include "stage/tests/StageWindowFixture.h"

namespace
{

// Builds one 536-byte record: the name at 0 and the comment at 257, each in 257 bytes with its
// ending zero, then two padding bytes at 514 and five little-endian integers from 516, the last at
// 532. Callers must keep both texts to 256 bytes, as strlen alone decides how much is copied.
QByteArray fixtureRecord(const char* name, const char* comment, std::array<int32_t, 5> p)
{
    // The zero fill supplies the ending zero of both texts.
    QByteArray r(536, '\0');
    std::copy_n(name, std::strlen(name), r.data());
    std::copy_n(comment, std::strlen(comment), r.data() + 257);
    r[514] = '\x7f'; // padding is not significant
    for (int k = 0; k < 5; ++k)
        qToLittleEndian<int32_t>(p[k], r.data() + 516 + 4 * k);
    return r;
}

// A table begins with this signed 32-bit count, so its first record starts at byte 4 and its
// second at 540.
QByteArray count(int32_t n)
{
    QByteArray c(4, '\0');
    qToLittleEndian<int32_t>(n, c.data());
    return c;
}

TEST(PosMemTable, AnEmptyTableIsFourZeroBytes)
{
    EXPECT_EQ(posmemtable::Encode({}), QByteArray(4, '\0'));
}

TEST(PosMemTable, RecordsAreWrittenByteForByteAtTheirOffsets)
{
    const TPosMemRecord rec { QStringLiteral("201213-101010-5.bmp"), QStringLiteral("2020/12/13 10:10"), 1, -2, 3,
        -45000, 359999 };
    QByteArray expected = count(2) + fixtureRecord("201213-101010-5.bmp", "2020/12/13 10:10", { 1, -2, 3, -45000, 359999 });
    // Encode writes zero padding, whereas the helper plants 0x7f there, so the expected byte is
    // set back by hand.
    expected[4 + 514] = '\0';
    expected += fixtureRecord("b.bmp", "", { 0, 0, 0, 0, 0 });
    expected[4 + 536 + 514] = '\0';
    const QByteArray bytes = posmemtable::Encode({ rec, TPosMemRecord { QStringLiteral("b.bmp"), {}, 0, 0, 0, 0, 0 } });
    EXPECT_EQ(bytes.size(), 4 + 536 * 2);
    EXPECT_EQ(bytes, expected);
}

TEST(PosMemTable, AHandBuiltFileReadsBackIgnoringPaddingAndBytesAfterTheZero)
{
    QByteArray file = count(1) + fixtureRecord("x.bmp", "hello", { 10, 20, 30, 40, 50 });
    file[4 + 257 + 6] = 'Z'; // after the comment's terminating zero
    posmemtable::Decoded d;
    ASSERT_TRUE(posmemtable::Decode(file, d));
    ASSERT_EQ(d.Records.size(), 1u);
    EXPECT_FALSE(d.Short);
    EXPECT_EQ(d.Records[0].FileName, QStringLiteral("x.bmp"));
    EXPECT_EQ(d.Records[0].Comment, QStringLiteral("hello"));
    // The fifth integer lands in R, which pins the far end of the record.
    EXPECT_EQ(d.Records[0].R, 50);
}

TEST(PosMemTable, ACountAboveTheRecordsPresentReadsWhatIsThereAndSaysSo)
{
    // Three records are announced, but one whole record and 300 of the next 536 bytes follow. The
    // cut record is dropped, not filled up, and decoding still succeeds.
    const QByteArray file = count(3) + fixtureRecord("a.bmp", "", { 1, 1, 1, 1, 1 })
        + fixtureRecord("b.bmp", "", { 2, 2, 2, 2, 2 }).left(300);
    posmemtable::Decoded d;
    ASSERT_TRUE(posmemtable::Decode(file, d));
    EXPECT_TRUE(d.Short);
    EXPECT_EQ(d.DeclaredCount, 3);
    ASSERT_EQ(d.Records.size(), 1u);
    EXPECT_EQ(d.Records[0].FileName, QStringLiteral("a.bmp"));
    posmemtable::Decoded negative;
    // A negative count decodes to no records and is reported as short. Two bytes, tried last,
    // cannot hold a count at all, and there Decode returns false.
    ASSERT_TRUE(posmemtable::Decode(count(-1), negative));
    EXPECT_TRUE(negative.Short);
    EXPECT_TRUE(negative.Records.empty());
    EXPECT_FALSE(posmemtable::Decode(QByteArray(2, '\0'), negative));
}

TEST(PosMemTable, TextsAreAnsiCutTo256BytesWithOtherCharactersReplacedAndSaidSo)
{
    struct C {
        QString text;
        QByteArray stored;
        bool replaced;
    };
    // Cutting is not reported as replacing: 300 letters become 256 with the flag false. The limit
    // applies to stored bytes, so one letter and 100 characters outside the set make 101 bytes and
    // lose nothing to length. The euro sign becomes a question mark because the stored set is
    // Latin-1, which has none.
    const C cases[] = {
        { QString(300, QLatin1Char('a')), QByteArray(256, 'a'), false },
        { QStringLiteral("caf\u00e9 \u00b5m"), QByteArray("caf\xe9 \xb5m"), false },
        { QStringLiteral("a") + QString(100, QChar(0x3042)), QByteArray("a") + QByteArray(100, '?'), true },
        { QStringLiteral("x\U0001F600y"), QByteArray("x?y"), true },  // one character, one '?'
        { QStringLiteral("\u20ac5"), QByteArray("?5"), true },
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.text.left(20).toStdString());
        // Starts out as the wrong answer, so StoredText has to set the flag in both directions.
        bool replaced = !c.replaced;
        EXPECT_EQ(posmemtable::StoredText(c.text, &replaced), c.stored);
        EXPECT_EQ(replaced, c.replaced);
        // FitComment has to give the text as it would read back from those stored bytes.
        EXPECT_EQ(posmemtable::FitComment(c.text), QString::fromLatin1(c.stored));
    }
}

TEST(PosMemTable, ATableWrittenByTheInstrumentReadsAsItsAnsiText)
{
    // Latin-1 bytes that also happen to form UTF-8 still read as Latin-1.
    const QByteArray file = count(2) + fixtureRecord("a.bmp", "caf\xe9", { 1, 1, 1, 1, 1 })
        + fixtureRecord("b.bmp", "\xc3\xa9", { 2, 2, 2, 2, 2 });
    posmemtable::Decoded d;
    ASSERT_TRUE(posmemtable::Decode(file, d));
    ASSERT_EQ(d.Records.size(), 2u);
    EXPECT_EQ(d.Records[0].Comment, QStringLiteral("caf\u00e9"));
    EXPECT_EQ(d.Records[1].Comment, QStringLiteral("\u00c3\u00a9"));
    // And what is written here reads back the same.
    posmemtable::Decoded back;
    ASSERT_TRUE(posmemtable::Decode(posmemtable::Encode(d.Records), back));
    EXPECT_EQ(back.Records[0].Comment, d.Records[0].Comment);
    EXPECT_EQ(back.Records[1].Comment, d.Records[1].Comment);
}

TEST(PosMemTable, OnlyPlainNamesCountAsThumbnails)
{
    // Names come out of a table file and are joined to the folder path, so those that could lead
    // elsewhere are refused: separators of both kinds and a drive colon. A leading dot and an
    // empty name, which would stand for the folder itself, are refused too.
    for (const char* bad : { "", "../x.bmp", "a/b.bmp", "a\\b.bmp", "C:x.bmp", ".hidden" })
        EXPECT_FALSE(posmemtable::IsPlainFileName(QString::fromLatin1(bad))) << bad;
    EXPECT_TRUE(posmemtable::IsPlainFileName(QStringLiteral("201213-101010-5.bmp")));
}

// Creates the form without loading a folder: a test must put its files in place before it calls
// LoadFolder, which is what reads them.
class PosMemWindowTest : public StageWindowTest
{
protected:
    void SetUp() override
    {
        StageWindowTest::SetUp();
        form = new TPmForm();
        form->DoCreate();
        // The slash at the end is needed because file names are appended to folder as plain text.
        folder = QDir(testenv::root()).filePath(QStringLiteral("memo")) + QLatin1Char('/');
    }
    void TearDown() override
    {
        delete form;
        StageWindowTest::TearDown();
    }
    // Gives an empty array when the file cannot be opened, which stays distinct from an empty
    // table, whose count takes four bytes.
    QByteArray table() const
    {
        QFile f(folder + QStringLiteral("posmem.tab"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // An ASSERT that fails here leaves this helper, not the calling test. The file is closed when
    // f goes out of scope, so the bytes are written out before the form looks for them.
    void writeTable(const QByteArray& bytes) const
    {
        QDir().mkpath(folder);
        QFile f(folder + QStringLiteral("posmem.tab"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    TPmForm* form = nullptr;
    QString folder;
};

TEST_F(PosMemWindowTest, AMissingTableIsCreatedEmpty)
{
    // This test writes nothing beforehand, so the file has to come from LoadFolder.
    form->LoadFolder(folder);
    EXPECT_EQ(table(), QByteArray(4, '\0'));
}

TEST_F(PosMemWindowTest, AShortTableIsReadAsFarAsItGoesWithAMessage)
{
    writeTable(count(2) + fixtureRecord("a.bmp", "one", { 1, 2, 3, 4, 5 }));
    form->LoadFolder(folder);
    ASSERT_EQ(form->Entries.size(), 1u);
    EXPECT_EQ(form->Entries[0].Record.Comment, QStringLiteral("one"));
    ASSERT_EQ(testenv::dialogs().requests.size(), 1u);
    EXPECT_TRUE(testenv::dialogs().requests[0].text.contains(QStringLiteral("lists 2 positions but holds only 1")));
    // A missing thumbnail is drawn as the placeholder; no file is made for it.
    Tposmem* tile = form->Tile(0);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->comment(), QStringLiteral("one"));
    EXPECT_TRUE(tile->Picture.isNull());
    EXPECT_FALSE(tile->Image->pixmap().isNull());
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("a.bmp")));
}

TEST_F(PosMemWindowTest, ThumbnailNamesOutsideTheFolderAreNeitherWrittenNorDeleted)
{
    const QString outside = QDir(testenv::root()).filePath(QStringLiteral("victim.bmp"));
    QFile victim(outside);
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.write("keep");
    victim.close();
    // Seen from the memo folder this name leads to the file just written one level up, so treating
    // it as a thumbnail would touch that file.
    writeTable(count(1) + fixtureRecord("../victim.bmp", "", { 0, 0, 0, 0, 0 }));
    form->LoadFolder(folder);
    ASSERT_EQ(form->Entries.size(), 1u);
    form->DeleteEntry(0);
    QFile check(outside);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("keep"));
    // The record itself still goes; it is the file behind the name that is left alone.
    EXPECT_EQ(table(), count(0));
}

TEST_F(PosMemWindowTest, ACommentTypedOutsideAnsiIsSavedWithQuestionMarksAndSaidSoOnce)
{
    writeTable(count(1) + fixtureRecord("a.bmp", "old", { 1, 2, 3, 4, 5 }));
    form->LoadFolder(folder);
    ASSERT_EQ(form->Entries.size(), 1u);
    // Forgets what loading may have said, so the counts below belong to saving.
    testenv::dialogs().clear();
    ASSERT_NE(form->Tile(0), nullptr);
    form->Tile(0)->CommentEdit->setText(QStringLiteral("Pt \u00b5m \u4e2d"));
    ASSERT_TRUE(form->SaveTable(false));
    // The text takes seven bytes. The literal has one written zero and one implied, which makes
    // nine and shows that the old comment leaves nothing right behind the new one.
    EXPECT_EQ(table().mid(4 + 257, 9), QByteArray("Pt \xb5m ?\0", 9));
    ASSERT_EQ(testenv::dialogs().texts().size(), 1);
    EXPECT_TRUE(testenv::dialogs().texts()[0].contains(QStringLiteral("Pt \u00b5m ?")));
    // The second save finds nothing new to replace, so the number of messages stays at one.
    ASSERT_TRUE(form->SaveTable(false));
    EXPECT_EQ(testenv::dialogs().texts().size(), 1);
}

TEST_F(PosMemWindowTest, TextsThatAreNoUtf8AreWrittenBackByteForByte)
{
    // Shift-JIS, a UTF-8 sequence cut in half at the end of the field, and
    // every other byte value a text can hold, control characters included.
    QByteArray everyByte;
    // Zero is left out because it ends a text. The counter is an int, as a char could not reach
    // 256.
    for (int b = 1; b < 256; ++b)
        everyByte += static_cast<char>(b);
    // 255 letters and one lead byte make 256, the longest text a field holds beside its zero.
    const QByteArray cutUtf8 = QByteArray(255, 'a') + "\xe4";
    const QByteArray comments[] = { "\x83\x65\x83\x58\x83\x67 \x88\xca\x92\x75", cutUtf8, everyByte };
    QByteArray file = count(3);
    for (int i = 0; i < 3; ++i)
        file += fixtureRecord("a.bmp", "", { 1, 2, 3, 4, 5 });
    // Laid in whole: a 256-byte comment fills its field up to the last zero.
    for (int i = 0; i < 3; ++i) {
        std::fill_n(file.data() + 4 + 536 * i + 257, 257, '\0');
        std::copy_n(comments[i].constData(), comments[i].size(), file.data() + 4 + 536 * i + 257);
    }
    writeTable(file);
    form->LoadFolder(folder);
    ASSERT_EQ(form->Entries.size(), 3u);
    ASSERT_TRUE(form->SaveTable(false));
    const QByteArray back = table();
    ASSERT_EQ(back.size(), file.size());
    // Compares the comment fields alone; the padding planted by fixtureRecord need not survive a
    // save.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(back.mid(4 + 536 * i + 257, 257), file.mid(4 + 536 * i + 257, 257)) << "comment " << i;
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty()) << "nothing was replaced";
}

TEST_F(PosMemWindowTest, AListOfThousandsBuildsOnlyTheTilesInViewAndOpeningWritesNoFile)
{
    constexpr int kPositions = 3000;
    QByteArray bytes = count(kPositions);
    // The index goes into X. The temporary bytes of the name live until the call returns, which is
    // long enough because fixtureRecord copies them.
    for (int i = 0; i < kPositions; ++i)
        bytes += fixtureRecord(QStringLiteral("p%1.bmp").arg(i).toLatin1().constData(), "c", { i, 0, 0, 0, 0 });
    writeTable(bytes);
    // Thumbnails of the first and the last position; the others have none.
    QImage picture(200, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    for (int i : { 0, kPositions - 1 })
        ASSERT_TRUE(picture.save(folder + QStringLiteral("p%1.bmp").arg(i), "BMP"));
    // Taken after the pictures are saved and before the form opens, so a later difference comes
    // from the form.
    const QStringList before = QDir(folder).entryList(QDir::Files, QDir::Name);
    const QByteArray tableBefore = table();

    // The size is set before loading because it decides how many tiles fit in view.
    form->resize(650, 500);
    form->LoadFolder(folder);
    form->Show();
    // Lets pending show and layout events run, since tiles and their visibility are judged next.
    ProcessMessages();

    ASSERT_EQ(form->Entries.size(), static_cast<size_t>(kPositions));
    const size_t made = form->Tiles().size();
    EXPECT_GT(made, 0u);
    EXPECT_LT(made, 100u) << "only the tiles in view are made";
    // Counting the child widgets as well catches tiles that were made but are not listed in Tiles.
    EXPECT_EQ(form->findChildren<Tposmem*>().size(), made);
    EXPECT_LT(form->findChildren<TEdit*>(QStringLiteral("CommentEdit")).size(), 100);
    Tposmem* first = form->Tile(0);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->Picture.isNull()) << "a tile in view shows its thumbnail";
    EXPECT_TRUE(first->isVisible());
    Tposmem* second = form->Tile(1);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->Picture.isNull()) << "no thumbnail: the placeholder is drawn";
    EXPECT_FALSE(second->Image->pixmap().isNull());
    // An entry out of view has its record but no tile, so callers of Tile must expect null.
    EXPECT_EQ(form->Tile(kPositions - 1), nullptr);
    EXPECT_EQ(form->Entries[kPositions - 1].Record.Comment, QStringLiteral("c"));

    // Scrolled to the end, the last tiles are shown with their thumbnails by
    // the tiles that scrolled out of view.
    form->ScrollBox->verticalScrollBar()->setValue(form->ScrollBox->verticalScrollBar()->maximum());
    ProcessMessages();
    Tposmem* last = form->Tile(kPositions - 1);
    ASSERT_NE(last, nullptr);
    EXPECT_FALSE(last->Picture.isNull());
    EXPECT_TRUE(last->isVisible());
    EXPECT_EQ(form->Tile(0), nullptr);
    EXPECT_LE(form->Tiles().size(), made + 10) << "the tiles are taken again, not made anew";

    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), before) << "opening wrote a file";
    EXPECT_EQ(table(), tableBefore);
    form->hide();
}

TEST_F(PosMemWindowTest, TheLastOfTenThousandPositionsIsScrolledToSelectedRenamedVisitedAndDeleted)
{
    constexpr int kPositions = 10000;
    std::vector<TPosMemRecord> records;
    // Name, comment and coordinates derive from the index, so a reused tile with stale contents is
    // recognised: entry 9999 must show c9999 and drive to 9999,-9999.
    for (int i = 0; i < kPositions; ++i)
        records.emplace_back(QStringLiteral("p%1.bmp").arg(i), QStringLiteral("c%1").arg(i), i, -i, 7, 0, 0);
    writeTable(posmemtable::Encode(records));
    form->resize(650, 500);
    form->LoadFolder(folder);
    form->Show();
    ProcessMessages();
    const size_t made = form->Tiles().size();

    // The operator scrolls to the end of the list.
    QScrollBar* bar = form->ScrollBox->verticalScrollBar();
    // End jumps straight to the maximum, so tiles have to be filled for entries far from those
    // shown before.
    userinput::Key(bar, Qt::Key_End);
    ProcessMessages();
    ASSERT_EQ(bar->value(), bar->maximum());
    Tposmem* last = form->Tile(kPositions - 1);
    ASSERT_NE(last, nullptr);
    ASSERT_TRUE(last->isVisible());
    EXPECT_EQ(last->comment(), QStringLiteral("c9999"));
    EXPECT_LE(form->Tiles().size(), made + 10);

    // A click on its thumbnail selects it.
    userinput::SendClick(last->Image);
    EXPECT_EQ(form->SelectedIndex, kPositions - 1);

    // Its pop-up "Comment" opens the comment for typing.
    ASSERT_TRUE(userinput::ContextMenuAt(last, QPoint(10, 10)));
    ASSERT_TRUE(userinput::ClickMenuItem(userinput::ShownMenu(), QStringLiteral("Comment")));
    ASSERT_TRUE(userinput::Retype(last->CommentEdit, QStringLiteral("far end")));
    // Typing reaches the entry at once, before the table is saved.
    EXPECT_EQ(form->Entries[kPositions - 1].Record.Comment, QStringLiteral("far end"));

    // A double click on its thumbnail drives the stage there.
    sim().clearCalls();
    userinput::SendDoubleClick(last->Image);
    EXPECT_EQ(callsOf("MoveAll"), (QStringList { "9999,-9999,7,0,0,4" }));

    // Closing the window saves the new comment.
    form->close();
    posmemtable::Decoded saved;
    // Decodes the file itself, so it is the saved comment that counts and not the one in Entries.
    ASSERT_TRUE(posmemtable::Decode(table(), saved));
    ASSERT_EQ(saved.Records.size(), static_cast<size_t>(kPositions));
    EXPECT_EQ(saved.Records.back().Comment, QStringLiteral("far end"));

    // "Delete Position" removes it, asked first; the list ends one earlier.
    form->Show();
    ProcessMessages();
    // The same form is shown again without LoadFolder, so entries and selection have to outlive
    // the close.
    ASSERT_EQ(form->SelectedIndex, kPositions - 1);
    // The question comes up inside the click, so its answer must be queued first.
    testenv::dialogs().answer(mrYes);
    ASSERT_TRUE(userinput::Click(form->KyrBtn_PosDelete));
    EXPECT_EQ(testenv::dialogs().requests.back().text, QStringLiteral("Position Data Delete O.K.?"));
    EXPECT_EQ(form->Entries.size(), static_cast<size_t>(kPositions - 1));
    // The selection is dropped, not passed on to a neighbour.
    EXPECT_EQ(form->SelectedIndex, -1);
    EXPECT_EQ(form->Tile(kPositions - 1), nullptr);
    Tposmem* before = form->Tile(kPositions - 2);
    ASSERT_NE(before, nullptr);
    // The new last entry has to be in view without further scrolling by the test.
    EXPECT_TRUE(before->isVisible());
    EXPECT_EQ(before->comment(), QStringLiteral("c9998"));
    ASSERT_TRUE(posmemtable::Decode(table(), saved));
    ASSERT_EQ(saved.Records.size(), static_cast<size_t>(kPositions - 1));
    EXPECT_EQ(saved.Records.back().Comment, QStringLiteral("c9998"));
    form->hide();
}

TEST_F(PosMemWindowTest, TwoHundredPixelTilesInSixHundredFiftyPixelsGoThreeToARow)
{
    QByteArray bytes = count(4);
    for (const char* n : { "a.bmp", "b.bmp", "c.bmp", "d.bmp" })
        bytes += fixtureRecord(n, "", { 0, 0, 0, 0, 0 });
    writeTable(bytes);
    form->resize(650, 500);
    form->LoadFolder(folder);
    // Chosen after loading, since a size picked while the list is empty is not taken.
    form->sizeClick(200);
    ASSERT_EQ(form->Entries.size(), 4u);
    EXPECT_EQ(form->imgsize(), 200);
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(form->Tile(i), nullptr) << i;
    // Columns are 200 apart and start at 2, 202 and 402; a fourth would start at 602 and end at
    // 802, beyond the 650 available. Rows are 222 apart, the tile height of 220 plus 2, so the
    // second row starts at 8 + 222 = 230.
    EXPECT_EQ(form->Tile(0)->pos(), QPoint(2, 8));
    EXPECT_EQ(form->Tile(2)->pos(), QPoint(402, 8));
    EXPECT_EQ(form->Tile(3)->pos(), QPoint(2, 230));
    EXPECT_EQ(form->Tile(0)->size(), QSize(200, 220));
}

TEST_F(PosMemWindowTest, ChoosingASizeWhileEmptyDoesNotChangeTheSizeUsedLater)
{
    form->LoadFolder(folder);
    form->sizeClick(200);
    // 100 is the size in use when none was chosen, and the click on an empty list leaves it so.
    EXPECT_EQ(form->imgsize(), 100);
}

TEST_F(PosMemWindowTest, ANewNameNeverReusesOneInTheFolder)
{
    form->LoadFolder(folder);
    // Every name of this second but one is taken.
    const QString stamp = FormatDateTime(QStringLiteral("yymmdd-hhnnss"), Now());
    // Of the numbers 0 to 999 just 617 stays free, so a name picked without regard to the folder
    // would almost surely collide.
    for (int i = 0; i < 1000; ++i)
        if (i != 617) {
            QFile f(folder + stamp + QStringLiteral("-%1.bmp").arg(i));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    EXPECT_EQ(form->NewThumbnailName(), stamp + QStringLiteral("-617.bmp"));
}

TEST_F(PosMemWindowTest, DeletingThroughTheButtonAsksFirstAndThroughThePopupDoesNot)
{
    QByteArray bytes = count(2) + fixtureRecord("a.bmp", "", { 0, 0, 0, 0, 0 }) + fixtureRecord("b.bmp", "", { 0, 0, 0, 0, 0 });
    writeTable(bytes);
    form->LoadFolder(folder);
    ASSERT_NE(form->Tile(0), nullptr);
    // The button works on the selection, so entry 0 is selected first.
    form->Tile(0)->Select();
    testenv::dialogs().answer(mrNo);
    form->KyrBtn_PosDeleteClick(nullptr);
    EXPECT_EQ(form->Entries.size(), 2u);
    EXPECT_EQ(testenv::dialogs().requests.back().text, QStringLiteral("Position Data Delete O.K.?"));
    // Drops the button's question, so that an empty list below proves that the popup path asks
    // nothing.
    testenv::dialogs().clear();
    ASSERT_NE(form->Tile(1), nullptr);
    form->Tile(1)->DeleteClick();
    EXPECT_TRUE(testenv::dialogs().requests.empty());
    EXPECT_EQ(form->Entries.size(), 1u);
    // One record is left on disk: the deletion is saved at once, without a call to SaveTable from
    // the test.
    EXPECT_EQ(table().size(), 4 + 536);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("b.bmp")));
}

TEST_F(PosMemWindowTest, ADoubleClickDrivesTheStageToTheEntryInMoveModeFour)
{
    writeTable(count(1) + fixtureRecord("a.bmp", "", { 1000, 2000, 3000, 4000, 5000 }));
    form->LoadFolder(folder);
    sim().clearCalls();
    // Called directly, without a tile or mouse event. The values reach the stage unscaled and in
    // the same order, with the mode added at the end.
    form->MoveToPosition(1000, 2000, 3000, 4000, 5000);
    EXPECT_EQ(callsOf("MoveAll"), (QStringList { "1000,2000,3000,4000,5000,4" }));
}

} // namespace
