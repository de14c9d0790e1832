/*
 * Helpers for building adjustment dialogs: slider scaling, captioned labels and buttons at fixed
 * places, a ready-made set of wobbler buttons, and the setup of file dialogs for optics data. The
 * wobbler buttons are created in one call and can then be copied into a form's own pointers or
 * asked for the chosen amplitude and speed.
 */
#include "columns/fib/AdjustControls.h"

#include <algorithm>
#include <cmath>

#include <QDir>

#include "foundation/controls/KyrBtn.h"
#include "platform/base/Paths.h"
#include "platform/vcl/FileDialogs.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/StdCtrls.h"

// Rounds down, also below zero: with Offset 0, Range 100 and Span 10, the value 2.57 gives 25 and
// -0.05 gives -1.
int TFibSliderScale::PositionOf(double value) const
{
    const double p = std::floor((value - Offset) * Range / Span);
    // Far outside any slider (or no number at all); the slider limits it to
    // its range anyway.
    if (std::isnan(p))
        return 0;
    // Limited before the cast, because converting a double that doesn't fit into an int is
    // undefined. NaN had to be caught earlier, as clamp would let it through.
    return static_cast<int>(std::clamp(p, -1.0e9, 1.0e9));
}

namespace adjustcontrols
{

TLabel* Label(QWidget* parent, const char* name, const QString& text, int x, int y)
{
    auto* l = new TLabel(text, parent);
    if (name)
        l->setObjectName(QLatin1String(name));
    l->move(x, y);
    return l;
}

TKyrBtn* KyrButton(QWidget* parent, const char* name, const QString& text, QRect r)
{
    auto* b = new TKyrBtn(parent);
    b->setObjectName(QLatin1String(name));
    b->setCaption(text);
    b->setGeometry(r);
    return b;
}

TSpeedButton* SpeedButton(QWidget* parent, const char* name, const QString& text, QRect r, int group)
{
    auto* b = new TSpeedButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setGeometry(r);
    b->setGroupIndex(group);
    return b;
}

// The two group numbers should differ, so that a choice in one row leaves the other alone.
WobblerButtons MakeWobblerButtons(QWidget* parent, int x, int y, int ampGroup, int speedGroup,
    const std::function<void(QObject*)>& onClick)
{
    WobblerButtons w;
    Label(parent, nullptr, QStringLiteral("Amp"), x, y);
    for (int i = 0; i < 5; ++i) {
        const QByteArray name = "WobAmp" + QByteArray::number(i + 1);
        w.Amp[i] = SpeedButton(parent, name.constData(), QString::number(i + 1), QRect(x + 34 * i, y + 18, 32, 24),
            ampGroup);
    }
    w.Amp[2]->setDown(true);
    Label(parent, nullptr, QStringLiteral("Speed"), x, y + 50);
    w.SpeedL = SpeedButton(parent, "WobSpdL", QStringLiteral("L"), QRect(x, y + 68, 32, 24), speedGroup);
    w.SpeedM = SpeedButton(parent, "WobSpdM", QStringLiteral("M"), QRect(x + 34, y + 68, 32, 24), speedGroup);
    w.SpeedH = SpeedButton(parent, "WobSpdH", QStringLiteral("H"), QRect(x + 68, y + 68, 32, 24), speedGroup);
    w.SpeedM->setDown(true);
    // Handlers are attached after the defaults are pressed, so building the set can't call
    // onClick.
    for (TSpeedButton* b : w.Amp)
        b->OnClick = onClick;
    for (TSpeedButton* b : { w.SpeedL, w.SpeedM, w.SpeedH })
        b->OnClick = onClick;
    return w;
}

// Each of the five entries in amp must point to a valid pointer variable; none is checked.
void WobblerButtons::Export(
    const std::array<TSpeedButton**, 5>& amp, TSpeedButton*& l, TSpeedButton*& m, TSpeedButton*& h) const
{
    for (int i = 0; i < 5; ++i)
        *amp[i] = Amp[i];
    l = SpeedL;
    m = SpeedM;
    h = SpeedH;
}

// Returns the index and not the caption: button "3" gives 2, which is also the answer when no
// button is down.
int WobblerButtons::Amplitude() const
{
    for (int i = 0; i < 5; ++i)
        if (Amp[i]->Down())
            return i;
    return 2;
}

int WobblerButtons::Speed() const
{
    if (SpeedL->Down())
        return 0;
    if (SpeedM->Down())
        return 1;
    if (SpeedH->Down())
        return 2;
    return 1;
}

void PrepareOpticsDialog(TFileDialogBase& dialog, const QString& word, const QString& folder)
{
    QDir().mkpath(ResolvePath(folder));
    dialog.Title = word + QStringLiteral(" OPtics Data Files");
    dialog.DefaultExt = word.toLower();
    dialog.Filter = QStringLiteral("%1 OPtics Data Files |*.%2").arg(word, word.toLower());
    dialog.InitialDir = ResolvePath(folder);
}

// Compares cleaned-up paths as text, so "a/../b" matches "b", and names that differ just in case
// count as the same file.
bool IsLastFile(const QString& name, const QString& last)
{
    return QDir::cleanPath(ResolvePath(name)).compare(QDir::cleanPath(ResolvePath(last)), Qt::CaseInsensitive) == 0;
}

void ReportFailure(const std::exception& e)
{
    HandleException(e);
}

} // namespace adjustcontrols
