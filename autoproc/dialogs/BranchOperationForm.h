#pragma once
// Before New, Edit or Load Recipe: whether the command works on one recipe
// or on a recipe group. The choice stays for the next showing.

#include <cstdint>

#include "platform/vcl/Forms.h"

class TButton;
class TGroupBox;
class TRadioButton;

class TFormBranchOperation : public TForm
{
    Q_OBJECT
public:
    explicit TFormBranchOperation(QWidget* parent = nullptr);
    ~TFormBranchOperation() override;

    static constexpr uint8_t kRecipe = 0;
    static constexpr uint8_t kRecipeGroup = 1;

    TGroupBox* GroupBoxTarget;
    TRadioButton* RadioButtonRecipe;
    TRadioButton* RadioButtonRecipeGroup;
    TButton* BtnOK;
    TButton* BtnCancel;

    uint8_t TargetOperation = kRecipe;

    void RadioButtonRecipeClick(QObject* Sender);
    void RadioButtonRecipeGroupClick(QObject* Sender);
    void BtnOKClick(QObject* Sender);
    void BtnCancelClick(QObject* Sender);
};

extern TFormBranchOperation* FormBranchOperation;
