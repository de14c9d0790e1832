// The A-type SEM pages of "Optics(SEM)": the calibration of the column's
// scan field and magnification ranges, its conversion coefficients and rotate
// mode, and its AFC. Everything goes over the CAN link or into the A-type
// optics record of the A-type adjustment window; both exist only with the
// option "ASEM", and without them these controls do nothing.
#include "columns/asem/ZSemAdjForm.h"
#include "columns/asem/ZSemMonitorForm.h"
#include "columns/can/ComLogForm.h"
#include "columns/can/ZSEMCanIF.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/windows/ColumnWindows.h"
#include "maintenance/service/ServiceEdits.h"
#include "maintenance/service/ServiceMain.h"
#include "maintenance/service/ServiceStageControls.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/FrontWindow.h"
#include "platform/vcl/KeyPress.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/manager/ScreenManager.h"
#include "foundation/windows/SideStrip.h"

namespace serviceasem
{
using serviceedits::editValue;
using serviceedits::numEdit;
using serviceedits::showValue;
using servicestage::button;
using servicestage::group;
using servicestage::place;
using servicestage::text;

// Connects the calibration, coefficient and AFC controls to CANCom or to the record that zsem()
// lends out; the window keeps ownership, and the pointer is null without it.
// buildASemOpticsPages() creates the controls and has to run before the methods that fill them. A
// calibration value has a bar and an edit: scrolling sends the value and refreshes the edits,
// leaving an edit sends it and refreshes the bars, both from what CANCom keeps. RefreshASEMPage()
// reloads the active page, and MonitorASEMPage() follows the focus amplitude.
TZSEMData* zsem()
{
    return FormZSemAdj ? FormZSemAdj->ZSEMData.get() : nullptr;
}

// Whole numbers for the column: halves go to the even neighbour.
int32_t whole(const TNumEdit* edit)
{
    // So 1000.5 becomes 1000 and 1001.5 becomes 1002. The setters take integers, and an edit may
    // hold a fraction.
    return static_cast<int32_t>(Round(editValue(edit)));
}

// The eighteen magnification-range values: Adjust, Gain, Offset; each
// Coarse, Medium, Fine; each X, Y.
struct MagRangeItem {
    // Also the tail of the control's name: "MagAdjCX" becomes "NumEdit_MagAdjCX".
    const char* name;
    // The setter sends a value through the link and kept reads back what the link object holds.
    // Both take the link as an argument, so the table itself never touches CANCom, and the caller
    // must have tested it for null.
    std::function<void(TCANCom&, int32_t)> set;
    std::function<int32_t(const TCANCom&)> kept;
    // Limits handed to the edit. They lie within -1000 to 1500, so a value inside them passes the
    // int16_t casts of the gain and offset setters unchanged.
    double min, max;
};

// Built once on the first call and shared afterwards. The order is a contract: the same index
// picks the item here, its starting value and its edit in NumEdit_MagRange, and the grid position
// is computed from it. Moving an entry means moving its starting value too.
const std::array<MagRangeItem, 18>& magRange()
{
    static const std::array<MagRangeItem, 18> items { {
        { "MagAdjCX", [](TCANCom& c, int32_t v) { c.SetMagAdjustCoarseX(v); }, [](const TCANCom& c) { return c.MagAdjCX; }, 500, 1500 },
        { "MagAdjCY", [](TCANCom& c, int32_t v) { c.SetMagAdjustCoarseY(v); }, [](const TCANCom& c) { return c.MagAdjCY; }, 500, 1500 },
        { "MagAdjMX", [](TCANCom& c, int32_t v) { c.SetMagAdjustMediumX(v); }, [](const TCANCom& c) { return c.MagAdjMX; }, 500, 1500 },
        { "MagAdjMY", [](TCANCom& c, int32_t v) { c.SetMagAdjustMediumY(v); }, [](const TCANCom& c) { return c.MagAdjMY; }, 500, 1500 },
        { "MagAdjFX", [](TCANCom& c, int32_t v) { c.SetMagAdjustFineX(v); }, [](const TCANCom& c) { return c.MagAdjFX; }, 500, 1500 },
        { "MagAdjFY", [](TCANCom& c, int32_t v) { c.SetMagAdjustFineY(v); }, [](const TCANCom& c) { return c.MagAdjFY; }, 500, 1500 },
        { "MagGainCX", [](TCANCom& c, int32_t v) { c.SetMagGainCoarseX(static_cast<int16_t>(v)); }, [](const TCANCom& c) { return int32_t { c.MagGainCX }; }, 500, 1500 },
        { "MagGainCY", [](TCANCom& c, int32_t v) { c.SetMagGainCoarseY(static_cast<int16_t>(v)); }, [](const TCANCom& c) { return int32_t { c.MagGainCY }; }, 500, 1500 },
        { "MagGainMX", [](TCANCom& c, int32_t v) { c.SetMagGainMediumX(static_cast<int16_t>(v)); }, [](const TCANCom& c) { return int32_t { c.MagGainMX }; }, 500, 1500 },
        { "MagGainMY", [](TCANCom& c, int32_t v) { c.SetMagGainMediumY(static_cast<int16_t>(v)); }, [](const TCANCom& c) { return int32_t { c.MagGainMY }; }, 500, 1500 },
        { "MagGainFX", [](TCANCom& c, int32_t v) { c.SetMagGainFineX(static_cast<int16_t>(v)); }, [](const TCANCom& c) { return int32_t { c.MagGainFX }; }, 500, 1500 },
        { "MagGainFY", [](TCANCom& c, int32_t v) { c.SetMagGainFineY(static_cast<int16_t>(v)); }, [](const TCANCom& c) { return int32_t { c.MagGainFY }; }, 500, 1500 },
        { "MagOfsCX", [](TCANCom& c, int32_t v) { c.SetMagOffsetCoarseX(static_cast<int16_t>(v)); }, [](const TCANCom& c) { return int32_t { c.MagOfsCX }; }, -1000, 1000 },
        { "MagOfsCY", [](TCANCom& c, int32_t v) { c.SetMagOffsetCoarseY(static_cast<int16_t>(v)); }, [](const TCANCom& c) { return int32_t { c.MagOfsCY }; }, -1000, 1000 },
        { "MagOfsMX", [](TCANCom& c, int32_t v) { c.SetMagOffsetMediumX(static_cast<int16_t>(v)); }, [](const TCANCom& c) { return int32_t { c.MagOfsMX }; }, -1000, 1000 },
        { "MagOfsMY", [](TCANCom& c, int32_t v) { c.SetMagOffsetMediumY(static_cast<int16_t>(v)); }, [](const TCANCom& c) { return int32_t { c.MagOfsMY }; }, -1000, 1000 },
        { "MagOfsFX", [](TCANCom& c, int32_t v) { c.SetMagOffsetFineX(static_cast<int16_t>(v)); }, [](const TCANCom& c) { return int32_t { c.MagOfsFX }; }, -1000, 1000 },
        { "MagOfsFY", [](TCANCom& c, int32_t v) { c.SetMagOffsetFineY(static_cast<int16_t>(v)); }, [](const TCANCom& c) { return int32_t { c.MagOfsFY }; }, -1000, 1000 },
    } };
    return items;
}
} // namespace serviceasem

// Expects the tab sheets and KyrBtn_ASEMCall to exist already. The handlers look at the global
// window and link pointers when they run, not now, so the pages can be built before those objects
// exist. Several handlers capture this and must not outlive the form.
void TForm_Service::buildASemOpticsPages()
{
    using namespace serviceasem;
    QWidget* tab = TabSheetOpticsSEM;
    KyrBtn_ASEMCall->OnClick = [](QObject*) {
        if (FormZSemAdj)
            ShowInFront(FormZSemAdj);
    };
    KyrBtn_ComLog = button(tab, "KyrBtn_ComLog", "Com Log", 520, 56, 200, 40);
    KyrBtn_HWMonitor = button(tab, "KyrBtn_HWMonitor", "H/W Monitor", 520, 104, 200, 40);
    KyrBtn_AllUpdate = button(tab, "KyrBtn_AllUpdate", "All update", 520, 152, 200, 40);
    KyrBtn_ComLog->OnClick = [](QObject*) {
        if (Form_ComLog)
            ShowInFront(Form_ComLog);
    };
    KyrBtn_HWMonitor->OnClick = [](QObject*) {
        if (Form_ZSemMonitor)
            ShowInFront(Form_ZSemMonitor);
    };
    KyrBtn_AllUpdate->OnClick = [](QObject*) {
        if (!CANCom)
            return;
        CANCom->RequestEOUpdateAll();
        CANCom->RequestAllUpdate();
    };

    // "Machine Constant".
    QWidget* mc = TabSheet_OptASEM_MC;
    KyrBtn_CalibWizard = button(mc, "KyrBtn_CalibWizard", "Calibration Wizard", 8, 8, 200);
    KyrBtn_CalibWizard->OnClick = [](QObject*) { semcolumns::ZSemShowCalibration(); };
    KyrBtn_ASEMFactorSave = button(mc, "KyrBtn_ASEMFactorSave", "Save", 216, 8, 120);
    KyrBtn_ASEMFactorSave->OnClick = [](QObject*) { semcolumns::ZSemSaveFactors(); };
    TGroupBox* field = group(mc, "GroupBox_ScanFieldCalib", "Scan Field Calibration", 8, 48, 400, 150);
    // Describes one bar and edit pair per row. The addresses of the form's pointers are stored so
    // that the loop can fill the members in. Bar and edit have separate limits: the orthogonality
    // bar covers -1800 to 1800, its edit -3600 to 3600.
    const struct {
        const char* caption;
        TScrollBar** bar;
        const char* barName;
        int min, max, large;
        TNumEdit** edit;
        const char* editName;
        double editMin, editMax;
    } rows[] = { { "Orthogonality", &ScrollBar_Orthogonal, "ScrollBar_Orthogonal", -1800, 1800, 100, &NumEdit_Orthogonal,
                     "NumEdit_Orthogonal", -3600, 3600 },
        { "Stage Angle", &ScrollBar_StageAngle, "ScrollBar_StageAngle", 0, 3600, 100, &NumEdit_StageAngle,
            "NumEdit_StageAngle", -3600, 3600 },
        { "X/Y Ratio", &ScrollBar_XYRatio, "ScrollBar_XYRatio", 800, 1200, 10, &NumEdit_XYRatio, "NumEdit_XYRatio", 800,
            1200 } };
    for (int i = 0; i < 3; ++i) {
        // Gives 30, 68 and 106 for the three rows; the edits sit three pixels higher to line up
        // with their bars.
        const int top = 30 + 38 * i;
        text(field, nullptr, rows[i].caption, 10, top);
        auto* b = place(new TScrollBar(field), rows[i].barName, 120, top, 180, 20);
        b->setMin(rows[i].min);
        b->setMax(rows[i].max);
        b->setLargeChange(rows[i].large);
        *rows[i].bar = b;
        *rows[i].edit = numEdit(field, QString::fromLatin1(rows[i].editName), 310, top - 3, rows[i].editMin, rows[i].editMax);
    }
    // The middle of this bar's 800 to 1200. It is set before the scroll handler is attached, so
    // showing the starting position sends nothing.
    ScrollBar_XYRatio->setPosition(1000);
    // The bar runs through negative positions but the link keeps 0 to 3599, so a bar at -100 sends
    // 3500. The edits are then filled from the kept value and show 3500 as well; without a link
    // they stay as they were.
    ScrollBar_Orthogonal->OnScroll = [this](QObject*, TScrollCode, int& p) {
        if (CANCom)
            CANCom->SetOrthogonal(OrthogonalOfBar(p));
        ShowASEMCalibEdits();
    };
    ScrollBar_StageAngle->OnScroll = [this](QObject*, TScrollCode, int& p) {
        if (CANCom)
            CANCom->SetStageAngle(p);
        ShowASEMCalibEdits();
    };
    ScrollBar_XYRatio->OnScroll = [this](QObject*, TScrollCode, int& p) {
        if (CANCom)
            CANCom->SetXYRatio(p);
        ShowASEMCalibEdits();
    };
    // One handler serves three edits, with the setter passed as a member function pointer. The
    // inner lambda copies edit and set, because it runs long after this function has returned.
    // Afterwards the bars take their position from the kept values, not from the typed text.
    const auto calibExit = [this](TNumEdit* edit, void (TCANCom::*set)(int32_t)) {
        edit->OnExit = [this, edit, set](QObject*) {
            if (!CANCom)
                return;
            (CANCom->*set)(whole(edit));
            ShowASEMCalibScrollBars();
        };
    };
    calibExit(NumEdit_Orthogonal, &TCANCom::SetOrthogonal);
    calibExit(NumEdit_StageAngle, &TCANCom::SetStageAngle);
    calibExit(NumEdit_XYRatio, &TCANCom::SetXYRatio);

    TGroupBox* range = group(mc, "GroupBox_MagRangeCalib", "Mag Range Calibration", 416, 8, 584, 170);
    const char* rowCaptions[] = { "Mag Adjust", "Gain", "Offset" };
    const char* colCaptions[] = { "X Coarse", "X Medium", "X Fine", "Y Coarse", "Y Medium", "Y Fine" };
    // The columns show the three X values first and then the three Y values, while the items
    // alternate X and Y; the index arithmetic below converts between the two.
    for (int c = 0; c < 6; ++c)
        text(range, nullptr, colCaptions[c], 100 + 80 * c, 24);
    // Starting values in item order: adjust 1000, gain 750 for coarse and medium but 1000 for
    // fine, offset 0. They are only displayed, not sent, and ShowASEMCalibEdits() replaces them
    // once there is a link.
    const double initial[18] = { 1000, 1000, 1000, 1000, 1000, 1000, 750, 750, 750, 750, 1000, 1000, 0, 0, 0, 0, 0, 0 };
    for (size_t i = 0; i < 18; ++i) {
        const MagRangeItem& item = magRange()[i];
        // Six items fill a row: 0 to 5 are Adjust, 6 to 11 Gain, 12 to 17 Offset.
        const int row = static_cast<int>(i / 6);
        // Items run C, M, F within each axis pair: CX, CY, MX, MY, FX, FY.
        const int within = static_cast<int>(i % 6);
        // The remainder by two picks the X or Y half, the division by two picks coarse, medium or
        // fine. Item 9, MagGainMY, has row 1 and within 3, so col is 3 + 1 = 4, "Y Medium", placed
        // at x 420 and y 84.
        const int col = (within % 2) * 3 + within / 2;
        // The row caption is written once per row, when its first column comes up.
        if (col == 0)
            text(range, nullptr, rowCaptions[row], 8, 50 + 38 * row);
        TNumEdit* e = numEdit(range, QStringLiteral("NumEdit_%1").arg(QLatin1String(item.name)), 100 + 80 * col,
            46 + 38 * row, item.min, item.max);
        e->setWidth(74);
        showValue(e, initial[i]);
        // Captures the edit and the index by value, as both are loop variables. The item is looked
        // up again through magRange(), whose table lives on.
        e->OnExit = [e, i](QObject*) {
            if (CANCom)
                magRange()[i].set(*CANCom, whole(e));
        };
        NumEdit_MagRange[i] = e;
    }

    TGroupBox* conv = group(mc, "GroupBox_ConvCoef", "Conversion Coefficient", 8, 204, 400, 110);
    text(conv, nullptr, "Mag K", 10, 32);
    NumEdit_MagK = numEdit(conv, QStringLiteral("NumEdit_MagK"), 80, 28, 0.1, 1000.0, "%7.3f");
    text(conv, nullptr, "Shift K X", 10, 70);
    NumEdit_ShiftKX = numEdit(conv, QStringLiteral("NumEdit_ShiftKX"), 80, 66, 0.1, 1000.0, "%7.3f");
    text(conv, nullptr, "Y", 180, 70);
    NumEdit_ShiftKY = numEdit(conv, QStringLiteral("NumEdit_ShiftKY"), 200, 66, 0.1, 1000.0, "%7.3f");
    // Shown as a starting point only; the record is not written until an edit is left.
    showValue(NumEdit_MagK, 0.14);
    showValue(NumEdit_ShiftKX, 400.0);
    showValue(NumEdit_ShiftKY, 400.0);
    // The three coefficients go into the A-type record and keep their fraction, unlike the
    // calibration values, which whole() rounds for the link. They need the adjustment window but
    // no CAN link.
    NumEdit_MagK->OnExit = [this](QObject*) {
        if (TZSEMData* z = zsem())
            z->SetMagCoef(editValue(NumEdit_MagK));
    };
    NumEdit_ShiftKX->OnExit = [this](QObject*) {
        if (TZSEMData* z = zsem())
            z->ShiftK = editValue(NumEdit_ShiftKX);
    };
    NumEdit_ShiftKY->OnExit = [this](QObject*) {
        if (TZSEMData* z = zsem())
            z->ShiftKY = editValue(NumEdit_ShiftKY);
    };
    RadioGroup_RotateMode = place(new TRadioGroup(mc), "RadioGroup_RotateMode", 416, 190, 300, 70);
    RadioGroup_RotateMode->setCaption(QStringLiteral("Rotate Mode"));
    RadioGroup_RotateMode->setColumns(3);
    RadioGroup_RotateMode->setItems({ QStringLiteral("Normal"), QStringLiteral("All Off"), QStringLiteral("90") });
    // Selected before the handler is attached, so building the page does not send a rotate mode.
    RadioGroup_RotateMode->setItemIndex(0);
    RadioGroup_RotateMode->OnClick = [this](QObject*) {
        // The index itself is the mode sent: 0 for "Normal", 1 for "All Off", 2 for "90". With
        // nothing selected the index is negative and must not reach the column.
        if (CANCom && RadioGroup_RotateMode->ItemIndex() >= 0)
            CANCom->SetRotateMode(RadioGroup_RotateMode->ItemIndex());
    };

    // "AFC".
    QWidget* afc = TabSheet_OptASEM_AFC;
    text(afc, nullptr, "Amp", 8, 12);
    Label_AmpValue = text(afc, "Label_AmpValue", "", 60, 12);
    ScrollBar_DynFocusAmp = place(new TScrollBar(afc), "ScrollBar_DynFocusAmp", 8, 40, 400, 20);
    ScrollBar_DynFocusAmp->setMin(-2048);
    ScrollBar_DynFocusAmp->setMax(2047);
    ScrollBar_DynFocusAmp->setLargeChange(100);
    // Writes to the record only. The label beside the bar is not touched here; it follows when
    // MonitorASEMPage() or RefreshASEMPage() reads the amplitude from CANCom.
    ScrollBar_DynFocusAmp->OnScroll = [](QObject*, TScrollCode, int& p) {
        if (TZSEMData* z = zsem())
            z->SetDynFocusAmp(p);
    };
    text(afc, nullptr, "AFC Base Scan K ( /um at 55deg)", 8, 84);
    NumEdit_ASEMAfcBaseScanK = numEdit(afc, QStringLiteral("NumEdit_ASEMAfcBaseScanK"), 300, 80, -10.0, 10.0, "%6.3f");
    showValue(NumEdit_ASEMAfcBaseScanK, -1.5);
    SetOnKeyPress(NumEdit_ASEMAfcBaseScanK, [this](char& key) { PendingEnterKeyPress(NumEdit_ASEMAfcBaseScanK, key); });
    // The pending Enter noted by the key handler is taken and its result ignored: the value is
    // stored whichever way the edit is left, and no stale Enter remains for the next time.
    NumEdit_ASEMAfcBaseScanK->OnExit = [this](QObject*) {
        (void)TakePendingEnter(NumEdit_ASEMAfcBaseScanK);
        if (TZSEMData* z = zsem())
            z->AFCTiltK = editValue(NumEdit_ASEMAfcBaseScanK);
    };
    KyrBtn_ASEMAfcSave = button(afc, "KyrBtn_ASEMAfcSave", "Save", 8, 130, 120);
    KyrBtn_ASEMAfcSave->OnClick = [](QObject*) {
        // Saves from the record, not from the edit, so a typed value counts only once leaving the
        // edit has put it into AFCTiltK.
        if (TZSEMData* z = zsem())
            z->SaveFactorGroup(8);
    };
    KyrBtn_ASEMAfcSet = button(afc, "KyrBtn_ASEMAfcSet", "Set", 140, 130, 120);
    KyrBtn_ASEMAfcSet->OnClick = [](QObject*) {
        if (ScreenManager)
            ScreenManager->ApplyTiltCorrection(false);
    };
    TGroupBox* mode = group(afc, "GroupBox_ASEMAfcMode", "AFC Mode", 500, 8, 300, 80);
    const struct {
        TKyrBtn** button;
        const char* name;
        const char* caption;
    } modes[] = { { &KyrBtn_AFCModeSurface, "KyrBtn_AFCModeSurface", "Surface" },
        { &KyrBtn_AFCModeCross, "KyrBtn_AFCModeCross", "Cross" }, { &KyrBtn_AFCModeNone, "KyrBtn_AFCModeNone", "None" } };
    for (int i = 0; i < 3; ++i) {
        TKyrBtn* b = button(mode, modes[i].name, modes[i].caption, 10 + 94 * i, 30, 88);
        // The shared group index makes the three buttons exclusive, so one stays pressed at a
        // time. The tag holds the mode number, which is the position in modes: 0 Surface, 1 Cross,
        // 2 None.
        b->setGroupIndex(61);
        b->setTag(i);
        b->OnClick = [b](QObject*) {
            // The side strip is updated even without a screen manager; only the mode change itself
            // depends on it.
            ShowSideTiltCorrection(b->Tag());
            if (ScreenManager)
                ScreenManager->SetTiltCorrectionMode(static_cast<uint8_t>(b->Tag()));
        };
        *modes[i].button = b;
    }
    // Marks the button of mode 0 as the starting choice, once all three exist and share their
    // group.
    KyrBtn_AFCModeSurface->setDown(true);
}

// Turns a bar position into the value the link keeps, where 3600 is a full turn: -1 becomes 3599,
// -1800 becomes 1800, and zero or more stays as it is.
int32_t TForm_Service::OrthogonalOfBar(int position)
{
    return position < 0 ? position + 3600 : position;
}

// The way back for the bar: 3500 shows as -100. 1800 is not above the limit and stays positive, so
// a bar moved to -1800 comes back at 1800, the same angle at the other end.
int TForm_Service::BarOfOrthogonal(int32_t kept)
{
    // Kept values run 0..3599; those above half a turn show as negative.
    return kept > 1800 ? kept - 3600 : kept;
}

// Fills the edits from the kept values and leaves the bars alone, so it can be called while a bar
// is being scrolled. Without a link it returns at once, and the three coefficients of the record
// are not shown either.
void TForm_Service::ShowASEMCalibEdits()
{
    using namespace serviceasem;
    if (!CANCom)
        return;
    showValue(NumEdit_Orthogonal, CANCom->Orthogonal);
    showValue(NumEdit_StageAngle, CANCom->StageAngle);
    showValue(NumEdit_XYRatio, CANCom->XYRatio);
    for (size_t i = 0; i < 18; ++i)
        showValue(NumEdit_MagRange[i], magRange()[i].kept(*CANCom));
    // The record belongs to the adjustment window and can be absent while the link is there, so it
    // is tested separately.
    if (TZSEMData* z = zsem()) {
        showValue(NumEdit_ShiftKX, z->ShiftK);
        showValue(NumEdit_ShiftKY, z->ShiftKY);
        showValue(NumEdit_MagK, z->MagCoef);
    }
}

// Counterpart of ShowASEMCalibEdits() for the bars. Only the orthogonality needs converting,
// because its bar has negative positions; the other two take the kept value directly.
void TForm_Service::ShowASEMCalibScrollBars()
{
    if (!CANCom)
        return;
    ScrollBar_Orthogonal->setPosition(BarOfOrthogonal(CANCom->Orthogonal));
    ScrollBar_StageAngle->setPosition(CANCom->StageAngle);
    ScrollBar_XYRatio->setPosition(CANCom->XYRatio);
}

// Reloads only the page that is showing, so a page has to be refreshed again when it becomes
// active. The calibration page fills both edits and bars, since neither method covers the other's
// controls.
void TForm_Service::RefreshASEMPage()
{
    const TTabSheet* page = PageControl_OpticsSEM->ActivePage();
    if (page == TabSheet_OptASEM_MC) {
        ShowASEMCalibEdits();
        ShowASEMCalibScrollBars();
    } else if (page == TabSheet_OptASEM_AFC) {
        if (RadioGroup_RotateMode->ItemIndex() != 0)
            RadioGroup_RotateMode->setItemIndex(0);
        // The scan coefficient comes from the record and the amplitude from the link, so each is
        // shown when its own source exists.
        if (TZSEMData* z = serviceasem::zsem())
            serviceasem::showValue(NumEdit_ASEMAfcBaseScanK, z->AFCTiltK);
        if (CANCom)
            Label_AmpValue->setCaption(Format(QStringLiteral("%6d"), { static_cast<int>(CANCom->DynFocusAmp) }));
    }
}

// Leaves at once unless the AFC page is showing and there is a link, so it costs next to nothing
// to call repeatedly.
void TForm_Service::MonitorASEMPage()
{
    if (PageControl_OpticsSEM->ActivePage() != TabSheet_OptASEM_AFC || !CANCom)
        return;
    Label_AmpValue->setCaption(Format(QStringLiteral("%6d"), { static_cast<int>(CANCom->DynFocusAmp) }));
    // While the bar has the focus the user may be moving it, and setting it to the kept amplitude
    // would pull it back under their hand. The label above is updated in either case.
    if (!ScrollBar_DynFocusAmp->hasFocus())
        ScrollBar_DynFocusAmp->setPosition(CANCom->DynFocusAmp);
}
