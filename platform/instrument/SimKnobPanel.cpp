/*
 * Turns each on-screen dial movement into a signed number of detents and hands it to the simulated
 * instrument. The constructor builds one knob per table row and wires its value change to
 * turned(), which compares the new value with the one remembered on that knob, passes the
 * difference to turnDial() and refreshes the beam label. The panel holds no optics values, only
 * knob positions. ShowBeside() creates, places and shows the one shared window, after Available()
 * confirms the simulator is the active backend.
 */
#include "platform/instrument/SimKnobPanel.h"

#include <algorithm>

#include <QDial>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>

#include "platform/instrument/SimInstrument.h"
#include "platform/instrument/SockServers.h"

namespace
{
// A dial's turn counts in detents; the knob's scale wraps after this many.
constexpr int kDetentsPerTurn = 100;

struct DialSpec {
    SimDial dial;
    const char* name;
    const char* caption;
};

constexpr DialSpec kDials[] = {
    { SimDial::FocusCoarse, "DialFocusCoarse", "Focus Coarse" },
    { SimDial::FocusFine, "DialFocusFine", "Focus Fine" },
    { SimDial::StigmaX, "DialStigmaX", "Stigmator X" },
    { SimDial::StigmaY, "DialStigmaY", "Stigmator Y" },
    { SimDial::Magnification, "DialMagnification", "Magnification" },
    { SimDial::Brightness, "DialBrightness", "Brightness" },
    { SimDial::Contrast, "DialContrast", "Contrast" },
    { SimDial::ShiftX, "DialShiftX", "Beam Shift X" },
    { SimDial::ShiftY, "DialShiftY", "Beam Shift Y" },
};

// The QPointer goes null when the panel is destroyed, for instance together with its owner, so
// ShowBeside() then makes a new one instead of using a dangling pointer.
QPointer<SimKnobPanel>& thePanel()
{
    static QPointer<SimKnobPanel> panel;
    return panel;
}
} // namespace

SimKnobPanel::SimKnobPanel(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("SimKnobPanel"));
    setWindowTitle(QStringLiteral("Knob Panel (simulated instrument)"));
    auto* grid = new QGridLayout(this);
    beam_ = new QLabel(this);
    beam_->setObjectName(QStringLiteral("LabelDialBeam"));
    grid->addWidget(beam_, 0, 0, 1, 5);
    int i = 0;
    for (const DialSpec& spec : kDials) {
        auto* knob = new QDial(this);
        knob->setObjectName(QLatin1String(spec.name));
        knob->setRange(0, kDetentsPerTurn - 1);
        knob->setWrapping(true);
        knob->setNotchesVisible(true);
        knob->setSingleStep(1);
        knob->setPageStep(10);
        knob->setFixedSize(84, 84);
        auto* caption = new QLabel(QLatin1String(spec.caption), this);
        caption->setAlignment(Qt::AlignHCenter);
        // Row 0 holds the beam label, and each line of five dials takes a knob row and a caption
        // row: dial 7 gets its knob in row 3, column 2 and its caption in row 4.
        const int row = 1 + (i / 5) * 2;
        const int column = i % 5;
        grid->addWidget(knob, row, column, Qt::AlignHCenter);
        grid->addWidget(caption, row + 1, column);
        const int dial = static_cast<int>(spec.dial);
        // Set before the connection, so the first turn has a position to be measured from.
        knob->setProperty("lastValue", knob->value());
        connect(knob, &QDial::valueChanged, this, [this, dial, knob](int value) { turned(dial, knob, value); });
        ++i;
    }
    showBeam();
}

bool SimKnobPanel::Available()
{
    return dynamic_cast<SimInstrument*>(&ActiveHardwareServerBackend()) != nullptr;
}

SimKnobPanel* SimKnobPanel::ShowBeside(QWidget* owner)
{
    if (!Available())
        return nullptr;
    QPointer<SimKnobPanel>& panel = thePanel();
    if (!panel)
        panel = new SimKnobPanel(owner);
    // The size must be settled first, because the placement below uses the panel's width and
    // height.
    panel->adjustSize();
    if (owner) {
        // Beside the window that opened it, kept on that window's screen.
        const QRect frame = owner->frameGeometry();
        QPoint at(frame.right() + 1, frame.top());
        if (const QScreen* screen = owner->screen()) {
            const QRect room = screen->availableGeometry();
            if (at.x() + panel->width() > room.right())
                at.setX(std::max(room.left(), frame.left() + frame.width() - panel->width()));
            // The inner max keeps the upper bound from falling below the lower one when the panel
            // is taller than the screen, as std::clamp requires.
            at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - panel->height())));
        }
        panel->move(at);
    }
    panel->show();
    panel->raise();
    return panel;
}

void SimKnobPanel::showEvent(QShowEvent* event)
{
    showBeam();
    QWidget::showEvent(event);
}

void SimKnobPanel::turned(int dial, QDial* knob, int value)
{
    // From 98 to 3 the raw difference is -95, which becomes +5; from 3 to 98 it becomes -5.
    int detents = value - knob->property("lastValue").toInt();
    // A wrapping knob passes its zero: the shorter way round is the turn.
    if (detents > kDetentsPerTurn / 2)
        detents -= kDetentsPerTurn;
    else if (detents < -kDetentsPerTurn / 2)
        detents += kDetentsPerTurn;
    knob->setProperty("lastValue", value);
    SimInstrument::instance().turnDial(static_cast<SimDial>(dial), detents);
    showBeam();
}

void SimKnobPanel::showBeam()
{
    beam_->setText(SimInstrument::instance().beamCtrlMode() == 1 ? QStringLiteral("Dials act on: Electron Beam")
                                                                  : QStringLiteral("Dials act on: Ion Beam"));
}
