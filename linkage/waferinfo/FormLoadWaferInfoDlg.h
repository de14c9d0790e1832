#pragma once
// "Load Wafer Information": a chooser over the wafer information records,
// with Delete (record and side files).

#include <optional>
#include <utility>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"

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
    // Text and background of a grid row: the remembered row black on lime,
    // the grid's selected row white on navy, any other the grid's own (none).
    [[nodiscard]] std::optional<std::pair<TColor, TColor>> RowColors(int row, bool selected) const;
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
