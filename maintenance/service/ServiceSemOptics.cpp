// The J-type SEM pages of "Optics(SEM)": the column's machine constants,
// the AFC factors and the initial gun and aperture alignment. Values go to the
// column through the J-type record of the SEM adjustment window, some
// straight through the instrument link; the factor table per acceleration
// voltage is the SEM optics table window's.
#include <algorithm>
#include <cmath>
#include <functional>

#include "columns/sem/JSemAdjForm.h"
#include "columns/sem/SEMOpTableForm.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/link/KyrCom.h"
#include "foundation/numeric/CheckedNumber.h"
#include "maintenance/service/ServiceEdits.h"
#include "maintenance/service/ServiceMain.h"
#include "maintenance/service/ServiceStageControls.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/KeyPress.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/manager/ScreenManager.h"

namespace servicesem
{
using serviceedits::editValue;
using serviceedits::numEdit;
using serviceedits::showValue;
using servicestage::button;
using servicestage::group;
using servicestage::place;
using servicestage::text;

// Borrowed pointer: the adjustment window owns the record. It is null while that window does not
// exist, so callers test it and fetch it anew at each use instead of keeping it.
TJSEMData* jsem()
{
    return FormJSemAdj ? FormJSemAdj->JSEMData.get() : nullptr;
}

// Buttons with the same group number release one another, and allowAllUp lets the pressed one be
// released too. OL Focus and AFC Focus share 52 for this; the other toggles on these pages have a
// number of their own.
TKyrBtn* toggle(QWidget* parent, const char* name, const char* caption, int left, int top, int width, int groupIndex,
    bool allowAllUp = true)
{
    TKyrBtn* b = button(parent, name, caption, left, top, width);
    b->setGroupIndex(groupIndex);
    b->setAllowAllUp(allowAllUp);
    return b;
}

// The tables below are read in parallel by index: name, key, setter and getter at one position
// must mean the same constant. The four V entries come first because the page gives them another
// start value than the C entries.
constexpr const char* kDefNames[8] = { "Vax", "Vay", "Vbx", "Vby", "Cax", "Cay", "Cbx", "Cby" };
constexpr const char* kAlignNames[8] = { "SXU-K", "SYU-K", "TXU-K", "TYU-K", "SXL-K", "SYL-K", "TXL-K", "TYL-K" };
// The names without the hyphen, used to build the object names of the edits.
constexpr const char* kAlignKeys[8] = { "SXUK", "SYUK", "TXUK", "TYUK", "SXLK", "SYLK", "TXLK", "TYLK" };
using JSet = void (TJSEMData::*)(double);
// Same order as kDefNames; the defs array in RefreshSEMPage must follow it as well.
constexpr JSet kDefSet[8] = { &TJSEMData::SetVax, &TJSEMData::SetVay, &TJSEMData::SetVbx, &TJSEMData::SetVby,
    &TJSEMData::SetCax, &TJSEMData::SetCay, &TJSEMData::SetCbx, &TJSEMData::SetCby };
// Upper shift X and Y, upper tilt X and Y, then the same four for the lower set, in step with
// kAlignNames.
constexpr JSet kAlign1Set[8] = { &TJSEMData::SetAlign1ShiftXUK, &TJSEMData::SetAlign1ShiftYUK,
    &TJSEMData::SetAlign1TiltXUK, &TJSEMData::SetAlign1TiltYUK, &TJSEMData::SetAlign1ShiftXLK,
    &TJSEMData::SetAlign1ShiftYLK, &TJSEMData::SetAlign1TiltXLK, &TJSEMData::SetAlign1TiltYLK };
constexpr JSet kAlign4Set[8] = { &TJSEMData::SetAlign4ShiftXUK, &TJSEMData::SetAlign4ShiftYUK,
    &TJSEMData::SetAlign4TiltXUK, &TJSEMData::SetAlign4TiltYUK, &TJSEMData::SetAlign4ShiftXLK,
    &TJSEMData::SetAlign4ShiftYLK, &TJSEMData::SetAlign4TiltXLK, &TJSEMData::SetAlign4TiltYLK };
// Plain function pointers: the sanitizer build misreads arrays of member
// function pointers of the link.
using LinkGet = double (*)(TKyrCom&);
// Reading goes through the link while writing goes through the record, so the order here has to
// match kAlign1Set by hand; a swapped entry would show one constant in the edit of another.
const LinkGet kAlign1Get[8] = {
    [](TKyrCom& c) { return c.GetSemAlign1ShiftXUK(); },
    [](TKyrCom& c) { return c.GetSemAlign1ShiftYUK(); },
    [](TKyrCom& c) { return c.GetSemAlign1TiltXUK(); },
    [](TKyrCom& c) { return c.GetSemAlign1TiltYUK(); },
    [](TKyrCom& c) { return c.GetSemAlign1ShiftXLK(); },
    [](TKyrCom& c) { return c.GetSemAlign1ShiftYLK(); },
    [](TKyrCom& c) { return c.GetSemAlign1TiltXLK(); },
    [](TKyrCom& c) { return c.GetSemAlign1TiltYLK(); } };
const LinkGet kAlign4Get[8] = {
    [](TKyrCom& c) { return c.GetSemAlign4ShiftXUK(); },
    [](TKyrCom& c) { return c.GetSemAlign4ShiftYUK(); },
    [](TKyrCom& c) { return c.GetSemAlign4TiltXUK(); },
    [](TKyrCom& c) { return c.GetSemAlign4TiltYUK(); },
    [](TKyrCom& c) { return c.GetSemAlign4ShiftXLK(); },
    [](TKyrCom& c) { return c.GetSemAlign4ShiftYLK(); },
    [](TKyrCom& c) { return c.GetSemAlign4TiltXLK(); },
    [](TKyrCom& c) { return c.GetSemAlign4TiltYLK(); } };

} // namespace servicesem

// ---------------------------------------------------------------- Enter to apply

void TForm_Service::enterToApply(TNumEdit* edit, std::function<void(double)> apply)
{
    // The key handler notes a pending Enter for this edit, and the exit handler applies the value
    // only if TakePendingEnter confirms it. Leaving the edit in another way sends nothing to the
    // column.
    SetOnKeyPress(edit, [this, edit](char& key) { PendingEnterKeyPress(edit, key); });
    edit->OnExit = [this, edit, apply = std::move(apply)](QObject*) {
        if (TakePendingEnter(edit))
            apply(servicesem::editValue(edit));
    };
}

void TForm_Service::applyOnExit(TNumEdit* edit, std::function<void(double)> apply)
{
    // Here the value is sent at each exit, with or without Enter, even if it was not changed.
    edit->OnExit = [edit, apply = std::move(apply)](QObject*) { apply(servicesem::editValue(edit)); };
}

// ---------------------------------------------------------------- building

void TForm_Service::buildSemOpticsPages()
{
    using namespace servicesem;
    servicestage::usePageFont(TabSheetOpticsSEM);
    // Wraps a record setter as an apply function. The record is looked up when a value arrives,
    // not while the page is built, so the page can be built before the adjustment window exists;
    // without a record the value is dropped.
    const auto withJsem = [](JSet set) {
        return [set](double v) {
            if (TJSEMData* d = jsem())
                (d->*set)(v);
        };
    };

    // The mesh of this tab: the size only, never turned.
    QWidget* tab = TabSheetOpticsSEM;
    text(tab, nullptr, "Mesh Size (um)", 740, 14);
    Edit_SEMMeshSize = place(new TEdit(tab), "Edit_SEMMeshSize", 860, 8, 90, 28);
    Edit_SEMMeshSize->setText(QStringLiteral("84.6"));
    KyrBtn_MeshSet = toggle(tab, "KyrBtn_MeshSet", "Mesh", 860, 44, 90, 32);
    KyrBtn_MeshSet->OnClick = [this](QObject* s) { BtnSetMeshClick(s); };

    // "Machine Constant".
    QWidget* mc = TabSheet_OptSEMAxis;
    TGroupBox* def = group(mc, "GroupBox_SemDEF", "DEF", 8, 8, 330, 170);
    // Two columns of four: i / 4 gives the column and i % 4 the row, so entry 5 sits at left 170,
    // top 62.
    for (size_t i = 0; i < 8; ++i) {
        const int left = 10 + 160 * static_cast<int>(i / 4), top = 28 + 34 * static_cast<int>(i % 4);
        text(def, nullptr, kDefNames[i], left, top + 4);
        TNumEdit* e = numEdit(def, QStringLiteral("NumEdit_Sem%1").arg(QLatin1String(kDefNames[i])), left + 44, top, -2.0,
            2.0, "%6.3f");
        // Start values until RefreshSEMPage shows those of the record; they are displayed here and
        // not sent.
        showValue(e, i < 4 ? 1.0 : 0.0);
        enterToApply(e, withJsem(kDefSet[i]));
        NumEdit_SemDEF[i] = e;
    }
    TGroupBox* ratio = group(mc, "GroupBox_SemRatio", "Upper-Lower Ratio", 8, 184, 330, 80);
    text(ratio, nullptr, "RatioXK", 10, 36);
    NumEdit_SemRatioXK = numEdit(ratio, QStringLiteral("NumEdit_SemRatioXK"), 80, 32, -2.0, 2.0, "%6.3f");
    text(ratio, nullptr, "RatioYK", 175, 36);
    NumEdit_SemRatioYK = numEdit(ratio, QStringLiteral("NumEdit_SemRatioYK"), 235, 32, -2.0, 2.0, "%6.3f");
    // The ratios go straight to the link, so unlike the DEF values they do not need the adjustment
    // window.
    enterToApply(NumEdit_SemRatioXK, [this](double v) { link().SetSemMagRatioXK(v); });
    enterToApply(NumEdit_SemRatioYK, [this](double v) { link().SetSemMagRatioYK(v); });
    TGroupBox* ulink = group(mc, "GroupBox_ULink", "ULink", 8, 270, 330, 80);
    text(ulink, nullptr, "Ue MAX", 10, 36);
    NumEdit_SemUeMax = numEdit(ulink, QStringLiteral("NumEdit_SemUeMax"), 80, 32, 0.0, 30.0, "%4.1f");
    text(ulink, nullptr, "Ub MAX", 175, 36);
    NumEdit_SemUbMax = numEdit(ulink, QStringLiteral("NumEdit_SemUbMax"), 235, 32, 0.0, 30.0, "%4.1f");
    showValue(NumEdit_SemUeMax, 15.0);
    showValue(NumEdit_SemUbMax, 25.0);
    // Whole kilovolts, halves to the even neighbour.
    enterToApply(NumEdit_SemUeMax, [this](double v) { link().SetSemUeMax(static_cast<double>(Round(v))); });
    // Here 24.5 goes out as 24, and 23.5 as 24 too, although the edit shows one decimal.
    enterToApply(NumEdit_SemUbMax, [this](double v) { link().SetSemUbMax(static_cast<double>(Round(v))); });

    TGroupBox* shift = group(mc, "GroupBox_SemBeamShift", "Beam Shift", 346, 8, 330, 256);
    text(shift, nullptr, "X", 10, 30);
    Label_SemBeamShiftX = text(shift, "Label_SemBeamShiftX", "0.00 um", 40, 30);
    text(shift, nullptr, "Y", 170, 30);
    Label_SemBeamShiftY = text(shift, "Label_SemBeamShiftY", "0.00 um", 200, 30);
    text(shift, nullptr, "X K", 10, 64);
    NumEdit_SemFSXXK = numEdit(shift, QStringLiteral("NumEdit_SemFSXXK"), 60, 60, -2000.0, 2000.0, "%8.3f");
    text(shift, nullptr, "Y K", 170, 64);
    NumEdit_SemFSYYK = numEdit(shift, QStringLiteral("NumEdit_SemFSYYK"), 220, 60, -2000.0, 2000.0, "%8.3f");
    text(shift, nullptr, "R(deg)", 10, 98);
    // The XY term of the field size is the one labelled as a rotation in degrees.
    NumEdit_SemFSXYK = numEdit(shift, QStringLiteral("NumEdit_SemFSXYK"), 60, 94, -2000.0, 2000.0, "%8.3f");
    enterToApply(NumEdit_SemFSXXK, [this](double v) { link().SetSemFieldSizeXXK(v); });
    enterToApply(NumEdit_SemFSYYK, [this](double v) { link().SetSemFieldSizeYYK(v); });
    enterToApply(NumEdit_SemFSXYK, [this](double v) { link().SetSemFieldSizeXYK(v); });
    text(shift, nullptr, "X", 10, 140);
    NumEdit_SemBeamShiftX = numEdit(shift, QStringLiteral("NumEdit_SemBeamShiftX"), 40, 136, -20.0, 20.0, "%5.2f");
    text(shift, nullptr, "Y", 10, 190);
    NumEdit_SemBeamShiftY = numEdit(shift, QStringLiteral("NumEdit_SemBeamShiftY"), 40, 186, -20.0, 20.0, "%5.2f");
    showValue(NumEdit_SemBeamShiftX, 10.0);
    showValue(NumEdit_SemBeamShiftY, 10.0);
    // Enter is handled as in the other edits but sends nothing: the two shifts wait for their SET
    // buttons, which read the edits at the click.
    enterToApply(NumEdit_SemBeamShiftX, [](double) {});
    enterToApply(NumEdit_SemBeamShiftY, [](double) {});
    KyrBtn_SemBeamShiftSetX = button(shift, "KyrBtn_SemBeamShiftSetX", "SET", 140, 134, 70);
    KyrBtn_SemBeamShiftClearX = button(shift, "KyrBtn_SemBeamShiftClearX", "Clear", 216, 134, 70);
    KyrBtn_SemBeamShiftSetY = button(shift, "KyrBtn_SemBeamShiftSetY", "SET", 140, 184, 70);
    KyrBtn_SemBeamShiftClearY = button(shift, "KyrBtn_SemBeamShiftClearY", "Clear", 216, 184, 70);
    KyrBtn_SemBeamShiftSetX->OnClick = [this](QObject*) { link().SetSemBeamShiftX(editValue(NumEdit_SemBeamShiftX)); };
    KyrBtn_SemBeamShiftSetY->OnClick = [this](QObject*) { link().SetSemBeamShiftY(editValue(NumEdit_SemBeamShiftY)); };
    // Clear sends zero to the column and leaves the edit as it is, so SET can bring the same shift
    // back.
    KyrBtn_SemBeamShiftClearX->OnClick = [this](QObject*) { link().SetSemBeamShiftX(0.0); };
    KyrBtn_SemBeamShiftClearY->OnClick = [this](QObject*) { link().SetSemBeamShiftY(0.0); };

    // One row per alignment group, pairing the member array that receives the edits with the
    // setters for them. RefreshSEMPage later finds the edits through those arrays, so the slot
    // filled must be the index of the constant.
    const struct {
        const char* name;
        const char* caption;
        int top;
        std::array<TNumEdit*, 8>* edits;
        const JSet* setters;
    } aligners[] = { { "GroupBox_SemAlign1", "Align 1", 8, &NumEdit_Align1K, kAlign1Set },
        { "GroupBox_SemAlign4", "Align 4", 184, &NumEdit_Align4K, kAlign4Set } };
    for (const auto& a : aligners) {
        TGroupBox* g = group(mc, a.name, a.caption, 684, a.top, 316, 170);
        for (size_t i = 0; i < 8; ++i) {
            const int left = 8 + 154 * static_cast<int>(i / 4), top = 28 + 34 * static_cast<int>(i % 4);
            text(g, nullptr, kAlignNames[i], left, top + 4);
            // Skipping 12 characters drops "GroupBox_Sem" and leaves "Align1", so the first edit
            // is named NumEdit_Align1SXUK. Renaming the groups would change these names.
            TNumEdit* e = numEdit(g, QStringLiteral("NumEdit_%1%2").arg(QLatin1String(a.name + 12), QLatin1String(kAlignKeys[i])),
                left + 56, top, -2.0, 2.0, "%6.3f");
            e->setWidth(84);
            enterToApply(e, withJsem(a.setters[i]));
            (*a.edits)[i] = e;
        }
    }
    // The caption is replaced by RefreshSEMPage with the acceleration voltage whose factor row
    // will be saved.
    KyrBtn_SemFactorSave = button(mc, "KyrBtn_SemFactorSave", "Save", 346, 272, 330, 36);
    KyrBtn_SemFactorSave->OnClick = [this](QObject* s) { KyrBtn_SemFactorSaveClick(s); };

    // "AFC".
    QWidget* afc = TabSheet_OpticsSEMAFC;
    TGroupBox* tilt = group(afc, "GroupBox_AfcTilt", "AFC Tilt Correct Factor", 8, 8, 480, 200);
    text(tilt, nullptr, "AFC Base Scan K ( /um at 55deg)", 10, 34);
    NumEdit_AfcBaseScanK = numEdit(tilt, QStringLiteral("NumEdit_AfcBaseScanK"), 300, 30, -100.0, 100.0, "%7.3f");
    // The factor is stored first and the tilt correction applied again afterwards, so that the
    // correction can use the new value. Each half is skipped on its own if its window or manager
    // does not exist.
    enterToApply(NumEdit_AfcBaseScanK, [](double v) {
        if (TJSEMData* d = jsem())
            d->AfcTiltK = v;
        if (ScreenManager)
            ScreenManager->ApplyTiltCorrection(false);
    });
    KyrBtn_DynamicScanMode = toggle(tilt, "KyrBtn_DynamicScanMode", "Dynamic Scan Mode", 10, 70, 220, 51);
    // Pressed selects tilt correction mode 0, released mode 2.
    KyrBtn_DynamicScanMode->OnClick = [this](QObject*) {
        if (ScreenManager)
            ScreenManager->SetTiltCorrectionMode(KyrBtn_DynamicScanMode->Down() ? 0 : 2);
    };
    RadioGroup_AfcMode = place(new TRadioGroup(tilt), "RadioGroup_AfcMode", 250, 70, 200, 100);
    RadioGroup_AfcMode->setCaption(QStringLiteral("Mode"));
    RadioGroup_AfcMode->setItems({ QStringLiteral("     0 - 100 %"), QStringLiteral("-100 - 100 %") });
    RadioGroup_AfcMode->OnClick = [this](QObject*) {
        // The second item, -100 to 100 %, is the bipolar range. With no item chosen the index is
        // not 1 and the range is unipolar.
        if (TJSEMData* d = jsem())
            d->SetAfcBipolar(RadioGroup_AfcMode->ItemIndex() == 1);
    };
    TGroupBox* olk = group(afc, "GroupBox_AfcOL", "AFC OL Conversion Factor", 500, 8, 480, 200);
    text(olk, nullptr, "AFC-OL K", 10, 34);
    NumEdit_AfcOLK = numEdit(olk, QStringLiteral("NumEdit_AfcOLK"), 120, 30, -100.0, 100.0, "%8.4f");
    // A factor typed here goes through the link, whereas the one measured with the focus buttons
    // is set on the record by KyrBtn_AfcOLSetClick.
    enterToApply(NumEdit_AfcOLK, [this](double v) { link().SetSemAfcOLRate(v); });
    KyrBtn_OLFocus = toggle(olk, "KyrBtn_OLFocus", "OL Focus", 10, 80, 140, 52);
    KyrBtn_AFCFocus = toggle(olk, "KyrBtn_AFCFocus", "AFC Focus", 160, 80, 140, 52);
    KyrBtn_AfcOLSet = button(olk, "KyrBtn_AfcOLSet", "SET", 320, 80, 100);
    // Stays disabled until both focus points have been taken; whichever of the two focus handlers
    // comes second enables it.
    KyrBtn_AfcOLSet->setEnabled(false);
    KyrBtn_OLFocus->OnClick = [this](QObject* s) { KyrBtn_OLFocusClick(s); };
    KyrBtn_AFCFocus->OnClick = [this](QObject* s) { KyrBtn_AFCFocusClick(s); };
    KyrBtn_AfcOLSet->OnClick = [this](QObject* s) { KyrBtn_AfcOLSetClick(s); };
    KyrBtn_AfcSave = button(afc, "KyrBtn_AfcSave", "Save", 8, 220, 160, 36);
    KyrBtn_AfcSave->OnClick = [](QObject*) {
        if (TJSEMData* d = jsem())
            d->SaveAfcParameters();
    };

    // "Initial Adjust": these edits apply on every exit.
    QWidget* ini = TabSheet_OptSEMInitial;
    TGroupBox* gun = group(ini, "GroupBox_GunAlign", "Gun Alignment", 8, 8, 330, 350);
    text(gun, nullptr, "CL1 (kV): ", 10, 30);
    Label_GunCL1Value = text(gun, "Label_GunCL1Value", "", 110, 30);
    text(gun, nullptr, "ACC (kV): ", 10, 56);
    Label_GunAccValue = text(gun, "Label_GunAccValue", "", 110, 56);
    text(gun, nullptr, "CL1", 10, 90);
    NumEdit_InitCL1 = numEdit(gun, QStringLiteral("NumEdit_InitCL1"), 60, 86, 0.0, 15.0, "%6.3f");
    text(gun, nullptr, "ACC", 170, 90);
    NumEdit_InitAcc = numEdit(gun, QStringLiteral("NumEdit_InitAcc"), 220, 86, 0.0, 15.0, "%6.3f");
    applyOnExit(NumEdit_InitCL1, withJsem(&TJSEMData::SetCL1));
    applyOnExit(NumEdit_InitAcc, withJsem(&TJSEMData::SetAcc));
    KyrBtn_CL1Wobbler = toggle(gun, "KyrBtn_CL1Wobbler", "ON", 10, 126, 80, 53);
    SpinEdit_WobblerAmp = place(new TSpinEdit(gun), "SpinEdit_WobblerAmp", 100, 128, 80, 28);
    SpinEdit_WobblerAmp->setMinValue(1);
    SpinEdit_WobblerAmp->setMaxValue(255);
    SpinEdit_WobblerAmp->setValue(3);
    // The amplitude is sent before the wobbler starts, so it does not begin with an old one. A new
    // amplitude entered while it runs is not sent by this handler until the wobbler is switched on
    // again.
    KyrBtn_CL1Wobbler->OnClick = [this](QObject*) {
        TKyrCom& com = link();
        if (KyrBtn_CL1Wobbler->Down())
            com.SetJSemWobblerAmplitude(SpinEdit_WobblerAmp->Value());
        com.SetJSemWobblerCL1(KyrBtn_CL1Wobbler->Down());
    };
    RadioButton_FocusCL1 = place(new TRadioButton(QStringLiteral("CL1"), gun), "RadioButton_FocusCL1", 10, 170, 80, 24);
    RadioButton_FocusOL1 = place(new TRadioButton(QStringLiteral("O.L."), gun), "RadioButton_FocusOL1", 100, 170, 80, 24);
    KyrBtn_DefUpper = toggle(gun, "KyrBtn_DefUpper", "Upper", 10, 210, 100, 54);
    KyrBtn_DefLower = toggle(gun, "KyrBtn_DefLower", "Lower", 120, 210, 100, 55);
    // Both deflectors start as pressed, which is mode 0. The handlers are attached afterwards, so
    // showing this state sends nothing to the link.
    KyrBtn_DefUpper->setDown(true);
    KyrBtn_DefLower->setDown(true);
    KyrBtn_DefUpper->OnClick = [this](QObject* s) { KyrBtn_DefUpperLowerClick(s); };
    KyrBtn_DefLower->OnClick = [this](QObject* s) { KyrBtn_DefUpperLowerClick(s); };
    KyrBtn_ResetLens = button(gun, "KyrBtn_ResetLens", "Reset Lens", 10, 260, 160);
    KyrBtn_ResetLens->OnClick = [this](QObject* s) { KyrBtn_ResetLensClick(s); };

    TGroupBox* ap = group(ini, "GroupBox_ApertureAdjust", "Aperture Adjust", 346, 8, 330, 350);
    text(ap, nullptr, "VInt (kV): ", 10, 30);
    Label_VIntValue = text(ap, "Label_VIntValue", "", 110, 30);
    text(ap, nullptr, "ACL (kV) : ", 10, 56);
    Label_ACLValue = text(ap, "Label_ACLValue", "", 110, 56);
    text(ap, nullptr, "VInt", 10, 90);
    NumEdit_InitVInt = numEdit(ap, QStringLiteral("NumEdit_InitVInt"), 60, 86, 0.0, 15.0, "%6.3f");
    text(ap, nullptr, "ACL", 170, 90);
    NumEdit_InitACL = numEdit(ap, QStringLiteral("NumEdit_InitACL"), 220, 86, 0.0, 6.0, "%6.3f");
    applyOnExit(NumEdit_InitVInt, withJsem(&TJSEMData::SetVInt));
    applyOnExit(NumEdit_InitACL, withJsem(&TJSEMData::SetACL));
    text(ap, nullptr, "ACL", 10, 130);
    KyrBtn_ACLWobbler = toggle(ap, "KyrBtn_ACLWobbler", "ON", 60, 124, 70, 56);
    RadioGroup_ACLWobSpeed = place(new TRadioGroup(ap), "RadioGroup_ACLWobSpeed", 140, 116, 180, 44);
    text(ap, nullptr, "VInt", 10, 180);
    KyrBtn_VIntWobbler = toggle(ap, "KyrBtn_VIntWobbler", "ON", 60, 174, 70, 57);
    RadioGroup_VIntWobSpeed = place(new TRadioGroup(ap), "RadioGroup_VIntWobSpeed", 140, 166, 180, 44);
    for (TRadioGroup* g : { RadioGroup_ACLWobSpeed, RadioGroup_VIntWobSpeed }) {
        g->setColumns(3);
        g->setItems({ QStringLiteral("L"), QStringLiteral("M"), QStringLiteral("H") });
        g->setItemIndex(0);
    }
    // The radio index is the wobbler's L, M, H step, as on the SEM adjustment window.
    KyrBtn_ACLWobbler->OnClick = [this](QObject*) {
        // A group without a choice has index -1, which would turn into 255 as an unsigned byte;
        // the lower bound makes it 0, the L step.
        link().SetJSemWobblerACL(static_cast<uint8_t>(std::max(0, RadioGroup_ACLWobSpeed->ItemIndex())), 2,
            KyrBtn_ACLWobbler->Down());
    };
    KyrBtn_VIntWobbler->OnClick = [this](QObject*) {
        link().SetJSemWobblerVInt(static_cast<uint8_t>(std::max(0, RadioGroup_VIntWobSpeed->ItemIndex())), 2,
            KyrBtn_VIntWobbler->Down());
    };
    RadioButton_FocusACL = place(new TRadioButton(QStringLiteral("ACL"), ap), "RadioButton_FocusACL", 10, 220, 80, 24);
    RadioButton_FocusOL2 = place(new TRadioButton(QStringLiteral("O.L."), ap), "RadioButton_FocusOL2", 100, 220, 80, 24);
    KyrBtn_SetAcc3kV = button(ap, "KyrBtn_SetAcc3kV", "Set Acc 3kV IP #4", 10, 260, 220);
    KyrBtn_SetAcc3kV->OnClick = [this](QObject* s) { KyrBtn_SetAcc3kVClick(s); };
    // Both O.L. buttons carry the same dial code, so the focus dial does the same whichever group
    // the choice is made in.
    const struct {
        TRadioButton* radio;
        int code;
    } dials[] = { { RadioButton_FocusCL1, kDialCL1 }, { RadioButton_FocusOL1, kDialOL }, { RadioButton_FocusACL, kDialACL },
        { RadioButton_FocusOL2, kDialOL } };
    for (const auto& d : dials) {
        // Copied out of the table so that the handler captures values of its own; the table is
        // local and gone once the pages are built.
        TRadioButton* radio = d.radio;
        const int code = d.code;
        radio->OnClick = [this, radio, code](QObject*) {
            // The four sit in two groups: the one chosen puts the other three off.
            for (TRadioButton* other : { RadioButton_FocusCL1, RadioButton_FocusOL1, RadioButton_FocusACL, RadioButton_FocusOL2 })
                if (other != radio)
                    other->setChecked(false);
            // The focus dial belongs to the adjustment window; without it the radio buttons change
            // and nothing else happens.
            if (FormJSemAdj)
                FormJSemAdj->SetFocusDial(code);
        };
    }
    // The qualified call goes to Qt's own setChecked, passing by whatever TRadioButton does in its
    // place. Qt does not emit clicked for a change made in code.
    RadioButton_FocusOL1->QRadioButton::setChecked(true);

    TGroupBox* cl = group(ini, "GroupBox_CLAlignShift", "CL Alignment Shift", 684, 8, 316, 220);
    text(cl, nullptr, "X", 10, 30);
    Label_CLAlignX = text(cl, "Label_CLAlignX", "", 40, 30);
    text(cl, nullptr, "Y", 160, 30);
    Label_CLAlignY = text(cl, "Label_CLAlignY", "", 190, 30);
    KyrBtn_CLAlignXUp = button(cl, "KyrBtn_CLAlignXUp", "X +", 10, 70, 70);
    KyrBtn_CLAlignXDown = button(cl, "KyrBtn_CLAlignXDown", "X -", 86, 70, 70);
    KyrBtn_CLAlignYUp = button(cl, "KyrBtn_CLAlignYUp", "Y +", 162, 70, 70);
    KyrBtn_CLAlignYDown = button(cl, "KyrBtn_CLAlignYDown", "Y -", 238, 70, 70);
    // The four buttons share one handler, which tells axis and direction from the sender.
    for (TKyrBtn* b : { KyrBtn_CLAlignXUp, KyrBtn_CLAlignXDown, KyrBtn_CLAlignYUp, KyrBtn_CLAlignYDown })
        b->OnMouseDown = [this](QObject* s, TMouseButton mb, Qt::KeyboardModifiers sh, int x, int y) {
            CLAlignMouseDown(s, mb, sh, x, y);
        };
    text(cl, nullptr, "Step", 10, 124);
    CbBox_JSEMAlignIncValue = place(new TComboBox(cl), "CbBox_JSEMAlignIncValue", 60, 120, 100, 28);
    CbBox_JSEMAlignIncValue->setStyle(TComboBoxStyle::csDropDownList);
    // These texts are parsed as the step by CLAlignMouseDown, so they must remain plain numbers.
    CbBox_JSEMAlignIncValue->addItems({ QStringLiteral("0.01"), QStringLiteral("0.05"), QStringLiteral("0.1"),
        QStringLiteral("0.2"), QStringLiteral("0.5"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("5"),
        QStringLiteral("10"), QStringLiteral("20") });
}

// ---------------------------------------------------------------- helpers

int TForm_Service::DeflectorMode(bool upper, bool lower)
{
    // Mode codes for the link: 0 both deflectors, 1 upper alone, 2 lower alone, 3 neither.
    if (upper && lower)
        return 0;
    if (upper)
        return 1;
    if (lower)
        return 2;
    return 3;
}

bool TForm_Service::AfcOLFactor(double olAtOL, double afcAtOL, double olAtAfc, double afcAtAfc, double& k)
{
    // The factor is the change in OL that stands for one unit of AFC, taken from two settings that
    // are both in focus. With OL 60 and AFC 4 at the first point and OL 62 and AFC 0 at the
    // second, k is 2 / 4 = 0.5.
    const double afcDiff = afcAtOL - afcAtAfc;
    // Too small a difference would divide by nearly zero. Written as a negated comparison, the
    // test also refuses a NaN. On false k is left untouched, so the caller must look at the result
    // first.
    if (!(std::abs(afcDiff) > 0.0001))
        return false;
    k = (olAtAfc - olAtOL) / afcDiff;
    return true;
}

int TForm_Service::SemAccVolts()
{
    // Returns 0 volts without a record; the callers pass that on to the table lookup like any
    // other voltage.
    const TJSEMData* d = servicesem::jsem();
    return d ? TFormSEMOpTable::TableVoltage(*d) : 0;
}

void TForm_Service::ReleaseAfcFocus()
{
    // Takes the focus dial from AFC back to OL. It acts only while AFC Focus is pressed, so pages
    // can call it freely without disturbing a dial set for something else.
    if (!KyrBtn_AFCFocus->Down())
        return;
    KyrBtn_AFCFocus->setDown(false);
    if (FormJSemAdj)
        FormJSemAdj->SetFocusDial(kDialOL);
}

void TForm_Service::StopSEMWobblers()
{
    // Each button is released before its own click handler is called, because the handler reads
    // Down() to decide between on and off. Wobblers that are already off send nothing.
    for (TKyrBtn* b : { KyrBtn_VIntWobbler, KyrBtn_CL1Wobbler, KyrBtn_ACLWobbler }) {
        if (!b->Down())
            continue;
        b->setDown(false);
        if (b->OnClick)
            b->OnClick(b);
    }
    // A focus dial choice of CL1 or ACL goes back to the O.L. button of the same group, so the
    // dial choice does not stay on a lens that was being wobbled.
    if (RadioButton_FocusCL1->Checked())
        RadioButton_FocusOL1->setChecked(true);
    if (RadioButton_FocusACL->Checked())
        RadioButton_FocusOL2->setChecked(true);
}

void TForm_Service::ShowCLAlignShift()
{
    // Without a record the labels keep their last text.
    const TJSEMData* d = servicesem::jsem();
    if (!d)
        return;
    Label_CLAlignX->setCaption(Format(QStringLiteral("%8.2f%%"), { d->GetAlign1ShiftX() }));
    Label_CLAlignY->setCaption(Format(QStringLiteral("%8.2f%%"), { d->GetAlign1ShiftY() }));
}

void TForm_Service::LeaveSEMTab()
{
    // Leaving the tab must not leave the column wobbling or the dial on AFC, since the buttons to
    // stop that are out of sight. With the ASEM option the rotate mode goes back to its first item
    // instead.
    if (hasOption("JSEM")) {
        ReleaseAfcFocus();
        StopSEMWobblers();
    } else if (hasOption("ASEM") && RadioGroup_RotateMode->ItemIndex() != 0) {
        RadioGroup_RotateMode->setItemIndex(0);
    }
}

// ---------------------------------------------------------------- refresh and monitor

void TForm_Service::RefreshSEMPage()
{
    using namespace servicesem;
    // Loads the active page from the record and the link. It also ends whatever belongs to another
    // page: the axis page stops both AFC focus and wobblers, while each of the other two leaves
    // running the one that it has buttons for.
    TKyrCom& com = link();
    const uint8_t semType = com.GetSemType();
    // The rest is done for SEM types 1 and 3; with another type the page keeps what it shows.
    if (semType != 1 && semType != 3)
        return;
    const TTabSheet* page = PageControl_OpticsSEM->ActivePage();
    // These two pages have a refresh of their own, so this comes before the J-type record is
    // touched.
    if (page == TabSheet_OptASEM_MC || page == TabSheet_OptASEM_AFC) {
        RefreshASEMPage();
        return;
    }
    TJSEMData* d = jsem();
    if (page == TabSheet_OptSEMAxis) {
        ReleaseAfcFocus();
        StopSEMWobblers();
        if (d) {
            // Listed in the order of kDefNames, because NumEdit_SemDEF was filled by that index.
            const double defs[8] = { d->GetVax(), d->GetVay(), d->GetVbx(), d->GetVby(), d->GetCax(), d->GetCay(),
                d->GetCbx(), d->GetCby() };
            for (size_t i = 0; i < 8; ++i)
                showValue(NumEdit_SemDEF[i], defs[i]);
            showValue(NumEdit_SemFSXYK, d->GetFSXYK());
            showValue(NumEdit_SemFSXXK, d->GetFSXXK());
            showValue(NumEdit_SemFSYYK, d->GetFSYYK());
        }
        Label_SemBeamShiftX->setCaption(Format(QStringLiteral("%6.3fum"), { com.GetSemBeamShiftX() }));
        Label_SemBeamShiftY->setCaption(Format(QStringLiteral("%6.3fum"), { com.GetSemBeamShiftY() }));
        // These values, the ratios and the limits come from the link and are shown even when there
        // is no record.
        for (size_t i = 0; i < 8; ++i) {
            showValue(NumEdit_Align1K[i], kAlign1Get[i](com));
            showValue(NumEdit_Align4K[i], kAlign4Get[i](com));
        }
        showValue(NumEdit_SemRatioXK, com.GetSemMagRatioXK());
        showValue(NumEdit_SemRatioYK, com.GetSemMagRatioYK());
        showValue(NumEdit_SemUeMax, com.GetSemUeMax());
        showValue(NumEdit_SemUbMax, com.GetSemUbMax());
        const int volts = SemAccVolts();
        // The table row belonging to the voltage is kept in FactorRow, which the Save button uses
        // later. The caption is written together with it, so the button names the voltage for
        // which the row was chosen.
        const int row = TFormSEMOpTable::AccToIndex(volts);
        if (row != FactorRow) {
            FactorRow = row;
            KyrBtn_SemFactorSave->setCaption(QStringLiteral("Acc: ") + Format(QStringLiteral("%5d Factor Save"), { volts }));
        }
    } else if (page == TabSheet_OpticsSEMAFC) {
        StopSEMWobblers();
        if (d) {
            showValue(NumEdit_AfcBaseScanK, d->AfcTiltK);
            showValue(NumEdit_AfcOLK, d->GetAfcOLRate());
            const int item = d->AfcBipolar ? 1 : 0;
            // Written only on a difference, so refreshing an unchanged mode leaves the radio group
            // alone.
            if (RadioGroup_AfcMode->ItemIndex() != item)
                RadioGroup_AfcMode->setItemIndex(item);
        }
    } else if (page == TabSheet_OptSEMInitial) {
        ReleaseAfcFocus();
        if (d) {
            showValue(NumEdit_InitAcc, d->GetAcc());
            showValue(NumEdit_InitCL1, d->GetCL1());
            showValue(NumEdit_InitACL, d->GetACL());
            showValue(NumEdit_InitVInt, d->GetVInt());
        }
    }
}

void TForm_Service::MonitorSEMPage()
{
    // Keeps the read-outs current but does not touch the edits, so a value being typed is not
    // overwritten. The exception is a new voltage on the axis page, which reloads that page in
    // full.
    const TTabSheet* page = PageControl_OpticsSEM->ActivePage();
    if (page == TabSheet_OptASEM_MC || page == TabSheet_OptASEM_AFC) {
        MonitorASEMPage();
        return;
    }
    TJSEMData* d = servicesem::jsem();
    if (page == TabSheet_OptSEMAxis) {
        TKyrCom& com = link();
        Label_SemBeamShiftX->setCaption(Format(QStringLiteral("%6.3fum"), { com.GetSemBeamShiftX() }));
        Label_SemBeamShiftY->setCaption(Format(QStringLiteral("%6.3fum"), { com.GetSemBeamShiftY() }));
        const int volts = SemAccVolts();
        // The factors are kept per acceleration voltage, so a change means that the page shows
        // those of the old one. The new voltage is stored before the refresh, so one change causes
        // one reload.
        if (volts != LastAccVolts) {
            LastAccVolts = volts;
            RefreshSEMPage();
        }
    } else if (page == TabSheet_OptSEMInitial && d) {
        // Acc, CL1 and ACL are shown with their sign turned, so an Acc of 5 reads -5.0, while VInt
        // keeps its sign. The edits filled by RefreshSEMPage show the values unturned.
        Label_GunAccValue->setCaption(Format(QStringLiteral("%4.1f"), { -d->GetAcc() }));
        Label_GunCL1Value->setCaption(Format(QStringLiteral("%6.3f"), { -d->GetCL1() }));
        Label_VIntValue->setCaption(Format(QStringLiteral("%6.3f"), { d->GetVInt() }));
        Label_ACLValue->setCaption(Format(QStringLiteral("%6.3f"), { -d->GetACL() }));
        ShowCLAlignShift();
    }
}

// ---------------------------------------------------------------- AFC-to-OL factor

void TForm_Service::KyrBtn_OLFocusClick(QObject*)
{
    // Takes the first of the two focus points. Releasing the button, or having no record, leaves
    // the stored point as it is.
    TJSEMData* d = servicesem::jsem();
    if (!KyrBtn_OLFocus->Down() || !d)
        return;
    // Both values are read before AFC is zeroed; read afterwards, the AFC of this point would be
    // lost and the factor could not be worked out. The dial then goes to OL, to find focus again
    // without AFC.
    OLAtOLFocus = d->GetOL();
    AfcAtOLFocus = d->GetAFC();
    d->SetAFC(0.0);
    if (FormJSemAdj)
        FormJSemAdj->SetFocusDial(kDialOL);
    OLFocusDone = true;
    // The points may be taken in either order; the second one enables SET.
    if (AfcFocusDone)
        KyrBtn_AfcOLSet->setEnabled(true);
}

void TForm_Service::KyrBtn_AFCFocusClick(QObject*)
{
    // Takes the other focus point, normally after focus was found again on the OL with AFC at
    // zero, and hands the dial to AFC.
    TJSEMData* d = servicesem::jsem();
    if (!KyrBtn_AFCFocus->Down() || !d)
        return;
    OLAtAfcFocus = d->GetOL();
    AfcAtAfcFocus = d->GetAFC();
    // The stored OL is the one before this step: at 62.00 the point keeps 62.00 and the column
    // gets 61.95. Storing it after the step would put the shift into the factor.
    d->SetOL(OLAtAfcFocus - 0.05);
    if (FormJSemAdj)
        FormJSemAdj->SetFocusDial(kDialAFC);
    AfcFocusDone = true;
    if (OLFocusDone)
        KyrBtn_AfcOLSet->setEnabled(true);
}

// Works out the factor from the two stored points and ends the measurement.
void TForm_Service::KyrBtn_AfcOLSetClick(QObject*)
{
    TJSEMData* d = servicesem::jsem();
    if (!OLFocusDone || !AfcFocusDone || !d)
        return;
    // Both marks are dropped at once, so another factor needs both points taken again and an old
    // point cannot be paired with a new one.
    OLFocusDone = false;
    AfcFocusDone = false;
    double k = 0.0;
    // If the AFC values lie too close together the rate stays as it was, and the edit below shows
    // that unchanged rate.
    if (AfcOLFactor(OLAtOLFocus, AfcAtOLFocus, OLAtAfcFocus, AfcAtAfcFocus, k))
        d->SetAfcOLRate(k);
    servicesem::showValue(NumEdit_AfcOLK, d->GetAfcOLRate());
    // Returns the dial to OL if AFC Focus is still pressed; then the OL button is released, so
    // both toggles end up.
    ReleaseAfcFocus();
    KyrBtn_OLFocus->setDown(false);
}

// ---------------------------------------------------------------- Initial Adjust

void TForm_Service::CLAlignMouseDown(QObject* Sender, TMouseButton Button, Qt::KeyboardModifiers, int, int)
{
    // Moves the Align 1 shift by one step per press of the left mouse button; other buttons do
    // nothing.
    TJSEMData* d = servicesem::jsem();
    if (Button != TMouseButton::mbLeft || !d)
        return;
    ShowCLAlignShift();
    double step = 0.0;
    // A step text that is not a number counts as 1.
    if (!TryStrToCheckedFloat(CbBox_JSEMAlignIncValue->currentText(), step))
        step = 1.0;
    // The sender decides the direction; the axis not addressed gets 0 and is written back with its
    // present value, though still held to the limits.
    const int dx = Sender == KyrBtn_CLAlignXUp ? 1 : Sender == KyrBtn_CLAlignXDown ? -1 : 0;
    const int dy = Sender == KyrBtn_CLAlignYUp ? 1 : Sender == KyrBtn_CLAlignYDown ? -1 : 0;
    // The shift is a percentage and stops at the ends: 99.5 with a step of 1 gives 100, not 100.5.
    const double x = std::clamp(d->GetAlign1ShiftX() + dx * step, -100.0, 100.0);
    const double y = std::clamp(d->GetAlign1ShiftY() + dy * step, -100.0, 100.0);
    d->SetAlign1ShiftX(x);
    d->SetAlign1ShiftY(y);
    // Shows the shift as the record now holds it, without waiting for the next monitor pass.
    ShowCLAlignShift();
}

void TForm_Service::KyrBtn_DefUpperLowerClick(QObject*)
{
    // One code covers both deflectors, so either button sends the state of the two together.
    link().SetSemDefUpperLower(static_cast<uint8_t>(DeflectorMode(KyrBtn_DefUpper->Down(), KyrBtn_DefLower->Down())));
}

void TForm_Service::KyrBtn_ResetLensClick(QObject*)
{
    // Sets lenses, alignments, stigmators and scan rotation to zero and switches dynamic scan off.
    // Acc and CL1 are left out, so they stay at their present values. Without a record nothing is
    // sent, not even the scan switch.
    TJSEMData* d = servicesem::jsem();
    if (!d)
        return;
    d->SetCL2(0.0);
    d->SetACL(0.0);
    d->SetAlign1ShiftX(0.0);
    d->SetAlign1ShiftY(0.0);
    d->SetAlign1TiltX(0.0);
    d->SetAlign1TiltY(0.0);
    d->SetVInt(0.0);
    d->SetAlign4ShiftX(0.0);
    d->SetAlign4ShiftY(0.0);
    d->SetAlign4TiltX(0.0);
    d->SetAlign4TiltY(0.0);
    d->SetAFC(0.0);
    d->SetOL(0.0);
    d->SetStigmaX(0.0);
    d->SetStigmaY(0.0);
    d->SetScanRotOffset(0.0);
    link().SetSemDynamicScan(false);
}

void TForm_Service::KyrBtn_SetAcc3kVClick(QObject*)
{
    TJSEMData* d = servicesem::jsem();
    if (!d)
        return;
    // Applies the stored 3 kV row if the table window exists; the fixed values below are set in
    // either case.
    if (FormSEMOpTable) {
        TSEMOpticsRecord rec;
        rec.AccCode = -1;
        // Probe-current step 4 is the fourth column of the 3 kV row.
        FormSEMOpTable->GetTableRecord(TFormSEMOpTable::AccToIndex(3000), 3, rec);
        FormSEMOpTable->ApplyTableRow(rec);
    }
    // Set after the row, so that 8.0 stands whatever the row brought along.
    d->SetVInt(8.0);
    // An OL close to zero is replaced by a usable start value: 4.2 becomes 70, while 62 is kept.
    if (d->GetOL() < 10.0)
        d->SetOL(70.0);
    // The alignment is zeroed last, so the adjustment starts from a centred beam and not from
    // shifts or tilts that the row may have set.
    d->SetAlign1ShiftX(0.0);
    d->SetAlign1ShiftY(0.0);
    d->SetAlign1TiltX(0.0);
    d->SetAlign1TiltY(0.0);
    d->SetAlign4ShiftX(0.0);
    d->SetAlign4ShiftY(0.0);
    d->SetAlign4TiltX(0.0);
    d->SetAlign4TiltY(0.0);
}

void TForm_Service::KyrBtn_SemFactorSaveClick(QObject*)
{
    // Puts the present factors into the row that RefreshSEMPage chose, then saves the table. The
    // order matters: saving first would store the table without the new factors.
    if (!FormSEMOpTable)
        return;
    FormSEMOpTable->RegisterFactorRow(FactorRow);
    FormSEMOpTable->SaveFactorTable();
}
