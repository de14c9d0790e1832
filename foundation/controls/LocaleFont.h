#pragma once
// Fonts that follow the system locale: on a Japanese system, text that the
// operator types or reads in his own language is shown in the Japanese
// proportional Gothic face.

class QFont;

// Sets the font to the Japanese proportional Gothic face when the system
// locale's language is Japanese; leaves it unchanged otherwise.
void SetLocaleFont(QFont& font);
