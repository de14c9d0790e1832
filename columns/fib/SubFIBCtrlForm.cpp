/*
 * Builds a small always-on-top panel that picks which of two ion columns is used, shows the beam
 * shift and keeps a scan wait time in an ini file. A hook registered at start-up creates the
 * single panel, and showing or hiding it starts or stops a timer that polls the instrument link.
 * Button handlers send commands over the link, while the timer handler reads the link back and
 * sets the captions and the pressed column button. The Fixed Mode box decides whether the column
 * buttons accept clicks or only display the current selection.
 */
#include "columns/fib/SubFIBCtrlForm.h"

#include <QLineEdit>
#include <QLoggingCategory>

#include "columns/ColumnFile.h"
#include "columns/GuiLink.h"
#include "foundation/config/ShellCalls.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MainStripScan.h"
#include "platform/base/Clock.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"
#include "platform/instrument/OleError.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/manager/ScreenManager.h"

Q_LOGGING_CATEGORY(lcSubFibCtrl, "kyr.columns.fib.subfib")

TForm_SubFIBCtrl* Form_SubFIBCtrl = nullptr;

namespace
{
// With the tilted column fitted, the developer settings make its panel once.
const bool kSubFibPanelRegistered = [] {
    // The lambda runs while the program's globals are initialised. The bool it returns exists only
    // to trigger that.
    ShellCalls().MakeSecondFIBPanel = [](QWidget* parent) {
        if (Form_SubFIBCtrl)
            return;
        // The global pointer is set before DoCreate, so code reached from there already finds the
        // panel, and a repeated call returns at the check above.
        Form_SubFIBCtrl = new TForm_SubFIBCtrl(parent);
        // A widget with a parent would otherwise be drawn inside it; this flag keeps the panel a
        // separate window.
        Form_SubFIBCtrl->setWindowFlag(Qt::Window, true);
        Form_SubFIBCtrl->DoCreate();
    };
    return true;
}();
} // namespace

namespace subfibctrlform
{
// Loading and saving must use the same section and key, or a stored wait time would not be found
// again.
const QString kSubFIBCtrlFormSection = QStringLiteral("FIB-FIB");
const QString kWaitKey = QStringLiteral("SCAN_WAIT_TIME");

QString initFile()
{
    return JoinPath(ColumnsHomePath(), QStringLiteral("KYRInitData.INI"));
}

// The group number ties buttons together: 1 for the column pair, 2 for the tilt pair, 0 for the
// single Reset button.
TKyrBtn* makeButton(QWidget* parent, const char* name, const char* caption, int group, int x, int y, int w)
{
    auto* b = new TKyrBtn(parent);
    b->setObjectName(QLatin1String(name));
    b->setCaption(QLatin1String(caption));
    b->setGroupIndex(group);
    b->setGeometry(x, y, w, 24);
    return b;
}

TLabel* makeLabel(QWidget* parent, const char* name, const char* caption, int x, int y)
{
    auto* l = new TLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setCaption(QLatin1String(caption));
    l->setGeometry(x, y, 80, 16);
    return l;
}

template <typename Call> void onGuiLink(const char* what, Call call)
{
    // Commands sent by the handlers pass through here, each with its own message under this
    // panel's log category. The timer handler instead reads KyrCom directly, with its own null
    // check and catch.
    CallGuiLink(lcSubFibCtrl(), what, call);
}
} // namespace subfibctrlform

TForm_SubFIBCtrl::TForm_SubFIBCtrl(QWidget* parent)
    : TForm(parent)
    , TimerMonitBeamCtrlMode(std::make_unique<TTimer>())
{
    using namespace subfibctrlform;
    setObjectName(QStringLiteral("Form_SubFIBCtrl"));
    setWindowTitle(QStringLiteral("Tilt FIB Control"));
    setStayOnTop(true);
    setNoBorderIcons();
    setFixedSize(204, 268);

    KyrGroupBox_ContCtrl = new TGroupBox(this);
    KyrGroupBox_ContCtrl->setObjectName(QStringLiteral("KyrGroupBox_ContCtrl"));
    KyrGroupBox_ContCtrl->setTitle(QStringLiteral("Contrast Selector"));
    KyrGroupBox_ContCtrl->setGeometry(4, 4, 196, 112);
    CheckBox_ContFixed = new TCheckBox(QStringLiteral("Fixed Mode"), KyrGroupBox_ContCtrl);
    CheckBox_ContFixed->setObjectName(QStringLiteral("CheckBox_ContFixed"));
    CheckBox_ContFixed->setGeometry(8, 18, 120, 20);
    KyrBtn_2ndFIB = makeButton(KyrGroupBox_ContCtrl, "KyrBtn_2ndFIB", "Tilt FIB", 1, 8, 40, 88);
    KyrBtn_1stFIB = makeButton(KyrGroupBox_ContCtrl, "KyrBtn_1stFIB", "Upright", 1, 100, 40, 88);
    // Upright is the starting display until the first timer pass reads the real selection. Both
    // buttons start disabled to match the unticked Fixed Mode box.
    KyrBtn_1stFIB->setDown(true);
    KyrBtn_2ndFIB->setEnabled(false);
    KyrBtn_1stFIB->setEnabled(false);
    Label_WaitTime = makeLabel(KyrGroupBox_ContCtrl, "Label_WaitTime", "Wait Time (msec)", 8, 74);
    Label_WaitTime->setGeometry(8, 74, 100, 16);
    SpinEditl_CotrastSetWaitTime = new TSpinEdit(KyrGroupBox_ContCtrl);
    SpinEditl_CotrastSetWaitTime->setObjectName(QStringLiteral("SpinEditl_CotrastSetWaitTime"));
    SpinEditl_CotrastSetWaitTime->setMinValue(0);
    SpinEditl_CotrastSetWaitTime->setMaxValue(kMaxWaitMs);
    SpinEditl_CotrastSetWaitTime->setSingleStep(kWaitStepMs);
    SpinEditl_CotrastSetWaitTime->setValue(0);
    SpinEditl_CotrastSetWaitTime->setToolTip(QStringLiteral("Scan Star Wait Time (msec)"));
    SpinEditl_CotrastSetWaitTime->setGeometry(110, 70, 78, 22);
    // Only the arrows change it: a typed value could fall between the steps.
    if (auto* edit = SpinEditl_CotrastSetWaitTime->findChild<QLineEdit*>())
        edit->setReadOnly(true);

    KyrGroupBox_TiltCtrl = new TGroupBox(this);
    KyrGroupBox_TiltCtrl->setObjectName(QStringLiteral("KyrGroupBox_TiltCtrl"));
    KyrGroupBox_TiltCtrl->setTitle(QStringLiteral("Stage Tilt"));
    KyrGroupBox_TiltCtrl->setGeometry(4, 120, 196, 56);
    KyrBtn_Tilt0 = makeButton(KyrGroupBox_TiltCtrl, "KyrBtn_Tilt0", "0", 2, 8, 22, 88);
    KyrBtn_Tilt55 = makeButton(KyrGroupBox_TiltCtrl, "KyrBtn_Tilt55", "55", 2, 100, 22, 88);
    KyrBtn_Tilt0->setDown(true);

    KyrGroupBox_BeamShift = new TGroupBox(this);
    KyrGroupBox_BeamShift->setObjectName(QStringLiteral("KyrGroupBox_BeamShift"));
    KyrGroupBox_BeamShift->setTitle(QStringLiteral("Beam Shift"));
    KyrGroupBox_BeamShift->setGeometry(4, 180, 196, 84);
    Label_ShiftX = makeLabel(KyrGroupBox_BeamShift, "Label_ShiftX", "X : ", 8, 22);
    Label_ShiftY = makeLabel(KyrGroupBox_BeamShift, "Label_ShiftY", "Y : ", 8, 42);
    Label_ShiftXValue = makeLabel(KyrGroupBox_BeamShift, "Label_ShiftXValue", "0.00", 32, 22);
    Label_ShiftYValue = makeLabel(KyrGroupBox_BeamShift, "Label_ShiftYValue", "0.00", 32, 42);
    KyrBtn_BeamShiftReset = makeButton(KyrGroupBox_BeamShift, "KyrBtn_BeamShiftReset", "Reset", 0, 120, 30, 68);

    TimerMonitBeamCtrlMode->setInterval(kMonitorMs);
    // The timer stays off until FormShow, so a panel that is created but not shown does not poll
    // the link.
    TimerMonitBeamCtrlMode->setEnabled(false);
    TimerMonitBeamCtrlMode->OnTimer = [this] { TimerMonitBeamCtrlModeTimer(); };

    const auto columnClick = [this](QObject* s) { KyrBtn_1st2ndFIBClick(s); };
    KyrBtn_1stFIB->OnClick = columnClick;
    KyrBtn_2ndFIB->OnClick = columnClick;
    KyrBtn_Tilt55->OnClick = columnClick;
    KyrBtn_Tilt0->OnClick = [this](QObject* s) { KyrBtn_TiltClick(s); };
    CheckBox_ContFixed->OnClick = [this](QObject* s) { CheckBox_ContFixedClick(s); };
    KyrBtn_BeamShiftReset->OnClick = [this](QObject* s) { KyrBtn_BeamShiftResetClick(s); };
}

TForm_SubFIBCtrl::~TForm_SubFIBCtrl()
{
    // Clearing the pointer lets the creation hook build a new panel later instead of returning
    // early on a dangling one.
    if (Form_SubFIBCtrl == this)
        Form_SubFIBCtrl = nullptr;
}

void TForm_SubFIBCtrl::FormCreate(QObject*)
{
    LoadWaitTime();
    // This must follow the load. Taken earlier, it would hold the constructor's 0, and a loaded
    // 200 would then look like a user change when the panel hides.
    FSavedWaitTime = SpinEditl_CotrastSetWaitTime->Value();
}

void TForm_SubFIBCtrl::FormShow(QObject*)
{
    TimerMonitBeamCtrlMode->setEnabled(true);
}

void TForm_SubFIBCtrl::FormHide(QObject*)
{
    TimerMonitBeamCtrlMode->setEnabled(false);
    if (SpinEditl_CotrastSetWaitTime->Value() != FSavedWaitTime)
        SaveWaitTime();
}

void TForm_SubFIBCtrl::LoadWaitTime()
{
    using namespace subfibctrlform;
    const IniFile ini(initFile());
    SpinEditl_CotrastSetWaitTime->setValue(ReadIntegerSetting(ini, kSubFIBCtrlFormSection, kWaitKey));
}

void TForm_SubFIBCtrl::SaveWaitTime()
{
    using namespace subfibctrlform;
    IniFile ini(initFile());
    if (!ini.WriteInteger(kSubFIBCtrlFormSection, kWaitKey, SpinEditl_CotrastSetWaitTime->Value()))
        qCWarning(lcSubFibCtrl) << "the scan wait time could not be written to" << ini.FileName();
}

void TForm_SubFIBCtrl::KyrBtn_1st2ndFIBClick(QObject*)
{
    // The handler looks at which button is down, not at the sender, so it serves both column
    // buttons. The link takes 1 for the tilted column and 0 for the upright one.
    const bool second = KyrBtn_2ndFIB->Down();
    subfibctrlform::onGuiLink(
        "the column selection could not be sent:", [second](TKyrCom& k) { k.SetFibSelect(second ? 1 : 0); });
}

void TForm_SubFIBCtrl::CheckBox_ContFixedClick(QObject*)
{
    const bool fixed = CheckBox_ContFixed->Checked();
    // Ticking the box only unlocks the buttons; no column is sent until one is clicked. Unticking
    // locks them and normally returns to the upright column.
    KyrBtn_2ndFIB->setEnabled(fixed);
    KyrBtn_1stFIB->setEnabled(fixed);
    if (!fixed) {
        // A running ion image keeps the column it scans.
        const QWidget* ionWindow = MainAppForm();
        // A missing screen manager or main window counts as not scanning, so the upright column is
        // selected in that case too.
        const bool scanning = ScreenManager && ionWindow && ScreenManager->IsScanningOfForm(ionWindow);
        if (!scanning)
            subfibctrlform::onGuiLink("the upright column could not be selected:", [](TKyrCom& k) { k.SetFibSelect(0); });
    }
    // Running the timer handler directly updates the display at once instead of at the next tick.
    TimerMonitBeamCtrlModeTimer();
}

void TForm_SubFIBCtrl::TimerMonitBeamCtrlModeTimer()
{
    // Without a link the panel keeps showing its last values.
    if (!KyrCom)
        return;
    bool second = false;
    try {
        // Width 6 with three decimals pads short values: 1.5 shows as " 1.500um". Longer values
        // widen the text and are not cut.
        Label_ShiftXValue->setCaption(Format(QStringLiteral("%6.3fum"), { KyrCom->GetBeamShiftX() }));
        Label_ShiftYValue->setCaption(Format(QStringLiteral("%6.3fum"), { KyrCom->GetBeamShiftY() }));
        second = KyrCom->GetFibSelect() != 0;
    } catch (const EOleError& e) {
        qCWarning(lcSubFibCtrl) << "the panel could not read the link:" << e.Message();
        // A failed read leaves the column buttons as they were, though a shift caption set before
        // the failure stays updated. The timer keeps running, so the next tick tries again.
        return;
    }
    // In fixed mode the button matching the link's selection is pressed on every pass, and both
    // stay enabled for the user.
    if (CheckBox_ContFixed->Checked()) {
        (second ? KyrBtn_2ndFIB : KyrBtn_1stFIB)->setDown(true);
        return;
    }
    // The buttons only mirror the selection the scan start makes.
    if (second != KyrBtn_2ndFIB->Down()) {
        // The buttons are enabled just for the change and locked again afterwards. The comparison
        // above skips this when the display already matches.
        KyrBtn_2ndFIB->setEnabled(true);
        KyrBtn_1stFIB->setEnabled(true);
        (second ? KyrBtn_2ndFIB : KyrBtn_1stFIB)->setDown(true);
        KyrBtn_2ndFIB->setEnabled(false);
        KyrBtn_1stFIB->setEnabled(false);
    }
}

void TForm_SubFIBCtrl::KyrBtn_TiltClick(QObject*)
{
    UpdateMainImageInfo();
}

void TForm_SubFIBCtrl::KyrBtn_BeamShiftResetClick(QObject*)
{
    // Only the link is told here; the captions follow when the timer next reads the shift back.
    subfibctrlform::onGuiLink("the beam shift could not be reset:", [](TKyrCom& k) { k.SetBeamShift(0, 0); });
}
