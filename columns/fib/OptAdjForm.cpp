/*
 * Shows and steers the optics of the column through six pages chosen by a spinner, with the global
 * KyrCom as the way to the column. A timer reads the column and refreshes the labels and bars of
 * the page in front, while the handlers turn bar positions, buttons and typed steps into calls on
 * KyrCom. Both directions meet in the same controls, so state keeps them apart: a disabled radio
 * control marks a change made by the monitor, and dragging_ marks a bar in the operator's hand.
 * Some handlers also stop the timer while they write. FormShow starts the timer and FormClose
 * stops it, so nothing is refreshed outside that span.
 */
#include "columns/fib/OptAdjForm.h"

#include <cmath>

#include <QLoggingCategory>
#include <QTabBar>
#include <QVariant>

#include "columns/fib/AdjustControls.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/numeric/CheckedNumber.h"
#include "foundation/windows/ApertureTables.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "platform/apctrl/ActiveApCtrl.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/manager/ScreenManager.h"

namespace
{
// The room of a page of the step pages, inside the page control's frame.
constexpr int kOptAdjPageWidth = 332;
} // namespace

Q_LOGGING_CATEGORY(lcOptAdjForm, "kyr.columns.optadj")

TFormOptAdj* FormOptAdj = nullptr;

namespace optadjform
{

// One pass makes up to twelve KyrCom reads, on the lens page, so a shorter period multiplies those
// calls.
constexpr int kMonitorMs = 400;
// Apertures come in pairs; the even one of a pair is the high-current one.
constexpr int32_t kPairMask = 254;

// The range 0 to 4095 belongs to the 4096-step scales of the two position functions below and of
// the scroll handlers; changing it here alone would make bar and voltage disagree.
TScrollBar* scrollBar(QWidget* parent, const char* name, QRect r)
{
    auto* b = new TScrollBar(parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(r);
    b->setMin(0);
    b->setMax(4095);
    b->setLargeChange(100);
    return b;
}

TPanel* panel(QWidget* parent, const char* name, QRect r)
{
    auto* p = new TPanel(parent);
    p->setObjectName(QLatin1String(name));
    p->setGeometry(r);
    return p;
}

// Maps 0 to 10 V onto the bar, so 2.5 V gives 1024. ScrollOptScroll holds the inverse, and a value
// it produced comes back to the same notch: position 1000 is 2.44140625 V, which floors to 1000
// again.
int lensPosition(double volts) { return static_cast<int>(std::floor(volts * 4096 / 10)); }
// Maps -10 to +10 V onto the bar with 0 V in the middle: 0 V gives 2048 and 2.5 V gives 2560.
// ScrollAdjust holds the inverse, so the two formulas must change together.
int deflectionPosition(double volts) { return static_cast<int>(Round((volts + 10) * 4096 / 20)); }

} // namespace optadjform

using adjustcontrols::Guarded;

TFormOptAdj::TFormOptAdj(QWidget* parent) : TForm(parent)
{
    setObjectName(QStringLiteral("FormOptAdj"));
    setWindowTitle(QStringLiteral("Optics Adjust"));
    setStayOnTop(true);
    setNoBorderIcons();
    // The areas are stacked by hand to fill this size: aperture panel to 120, sequence to 152,
    // pages to 360, and the Adjust panel from 362 to 404.
    setFixedSize(336, 404);
    buildControls();
}

// Creates the controls and wires their events to the handlers. Controls that share a handler are
// told apart there by the Sender pointer, so the members must be set before an event can arrive.
void TFormOptAdj::buildControls()
{
    using namespace optadjform;
    using namespace adjustcontrols;
    PnlAp = panel(this, "PnlAp", QRect(0, 0, 336, 120));
    auto* apGroup = new TGroupBox(QStringLiteral("Aperture"), PnlAp);
    apGroup->setGeometry(4, 4, 224, 112);
    ActiveApCtrl1 = new TActiveApCtrl(apGroup);
    ActiveApCtrl1->setGeometry(8, 18, 208, 88);
    GrpCurMode = new TGroupBox(QStringLiteral("Current Mode"), PnlAp);
    GrpCurMode->setObjectName(QStringLiteral("GrpCurMode"));
    GrpCurMode->setGeometry(232, 4, 100, 76);
    RdIonCurHi = new TRadioButton(QStringLiteral("High"), GrpCurMode);
    RdIonCurHi->setObjectName(QStringLiteral("RdIonCurHi"));
    RdIonCurHi->setGeometry(8, 20, 84, 20);
    RdIonCurLow = new TRadioButton(QStringLiteral("Low"), GrpCurMode);
    RdIonCurLow->setObjectName(QStringLiteral("RdIonCurLow"));
    RdIonCurLow->setGeometry(8, 46, 84, 20);
    for (TRadioButton* b : { RdIonCurHi, RdIonCurLow })
        b->OnClick = [this](QObject* s) { RdoCurClick(s); };

    PnlSeq = panel(this, "PnlSeq", QRect(0, 120, 336, 32));
    UpDownSeq = new TUpDown(PnlSeq);
    UpDownSeq->setObjectName(QStringLiteral("UpDownSeq"));
    UpDownSeq->setGeometry(8, 4, 20, 24);
    UpDownSeq->setMin(0);
    // The position is used directly as a page index, 0 to 5 for the six pages below; a further
    // page would need a larger maximum to be reached.
    UpDownSeq->setMax(5);
    UpDownSeq->setPosition(0);
    UpDownSeq->OnClick = [this](QObject* s, TUDBtnType b) { UpDownSeqClick(s, b); };
    UpDownSeq->OnMouseUp = [this](QObject* s) { UpDownSeqMouseUp(s); };
    TxtSeq = Label(PnlSeq, "TxtSeq", QString(), 40, 8);

    PageOptAdj = new TPageControl(this);
    PageOptAdj->setObjectName(QStringLiteral("PageOptAdj"));
    PageOptAdj->setGeometry(0, 152, 336, 208);
    // The sequence chooses the page; the tabs are not shown.
    PageOptAdj->tabBar()->hide();
    // ShowStep fetches pages by index, so the order of these six lines is the order of the
    // sequence.
    ShtFocus = new TTabSheet(PageOptAdj, QStringLiteral("CL / OL"));
    ShtGunAlign = new TTabSheet(PageOptAdj, QStringLiteral("Gun Alignment"));
    ShtApAdj = new TTabSheet(PageOptAdj, QStringLiteral("Aperture Adjust"));
    ShtAlign = new TTabSheet(PageOptAdj, QStringLiteral("Alignment Adjust"));
    ShtBeam = new TTabSheet(PageOptAdj, QStringLiteral("Beam Shift Adjust"));
    ShtProbe = new TTabSheet(PageOptAdj, QStringLiteral("Probe Current"));

    // CL / OL.
    Label(ShtFocus, nullptr, QStringLiteral("Stigma "), 8, 6);
    LblStgX = Label(ShtFocus, "LblStgX", QString(), 60, 6);
    LblStgY = Label(ShtFocus, "LblStgY", QString(), 130, 6);
    Label(ShtFocus, nullptr, QStringLiteral("Brightness  "), 8, 24);
    LblBright2 = Label(ShtFocus, "LblBright2", QString(), 90, 24);
    Label(ShtFocus, nullptr, QStringLiteral("Contrast    "), 170, 24);
    LblCont2 = Label(ShtFocus, "LblCont2", QString(), 250, 24);
    auto* clol = new TGroupBox(QStringLiteral("CL / OL Setting"), ShtFocus);
    clol->setGeometry(4, 44, 200, 128);
    Label(clol, nullptr, QStringLiteral("CL : "), 8, 20);
    LblCLSet2 = Label(clol, "LblCLSet2", QString(), 60, 20);
    ScrollCL = scrollBar(clol, "ScrollCL", QRect(8, 38, 184, 17));
    // Stays locked until Adjust is pressed. The coarse OL bar below has no such lock and works at
    // once.
    ScrollCL->setEnabled(false);
    Label(clol, nullptr, QStringLiteral("OL : "), 8, 60);
    Label(clol, nullptr, QStringLiteral("Coarse : "), 36, 60);
    LblOLCSet2 = Label(clol, "LblOLCSet2", QString(), 100, 60);
    ScrollOLC = scrollBar(clol, "ScrollOLC", QRect(8, 78, 184, 17));
    Label(clol, nullptr, QStringLiteral("Fine : "), 8, 100);
    LblOLFSet2 = Label(clol, "LblOLFSet2", QString(), 50, 100);
    Label(clol, nullptr, QStringLiteral("S_Fine : "), 100, 100);
    LblOLSFSet2 = Label(clol, "LblOLSFSet2", QString(), 150, 100);
    for (TScrollBar* b : { ScrollCL, ScrollOLC })
        b->OnScroll = [this](QObject* s, TScrollCode c, int& p) { ScrollOptScroll(s, c, p); };
    auto* hv = new TGroupBox(QStringLiteral("High Voltage/P.Cur."), ShtFocus);
    hv->setGeometry(208, 44, 124, 128);
    Label(hv, nullptr, QStringLiteral("CL : "), 8, 20);
    LblCL2 = Label(hv, "LblCL2", QString(), 44, 20);
    Label(hv, nullptr, QStringLiteral("OL : "), 8, 44);
    LblOL2 = Label(hv, "LblOL2", QString(), 44, 44);
    Label(hv, nullptr, QStringLiteral("Cur. "), 8, 68);
    LblPcur2 = Label(hv, "LblPcur2", QString(), 44, 68);

    // Gun alignment.
    RdoScanMode = new TRadioGroup(ShtGunAlign);
    RdoScanMode->setObjectName(QStringLiteral("RdoScanMode"));
    RdoScanMode->setCaption(QStringLiteral("Scan Mode"));
    RdoScanMode->setItems({ QStringLiteral("Normal"), QStringLiteral("Aligner") });
    RdoScanMode->setItemIndex(0);
    RdoScanMode->setGeometry(8, 8, 160, 72);
    RdoScanMode->OnClick = [this](QObject* s) { RdoScanModeClick(s); };
    PnlCL = panel(ShtGunAlign, "PnlCL", QRect(176, 8, 150, 72));
    auto* clGroup = new TGroupBox(QStringLiteral("CL"), PnlCL);
    clGroup->setGeometry(4, 4, 140, 60);
    // Both buttons carry group index 21, so pressing one releases the other; the monitor relies on
    // this when it sets just the one that matches the column.
    BtnCLON = SpeedButton(clGroup, "BtnCLON", QStringLiteral("ON"), QRect(8, 22, 56, 28), 21);
    BtnCLOFF = SpeedButton(clGroup, "BtnCLOFF", QStringLiteral("OFF"), QRect(70, 22, 56, 28), 21);
    BtnCLON->setDown(true);
    BtnCLON->OnClick = [this](QObject* s) { BtnCLONClick(s); };
    BtnCLOFF->OnClick = [this](QObject* s) { BtnCLOFFClick(s); };
    PnlCL->hide();

    // Aperture adjust.
    auto* apBase = panel(ShtApAdj, "Panel_ApAdjust", QRect(0, 0, kOptAdjPageWidth, 80));
    auto* apAdj = new TGroupBox(QStringLiteral("Ap. Position Adjust"), apBase);
    apAdj->setObjectName(QStringLiteral("GroupBox_ApAdjust"));
    apAdj->setGeometry(4, 2, 324, 76);
    Label(apAdj, nullptr, QStringLiteral("X:"), 8, 22);
    LabelApX2 = Label(apAdj, "LabelApX2", QString(), 24, 22);
    Label(apAdj, nullptr, QStringLiteral("Y:"), 8, 48);
    LabelApY2 = Label(apAdj, "LabelApY2", QString(), 24, 48);
    UpDown_ApAdjust_ApX = new TUpDown(apAdj);
    UpDown_ApAdjust_ApX->setObjectName(QStringLiteral("UpDown_ApAdjust_ApX"));
    UpDown_ApAdjust_ApX->setGeometry(90, 18, 20, 24);
    UpDown_ApAdjust_ApY = new TUpDown(apAdj);
    UpDown_ApAdjust_ApY->setObjectName(QStringLiteral("UpDown_ApAdjust_ApY"));
    UpDown_ApAdjust_ApY->setGeometry(90, 46, 20, 24);
    ComboBox_ApAdjust_APXIncValue = new TComboBox(apAdj);
    ComboBox_ApAdjust_APXIncValue->setObjectName(QStringLiteral("ComboBox_ApAdjust_APXIncValue"));
    ComboBox_ApAdjust_APXIncValue->setGeometry(116, 18, 70, 22);
    ComboBox_ApAdjust_APXIncValue->setItems({ "1", "5", "10", "20", "50", "100", "300", "500", "1000", "2000", "3000" });
    ComboBox_ApAdjust_APYIncValue = new TComboBox(apAdj);
    ComboBox_ApAdjust_APYIncValue->setObjectName(QStringLiteral("ComboBox_ApAdjust_APYIncValue"));
    ComboBox_ApAdjust_APYIncValue->setGeometry(116, 46, 70, 22);
    ComboBox_ApAdjust_APYIncValue->setItems({ "1", "5", "10", "20", "50", "100", "300", "500", "1000" });
    for (TComboBox* c : { ComboBox_ApAdjust_APXIncValue, ComboBox_ApAdjust_APYIncValue }) {
        // This style lets the operator type a step that is not in the list, which is why
        // MoveAperture checks the text before it uses it.
        c->setStyle(TComboBoxStyle::csDropDown);
        c->setItemIndex(0);
    }
    // MoveAperture uses just the direction of a press, not the position, so the range only has to
    // leave room to count both ways. The two spinners start locked and are freed by Adjust.
    for (TUpDown* u : { UpDown_ApAdjust_ApX, UpDown_ApAdjust_ApY }) {
        u->setMin(-100000);
        u->setMax(100000);
        u->setEnabled(false);
        u->OnClick = [this](QObject* s, TUDBtnType b) { MoveAperture(s, b); };
        u->OnMouseUp = [this](QObject* s) { UpDown_ApAdjust_ApXMouseUp(s); };
    }
    auto* wobBase = panel(ShtApAdj, "PnlWobblerBase", QRect(0, 80, kOptAdjPageWidth, 116));
    auto* wob = new TGroupBox(QStringLiteral("Wobbler"), wobBase);
    wob->setGeometry(4, 2, 324, 112);
    RadioWob = new TRadioGroup(wob);
    RadioWob->setObjectName(QStringLiteral("RadioWob"));
    RadioWob->setCaption(QStringLiteral("Mode"));
    RadioWob->setItems({ QStringLiteral("OFF"), QStringLiteral("CL"), QStringLiteral("OL") });
    RadioWob->setItemIndex(0);
    RadioWob->setGeometry(8, 18, 80, 88);
    RadioWob->OnClick = [this](QObject* s) { RadioWobClick(s); };
    // The amplitude and speed buttons call the same handler as the mode group, so a change to one
    // of them sends the whole wobbler setting again.
    wobbler_ = MakeWobblerButtons(wob, 100, 14, 22, 23, [this](QObject* s) { RadioWobClick(s); });
    wobbler_.Export({ &WobAmp1, &WobAmp2, &WobAmp3, &WobAmp4, &WobAmp5 }, WobSpdL, WobSpdM, WobSpdH);

    // Alignment and beam shift: the same group on two pages.
    struct Deflection {
        TKyrBtn* reset;
        TLabel* textX;
        TLabel* textY;
        TScrollBar* x;
        TScrollBar* y;
    };
    // Builds one page's group and hands back pointers to the parts the form needs later. The
    // controls belong to their parents; the returned struct merely carries the pointers into the
    // members.
    const auto deflection = [](TTabSheet* page, const char* base, const char* group, const QString& caption,
                                const char* reset, const char* textX, const char* textY, const char* x,
                                const char* y) {
        auto* box = new TGroupBox(caption, panel(page, base, QRect(0, 0, kOptAdjPageWidth, 120)));
        box->setObjectName(QLatin1String(group));
        box->setGeometry(4, 4, 324, 110);
        Deflection d {};
        d.reset = KyrButton(box, reset, QStringLiteral("Zero Reset"), QRect(8, 18, 90, 26));
        Label(box, nullptr, QStringLiteral("X : "), 8, 54);
        d.textX = Label(box, textX, QString(), 36, 54);
        d.x = scrollBar(box, x, QRect(110, 54, 200, 17));
        Label(box, nullptr, QStringLiteral("Y : "), 8, 80);
        d.textY = Label(box, textY, QString(), 36, 80);
        d.y = scrollBar(box, y, QRect(110, 80, 200, 17));
        return d;
    };
    const Deflection al = deflection(ShtAlign, "Panel_AlignAdjust", "GroupBox_AlignAdjust",
        QStringLiteral("Align. Pos. Adjust"), "BtnAlReset", "TxtAlignX", "TxtAlignY", "ScrollAlignX", "ScrollAlignY");
    BtnAlReset = al.reset;
    TxtAlignX = al.textX;
    TxtAlignY = al.textY;
    ScrollAlignX = al.x;
    ScrollAlignY = al.y;
    // The alignment bars wait for Adjust, while the beam shift bars built from the same lambda
    // stay live.
    ScrollAlignX->setEnabled(false);
    ScrollAlignY->setEnabled(false);
    const Deflection sh = deflection(ShtBeam, "Panel_ShiftAdjust", "GroupBox_ShiftAdjust",
        QStringLiteral("Beam Shift Adjust"), "BtnShtReset", "TxtBeamShiftX", "TxtBeamShiftY", "ScrollShiftX",
        "ScrollShiftY");
    BtnShtReset = sh.reset;
    TxtBeamShiftX = sh.textX;
    TxtBeamShiftY = sh.textY;
    ScrollShiftX = sh.x;
    ScrollShiftY = sh.y;
    for (TScrollBar* b : { ScrollAlignX, ScrollAlignY, ScrollShiftX, ScrollShiftY })
        b->OnScroll = [this](QObject* s, TScrollCode c, int& p) { ScrollAdjust(s, c, p); };
    for (TKyrBtn* b : { BtnAlReset, BtnShtReset })
        b->OnClick = [this](QObject* s) { BtnAlResetClick(s); };

    // Probe current.
    BtnGoFCup = SpeedButton(ShtProbe, "BtnGoFCup", QStringLiteral("Go To F.Cup"), QRect(8, 8, 100, 26), 0);
    BtnGoFCup->OnClick = [this](QObject* s) { BtnGoFCupClick(s); };
    BtnSpot = KyrButton(ShtProbe, "BtnSpot", QStringLiteral("Spot Beam"), QRect(114, 8, 100, 26));
    // A group index of its own together with AllowAllUp makes the button a toggle: a second press
    // lets it up, and the handler reads Down() to see which way it went.
    BtnSpot->setGroupIndex(24);
    BtnSpot->setAllowAllUp(true);
    BtnSpot->OnClick = [this](QObject* s) { BtnSpotClick(s); };
    BtnSaveProbe = KyrButton(ShtProbe, "BtnSaveProbe", QStringLiteral("Probe Save"), QRect(220, 8, 100, 26));
    // BtnSpotClick enables this while the spot beam is on.
    BtnSaveProbe->setEnabled(false);
    BtnSaveProbe->OnClick = [this](QObject* s) { BtnSaveProbeClick(s); };
    auto* probe = new TGroupBox(QStringLiteral("Probe Current"), ShtProbe);
    probe->setGeometry(8, 44, 220, 68);
    Label(probe, nullptr, QStringLiteral("Now Data "), 8, 20);
    LblPrbNow3 = Label(probe, "LblPrbNow3", QStringLiteral("*****"), 90, 20);
    Label(probe, nullptr, QStringLiteral("Saved Data"), 8, 44);
    LblPrbSave3 = Label(probe, "LblPrbSave3", QString(), 90, 44);

    PnlAdj = panel(this, "PnlAdj", QRect(0, 362, 336, 42));
    KyrBtnAdj = KyrButton(PnlAdj, "KyrBtnAdj", QStringLiteral("Adjust"), QRect(8, 6, 80, 30));
    KyrBtnAdj->setGroupIndex(25);
    KyrBtnAdj->setAllowAllUp(true);
    KyrBtnAdj->OnClick = [this](QObject* s) { KyrBtnAdjClick(s); };
    KyrBtnSave = KyrButton(PnlAdj, "KyrBtnSave", QStringLiteral("Save"), QRect(96, 6, 80, 30));
    KyrBtnSave->setEnabled(false);
    KyrBtnSave->OnClick = [this](QObject* s) { KyrBtnSaveClick(s); };

    Timer_OptMonitor = new TTimer(this);
    Timer_OptMonitor->setInterval(kMonitorMs);
    // Off until FormShow, so that no pass runs on a window that is not yet on the screen.
    Timer_OptMonitor->setEnabled(false);
    Timer_OptMonitor->OnTimer = [this] { Timer_OptMonitorTimer(Timer_OptMonitor); };
}

// ---------------------------------------------------------------- life cycle and sequence

void TFormOptAdj::FormCreate(QObject*)
{
    // Puts the bottom right corner at 1278, 1022. With the fixed size of 336 by 404 the window
    // starts at 942, 618.
    move(1278 - width(), 1022 - height());
    ActiveApCtrl1->Init();
    ActiveApCtrl1->setCount(20);
    Guarded([&] { ShowStep(UpDownSeq->Position()); });
}

void TFormOptAdj::FormShow(QObject*)
{
    // Turns on system switches 2, 18 and 20 for as long as the window is shown. FormClose turns
    // off the same three, so the two lists must stay equal.
    Guarded([&] {
        if (KyrCom)
            for (int id : { 2, 18, 20 })
                KyrCom->SetSystemSwitch(id, kWordTrue);
        ActiveApCtrl1->setCount(20);
        GrpCurMode->hide();
        ShowStep(UpDownSeq->Position());
    });
    Timer_OptMonitor->setEnabled(true);
}

void TFormOptAdj::FormClose(QObject*, TCloseAction&)
{
    Guarded([&] {
        if (KyrCom)
            for (int id : { 2, 18, 20 })
                KyrCom->SetSystemSwitch(id, kWordFalse);
    });
    // Stopped last and outside the guarded block, in the same place as its start in FormShow.
    Timer_OptMonitor->setEnabled(false);
}

void TFormOptAdj::ShowStep(int Step)
{
    // A step without a page leaves the present page and caption as they are.
    TTabSheet* page = PageOptAdj->Pages(Step);
    if (!page)
        return;
    PageOptAdj->setActivePage(page);
    // The caption counts from one: step 2 reads "3: Aperture Adjust".
    TxtSeq->setCaption(Format(QStringLiteral("%d: %s"), { Step + 1, page->TabCaption() }));
    // The monitor moves these bars just when a set value changes, so a value that stayed the same
    // since the last visit would not place them. Loading them here makes them right on entry,
    // whatever has the focus.
    if (page == ShtFocus && KyrCom) {
        ScrollCL->setPosition(optadjform::lensPosition(KyrCom->GetCLSet()));
        ScrollOLC->setPosition(optadjform::lensPosition(KyrCom->GetOLCSet()));
    }
}

void TFormOptAdj::UpDownSeqClick(QObject*, TUDBtnType)
{
    // Locked at the first click and unlocked on mouse up, so holding the button down does not run
    // on through the pages.
    UpDownSeq->setEnabled(false);
    Guarded([&] { ShowStep(UpDownSeq->Position()); });
}

void TFormOptAdj::UpDownSeqMouseUp(QObject*)
{
    // Events still queued are handled while the spinner is locked; unlocking first would let a
    // waiting click turn another page.
    ProcessMessages();
    UpDownSeq->setEnabled(true);
}

// ---------------------------------------------------------------- monitor

void TFormOptAdj::showChanged(TLabel* label, double& last, double value, const QString& text)
{
    // The comparison is exact and last is updated through the reference, so the caption is written
    // just when the reading differs from the one before. A first reading equal to the starting
    // value of last leaves the label untouched.
    if (value == last)
        return;
    last = value;
    label->setCaption(text);
}

// Takes picoamperes and picks the unit by size: 5.5 gives "5.5pA", 250 gives " 250pA" and 1500
// gives " 1.5nA". The choice is made before rounding, so 999.7 reads "1000pA" and not nanoamperes.
// Negative readings take the first form.
QString TFormOptAdj::ProbeCurrentText(double pA)
{
    if (pA < 10)
        return Format(QStringLiteral("%3.1fpA"), { pA });
    if (pA < 1000)
        return Format(QStringLiteral("%4.0fpA"), { pA });
    return Format(QStringLiteral("%4.1fnA"), { pA / 1000 });
}

// Shows the column's mode without commanding it. The early return matters because the monitor
// calls this on each pass with a resting aperture, and the button should be touched just when the
// mode has changed.
void TFormOptAdj::setCurrentMode(TRadioButton* button)
{
    if (button->Checked())
        return;
    // Disabled while selected, so that its handler leaves the aperture alone.
    button->setEnabled(false);
    button->setChecked(true);
    button->setEnabled(true);
}

void TFormOptAdj::monitorLenses()
{
    using optadjform::lensPosition;
    const double cl = KyrCom->GetCLValue();
    showChanged(LblCL2, lastCL_, cl, Format(QStringLiteral("%4.1fkV"), { cl }));
    const double ol = KyrCom->GetOLValue();
    showChanged(LblOL2, lastOL_, ol, Format(QStringLiteral("%4.1fkV"), { ol }));
    const double clSet = KyrCom->GetCLSet();
    // Tested before showChanged, which overwrites lastCLSet_; afterwards the change could no
    // longer be seen and the bar would not move.
    if (clSet != lastCLSet_) {
        showChanged(LblCLSet2, lastCLSet_, clSet, Format(QStringLiteral("%6.3fV"), { clSet }));
        // A bar with the focus is in use and is not moved under the operator, though its label
        // still follows. It is placed again at the next change of the set value without focus, or
        // when ShowStep opens the page.
        if (!ScrollCL->hasFocus())
            ScrollCL->setPosition(lensPosition(clSet));
    }
    const double olcSet = KyrCom->GetOLCSet();
    if (olcSet != lastOLCSet_) {
        showChanged(LblOLCSet2, lastOLCSet_, olcSet, Format(QStringLiteral("%6.3fV"), { olcSet }));
        if (!ScrollOLC->hasFocus())
            ScrollOLC->setPosition(lensPosition(olcSet));
    }
    const double probe = KyrCom->GetProbeCurrent();
    showChanged(LblPcur2, lastProbe_, probe, ProbeCurrentText(probe));
    // These six share one format and are written on each pass, with no last value kept for them.
    const QString v = QStringLiteral("%5.2fV");
    LblOLFSet2->setCaption(Format(v, { KyrCom->GetOLFSet() }));
    LblOLSFSet2->setCaption(Format(v, { KyrCom->GetOLSFSet() }));
    LblStgX->setCaption(Format(v, { KyrCom->GetStigmaXSet() }));
    LblStgY->setCaption(Format(v, { KyrCom->GetStigmaYSet() }));
    LblBright2->setCaption(Format(v, { KyrCom->GetBrightness() }));
    LblCont2->setCaption(Format(v, { KyrCom->GetContrast() }));
}

void TFormOptAdj::monitorGunAlign()
{
    const int mode = KyrCom->GetScanMode();
    const int selected = RdoScanMode->ItemIndex();
    // Unlocks the group once selection and column agree, where item 0 stands for mode 1 and item 1
    // for mode 2. Any other mode matches neither this test nor the next and leaves the group as it
    // is, locked or not.
    if (!RdoScanMode->isEnabled() && ((selected == 0 && mode == 1) || (selected == 1 && mode == 2)))
        RdoScanMode->setEnabled(true);
    // The column is in the other mode, so the selection follows it. With Normal selected and mode
    // 2 reported, the group is locked and set to Aligner; RdoScanModeClick ignores the change
    // because of the lock, and the next pass finds both equal and unlocks.
    if ((selected == 0 && mode == 2) || (selected == 1 && mode == 1)) {
        // Following the column must not send the mode back to it.
        RdoScanMode->setEnabled(false);
        RdoScanMode->setItemIndex(selected == 0 ? 1 : 0);
    }
    if (KyrCom->GetCLPower())
        BtnCLON->setDown(true);
    else
        BtnCLOFF->setDown(true);
}

void TFormOptAdj::Timer_OptMonitorTimer(QObject*)
{
    if (!KyrCom)
        return;
    try {
        const int32_t apNo = KyrCom->GetApNo();
        // An aperture number of -1 means the drive is between positions. The pages, the mode group
        // and the Adjust panel are locked until a later pass reads a real number; the labels are
        // still refreshed meanwhile.
        const bool moving = apNo == -1;
        for (QWidget* w : std::initializer_list<QWidget*> { PageOptAdj, GrpCurMode, PnlAdj })
            w->setEnabled(!moving);
        // Even numbers are the high-current half of a pair: 6 selects High and 7 selects Low.
        if (!moving)
            setCurrentMode(apNo % 2 == 0 ? RdIonCurHi : RdIonCurLow);
        TTabSheet* page = PageOptAdj->ActivePage();
        if (page == ShtFocus) {
            monitorLenses();
        } else if (page == ShtGunAlign) {
            monitorGunAlign();
        } else if (page == ShtApAdj) {
            LabelApX2->setCaption(Format(QStringLiteral("%5d"), { KyrCom->GetApPositionX() }));
            LabelApY2->setCaption(Format(QStringLiteral("%5d"), { KyrCom->GetApPositionY() }));
        } else if (page == ShtAlign || page == ShtBeam) {
            const bool align = page == ShtAlign;
            const double x = align ? KyrCom->GetFineXSet() : KyrCom->GetBeamShiftX();
            const double y = align ? KyrCom->GetFineYSet() : KyrCom->GetBeamShiftY();
            (align ? TxtAlignX : TxtBeamShiftX)->setCaption(Format(QStringLiteral("%6.3fV"), { x }));
            (align ? TxtAlignY : TxtBeamShiftY)->setCaption(Format(QStringLiteral("%6.3fV"), { y }));
            // The labels follow the column even during a drag, but placing the bars then would
            // pull the thumb back to the last value the column reported.
            if (!dragging_) {
                (align ? ScrollAlignX : ScrollShiftX)->setPosition(optadjform::deflectionPosition(x));
                (align ? ScrollAlignY : ScrollShiftY)->setPosition(optadjform::deflectionPosition(y));
            }
        } else if (page == ShtProbe) {
            LblPrbSave3->setCaption(
                Format(QStringLiteral("%6.1fpA"), { KyrCom->GetApProbeCurrent(KyrCom->GetApNo()) }));
        }
    } catch (const std::exception& e) {
        // A failed read ends this pass alone and the next tick tries again. It goes to the log
        // because a message box could come back at each tick.
        qCWarning(lcOptAdjForm) << "monitor pass failed:" << e.what();
    }
}

// ---------------------------------------------------------------- handlers

void TFormOptAdj::KyrBtnAdjClick(QObject*)
{
    // Frees or locks exactly the controls that start disabled for this purpose. A new control that
    // should wait for Adjust needs both the disabled start in buildControls and a place in this
    // list.
    const bool on = KyrBtnAdj->Down();
    for (QWidget* w : std::initializer_list<QWidget*> { KyrBtnSave, ScrollCL, UpDown_ApAdjust_ApX, UpDown_ApAdjust_ApY,
             ScrollAlignX, ScrollAlignY })
        w->setEnabled(on);
}

void TFormOptAdj::ScrollOptScroll(QObject* Sender, TScrollCode, int& ScrollPos)
{
    if (!KyrCom)
        return;
    // The inverse of lensPosition: 1024 gives 2.5 V, and the top position 4095 gives about 9.998
    // V. The label is not written here; the monitor shows the value read back.
    const double value = ScrollPos * 10.0 / 4096;
    Guarded([&] {
        if (Sender == ScrollCL)
            KyrCom->SetCL(value);
        else if (Sender == ScrollOLC)
            KyrCom->SetOLCoarse(value);
    });
}

void TFormOptAdj::ScrollAdjust(QObject* Sender, TScrollCode ScrollCode, int& ScrollPos)
{
    // Any code but the end of the scroll counts as dragging. At the end the monitor is stopped
    // before dragging_ is cleared, since a pass between that and the write below could put the bar
    // back to the old value.
    if (ScrollCode == TScrollCode::scEndScroll) {
        Timer_OptMonitor->setEnabled(false);
        dragging_ = false;
    } else {
        dragging_ = true;
    }
    // The inverse of deflectionPosition: 0 gives -10 V, 2048 gives 0 V and 3072 gives 5 V.
    const double value = ScrollPos * 20.0 / 4096 - 10;
    const QString text = Format(QStringLiteral("%6.3fV"), { value });
    Guarded([&] {
        if (Sender == ScrollAlignX) {
            TxtAlignX->setCaption(text);
            if (KyrCom)
                KyrCom->SetFineX(value);
        } else if (Sender == ScrollAlignY) {
            TxtAlignY->setCaption(text);
            if (KyrCom)
                KyrCom->SetFineY(value);
        } else if (Sender == ScrollShiftX) {
            TxtBeamShiftX->setCaption(text);
            if (KyrCom)
                KyrCom->SetBeamShiftX(value);
        } else if (Sender == ScrollShiftY) {
            TxtBeamShiftY->setCaption(text);
            if (KyrCom)
                KyrCom->SetBeamShiftY(value);
        }
    });
    // Restarts the monitor after the final value has been sent. During a drag it is still running
    // and is left alone, so the stream of scroll events does not keep restarting it.
    if (!Timer_OptMonitor->enabled())
        Timer_OptMonitor->setEnabled(true);
}

void TFormOptAdj::BtnAlResetClick(QObject* Sender)
{
    const QString zero = Format(QStringLiteral("%6.3fV"), { 0.0 });
    // Any sender but the alignment button counts as beam shift. The labels go to zero at once,
    // even without a link; the bars follow at the monitor's next pass over the page.
    const bool align = Sender == BtnAlReset;
    (align ? TxtAlignX : TxtBeamShiftX)->setCaption(zero);
    (align ? TxtAlignY : TxtBeamShiftY)->setCaption(zero);
    if (!KyrCom)
        return;
    Guarded([&] {
        if (align) {
            KyrCom->SetFineX(0);
            KyrCom->SetFineY(0);
        } else {
            KyrCom->SetBeamShiftX(0);
            KyrCom->SetBeamShiftY(0);
        }
    });
}

void TFormOptAdj::RdoScanModeClick(QObject*)
{
    // A locked group means that the change came from monitorGunAlign, and sending it would command
    // the mode the column already reported.
    if (!RdoScanMode->isEnabled() || !KyrCom)
        return;
    Timer_OptMonitor->setEnabled(false);
    // Item 0 is sent as mode 1 and item 1 as mode 2, the same pairing that monitorGunAlign tests.
    Guarded([&] { KyrCom->SetScanMode(RdoScanMode->ItemIndex() == 1 ? 2 : 1); });
    // Until the monitor sees the column in the chosen mode.
    RdoScanMode->setEnabled(false);
    Timer_OptMonitor->setEnabled(true);
}

void TFormOptAdj::BtnCLONClick(QObject*)
{
    if (KyrCom)
        Guarded([&] { KyrCom->CLPowerOn(); });
}

void TFormOptAdj::BtnCLOFFClick(QObject*)
{
    if (KyrCom)
        Guarded([&] { KyrCom->CLPowerOff(); });
}

void TFormOptAdj::RadioWobClick(QObject*)
{
    if (!KyrCom)
        return;
    // With nothing selected the index is -1, which is sent as 0, the OFF item. The index itself is
    // the mode: 1 for CL and 2 for OL.
    const int mode = std::max(0, RadioWob->ItemIndex());
    Guarded([&] { KyrCom->SetWobbler(mode, wobbler_.Amplitude(), wobbler_.Speed()); });
}

void TFormOptAdj::RdoCurClick(QObject* Sender)
{
    auto* button = qobject_cast<TRadioButton*>(Sender);
    if (!button)
        return;
    // Ends the call that setCurrentMode can cause while it shows the column's mode; without this
    // the display would select an aperture.
    if (!button->Enabled()) {
        Beep();
        return;
    }
    if (!KyrCom)
        return;
    // The wait below handles messages, so a running timer would fire in the middle of it. The
    // restart stands after the guarded block and is reached even when that block returns early.
    Timer_OptMonitor->setEnabled(false);
    Guarded([&] {
        const int32_t present = KyrCom->GetApNo();
        // The drive is already on its way and there is no present number to find the pair from.
        // This leaves the lambda alone, not the handler.
        if (present < 0)
            return;
        // Clearing the lowest bit gives the even number of the pair: 7 & 254 is 6, so from either
        // 6 or 7 High selects 6 and Low selects 7. The mask also keeps the number within eight
        // bits.
        const int32_t high = present & optadjform::kPairMask;
        KyrCom->SelectAperture(button == RdIonCurHi ? high : (high | 1));
        // The drive may stick: the wait has an end, and the panels and the
        // monitor come back either way.
        const int64_t start = GetTickCount();
        while (KyrCom->GetApNo() == -1) {
            // The message names 30 s in plain text, so it has to be changed along with
            // kApertureWaitMs.
            if (GetTickCount() - start >= kApertureWaitMs) {
                qCWarning(lcOptAdjForm) << "the aperture drive did not arrive";
                MessageDlg(QStringLiteral("The aperture did not reach its position within 30 s."),
                    TMsgDlgType::mtError, mbOK);
                break;
            }
            WaitWithMessages(50);
        }
    });
    Timer_OptMonitor->setEnabled(true);
}

void TFormOptAdj::MoveAperture(QObject* Sender, TUDBtnType Button)
{
    if (!KyrCom)
        return;
    Guarded([&] {
        // Shows the position from before the move; the monitor replaces it at its next pass.
        LabelApX2->setCaption(Format(QStringLiteral("%5d"), { KyrCom->GetApPositionX() }));
        LabelApY2->setCaption(Format(QStringLiteral("%5d"), { KyrCom->GetApPositionY() }));
        const bool x = Sender == UpDown_ApAdjust_ApX;
        // A step is a whole number up to the largest of its list; another
        // text is refused, the step last taken comes back and nothing moves.
        TComboBox* box = x ? ComboBox_ApAdjust_APXIncValue : ComboBox_ApAdjust_APYIncValue;
        double typed = 0;
        QString refused;
        if (!TryFieldValue(x ? QStringLiteral("Aperture X Step") : QStringLiteral("Aperture Y Step"),
                box->Text().trimmed(), 1, x ? 3000 : 1000, typed, refused, true)) {
            // The box carries its last accepted step as a dynamic property. With 50 accepted and
            // "abc" typed next, 50 comes back; before a first accepted step the property is unset
            // and "1" is used.
            const QVariant taken = box->property("takenStep");
            box->setText(taken.isValid() ? taken.toString() : QStringLiteral("1"));
            MessageDlg(refused, TMsgDlgType::mtError, mbOK);
            return;
        }
        // Stored after the check, so a refused text can never become the value to fall back on.
        box->setProperty("takenStep", box->Text());
        int step = static_cast<int>(typed);
        // The down button moves the other way: a step of 50 on the Y spinner becomes a move by 0,
        // -50.
        if (Button == TUDBtnType::btPrev)
            step = -step;
        if (x)
            KyrCom->MoveApertureBy(step, 0);
        else
            KyrCom->MoveApertureBy(0, step);
    });
}

void TFormOptAdj::UpDown_ApAdjust_ApXMouseUp(QObject* Sender)
{
    // As with the sequence spinner, waiting events are handled before the control is enabled.
    ProcessMessages();
    if (auto* w = qobject_cast<QWidget*>(Sender))
        w->setEnabled(true);
}

void TFormOptAdj::BtnSpotClick(QObject*)
{
    const bool down = BtnSpot->Down();
    // Follows the button even without a screen manager, so the probe current can be saved just
    // while the spot button is down.
    BtnSaveProbe->setEnabled(down);
    if (!ScreenManager)
        return;
    Guarded([&] {
        QWidget* form = ScreenManager->GetActiveImageForm();
        // The image form's own spot button is brought to the same state and then clicked, on the
        // way down and on the way up. The beam is put at the DAC centre in between, just when the
        // spot is switched on.
        ScreenManager->SetSpotButtonOfForm(form, down);
        if (down)
            ScreenManager->SpotBeamOfForm(form, ScreenManager->DacCentreX, ScreenManager->DacCentreY, 0);
        ScreenManager->ClickSpotButtonOfForm(form);
    });
}

void TFormOptAdj::KyrBtnSaveClick(QObject*)
{
    // Reached while Adjust is down, since KyrBtnAdjClick enables the button then and locks it
    // again on release.
    Guarded([&] { (void)aptables::StoreApOpticsFull(); });
}

void TFormOptAdj::BtnSaveProbeClick(QObject*)
{
    Guarded([&] { (void)aptables::StoreApProbeCurrent(); });
}

void TFormOptAdj::BtnGoFCupClick(QObject*)
{
    Guarded([&] { maintewindow::SyncStagePosition(); });
}
