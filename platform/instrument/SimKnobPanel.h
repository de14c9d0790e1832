#pragma once
// The knob panel: the simulated instrument's operation-panel dials on the
// screen. Each dial turns what the hardware dial box would turn (focus
// coarse and fine, stigmator X and Y, magnification, brightness, contrast,
// beam shift X and Y) on the beam the scan and signal chain serves, which
// the program's dial selector chooses. The program sees a turn as it sees
// the hardware's: through the instrument's read-backs and its events.
// It belongs to the simulator, not to the program's windows.

#include <QWidget>

class QDial;
class QLabel;

class SimKnobPanel : public QWidget
{
    Q_OBJECT
public:
    explicit SimKnobPanel(QWidget* parent = nullptr);

    // True when the hardware servers are the simulated instrument's: only
    // then is there a panel to turn.
    [[nodiscard]] static bool Available();
    // The one panel, made on first use as a window of `owner`, shown and
    // raised beside it.
    static SimKnobPanel* ShowBeside(QWidget* owner);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void turned(int dial, QDial* knob, int value);
    void showBeam();

    QLabel* beam_ = nullptr;
};
