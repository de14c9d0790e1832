/*
 * Drives the linkage window through the handlers its buttons and edits call, and checks the
 * outcome in the live wafer and defect tables, the captions and the recorded dialog texts. Tests
 * put a value into a control or move the simulated stage, call the handler by hand, then read back
 * what was applied. The window is reached through one global pointer, so the fixture's world must
 * stand before a test touches it. Slant tests add alignment tables on disk and a wafer-information
 * form, which has to go before that world does.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include <QApplication>
#include <QDir>

#include "autoproc/window/AutoProcPara.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "linkage/align/AlignSequence.h"
#include "linkage/map/DefectMap.h"
#include "linkage/tests/LinkageStageFixture.h"
#include "linkage/waferinfo/FormWaferInfo.h"
#include "linkage/window/LinkageForm.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "stage/StageRotInputDlg.h"

namespace linkagewaferedit_test
{
// Nothing in this class creates the window; app() relies on the world built in SetUp, so calling
// it earlier would dereference a pointer that has not been set up here.
class LinkageWaferEdit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        world.emplace();
        QDir().mkpath(MapWindowsPath(QStringLiteral("C:\\KYR\\Data")));
        app().ApplyWaferInfo();
        // The tests compare the complete list of dialog texts, so messages raised during the
        // set-up must not remain in it.
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        // Goes while the world still stands. Tests that made no such form pass a null pointer, on
        // which delete does nothing, and the reset keeps the next test from deleting a stale one.
        delete FormWaferInfo;
        FormWaferInfo = nullptr;
        world.reset();
    }
    static TFormLinkageApp& app() { return *FormLinkageApp; }
    // Moves the cursor of the window's own table to its first record. Whole-number fields come
    // back as double too, hence the cast where a direction is compared.
    static double wafer(const char* field)
    {
        Table& w = *app().TableWaferData;
        w.First();
        return w.FieldByName(QString::fromLatin1(field)).AsFloat();
    }
    // The handler is called directly, with no mouse event to flip the button, so the new state is
    // set first. Passing true starts editing, false releases it and triggers the compare and
    // apply.
    static void toggleEdit(bool down)
    {
        app().KyrBtnEditWaferInfo->setDown(down);
        app().KyrBtnEditWaferInfoClick(app().KyrBtnEditWaferInfo);
    }
    static void setStage(double xMm, double yMm)
    {
        // The simulated axes count in thousandths of a millimetre: 10.2 mm becomes 10200.
        SimInstrument::instance().setAxisPosition(0, xMm * 1000.0);
        SimInstrument::instance().setAxisPosition(1, yMm * 1000.0);
    }
    // Optional, so that the world is built in SetUp and torn down at a chosen point, after the
    // wafer-information form.
    std::optional<linkagestagefixture::LinkageStageWorld> world;
};
} // namespace linkagewaferedit_test

using linkagewaferedit_test::LinkageWaferEdit;

// Changes too small to count, or not compared, leave the record alone without a question; a real
// change asks about saving and is applied to the live table even when the answer is No.
TEST_F(LinkageWaferEdit, ReleasingEditAppliesOnlyWhatChangedBeyondItsStep)
{
    const struct {
        const char* name;
        std::function<void()> edit;
        bool asks;
        // An applied change writes every control, the half millimetre with it.
        double recordedSize;
    } cases[] = {
        { "wafer size by half a millimetre", [] { app().ComboWaferSize->setText(QStringLiteral("200.5")); }, false,
            200.0 },
        { "reference offset", [] { app().EditRefOffsetX->setText(QStringLiteral("1.5")); }, false, 200.0 },
        { "die pitch by a micrometre", [] { app().EditDiePitchX->setText(QStringLiteral("10.001")); }, true, 200.5 },
        { "orientation direction", [] { app().ComboOrientDirec->setItemIndex(2); }, true, 200.5 },
    };
    // The cases build on each other in one window, so their order matters. The 200.5 typed in the
    // first is still in its control when the third changes the pitch from 10 to 10.001, and is
    // recorded only then.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testenv::dialogs().clear();
        // Queued before the edit is released, because the question comes up inside the click
        // handler.
        testenv::dialogs().answer(mrNo);
        toggleEdit(true);
        EXPECT_TRUE(app().EditDiePitchX->isEnabled());
        c.edit();
        toggleEdit(false);
        EXPECT_FALSE(app().EditDiePitchX->isEnabled());
        // Comparing the whole list also catches an unexpected extra message, and the empty list
        // proves that the first two cases stay silent.
        EXPECT_EQ(testenv::dialogs().texts(),
            c.asks ? QStringList { QStringLiteral("Would you like to save modificated wafer information ?") }
                   : QStringList {});
        EXPECT_DOUBLE_EQ(wafer("WaferSize"), c.recordedSize);
    }
    // Read after the last case, so this also shows that changing the direction did not disturb the
    // pitch applied before it.
    EXPECT_DOUBLE_EQ(wafer("DiePitchX"), 10.001);
    EXPECT_EQ(static_cast<int>(wafer("OrientDirec")), 2);
    // Not compared, but the next die-reference move takes it.
    EXPECT_DOUBLE_EQ(app().GetRefOffsetX(), 1.5);
}

// Applying is all or nothing: one unreadable number holds back the valid pitch typed next to it,
// and the message names the field and quotes its text.
TEST_F(LinkageWaferEdit, ATextThatIsNoNumberIsNamedAndNothingIsApplied)
{
    toggleEdit(true);
    app().EditOrgOffsetY->setText(QStringLiteral("abc"));
    app().EditDiePitchY->setText(QStringLiteral("12"));
    toggleEdit(false);
    EXPECT_EQ(testenv::dialogs().texts(),
        QStringList { QStringLiteral("Origin Offset Y(mm) \"abc\" is not a number. Nothing is applied.") });
    // The 12 was a valid entry, yet the record keeps its former 10.
    EXPECT_DOUBLE_EQ(wafer("DiePitchY"), 10.0);
    EXPECT_FALSE(app().DefectMap->isHidden()) << "the map stays shown";
    // toggleEdit(false) had released the button, so finding it down means that the handler pressed
    // it again.
    EXPECT_TRUE(app().KyrBtnEditWaferInfo->Down()) << "editing goes on to put it right";
    EXPECT_TRUE(app().EditOrgOffsetY->isEnabled());
}

// Accepted numbers are rewritten ten characters wide with five decimals, and a comma counts as the
// decimal point. Pitches are raised to zero from below, while offsets may stay negative.
TEST_F(LinkageWaferEdit, LeavingAnEditRewritesItsNumberAndKeepsPitchesFromBelowZero)
{
    const struct {
        TEdit* edit;
        const char* typed;
        const char* shown;
    } cases[] = {
        { app().EditDiePitchX, "-1", "   0.00000" },
        { app().EditSubDiePitchY, "-0.5", "   0.00000" },
        { app().EditOrgOffsetX, "-1", "  -1.00000" },
        { app().EditRefOffsetY, "2,5", "   2.50000" },
    };
    for (const auto& c : cases) {
        c.edit->setText(QString::fromLatin1(c.typed));
        EXPECT_TRUE(app().CheckInputValue(c.edit));
        EXPECT_EQ(c.edit->Text(), QString::fromLatin1(c.shown)) << c.typed;
    }
    app().EditDiePitchY->setText(QStringLiteral("abc"));
    EXPECT_FALSE(app().CheckInputValue(app().EditDiePitchY));
    EXPECT_EQ(app().EditDiePitchY->Text(), QStringLiteral("abc"));
    // One message in total: the failed text raised it, and the four accepted entries before it
    // raised none.
    EXPECT_EQ(testenv::dialogs().texts().size(), 1);
}

// Direction index 3 turns positions by 270 degrees, taking (10, 0) to (0, -10); going back to
// index 0 undoes it. The stored records themselves are rewritten, not just their drawing.
TEST_F(LinkageWaferEdit, TurningTheDirectionToLeftTurnsTheDefectsByThreeQuartersAndBack)
{
    Table& d = *app().TableDefectData;
    d.AppendRecord({ 1, 10.0, 0.0, 0.0, 1.0, 1.0, QStringLiteral("    1") });
    // The defect was appended straight to the table, so the map has to be told to load it.
    app().DefectMap->LoadDefects();
    const auto at = [&d] {
        d.First();
        return QPointF(
            d.FieldByName(QStringLiteral("PosiX")).AsFloat(), d.FieldByName(QStringLiteral("PosiY")).AsFloat());
    };
    app().ComboOrientDirec->setItemIndex(3);
    app().ComboChange(app().ComboOrientDirec);
    // QPointF compares approximately, so the tiny remainder a rotation can leave in place of zero
    // does not fail the test.
    EXPECT_EQ(at(), QPointF(0.0, -10.0));
    EXPECT_EQ(app().OrientDirecIndex, 3);
    EXPECT_EQ(app().EditDiePitchX->Text(), QStringLiteral("  10.00000"));
    app().ComboOrientDirec->setItemIndex(0);
    app().ComboChange(app().ComboOrientDirec);
    EXPECT_EQ(at(), QPointF(10.0, 0.0));
    // A wafer size outside 50 to 300, or no number, leaves everything as it was.
    for (const char* size : { "40", "301", "x" }) {
        app().ComboWaferSize->setText(QString::fromLatin1(size));
        app().ComboChange(app().ComboWaferSize);
        EXPECT_DOUBLE_EQ(app().DefectMap->WaferSize(), 200.0) << size;
    }
}

TEST_F(LinkageWaferEdit, AdjustProposesTheStageTravelAsOffsetAndAnAlignmentStartClearsIt)
{
    setStage(10.0, 10.0);
    app().KyrBtnAdjustPositionOffset->setDown(true);
    app().KyrBtnAdjustPositionOffsetClick(app().KyrBtnAdjustPositionOffset);
    EXPECT_EQ(testenv::dialogs().texts(),
        QStringList { QStringLiteral("Please adjust position, and then turn off ADJUST button.") });
    testenv::dialogs().clear();
    setStage(10.2, 9.9);
    app().KyrBtnAdjustPositionOffset->setDown(false);
    app().KyrBtnAdjustPositionOffsetClick(app().KyrBtnAdjustPositionOffset);
    EXPECT_EQ(testenv::dialogs().texts(),
        QStringList { QStringLiteral("Update data ?  Offset XY(mm) = (   0.200,  -0.100)") });
    EXPECT_EQ(app().KyrLabelPositionOffsetX->Caption(), QStringLiteral("   0.200"));
    EXPECT_EQ(app().KyrLabelPositionOffsetY->Caption(), QStringLiteral("  -0.100"));
    double x = 0.0, y = 0.0;
    app().GetPositionOffset(x, y);
    EXPECT_NEAR(x, 0.2, 1e-9);
    EXPECT_NEAR(y, -0.1, 1e-9);
    // A taught shift from elsewhere adds to it.
    app().AddPositionOffset(0.05, 0.0);
    // 0.200 from the adjustment plus 0.05 gives 0.250; the shift is added, not put in its place.
    EXPECT_EQ(app().KyrLabelPositionOffsetX->Caption(), QStringLiteral("   0.250"));
    app().BtnCoarseStartAuto->setDown(true);
    app().BtnCoarseStartClick(app().BtnCoarseStartAuto);
    app().GetPositionOffset(x, y);
    // Compared exactly, since the start sets the offset to zero instead of subtracting something
    // that could leave a remainder.
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
    EXPECT_EQ(app().KyrLabelPositionOffsetX->Caption(), QStringLiteral("   0.000"));
}

TEST_F(LinkageWaferEdit, AdjustAtAnotherRotationKeepsTheOffsetInTheAlignmentFrame)
{
    // The stage turned 90 degrees from the alignment angle: the operator's
    // +1 mm in X is, in the alignment frame, the direction that a later
    // move carries back to +1 mm in X at this rotation.
    SimInstrument::instance().setAxisPosition(4, 90000.0);
    setStage(10.0, 10.0);
    app().KyrBtnAdjustPositionOffset->setDown(true);
    app().KyrBtnAdjustPositionOffsetClick(app().KyrBtnAdjustPositionOffset);
    setStage(11.0, 10.0);
    app().KyrBtnAdjustPositionOffset->setDown(false);
    app().KyrBtnAdjustPositionOffsetClick(app().KyrBtnAdjustPositionOffset);
    double ox = 0.0, oy = 0.0;
    app().GetPositionOffset(ox, oy);
    double mx = 0.0, my = 0.0, zx = 0.0, zy = 0.0, dz = 0.0;
    TStageRotInputDlg::CalcRotatedPos(mx, my, dz, ox, oy, 0.0, 90.0);
    // The same move for a zero offset. Subtracting it removes what the rotation centre contributes
    // and leaves just the turned offset vector.
    TStageRotInputDlg::CalcRotatedPos(zx, zy, dz, 0.0, 0.0, 0.0, 90.0);
    EXPECT_NEAR(mx - zx, 1.0, 1e-6);
    EXPECT_NEAR(my - zy, 0.0, 1e-6);
    EXPECT_NEAR(ox, 0.0, 1e-6);
    // At a quarter turn the millimetre in X lies wholly along Y in the alignment frame. The sign
    // is left open here, because the way back checked above already fixes it.
    EXPECT_NEAR(std::abs(oy), 1.0, 1e-6);
    // The simulated instrument is a shared instance, so the rotation axis, which counts in
    // thousandths of a degree, is put back for whatever runs next.
    SimInstrument::instance().setAxisPosition(4, 0.0);
}

namespace
{
// Adds what the slant calculation needs: a known rotation centre at (100, 100), a fresh alignment
// sequence and an open wafer-information table. The base TearDown deletes the form made here.
class LinkageSlant : public LinkageWaferEdit
{
protected:
    void SetUp() override
    {
        LinkageWaferEdit::SetUp();
        KyrCom->SetRotCenterX(100.0);
        KyrCom->SetRotCenterY(100.0);
        app().AlignSeq = std::make_unique<TAlignSequence>(FormLinkageApp);
        FormWaferInfo = new TFormWaferInfo();
        FormWaferInfo->OpenWaferInfoTable();
        Table& info = *FormWaferInfo->TableWaferInfo;
        // storeSlant edits the current record, so the table must hold at least one.
        if (info.IsEmpty()) {
            ASSERT_TRUE(FormWaferInfo->NewWaferInfo(QStringLiteral("W")));
        }
    }
    // A coarse table short of points (the finish centres the wafer on the
    // rotation centre, unturned) and fine pairs turned by angle degrees.
    static void makeTables(const QList<double>& fineAngles)
    {
        const auto file
            = [](const char* name) { return QDir(KyrDataBaseFolder()).filePath(QString::fromLatin1(name)); };
        Table c(file("CoarseAlignData200Flat.db"));
        TAlignSequence::DefineCoarseTable(c);
        // Created without a single record, which is what makes the coarse alignment fall back to
        // the unturned position.
        c.CreateTable();
        Table f(file("FineAlignData.db"));
        TAlignSequence::DefineFineTable(f);
        f.CreateTable();
        f.Open();
        for (int i = 0; i < fineAngles.size(); ++i) {
            const double a = fineAngles[i] * std::numbers::pi / 180.0;
            const double wx = 10.0 * (i + 1);
            // Wafer position first, then the stage position turned about the rotation centre. For
            // 0.5 degrees the first pair links (10, 0) to about (109.9996, 100.0873), the second
            // (20, 0) to about (119.9992, 100.1745).
            f.AppendRecord({ true, false, wx, 0.0, 100.0 + wx * std::cos(a), 100.0 + wx * std::sin(a) });
        }
        // Closed before the sequence loads the tables from their files.
        f.Close();
        app().AlignSeq->LoadAlignTables();
    }
    // Changes the current record between Edit and Post, so the window finds angle and use flag
    // stored together.
    static void storeSlant(double angle, bool use)
    {
        Table& info = *FormWaferInfo->TableWaferInfo;
        info.Edit();
        info.FieldByName(QStringLiteral("SlantOffset")).SetAsFloat(angle);
        info.FieldByName(QStringLiteral("UseSlantOffset")).SetAsBoolean(use);
        info.Post();
    }
};
} // namespace

// A single pair is refused with a message, whereas the two pairs of the next test are enough.
TEST_F(LinkageSlant, OneFinePointCannotGiveTheSlant)
{
    makeTables({ 0.5 });
    app().KyrBtnUpdateSlantOffsetClick(nullptr);
    EXPECT_EQ(testenv::dialogs().texts(),
        QStringList { QStringLiteral("Cannot calculate slant offset because there is not fine alignment data.") });
}

// The coarse fit is unturned and both fine pairs lie at 0.5 degrees, so the difference is 0.5.
// Working it out must leave no trace in the position offset or the stage link.
TEST_F(LinkageSlant, TheFineLinksTurnAgainstTheCoarseFitIsStoredAndTheLinkStaysAsItWas)
{
    makeTables({ 0.5, 0.5 });
    // Values other than zero, so that an offset cleared on the way and not restored would show.
    app().SetPositionOffset(0.3, -0.4);
    const int pairs = app().StageLink.GetCount();
    double before = 0.0, beforeY = 0.0;
    app().StageLink.WaferToStage(50.0, 50.0, before, beforeY);
    // The handler writes the stored value to a label with this object name. The group box is its
    // parent and deletes it.
    auto* registed = new TLabel(app().GroupWaferInfo);
    registed->setObjectName(QStringLiteral("KyrLabelRegistedSlantOffsetValue"));
    app().KyrBtnUpdateSlantOffsetClick(nullptr);
    EXPECT_EQ(
        testenv::dialogs().texts(), QStringList { QStringLiteral("Calculated Offset Value is   0.500 (deg.), OK ?") });
    EXPECT_NEAR(FormWaferInfo->TableWaferInfo->FieldByName(QStringLiteral("SlantOffset")).AsFloat(), 0.5, 1e-9);
    EXPECT_EQ(registed->Caption(), QStringLiteral("  0.500"));
    double x = 0.0, y = 0.0;
    app().GetPositionOffset(x, y);
    EXPECT_EQ(x, 0.3);
    EXPECT_EQ(y, -0.4);
    EXPECT_EQ(app().KyrLabelPositionOffsetX->Caption(), QStringLiteral("   0.300"));
    EXPECT_EQ(app().StageLink.GetCount(), pairs);
    double after = 0.0, afterY = 0.0;
    app().StageLink.WaferToStage(50.0, 50.0, after, afterY);
    // Exact equality: the same link must be back, not one that merely comes close.
    EXPECT_EQ(after, before);
    EXPECT_EQ(afterY, beforeY);
}

TEST_F(LinkageSlant, AStoredSlantTurnsATargetAboutTheWaferOriginOnlyFromAThousandthOfADegree)
{
    makeTables({ 0.0 });
    TAutoProcPara para;
    // With the common value switched off, the angle and flag in the wafer record decide.
    ASSERT_TRUE(para.SetUseSlantOffsetForAll(false));
    ASSERT_TRUE(para.SetFollowWaferInfo(true));
    double ox = 0.0, oy = 0.0;
    // The stage position of the wafer origin, about which the target has to turn.
    app().StageLink.WaferToStage(0.0, 0.0, ox, oy);
    const struct {
        double stored;
        bool use;
        double turn;
    } cases[] = { { 0.0005, true, 0.0 }, { 90.0, false, 0.0 }, { 90.0, true, 90.0 } };
    for (const auto& c : cases) {
        storeSlant(c.stored, c.use);
        // Set anew for each case, because ApplySlantOffset changes its arguments in place. Turning
        // by the ignored 0.0005 degrees would move Y by about 0.00009, far more than the tolerance
        // allows.
        double x = ox + 10.0, y = oy;
        app().ApplySlantOffset(x, y);
        const double a = c.turn * std::numbers::pi / 180.0;
        EXPECT_NEAR(x, ox + 10.0 * std::cos(a), 1e-9) << c.stored;
        EXPECT_NEAR(y, oy + 10.0 * std::sin(a), 1e-9) << c.stored;
    }
    // The common value of the parameters takes precedence over the record's.
    ASSERT_TRUE(para.SetUseSlantOffsetForAll(true));
    // The record still holds +90 degrees, in use, from the last case. Ending at oy - 10 and not oy
    // + 10 shows which of the two won.
    ASSERT_TRUE(para.SetSlantOffsetValue(-90.0));
    double x = ox + 10.0, y = oy;
    app().ApplySlantOffset(x, y);
    EXPECT_NEAR(x, ox, 1e-9);
    EXPECT_NEAR(y, oy - 10.0, 1e-9);
}

TEST_F(LinkageWaferEdit, EnterMovesOnThroughTheControlsAndFromTheLastBackToTheFirst)
{
    app().show();
    // A widget reports focus only in the active window, and a disabled one cannot take it, so the
    // window is activated and editing switched on first.
    QApplication::setActiveWindow(&app());
    toggleEdit(true);
    const struct {
        QWidget* from;
        QWidget* to;
    } steps[] = { { app().ComboOrientType, app().ComboOrientDirec }, { app().EditDiePitchY, app().EditSubDiePitchX },
        { app().EditRefOffsetY, app().ComboOrientType } };
    for (const auto& s : steps) {
        s.from->setFocus();
        char key = 13;
        app().WaferInfoKeyPress(s.from, key);
        // The key is passed by reference; zero means that Enter was used up by the move, while the
        // ordinary letter further down comes back untouched.
        EXPECT_EQ(key, 0);
        EXPECT_TRUE(s.to->hasFocus()) << s.to->objectName().toStdString();
    }
    // An open list shows the combo white with black text, a closed one as before.
    app().ComboOrientType->showPopup();
    EXPECT_EQ(app().ComboOrientType->Color(), clWhite);
    EXPECT_EQ(app().ComboOrientType->FontColor(), clBlack);
    app().ComboOrientType->hidePopup();
    EXPECT_NE(app().ComboOrientType->Color(), clWhite);
    EXPECT_EQ(app().ComboOrientType->FontColor(), clWhite);
    char other = 'a';
    app().WaferInfoKeyPress(app().EditDiePitchX, other);
    EXPECT_EQ(other, 'a');
}

TEST_F(LinkageWaferEdit, ThePatternSearchScoreGoesToTheFineStatusBar)
{
    app().AxGen_orgSearchComplete(87.456, 70.0);
    // The score is rounded to two decimals, 87.456 to 87.46, and goes to the fifth panel.
    EXPECT_EQ(app().StatusFineLinkage->Panels()[4].Text, QStringLiteral("Matching Score= 87.46% (Level=70.00%)"));
    double x = 1.0, y = 0.0;
    TFormLinkageApp::RotateVector(x, y, 0.0009);
    // Angles below a thousandth of a degree are ignored. The exact comparison can tell, since a
    // real turn by 0.0009 degrees would lower X by about 1.2e-10.
    EXPECT_EQ(x, 1.0);
    TFormLinkageApp::RotateVector(x, y, 90.0);
    EXPECT_NEAR(x, 0.0, 1e-12);
    // A positive angle turns counterclockwise: (1, 0) goes to (0, 1).
    EXPECT_NEAR(y, 1.0, 1e-12);
}
