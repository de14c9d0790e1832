#pragma once
// The argon ion source window. So far what the image screens and the main
// window need of it: the column angle the drag lines correct with, the
// magnification box that follows the ion channel's step while a screen shows
// the argon beam, the beam on/off switch with the source's running time, and
// the Ar-mode and scan-start buttons the main window reads and presses. The
// supplies' power sequence and the gun's set-point pages come with the column
// adjustment windows.

#include <cstdint>
#include <memory>

#include "columns/ar/ArData.h"

#include "platform/vcl/Forms.h"

class TComboBox;
class TKyrBtn;
class TLabel;

class TFormArAdj : public TForm
{
    Q_OBJECT
public:
    explicit TFormArAdj(QWidget* parent = nullptr);

    // Degrees between the argon column and the electron-beam axis; the drag
    // lines and the argon beam-to-image conversion tilt-correct with it.
    double ColumnAngle = 0.0;
    // Discharge set-point written when the beam goes on, as the link takes
    // it: the supply is negative, so 0 down to -1.
    double DischargeValue = -0.5;
    // The gun's condition record (acceleration and probe current so far).
    std::unique_ptr<TArData> ArData = std::make_unique<TArData>();

    TComboBox* CbBox_ArMag;
    TKyrBtn* KyrBtn_ArMode;
    TKyrBtn* KyrBtn_ScanStart;
    TLabel* Label_SourceTime;

    // Shows the magnification step and scales the argon scan to its field:
    // both deflection gains at full scale for the widest field, in
    // proportion below it. An index outside the table is bounded.
    void SetMagIndex(int32_t index);
    [[nodiscard]] int32_t MagIndex() const { return magIndex_; }

    // Scan bit of the argon port, discharge set-point and the source-time
    // count. Switching on twice or off twice changes nothing the second time.
    void ArBeamOn();
    void ArBeamOff();
    [[nodiscard]] bool ArBeamIsOn() const { return beamOn_; }
    // Seconds the beam has been on in this run, the current period included.
    [[nodiscard]] double SourceTimeSeconds() const;

    // Down: beam on; up: beam off. The main window's eye button presses it
    // with itself as sender.
    void KyrBtn_ScanStartClick(QObject* Sender);

    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateSourceTime();
    int32_t magIndex_ = 0;
    bool beamOn_ = false;
    double sourceSeconds_ = 0.0;
    int64_t onSinceMs_ = 0;
};

extern TFormArAdj* FormArAdj;
