// How the ion-column control draws itself: its status, acceleration voltage
// and emission, its own buttons and acceleration list, and, on the
// maintenance page, the gun-chamber buttons.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "platform/base/MicroSign.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"

namespace
{

// Codes without a text of their own, kBeamOff among them, read as "Beam Off".
QString StatusText(int code)
{
    switch (code) {
    case IonSource::kWarmingUp:
        return QStringLiteral("Warming Up...");
    case IonSource::kHeating:
        return QStringLiteral("Heating...");
    case IonSource::kCoolDown:
        return QStringLiteral("Cool Down...");
    case IonSource::kConditioningHv:
        return QStringLiteral("Conditioning HV...");
    case IonSource::kBeamOn:
        return QStringLiteral("Beam On");
    case IonSource::kError:
        return QStringLiteral("Error");
    case IonSource::kChangingAcc:
        return QStringLiteral("Changing Acc Voltage");
    default:
        return QStringLiteral("Beam Off");
    }
}

// A checkable button flips itself on a click, before the command is accepted or refused; the
// refresh that follows the command sets it to the source's real state.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setCheckable(true);
    return b;
}

void ShowState(QPushButton* b, bool down, bool blink, bool phase, bool enabled)
{
    // setChecked() does not emit clicked, so a refresh cannot set off a command.
    b->setChecked(down);
    b->setEnabled(enabled);
    // Setting a style sheet, even the same one, polishes the button again and
    // repaints it: the panel refreshes five times a second.
    const QString sheet
        = down && !(blink && phase) ? QStringLiteral("background-color: #00C000; color: white;") : QString();
    // A button that is down is green, except when blink and phase are both true, which gives the
    // empty sheet. A button that is up stays plain in both phases.
    if (b->styleSheet() != sheet)
        b->setStyleSheet(sheet);
}

} // namespace

void TActiveIonCtrlX::buildPanel()
{
    // A child widget does not paint its own background unless told to; without this the dark
    // Window colour set below would not show.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x20, 0x28, 0x40));
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    resize(480, 240);

    QFont bold(QStringLiteral("Arial"));
    bold.setBold(true);
    bold.setPixelSize(16);
    LabelTitle = new QLabel(QStringLiteral("Ion Column Control"), this);
    LabelTitle->setObjectName(QStringLiteral("LabelTitle"));
    LabelTitle->setFont(bold);
    LabelStatus = new QLabel(this);
    LabelStatus->setObjectName(QStringLiteral("LabelStatus"));
    QFont big = bold;
    big.setPixelSize(22);
    LabelStatus->setFont(big);
    LabelAcc = new QLabel(this);
    LabelAcc->setObjectName(QStringLiteral("LabelAcc"));
    LabelAcc->setFont(bold);
    LabelEmission = new QLabel(this);
    LabelEmission->setObjectName(QStringLiteral("LabelEmission"));
    LabelEmission->setFont(bold);

    BtnEmission = MakeButton(this, "BtnEmission", QStringLiteral("Emission"));
    BtnHv = MakeButton(this, "BtnHv", QStringLiteral("HV"));
    BtnBeam = MakeButton(this, "BtnBeam", QStringLiteral("Beam"));
    connect(BtnEmission, &QPushButton::clicked, this, [this] { ButtonCommand(0); });
    connect(BtnHv, &QPushButton::clicked, this, [this] { ButtonCommand(2); });
    connect(BtnBeam, &QPushButton::clicked, this, [this] { ButtonCommand(3); });

    CbAcc = new QComboBox(this);
    CbAcc->setObjectName(QStringLiteral("CbAcc"));
    for (double kV : kAccItemsKV)
        CbAcc->addItem(QStringLiteral("%1KV").arg(static_cast<int>(kV)));
    // Item 4 is 30 kV, the voltage IonSource starts with, so the list and the source agree before
    // anything is chosen.
    CbAcc->setCurrentIndex(4);
    // activated comes only from the user's choice, so setCurrentIndex() in the code does not lead
    // back into SelectAcc().
    connect(CbAcc, &QComboBox::activated, this, [this](int index) { SelectAcc(index); });

    BtnGunEvac = new QPushButton(QStringLiteral("Gun Evac"), this);
    BtnGunEvac->setObjectName(QStringLiteral("BtnGunEvac"));
    BtnGunVent = new QPushButton(QStringLiteral("Gun Vent"), this);
    BtnGunVent->setObjectName(QStringLiteral("BtnGunVent"));
    // The gun buttons only pass a request to the host: type 2 here and type 1 for venting, while
    // type 0 is what the control sends to ask for the chamber state.
    connect(BtnGunEvac, &QPushButton::clicked, this, [this] {
        if (OnChamberReq)
            OnChamberReq(2, 0);
    });
    connect(BtnGunVent, &QPushButton::clicked, this, [this] {
        if (OnChamberReq)
            OnChamberReq(1, 0);
    });
    layoutPanel();
}

// Places the rows from the top down with a running y. Plain, the status row is at 8, the buttons
// at 64 and the gun buttons at 116; the title of a borrowed panel pushes them to 36, 92 and 144.
void TActiveIonCtrlX::layoutPanel()
{
    int y = 8;
    LabelTitle->setVisible(borrowed_);
    if (borrowed_) {
        LabelTitle->setGeometry(12, y, 300, 22);
        y += 28;
    }
    LabelStatus->setGeometry(12, y, 300, 30);
    LabelAcc->setGeometry(320, y, 150, 22);
    LabelEmission->setGeometry(320, y + 24, 150, 22);
    y += 56;
    BtnEmission->setGeometry(12, y, 100, 40);
    BtnHv->setGeometry(120, y, 100, 40);
    BtnBeam->setGeometry(228, y, 100, 40);
    // The list is 28 high beside buttons of 40, so an offset of 6 centres it on their row.
    CbAcc->setGeometry(340, y + 6, 100, 28);
    y += 52;
    const bool maintenance = view_ == 1;
    BtnGunEvac->setVisible(maintenance);
    BtnGunVent->setVisible(maintenance);
    BtnGunEvac->setGeometry(12, y, 100, 32);
    BtnGunVent->setGeometry(120, y, 100, 32);
}

void TActiveIonCtrlX::refreshPanel()
{
    const int code = StatusCode();
    // The order matters: offline hides any source state, and SupplyOff must be caught before
    // StatusText(), which would show it as a plain "Error".
    if (!online_)
        LabelStatus->setText(QStringLiteral("Not Connected"));
    else if (source_.error() == IonSourceError::SupplyOff)
        LabelStatus->setText(QStringLiteral("Gun Supply OFF"));
    else
        LabelStatus->setText(StatusText(code));
    LabelAcc->setText(QStringLiteral("Acc %1 kV").arg(source_.accKV(), 0, 'f', 1));
    LabelEmission->setText(QStringLiteral("Emi %1 ").arg(online_ ? source_.emissionMicroAmps() : 0.0, 0, 'f', 1)
        + MicroSign() + QLatin1Char('A'));
    // The level locks only the panel's own widgets; ButtonCommand() and SelectAcc() do not look at
    // it, so the host's own buttons work at level 0 too.
    const bool operate = online_ && userLevel_ >= 1;
    for (int id : kButtonIds) {
        const ButtonState s = buttonState(id);
        QPushButton* b = id == 0 ? BtnEmission : id == 2 ? BtnHv : BtnBeam;
        ShowState(b, s.down, s.blink, blinkPhase_, operate && s.enable);
    }
    // The list is locked while a voltage change runs and opens again on the first refresh after it
    // ends.
    CbAcc->setEnabled(operate && !source_.accChanging());
    BtnGunEvac->setEnabled(online_ && userLevel_ >= 2);
    BtnGunVent->setEnabled(online_ && userLevel_ >= 2);
}
