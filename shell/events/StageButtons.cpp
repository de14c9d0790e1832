// The stage groups of the Status page that the main window and the side
// panel both carry: "Search", "Stage Ctrl." and "Limit Ctrl.".
#include "foundation/windows/ScreenTools.h"

#include <QWidget>

#include "platform/base/Dialogs.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/FrontWindow.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/toolwin/SelectHolderTypeII.h"
#include "stage/StageControl.h"
#include "stage/StageLimit.h"
#include "stage/StageSearch.h"

namespace
{
// Makes the single button of a group box. Its size comes from the group's own size, so the group
// needs its geometry before this call: a group of 80 by 38 gives a button of 68 by 16. The group
// is the Qt parent and deletes the button.
TButton* openButton(TGroupBox* group, const char* name, const char* hint)
{
    auto* b = new TButton(QStringLiteral("Open"), group);
    b->setObjectName(QLatin1String(name));
    // A null hint, as the limit button passes, leaves the button without a tool tip.
    if (hint)
        b->setToolTip(QLatin1String(hint));
    b->setGeometry(6, 18, group->width() - 12, group->height() - 22);
    return b;
}
} // namespace

void TScreenTools::CreateStageButtons(QWidget* Page, const QRect& Bounds)
{
    // Integer division: for Bounds 246 wide from x 2 it gives 82, so the groups start at 2, 84 and
    // 166 and are 80 wide, with a gap of 2 between them.
    const int width = Bounds.width() / 3;
    const auto group = [&](const char* name, const char* caption, int index) {
        auto* g = new TGroupBox(QLatin1String(caption), Page);
        g->setObjectName(QLatin1String(name));
        g->setGeometry(Bounds.left() + index * width, Bounds.top(), width - 2, Bounds.height());
        return g;
    };
    GroupBoxStageSearch = group("GroupBoxStageSearch", "Search", 0);
    GroupBoxStageCtrl = group("GroupBoxStageCtrl", "Stage Ctrl.", 1);
    GroupBoxStageLimitCtrl = group("GroupBoxStageLimitCtrl", "Limit Ctrl.", 2);
    BtnOpenStageSearch = openButton(GroupBoxStageSearch, "BtnOpenStageSearch", "Stage Search Open (F6)");
    BtnOpenStgCtrl = openButton(GroupBoxStageCtrl, "BtnOpenStgCtrl", "Stage Controller Open (F5)");
    BtnOpenStgLimitCtrl = openButton(GroupBoxStageLimitCtrl, "BtnOpenStgLimitCtrl", nullptr);
    BtnOpenStageSearch->OnClick = [this](QObject* s) { BtnOpenStageSearchClick(s); };
    BtnOpenStgCtrl->OnClick = [this](QObject* s) { BtnOpenStgCtrlClick(s); };
    BtnOpenStgLimitCtrl->OnClick = [this](QObject* s) { BtnOpenStgLimitCtrlClick(s); };
}

void TScreenTools::BtnOpenStageSearchClick(QObject*)
{
    if (Form_Search)
        ShowInFront(Form_Search);
}

void TScreenTools::BtnOpenStgCtrlClick(QObject*)
{
    if (FormStageControl)
        ShowInFront(FormStageControl);
}

// A double click on the position group takes the same path as the "Stage Ctrl." button, so a
// change there applies to both.
void TScreenTools::GroupBoxStagePosiDblClick(QObject* Sender)
{
    BtnOpenStgCtrlClick(Sender);
}

// Asks for the holder only when both windows exist. The answer is dropped here, so nothing in this
// handler depends on what was chosen.
void TScreenTools::BtnOpenStgLimitCtrlClick(QObject*)
{
    if (!FormSelectHolderTypeII || !StageLimit)
        return;
    (void)SelectHolderFor(THolderAsker::StageLimitButton);
}
