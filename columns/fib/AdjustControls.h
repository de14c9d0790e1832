#pragma once
// What the ion column's adjust windows build their panels from: captions and
// value labels, operator and speed buttons, the wobbler's amplitude and speed
// buttons with the values they stand for, and the way a handler's link work
// reports a failure.

#include <array>
#include <exception>
#include <functional>

#include <QRect>
#include <QString>

class QObject;
class QWidget;
class TFileDialogBase;
class TKyrBtn;
class TLabel;
class TSpeedButton;

// A slider's linear scale: value = position x Span / Range + Offset; the
// position set from a value is the floor of (value - Offset) x Range / Span.
struct TFibSliderScale {
    double Span = 4096;
    double Range = 4096;
    double Offset = 0;
    [[nodiscard]] double ValueOf(int position) const { return position * Span / Range + Offset; }
    [[nodiscard]] int PositionOf(double value) const;
};

namespace adjustcontrols
{

// A label at (x, y); a name makes it one the window reads or writes.
TLabel* Label(QWidget* parent, const char* name, const QString& text, int x, int y);
TKyrBtn* KyrButton(QWidget* parent, const char* name, const QString& text, QRect r);
TSpeedButton* SpeedButton(QWidget* parent, const char* name, const QString& text, QRect r, int group);

// The wobbler's buttons "1" to "5" (amplitude, "3" down) in one group and
// "L", "M", "H" (speed, "M" down) in another, from (x, y).
struct WobblerButtons {
    std::array<TSpeedButton*, 5> Amp {};
    TSpeedButton* SpeedL = nullptr;
    TSpeedButton* SpeedM = nullptr;
    TSpeedButton* SpeedH = nullptr;
    // 0 to 4 for the amplitude button down, 2 when none is.
    [[nodiscard]] int Amplitude() const;
    // 0, 1, 2 for "L", "M", "H", 1 when none is down.
    [[nodiscard]] int Speed() const;
    // Hands the buttons to the window's members of their names.
    void Export(const std::array<TSpeedButton**, 5>& amp, TSpeedButton*& l, TSpeedButton*& m, TSpeedButton*& h) const;
};
// Every button runs onClick.
WobblerButtons MakeWobblerButtons(QWidget* parent, int x, int y, int ampGroup, int speedGroup,
    const std::function<void(QObject*)>& onClick);

// An optics-file dialog of a column: the title "<WORD> OPtics Data Files",
// its filter and extension (the word in lower case) and the column's folder,
// created when missing, as the initial folder.
void PrepareOpticsDialog(TFileDialogBase& dialog, const QString& word, const QString& folder);
// Whether a file name names the column's reserved "Last" file, however its
// path is spelled: Save asks for a name instead of writing it.
[[nodiscard]] bool IsLastFile(const QString& name, const QString& last);

// Runs a handler's link work; a failure is shown as the platform shows
// an exception that leaves a handler.
void ReportFailure(const std::exception& e);
template <class Work> void Guarded(Work work)
{
    try {
        work();
    } catch (const std::exception& e) {
        ReportFailure(e);
    }
}

} // namespace adjustcontrols
