/*
 * Shows the image-store window's folder table as a modal list and passes each action on to that
 * window, keeping only the name of the starting folder for Cancel. FormShow binds the grid to the
 * store's folder model; from then on cursor moves and model resets refresh the path label and the
 * selected row. New, open and delete run a store command and then put the table back in name
 * order. A click opens a folder at once, so OK only closes, while Cancel has to go back.
 */
#include "screens/store/FormImageFolderList.h"

#include <algorithm>

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QStyle>
#include <QTableView>

#include "foundation/config/ImageStoreValues.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrGroupBox.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/db/Table.h"
#include "platform/db/TableModel.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "foundation/controls/LocaleFont.h"
#include "screens/store/ImageIndexForm.h"

TFormImageFolderList* FormImageFolderList = nullptr;

namespace
{

// Paints each folder row in the colours of the list; a folder whose table
// file is not there is marked, since its row is kept for the drive to return.
class FolderRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Paints the whole cell itself, so the style's selection highlight never hides the lime of the
    // current folder; the selected row gets a dotted frame instead. Without the store window it
    // cannot ask which folder is current and falls back to the standard painting.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (!FormImageIndex) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // Record numbers start at 1 and model rows at 0, so the first row asks about record 1.
        const int recNo = index.row() + 1;
        const auto colors = TFormImageFolderList::ColorsOfRow(FormImageIndex->IsCurrentFolderRow(recNo));
        painter->save();
        painter->fillRect(option.rect, ColorToQColor(colors.back));
        painter->setPen(ColorToQColor(colors.text));
        QString text = index.data().toString();
        if (index.column() == 0 && !FormImageIndex->FolderRowFileExists(recNo))
            text += QStringLiteral(" (missing)");
        // The path column is drawn at 85 percent size. A font set in pixels reports a point size
        // of -1, so it is scaled by pixels, with 8 as the floor: 14 gives 11, and 9 would give 7
        // but stays at 8.
        if (index.column() == 1) {
            QFont small = option.font;
            if (small.pointSizeF() > 0)
                small.setPointSizeF(small.pointSizeF() * 0.85);
            else
                small.setPixelSize(std::max(8, small.pixelSize() * 85 / 100));
            painter->setFont(small);
        }
        // Eliding in the middle keeps both the start of a path and its last folder in sight.
        painter->drawText(option.rect.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
            option.fontMetrics.elidedText(text, Qt::ElideMiddle, option.rect.width() - 8));
        if (option.state & QStyle::State_Selected) {
            painter->setPen(QPen(ColorToQColor(colors.text), 1, Qt::DotLine));
            painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        }
        painter->restore();
    }
};

TKyrBtn* MakeKyrBtn(QWidget* parent, const char* name, const char* caption, const char* hint, int x, int width)
{
    auto* b = new TKyrBtn(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(QLatin1String(caption));
    b->setToolTip(QLatin1String(hint));
    b->setGeometry(x, 8, width, 40);
    return b;
}

} // namespace

// Builds the window with fixed coordinates, so its size is fixed too: buttons and path take the
// top 112 pixels, the list the next 320 down to 432, and OK and Cancel stand at 440 to 472 of 480.
// The grid gets its model later, in FormShow.
TFormImageFolderList::TFormImageFolderList(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormImageFolderList"));
    setWindowTitle(QStringLiteral("Image Folder List"));
    setNoBorderIcons();
    setFixedSize(640, 480);

    PanelCtrlBtnArea = new TPanel(this);
    PanelCtrlBtnArea->setObjectName(QStringLiteral("PanelCtrlBtnArea"));
    PanelCtrlBtnArea->setGeometry(0, 0, 640, 112);
    KyrBtnNew = MakeKyrBtn(PanelCtrlBtnArea, "KyrBtnNew", "New Folder", "Create New Image Folder", 8, 120);
    KyrBtnAppend = MakeKyrBtn(PanelCtrlBtnArea, "KyrBtnAppend", "", "Open Image Folder", 136, 40);
    // The button shows only its glyph: an open folder.
    auto* glyph = new QLabel(KyrBtnAppend);
    glyph->setPixmap(style()->standardIcon(QStyle::SP_DirOpenIcon).pixmap(24, 24));
    glyph->setGeometry(8, 8, 24, 24);
    // Lets clicks on the glyph through to the button below it.
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    KyrBtnDelete = MakeKyrBtn(PanelCtrlBtnArea, "KyrBtnDelete", "Delete", "Delete Selected Image Folder", 184, 80);
    KyrBtnNew->OnClick = [this](QObject* s) { KyrBtnNewClick(s); };
    KyrBtnAppend->OnClick = [this](QObject* s) { KyrBtnAppendClick(s); };
    KyrBtnDelete->OnClick = [this](QObject* s) { KyrBtnDeleteClick(s); };

    KyrGroupBoxDispFolderPath = new TKyrGroupBox(PanelCtrlBtnArea);
    KyrGroupBoxDispFolderPath->setObjectName(QStringLiteral("KyrGroupBoxDispFolderPath"));
    KyrGroupBoxDispFolderPath->setTitle(QStringLiteral(" Folder Path "));
    KyrGroupBoxDispFolderPath->setGeometry(8, 52, 624, 56);
    ShapeDispFolderPath = new TShape(KyrGroupBoxDispFolderPath);
    ShapeDispFolderPath->setObjectName(QStringLiteral("ShapeDispFolderPath"));
    ShapeDispFolderPath->setGeometry(8, 20, 608, 28);
    ShapeDispFolderPath->setBrushColor(clNavy);
    ShapeDispFolderPath->setPenColor(clWhite);
    DBTextImageDispFolderPath = new TLabel(KyrGroupBoxDispFolderPath);
    DBTextImageDispFolderPath->setObjectName(QStringLiteral("DBTextImageDispFolderPath"));
    DBTextImageDispFolderPath->setGeometry(12, 22, 600, 24);
    DBTextImageDispFolderPath->setFontColor(clWhite);
    // Without tracking, Qt sends move events only while a mouse button is held, and the event
    // filter could not set the hint on plain hovering.
    DBTextImageDispFolderPath->setMouseTracking(true);
    DBTextImageDispFolderPath->installEventFilter(this);

    PanelListArea = new TPanel(this);
    PanelListArea->setObjectName(QStringLiteral("PanelListArea"));
    PanelListArea->setGeometry(0, 112, 640, 320);
    DBGridImageFolder = new QTableView(PanelListArea);
    DBGridImageFolder->setObjectName(QStringLiteral("DBGridImageFolder"));
    DBGridImageFolder->setGeometry(8, 4, 624, 312);
    DBGridImageFolder->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridImageFolder->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridImageFolder->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridImageFolder->verticalHeader()->setDefaultSectionSize(24);
    DBGridImageFolder->horizontalHeader()->setStretchLastSection(true);
    DBGridImageFolder->verticalHeader()->setVisible(false);
    DBGridImageFolder->setStyleSheet(QStringLiteral("QTableView { background: navy; gridline-color: silver; }"));
    // A view does not own its delegate; the grid is passed as parent so that both are deleted
    // together.
    DBGridImageFolder->setItemDelegate(new FolderRowDelegate(DBGridImageFolder));
    QObject::connect(DBGridImageFolder, &QAbstractItemView::clicked, this,
        [this](const QModelIndex& cell) { DBGridImageFolderCellClick(cell); });

    ButtonOK = new TButton(QStringLiteral("OK"), this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonOK->setGeometry(432, 440, 96, 32);
    ButtonOK->OnClick = [this](QObject* s) { ButtonOKClick(s); };
    ButtonCancel = new TButton(QStringLiteral("Cancel"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    ButtonCancel->setGeometry(536, 440, 96, 32);
    ButtonCancel->OnClick = [this](QObject* s) { ButtonCancelClick(s); };
}

// SetLocaleFont changes the font it is given, so it works on a copy, which is then put back on the
// widget.
void TFormImageFolderList::FormCreate(QObject*)
{
    for (QWidget* w : { static_cast<QWidget*>(DBTextImageDispFolderPath), static_cast<QWidget*>(DBGridImageFolder) }) {
        QFont f = w->font();
        SetLocaleFont(f);
        w->setFont(f);
    }
}

bool TFormImageFolderList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == DBTextImageDispFolderPath && event->type() == QEvent::MouseMove)
        DBTextImageDispFolderPathMouseMove();
    return TForm::eventFilter(watched, event);
}

TFormImageFolderList::RowColors TFormImageFolderList::ColorsOfRow(bool current)
{
    return current ? RowColors { clBlack, clLime } : RowColors { clWhite, clNavy };
}

void TFormImageFolderList::FormShow(QObject*)
{
    // Taken on each show, before a click can change the current folder, since Cancel compares
    // against it.
    FStartTable = appvalues::ImageTable();
    if (!FormImageIndex)
        return;
    TableModel* source = FormImageIndex->DataSourceImageFolder.get();
    // On a later show with the same model the binding is skipped; otherwise each show would add
    // another pair of connections and showFolderPath would run several times per change.
    if (DBGridImageFolder->model() != source) {
        DBGridImageFolder->setModel(source);
        DBGridImageFolder->setColumnWidth(0, 200);
        DBGridImageFolder->setColumnWidth(1, 320);
        QObject::connect(source, &TableModel::currentRowChanged, this, [this](int) { showFolderPath(); });
        QObject::connect(source, &QAbstractItemModel::modelReset, this, [this] { showFolderPath(); });
    }
    orderByName();
}

// Changing the index gives the rows new record numbers, so the cursor is placed again: on the
// current folder if it is found, else on the first row. A closed table is left alone and only the
// display is refreshed.
void TFormImageFolderList::orderByName()
{
    if (!FormImageIndex)
        return;
    Table& folders = *FormImageIndex->TableImageFolder;
    if (folders.Active()) {
        folders.SetIndexName(QStringLiteral("Name"));
        // The store finds its folder row again by its number: it moved with the order.
        if (FormImageIndex->LocateCurrentFolderRow())
            FormImageIndex->FolderRecNo = folders.RecNo();
        else if (!folders.IsEmpty())
            folders.First();
    }
    // Which folder is current is not part of the model's data, so the row colours need this
    // repaint of their own.
    DBGridImageFolder->viewport()->update();
    showFolderPath();
}

// Brings label and grid selection in line with the table's cursor. The path is empty without a
// store window, with a closed table or with no rows.
void TFormImageFolderList::showFolderPath()
{
    TableModel* source = FormImageIndex ? FormImageIndex->DataSourceImageFolder.get() : nullptr;
    Table* folders = source ? source->GetTable() : nullptr;
    const bool rows = folders && folders->Active() && !folders->IsEmpty();
    // The folder as this machine names it (the table keeps it relative to the root).
    DBTextImageDispFolderPath->setText(
        rows ? FromRootRelative(folders->FieldByName(QStringLiteral("DirPath")).AsString()) : QString());
    const int row = source ? source->CurrentRow() : -1;
    // The grid reacts to clicked, which selectRow does not emit, so following the cursor here does
    // not open a folder.
    if (row >= 0)
        DBGridImageFolder->selectRow(row);
    else
        DBGridImageFolder->clearSelection();
    DBGridImageFolder->viewport()->update();
}

void TFormImageFolderList::KyrBtnNewClick(QObject*)
{
    if (FormImageIndex)
        FormImageIndex->CreateImageFolder();
    orderByName();
}

void TFormImageFolderList::KyrBtnAppendClick(QObject*)
{
    if (FormImageIndex)
        FormImageIndex->AddImageFolder();
    orderByName();
}

// After a deletion the current folder may have no row any more; orderByName then goes to the first
// one left.
void TFormImageFolderList::KyrBtnDeleteClick(QObject*)
{
    if (FormImageIndex)
        FormImageIndex->DeleteImageFolder();
    orderByName();
}

// Opens the folder behind the clicked cell, whichever column was hit; grid row 0 is record 1 of
// the store.
void TFormImageFolderList::DBGridImageFolderCellClick(const QModelIndex& cell)
{
    if (!FormImageIndex || !cell.isValid())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FormImageIndex->OpenFolderAtRow(cell.row() + 1);
    QApplication::restoreOverrideCursor();
    DBGridImageFolder->viewport()->update();
    showFolderPath();
}

// Measures the text on every move, as path and font may have changed since. The label is 600 wide:
// a path of 650 gets the hint, one of 400 gets an empty hint, which shows nothing.
void TFormImageFolderList::DBTextImageDispFolderPathMouseMove()
{
    Table* folders = FormImageIndex ? FormImageIndex->TableImageFolder.get() : nullptr;
    if (!folders || !folders->Active() || folders->IsEmpty())
        return;
    const QString path = DBTextImageDispFolderPath->text();
    const int width = QFontMetrics(DBTextImageDispFolderPath->font()).horizontalAdvance(path);
    DBTextImageDispFolderPath->setToolTip(width >= DBTextImageDispFolderPath->width() ? path : QString());
}

// Nothing is left to apply: a clicked folder has already been opened.
void TFormImageFolderList::ButtonOKClick(QObject*)
{
    EndModal(this, mrOk);
}

// Goes back to the starting folder if another became current meanwhile. Folders created or deleted
// in the list stay so; only the choice is undone.
void TFormImageFolderList::ButtonCancelClick(QObject*)
{
    if (KyrSysInfo && FormImageIndex && appvalues::ImageTable() != FStartTable) {
        const QString chosen = appvalues::ImageTable();
        // The name has to be set before the lookup, which searches for the folder named there.
        appvalues::SetImageTable(FStartTable);
        if (FormImageIndex->LocateCurrentFolderRow()) {
            FormImageIndex->OpenCurrentFolder();
        } else {
            // The starting folder went meanwhile: the one chosen stays current.
            appvalues::SetImageTable(chosen);
        }
    }
    EndModal(this, mrCancel);
}
