// The A-type SEM adjustment window's optics controls: the Column page's
// bars, the Coefficient page's calibration pairs, the emission-scan and
// dynamic-focus page, and the detector bars with their refresh.
#include <algorithm>
#include <cmath>

#include "columns/asem/ZSemAdjForm.h"
#include "columns/can/ZSEMCanIF.h"
#include "columns/fib/AdjustControls.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"

namespace zsemadjoptics
{
// Angles in 0.1 degree: a negative bar position goes out wrapped into 0..3599.
constexpr int32_t kFullTurn = 3600;

// Whether the refresh leaves a control alone: the operator is on it.
bool operatorOn(const QWidget* w)
{
    // Keyboard focus alone is enough, with no drag under way: a bar that was clicked or tabbed to
    // stays out of the refresh until the focus moves on. Without this test a read-back could move
    // the bar between two arrow-key presses.
    if (w->hasFocus())
        return true;
    // The cast gives null for a widget that is not a slider, and such a widget then counts as
    // free. The slider test is still needed for bars, since one can be dragged without holding the
    // keyboard focus.
    const auto* bar = qobject_cast<const QAbstractSlider*>(w);
    return bar && bar->isSliderDown();
}
} // namespace zsemadjoptics

// Turns a contrast voltage into a bar position, the inverse of the pos * 10.0 / 4096.0 that the
// detector bars send. 2.5 V gives 2.5 * 4096 / 10 = 1024. The scale must stay equal to the one in
// the scroll handler, or a bar would jump to another place after each read-back.
int TFormZSemAdj::ContrastPosition(double volts)
{
    // Rounds down to the step already reached: 0.01 V is 4.096 steps and shows as 4. The result is
    // not limited here; 10 V gives 4096, which is past the bars' end of 4000 and is cut by
    // setBarUnlessOperated.
    return static_cast<int>(std::floor(volts * 4096.0 / 10.0));
}

int TFormZSemAdj::BrightnessPosition(double volts)
{
    return static_cast<int>(std::floor((volts + 10.0) * 4096.0 / 20.0));
}

// The refresh methods for the column, emission and detector bars write through this helper. The
// value comes in as 64 bits and is clamped before it is narrowed to int, so a large read-back ends
// at the bar's limit instead of turning into some other number.
void TFormZSemAdj::setBarUnlessOperated(TScrollBar* bar, int64_t value)
{
    // A read-back beyond the bar's range is shown at the bar's end.
    if (!zsemadjoptics::operatorOn(bar))
        bar->setPosition(static_cast<int>(std::clamp<int64_t>(value, bar->Min(), bar->Max())));
}

// Builds the controls from tables: each row gives the member to fill, the name, the range and the
// target, and a loop creates the control and attaches its handler. It must run after buildControls
// has made the tab sheets and the group box, because they are the parents used here.
void TFormZSemAdj::buildOpticsControls()
{
    namespace o = zsemadjoptics;
    // The group box is found by its object name, which buildControls sets. If the two spellings
    // drift apart, findChild returns null and the bars lose their parent.
    QWidget* column = TabSheet_Column->findChild<QWidget*>(QStringLiteral("GroupBox_Column"));
    // Column page bars: what each sends and where the refresh reads it.
    const struct {
        // Address of the form's pointer member, so that the loop can store the new bar in it.
        // ColumnBarScroll later recognises the bar by comparing its sender with that same member,
        // so a new row here also needs a branch there.
        TScrollBar** field;
        const char* name;
        const char* caption;
        // The ranges are in the units that ColumnBarScroll passes on. The shift bars count tenths,
        // so -100..100 stands for -10.0..10.0, and the bars sent through a 16-bit setter stay
        // within -32768..32767.
        int min, max, large;
    } bars[] = {
        { &ScrollBar_ShiftX, "ScrollBar_ShiftX", "Beam Shift X", -100, 100, 10 },
        { &ScrollBar_ShiftY, "ScrollBar_ShiftY", "Beam Shift Y", -100, 100, 10 },
        { &ScrollBar_GunAlignX, "ScrollBar_GunAlignX", "Gun Align X", -32768, 32767, 100 },
        { &ScrollBar_GunAlignY, "ScrollBar_GunAlignY", "Gun Align Y", -32768, 32767, 100 },
        { &ScrollBar_ApAlignX, "ScrollBar_ApAlignX", "Ap Align X", -32768, 32767, 100 },
        { &ScrollBar_ApAlignY, "ScrollBar_ApAlignY", "Ap Align Y", -32768, 32767, 100 },
        { &ScrollBar_StigmaX, "ScrollBar_StigmaX", "Stigma X", -32768, 32767, 100 },
        { &ScrollBar_StigmaY, "ScrollBar_StigmaY", "Stigma Y", -32768, 32767, 100 },
        { &ScrollBar_FocusC, "ScrollBar_FocusC", "Focus Coarse", 0, 32767, 100 },
        { &ScrollBar_FocusF, "ScrollBar_FocusF", "Fine", -2048, 2047, 10 },
        { &ScrollBar_WD, "ScrollBar_WD", "WD [mm]", 0, 20000000, 1000 },
    };
    // Eleven bars at a spacing of 20 run from 270 to 470, below the read-outs that buildControls
    // puts in the same group. The handlers skip scEndScroll because that code only reports the end
    // of a movement whose positions were already sent.
    int y = 270;
    for (const auto& b : bars) {
        adjustcontrols::Label(column, nullptr, QLatin1String(b.caption), 8, y + 2);
        *b.field = makeBar(column, b.name, QRect(110, y, 400, 16), b.min, b.max, b.large);
        (*b.field)->OnScroll = [this](QObject* s, TScrollCode code, int& pos) {
            if (code != TScrollCode::scEndScroll)
                ColumnBarScroll(s, pos);
        };
        y += 20;
    }

    // Coefficient page: the calibration pairs.
    const struct {
        const char* value;
        int barMin, barMax, barDefault, editMin, editMax;
        // Set where the bar runs from -1800 to 1800 while the link value and the edit run from 0
        // to 3600. CalibBarScroll then adds a full turn to negative positions and
        // RefreshCalibScrollBars takes it off again. StageAngle needs no wrapping, as its bar
        // already runs from 0 to 3600.
        bool wraps;
        void (TCANCom::*set)(int32_t);
        // A plain function pointer: the lambdas in the rows capture nothing and so convert to it.
        // Each must read the field that belongs to the setter beside it, or the edit and the bar
        // would show another pair's value after a change.
        int32_t (*get)(const TCANCom&);
    } pairs[] = {
        { "Orthogonal", -1800, 1800, 0, 0, 3600, true, &TCANCom::SetOrthogonal,
            [](const TCANCom& c) { return c.Orthogonal; } },
        { "StageAngle", 0, 3600, 0, 0, 3600, false, &TCANCom::SetStageAngle,
            [](const TCANCom& c) { return c.StageAngle; } },
        { "OrthogonalCoarse", -1800, 1800, 0, 0, 3600, true, &TCANCom::SetOrthogonalCoarse,
            [](const TCANCom& c) { return c.OrthogonalCoarse; } },
        { "OrthogonalMedium", -1800, 1800, 0, 0, 3600, true, &TCANCom::SetOrthogonalMedium,
            [](const TCANCom& c) { return c.OrthogonalMedium; } },
        { "OrthogonalFine", -1800, 1800, 0, 0, 3600, true, &TCANCom::SetOrthogonalFine,
            [](const TCANCom& c) { return c.OrthogonalFine; } },
        { "StageAngleNew", -1800, 1800, 0, 0, 3600, true, &TCANCom::SetStageAngleNew,
            [](const TCANCom& c) { return c.StageAngleNew; } },
        { "XYRatio", 800, 1200, 1000, 800, 1200, false, &TCANCom::SetXYRatio,
            [](const TCANCom& c) { return c.XYRatio; } },
        { "MagAdjCX", 500, 1500, 1000, 500, 1500, false, &TCANCom::SetMagAdjustCoarseX,
            [](const TCANCom& c) { return c.MagAdjCX; } },
        { "MagAdjCY", 500, 1500, 1000, 500, 1500, false, &TCANCom::SetMagAdjustCoarseY,
            [](const TCANCom& c) { return c.MagAdjCY; } },
        { "MagAdjMX", 500, 1500, 1000, 500, 1500, false, &TCANCom::SetMagAdjustMediumX,
            [](const TCANCom& c) { return c.MagAdjMX; } },
        { "MagAdjMY", 500, 1500, 1000, 500, 1500, false, &TCANCom::SetMagAdjustMediumY,
            [](const TCANCom& c) { return c.MagAdjMY; } },
        { "MagAdjFX", 500, 1500, 1000, 500, 1500, false, &TCANCom::SetMagAdjustFineX,
            [](const TCANCom& c) { return c.MagAdjFX; } },
        { "MagAdjFY", 500, 1500, 1000, 500, 1500, false, &TCANCom::SetMagAdjustFineY,
            [](const TCANCom& c) { return c.MagAdjFY; } },
    };
    // The 16-bit gains and offsets take their own setter form.
    const struct {
        const char* value;
        int barMin, barMax, barDefault, editMin, editMax;
        // Pointers to members with an int16_t parameter are a different type from those taking
        // int32_t, so these rows cannot join the table above. Both tables end up in the same
        // TCalibPair form through addPair.
        void (TCANCom::*set)(int16_t);
        int16_t TCANCom::*field;
    } shortPairs[] = {
        { "MagGainCX", 500, 1000, 750, 500, 1500, &TCANCom::SetMagGainCoarseX, &TCANCom::MagGainCX },
        { "MagGainCY", 500, 1000, 750, 500, 1500, &TCANCom::SetMagGainCoarseY, &TCANCom::MagGainCY },
        { "MagGainMX", 500, 1000, 750, 500, 1500, &TCANCom::SetMagGainMediumX, &TCANCom::MagGainMX },
        { "MagGainMY", 500, 1000, 750, 500, 1500, &TCANCom::SetMagGainMediumY, &TCANCom::MagGainMY },
        { "MagGainFX", 500, 1000, 1000, 500, 1500, &TCANCom::SetMagGainFineX, &TCANCom::MagGainFX },
        { "MagGainFY", 500, 1000, 1000, 500, 1500, &TCANCom::SetMagGainFineY, &TCANCom::MagGainFY },
        { "MagOfsCX", -1000, 1000, 0, -1000, 1000, &TCANCom::SetMagOffsetCoarseX, &TCANCom::MagOfsCX },
        { "MagOfsCY", -1000, 1000, 0, -1000, 1000, &TCANCom::SetMagOffsetCoarseY, &TCANCom::MagOfsCY },
        { "MagOfsMX", -1000, 1000, 0, -1000, 1000, &TCANCom::SetMagOffsetMediumX, &TCANCom::MagOfsMX },
        { "MagOfsMY", -1000, 1000, 0, -1000, 1000, &TCANCom::SetMagOffsetMediumY, &TCANCom::MagOfsMY },
        { "MagOfsFX", -1000, 1000, 0, -1000, 1000, &TCANCom::SetMagOffsetFineX, &TCANCom::MagOfsFX },
        { "MagOfsFY", -1000, 1000, 0, -1000, 1000, &TCANCom::SetMagOffsetFineY, &TCANCom::MagOfsFY },
    };
    // Creates one label, bar and edit and appends them to CalibPairs, with the setter and the
    // reader wrapped in std::function so that both tables look alike to the handlers.
    const auto addPair = [this](const char* value, int barMin, int barMax, int barDefault, int editMin, int editMax,
                             bool wraps, std::function<void(TCANCom&, int32_t)> send,
                             std::function<int32_t(const TCANCom&)> read) {
        // The index is taken before the push, so it is the slot this pair will get. It also sets
        // the place: even indexes go to x = 8, odd ones to x = 318, with a new row every two
        // pairs. Index 13, MagGainCX, lands at x = 318, y = 120 + 6 * 30 = 300.
        const int i = static_cast<int>(CalibPairs.size());
        const int x = 8 + (i % 2) * 310;
        const int y = 120 + (i / 2) * 30;
        const QString v = QLatin1String(value);
        adjustcontrols::Label(TabSheet_Coeffcient, nullptr, v, x, y);
        TCalibPair p;
        p.Bar = makeBar(TabSheet_Coeffcient, nullptr, QRect(x + 110, y, 110, 16), barMin, barMax, 10);
        p.Bar->setObjectName(QStringLiteral("ScrollBar_") + v);
        // Positioned before OnScroll is attached, so the default shown at start-up cannot be sent
        // to the link as if the operator had dragged the bar there.
        p.Bar->setPosition(barDefault);
        p.Edit = makeEdit(TabSheet_Coeffcient, nullptr, QRect(x + 226, y - 2, 64, 20), editMin, editMax, barDefault,
            "%0.0f");
        p.Edit->setObjectName(QStringLiteral("NumEdit_") + v);
        p.Wraps = wraps;
        p.Send = std::move(send);
        p.Read = std::move(read);
        CalibPairs.push_back(std::move(p));
        TCalibPair& stored = CalibPairs.back();
        // The handlers keep the index and not a reference to the element, so they stay valid if
        // the vector moves its contents. The order of CalibPairs must not change after this point,
        // since the index would then name another pair.
        stored.Bar->OnScroll = [this, i](QObject*, TScrollCode code, int& pos) {
            if (code != TScrollCode::scEndScroll)
                CalibBarScroll(i, pos);
        };
        stored.Edit->OnExit = [this, i](QObject*) { CalibEditExit(i); };
    };
    // Room for all 25 pairs, 13 from the first table and 12 from the second, so the vector does
    // not reallocate while it is filled.
    CalibPairs.reserve(std::size(pairs) + std::size(shortPairs));
    for (const auto& p : pairs)
        addPair(p.value, p.barMin, p.barMax, p.barDefault, p.editMin, p.editMax, p.wraps,
            [set = p.set](TCANCom& c, int32_t v) { (c.*set)(v); }, p.get);
    // The setters take 16 bits. The ranges in this table reach from -1000 to 1500, so the cast
    // loses nothing for values within them. The reader widens the field back to 32 bits to match
    // the common form.
    for (const auto& p : shortPairs)
        addPair(p.value, p.barMin, p.barMax, p.barDefault, p.editMin, p.editMax, false,
            [set = p.set](TCANCom& c, int32_t v) { (c.*set)(static_cast<int16_t>(v)); },
            [field = p.field](const TCANCom& c) { return int32_t(c.*field); });

    // Emi Mode/Dyn Focus page.
    QWidget* emi = TabSheet_EmissionDynamicFocus;
    KyrBtn_EmiScan = makeButton(emi, "KyrBtn_EmiScan", QStringLiteral("Emission Scan"), QRect(8, 8, 120, 26), true);
    KyrBtn_EmiScan->OnClick = [this](QObject*) {
        if (CANCom)
            CANCom->SetEmiScanOn(KyrBtn_EmiScan->Down());
    };
    adjustcontrols::Label(emi, nullptr, QStringLiteral("Amp"), 140, 12);
    ScrollBar_EmiAmp = makeBar(emi, "ScrollBar_EmiAmp", QRect(180, 10, 300, 16), 0, 4095, 100);
    // Starts at the bar's upper end. The handler is attached afterwards, so this does not write
    // the amplitude into the link.
    ScrollBar_EmiAmp->setPosition(4095);
    ScrollBar_EmiAmp->OnScroll = [this](QObject*, TScrollCode code, int& pos) {
        if (!CANCom || code == TScrollCode::scEndScroll)
            return;
        // Switched off, the amplitude waits in the link for the next switching on.
        if (KyrBtn_EmiScan->Down())
            CANCom->SetEmiScanAmp(pos);
        else
            CANCom->EmiScanAmp = pos;
    };
    Label_EmiAmpValue = makeValue(emi, "Label_EmiAmpValue", QString(), 490, 10);
    KyrBtn_DynamicFocus
        = makeButton(emi, "KyrBtn_DynamicFocus", QStringLiteral("Dynamic Focus"), QRect(8, 44, 120, 26), true);
    KyrBtn_DynamicFocus->OnClick = [this](QObject*) {
        if (ZSEMData)
            ZSEMData->SetDynFocusOn(KyrBtn_DynamicFocus->Down());
    };
    adjustcontrols::Label(emi, nullptr, QStringLiteral("Amp"), 140, 48);
    ScrollBar_DynFocusAmp = makeBar(emi, "ScrollBar_DynFocusAmp", QRect(180, 46, 300, 16), -2048, 2047, 100);
    ScrollBar_DynFocusAmp->OnScroll = [this](QObject*, TScrollCode code, int& pos) {
        if (ZSEMData && code != TScrollCode::scEndScroll)
            ZSEMData->SetDynFocusAmp(pos);
    };
    Label_DynFocusAmpValue = makeValue(emi, "Label_DynFocusAmpValue", QString(), 490, 46);
    KyrBtn_CLReverse = makeButton(emi, "KyrBtn_CLReverse", QStringLiteral("CL Reverse"), QRect(8, 80, 120, 26), true);
    KyrBtn_CLReverse->OnClick = [this](QObject*) {
        if (CANCom)
            CANCom->SetCLReverse(KyrBtn_CLReverse->Down() ? 1 : 0);
    };
    adjustcontrols::Label(emi, nullptr, QStringLiteral("AFC Base Scan K ( /um at 55deg)"), 8, 120);
    NumEdit_AFCScanKBaseK = makeEdit(emi, "NumEdit_AFCScanKBaseK", QRect(220, 118, 70, 20), -10, 10, -1.5, "%0.3f");
    // Stored only: the dynamic focus and the automatic focus read it.
    NumEdit_AFCScanKBaseK->OnExit = [this](QObject*) {
        // Leaving the edit hands the value over; the -1.5 shown at the start does not reach
        // ZSEMData by itself.
        if (ZSEMData)
            ZSEMData->AFCTiltK = NumEdit_AFCScanKBaseK->DoubleValue();
    };

    // Detector page: contrast and brightness of the three detectors and the
    // lower detector's added brightness.
    const struct {
        TScrollBar** field;
        const char* name;
        const char* caption;
        // Detector number passed to the link: 0, 1 and 2 for R, L and W, and 4 for the added
        // brightness. RefreshSEDScrollBars has its own table with the same numbers, and the two
        // must agree.
        int detector;
        bool brightness;
    } detectorBars[] = {
        { &ScrollBar_ContrastR, "ScrollBar_ContrastR", "SED-R(Upper) Contrast", 0, false },
        { &ScrollBar_BrightnessR, "ScrollBar_BrightnessR", "SED-R(Upper) Brightness", 0, true },
        { &ScrollBar_ContrastL, "ScrollBar_ContrastL", "SED-L(ESB) Contrast", 1, false },
        { &ScrollBar_BrightnessL, "ScrollBar_BrightnessL", "SED-L(ESB) Brightness", 1, true },
        { &ScrollBar_ContrastW, "ScrollBar_ContrastW", "SED-W(Lower) Contrast", 2, false },
        { &ScrollBar_BrightnessW, "ScrollBar_BrightnessW", "SED-W(Lower) Brightness", 2, true },
        { &ScrollBar_BrightAdd, "ScrollBar_BrightAdd", "Bright Add", 4, true },
    };
    // The same counter starts again for the Detector page. Seven bars at a spacing of 24 end at y
    // = 156, clear of the factor group that buildDetectorPage places at y = 300.
    y = 12;
    for (const auto& d : detectorBars) {
        adjustcontrols::Label(TabSheet_Detector, nullptr, QLatin1String(d.caption), 8, y + 2);
        *d.field = makeBar(TabSheet_Detector, d.name, QRect(180, y, 300, 16), 0, 4000, 100);
        (*d.field)->OnScroll = [this, det = d.detector, bright = d.brightness](QObject*, TScrollCode code, int& pos) {
            if (!KyrCom || code == TScrollCode::scEndScroll)
                return;
            // The position is copied into the inner lambda. With the bar's range of 0 to 4000,
            // contrast goes out as 0 to 9.765625 V and brightness as -10 to 9.53125 V; position
            // 2048 gives 5 V or 0 V.
            adjustcontrols::Guarded([det, bright, pos] {
                if (bright)
                    KyrCom->SetDetectorBrightness(static_cast<uint8_t>(det), pos * 20.0 / 4096.0 - 10.0);
                else
                    KyrCom->SetDetectorContrast(static_cast<uint8_t>(det), pos * 10.0 / 4096.0);
            });
        };
        y += 24;
    }
}

// ---------------------------------------------------------------- handlers

void TFormZSemAdj::ColumnBarScroll(QObject* Sender, int Position)
{
    // Both links are required up front although each branch uses just one of them, so the whole
    // page does nothing until both exist.
    if (!ZSEMData || !CANCom)
        return;
    TCANCom& c = *CANCom;
    // Narrowing is harmless for the bars that use it, as their ranges fit 16 bits. FocusC and WD
    // are passed at full width; WD reaches 20000000, far beyond what 16 bits can hold.
    const auto i16 = [](int v) { return static_cast<int16_t>(v); };
    if (Sender == ScrollBar_ShiftX)
        ZSEMData->SetBeamShiftX(Position / 10.0);
    else if (Sender == ScrollBar_ShiftY)
        ZSEMData->SetBeamShiftY(Position / 10.0);
    else if (Sender == ScrollBar_GunAlignX)
        c.SetGunAlignX(i16(Position));
    else if (Sender == ScrollBar_GunAlignY)
        c.SetGunAlignY(i16(Position));
    else if (Sender == ScrollBar_ApAlignX)
        c.SetApAlignX(i16(Position));
    else if (Sender == ScrollBar_ApAlignY)
        c.SetApAlignY(i16(Position));
    else if (Sender == ScrollBar_StigmaX)
        c.SetStigmaX(i16(Position));
    else if (Sender == ScrollBar_StigmaY)
        c.SetStigmaY(i16(Position));
    else if (Sender == ScrollBar_FocusC)
        c.SetOL(Position);
    else if (Sender == ScrollBar_FocusF)
        c.SetOLFine(i16(Position));
    else if (Sender == ScrollBar_WD)
        c.SetWD(Position);
}

// Sends one pair's new bar position and then rereads the edits, so they show the value the link
// holds and not the raw bar position.
void TFormZSemAdj::CalibBarScroll(int Pair, int Position)
{
    if (!CANCom || Pair < 0 || Pair >= static_cast<int>(CalibPairs.size()))
        return;
    const TCalibPair& p = CalibPairs[Pair];
    // On a wrapping pair -50 goes out as 3550 and -1800 as 1800. Zero and positive positions pass
    // unchanged, so both ends of such a bar send the same value, 1800.
    const int32_t v = p.Wraps && Position < 0 ? Position + zsemadjoptics::kFullTurn : Position;
    p.Send(*CANCom, v);
    RefreshCalibEdits();
}

// The counterpart for typed values: it sends the edit and then moves the bars. No wrapping is
// needed, because the edits of wrapping pairs already use 0 to 3600.
void TFormZSemAdj::CalibEditExit(int Pair)
{
    if (!CANCom || Pair < 0 || Pair >= static_cast<int>(CalibPairs.size()))
        return;
    const TCalibPair& p = CalibPairs[Pair];
    p.Send(*CANCom, static_cast<int32_t>(std::lround(p.Edit->DoubleValue())));
    RefreshCalibScrollBars();
}

// ---------------------------------------------------------------- refresh

void TFormZSemAdj::RefreshCalibEdits()
{
    if (!CANCom)
        return;
    // Writes the link value as it is, without folding angles: a bar dragged to -50 has 3550 in its
    // edit. Focus is not checked here, so call it when no typed value is waiting to be applied.
    for (const TCalibPair& p : CalibPairs)
        p.Edit->setDoubleValue(p.Read(*CANCom));
}

void TFormZSemAdj::RefreshCalibScrollBars()
{
    if (!CANCom)
        return;
    for (const TCalibPair& p : CalibPairs) {
        // With a bar maximum of 1800, a link value of 3550 shows at -50 and 3600 shows at 0, while
        // 1800 itself stays at 1800.
        int32_t v = p.Read(*CANCom);
        // A wrapped angle shows on its bar the way it was dragged there.
        if (p.Wraps && v > p.Bar->Max())
            v -= zsemadjoptics::kFullTurn;
        // An edit may allow more than its bar. MagGainCX accepts 1500 but its bar ends at 1000, so
        // 1200 leaves the bar at its end while the edit and the link keep 1200.
        p.Bar->setPosition(std::clamp(v, p.Bar->Min(), p.Bar->Max()));
    }
}

void TFormZSemAdj::RefreshColumnControls()
{
    if (!CANCom || !ZSEMData)
        return;
    TCANCom& c = *CANCom;
    // Beam shift is held in whole units and the bar counts tenths. Rounding is used instead of
    // cutting off, so a product such as 36.9999 still returns to position 37, where the bar was
    // left.
    setBarUnlessOperated(ScrollBar_ShiftX, std::lround(ZSEMData->GetBeamShiftX() * 10));
    setBarUnlessOperated(ScrollBar_ShiftY, std::lround(ZSEMData->GetBeamShiftY() * 10));
    setBarUnlessOperated(ScrollBar_GunAlignX, c.GunAlignX);
    setBarUnlessOperated(ScrollBar_GunAlignY, c.GunAlignY);
    // Alignment, stigma and focus live in the link's dial cells.
    setBarUnlessOperated(ScrollBar_ApAlignX, c.GetApAlignX());
    setBarUnlessOperated(ScrollBar_ApAlignY, c.GetApAlignY());
    setBarUnlessOperated(ScrollBar_StigmaX, c.GetStigmaX());
    setBarUnlessOperated(ScrollBar_StigmaY, c.GetStigmaY());
    setBarUnlessOperated(ScrollBar_FocusC, c.GetOL());
    setBarUnlessOperated(ScrollBar_FocusF, c.GetOLFine());
    setBarUnlessOperated(ScrollBar_WD, c.WD);
}

void TFormZSemAdj::RefreshEmissionFocusPage()
{
    if (!CANCom)
        return;
    const TCANCom& c = *CANCom;
    // The captions follow the link even while the operator is on a bar; only the bars below are
    // held back by setBarUnlessOperated.
    Label_EmiAmpValue->setCaption(Format(QStringLiteral("%6d"), { c.EmiScanAmp }));
    Label_DynFocusAmpValue->setCaption(Format(QStringLiteral("%6d"), { int32_t(c.DynFocusAmp) }));
    setBarUnlessOperated(ScrollBar_EmiAmp, c.EmiScanAmp);
    setBarUnlessOperated(ScrollBar_DynFocusAmp, c.DynFocusAmp);
}

void TFormZSemAdj::RefreshSEDScrollBars()
{
    if (!KyrCom)
        return;
    const struct {
        TScrollBar* bar;
        int detector;
        bool brightness;
    } bars[] = {
        { ScrollBar_ContrastL, 1, false },
        { ScrollBar_BrightnessL, 1, true },
        { ScrollBar_ContrastR, 0, false },
        { ScrollBar_BrightnessR, 0, true },
        { ScrollBar_ContrastW, 2, false },
        { ScrollBar_BrightnessW, 2, true },
        { ScrollBar_BrightAdd, 4, true },
    };
    // The table is captured by reference, so the lambda must run before this method returns. All
    // seven read-backs share one guarded call.
    adjustcontrols::Guarded([&bars, this] {
        for (const auto& b : bars) {
            const uint8_t d = static_cast<uint8_t>(b.detector);
            // The conversion has to match the quantity read: 0 V is position 0 on a contrast bar
            // but 2048 on a brightness bar.
            const int pos = b.brightness ? BrightnessPosition(KyrCom->GetDetectorBrightness(d))
                                         : ContrastPosition(KyrCom->GetDetectorContrast(d));
            setBarUnlessOperated(b.bar, pos);
        }
    });
}
