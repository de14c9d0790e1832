#pragma once
// The optics columns of the aperture tables beside probe current, beam size,
// shift, drive address and signal levels: the lens values stored for an
// aperture and the two ion-beam alignments.

#include <QStringList>

// "C.L.", "O.L.C", "O.L.F", "O.L.S.F", "StigmaX", "StigmaY", then
// "Align1-ShiftX" .. "Align1-TiltY" and "Align2-ShiftX" .. "Align2-TiltY".
[[nodiscard]] const QStringList& ApOpticsFieldNames();
// The eight alignment columns in the order of TMainteForm::GetApAlignValues.
[[nodiscard]] const QStringList& ApAlignFieldNames();
