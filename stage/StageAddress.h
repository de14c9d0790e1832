#pragma once
// The grammar of typed stage addresses, shared by every window that takes
// one: a plain number is absolute, a leading sign makes it relative, and a
// doubled sign is absolute with the second sign ("--1" is the position -1).
// Values are in thousandths (micrometres, millidegrees).

#include <QString>

class TComboBox;

// Parses Text; on success gives the display form ("12.500", "+1.000",
// "-1.000", "--1.000"), the value × 1000 and whether it is absolute. The
// number goes through the checked conversion: a text that begins as an
// address but whose number does not convert, or is not finite in thousandths
// ("1e38", "1x"), fails with the conversion error's message in
// *ConversionError (left empty for any other failure).
[[nodiscard]] bool ParseStageAddressText(const QString& Text, QString& Display, float& Value, bool& IsAbsolute,
                                         QString* ConversionError = nullptr);

// An address box keeps its history in items 0–4 and presets in items 5–9:
// a text already in the history moves to the top, a new one is inserted
// there and the oldest history item goes; presets never move.
void UpdateAddressHistory(TComboBox* box, const QString& display);

// Fills the box with empty items up to ten.
void FillAddressItems(TComboBox* box);

// Empties the box; while empty it shows the address pattern "____.___" as a
// hint, which typing replaces (a pattern held as text would stay in front of
// what the operator types).
void ClearAddressBox(TComboBox* box);
