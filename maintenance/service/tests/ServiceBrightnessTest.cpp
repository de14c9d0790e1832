/*
 * Checks the service window's brightness and contrast corrections for the two detectors, SED-W and
 * SED-R, and for their sum, Add. The tests choose a detector here or on the side panel, press the
 * page's buttons, and compare the values kept by the link and the ion scan control, the calls
 * sent, the saved file and the messages. The corrections are loaded when the window is created, so
 * the file has to be written before that. Brightness offsets belong to a single detector, while a
 * contrast difference needs a measurement of both the detector and Add.
 */
#include <gtest/gtest.h>

#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/NumEdit.h"
#include "maintenance/service/tests/ServiceFixture.h"
#include "platform/base/IniFile.h"
#include "platform/testing/UserInput.h"
#include "platform/vcl/PageControl.h"
#include "screens/conditions/BeamCtrl.h"
#include "shell/strips/KyrMainFormSub.h"

class ServiceBrightness : public ServiceWindowTest
{
protected:
    void SetUp() override
    {
        ServiceWindowTest::SetUp();
        // Messages left from the set-up would spoil the counts made later.
        testenv::dialogs().clear();
    }
    static void writeInit(const QByteArray& text)
    {
        testenv::writeFile(QStringLiteral("Data/KYRInitData.INI"), text);
    }
    static QString saved(const char* section, const char* key)
    {
        // The file is opened anew at each call, so this sees what was really written. "(none)"
        // tells a missing key from a saved 0.
        return IniFile(TForm_Service::BrightnessContrastFile())
            .ReadString(QLatin1String(section), QLatin1String(key), QStringLiteral("(none)"));
    }
    static TScanCtrl& fibScan() { return *ScreenManager->GetFibScanCtrl(); }
    TForm_Service& open()
    {
        // The outer page is chosen before the inner one, and the change handler is then called by
        // hand. Calls and messages caused by opening are cleared last, so a test starts from
        // nothing.
        TForm_Service& s = makeService();
        s.PageControlService->setActivePage(s.TabShtOptHard3);
        s.PageOptH3->setActivePage(s.TabSht_BrightnessAdjust);
        s.PageControlServiceChange(s.PageOptH3);
        testenv::dialogs().clear();
        sim().clearCalls();
        return s;
    }
    static void choose(TForm_Service& s, TKyrBtn* detector)
    {
        // The button goes down before its handler runs, as it would under a real press.
        detector->setDown(true);
        s.KyrBtn_DetecImageClick(detector);
    }
};

// One bad value does not spoil the rest: "abc" for the SED-R offset gives 0.0 and one message
// naming the key, while the other three values load as written.
TEST_F(ServiceBrightness, TheCorrectionsLoadAtCreationAndAValueThatIsNoNumberCountsAsZeroWithAMessage)
{
    const struct {
        QByteArray file;
        double offsetW, offsetR, diffW, diffR;
        bool message;
    } cases[] = {
        { "", 0.0, 0.0, 0.0, 0.0, false },
        { "[BRIGHTNESS]\r\nBRIGHTNESS_OFFSET=0.5\r\nBRIGHTNESS_OFFSET_SEDR=-0.25\r\n[CONTRAST]\r\n"
          "CONTRAST_DIFFERENCE_SEDW=0.3\r\nCONTRAST_DIFFERENCE_SEDR=-0.2\r\n",
            0.5, -0.25, 0.3, -0.2, false },
        { "[BRIGHTNESS]\r\nBRIGHTNESS_OFFSET=0.5\r\nBRIGHTNESS_OFFSET_SEDR=abc\r\n[CONTRAST]\r\n"
          "CONTRAST_DIFFERENCE_SEDW=0.3\r\nCONTRAST_DIFFERENCE_SEDR=-0.2\r\n",
            0.5, 0.0, 0.3, -0.2, true },
    };
    for (const auto& c : cases) {
        writeInit(c.file);
        // A value no file here contains, so a load that skipped the SED-R offset would show.
        com().BrightnessOffsetSedR = 9.0;
        testenv::dialogs().clear();
        sim().clearCalls();
        TForm_Service& s = makeService();
        EXPECT_NEAR(com().BrightnessOffset, c.offsetW, 1e-9);
        // The SED-W offset is also sent to the server, and even a 0 from an empty file goes out.
        EXPECT_EQ(callsOf("SetBrightnessOffset").value(0), FloatToStr(c.offsetW));
        EXPECT_EQ(com().BrightnessOffsetSedR, c.offsetR);
        EXPECT_EQ(com().ContrastDifferenceSedW, c.diffW);
        EXPECT_EQ(fibScan().ConstantDifference, c.diffR);
        EXPECT_EQ(testenv::dialogs().texts().size(), c.message ? 1 : 0);
        if (c.message) {
            EXPECT_TRUE(testenv::dialogs().texts()[0].contains(QStringLiteral("BRIGHTNESS_OFFSET_SEDR")));
        }
        // The window is removed after each case because the next file is read only when a new one
        // is created.
        delete &s;
        Form_Service = nullptr;
    }
}

// SED-W is mode 0, SED-R mode 1 and Add mode 2. The offset button works in the first two only, and
// of the three contrast buttons just the one for the chosen mode is enabled.
TEST_F(ServiceBrightness, TheDetectorChoiceSetsTheButtonsHereAndOnTheSidePanel)
{
    TForm_Service& s = open();
    const struct {
        TKyrBtn* pressed;
        int mode;
        bool offsetSet;
        TKyrBtn* contrastSet;
        TKyrBtn* side;
    } cases[] = {
        { s.KyrBtn_DetecImageAdd, 2, false, s.KyrBtn_SetConstDiffSEDAdd, Form_KyrMainSub->KyrBtn_DetecImageAdd },
        { s.KyrBtn_DetecImage2, 1, true, s.KyrBtn_SetConstDiffSEDR, Form_KyrMainSub->KyrBtn_DetecImage2 },
        { s.KyrBtn_DetecImage1, 0, true, s.KyrBtn_SetConstDiffSEDW, Form_KyrMainSub->KyrBtn_DetecImage1 },
    };
    for (const auto& c : cases) {
        choose(s, c.pressed);
        EXPECT_EQ(com().GetDetectorSelect(), c.mode);
        EXPECT_EQ(s.KyrBtn_SetBrightnessOffset->Enabled(), c.offsetSet) << c.mode;
        for (TKyrBtn* b : { s.KyrBtn_SetConstDiffSEDW, s.KyrBtn_SetConstDiffSEDR, s.KyrBtn_SetConstDiffSEDAdd })
            EXPECT_EQ(b->Enabled(), b == c.contrastSet) << c.mode << b->Name().toStdString();
        if (c.side) {
            EXPECT_TRUE(c.side->Down()) << c.mode;
        }
    }
}

TEST_F(ServiceBrightness, ADetectorChosenOnTheSidePanelIsTheOneTheOffsetIsSetFor)
{
    TForm_Service& s = open();
    // Starting on SED-R makes the first case, SED-W, a real change of detector.
    choose(s, s.KyrBtn_DetecImage2);
    com().BrightnessOffset = 0.4;
    com().BrightnessOffsetSedR = 0.7;
    const struct {
        TKyrBtn* side;
        TKyrBtn* shown;
        TKyrBtn* contrastSet;
        bool sedWSet, sedRSet, refused;
    } cases[] = {
        { Form_KyrMainSub->KyrBtn_DetecImage1, s.KyrBtn_DetecImage1, s.KyrBtn_SetConstDiffSEDW, true, false, false },
        { Form_KyrMainSub->KyrBtn_DetecImage2, s.KyrBtn_DetecImage2, s.KyrBtn_SetConstDiffSEDR, false, true, false },
        { Form_KyrMainSub->KyrBtn_DetecImageAdd, s.KyrBtn_DetecImageAdd, s.KyrBtn_SetConstDiffSEDAdd, false, false,
            true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side->Caption().toStdString());
        // A click on the other window, with no call to this one: the service page has to follow by
        // itself.
        userinput::SendClick(c.side);
        EXPECT_TRUE(c.shown->Down()) << "the service window shows the detector in use";
        EXPECT_EQ(s.KyrBtn_SetBrightnessOffset->Enabled(), !c.refused);
        for (TKyrBtn* b : { s.KyrBtn_SetConstDiffSEDW, s.KyrBtn_SetConstDiffSEDR, s.KyrBtn_SetConstDiffSEDAdd })
            EXPECT_EQ(b->Enabled(), b == c.contrastSet) << b->Name().toStdString();

        // Kept so that the offset of the detector not in use can be shown to stay as it was.
        const double w = com().BrightnessOffset, r = com().BrightnessOffsetSedR;
        testenv::dialogs().clear();
        sim().clearCalls();
        if (!c.refused)
            userinput::SendClick(s.KyrBtn_SetBrightnessOffset);
        else
            s.KyrBtn_SetBrightnessOffsetClick(s.KyrBtn_SetBrightnessOffset);
        // Only the SED-W offset goes to the server. For SED-R the link keeps the present detector
        // brightness as the offset, and no call is made.
        EXPECT_EQ(callsOf("SetBrightnessOffset").size(), c.sedWSet ? 1 : 0);
        if (!c.sedWSet) {
            EXPECT_EQ(com().BrightnessOffset, w);
        }
        if (!c.sedRSet) {
            EXPECT_EQ(com().BrightnessOffsetSedR, r) << "another detector's offset stays";
        } else {
            EXPECT_EQ(com().BrightnessOffsetSedR, com().GetDetectorBrightness(0));
        }
        EXPECT_EQ(testenv::dialogs().texts().size(), c.refused ? 1 : 0);
    }
}

TEST_F(ServiceBrightness, TheOffsetIsRefusedInAddAndClearedPerDetector)
{
    TForm_Service& s = open();
    choose(s, s.KyrBtn_DetecImageAdd);
    com().BrightnessOffset = 0.4;
    s.KyrBtn_SetBrightnessOffsetClick(s.KyrBtn_SetBrightnessOffset);
    EXPECT_EQ(testenv::dialogs().texts(),
        QStringList { QStringLiteral("Can Not Set Brightness Offset. Please Select SED-W or SED-R.") });
    // A refusal neither changes the offset nor writes the file.
    EXPECT_EQ(com().BrightnessOffset, 0.4);
    EXPECT_EQ(saved("BRIGHTNESS", "BRIGHTNESS_OFFSET"), QStringLiteral("(none)"));

    // SED-R: the offset is the link's own; nothing goes to the server.
    choose(s, s.KyrBtn_DetecImage2);
    com().BrightnessOffsetSedR = 0.7;
    sim().clearCalls();
    s.KyrBtn_ClearBrightnessOffsetClick(s.KyrBtn_ClearBrightnessOffset);
    EXPECT_TRUE(callsOf("SetBrightnessOffset").isEmpty());
    EXPECT_EQ(com().BrightnessOffsetSedR, 0.0);
    EXPECT_EQ(saved("BRIGHTNESS", "BRIGHTNESS_OFFSET_SEDR"), QStringLiteral("0"));
    // The key was missing before, so clearing SED-R saved both offsets: its own 0 and the
    // untouched 0.4 of SED-W.
    EXPECT_EQ(saved("BRIGHTNESS", "BRIGHTNESS_OFFSET"), QStringLiteral("0.4"));

    // SED-W: 0.0 goes to the server.
    choose(s, s.KyrBtn_DetecImage1);
    sim().clearCalls();
    s.KyrBtn_ClearBrightnessOffsetClick(s.KyrBtn_ClearBrightnessOffset);
    EXPECT_EQ(callsOf("SetBrightnessOffset"), QStringList { QStringLiteral("0") });
    EXPECT_EQ(saved("BRIGHTNESS", "BRIGHTNESS_OFFSET"), QStringLiteral("0"));
}

TEST_F(ServiceBrightness, AContrastDifferenceComesOnlyOnceBothOfAPairAreMeasured)
{
    TForm_Service& s = open();
    // SED-W measured before any Add: kept, but no difference.
    choose(s, s.KyrBtn_DetecImage1);
    com().SetFibContrast(1.5);
    com().ContrastDifferenceSedW = 0.0;
    // With no Add measurement to compare with, the contrast is remembered and the difference stays
    // at 0.
    s.KyrBtn_SetConstDiffClick(s.KyrBtn_SetConstDiffSEDW);
    EXPECT_NEAR(s.ContrastSEDW, 1.5, 0.005);
    EXPECT_EQ(com().ContrastDifferenceSedW, 0.0);

    // Add at 1.2: the SED-W difference follows from the one measured before.
    choose(s, s.KyrBtn_DetecImageAdd);
    com().SetFibContrast(1.2);
    // The difference is the detector's contrast less that of Add: 1.5 - 1.2 = 0.3. It appears
    // without measuring SED-W again.
    s.KyrBtn_SetConstDiffClick(s.KyrBtn_SetConstDiffSEDAdd);
    EXPECT_NEAR(s.ContrastAdd, 1.2, 0.005);
    EXPECT_NEAR(com().ContrastDifferenceSedW, 0.3, 0.005);
    EXPECT_EQ(s.Label_ContSEDWDiffValue->Caption(), QStringLiteral("  0.300 V"));
    // SED-R never measured: its difference stays.
    EXPECT_EQ(fibScan().ConstantDifference, 0.0);

    // Clear is not saved; Save writes both.
    s.KyrBtn_ClearConstantDifferenceClick(s.KyrBtn_ClearConstantDifference);
    EXPECT_EQ(com().ContrastDifferenceSedW, 0.0);
    EXPECT_EQ(saved("CONTRAST", "CONTRAST_DIFFERENCE_SEDW"), QStringLiteral("(none)"));
    // A value other than 0, so that the two saved keys cannot be mistaken for each other.
    fibScan().ConstantDifference = -0.125;
    s.KyrBtn_SaveContrastDiffClick(s.KyrBtn_SaveContrastDiff);
    EXPECT_EQ(saved("CONTRAST", "CONTRAST_DIFFERENCE_SEDW"), QStringLiteral("0"));
    EXPECT_EQ(saved("CONTRAST", "CONTRAST_DIFFERENCE_SEDR"), QStringLiteral("-0.125"));
}

TEST_F(ServiceBrightness, ThePageShowsTheDetectorInUseAndTheKeptCorrections)
{
    TForm_Service& s = open();
    // The creation loaded the file's corrections; these are the ones kept now.
    com().SetDetectorSelect(1);
    com().BrightnessOffsetSedR = -0.5;
    com().ContrastDifferenceSedW = 0.25;
    s.RefreshFibOpticsPage();
    EXPECT_TRUE(s.KyrBtn_DetecImage2->Down());
    EXPECT_TRUE(s.KyrBtn_SetConstDiffSEDR->Enabled());
    EXPECT_FALSE(s.KyrBtn_SetConstDiffSEDW->Enabled());
    EXPECT_EQ(s.Label_BrightnessOffsetValueSEDR->Caption(), QStringLiteral(" -0.500 V"));
    EXPECT_EQ(s.Label_ContSEDWDiffValue->Caption(), QStringLiteral("  0.250 V"));
    // Only the fixed part of the text is compared; the readings around it are left open.
    EXPECT_TRUE(s.LblBrightValue->Caption().contains(QStringLiteral(" V  (Real : ")));
}

// The opposite order to the test before: Add is measured first, so the difference of 0.3 comes as
// soon as SED-W is measured.
TEST_F(ServiceBrightness, SedWMeasuredAfterAddGivesItsDifferenceAndTheContrastEntrySendsOnEnter)
{
    TForm_Service& s = open();
    choose(s, s.KyrBtn_DetecImageAdd);
    com().SetFibContrast(1.2);
    s.KyrBtn_SetConstDiffClick(s.KyrBtn_SetConstDiffSEDAdd);
    EXPECT_EQ(com().ContrastDifferenceSedW, 0.0);
    choose(s, s.KyrBtn_DetecImage1);
    com().SetFibContrast(1.5);
    s.KyrBtn_SetConstDiffClick(s.KyrBtn_SetConstDiffSEDW);
    EXPECT_NEAR(com().ContrastDifferenceSedW, 0.3, 0.005);

    // The contrast entry: Enter sends a number, ignores anything else.
    s.NumEdit_ContrastInput->setText(QStringLiteral("2.5"));
    char key = 13;
    s.NumEdit_ContrastInputKeyPress(s.NumEdit_ContrastInput, key);
    EXPECT_NEAR(com().GetContrastHw(), 2.5, 0.005);
    s.NumEdit_ContrastInput->setText(QStringLiteral("2.x"));
    // The handler takes the key by reference and may change it, so it is set again before each
    // call.
    key = 13;
    s.NumEdit_ContrastInputKeyPress(s.NumEdit_ContrastInput, key);
    // "2.x" is no number, so the contrast stays at the 2.5 sent before.
    EXPECT_NEAR(com().GetContrastHw(), 2.5, 0.005);
    s.NumEdit_ContrastInput->setText(QStringLiteral("3"));
    s.Button_ContSetClick(s.Button_ContSet);
    EXPECT_NEAR(com().GetContrastHw(), 3.0, 0.005);
}

// A single reaches about 3.4e38 either way. 1e39, -4e38 and 1e308 fit a double but not a single,
// and "inf" and "nan" are no usable voltage, so the contrast stays at 2.5. "3,5" is the
// counter-example: the comma is read as a decimal point and 3.5 is sent.
TEST_F(ServiceBrightness, AContrastPastASingleIsNeverSentByEnterOrBySet)
{
    TForm_Service& s = open();
    const struct {
        const char* text;
        double sent; // the contrast after Enter and after Set; 2.5 is the one before
    } cases[] = { { "1e39", 2.5 }, { "-4e38", 2.5 }, { "1e308", 2.5 }, { "inf", 2.5 }, { "nan", 2.5 }, { "3,5", 3.5 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        com().SetFibContrast(2.5);
        s.NumEdit_ContrastInput->setDoubleValue(2.5);
        s.NumEdit_ContrastInput->setText(QLatin1String(c.text));
        char key = 13;
        s.NumEdit_ContrastInputKeyPress(s.NumEdit_ContrastInput, key);
        EXPECT_NEAR(com().GetContrastHw(), c.sent, 0.005);
        // Put back between the two ways of sending, because Enter may already have changed the
        // contrast and would hide what Set does.
        com().SetFibContrast(2.5);
        s.Button_ContSetClick(s.Button_ContSet);
        EXPECT_NEAR(com().GetContrastHw(), c.sent, 0.005);
    }
}
