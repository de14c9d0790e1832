/*
 * Finds the stage height at which a feature stays in place under tilt, from marks the operator
 * sets on that feature at two or three tilt angles. START tilts to the first angle, a 200 ms timer
 * records the drag line's start point as the mark of the current step, and NEXT tilts to the
 * following angle. State ties these together: 0 is idle, 1 to 3 are the steps being marked, 4 is a
 * height error or coarse result, and 6 is the drive to the computed height. After the third mark
 * both calculations run on the same marks, and the selected one stores its result through the
 * instrument link. The Coarse page stops after two marks and offers a height correction instead.
 */
#include "foundation/config/InstalledOptions.h"
#include "foundation/link/InstrumentLink.h"
#include "stage/StageEuCalc.h"

#include <cfenv>
#include <cmath>
#include <numbers>

#include "columns/sem/JSEMData.h"
#include "columns/asem/ZSEMData.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/ProcessView.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/KYRDragLine.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/semcond/SemColumns.h"
#include "stage/StageSearch.h"

TFormEuCalc* FormEuCalc = nullptr;

namespace
{
// Mouse action number that the active image form is held in while this window is polling for
// marks.
constexpr uint8_t kMarkMode = 7;
// In thousandths of a millimetre, like the Z axis, so a correction beyond 0.4 mm ends the fine run
// after the second mark.
constexpr float kLargestZError = 400.0f;
// Also in thousandths of a millimetre: Z counts as arrived within 0.01 mm of the target.
constexpr double kEucentricReached = 10.0;
constexpr const char* kStageSection = "STAGE";
constexpr const char* kSlideKey = "DEG30_SLIDE_VALUE";
constexpr const char* kUnknownStep = "X : xxxx.x  Y : xxxx.x";

double rad(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

// Without KyrSysInfo the file is looked for in the Data folder under the program root. Loading and
// saving both come through here, so they agree on the path.
QString initFile()
{
    const QString home = KyrSysInfo ? KyrSysInfo->GetHomePath() : JoinPath(KyrRoot(), QStringLiteral("Data"));
    return JoinPath(home, QStringLiteral("KYRInitData.INI"));
}

// Angle in degrees that is subtracted from the stage tilts for electron beam marks. Without a
// BeamCtrl it is 55, which turns tilts of 0 and 15 into -55 and -40.
double semTiltOffset()
{
    return ScreenManager && ScreenManager->BeamCtrl ? ScreenManager->BeamCtrl->ColumnAngle : 55.0;
}

TGroupBox* makeGroup(QWidget* parent, const char* name, const char* caption, QRect bounds)
{
    auto* g = new TGroupBox(QString::fromLatin1(caption), parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setGeometry(bounds);
    return g;
}

TLabel* makeLabel(QWidget* parent, const char* name, const char* caption, int x, int y)
{
    auto* l = new TLabel(QString::fromLatin1(caption), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->move(x, y);
    return l;
}

TKyrBtn* makeButton(QWidget* parent, const char* name, const char* caption, QRect bounds)
{
    auto* b = new TKyrBtn(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setCaption(QString::fromLatin1(caption));
    b->setGeometry(bounds);
    return b;
}
} // namespace

TFormEuCalc::TFormEuCalc(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormEuCalc"));
    setWindowTitle(QStringLiteral("Eucentric Calculation"));
    setNoBorderIcons();
    resize(300, 560);
    PageControl_EUCalc = new TPageControl(this);
    PageControl_EUCalc->setObjectName(QStringLiteral("PageControl_EUCalc"));
    PageControl_EUCalc->setGeometry(0, 0, 300, 536);
    TabSheet_EuFine = new TTabSheet(PageControl_EUCalc, QStringLiteral("Fine"));
    TabSheet_EuFine->setObjectName(QStringLiteral("TabSheet_EuFine"));
    TabSheet_EuCoarse = new TTabSheet(PageControl_EUCalc, QStringLiteral("Coarse"));
    TabSheet_EuCoarse->setObjectName(QStringLiteral("TabSheet_EuCoarse"));
    StatusBarCalc = new TStatusBar(this);
    StatusBarCalc->setObjectName(QStringLiteral("StatusBarCalc"));
    StatusBarCalc->setGeometry(0, 538, 300, 22);

    GroupBoxFine = makeGroup(TabSheet_EuFine, "GroupBoxFine", "Eucentric  Calculation", QRect(4, 4, 286, 496));
    GroupBoxCoarse = makeGroup(TabSheet_EuCoarse, "GroupBoxCoarse", "Coarse Adjust Z-Height", QRect(4, 4, 286, 496));

    BtnEUStart = makeButton(GroupBoxFine, "BtnEUStart", "START", QRect(10, 20, 84, 30));
    // The group index together with AllowAllUp makes START latch. Its Down state is what the rest
    // of the class reads as "a run is active".
    BtnEUStart->setGroupIndex(1);
    BtnEUStart->setAllowAllUp(true);
    BtnEUStart->OnClick = [this](QObject* s) { BtnEUStartClick(s); };
    BtnEUNext = makeButton(GroupBoxFine, "BtnEUNext", "NEXT", QRect(100, 20, 84, 30));
    BtnEUNext->setEnabled(false);
    BtnEUNext->OnClick = [this](QObject* s) { BtnEUNextClick(s); };
    BtnEUGo = makeButton(GroupBoxFine, "BtnEUGo", "Go To Eucentric Z", QRect(10, 460, 180, 30));
    BtnEUGo->OnClick = [this](QObject* s) { BtnEUGoClick(s); };
    RadioGroup_NewMethod = new TRadioGroup(GroupBoxFine);
    RadioGroup_NewMethod->setObjectName(QStringLiteral("RadioGroup_NewMethod"));
    RadioGroup_NewMethod->setItems({ QStringLiteral("OLD"), QStringLiteral("NEW") });
    RadioGroup_NewMethod->setGeometry(190, 14, 90, 60);
    RadioGroup_NewMethod->setItemIndex(1);
    MemoEU = new TMemo(GroupBoxFine);
    MemoEU->setObjectName(QStringLiteral("MemoEU"));
    MemoEU->setReadOnly(true);
    MemoEU->setGeometry(10, 80, 266, 70);
    static constexpr std::array<const char*, 3> stepNames { "GroupBoxStep1", "GroupBoxStep2", "GroupBoxStep3" };
    static constexpr std::array<const char*, 3> stepCaptions { "Step1 Position", "Step2 Position", "Step3 Position" };
    static constexpr std::array<const char*, 3> stepLabels { "LblEUStep1", "LblEUStep2", "LblEUStep3" };
    std::array<TLabel*, 3> labels {};
    for (int i = 0; i < 3; ++i) {
        // The three step boxes are stacked 52 pixels apart, at y = 156, 208 and 260.
        StepGroups[i] = makeGroup(GroupBoxFine, stepNames[i], stepCaptions[i], QRect(10, 156 + i * 52, 266, 48));
        labels[i] = makeLabel(StepGroups[i], stepLabels[i], kUnknownStep, 12, 20);
    }
    LblEUStep1 = labels[0];
    LblEUStep2 = labels[1];
    LblEUStep3 = labels[2];
    GroupBoxEuPosition = makeGroup(GroupBoxFine, "GroupBoxEuPosition", "Eucentric Position", QRect(10, 378, 266, 76));
    LblZ = makeLabel(GroupBoxEuPosition, "LblZ", "Z :  ", 12, 20);
    LblOffset = makeLabel(GroupBoxEuPosition, "LblOffset", "Beam  Offset  :  ", 12, 46);
    LblZ2 = makeLabel(GroupBoxEuPosition, "LblZ2", "       0.00", 120, 20);
    LblOffset2 = makeLabel(GroupBoxEuPosition, "LblOffset2", "       0.00", 120, 46);
    RdGroup_SelectTilt = new TRadioGroup(GroupBoxFine);
    RdGroup_SelectTilt->setObjectName(QStringLiteral("RdGroup_SelectTilt"));
    RdGroup_SelectTilt->setItems({ QStringLiteral("  0/15/30"), QStringLiteral("10/25/40"), QStringLiteral("  0/30/60") });
    RdGroup_SelectTilt->setGeometry(196, 456, 84, 40);
    RdGroup_SelectTilt->setItemIndex(0);
    RdGroup_SelectTilt->OnClick = [this](QObject* s) { RdGroup_SelectTiltClick(s); };
    // Both radio groups share one handler, which derives the angles again from the tilt selection
    // and leaves the method choice to be read when the results are computed.
    RadioGroup_NewMethod->OnClick = [this](QObject* s) { RdGroup_SelectTiltClick(s); };

    BtnFast = makeButton(GroupBoxCoarse, "BtnFast", "Fast", QRect(190, 20, 84, 26));
    BtnFast->setGroupIndex(1);
    BtnFast->setDown(true);
    BtnSlow = makeButton(GroupBoxCoarse, "BtnSlow", "Slow", QRect(190, 50, 84, 26));
    BtnSlow->setGroupIndex(1);
    for (TKyrBtn* b : { BtnFast, BtnSlow })
        b->OnClick = [this](QObject* s) { BtnFastSlowClick(s); };
    LabelZ = makeLabel(GroupBoxCoarse, "LabelZ", "Z(mm)", 12, 400);
    LabelZ1 = makeLabel(GroupBoxCoarse, "LabelZ1", "*******", 70, 400);
    auto* groupZ = makeGroup(GroupBoxCoarse, "GroupBoxZ", "Z", QRect(12, 420, 100, 70));
    BtnIncZ = makeButton(groupZ, "BtnIncZ", "Up", QRect(6, 20, 40, 40));
    BtnDecZ = makeButton(groupZ, "BtnDecZ", "Dn", QRect(52, 20, 40, 40));
    auto* groupT = makeGroup(GroupBoxCoarse, "GroupBoxT", "T", QRect(120, 420, 100, 70));
    BtnDecT = makeButton(groupT, "BtnDecT", "-", QRect(6, 20, 40, 40));
    BtnIncT = makeButton(groupT, "BtnIncT", "+", QRect(52, 20, 40, 40));
    for (TKyrBtn* b : { BtnIncZ, BtnDecZ, BtnDecT, BtnIncT }) {
        // Jogging lasts as long as the button is held, so it hangs on mouse down and mouse up and
        // not on a click.
        b->OnMouseDown = [this](QObject* s, TMouseButton, Qt::KeyboardModifiers, int, int) { JogGo(s); };
        b->OnMouseUp = [this](QObject* s, TMouseButton, Qt::KeyboardModifiers, int, int) { JogStop(s); };
    }
    // The page has already changed when this runs, so a refusal has to put the old one back.
    // activePage_ still holds the last accepted page because PageControl_EUCalcChange alone
    // updates it after creation.
    PageControl_EUCalc->OnChange = [this](QObject* s) {
        bool allow = true;
        PageControl_EUCalcChanging(s, allow);
        if (!allow) {
            PageControl_EUCalc->setActivePage(activePage_);
            return;
        }
        PageControl_EUCalcChange(s);
    };

    TimerStg = new TTimer(this);
    TimerStg->setInterval(200);
    TimerStg->setEnabled(false);
    TimerStg->OnTimer = [this] { TimerStgTimer(); };
}

TKyrCom* TFormEuCalc::link()
{
    return KyrCom;
}

// Level 3 unlocks the tilt and method choices and the detailed results. Without KyrSysInfo the
// level is 0, so these stay hidden.
uint8_t TFormEuCalc::userLevel()
{
    return KyrSysInfo ? KyrSysInfo->UserLevel : 0;
}

bool TFormEuCalc::monitoringSem()
{
    return MainHasOption("Monitoring SEM");
}

bool TFormEuCalc::oldSelected() const
{
    return RadioGroup_NewMethod->ItemIndex() == 0;
}

// Gives 0 to 3 for the cases told apart in this class: 0 and 2 measure along X, 1 and 3 along Y.
// Without a link it is 0.
int TFormEuCalc::tiltDirection() const
{
    TKyrCom* com = link();
    return com ? com->GetTiltDirec() : 0;
}

// Turns a computed height difference into the direction of the Z axis: -1 for tilt directions 1
// and 2, +1 for 0 and 3. ComputeDeltaZ applies the same rule in its own form, so the two must be
// changed together.
double TFormEuCalc::sign() const
{
    const int d = tiltDirection();
    return d == 1 || d == 2 ? -1.0 : 1.0;
}

// Picks the mark coordinate in which the feature wanders when the stage tilts: X for directions 0
// and 2, Y for the others.
void TFormEuCalc::axisMarks(double& m1, double& m2, double& m3) const
{
    const bool useX = tiltDirection() == 0 || tiltDirection() == 2;
    m1 = useX ? Marks[0].MarkX : Marks[0].MarkY;
    m2 = useX ? Marks[1].MarkX : Marks[1].MarkY;
    m3 = useX ? Marks[2].MarkX : Marks[2].MarkY;
}

// Axes are numbered 0 X, 1 Y, 2 Z and 3 T, and positions are in thousandths of a millimetre or
// degree, so a tilt of 15 degrees is passed as 15000. Without a link the call does nothing.
// Exceptions from the link pass through, so callers catch them.
void TFormEuCalc::moveAxis(int axis, double position)
{
    if (TKyrCom* com = link())
        com->MoveStageAxis(axis, static_cast<float>(position));
}

void TFormEuCalc::FormCreate(QObject*)
{
    setStayOnTop(true);
    move(1278 - width(), 1022 - height());
    State = 0;
    // -1 matches no State, so the first tick is not taken for a repeat of an earlier one.
    PrevState = PrevDragDX = PrevDragDY = -1;
    MemoEU->Clear();
    SavedMouseAction = kMarkMode;
    LoadSlideValue();
    RdGroup_SelectTilt->setItemIndex(monitoringSem() ? 1 : 0);
    // Called explicitly so that Angle0 to Angle2 are filled from the selection just made.
    RdGroup_SelectTiltClick(RdGroup_SelectTilt);
    CoarseMode = false;
    CalcDone = false;
    PageControl_EUCalc->setActivePage(TabSheet_EuFine);
    activePage_ = TabSheet_EuFine;
}

void TFormEuCalc::FormShow(QObject*)
{
    ShowMainPopupIRView();
    const bool service = userLevel() == 3;
    // Below service level the choices are hidden and also forced back to the standard tilt set and
    // the NEW method, so a service user's earlier selection does not linger unseen.
    if (!service) {
        RdGroup_SelectTilt->setVisible(false);
        RdGroup_SelectTilt->setItemIndex(monitoringSem() ? 1 : 0);
        RdGroup_SelectTiltClick(RdGroup_SelectTilt);
        RadioGroup_NewMethod->setVisible(false);
        RadioGroup_NewMethod->setItemIndex(1);
    } else {
        RdGroup_SelectTilt->setVisible(true);
        RadioGroup_NewMethod->setVisible(true);
    }
    if (TKyrCom* com = link()) {
        try {
            LblZ2->setCaption(Format(QStringLiteral("%6.3fmm"), { com->GetEucentric() }));
            LblOffset2->setCaption(Format(QStringLiteral("%6.1fum"), { com->GetEuOffset() }));
        } catch (const Exception& e) {
            HandleException(e);
        }
    }
    if (ScreenManager) {
        QWidget* form = ScreenManager->GetActiveImageForm();
        const uint8_t mode = ScreenManager->GetMouseActionOfForm(form);
        // If the form is already in mark mode, the mode saved earlier is kept. Saving mark mode
        // itself would leave FormClose nothing useful to restore.
        if (mode != kMarkMode)
            SavedMouseAction = mode;
        ScreenManager->SetMouseActionOfForm(form, kMarkMode);
    }
    TimerStg->setEnabled(true);
}

void TFormEuCalc::FormClose(QObject*, TCloseAction&)
{
    // The timer stops before the mouse action is restored, because a later tick would put the form
    // back into mark mode.
    TimerStg->setEnabled(false);
    if (ScreenManager)
        ScreenManager->SetMouseActionOfForm(ScreenManager->GetActiveImageForm(), SavedMouseAction);
    // Closing in the middle of a run ends it as a second press of START would: the button is put
    // up first, since the handler decides by Down() whether to start or stop.
    if (BtnEUStart->Down()) {
        BtnEUStart->setDown(false);
        BtnEUStartClick(BtnEUStart);
    }
    TKyrCom* com = link();
    if (!com)
        return;
    try {
        const double t = com->GetStageAxisPosition(3);
        // The offer to level the stage appears beyond 5 degrees in either direction. At t = 15000
        // the message shows 15.000 deg, while 4000 is left as it is without asking.
        if (std::fabs(t) > 5000.0
            && MessageDlg(Format(QStringLiteral("Stage T Axis is %6.3f deg Move 0 deg O.K. ?"), { t / 1000.0 }),
                   TMsgDlgType::mtConfirmation, mbOK | mbCancel)
                == mrOk)
            moveAxis(3, 0.0);
    } catch (const Exception& e) {
        HandleException(e);
    }
}

// Sets the three tilts of a run. They also enter the calculations, so they must not change between
// the first mark and the result; BtnEUStartClick therefore disables the tilt selection while a run
// is active.
void TFormEuCalc::RdGroup_SelectTiltClick(QObject*)
{
    // Coarse mode uses two marks, at 0 and 10 degrees, whatever the selection says. It yields no
    // beam offset, so those labels are hidden.
    if (CoarseMode) {
        Angle0 = 0;
        Angle1 = 10;
        Angle2 = 10;
        LblOffset->setVisible(false);
        LblOffset2->setVisible(false);
        return;
    }
    switch (RdGroup_SelectTilt->ItemIndex()) {
    case 1:
        Angle0 = 10, Angle1 = 25, Angle2 = 40;
        break;
    case 2:
        Angle0 = 0, Angle1 = 30, Angle2 = 60;
        break;
    default:
        Angle0 = 0, Angle1 = 15, Angle2 = 30;
        break;
    }
    if (userLevel() == 3) {
        LblOffset->setVisible(true);
        LblOffset2->setVisible(true);
    }
}

// Writes the prompt for the tilt about to be approached, so callers run it before they advance
// State. In State 1 it names Angle1, the tilt of step 2. In State 3 no tilt follows and the memo
// stays empty.
void TFormEuCalc::ShowStepMessage()
{
    MemoEU->Clear();
    QStringList lines;
    switch (State) {
    case 0:
    case 1:
    case 2: {
        const int32_t angle = State == 0 ? Angle0 : State == 1 ? Angle1 : Angle2;
        lines << QStringLiteral("Make sure that the stage tilt is ") + QString::number(angle)
              << QStringLiteral("and click the mouse at the target ") << QStringLiteral("position.");
        break;
    }
    case 4:
        if (!CoarseMode)
            lines << QStringLiteral("Z-Height is wrong position.") << QStringLiteral("Now, Adjust Z-Height.")
                  << QStringLiteral("Please retry.");
        else
            lines << QStringLiteral("Now, Coarse Adjust Z-Height.") << QStringLiteral("Please Fine Adjust.");
        break;
    default:
        break;
    }
    MemoEU->setLines(lines);
}

// Serves both edges of the latching button. With the button up it ends the run and leaves Marks,
// the angles and BeamIsEB untouched, which BtnEUNextClick relies on when it stops first and
// calculates afterwards.
void TFormEuCalc::BtnEUStartClick(QObject*)
{
    // Makes the next timer tick read the beam kind afresh, so each run is tied to the beam in use
    // when it begins.
    BeamKindKnown = false;
    MemoEU->Clear();
    if (!BtnEUStart->Down()) {
        State = 0;
        BtnEUNext->setEnabled(false);
        BtnEUGo->setEnabled(true);
        RdGroup_SelectTilt->setEnabled(true);
        return;
    }
    BtnEUGo->setEnabled(false);
    try {
        moveAxis(3, Angle0 * 1000.0);
    } catch (const Exception& e) {
        HandleException(e);
    }
    BtnEUNext->setEnabled(true);
    RdGroup_SelectTilt->setEnabled(false);
    // State is 0 just for the prompt, which then names Angle0, and becomes 1 for the marking.
    // PrevState 0 differs from it, so the next tick records a first mark even if nobody has
    // clicked yet.
    State = 0;
    ShowStepMessage();
    State = 1;
    PrevState = 0;
    PrevDragDX = PrevDragDY = -1;
    for (TLabel* l : { LblEUStep1, LblEUStep2, LblEUStep3 })
        l->setCaption(QString::fromLatin1(kUnknownStep));
}

void TFormEuCalc::TimerStgTimer()
{
    // Off during the tick and on again at its end, so a tick that takes longer than the interval,
    // or shows a message, is not entered a second time.
    TimerStg->setEnabled(false);
    if (!ScreenManager)
        return;
    QWidget* form = ScreenManager->GetActiveImageForm();
    TKYRDragLine* drag = ScreenManager->GetDragLineOfForm(form);
    if (!drag || !link())
        return;
    // The active image form may have changed since the last tick, or its mouse action may have
    // been switched, so mark mode is asserted again.
    if (ScreenManager->GetMouseActionOfForm(form) != kMarkMode)
        ScreenManager->SetMouseActionOfForm(form, kMarkMode);
    // The kind is latched once per run. RecordMarkEB and recordMarkIon fill a mark differently,
    // and BtnEUNextClick refuses to go on if the beam no longer fits.
    if (!BeamKindKnown) {
        BeamKindKnown = true;
        BeamIsEB = ScreenManager->GetBeamKindOfForm(form) == 1;
    }
    double umX = 0, umY = 0;
    drag->GetStartOffsetUm(umX, umY);
    MarkTick(drag->GetStartDX(), drag->GetStartDY(), umX, umY);
    TimerStg->setEnabled(true);
}

// Records a mark when the step, the drag start or the stage XY has changed since the last tick. A
// later click in the same step overwrites the earlier one, so the mark that counts is the one
// standing when NEXT is pressed.
void TFormEuCalc::MarkTick(int dragDX, int dragDY, double offX, double offY)
{
    TKyrCom* com = link();
    if (!com)
        return;
    CloseProcessViewEditor();
    try {
        const float z = com->GetStageAxisPosition(2);
        LabelZ1->setCaption(Format(QStringLiteral("%7.3f"), { z / 1000.0 }));
        const float stageX = com->GetStageAxisPosition(0);
        const float stageY = com->GetStageAxisPosition(1);
        if (State == 6) {
            // Second half of "Go To Eucentric Z": the stage is levelled once Z has arrived.
            // GetEucentric is in millimetres and the axis in thousandths, so with 5.123 stored the
            // tilt starts when Z lies between 5113 and 5133.
            if (GoingToEucentric && std::fabs(z - com->GetEucentric() * 1000.0) < kEucentricReached) {
                moveAxis(3, 0.0);
                State = 0;
                GoingToEucentric = false;
            }
            return;
        }
        // Without this check an unmoved mark would be recorded again five times a second.
        if (State == PrevState && dragDX == PrevDragDX && dragDY == PrevDragDY && stageX == PrevStageX
            && stageY == PrevStageY)
            return;
        PrevState = State;
        PrevDragDX = dragDX;
        PrevDragDY = dragDY;
        PrevStageX = stageX;
        PrevStageY = stageY;
        if (State < 1 || State > 3)
            return;
        if (BeamIsEB)
            RecordMarkEB(stageX, stageY, offX, offY);
        else
            recordMarkIon(stageX, stageY, offX, offY);
    } catch (const Exception& e) {
        HandleException(e);
    }
}

// Fills the Y coordinate alone, which is why the step label shows stars for X. The mark is the
// click offset plus the beam shift plus the stage travel since step 1.
void TFormEuCalc::RecordMarkEB(float stageX, float stageY, double offX, double offY)
{
    if (State < 1 || State > 3)
        return;
    Mark& m = Marks[State - 1];
    const uint8_t semType = semcolumns::SemType();
    if (semType == semcolumns::kAType && semcolumns::ZSemData()) {
        m.BeamShiftX = static_cast<float>(semcolumns::ZSemData()->GetBeamShiftX());
        m.BeamShiftY = static_cast<float>(semcolumns::ZSemData()->GetBeamShiftY());
    } else if (semType == semcolumns::kJType && semcolumns::JSemData()) {
        m.BeamShiftX = static_cast<float>(semcolumns::JSemData()->GetBeamShiftX());
        m.BeamShiftY = static_cast<float>(semcolumns::JSemData()->GetBeamShiftY());
    }
    // The raw image shift stands in if there is no BeamCtrl to convert it to beam coordinates.
    double bx = m.BeamShiftX, by = m.BeamShiftY;
    if (ScreenManager && ScreenManager->BeamCtrl)
        ScreenManager->BeamCtrl->ImageToBeamXY(m.BeamShiftX, m.BeamShiftY, bx, by);
    if (State == 1) {
        // Step 1 fixes the stage origin for the later marks. Its own beam shift is part of the
        // mark here, so it cancels out when marks are subtracted.
        Mark1StageX = stageX;
        Mark1StageY = stageY;
        m.MarkY = static_cast<float>(offY + by);
    } else {
        m.MarkY = static_cast<float>((stageY - Mark1StageY) + offY + by);
    }
    const std::array<TLabel*, 3> labels { LblEUStep1, LblEUStep2, LblEUStep3 };
    labels[State - 1]->setCaption(Format(QStringLiteral("X : ******  Y : %6.1f"), { m.MarkY }));
}

// Places each mark in the frame of step 1, in micrometres, by adding the stage travel and taking
// the change in beam shift into account. It needs State 1 to 3 and a link, both of which MarkTick
// has checked.
void TFormEuCalc::recordMarkIon(float stageX, float stageY, double offX, double offY)
{
    TKyrCom* com = link();
    Mark& m = Marks[State - 1];
    const int32_t angle = State == 1 ? Angle0 : State == 2 ? Angle1 : Angle2;
    const int direction = tiltDirection();
    m.BeamShiftX = static_cast<float>(com->GetBeamShiftX());
    m.BeamShiftY = static_cast<float>(com->GetBeamShiftY());
    // For these directions the shift is stretched by the tilt before it is compared between steps:
    // at 60 degrees the cosine is 0.5, so a shift of 1 counts as 2.
    if (direction == 1 || direction == 3) {
        m.BeamShiftX = static_cast<float>(m.BeamShiftX / std::cos(rad(angle)));
        m.BeamShiftY = static_cast<float>(m.BeamShiftY / std::cos(rad(angle)));
    }
    if (State == 1) {
        Mark1StageX = stageX;
        Mark1StageY = stageY;
        // The first mark is the bare click offset. Its beam shift is kept aside in Marks[0] and
        // subtracted from the later ones.
        m.MarkX = static_cast<float>(offX);
        m.MarkY = static_cast<float>(offY);
    } else {
        // Scales shift units to the unit of the marks. With a maximum of 200 the scale is 10, so a
        // click offset of 5, a stage travel of 12 and 0.5 more shift give MarkX = 5 + 12 - 5 = 12.
        // The shift enters X and Y with opposite signs.
        const double scale = com->GetMaxBeamShift() / 20.0;
        m.MarkX = static_cast<float>(offX + (stageX - Mark1StageX) - (m.BeamShiftX - Marks[0].BeamShiftX) * scale);
        m.MarkY = static_cast<float>(offY + (stageY - Mark1StageY) + (m.BeamShiftY - Marks[0].BeamShiftY) * scale);
        // Picks the step that lies 30 degrees from the first in the fine tilt sets: step 2 for
        // 0/30/60, step 3 for 0/15/30 and 10/25/40.
        const bool slideHere = RdGroup_SelectTilt->ItemIndex() == 2 ? State == 2 : State == 3;
        // The sideways slide is taken across the measuring axis, so it uses the coordinate that
        // axisMarks does not pick.
        if (slideHere)
            Slide30 = direction == 0 || direction == 2 ? m.MarkY - Marks[0].MarkY : m.MarkX - Marks[0].MarkX;
    }
    const std::array<TLabel*, 3> labels { LblEUStep1, LblEUStep2, LblEUStep3 };
    labels[State - 1]->setCaption(Format(QStringLiteral("X : %6.1f  Y : %6.1f"), { m.MarkX, m.MarkY }));
}

// Estimates the height error from the first two marks and ignores any beam offset. At 0 and 15
// degrees a wander of 26.8 µm divided by tan 15 = 0.268 gives 100 µm, negated for directions 0 and
// 3. It acts in State 2 alone and may change State to 4, so it has to run before the prompt and
// the switch in BtnEUNextClick.
void TFormEuCalc::ComputeDeltaZ()
{
    if (State != 2)
        return;
    double a0 = Angle0, a1 = Angle1;
    if (BeamIsEB) {
        a0 -= semTiltOffset();
        a1 -= semTiltOffset();
    }
    a0 = rad(a0);
    a1 = rad(a1);
    const int direction = tiltDirection();
    const float d = direction == 0 || direction == 2 ? Marks[1].MarkX - Marks[0].MarkX : Marks[1].MarkY - Marks[0].MarkY;
    DeltaZ = static_cast<float>(d / static_cast<float>(std::tan(a1) - std::tan(a0)));
    if (direction == 0 || direction == 3)
        DeltaZ = -DeltaZ;
    // Coarse mode ends here every time. The comparison is written as a negated <= so that a NaN
    // also counts as too large.
    if (CoarseMode || !(std::fabs(DeltaZ) <= kLargestZError))
        State = 4;
}

// Closes the current step. State may turn from 2 to 4 inside ComputeDeltaZ, so the switch sees the
// outcome of the check and not the step that was marked.
void TFormEuCalc::BtnEUNextClick(QObject*)
{
    // Marks from two beam kinds cannot be combined, so NEXT is refused before anything moves and
    // State stays as it was.
    if (BeamKindKnown && ScreenManager) {
        const uint8_t kind = ScreenManager->GetBeamKindOfForm(ScreenManager->GetActiveImageForm());
        if ((BeamIsEB && kind != 1) || (!BeamIsEB && kind != 0)) {
            (void)MessageDlg(QStringLiteral("The Beam Mode Changed. Please Return !"), TMsgDlgType::mtError, mbOK);
            return;
        }
    }
    ComputeDeltaZ();
    ShowStepMessage();
    try {
        switch (State) {
        case 1:
            moveAxis(3, Angle1 * 1000.0);
            State = 2;
            break;
        case 2:
            moveAxis(3, Angle2 * 1000.0);
            State = 3;
            break;
        case 3:
            // The tilt back must come before the stop and the stop before the calculations:
            // stopping resets State and the buttons but keeps the marks. CalcEucentricOld goes
            // first because CalcEucentricNew appends its text to the captions set there.
            moveAxis(3, Angle0 * 1000.0);
            BtnEUStart->setDown(false);
            BtnEUStartClick(BtnEUStart);
            CalcEucentricOld();
            CalcEucentricNew();
            CalcDone = true;
            SaveSlideValue();
            break;
        case 4: {
            BtnEUStart->setDown(false);
            BtnEUStartClick(BtnEUStart);
            // The stop clears the memo; the Z-error prompt is shown again,
            // not the first tilt's, so the operator reads why it stopped
            // beside the new height offered.
            State = 4;
            ShowStepMessage();
            // Idle again before the question is asked, so ticks record nothing more. The stage
            // keeps the second tilt, and the operator starts a new run after the height change.
            State = 0;
            TKyrCom* com = link();
            if (!com)
                break;
            const double z = com->GetStageAxisPosition(2);
            QStringList lines = MemoEU->Lines();
            // Truncated to whole thousandths for display: z = 5000.7 with DeltaZ = 120 reads 5.000
            // and 5.120, while the move uses the untruncated sum.
            lines << Format(QStringLiteral(" Now Z-Height:%fmm"), { std::trunc(z) / 1000.0 })
                  << Format(QStringLiteral(" New Z-Height:%fmm"), { std::trunc(z + DeltaZ) / 1000.0 });
            MemoEU->setLines(lines);
            if (MessageDlg(QStringLiteral("Move New Z-Height. O.K. ?"), TMsgDlgType::mtConfirmation, mbOK | mbCancel)
                == mrOk)
                moveAxis(2, z + DeltaZ);
            break;
        }
        default:
            break;
        }
    } catch (const Exception& e) {
        HandleException(e);
    }
}

// Treats the feature as a point turning about the tilt axis, with r as its height error and r * t
// as its sideways distance, and solves both from the two mark differences. It uses tilts relative
// to Angle0. The result is stored if OLD is selected; otherwise it is shown to service users for
// comparison.
void TFormEuCalc::CalcEucentricOld()
{
    TKyrCom* com = link();
    if (!com)
        return;
    double m1 = 0, m2 = 0, m3 = 0;
    axisMarks(m1, m2, m3);
    const double s = sign();
    const double d12 = m2 - m1, d13 = m3 - m1;
    const double z0 = com->GetStageAxisPosition(2);
    double zeu = z0, offset = 0.0;
    // If the feature did not move at either tilt, the present Z is already the answer and the
    // offset stays 0.
    if (d12 != 0.0 || d13 != 0.0) {
        const double t2 = rad(Angle1 - Angle0), t3 = rad(Angle2 - Angle0);
        // For tilts 0/30/60 and differences of -50 and -86.6, a is 0 and b is 13.4, so t is 0 and
        // r = -50 / -0.5 = 100. With a positive sign a Z of 5000 becomes 5100.
        const double a = std::sin(t3) * d12 - std::sin(t2) * d13;
        const double b = (std::cos(t3) - 1) * d12 - (std::cos(t2) - 1) * d13;
        const double t = a / b;
        const double r = d12 / (t * (std::cos(t2) - 1) - std::sin(t2));
        // A vanishing denominator gives infinity or NaN here, and then the present Z and offset 0
        // are kept.
        if (std::isfinite(t) && std::isfinite(r) && std::isfinite(m1 - r * t)) {
            zeu = z0 + s * r;
            offset = m1 - r * t;
        }
    }
    if (oldSelected()) {
        com->SetEucentric(zeu / 1000.0);
        com->SetEuOffset(offset * s);
    }
    if (userLevel() == 3) {
        // Brackets mark the value of the method that is not selected, here and in
        // CalcEucentricNew.
        const QString zf = oldSelected() ? QStringLiteral("%6.3fmm") : QStringLiteral("(%6.3fmm)");
        const QString of = oldSelected() ? QStringLiteral("%6.1fum") : QStringLiteral("(%6.1fum)");
        LblZ2->setCaption(Format(zf, { zeu / 1000.0 }));
        LblOffset2->setCaption(Format(of, { offset * s }));
    }
}

// Solves two linear equations, one per later mark: difference = off * change of 1/cos - dz *
// change of tan. Unlike CalcEucentricOld it works with the absolute tilts, so for the electron
// beam the column angle is taken off first. The result is stored if NEW is selected.
void TFormEuCalc::CalcEucentricNew()
{
    TKyrCom* com = link();
    if (!com)
        return;
    double m1 = 0, m2 = 0, m3 = 0;
    axisMarks(m1, m2, m3);
    const double s = sign();
    const double d12 = m2 - m1, d13 = m3 - m1;
    const double z0 = com->GetStageAxisPosition(2);
    double zeu = z0, offset = 0.0;
    if (d12 != 0.0 || d13 != 0.0) {
        double a0 = Angle0, a1 = Angle1, a2 = Angle2;
        // BeamIsEB is still that of the finished run; stopping clears BeamKindKnown but not this
        // flag.
        if (BeamIsEB) {
            a0 -= semTiltOffset();
            a1 -= semTiltOffset();
            a2 -= semTiltOffset();
        }
        a0 = rad(a0), a1 = rad(a1), a2 = rad(a2);
        const double c1 = 1 / std::cos(a1) - 1 / std::cos(a0);
        const double c2 = 1 / std::cos(a2) - 1 / std::cos(a0);
        const double t1 = std::tan(a1) - std::tan(a0);
        const double t2 = std::tan(a2) - std::tan(a0);
        // Determinant of the pair. For 0/30/60 with differences of -57.7 and -173.2 it is -0.309,
        // which gives dz = 100 and off = 0.
        const double d = c1 * t2 - c2 * t1;
        const double dz = (d12 * c2 - d13 * c1) / d;
        const double off = (d12 * t2 - d13 * t1) / d;
        if (std::isfinite(dz) && std::isfinite(off)) {
            zeu = z0 + s * dz;
            offset = off;
        }
    }
    if (!oldSelected()) {
        com->SetEucentric(zeu / 1000.0);
        com->SetEuOffset(offset * s);
    }
    if (userLevel() == 3) {
        const QString zf = oldSelected() ? QStringLiteral("  (%6.3fmm)") : QStringLiteral("  %6.3fmm");
        const QString of = oldSelected() ? QStringLiteral("  (%6.1fum)") : QStringLiteral("  %6.1fum");
        LblZ2->setCaption(LblZ2->Caption() + Format(zf, { zeu / 1000.0 }));
        LblOffset2->setCaption(LblOffset2->Caption() + Format(of, { offset * s }));
    } else {
        // Other users see one plain value, read back from the link, so it is the height that
        // BtnEUGoClick will use.
        LblZ2->setCaption(Format(QStringLiteral("%6.3fmm"), { com->GetEucentric() }));
    }
}

// Drives Z to the stored height, which may come from an earlier session; hence the question if
// nothing was calculated since creation. Agreeing sets CalcDone, so it is asked once.
void TFormEuCalc::BtnEUGoClick(QObject*)
{
    if (!CalcDone
        && MessageDlg(QStringLiteral("Eucentric Caluculation is not done. Continue OK ?"), TMsgDlgType::mtWarning,
               mbOK | mbCancel)
            != mrOk)
        return;
    CalcDone = true;
    TKyrCom* com = link();
    if (!com)
        return;
    try {
        // From millimetres to whole thousandths, rounded down: 5.1234 becomes 5123. The loss is
        // under one unit, well inside kEucentricReached.
        moveAxis(2, std::floor(com->GetEucentric() * 1000.0));
        if (PageControl_EUCalc->ActivePage() == TabSheet_EuFine) {
            // Hands over to MarkTick, which levels the tilt once Z arrives. On the Coarse page the
            // tilt is left alone.
            State = 6;
            GoingToEucentric = true;
        }
    } catch (const Exception& e) {
        HandleException(e);
    }
}

// Pages are locked during a run, because a change would replace the angles and move the controls
// in use.
void TFormEuCalc::PageControl_EUCalcChanging(QObject*, bool& AllowChange)
{
    AllowChange = !BtnEUStart->Down();
}

// One set of widgets serves both pages. The third step box stays behind because coarse mode takes
// two marks.
void TFormEuCalc::placeSharedControls(bool coarse)
{
    QWidget* host = coarse ? static_cast<QWidget*>(GroupBoxCoarse) : static_cast<QWidget*>(GroupBoxFine);
    for (QWidget* w : std::initializer_list<QWidget*> { BtnEUStart, BtnEUNext, MemoEU, GroupBoxEuPosition,
             StepGroups[0], StepGroups[1] }) {
        // Changing the parent in Qt moves a widget to the origin and hides it, so the position is
        // saved before and the widget shown again after.
        const QPoint at = w->pos();
        w->setParent(host);
        w->move(at);
        w->show();
    }
    // On the Coarse page the box sits higher, ending at y = 398, to clear the Z readout at 400.
    GroupBoxEuPosition->move(GroupBoxEuPosition->x(), coarse ? 322 : 378);
}

// CoarseMode must be set before the angles are derived, since the handler called next branches on
// it.
void TFormEuCalc::PageControl_EUCalcChange(QObject*)
{
    activePage_ = PageControl_EUCalc->ActivePage();
    CoarseMode = activePage_ == TabSheet_EuCoarse;
    RdGroup_SelectTiltClick(RdGroup_SelectTilt);
    placeSharedControls(CoarseMode);
    RdGroup_SelectTilt->setVisible(!CoarseMode && userLevel() == 3);
}

// The jog itself belongs to Form_Search, which gets the pressed button as sender. Without that
// form the buttons do nothing.
void TFormEuCalc::JogGo(QObject* Sender)
{
    if (Form_Search)
        Form_Search->StartJog(Sender);
}

void TFormEuCalc::JogStop(QObject* Sender)
{
    if (Form_Search)
        Form_Search->StopJog(Sender);
}

void TFormEuCalc::BtnFastSlowClick(QObject*)
{
    if (!Form_Search)
        return;
    Form_Search->SetJogSpeed(BtnFast->Down());
}

// Reverse path of BtnFastSlowClick: brings the button pair in line with a speed given from
// outside, and leaves it alone if it already matches.
void TFormEuCalc::ShowJogSpeed(bool fast)
{
    TKyrBtn* b = fast ? BtnFast : BtnSlow;
    if (!b->Down())
        b->setDown(true);
}

void TFormEuCalc::RefreshZJogButton()
{
    BtnIncZ->update();
}

// Scales the measured 30 degree slide linearly with the tilt: with Slide30 = 8, T = 15 gives 4. X
// gets it for directions 1 and 3 and Y for 0 and 2, so at most one of the two functions returns a
// slide.
double TFormEuCalc::GetTiltSlideX(double T)
{
    const int d = tiltDirection();
    return d == 1 || d == 3 ? T / 30.0 * Slide30 : 0.0;
}

double TFormEuCalc::GetTiltSlideY(double T)
{
    const int d = tiltDirection();
    return d == 0 || d == 2 ? T / 30.0 * Slide30 : 0.0;
}

void TFormEuCalc::LoadSlideValue()
{
    const IniFile ini(initFile());
    Slide30 = ReadFloatSetting(ini, QString::fromLatin1(kStageSection), QString::fromLatin1(kSlideKey));
}

// Runs at the end of each full three-step run. Electron beam marks do not touch Slide30, so such a
// run writes back the value it already had.
void TFormEuCalc::SaveSlideValue()
{
    IniFile ini(initFile());
    if (!ini.WriteString(QString::fromLatin1(kStageSection), QString::fromLatin1(kSlideKey), FloatToStr(Slide30)))
        ShowMessage(QStringLiteral("Cannot write ") + initFile());
}
