/*
 * Writes image records to a side-car ini file, reads them back and checks the text between. Most
 * tests share one path in the test folder and start from either a default record or a fully filled
 * one, so a key that is lost, swapped or left at its default can be told apart. The rest fix what
 * happens to a record or file when keys are missing, a number is malformed, a text holds ini
 * syntax or the disk write stops short.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "platform/base/IniFile.h"
#include "platform/base/SysUtils.h"
#include "platform/testing/TestEnv.h"
#include "screens/ImageInfo.h"

namespace
{

QString SideCar()
{
    return QDir(testenv::root()).filePath("slice001.iif");
}

// No two numbers here are equal, so a value stored under the wrong key cannot pass the round trip.
// Keep that when adding a field, and choose something other than its default.
TImageInfo FilledRecord()
{
    TImageInfo r;
    r.Title = "Cross section A";
    r.UserName = "operator";
    r.Memo = "after deposition";
    r.DateTime = "2026/01/05 09:00:00";
    r.Acc = 30.0;
    r.ApNo = 7;
    r.BeamSrc = 4;
    r.DetectSrc = 0;
    r.CL = 12.25;
    r.OL = -3.5;
    r.ProbeCur = 1234.5;
    r.Width = 100.0;
    r.Height = 50.0;
    r.PixelH = 768;
    r.PixelV = 1024;
    r.Pitch = 0.0977;
    r.TiltDirec = 1;
    r.PosiX = 12.345;
    r.PosiY = -6.789;
    r.PosiZ = 3.2;
    r.PosiT = 52.0;
    r.PosiR = 181.25;
    r.ScanX = 0.125;
    r.ScanY = -0.25;
    r.ScanR = 12.5;
    r.DefectId = 42;
    r.ClassCode = 9;
    r.CcdAngleH = 1.5;
    r.CcdAngleV = -2.5;
    r.CcdPitchX = 3.3;
    r.CcdPitchY = 4.4;
    r.ZoomRatio = 2.5;
    return r;
}

} // namespace

TEST(ImageInfo, FreshRecordHoldsTheDefaults)
{
    const TImageInfo r;
    EXPECT_EQ(r.Title, "Non Title");
    EXPECT_EQ(r.UserName, "Unknown User");
    EXPECT_EQ(r.DateTime, "Non Date/Time");
    EXPECT_EQ(r.DetectSrc, 1);
    EXPECT_EQ(r.PixelH, 1000);
    EXPECT_DOUBLE_EQ(r.Width, 2400.0);
    EXPECT_DOUBLE_EQ(r.CcdPitchY, 2.4);
    EXPECT_DOUBLE_EQ(r.GetDispPitch(), 2.4);
}

TEST(ImageInfo, ZoomNeverGoesBelowOne)
{
    TImageInfo r;
    // 1.0 × 0.5 would be 0.5 and is held at 1.0. The shown pitch and width are the stored ones
    // divided by the zoom: 2.4 / 2 = 1.2, and later 2400 / 2 = 1200.
    r.ZoomBy(0.5);
    EXPECT_DOUBLE_EQ(r.ZoomRatio, 1.0);
    r.ZoomBy(2.0);
    EXPECT_DOUBLE_EQ(r.GetDispPitch(), 1.2);
    r.ZoomBy(2.0);
    EXPECT_DOUBLE_EQ(r.ZoomRatio, 4.0);
    r.ZoomBy(0.5);
    EXPECT_DOUBLE_EQ(r.ZoomRatio, 2.0);
    EXPECT_DOUBLE_EQ(r.GetDispWidth(), 1200.0);
    // Each comparison with NaN is false, so a simple test for less than one would let it through.
    // The ratio must fall back to 1.0, or it would stay NaN through every later multiplication.
    r.ZoomBy(std::nan(""));
    EXPECT_DOUBLE_EQ(r.ZoomRatio, 1.0);
    r.ZoomBy(3.0);
    r.ResetZoom();
    EXPECT_DOUBLE_EQ(r.ZoomRatio, 1.0);
}

TEST(ImageInfo, SideCarRoundTripKeepsEveryKey)
{
    const TImageInfo saved = FilledRecord();
    ASSERT_TRUE(saved.SaveToIni(SideCar()));
    TImageInfo loaded;
    loaded.LoadFromIni(SideCar());
    EXPECT_EQ(loaded.Title, saved.Title);
    EXPECT_EQ(loaded.UserName, saved.UserName);
    EXPECT_EQ(loaded.Memo, saved.Memo);
    EXPECT_EQ(loaded.DateTime, saved.DateTime);
    // The doubles are compared exactly, not within a tolerance: the text written for a value such
    // as 0.0977 must read back as the same double.
    EXPECT_EQ(loaded.Acc, saved.Acc);
    EXPECT_EQ(loaded.ApNo, saved.ApNo);
    EXPECT_EQ(loaded.BeamSrc, saved.BeamSrc);
    EXPECT_EQ(loaded.DetectSrc, saved.DetectSrc);
    EXPECT_EQ(loaded.CL, saved.CL);
    EXPECT_EQ(loaded.OL, saved.OL);
    EXPECT_EQ(loaded.ProbeCur, saved.ProbeCur);
    EXPECT_EQ(loaded.Width, 100.0);
    EXPECT_EQ(loaded.Height, 50.0);
    EXPECT_EQ(loaded.PixelH, saved.PixelH);
    EXPECT_EQ(loaded.PixelV, saved.PixelV);
    EXPECT_EQ(loaded.Pitch, saved.Pitch);
    EXPECT_EQ(loaded.TiltDirec, saved.TiltDirec);
    EXPECT_EQ(loaded.PosiX, saved.PosiX);
    EXPECT_EQ(loaded.PosiY, saved.PosiY);
    EXPECT_EQ(loaded.PosiZ, saved.PosiZ);
    EXPECT_EQ(loaded.PosiT, saved.PosiT);
    EXPECT_EQ(loaded.PosiR, saved.PosiR);
    EXPECT_EQ(loaded.ScanX, saved.ScanX);
    EXPECT_EQ(loaded.ScanY, saved.ScanY);
    EXPECT_EQ(loaded.ScanR, saved.ScanR);
    EXPECT_EQ(loaded.DefectId, saved.DefectId);
    EXPECT_EQ(loaded.ClassCode, saved.ClassCode);
    EXPECT_EQ(loaded.CcdAngleH, saved.CcdAngleH);
    EXPECT_EQ(loaded.CcdAngleV, saved.CcdAngleV);
    EXPECT_EQ(loaded.CcdPitchX, saved.CcdPitchX);
    EXPECT_EQ(loaded.CcdPitchY, saved.CcdPitchY);
    EXPECT_EQ(loaded.ZoomRatio, saved.ZoomRatio);
}

TEST(ImageInfo, SideCarIsWrittenInKeyOrderWithShortFloats)
{
    TImageInfo r;
    ASSERT_TRUE(r.SaveToIni(SideCar()));
    // The keys come back in file order and are compared as a whole list, so an extra, missing or
    // moved key fails.
    const QStringList keys = IniFile(SideCar()).ReadSection(TImageInfo::kSection);
    const QStringList expected = { "TITLE", "USERNAME", "MEMO", "DATETIME", "ACC", "APNO", "BEAMSRC", "DETECTSRC", "CL",
        "OL", "PROBECUR", "WIDTH", "HEIGHT", "PIXELH", "PIXELV", "PITCH", "TILTDIREC", "POSIX", "POSIY", "POSIZ",
        "POSIT", "POSIR", "SCANX", "SCANY", "SCANR", "DEFECTID", "CLASSCODE", "CCDANGLEH", "CCDANGLEV", "CCDPITCHX",
        "CCDPITCHY", "ZOOMRATIO" };
    EXPECT_EQ(keys, expected);
    const QByteArray text = testenv::readFile(SideCar());
    // Whole numbers carry no decimal point, and each line ends in CR LF.
    EXPECT_TRUE(text.contains("WIDTH=2400\r\n"));
    EXPECT_TRUE(text.contains("PITCH=2.4\r\n"));
    EXPECT_TRUE(text.contains("ACC=0\r\n"));
}

TEST(ImageInfo, SavingKeepsOtherSectionsAndKeys)
{
    // The section literal must keep the spelling of TImageInfo::kSection, otherwise the save would
    // add a second section and EXTRA would not be found under the constant.
    testenv::writeFile("slice001.iif", "[OTHER]\r\nA=1\r\n[IMAGE_INFOMATION]\r\nEXTRA=keep\r\nTITLE=old\r\n");
    TImageInfo r;
    r.Title = "new";
    ASSERT_TRUE(r.SaveToIni(SideCar()));
    const IniFile ini(SideCar());
    EXPECT_EQ(ini.ReadString("OTHER", "A", ""), "1");
    EXPECT_EQ(ini.ReadString(TImageInfo::kSection, "EXTRA", ""), "keep");
    EXPECT_EQ(ini.ReadString(TImageInfo::kSection, "TITLE", ""), "new");
}

TEST(ImageInfo, MissingKeysTakeDefaultsEvenOverEarlierValues)
{
    testenv::writeFile("slice001.iif", "[IMAGE_INFOMATION]\r\nTITLE=Only title\r\nBEAMSRC=260\r\n");
    // Starting from a filled record shows that loading replaces everything: keys absent from the
    // file reset their fields to the defaults and do not keep the earlier values.
    TImageInfo r = FilledRecord();
    r.LoadFromIni(SideCar());
    EXPECT_EQ(r.Title, "Only title");
    EXPECT_EQ(r.UserName, "Unknown User");
    EXPECT_EQ(r.BeamSrc, 4); // low byte of 260
    EXPECT_DOUBLE_EQ(r.Pitch, 2.4);
    EXPECT_DOUBLE_EQ(r.ZoomRatio, 1.0);
    EXPECT_EQ(r.DetectSrc, 1);
}

TEST(ImageInfo, MissingFileReadsAsDefaults)
{
    TImageInfo r = FilledRecord();
    // An absent file is no error; it reads like one in which each key is missing.
    r.LoadFromIni(QDir(testenv::root()).filePath("absent.iif"));
    EXPECT_EQ(r.Title, "Non Title");
    EXPECT_DOUBLE_EQ(r.Width, 2400.0);
}

TEST(ImageInfo, PitchThatIsNotANumberFailsAfterThePixelCounts)
{
    testenv::writeFile("slice001.iif", "[IMAGE_INFOMATION]\r\nTITLE=t\r\nPIXELV=512\r\nPITCH=abc\r\nPOSIX=5\r\n");
    TImageInfo r;
    r.PosiX = 1.0;
    // Keys are read in the order they are saved, and the exception stops at PITCH. PIXELV before
    // it is already taken over, while POSIX after it is not, so a caller that catches the error
    // holds a half-loaded record.
    EXPECT_THROW(r.LoadFromIni(SideCar()), EConvertError);
    EXPECT_EQ(r.PixelV, 512);
    EXPECT_DOUBLE_EQ(r.PosiX, 1.0);
}

TEST(ImageInfo, CopyTakesEveryFieldWithTheZoom)
{
    const TImageInfo src = FilledRecord();
    TImageInfo dst;
    dst.CopyFrom(src);
    EXPECT_EQ(dst.Memo, src.Memo);
    EXPECT_DOUBLE_EQ(dst.ZoomRatio, 2.5);
    EXPECT_DOUBLE_EQ(dst.CcdPitchX, 3.3);
}

TEST(ImageInfo, AMemoOfSeveralLinesReadsBackWhole)
{
    TImageInfo saved = FilledRecord();
    // Written raw, the second line would read as another TITLE and the third would open a new
    // section. The breaks must therefore be stored in a form that keeps the memo within its own
    // key.
    saved.Memo = "first line\r\nTITLE=not a key\r\n[OTHER]";
    ASSERT_TRUE(saved.SaveToIni(SideCar()));
    TImageInfo loaded;
    loaded.LoadFromIni(SideCar());
    EXPECT_EQ(loaded.Memo, saved.Memo);
    EXPECT_EQ(loaded.Title, saved.Title);
    EXPECT_EQ(IniFile(SideCar()).ReadSections(), QStringList { TImageInfo::kSection });
}

TEST(ImageInfo, ASideCarThatCannotBeWrittenWholeStaysAsItWas)
{
    TImageInfo old = FilledRecord();
    ASSERT_TRUE(old.SaveToIni(SideCar()));
    const QByteArray before = testenv::readFile(SideCar());
    TImageInfo longer = FilledRecord();
    longer.Title = "new title";
    longer.Memo = QString(400, QLatin1Char('m'));
    {
        // The memo grows from 16 to 400 characters and the title shrinks by 6, so the new file
        // needs about 378 bytes more and hits the limit part way. The limit ends with the block,
        // and the earlier file must still be there unchanged.
        testenv::FileSizeLimit limit(before.size() + 100);
        EXPECT_FALSE(longer.SaveToIni(SideCar()));
    }
    EXPECT_EQ(testenv::readFile(SideCar()), before);
}
