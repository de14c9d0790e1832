#pragma once
// The measurement recipe's header: the "Recipe Properties" dialog in which
// the operator names a new recipe and enters the identifiers written into
// result files, and the header file "MesureRecipe.mri" it reads and writes
// for the measure view.

#include <QString>

#include "measure/MeasureRecipe.h"
#include "platform/vcl/Forms.h"

class TButton;
class TCheckBox;
class TEdit;
class TLabel;
class TPageControl;
class TTabSheet;

class TKYRPropertyDlg_MeasureRecipe : public TForm
{
    Q_OBJECT
public:
    explicit TKYRPropertyDlg_MeasureRecipe(QWidget* parent = nullptr);

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;

    TPageControl* PageControl_Recipe;
    TTabSheet* TabSheet_RecipeProperties;
    TTabSheet* TabSheet_IDConfig;
    TEdit* Edit_RecipeName;
    TCheckBox* CkBox_CrossSection;
    TEdit* Edit_ProductID;
    TEdit* Edit_LotID;
    TEdit* Edit_MeasureID;
    TEdit* Edit_SlotID;
    TEdit* Edit_Comment;
    TLabel* Label_Output;
    TEdit* Edit_Output;
    TButton* Btn_OK;
    TButton* Btn_Cancel;

    // The page the caller wants shown; set before showing the dialog.
    TTabSheet* PageToShow = nullptr;

    // The header of the measure view's recipe. Reading raises EConvertError
    // for a number or a date that does not convert or a number outside its
    // range, naming file and key (the fields read before it
    // keep their new values); writing returns false when the file could not
    // be written (then it is left as it was).
    void ReadRecipeFile(const QString& FileName);
    [[nodiscard]] bool WriteRecipeFile(const QString& FileName) const;

    void Edit_RecipeNameExit(QObject* Sender);
    void Edit_IDExit(QObject* Sender);
    void CkBox_CrossSectionClick(QObject* Sender);
    void Edit_OutputClick();
    void Btn_OKClick(QObject* Sender);
    void Btn_CancelClick(QObject* Sender);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TMeasureRecipe backupRecipe_;
    TMeasureID backupIDs_;
};

extern TKYRPropertyDlg_MeasureRecipe* KYRPropertyDlg_MeasureRecipe;

// Recipe names become folder names: empty when the name may be one, else why
// it may not (a path separator, "..", a leading dot or a control character).
[[nodiscard]] QString RecipeNameFault(const QString& name);

// The header's date: "yyyy/mm/dd hh:nn" written, with '/' and ':' whatever
// the system's separators; read back with or without seconds and from
// two-digit years. Days since 30 December 1899, as the recipe keeps it.
[[nodiscard]] QString RecipeDateText(double days);
// False when the text is not a date.
[[nodiscard]] bool RecipeDateFromText(const QString& text, double& days);
