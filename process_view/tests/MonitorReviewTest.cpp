/*
 * Drives the monitor review through its fields and button handlers and checks what it leaves in
 * files, folders and captions. The parameter record goes from Param to an ini file and back, a
 * recording folder is prepared from that record, and image names and browsing are derived from
 * ReviewFolder, CurrentImageName and ImageCount. Paths given to the form are Windows paths and go
 * through onDisk before Qt touches them. The later tests compare the image shift and focus
 * corrections with formulas of their own, and check that showing the processing view loads the
 * default parameters.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "foundation/controls/KyrBtn.h"
#include "platform/base/IniFile.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/tests/MonitorReviewFixture.h"

namespace monitorreviewtest
{

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A record with every field away from both sets of defaults.
TSliceImagingParam Unusual()
{
    TSliceImagingParam p;
    p.ImagePath = QStringLiteral("D:\\Runs\\Cut");
    p.ImageName = QStringLiteral("SLICE");
    p.UseFrameAccum = true;
    p.FrameAccumCount = 7;
    p.ScanCondition = 13;
    p.ScanSpeed = 4;
    p.ScanSpeedSearch = 1;
    p.ScanDensity = 2;
    p.ScanRotation = -12.5;
    p.MagCode = 17;
    p.MagCodeSearch = 4;
    p.EnabledScanRotCtrl = true;
    p.UseAutoFocus = true;
    p.IntervalAutoFocus = 3;
    p.AfScanAreaLeft = -20;
    p.AfScanAreaTop = -30;
    p.AfScanAreaWidth = 40;
    p.AfScanAreaHeight = 60;
    p.UseOLLinkZ = true;
    p.DeltaOLParZ = 0.125;
    // A missing key reads as true, so false here proves that the key was really written and read.
    p.UseYShiftLinkZ = false;
    p.AcbTarget = 42.5;
    p.AcbTargetForSearch = 61.0;
    p.UseSearchProc = true;
    p.UseContrastBrightness = true;
    p.Brightness = 33.3;
    p.Contrast = 66.6;
    p.SemAfcMode = 2;
    return p;
}

} // namespace monitorreviewtest

using MonitorReviewFiles = MonitorReviewFixture;

TEST_F(MonitorReviewFiles, AParameterFileGivesBackEveryFieldItWasWrittenWith)
{
    const QString file = folder(QStringLiteral("Program\\SLICE_IMAGE\\Mine.sip"));
    const TSliceImagingParam p = monitorreviewtest::Unusual();
    review().Param = p;
    ASSERT_TRUE(review().SaveMonitoringPara(file));
    // A fresh record goes in between, so the equality below can come only from the file.
    review().Param = TSliceImagingParam();
    review().LoadMonitoringPara(file);
    EXPECT_EQ(review().Param, p);
    EXPECT_EQ(review().SliceParaFileName, file);
    // Booleans as 1 and 0, the section and key spelling as other programs read them.
    const IniFile ini(onDisk(file));
    EXPECT_EQ(ini.ReadString(QStringLiteral("SLICE_IMAGING_PARAMETER"), QStringLiteral("USE_YSHIFT_LINKZ"), {}),
        QStringLiteral("0"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("SLICE_IMAGING_PARAMETER"), QStringLiteral("SACN_CONDITION"), {}),
        QStringLiteral("13"));
    // Loading showed the record in the properties window and entered live mode.
    EXPECT_EQ(props().Edit_FileName->Text(), QStringLiteral("SLICE"));
    EXPECT_TRUE(review().KyrBtn_Rec->Down());
    EXPECT_EQ(review().ReviewFolder, p.ImagePath);
}

TEST_F(MonitorReviewFiles, MissingKeysReadAsTheirDefaultsAndLoadingWritesNothing)
{
    const QString file = folder(QStringLiteral("Program\\SLICE_IMAGE\\Part.sip"));
    touch(onDisk(file));
    QFile f(onDisk(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // One good key, one whose text is no number, and the others absent: the three ways a value can
    // arrive.
    f.write("[SLICE_IMAGING_PARAMETER]\r\nIMAGE_NAME=PART\r\nDELTA_OL_PAR_Z=abc\r\n");
    f.close();
    const QByteArray before = monitorreviewtest::ReadAll(onDisk(file));
    review().LoadMonitoringPara(file);
    const TSliceImagingParam& p = review().Param;
    EXPECT_EQ(p.ImageName, QStringLiteral("PART"));
    EXPECT_EQ(p.ImagePath, KyrSysInfo->GetHomePath() + QStringLiteral("\\MSEM"));
    EXPECT_EQ(p.ScanCondition, 10);
    EXPECT_EQ(p.ScanSpeed, 3);
    EXPECT_EQ(p.ScanSpeedSearch, 3);
    EXPECT_EQ(p.MagCode, 12);
    EXPECT_EQ(p.MagCodeSearch, 15);
    EXPECT_EQ(p.AfScanAreaLeft, -150);
    EXPECT_EQ(p.AfScanAreaWidth, 300);
    EXPECT_DOUBLE_EQ(p.DeltaOLParZ, 0.0) << "a text that is no number keeps the default";
    EXPECT_TRUE(p.UseYShiftLinkZ);
    EXPECT_DOUBLE_EQ(p.AcbTarget, 50.0);
    EXPECT_DOUBLE_EQ(p.Brightness, 100.0);
    EXPECT_DOUBLE_EQ(p.Contrast, 100.0);
    EXPECT_EQ(p.SemAfcMode, 1);
    EXPECT_EQ(monitorreviewtest::ReadAll(onDisk(file)), before);

    // The default file, when missing, is not made by loading either.
    review().LoadMonitoringPara(QString());
    // The empty name above selects the default file. PART was loaded just before, so finding
    // MONITOR shows that the record was replaced by defaults.
    EXPECT_FALSE(QFileInfo::exists(onDisk(TFormMSEMImage::DefaultParamFile())));
    EXPECT_EQ(review().Param.ImageName, QStringLiteral("MONITOR"));
}

// The number is the index modulo 10000, padded to three digits: 7 gives 007, 1234 stays as it is,
// and 10005 leaves 5, written 005. Index 10005 therefore takes over the file name of index 5.
TEST_F(MonitorReviewFiles, ImageNumbersHaveAtLeastThreeDigitsAndWrapAtTheLimit)
{
    review().ReviewFolder = QStringLiteral("D:\\Run");
    review().CurrentImageName = QStringLiteral("MONITOR");
    const struct {
        int index;
        const char* name;
    } cases[] = {
        { 0, "D:\\Run\\MONITOR000.bmp" },
        { 7, "D:\\Run\\MONITOR007.bmp" },
        { 1234, "D:\\Run\\MONITOR1234.bmp" },
        { 9999, "D:\\Run\\MONITOR9999.bmp" },
        { 10005, "D:\\Run\\MONITOR005.bmp" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(review().ImageFileName(c.index, QStringLiteral(".bmp")), QLatin1String(c.name)) << c.index;
}

TEST_F(MonitorReviewFiles, ANewRecordingFolderTakesTheIndexAsSuffixAndDeletesOnlyTheRecordingsOwnFiles)
{
    const QString base = folder(QStringLiteral("Run"));
    review().Param.ImagePath = base;
    review().Param.ImageName = QStringLiteral("MONITOR");
    // An index of -1 means no suffix: the folder is used under its own name.
    review().PrepareRecordFolder(-1);
    EXPECT_EQ(review().Param.ImagePath, base);
    EXPECT_EQ(review().SeqResult, 1);

    // 7 becomes _007, and the result is written back to Param.ImagePath, so the record itself
    // changes.
    review().PrepareRecordFolder(7);
    const QString first = base + QStringLiteral("_007");
    EXPECT_EQ(review().Param.ImagePath, first);
    EXPECT_EQ(review().PreparedFolder, first);
    EXPECT_EQ(review().SeqResult, 1);
    EXPECT_TRUE(QFileInfo(onDisk(first)).isDir());
    const IniFile ctrl(onDisk(first + QStringLiteral("\\MONITOR_CTRL.INI")));
    // The fallback of -1 tells a written count of 0 from a missing key.
    EXPECT_EQ(ctrl.ReadInteger(QStringLiteral("MSEM_CONTROL"), QStringLiteral("TOTAL_IMAGES"), -1), 0);
    EXPECT_EQ(ctrl.ReadString(QStringLiteral("MSEM_CONTROL"), QStringLiteral("IMAGEFILE_NAME"), {}),
        QStringLiteral("MONITOR"));

    // The folder is used again: the recording's images go, the rest stays.
    const QString dir = onDisk(first);
    // A file goes only if it has the recording's image name, then at least three digits and
    // nothing more, then one of the image extensions; case does not matter, as monitor002.sif
    // shows.
    const QStringList gone = { "MONITOR000.bmp", "MONITOR001.iif", "MONITOR1234.raw", "monitor002.sif" };
    const QStringList kept = { "other.bmp", "MONITOR_notes.bmp", "MONITORABC.raw", "MONITOR01.bmp", "MONITOR000.txt",
        "SLICE000.bmp" };
    for (const QString& n : gone + kept)
        touch(QDir(dir).filePath(n));
    review().Param.ImagePath = first;
    review().PrepareRecordFolder(-1);
    for (const QString& n : gone)
        EXPECT_FALSE(QFileInfo::exists(QDir(dir).filePath(n))) << n.toStdString();
    for (const QString& n : kept)
        EXPECT_TRUE(QFileInfo::exists(QDir(dir).filePath(n))) << n.toStdString();

    // The suffix is added to the path as it now stands, so _007 is kept and _008 follows it. A
    // caller that wants sibling folders must restore the base path before each call.
    review().PrepareRecordFolder(8);
    EXPECT_EQ(review().Param.ImagePath, base + QStringLiteral("_007_008"));
}

TEST_F(MonitorReviewFiles, AFolderThatCannotBeMadeGivesFiveAndNoControlFile)
{
    // Only one folder level is made.
    review().Param.ImagePath = folder(QStringLiteral("Missing\\Deeper"));
    // The parent folder Missing was never made, so creating a folder below it fails and SeqResult
    // ends as 5, against 1 on success.
    review().PrepareRecordFolder(1);
    EXPECT_EQ(review().SeqResult, 5);
    EXPECT_FALSE(QFileInfo::exists(onDisk(review().Param.ImagePath)));
}

TEST_F(MonitorReviewFiles, ClearRestartsTheCountButKeepsTheImagesAndAnotherNameRestartsIt)
{
    review().Param.ImagePath = folder(QStringLiteral("Clear"));
    review().PrepareRecordFolder(-1);
    review().ImageCount = 3;
    ASSERT_TRUE(review().WriteControlFile());
    touch(onDisk(review().ImageFileName(0, QStringLiteral(".bmp"))));
    testenv::dialogs().answer(mrOk);
    review().KyrBtn_AllClearClick(nullptr);
    EXPECT_EQ(testenv::dialogs().texts().value(0), QStringLiteral("Clear all data, OK ?"));
    EXPECT_EQ(review().ImageCount, 0);
    EXPECT_EQ(review().KyrLabel_CurrentNo->Caption(), QStringLiteral("No. 0 / 0"));
    EXPECT_TRUE(QFileInfo::exists(onDisk(review().ImageFileName(0, QStringLiteral(".bmp")))));

    // Live mode under another image name starts the folder's count again.
    review().ImageCount = 4;
    ASSERT_TRUE(review().WriteControlFile());
    review().Param.ImageName = QStringLiteral("OTHER");
    review().KyrBtn_Rec->setDown(true);
    review().KyrBtn_RecClick(nullptr);
    EXPECT_EQ(review().ImageCount, 0);
    EXPECT_EQ(review().CurrentImageName, QStringLiteral("OTHER"));
    EXPECT_EQ(review().windowTitle(), QStringLiteral("Monitor Review   Live Mode"));
}

// Names wrap after 10000 images, so with 10005 taken the indexes 10000 to 10004 have replaced 0 to
// 4. The oldest one left is 10005 - 10000 = 5, and there Previous is disabled. The last index is
// 10004, shown as number 10005 because the caption counts from one.
TEST_F(MonitorReviewFiles, PastTheLimitFirstGoesToTheOldestKeptImageWherePreviousStops)
{
    review().ReviewFolder = folder(QStringLiteral("Many"));
    review().ImageCount = 10005;
    review().CurrentIndex = 10004;
    review().KyrBtn_FirstClick(nullptr);
    EXPECT_EQ(review().CurrentIndex, 5);
    EXPECT_FALSE(review().KyrBtn_Prev->isEnabled());
    EXPECT_TRUE(review().KyrBtn_Next->isEnabled());
    review().KyrBtn_EndClick(nullptr);
    EXPECT_EQ(review().CurrentIndex, 10004);
    EXPECT_FALSE(review().KyrBtn_Next->isEnabled());
    EXPECT_EQ(review().KyrLabel_CurrentNo->Caption(), QStringLiteral("No. 10005 / 10005"));
}

TEST_F(MonitorReviewFiles, OpeningAFolderWithoutControlFileSaysSoAndChangesNothing)
{
    const QString before = review().ReviewFolder;
    QDir().mkpath(onDisk(folder(QStringLiteral("Empty"))));
    review().OpenReviewFolder(folder(QStringLiteral("Empty")));
    EXPECT_EQ(testenv::dialogs().texts().value(0), QStringLiteral("Review Data Not Found"));
    EXPECT_EQ(review().ReviewFolder, before);
}

// ============================================================================ the cut-face corrections

using MonitorReviewCorrections = MonitorReviewFixture;

TEST_F(MonitorReviewCorrections, TheImageFollowsTheCutFaceByTheScanRotation)
{
    review().SliceFeed = 10.0;
    const double pitch = 0.02;
    // Pitch times feed, projected by the sine of 35 degrees: 0.02 * 10 * 0.5736 is about 0.115.
    const double along = pitch * 10.0 * std::sin((90.0 - 55.0) * M_PI / 180.0);
    // A rotation near 180 degrees turns the shift negative and one near 0 leaves it positive; -178
    // counts as 182 and 357 as -3. At 5 and 90 degrees there is no shift, so the tolerance around
    // 0 reaches 3 degrees but not 5.
    const struct {
        double rotation;
        double shift;
    } cases[] = { { 179.0, -along }, { -178.0, -along }, { 3.0, along }, { 357.0, along }, { 90.0, 0.0 },
        { 5.0, 0.0 } };
    for (const auto& c : cases)
        EXPECT_NEAR(review().CalcYShift(c.rotation, pitch), c.shift, 1e-12) << c.rotation;
}

TEST_F(MonitorReviewCorrections, TheFocusFollowsTheFeedExceptWhenTheStageLooksAlongTheColumn)
{
    review().SliceFeed = 50.0;
    review().Param.DeltaOLParZ = 2.0;
    const double pitch = 0.01;
    // The pitch is divided by 1000 before the feed is applied: 0.00001 * 50 / 0.8192 * 2 is about
    // 0.00122. A last argument of 1 gives this value itself, 3 scales it by 4095 / 200 to about
    // 0.025.
    const double j = (pitch / 1000.0 * 50.0) / std::sin(55.0 * M_PI / 180.0) * 2.0;
    EXPECT_DOUBLE_EQ(review().CalcFocusShift(0.0, pitch, 1), j);
    EXPECT_DOUBLE_EQ(review().CalcFocusShift(0.0, pitch, 3), j / 200.0 * 4095.0) << "the A-type fine code";
    EXPECT_DOUBLE_EQ(review().CalcFocusShift(55.0, pitch, 1), 0.0);
    EXPECT_DOUBLE_EQ(review().CalcFocusShift(55.0 + 180.0, pitch, 1), 0.0);
}

TEST_F(MonitorReviewFiles, TheProcessingViewLoadsTheDefaultParametersWhenShown)
{
    TSliceImagingParam p;
    p.ImageName = QStringLiteral("DEFAULT");
    // Written through the static function with a local record, so DEFAULT can reach the form's own
    // record only through FormShow.
    ASSERT_TRUE(TFormMSEMImage::WriteParamFile(TFormMSEMImage::DefaultParamFile(), p));
    // A leftover name that must be cleared: loading the default file leaves SliceParaFileName
    // empty, whereas a file loaded by its path is remembered there.
    review().SliceParaFileName = QStringLiteral("elsewhere.sip");
    view().FormShow();
    EXPECT_EQ(review().Param.ImageName, QStringLiteral("DEFAULT"));
    EXPECT_TRUE(review().SliceParaFileName.isEmpty());
    EXPECT_EQ(view().Label_SEMMag->Caption(), props().CbBox_Mag->Text()) << "the view shows the monitoring magnification";
}
