/*
 * Drives the screen manager's capture functions through its own buttons, clicks and calls, and
 * checks the files and pictures that result. The fixture gives each screen a scan control with its
 * own grey level, so one pixel of a saved picture tells which screen it came from. Time comes from
 * a test clock that the tests set and advance, and messages are collected instead of being
 * answered by hand. Files go below the test root. The controls belong to the fixture, so the
 * manager has to let go of them before the fixture ends.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>

#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/KYRDispInfo.h"
#include "screens/capture/DirectoryOutline.h"
#include "screens/manager/tests/ScreenManagerFixture.h"
#include "foundation/windows/ScreenTools.h"

namespace
{

// A control whose scan runs until told, showing a picture of its own.
class ShownScan : public TAxScanForm
{
public:
    // The 64 × 48 size matters beyond the picture: the raw data tests build their bytes for these
    // dimensions.
    explicit ShownScan(uchar level)
    {
        QImage p(64, 48, QImage::Format_Grayscale8);
        p.fill(level);
        SetImage(p);
    }
    bool running = false;
    // Answers from the flag, so a test decides at each moment which screen counts as scanning.
    int16_t IsScanning() override { return running ? 1 : 0; }
};

// Sorted by name; capture names run from year down to second, so this is also the order in time.
QStringList bitmapsIn(const QString& dir)
{
    return QDir(dir).entryList({ "*.bmp" }, QDir::Files, QDir::Name);
}

} // namespace

// Connects one control to each screen for the length of a test and empties the collected messages,
// so a test sees only its own.
class ScreenCapture : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        Form_KyrMain->setGeometry(1280, 0, 256, 1024); // monitor 1: screen 1
        Form_KyrMainSub->setGeometry(0, 0, 256, 1024); // monitor 0: screen 0
        // Changes one value in a copy of the live settings and puts the whole copy back, which
        // keeps the others as they were.
        debugsettings::Values v = debugsettings::Live();
        v.genesis = 0; // the real frame grabber
        debugsettings::SetLive(v);
        sm().Screen1->ScanCtrl = &scan1;
        sm().Screen0->ScanCtrl = &scan0;
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        // The controls are members of this fixture and die with it, so the manager's pointers are
        // cleared before the base takes its own things down.
        sm().Screen1->ScanCtrl = nullptr;
        sm().Screen0->ScanCtrl = nullptr;
        ScreenManagerTest::TearDown();
    }
    // Makes the folder before naming it as the storing path, because a capture stops at once when
    // the folder is not there. Returns the path for the checks.
    QString storing()
    {
        const QString dir = QDir(testenv::root()).filePath("Captures");
        QDir().mkpath(dir);
        sm().EditStoringPath->setText(dir);
        return dir;
    }
    void start(const char* cycle)
    {
        // The cycle must be the text of an entry in the box, in minutes.
        sm().ComboBoxCycleTime->setItemIndex(sm().ComboBoxCycleTime->Items().indexOf(cycle));
        // Set before Click, since the handler reads Down() to tell starting from stopping.
        sm().BtnStart->setDown(true);
        sm().BtnStart->Click();
    }
    ShownScan scan1 { 200 };
    ShownScan scan0 { 50 };
};

// Checks the beam part and the display number of the name separately, then a screen number that
// has no record.
TEST_F(ScreenCapture, TheRawImageFileIsNamedAfterTheBeamAndTheDisplay)
{
    sm().Screen1->BeamKind = beamkind::Eb;
    scan1.SetDisplayId(257);
    EXPECT_EQ(sm().GetRawImageFileName(1), QDir(home).filePath("RawImageEB257.bmp"));
    sm().Screen0->BeamKind = beamkind::Fib;
    EXPECT_EQ(sm().GetRawImageFileName(0), QDir(home).filePath("RawImageFIB0.bmp"));
    sm().Screen0->BeamKind = beamkind::Om;
    EXPECT_EQ(sm().GetRawImageFileName(0), QDir(home).filePath("RawImagexxx0.bmp"));
    // Screen 5 has no record, so the name falls back to the xxx beam and display 0.
    EXPECT_EQ(sm().GetRawImageFileName(5), QDir(home).filePath("RawImagexxx0.bmp"));
    // Drive C maps to the program root, and the new extension takes the place of the old one.
    EXPECT_EQ(TScreenManager::MakeSideFileName("C:\\TempRawImageData.raw", ".sif"),
        QDir(KyrRoot()).filePath("TempRawImageData.sif"));
}

TEST_F(ScreenCapture, TheRawImageComesBackOrTheNoneImagePlaceholderIsDrawn)
{
    QImage back;
    // Nothing has been saved yet, so the load draws the placeholder.
    sm().LoadRawImage(1, back);
    ASSERT_EQ(back.size(), QSize(1000, 1000));
    EXPECT_EQ(back.pixelColor(5, 5), QColor(Qt::white));
    // Counts dark pixels along row 500, the middle of the 1000-pixel picture, between columns 300
    // and 699 where the centred text crosses it.
    int dark = 0;
    for (int x = 300; x < 700; ++x)
        dark += qGray(back.pixel(x, 500)) < 128;
    EXPECT_GT(dark, 10) << "the text is written across the middle";

    ASSERT_TRUE(sm().SaveRawImage(1));
    sm().LoadRawImage(1, back);
    EXPECT_EQ(back.size(), QSize(64, 48));
    EXPECT_EQ(qGray(back.pixel(3, 3)), 200);

    // Without a control the save returns before it touches a file, and the load asks for the
    // control before it looks for one. The placeholder therefore appears even though a picture was
    // saved above.
    sm().Screen1->ScanCtrl = nullptr;
    EXPECT_FALSE(sm().CanSaveRawImage(1));
    EXPECT_FALSE(sm().SaveRawImage(1));
    sm().LoadRawImage(1, back);
    EXPECT_EQ(back.size(), QSize(1000, 1000));
}

// The raw image is the control's grey picture pixel for pixel, as an 8-bit
// bitmap with a grey palette, whatever the width (rows padded or not).
TEST_F(ScreenCapture, TheRawImageHoldsEveryPixelOfTheGreyPictureWithAGreyPalette)
{
    const QString file = sm().GetRawImageFileName(1);
    // Bitmap rows are padded to four bytes: 64 needs no padding, while 61 gets three bytes a row.
    for (int width : { 64, 61 }) {
        // The pattern steps by 7 along a row and 13 down a column, so (10, 5) holds 70 + 65 = 135.
        // A row read from the wrong offset shows up as wrong pixels.
        QImage picture(width, 37, QImage::Format_Grayscale8);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < width; ++x)
                picture.scanLine(y)[x] = static_cast<uchar>((x * 7 + y * 13) % 256);
        scan1.SetImage(picture);
        ASSERT_TRUE(sm().SaveRawImage(1)) << width;
        const QImage back(file, "BMP");
        ASSERT_EQ(back.size(), picture.size()) << width;
        EXPECT_EQ(back.format(), QImage::Format_Indexed8) << width;
        ASSERT_EQ(back.colorCount(), 256) << width;
        for (int k : { 0, 1, 128, 255 })
            EXPECT_EQ(back.color(k), qRgb(k, k, k)) << width;
        // Compares palette indexes, not colours: with the grey ramp an index is the grey value
        // itself.
        int wrong = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < width; ++x)
                wrong += back.pixelIndex(x, y) != picture.constScanLine(y)[x];
        EXPECT_EQ(wrong, 0) << width;
    }
}

// Written over the last one at every scan stop: a smaller picture leaves
// nothing of a larger one behind, and a control without a picture leaves no
// file rather than the older picture.
TEST_F(ScreenCapture, TheRawImageWrittenOverALargerOneIsTheNewPictureAlone)
{
    const QString file = sm().GetRawImageFileName(1);
    // Its pixels alone take 60000 bytes against 3072 for the small picture, so a file that was not
    // cut would keep a long tail.
    QImage large(300, 200, QImage::Format_Grayscale8);
    large.fill(10);
    scan1.SetImage(large);
    ASSERT_TRUE(sm().SaveRawImage(1));
    const qint64 largeSize = QFileInfo(file).size();
    QImage small(64, 48, QImage::Format_Grayscale8);
    small.fill(120);
    scan1.SetImage(small);
    ASSERT_TRUE(sm().SaveRawImage(1));
    ASSERT_LT(QFileInfo(file).size(), largeSize);
    // The same picture written to a path never used before; equal bytes prove that nothing of the
    // larger file is left.
    const QString fresh = QDir(testenv::root()).filePath("fresh.bmp");
    ASSERT_TRUE(sm().SaveScanImage(1, fresh));
    QFile a(file), b(fresh);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
    // Closed because the next save removes this file, which some systems refuse while it is open.
    a.close();

    scan1.SetImage(QImage());
    EXPECT_FALSE(sm().SaveRawImage(1));
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(ScreenCapture, RawDataTravelsWithItsFortyEightByteDescription)
{
    const QString dir = QDir(testenv::root()).filePath("raw");
    QDir().mkpath(dir);
    // Raw data of 64 x 48 pixels at 16 bits, and the description of it.
    std::array<uint8_t, kAxImageRecordSize> record {};
    scan0.GetImageRecord(record.data());
    // Two bytes a pixel make 6144 in all; pixel i takes the bytes 2i and 2i + 1.
    QByteArray raw(64 * 48 * 2, '\0');
    for (int i = 0; i < 64 * 48; ++i) {
        raw[2 * i] = static_cast<char>(0x00);
        raw[2 * i + 1] = static_cast<char>(0x64);
    }
    testenv::writeFile("raw/In.raw", raw);
    // The literal 48 fixes the length on disk: the load accepts a description only when a full
    // record can be read.
    testenv::writeFile("raw/In.sif", QByteArray(reinterpret_cast<const char*>(record.data()), 48));
    ASSERT_TRUE(sm().LoadScanImageSif(0, QDir(dir).filePath("In.raw")));

    ASSERT_TRUE(sm().SaveScanImageSif(0, QDir(dir).filePath("Out.raw")));
    EXPECT_EQ(QFileInfo(QDir(dir).filePath("Out.sif")).size(), 48);
    // The bytes must come back exactly as they went in, not as converted for display.
    EXPECT_EQ(testenv::readFile(QDir(dir).filePath("Out.raw")), raw);

    // A description cut short is refused, and so is a screen without a control.
    testenv::writeFile("raw/Short.sif", QByteArray(20, '\1'));
    // The raw data here are complete, so the 20-byte description is the one cause left for the
    // refusal.
    testenv::writeFile("raw/Short.raw", raw);
    EXPECT_FALSE(sm().LoadScanImageSif(0, QDir(dir).filePath("Short.raw")));
    sm().Screen0->ScanCtrl = nullptr;
    EXPECT_FALSE(sm().SaveScanImageSif(0, QDir(dir).filePath("None.raw")));
    // The control is checked before either file is written, so no lone description stays behind.
    EXPECT_FALSE(QFile::exists(QDir(dir).filePath("None.sif")));
}

TEST_F(ScreenCapture, TheHiddenClicksSaveAndLoadScreenZerosRawDataInTheServiceFile)
{
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack
    // and its effect can be checked on the next line.
    auto press = [](QWidget* w, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        QMouseEvent e(QEvent::MouseButtonPress, at, w->mapToGlobal(at), button, button, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    const QString raw = QDir(KyrRoot()).filePath("TempRawImageData.raw");
    const QString sif = QDir(KyrRoot()).filePath("TempRawImageData.sif");
    // Screen 0 shows raw data of 64 x 48 pixels at 16 bits.
    std::array<uint8_t, kAxImageRecordSize> record {};
    scan0.GetImageRecord(record.data());
    QByteArray data(64 * 48 * 2, '\0');
    for (int i = 0; i < 64 * 48; ++i)
        data[2 * i + 1] = static_cast<char>(0x64);
    testenv::writeFile("raw/In.raw", data);
    testenv::writeFile("raw/In.sif", QByteArray(reinterpret_cast<const char*>(record.data()), 48));
    ASSERT_TRUE(sm().LoadScanImageSif(0, QDir(testenv::root()).filePath("raw/In.raw")));
    const int shown = qGray(scan0.Image().pixel(5, 5));
    // Were the loaded data shown at 180 too, the later check for their return would pass without a
    // load.
    ASSERT_NE(shown, 180);

    press(sm().LabelAdjustHeight, QPoint(2, 2), Qt::RightButton);
    EXPECT_FALSE(QFile::exists(raw)) << "the right button is no click";
    press(sm().LabelAdjustHeight, QPoint(2, 2));
    ASSERT_TRUE(QFile::exists(raw));
    EXPECT_EQ(QFileInfo(sif).size(), kAxImageRecordSize);
    EXPECT_EQ(testenv::readFile(raw), data);

    // Replaces the picture on screen after the save, so that a load from the service file becomes
    // visible.
    QImage other(64, 48, QImage::Format_Grayscale8);
    other.fill(180);
    scan0.SetImage(other);
    // A click on a control of the window is not one on its background.
    press(sm().LabelCycleTime, QPoint(2, 2));
    EXPECT_EQ(qGray(scan0.Image().pixel(5, 5)), 180);
    const QPoint background(640, 140);
    // Makes sure the point lies on bare background; a control placed there later would fail here
    // and not in the checks below.
    ASSERT_EQ(sm().childAt(background), nullptr);
    press(&sm(), background);
    EXPECT_EQ(qGray(scan0.Image().pixel(5, 5)), shown) << "the saved data are shown again";
    EXPECT_EQ(qGray(scan1.Image().pixel(5, 5)), 200) << "screen 1 is left alone";

    // Without the files nothing is loaded and nothing breaks.
    QFile::remove(raw);
    QFile::remove(sif);
    // With the description gone the load ends before it reaches the control, so this picture must
    // stay.
    scan0.SetImage(other);
    press(&sm(), background);
    EXPECT_EQ(qGray(scan0.Image().pixel(5, 5)), 180);
}

TEST_F(ScreenCapture, CyclicCaptureTakesTheScanningScreenAtEachCycle)
{
    // A fixed start makes the time-stamped file names predictable.
    testenv::clock().setNow(QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0)));
    const QString dir = storing();
    scan1.running = scan0.running = true;
    // Starting takes the first picture at once, without waiting for a cycle.
    start("1");
    EXPECT_FALSE(sm().EditStoringPath->isEnabled());
    EXPECT_FALSE(sm().ComboBoxCycleTime->isEnabled());
    EXPECT_TRUE(sm().TimerImageCapturing->enabled());
    EXPECT_EQ(bitmapsIn(dir), QStringList({ "2024_05_01 10-00-00.bmp" }));

    // One minute is 60000 ms: after 59000 nothing is due, and the next 1000 reach the limit
    // exactly, which is enough.
    testenv::clock().advance(59000);
    EXPECT_EQ(bitmapsIn(dir).size(), 1);
    testenv::clock().advance(1000);
    EXPECT_EQ(bitmapsIn(dir), QStringList({ "2024_05_01 10-00-00.bmp", "2024_05_01 10-01-00.bmp" }));
    // Both scanning: screen 1's image, as an 8-bit grey bitmap.
    const QImage taken(QDir(dir).filePath("2024_05_01 10-01-00.bmp"));
    EXPECT_EQ(taken.depth(), 8);
    EXPECT_EQ(qGray(taken.pixel(1, 1)), 200);

    // With screen 1 idle the choice falls to screen 0, whose level is 50.
    scan1.running = false;
    testenv::clock().advance(60000);
    EXPECT_EQ(qGray(QImage(QDir(dir).filePath("2024_05_01 10-02-00.bmp")).pixel(1, 1)), 50);

    // Stopping uses the same handler with the button up; it frees the fields again and ends the
    // timer.
    sm().BtnStart->setDown(false);
    sm().BtnStart->Click();
    EXPECT_TRUE(sm().EditStoringPath->isEnabled());
    EXPECT_FALSE(sm().TimerImageCapturing->enabled());
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
}

TEST_F(ScreenCapture, CaptureStopsWithAMessageWithoutAScanAndSilentlyWithoutTheFolder)
{
    const QString dir = storing();
    // Neither control is running, so the first capture inside the start releases the button again
    // and switches the timer off before Click returns.
    start("5");
    EXPECT_FALSE(sm().BtnStart->Down());
    EXPECT_FALSE(sm().TimerImageCapturing->enabled());
    EXPECT_EQ(testenv::dialogs().texts(), QStringList({ "Could not find the scanning frame." }));
    EXPECT_TRUE(bitmapsIn(dir).isEmpty());

    testenv::dialogs().clear();
    // A scan is running now, which leaves the missing folder as the one reason to stop.
    scan1.running = true;
    sm().EditStoringPath->setText(QDir(testenv::root()).filePath("NoSuchFolder"));
    start("5");
    EXPECT_FALSE(sm().BtnStart->Down());
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
}

TEST_F(ScreenCapture, TheFolderListGrowsTheWindowAndItsChoiceBecomesTheStoringPath)
{
    const QString dir = storing();
    const int h = sm().height();
    sm().BtnShowFolderList->setDown(true);
    sm().BtnShowFolderList->Click();
    // The window grows by the list's height and a margin of 7.
    EXPECT_EQ(sm().height(), h + sm().DirectoryOutline->height() + 7);
    // Opening the list also selects drive C, but this folder already lies below that drive's root
    // and so stays current.
    EXPECT_EQ(sm().DirectoryOutline->Directory(), dir);
    const QString other = QDir(testenv::root()).filePath("Other");
    QDir().mkpath(other);
    // Stands for a click in the tree, which takes the same path; OnChange copies the folder into
    // the storing path.
    sm().DirectoryOutline->setDirectory(other);
    EXPECT_EQ(sm().EditStoringPath->text(), other);
    // Starting the capture closes the list.
    scan1.running = true;
    // A scan has to be running here, or the start would stop itself and enable the list button
    // again.
    start("5");
    EXPECT_FALSE(sm().BtnShowFolderList->Down());
    EXPECT_FALSE(sm().BtnShowFolderList->isEnabled());
    EXPECT_EQ(sm().height(), h);
}

TEST_F(ScreenCapture, HidingTheSwitchesTurnsOffOnlyThePartsOfTickedBoxes)
{
    TKYRDispInfo info;
    Form_KyrMain->AppDispInfo = &info;
    info.SetDispMicronBar(true);
    info.SetDispTitle(true);
    auto* title = new TCheckBox(Form_KyrMain);
    title->setObjectName("CkBox_Title");
    title->setChecked(true);
    // Left unticked on purpose: its box is hidden with the others, but the micron bar's own
    // setting must stay on.
    auto* bar = new TCheckBox(Form_KyrMain);
    bar->setObjectName("CkBox_MicronBar");
    sm().HideDispInfoSwitches();
    EXPECT_FALSE(info.DispTitle());
    EXPECT_TRUE(info.DispMicronBar());
    EXPECT_TRUE(title->isHidden());
    sm().ShowDispInfoSwitches();
    // The title's box kept its tick while hidden, which is how showing the boxes knows to turn the
    // title on again.
    EXPECT_TRUE(info.DispTitle());
    EXPECT_FALSE(title->isHidden());
    // info ends with this test, so the window must not keep its address.
    Form_KyrMain->AppDispInfo = nullptr;
}
