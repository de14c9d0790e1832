#include "linkage/waferinfo/FormLoadWaferInfoDlg.h"

#include <QHeaderView>
#include <QTableView>

#include "linkage/waferinfo/FormWaferInfo.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Table.h"
#include "platform/db/TableModel.h"
#include "platform/vcl/Buttons.h"

TFormLoadWaferInfoDlg* FormLoadWaferInfoDlg = nullptr;

TFormLoadWaferInfoDlg::TFormLoadWaferInfoDlg(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormLoadWaferInfoDlg"));
    setWindowTitle(QStringLiteral("Load Wafer Information"));
    resize(620, 360);
    DBGridWaferInfo = new QTableView(this);
    DBGridWaferInfo->setObjectName(QStringLiteral("DBGridWaferInfo"));
    DBGridWaferInfo->setGeometry(8, 8, 604, 300);
    DBGridWaferInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridWaferInfo->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridWaferInfo->verticalHeader()->hide();
    const auto button = [this](const char* name, const char* caption, int left) {
        auto* b = new TButton(QString::fromLatin1(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(left, 320, 80, 28);
        return b;
    };
    BtnDelete = button("BtnDelete", "Delete", 8);
    BtnEdit = button("BtnEdit", "Edit", 96);
    BtnEdit->hide();
    BtnOK = button("BtnOK", "OK", 444);
    BtnCancel = button("BtnCancel", "Cancel", 532);
    BtnOK->setEnabled(false);
    BtnCancel->setModalResult(mrCancel);
    BtnOK->OnClick = [this](QObject* s) {
        BtnOKClick(s);
        setModalResult(mrOk);
    };
    BtnDelete->OnClick = [this](QObject* s) { BtnDeleteClick(s); };
    BtnEdit->OnClick = [this](QObject* s) { BtnEditClick(s); };
    connect(DBGridWaferInfo, &QTableView::clicked, this, [this](const QModelIndex& i) { GridClick(i.row()); });
    connect(DBGridWaferInfo, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { GridDoubleClick(i.row()); });
}

TFormLoadWaferInfoDlg::~TFormLoadWaferInfoDlg()
{
    // The model listens to the store's table.
    delete DataSourceWaferInfo;
    DataSourceWaferInfo = nullptr;
}

void TFormLoadWaferInfoDlg::bindTable()
{
    if (DataSourceWaferInfo || !FormWaferInfo)
        return;
    DataSourceWaferInfo = new TableModel(FormWaferInfo->TableWaferInfo.get(), this);
    DataSourceWaferInfo->SetFieldNames({ QStringLiteral("Pattern Name"), QStringLiteral("WaferSize"),
        QStringLiteral("DiePitchX"), QStringLiteral("DiePitchY"), QStringLiteral("SubDiePitchX"),
        QStringLiteral("SubDiePitchY") });
    DataSourceWaferInfo->SetTitle(QStringLiteral("Pattern Name"), QStringLiteral("Wafer Info. Name"));
    DBGridWaferInfo->setModel(DataSourceWaferInfo);
}

void TFormLoadWaferInfoDlg::FormShow(QObject*)
{
    if (FormWaferInfo)
        FormWaferInfo->OpenWaferInfoTable();
    bindTable();
    chosenRow_ = -1;
    BtnOK->setEnabled(false);
}

void TFormLoadWaferInfoDlg::GridClick(int row)
{
    chosenRow_ = row;
    BtnOK->setEnabled(row >= 0);
}

void TFormLoadWaferInfoDlg::GridDoubleClick(int row)
{
    GridClick(row);
    setModalResult(mrOk);
    BtnOKClick(BtnOK);
}

void TFormLoadWaferInfoDlg::BtnOKClick(QObject*)
{
    if (!FormWaferInfo)
        return;
    bindTable();
    if (chosenRow_ >= 0)
        DataSourceWaferInfo->SetCurrentRow(chosenRow_);
    FormWaferInfo->LoadWaferInfo();
}

void TFormLoadWaferInfoDlg::BtnDeleteClick(QObject*)
{
    if (!FormWaferInfo || chosenRow_ < 0)
        return;
    Table& t = *FormWaferInfo->TableWaferInfo;
    if (!t.Active() || t.IsEmpty())
        return;
    if (MessageDlgPos(QStringLiteral("Delete Selecting Wafer Information"), TMsgDlgType::mtConfirmation,
            mbOK | mbCancel, 0, 400, 400)
        != mrOk)
        return;
    bindTable();
    DataSourceWaferInfo->SetCurrentRow(chosenRow_);
    FormWaferInfo->DeleteDieSelectFiles(t.FieldByName(QStringLiteral("Pattern Name")).AsString());
    t.Delete();
    chosenRow_ = -1;
    BtnOK->setEnabled(false);
}

void TFormLoadWaferInfoDlg::BtnEditClick(QObject*)
{
    if (!FormWaferInfo)
        return;
    FormWaferInfo->OpenWaferInfoTable();
    BtnOKClick(BtnOK);
    (void)FormWaferInfo->ShowModal();
    Close();
}
