/*
 * Lets the operator view and edit two stored targets as percentages, while the screen manager
 * holds them as 0..255. Showing the window reads the targets into the boxes and the Kept fields;
 * Apply converts the boxes back, stores them and renews the Kept fields. OK is Apply followed by
 * hiding, and Cancel writes the Kept values back before hiding. The EB half takes part just while
 * the "Monitoring SEM" option is set.
 */
#include "foundation/config/InstalledOptions.h"
#include "shell/toolwin/ACBTaget.h"

#include <algorithm>
#include <cmath>

#include <QKeyEvent>

#include "foundation/config/Option.h"
#include "foundation/controls/RZNEdit.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/manager/ScreenManager.h"

TFormACBTaget* FormACBTaget = nullptr;

namespace
{
constexpr int kFib = 0;
constexpr int kEb = 1;
} // namespace

TFormACBTaget::TFormACBTaget(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormACBTaget"));
    setWindowTitle(QStringLiteral("ACB Target"));
    setStayOnTop(true);
    setFixedSize(323, 124);
    Label_FIB = new TLabel(this);
    Label_FIB->setObjectName(QStringLiteral("Label_FIB"));
    Label_FIB->setCaption(QStringLiteral("FIB Target Value (%)"));
    Label_FIB->move(12, 16);
    Label_EB = new TLabel(this);
    Label_EB->setObjectName(QStringLiteral("Label_EB"));
    Label_EB->setCaption(QStringLiteral("EB Target Value (%)"));
    Label_EB->move(12, 48);
    AcbTargetFIB = new TRealEdit(this);
    AcbTargetFIB->setObjectName(QStringLiteral("AcbTargetFIB"));
    AcbTargetEB = new TRealEdit(this);
    AcbTargetEB->setObjectName(QStringLiteral("AcbTargetEB"));
    int y = 12;
    for (TRealEdit* e : { AcbTargetFIB, AcbTargetEB }) {
        e->setFormatString(QStringLiteral("%4.1f"));
        e->setGeometry(180, y, 80, 24);
        e->installEventFilter(this);
        y += 32;
    }
    BtnOK = new TButton(QStringLiteral("OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnApply = new TButton(QStringLiteral("Apply"), this);
    BtnApply->setObjectName(QStringLiteral("BtnApply"));
    BtnCancel = new TButton(QStringLiteral("Cancel"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    int x = 40;
    for (TButton* b : { BtnOK, BtnApply, BtnCancel }) {
        b->setGeometry(x, 88, 75, 26);
        x += 85;
    }
    connect(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(BtnOK); });
    connect(BtnApply, &QPushButton::clicked, this, [this] { BtnApplyClick(BtnApply); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(BtnCancel); });
}

double TFormACBTaget::TargetToPercent(int32_t target)
{
    return target * 100.0 / 255.0;
}

// Rounds to the nearest count and clamps: 50 % gives 127.5, stored as 128, which shows as 50.2 and
// converts back to 128. One decimal is enough for this round trip, since an error of 0.05 % is
// about 0.13 of a count. Entries below 0 or above 100 % end at 0 or 255.
int32_t TFormACBTaget::PercentToTarget(double percent)
{
    const double t = std::floor(percent * 255.0 / 100.0 + 0.5);
    return static_cast<int32_t>(std::clamp(t, 0.0, 255.0));
}

bool TFormACBTaget::monitoringSem()
{
    return MainHasOption("Monitoring SEM");
}

void TFormACBTaget::ShowAndFocus()
{
    Show();
    if (isVisible())
        AcbTargetFIB->setFocus();
}

void TFormACBTaget::FormShow(QObject*)
{
    if (!ScreenManager)
        return;
    // The raw count is kept, not the percentage, so Cancel can write it back without a conversion.
    KeptFib = ScreenManager->GetStoredAcbTarget(kFib);
    AcbTargetFIB->setValue(TargetToPercent(KeptFib));
    const bool sem = monitoringSem();
    AcbTargetEB->setEnabled(sem);
    if (sem) {
        KeptEb = ScreenManager->GetStoredAcbTarget(kEb);
        AcbTargetEB->setValue(TargetToPercent(KeptEb));
    } else {
        AcbTargetEB->clear();
    }
}

// Without "Monitoring SEM" the EB box stays empty and disabled; its 0 % is
// no choice of the operator, so the EB target is left as it is.
void TFormACBTaget::BtnApplyClick(QObject*)
{
    if (!ScreenManager)
        return;
    // Kept fields move along with the stored targets, so a Cancel after Apply returns to the
    // applied values, not to those at the show.
    KeptFib = PercentToTarget(AcbTargetFIB->Value());
    ScreenManager->SetStoredAcbTarget(kFib, KeptFib);
    if (monitoringSem()) {
        KeptEb = PercentToTarget(AcbTargetEB->Value());
        ScreenManager->SetStoredAcbTarget(kEb, KeptEb);
    }
}

void TFormACBTaget::BtnOKClick(QObject* Sender)
{
    BtnApplyClick(Sender);
    Hide();
}

// Edits still in the boxes are dropped, because the Kept values are written and the boxes are not
// read.
void TFormACBTaget::BtnCancelClick(QObject*)
{
    if (ScreenManager) {
        ScreenManager->SetStoredAcbTarget(kFib, KeptFib);
        if (monitoringSem())
            ScreenManager->SetStoredAcbTarget(kEb, KeptEb);
    }
    Hide();
}

bool TFormACBTaget::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == AcbTargetFIB || watched == AcbTargetEB) && event->type() == QEvent::KeyRelease) {
        const auto* ke = static_cast<QKeyEvent*>(event);
        const int key = ke->key();
        // Enter moves on to the next control. The event still goes to the base class afterwards,
        // so the box's own key handling is not cut off.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || ke->text() == QStringLiteral("\n"))
            focusNextChild();
    }
    return TForm::eventFilter(watched, event);
}
