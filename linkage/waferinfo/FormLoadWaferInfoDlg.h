#pragma once
// "Load Wafer Information": a chooser over the wafer information records,
// with Delete (record and side files).

#include "platform/vcl/Forms.h"

class QTableView;
class TableModel;
class TButton;

class TFormLoadWaferInfoDlg : public TForm
{
    Q_OBJECT
public:
    explicit TFormLoadWaferInfoDlg(QWidget* parent = nullptr);
    ~TFormLoadWaferInfoDlg() override;

    QTableView* DBGridWaferInfo;
    TableModel* DataSourceWaferInfo = nullptr;
    TButton* BtnOK;
    TButton* BtnCancel;
    TButton* BtnDelete;
    TButton* BtnEdit; // hidden

    // The row clicked (from 0; -1 none).
    [[nodiscard]] int ChosenRow() const { return chosenRow_; }
    void GridClick(int row);
    void GridDoubleClick(int row);
    void BtnOKClick(QObject* Sender);
    void BtnDeleteClick(QObject* Sender);
    void BtnEditClick(QObject* Sender);
    void FormShow(QObject* Sender) override;

private:
    void bindTable();
    int chosenRow_ = -1;
};

extern TFormLoadWaferInfoDlg* FormLoadWaferInfoDlg;
