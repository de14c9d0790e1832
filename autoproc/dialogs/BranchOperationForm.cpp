/*
 * Asks whether a command is meant for a single recipe or a recipe group. A click on a radio button
 * writes TargetOperation at once, while OK and Cancel only set the modal result. A caller
 * therefore checks the modal result first and reads TargetOperation after mrOk.
 */
#include "autoproc/dialogs/BranchOperationForm.h"

#include "platform/base/Dialogs.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"

TFormBranchOperation* FormBranchOperation = nullptr;

TFormBranchOperation::TFormBranchOperation(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormBranchOperation"));
    setWindowTitle(QStringLiteral("Select Target Operation"));
    setStayOnTop(true);
    setNoBorderIcons();
    Position = TPosition::poScreenCenter;
    GroupBoxTarget = new TGroupBox(this);
    GroupBoxTarget->setObjectName(QStringLiteral("GroupBoxTarget"));
    GroupBoxTarget->setTitle(QStringLiteral("Please Select Target Operation."));
    GroupBoxTarget->setGeometry(8, 8, 330, 100);
    // Both radio buttons have the group box as parent, which makes them exclude each other.
    RadioButtonRecipe = new TRadioButton(QStringLiteral("Recipe"), GroupBoxTarget);
    RadioButtonRecipe->setObjectName(QStringLiteral("RadioButtonRecipe"));
    RadioButtonRecipe->setGeometry(24, 28, 200, 24);
    // Matches the initial kRecipe of TargetOperation; the two must agree, since only a click
    // brings them together later.
    RadioButtonRecipe->setChecked(true);
    RadioButtonRecipe->OnClick = [this](QObject* s) { RadioButtonRecipeClick(s); };
    RadioButtonRecipeGroup = new TRadioButton(QStringLiteral("Recipe Group"), GroupBoxTarget);
    RadioButtonRecipeGroup->setObjectName(QStringLiteral("RadioButtonRecipeGroup"));
    RadioButtonRecipeGroup->setGeometry(24, 60, 200, 24);
    RadioButtonRecipeGroup->OnClick = [this](QObject* s) { RadioButtonRecipeGroupClick(s); };
    BtnOK = new TButton(QStringLiteral("OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setGeometry(80, 124, 80, 30);
    BtnOK->OnClick = [this](QObject* s) { BtnOKClick(s); };
    BtnCancel = new TButton(QStringLiteral("Cancel"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setGeometry(190, 124, 80, 30);
    BtnCancel->OnClick = [this](QObject* s) { BtnCancelClick(s); };
    resize(347, 184);
}

TFormBranchOperation::~TFormBranchOperation()
{
    // Leaves the global alone when it names another instance.
    if (FormBranchOperation == this)
        FormBranchOperation = nullptr;
}

void TFormBranchOperation::RadioButtonRecipeClick(QObject*)
{
    TargetOperation = kRecipe;
}

void TFormBranchOperation::RadioButtonRecipeGroupClick(QObject*)
{
    TargetOperation = kRecipeGroup;
}

void TFormBranchOperation::BtnOKClick(QObject*)
{
    // The choice is already in TargetOperation, so nothing is copied here.
    setModalResult(mrOk);
}

void TFormBranchOperation::BtnCancelClick(QObject*)
{
    // TargetOperation keeps the last button clicked; cancelling does not put the earlier choice
    // back.
    setModalResult(mrCancel);
}
