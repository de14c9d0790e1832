#pragma once
// "Program Template": the twin of the program property editor that edits a
// program as its file holds it (the current program of the processing
// view's program file), whatever areas the image shows. Its list chooses
// the program; OK writes a section program back to its file, Cancel
// returns to the copy taken at show or at the last choice. While it is open
// the view's program lists stay disabled.

#include "processing/ProgramEditorBase.h"

class TKYRPropertyDlg_ProgramData : public TProgramEditorBase
{
    Q_OBJECT
public:
    explicit TKYRPropertyDlg_ProgramData(QWidget* parent = nullptr);

    TComboBox* CbBox_ProgramName;
    TKyrLabel* KyrLabel_Author;
    TKyrLabel* KyrLabel_Date;
    TKyrLabel* KyrLabel_Comment;

    [[nodiscard]] TProgramData* Program() const override;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormClose(QObject* Sender, TCloseAction& Action) override;
    void Btn_OKClick(QObject* Sender);
    void Btn_CancelClick(QObject* Sender);
    void CbBox_ProgramNameChange(QObject* Sender);
    void ShowProcessList() override;

protected:
    bool showHeader(TProgramData& program) override;
};

extern TKYRPropertyDlg_ProgramData* KYRPropertyDlg_ProgramData;
