// The drift window's levels, access and edits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTabWidget>

#include "columns/tests/FileDialogAnswer.h"
#include "foundation/config/AccessCtrl.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/NumEdit.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/base/SysUtils.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "processing/ProcControl.h"
#include "process_view/drift/tests/DriftSimFixture.h"
#include "shell/main/KyrMainForm.h"

namespace driftwindowtest
{

// Checks the drift window's own controls on the fixture the measurement tests use. Handlers are
// mostly called directly, so a window need not be on screen; the keyboard and parameter-load tests
// do show it, because focus and refreshing depend on that.
class DriftWindow : public driftsim::DriftSimTest
{
protected:
    void TearDown() override
    {
        // The access test points this global at an object on its own stack, which is gone by the
        // time TearDown runs. The pointer is cleared before the base class takes the windows down.
        if (Form_KyrMain)
            KyrAccessCtrl = nullptr;
        DriftSimTest::TearDown();
    }
    // The edit given a value as typed, then left.
    static void enter(TNumEdit* e, double v)
    {
        e->setDoubleValue(v);
        // Setting the value moves no focus, so the exit handler that stores it in the record is
        // called by hand.
        e->OnExit(e);
    }
};

TEST_F(DriftWindow, LevelsAndAccessDecideTheLayoutAndWhoMayEdit)
{
    TAccessCtrl access(home);
    KyrAccessCtrl = &access;
    struct Row {
        int level;
        bool access;
        int height;
        bool service;
        bool edit;
    };
    // Level 1 appears twice because it is the level where the access right decides editing. Level
    // 2 edits without that right, and levels 3 and 4 add the service controls and the taller
    // window.
    const Row rows[] = {
        { 1, false, 310, false, false },
        { 1, true, 310, false, true },
        { 2, false, 310, false, true },
        { 3, false, 663, true, true },
        { 4, false, 663, true, true },
    };
    TFormDriftCorrect& w = drift();
    for (const Row& r : rows) {
        KyrSysInfo->UserLevel = static_cast<uint8_t>(r.level);
        access.SetEnabled(QStringLiteral("Drift Correct Parameter Edit"), r.access);
        // The handler is run again for each row on the same window, so the layout must follow the
        // new level and not keep what the previous row left.
        w.FormShow(&w);
        EXPECT_EQ(w.height(), r.height) << r.level;
        // isHidden reads the control's own state, whether or not the window itself is on screen.
        EXPECT_EQ(!w.Panel_Bitmap->isHidden(), r.service) << r.level;
        EXPECT_EQ(!w.SpinEditl_CotrastSetWaitTime->isHidden(), r.service) << r.level;
        EXPECT_EQ(!w.CheckBox_MagDownPattern->isHidden(), r.service) << r.level;
        EXPECT_EQ(w.Panel_DriftParameter->isEnabled(), r.edit) << r.level << r.access;
        EXPECT_EQ(w.TabSheet_ParameterElse->isEnabled(), r.edit) << r.level << r.access;
        // The reference page (and its Save Drift Data) stays open to all.
        EXPECT_TRUE(w.TabSheet_RefDisp->isEnabled());
    }
}

TEST_F(DriftWindow, EditsStoreTheirFieldsAsTheRecordKeepsThem)
{
    TFormDriftCorrect& w = drift();
    // The edits hold what they show (whole numbers here), and the record
    // takes that.
    enter(w.NumEdit_SpotSize, 6.9);
    // Cutting off the fraction would give 6, so 7 shows that the rounded display value is what
    // gets stored.
    EXPECT_EQ(w.Param.SpotSize, 7);
    EXPECT_EQ(w.NumEdit_SpotSize->text().trimmed(), QStringLiteral("7"));
    enter(w.NumEdit_ContrastTarget, 101.5);
    EXPECT_EQ(w.Param.AcbTarget, 102);
    enter(w.NumEdit_RefDwellTime, 12.0);
    EXPECT_DOUBLE_EQ(w.Param.RefDwell, 12.0);
    // The margin is half of what the calculation size leaves of this reference size: (100 - 95) /
    // 2 gives 2 with the half pixel dropped, and (100 - 80) / 2 gives 10.
    w.SetRefImageSize(100);
    enter(w.NumEdit_CalcSize, 95);
    EXPECT_EQ(w.FCalcMargin, 2);
    enter(w.NumEdit_CalcSize, 80);
    EXPECT_EQ(w.FCalcMargin, 10);

    // 7 is none of the values the radio items store, so the group has to fall back to its first
    // item.
    w.Param.TiltStep = 7;
    w.ShowParameters();
    EXPECT_EQ(w.RdGroup_TiltStep->ItemIndex(), 0);
    // Items 1 to 3 store five times their index, while item 0 breaks that pattern and stores 120.
    for (const auto& [item, stored] : { std::pair { 0, 120 }, { 2, 10 }, { 3, 15 }, { 1, 5 } }) {
        w.RdGroup_TiltStep->setItemIndex(item);
        w.RdGroup_TiltStep->OnClick(w.RdGroup_TiltStep);
        EXPECT_EQ(w.Param.TiltStep, stored) << item;
    }

    w.SpinEdit_ProcessTimerInt->setValue(50);
    EXPECT_EQ(view().Timer_ProcessMonit->interval(), 50);
    // The fixture set this wait to 100, so 300 proves the change arrived. Here setValue alone is
    // enough, with no exit handler called.
    w.SpinEditl_CotrastSetWaitTime->setValue(300);
    EXPECT_EQ(w.FContrastWait, 300);
}

TEST_F(DriftWindow, EnterCommitsAnEditAndMovesOnAndTheElseSpinEditsTakeOnlyTheirArrows)
{
    TFormDriftCorrect& w = drift();
    // Set before show, as the contrast wait edit used below stays hidden under level 3 and a
    // hidden control cannot take the focus.
    KyrSysInfo->UserLevel = 3;
    w.show();
    w.activateWindow();
    QApplication::processEvents();
    // sendEvent delivers straight to the given widget and returns once it is handled, so the keys
    // arrive in order without the event loop.
    const auto key = [](QWidget* to, int code, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
        QApplication::sendEvent(to, &press);
        QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
        QApplication::sendEvent(to, &release);
    };
    w.PageControl_DriftCorrect->setCurrentWidget(w.TabSheet_Parameter);
    TNumEdit* beam = w.NumEdit_SpotBeam;
    beam->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), beam);
    // With the old text selected the digits replace it; otherwise they would join the 1 the
    // fixture stored as the spot beam.
    beam->selectAll();
    for (const QChar c : QStringLiteral("123"))
        key(beam, Qt::Key_0 + (c.unicode() - '0'), QString(c));
    key(beam, Qt::Key_Return, QStringLiteral("\r"));
    QApplication::processEvents();
    EXPECT_NE(QApplication::focusWidget(), beam) << "Enter goes on to the next control";
    EXPECT_EQ(w.Param.SpotBeam, 123) << "leaving the edit stored its value";
    EXPECT_EQ(beam->text().trimmed(), QStringLiteral("123")) << "Enter is swallowed, not typed";

    // The page must be current before its controls can take the focus.
    w.PageControl_DriftCorrect->setCurrentWidget(w.TabSheet_ParameterElse);
    for (TSpinEdit* spin : { w.SpinEdit_ProcessTimerInt, w.SpinEditl_CotrastSetWaitTime, w.SpinEdit_FramAccumCount }) {
        SCOPED_TRACE(spin->objectName().toStdString());
        spin->setFocus();
        QApplication::processEvents();
        const int before = spin->Value();
        key(spin, Qt::Key_5, QStringLiteral("5"));
        key(spin, Qt::Key_0, QStringLiteral("0"));
        EXPECT_EQ(spin->Value(), before) << "typing changes nothing";
        // The value has to lie below the control's maximum here, or the arrow could not raise it.
        key(spin, Qt::Key_Up, QString());
        EXPECT_GT(spin->Value(), before) << "the arrow steps it";
    }
    w.hide();
}

TEST_F(DriftWindow, AParameterFileLoadedWhileShownRefreshesTheEdits)
{
    TFormDriftCorrect& w = drift();
    KyrSysInfo->UserLevel = 2;
    // Shown before the load, so the refresh has to come from SetParameters and not from the window
    // opening.
    w.show();
    // Starting from a copy leaves every field but the two set below as it was.
    TDriftParam p = w.Param;
    p.RefDwell = 64.0;
    p.TiltStep = 15;
    w.SetParameters(p);
    EXPECT_DOUBLE_EQ(w.NumEdit_RefDwellTime->DoubleValue(), 64.0);
    EXPECT_EQ(w.RdGroup_TiltStep->ItemIndex(), 3);
    w.hide();
}

TEST_F(DriftWindow, DriftDataAndParametersAreSavedUnderTheChosenNames)
{
    TFormDriftCorrect& w = drift();
    const QString folder = QDir(home).filePath(QStringLiteral("Program/Drift"));
    w.FDriftCsv = "Time,X(um),Y(um)\r\n0:01:00,0.010,-0.020\r\n";
    QString proposed;
    // The answer is arranged before the click, because the dialog runs inside it. The last
    // argument receives the name the window proposed, not the one chosen.
    columntests::AnswerFileDialog(folder, QStringLiteral("run1.csv"), &proposed);
    w.KyrBtn_SaveDriftData->Click();
    EXPECT_EQ(QFileInfo(proposed).completeBaseName(), FormatDateTime(QStringLiteral("\"Drift\"yymmdd"), Now()));
    EXPECT_EQ(QFileInfo(proposed).absolutePath(), QFileInfo(folder).absoluteFilePath());
    QFile data(QDir(folder).filePath(QStringLiteral("run1.csv")));
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    EXPECT_EQ(data.readAll(), w.FDriftCsv);
    // A cancelled dialog writes nothing.
    columntests::AnswerFileDialog(folder, QString());
    // The data now differs from the file, so an unwanted write would show up in the comparison.
    w.FDriftCsv = "changed";
    w.KyrBtn_SaveDriftData->Click();
    // The first readAll left the position at the end of the file, and a second read from there
    // would return nothing.
    data.seek(0);
    EXPECT_NE(data.readAll(), w.FDriftCsv);

    // Save As: the program file names the new parameter file from now on.
    if (!view().FProgramFile)
        view().FProgramFile = std::make_unique<TProgramFile>();
    w.Param.SpotBeam = 42;
    columntests::AnswerFileDialog(folder, QStringLiteral("fine.dpf"));
    w.KyrBtn_ParameterSaveAs->Click();
    const QString file = QDir(folder).filePath(QStringLiteral("fine.dpf"));
    EXPECT_EQ(view().FProgramFile->DriftCorrCond, file);
    EXPECT_EQ(view().Label_DriftData->Caption(), QStringLiteral("fine"));
    // Overwritten in memory, so the 42 expected below can come only from the saved file.
    w.Param.SpotBeam = 1;
    w.LoadParameters(file);
    EXPECT_EQ(w.Param.SpotBeam, 42);
}

TEST_F(DriftWindow, SaveToAFileThatCannotBeWrittenIsReportedAndTheWindowStays)
{
    TFormDriftCorrect& w = drift();
    if (!view().FProgramFile)
        view().FProgramFile = std::make_unique<TProgramFile>();
    // The parameter file's folder is a plain file: nothing can be written there.
    const QString blocker = testenv::writeFile(QStringLiteral("NotAFolder"), QByteArray("x"));
    view().FProgramFile->DriftCorrCond = blocker + QStringLiteral("/kept.dpf");
    // Earlier messages are dropped, so the count of one below belongs to this save.
    testenv::dialogs().clear();
    EXPECT_NO_THROW(w.KyrBtn_ParameterSave->Click());
    ASSERT_EQ(testenv::dialogs().texts().size(), 1);
    EXPECT_FALSE(testenv::dialogs().texts().front().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(view().FProgramFile->DriftCorrCond));
}

TEST_F(DriftWindow, TheDiagnosticButtonsShowTheAnalysisWithoutTouchingTheReference)
{
    TFormDriftCorrect& w = drift();
    runFrom(2);
    ASSERT_TRUE(w.FRefExists);
    // Kept to show at the end of the first trace that the diagnostic buttons left the reference's
    // origin alone.
    const double originX = w.FOriginX;
    w.KyrBtn_GetOrigin->Click();
    ASSERT_EQ(w.FRefPicture.cols, 100);
    w.KyrBtn_GetThreshRange->Click();
    EXPECT_TRUE(w.Label_LowThresh->Caption().startsWith(QStringLiteral("LOW  :"))) << w.Label_LowThresh->Caption().toStdString();
    // A threshold from the middle of the range lets the trace find the mark's ring; 255 further
    // down is the failing case.
    w.SpinEdit_Thresh->setValue(w.FMidThresh);
    w.KyrBtn_EdgeTrace->Click();
    EXPECT_EQ(w.FBinPicture.width(), w.Param.CalcSize);
    const QString centre = w.Label_CenterDisp->Caption();
    ASSERT_TRUE(centre.startsWith(QLatin1Char('('))) << centre.toStdString();
    // The text between the bracket and the colon is the first coordinate: in "(0.12:" the colon is
    // at index 5, so four characters are taken. A failed trace shows "N.G" and is stopped by the
    // assertion above.
    EXPECT_LT(std::abs(centre.mid(1, centre.indexOf(QLatin1Char(':')) - 1).toDouble()), 1.5) << centre.toStdString();
    EXPECT_TRUE(w.Label_OnCount->Caption().startsWith(QStringLiteral("On  :")));
    EXPECT_TRUE(w.FRefExists);
    EXPECT_DOUBLE_EQ(w.FOriginX, originX);
    // Too high a threshold finds no ring.
    w.SpinEdit_Thresh->setValue(255);
    w.KyrBtn_EdgeTrace->Click();
    EXPECT_EQ(w.Label_CenterDisp->Caption(), QStringLiteral("N.G"));
}

} // namespace driftwindowtest
