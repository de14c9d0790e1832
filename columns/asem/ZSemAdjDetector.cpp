// The A-type SEM adjustment window's Detector page beyond its bars: the
// detectors' signal modes, the bars' value labels, the K-factor "Use" boxes,
// the detector supplies, and the page's refresh.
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

namespace zsemadjdetector
{
// The signal modes of a detector as the signal hardware takes them.
constexpr uint8_t kModeAdd = 0;
// The buttons on the page stand in the order Add, Sub., None, which is not the order of these
// values. modeOf therefore goes by button and not by position.
constexpr uint8_t kModeNone = 1;
constexpr uint8_t kModeSub = 2;

// The fixed width keeps the labels aligned: 1.5 becomes " 1.50V", with a leading space.
QString voltsText(double v)
{
    return Format(QStringLiteral("%5.2fV"), { v });
}

QString setText(int32_t v)
{
    return Format(QStringLiteral("%4d"), { v });
}

// Add is the fallback, so a group in which no button is down also counts as Add.
uint8_t modeOf(const TFormZSemAdj::TDetectorModes& m)
{
    if (m.Sub->Down())
        return kModeSub;
    if (m.None->Down())
        return kModeNone;
    return kModeAdd;
}
} // namespace zsemadjdetector

void TFormZSemAdj::buildDetectorExtras()
{
    QWidget* page = TabSheet_Detector;
    // The bars' value labels, beside the bars in the order they were made.
    const std::pair<TLabel**, const char*> values[] = {
        { &Label_ContrastRValue, "Label_ContrastRValue" },
        { &Label_BrightnessRValue, "Label_BrightnessRValue" },
        { &Label_ContrastLValue, "Label_ContrastLValue" },
        { &Label_BrightnessLValue, "Label_BrightnessLValue" },
        { &Label_ContrastWValue, "Label_ContrastWValue" },
        { &Label_BrightnessWValue, "Label_BrightnessWValue" },
        { &Label_BrightAddValue, "Label_BrightAddValue" },
    };
    // Seven labels stand 24 pixels apart, the first at 13 and the last at 157. Position alone ties
    // a label to its bar, so the table must keep the order of the bars.
    int y = 12;
    for (const auto& [field, name] : values) {
        *field = makeValue(page, name, QString(), 490, y + 1);
        y += 24;
    }

    // Each detector's three mode buttons, "Add" down.
    const struct {
        TDetectorModes* modes;
        const char* caption;
        const char* suffix;
    } groups[] = {
        { &DetectorModesR, "SED-R(Upper)", "R" },
        { &DetectorModesL, "SED-L(ESB)", "L" },
        { &DetectorModesW, "SED-W(Lower)", "W" },
    };
    // Static, so the numbering goes on from window to window: the first one built gets groups 201
    // to 203, the next 204 to 206. No two detectors share a group, and pressing a mode of one
    // leaves the others alone.
    static int modeGroup = 200;
    y = 190;
    for (const auto& g : groups) {
        adjustcontrols::Label(page, nullptr, QLatin1String(g.caption), 8, y + 4);
        const int group = ++modeGroup;
        const auto modeButton = [&](const char* what, const QString& caption, int x) {
            // The name is put together from the mode and the detector, as in "KyrBtn_ModeAddR". It
            // is held in a variable so that the pointer passed to makeButton stays valid during
            // the call.
            const QByteArray name = QByteArray("KyrBtn_Mode") + what + g.suffix;
            TKyrBtn* b = makeButton(page, name.constData(), caption, QRect(x, y, 60, 22));
            b->setGroupIndex(group);
            return b;
        };
        g.modes->Add = modeButton("Add", QStringLiteral("Add"), 180);
        g.modes->Sub = modeButton("Sub", QStringLiteral("Sub."), 244);
        g.modes->None = modeButton("None", QStringLiteral("None"), 308);
        // The start state is the form's, not a choice to send.
        g.modes->Add->setDown(true);
        // Attached after "Add" was set down, so building the page sends no mode.
        for (TKyrBtn* b : { g.modes->Add, g.modes->Sub, g.modes->None })
            b->OnClick = [this](QObject* s) { DetectorModeClick(s); };
        y += 28;
    }

    // "Use" of each K factor, beside the factor edits.
    const std::pair<TCheckBox**, const char*> uses[] = {
        { &CheckBox_SEDK_Use1, "CheckBox_SEDK_Use1" },
        { &CheckBox_SEDK_Use2, "CheckBox_SEDK_Use2" },
        { &CheckBox_SEDK_Use3, "CheckBox_SEDK_Use3" },
        { &CheckBox_SEDK_Use4, "CheckBox_SEDK_Use4" },
    };
    y = 310;
    for (const auto& [field, name] : uses) {
        auto* box = new TCheckBox(QStringLiteral("Use"), page);
        box->setObjectName(QLatin1String(name));
        box->setGeometry(412, y, 60, 18);
        // The operator's click alone sends: the refresh sets the boxes too.
        connect(box, &QAbstractButton::clicked, this, [this, box] { SEDKUseMouseUp(box); });
        *field = box;
        y += 24;
    }
    // A disabled box emits no click, so detector 3 is not switched from the page.
    // RefreshDetectorPage leaves this box out too.
    CheckBox_SEDK_Use4->setEnabled(false);

    // "Detecter Setting": the supplies of the detectors.
    auto* setting = new TGroupBox(QStringLiteral("Detecter Setting"), page);
    setting->setGeometry(4, 424, 620, 110);
    // One row for each supply. A null bar marks a supply that is just switched on and off; its bar
    // name, label and limits are then unused. The bar positions are the numbers sent to the link,
    // so the limits must agree with the range in the caption.
    const struct {
        TKyrBtn** on;
        const char* onName;
        const char* caption;
        TScrollBar** bar;
        const char* barName;
        TLabel** value;
        const char* valueName;
        int min, max, large;
    } supplies[] = {
        { &KyrBtn_ScinitillatorOn, "KyrBtn_ScinitillatorOn", "Scinitillator", nullptr, nullptr, nullptr, nullptr, 0,
            0, 0 },
        { &KyrBtn_CapVoltOn, "KyrBtn_CapVoltOn", "Cap Volt (0~200V)", &ScrollBar_CapVolt, "ScrollBar_CapVolt",
            &Label_CapVoltValue, "Label_CapVoltValue", 0, 200, 10 },
        { &KyrBtn_CollectorOn, "KyrBtn_CollectorOn", "Collector V (-400~400V)", &ScrollBar_CollectorV,
            "ScrollBar_CollectorV", &Label_CollectorVValue, "Label_CollectorVValue", -400, 400, 10 },
        { &KyrBtn_GridVoltOn, "KyrBtn_GridVoltOn", "Grid Volt (0~3000V)", &ScrollBar_GridVolt, "ScrollBar_GridVolt",
            &Label_GridVoltValue, "Label_GridVoltValue", 0, 3000, 100 },
    };
    y = 18;
    for (const auto& s : supplies) {
        adjustcontrols::Label(setting, nullptr, QLatin1String(s.caption), 8, y + 3);
        *s.on = makeButton(setting, s.onName, QStringLiteral("ON"), QRect(170, y, 44, 20), true);
        (*s.on)->OnClick = [this](QObject* sender) { DetectorSupplyClick(sender); };
        // Guards the bar and the value label together, since a row without a bar has null for
        // both.
        if (s.bar) {
            TScrollBar* bar = makeBar(setting, s.barName, QRect(224, y + 2, 300, 16), s.min, s.max, s.large);
            bar->OnScroll = [this](QObject* sender, TScrollCode code, int& pos) {
                if (code != TScrollCode::scEndScroll)
                    DetectorSupplyScroll(sender, pos);
            };
            *s.bar = bar;
            *s.value = makeValue(setting, s.valueName, QString(), 534, y + 3);
        }
        y += 22;
    }
}

// ---------------------------------------------------------------- refresh

void TFormZSemAdj::RefreshDetectorLabels()
{
    namespace d = zsemadjdetector;
    if (CANCom) {
        Label_CapVoltValue->setCaption(d::setText(CANCom->CapSet));
        Label_CollectorVValue->setCaption(d::setText(CANCom->CollectorSet));
        Label_GridVoltValue->setCaption(d::setText(CANCom->GridVoltage));
    }
    // The two links are independent: without KyrCom the supply labels above are still refreshed,
    // and without CANCom the detector labels below are.
    if (!KyrCom)
        return;
    // Detector numbers as KyrCom takes them: 0 is R, 1 is L, 2 is W. Number 4 is the added
    // brightness and has no contrast entry.
    const struct {
        TLabel* label;
        int detector;
        bool brightness;
    } labels[] = {
        { Label_ContrastLValue, 1, false },
        { Label_BrightnessLValue, 1, true },
        { Label_ContrastRValue, 0, false },
        { Label_BrightnessRValue, 0, true },
        { Label_ContrastWValue, 2, false },
        { Label_BrightnessWValue, 2, true },
        { Label_BrightAddValue, 4, true },
    };
    // One guard surrounds the whole loop, so a read that raises ends the pass and the labels after
    // it keep their old text.
    adjustcontrols::Guarded([&labels] {
        for (const auto& l : labels) {
            const auto det = static_cast<uint8_t>(l.detector);
            l.label->setCaption(d::voltsText(
                l.brightness ? KyrCom->GetDetectorBrightness(det) : KyrCom->GetDetectorContrast(det)));
        }
    });
}

void TFormZSemAdj::RefreshDetectorPage()
{
    RefreshDetectorLabels();
    RefreshSEDScrollBars();
    if (!KyrCom)
        return;
    adjustcontrols::Guarded([this] {
        TKyrCom& k = *KyrCom;
        // All eight factors are read before any edit is written, so a failing read leaves the
        // edits unchanged. The order must be that of sedEdits: K1 to K4, then A1 to A4.
        const std::array<double, 8> factors { k.GetSedK1(), k.GetSedK2(), k.GetSedK3(), k.GetSedK4(), k.GetSedA1(),
            k.GetSedA2(), k.GetSedA3(), k.GetSedA4() };
        const std::array<TNumEdit*, 8> edits = sedEdits();
        for (size_t i = 0; i < edits.size(); ++i)
            if (!edits[i]->hasFocus())
                edits[i]->setDoubleValue(factors[i]);
        // The box numbers are not the detector numbers: Use1 belongs to detector 2, Use2 to 0 and
        // Use3 to 1. SEDKUseMouseUp holds the same pairs, and the two tables must be changed
        // together.
        const std::pair<TCheckBox*, uint8_t> uses[] = {
            { CheckBox_SEDK_Use1, 2 },
            { CheckBox_SEDK_Use2, 0 },
            { CheckBox_SEDK_Use3, 1 },
        };
        for (const auto& [box, detector] : uses)
            if (!box->hasFocus())
                box->setChecked(k.GetSedKUse(detector));
    });
}

// ---------------------------------------------------------------- handlers

void TFormZSemAdj::DetectorModeClick(QObject* Sender)
{
    namespace d = zsemadjdetector;
    if (!KyrCom)
        return;
    const auto in = [Sender](const TDetectorModes& m) { return Sender == m.Add || Sender == m.Sub || Sender == m.None; };
    // The sender just selects the detector. The mode sent is read from the buttons of its group,
    // so it is the state the click left behind.
    adjustcontrols::Guarded([&] {
        if (in(DetectorModesR))
            KyrCom->SetSedOperationR(d::modeOf(DetectorModesR));
        else if (in(DetectorModesL))
            KyrCom->SetSedOperationL(d::modeOf(DetectorModesL));
        else if (in(DetectorModesW))
            KyrCom->SetSedOperationW(d::modeOf(DetectorModesW));
    });
    RefreshSEDScrollBars();
}

void TFormZSemAdj::SEDKUseMouseUp(QObject* Sender)
{
    if (!KyrCom)
        return;
    const std::pair<TCheckBox*, uint8_t> uses[] = {
        { CheckBox_SEDK_Use1, 2 },
        { CheckBox_SEDK_Use2, 0 },
        { CheckBox_SEDK_Use3, 1 },
        { CheckBox_SEDK_Use4, 3 },
    };
    // A click sends the setting of its own box alone. The pair is copied into the lambda under its
    // own names because structured bindings cannot be captured directly before C++20.
    for (const auto& [box, detector] : uses)
        if (box == Sender)
            adjustcontrols::Guarded([box = box, detector = detector] { KyrCom->SetSedKUse(detector, box->Checked()); });
}

void TFormZSemAdj::DetectorSupplyClick(QObject* Sender)
{
    if (!CANCom)
        return;
    auto* b = static_cast<TKyrBtn*>(Sender);
    // Read after the click has taken effect, so this is the new state and is passed on as the
    // switch command.
    const bool on = b->Down();
    if (b == KyrBtn_ScinitillatorOn)
        CANCom->SetScintillatorOn(on);
    else if (b == KyrBtn_CapVoltOn)
        CANCom->SetCapVoltageOn(on);
    else if (b == KyrBtn_CollectorOn)
        CANCom->SetCollectorOn(on);
    else if (b == KyrBtn_GridVoltOn)
        CANCom->SetGridVoltageOn(on);
}

void TFormZSemAdj::DetectorSupplyScroll(QObject* Sender, int Position)
{
    if (!CANCom)
        return;
    if (Sender == ScrollBar_CapVolt)
        CANCom->SetCapVoltage(Position);
    else if (Sender == ScrollBar_CollectorV)
        CANCom->SetCollectorVoltage(Position);
    else if (Sender == ScrollBar_GridVolt)
        CANCom->SetGridVoltage(Position);
    // The labels take their numbers from CANCom's fields and not from the bar, so they show what
    // the link holds after the set call.
    RefreshDetectorLabels();
}
