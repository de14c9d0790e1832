/*
 * Turns hardware readings into the texts, colours and hints of the status lamps and stage labels.
 * Callers pass in their own widgets and nothing is remembered between calls, so two pages can
 * share these functions. The readings come from KyrCom or from the ion control of the start-up
 * window, and the display is left alone where that source is missing. An Exception from a KyrCom
 * read ends here, so a timer tick that fails goes on to the next lamp.
 */
#include "shell/events/StatusLamps.h"

#include <QColor>
#include <QLoggingCategory>
#include <QPalette>

#include "foundation/controls/KYRStatusLabel.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/startup/StartupMainForm.h"

Q_DECLARE_LOGGING_CATEGORY(lcServerEvents)

namespace
{
// Used as the background of a position label, not as its text colour.
const QColor kMovingColour(0x00, 0x80, 0x00);

struct IonLook {
    const char* caption;
    TKYRStatus lamp;
    const char* hint;
};

// Maps a status code to a complete look, so no part of the previous one can remain. A code without
// a case, such as 1012 or 999, is shown as busy in yellow with "Unknown Status".
IonLook IonLookOf(int code)
{
    switch (code) {
    case 1000:
        return { " BUSY", TKYRStatus::ssYELLOW, "Warming Up..." };
    case 1001:
        return { " BUSY", TKYRStatus::ssYELLOW, "Heating..." };
    case 1002:
    case 1003:
    case 1004:
        return { " BUSY", TKYRStatus::ssYELLOW, "Flushing..." };
    case 1005:
        return { " BUSY", TKYRStatus::ssYELLOW, "Checking Flow Impedance..." };
    case 1006:
    case 1008:
        return { " BUSY", TKYRStatus::ssGREEN, "" };
    case 1007:
    case 1030:
        return { " BUSY", TKYRStatus::ssYELLOW, "Cool Down..." };
    case 1009:
        return { " BUSY", TKYRStatus::ssYELLOW, "Conditioning HV..." };
    case 1010:
        return { " GOOD", TKYRStatus::ssGREEN, "Beam On" };
    case 1011:
        return { " OFF", TKYRStatus::ssGREEN, "Beam Off" };
    case 1020:
        return { " ERROR", TKYRStatus::ssRED, "Error" };
    case 1021:
        return { " WARN", TKYRStatus::ssYELLOW, "Warning" };
    case 1022:
        return { " BUSY", TKYRStatus::ssYELLOW, "Changing Acc Voltage" };
    default:
        return { " BUSY", TKYRStatus::ssYELLOW, "Unknown Status" };
    }
}
} // namespace

namespace statuslamps
{
void ShowIonStatus(TKYRStatusLabel* Lamp, int Code)
{
    if (!Lamp)
        return;
    const IonLook look = IonLookOf(Code);
    Lamp->setCaption(QLatin1String(look.caption));
    Lamp->setState(look.lamp);
    // Written even when empty: going from 1005 to 1006 must remove the hint "Checking Flow
    // Impedance...".
    Lamp->setToolTip(QLatin1String(look.hint));
}

// Code is written only when the result is true, so a caller must test the result before using it.
bool ReadIonStatus(int& Code)
{
    if (!StartupForm || !StartupForm->ActiveIonCtrlX1)
        return false;
    Code = StartupForm->ActiveIonCtrlX1->IntProperty(TActiveIonCtrlX::kStatusCodeProperty);
    return true;
}

void ShowVacuum(TKYRStatusLabel* Lamp)
{
    if (!KyrCom || !Lamp)
        return;
    try {
        if (!KyrCom->IsVacuumNotReady()) {
            Lamp->setCaption(QStringLiteral(" GOOD"));
            Lamp->setState(TKYRStatus::ssGREEN);
            return;
        }
        const int32_t state = KyrCom->GetMainChamberState();
        // States 2 and 3 read as evacuating and 1 as venting; any other value, 0 for example,
        // gives " DOWN". The state is read before the lamp is touched, so a failed read keeps the
        // old caption and colour together.
        Lamp->setCaption(state == 2 || state == 3 ? QStringLiteral(" EVAC")
                : state == 1                      ? QStringLiteral(" VENT")
                                                  : QStringLiteral(" DOWN"));
        Lamp->setState(TKYRStatus::ssYELLOW);
    } catch (const Exception& e) {
        qCWarning(lcServerEvents) << "the vacuum state could not be read:" << e.Message();
    }
}

void ShowHolder(TKYRStatusLabel* Top, TKYRStatusLabel* Sub)
{
    if (!KyrCom || !Top || !Sub)
        return;
    int32_t code = -1;
    try {
        code = KyrCom->GetHolderPosition();
    } catch (const Exception&) {
        return;
    }
    switch (code) {
    // Both lamps are set in each case, so at most one is on after a known code: 1 lights Sub, 3
    // lights Top, and 0, 2 and 4 light neither.
    case 0:
    case 2:
    case 4:
        Top->setState(TKYRStatus::ssOff);
        Sub->setState(TKYRStatus::ssOff);
        break;
    case 1:
        Top->setState(TKYRStatus::ssOff);
        Sub->setState(TKYRStatus::ssOn);
        break;
    case 3:
        Top->setState(TKYRStatus::ssOn);
        Sub->setState(TKYRStatus::ssOff);
        break;
    default:
        break;
    }
}

// The array index is also the axis number given to IsStageAxisMoving, so callers must pass the
// labels in the order X, Y, Z, T, R. A null label skips its axis. If a read throws during the
// loop, the axes already written keep their new values and the rest their old ones.
void ShowStagePositions(TLabel* const (&Labels)[5], const QColor& Still)
{
    if (!KyrCom)
        return;
    try {
        float x = 0, y = 0, z = 0, t = 0, r = 0;
        KyrCom->GetStagePosition(x, y, z, t, r);
        const float v[5] = { x, y, z, t, r };
        // A tick writes only what changed: a label set to its own text or
        // colour would still be laid out and repainted every second.
        for (int axis = 0; axis < 5; ++axis) {
            TLabel* label = Labels[axis];
            if (!label)
                continue;
            // The link reports thousandths: 12345 becomes "  12.345" and -90000 becomes "
            // -90.000", both eight characters wide.
            const QString text = Format(QStringLiteral("%8.3f"), { v[axis] / 1000.0 });
            if (label->Caption() != text)
                label->setCaption(text);
            const QColor colour = KyrCom->IsStageAxisMoving(axis) ? kMovingColour : Still;
            // Qt does not paint a plain label's Window colour unless this is on, so the green
            // would stay invisible.
            if (!label->autoFillBackground())
                label->setAutoFillBackground(true);
            if (label->palette().color(QPalette::Window) != colour) {
                QPalette p = label->palette();
                p.setColor(QPalette::Window, colour);
                label->setPalette(p);
            }
        }
    } catch (const Exception& e) {
        qCWarning(lcServerEvents) << "the stage position could not be read:" << e.Message();
    }
}
} // namespace statuslamps
