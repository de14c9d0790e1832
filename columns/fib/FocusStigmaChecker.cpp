/*
 * Runs a focus and stigma check in three ways: stepped tile scans, a dynamic scan and a series of
 * beam spots. A latching start button records the beam kind and arms a timer. For the step and
 * spot runs that timer walks a small state machine, which offsets the lens values around a
 * remembered centre, exposes one cell and moves on. Latching an adjust button then sets
 * FAdjusting, and TakePick hands the next pick in the image to AdjustByDrag. That method turns the
 * pick's distance from the image centre into focus or stigma values, using the same ranges and
 * centres that the run used. The click handlers act on the button's Down state, so code that ends
 * or starts a run sets the button first and calls the handler afterwards.
 */
#include "columns/fib/FocusStigmaChecker.h"

#include <cmath>

#include <QAction>
#include <QLoggingCategory>
#include <QMenu>

#include "columns/asem/ZSEMData.h"
#include "columns/fib/AdjustControls.h"
#include "columns/fib/ApPositionCheckDlg.h"
#include "columns/sem/JSEMData.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/numeric/CheckedNumber.h"
#include "foundation/windows/ApertureTables.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/KeyPress.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/semcond/SemColumns.h"
#include "foundation/windows/ScreenTools.h"

Q_LOGGING_CATEGORY(lcFocusStigma, "kyr.columns.focusstigma")

TFocusStigCheckDlg* FocusStigCheckDlg = nullptr;

namespace focusstigmachecker
{

constexpr uint8_t kATypeSem = 3;
// A step or spot passes through three states (set, expose, wait) with at least one timer tick
// each. At 50 ms a tile of the step scan therefore takes 150 ms or more, and nine stigma tiles at
// least 1.35 s, with the scan time coming on top.
constexpr int kStepTimerMs = 50;
constexpr int kDynamicTimerMs = 100;
constexpr int kSpotTimerMs = 100;
constexpr int kAdjustTimerMs = 200;
// The SEM's dynamic focus needs these pauses to take each setting.
constexpr int kSemDynamicSettleMs = 300;
// The step scan runs again once the new centre has settled.
constexpr int kRestartMs = 1000;

// A latching button of its own group that may be released again.
TKyrBtn* toggle(QWidget* parent, const char* name, const QString& caption, QRect r, int group)
{
    TKyrBtn* b = adjustcontrols::KyrButton(parent, name, caption, r);
    b->setGroupIndex(group);
    b->setAllowAllUp(true);
    return b;
}

TRadioGroup* group(QWidget* parent, const char* name, const QString& caption, QRect r, const QStringList& items,
    int columns)
{
    auto* g = new TRadioGroup(parent);
    g->setObjectName(QLatin1String(name));
    g->setTitle(caption);
    g->setGeometry(r);
    g->setColumns(columns);
    g->setItems(items);
    // The first entry is chosen before the caller connects OnClick, so building the dialog runs
    // none of the selector handlers.
    g->setItemIndex(0);
    return g;
}

const QStringList& percentItems()
{
    // The shorter figures are padded with spaces to three characters, so the text has to be
    // trimmed before it is read as a number, as listValue does.
    static const QStringList items { QStringLiteral("100"), QStringLiteral(" 50"), QStringLiteral(" 25"),
        QStringLiteral(" 10"), QStringLiteral("  5"), QStringLiteral("  3"), QStringLiteral("  2"),
        QStringLiteral("  1") };
    return items;
}

const QStringList& focusStigmaItems()
{
    static const QStringList items { QStringLiteral("Focus   (%)"), QStringLiteral("Stigma  (%)") };
    return items;
}

bool semInUse(uint8_t beamKind)
{
    return beamKind == beamkind::Eb;
}

bool aTypeSem()
{
    // Without a link the answer is false, and SEM values then take the TJSEMData path in the
    // accessors below.
    return KyrCom && KyrCom->GetSemType() == kATypeSem;
}

TScanCtrl* fib()
{
    // Null as long as there is no screen manager, so callers have to test the result before using
    // it.
    return ScreenManager ? ScreenManager->GetFibScanCtrl() : nullptr;
}

QWidget* activeForm()
{
    return ScreenManager ? ScreenManager->GetActiveImageForm() : nullptr;
}

double listValue(const TComboBox* c)
{
    // Text that is no number counts as 0 percent, which gives a range and a step of zero instead
    // of an exception.
    return StrToCheckedFloatDef(c->Text().trimmed(), 0.0);
}

int countOf(int item)
{
    // Entries 0, 1 and 2 stand for 3, 5 and 7 steps, and an empty selection (-1) gives 3. The
    // result is never below 3, which keeps the divisions by n - 1 valid, and it is odd, so one
    // step lies on the centre.
    return item == 2 ? 7 : item == 1 ? 5 : 3;
}

// Starts the active window's scan with the condition's slow-scan check
// flag as given for the start and as given after it.
void startScan(bool during, bool after)
{
    // The caller must have made sure that ScreenManager exists. Without a current condition the
    // scan is still started, and just the flag handling is left out.
    TScanCtrl* f = fib();
    TScanData* c = f ? f->GetCurrentCondition() : nullptr;
    if (c)
        c->SetSkipCheck(during);
    ScreenManager->StartScanOfForm(activeForm(), 1);
    if (c)
        c->SetSkipCheck(after);
}

bool scanStopped()
{
    // With a nonzero GetGenesis, or without a screen manager, the scan counts as stopped. The
    // state machines then run through their steps without waiting for a scan that will not come.
    return GetGenesis() != 0 || !ScreenManager || !ScreenManager->IsScanningOfForm(activeForm());
}

} // namespace focusstigmachecker

TFocusStigCheckDlg::TFocusStigCheckDlg(QWidget* parent) : TForm(parent)
{
    using adjustcontrols::Label;
    using namespace focusstigmachecker;
    setObjectName(QStringLiteral("FocusStigCheckDlg"));
    setWindowTitle(QStringLiteral("Focus & Stigma Checker."));
    setStayOnTop(true);
    setFixedSize(320, 300);
    Panel_DialogMain = new TPanel(this);
    Panel_DialogMain->setObjectName(QStringLiteral("Panel_DialogMain"));
    Panel_DialogMain->setGeometry(0, 0, 320, 300);
    PageControl_FocusStigmaScan = new TPageControl(Panel_DialogMain);
    PageControl_FocusStigmaScan->setObjectName(QStringLiteral("PageControl_FocusStigmaScan"));
    PageControl_FocusStigmaScan->setGeometry(4, 4, 312, 292);
    TabSheet_StepScan = new TTabSheet(PageControl_FocusStigmaScan, QStringLiteral("Step Scan"));
    TabSheet_StepScan->setObjectName(QStringLiteral("TabSheet_StepScan"));
    TabSheet_DynamicScan = new TTabSheet(PageControl_FocusStigmaScan, QStringLiteral("Dynamic Scan"));
    TabSheet_DynamicScan->setObjectName(QStringLiteral("TabSheet_DynamicScan"));
    TabSheet_Spot = new TTabSheet(PageControl_FocusStigmaScan, QStringLiteral("Spot"));
    TabSheet_Spot->setObjectName(QStringLiteral("TabSheet_Spot"));

    QWidget* s = TabSheet_StepScan;
    RdGroup_StepScanFocusStigSelect
        = group(s, "RdGroup_StepScanFocusStigSelect", QString(), QRect(4, 4, 130, 64), focusStigmaItems(), 1);
    RdGroup_StepScanCountFocus = group(s, "RdGroup_StepScanCountFocus", QString(), QRect(140, 22, 160, 40),
        { QStringLiteral("3"), QStringLiteral("5"), QStringLiteral("7") }, 3);
    Label_StepScanNr = Label(s, "Label_StepScanNr", QStringLiteral("Step"), 140, 4);
    CbBox_StepFocus = fibcheckers::List(s, "CbBox_StepFocus", QRect(4, 76, 70, 22), percentItems(), 3);
    CbBox_StepStigma = fibcheckers::List(s, "CbBox_StepStigma", QRect(80, 76, 70, 22), percentItems(), 3);
    // The six latching buttons use the group numbers 1 to 6. The numbers must stay different
    // within a page: buttons sharing one would release each other, so pressing Adjusting would put
    // Start up.
    KyrBtn_StartStepScanFS = toggle(s, "KyrBtn_StartStepScanFS", QStringLiteral("Start"), QRect(4, 110, 90, 36), 1);
    KyrBtn_AdjustStepScanFS
        = toggle(s, "KyrBtn_AdjustStepScanFS", QStringLiteral("Adjusting"), QRect(100, 110, 90, 36), 2);

    QWidget* d = TabSheet_DynamicScan;
    RdGroup_DynamicFocusStigSelect
        = group(d, "RdGroup_DynamicFocusStigSelect", QString(), QRect(4, 4, 130, 64), focusStigmaItems(), 1);
    CbBox_DynamicFocus = fibcheckers::List(d, "CbBox_DynamicFocus", QRect(4, 76, 70, 22), percentItems(), 0);
    CbBox_DynamicStigma = fibcheckers::List(d, "CbBox_DynamicStigma", QRect(80, 76, 70, 22), percentItems(), 0);
    KyrBtn_StartDynamicFS = toggle(d, "KyrBtn_StartDynamicFS", QStringLiteral("Start"), QRect(4, 110, 90, 36), 3);
    KyrBtn_AdjustDynamicFS
        = toggle(d, "KyrBtn_AdjustDynamicFS", QStringLiteral("Adjusting"), QRect(100, 110, 90, 36), 4);

    QWidget* p = TabSheet_Spot;
    RdGroup_SpotFocusStigSelect
        = group(p, "RdGroup_SpotFocusStigSelect", QString(), QRect(4, 4, 130, 64), focusStigmaItems(), 1);
    RdGroup_StepSpotFocusCount = group(p, "RdGroup_StepSpotFocusCount", QString(), QRect(140, 22, 160, 40),
        { QStringLiteral("3"), QStringLiteral("5"), QStringLiteral("7") }, 3);
    Label_SpotStepNr = Label(p, "Label_SpotStepNr", QStringLiteral("Step"), 140, 4);
    CbBox_FocusSpot = fibcheckers::List(p, "CbBox_FocusSpot", QRect(4, 76, 70, 22), percentItems(), 3);
    CbBox_StigmaSpot = fibcheckers::List(p, "CbBox_StigmaSpot", QRect(80, 76, 70, 22), percentItems(), 3);
    // Left into the gap after the stigma list, so that it ends before its list.
    Label_SpotTime = Label(p, "Label_SpotTime", QStringLiteral("Spot Time (msec)"), 152, 78);
    CbBox_SpotTime = fibcheckers::List(p, "CbBox_SpotTime", QRect(240, 76, 64, 22),
        fibcheckers::SpotTimeItems(), 2);
    Label_CheckCondName = Label(p, "Label_CheckCondName", QStringLiteral("Check"), 4, 108);
    CbBox_CheckCondName = fibcheckers::List(p, "CbBox_CheckCondName", QRect(50, 106, 150, 22), {}, -1);
    Label_TargetCondName = Label(p, "Label_TargetCondName", QStringLiteral("Target"), 4, 136);
    CbBox_TargetCondName = fibcheckers::List(p, "CbBox_TargetCondName", QRect(50, 134, 150, 22), {}, -1);
    Label_SpotScanProgress = Label(p, "Label_SpotScanProgress", QStringLiteral("0"), 210, 110);
    Label_progress = Label(p, "Label_progress", QStringLiteral("__"), 230, 110);
    Label_SpotScan = Label(p, "Label_SpotScan", QString(), 250, 110);
    KyrBtn_StartSpot = toggle(p, "KyrBtn_StartSpot", QStringLiteral("Spot Start"), QRect(4, 166, 90, 36), 5);
    KyrBtn_AdjustSpot = toggle(p, "KyrBtn_AdjustSpot", QStringLiteral("Adjusting"), QRect(100, 166, 90, 36), 6);

    // Adjusting needs the centre and ranges of a run, so these buttons stay disabled until the
    // matching start handler enables them.
    for (TKyrBtn* b : { KyrBtn_AdjustStepScanFS, KyrBtn_AdjustDynamicFS, KyrBtn_AdjustSpot })
        b->setEnabled(false);

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    SaveFocusStigma = PopupMenu->addAction(QStringLiteral("Save Focus/Stigma"));
    SaveFocusStigma->setObjectName(QStringLiteral("SaveFocusStigma"));
    SaveFocusStigma->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    // The dialog itself has to hold the action, because Qt::ActionsContextMenu shows the actions
    // of the widget and does not open PopupMenu. Without this call the context menu would lack the
    // entry.
    addAction(SaveFocusStigma);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(SaveFocusStigma, &QAction::triggered, this, [this] { SaveFocusStigmaClick(SaveFocusStigma); });

    // All three timers are created stopped. The first serves both the step and the dynamic scan,
    // told apart by FTimerTag, and its interval is set anew at each start.
    Timer_FocusStigmaCheck = fibcheckers::StoppedTimer(this, kDynamicTimerMs);
    Timer_ApPositionCheck = fibcheckers::StoppedTimer(this, kAdjustTimerMs);
    Timer_ApAdjusting = fibcheckers::StoppedTimer(this, kAdjustTimerMs);
    Timer_FocusStigmaCheck->OnTimer = [this] { Timer_FocusStigmaCheckTimer(); };
    Timer_ApPositionCheck->OnTimer = [this] { Timer_ApPositionCheckTimer(); };
    Timer_ApAdjusting->OnTimer = [this] { Timer_ApAdjustingTimer(); };

    KyrBtn_StartStepScanFS->OnClick = [this](QObject* o) { KyrBtn_StartStepScanFSClick(o); };
    KyrBtn_AdjustStepScanFS->OnClick = [this](QObject* o) { KyrBtn_AdjustStepScanFSClick(o); };
    KyrBtn_StartDynamicFS->OnClick = [this](QObject* o) { KyrBtn_StartDynamicFSClick(o); };
    KyrBtn_AdjustDynamicFS->OnClick = [this](QObject* o) { KyrBtn_AdjustDynamicFSClick(o); };
    KyrBtn_StartSpot->OnClick = [this](QObject* o) { KyrBtn_StartSpotClick(o); };
    KyrBtn_AdjustSpot->OnClick = [this](QObject* o) { KyrBtn_AdjustSpotClick(o); };
    // The three mode selectors share one handler, which finds out from Sender which page's mode to
    // change.
    for (TRadioGroup* g : { RdGroup_StepScanFocusStigSelect, RdGroup_DynamicFocusStigSelect, RdGroup_SpotFocusStigSelect })
        g->OnClick = [this](QObject* o) { RdGroup_StepScanFocusStigSelectClick(o); };
    RdGroup_StepScanCountFocus->OnClick = [this](QObject* o) { RdGroup_StepScanCountFocusClick(o); };
    RdGroup_StepSpotFocusCount->OnClick = [this](QObject* o) { RdGroup_StepSpotFocusCountClick(o); };
    for (TComboBox* c : { CbBox_StepFocus, CbBox_StepStigma })
        c->OnChange = [this](QObject* o) { CbBox_StepChange(o); };
    for (TComboBox* c : { CbBox_DynamicFocus, CbBox_DynamicStigma })
        c->OnChange = [this](QObject* o) { CbBox_DynamicChange(o); };
    for (TComboBox* c : { CbBox_FocusSpot, CbBox_StigmaSpot })
        c->OnChange = [this](QObject* o) { CbBox_FocusSpotChange(o); };
    CbBox_SpotTime->OnChange = [this](QObject* o) { CbBox_SpotTimeChange(o); };
    CbBox_CheckCondName->OnChange = [this](QObject* o) { CbBox_CheckCondNameChange(o); };
    CbBox_TargetCondName->OnChange = [this](QObject* o) { CbBox_TargetCondNameChange(o); };
    PageControl_FocusStigmaScan->OnChange = [this](QObject* o) { PageControl_FocusStigmaScanChange(o); };
    for (TComboBox* c : { CbBox_StepFocus, CbBox_StepStigma, CbBox_DynamicFocus, CbBox_DynamicStigma })
        SetOnKeyPress(c, [this, c](char& k) { CbBox_KeyPress(c, k); });
    for (TComboBox* c : { CbBox_FocusSpot, CbBox_StigmaSpot })
        SetOnKeyPress(c, [this, c](char& k) { CbBox_StigmaSpotKeyPress(c, k); });
}

void TFocusStigCheckDlg::CbBox_KeyPress(QObject* Sender, char& Key)
{
    if (Key != '\r')
        return;
    // The dialog is not the active window while HostPanel has its panel sitting in another one.
    // EnterMovesOn is used only when the dialog itself is active.
    if (isActiveWindow()) {
        fibcheckers::EnterMovesOn(this, qobject_cast<QWidget*>(Sender), Key);
        return;
    }
    Key = 0;
    // Hosted in the maintenance window: the two lists of a page lead to each other.
    QWidget* partner = Sender == CbBox_StepFocus ? CbBox_StepStigma
        : Sender == CbBox_StepStigma             ? CbBox_StepFocus
        : Sender == CbBox_DynamicFocus           ? CbBox_DynamicStigma
                                                 : CbBox_DynamicFocus;
    partner->setFocus();
}

void TFocusStigCheckDlg::CbBox_StigmaSpotKeyPress(QObject* Sender, char& Key)
{
    fibcheckers::EnterMovesOn(this, qobject_cast<QWidget*>(Sender), Key);
}

void TFocusStigCheckDlg::FormCreate(QObject*)
{
    // Puts the lower right corner at 1275, 1019. With the fixed size of 320 by 300 the dialog's
    // top left corner lands at 955, 719.
    move(1275 - width(), 1019 - height());
    if (const TScanCtrl* f = focusstigmachecker::fib()) {
        CbBox_CheckCondName->setItems(f->GetConditionNames());
        CbBox_CheckCondName->setItemIndex(1);
        CbBox_TargetCondName->setItems(f->GetConditionNames());
        CbBox_TargetCondName->setItemIndex(-1);
    }
    // The lists got their starting entries before their OnChange handlers were connected, so the
    // ranges, steps and amplitudes have to be worked out once here.
    CbBox_StepChange(CbBox_StepFocus);
    CbBox_FocusSpotChange(CbBox_FocusSpot);
    CbBox_DynamicChange(CbBox_DynamicFocus);
    PageControl_FocusStigmaScan->setActivePage(TabSheet_StepScan);
    Label_progress->setCaption(QStringLiteral("__"));
}

// Moves the whole panel into another window, or back into this dialog when host is null. Qt hides
// a widget whose parent changes, hence the show(). A Qt parent also deletes its children, so the
// panel must be taken back before the host is destroyed, or the control pointers kept here would
// dangle.
void TFocusStigCheckDlg::HostPanel(QWidget* host)
{
    Panel_DialogMain->setParent(host ? host : this);
    Panel_DialogMain->move(0, 0);
    Panel_DialogMain->show();
}

// ------------------------------------------------------------------ accessors

double TFocusStigCheckDlg::GetOpticsFocus() const
{
    using namespace focusstigmachecker;
    // Focus is handled on a scale of 0 to 10 for each column, and this is where the column's own
    // units are converted. FBeamKind, set when a run starts, picks the source. For the SEM of type
    // 3 a fine value of -409 gives (-409 + 2047) / 4095 * 10 = 4.0; the other SEM's value is
    // divided by ten, so 42 reads as 4.2. A missing link or data object gives 0.
    if (!semInUse(FBeamKind))
        return KyrCom ? KyrCom->GetOLFSet() : 0.0;
    if (aTypeSem()) {
        TZSEMData* z = semcolumns::ZSemData();
        return z ? (z->GetOLFine() + 2047) / 4095.0 * 10.0 : 0.0;
    }
    const TJSEMData* j = semcolumns::JSemData();
    return j ? j->GetOL() / 10.0 : 0.0;
}

double TFocusStigCheckDlg::GetOpticsStigmaX() const
{
    using namespace focusstigmachecker;
    if (!semInUse(FBeamKind))
        return KyrCom ? KyrCom->GetStigmaXSet() : 0.0;
    if (aTypeSem()) {
        TZSEMData* z = semcolumns::ZSemData();
        // The raw value spans -32767 to 32767 and maps to -10 to 10, so 32767 reads as 10.0.
        // Unlike the focus value it is centred on zero and needs no shift.
        return z ? z->GetStigmaX() / 32767.0 * 10.0 : 0.0;
    }
    const TJSEMData* j = semcolumns::JSemData();
    return j ? j->GetStigmaX() / 10.0 : 0.0;
}

double TFocusStigCheckDlg::GetOpticsStigmaY() const
{
    using namespace focusstigmachecker;
    if (!semInUse(FBeamKind))
        return KyrCom ? KyrCom->GetStigmaYSet() : 0.0;
    if (aTypeSem()) {
        TZSEMData* z = semcolumns::ZSemData();
        return z ? z->GetStigmaY() / 32767.0 * 10.0 : 0.0;
    }
    const TJSEMData* j = semcolumns::JSemData();
    return j ? j->GetStigmaY() / 10.0 : 0.0;
}

// The inverse of GetOpticsFocus, so both must change together. For the SEM of type 3, 4.0 becomes
// 1638 - 2047 = -409, while 0 and 10 become the ends -2047 and 2048. Guarded keeps an exception
// from a refused value inside this call, so a timer handler that steps through values still gets
// to its next state.
void TFocusStigCheckDlg::SetOpticsFocus(double v) const
{
    using namespace focusstigmachecker;
    adjustcontrols::Guarded([&] {
        if (!semInUse(FBeamKind)) {
            if (KyrCom)
                KyrCom->SetOLFine(v);
        } else if (aTypeSem()) {
            if (TZSEMData* z = semcolumns::ZSemData())
                z->SetOLFine(static_cast<int32_t>(Round(v * 4095.0 / 10.0) - 2047));
        } else if (TJSEMData* j = semcolumns::JSemData()) {
            j->SetOL(v * 10.0);
        }
    });
}

void TFocusStigCheckDlg::SetOpticsStigmaX(double v) const
{
    using namespace focusstigmachecker;
    adjustcontrols::Guarded([&] {
        if (!semInUse(FBeamKind)) {
            if (KyrCom)
                KyrCom->SetStigmaX(v);
        } else if (aTypeSem()) {
            // Rounding to whole raw units means that a value may read back slightly changed: 2.0
            // is sent as 6553, which reads as about 1.9999.
            if (TZSEMData* z = semcolumns::ZSemData())
                z->SetStigmaX(static_cast<int32_t>(Round(v * 32767.0 / 10.0)));
        } else if (TJSEMData* j = semcolumns::JSemData()) {
            j->SetStigmaX(v * 10.0);
        }
    });
}

void TFocusStigCheckDlg::SetOpticsStigmaY(double v) const
{
    using namespace focusstigmachecker;
    adjustcontrols::Guarded([&] {
        if (!semInUse(FBeamKind)) {
            if (KyrCom)
                KyrCom->SetStigmaY(v);
        } else if (aTypeSem()) {
            if (TZSEMData* z = semcolumns::ZSemData())
                z->SetStigmaY(static_cast<int32_t>(Round(v * 32767.0 / 10.0)));
        } else if (TJSEMData* j = semcolumns::JSemData()) {
            j->SetStigmaY(v * 10.0);
        }
    });
}

// ------------------------------------------------------------------ show, close, pages

void TFocusStigCheckDlg::FormShow(QObject*)
{
    // Starts with no pick pending and the step and dynamic adjust buttons disabled, since no run
    // of this showing has set a centre yet.
    FAdjusting = false;
    pick_.SavedMouseAction = 7;
    KyrBtn_AdjustStepScanFS->setEnabled(false);
    KyrBtn_AdjustDynamicFS->setEnabled(false);
    // Concerns an active SEM image on a SEM other than type 3. Type 0 gets the warning; for the
    // other types the dynamic page is put on focus, the one quantity its SEM scan can sweep.
    if (ScreenManager && ScreenManager->GetBeamKindOfForm(focusstigmachecker::activeForm()) == beamkind::Eb && KyrCom
        && KyrCom->GetSemType() != focusstigmachecker::kATypeSem) {
        if (KyrCom->GetSemType() == 0)
            MessageDlgPos(QStringLiteral("Now SEM Mode. Please Change SIM Mode"), TMsgDlgType::mtWarning, mbOK, 0,
                kMessageX, kMessageY);
        else
            RdGroup_DynamicFocusStigSelect->setItemIndex(0);
    }
    fibcheckers::WarnWideView();
    setSpotLabels();
    // Until something is picked, the present optics stand as the picked values. A spot run whose
    // check and target conditions are the same sends these values first, so they must never be
    // left unset.
    FPickedStigmaX = GetOpticsStigmaX();
    FPickedStigmaY = GetOpticsStigmaY();
    FPickedFocus = GetOpticsFocus();
    KyrBtn_AdjustSpot->setEnabled(false);
    if (const TScanCtrl* f = focusstigmachecker::fib()) {
        // The target follows the ion column's present condition at each showing. The condition's
        // index and its place in the list are converted by ToListIndex.
        FTargetCond = f->CurrentIndex;
        CbBox_TargetCondName->setItemIndex(f->ToListIndex(FTargetCond));
    }
}

// Lets go of a latched button just as a user's click would: the button is put up first, because
// the handler reads Down() to choose between starting and stopping. A button that is already up is
// left alone, so no stop path runs without a start.
void TFocusStigCheckDlg::release(TKyrBtn* button)
{
    if (!button->Down())
        return;
    button->setDown(false);
    button->OnClick(button);
}

void TFocusStigCheckDlg::FormClose(QObject*, TCloseAction&)
{
    // The scan mode goes back to 1 and the SEM's dynamic scan is switched off even when no dynamic
    // run is active. The guard lets the button releases below happen although the link may refuse.
    adjustcontrols::Guarded([this] {
        if (KyrCom) {
            if (focusstigmachecker::semInUse(FBeamKind))
                KyrCom->SetSemDynamicScan(false);
            KyrCom->SetScanMode(1);
        }
    });
    FAdjusting = false;
    for (TKyrBtn* b : { KyrBtn_AdjustDynamicFS, KyrBtn_StartDynamicFS, KyrBtn_AdjustStepScanFS,
             KyrBtn_StartStepScanFS, KyrBtn_AdjustSpot, KyrBtn_StartSpot })
        release(b);
}

void TFocusStigCheckDlg::PageControl_FocusStigmaScanChange(QObject*)
{
    adjustcontrols::Guarded([this] {
        if (KyrCom) {
            if (focusstigmachecker::semInUse(FBeamKind))
                KyrCom->SetSemDynamicScan(false);
            KyrCom->SetScanMode(1);
        }
    });
    for (TKyrBtn* b : { KyrBtn_AdjustStepScanFS, KyrBtn_AdjustDynamicFS, KyrBtn_AdjustSpot })
        release(b);
}

// ------------------------------------------------------------------ lists and selectors

void TFocusStigCheckDlg::rangesOf(const TComboBox* focusList, const TComboBox* stigmaList, int n, double& focusRange,
    double& focusStep, double& stigmaRange, double& stigmaStep) const
{
    using namespace focusstigmachecker;
    // The lists give percentages of the full span, which is 10 for focus (0 to 10) and 20 for
    // stigma (-10 to 10). With 10 percent on the ion column the focus range is 1.0 and the stigma
    // range 2.0; three steps then lie 0.5 and 1.0 apart, as n values have n - 1 gaps.
    focusRange = listValue(focusList) / 100.0 * 10.0;
    stigmaRange = listValue(stigmaList) / 100.0 * 20.0;
    // The SEM gets much smaller sweeps for the same percentage. At 10 percent the focus range is
    // 0.1 for type 3 and 0.01 for the others, and the stigma range 0.2.
    if (semInUse(FBeamKind)) {
        focusRange /= aTypeSem() ? 10.0 : 100.0;
        stigmaRange /= 10.0;
    }
    focusStep = focusRange / (n - 1);
    stigmaStep = stigmaRange / (n - 1);
}

void TFocusStigCheckDlg::CbBox_StepChange(QObject*)
{
    rangesOf(CbBox_StepFocus, CbBox_StepStigma, FStepCount, FFocusRange, FFocusStep, FStigmaRange, FStigmaStep);
}

void TFocusStigCheckDlg::CbBox_FocusSpotChange(QObject*)
{
    rangesOf(CbBox_FocusSpot, CbBox_StigmaSpot, FSpotCount, FSpotFocusRange, FSpotFocusStep, FSpotStigmaRange,
        FSpotStigmaStep);
}

void TFocusStigCheckDlg::CbBox_DynamicChange(QObject*)
{
    // Amplitudes are kept as fractions, 0.25 for 25 percent. They become register values when a
    // dynamic scan starts, and image ranges in AdjustByDrag.
    FDynamicFocusAmp = focusstigmachecker::listValue(CbBox_DynamicFocus) / 100.0;
    FDynamicStigmaAmp = focusstigmachecker::listValue(CbBox_DynamicStigma) / 100.0;
}

void TFocusStigCheckDlg::RdGroup_StepScanCountFocusClick(QObject*)
{
    // The range stays as it is and is just divided anew: a focus range of 1.0 has steps of 0.5
    // with three values and 0.25 with five.
    FStepCount = focusstigmachecker::countOf(RdGroup_StepScanCountFocus->ItemIndex());
    FFocusStep = FFocusRange / (FStepCount - 1);
    FStigmaStep = FStigmaRange / (FStepCount - 1);
}

void TFocusStigCheckDlg::RdGroup_StepSpotFocusCountClick(QObject*)
{
    FSpotCount = focusstigmachecker::countOf(RdGroup_StepSpotFocusCount->ItemIndex());
    FSpotFocusStep = FSpotFocusRange / (FSpotCount - 1);
    FSpotStigmaStep = FSpotStigmaRange / (FSpotCount - 1);
    setSpotLabels();
}

void TFocusStigCheckDlg::setSpotLabels()
{
    // Stigma is checked on a grid of X against Y, so the total is the square of the count, for
    // instance 25 for 5. From 5 upwards the total has two digits, and the separating line is made
    // longer.
    const bool stigma = FSpotMode == 1;
    Label_SpotScanProgress->setCaption(QStringLiteral("0"));
    Label_SpotScan->setCaption(QString::number(stigma ? FSpotCount * FSpotCount : FSpotCount));
    Label_progress->setCaption(stigma && FSpotCount > 3 ? QStringLiteral("___") : QStringLiteral("__"));
}

void TFocusStigCheckDlg::RdGroup_StepScanFocusStigSelectClick(QObject* Sender)
{
    if (Sender == RdGroup_StepScanFocusStigSelect) {
        FStepMode = RdGroup_StepScanFocusStigSelect->ItemIndex() == 1 ? 1 : 0;
    } else if (Sender == RdGroup_DynamicFocusStigSelect) {
        // The SEM's dynamic scan sweeps its focus only.
        if (ScreenManager
            && ScreenManager->GetBeamKindOfForm(focusstigmachecker::activeForm()) == beamkind::Eb) {
            // The selector is put back on focus as well, so that what it shows agrees with
            // FDynamicMode.
            RdGroup_DynamicFocusStigSelect->setItemIndex(0);
            FDynamicMode = 0;
        } else {
            FDynamicMode = RdGroup_DynamicFocusStigSelect->ItemIndex() == 1 ? 1 : 0;
        }
    } else if (Sender == RdGroup_SpotFocusStigSelect) {
        FSpotMode = RdGroup_SpotFocusStigSelect->ItemIndex() == 1 ? 1 : 0;
        setSpotLabels();
    }
}

void TFocusStigCheckDlg::CbBox_SpotTimeChange(QObject*)
{
    FSpotTime = fibcheckers::ListInt(CbBox_SpotTime, FSpotTime);
}

void TFocusStigCheckDlg::CbBox_CheckCondNameChange(QObject*)
{
    FCheckCond = fibcheckers::ListCondition(CbBox_CheckCondName, FCheckCond);
}

void TFocusStigCheckDlg::CbBox_TargetCondNameChange(QObject*)
{
    if (CbBox_TargetCondName->ItemIndex() < 0)
        return;
    FTargetCond = static_cast<uint8_t>(CbBox_TargetCondName->ItemIndex());
    FTargetAp = KyrCom ? KyrCom->GetApNo() : 0;
}

void TFocusStigCheckDlg::selectOnIon(uint8_t index)
{
    // The result is dropped here. The spot timers find out whether the change took place by
    // comparing CurrentIndex with the wanted condition before they go on.
    if (TScanCtrl* f = focusstigmachecker::fib())
        (void)f->SelectCondition(index);
}

// ------------------------------------------------------------------ step scan

void TFocusStigCheckDlg::setStepControlsEnabled(bool on)
{
    // Locked while a run is on: count, mode and ranges must stay the same from the first tile to
    // the last, or the tiles would no longer fit the total and the grid.
    for (QWidget* w : std::initializer_list<QWidget*> {
             RdGroup_StepScanFocusStigSelect, CbBox_StepFocus, CbBox_StepStigma, RdGroup_StepScanCountFocus })
        w->setEnabled(on);
}

void TFocusStigCheckDlg::sendStepCentre()
{
    // Puts back only the quantity that the run has varied; the other one was not touched and its
    // centre may be from an earlier run.
    if (FStepMode == 0) {
        SetOpticsFocus(FCenterFocus);
    } else {
        SetOpticsStigmaX(FCenterStigmaX);
        SetOpticsStigmaY(FCenterStigmaY);
    }
}

void TFocusStigCheckDlg::KyrBtn_StartStepScanFSClick(QObject*)
{
    if (KyrBtn_StartStepScanFS->Down()) {
        if (!fibcheckers::MayStart()) {
            KyrBtn_StartStepScanFS->setDown(false);
            return;
        }
        // The beam kind is fixed at the start and decides which column the optics accessors talk
        // to. The centre is thus read from and put back into the same column, even if another
        // image window becomes active during the run.
        FBeamKind = ScreenManager->GetBeamKindOfForm(focusstigmachecker::activeForm());
        KyrBtn_StartStepScanFS->StartBlink();
        KyrBtn_AdjustStepScanFS->setEnabled(false);
        // State and tag must be set before the timer is enabled. A tag of 1 left by a dynamic scan
        // would make the handler watch for the end of a scan instead of stepping.
        FStepState = 1;
        FTimerTag = 0;
        Timer_FocusStigmaCheck->setInterval(focusstigmachecker::kStepTimerMs);
        Timer_FocusStigmaCheck->setEnabled(true);
        setStepControlsEnabled(false);
        return;
    }
    // With steps still to do the lens holds an offset value, so the centre is sent back. When the
    // timer ends a complete run, the index equals the total and the timer sends the centre itself.
    if (FStepIndex < FStepTotal)
        sendStepCentre();
    KyrBtn_AdjustStepScanFS->setEnabled(true);
    Timer_FocusStigmaCheck->setEnabled(false);
    KyrBtn_StartStepScanFS->StopBlink();
    setStepControlsEnabled(true);
}

void TFocusStigCheckDlg::Timer_FocusStigmaCheckTimer()
{
    using fibcheckers::Offset;
    // Switched off for the length of the handler and on again at its end, so that messages handled
    // inside, for instance by a message box, cannot enter it a second time. The paths that end a
    // run return without switching it on.
    Timer_FocusStigmaCheck->setEnabled(false);
    // Tag 1 means that the dynamic scan owns the timer. GetGenesis is tested separately because
    // scanStopped reports a stop whenever it is nonzero, which would end the dynamic run at its
    // first tick; in that case the run lasts until the button is released.
    if (FTimerTag == 1) {
        // The dynamic scan ends with the active window's scan.
        if (GetGenesis() == 0 && focusstigmachecker::scanStopped()) {
            KyrBtn_StartDynamicFS->setDown(false);
            KyrBtn_StartDynamicFSClick(KyrBtn_StartDynamicFS);
            return;
        }
        Timer_FocusStigmaCheck->setEnabled(true);
        return;
    }
    const int n = FStepCount;
    // The states run 1, then 2, 4, 3 for each tile: read the centre, set the optics, start the
    // tile's scan, wait for its end. Setting and scanning are kept a tick apart, which gives the
    // optics 50 ms to take the value.
    switch (FStepState) {
    case 1:
        FStepIndex = 0;
        CbBox_StepChange(CbBox_StepFocus);
        if (FStepMode == 0) {
            FStepTotal = n;
            FCenterFocus = GetOpticsFocus();
        } else {
            FStepTotal = n * n;
            FCenterStigmaX = GetOpticsStigmaX();
            FCenterStigmaY = GetOpticsStigmaY();
        }
        FStepState = 2;
        break;
    case 2:
        if (FStepMode == 0) {
            SetOpticsFocus(FCenterFocus + Offset(FStepIndex, n) * FFocusStep);
        } else {
            // The remainder picks the column and so the X value, the quotient the row and the Y
            // value. With n = 3, step 5 is column 2, row 1. scanArea splits the index the same
            // way, so tile and value belong together.
            SetOpticsStigmaX(FCenterStigmaX + Offset(FStepIndex % n, n) * FStigmaStep);
            SetOpticsStigmaY(FCenterStigmaY + Offset(FStepIndex / n, n) * FStigmaStep);
        }
        FStepState = 4;
        break;
    case 4:
        scanArea(FStepIndex);
        // The index moves on when the scan is started, so in state 3 it already names the next
        // tile, and equality with the total means that the last tile has been started.
        ++FStepIndex;
        FStepState = 3;
        break;
    case 3:
        if (!focusstigmachecker::scanStopped())
            break;
        if (FStepIndex < FStepTotal) {
            FStepState = 2;
            break;
        }
        // The order matters: the stop handler enables the adjust button and the controls, and only
        // then is the adjust button latched to wait for a pick. The centre is sent last, so the
        // optics are back at the values that the image was stepped around.
        KyrBtn_StartStepScanFS->setDown(false);
        KyrBtn_StartStepScanFSClick(KyrBtn_StartStepScanFS);
        KyrBtn_AdjustStepScanFS->setDown(true);
        KyrBtn_AdjustStepScanFSClick(KyrBtn_AdjustStepScanFS);
        Timer_FocusStigmaCheck->setEnabled(false);
        sendStepCentre();
        return;
    default:
        break;
    }
    Timer_FocusStigmaCheck->setEnabled(true);
}

// Scans one tile of the step image. The beam always covers the middle cell, as the start position
// does not depend on k, while the offsets place the result in tile k. The tiles can therefore be
// compared: the same area appears in each with different optics.
void TFocusStigCheckDlg::scanArea(int k)
{
    using namespace focusstigmachecker;
    if (!ScreenManager)
        return;
    QWidget* form = activeForm();
    TScanCtrl* ion = fib();
    if (ion)
        ion->PrepareBeam(ScreenManager->GetBeamKindOfForm(form));
    // No area is scanned in this case. The timer still counts the step as done, because
    // scanStopped answers true under the same condition.
    if (GetGenesis() != 0)
        return;
    QWidget* window = fibcheckers::ActiveScreenWindow();
    // The window is disabled while the scan is set up and enabled again at the end. A return added
    // in between would leave it locked; the one inside the lambda below leaves only the lambda.
    if (window)
        window->setEnabled(false);
    fibcheckers::ScanFrame f;
    if (!ScreenManager->GetActiveScanControl() || !fibcheckers::ActiveFrame(f)) {
        MessageDlgPos(QStringLiteral("Please Select Other Application"), TMsgDlgType::mtWarning, mbOK, 0, kMessageX,
            kMessageY);
    } else if (ScreenManager->GetScanControlOfForm(form) && ion) {
        // In focus mode the tiles are full-width strips. With a height of 480 and n = 3 each strip
        // is 160 high, and strip 2 is placed at 320. The integer division can leave a few lines
        // unused at the bottom.
        const int n = FStepCount;
        int areaW = f.W;
        const int areaH = f.H / n;
        int startX = f.MarginX;
        const int startY = (n / 2) * areaH * f.Sy + f.MarginY;
        int offX = 0;
        int offY = k * areaH;
        // Stigma mode narrows the cell as well. With a width of 600, a height of 480 and n = 3, k
        // = 5 goes to column 2, row 1, at offsets 400 and 160.
        if (FStepMode == 1) {
            areaW = f.W / n;
            startX = (n / 2) * areaW * f.Sx + f.MarginX;
            offX = (k % n) * areaW;
            offY = (k / n) * areaH;
        }
        if (TScreenTools* tools = fibcheckers::ActiveScreenTools(); tools && tools->SPB_ACB && tools->SPB_ACB->Down())
            ScreenManager->StopAcbOfForm(form);
        const TScanCtrl* beam = semInUse(FBeamKind) ? ScreenManager->GetEbScanCtrl() : ion;
        const uint8_t speed = ScreenManager->GetScanSpeedOfForm(form);
        adjustcontrols::Guarded([&] {
            TAxScanForm* scan = ScreenManager->GetStoppedScanControlOfForm(form);
            if (!scan)
                return;
            // The waits, the dummy count and the blanking follow the beam that makes the image, so
            // they are taken from the SEM's scan control when the SEM is in use.
            scan->AddScanB_wait = beam->GetAddBWait();
            scan->AddScanS_wait = beam->AddSWait;
            scan->AddScanF_wait = beam->AddFWait;
            scan->AddScanDummyt = beam->GetAddDummyCount(beam->GetSpeedDwell(speed));
            scan->AddScanD_wait = ion->GetDwellCount(speed);
            (void)scan->AddScanArea(1, startX, startY, areaW, areaH, 0, 1, f.Sx, f.Sy, ion->GetDwellRange(speed),
                ion->AddFrameSync, beam->AddBlankCtrl, beam->AddBlankMain, ion->UseAddLineSync(speed), offX, offY,
                areaW, areaH);
        });
    }
    if (window)
        window->setEnabled(true);
}

// ------------------------------------------------------------------ dynamic scan

void TFocusStigCheckDlg::KyrBtn_StartDynamicFSClick(QObject*)
{
    using namespace focusstigmachecker;
    if (KyrBtn_StartDynamicFS->Down()) {
        if (!fibcheckers::MayStart()) {
            KyrBtn_StartDynamicFS->setDown(false);
            return;
        }
        FBeamKind = ScreenManager->GetBeamKindOfForm(activeForm());
        // Adjusting is latched before the scan starts, since on this page picks are taken while
        // the image is running and not after it.
        KyrBtn_AdjustDynamicFS->setEnabled(true);
        KyrBtn_AdjustDynamicFS->setDown(true);
        KyrBtn_AdjustDynamicFSClick(KyrBtn_AdjustDynamicFS);
        CbBox_DynamicChange(CbBox_DynamicFocus);
        // Becomes true only if the lambda gets past its last link call. Guarded swallows the
        // exception, so this flag is the one sign of a refused setting.
        bool sent = false;
        adjustcontrols::Guarded([this, &sent] {
            if (!KyrCom)
                return;
            if (FDynamicMode == 0) {
                if (semInUse(FBeamKind)) {
                    KyrCom->SetSemDynamicScan(true);
                    WaitWithMessages(kSemDynamicSettleMs);
                    KyrCom->SetSemAfcScanK(FDynamicFocusAmp * 100.0);
                    WaitWithMessages(kSemDynamicSettleMs);
                } else {
                    KyrCom->SetScanMode(4);
                    // Half the amplitude on a scale of 255: 25 percent gives 0.125 * 255 = 31.875,
                    // rounded to 32. In stigma mode the full amplitude is used, so 25 percent
                    // gives 64.
                    KyrCom->SetScanAreaReg(static_cast<int32_t>(Round(FDynamicFocusAmp / 2.0 * 255.0)));
                }
            } else {
                KyrCom->SetScanMode(3);
                KyrCom->SetScanAreaReg(static_cast<int32_t>(Round(FDynamicStigmaAmp * 255.0)));
            }
            sent = true;
        });
        // Just a refusal by an existing link stops the start. With no link at all the lambda
        // returns early and sent stays false, but the scan is started all the same.
        if (KyrCom && !sent) {
            // An amplitude the link refused (its message is shown): the
            // run does not start, and the button's release puts the scan
            // mode back.
            KyrBtn_StartDynamicFS->setDown(false);
            KyrBtn_StartDynamicFSClick(KyrBtn_StartDynamicFS);
            return;
        }
        // The condition's slow-scan check is made for this start even when
        // it was to be skipped, and skipped again afterwards.
        const TScanCtrl* ion = fib();
        const TScanData* c = ion ? ion->GetCurrentCondition() : nullptr;
        // The flag's present value is read while the arguments are formed, before startScan
        // overwrites it, and so it can be put back unchanged.
        startScan(false, c && c->SkipCheck);
        KyrBtn_StartDynamicFS->StartBlink();
        FTimerTag = 1;
        Timer_FocusStigmaCheck->setInterval(kDynamicTimerMs);
        Timer_FocusStigmaCheck->setEnabled(true);
        return;
    }
    // The stop path, reached by a click, by the timer when the image scan has ended, and after a
    // refused setting. It may therefore run although no scan was started.
    if (ScreenManager)
        ScreenManager->StopImageScanOfForm(activeForm());
    adjustcontrols::Guarded([this] {
        if (!KyrCom)
            return;
        if (semInUse(FBeamKind))
            KyrCom->SetSemDynamicScan(false);
        KyrCom->SetScanMode(1);
    });
    Timer_FocusStigmaCheck->setEnabled(false);
    KyrBtn_StartDynamicFS->StopBlink();
}

// ------------------------------------------------------------------ spots

void TFocusStigCheckDlg::setSpotControlsEnabled(bool on)
{
    for (QWidget* w : std::initializer_list<QWidget*> { RdGroup_SpotFocusStigSelect, CbBox_FocusSpot, CbBox_StigmaSpot,
             CbBox_CheckCondName, CbBox_TargetCondName, CbBox_SpotTime, RdGroup_StepSpotFocusCount })
        w->setEnabled(on);
}

void TFocusStigCheckDlg::sendSpotCentre()
{
    if (FSpotMode == 0) {
        SetOpticsFocus(FSpotCenterFocus);
    } else {
        SetOpticsStigmaX(FSpotCenterStigmaX);
        SetOpticsStigmaY(FSpotCenterStigmaY);
    }
}

// Sends all three picked values whatever the mode, because a condition checked against itself
// should start from the latest focus and stigma together.
void TFocusStigCheckDlg::sendPicked()
{
    SetOpticsStigmaX(FPickedStigmaX);
    SetOpticsStigmaY(FPickedStigmaY);
    SetOpticsFocus(FPickedFocus);
}

void TFocusStigCheckDlg::KyrBtn_StartSpotClick(QObject*)
{
    using namespace focusstigmachecker;
    if (TScreenTools* tools = fibcheckers::ActiveScreenTools()) {
        if (tools->EyeDown()) {
            tools->SPB_Eye->setDown(false);
            tools->SPB_EyeClick(tools->SPB_Eye);
        }
        if (tools->KyrBtn_EB && tools->KyrBtn_EB->Down()) {
            MessageDlgPos(QStringLiteral("Now SEM Mode. Please Change SIM Mode"), TMsgDlgType::mtWarning, mbOK, 0,
                kMessageX, kMessageY);
            KyrBtn_StartSpot->setDown(false);
            return;
        }
    }
    if (KyrBtn_StartSpot->Down()) {
        if (!fibcheckers::MayStart()) {
            KyrBtn_StartSpot->setDown(false);
            return;
        }
        FBeamKind = ScreenManager->GetBeamKindOfForm(activeForm());
        KyrBtn_StartSpot->StartBlink();
        KyrBtn_AdjustSpot->setEnabled(false);
        // The values picked last are what the target condition is to get:
        // checking with the target itself starts from them.
        if (FTargetCond == FCheckCond)
            sendPicked();
        // The spots are made with the target condition. The change may take time, so the timer's
        // state 1 waits for it before it reads any centre value.
        selectOnIon(FTargetCond);
        FSpotState = 1;
        Timer_ApPositionCheck->setInterval(kSpotTimerMs);
        Timer_ApPositionCheck->setEnabled(true);
        setSpotControlsEnabled(false);
        return;
    }
    // As in the step scan, a run with spots left to do gets its centre values back here, and one
    // that ends by itself gets them from the timer.
    if (FSpotIndex < FSpotTotal)
        sendSpotCentre();
    if (ScreenManager)
        ScreenManager->StopBeamScanOfForm(activeForm());
    KyrBtn_AdjustSpot->setEnabled(true);
    Timer_ApPositionCheck->setEnabled(false);
    KyrBtn_StartSpot->StopBlink();
    setSpotControlsEnabled(true);
}

void TFocusStigCheckDlg::spotAt(int k)
{
    // The position is worked out by the lambda once the scan frame is known: pixels times Sx or Sy
    // plus the margin. For focus with a height of 480, n = 3 and Sy = 2, a cell is 320 high and
    // spot 1 lies at 320 + 160 = 480 above the margin value, the middle of the image.
    const int n = FSpotCount;
    const bool focus = FSpotMode == 0;
    fibcheckers::SpotAtDac(
        [k, n, focus](const fibcheckers::ScanFrame& f) {
            if (!focus)
                return fibcheckers::GridSpot(f, k, n);
            // A column of spots through the image centre.
            const int cellY = (f.H / n) * f.Sy;
            return QPoint((f.W / 2) * f.Sx + f.MarginX, (k % n) * cellY + f.MarginY + cellY / 2);
        },
        FSpotTime);
}

void TFocusStigCheckDlg::Timer_ApPositionCheckTimer()
{
    using fibcheckers::Offset;
    Timer_ApPositionCheck->setEnabled(false);
    const int n = FSpotCount;
    const bool virtualGrabber = GetGenesis() != 0;
    switch (FSpotState) {
    case 1: {
        FSpotIndex = 0;
        const TScanCtrl* f = focusstigmachecker::fib();
        // Polls until the target condition is the current one. Read earlier, the centre values
        // would be those of the condition before it, and all spots would be offset from the wrong
        // point.
        if (!f || f->CurrentIndex != FTargetCond)
            break;
        CbBox_FocusSpotChange(CbBox_FocusSpot);
        if (FSpotMode == 1) {
            FSpotTotal = n * n;
            FSpotCenterStigmaX = GetOpticsStigmaX();
            FSpotCenterStigmaY = GetOpticsStigmaY();
        } else {
            FSpotTotal = n;
            FSpotCenterFocus = GetOpticsFocus();
        }
        FSpotState = 2;
        break;
    }
    case 2:
        Label_SpotScanProgress->setCaption(Format(QStringLiteral("%d"), { FSpotIndex + 1 }));
        Label_SpotScan->setCaption(Format(QStringLiteral("%d"), { FSpotTotal }));
        if (FSpotMode == 0) {
            SetOpticsFocus(FSpotCenterFocus + Offset(FSpotIndex, n) * FSpotFocusStep);
        } else {
            SetOpticsStigmaX(FSpotCenterStigmaX + Offset(FSpotIndex % n, n) * FSpotStigmaStep);
            SetOpticsStigmaY(FSpotCenterStigmaY + Offset(FSpotIndex / n, n) * FSpotStigmaStep);
        }
        FSpotState = 4;
        break;
    case 4:
        spotAt(FSpotIndex);
        ++FSpotIndex;
        FSpotState = 3;
        break;
    case 3: {
        const bool stopped = focusstigmachecker::scanStopped();
        // The next spot waits until the scan reports a stop, so the optics are not changed while
        // the present spot is still being made.
        if (FSpotIndex < FSpotTotal) {
            if (stopped)
                FSpotState = 2;
            break;
        }
        if (!stopped)
            break;
        KyrBtn_StartSpot->setDown(false);
        KyrBtn_StartSpotClick(KyrBtn_StartSpot);
        Timer_ApPositionCheck->setEnabled(false);
        sendSpotCentre();
        // With a nonzero GetGenesis the run ends here without asking for a pick; otherwise the
        // beam scan is stopped and adjusting begins by itself.
        if (!virtualGrabber) {
            if (ScreenManager)
                ScreenManager->StopBeamScanOfForm(focusstigmachecker::activeForm());
            KyrBtn_AdjustSpot->setDown(true);
            KyrBtn_AdjustSpotClick(KyrBtn_AdjustSpot);
        }
        return;
    }
    default:
        break;
    }
    Timer_ApPositionCheck->setEnabled(true);
}

// After the spots are made, the picture to pick in is taken with the check condition. State 1 asks
// for that condition, state 2 polls until it is current and then starts one scan, and state 3 does
// nothing until adjustPage stops the timer. Starting in state 1 could still scan with the target
// condition.
void TFocusStigCheckDlg::Timer_ApAdjustingTimer()
{
    Timer_ApAdjusting->setEnabled(false);
    switch (FSpotAdjustState) {
    case 1:
        selectOnIon(FCheckCond);
        FSpotAdjustState = 2;
        break;
    case 2:
        if (const TScanCtrl* f = focusstigmachecker::fib(); f && f->CurrentIndex == FCheckCond && ScreenManager) {
            focusstigmachecker::startScan(true, false);
            FSpotAdjustState = 3;
        }
        break;
    default:
        break;
    }
    Timer_ApAdjusting->setEnabled(true);
}

// ------------------------------------------------------------------ adjusting and picks

void TFocusStigCheckDlg::adjustPage(TKyrBtn* button, bool spot)
{
    // Shared by the three adjust buttons. Latching opens the pick and sets FAdjusting, which makes
    // TakePick send picks to this dialog; releasing closes it.
    if (button->Down()) {
        fibcheckers::BeginPick(pick_);
        FAdjusting = true;
        if (spot) {
            if (ScreenManager) {
                QWidget* form = focusstigmachecker::activeForm();
                // Speed 0 is replaced by 2 before the check picture is scanned; another speed
                // chosen by the user is kept.
                if (ScreenManager->GetScanSpeedOfForm(form) == 0)
                    ScreenManager->SetScanSpeedOfForm(form, 2);
            }
            FSpotAdjustState = 1;
            Timer_ApAdjusting->setEnabled(true);
        }
        return;
    }
    if (spot) {
        Label_SpotScanProgress->setCaption(QStringLiteral("0"));
        Label_SpotScan->setCaption(QString::number(FSpotTotal));
    }
    // The step and dynamic pages stop taking picks whatever EndPick answers. The spot page stays
    // in adjusting, with its timer on, until EndPick returns true.
    const bool done = fibcheckers::EndPick(pick_);
    if (!spot)
        FAdjusting = false;
    if (!done)
        return;
    if (spot) {
        FAdjusting = false;
        FSpotAdjustState = 3;
        Timer_ApAdjusting->setEnabled(false);
    }
}

void TFocusStigCheckDlg::KyrBtn_AdjustStepScanFSClick(QObject*)
{
    adjustPage(KyrBtn_AdjustStepScanFS, false);
}

void TFocusStigCheckDlg::KyrBtn_AdjustDynamicFSClick(QObject*)
{
    adjustPage(KyrBtn_AdjustDynamicFS, false);
}

void TFocusStigCheckDlg::KyrBtn_AdjustSpotClick(QObject*)
{
    adjustPage(KyrBtn_AdjustSpot, true);
}

// Stores the picks for the target condition, which need not be the current one. The table is
// chosen by the condition's acceleration index and the row by its aperture number. Nothing is
// written when there is no such condition or the maintenance window is absent.
void TFocusStigCheckDlg::writeApTable(bool focus)
{
    const TScanCtrl* f = focusstigmachecker::fib();
    const TScanData* target = f ? f->GetCondition(FTargetCond) : nullptr;
    if (!target || !maintewindow::Present())
        return;
    try {
        aptables::SelectApTable(target->GetAccIndex());
        if (!aptables::SelectedApTable())
            return;
        Table& t = *aptables::SelectedApTable();
        // A condition whose aperture has no row has nowhere to keep the pick.
        if (!t.Locate(QStringLiteral("AP-No"), target->GetApTableNo()))
            return;
        t.Edit();
        if (focus) {
            t.FieldByName(QStringLiteral("O.L.F")).SetValue(FPickedFocus);
        } else {
            t.FieldByName(QStringLiteral("StigmaX")).SetValue(FPickedStigmaX);
            t.FieldByName(QStringLiteral("StigmaY")).SetValue(FPickedStigmaY);
        }
        t.Post();
    } catch (const Exception& e) {
        qCWarning(lcFocusStigma) << "the picked values were not written into the aperture table:" << e.Message();
        MessageDlgPos(e.Message(), TMsgDlgType::mtError, mbOK, 0, kMessageX, kMessageY);
    }
}

// Takes a pick as its distance in pixels from the image centre, with DY growing downwards, and
// works out the value shown at that place. The step and dynamic pages send the result to the
// optics at once; the spot page keeps it and writes it into the aperture table.
void TFocusStigCheckDlg::AdjustByDrag(int DX, int DY)
{
    fibcheckers::ScanFrame frame;
    // A scan control of no size has no place to pick in.
    if (!fibcheckers::ActiveFrame(frame))
        return;
    const double w = frame.W;
    const double h = frame.H;
    const bool step = KyrBtn_AdjustStepScanFS->Down();
    const bool dynamic = KyrBtn_AdjustDynamicFS->Down();
    const bool spot = KyrBtn_AdjustSpot->Down();
    if (!step && !dynamic && !spot)
        return;

    // The page's mode, the ranges its image covers and the values at its centre.
    int32_t mode = 0;
    double focusRange = 0.0;
    double stigmaRange = 0.0;
    double focusBase = 0.0;
    double baseX = 0.0;
    double baseY = 0.0;
    if (step) {
        // The image shows n cells of one step each, while the range covers only the n - 1 gaps
        // between their middles. For n = 3 and a range of 1.0 the image height stands for 1.5,
        // three steps of 0.5.
        const double cells = FStepCount / (FStepCount - 1.0);
        mode = FStepMode;
        focusRange = cells * FFocusRange;
        stigmaRange = cells * FStigmaRange;
        focusBase = FCenterFocus;
        baseX = FCenterStigmaX;
        baseY = FCenterStigmaY;
    } else if (dynamic) {
        mode = FDynamicMode;
        const bool sem = focusstigmachecker::semInUse(FBeamKind);
        // On the ion column an amplitude of 0.5 spans 5.12 in focus from edge to edge. The stigma
        // span is doubled, so 0.25 already gives 5.12.
        focusRange = (sem && KyrCom ? KyrCom->GetSemAfcOLRate() : 10.24) * FDynamicFocusAmp;
        stigmaRange = 10.24 * FDynamicStigmaAmp * 2.0;
        // The present values serve as the centre here, since the button stays latched and each
        // pick moves the optics that the running scan sweeps around. The other pages use the
        // centre remembered from their run.
        focusBase = GetOpticsFocus();
        baseX = GetOpticsStigmaX();
        baseY = GetOpticsStigmaY();
    } else {
        const double cells = FSpotCount / (FSpotCount - 1.0);
        mode = FSpotMode;
        focusRange = cells * FSpotFocusRange;
        stigmaRange = cells * FSpotStigmaRange;
        focusBase = FSpotCenterFocus;
        baseX = FSpotCenterStigmaX;
        baseY = FSpotCenterStigmaY;
    }

    if (mode == 0) {
        // Picking above the centre raises the focus. With a height of 600, DY = -200 and a range
        // of 1.5, the change is 200 / 300 * 0.75 = 0.5, exactly one step of the example above. The
        // limits 0 and 10 themselves are refused.
        const double focus = focusBase + -DY / (h / 2.0) * (focusRange / 2.0);
        if (focus <= 0.0 || focus >= 10.0) {
            MessageDlg(QStringLiteral("Focus Range Over Error"), TMsgDlgType::mtError, mbOK);
        } else if (spot) {
            FPickedFocus = focus;
            writeApTable(true);
        } else {
            SetOpticsFocus(focus);
        }
    } else {
        const double x = baseX + DX / (w / 2.0) * (stigmaRange / 2.0);
        const double y = baseY + -DY / (h / 2.0) * (stigmaRange / 2.0);
        const auto inside = [](double v) { return v > -10.0 && v < 10.0; };
        // The axes are judged one by one: if one is out of range it keeps its former value, and
        // the other is still taken.
        if (!inside(x))
            MessageDlg(QStringLiteral("Stigma X Range Over Error"), TMsgDlgType::mtError, mbOK);
        else if (spot)
            FPickedStigmaX = x;
        else
            SetOpticsStigmaX(x);
        if (!inside(y))
            MessageDlg(QStringLiteral("Stigma Y Range Over Error"), TMsgDlgType::mtError, mbOK);
        else if (spot)
            FPickedStigmaY = y;
        else
            SetOpticsStigmaY(y);
        // Both picked values go into the aperture-table row together.
        if (spot)
            writeApTable(false);
    }

    if (step) {
        // The step scan runs again around the new centre.
        KyrBtn_AdjustStepScanFS->setDown(false);
        // Ends the pick before the restart. State 1 of the new run then reads the values just sent
        // as its centre, so repeated picks close in on the best setting.
        KyrBtn_AdjustStepScanFSClick(KyrBtn_AdjustStepScanFS);
        Sleep(focusstigmachecker::kRestartMs);
        KyrBtn_StartStepScanFS->setDown(true);
        KyrBtn_StartStepScanFSClick(KyrBtn_StartStepScanFS);
    } else if (spot) {
        // One pick completes the spot page. The button is released through its handler, which ends
        // the pick and stops the check timer.
        KyrBtn_AdjustSpot->setDown(false);
        KyrBtn_AdjustSpotClick(KyrBtn_AdjustSpot);
    }
}

void TFocusStigCheckDlg::SaveFocusStigmaClick(QObject*)
{
    // Stores the optics as they are now, not the picked values. This handler only logs a failure.
    if (!aptables::StoreApOptics())
        qCWarning(lcFocusStigma) << "the present lens values were not stored for the present aperture";
}

// Offers a pick first to this dialog and then to the aperture position dialog, and at most one of
// them gets it. False tells the caller that neither is adjusting and that the movement is still
// unused.
bool fibcheckers::TakePick(int dx, int dy)
{
    if (FocusStigCheckDlg && FocusStigCheckDlg->FAdjusting) {
        FocusStigCheckDlg->AdjustByDrag(dx, dy);
        return true;
    }
    if (ApPositionCheckDlg && ApPositionCheckDlg->FAdjusting) {
        ApPositionCheckDlg->AdjustByDrag(dx, dy);
        return true;
    }
    return false;
}
