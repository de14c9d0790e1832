/*
 * Edits the electron column's alignment by hand: one pair of scroll bars and a click pad drive one
 * of four X/Y pairs, the aperture or gun offset or the base of either, as chosen by mode_. Each
 * edit goes straight to the TZSEMData owned by FormZSemAdj, and a timer reads the selected pair
 * back, so the bars also follow changes made elsewhere. Both pages share one panel, which moves to
 * the page in front. Save and OK copy the live values into the record of the current aperture and
 * column mode, and Restore sends that record back. FormCreate must run before the pad is used,
 * because it sets the centre from which clicks and drawing are measured.
 */
#include "columns/asem/ZSemAlignAdjustDlg.h"

#include <algorithm>
#include <cfenv>
#include <cmath>

#include <QPainter>

#include "columns/ColumnFile.h"
#include "columns/asem/ZSEMData.h"
#include "columns/asem/ZSemAdjForm.h"
#include "columns/can/ZSEMCanIF.h"
#include "columns/fib/AdjustControls.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/numeric/CheckedNumber.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/KeyPress.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/scanmode/KYRPropertyDlg_ScanCond.h"

TZSEMAlignDlg* ZSEMAlignDlg = nullptr;

namespace zsemalignadjustdlg
{
// The mode buttons share one group, so one of them is always down.
constexpr int kModeGroup = 1;
// Values passed to SetRotateMode: a ticked rotation box sends 0 and a cleared one sends 1.
constexpr int kRotateOffsetMode = 0;
constexpr int kRotateNormalMode = 1;
// Item positions in RadioGroup_StigApAlign on FormZSemAdj, so they must follow the order of that
// group's items.
constexpr int kStigApAlignApAlign = 0;
constexpr int kStigApAlignStigma = 1;

TCheckBox* makeCheck(QWidget* parent, const char* name, const QString& caption, QRect r)
{
    auto* c = new TCheckBox(caption, parent);
    c->setObjectName(QLatin1String(name));
    c->setGeometry(r);
    return c;
}

TScrollBar* makeAlignBar(QWidget* parent, const char* name, QRect r, Qt::Orientation o, int min, int max, int large)
{
    auto* b = new TScrollBar(parent, o);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(r);
    b->setMin(min);
    b->setMax(max);
    b->setLargeChange(large);
    return b;
}

// Makes a button that stays down until it is clicked again. AllowAllUp is what lets the sole
// button of a group come up. Callers pass a separate group number for each toggle, none equal to
// the mode group, so that pressing one does not release another.
TKyrBtn* makeToggle(QWidget* parent, const char* name, const QString& caption, QRect r, int group)
{
    TKyrBtn* b = adjustcontrols::KyrButton(parent, name, caption, r);
    b->setGroupIndex(group);
    b->setAllowAllUp(true);
    return b;
}
} // namespace zsemalignadjustdlg

TZSEMAlignDlg::TZSEMAlignDlg(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("ZSEMAlignDlg"));
    setWindowTitle(QStringLiteral("Ap Align"));
    buildControls();
}

TZSEMAlignDlg::~TZSEMAlignDlg()
{
    // The global is cleared only while it still points at this dialog, so destroying an older
    // instance leaves a pointer to a newer one intact.
    if (ZSEMAlignDlg == this)
        ZSEMAlignDlg = nullptr;
}

TZSEMData* TZSEMAlignDlg::data()
{
    // Null until the adjustment form exists. The pointer is borrowed from that form, so handlers
    // fetch it again on every call and give up when it is null rather than keep it in a member.
    return FormZSemAdj ? FormZSemAdj->ZSEMData.get() : nullptr;
}

// Turns a scaled bar position, or volts, into the whole number the column data uses. Halves go to
// the even neighbour: 2.5 gives 2 and 3.5 gives 4. The result must fit in int32_t, since the cast
// does no range check.
int32_t TZSEMAlignDlg::Scaled(double value)
{
    // The nearest whole number with halves to even, whatever the rounding
    // mode the caller left set.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(value);
    // The mode is put back before returning, because it is state of the whole thread and other
    // floating-point code would otherwise round differently.
    std::fesetround(saved);
    return static_cast<int32_t>(r);
}

// Creates the controls in code and connects their handlers. The widgets get a Qt parent, which
// deletes them, so the members need no delete. The loop that hooks key presses has to stay after
// the last control is made: findChildren finds only widgets that already exist, and one created
// later would miss the Enter handling.
void TZSEMAlignDlg::buildControls()
{
    namespace d = zsemalignadjustdlg;
    setFixedSize(300, 460);
    PageControl_ASEMAdjust = new TPageControl(this);
    PageControl_ASEMAdjust->setObjectName(QStringLiteral("PageControl_ASEMAdjust"));
    PageControl_ASEMAdjust->setGeometry(4, 4, 292, 410);
    TabSheet_ApAlign = new TTabSheet(PageControl_ASEMAdjust, QStringLiteral("Ap Align"));
    TabSheet_GunAlign = new TTabSheet(PageControl_ASEMAdjust, QStringLiteral("Gun Align"));
    PageControl_ASEMAdjust->OnChange = [this](QObject* s) { PageControl_ASEMAdjustChange(s); };

    const auto modeClick = [this](QObject* s) { KyrBtn_ApAlignTypeClick(s); };
    KyrBtn_ApAlignOffset = adjustcontrols::KyrButton(
        TabSheet_ApAlign, "KyrBtn_ApAlignOffset", QStringLiteral("Ap Align"), QRect(4, 4, 64, 24));
    KyrBtn_ApAlignAt
        = adjustcontrols::KyrButton(TabSheet_ApAlign, "KyrBtn_ApAlignAt", QStringLiteral("Ap At"), QRect(72, 4, 64, 24));
    KyrBtn_GunAlignOffset = adjustcontrols::KyrButton(
        TabSheet_GunAlign, "KyrBtn_GunAlignOffset", QStringLiteral("Gun Align"), QRect(4, 4, 64, 24));
    KyrBtn_GunAlignAt = adjustcontrols::KyrButton(
        TabSheet_GunAlign, "KyrBtn_GunAlignAt", QStringLiteral("Gun At"), QRect(72, 4, 64, 24));
    for (TKyrBtn* b : { KyrBtn_ApAlignOffset, KyrBtn_ApAlignAt, KyrBtn_GunAlignOffset, KyrBtn_GunAlignAt }) {
        b->setGroupIndex(d::kModeGroup);
        b->OnClick = modeClick;
    }
    // Matches the kApOffset mode that FormCreate selects, so button and mode agree from the start.
    KyrBtn_ApAlignOffset->setDown(true);
    KyrBtn_ApAlignSave
        = adjustcontrols::KyrButton(TabSheet_ApAlign, "KyrBtn_ApAlignSave", QStringLiteral("Save"), QRect(144, 4, 64, 24));
    KyrBtn_ApAlignSave->OnClick = [this](QObject* s) { KyrBtn_ApAlignSaveClick(s); };
    KyrBtn_Restore
        = adjustcontrols::KyrButton(TabSheet_ApAlign, "KyrBtn_Restore", QStringLiteral("Restore"), QRect(212, 4, 64, 24));
    KyrBtn_Restore->OnClick = [this](QObject* s) { KyrBtn_RestoreClick(s); };
    KyrBtn_EFTWob = d::makeToggle(TabSheet_ApAlign, "KyrBtn_EFTWob", QStringLiteral("Focus Wobbler"),
        QRect(4, 310, 100, 24), 2);
    KyrBtn_EFTWob->OnClick = [this](QObject* s) { KyrBtn_EFTWobClick(s); };
    ScrollBar_EHTWobAmp
        = d::makeAlignBar(TabSheet_ApAlign, "ScrollBar_EHTWobAmp", QRect(110, 314, 110, 16), Qt::Horizontal, 0, 100, 1);
    // Set before OnScroll is assigned, so this starting amplitude reaches the column only when the
    // wobbler is switched on or the bar is moved.
    ScrollBar_EHTWobAmp->setPosition(40);
    ScrollBar_EHTWobAmp->OnScroll = [this](QObject*, TScrollCode code, int& pos) {
        if (code != TScrollCode::scEndScroll)
            ScrollBar_EHTWobAmpScroll(pos);
    };
    CheckBox_EHTWobFast = d::makeCheck(TabSheet_ApAlign, "CheckBox_EHTWobFast", QStringLiteral("Fast"), QRect(226, 314, 50, 18));
    CheckBox_EHTWobFast->OnClick = [this](QObject* s) { CheckBox_EHTWobFastClick(s); };
    CkBox_HiCurrent = d::makeCheck(TabSheet_ApAlign, "CkBox_HiCurrent", QStringLiteral("Hi Current"), QRect(4, 344, 90, 18));
    CkBox_HiCurrent->OnClick = [this](QObject* s) { CkBox_HiCurrentClick(s); };
    CkBox_RotationOffset
        = d::makeCheck(TabSheet_ApAlign, "CkBox_RotationOffset", QStringLiteral("Rot. Offset"), QRect(110, 344, 90, 18));
    // Ticked before OnClick is connected, so building the dialog sends no rotation command.
    CkBox_RotationOffset->setChecked(true);
    CkBox_RotationOffset->OnClick = [this](QObject* s) { CkBox_RotationOffsetClick(s); };

    KyrBtn_EmiScan = d::makeToggle(TabSheet_GunAlign, "KyrBtn_EmiScan", QStringLiteral("Emission Scan"),
        QRect(4, 310, 100, 24), 3);
    KyrBtn_EmiScan->OnClick = [this](QObject* s) { KyrBtn_EmiScanClick(s); };
    KyrBtn_CLReverse = d::makeToggle(TabSheet_GunAlign, "KyrBtn_CLReverse", QStringLiteral("CL Reverse"),
        QRect(110, 310, 100, 24), 4);
    KyrBtn_CLReverse->OnClick = [this](QObject* s) { KyrBtn_CLReverseClick(s); };
    CkBox_LinkApAlign
        = d::makeCheck(TabSheet_GunAlign, "CkBox_LinkApAlign", QStringLiteral("Link Ap Align"), QRect(4, 344, 110, 18));
    CkBox_LinkApAlign->OnClick = [this](QObject* s) { CkBox_RotationOffsetClick(s); };

    Panel_XYScrollBar = new TPanel(TabSheet_ApAlign);
    Panel_XYScrollBar->setObjectName(QStringLiteral("Panel_XYScrollBar"));
    Panel_XYScrollBar->setGeometry(4, 32, 280, 272);
    Label_XYScrollTitle = adjustcontrols::Label(Panel_XYScrollBar, "Label_XYScrollTitle", QStringLiteral("Ap Align"), 4, 2);
    PaintBox_ApAlign = new TPaintBox(Panel_XYScrollBar);
    PaintBox_ApAlign->setObjectName(QStringLiteral("PaintBox_ApAlign"));
    PaintBox_ApAlign->setGeometry(4, 20, kPadSize, kPadSize);
    PaintBox_ApAlign->OnPaint = [this](QPainter& c) { PaintBox_ApAlignPaint(c); };
    PaintBox_ApAlign->OnMouseDown = [this](Qt::MouseButton, int x, int y) { PaintBox_ApAlignMouseDown(x, y); };
    ScrollBar_ApHorizon = d::makeAlignBar(Panel_XYScrollBar, "ScrollBar_ApHorizon", QRect(4, 224, kPadSize, 16),
        Qt::Horizontal, -kBarLimit, kBarLimit, 10);
    // scEndScroll only reports that a scroll has finished. Skipping it avoids sending the same
    // position to the column a second time.
    ScrollBar_ApHorizon->OnScroll = [this](QObject*, TScrollCode code, int& pos) {
        if (code != TScrollCode::scEndScroll)
            ScrollBar_ApHorizonScroll(pos);
    };
    ScrollBar_ApVertival = d::makeAlignBar(Panel_XYScrollBar, "ScrollBar_ApVertival", QRect(208, 20, 16, kPadSize),
        Qt::Vertical, -kBarLimit, kBarLimit, 10);
    ScrollBar_ApVertival->OnScroll = [this](QObject*, TScrollCode code, int& pos) {
        if (code != TScrollCode::scEndScroll)
            ScrollBar_ApVertivalScroll(pos);
    };
    KyrBtn_XRScrollReset = adjustcontrols::KyrButton(
        Panel_XYScrollBar, "KyrBtn_XRScrollReset", QStringLiteral("Reset"), QRect(228, 20, 48, 24));
    KyrBtn_XRScrollReset->OnClick = [this](QObject* s) { KyrBtn_XRScrollResetClick(s); };
    Label_ApAlignXValue = adjustcontrols::Label(Panel_XYScrollBar, "Label_ApAlignXValue", QStringLiteral("0"), 4, 246);
    Label_ApAlignYValue = adjustcontrols::Label(Panel_XYScrollBar, "Label_ApAlignYValue", QStringLiteral("0"), 100, 246);

    Btn_OK = new TButton(this);
    Btn_OK->setObjectName(QStringLiteral("Btn_OK"));
    Btn_OK->setText(QStringLiteral("OK"));
    Btn_OK->setGeometry(110, 424, 80, 28);
    Btn_OK->OnClick = [this](QObject* s) { Btn_OKClick(s); };
    Btn_Cancel = new TButton(this);
    Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    Btn_Cancel->setText(QStringLiteral("Cancel"));
    Btn_Cancel->hide();
    // Apply has nothing to apply: every control acts at once.
    Btn_Apply = new TButton(this);
    Btn_Apply->setObjectName(QStringLiteral("Btn_Apply"));
    Btn_Apply->setText(QStringLiteral("Apply"));
    Btn_Apply->hide();

    // The window sees the keys of its controls first.
    for (QWidget* c : findChildren<QWidget*>())
        if (c->focusPolicy() != Qt::NoFocus)
            SetOnKeyPress(c, [this](char& key) { FormKeyPress(key); });

    // Created stopped. It runs only between FormShow and FormClose, so a hidden dialog does not
    // poll the column.
    Timer_ApAlignMonitor = new TTimer(this);
    Timer_ApAlignMonitor->setInterval(kMonitorMs);
    Timer_ApAlignMonitor->setEnabled(false);
    Timer_ApAlignMonitor->OnTimer = [this] { Timer_ApAlignMonitorTimer(); };
}

void TZSEMAlignDlg::FormCreate(QObject*)
{
    // Adding one rounds odd sizes up: a width of 200 gives 100 and a width of 201 gives 101.
    // Painting, clicks and the monitor all measure from this point, so it has to be set before any
    // of them runs.
    centre_ = QPoint((PaintBox_ApAlign->width() + 1) / 2, (PaintBox_ApAlign->height() + 1) / 2);
    marker_ = centre_;
    PageControl_ASEMAdjust->setActivePage(TabSheet_ApAlign);
    Panel_XYScrollBar->setParent(TabSheet_ApAlign);
    SetAlignMode(kApOffset);
}

void TZSEMAlignDlg::FormShow(QObject*)
{
    Timer_ApAlignMonitor->setEnabled(true);
    // The column mode can change while the dialog is hidden, so the box is brought into line each
    // time the dialog is shown.
    if (TZSEMData* z = data())
        CkBox_HiCurrent->setChecked(z->GetCLMode() == TZSEMData::kHighCurrentMode);
}

// Stops polling first, then ends whatever must not outlive the dialog: the wobbler, a cleared
// rotation box and the emission scan.
void TZSEMAlignDlg::FormClose(QObject*, TCloseAction&)
{
    Timer_ApAlignMonitor->setEnabled(false);
    restoreAids();
    if (KyrBtn_EmiScan->Down()) {
        // The button is raised before its handler is called, because the handler reads Down() to
        // decide between starting and stopping. Called the other way round, it would start the
        // scan again.
        KyrBtn_EmiScan->setDown(false);
        KyrBtn_EmiScanClick(KyrBtn_EmiScan);
    }
}

void TZSEMAlignDlg::FormKeyPress(char& Key)
{
    // Enter goes on to the next control and is not passed on.
    if (Key == '\r') {
        Key = 0;
        focusNextChild();
    }
}

// Brings the rotation box and the focus wobbler back to their resting state. Used both on closing
// and on a page change. The emission scan is left alone here, so it goes on across page changes
// until it is switched off or the dialog closes.
void TZSEMAlignDlg::restoreAids()
{
    if (!CkBox_RotationOffset->Checked())
        CkBox_RotationOffset->setChecked(true);
    if (KyrBtn_EFTWob->Down()) {
        KyrBtn_EFTWob->setDown(false);
        KyrBtn_EFTWobClick(KyrBtn_EFTWob);
    }
}

// Selects which pair the bars, the pad and the monitor work on. Numbers outside the range are
// ignored and the old mode stays. The bars are not moved here: they keep the old pair's position
// until the next monitor tick loads the new one.
void TZSEMAlignDlg::SetAlignMode(int mode)
{
    // Indexed by mode, so the order must follow the mode constants.
    static const char* const titles[] = { "Ap Align", "Gun Align", "Ap Align At", "Gun Align At" };
    if (mode < kApOffset || mode > kGunBase)
        return;
    mode_ = mode;
    Label_XYScrollTitle->setCaption(QLatin1String(titles[mode]));
    // Bar units equal column units for the offsets, while one bar unit stands for kBaseScale units
    // of a base. The test relies on both base modes being numbered from kApBase upwards.
    scale_ = mode >= kApBase ? kBaseScale : 1.0;
}

// Copies the live gun and aperture values into the record for one aperture and column mode, in
// memory only. Take care with the arguments: here the aperture comes first, while Aperture() takes
// the mode first, and as both are plain numbers a swap would compile unnoticed.
void TZSEMAlignDlg::StoreApAlignData(int apNo, int clMode)
{
    TZSEMData* z = data();
    if (!z)
        return;
    TZSEMApData* r = z->Aperture(clMode, apNo);
    if (!r)
        return;
    r->GunAlignAtX = z->AdoptGunAlignAtX();
    r->GunAlignAtY = z->AdoptGunAlignAtY();
    r->ApAlignAtX = z->AdoptApAlignAtX();
    r->ApAlignAtY = z->AdoptApAlignAtY();
    r->GunAlignX = z->GetGunAlignX();
    r->GunAlignY = z->GetGunAlignY();
    r->ApAlignX = z->GetApAlignX();
    r->ApAlignY = z->GetApAlignY();
}

// Sends the stored record for the aperture and column mode in use now, which need not be the ones
// in use when the dialog was opened. Without such a record nothing changes.
void TZSEMAlignDlg::RestoreApAlignData()
{
    TZSEMData* z = data();
    if (!z)
        return;
    const TZSEMApData* r = z->Aperture(z->GetCLMode(), z->GetApertureNo());
    if (!r)
        return;
    // The gun base is only stored: the gun offsets that follow send the sum.
    z->GunAlignAtX = r->GunAlignAtX;
    z->GunAlignAtY = r->GunAlignAtY;
    z->SetGunAlignXY(r->GunAlignX, r->GunAlignY);
    // Bases go ahead of their offsets, in the same order as for the gun, so the last call for the
    // aperture is made with the restored base already set.
    z->SetApAlignAtX(r->ApAlignAtX);
    z->SetApAlignAtY(r->ApAlignAtY);
    z->SetApAlignXY(r->ApAlignX, r->ApAlignY);
}

void TZSEMAlignDlg::KyrBtn_ApAlignTypeClick(QObject* Sender)
{
    if (Sender == KyrBtn_ApAlignOffset)
        SetAlignMode(kApOffset);
    else if (Sender == KyrBtn_GunAlignOffset)
        SetAlignMode(kGunOffset);
    else if (Sender == KyrBtn_ApAlignAt)
        SetAlignMode(kApBase);
    else if (Sender == KyrBtn_GunAlignAt)
        SetAlignMode(kGunBase);
}

void TZSEMAlignDlg::PaintBox_ApAlignPaint(QPainter& canvas)
{
    const int w = PaintBox_ApAlign->width();
    const int h = PaintBox_ApAlign->height();
    canvas.fillRect(0, 0, w, h, Qt::white);
    canvas.setPen(Qt::black);
    // Qt draws an outline one pixel beyond the given size, so width and height less one keep the
    // right and bottom edges inside the box.
    canvas.drawRect(0, 0, w - 1, h - 1);
    canvas.drawLine(0, centre_.y(), w - 1, centre_.y());
    canvas.drawLine(centre_.x(), 0, centre_.x(), h - 1);
    // Remembers where the marker was last drawn, which the monitor compares with the bars to
    // decide on a repaint. The division drops the remainder towards zero: with a step of 10,
    // positions 17 and -17 lie one pixel to either side of the centre.
    marker_ = QPoint(centre_.x() + ScrollBar_ApHorizon->Position() / kPadStep,
        centre_.y() + ScrollBar_ApVertival->Position() / kPadStep);
    canvas.setBrush(Qt::red);
    canvas.setPen(Qt::red);
    canvas.drawEllipse(marker_, kMarkerRadius, kMarkerRadius);
}

// Moves both axes at once to the clicked point. The bars and marker follow even when there is no
// column data; only the sending is skipped.
void TZSEMAlignDlg::PaintBox_ApAlignMouseDown(int x, int y)
{
    // The inverse of the painting step: with a step of 10, a click 35 pixels right of the centre
    // gives 350. Clamping keeps clicks near the edge within the range of the bars.
    const int h = std::clamp((x - centre_.x()) * kPadStep, -kBarLimit, kBarLimit);
    const int v = std::clamp((y - centre_.y()) * kPadStep, -kBarLimit, kBarLimit);
    ScrollBar_ApHorizon->setPosition(h);
    ScrollBar_ApVertival->setPosition(v);
    PaintBox_ApAlign->update();
    TZSEMData* z = data();
    if (!z)
        return;
    const bool link = CkBox_LinkApAlign->Checked();
    switch (mode_) {
    case kApOffset:
        z->SetApAlignXY(h, v);
        break;
    case kGunOffset:
        // Linked, the aperture shifts by as much as the gun does instead of taking the same value.
        // With the gun at 100 and the aperture at 30, a click at 140 sends 140 - 100 + 30 = 70 to
        // the aperture. This has to come before the gun is set, while GunAlignX still holds the
        // old value.
        if (link)
            z->SetApAlignXY(h - z->GunAlignX + z->ApAlignX, v - z->GunAlignY + z->ApAlignY);
        z->SetGunAlignXY(h, v);
        break;
    case kApBase:
        z->SetApAlignAtXY(Scaled(h * scale_), Scaled(v * scale_));
        break;
    case kGunBase:
        // The same shift for the bases, worked out in column units: the click is scaled first,
        // because the stored bases are not in bar units.
        if (link)
            z->SetApAlignAtXY(Scaled(h * scale_) - z->GunAlignAtX + z->ApAlignAtX,
                Scaled(v * scale_) - z->GunAlignAtY + z->ApAlignAtY);
        z->SetGunAlignAtXY(Scaled(h * scale_), Scaled(v * scale_));
        break;
    default:
        break;
    }
}

// Sends one axis of the selected pair, 0 for X and anything else for Y, so dragging one bar never
// resends the other. The value is already in column units. Linking works as in the mouse handler,
// again with the aperture sent before the gun's old value is replaced.
void TZSEMAlignDlg::moveAxis(int axis, int32_t value)
{
    TZSEMData* z = data();
    if (!z)
        return;
    const bool link = CkBox_LinkApAlign->Checked();
    const bool x = axis == 0;
    switch (mode_) {
    case kApOffset:
        x ? z->SetApAlignX(value) : z->SetApAlignY(value);
        break;
    case kGunOffset:
        if (link)
            x ? z->SetApAlignX(value - z->GunAlignX + z->ApAlignX) : z->SetApAlignY(value - z->GunAlignY + z->ApAlignY);
        x ? z->SetGunAlignX(value) : z->SetGunAlignY(value);
        break;
    case kApBase:
        x ? z->SetApAlignAtX(value) : z->SetApAlignAtY(value);
        break;
    case kGunBase:
        if (link)
            x ? z->SetApAlignAtX(value - z->GunAlignAtX + z->ApAlignAtX)
              : z->SetApAlignAtY(value - z->GunAlignAtY + z->ApAlignAtY);
        x ? z->SetGunAlignAtX(value) : z->SetGunAlignAtY(value);
        break;
    default:
        break;
    }
    PaintBox_ApAlign->update();
}

void TZSEMAlignDlg::ScrollBar_ApHorizonScroll(int position)
{
    // The scale is 1.0 in the offset modes, so the position passes unchanged there and is enlarged
    // only for the bases.
    moveAxis(0, Scaled(position * scale_));
}

void TZSEMAlignDlg::ScrollBar_ApVertivalScroll(int position)
{
    moveAxis(1, Scaled(position * scale_));
}

// Reads the selected pair back from the column data and moves the bars, labels and marker to it.
// This is also how the bars catch up after a mode change, a restore or a change made outside this
// dialog.
void TZSEMAlignDlg::Timer_ApAlignMonitorTimer()
{
    TZSEMData* z = data();
    if (!z)
        return;
    int32_t x = 0, y = 0;
    switch (mode_) {
    case kApOffset:
        x = z->GetApAlignX();
        y = z->GetApAlignY();
        break;
    case kGunOffset:
        x = z->GetGunAlignX();
        y = z->GetGunAlignY();
        break;
    case kApBase:
        x = z->AdoptApAlignAtX();
        y = z->AdoptApAlignAtY();
        break;
    case kGunBase:
        x = z->AdoptGunAlignAtX();
        y = z->AdoptGunAlignAtY();
        break;
    default:
        return;
    }
    // Undoes the scaling of the base modes. If the scale were 4, a base of 402 would give 100.5
    // and the bar would go to 100. The labels show the unscaled column value, so they keep the
    // detail the bar loses.
    const int bx = mode_ >= kApBase ? Scaled(x / scale_) : x;
    const int by = mode_ >= kApBase ? Scaled(y / scale_) : y;
    bool moved = false;
    // A bar is touched only when its position differs, so a steady value causes neither bar
    // movement nor repainting on each tick.
    if (ScrollBar_ApHorizon->Position() != bx) {
        ScrollBar_ApHorizon->setPosition(bx);
        moved = true;
    }
    if (ScrollBar_ApVertival->Position() != by) {
        ScrollBar_ApVertival->setPosition(by);
        moved = true;
    }
    Label_ApAlignXValue->setCaption(QString::number(x));
    Label_ApAlignYValue->setCaption(QString::number(y));
    // Catches the case where the bars already agree with the data but the marker was last drawn
    // elsewhere.
    const QPoint due(centre_.x() + ScrollBar_ApHorizon->Position() / kPadStep,
        centre_.y() + ScrollBar_ApVertival->Position() / kPadStep);
    if (moved || due != marker_)
        PaintBox_ApAlign->update();
}

void TZSEMAlignDlg::KyrBtn_XRScrollResetClick(QObject*)
{
    // Only offsets can be reset; in the base modes the button does nothing, so a base is not lost
    // by a stray click.
    if (mode_ != kApOffset && mode_ != kGunOffset)
        return;
    ScrollBar_ApHorizon->setPosition(0);
    ScrollBar_ApVertival->setPosition(0);
    PaintBox_ApAlign->update();
    TZSEMData* z = data();
    if (!z)
        return;
    if (mode_ == kApOffset) {
        z->SetApAlignXY(0, 0);
        return;
    }
    z->SetGunAlignXY(0, 0);
    // A linked reset zeroes the aperture outright instead of shifting it. With the gun at 140 and
    // the aperture at 70 both end at 0, where a shift would leave the aperture at -70.
    if (CkBox_LinkApAlign->Checked())
        z->SetApAlignXY(0, 0);
}

void TZSEMAlignDlg::refreshApGrid()
{
    if (FormZSemAdj)
        FormZSemAdj->RefreshApDataGrid();
}

// Stores the live values in the aperture record, writes the two aperture files, then offers to
// copy the aperture offset to each stored beam condition that uses the same setting.
void TZSEMAlignDlg::KyrBtn_ApAlignSaveClick(QObject*)
{
    TZSEMData* z = data();
    if (!z)
        return;
    // Read once, so the record that is saved and the conditions matched further down refer to the
    // same aperture and mode.
    const int mode = z->GetCLMode();
    const int ap = z->GetApertureNo();
    // The record is filled before the files are written, so that they can include the new values.
    StoreApAlignData(ap, mode);
    adjustcontrols::Guarded([z] {
        z->SaveLastAPData(JoinPath(ColumnsHomePath(), TZSEMData::kLastAPFile));
        z->SaveBaseAPData(JoinPath(ColumnsHomePath(), TZSEMData::kBaseAPFile));
    });
    refreshApGrid();
    // Rounded to a whole number so that it can be compared exactly with the condition's EHT: 15.0
    // becomes 15000.
    const int32_t volts = Scaled(z->GetAcc() * 1000.0);
    for (int i = TZSEMData::kFirstCondition; i <= TZSEMData::kLastCondition; ++i) {
        TZSEMBeamCond* c = z->Condition(i);
        if (!c || c->ApertureNo != ap || c->EHT != volts || c->CLMode != mode)
            continue;
        // Numbers the conditions from 1 for the question, whatever the first index is.
        const int n = i - TZSEMData::kFirstCondition + 1;
        if (MessageDlg(QStringLiteral("Update SEM%1 Ap Align O.K ?").arg(n), TMsgDlgType::mtConfirmation, mbOKCancel)
            != mrOk)
            continue;
        // Only the aperture offset is copied. Declining the question skips just this condition,
        // and the loop goes on to ask about later matches.
        c->ApAlignX = z->ApAlignX;
        c->ApAlignY = z->ApAlignY;
    }
}

void TZSEMAlignDlg::KyrBtn_RestoreClick(QObject*)
{
    RestoreApAlignData();
    refreshApGrid();
}

// Keeps the live values in the aperture record without writing a file, which is left to Save.
// Since edits have already reached the column, closing has nothing more to send.
void TZSEMAlignDlg::Btn_OKClick(QObject*)
{
    if (TZSEMData* z = data())
        StoreApAlignData(z->GetApertureNo(), z->GetCLMode());
    refreshApGrid();
    Close();
}

// Starts or stops the focus wobbler according to the button, and does nothing without both the
// column data and the CAN connection.
void TZSEMAlignDlg::KyrBtn_EFTWobClick(QObject*)
{
    namespace d = zsemalignadjustdlg;
    TZSEMData* z = data();
    if (!z || !CANCom)
        return;
    if (KyrBtn_EFTWob->Down()) {
        // The amplitude goes first, followed by a pause, so the wobbler starts with the value
        // shown on the bar. The pause blocks the window for kWobStartMs.
        z->SetEHTWobblerAmp(ScrollBar_EHTWobAmp->Position());
        Sleep(kWobStartMs);
        CANCom->SetEHTWobblerOn(true);
        // While the wobbler runs, the adjustment form is switched to aperture alignment, the
        // adjustment it is used for; stopping it goes back to the stigmator.
        if (FormZSemAdj)
            FormZSemAdj->RadioGroup_StigApAlign->setItemIndex(d::kStigApAlignApAlign);
    } else {
        CANCom->SetEHTWobblerOn(false);
        if (FormZSemAdj)
            FormZSemAdj->RadioGroup_StigApAlign->setItemIndex(d::kStigApAlignStigma);
    }
}

void TZSEMAlignDlg::ScrollBar_EHTWobAmpScroll(int position)
{
    TZSEMData* z = data();
    if (!z)
        return;
    z->SetEHTWobblerAmp(position);
    // The on command is repeated only while the button is down, so moving the bar never starts a
    // stopped wobbler.
    if (KyrBtn_EFTWob->Down() && CANCom)
        CANCom->SetEHTWobblerOn(true);
}

void TZSEMAlignDlg::CheckBox_EHTWobFastClick(QObject*)
{
    TZSEMData* z = data();
    if (!z)
        return;
    // Starting the wobbler sends the amplitude but not the period, so the period set last by this
    // box still applies at the next start.
    z->SetEHTWobblerPeriod(CheckBox_EHTWobFast->Checked() ? kWobFastPeriod : kWobNormalPeriod);
    if (KyrBtn_EFTWob->Down() && CANCom)
        CANCom->SetEHTWobblerOn(true);
}

void TZSEMAlignDlg::CkBox_HiCurrentClick(QObject*)
{
    // The column mode is also part of the key to the aperture records, so after a change Save and
    // Restore work on a different record for the same aperture.
    if (TZSEMData* z = data())
        z->SetCLMode(CkBox_HiCurrent->Checked() ? TZSEMData::kHighCurrentMode : TZSEMData::kNormalMode);
}

void TZSEMAlignDlg::CkBox_RotationOffsetClick(QObject*)
{
    namespace d = zsemalignadjustdlg;
    if (CANCom)
        CANCom->SetRotateMode(CkBox_RotationOffset->Checked() ? d::kRotateOffsetMode : d::kRotateNormalMode);
}

void TZSEMAlignDlg::KyrBtn_CLReverseClick(QObject*)
{
    if (CANCom)
        CANCom->SetCLReverse(KyrBtn_CLReverse->Down() ? 1 : 0);
}

// Switches the emission scan and borrows one scan speed of the electron beam for it. The CAN
// command is sent first and does not depend on there being a scan controller.
void TZSEMAlignDlg::KyrBtn_EmiScanClick(QObject*)
{
    const bool on = KyrBtn_EmiScan->Down();
    if (CANCom)
        CANCom->SetEmiScanOn(on);
    if (!ScreenManager)
        return;
    TScanCtrl* eb = ScreenManager->GetEbScanCtrl();
    if (!eb)
        return;
    int32_t range = 0, count = 0;
    if (on) {
        // The dwell has to be saved before the next call overwrites it, as it is the fallback when
        // the scan is switched off.
        emiScanSavedDwell_ = eb->GetSpeedDwell(kEmiScanSpeed);
        eb->SetSpeedDwell(kEmiScanSpeed, kEmiScanDwell);
        // The controller holds the dwell itself and a range and count derived from it. All three
        // are set, so that they describe the same speed.
        TScanCtrl::DwellToScanCode(kEmiScanDwell, range, count);
        eb->SetDwellRange(kEmiScanSpeed, range);
        eb->SetDwellCount(kEmiScanSpeed, count);
        // With an image window active, it is set to the borrowed speed before its scan is started,
        // so the scan runs with the emission dwell from its beginning.
        if (QWidget* w = ScreenManager->GetActiveImageForm()) {
            ScreenManager->SetScanSpeedOfForm(w, kEmiScanSpeed);
            ScreenManager->StartScanOfForm(w, 1);
        }
        return;
    }
    // The dwell typed for the second speed in the scan-condition dialog; the
    // one before the emission scan while that dialog was never made or its
    // text is no number.
    double dwell = emiScanSavedDwell_;
    // Index 1 is the second speed. Both the dialog and its box are checked, and text that does not
    // parse leaves the saved dwell in place.
    if (KYRPropertyDlg_ScanCond && KYRPropertyDlg_ScanCond->CbBox_Speed[1])
        dwell = StrToCheckedFloatDef(KYRPropertyDlg_ScanCond->CbBox_Speed[1]->Text(), dwell);
    eb->SetSpeedDwell(kEmiScanSpeed, dwell);
    if (TScanCtrl* fib = ScreenManager->GetFibScanCtrl()) {
        TScanCtrl::DwellToScanCode(fib->GetSpeedDwell(kEmiScanSpeed), range, count);
        eb->SetDwellRange(kEmiScanSpeed, range);
        eb->SetDwellCount(kEmiScanSpeed, count);
    }
}

// Ends the aids first, because their controls sit on the aperture page and could not be reached
// from the gun page, then carries the shared panel over to the new page.
void TZSEMAlignDlg::PageControl_ASEMAdjustChange(QObject*)
{
    restoreAids();
    TTabSheet* page = PageControl_ASEMAdjust->ActivePage();
    if (!page)
        return;
    Panel_XYScrollBar->setParent(page);
    // Qt hides a widget when it is given a new parent, so without this call the panel would vanish
    // after a page change.
    Panel_XYScrollBar->show();
    // A page always opens in its offset mode, even if its base mode was in use when it was left.
    // The click handler is called directly so that mode, title and scale change together with the
    // button.
    TKyrBtn* modeBtn = page == TabSheet_GunAlign ? KyrBtn_GunAlignOffset : KyrBtn_ApAlignOffset;
    modeBtn->setDown(true);
    KyrBtn_ApAlignTypeClick(modeBtn);
}
