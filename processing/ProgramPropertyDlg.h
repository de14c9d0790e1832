#pragma once
// "Program Properties": the editor of the processing program whose areas the
// processing view shows (the view's current program). Every control writes
// into that program at once; Apply has the view build its areas anew from
// it, Cancel returns to the copy taken at show, Save writes the program into
// its file, New stores it under a new name in the open program file.

#include "processing/ProgramEditorBase.h"

class TSpeedButton;

class TKYRPropertyDlg_ProgProperty : public TProgramEditorBase
{
    Q_OBJECT
public:
    explicit TKYRPropertyDlg_ProgProperty(QWidget* parent = nullptr);

    TKyrLabel* KyrLabel_DataName;
    TSpeedButton* SPB_New;
    TButton* Btn_Apply;
    TButton* Btn_Save;

    [[nodiscard]] TProgramData* Program() const override;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void Btn_ApplyClick(QObject* Sender);
    void Btn_OKClick(QObject* Sender);
    void Btn_CancelClick(QObject* Sender);
    void Btn_SaveClick(QObject* Sender);
    void SPB_NewClick(QObject* Sender);
    void ShowProcessList() override;

protected:
    bool showHeader(TProgramData& program) override;
    void setEditButtonsVisible(bool visible) override;
    void setApplyVisible(bool visible) override;

private:
    // The type of the program file's current program (Apply and Cancel act for sections only).
    [[nodiscard]] uint8_t headerType() const;
    // The display width of the processing image (0 without one).
    [[nodiscard]] static double displayWidth();
    // The areas now on the image, in their order.
    [[nodiscard]] static std::vector<TProcParam> areasOnImage();
    void save();
    void makeNew();
};

extern TKYRPropertyDlg_ProgProperty* KYRPropertyDlg_ProgProperty;
