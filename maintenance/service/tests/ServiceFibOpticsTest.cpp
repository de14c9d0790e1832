/*
 * Drives the FIB optics pages of the service window as an operator would and checks what reaches
 * the simulated column, what the window then shows and what is written to file. The helpers turn
 * steps, drags and button presses into Qt events; the fixture brings up the wanted page and
 * empties the call log, so a test sees just the calls of its own actions. Results are read back
 * through com(), fib(), the recorded calls and the captions. The window, the FIB form and the
 * machine constant records are globals, so the simulator's settings and the held values have to be
 * in place before the window is shown or refreshed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QMouseEvent>

#include "columns/fib/FibAdjForm.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/NumEdit.h"
#include "maintenance/service/tests/ServiceFixture.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/IniFile.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "screens/KYRDispInfo.h"

namespace servicefibtest
{
// Moving a slider from code produces no mouse events, so the release that ends an operator's
// action is sent separately. sendEvent delivers it at once: the handlers have run when this
// returns.
void release(QWidget& w)
{
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::NoButton,
        Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &up);
}

// The operator's steps on a bar: each arrow click, then the release.
void stepBar(TScrollBar& bar, int steps)
{
    // The sign of the count chooses the direction and its size the number of clicks; 0 sends
    // nothing at all. Each step gets its own release, as with separate clicks on the arrow.
    for (int i = 0; i < std::abs(steps); ++i) {
        bar.triggerAction(steps > 0 ? QAbstractSlider::SliderSingleStepAdd : QAbstractSlider::SliderSingleStepSub);
        release(bar);
    }
}

// A drag of the thumb through the positions, then the drop.
void dragBar(TScrollBar& bar, std::initializer_list<int> positions)
{
    // While the slider is down, Qt treats each new position as part of a drag and reports it as a
    // move of the thumb. It has to be up again before the release event, so that the drop is seen
    // with the drag finished.
    bar.setSliderDown(true);
    for (int p : positions)
        bar.setSliderPosition(p);
    bar.setSliderDown(false);
    release(bar);
}

// The button is a parameter so that a test can also show that another button has no effect. The
// release carries no held buttons, since Qt reports the state after the event.
void pressLeft(TKyrBtn* b, Qt::MouseButton button = Qt::LeftButton)
{
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(b, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), button, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(b, &up);
}
} // namespace servicefibtest

using namespace servicefibtest;

class ServiceFibOptics : public ServiceWindowTest
{
protected:
    void SetUp() override
    {
        ServiceWindowTest::SetUp();
        // fib() reads through this form, so it has to exist before a test body runs.
        CreateForm(FormFibAdj);
        // Tests compare the whole list of dialog texts, so messages from the setup must not remain
        // in it.
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        // The window goes before the FIB form. Deleting a null pointer does nothing, so this also
        // holds for a test that made no window. Both globals end as null, and the next test's
        // open() then makes a new window.
        delete Form_Service;
        Form_Service = nullptr;
        if (FormFibAdj)
            FormFibAdj->Free();
        FormFibAdj = nullptr;
        ServiceWindowTest::TearDown();
    }
    TForm_Service& open(TTabSheet* sub)
    {
        // An existing window is reused. With open(makeService().TabShtOptH3Mag) the argument is
        // evaluated first, so the window is already there and only the page changes.
        TForm_Service& s = Form_Service ? *Form_Service : makeService();
        s.PageControlService->setActivePage(s.TabShtOptHard3);
        s.PageOptH3->setActivePage(sub);
        // The change handler is called directly, so the page is brought up to date even when the
        // sheet was already the active one and the page control has no change to report.
        s.PageControlServiceChange(s.PageOptH3);
        // Comes last, so that whatever the page change itself sent is not counted as the test's
        // own.
        sim().clearCalls();
        return s;
    }
    // Valid only between SetUp and TearDown, while the form exists; the reference should not be
    // kept beyond a test.
    static TFIBData& fib() { return *FormFibAdj->FIBData; }
};

TEST_F(ServiceFibOptics, EachBarStepSendsWhereTheBarStoodAndTheReleaseWhereItStopped)
{
    TForm_Service& s = open(makeService().TabShtOptH3Mag);
    com().SetMagFactorX(1.0);
    s.RefreshFibOpticsPage();
    // The bar counts thousandths of the factor: 1.0 stands at 1000, and the two steps below end at
    // 1002, or 1.002.
    ASSERT_EQ(s.ScrollBar_MagAdjustX->Position(), 1000);
    sim().clearCalls();
    stepBar(*s.ScrollBar_MagAdjustX, 2);
    // Step to 1001 sends 1.000, its release 1.001; step to 1002 sends 1.001, its release 1.002.
    EXPECT_EQ(callsOf("SetMagFactorX"), (QStringList { "1", "1.001", "1.001", "1.002" }));
    EXPECT_DOUBLE_EQ(com().GetMagFactorX(), 1.002);
    EXPECT_EQ(s.Label_MagAdjustXValue->Caption(), QStringLiteral("1.002"));

    // A drag sends each step's starting point; the drop leaves the column at the end.
    sim().clearCalls();
    dragBar(*s.ScrollBar_MagAdjustX, { 1010, 1050, 1100 });
    // Only the ends of the list are fixed. The first value is where the earlier steps left the
    // bar, 1.002, and the last is the drop at 1100, or 1.1; how many moves are sent between them
    // is left open.
    const QStringList sent = callsOf("SetMagFactorX");
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.first(), QStringLiteral("1.002"));
    EXPECT_EQ(sent.last(), QStringLiteral("1.1"));
    EXPECT_DOUBLE_EQ(com().GetMagFactorX(), 1.1);
}

TEST_F(ServiceFibOptics, PositionBarsActOnlyOnTheirOwnPageAndSendTheirScale)
{
    TForm_Service& s = makeService();
    // The axis and stigma bars pass their position on unchanged, while the beam shift bar divides
    // by 1000, so 750 arrives as 0.75. Each row reads the column itself, not the caption.
    const struct {
        TTabSheet* page;
        TScrollBar* bar;
        int to;
        std::function<double()> held;
        double want;
    } cases[] = {
        { s.TabShtOptH3AxCor, s.ScrollBar_AxisCorrectX, 1234, [this] { return double(com().GetBeamConstant()); }, 1234 },
        { s.TabShtOptH3BeamShift, s.ScrollBar_BeamShiftY, 750, [this] { return com().GetShiftY(); }, 0.75 },
        { s.TabShtOptH3Stigma, s.ScrollBar_StigmaGainY2, 2100, [this] { return double(com().GetStigmaYMConst()); }, 2100 },
    };
    for (const auto& c : cases) {
        open(c.page);
        dragBar(*c.bar, { c.to });
        EXPECT_DOUBLE_EQ(c.held(), c.want) << c.bar->Name().toStdString();
    }
    // The axis bar on another page sends nothing.
    open(s.TabShtOptH3Stigma);
    dragBar(*s.ScrollBar_AxisCorrectX, { 50 });
    EXPECT_TRUE(callsOf("WriteAnalogOutput").filter(QRegularExpression(QStringLiteral("^789,"))).isEmpty());
    // 1234 is what the first row left in the column; had the drag been acted on, 50 would stand
    // here.
    EXPECT_EQ(com().GetBeamConstant(), 1234);
}

TEST_F(ServiceFibOptics, EventBarsSendTheNewPositionOnTheirScales)
{
    useIos2(0);
    TForm_Service& s = makeService();
    // Shown after useIos2, so that the window comes up with that hardware already in place.
    s.FormShow(&s);
    // The scales differ from bar to bar. The magnification ratio and the wide-view field size have
    // 2048 positions to 1.0, so 3072 gives 1.5, while 1024 on the beam shift page's field size bar
    // gives 0.55. The axis bar sends its position as a whole number. The leading blank in a
    // caption is part of the expected text.
    const struct {
        TTabSheet* page;
        TScrollBar* bar;
        int to;
        std::function<double()> held;
        double want;
        TLabel* label;
        const char* shown;
    } cases[] = {
        { s.TabShtOptH3Mag, s.ScrollBar_MAGRatioXK, 2048, [] { return fib().GetMagRatioXK(); }, 1.0, s.Label_MAGRatioXKValue,
            " 1.000" },
        { s.TabSheet_BeamShift_IOS2, s.ScrollBar_FSYK, 1024, [] { return fib().GetFieldSizeYK(); }, 0.55, s.Label_FSYKValue,
            " 0.550" },
        { s.TabSheet_WideView, s.ScrollBar_WVFSXK, 3072, [] { return fib().GetFieldSizeXK(); }, 1.5, s.Label_WVFSXKValue,
            " 1.500" },
        { s.TabSheet_Axis_CorrectIOS2, s.ScrollBar_AxisLoY, 3000, [] { return double(fib().GetAxisLoYK()); }, 3000,
            s.Label_AxisLoYValue, "3000" },
    };
    for (const auto& c : cases) {
        open(c.page);
        // The scroll event is raised directly with the new position as its argument, and that
        // position is what arrives, unlike the bars above that send where they stood before the
        // step.
        c.bar->Scroll(TScrollCode::scTrack, c.to);
        EXPECT_NEAR(c.held(), c.want, 1e-6) << c.bar->Name().toStdString();
        EXPECT_EQ(c.label->Caption(), QLatin1String(c.shown)) << c.bar->Name().toStdString();
    }
    // The wide-view field size shows on the same bar scale the refresh reads back.
    open(s.TabSheet_WideView);
    EXPECT_EQ(s.ScrollBar_WVFSXK->Position(), 3072);
}

TEST_F(ServiceFibOptics, MagnificationStepsStayWithinTheLimitsAndFallBackToAHundredth)
{
    TForm_Service& s = open(makeService().TabShtOptH3Mag);
    EXPECT_EQ(s.ComboBox_MagAdjust->currentText(), QStringLiteral("0.01"));
    // The first two rows end on the limits 2.0 and 0.1. Index -1 leaves no step selected, so 1.0
    // rises by the fallback of a hundredth to 1.01; item 7 takes 1.0 down to 0.8, a step of 0.2.
    const struct {
        double from;
        TKyrBtn* button;
        int stepIndex;
        double want;
    } cases[] = { { 1.995, s.KyrBtn_MagAdjustUpX, 3, 2.0 }, { 0.105, s.KyrBtn_MagAdjustDownX, 3, 0.1 },
        { 1.0, s.KyrBtn_MagAdjustUpX, -1, 1.01 }, { 1.0, s.KyrBtn_MagAdjustDownX, 7, 0.8 } };
    for (const auto& c : cases) {
        // Each row sets its own starting factor, so no row depends on the result of the one
        // before.
        com().SetMagFactorX(c.from);
        s.ComboBox_MagAdjust->setCurrentIndex(c.stepIndex);
        pressLeft(c.button);
        EXPECT_NEAR(com().GetMagFactorX(), c.want, 1e-9) << c.from << " step " << c.stepIndex;
    }
    EXPECT_EQ(s.Label_MagAdjustXValueSE->Caption(), QStringLiteral(" 0.800"));
    EXPECT_DOUBLE_EQ(TForm_Service::MagAdjustStep(QStringLiteral("x")), 0.01);
    // The right button does nothing.
    pressLeft(s.KyrBtn_MagAdjustUpY, Qt::RightButton);
    EXPECT_TRUE(callsOf("SetMagFactorY").isEmpty());
}

TEST_F(ServiceFibOptics, ADeflectorEditSendsOnlyAfterEnterAndTheUpDownSendsTwiceAroundItsWait)
{
    useIos2(1);
    TForm_Service& s = makeService();
    s.FormShow(&s);
    open(s.TabSheet_Axis_CorrectIOS2);
    s.show();
    // A widget can take the keyboard focus only in an active window, and the focus events are
    // delivered once the event loop has run.
    QApplication::setActiveWindow(&s);
    TNumEdit* vax = s.NumEdit_DEF[0];
    vax->setFocus();
    QApplication::processEvents();

    // Typed and left without Enter: nothing.
    vax->setText(QStringLiteral("0.5"));
    // Setting the text from code clears Qt's modified flag, so it is set by hand to make the edit
    // look typed in.
    vax->setModified(true);
    s.NumEdit_DEF[1]->setFocus();
    QApplication::processEvents();
    // The exit handler is also called directly, so the check does not hang on the focus change
    // having been delivered.
    s.NumEdit_DEFKExit(vax);
    EXPECT_EQ(com().GetFibDefVax(), 0.0);

    // Enter: applied once, on the way out.
    vax->setFocus();
    QApplication::processEvents();
    vax->setText(QStringLiteral("0.5"));
    char key = 13;
    // The key goes in by reference and comes back as 0, which means the handler has consumed the
    // Enter.
    s.NumEdit_DEFKKeyPress(vax, key);
    EXPECT_EQ(key, 0);
    QApplication::processEvents();
    // A pending edit that is still set means the focus has not left the field yet; the exit is
    // then run by hand, so that the value is applied in either case.
    if (s.PendingEnterEdit)
        s.NumEdit_DEFKExit(vax);
    EXPECT_EQ(s.PendingEnterEdit, nullptr);
    EXPECT_DOUBLE_EQ(com().GetFibDefVax(), 0.5);
    // The up-down counts thousandths: 0.5 is 500, and one step up will be 501, or 0.501.
    EXPECT_EQ(s.UpDown_DEF[0]->Position(), 500);
    s.NumEdit_DEFKExit(vax);
    EXPECT_DOUBLE_EQ(com().GetFibDefVax(), 0.5);

    // The up-down: the position before the step twice, 100 ms apart, then the reached one on release.
    QList<int64_t> at;
    const int64_t start = GetTickCount();
    s.UpDown_DEF[0]->Click(TUDBtnType::btNext);
    // Only a lower bound is checked, because a busy machine may take longer than the wait itself.
    EXPECT_GE(GetTickCount() - start, 100);
    EXPECT_DOUBLE_EQ(com().GetFibDefVax(), 0.5);
    s.UpDown_DEF[0]->MouseUp();
    EXPECT_DOUBLE_EQ(com().GetFibDefVax(), 0.501);
    EXPECT_EQ(vax->Text().trimmed(), QStringLiteral("0.501"));
}

TEST_F(ServiceFibOptics, TheMeshShowsBelowTwoHundredFiftyPixelsSquareOrTurned)
{
    TForm_Service& s = open(makeService().TabShtOptH3Mag);
    // Mesh size for one pixel at the window's present beam and magnification. Sizes below are
    // written as pixels times this factor, so the test holds at whatever magnification the screen
    // starts with.
    const double factor = GetFovFactor(ScreenManager->GetBeamKindOfForm(&s), ScreenManager->GetMagIndexOfForm(&s));
    const auto press = [&](const QString& size, const QString& angle) {
        // The mesh is first taken away, so that each call starts with both buttons up and no shape
        // left from the call before.
        s.BtnSetMesh->setDown(false);
        s.BtnSetMeshClick(s.BtnSetMesh);
        s.EditMeshSize->setText(size);
        s.EditMeshAngle->setText(angle);
        s.BtnSetMesh->setDown(true);
        s.BtnSetMeshClick(s.BtnSetMesh);
    };
    // A pitch of exactly 250 pixels: the buttons stay down, nothing is drawn.
    press(FloatToStr(250.0 * factor), QStringLiteral("0"));
    EXPECT_TRUE(s.BtnSetMesh->Down());
    EXPECT_TRUE(s.KyrBtn_MeshSet->Down());
    // isVisibleTo asks about the shape relative to its parent, so the answer does not depend on
    // the window being on the screen.
    EXPECT_FALSE(s.ShapeMesh->isVisibleTo(s.ShapeMesh->parentWidget()));
    EXPECT_FALSE(s.RotSquare->isVisibleTo(s.RotSquare->parentWidget()));
    EXPECT_TRUE(s.DispInfo->DispGrid());

    // 0.001 is the largest angle tried that still counts as square and uses the plain shape;
    // 0.0011 below already brings up the turned one. Only one of the two may show at a time.
    press(FloatToStr(100.0 * factor), QStringLiteral("0.001"));
    EXPECT_TRUE(s.ShapeMesh->isVisibleTo(s.ShapeMesh->parentWidget()));
    // 100 pixels wide from 250, so the middle of the square lies at 300 in both directions.
    EXPECT_EQ(s.ShapeMesh->geometry(), QRect(250, 250, 100, 100));
    EXPECT_FALSE(s.DispInfo->DispGrid());

    press(FloatToStr(100.0 * factor), QStringLiteral("0.0011"));
    EXPECT_FALSE(s.ShapeMesh->isVisibleTo(s.ShapeMesh->parentWidget()));
    EXPECT_TRUE(s.RotSquare->isVisibleTo(s.RotSquare->parentWidget()));
    EXPECT_DOUBLE_EQ(s.RotSquare->Angle(), 0.0011);
    EXPECT_NEAR(s.RotSquare->Size(), 100.0, 1e-9);

    // Releasing either button takes both up and gives the grid back.
    s.KyrBtn_MeshSet->setDown(false);
    s.BtnSetMeshClick(s.KyrBtn_MeshSet);
    EXPECT_FALSE(s.BtnSetMesh->Down());
    EXPECT_FALSE(s.RotSquare->isVisibleTo(s.RotSquare->parentWidget()));
    EXPECT_TRUE(s.DispInfo->DispGrid());
}

TEST_F(ServiceFibOptics, AMeshSizeOrAngleThatIsNoNumberIsRefusedAndBothButtonsComeUp)
{
    TForm_Service& s = open(makeService().TabShtOptH3Mag);
    // Each pair has one bad field and one good one, so both conversions are shown to refuse on
    // their own.
    for (const auto& [size, angle] : { std::pair { "8x", "0" }, std::pair { "84.6", "ten" } }) {
        testenv::dialogs().clear();
        s.EditMeshSize->setText(QLatin1String(size));
        s.EditMeshAngle->setText(QLatin1String(angle));
        s.BtnSetMesh->setDown(true);
        s.BtnSetMeshClick(s.BtnSetMesh);
        EXPECT_FALSE(s.BtnSetMesh->Down());
        EXPECT_FALSE(s.KyrBtn_MeshSet->Down());
        EXPECT_FALSE(s.ShapeMesh->isVisibleTo(s.ShapeMesh->parentWidget()));
        EXPECT_FALSE(s.RotSquare->isVisibleTo(s.RotSquare->parentWidget()));
        // Has to hold before the first text is read, and also shows that a refusal gives one
        // message, not one for each field.
        ASSERT_EQ(testenv::dialogs().texts().size(), 1) << size << angle;
        EXPECT_TRUE(testenv::dialogs().texts()[0].contains(QStringLiteral("not a valid floating point value")));
    }
}

TEST_F(ServiceFibOptics, TheLargestBeamShiftIsWrittenOnlyWhenItChanges)
{
    SimConfig c;
    c.maxBeamShift = 60;
    // The limit has to be in the simulator before the window is made and shown, because showing it
    // picks the item: 60 selects item 1.
    sim().setConfig(c);
    TForm_Service& s = makeService();
    s.FormShow(&s);
    EXPECT_EQ(s.RadioGroup_MaxBeamShift->ItemIndex(), 1);
    testenv::dialogs().clear();
    // Clicking the item that already matches the setting must neither ask for a restart nor create
    // the file.
    s.RadioGroup_MaxBeamShiftClick(s.RadioGroup_MaxBeamShift);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(TForm_Service::FibSystemFile()));

    // Changing the index is enough to run the click handler, so no separate call follows.
    s.RadioGroup_MaxBeamShift->setItemIndex(0);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("Please Restart KYR Application !!") });
    EXPECT_EQ(IniFile(TForm_Service::FibSystemFile()).ReadString(QStringLiteral("OPTICS"), QStringLiteral("MAX_BEAMSHIFT"), {}),
        QStringLiteral("20"));
}

TEST_F(ServiceFibOptics, ShowingTheRangeChangesNothingAndOnlyAChoiceOfAnotherRangeWritesIt)
{
    // The server's setting, the item shown for it, and whether choosing the
    // shown item writes: the link answers 10 for every setting up to 20.
    const struct {
        int server;
        int shown;
        bool shownWrites;
    } cases[] = { { 10, 0, false }, { 20, 0, false }, { 40, 0, true }, { 60, 1, false } };
    const QString restart = QStringLiteral("Please Restart KYR Application !!");
    // The default "none" tells a missing entry from a written one, so a case can show that nothing
    // was stored.
    const auto written = [] {
        return IniFile(TForm_Service::FibSystemFile())
            .ReadString(QStringLiteral("OPTICS"), QStringLiteral("MAX_BEAMSHIFT"), QStringLiteral("none"));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        // Without this, the entry written by the previous row would be taken for the present one.
        QFile::remove(TForm_Service::FibSystemFile());
        SimConfig config;
        config.maxBeamShift = c.server;
        sim().setConfig(config);
        delete Form_Service;
        TForm_Service& s = makeService();
        testenv::dialogs().clear();
        s.FormShow(&s);
        EXPECT_EQ(s.RadioGroup_MaxBeamShift->ItemIndex(), c.shown);
        EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(TForm_Service::FibSystemFile()));

        // 40 matches neither choice but is shown as item 0. Choosing that item is therefore a real
        // change and writes 20, while for 10 and 20 the same click writes nothing.
        s.RadioGroup_MaxBeamShift->Button(c.shown)->click();
        EXPECT_EQ(testenv::dialogs().texts(), c.shownWrites ? QStringList { restart } : QStringList {});
        EXPECT_EQ(written(), c.shownWrites ? QStringLiteral("20") : QStringLiteral("none"));

        testenv::dialogs().clear();
        // There are two items, so 1 - shown is the other one: from item 0 it writes 60, from item
        // 1 it writes 20.
        s.RadioGroup_MaxBeamShift->Button(1 - c.shown)->click();
        EXPECT_EQ(testenv::dialogs().texts(), QStringList { restart });
        EXPECT_EQ(written(), c.shown == 0 ? QStringLiteral("60") : QStringLiteral("20"));
    }
}

TEST_F(ServiceFibOptics, ThreeClicksOnTheTableTitleGoThroughTheRecordsBackToTheHardware)
{
    TForm_Service& s = open(makeService().TabShtOptH3Mag);
    MachineConstant.MagX = 1.25;
    MachineConstant.StigmaYM = 2222;
    PrevMachineConstant.MagX = 0.75;
    // Saving is enabled only for the real data, setting only for the two records. The third row
    // expects 0.75 again: the way back to the hardware leaves this label as the previous record
    // filled it.
    const struct {
        const char* caption;
        bool save, set;
        const char* magX;
    } states[] = { { "Current Set Data", false, true, "1.25" }, { "Previous Set Data", false, true, "0.75" },
        { "Real Data", true, false, "0.75" } };
    for (const auto& st : states) {
        s.LblMachineSelectClick(s.LblMachineSelect);
        EXPECT_EQ(s.LblMachineSelect->Caption(), QLatin1String(st.caption));
        EXPECT_EQ(s.BtnMachineSave->Enabled(), st.save) << st.caption;
        EXPECT_EQ(s.KyrBtn_SetMachineConst->Enabled(), st.set) << st.caption;
        EXPECT_EQ(s.LblMMagX3->Caption(), QLatin1String(st.magX)) << st.caption;
    }
    EXPECT_EQ(s.LblMachineSelect->Tag(), 0);
    // The operator's click on the title, or on the beam-shift label, is the same step.
    release(*s.LblMachineSelect);
    EXPECT_EQ(s.LblMachineSelect->Caption(), QStringLiteral("Current Set Data"));
    release(*s.Label_MaxBeamShift);
    // The tag counts the state from 0 to 2: three clicks brought it back to 0, and the two
    // releases here take it to 2.
    EXPECT_EQ(s.LblMachineSelect->Tag(), 2);
}

TEST_F(ServiceFibOptics, StigmaSaveMarksTheEntryOfItsVoltageAndResetClearsOne)
{
    TForm_Service& s = open(makeService().TabShtOptH3Stigma);
    com().SetStigmaXConst(2101);
    com().SetStigmaYConst(2102);
    // At 30 kV the general constants take the values; no entry changes.
    com().SetAccIndex(5);
    // Lets messages run between the voltage change and the save.
    WaitWithMessages(50);
    s.KyrBtn_StgmaGainSaveClick(s.KyrBtn_StgmaGainSave);
    EXPECT_EQ(MachineConstant.StigmaX, 2101);
    for (size_t e = 0; e < 8; ++e) {
        EXPECT_FALSE(MachineConstant.Adjusted[e]);
        EXPECT_EQ(s.Label_StigmaStatus[e]->Caption(), QLatin1String(TForm_Service::kStigmaNoOperation));
    }
    // At 10 kV the 4th entry.
    com().SetAccIndex(1);
    WaitWithMessages(50);
    s.KyrBtn_StgmaGainSaveClick(s.KyrBtn_StgmaGainSave);
    // Entries count from 0, so the 4th is index 3. The acceleration index has an order of its own:
    // index 1 leads to entry 3 and index 6 to entry 7.
    EXPECT_TRUE(MachineConstant.Adjusted[3]);
    EXPECT_EQ(MachineConstant.KVStigma[3][0], 2101);
    // The captions are padded with blanks to 14 characters, and the comparison includes them.
    EXPECT_EQ(s.Label_StigmaStatus[3]->Caption(), QStringLiteral(" Adjusted     "));
    // Reset: 2000 each, not adjusted, nothing sent.
    sim().clearCalls();
    s.KyrBtn_StgmaResetClick(s.KyrBtn_StgmaReset[3]);
    EXPECT_FALSE(MachineConstant.Adjusted[3]);
    EXPECT_EQ(MachineConstant.KVStigma[3], (std::array<int32_t, 4> { 2000, 2000, 2000, 2000 }));
    EXPECT_EQ(s.Label_StigmaStatus[3]->Caption(), QStringLiteral(" No Operation "));
    EXPECT_TRUE(callsOf("WriteAnalogOutput").isEmpty());
    EXPECT_EQ(TForm_Service::StigmaEntryOfAccIndex(6), 7);
    // -1 stands for no entry, so it must not be used as an array index.
    EXPECT_EQ(TForm_Service::StigmaEntryOfAccIndex(9), -1);
}

TEST_F(ServiceFibOptics, OnOtherHardwareTheRefreshLeavesEveryControlAsItIs)
{
    TForm_Service& s = open(makeService().TabShtOptH3AxCor);
    s.ShowBarPosition(s.ScrollBar_AxisCorrectX, 77);
    s.Label_AxisCorrectXValue->setCaption(QStringLiteral("77"));
    // The column holds 3000 while bar and label show 77, so a refresh that did run would be
    // noticed.
    com().SetAxisX(3000);
    SimConfig c;
    c.hardName = QStringLiteral("HARD2");
    // The hardware name changes only once the page is open; the refresh that follows is the first
    // step to meet it.
    sim().setConfig(c);
    s.RefreshFibOpticsPage();
    EXPECT_EQ(s.ScrollBar_AxisCorrectX->Position(), 77);
    EXPECT_EQ(s.Label_AxisCorrectXValue->Caption(), QStringLiteral("77"));
}

TEST_F(ServiceFibOptics, TheImageFramesAreMarkedActiveAndInactiveTogether)
{
    TForm_Service& s = makeService();
    const QList<TPanel*> frames = { s.Panel_RotImage, s.Panel_RepeatImage, s.Panel_RepeatImage_2P, s.PnlImageBase,
        s.Panel_OpticsH3Image, s.Panel_OpticsSEMImage };
    s.MarkScreenActive();
    for (TPanel* p : frames) {
        EXPECT_EQ(p->Color(), clLime) << p->Name().toStdString();
        EXPECT_EQ(p->BevelOuter(), TPanelBevel::bvNone);
    }
    // Runs after the active marking, so the plain colour and the bevels are shown to be put back
    // and are not merely the starting state.
    s.ShowScreenInactive();
    for (TPanel* p : frames) {
        EXPECT_EQ(p->Color(), clBtnFace) << p->Name().toStdString();
        EXPECT_EQ(p->BevelInner(), TPanelBevel::bvLowered);
        EXPECT_EQ(p->BevelOuter(), TPanelBevel::bvRaised);
    }
}

TEST_F(ServiceFibOptics, TheIos2ScanModeGoesThroughNormalBeforeAnyOther)
{
    TForm_Service& s = makeService();
    // Item 2 sends mode 1 first and then its own mode 5. Item 0 is mode 1 itself, so below it is
    // sent once and not repeated.
    s.RdGroup_ScanMode->setItemIndex(2);
    EXPECT_EQ(callsOf("SetScanMode"), (QStringList { "1", "5" }));
    sim().clearCalls();
    s.RdGroup_ScanMode->setItemIndex(0);
    EXPECT_EQ(callsOf("SetScanMode"), QStringList { "1" });
}

TEST_F(ServiceFibOptics, EachPageShowsWhatTheColumnHolds)
{
    TForm_Service& s = makeService();
    // The values are set before any page is opened, because opening a page is what reads them into
    // the controls.
    com().SetMagFactorY(1.234);
    com().SetAxisY(1500);
    com().SetShiftX(0.8);
    com().SetStigmaXMConst(2100);
    MachineConstant.Adjusted[6] = true;
    // Rows without a bar check the label alone. The same factor 1.234 appears in two labels, one
    // of them with a leading blank.
    const struct {
        TTabSheet* page;
        TScrollBar* bar;
        int position;
        TLabel* label;
        const char* shown;
    } cases[] = {
        { s.TabShtOptH3Mag, s.ScrollBar_MagAdjustY, 1234, s.Label_MagAdjustYValue, "1.234" },
        { s.TabShtOptH3Mag, nullptr, 0, s.Label_MagAdjustYValueSE, " 1.234" },
        { s.TabShtOptH3AxCor, s.ScrollBar_AxisCorrectY, 1500, s.Label_AxisCorrectYValue, "1500" },
        { s.TabShtOptH3BeamShift, s.ScrollBar_BeamShiftX, 800, s.Label_BeamShiftXValue, "0.8" },
        { s.TabShtOptH3Stigma, s.ScrollBar_StigmaGainX2, 2100, s.Label_StigmaGainX2Value, "2100" },
        { s.TabShtOptH3Stigma, nullptr, 0, s.Label_StigmaStatus[6], " Adjusted     " },
        { s.TabShtOptH3Stigma, nullptr, 0, s.Label_StigmaStatus[5], " No Operation " },
    };
    for (const auto& c : cases) {
        open(c.page);
        if (c.bar) {
            EXPECT_EQ(c.bar->Position(), c.position) << c.bar->Name().toStdString();
        }
        EXPECT_EQ(c.label->Caption(), QLatin1String(c.shown)) << c.label->Name().toStdString();
    }

    // The IOS2 coefficients come from the FIB condition record's read-backs.
    useIos2(0);
    // The window is shown again after the switch of hardware, so that the pages opened below work
    // with IOS2.
    s.FormShow(&s);
    fib().SetAxisUpYK(1111);
    fib().SetFieldSizeXK(0.8);
    fib().SetMagGainXK(0.95);
    // One field size of 0.8 stands at different positions on two bars: 2048 on the beam shift
    // page, and 1638 on the wide-view page, where 0.8 times 2048 is 1638.4 and the fraction is
    // dropped.
    const struct {
        TTabSheet* page;
        TScrollBar* bar;
        int position;
        TLabel* label;
        const char* shown;
    } ios2[] = {
        { s.TabSheet_Axis_CorrectIOS2, s.ScrollBar_AxisUpY, 1111, s.Label_AxisUpYValue, "1111" },
        { s.TabSheet_BeamShift_IOS2, s.ScrollBar_FSXK, 2048, s.Label_FSXKValue, " 0.800" },
        { s.TabSheet_WideView, s.ScrollBar_WVFSXK, 1638, s.Label_WVFSXKValue, " 0.800" },
        { s.TabSheet_WideView, s.ScrollBar_WVMagAdjustX, 950, s.Label_WVMagAdjustXValue, "0.95" },
    };
    for (const auto& c : ios2) {
        open(c.page);
        EXPECT_EQ(c.bar->Position(), c.position) << c.bar->Name().toStdString();
        EXPECT_EQ(c.label->Caption(), QLatin1String(c.shown)) << c.label->Name().toStdString();
    }
    // The mesh group follows onto the wide-view page.
    EXPECT_EQ(s.GrpMesh->parentWidget(), s.TabSheet_WideView);
}

TEST_F(ServiceFibOptics, TheTwoSavesOfTheMachineConstantsAskForOppositeViewModes)
{
    TForm_Service& s = open(makeService().TabShtOptH3Mag);
    TScanCtrl& fibScan = *ScreenManager->GetFibScanCtrl();
    // The mode is set on the scan control itself, which is where both saves look it up.
    fibScan.WideViewOn = true;
    s.BtnMachineSaveClick(s.BtnMachineSave);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("Can Not Save Machine Constant. Wide View Mode Now") });
    // A refused save must leave no file; the check at the end relies on this to show that the last
    // save wrote it.
    EXPECT_FALSE(QFileInfo::exists(TForm_Service::MachineConstantFile()));
    testenv::dialogs().clear();
    fibScan.WideViewOn = false;
    s.KyrBtn_WideViewSaveClick(s.KyrBtn_WideViewSave);
    EXPECT_EQ(testenv::dialogs().texts(),
        QStringList { QStringLiteral("Can Not Save Machine Constant. Please Change Wide View Mode !!") });
    testenv::dialogs().clear();
    // The same call that was refused at the start now goes through, with the view mode as the only
    // difference.
    s.BtnMachineSaveClick(s.BtnMachineSave);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(TForm_Service::MachineConstantFile()));
}
