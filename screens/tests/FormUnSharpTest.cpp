/*
 * Checks the unsharp mask window: DoCreate fills its three fields from UnSharp.ini, Apply runs the
 * filter on the scan target, and OK stores the values. The home folder comes from a global
 * provider that the fixture sets and clears around each case. A recording scan form takes the
 * target's place, so that the arguments handed to the filter can be compared.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "foundation/controls/RZNEdit.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/IniFile.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/Buttons.h"
#include "screens/FormUnSharp.h"
#include "foundation/config/HomePath.h"

namespace
{

// PrepareFilter answers 0, after which the mask call is expected to follow. An empty args means
// that UnsharpMask was not called.
class RecordingScan : public TAxScanForm
{
public:
    int prepared = 0;
    std::vector<double> args;
    int16_t PrepareFilter(int mode) override
    {
        prepared = mode;
        return 0;
    }
    void UnsharpMask(int l, int t, int r, int b, double radius, double effect, double threshold) override
    {
        args = { double(l), double(t), double(r), double(b), radius, effect, threshold };
    }
};

struct UnSharpFixture : ::testing::Test {
    UnSharpFixture()
    {
        home = QDir(testenv::root()).filePath("Data");
        QDir().mkpath(home);
        SetScreensHomePathProvider([this] { return home; });
    }
    // The provider captures this, so it has to be taken away before the fixture is gone. The case
    // without a home path relies on that as well.
    ~UnSharpFixture() override { SetScreensHomePathProvider({}); }
    QString Ini() const { return QDir(home).filePath("UnSharp.ini"); }
    QString home;
};

} // namespace

TEST_F(UnSharpFixture, MissingFileIsCreatedWithTheDefaults)
{
    TFormUnSharp w;
    w.DoCreate();
    EXPECT_EQ(w.ReSize->text(), "5");
    EXPECT_EQ(w.ReEffect->text(), "1");
    EXPECT_EQ(w.ReThres->text(), "0");
    // Opened only after DoCreate, so that it reads the file which that call created.
    const IniFile ini(Ini());
    EXPECT_EQ(ini.ReadString("Para", "Radius", ""), "5");
    EXPECT_EQ(ini.ReadString("Para", "Effect", ""), "1");
    EXPECT_EQ(ini.ReadString("Para", "Threshold", ""), "0");
    EXPECT_EQ(w.windowTitle(), "Unsharp Parameter");
}

TEST_F(UnSharpFixture, TheWindowHasASingleFixedBorderAndOnlyTheMinimiseBox)
{
    TFormUnSharp w;
    const Qt::WindowFlags f = w.windowFlags();
    EXPECT_TRUE(f.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(f.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(f.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(f.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(f.testFlag(Qt::WindowStaysOnTopHint));
    // Equal smallest and largest sizes leave the user nothing to resize.
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
}

// Each value falls back on its own: abc turns Effect into its default of 1, while the other two
// keep what was stored.
TEST_F(UnSharpFixture, StoredValuesAreShownAndValuesThatAreNotNumbersGiveDefaults)
{
    testenv::writeFile("Data/UnSharp.ini", "[Para]\r\nRadius=12.5\r\nEffect=abc\r\nThreshold=7\r\n");
    TFormUnSharp w;
    w.DoCreate();
    EXPECT_EQ(w.ReSize->text(), "12.5");
    EXPECT_EQ(w.ReEffect->text(), "1");
    EXPECT_EQ(w.ReThres->text(), "7");
}

TEST_F(UnSharpFixture, ApplyClampsAndRunsTheMaskOnTheTarget)
{
    TFormUnSharp w;
    w.DoCreate();
    RecordingScan scan;
    w.FScanTarget = &scan;
    w.ReSize->setText("40");
    w.ReEffect->setText("-3");
    w.ReThres->setText("300");
    w.BtnApply->click();
    EXPECT_EQ(scan.prepared, 1);
    // Radius 40 is held to 30, effect -3 to 0 and threshold 300 to 255. The held value also goes
    // back into the field.
    EXPECT_EQ(scan.args, (std::vector<double> { 0, 0, 1000, 1000, 30, 0, 255 }));
    EXPECT_EQ(w.ReSize->text(), "30");
    // Apply does not store.
    EXPECT_EQ(IniFile(Ini()).ReadString("Para", "Radius", ""), "5");
}

TEST_F(UnSharpFixture, OkStoresWithoutApplyingAndHides)
{
    TFormUnSharp w;
    w.DoCreate();
    RecordingScan scan;
    w.FScanTarget = &scan;
    w.show();
    w.ReSize->setText("0.5");
    w.ReEffect->setText("2.25");
    w.BtnOK->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(scan.args.empty());
    const IniFile ini(Ini());
    // Storing holds values to their range too, so a radius of 0.5 is written as 1.
    EXPECT_EQ(ini.ReadString("Para", "Radius", ""), "1");
    EXPECT_EQ(ini.ReadString("Para", "Effect", ""), "2.25");
}

// A plain TEST without the fixture, so no provider is set and FDataPath stays empty.
TEST(FormUnSharp, WithoutAHomePathTheFixedDataFolderIsUsed)
{
    TFormUnSharp w;
    w.DoCreate();
    EXPECT_TRUE(w.FDataPath.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(QDir(testenv::root()).filePath("kyr/data/UnSharp.ini")));
}
