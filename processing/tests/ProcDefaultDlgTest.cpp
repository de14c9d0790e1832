/*
 * Checks the dialog that holds the default records for new etch, slope, deposition and trim areas,
 * along with the INI file behind them. Values typed into a page go to that kind's record when the
 * field is left, and dependent values such as feed and steps or dose and depth are recalculated on
 * the way. The getters hand out the current records, even with edits not yet confirmed. OK writes
 * the records to the file, while Cancel returns to what the file says.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "foundation/controls/NumEdit.h"
#include "platform/base/IniFile.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "processing/ProcDefaultDlg.h"
#include "processing/ProcessPages.h"
#include "processing/tests/ProgramEditorFixture.h"

namespace procdefaultdlgtest
{
// Adds the dialog, the path of its file and a way of typing to the shared program editor fixture.
class DefaultDataTest : public programeditorfixture::ProgramEditorTest
{
protected:
    static TKYRPropertyDlg_DefaultData& dlg()
    {
        // The form is made on first use, so a test can put its file in place before the dialog
        // exists.
        if (!KYRPropertyDlg_DefaultData)
            CreateForm(KYRPropertyDlg_DefaultData);
        return *KYRPropertyDlg_DefaultData;
    }
    QString file() const { return QDir(home).filePath(QStringLiteral("KYRDefaultProcData.INI")); }
    static void type(TNumEdit* edit, const QString& text)
    {
        edit->setText(text);
        // Setting a text from code clears the modified mark of a Qt line edit, so it has to be set
        // afterwards. The exit handler then sees the same state as after typing.
        edit->setModified(true);
        edit->OnExit(edit);
    }
    static TProcParam& etchRecord() { return dlg().RecordOf(TDefaultKind::Etch); }
};
} // namespace procdefaultdlgtest

using procdefaultdlgtest::DefaultDataTest;

// Without a file the dialog still has full records. Only the etch record is expected with 500
// steps; deposition stays at 0.
TEST_F(DefaultDataTest, WithoutAFileTheEtchDefaultIsTheReadersWithFiveHundredSteps)
{
    ASSERT_FALSE(QFile::exists(file()));
    TProcParam etch;
    dlg().GetEtchDefault(etch);
    EXPECT_DOUBLE_EQ(etch.Width, 5.0);
    EXPECT_DOUBLE_EQ(etch.Height, 5.0);
    EXPECT_DOUBLE_EQ(etch.Depth, 5.0);
    EXPECT_DOUBLE_EQ(etch.Dose, 5.0);
    EXPECT_DOUBLE_EQ(etch.Dwell, 4.0);
    EXPECT_TRUE(etch.DoseSelect);
    EXPECT_EQ(etch.StepCount, 500);
    EXPECT_EQ(etch.Kind, pkEtch);
    EXPECT_TRUE(etch.Enable);
    // The second condition of the ion beam is the default. value() gives an empty name instead of
    // failing if there are fewer.
    EXPECT_EQ(etch.ScanCondName, fib().GetConditionNames().value(1));
    TProcParam depo;
    TProcParam slope;
    dlg().GetDepoDefault(depo);
    dlg().GetSlopeDefault(slope);
    EXPECT_EQ(depo.Kind, pkDepo);
    EXPECT_EQ(depo.StepCount, 0);
    EXPECT_EQ(slope.Kind, pkSlope);
    EXPECT_EQ(dlg().RecordOf(TDefaultKind::Trim).Kind, pkTrim);
    // Asking for defaults must not create the file.
    EXPECT_FALSE(QFile::exists(file()));
}

// The etch length is 5 um at first, and steps = length / feed. Feed is limited to 1 to 1000 nm and
// the steps to 1000, so a value beyond one bound pulls its partner along.
TEST_F(DefaultDataTest, TheExEtchFeedAndStepHoldEachOtherWithinTheirBounds)
{
    TKYRPropertyDlg_DefaultData& d = dlg();
    d.CbBox_SliceFinishLine->setItemIndex(1); // Top: the height counts
    // Setting the index does not reach the record here by itself; the page's change handler
    // carries it over, and the scan direction follows the finish line.
    d.PageChange(TDefaultKind::Etch, d.CbBox_SliceFinishLine);
    EXPECT_EQ(etchRecord().FinishLine, 1);
    EXPECT_EQ(etchRecord().ScanDirec, 2);
    type(d.NumEdit_SliceScanStep, "3");
    // 5000 nm / 3 steps would be about 1667 nm. The feed stops at 1000, and the steps are counted
    // again from it: 5000 / 1000 = 5.
    EXPECT_DOUBLE_EQ(d.NumEdit_SliceFeed->DoubleValue(), 1000.0);
    EXPECT_DOUBLE_EQ(etchRecord().SliceFeed, 1000.0);
    EXPECT_EQ(etchRecord().StepCount, 5);
    EXPECT_DOUBLE_EQ(d.NumEdit_SliceScanStep->DoubleValue(), 5.0);

    // 5 um at 1 nm would be 5000 steps, more than the step edit takes: the feed follows the bound.
    type(d.NumEdit_SliceFeed, "1");
    EXPECT_EQ(etchRecord().StepCount, 1000);
    // 5000 nm / 1000 steps = 5 nm, in place of the 1 nm typed.
    EXPECT_DOUBLE_EQ(etchRecord().SliceFeed, 5.0);
    type(d.NumEdit_SliceFeed, "50");
    EXPECT_EQ(etchRecord().StepCount, 100);
    // A feed below 1 nm is refused by name; the feed and the steps stay.
    testenv::dialogs().clear();
    type(d.NumEdit_SliceFeed, "0");
    EXPECT_EQ(messages(), QStringList { "Feed (nm): '0' is not a number from 1 to 1000." });
    EXPECT_DOUBLE_EQ(etchRecord().SliceFeed, 50.0);
    EXPECT_EQ(etchRecord().StepCount, 100);
    // At 1 nm half a micrometre takes 500 steps.
    d.RecordOf(TDefaultKind::Etch).Height = 0.5;
    // A record changed directly does not update the page, so the field is set as well and both
    // agree on 0.5 um.
    ShowNumEdit(d.PageOf(TDefaultKind::Etch).YSize, 0.5);
    type(d.NumEdit_SliceFeed, "1");
    EXPECT_DOUBLE_EQ(etchRecord().SliceFeed, 1.0);
    EXPECT_DOUBLE_EQ(d.NumEdit_SliceFeed->DoubleValue(), 1.0);
    EXPECT_EQ(etchRecord().StepCount, 500);
}

// Follows dose and depth in both directions through the etch rates, then through the gas and
// setting rates of deposition. A missing rate gives a message and leaves the result it produced in
// the record.
TEST_F(DefaultDataTest, ConversionsUseTheInjectorRatesAndReportRatesOfNothing)
{
    TKYRPropertyDlg_DefaultData& d = dlg();
    const TDefaultPage& etch = d.PageOf(TDefaultKind::Etch);
    etch.Material->setItemIndex(etch.Material->Items().indexOf(QStringLiteral("Si")));
    d.PageChange(TDefaultKind::Etch, etch.Material);
    testenv::dialogs().clear();
    type(etch.Dose, "8");
    EXPECT_DOUBLE_EQ(etchRecord().Depth, 2.0); // 8 x 0.25
    EXPECT_FALSE(messages().contains(QStringLiteral("Etch Rate Error")));

    // Depth given: the dose follows by the rate.
    etch.RdBtn_Depth->setChecked(true);
    EXPECT_FALSE(etchRecord().DoseSelect);
    EXPECT_TRUE(etch.Depth->isEnabled());
    EXPECT_FALSE(etch.Dose->isEnabled());
    type(etch.Depth, "1");
    // 1 um / 0.25 = 4.
    EXPECT_DOUBLE_EQ(etchRecord().Dose, 4.0);

    // The gas has no rate for the material: the result stays, with a message.
    this->etch.GetGas(0)->ProcRates.clear();
    etch.GAEGas->setItemIndex(0);
    d.PageChange(TDefaultKind::Etch, etch.GAEGas);
    testenv::dialogs().clear();
    // Gas assistance makes the conversion use the rate of the gas, which has just been removed, so
    // ticking the box brings up the error.
    etch.GAE->setChecked(true);
    EXPECT_TRUE(messages().contains(QStringLiteral("Etch Rate Error")));
    EXPECT_GT(testenv::dialogs().beeps, 0);
    EXPECT_LE(etchRecord().Dose, 0.0);

    // Deposition: thickness by the setting's rate, sheet resistance for "W".
    const TDefaultPage& depo = d.PageOf(TDefaultKind::Depo);
    TProcParam& r = d.RecordOf(TDefaultKind::Depo);
    d.CbBox_GasDepo->setItemIndex(d.CbBox_GasDepo->Items().indexOf(QStringLiteral("C")));
    d.CbBox_GasDepoChange(d.CbBox_GasDepo);
    d.CbBox_DepoSetting->setItemIndex(0);
    d.CbBox_DepoSettingChange(d.CbBox_DepoSetting);
    EXPECT_EQ(r.Setting, QStringLiteral("Fine"));
    type(depo.Dose, "6");
    // A dose of 6 giving 3 um means that "Fine" deposits 0.5 um per unit of dose.
    EXPECT_DOUBLE_EQ(r.Depth, 3.0);
    d.CbBox_GasDepo->setItemIndex(d.CbBox_GasDepo->Items().indexOf(QStringLiteral("W")));
    testenv::dialogs().clear();
    d.CbBox_GasDepoChange(d.CbBox_GasDepo);
    EXPECT_TRUE(r.SheetRSelect);
    EXPECT_EQ(depo.RdBtn_Depth->Caption(), QStringLiteral("R"));
    EXPECT_EQ(depo.UnitDepth->Caption(), QStringLiteral("ohm"));
    // "Fine" is no setting of "W": its own rate is missing, so the conversion fails loudly.
    EXPECT_TRUE(messages().contains(QStringLiteral("Depo Rate Error")));
    // The list already offers the settings of the new gas, but the record keeps the old name until
    // one is chosen.
    EXPECT_EQ(d.CbBox_DepoSetting->Items(), QStringList { QStringLiteral("Thin") });
    EXPECT_EQ(r.Setting, QStringLiteral("Fine"));
    d.CbBox_DepoSetting->setItemIndex(0);
    d.CbBox_DepoSettingChange(d.CbBox_DepoSetting);
    type(depo.Dose, "4");
    // Resistance falls as the dose grows, so the rate is divided by the dose instead of
    // multiplied.
    EXPECT_DOUBLE_EQ(r.SheetR, 5.0); // 20 / 4
}

// Array and shrink values are not part of a default. The getter resets them in the dialog's own
// record and then hands out the result, so both records are checked.
TEST_F(DefaultDataTest, TheGettersResetTheArrayPartOfTheDialogsRecordToo)
{
    TKYRPropertyDlg_DefaultData& d = dlg();
    for (TDefaultKind kind : { TDefaultKind::Etch, TDefaultKind::Slope, TDefaultKind::Depo }) {
        TProcParam& own = d.RecordOf(kind);
        own.ArrayNumX = 4;
        own.ArrayNumY = 3;
        own.ArrayPitchX = 2.5;
        own.ArrayPitchY = 1.5;
        own.ArrayProcFlag = true;
        own.BitmapShrink = 8;
        // An edit outside the array part, used to show that the reset leaves other values alone.
        own.Dose = 42.0;
        TProcParam copy;
        if (kind == TDefaultKind::Etch)
            d.GetEtchDefault(copy);
        else if (kind == TDefaultKind::Slope)
            d.GetSlopeDefault(copy);
        else
            d.GetDepoDefault(copy);
        for (const TProcParam* p : { &own, &copy }) {
            EXPECT_EQ(p->ArrayNumX, 1);
            EXPECT_EQ(p->ArrayNumY, 1);
            EXPECT_DOUBLE_EQ(p->ArrayPitchX, 0.0);
            EXPECT_DOUBLE_EQ(p->ArrayPitchY, 0.0);
            EXPECT_FALSE(p->ArrayProcFlag);
            EXPECT_EQ(p->BitmapShrink, 1);
        }
        // Unconfirmed edits go out as they are.
        EXPECT_DOUBLE_EQ(copy.Dose, 42.0);
    }
}

// Starts from a file with only two sections and a few keys, then goes once through Cancel and once
// through OK.
TEST_F(DefaultDataTest, CancelReturnsToTheFileAndOkWritesTheFourSections)
{
    testenv::writeFile(QStringLiteral("Data/KYRDefaultProcData.INI"),
        "[ETCH_DEFAULT]\r\nWIDTH=2\r\nSCANCONDNAME=No Such Condition\r\nUSE_DRIFT_REFERENCE=1\r\n"
        "[SLOPE_DEFAULT]\r\nSTEPCOUNT=33\r\nSCANMETHOD=0\r\nFINISHTYPE=1\r\n");
    TKYRPropertyDlg_DefaultData& d = dlg();
    d.show();
    EXPECT_DOUBLE_EQ(etchRecord().Width, 2.0);
    // The flag is 1 in the file, yet the record must come out with it off.
    EXPECT_FALSE(etchRecord().UseDriftReference);
    // A condition the ion beam lacks becomes the first of its list.
    EXPECT_EQ(etchRecord().ScanCondName, fib().GetConditionNames().value(0));
    EXPECT_EQ(d.NumEdit_StepSlope->DoubleValue(), 33.0);
    // Item 2 stands for the pair SCANMETHOD=0 and FINISHTYPE=1, not for a single key.
    EXPECT_EQ(d.RdGroup_SlopeType->ItemIndex(), 2); // Narrowing Cut

    type(d.PageOf(TDefaultKind::Etch).XSize, "7");
    EXPECT_DOUBLE_EQ(etchRecord().Width, 7.0);
    d.Btn_CancelClick(d.Btn_Cancel);
    TProcParam etch;
    d.GetEtchDefault(etch);
    // The 7 typed had reached the record, so a width of 2 shows that Cancel read the file again.
    EXPECT_DOUBLE_EQ(etch.Width, 2.0);

    d.show();
    type(d.PageOf(TDefaultKind::Etch).XSize, "7");
    d.Btn_OKClick(d.Btn_OK);
    EXPECT_FALSE(d.isVisible());
    // Opened after OK, so it reads what was written. Deposition and trim now have sections
    // although the file did not have them before.
    const IniFile ini(file());
    EXPECT_EQ(ini.ReadSections(), (QStringList { "ETCH_DEFAULT", "SLOPE_DEFAULT", "DEPO_DEFAULT", "TRIM_DEFAULT" }));
    EXPECT_EQ(ini.ReadString(QStringLiteral("ETCH_DEFAULT"), QStringLiteral("WIDTH"), QString()), QStringLiteral("7"));
    // Fixes the number of keys in a section; a key added to or dropped from the written record
    // changes it.
    EXPECT_EQ(ini.ReadSection(QStringLiteral("TRIM_DEFAULT")).size(), 69);
}

// The ratio has two fields, one on the Ex. Etch page and one on the Etch page. Leaving either one
// stores the value in the record and updates the other.
TEST_F(DefaultDataTest, BeamSizeSliceEnablesItsOverlapAndBothOverlapsShowOneRatio)
{
    TKYRPropertyDlg_DefaultData& d = dlg();
    EXPECT_FALSE(d.SpinEdit_SliceOverlapEtch->isEnabled());
    d.RdGroup_EtchType->setItemIndex(3);
    // The item index is not the scan method: item 3 stores method 6, while item 1 stores method 1.
    EXPECT_EQ(etchRecord().ScanMethod, 6);
    EXPECT_EQ(etchRecord().Style, 0);
    EXPECT_TRUE(d.SpinEdit_SliceOverlapEtch->isEnabled());
    d.SpinEdit_SliceOverlapEtch->setValue(-30);
    d.OverlapExit(d.SpinEdit_SliceOverlapEtch);
    EXPECT_DOUBLE_EQ(etchRecord().OverlapRatio, -30.0);
    EXPECT_EQ(d.PageOf(TDefaultKind::Etch).Overlap->Value(), -30);
    d.PageOf(TDefaultKind::Etch).Overlap->setValue(40);
    d.OverlapExit(d.PageOf(TDefaultKind::Etch).Overlap);
    EXPECT_EQ(d.SpinEdit_SliceOverlapEtch->Value(), 40);
    d.RdGroup_EtchType->setItemIndex(1);
    EXPECT_EQ(etchRecord().ScanMethod, 1);
    EXPECT_FALSE(d.SpinEdit_SliceOverlapEtch->isEnabled());
}

// Uses the slope page, with one number below the limit of 0.375 and one text that is no number.
// Both must leave the record and the box as they were.
TEST_F(DefaultDataTest, ADwellBelowTheShortestStepIsRefusedByNameAndTheDefaultKept)
{
    TKYRPropertyDlg_DefaultData& d = dlg();
    TComboBox* dwell = d.PageOf(TDefaultKind::Slope).Dwell;
    const double kept = d.RecordOf(TDefaultKind::Slope).Dwell;
    const QString shown = dwell->Text();
    for (const char* typed : { "0.2", "abc" }) {
        testenv::dialogs().clear();
        dwell->setEditText(QLatin1String(typed));
        d.DwellExit(TDefaultKind::Slope);
        EXPECT_DOUBLE_EQ(d.RecordOf(TDefaultKind::Slope).Dwell, kept) << typed;
        EXPECT_EQ(dwell->Text(), shown) << typed;
        EXPECT_EQ(messages(),
            QStringList { QStringLiteral("Dwell Time (usec): '%1' is not a number of 0.375 or more.").arg(QLatin1String(typed)) });
    }
}

// The field is in milliseconds and the record in microseconds, so 2.5 is stored as 2500. Unticking
// the box sets the stored time to 0 rather than only disabling the field.
TEST_F(DefaultDataTest, TheMinimumFrameTimeIsKeptInMicrosecondsOnlyWhileItsBoxIsTicked)
{
    TKYRPropertyDlg_DefaultData& d = dlg();
    for (TDefaultKind kind : { TDefaultKind::Etch, TDefaultKind::Depo }) {
        const TDefaultPage& p = d.PageOf(kind);
        EXPECT_FALSE(p.MinFrameTimeEdit->isEnabled());
        p.MinFrameTime->setChecked(true);
        EXPECT_TRUE(p.MinFrameTimeEdit->isEnabled());
        type(p.MinFrameTimeEdit, "2.5");
        EXPECT_TRUE(d.RecordOf(kind).FrameTimeCtrl);
        EXPECT_DOUBLE_EQ(d.RecordOf(kind).MinFrameTime, 2500.0);
        p.MinFrameTime->setChecked(false);
        EXPECT_DOUBLE_EQ(d.RecordOf(kind).MinFrameTime, 0.0);
        EXPECT_FALSE(p.MinFrameTimeEdit->isEnabled());
    }
}
