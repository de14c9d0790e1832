/*
 * Creates the SEM condition buttons on their hosts, finds them again and decides which of them
 * show. No pointers are kept: SemButtonName builds the object name both when a button is made and
 * when it is looked up, so the two sides agree only through that method. The buttons start hidden,
 * and SetSEMButtonCount later shows those of the set that the option "ASEM" selects.
 * EnableSemConditionControls sends the stored count through the same path again.
 */
#include "screens/semcond/SemButtons.h"

#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "foundation/windows/SideStrip.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/semcond/SemColumns.h"

namespace
{
constexpr int kSemGroup = 20;
constexpr int kSemGroupA = 21;
constexpr int kButtonWidth = 56;
constexpr int kButtonHeight = 24;

void createSet(QWidget* parent, bool aType)
{
    if (!parent)
        return;
    for (int i = 1; i <= kSemButtons; ++i) {
        auto* b = new TKyrBtn(parent);
        b->setObjectName(SemButtonName(i, aType));
        // The A-type column's sixth condition is the one set by hand.
        const QString last = aType ? QStringLiteral("Manual") : QStringLiteral("Extra");
        b->setCaption(i == kSemButtons ? last : QStringLiteral("SEM%1").arg(i));
        b->setGroupIndex(aType ? kSemGroupA : kSemGroup);
        // Three buttons to a row, 60 pixels apart across and 28 down: button 5 lands in column 1
        // of row 1, at x 68, y 44.
        b->setGeometry(
            8 + (i - 1) % 3 * (kButtonWidth + 4), 16 + (i - 1) / 3 * (kButtonHeight + 4), kButtonWidth, kButtonHeight);
        b->setVisible(false);
    }
}

bool aTypeButtons()
{
    return semcolumns::OptionInstalled(QStringLiteral("ASEM"));
}

void showButtons(QWidget* window, int count, bool aType)
{
    if (!window)
        return;
    for (int i = 1; i <= kSemButtons; ++i) {
        if (TKyrBtn* b = SemButton(window, i, aType))
            b->setVisible(true);
    }
    // Only buttons 2 to 5 can be hidden again, so 1 and 6 stay visible whatever the count is; a
    // count of 3 hides 5 and 4.
    for (int i = 5; i >= 2; --i) {
        if (count < i) {
            if (TKyrBtn* b = SemButton(window, i, aType))
                b->setVisible(false);
        }
    }
}
} // namespace

void CreateSemConditionButtons(QWidget* normalParent, QWidget* aTypeParent)
{
    createSet(normalParent, false);
    createSet(aTypeParent, true);
}

QString SemButtonName(int number, bool aType)
{
    return QStringLiteral("KyrBtnSem%1%2").arg(number).arg(aType ? QStringLiteral("A") : QString());
}

TKyrBtn* SemButton(QWidget* window, int number, bool aType)
{
    // findChild searches nested children too, so the buttons may sit on a panel inside the window.
    // The result is null for a window without the set, and callers must test it.
    return window ? window->findChild<TKyrBtn*>(SemButtonName(number, aType)) : nullptr;
}

void TBeamCtrl::SetSEMButtonCount(int32_t count)
{
    SemButtonCount = count;
    const bool aType = aTypeButtons();
    showButtons(MainStripWindow(), count, aType);
    showButtons(SideStripWindow(), count, aType);
    showButtons(maintewindow::SemConditionButtonHost(), count, aType);
}

void EnableSemConditionControls()
{
    const bool aType = aTypeButtons();
    for (QWidget* window : { MainStripWindow(), SideStripWindow() }) {
        for (int i = 1; i <= kSemButtons; ++i) {
            if (TKyrBtn* b = SemButton(window, i, aType))
                b->setEnabled(true);
        }
    }
    if (ScreenManager && ScreenManager->BeamCtrl)
        ScreenManager->BeamCtrl->SetSEMButtonCount(ScreenManager->BeamCtrl->SemButtonCount);
}
