/*
 * Builds a stage jog panel and turns its mouse events into commands on the shared KyrCom link.
 * Pressing a button starts an axis and releasing it stops that axis, except that an upward Z press
 * with the height warning on becomes a move to a computed target height, watched by a 500 ms
 * timer. That timer, the jog methods and the speed buttons share the flags ZUpAllowed,
 * ZJogUpActive, ZSpeedChanged and ZJogStopped, which decide when to stop, ask or restore the Z
 * speed. The tile grid works from the centre, pitch and magnification index stored by the last
 * refresh, so a refresh has to come before a tile click means anything.
 */
#include "foundation/link/InstrumentLink.h"
#include "platform/vcl/FrontWindow.h"
#include "stage/StageSearch.h"

#include <algorithm>
#include <cmath>

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>

#include "foundation/config/DebugSettings.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MainStrip.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Placement.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/ImageInfo.h"
#include "screens/eds/EDSMessage.h"
#include "screens/manager/ScreenManager.h"
#include "stage/StageControl.h"
#include "stage/StageEuCalc.h"
#include "stage/StageLimit.h"
#include "stage/StageSpeedCodes.h"
#include "stage/StageUpConfirm2.h"
#include "stage/StageZSettings.h"

TForm_Search* Form_Search = nullptr;

namespace
{
constexpr int kGridCells = 5;
// Cells are numbered 0 to 4, so the centre is 2 and there are two tiles on each side of it.
constexpr int kCentre = 2;
using stagespeed::kReadSpeed;
using stagespeed::kWriteSpeed;
// Axis numbers used throughout: 0 is X, 1 is Y, 2 is Z, 3 is T and 4 is R.
constexpr uint8_t kAxisZ = 2;
// Bounds for the Z speed that moveZUp writes, so a small ratio cannot round it down to zero.
constexpr int kLowestZSpeed = 2, kHighestZSpeed = 1000;
// Tile colours: white is untouched since the last refresh, lime is the current tile and grey is
// one that has been left.
const QColor kWhite(255, 255, 255);
const QColor kLime(0, 255, 0);
const QColor kGrey(128, 128, 128);

TKyrBtn* makeJogButton(QWidget* parent, const char* name, const char* caption, int x, int y)
{
    auto* b = new TKyrBtn(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setCaption(QString::fromLatin1(caption));
    b->setGeometry(x, y, 40, 40);
    return b;
}
} // namespace

// ---- TSearchGrid

TSearchGrid::TSearchGrid(QWidget* parent)
    : QTableWidget(kGridCells, kGridCells, parent)
{
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setDefaultSectionSize(35);
    verticalHeader()->setDefaultSectionSize(35);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    // FillCell and CellColour work on existing items, so each cell gets one here.
    for (int r = 0; r < kGridCells; ++r)
        for (int c = 0; c < kGridCells; ++c)
            setItem(r, c, new QTableWidgetItem());
    // Qt reports the new cell first and the old one after it. The old one is passed on, with row
    // and column swapped into column-first order; the new one is already available from Col() and
    // Row().
    connect(this, &QTableWidget::currentCellChanged, this, [this](int, int, int previousRow, int previousCol) {
        if (OnSelectCell)
            OnSelectCell(previousCol, previousRow);
    });
}

// Takes column before row, the reverse of QTableWidget::item. A position outside the grid has no
// item and is ignored.
void TSearchGrid::FillCell(int col, int row, QColor colour)
{
    if (QTableWidgetItem* it = item(row, col))
        it->setBackground(colour);
}

// Gives an invalid QColor when there is no item at that position.
QColor TSearchGrid::CellColour(int col, int row) const
{
    const QTableWidgetItem* it = item(row, col);
    return it ? it->background().color() : QColor();
}

void TSearchGrid::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class finishes its own handling first, so the callback sees the table in its final
    // state for this click.
    QTableWidget::mouseReleaseEvent(event);
    if (OnMouseUp)
        OnMouseUp(event->button());
}

// ---- TForm_Search

TForm_Search::TForm_Search(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("Form_Search"));
    setWindowTitle(QStringLiteral("Search"));
    setNoBorderIcons();
    // No close box: Escape hides it, as it does the stage controller.
    CloseOnEscape(this);
    resize(440, 243);

    PanelStageCtrl = new TPanel(this);
    PanelStageCtrl->setObjectName(QStringLiteral("PanelStageCtrl"));
    PanelStageCtrl->setGeometry(0, 0, 250, 243);
    auto* groupZ = new TGroupBox(QStringLiteral("Z"), PanelStageCtrl);
    groupZ->setObjectName(QStringLiteral("GroupBoxZ"));
    groupZ->setGeometry(4, 4, 52, 110);
    BtnIncZ = makeJogButton(groupZ, "BtnIncZ", "Up", 6, 18);
    BtnDecZ = makeJogButton(groupZ, "BtnDecZ", "Dn", 6, 62);
    auto* groupT = new TGroupBox(QStringLiteral("T"), PanelStageCtrl);
    groupT->setObjectName(QStringLiteral("GroupBoxT"));
    groupT->setGeometry(60, 4, 100, 60);
    BtnDecT = makeJogButton(groupT, "BtnDecT", "-", 6, 16);
    BtnIncT = makeJogButton(groupT, "BtnIncT", "+", 52, 16);
    auto* groupR = new TGroupBox(QStringLiteral("R"), PanelStageCtrl);
    groupR->setObjectName(QStringLiteral("GroupBoxR"));
    groupR->setGeometry(60, 66, 100, 60);
    BtnDecR = makeJogButton(groupR, "BtnDecR", "-", 6, 16);
    BtnIncR = makeJogButton(groupR, "BtnIncR", "+", 52, 16);
    auto* groupXY = new TGroupBox(QStringLiteral("XY"), PanelStageCtrl);
    groupXY->setObjectName(QStringLiteral("GroupBoxXY"));
    // Below the R group, down to the panel's bottom.
    groupXY->setGeometry(4, 127, 156, 114);
    BtnIncY = makeJogButton(groupXY, "BtnIncY", "Y+", 58, 14);
    BtnDecX = makeJogButton(groupXY, "BtnDecX", "X-", 14, 44);
    BtnDecY = makeJogButton(groupXY, "BtnDecY", "Y-", 58, 74);
    BtnIncX = makeJogButton(groupXY, "BtnIncX", "X+", 102, 44);
    // These eight go straight to JogGo and JogStop. The Z buttons are wired separately because
    // their press handlers bring up the IR view before jogging.
    for (TKyrBtn* b : { BtnIncT, BtnDecT, BtnIncR, BtnDecR, BtnIncY, BtnDecX, BtnDecY, BtnIncX }) {
        b->OnMouseDown = [this](QObject* s, TMouseButton, Qt::KeyboardModifiers, int, int) { JogGo(s); };
        b->OnMouseUp = [this](QObject* s, TMouseButton, Qt::KeyboardModifiers, int, int) { JogStop(s); };
    }
    BtnIncZ->OnMouseDown = [this](QObject* s, TMouseButton, Qt::KeyboardModifiers, int, int) { JogGoUpZ(s); };
    BtnDecZ->OnMouseDown = [this](QObject* s, TMouseButton, Qt::KeyboardModifiers, int, int) { JogGoDownZ(s); };
    for (TKyrBtn* b : { BtnIncZ, BtnDecZ })
        b->OnMouseUp = [this](QObject* s, TMouseButton, Qt::KeyboardModifiers, int, int) { JogStop(s); };
    auto diagonal = [this, groupXY](const char* name, int x, int y) {
        auto* b = new TSpeedButton(groupXY);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(x, y, 22, 22);
        b->OnMouseDown = [this](QObject* s, TMouseButton, Qt::KeyboardModifiers, int, int) { JogGoXY(s); };
        b->OnMouseUp = [this](QObject* s, TMouseButton, Qt::KeyboardModifiers, int, int) { JogStopXY(s); };
        return b;
    };
    BtnIncXIncY = diagonal("BtnIncXIncY", 120, 18);
    BtnDecXIncY = diagonal("BtnDecXIncY", 14, 18);
    BtnDecXDecY = diagonal("BtnDecXDecY", 14, 92);
    BtnIncXDecY = diagonal("BtnIncXDecY", 120, 92);

    BtnFast = new TKyrBtn(PanelStageCtrl);
    BtnFast->setObjectName(QStringLiteral("BtnFast"));
    BtnFast->setCaption(QStringLiteral("Fast"));
    BtnFast->setGroupIndex(1);
    BtnFast->setGeometry(166, 8, 76, 26);
    // Fast starts down; the jog code reads BtnFast->Down() as the choice between the two speeds.
    BtnFast->setDown(true);
    BtnSlow = new TKyrBtn(PanelStageCtrl);
    BtnSlow->setObjectName(QStringLiteral("BtnSlow"));
    BtnSlow->setCaption(QStringLiteral("Slow"));
    BtnSlow->setGroupIndex(1);
    BtnSlow->setGeometry(166, 92, 76, 26);
    for (TKyrBtn* b : { BtnFast, BtnSlow })
        b->OnClick = [this](QObject* s) { BtnFastSlowClick(s); };
    auto track = [this](const char* name, int y) {
        auto* t = new TTrackBar(PanelStageCtrl);
        t->setObjectName(QString::fromLatin1(name));
        t->setOrientation(Qt::Horizontal);
        t->setMin(1);
        t->setMax(7);
        // Position 6 of 7 is ratio 1.0 in SpeedRatio, which matches the initial FastRatio and
        // SlowRatio and the "x1.0" labels. The change handlers are attached later, so these three
        // starting values must be kept in step by hand.
        t->setPosition(6);
        t->setPageStep(1);
        t->setFrequency(1);
        t->setGeometry(166, y, 76, 24);
        return t;
    };
    TrackBarFastSpeed = track("TrackBarFastSpeed", 38);
    TrackBarSlowSpeed = track("TrackBarSlowSpeed", 122);
    TrackBarFastSpeed->OnChange = [this](QObject* s) { TrackBarFastSpeedChange(s); };
    TrackBarSlowSpeed->OnChange = [this](QObject* s) { TrackBarSlowSpeedChange(s); };
    auto ratioLabel = [this](const char* name, int y) {
        auto* l = new TKyrLabel(PanelStageCtrl);
        l->setObjectName(QString::fromLatin1(name));
        l->setCaption(QStringLiteral("x1.0"));
        l->move(190, y);
        return l;
    };
    KyrLabelFastSpeedRatio = ratioLabel("KyrLabelFastSpeedRatio", 64);
    KyrLabelSlowSpeedRatio = ratioLabel("KyrLabelSlowSpeedRatio", 148);
    RadioGroup_SerchKind = new TRadioGroup(PanelStageCtrl);
    RadioGroup_SerchKind->setObjectName(QStringLiteral("RadioGroup_SerchKind"));
    RadioGroup_SerchKind->setCaption(QString());
    RadioGroup_SerchKind->setItems({ QStringLiteral("Stage"), QStringLiteral("Beam") });
    RadioGroup_SerchKind->setGeometry(166, 176, 76, 60);
    RadioGroup_SerchKind->setItemIndex(0);
    RadioGroup_SerchKind->OnClick = [this](QObject* s) { RadioGroup_SerchKindClick(s); };

    PanelTextInfo = new TPanel(this);
    PanelTextInfo->setObjectName(QStringLiteral("PanelTextInfo"));
    PanelTextInfo->setGeometry(250, 0, 190, 243);
    DrawGrid_Search = new TSearchGrid(PanelTextInfo);
    DrawGrid_Search->setObjectName(QStringLiteral("DrawGrid_Search"));
    DrawGrid_Search->setGeometry(10, 8, 5 * 35 + 2, 5 * 35 + 2);
    DrawGrid_Search->OnSelectCell = [this](int c, int r) { DrawGrid_SearchSelectCell(c, r); };
    DrawGrid_Search->OnMouseUp = [this](Qt::MouseButton b) { DrawGrid_SearchMouseUp(b); };
    Btn_Refresh = new TKyrBtn(PanelTextInfo);
    Btn_Refresh->setObjectName(QStringLiteral("Btn_Refresh"));
    Btn_Refresh->setCaption(QStringLiteral("Refresh"));
    Btn_Refresh->setGeometry(14, 200, 160, 30);
    Btn_Refresh->OnClick = [this](QObject* s) { Btn_RefreshClick(s); };

    PopupMenuSerch = new QMenu(this);
    PopupMenuSerch->setObjectName(QStringLiteral("PopupMenuSerch"));
    StageController = PopupMenuSerch->addAction(QStringLiteral("Stage Controller"));
    Eucentric = PopupMenuSerch->addAction(QStringLiteral("Eucentric Calculation"));
    InitStage = PopupMenuSerch->addAction(QStringLiteral("Initialize Stage All-Axis."));
    // The target window is looked up at the moment of the click, so the menu can be built before
    // that window exists.
    connect(StageController, &QAction::triggered, this, [] {
        if (FormStageControl)
            ShowInFront(FormStageControl);
    });
    connect(Eucentric, &QAction::triggered, this, [] {
        if (FormEuCalc)
            ShowInFront(FormEuCalc);
    });
    connect(InitStage, &QAction::triggered, this, [] {
        StartMainStageInitialize();
    });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& at) { PopupMenuSerch->popup(mapToGlobal(at)); });

    Timer_ZLimitCheck = new TTimer(this);
    Timer_ZLimitCheck->setInterval(500);
    // Stays off until moveZUp starts it for a guarded upward move.
    Timer_ZLimitCheck->setEnabled(false);
    Timer_ZLimitCheck->OnTimer = [this] { Timer_ZLimitCheckTimer(); };
}

void TForm_Search::FormCreate(QObject*)
{
    setStayOnTop(true);
    // Places the lower right corner at 1275, 1019; with the constructor's 440 by 243 size the
    // window starts at 835, 776.
    move(1275 - width(), 1019 - height());
    ZSpeedChanged = false;
    ZJogStopped = false;
    BeamSearch = false;
}

void TForm_Search::FormShow(QObject*)
{
    // In front, as the stage controller it stands beside.
    raise();
    // Showing the panel makes the present stage position the new grid centre and clears the tile
    // colours.
    Btn_RefreshClick(Btn_Refresh);
    // The Stage/Beam choice is visible from debug level 2 upwards. Hiding it leaves BeamSearch as
    // it was.
    RadioGroup_SerchKind->setVisible(GetDebugMode() >= 2);
}

// Reads the global link at each use. Callers test for null and then skip the stage command.
TKyrCom* TForm_Search::link()
{
    return KyrCom;
}

bool TForm_Search::zWarningOn()
{
    return stagezsettings::ZWarning();
}

// The eucentric window's up button counts too, so its moves pass through the same height guard.
bool TForm_Search::isUpZ(QObject* sender) const
{
    return sender == BtnIncZ || (FormEuCalc && sender == FormEuCalc->BtnIncZ);
}

// Maps a button of this panel or of the eucentric window to its axis number for StopJog. It has to
// agree with the axis choice in StartJog, or a release would stop a different axis from the one
// started.
int TForm_Search::axisOf(QObject* sender) const
{
    const bool euZ = FormEuCalc && (sender == FormEuCalc->BtnIncZ || sender == FormEuCalc->BtnDecZ);
    const bool euT = FormEuCalc && (sender == FormEuCalc->BtnIncT || sender == FormEuCalc->BtnDecT);
    if (sender == BtnIncX || sender == BtnDecX)
        return 0;
    if (sender == BtnIncY || sender == BtnDecY)
        return 1;
    if (sender == BtnIncZ || sender == BtnDecZ || euZ)
        return 2;
    if (sender == BtnIncT || sender == BtnDecT || euT)
        return 3;
    // The R buttons end up here, and so does any sender not matched above.
    return 4;
}

// Counts steps down from the right end. With a maximum of 7, position 7 gives 2.0, position 6
// gives 1.0, position 5 gives 0.5 and position 1 gives 0.1.
double TForm_Search::SpeedRatio(const TTrackBar* bar)
{
    switch (bar->Max() - bar->Position()) {
    case 0:
        return 2.0;
    case 1:
        return 1.0;
    case 2:
        return 0.5;
    case 3:
        return 0.4;
    case 4:
        return 0.3;
    case 5:
        return 0.2;
    default:
        return 0.1;
    }
}

// Stores the ratio and updates the label without sending anything; StartJog passes it on at the
// next press.
void TForm_Search::TrackBarFastSpeedChange(QObject*)
{
    FastRatio = SpeedRatio(TrackBarFastSpeed);
    KyrLabelFastSpeedRatio->setCaption(Format(QStringLiteral("x%2.1f"), { FastRatio }));
}

void TForm_Search::TrackBarSlowSpeedChange(QObject*)
{
    SlowRatio = SpeedRatio(TrackBarSlowSpeed);
    KyrLabelSlowSpeedRatio->setCaption(Format(QStringLiteral("x%2.1f"), { SlowRatio }));
}

void TForm_Search::RadioGroup_SerchKindClick(QObject*)
{
    BeamSearch = RadioGroup_SerchKind->ItemIndex() == 1;
}

// ---- jog

void TForm_Search::StartJog(QObject* Sender)
{
    TKyrCom* com = link();
    if (!com)
        return;
    try {
        // Sent before each jog, so a change of button or slider made since the last press takes
        // effect now.
        com->SetStageJogFast(BtnFast->Down());
        com->SetFastSpeedRatio(FastRatio);
        com->SetSlowSpeedRatio(SlowRatio);
        if (!isUpZ(Sender)) {
            // The defaults are those of BtnDecR, which is why it has no branch below. Direction 1
            // raises X and Y, but for Z, T and R the "Inc" buttons use 0 and the "Dec" buttons use
            // 1.
            int axis = 4, direction = 1;
            const bool euDecZ = FormEuCalc && Sender == FormEuCalc->BtnDecZ;
            const bool euIncT = FormEuCalc && Sender == FormEuCalc->BtnIncT;
            const bool euDecT = FormEuCalc && Sender == FormEuCalc->BtnDecT;
            if (Sender == BtnIncX)
                axis = 0, direction = 1;
            else if (Sender == BtnDecX)
                axis = 0, direction = 0;
            else if (Sender == BtnIncY)
                axis = 1, direction = 1;
            else if (Sender == BtnDecY)
                axis = 1, direction = 0;
            else if (Sender == BtnDecZ || euDecZ)
                axis = 2, direction = 1;
            else if (Sender == BtnIncT || euIncT)
                axis = 3, direction = 0;
            else if (Sender == BtnDecT || euDecT)
                axis = 3, direction = 1;
            else if (Sender == BtnIncR)
                axis = 4, direction = 0;
            com->JogStage(axis, direction);
            return;
        }
        // With the warning off, upward Z is an ordinary jog, and a check still running from an
        // earlier guarded move is ended.
        if (!zWarningOn()) {
            com->JogStage(2, 0);
            if (Timer_ZLimitCheck->enabled())
                StopZLimitCheck();
            return;
        }
        moveZUp(*com);
    } catch (const Exception& e) {
        HandleException(e);
    }
}

// Replaces the open-ended jog by a move to a fixed height, so the stage comes to rest there by
// itself even between two timer ticks. It changes the stage's Z speed for this, and the timer puts
// that back later.
void TForm_Search::moveZUp(TKyrCom& com)
{
    // Tells the timer that the Z speed has to be restored; the restore waits until ZJogStopped is
    // set as well.
    ZSpeedChanged = true;
    const double product = BtnFast->Down() ? com.GetZSpeed() * FastRatio : com.GetZSlowSpeed() * SlowRatio;
    // Rounded, then held within 2 to 1000. A speed of 600 at x2.0 gives 1200 and is cut to 1000; a
    // speed of 3 at x0.1 rounds to 0 and is raised to 2.
    double speed = static_cast<double>(std::clamp<int64_t>(Round(product), kLowestZSpeed, kHighestZSpeed));
    com.StageParam(kWriteSpeed, kAxisZ, speed, 1, 0);
    ZJogStopped = false;
    // A running check is left alone because starting it recalculates ZUpAllowed, which would
    // discard the user's earlier answer.
    if (!Timer_ZLimitCheck->enabled())
        StartZLimitCheck();
    const double warning = com.GetZWarningHeight();
    // Without permission the target is the warning height, or the upper Z limit if that limit is
    // enabled and lower. With a warning of 25 and a limit of 20, the move goes to 20, sent as
    // 20000. With permission it goes to the upper limit, or to the warning height if there is no
    // limit object.
    double target = warning;
    if (ZUpAllowed) {
        target = StageLimit ? StageLimit->GetLimMaxZ() : warning;
    } else if (StageLimit && StageLimit->IsLimitEnabled(0)) {
        target = std::min(warning, StageLimit->GetLimMaxZ());
    }
    com.MoveStageAxis(kAxisZ, static_cast<float>(target * 1000.0));
    // Set after the move command has gone through; the timer asks the user only while this is
    // true.
    ZJogUpActive = true;
}

void TForm_Search::JogGoUpZ(QObject*)
{
    ShowMainPopupIRView();
    StartJog(BtnIncZ);
}

void TForm_Search::JogGoDownZ(QObject*)
{
    ShowMainPopupIRView();
    StartJog(BtnDecZ);
}

// Starts X and Y together, 1 being the plus direction. BtnDecXDecY has no branch because both
// values are already 0.
void TForm_Search::JogGoXY(QObject* Sender)
{
    TKyrCom* com = link();
    if (!com)
        return;
    int dx = 0, dy = 0;
    if (Sender == BtnIncXIncY)
        dx = 1, dy = 1;
    else if (Sender == BtnIncXDecY)
        dx = 1, dy = 0;
    else if (Sender == BtnDecXIncY)
        dx = 0, dy = 1;
    try {
        com->SetStageJogFast(BtnFast->Down());
        com->JogStage(0, dx);
        com->JogStage(1, dy);
    } catch (const Exception& e) {
        HandleException(e);
    }
}

// Stops the axis belonging to the released button. The flags are updated outside the try block, so
// they change even when the stop command throws.
void TForm_Search::StopJog(QObject* Sender)
{
    const int axis = axisOf(Sender);
    try {
        if (TKyrCom* com = link())
            com->StopStage(axis);
    } catch (const Exception& e) {
        HandleException(e);
    }
    // With the button up, reaching the warning height no longer brings up the question.
    ZJogUpActive = false;
    if (axis == 2)
        ZJogStopped = true;
}

void TForm_Search::JogStopXY(QObject*)
{
    try {
        if (TKyrCom* com = link()) {
            com->StopStage(0);
            com->StopStage(1);
        }
    } catch (const Exception& e) {
        HandleException(e);
    }
}

// The button is put down before the handler runs, because BtnFastSlowClick looks at the button
// states and not at its sender.
void TForm_Search::SetJogSpeed(bool fast)
{
    TKyrBtn* b = fast ? BtnFast : BtnSlow;
    if (b->Down())
        return;
    b->setDown(true);
    BtnFastSlowClick(b);
}

// Keeps the eucentric window's speed display in step. Going to Fast also repairs a Z speed left at
// the slow value; Slow writes nothing, as moveZUp sets its own speed.
void TForm_Search::BtnFastSlowClick(QObject*)
{
    if (BtnFast->Down()) {
        if (FormEuCalc)
            FormEuCalc->ShowJogSpeed(true);
        TKyrCom* com = link();
        if (!com)
            return;
        try {
            double speed = 0.0;
            com->StageParam(kReadSpeed, kAxisZ, speed, 1, 0);
            // Matches just the unscaled slow speed, as a slow upward move at x1.0 leaves it. Any
            // other speed written by moveZUp is left to the timer.
            if (speed == com->GetZSlowSpeed()) {
                double normal = com->GetZSpeed();
                com->StageParam(kWriteSpeed, kAxisZ, normal, 1, 0);
            }
        } catch (const Exception& e) {
            HandleException(e);
        }
    } else if (BtnSlow->Down()) {
        if (FormEuCalc)
            FormEuCalc->ShowJogSpeed(false);
    }
}

// ---- Z limit check

void TForm_Search::StartZLimitCheck()
{
    TKyrCom* com = link();
    if (com) {
        try {
            const float z = com->GetStageAxisPosition(2);
            ZUpAllowed = com->GetZWarningHeight() * 1000.0 < z;
        } catch (const Exception& e) {
            HandleException(e);
        }
    }
    Timer_ZLimitCheck->setEnabled(true);
}

void TForm_Search::StopZLimitCheck()
{
    Timer_ZLimitCheck->setEnabled(false);
}

// One tick of the guard: it withdraws permission when the stage is well below the warning height,
// stops and asks when the stage has reached it without permission, and restores the Z speed after
// the jog.
void TForm_Search::Timer_ZLimitCheckTimer()
{
    // Off during the tick, because the modal question below runs its own event loop and a second
    // tick could otherwise open it again.
    Timer_ZLimitCheck->setEnabled(false);
    // Returning here, or without a link, leaves the timer off, so the check ends until the next
    // guarded press starts it.
    if (!zWarningOn())
        return;
    TKyrCom* com = link();
    if (!com)
        return;
    try {
        const double warning = com->GetZWarningHeight();
        const double w = warning * 1000.0;
        const double z = com->GetStageAxisPosition(2);
        if (w > z || ZUpAllowed) {
            // Permission survives small moves around the warning height and goes once the stage is
            // more than 0.5 below it. With a warning of 20, it is kept at 19600 and withdrawn at
            // 19400.
            if ((warning - 0.5) * 1000.0 > z)
                ZUpAllowed = false;
        } else if (ZJogUpActive) {
            // The stage is stopped before the question, so it does not climb while the user
            // decides. A position equal to the warning height counts as reached, which is where
            // moveZUp sends it.
            com->StopStage(2);
            // Without the confirmation window the answer stays Cancel, so going higher is refused.
            int answer = mrCancel;
            if (Form_StageUpConfirm2) {
                Form_StageUpConfirm2->TargetZ = static_cast<int32_t>(Round(w));
                answer = Form_StageUpConfirm2->ShowModal();
            }
            ZUpAllowed = answer == mrOk;
            // The move is over whatever the answer, so the next tick does not ask again. After OK
            // a new press heads for the upper limit; after Cancel a new press at this height
            // brings the question back.
            ZJogUpActive = false;
            BtnIncZ->update();
            if (FormEuCalc)
                FormEuCalc->RefreshZJogButton();
        }
        // Waits for the release and for the axis to stand still, so the speed is not changed under
        // a moving stage. The normal Z speed is written even when Slow is down.
        if (ZSpeedChanged && ZJogStopped && !com->IsStageAxisMoving(2)) {
            double normal = com->GetZSpeed();
            com->StageParam(kWriteSpeed, kAxisZ, normal, 1, 0);
            ZSpeedChanged = false;
        }
    } catch (const Exception& e) {
        HandleException(e);
    }
    // Reached after a caught exception as well, so one failed reading does not end the guard.
    Timer_ZLimitCheck->setEnabled(true);
}

// ---- tile grid

void TForm_Search::Btn_RefreshClick(QObject*)
{
    for (int r = 0; r < kGridCells; ++r)
        for (int c = 0; c < kGridCells; ++c)
            DrawGrid_Search->FillCell(c, r, kWhite);
    {
        // With signals on, moving the current cell would run the selection handler and paint the
        // old tile grey again.
        const QSignalBlocker block(DrawGrid_Search);
        DrawGrid_Search->setCurrentCell(kCentre, kCentre);
    }
    // Previous and current tile are now the same, so a click on the centre straight after a
    // refresh does not move the stage.
    TileCol = TileRow = kCentre;
    DrawGrid_Search->FillCell(kCentre, kCentre, kLime);
    if (TKyrCom* com = link()) {
        try {
            // Stage positions are divided by 1000 here and multiplied back in the tile move. If
            // reading fails, the earlier centre is kept.
            CenterX = com->GetStageAxisPosition(0) / 1000.0f;
            CenterY = com->GetStageAxisPosition(1) / 1000.0f;
        } catch (const Exception& e) {
            HandleException(e);
        }
    }
    if (!ScreenManager)
        return;
    QWidget* form = ScreenManager->GetActiveImageForm();
    if (TImageInfo* info = ScreenManager->GetImageInfoOfForm(form)) {
        // Remembered so that a later tile click can set the window back to the magnification the
        // pitch was worked out for.
        MagIndex = ScreenManager->GetMagIndexOfForm(form);
        // Nine tenths of the image width, so neighbouring tiles overlap by a tenth. A width of 500
        // gives a pitch of 0.45.
        TilePitch = info->GetDispWidth() / 1000.0 * 0.9;
    } else {
        // With a pitch of zero, each tile works out to the centre position in stage mode.
        TilePitch = 0.0;
    }
}

void TForm_Search::DrawGrid_SearchDrawCell()
{
    // The column is -1 when no cell was current before. Grey is painted first, so lime wins if
    // both are the same tile.
    if (TileCol >= 0)
        DrawGrid_Search->FillCell(TileCol, TileRow, kGrey);
    DrawGrid_Search->FillCell(DrawGrid_Search->Col(), DrawGrid_Search->Row(), kLime);
}

// Receives the tile being left, not the one chosen. TileCol and TileRow therefore hold the
// previous tile, which the mouse-up handler compares with the current one.
void TForm_Search::DrawGrid_SearchSelectCell(int col, int row)
{
    TileCol = col;
    TileRow = row;
    DrawGrid_SearchDrawCell();
}

// Runs after the press has already changed the current cell. In beam mode it hands over to
// BeamSearchMove; otherwise it moves the stage and then starts a scan.
void TForm_Search::DrawGrid_SearchMouseUp(Qt::MouseButton Button)
{
    if (Button != Qt::LeftButton)
        return;
    const int c = DrawGrid_Search->Col();
    const int r = DrawGrid_Search->Row();
    if (BeamSearch) {
        BeamSearchMove(c, r);
        return;
    }
    QWidget* form = ScreenManager ? ScreenManager->GetActiveImageForm() : nullptr;
    TKyrCom* com = link();
    // Equal only when no other tile has been chosen since the refresh. A second click on a tile
    // already moved to sends the same position again.
    if ((c != TileCol || r != TileRow) && com) {
        try {
            if (ScreenManager)
                ScreenManager->SetMagIndexOfForm(form, MagIndex);
            // Measured from the refresh centre, not from the present position, so errors do not
            // add up from tile to tile. With a centre of 10 and a pitch of 0.45, column 4 gives (2
            // * 0.45 + 10) * 1000 = 10900.
            const double x = ((c - kCentre) * TilePitch + CenterX) * 1000.0;
            // Rows count downwards while Y grows upwards, hence the reversed difference: row 0
            // lies two pitches above the centre.
            const double y = ((kCentre - r) * TilePitch + CenterY) * 1000.0;
            // The flag is held at 0 for the move command and put back afterwards, a non-zero value
            // as -1.
            const bool moveFlag = com->GetMoveFlag() != 0;
            com->SetMoveFlag(0);
            float px = 0, py = 0, pz = 0, pt = 0, pr = 0;
            // Z, T and R are read so they can be passed back unchanged; the move takes new values
            // for X and Y alone.
            com->GetStagePosition(px, py, pz, pt, pr);
            if (Form_EDSMessage)
                Form_EDSMessage->BeginStageMove();
            com->MoveStageAll(x, y, pz, pt, pr, 0);
            com->SetMoveFlag(moveFlag ? -1 : 0);
        } catch (const Exception& e) {
            HandleException(e);
        }
    }
    // Also done when the stage did not move, so clicking the same tile restarts the scan. It needs
    // an active image window with a scan control whose IsEyeDownOfForm is false.
    if (ScreenManager && form && !ScreenManager->IsEyeDownOfForm(form) && ScreenManager->GetScanControlOfForm(form))
        ScreenManager->StartScanOfForm(form, 1);
}
