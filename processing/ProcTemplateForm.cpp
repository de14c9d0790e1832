/*
 * Lets the user mark rows of the processing view's template table, apply a marked row to that
 * view, and delete rows together with their files. Both grids share one RowsModel, which copies
 * the rows on reload but reads the marks straight from the form's SelectFlags, so a change of
 * marks needs only a repaint while a change of rows needs a reload. FormShow has to run first: it
 * loads the rows, sizes the marks and backs up the view. RowClick then changes the live view at
 * once, and restoreBackup undoes this on Cancel or any close other than OK. Deleted rows and files
 * are not part of that backup.
 */
#include "processing/ProcTemplateForm.h"

#include <algorithm>
#include <functional>
#include <optional>

#include <QAbstractTableModel>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QLoggingCategory>
#include <QMenu>
#include <QTableView>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/HomeFileNames.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/LinkageWindow.h"
#include "foundation/windows/ProcessView.h"
#include "foundation/windows/ProcessViewTools.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/db/Table.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "processing/ProcDataTable.h"
#include "screens/ImageInfo.h"

Q_DECLARE_LOGGING_CATEGORY(lcProcData)

TFormProcTemplate* FormProcTemplate = nullptr;

namespace proctemplateform
{
// Runs parallel to kTitles, entry by entry. ID stays first because the model attaches the picture
// to column 0.
const QStringList kShownFields { "ID", "Name", "StgX", "StgY", "StgZ", "ImgSize" };
const QStringList kTitles { "ID", "Name", "X(mm)", "Y(mm)", "Z(mm)", "ImageSize(um)" };
const QStringList kFileFields { "ProcFile", "DriftParaFile", "DriftStatFile", "OrgImgFile", "RefImgFile" };

// A TColor holds red in its lowest byte, then green, then blue. 0x0000FF00 gives red 0, green 255,
// blue 0.
QColor Colour(TColor c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// A blank name counts as no file and is turned down before the disk is asked.
bool FileThere(const QString& name)
{
    return !name.trimmed().isEmpty() && QFile::exists(ResolvePath(name));
}

// Runs one step of the backup or its restore; a failing step is reported
// and the others still run.
void RunReported(const std::function<void()>& step)
{
    // Only exceptions derived from std::exception are caught; anything else passes on to the
    // caller.
    try {
        step();
    } catch (const std::exception& e) {
        HandleException(e);
    }
}

// The template rows as both grids show them: the text columns, and the ID
// with the reference picture for the picture grid; marked rows in lime.
class RowsModel : public QAbstractTableModel
{
public:
    explicit RowsModel(const TFormProcTemplate& owner)
        : owner_(owner)
    {
    }

    // Copies the shown fields but keeps the table pointer too, because pictures are read later, on
    // demand. The table must therefore outlive the model's use of it, and its record order must
    // still match the copied rows. A null table gives an empty model.
    void Reload(Table* table)
    {
        beginResetModel();
        table_ = table;
        rows_ = table ? table->ReadRecords(kShownFields) : std::vector<QVariantList>();
        // Drops all cached pictures, since after a reload the same row number may stand for
        // another template.
        pictures_.assign(rows_.size(), std::nullopt);
        endResetModel();
    }
    // Repaints the cells after a change of marks without a model reset, so the cached pictures
    // stay in use.
    void Remark() { emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1)); }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(kShownFields.size());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kTitles.size())
            return kTitles[section];
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // An invalid index has row -1, which becomes a huge number here; the test below turns it
        // away before it is used.
        const size_t row = static_cast<size_t>(index.row());
        if (!index.isValid() || row >= rows_.size())
            return {};
        // The bound is needed because rows and marks are not resized together: FormShow reloads
        // the rows before it sizes SelectFlags.
        const bool marked = row < owner_.SelectFlags.size() && owner_.SelectFlags[row] != 0;
        switch (role) {
        case Qt::DisplayRole:
            return rows_[row].value(index.column());
        case Qt::DecorationRole:
            return index.column() == 0 ? QVariant::fromValue(picture(row)) : QVariant();
        case Qt::BackgroundRole:
            return marked ? Colour(clLime) : QVariant();
        case Qt::ForegroundRole:
            return marked ? QColor(Qt::black) : QVariant();
        default:
            return {};
        }
    }

private:
    // Loads a row's picture when it is first drawn and keeps the result. An empty optional means
    // "not read yet", while a null image means "read, nothing usable", so a row without a picture
    // is not read from the table again at each repaint.
    QImage picture(size_t row) const
    {
        if (!pictures_[row]) {
            QImage image;
            if (table_) {
                const int field = table_->FieldNames().indexOf(QStringLiteral("RefImg"));
                // Model rows count from 0 and table records from 1, hence the + 1.
                if (field >= 0)
                    image.loadFromData(table_->ValueAt(static_cast<int>(row) + 1, field).toByteArray());
            }
            // Fits the picture into 96 by 96 with its proportions kept: 640 x 480 becomes 96 x 72.
            // A null image is stored as it is, because there is nothing to scale.
            pictures_[row] = image.isNull() ? image : image.scaled(96, 96, Qt::KeepAspectRatio);
        }
        return *pictures_[row];
    }

    const TFormProcTemplate& owner_;
    Table* table_ = nullptr;
    std::vector<QVariantList> rows_;
    mutable std::vector<std::optional<QImage>> pictures_;
};
} // namespace proctemplateform

TFormProcTemplate::TFormProcTemplate(QWidget* parent)
    : TForm(parent)
    , rows_(new proctemplateform::RowsModel(*this))
{
    setObjectName(QStringLiteral("FormProcTemplate"));
    setWindowTitle(QStringLiteral("Auto Proccess Template Data"));
    Position = TPosition::poScreenCenter;
    resize(520, 480);
    // The model was made without a parent; from here the form owns it and deletes it.
    rows_->setParent(this);

    PageControl1 = new TPageControl(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(8, 8, 504, 420);
    TabSheetRefImage = new TTabSheet(PageControl1, QStringLiteral("Reference Image"));
    TabSheetRefImage->setObjectName(QStringLiteral("TabSheetRefImage"));
    TabSheetTextData = new TTabSheet(PageControl1, QStringLiteral("Text Data"));
    TabSheetTextData->setObjectName(QStringLiteral("TabSheetTextData"));

    DBCtrlGridProcData = new QListView(TabSheetRefImage);
    DBCtrlGridProcData->setObjectName(QStringLiteral("DBCtrlGridProcData"));
    DBCtrlGridProcData->setViewMode(QListView::IconMode);
    DBCtrlGridProcData->setIconSize(QSize(96, 96));
    DBCtrlGridProcData->setResizeMode(QListView::Adjust);
    DBCtrlGridProcData->setMovement(QListView::Static);
    DBCtrlGridProcData->setModel(rows_);
    DBCtrlGridProcData->setGeometry(4, 4, 490, 380);

    DBGridProcData = new QTableView(TabSheetTextData);
    DBGridProcData->setObjectName(QStringLiteral("DBGridProcData"));
    DBGridProcData->setModel(rows_);
    DBGridProcData->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridProcData->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridProcData->setStyleSheet(
        QStringLiteral("QTableView { selection-background-color: navy; selection-color: white; }"));
    DBGridProcData->verticalHeader()->hide();
    DBGridProcData->setGeometry(4, 4, 490, 380);

    BtnOK = new TKyrBtn(this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setCaption(QStringLiteral("OK"));
    BtnOK->setGeometry(300, 440, 100, 30);
    BtnCancel = new TKyrBtn(this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setCaption(QStringLiteral("Cancel"));
    BtnCancel->setGeometry(410, 440, 100, 30);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    ClearAll1 = PopupMenu1->addAction(QStringLiteral("Clear All"));
    ClearAll1->setObjectName(QStringLiteral("ClearAll1"));
    DeleteSelectedData1 = PopupMenu1->addAction(QStringLiteral("Delete Selected Data"));
    DeleteSelectedData1->setObjectName(QStringLiteral("DeleteSelectedData1"));
    for (QWidget* grid : { static_cast<QWidget*>(DBCtrlGridProcData), static_cast<QWidget*>(DBGridProcData) }) {
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(grid, &QWidget::customContextMenuRequested, this,
            [this, grid](const QPoint& at) { PopupMenu1->popup(grid->mapToGlobal(at)); });
    }

    connect(ClearAll1, &QAction::triggered, this, [this] { ClearAll1Click(ClearAll1); });
    connect(DeleteSelectedData1, &QAction::triggered, this, [this] { DeleteSelectedData1Click(DeleteSelectedData1); });
    // View rows count from 0, RowClick takes record numbers from 1.
    connect(DBCtrlGridProcData, &QListView::clicked, this, [this](const QModelIndex& i) { RowClick(i.row() + 1); });
    connect(DBGridProcData, &QTableView::clicked, this, [this](const QModelIndex& i) { RowClick(i.row() + 1); });
    BtnOK->OnClick = [this](QObject* s) { BtnOKClick(s); };
    BtnCancel->OnClick = [this](QObject* s) { BtnCancelClick(s); };
}

TFormProcTemplate::~TFormProcTemplate() = default;

// Asked for anew at each use and not stored. It may be null, so callers check it before they use
// it.
Table* TFormProcTemplate::table() const
{
    return ProcessViewProcDataTable();
}

// Record numbers outside the marks, 0 included, count as unmarked.
bool TFormProcTemplate::marked(int recNo) const
{
    return recNo >= 1 && static_cast<size_t>(recNo) <= SelectFlags.size() && SelectFlags[size_t(recNo - 1)] != 0;
}

QString TFormProcTemplate::BackupFile(const QString& extension)
{
    return ResolvePath((KyrSysInfo ? KyrSysInfo->GetHomePath() : QString()) + QStringLiteral("\\ProcData") + extension);
}

void TFormProcTemplate::reload()
{
    rows_->Reload(table());
}

void TFormProcTemplate::FormShow(QObject*)
{
    settled_ = false;
    reload();
    Table* t = table();
    // One entry more than there are records: 3 records give 4 marks, of which indexes 0 to 2
    // belong to rows. Without a table one unused entry remains.
    SelectFlags.assign(static_cast<size_t>((t ? t->RecordCount() : 0) + 1), 0);
    // The reload above ran against the previous marks, so the rows are painted again with the
    // cleared ones.
    rows_->Remark();
    takeBackup();
}

void TFormProcTemplate::takeBackup()
{
    using proctemplateform::RunReported;
    // Old backups go first. A step that fails or is skipped below then leaves no file behind, and
    // restoreBackup, which looks for each file, does not bring back the state of an earlier
    // showing.
    for (const char* ext : { ".prc", ".dfp", ".dfs", ".bmp" })
        QFile::remove(BackupFile(QString::fromLatin1(ext)));
    RunReported([] { ProcessViewSaveProgramData(BackupFile(QStringLiteral(".prc"))); });
    if (DriftCorrectWindowExists()) {
        RunReported([] { DriftCorrectSaveParameters(BackupFile(QStringLiteral(".dfp"))); });
        RunReported([] { DriftCorrectSaveStatus(BackupFile(QStringLiteral(".dfs"))); });
    }
    if (TAxScanForm* scan = ProcessViewScanControl()) {
        const QString bmp = BackupFile(QStringLiteral(".bmp"));
        if (!scan->SaveAreaImage(bmp, 0, 0, scan->ImageWidth(), scan->ImageHeight()))
            qCWarning(lcProcData) << "the view's image could not be backed up to" << bmp;
    }
}

// Each part is restored only when its file exists, and separately from the others, so one part
// that cannot be read does not hold back the rest. The drift parts also need the drift window to
// exist at this moment, whatever was the case at backup time.
void TFormProcTemplate::restoreBackup()
{
    using proctemplateform::FileThere;
    using proctemplateform::RunReported;
    if (const QString f = BackupFile(QStringLiteral(".prc")); FileThere(f))
        RunReported([&f] { ProcessViewLoadProgramData(f); });
    if (const QString f = BackupFile(QStringLiteral(".dfp")); DriftCorrectWindowExists() && FileThere(f))
        RunReported([&f] { DriftCorrectLoadParameters(f); });
    if (const QString f = BackupFile(QStringLiteral(".dfs")); DriftCorrectWindowExists() && FileThere(f))
        RunReported([&f] { DriftCorrectLoadStatus(f); });
    if (const QString f = BackupFile(QStringLiteral(".bmp")); FileThere(f))
        if (TAxScanForm* scan = ProcessViewScanControl())
            if (!scan->LoadImageFile(f))
                qCWarning(lcProcData) << "the view's image could not be restored from" << f;
}

void TFormProcTemplate::BtnOKClick(QObject*)
{
    // Set before the form hides, so that a FormClose that follows finds the choice made and leaves
    // the view as it is.
    settled_ = true;
    setModalResult(mrOk);
    hide();
}

void TFormProcTemplate::BtnCancelClick(QObject*)
{
    // Restores here and then sets settled_, which keeps FormClose from restoring a second time.
    restoreBackup();
    settled_ = true;
    setModalResult(mrCancel);
    hide();
}

// Handles a close that came from neither button as a Cancel. The flag is cleared at the end so
// that the next close starts undecided.
void TFormProcTemplate::FormClose(QObject*, TCloseAction&)
{
    if (!settled_) {
        restoreBackup();
        setModalResult(mrCancel);
    }
    settled_ = false;
}

void TFormProcTemplate::RowClick(int recNo)
{
    Table* t = table();
    if (!t || recNo < 1 || recNo > t->RecordCount())
        return;
    // The table may have gained rows since the form was shown; growing the marks keeps those
    // already set.
    if (SelectFlags.size() < static_cast<size_t>(t->RecordCount() + 1))
        SelectFlags.resize(static_cast<size_t>(t->RecordCount() + 1), 0);
    // With a single choice all other marks are dropped, but the clicked row keeps its own so that
    // the toggle below still works. With row 2 marked, a click on row 3 leaves only row 3 marked,
    // and a second click on row 3 leaves none.
    if (!SelectMode)
        for (size_t i = 0; i < SelectFlags.size(); ++i)
            if (i != size_t(recNo - 1))
                SelectFlags[i] = 0;
    uint8_t& flag = SelectFlags[size_t(recNo - 1)];
    flag = flag ? 0 : 1;
    // Only marking applies a template. Unmarking changes the colours and leaves the view with what
    // was applied last.
    if (flag) {
        ProcessViewLoadTemplateFiles(recNo);
        ProcessViewShowTemplateFrames(recNo);
        // applyTemplate reads the fields of the current record, so the table has to stand on recNo
        // before the call.
        t->SetRecNo(recNo);
        applyTemplate(*t);
        ProcessViewRepaintDragLine();
        SelectedColor = clLime;
    } else {
        SelectedColor = clBtnFace;
    }
    rows_->Remark();
}

// Puts the current record's image, position and reference frames into the view. Without an
// existing original image file nothing is applied, the frames included.
void TFormProcTemplate::applyTemplate(Table& t)
{
    const auto num = [&t](const char* name) { return t.FieldByName(QString::fromLatin1(name)).AsFloat(); };
    const auto whole = [&t](const char* name) { return t.FieldByName(QString::fromLatin1(name)).AsInteger(); };
    const QString org = HomeFileOf(t.FieldByName(QStringLiteral("OrgImgFile")));
    if (!proctemplateform::FileThere(org))
        return;
    TAxScanForm* scan = ProcessViewScanControl();
    if (scan && GetGenesis() == 0) {
        if (!scan->LoadImageFile(ResolvePath(org)))
            qCWarning(lcProcData) << "template image" << org << "could not be shown";
        // Micrometres per pixel: an ImgSize of 100 on an image 500 pixels wide gives 0.2. The
        // width is taken after the load above, and the test for a width above 0 prevents a
        // division by zero.
        if (TImageInfo* info = ProcessViewImageInfo(); info && scan->ImageWidth() > 0)
            info->Pitch = num("ImgSize") / scan->ImageWidth();
    }
    if (!ImgTemplateExists())
        return;
    ImgTemplateSetPosition({ num("StgX"), num("StgY"), num("StgZ"), num("StgT"), num("StgR"), num("ScanX"),
        num("ScanY"), num("ScanR"), num("DieRefOffsetX"), num("DieRefOffsetY") });
    int dx = 0;
    int dy = 0;
    if (t.FieldByName(QStringLiteral("CoarseImgOffsetX")).IsNull()) {
        // Rows of the older layout kept the frames relative to the image's quarter point.
        const QSize image = ImgTemplateImageSize();
        // With ImgOffsetX 10 and an image 640 wide, dx is 10 + 160 = 170, so a stored
        // CoarseRefLeft of 20 becomes 190. Only left and top are shifted, widths and heights are
        // not. For newer rows dx and dy stay 0 and the stored corners are used directly.
        dx = whole("ImgOffsetX") + image.width() / 4;
        dy = whole("ImgOffsetY") + image.height() / 4;
    }
    ImgTemplateSetCoarseFrame(QRect(
        whole("CoarseRefLeft") + dx, whole("CoarseRefTop") + dy, whole("CoarseRefWidth"), whole("CoarseRefHeight")));
    ImgTemplateSetFineFrame(
        QRect(whole("FineRefLeft") + dx, whole("FineRefTop") + dy, whole("FineRefWidth"), whole("FineRefHeight")));
}

// Works on the current record and must run before that record is deleted, because the file names
// are stored only in its fields. A file that is kept or cannot be removed is logged and does not
// stop the caller from deleting the row.
void TFormProcTemplate::deleteRowFiles(Table& t)
{
    for (const QString& field : proctemplateform::kFileFields) {
        const QString name = HomeFileOf(t.FieldByName(field));
        if (!proctemplateform::FileThere(name))
            continue;
        if (!procdata::InsideDataLocation(name)) {
            qCWarning(lcProcData) << "template file" << name << "lies outside the data location and is kept";
            continue;
        }
        if (!QFile::remove(ResolvePath(name)))
            qCWarning(lcProcData) << "template file" << name << "could not be deleted";
    }
}

// Disabled grids take no clicks, so RowClick cannot move the table's current record during a
// deletion.
void TFormProcTemplate::setDataControlsEnabled(bool on)
{
    DBCtrlGridProcData->setEnabled(on);
    DBGridProcData->setEnabled(on);
}

void TFormProcTemplate::ClearAll1Click(QObject*)
{
    Table* t = table();
    if (!t || t->RecordCount() == 0)
        return;
    if (MessageDlgPos(QStringLiteral("Clear All Process Template ?"), TMsgDlgType::mtConfirmation, mbOKCancel, 0,
            kMessageX, kMessageY)
        != mrOk)
        return;
    try {
        // The files go first, since emptying the table loses their names. If an exception ends
        // this loop, the table is not emptied, and the reload below shows the rows it still holds.
        for (t->First(); !t->Eof(); t->Next())
            deleteRowFiles(*t);
        t->EmptyTable();
        t->Refresh();
    } catch (const std::exception& e) {
        HandleException(e);
    }
    // The size for an empty table, 0 records plus 1. Should rows remain, RowClick grows the marks
    // again.
    SelectFlags.assign(1, 0);
    reload();
}

void TFormProcTemplate::DeleteSelectedData1Click(QObject*)
{
    Table* t = table();
    if (!t || t->RecordCount() == 0)
        return;
    const int count = t->RecordCount();
    bool any = false;
    // Asks once, at the first marked row, however many are marked. Declining leaves marks and rows
    // untouched.
    for (int n = 1; n <= count; ++n) {
        if (!marked(n))
            continue;
        if (MessageDlgPos(QStringLiteral("Delete Specified Process Template"), TMsgDlgType::mtConfirmation,
                mbOKCancel, 0, kMessageX, kMessageY)
            != mrOk)
            return;
        any = true;
        break;
    }
    if (!any) {
        MessageDlgPos(QStringLiteral("Can Not Find Target Data. Please Select Target Data."), TMsgDlgType::mtError,
            mbOK, 0, kMessageX, kMessageY);
        return;
    }
    // Record numbers shift with each deletion and with a change of index, so the marked rows are
    // first noted by ID. IDs 5, 7, 9 with rows 1 and 3 marked give 5, -1, 9; once 5 is gone, 9 is
    // still found by its key although its record number has changed.
    std::vector<int> ids;
    for (int n = 1; n <= count; ++n) {
        t->SetRecNo(n);
        ids.push_back(marked(n) ? t->FieldByName(QStringLiteral("ID")).AsInteger() : -1);
    }
    // The marks belong to the old record numbers and would point at other rows after the deletion.
    std::fill(SelectFlags.begin(), SelectFlags.end(), 0);
    setDataControlsEnabled(false);
    try {
        // FindKey searches the active index, so the ID index has to be set before the IDs are
        // looked up.
        t->SetIndexName(QString::fromLatin1(procdata::kIdIndex));
        for (int id : ids) {
            // Skips the unmarked rows (-1) and IDs that are no longer in the table.
            if (id < 0 || !t->FindKey({ id }))
                continue;
            deleteRowFiles(*t);
            t->Delete();
        }
    } catch (const std::exception& e) {
        HandleException(e);
    }
    // Reached after an exception too, since the handler above does not rethrow std::exception; the
    // grids are usable again and show what is left in the table.
    setDataControlsEnabled(true);
    reload();
}
