#pragma once
// The argon gun's condition record, owned by the argon source window
// (`FormArAdj->ArData`). So far what the image information reads of it: the
// acceleration voltage and the probe current kept with the conditions. The
// other set points, the ".ar" files and the emission time come with the
// argon adjustment window.

class TArData
{
public:
    // Acceleration voltage, kV (0..1).
    double Acc = 0.0;
    // Probe current kept with the conditions, pA; never sent to the gun.
    double Ip = 0.0;

    // The acceleration voltage; on real hardware the controller's set point
    // is read back first (a link error passes to the caller).
    [[nodiscard]] double GetAcc();
    // Stores the voltage, limited to 0..1 kV, and sends it to the controller
    // when there is a link.
    void SetAcc(double value);
};
