#pragma once
// The lamps and labels of the two Status pages (the main window's for
// screen 1, the side panel's for screen 0): one set of rules for both.

class QColor;
class TKYRStatusLabel;
class TLabel;

namespace statuslamps
{
// Caption, lamp and hint of the ion-source lamp for an ion status code.
void ShowIonStatus(TKYRStatusLabel* Lamp, int Code);
// The start-up window's ion-column control's status code; false without it.
[[nodiscard]] bool ReadIonStatus(int& Code);
// " GOOD" while the vacuum is ready, else the chamber's state in yellow.
void ShowVacuum(TKYRStatusLabel* Lamp);
// The holder in the main chamber (Top) or in the sub-chamber (Sub); a code
// other than 0 to 4 or a failed read leaves both as they are.
void ShowHolder(TKYRStatusLabel* Top, TKYRStatusLabel* Sub);
// Each axis in mm or degrees, green while it moves, else Still; a label
// is written only where its text or colour changed.
void ShowStagePositions(TLabel* const (&Labels)[5], const QColor& Still);
} // namespace statuslamps
