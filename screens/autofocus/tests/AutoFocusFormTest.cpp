/*
 * Drives the auto-focus settings window as an operator would: values go into the page controls,
 * and the tests then check the form's record and the INI file. The fixture points the home path at
 * a Data folder under the test root before the form is set up, so the form works on a real file
 * there. Edits must change the record at once, while the file changes on OK and Cancel brings back
 * the last saved record. The last test runs without the fixture, because it makes the windows
 * itself.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QRadioButton>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/controls/NumEdit.h"
#include "platform/base/IniFile.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "foundation/config/HomePath.h"
#include "screens/autofocus/AutoFocusForm.h"
#include "screens/autofocus/AutoFocusPages.h"

namespace
{
class AutoFocusWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = QDir(testenv::root()).filePath(QStringLiteral("Data"));
        QDir().mkpath(home);
        // The provider has to be in place before Setup, which looks for the INI file through it.
        // The lambda holds its own copy of the path.
        SetScreensHomePathProvider([h = home] { return h; });
        CreateForm(form);
        form->Setup(QStringLiteral("AutoFocus2SEM.ini"), QStringLiteral(" SEM "), kAutoFocusSem);
    }
    void TearDown() override
    {
        FreeForms();
        // One test fills this global; clearing it keeps its user level out of the next test. Where
        // it was never set, deleting null does nothing.
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
        SetScreensHomePathProvider({});
    }
    // Types a value into a numeric box and leaves it.
    static void enter(TNumEdit* box, const QString& text)
    {
        box->setText(text);
        // A Qt line edit clears its modified flag on setText, so the flag is set again to look
        // like typing before the exit handler runs.
        box->setModified(true);
        box->OnExit(box);
    }
    [[nodiscard]] QString stored(const char* key) const
    {
        // Reads the file through a new IniFile on each call, so the answer does not come from the
        // form's record.
        return IniFile(QDir(home).filePath(QStringLiteral("AutoFocus2SEM.ini")))
            .ReadString(QStringLiteral("AutoFocus"), QLatin1String(key), QString());
    }
    TAutoFocusPages& pages() { return *form->Pages; }
    QString home;
    TForm_AutoFocus* form = nullptr;
};
} // namespace

TEST_F(AutoFocusWindow, SetupShowsTheBeamsRecordAndAlwaysAllowsFrameAveraging)
{
    EXPECT_EQ(form->KyrLabelSIMSEM->Caption(), QStringLiteral(" SEM "));
    EXPECT_EQ(form->Params().OLdelay, 50);
    EXPECT_EQ(form->Params().AllowFrameAvg, 1);
    // The form switches the flag on in its record only; the file keeps its 0.
    EXPECT_EQ(stored("AllowFrameAvg"), QStringLiteral("0"));
    EXPECT_TRUE(pages().SPB_Speed[0]->Down());
    EXPECT_TRUE(pages().RadioBtnAFAccum->isChecked()); // SEM default: frame accumulation
    EXPECT_FALSE(pages().RadioBtnAFMovingAvg->isChecked());
    EXPECT_EQ(pages().IEOLdelayTime->text(), QStringLiteral("50"));
    EXPECT_TRUE(form->findChild<QRadioButton*>(QStringLiteral("GroupBox_DotAddSize_7"))->isChecked());
}

TEST_F(AutoFocusWindow, EditsAreClampedAndOkWritesThemWhileCancelTakesThemBack)
{
    enter(pages().ReSearchStep, QStringLiteral("0.0005"));
    enter(pages().IEAccumTimes, QStringLiteral("40"));
    EXPECT_DOUBLE_EQ(form->Params().SearchStep, 0.001);
    EXPECT_EQ(pages().IEAccumTimes->text(), QStringLiteral("30"));
    pages().SPB_Speed[2]->Click();
    form->findChild<QRadioButton*>(QStringLiteral("GroupBox_Shrink_4"))->click();
    EXPECT_EQ(form->Params().Shrink, 4);

    // Cancel returns to the record of Setup. The file still holds 10, since the clamped 30 had
    // reached only the record.
    form->Btn_CancelClick(nullptr);
    EXPECT_DOUBLE_EQ(form->Params().SearchStep, 0.002);
    EXPECT_EQ(pages().IEAccumTimes->text(), QStringLiteral("10"));
    EXPECT_EQ(form->Params().Speed, 0);
    EXPECT_EQ(stored("FrameAccumTimes"), QStringLiteral("10"));

    enter(pages().IEAccumTimes, QStringLiteral("40"));
    pages().SPB_Speed[2]->Click();
    form->Btn_OKClick(nullptr);
    EXPECT_EQ(stored("FrameAccumTimes"), QStringLiteral("30"));
    // The button at index 2 is stored as 3, one more than its index.
    EXPECT_EQ(stored("Speed"), QStringLiteral("3"));
    form->Btn_CancelClick(nullptr); // the saved record is the new snapshot
    EXPECT_EQ(form->Params().FrameAccumTimes, 30);
}

TEST_F(AutoFocusWindow, ANumberBoxRefusesTextThatIsNoNumber)
{
    // A lone minus sign is no number, so the box goes back to the record's -150.
    enter(pages().IeAFreduceX, QStringLiteral("-"));
    EXPECT_EQ(form->Params().ReduceX, -150);
    EXPECT_EQ(pages().IeAFreduceX->text(), QStringLiteral("-150"));
}

TEST_F(AutoFocusWindow, TheExpertPageIsForEngineersOnly)
{
    KyrSysInfo = new TKyrSysInfo();
    for (int level : { 1, 2, 3, 5 }) {
        KyrSysInfo->UserLevel = static_cast<uint8_t>(level);
        // FormShow is called directly so that the page's visibility is worked out again for each
        // level: hidden for 1 and 2, shown for 3 and 5.
        form->FormShow(form);
        EXPECT_EQ(form->TabSheet_AFExpert->TabVisible(), level > 2) << level;
    }
}

TEST(AutoFocusWindows, AreMadeOnlyWithTheJsemOrAsemOption)
{
    const QString home = QDir(testenv::root()).filePath(QStringLiteral("Data"));
    QDir().mkpath(home);
    SetScreensHomePathProvider([home] { return home; });
    TOption option(home);
    CreateAutoFocusWindows(&option);
    EXPECT_EQ(AutoFocusSIM, nullptr);
    option.SetOption(QStringLiteral("ASEM"), true);
    CreateAutoFocusWindows(&option);
    ASSERT_NE(AutoFocusSIM, nullptr);
    ASSERT_NE(AutoFocusSEM, nullptr);
    EXPECT_EQ(AutoFocusSEM->FileName(), QStringLiteral("AutoFocus2SEM.ini"));
    // Addresses are compared, not values: the function must hand out the window's own record, so
    // that edits are seen without a copy.
    EXPECT_EQ(&AutoFocusParamsFor(true), &AutoFocusSEM->Params());
    EXPECT_EQ(&AutoFocusParamsFor(false), &AutoFocusSIM->Params());
    EXPECT_TRUE(QFile::exists(QDir(home).filePath(QStringLiteral("AutoFocus2.ini"))));
    EXPECT_NE(&AutoFocusParamsFor(true, false), &AutoFocusSEM->Params());
    FreeForms();
    SetScreensHomePathProvider({});
}
