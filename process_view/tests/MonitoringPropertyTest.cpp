/*
 * Drives the monitoring property window against the parameter record that the review window holds.
 * A change in a control goes straight into that record; OK then writes the record to its file, and
 * Cancel reads the file back over it. Typed numbers first pass through CommitNumber, which either
 * takes the text or refuses it with a message and leaves the record alone. OK can also ask whether
 * the program data should be updated, which depends on the program type, its areas, a run and
 * whether an option changed.
 */
#include <gtest/gtest.h>

#include "foundation/controls/KyrBtn.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcControl.h"
#include "process_view/tests/MonitorReviewFixture.h"

using MonitoringPropertyWindow = MonitorReviewFixture;

TEST_F(MonitoringPropertyWindow, TheConditionListStoresTheConditionIndexes)
{
    // The record stores condition numbers, not list positions: SEM1 is 10 and SEM3 is 12, wherever
    // they stand in the list. Each item is looked up by its text for that reason.
    const struct {
        const char* item;
        int condition;
    } cases[] = { { "Stay", 16 }, { "SEM1", 10 }, { "SEM3", 12 }, { "Extra", 15 } };
    for (const auto& c : cases) {
        props().CbBox_CondName->setItemIndex(props().CbBox_CondName->Items().indexOf(QLatin1String(c.item)));
        props().CbBox_CondNameChange(nullptr);
        EXPECT_EQ(review().Param.ScanCondition, c.condition) << c.item;
    }
    // And a loaded record shows its condition by name.
    review().Param.ScanCondition = 15;
    // The way back: 15 in the record has to select Extra, the last item stored above under the
    // same number.
    props().ShowRecord();
    EXPECT_EQ(props().CbBox_CondName->Text(), QStringLiteral("Extra"));
}

TEST_F(MonitoringPropertyWindow, BrightnessControlAndAcbTargetExcludeEachOther)
{
    // The box is switched off and on again, so both directions are seen. At each step either the
    // brightness and contrast edits or the ACB target is open, not both.
    for (bool on : { true, false, true }) {
        props().CheckBoxEnabledBrightContCtrl->setChecked(on);
        EXPECT_EQ(review().Param.UseContrastBrightness, on);
        EXPECT_EQ(props().NumEditBrightValue->isEnabled(), on);
        EXPECT_EQ(props().NumEditContrastValue->isEnabled(), on);
        EXPECT_EQ(props().NumEditAcbTarget->isEnabled(), !on);
    }
}

TEST_F(MonitoringPropertyWindow, AnEditThatIsNoNumberOrOutOfRangeIsRefusedAndTheRecordKeepsItsValue)
{
    review().Param.AcbTarget = 40.0;
    review().Param.FrameAccumCount = 10;
    const struct {
        TEdit* edit;
        const char* text;
        const char* message; // nullptr: taken
    } cases[] = {
        { props().NumEditAcbTarget, "55.5", nullptr },
        { props().NumEditAcbTarget, "5x", "ACB Target (%): '5x' is not a number from 0 to 100." },
        { props().NumEditAcbTarget, "", "ACB Target (%): '' is not a number from 0 to 100." },
        { props().NumEditAcbTarget, "100.5", "ACB Target (%): '100.5' is not a number from 0 to 100." },
        { props().NumEdit_FrameAccumCount, "12", nullptr },
        { props().NumEdit_FrameAccumCount, "2.5", "Accum Count: '2.5' is not a whole number from 1 to 1000." },
        { props().NumEdit_FrameAccumCount, "0", "Accum Count: '0' is not a whole number from 1 to 1000." },
    };
    for (const auto& c : cases) {
        // The values are noted anew for each row, so a refusal is compared with the last number
        // taken: after 55.5 the three refused ACB texts must all leave 55.5.
        const double acb = review().Param.AcbTarget;
        const int count = review().Param.FrameAccumCount;
        testenv::dialogs().clear();
        c.edit->setText(QLatin1String(c.text));
        // The return value tells whether the text was taken, and a refusal must bring exactly the
        // one message of its row.
        EXPECT_EQ(props().CommitNumber(c.edit), c.message == nullptr) << c.text;
        if (c.message) {
            EXPECT_EQ(testenv::dialogs().texts(), QStringList { QLatin1String(c.message) }) << c.text;
            EXPECT_EQ(review().Param.AcbTarget, acb) << c.text;
            EXPECT_EQ(review().Param.FrameAccumCount, count) << c.text;
        } else {
            EXPECT_TRUE(testenv::dialogs().texts().isEmpty()) << c.text;
        }
    }
    EXPECT_DOUBLE_EQ(review().Param.AcbTarget, 55.5);
    EXPECT_EQ(review().Param.FrameAccumCount, 12);
    // The last text typed here was 100.5, so a refusal also puts the kept value back into the
    // edit.
    EXPECT_EQ(props().NumEditAcbTarget->Text(), QStringLiteral("55.5")) << "the edit shows the kept value";
}

TEST_F(MonitoringPropertyWindow, OkSavesTheEditsAndCancelBringsBackTheFile)
{
    const QString file = folder(QStringLiteral("Program\\SLICE_IMAGE\\Ok.sip"));
    review().Param.ImageName = QStringLiteral("FIRST");
    // Saving under this name also makes it the file that OK writes and Cancel reads.
    ASSERT_TRUE(review().SaveMonitoringPara(file));
    props().Show();
    props().Edit_FileName->setText(QStringLiteral("SECOND"));
    props().CheckBox_AutoFocus->setChecked(true);
    props().SpeedButtonOKClick(nullptr);
    EXPECT_FALSE(props().isVisible());
    // The check reads the file again, since the record in memory would hold the edits even without
    // a save.
    EXPECT_EQ(TFormMSEMImage::ReadParamFile(file).ImageName, QStringLiteral("SECOND"));
    EXPECT_TRUE(TFormMSEMImage::ReadParamFile(file).UseAutoFocus);

    props().Show();
    props().CheckBox_AutoFocus->setChecked(false);
    props().NumEditAcbTarget->setText(QStringLiteral("12"));
    ASSERT_TRUE(props().CommitNumber(props().NumEditAcbTarget));
    EXPECT_FALSE(review().Param.UseAutoFocus) << "an edit takes effect at once";
    props().SpeedButtonCancelClick(nullptr);
    EXPECT_TRUE(review().Param.UseAutoFocus);
    EXPECT_TRUE(props().CheckBox_AutoFocus->Checked());
    // The 12 was already in the record, so 50 can come only from the file that OK saved before.
    EXPECT_DOUBLE_EQ(review().Param.AcbTarget, 50.0);
    EXPECT_EQ(props().NumEditAcbTarget->Text(), QStringLiteral("50"));
}

TEST_F(MonitoringPropertyWindow, OnlyAnIdleRadIduProgramWithAreasIsOfferedAnUpdateOfItsData)
{
    const QString question = QStringLiteral("Changed option is related to program data. Updating program data ?");
    // The first row has all that is needed for the question: RadIdu, an area, no run and a change.
    // Each other row differs from it in one point and must not be asked.
    const struct {
        uint8_t type;
        bool areas;
        bool running;
        bool changed;
        bool asked;
    } cases[] = {
        { progtype::RadIdu, true, false, true, true },
        { progtype::RadIdu, true, false, false, false },
        { progtype::RadIdu, false, false, true, false },
        { progtype::RadIdu, true, true, true, false },
        { progtype::Tem, true, false, true, false },
        { progtype::Cross, true, false, true, false },
    };
    view().FProgramData = std::make_unique<TProgramData>();
    for (const auto& c : cases) {
        view().FProgramData->ProgType = c.type;
        // The areas of the row before are removed from the front until none is left, so each row
        // decides for itself.
        while (areas() > 0)
            view().ProcArea->KYRProc()->Delete(0);
        if (c.areas)
            view().ProcArea->KYRProc()->Add();
        view().SPB_Start->setDown(c.running);
        review().Param.UseSearchProc = false;
        // Stores the option as off, the state against which ticking the box counts as a change.
        ASSERT_TRUE(review().SaveMonitoringPara(QString()));
        props().Show();
        if (c.changed)
            props().CheckBox_SearchProc->setChecked(true);
        testenv::dialogs().clear();
        // The answer is ready before OK is clicked, as the question comes up inside that call;
        // Cancel declines the update.
        testenv::dialogs().answer(mrCancel);
        props().SpeedButtonOKClick(nullptr);
        EXPECT_EQ(testenv::dialogs().texts().contains(question), c.asked)
            << int(c.type) << c.areas << c.running << c.changed;
    }
    view().SPB_Start->setDown(false);
}
