/*
 * Draws the vacuum plant as labels and coloured boxes and sends evacuate and vent commands.
 * TimerPollTimer is the hub: it reads the states straight from SimInstrument, keeps them for
 * paintEvent, and arranges and repaints only when a text, a visibility or the button state
 * differs. The constructor, StartControl, the timer and send all call it. Commands take another
 * path, through vacuum_, which StartControl creates, so the display works without the server while
 * the buttons stay disabled.
 */
#include "platform/vacuumpanel/VacuumFormX.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPushButton>

#include "platform/base/Clock.h"
#include "platform/instrument/OleError.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/instrument/SockServers.h"
#include "platform/instrument/VacuumWords.h"

Q_LOGGING_CATEGORY(lcVacuumPanel, "kyr.platform.vacuumpanel")

namespace
{

using vacwords::kArm;
using vacwords::kHighVacuum;
using vacwords::kHolder;
using vacwords::kIonChamber;
using vacwords::kMainChamber;
using vacwords::kSubChamber;
using vacwords::kSubValve;
using vacwords::kValveOpen;
// The ion-gun valve.
constexpr int kIonValve = vacwords::kIGValve;

// Green marks high vacuum and yellow the states 2 and 4, rough vacuum and roughing. Grey takes the
// rest: vented, venting and unknown words.
QColor ChamberColour(int state)
{
    switch (state) {
    case kHighVacuum:
        return QColor(0x00, 0xC0, 0x00);
    case 2:
    case 4:
        return QColor(0xE0, 0xC0, 0x00);
    default:
        return QColor(0xA0, 0xA0, 0xA0);
    }
}

QLabel* MakeLabel(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    QFont f(QStringLiteral("Arial"));
    f.setBold(true);
    f.setPixelSize(13);
    l->setFont(f);
    return l;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* text)
{
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

TVacuumFormX::TVacuumFormX(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("VacuumFormX1"));
    resize(520, 200);
    LabelMain = MakeLabel(this, "LabelMain");
    LabelSub = MakeLabel(this, "LabelSub");
    LabelIon = MakeLabel(this, "LabelIon");
    LabelSubValve = MakeLabel(this, "LabelSubValve");
    LabelIonValve = MakeLabel(this, "LabelIonValve");
    LabelHolder = MakeLabel(this, "LabelHolder");
    LabelArm = MakeLabel(this, "LabelArm");
    BtnMainEvac = MakeButton(this, "BtnMainEvac", "Evac");
    BtnMainVent = MakeButton(this, "BtnMainVent", "Vent");
    BtnSubEvac = MakeButton(this, "BtnSubEvac", "Evac");
    BtnSubVent = MakeButton(this, "BtnSubVent", "Vent");
    connect(BtnMainEvac, &QPushButton::clicked, this, [this] { send("EVAC_MC"); });
    connect(BtnMainVent, &QPushButton::clicked, this, [this] { send("VENT_MC"); });
    connect(BtnSubEvac, &QPushButton::clicked, this, [this] { send("EVAC_SUB"); });
    connect(BtnSubVent, &QPushButton::clicked, this, [this] { send("VENT_SUB"); });
    TimerPoll = new TTimer(this);
    TimerPoll->setObjectName(QStringLiteral("TimerPoll"));
    TimerPoll->setInterval(kPollMs);
    // The timer stays off until StartControl, so the call at the end of the constructor gives the
    // panel its first texts and disables the buttons.
    TimerPoll->setEnabled(false);
    TimerPoll->OnTimer = [this] { TimerPollTimer(); };
    arrange();
    TimerPollTimer();
}

TVacuumFormX::~TVacuumFormX() = default;

void TVacuumFormX::StartControl()
{
    try {
        vacuum_ = CoSockVacuum::Create();
    } catch (const EOleError& e) {
        qCWarning(lcVacuumPanel) << "the vacuum server cannot be reached:" << e.message();
        // Create throws before the assignment, so a server object from an earlier StartControl
        // would otherwise be kept.
        vacuum_.reset();
    }
    // Set even without a server, so the panel follows the plant; the buttons also need vacuum_.
    // The direct call below spares the first 500 ms wait.
    started_ = true;
    TimerPoll->setEnabled(true);
    TimerPollTimer();
}

QString TVacuumFormX::ChamberText(int state)
{
    switch (state) {
    case 0:
        return QStringLiteral("Vented");
    case 1:
        return QStringLiteral("Venting");
    case 2:
        return QStringLiteral("Rough Vac.");
    case 3:
        return QStringLiteral("High Vac.");
    case 4:
        return QStringLiteral("Roughing");
    default:
        return QStringLiteral("Unknown");
    }
}

QString TVacuumFormX::ValveText(int state)
{
    switch (state) {
    case 0:
        return QStringLiteral("Closed");
    case 1:
        return QStringLiteral("Moving");
    case kValveOpen:
        return QStringLiteral("Open");
    default:
        return QStringLiteral("Unknown");
    }
}

void TVacuumFormX::TimerPollTimer()
{
    SimInstrument& plant = SimInstrument::instance();
    plant.refresh();
    main_ = plant.vacuumStatus(kMainChamber);
    sub_ = plant.vacuumStatus(kSubChamber);
    ion_ = plant.vacuumStatus(kIonChamber);
    subValve_ = plant.valveState(kSubValve);
    ionValve_ = plant.valveState(kIonValve);
    const int holder = plant.vacuumStatus(kHolder);
    const int arm = plant.vacuumStatus(kArm);

    // The panel polls twice a second; a plant that stands still leaves it
    // as it is drawn, so that a poll costs no layout and no painting.
    bool changed = LabelSub->isVisibleTo(this) != UseSubChamber || LabelArm->isVisibleTo(this) != UseCassette;
    // isVisibleTo asks whether a label would show if the panel did, so the test above also works
    // while the panel is hidden, and it picks up UseSubChamber and UseCassette changed after
    // construction. Here an equal text is skipped, and a new one marks the panel for redrawing.
    const auto show = [&changed](QLabel* label, const QString& text) {
        if (label->text() == text)
            return;
        label->setText(text);
        changed = true;
    };
    show(LabelMain, QStringLiteral("Main Chamber: ") + ChamberText(main_));
    show(LabelSub, QStringLiteral("Sub Chamber: ") + ChamberText(sub_));
    show(LabelIon, QStringLiteral("Ion Gun: ") + ChamberText(ion_));
    show(LabelSubValve, QStringLiteral("Gate: ") + ValveText(subValve_));
    show(LabelIonValve, QStringLiteral("IG Valve: ") + ValveText(ionValve_));
    // Holder words other than 1 to 3 read as Unknown, whereas any arm word but 2 and 3 reads as
    // Out.
    show(LabelHolder, QStringLiteral("Holder: ")
        + (holder == 3        ? QStringLiteral("Main Chamber")
                : holder == 2 ? QStringLiteral("On Arm")
                : holder == 1 ? QStringLiteral("Sub Chamber")
                              : QStringLiteral("Unknown")));
    show(LabelArm, QStringLiteral("Arm: ")
        + (arm == 3        ? QStringLiteral("In")
                : arm == 2 ? QStringLiteral("Moving")
                           : QStringLiteral("Out")));
    const bool commands = started_ && vacuum_;
    changed = changed || BtnMainEvac->isEnabledTo(this) != commands;
    // Going from Vented to Venting changes a text and passes here, while a second poll with the
    // same states returns without calling update().
    if (!changed)
        return;
    arrange();
    BtnMainEvac->setEnabled(commands);
    BtnMainVent->setEnabled(commands);
    BtnSubEvac->setEnabled(commands);
    BtnSubVent->setEnabled(commands);
    update();
}

void TVacuumFormX::send(const char* command)
{
    if (!vacuum_)
        return;
    const HRESULT hr = vacuum_->SendCommand(QString::fromLatin1(command));
    if (hr != S_OK)
        qCWarning(lcVacuumPanel) << "vacuum command" << command << "failed:" << Qt::hex << hr;
    // Polls at once, after a failed command too, so the panel need not wait for the next tick to
    // show the effect.
    TimerPollTimer();
}

// Places everything at fixed positions and applies the two machine flags. A hidden row leaves its
// gap, so the Holder label stays at 108 with or without the sub-chamber.
void TVacuumFormX::arrange()
{
    // Texts and commands on the left, the plant drawn on the right.
    LabelIon->setGeometry(16, 8, 220, 20);
    LabelIonValve->setGeometry(16, 28, 220, 20);
    LabelMain->setGeometry(16, 48, 220, 20);
    LabelSubValve->setGeometry(16, 68, 220, 20);
    LabelSub->setGeometry(16, 88, 220, 20);
    LabelHolder->setGeometry(16, 108, 220, 20);
    LabelArm->setGeometry(16, 128, 220, 20);
    BtnMainEvac->setGeometry(16, 160, 60, 28);
    BtnMainVent->setGeometry(80, 160, 60, 28);
    BtnSubEvac->setGeometry(160, 160, 60, 28);
    BtnSubVent->setGeometry(224, 160, 60, 28);
    LabelSub->setVisible(UseSubChamber);
    LabelSubValve->setVisible(UseSubChamber);
    BtnSubEvac->setVisible(UseSubChamber);
    BtnSubVent->setVisible(UseSubChamber);
    LabelArm->setVisible(UseCassette);
}

void TVacuumFormX::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0xE8, 0xE8, 0xE8));
    p.setPen(QPen(Qt::black, 2));
    // Ion-gun chamber above the main chamber, the valve between them.
    p.setBrush(ChamberColour(ion_));
    // The ion-gun chamber, its valve and the main chamber share the centre line x = 358: 330 + 28,
    // 346 + 12 and 298 + 60.
    p.drawRect(330, 12, 56, 40);
    // A valve is green only at kValveOpen; closed, moving and unknown are all blue.
    p.setBrush(ionValve_ == kValveOpen ? QColor(0x00, 0xC0, 0x00) : QColor(0x40, 0x40, 0xFF));
    p.drawRect(346, 56, 24, 10);
    p.setBrush(ChamberColour(main_));
    p.drawRect(298, 70, 120, 100);
    if (UseSubChamber) {
        p.setBrush(subValve_ == kValveOpen ? QColor(0x00, 0xC0, 0x00) : QColor(0x40, 0x40, 0xFF));
        // The gate stands in the gap between the main chamber's right edge at 298 + 120 = 418 and
        // the sub-chamber at 438, with 4 pixels free on each side.
        p.drawRect(422, 100, 12, 36);
        p.setBrush(ChamberColour(sub_));
        p.drawRect(438, 88, 70, 60);
    }
}
