#pragma once
// What the step files of the automatic sequence share: the recipe and point
// of the run as the auto execution window holds them, and the texts of the
// stage positions in the log.

#include <QString>

class Table;
class TField;
class TFormAutoProc;
class TScanCtrl;
class TSpeedButton;

namespace autoprocsequence
{
// The window holds an open recipe table with a current recipe.
[[nodiscard]] bool recipeReady(const TFormAutoProc* w);
// A boolean field of the current recipe.
[[nodiscard]] bool flag(const TFormAutoProc* w, const char* field);
// The recipe's matching type: 1 "One Point", 0 "Pattern" (and anything else).
[[nodiscard]] int matchingType(const TFormAutoProc* w);
// The point table holds a current point.
[[nodiscard]] bool pointReady(const TFormAutoProc* w);
// A field of an open table by a name the code spells as defined; its
// position is remembered for the next look-up.
[[nodiscard]] TField& field(Table& table, const char* name);
// Fields of the current recipe and point (0 or empty without one).
[[nodiscard]] double recipeValue(const TFormAutoProc* w, const char* field);
[[nodiscard]] QString recipeText(const TFormAutoProc* w, const char* field);
[[nodiscard]] double pointValue(const TFormAutoProc* w, const char* field);
[[nodiscard]] bool pointIsNull(const TFormAutoProc* w, const char* field);
// "(%8.3f,%8.3f,%8.3f,%8.3f,%8.3f)" of five values, each divided first.
[[nodiscard]] QString fiveValues(const double (&v)[5], double divisor);
// The common data location, where the scratch images lie.
[[nodiscard]] QString homePath();
// Index of a named condition on a scan control; 16 when it has none.
[[nodiscard]] int conditionIndex(const TScanCtrl& ctrl, const QString& name);
} // namespace autoprocsequence
