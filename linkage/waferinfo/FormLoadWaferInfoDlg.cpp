/*
 * Shows the wafer information table of FormWaferInfo as a grid and lets the operator load or
 * delete one of its records. A click is kept as a row number in chosenRow_, and the row painting
 * asks the dialog for its colours by that same number. OK, a double click and Delete then move the
 * table to the remembered row and leave the real work to FormWaferInfo, whose methods act on the
 * table's current record. Showing the dialog opens the table before the grid is bound to it.
 */
#include "linkage/waferinfo/FormLoadWaferInfoDlg.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>

#include "linkage/waferinfo/FormWaferInfo.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Table.h"
#include "platform/db/TableModel.h"
#include "platform/vcl/Buttons.h"

TFormLoadWaferInfoDlg* FormLoadWaferInfoDlg = nullptr;

namespace
{
// Paints each cell in the colours the dialog gives its row.
class WaferInfoRowDelegate : public QStyledItemDelegate
{
public:
    WaferInfoRowDelegate(const TFormLoadWaferInfoDlg* dialog, QObject* parent)
        : QStyledItemDelegate(parent)
        , dialog_(dialog)
    {
    }

    // The stock painting would give a selected cell the style's own highlight, so rows with
    // colours of their own are filled and written by hand. Rows without them go to the base class.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto colors = dialog_->RowColors(index.row(), option.state.testFlag(QStyle::State_Selected));
        if (!colors) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const auto [text, back] = *colors;
        painter->fillRect(option.rect, ColorToQColor(back));
        painter->setPen(ColorToQColor(text));
        painter->drawText(option.rect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
            index.data(Qt::DisplayRole).toString());
    }

private:
    // Not owned. The delegate is a child of the grid and the grid a child of this dialog, so it
    // goes when the dialog does.
    const TFormLoadWaferInfoDlg* dialog_;
};
} // namespace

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
    DBGridWaferInfo->setItemDelegate(new WaferInfoRowDelegate(this, DBGridWaferInfo));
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
    // The modal result is set here and not in BtnOKClick, so that BtnEditClick can load a record
    // through the same method without ending the dialog with mrOk.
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

// Binds once: later calls find the model and return. If FormWaferInfo did not exist yet, nothing
// is bound and the next call tries again. The model keeps a plain pointer to the table, which
// FormWaferInfo owns.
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

std::optional<std::pair<TColor, TColor>> TFormLoadWaferInfoDlg::RowColors(int row, bool selected) const
{
    // The remembered row comes before the selection, since a clicked row is both and must show
    // lime. The test for row >= 0 keeps an invalid index of -1 from matching a chosenRow_ of -1.
    if (row >= 0 && row == chosenRow_)
        return std::make_pair(clBlack, clLime);
    if (selected)
        return std::make_pair(clWhite, clNavy);
    return std::nullopt;
}

void TFormLoadWaferInfoDlg::FormShow(QObject*)
{
    if (FormWaferInfo)
        FormWaferInfo->OpenWaferInfoTable();
    bindTable();
    // A choice from an earlier showing is dropped, because the records may have changed since; OK
    // waits for a new click.
    chosenRow_ = -1;
    BtnOK->setEnabled(false);
}

void TFormLoadWaferInfoDlg::GridClick(int row)
{
    chosenRow_ = row;
    BtnOK->setEnabled(row >= 0);
    // The view does not know of chosenRow_, so it is told to repaint both the old and the new lime
    // row.
    DBGridWaferInfo->viewport()->update();
}

void TFormLoadWaferInfoDlg::GridDoubleClick(int row)
{
    // Sets chosenRow_ first, as BtnOKClick loads the record from there.
    GridClick(row);
    setModalResult(mrOk);
    BtnOKClick(BtnOK);
}

// Without a chosen row the table stays where it stands and its current record is loaded.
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
    // The files go while the record is still there to give its name; after Delete the table stands
    // on another record or on none.
    FormWaferInfo->DeleteDieSelectFiles(t.FieldByName(QStringLiteral("Pattern Name")).AsString());
    t.Delete();
    // The old row number would now point at a different record, so the choice is cleared and OK
    // switched off.
    chosenRow_ = -1;
    BtnOK->setEnabled(false);
}

// Loads the chosen record first, so the wafer information window opens on it, and closes this
// dialog once that window is done.
void TFormLoadWaferInfoDlg::BtnEditClick(QObject*)
{
    if (!FormWaferInfo)
        return;
    FormWaferInfo->OpenWaferInfoTable();
    BtnOKClick(BtnOK);
    (void)FormWaferInfo->ShowModal();
    Close();
}
