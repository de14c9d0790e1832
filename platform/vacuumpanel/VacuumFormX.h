#pragma once
// The vacuum panel: the vacuum plant of the instrument drawn as it stands
// (main chamber, sub-chamber and its gate valve, ion-gun chamber and its
// valve, sample holder and transfer arm) with the evacuate and vent commands
// of the chambers. It follows the simulated instrument's vacuum plant and
// sends its commands through the vacuum server. The machine type chooses
// whether the sub-chamber and the cassette transfer are shown.

#include <memory>

#include <QWidget>

class ISockVacuum;
class QLabel;
class QPushButton;
class TTimer;

class TVacuumFormX : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPollMs = 500;

    explicit TVacuumFormX(QWidget* parent = nullptr);
    ~TVacuumFormX() override;

    // The machine has a sub-chamber (its state, gate valve and commands show).
    bool UseSubChamber = true;
    // The machine transfers by cassette arm (the arm's position shows).
    bool UseCassette = true;

    // Reaches the vacuum server and starts following the plant.
    void StartControl();
    [[nodiscard]] bool Started() const { return started_; }

    // Reads the plant and redraws; the poll timer's handler.
    void TimerPollTimer();

    // The text shown for a chamber state word and for a valve word.
    [[nodiscard]] static QString ChamberText(int state);
    [[nodiscard]] static QString ValveText(int state);

    QLabel* LabelMain;
    QLabel* LabelSub;
    QLabel* LabelIon;
    QLabel* LabelSubValve;
    QLabel* LabelIonValve;
    QLabel* LabelHolder;
    QLabel* LabelArm;
    QPushButton* BtnMainEvac;
    QPushButton* BtnMainVent;
    QPushButton* BtnSubEvac;
    QPushButton* BtnSubVent;
    TTimer* TimerPoll;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void send(const char* command);
    void arrange();
    std::shared_ptr<ISockVacuum> vacuum_;
    bool started_ = false;
    int main_ = 0;
    int sub_ = 0;
    int ion_ = 0;
    int subValve_ = 0;
    int ionValve_ = 0;
};
