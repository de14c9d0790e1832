#pragma once
// The SEM condition buttons: "KyrBtnSem1".."KyrBtnSem6" for the J-type and
// monitoring SEM, "KyrBtnSem1A".."KyrBtnSem6A" for the A-type column, carried
// by the main window, the side panel and the maintenance window. Button 6 is
// "Extra" in the first set and "Manual" in the A-type set.

#include <QString>

class QWidget;
class TKyrBtn;

inline constexpr int kSemButtons = 6;

// Creates both sets of six buttons, hidden, one group each.
void CreateSemConditionButtons(QWidget* normalParent, QWidget* aTypeParent);
// Button 1..6 of a window's set (the A-type set with the option "ASEM").
[[nodiscard]] QString SemButtonName(int number, bool aType);
[[nodiscard]] TKyrBtn* SemButton(QWidget* window, int number, bool aType);
// Re-enables the SEM condition buttons of the main window and the side panel
// and shows the wanted number again, once a SEM condition change has ended.
void EnableSemConditionControls();
