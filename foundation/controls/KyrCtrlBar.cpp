/*
 * Keeps a value as the positions of two track bars and converts between the two. ReadValue
 * computes the value from the positions and the limits, and SetValue does the reverse; no separate
 * copy of the value is stored. A bar change goes through FCtrlBar1Change, which refreshes the
 * display and then calls the handler. TKyrCtrlBar is the outer panel that forwards its properties
 * to the form and moves the labels and bars when a name changes.
 */
#include "foundation/controls/KyrCtrlBar.h"

#include <algorithm>
#include <cmath>

#include "platform/base/SysUtils.h"
#include "platform/vcl/Font.h"
#include "platform/vcl/StdCtrls.h"

namespace {

// The literals 10, 50 and 500 in ReadValue and SetValue follow from this count and must change
// with it: 50 coarse steps of 10 fine steps make 500.
constexpr int kBarSteps = 50;

TLabel* makeLabel(QWidget* parent, const char* name, int x, int y)
{
    auto* l = new TLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->move(x, y);
    return l;
}

TTrackBar* makeBar(QWidget* parent, const char* name, int y, int frequency)
{
    auto* b = new TTrackBar(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setMin(0);
    b->setMax(kBarSteps);
    b->setFrequency(frequency);
    b->setPageStep(frequency);
    b->setGeometry(80, y, 260, 28);
    return b;
}

}  // namespace

TKyrCtrlBarForm::TKyrCtrlBarForm(QWidget* parent) : TCompoundForm(parent)
{
    setObjectName(QStringLiteral("KyrCtrlBarForm"));
    resize(360, 100);
    FCtrlName = makeLabel(this, "FCtrlName", 8, 8);
    FBar1Name = makeLabel(this, "FBar1Name", 8, 42);
    FBar2Name = makeLabel(this, "FBar2Name", 8, 72);
    FValueAreaInput = new TEdit(this);
    FValueAreaInput->setObjectName(QStringLiteral("FValueAreaInput"));
    FValueAreaInput->setReadOnly(true);
    FValueAreaInput->setGeometry(80, 4, 90, 22);
    FValueAreaInput->hide();
    FCtrlBar1 = makeBar(this, "FCtrlBar1", 36, 5);
    FCtrlBar2 = makeBar(this, "FCtrlBar2", 66, 1);
    FUnitName = makeLabel(this, "FUnitName", 174, 8);
    FValueArea = makeLabel(this, "FValueArea", 80, 4);
    FValueArea->setAutoSize(false);
    FValueArea->resize(90, 22);
    FValueArea->setColor(clWhite);
    FValueArea->setLayout(TTextLayout::tlCenter);
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    // A font that reports no positive point size falls back to 9.
    SetFontSize(mono, FontSize(font()) > 0 ? FontSize(font()) : 9);
    FValueArea->setFont(mono);
    FValueArea->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FCtrlBar1->OnChange = [this](QObject* s) { FCtrlBar1Change(s); };
    FCtrlBar2->OnChange = [this](QObject* s) { FCtrlBar1Change(s); };
    ShowValue();
}

double TKyrCtrlBarForm::ReadValue() const
{
    // With limits 0 and 100, coarse 37 and fine 5 give 375 * 100 / 500 = 75. Both bars at 50 would
    // give 110, which the limit below brings back to 100.
    const double r = DMax - DMin;
    const double v = (FCtrlBar1->Position() * 10 + FCtrlBar2->Position()) * r / 500 + DMin;
    return std::min(v, DMax);
}

void TKyrCtrlBarForm::SetValue(double v)
{
    if (v < DMin || v > DMax)
        return;
    const double r = DMax - DMin;
    // An empty range would divide by zero further down, so both bars go to 0.
    if (!(r > 0)) {
        FCtrlBar2->setPosition(0);
        FCtrlBar1->setPosition(0);
        ShowValue();
        return;
    }
    // isHidden tells whether the bar was explicitly hidden; isVisible would also be false while
    // the window has not been shown yet.
    const bool fineShown = !FCtrlBar2->isHidden();
    // The fine bar is first centred so that it keeps travel both ways, then the coarse bar takes
    // the nearest step and the fine bar the remainder. For 37.2 in 0 to 100: rest is 37.2 - 5 =
    // 32.2, coarse becomes 16 (worth 32), and fine becomes 500 * 5.2 / 100 = 26, which reads back
    // as 37.2.
    FCtrlBar2->setPosition(fineShown ? 25 : 0);
    const double rest = v - FCtrlBar2->Position() * r / 500 - DMin;
    // Close to DMin the centred fine bar alone exceeds the value: 2 in 0 to 100 gives a rest of
    // -3, so coarse is 0 and fine becomes 10.
    FCtrlBar1->setPosition(rest < 0 ? 0 : static_cast<int>(Round(kBarSteps * rest / r)));
    const int64_t fine = Round(500 * (v - DMin - FCtrlBar1->Position() * r / 50) / r);
    FCtrlBar2->setPosition(static_cast<int>(std::clamp<int64_t>(fine, 0, kBarSteps)));
    ShowValue();
}

void TKyrCtrlBarForm::ShowValue()
{
    const double v = ReadValue();
    // The sign is changed for display only; ReadValue and the handler keep the unsigned reading.
    // Zero is left alone so that it does not become negative zero.
    const double shown = ShowMinus && v != 0 ? -v : v;
    FValueArea->setCaption(Format(QStringLiteral("%9.3f"), {shown}) + QLatin1Char(' '));
}

void TKyrCtrlBarForm::FCtrlBar1Change(QObject*)
{
    ShowValue();
    if (ValueChangeSet && OnValueChange)
        OnValueChange(ReadValue());
}

void TKyrCtrlBarForm::PlaceValueArea()
{
    // Uses the name label's current width, so it has to run after the caption is set.
    FValueArea->move(FCtrlName->x() + FCtrlName->width() + 16, FValueArea->y());
    FValueAreaInput->move(FValueArea->pos());
    FUnitName->move(FValueArea->x() + FValueArea->width() + 4, FUnitName->y());
}

void TKyrCtrlBarForm::PlaceBars()
{
    // Both bars start 8 pixels past the wider of the two names, which keeps them aligned.
    const int right = std::max(FBar1Name->x() + FBar1Name->width(), FBar2Name->x() + FBar2Name->width());
    FCtrlBar1->move(right + 8, FCtrlBar1->y());
    FCtrlBar2->move(right + 8, FCtrlBar2->y());
}

TKyrCtrlBar::TKyrCtrlBar(QWidget* parent) : TCompoundPanel(parent), form_(new TKyrCtrlBarForm)
{
    SetForm(form_);
    setBevelOuter(TPanelBevel::bvNone);
}

QString TKyrCtrlBar::CtrlName() const
{
    return form_->FCtrlName->Caption();
}

void TKyrCtrlBar::setCtrlName(const QString& name)
{
    form_->FCtrlName->setCaption(name);
    form_->PlaceValueArea();
}

QString TKyrCtrlBar::UintName() const
{
    return form_->FUnitName->Caption();
}

void TKyrCtrlBar::setUintName(const QString& name)
{
    form_->FUnitName->setCaption(name);
}

QString TKyrCtrlBar::Bar1Name() const
{
    return form_->FBar1Name->Caption();
}

void TKyrCtrlBar::setBar1Name(const QString& name)
{
    form_->FBar1Name->setCaption(name);
    form_->PlaceBars();
}

QString TKyrCtrlBar::Bar2Name() const
{
    return form_->FBar2Name->Caption();
}

void TKyrCtrlBar::setBar2Name(const QString& name)
{
    form_->FBar2Name->setCaption(name);
    form_->PlaceBars();
}

void TKyrCtrlBar::setDMin(double v)
{
    // The negated test also refuses NaN. Both limits start at 0, so a range such as 20 to 100
    // needs setDMax first.
    if (!(v < form_->DMax))
        return;
    // The value must be read before the limit moves, because the bars hold only positions: at 50
    // in 0 to 100 they would read 60 once DMin is 20.
    const double value = form_->ReadValue();
    form_->DMin = v;
    form_->SetValue(value);
    // SetValue returns without a refresh when the old value is outside the new range. The bars
    // then stay put and stand for another value: 50 in 0 to 100 shows as 80 after DMin becomes 60.
    form_->ShowValue();
}

void TKyrCtrlBar::setDMax(double v)
{
    if (!(v > form_->DMin))
        return;
    const double value = form_->ReadValue();
    form_->DMax = v;
    form_->SetValue(value);
    form_->ShowValue();
}

bool TKyrCtrlBar::Bar2Disabled() const
{
    return form_->FCtrlBar2->isHidden();
}

void TKyrCtrlBar::setBar2Disabled(bool disabled)
{
    form_->FCtrlBar2->setVisible(!disabled);
    form_->FBar2Name->setVisible(!disabled);
    // ReadValue adds the fine position even while the bar is hidden, so it is zeroed here.
    if (disabled)
        form_->FCtrlBar2->setPosition(0);
}

void TKyrCtrlBar::setShowMinus(bool on)
{
    form_->ShowMinus = on;
    form_->ShowValue();
}

void TKyrCtrlBar::SetOnValueChange(std::function<void(double)> handler)
{
    form_->OnValueChange = std::move(handler);
    // An empty function still switches notification off, since FCtrlBar1Change tests the function
    // as well as this flag.
    form_->ValueChangeSet = true;
}
