/*
 * Exercises the gamma dialog against the simulated instrument and a settings file in the test's
 * own data folder. Tests write the presets first and then call dialog(), whose first use creates
 * the form and so loads that file. Results are read back from the instrument, the controls and the
 * file, and the record of simulated calls shows when something was not sent.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QScrollBar>

#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/tests/KyrComFixture.h"
#include "platform/base/IniFile.h"
#include "platform/base/SettingsReader.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "foundation/config/HomePath.h"
#include "screens/gamma/GammaCorrectDlg.h"

namespace
{
// Counts from the last clearCalls, or from the start of the record if there was none.
int callsNamed(const char* method)
{
    int n = 0;
    for (const SimCall& c : SimInstrument::instance().calls())
        n += c.method == QLatin1String(method) ? 1 : 0;
    return n;
}

class GammaDialog : public KyrComTest
{
protected:
    void SetUp() override
    {
        KyrComTest::SetUp();
        // The dialog reaches the instrument through this global, which merely borrows the link
        // that the fixture owns.
        KyrCom = link_.get();
        home = QDir(testenv::root()).filePath(QStringLiteral("Data"));
        QDir().mkpath(home);
        // The provider takes its own copy of the path, so it does not refer to the fixture object.
        SetScreensHomePathProvider([h = home] { return h; });
    }
    void TearDown() override
    {
        // The forms go first, while the link they use still exists; then the global is cleared,
        // and the base class takes the link down last.
        FreeForms();
        KyrCom = nullptr;
        SetScreensHomePathProvider({});
        KyrComTest::TearDown();
    }
    void writePresets(const char* p1, const char* p2)
    {
        IniFile ini(file());
        ASSERT_TRUE(ini.WriteString(QStringLiteral("GAMMA_CORRECT"), QStringLiteral("GAMMA_PRESET1"), QLatin1String(p1)));
        ASSERT_TRUE(ini.WriteString(QStringLiteral("GAMMA_CORRECT"), QStringLiteral("GAMMA_PRESET2"), QLatin1String(p2)));
    }
    // Creates the form on first use rather than in SetUp, because the presets are read at
    // creation. A writePresets after the first call would not reach Preset1 and Preset2.
    TGammaCorrectDlg& dialog()
    {
        if (!GammaCorrectDlg)
            CreateForm(GammaCorrectDlg);
        return *GammaCorrectDlg;
    }
    [[nodiscard]] QString file() const { return QDir(home).filePath(QStringLiteral("KYRInitData.INI")); }
    [[nodiscard]] QString preset(const char* key) const
    {
        // Opens the file anew each time, so it reports what was really written; a missing key
        // gives an empty string.
        return IniFile(file()).ReadString(QStringLiteral("GAMMA_CORRECT"), QLatin1String(key), QString());
    }
    QString home;
};
} // namespace

TEST_F(GammaDialog, ShowingPutsTheInstrumentsGammaOnTheBarAndLabel)
{
    com().SetGammaValue(5.0);
    com().SetGammaOn(true);
    dialog().show();
    EXPECT_EQ(dialog().ScrollBar_Gamma->value(), 50);
    EXPECT_EQ(dialog().Label_GammaValue->Caption(), QStringLiteral(" 50.0 %"));
    EXPECT_TRUE(dialog().KyrBtn_GammaOnOff->Down());
    // No presets were written here, and 5.0 matches neither of the values then in use, so no
    // preset may appear selected.
    EXPECT_EQ(dialog().RdGroup_GammaSelect->ItemIndex(), -1);
}

TEST_F(GammaDialog, APresetMatchesWhenLessThanOneHundredthAway)
{
    writePresets("2.0", "4.5");
    struct Case {
        double gamma;
        int match;
    };
    // 2.005, 1.995 and 4.495 lie 0.005 from a preset, on either side, and match; 2.02 is 0.02 away
    // and must not.
    for (const Case& c : { Case { 2.005, 0 }, Case { 2.02, -1 }, Case { 4.495, 1 }, Case { 1.995, 0 } }) {
        com().SetGammaValue(c.gamma);
        EXPECT_EQ(dialog().MatchPreset(), c.match) << c.gamma;
    }
}

TEST_F(GammaDialog, MovingTheBarSetsTheGammaAndOkStoresItInTheSelectedPreset)
{
    writePresets("2.0", "4.5");
    com().SetGammaValue(2.0);
    dialog().show();
    // The instrument stands at 2.0, so showing selects preset 1. That selection decides where OK
    // stores the 7.3.
    ASSERT_EQ(dialog().RdGroup_GammaSelect->ItemIndex(), 0);
    dialog().ScrollBar_Gamma->setValue(73);
    EXPECT_DOUBLE_EQ(com().GetGammaValue(), 7.3);
    EXPECT_EQ(dialog().Label_GammaValue->Caption(), QStringLiteral(" 73.0 %"));
    dialog().OKBtnClick(nullptr);
    EXPECT_EQ(preset("GAMMA_PRESET1"), QStringLiteral("7.3"));
    EXPECT_EQ(preset("GAMMA_PRESET2"), QStringLiteral("4.5"));
    EXPECT_FALSE(dialog().isVisible());
}

TEST_F(GammaDialog, SelectingAPresetFromTheMenuAppliesItExactlyAndSwitchesOn)
{
    writePresets("2.0", "4.56");
    dialog().SelectPreset2();
    EXPECT_DOUBLE_EQ(com().GetGammaValue(), 4.56);
    // 4.56 corresponds to 45.6 on the bar, which rounds to 46, while the instrument keeps the
    // exact value.
    EXPECT_EQ(dialog().ScrollBar_Gamma->value(), 46);
    EXPECT_NE(com().GetGammaOn(), 0);

    // Already on preset 2: only the switch is sent again.
    sim().clearCalls();
    dialog().SwitchOff();
    dialog().SelectPreset2();
    EXPECT_EQ(callsNamed("SetGammaValue"), 0);
    EXPECT_NE(com().GetGammaOn(), 0);
    dialog().SwitchOff();
    EXPECT_EQ(com().GetGammaOn(), 0);
}

TEST_F(GammaDialog, APresetThatIsNoNumberReadsAsZeroInsteadOfStoppingTheStart)
{
    writePresets("abc", "3.5");
    EXPECT_DOUBLE_EQ(dialog().Preset1, 0.0);
    EXPECT_DOUBLE_EQ(dialog().Preset2, 3.5);
}

// A preset is a gamma of the bar, 0.0 to 10.0; one outside was taken as it
// stood and sent to the instrument when chosen.
TEST_F(GammaDialog, APresetOutsideTheBarsGammaIsRefusedByNameAndNotSent)
{
    writePresets("12.5", "-0.5");
    QStringList said;
    // The sink must be in place before dialog() loads the presets, and is removed right after
    // because it refers to a local list.
    SetSettingRefusalSink([&said](const QString& line) { said << line; });
    dialog();
    SetSettingRefusalSink({});
    EXPECT_DOUBLE_EQ(dialog().Preset1, 0.0);
    EXPECT_DOUBLE_EQ(dialog().Preset2, 0.0);
    ASSERT_EQ(said.size(), 2) << said.join('\n').toStdString();
    EXPECT_EQ(said[0],
        QStringLiteral("Settings file %1, section [GAMMA_CORRECT], key GAMMA_PRESET1: \"12.5\" is outside its range "
                       "(a number from 0 to 10); the value used is 0.0.")
            .arg(QDir::toNativeSeparators(file())));
    EXPECT_TRUE(said[1].contains(QLatin1String("key GAMMA_PRESET2: \"-0.5\""))) << said[1].toStdString();
    // Starts from 3.0 so that the 0.0 read afterwards proves the replacement value was sent, and
    // not the 12.5 from the file.
    com().SetGammaValue(3.0);
    dialog().SelectPreset1();
    EXPECT_DOUBLE_EQ(com().GetGammaValue(), 0.0);
}

TEST_F(GammaDialog, CancelKeepsWhatWasSent)
{
    com().SetGammaValue(1.0);
    dialog().show();
    dialog().ScrollBar_Gamma->setValue(20);
    dialog().CancelBtnClick(nullptr);
    EXPECT_DOUBLE_EQ(com().GetGammaValue(), 2.0);
    // The bar's 2.0 stays in the instrument, yet nothing is stored: the key does not even exist.
    EXPECT_EQ(preset("GAMMA_PRESET1"), QString());
}
