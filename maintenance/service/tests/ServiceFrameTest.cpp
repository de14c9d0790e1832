/*
 * Exercises the service window as a whole: its place on the screen, the tabs and pages it shows
 * for the installed options and the ion optics, its monitor timer, and the live image with its
 * drag line and markers. The fixture makes the option store and then the window, and the tests
 * call handlers such as FormShow or TimerMonitorTimer directly instead of waiting for events.
 * State is set through the options, the link or the simulated instrument, and the outcome is read
 * from the controls or the recorded calls. A change of option or optics reaches the pages only
 * with another FormShow.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "foundation/config/InstalledOptions.h"
#include "foundation/config/Option.h"
#include "maintenance/service/tests/ServiceFixture.h"
#include "maintenance/service/tests/WindowLockCheck.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/PageControl.h"
#include "screens/KYRDragLine.h"
#include "screens/ScreenCtrl.h"
#include "shell/strips/AppSelect.h"
#include "stage/StageRotInputDlg.h"

class ServiceFrame : public ServiceWindowTest
{
protected:
    void SetUp() override
    {
        ServiceWindowTest::SetUp();
        // The store comes before the window, so that whatever window creation reads of the options
        // comes from this one.
        KyrOption = new TOption(home);
        makeService();
    }
    void TearDown() override
    {
        // The base TearDown deletes the window, so the window is destroyed while KyrOption is
        // already null.
        delete KyrOption;
        KyrOption = nullptr;
        ServiceWindowTest::TearDown();
    }
    void choose(TTabSheet* tab, TTabSheet* sub = nullptr)
    {
        // The inner page is set before the outer one, and the handler runs once at the end, so it
        // finds both in their final state.
        if (sub)
            sub->PageControl()->setActivePage(sub);
        tab->PageControl()->setActivePage(tab);
        Form_Service->PageControlServiceChange(tab->PageControl());
    }
    static void setOptions(std::initializer_list<std::pair<const char*, bool>> options)
    {
        for (const auto& [name, on] : options)
            KyrOption->SetOption(QString::fromLatin1(name), on);
    }
};

TEST_F(ServiceFrame, TheWindowSitsAtTheTopLeftAt1024SquareAndALockedMoveIsUndone)
{
    windowlockcheck::ExpectLockedAtTopLeft(*Form_Service);
}

TEST_F(ServiceFrame, TheSemTabShowsByTheInstalledColumnOptions)
{
    TForm_Service& s = *Form_Service;
    // ASEM wins over JSEM when both are installed (first row). In the last row the tab is hidden,
    // yet both page groups stay visible: without "Monitoring SEM" the pages are left as they were,
    // though ASEM is on and would otherwise hide the JSEM page.
    const struct {
        bool monitoring, asem, jsem;
        bool tab, jPages, aPages;
    } cases[] = { { true, true, true, true, false, true }, { true, false, true, true, true, false },
        { true, false, false, false, false, false }, { false, true, true, false, true, true } };
    for (const auto& c : cases) {
        setOptions({ { "Monitoring SEM", c.monitoring }, { "ASEM", c.asem }, { "JSEM", c.jsem } });
        // Puts the pages back to visible in each round. Otherwise the pages hidden in the third
        // row would still be hidden in the fourth, which expects them untouched.
        for (TTabSheet* t : { s.TabSheet_OptSEMAxis, s.TabSheet_OpticsSEMAFC, s.TabSheet_OptSEMInitial,
                 s.TabSheet_OptASEM_MC, s.TabSheet_OptASEM_AFC })
            t->setTabVisible(true);
        s.FormShow(&s);
        EXPECT_EQ(s.TabSheetOpticsSEM->TabVisible(), c.tab) << c.monitoring << c.asem << c.jsem;
        EXPECT_EQ(s.TabSheet_OptSEMInitial->TabVisible(), c.jPages) << c.monitoring << c.asem << c.jsem;
        EXPECT_EQ(s.TabSheet_OptASEM_MC->TabVisible(), c.aPages) << c.monitoring << c.asem << c.jsem;
    }
}

TEST_F(ServiceFrame, TheFibPagesFollowTheIonOpticsSystem)
{
    TForm_Service& s = *Form_Service;
    s.FormShow(&s);
    EXPECT_FALSE(s.TabSheet_Axis_CorrectIOS2->TabVisible());
    EXPECT_TRUE(s.TabShtOptH3AxCor->TabVisible());
    EXPECT_EQ(s.LblMAxisX1->Caption(), QStringLiteral("Axis X "));
    EXPECT_EQ(s.Label_MaxBeamShift->parentWidget(), s.TabShtOptH3BeamShift);
    // The same window is used again: FormShow must undo the choice of the first show as well as
    // make the new one.
    useIos2(1);
    s.FormShow(&s);
    EXPECT_TRUE(s.TabSheet_BeamShift_IOS2->TabVisible());
    EXPECT_FALSE(s.TabShtOptH3BeamShift->TabVisible());
    EXPECT_EQ(s.LblMAxisY1->Caption(), QStringLiteral("Up YK"));
    EXPECT_EQ(s.ScrollBar_MagAdjustX->Min(), 700);
    EXPECT_TRUE(s.GroupBox_DEF->Visible());
    EXPECT_FALSE(s.GroupBox_MagAdjust->Visible());
    // There is one label for both optics systems. It is moved to the beam shift page in use, so
    // its parent tells which page owns it now.
    EXPECT_EQ(s.Label_MaxBeamShift->parentWidget(), s.TabSheet_BeamShift_IOS2);
}

TEST_F(ServiceFrame, OnlyExactlySixtyChoosesTheSixtyMicronShift)
{
    // The comparison is with exactly 60.0, so a value just beside it, on either side, falls back
    // to item 0.
    EXPECT_EQ(TForm_Service::MaxBeamShiftItem(59.9), 0);
    EXPECT_EQ(TForm_Service::MaxBeamShiftItem(60.0), 1);
    EXPECT_EQ(TForm_Service::MaxBeamShiftItem(60.1), 0);
    // Item 0 does not fix the caption: 59.9 gives item 0 with 30 um, while the window shown below
    // has item 0 with 5 um.
    EXPECT_EQ(TForm_Service::MaxBeamShiftCaption(59.9), QStringLiteral("Max BeamShift = +- 30 um"));
    Form_Service->FormShow(Form_Service);
    EXPECT_EQ(Form_Service->RadioGroup_MaxBeamShift->ItemIndex(), 0);
    EXPECT_EQ(Form_Service->Label_MaxBeamShift->Caption(), QStringLiteral("Max BeamShift = +-  5 um"));
}

TEST_F(ServiceFrame, AccelerationCaptionsLookAtTheLowSevenBits)
{
    // The eighth bit is ignored: 133 is 128 + 5 and reads as index 5 (30KV), 134 is 128 + 6 and
    // reads as index 6 (1KV).
    const std::pair<int, const char*> cases[] = { { 0, "ACC 5KV " }, { 4, "ACC 25KV " }, { 5, "ACC 30KV " },
        { 6, "ACC 1KV " }, { 8, "ACC 3KV " }, { 9, "ACC 30KV " }, { 133, "ACC 30KV " }, { 134, "ACC 1KV " } };
    for (const auto& [index, text] : cases)
        EXPECT_EQ(TForm_Service::AccIndexCaption(index), QLatin1String(text)) << index;
}

TEST_F(ServiceFrame, AwayFromTheServiceApplicationTheMonitorRefreshesOnceAndThenStops)
{
    TForm_Service& s = *Form_Service;
    s.FormShow(&s);
    ASSERT_TRUE(s.TimerMonitor->enabled());
    Form_KyrMain->AppIndex = appsel::kService;
    s.TimerMonitorTimer();
    EXPECT_TRUE(s.TimerMonitor->enabled());
    // Set after the last tick in the service application, so the new values can reach the grid
    // only by the one refresh made after leaving it.
    sim().setAxisPosition(0, 12345.0);
    sim().setAxisSignals(3, true, false);
    Form_KyrMain->AppIndex = 0;
    s.TimerMonitorTimer();
    EXPECT_FALSE(s.TimerMonitor->enabled());
    // Grid rows are the axis number plus one: axis 0 is row 1, and axis 3 with its two signals is
    // row 4. The position 12345 is shown divided by 1000.
    EXPECT_EQ(s.GridStgAdrs->Cells(1, 1), QStringLiteral(" 12.345mm"));
    EXPECT_EQ(s.GridStgAdrs->Cells(1, 4).right(3), QStringLiteral("deg"));
    EXPECT_EQ(s.GridStgAdrs->Cells(2, 4), QStringLiteral("ON"));
    EXPECT_EQ(s.GridStgAdrs->Cells(3, 4), QStringLiteral("OFF"));
    // Once stopped, the timer does not need a new FormShow; activating the window starts it again.
    s.FormActivate(&s);
    EXPECT_TRUE(s.TimerMonitor->enabled());
}

TEST_F(ServiceFrame, PowerButtonsFollowTheReadBacksWithoutRunningTheirHandlers)
{
    TForm_Service& s = *Form_Service;
    choose(s.TabPower);
    int clicks = 0;
    // The real handlers are replaced by a counter, so a refresh that pressed a button instead of
    // just setting its state would show up as a click.
    for (TSpeedButton* b : s.PowerOnButtons)
        b->OnClick = [&clicks](QObject*) { ++clicks; };
    com().IonGunPowerOn();
    TSpeedButton* ionGun = s.PowerOnButtons[0];
    TSpeedButton* cl = s.PowerOnButtons[2];
    // CL is not powered, so down and disabled are both wrong here on purpose; the tick has to
    // correct each of them.
    cl->setDown(true);
    cl->setEnabled(false);
    s.TimerMonitorTimer();
    EXPECT_TRUE(ionGun->Down());
    EXPECT_FALSE(cl->Down());
    EXPECT_TRUE(cl->Enabled());
    EXPECT_EQ(clicks, 0);
    com().IonGunPowerOff();
    s.TimerMonitorTimer();
    EXPECT_FALSE(ionGun->Down());
}

TEST_F(ServiceFrame, TheLiveImageFollowsThePageAndStaysPutOnPagesWithoutImage)
{
    TForm_Service& s = *Form_Service;
    EXPECT_EQ(s.PnlImageBaseI->parentWidget(), s.PnlImageBase);
    choose(s.TabShtOptHard3);
    EXPECT_EQ(s.PnlImageBaseI->parentWidget(), s.Panel_OpticsH3Image);
    // The orientation page has no image panel of its own, so the image keeps its parent from the
    // page before.
    choose(s.TabSheetStage, s.TabSheetOrientPara);
    EXPECT_EQ(s.PnlImageBaseI->parentWidget(), s.Panel_OpticsH3Image);
    choose(s.TabPower);
    EXPECT_EQ(s.PnlImageBaseI->parentWidget(), s.Panel_OpticsH3Image);
    // Beam shift and centering start at values the repeat page must change; without this the
    // checks below could pass with nothing done.
    com().SetBeamShiftX(3.0);
    s.DragLine->CenteringType = TCenteringType::ctBeamOnly;
    sim().clearCalls();
    choose(s.TabSheetStage, s.TabSheet_StagrRepeat);
    EXPECT_EQ(s.PnlImageBaseI->parentWidget(), s.Panel_RepeatImage);
    EXPECT_EQ(s.DragLine->CenteringType, TCenteringType::ctStageOnly);
    // If the page change made no such call, the default "none" yields "n" and the check fails.
    EXPECT_EQ(callsOf("SetBeamShiftX").value(0, QStringLiteral("none")).left(1), QStringLiteral("0"));
}

TEST_F(ServiceFrame, ADragOfFivePixelsDoesNothingAndOfSixActs)
{
    TForm_Service& s = *Form_Service;
    StageRotInputDlg = new TStageRotInputDlg();
    StageRotInputDlg->DoCreate();
    QList<float> proposed;
    // Records the angle offered and answers Cancel, so no rotation is accepted. The handler holds
    // references to locals of this test and must be removed before they go.
    testenv::dialogs().onModal = [&](QWidget* w) {
        if (w == StageRotInputDlg)
            proposed << StageRotInputDlg->RotationValue;
        return mrCancel;
    };
    TKYRDragLine* line = s.DragLine;
    line->SetActionStyle(TActionStyle::maDrag);
    ScreenManager->SetMouseActionOfForm(&s, 1);
    // One direction beyond five pixels is enough, whatever its sign: (6, 3) and (3, -6) act, (5,
    // 5) does not although its diagonal is about 7 pixels.
    const struct {
        int dx, dy;
        bool acts;
    } cases[] = { { 5, 5, false }, { -5, 4, false }, { 6, 3, true }, { 3, -6, true } };
    for (const auto& c : cases) {
        const qsizetype before = proposed.size();
        line->MouseDown(Qt::LeftButton, {}, 250, 250);
        // dy counts upwards while widget coordinates grow downwards, hence the minus sign.
        line->MouseMove({}, 250 + c.dx, 250 - c.dy);
        line->MouseUp(Qt::LeftButton, {}, 250 + c.dx, 250 - c.dy);
        EXPECT_EQ(proposed.size() > before, c.acts) << c.dx << "," << c.dy;
        if (c.acts && !proposed.isEmpty()) {
            EXPECT_FLOAT_EQ(proposed.last(), static_cast<float>(line->Angle));
        }
    }
    // The right button never acts.
    line->MouseDown(Qt::RightButton, {}, 250, 250);
    line->MouseMove({}, 280, 200);
    line->MouseUp(Qt::RightButton, {}, 280, 200);
    // Two proposals come from the two acting left drags; the right drag of 30 by 50 pixels adds
    // none.
    EXPECT_EQ(proposed.size(), 2);
    testenv::dialogs().onModal = nullptr;
    delete StageRotInputDlg;
    StageRotInputDlg = nullptr;
}

TEST_F(ServiceFrame, TheRotatedSquareTurnsItsCornersAndCentresOnTheImage)
{
    TRotationSquare* q = Form_Service->RotSquare;
    EXPECT_FALSE(q->isVisibleTo(q->parentWidget()));
    EXPECT_EQ(q->Pen.color(), QColor(0x00, 0xFF, 0xFF));
    q->SetAngle(30.0);
    const std::array<QPoint, 4> corners = q->Corners();
    // These are the corners of a square of side 50 about (50, 50). The first, (-25, -25) from the
    // centre, turns by 30 degrees to about (-9.15, -34.15), which rounds to (41, 16).
    EXPECT_EQ(corners, (std::array<QPoint, 4> { QPoint(41, 16), QPoint(84, 41), QPoint(59, 84), QPoint(16, 59) }));
    q->SetSize(60.0);
    // The widget is twice the side, 120 for 60, which leaves room for the corners at any angle,
    // and 190 + 60 keeps its centre at (250, 250).
    EXPECT_EQ(q->geometry(), QRect(190, 190, 120, 120));
}

TEST_F(ServiceFrame, TheImageFrameIsLimeWhileItsScreenIsActive)
{
    TForm_Service& s = *Form_Service;
    s.ShowScreenActive();
    EXPECT_EQ(s.PnlImageBaseI->Color(), clLime);
    // Registered with the screen manager, it goes back to the button face
    // whenever the screens are marked again.
    ScreenManager->RefreshAppWindows();
    EXPECT_EQ(s.PnlImageBaseI->Color(), clBtnFace);
}

TEST_F(ServiceFrame, AnAltClickOnTheServiceButtonShowsTheOptionPageAndAPlainOneHidesIt)
{
    TForm_Service& s = *Form_Service;
    // The tab starts hidden, so the next check can only succeed through the Alt-click.
    EXPECT_FALSE(s.TabSheetOption->TabVisible());
    appsel::ServiceMouseUp(TMouseButton::mbLeft, Qt::AltModifier, nullptr);
    EXPECT_TRUE(s.TabSheetOption->TabVisible());
    appsel::ServiceMouseUp(TMouseButton::mbLeft, Qt::NoModifier, nullptr);
    EXPECT_FALSE(s.TabSheetOption->TabVisible());
}
