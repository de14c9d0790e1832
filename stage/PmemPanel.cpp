/*
 * Keeps remembered stage positions with a comment and a thumbnail, stored per folder in one table
 * file, and shows them as a scrolling grid. Entries is the master list, and SelectedIndex and the
 * Index of a tile point into it, so code that removes entries has to correct both. Tiles exist
 * just for the rows near the visible part: BuildVisible binds them to entries and reuses them
 * while scrolling. Registering reads the position, picks a file name, writes the thumbnail and
 * then adds and saves the entry. Coordinates in a record are stage counts, so a stored position
 * goes to the stage without conversion.
 */
#include "foundation/link/InstrumentLink.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "stage/PmemPanel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include <QDir>
#include <QLoggingCategory>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MainStrip.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/PictureScale.h"
#include "screens/ImageInfo.h"
#include "screens/ScreenCtrl.h"
#include "screens/eds/EDSMessage.h"
#include "screens/manager/Monitors.h"
#include "screens/manager/ScreenManager.h"
#include "stage/posmem.h"

Q_LOGGING_CATEGORY(lcPosMem, "kyr.stage.posmem")

TPmForm* PmForm = nullptr;

namespace
{
constexpr const char* kTableName = "posmem.tab";
constexpr const char* kMemoFolder = "PosiMemo";
constexpr int kThumbnailSide = 200;
// Pixels between one row of tiles and the next. It is part of the row pitch in TilePosition,
// setimgsize and BuildVisible, which must agree.
constexpr int kRowGap = 22;
// In stage counts and applied to each axis: a difference of 9 still counts as the same position,
// 10 does not.
constexpr double kSameWithin = 10.0;
constexpr int kPmemMoveMode = 4;

// File paths are built as Folder plus name, so Folder has to end in a slash; a second slash is not
// added.
QString withSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Without KyrSysInfo the Data folder under the program's root stands in for the home path.
QString homePath()
{
    return KyrSysInfo ? KyrSysInfo->GetHomePath() : JoinPath(KyrRoot(), QStringLiteral("Data"));
}

// The placeholder: a grey square crossed out.
QImage placeholderPicture()
{
    QImage image(kThumbnailSide, kThumbnailSide, QImage::Format_RGB32);
    image.fill(QColor(192, 192, 192));
    QPainter p(&image);
    p.setPen(QPen(QColor(128, 0, 0), 6));
    p.drawLine(30, 30, kThumbnailSide - 30, kThumbnailSide - 30);
    p.drawLine(kThumbnailSide - 30, 30, 30, kThumbnailSide - 30);
    return image;
}

TKyrBtn* topButton(QWidget* parent, const char* name, const char* caption, const char* hint, int x, int w)
{
    auto* b = new TKyrBtn(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setCaption(QString::fromLatin1(caption));
    if (hint)
        b->setToolTip(QString::fromLatin1(hint));
    b->setGeometry(x, 6, w, 30);
    return b;
}
} // namespace

TPmForm::TPmForm(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("PmForm"));
    setWindowTitle(QStringLiteral("Position Memory"));
    setStayOnTop(true);
    resize(650, 500);
    pekeImage = placeholderPicture();
    pekePixmap_ = QPixmap::fromImage(pekeImage);
    // A start value, so that Folder is a usable path before LoadFolder replaces it.
    Folder = withSlash(MapWindowsPath(QStringLiteral("C:\\Temp\\")));

    PanelTop = new TPanel(this);
    PanelTop->setObjectName(QStringLiteral("PanelTop"));
    PanelTop->setGeometry(0, 0, 650, 60);
    BtnRegister = topButton(PanelTop, "BtnRegister", "Save Position", "Save Current Position", 6, 110);
    BtnRegister->OnClick = [this](QObject* s) { BtnRegisterClick(s); };
    MovePos = topButton(PanelTop, "MovePos", "Move Stage", "Go to Select Position (Double Click Image)", 120, 100);
    MovePos->OnClick = [this](QObject* s) { MovePosClick(s); };
    KyrBtn_PosDelete
        = topButton(PanelTop, "KyrBtn_PosDelete", "Delete Position", "Delete Selected Position Data", 224, 110);
    KyrBtn_PosDelete->OnClick = [this](QObject* s) { KyrBtn_PosDeleteClick(s); };
    KyrBtnSubScreen = topButton(PanelTop, "KyrBtnSubScreen", "Sub", nullptr, 340, 50);
    KyrBtnMainScreen = topButton(PanelTop, "KyrBtnMainScreen", "Main", nullptr, 392, 50);
    // One shared group makes the two buttons exclusive, so ScreenButtonClick can tell the screen
    // from the state of the Sub button alone.
    for (TKyrBtn* b : { KyrBtnSubScreen, KyrBtnMainScreen }) {
        b->setGroupIndex(1);
        b->OnClick = [this](QObject* s) { ScreenButtonClick(s); };
    }
    KyrBtnMainScreen->setDown(true);
    GroupBoxLocation = new TGroupBox(QStringLiteral("Data Location"), PanelTop);
    GroupBoxLocation->setObjectName(QStringLiteral("GroupBoxLocation"));
    GroupBoxLocation->setGeometry(450, 2, 190, 54);
    RadioButtonUser = new QRadioButton(QStringLiteral("Personal"), GroupBoxLocation);
    RadioButtonUser->setObjectName(QStringLiteral("RadioButtonUser"));
    RadioButtonUser->setGeometry(10, 22, 80, 22);
    RadioButtonUser->setChecked(true);
    RadioButtonCommon = new QRadioButton(QStringLiteral("Common"), GroupBoxLocation);
    RadioButtonCommon->setObjectName(QStringLiteral("RadioButtonCommon"));
    RadioButtonCommon->setGeometry(100, 22, 80, 22);
    // The signal clicked comes from the user's click and not from setChecked. Code that switches
    // the location itself must therefore call the handler as well, as SelectPersonal, FormShow and
    // FormHide do.
    connect(RadioButtonUser, &QRadioButton::clicked, this, [this] { RadioButtonUserClick(); });
    connect(RadioButtonCommon, &QRadioButton::clicked, this, [this] { RadioButtonCommonClick(); });

    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox->verticalScrollBar()->setSingleStep(48);
    ScrollContent = new QWidget();
    ScrollContent->setObjectName(QStringLiteral("ScrollContent"));
    ScrollBox->setWidget(ScrollContent);
    ScrollBox->setGeometry(0, 60, 650, 440);
    // Scrolling is what brings tiles into being: a new value of the bar makes BuildVisible bind
    // tiles for the rows that come into view.
    connect(ScrollBox->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { BuildVisible(); });

    PopupMenu = new QMenu(this);
    for (int size : { 80, 120, 160, 200 })
        connect(PopupMenu->addAction(QStringLiteral("%1x%1").arg(size)), &QAction::triggered, this,
            [this, size] { sizeClick(size); });
    connect(PopupMenu->addAction(QStringLiteral("Clear All")), &QAction::triggered, this, [this] { ClearAllMem1Click(); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& at) { PopupMenu->popup(mapToGlobal(at)); });
}

TPmForm::~TPmForm()
{
    // The global pointer is cleared only if it refers to this very form, so that deleting another
    // instance leaves it alone.
    if (PmForm == this)
        PmForm = nullptr;
}

QString TPmForm::PersonalFolder() const
{
    // The home path goes in and GetUserDataPath turns it into the user's own path; the id is -1
    // when there is no KyrSysInfo. FormShow compares the same two paths to see whether a separate
    // personal place exists.
    QString path = homePath();
    maintewindow::GetUserDataPath(KyrSysInfo ? KyrSysInfo->UserId : -1, path);
    return withSlash(JoinPath(path, QString::fromLatin1(kMemoFolder)));
}

QString TPmForm::CommonFolder() const
{
    return withSlash(JoinPath(homePath(), QString::fromLatin1(kMemoFolder)));
}

// Empties the list in memory and touches no file. The tile widgets stay in tiles_, unbound, for
// BuildVisible to use again; the caller has to lay out afterwards.
void TPmForm::freeEntries()
{
    Entries.clear();
    SelectedIndex = -1;
    for (Tposmem* t : tiles_)
        t->Unbind();
}

void TPmForm::deleteThumbnail(const TPosMemRecord& record) const
{
    // The name comes from the table file. One with a folder part could lead out of Folder, so it
    // is left alone.
    if (posmemtable::IsPlainFileName(record.FileName))
        QFile::remove(QDir(Folder).filePath(record.FileName));
}

// ---- the table

void TPmForm::LoadFolder(const QString& folder)
{
    // The entries go first, because setting the scroll bar can run BuildVisible, which must then
    // find an empty list and not bind old entries. Folder changes after that, so no old entry is
    // looked up in the new folder.
    freeEntries();
    ScrollBox->verticalScrollBar()->setValue(0);
    Folder = withSlash(folder);
    QDir().mkpath(Folder);
    const QString path = Folder + QString::fromLatin1(kTableName);
    QFile file(path);
    // A folder used for the first time gets an empty table at once, and the grid is laid out
    // without entries.
    if (!file.exists()) {
        (void)SaveTable(false);
        Relayout();
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        (void)MessageDlg(QStringLiteral("Cannot open ") + path, TMsgDlgType::mtWarning, mbOK);
        Relayout();
        return;
    }
    // A failed decoding leaves Entries empty, since it was cleared above and is filled further
    // down.
    posmemtable::Decoded decoded;
    if (!posmemtable::Decode(file.readAll(), decoded)) {
        (void)MessageDlg(path + QStringLiteral(" is damaged: it holds no record count. No positions were read."),
            TMsgDlgType::mtWarning, mbOK);
        Relayout();
        return;
    }
    // A table that ends early is still used: if it declares 10 positions and holds 7, those 7 are
    // loaded and the message gives both numbers.
    if (decoded.Short)
        (void)MessageDlg(Format(QStringLiteral("%s lists %d positions but holds only %d; the others are lost."),
                             { path, decoded.DeclaredCount, static_cast<int>(decoded.Records.size()) }),
            TMsgDlgType::mtWarning, mbOK);
    Entries.reserve(decoded.Records.size());
    // The records are moved, not copied, so decoded.Records is of no use after the loop. Comments
    // read from the table start with no replacement to report.
    for (TPosMemRecord& r : decoded.Records)
        Entries.push_back(TPosMemEntry { std::move(r), false });
    // A list with entries starts at a tile size of 100 after a load, whatever size was chosen
    // before; setimgsize also lays the tiles out.
    if (Entries.empty())
        Relayout();
    else
        setimgsize(100);
}

// Writes the whole list, not just changes. Returns false, after a message, when the table could
// not be written.
bool TPmForm::SaveTable(bool withThumbnails)
{
    // Just the tiles that exist are asked for their thumbnails, so entries that have no tile at
    // the moment keep the files they have.
    const QString path = Folder + QString::fromLatin1(kTableName);
    if (withThumbnails)
        for (const Tposmem* t : tiles_)
            (void)t->SaveThumbnail(Folder);
    std::vector<TPosMemRecord> records;
    records.reserve(Entries.size());
    QStringList replaced;
    for (const TPosMemEntry& e : Entries) {
        records.push_back(e.Record);
        if (e.CommentReplaced)
            replaced << e.Record.Comment;
    }
    const QByteArray bytes = posmemtable::Encode(records);
    QDir().mkpath(Folder);
    // QSaveFile writes to a temporary file and commit puts it in place of the old table, so a
    // failed write leaves the former table whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        (void)MessageDlg(QStringLiteral("Cannot open ") + path, TMsgDlgType::mtWarning, mbOK);
        return false;
    }
    // Reached after a successful commit. The flags are cleared here, so that a replaced comment is
    // reported once; after a failed write they remain for the next attempt.
    if (!replaced.isEmpty()) {
        // The table holds ANSI text only, as the instrument's own tables do.
        for (TPosMemEntry& e : Entries)
            e.CommentReplaced = false;
        qCWarning(lcPosMem) << "comments with characters outside ANSI saved with '?':" << replaced;
        (void)MessageDlg(QStringLiteral("Characters that a position comment cannot hold were saved as '?':\r\n")
                             + replaced.join(QStringLiteral("\r\n")),
            TMsgDlgType::mtWarning, mbOK);
    }
    return true;
}

// Appends to the list in memory and returns the new index; with 5 entries before, that is 5.
// Saving and layout are up to the caller.
int TPmForm::AddEntry(const TPosMemRecord& record)
{
    // Its tile and thumbnail come when it scrolls into view (BuildVisible).
    TPosMemRecord kept = record;
    kept.Comment = posmemtable::FitComment(record.Comment);
    Entries.push_back(TPosMemEntry { std::move(kept), false });
    return static_cast<int>(Entries.size()) - 1;
}

int TPmForm::AddEntryAndSave(const TPosMemRecord& record)
{
    const int index = AddEntry(record);
    (void)SaveTable(true);
    // The new entry has no tile yet, so this can do no more than take the highlight off the old
    // one and note the index.
    SelectEntry(index);
    Relayout();
    return index;
}

void TPmForm::RemoveEntry(int index)
{
    if (index < 0 || index >= static_cast<int>(Entries.size()))
        return;
    // A copy, because the file name is needed for the thumbnail after the entry has been erased.
    const TPosMemRecord removed = Entries[static_cast<size_t>(index)].Record;
    Entries.erase(Entries.begin() + index);
    // The tiles after it show the same positions at their new indices.
    for (Tposmem* t : tiles_) {
        // Example: removing entry 2 of 0 to 4 frees the tile of 2, and the tiles of 3 and 4 become
        // 2 and 3. SelectedIndex is shifted by the same rule below, so that the same position
        // stays selected.
        if (t->Index == index)
            t->Unbind();
        else if (t->Index > index)
            --t->Index;
    }
    if (SelectedIndex == index)
        SelectedIndex = -1;
    else if (SelectedIndex > index)
        --SelectedIndex;
    deleteThumbnail(removed);
    (void)SaveTable(true);
    Relayout();
}

void TPmForm::DeleteEntry(int index)
{
    RemoveEntry(index);
}

// Moves the selection and its highlight. Either entry may be scrolled out of view and have no
// tile, in which case the highlight step is skipped; an index out of range changes nothing.
void TPmForm::SelectEntry(int index)
{
    if (index < 0 || index >= static_cast<int>(Entries.size()))
        return;
    if (Tposmem* before = Tile(SelectedIndex); before && SelectedIndex != index)
        before->SetHighlight(false);
    SelectedIndex = index;
    if (Tposmem* tile = Tile(index))
        tile->SetHighlight(true);
}

void TPmForm::SetEntryComment(int index, const QString& text)
{
    if (index < 0 || index >= static_cast<int>(Entries.size()))
        return;
    bool replaced = false;
    TPosMemEntry& e = Entries[static_cast<size_t>(index)];
    // FitComment returns the text in the form the table can hold and tells through the flag
    // whether characters were lost. The flag stays set until SaveTable has reported it; the file
    // itself is not written here.
    e.Record.Comment = posmemtable::FitComment(text, &replaced);
    e.CommentReplaced = e.CommentReplaced || replaced;
}

// ---- layout

int TPmForm::columns() const
{
    // A width of 650 and tiles of 100 give 6 columns. The inner max prevents a division by zero,
    // the outer one keeps one column when the window is narrower than a tile.
    return std::max(1, width() / std::max(1, imgsize_));
}

QPoint TPmForm::TilePosition(int index) const
{
    // Example with 6 columns and size 100: index 7 is column 1 of row 1, at x = 100 + 2 = 102 and
    // y = 8 + 122 = 130.
    const int perRow = columns();
    return { (index % perRow) * imgsize_ + 2, 8 + (index / perRow) * (imgsize_ + kRowGap) };
}

Tposmem* TPmForm::Tile(int index) const
{
    // Unbound tiles carry a negative index, so without this test a search for -1, meaning no
    // selection, would return one of them.
    if (index < 0)
        return nullptr;
    // An entry outside the range built by BuildVisible has no tile, so callers must expect a null
    // result.
    for (Tposmem* t : tiles_)
        if (t->Index == index)
            return t;
    return nullptr;
}

void TPmForm::ScrollToEntry(int index)
{
    if (index < 0 || index >= static_cast<int>(Entries.size()))
        return;
    // The centre of the tile with half its size as margins asks for the whole tile. For the tile
    // at 102, 130 with size 100 that is the point 152, 191 with margins of 50 and 61.
    const QPoint at = TilePosition(index);
    ScrollBox->ensureVisible(at.x() + imgsize_ / 2, at.y() + (imgsize_ + kRowGap) / 2, imgsize_ / 2,
        (imgsize_ + kRowGap) / 2);
    // Called directly, because the scroll bar sends no signal if the entry was already in view.
    BuildVisible();
}

void TPmForm::setimgsize(int size)
{
    if (size <= 0)
        return;
    // A size chosen while the list is empty is not kept.
    if (Entries.empty()) {
        ScrollContent->resize(std::max(1, width() - 20), 1);
        BuildVisible();
        return;
    }
    // While this is set, resizeEvent does not start another layout in the middle of this one.
    layingOut_ = true;
    imgsize_ = size;
    const int perRow = columns();
    // Rounds up: 13 entries in 6 columns give (13 + 5) / 6 = 3 rows, and at size 100 a height of 8
    // + 3 * 122 = 374. The 20 pixels taken off the width leave room for the vertical scroll bar.
    const int rows = (static_cast<int>(Entries.size()) + perRow - 1) / perRow;
    ScrollContent->resize(std::max(1, width() - 20), 8 + rows * (size + kRowGap));
    layingOut_ = false;
    if (SelectedIndex >= 0)
        ScrollToEntry(SelectedIndex);
    BuildVisible();
}

void TPmForm::BuildVisible()
{
    // The rows the scroll box shows (a tile's place follows from its index)
    // and a row on either side.
    const int count = static_cast<int>(Entries.size());
    const int perRow = columns();
    const int rowPitch = std::max(1, imgsize_) + kRowGap;
    const int top = ScrollBox->verticalScrollBar()->value();
    // Example with size 100, 6 columns, a box 440 high and the bar at 500: the first row is 492 /
    // 122 - 1 = 3 and the last is 932 / 122 + 1 = 8. That covers the indices 18 to 53, cut to the
    // number of entries.
    const int firstRow = std::max(0, (top - 8) / rowPitch - 1);
    const int lastRow = std::max(0, (top + ScrollBox->height() - 8) / rowPitch + 1);
    const int first = std::min(count, firstRow * perRow);
    const int last = std::min(count, (lastRow + 1) * perRow);
    // Tiles of positions out of that range are free for those coming in.
    std::vector<Tposmem*> free;
    // One mark per index in the range, shifted by first, so that the second loop knows which
    // entries already have a tile.
    std::vector<bool> shown(static_cast<size_t>(last - first), false);
    for (Tposmem* t : tiles_) {
        if (t->Index >= first && t->Index < last)
            shown[static_cast<size_t>(t->Index - first)] = true;
        else {
            // Unbinding makes the tile's index negative, so Tile no longer finds it under the
            // entry that it showed before.
            if (t->Index >= 0)
                t->Unbind();
            free.push_back(t);
        }
    }
    for (int i = first; i < last; ++i) {
        Tposmem* t = nullptr;
        if (!shown[static_cast<size_t>(i - first)]) {
            // A new widget is made when no free one is left, so the number of tiles follows the
            // largest range shown so far and not the length of the list.
            if (free.empty()) {
                t = new Tposmem(this, ScrollContent);
                tiles_.push_back(t);
            } else {
                t = free.back();
                free.pop_back();
            }
            // The size is set before Bind, so that the entry is loaded for the size at which it is
            // shown. A tile already in place is bound again below for the same reason when the
            // size has changed.
            if (t->wSize() != imgsize_)
                t->setwSize(imgsize_);
            t->Bind(i, Folder);
        } else {
            t = Tile(i);
            if (t->wSize() != imgsize_) {
                t->setwSize(imgsize_);
                t->Bind(i, Folder);
            }
        }
        // Done for kept tiles too: a new width, a new size or a removed entry changes the place
        // that belongs to an index.
        t->move(TilePosition(i));
    }
}

void TPmForm::resizeEvent(QResizeEvent* event)
{
    TForm::resizeEvent(event);
    PanelTop->resize(width(), PanelTop->height());
    ScrollBox->setGeometry(0, PanelTop->height(), width(), std::max(1, height() - PanelTop->height()));
    // The number of columns depends on the window's width, so the grid is laid out again after a
    // resize.
    if (!layingOut_)
        Relayout();
}

// ---- registering

bool TPmForm::ReadPositionForImage(TPosMemRecord& record)
{
    // A false result means that nothing may be stored, and record is then untouched. It comes from
    // missing objects, from missing image data or from the user breaking off the question.
    if (!KyrCom || !ScreenManager)
        return false;
    float x = 0, y = 0, z = 0, t = 0, r = 0;
    KyrCom->GetStagePosition(x, y, z, t, r);
    // The main screen is number 1 and the sub screen number 0, here as in the calls of
    // GetScanControl.
    const TImageInfo* info = ScreenManager->GetImageInfo(SelectedScreen == stMain ? 1 : 0);
    if (!info)
        return false;
    const std::array<double, 5> stage { x, y, z, t, r };
    // The image data are multiplied by 1000 to bring them to the stage's counts; without that the
    // comparison and the stored record would mix units.
    const std::array<double, 5> image { info->PosiX * 1000.0, info->PosiY * 1000.0, info->PosiZ * 1000.0,
        info->PosiT * 1000.0, info->PosiR * 1000.0 };
    bool differs = false;
    for (size_t i = 0; i < stage.size(); ++i)
        differs = differs || std::fabs(image[i] - stage[i]) >= kSameWithin;
    // The image position is the default, so small differences are settled in its favour without a
    // question.
    const std::array<double, 5>* chosen = &image;
    if (differs) {
        const int answer = MessageDlgPos(QStringLiteral("Image position and current stage position are Not same.\r"
                                                        "Do you save the image position ?\r"
                                                        "If you choose NO, the current stage position is saved."),
            TMsgDlgType::mtWarning, mbYes | mbNo | mbAbort, 0, 400, 400);
        // No takes the stage position and Yes keeps the image position. Abort, or any other
        // answer, ends the registration without an entry.
        if (answer == mrNo)
            chosen = &stage;
        else if (answer != mrYes)
            return false;
    }
    record.X = static_cast<int32_t>(Round((*chosen)[0]));
    record.Y = static_cast<int32_t>(Round((*chosen)[1]));
    record.Z = static_cast<int32_t>(Round((*chosen)[2]));
    record.T = static_cast<int32_t>(Round((*chosen)[3]));
    record.R = static_cast<int32_t>(Round((*chosen)[4]));
    return true;
}

QString TPmForm::NewThumbnailName() const
{
    const QString stamp = FormatDateTime(QStringLiteral("yymmdd-hhnnss"), Now());
    // A name counts as taken if the file exists or if an entry uses it. The second test matters
    // when an entry's file is missing: without it, two entries could come to share one picture.
    auto taken = [this](const QString& name) {
        if (QFile::exists(Folder + name))
            return true;
        return std::any_of(
            Entries.begin(), Entries.end(), [&](const TPosMemEntry& e) { return e.Record.FileName == name; });
    };
    // Starts at a random number and walks on with wrap-around, so a start of 998 tries 998, 999,
    // 0, 1 and so on. Each number is tried once, and an empty result means that all 1000 are taken
    // for this second.
    const int start = static_cast<int>(QRandomGenerator::global()->bounded(1000));
    for (int k = 0; k < 1000; ++k) {
        const QString name = stamp + QStringLiteral("-%1.bmp").arg((start + k) % 1000);
        if (!taken(name))
            return name;
    }
    return {};
}

void TPmForm::SaveThumbnailImage(const QString& fileName, int sourceWidth, int sourceHeight)
{
    if (!ScreenManager)
        return;
    // The given source area, from its top left corner, is scaled to the fixed thumbnail size. The
    // result is ignored: a position is registered even if its picture could not be written.
    if (TAxScanForm* scan = ScreenManager->GetScanControl(SelectedScreen == stMain ? 1 : 0))
        (void)scan->SaveThumbnail(Folder + fileName, 0, 0, sourceWidth, sourceHeight, kThumbnailSide, kThumbnailSide);
}

int TPmForm::RegisterPosition(TScreenType screen, int, int, int sourceWidth, int sourceHeight)
{
    // Set first, because ReadPositionForImage and SaveThumbnailImage take the screen from
    // SelectedScreen. Returns the index of the new entry, or -1 when nothing was stored.
    SelectedScreen = screen;
    (screen == stMain ? KyrBtnMainScreen : KyrBtnSubScreen)->setDown(true);
    TPosMemRecord record;
    try {
        if (!ReadPositionForImage(record))
            return -1;
    } catch (const Exception& e) {
        HandleException(e);
        return -1;
    }
    record.FileName = NewThumbnailName();
    if (record.FileName.isEmpty()) {
        (void)MessageDlg(QStringLiteral("No free thumbnail name is left for this second. Please retry."),
            TMsgDlgType::mtWarning, mbOK);
        return -1;
    }
    record.Comment = FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn"), Now());
    // The thumbnail is written before SaveTable, which would otherwise be the one to create the
    // folder.
    QDir().mkpath(Folder);
    SaveThumbnailImage(record.FileName, sourceWidth, sourceHeight);
    return AddEntryAndSave(record);
}

void TPmForm::BtnRegisterClick(QObject*)
{
    // Hidden while the position is registered. RegisterPosition reports a failed position reading
    // by returning -1 instead of throwing, so the lines that show button and panel again are
    // reached in that case too.
    BtnRegister->hide();
    PanelTop->hide();
    // The source size stays 0 by 0 when the chosen screen has no scan control; SaveThumbnailImage
    // then has no picture to save either.
    int w = 0, h = 0;
    if (ScreenManager)
        if (TAxScanForm* scan = ScreenManager->GetScanControl(SelectedScreen == stMain ? 1 : 0)) {
            w = PictureSizeOf(scan).width();
            h = PictureSizeOf(scan).height();
        }
    (void)RegisterPosition(SelectedScreen, 0, 0, w, h);
    BtnRegister->show();
    PanelTop->show();
}

// ---- moving and deleting

void TPmForm::MoveToPosition(int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t R)
{
    ShowMainPopupIRView();
    // Has to succeed before the stage is moved; a false result ends the call with the stage where
    // it is.
    if (!maintewindow::RestoreStageTilt(true))
        return;
    if (!KyrCom)
        return;
    try {
        // Announced before the move command, so that the message window knows of the move by the
        // time the stage starts.
        if (Form_EDSMessage)
            Form_EDSMessage->BeginStageMove();
        KyrCom->MoveStageAll(X, Y, Z, T, R, kPmemMoveMode);
    } catch (const Exception& e) {
        HandleException(e);
    }
}

void TPmForm::MovePosClick(QObject*)
{
    if (SelectedIndex < 0 || SelectedIndex >= static_cast<int>(Entries.size()))
        return;
    // The coordinates are handed over by value, so the move does not depend on the entry once
    // MoveToPosition has been called.
    const TPosMemRecord& r = Entries[static_cast<size_t>(SelectedIndex)].Record;
    MoveToPosition(r.X, r.Y, r.Z, r.T, r.R);
}

void TPmForm::KyrBtn_PosDeleteClick(QObject*)
{
    if (SelectedIndex < 0)
        return;
    if (MessageDlg(QStringLiteral("Position Data Delete O.K.?"), TMsgDlgType::mtConfirmation, mbYes | mbNo) == mrYes)
        DeleteEntry(SelectedIndex);
}

void TPmForm::ClearAllMem1Click()
{
    if (MessageDlg(QStringLiteral("Really Clear All Position ?"), TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    // The file names are in the entries, so the thumbnails are deleted before freeEntries clears
    // the list. Pictures in the folder that no entry names are left alone.
    for (const TPosMemEntry& e : Entries)
        deleteThumbnail(e.Record);
    freeEntries();
    Relayout();
}

void TPmForm::sizeClick(int size)
{
    setimgsize(size);
}

void TPmForm::ScreenButtonClick(QObject*)
{
    SelectedScreen = KyrBtnSubScreen->Down() ? stSub : stMain;
}

// ---- locations

void TPmForm::RadioButtonUserClick()
{
    // Loads the folder even if Personal was already the choice, which SelectPersonal uses to read
    // the list again.
    if (RadioButtonUser->isChecked())
        LoadFolder(PersonalFolder());
}

void TPmForm::RadioButtonCommonClick()
{
    if (RadioButtonCommon->isChecked())
        LoadFolder(CommonFolder());
}

void TPmForm::ApplyUserLevel()
{
    // PersonalFolder asks for the user id at the moment of the call, so this brings up the
    // positions of whoever is logged in now.
    SelectPersonal();
}

void TPmForm::SelectPersonal()
{
    if (RadioButtonUser->isChecked()) {
        RadioButtonUserClick();
        return;
    }
    RadioButtonUser->setChecked(true);
    RadioButtonUserClick();
}

void TPmForm::FormShow(QObject*)
{
    // Centred on the desktop, whole on every monitor layout and clear of
    // the strips at its edges, in front of the pictures it stands over.
    QRect desktop;
    // The union of the monitor areas: two side by side, each 1920 wide, give 3840 and a centre at
    // their common edge.
    for (const QRect& m : Monitors())
        desktop |= m;
    QRect frame = frameGeometry();
    frame.moveCenter(desktop.center());
    move(frame.topLeft());
    raise();
    QString userPath = homePath();
    maintewindow::GetUserDataPath(KyrSysInfo ? KyrSysInfo->UserId : -1, userPath);
    // Equal paths mean that there is no separate personal folder, so the choice is disabled and
    // the common list is loaded. cleanPath keeps a trailing slash from making equal paths look
    // different.
    if (QDir::cleanPath(userPath) == QDir::cleanPath(homePath())) {
        RadioButtonUser->setEnabled(false);
        RadioButtonCommon->setEnabled(false);
        RadioButtonCommon->setChecked(true);
        RadioButtonCommonClick();
    } else {
        RadioButtonUser->setEnabled(true);
        RadioButtonCommon->setEnabled(true);
        (RadioButtonUser->isChecked() ? RadioButtonUser : RadioButtonCommon)->setFocus();
    }
    const QList<QRect> monitors = Monitors();
    // The screen buttons are offered with two or more monitors, or with a first one wider than
    // 1280. Otherwise the main screen is used; with the buttons shown but no active screen, the
    // earlier choice stays.
    const bool wide = monitors.size() >= 2 || (!monitors.isEmpty() && monitors.first().width() > 1280);
    KyrBtnSubScreen->setVisible(wide);
    KyrBtnMainScreen->setVisible(wide);
    if (wide && ScreenManager && ScreenManager->GetActiveScreenCtrl())
        SelectedScreen = ScreenManager->GetActiveScreenCtrl()->ScreenNo == 0 ? stSub : stMain;
    else if (!wide)
        SelectedScreen = stMain;
    (SelectedScreen == stMain ? KyrBtnMainScreen : KyrBtnSubScreen)->setDown(true);
}

// Saves the list on closing without thumbnails, so comments changed since the last save reach the
// file.
void TPmForm::FormClose(QObject*, TCloseAction&)
{
    (void)SaveTable(false);
}

void TPmForm::FormHide(QObject*)
{
    // Goes back to the personal list on hiding, so the common list stays in use no longer than the
    // window is shown. The handler is called directly because setChecked does not send clicked.
    if (RadioButtonCommon->isChecked()) {
        RadioButtonUser->setChecked(true);
        RadioButtonUserClick();
    }
}
