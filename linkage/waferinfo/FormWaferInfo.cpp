/*
 * Keeps named wafer setups, each a table record with geometry, alignment dies and pictures, plus
 * up to three side files of die flags that carry the record's name. Nearly everything works on the
 * table's current record, so a caller places the table first and then loads or saves. Loading
 * passes the record to the linkage window, copies the resulting grid to this window's map and
 * spreads the die flags over the other maps; saving gathers the geometry from the linkage window
 * and the alignment dies from this window's map. The name last loaded or saved is kept in
 * lastName_, which decides whether a record needs loading and whether side files must be renamed.
 * Showing the window notes the record number and count to which Cancel returns.
 */
#include "foundation/link/InstrumentLink.h"
#include "foundation/windows/LinkageWindow.h"
#include "linkage/waferinfo/FormWaferInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLoggingCategory>
#include <QTableView>
#include <QTemporaryDir>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/HomeFolder.h"
#include "foundation/link/KyrCom.h"
#include "foundation/numeric/CheckedNumber.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/ProcPlanningWindow.h"
#include "linkage/window/LinkageForm.h"
#include "linkage/map/DefectMap.h"
#include "linkage/waferinfo/DieSelectFiles.h"
#include "linkage/waferinfo/FormActiveDieMap.h"
#include "linkage/waferinfo/WidFile.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/db/TableModel.h"
#include "platform/db/TableOpenOrMake.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/FileDialogs.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/manager/ScreenManager.h"

Q_LOGGING_CATEGORY(lcWaferInfo, "kyr.linkage.waferinfo")

TFormWaferInfo* FormWaferInfo = nullptr;

namespace
{
constexpr int kWaferInfoMessageX = 400;
constexpr int kWaferInfoMessageY = 400;
const QString kPatternName = QStringLiteral("Pattern Name");
const QString kWaferInfoId = QStringLiteral("WaferInfoID");
// Two flat pictures, then two tilt pictures, so a picture's index is 2 for tilt plus 1 for the
// second image. The magnification field names in RegistImage and DeleteImage must keep the same
// order.
const char* const kWaferInfoImages[] = { "ImgA", "ImgB", "TiltImgA", "TiltImgB" };
// Indexed by alignment die from 0 to 3, the x field before the y field.
const char* const kAlignDieFields[4][2] = { { "Die1stX", "Die1stY" }, { "Die2ndX", "Die2ndY" },
    { "Die3rdX", "Die3rdY" }, { "Die4thX", "Die4thY" } };
// The files that follow a record when it is renamed, deleted, exported or imported: selected dies,
// sub-dies and enabled dies. A new kind of side file must be added here to travel with the record.
const char* const kSideExtensions[] = { ".dsi", ".sdi", ".ddi" };

void waferInfoDefine(Table& t) { widfile::Define(t); }

// Restructuring needs the table to itself.
void waferInfoAddFields(Table& t, const QList<TFieldDef>& fields)
{
    // The table is closed before its exclusive use is changed, here and on both ways out. The
    // normal way ends with the table open and shared again, as the caller goes on using it.
    t.Close();
    t.SetExclusive(true);
    try {
        t.Open();
        for (const TFieldDef& f : fields)
            if (!t.FindField(f.Name))
                t.AddField(f);
    } catch (...) {
        // After a failure the table is left closed and shared, and the error goes on to
        // OpenWaferInfoTable, which reports it.
        t.Close();
        t.SetExclusive(false);
        throw;
    }
    t.Close();
    t.SetExclusive(false);
    t.Open();
}

QStringList waferInfoCopiedFields(Table& t) { return widfile::CopiedFields(t); }

void waferInfoRefuseName(const QString& name)
{
    MessageDlg(QStringLiteral("\"%1\" cannot name wafer information: no path separators, \"..\", leading dot or "
                              "control characters.")
                   .arg(name),
        TMsgDlgType::mtError, mbOK);
}

TDefectMap* waferInfoMainMap() { return MainDefectMap(); }
} // namespace

TFormWaferInfo::TFormWaferInfo(QWidget* parent)
    : TForm(parent)
    , TableWaferInfo(std::make_unique<Table>())
{
    setObjectName(QStringLiteral("FormWaferInfo"));
    setWindowTitle(QStringLiteral("Save Wafer Information"));
    resize(720, 470);
    DBGridWaferInfo = new QTableView(this);
    DBGridWaferInfo->setObjectName(QStringLiteral("DBGridWaferInfo"));
    DBGridWaferInfo->setGeometry(8, 8, 240, 380);
    DBGridWaferInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridWaferInfo->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridWaferInfo->horizontalHeader()->setStretchLastSection(true);
    DBGridWaferInfo->verticalHeader()->hide();
    EditPatternName = new TEdit(this);
    EditPatternName->setObjectName(QStringLiteral("EditPatternName"));
    EditPatternName->setGeometry(8, 396, 240, 24);
    EditPatternName->setMaxLength(64);

    DefectMap = new TDefectMap(this);
    DefectMap->setObjectName(QStringLiteral("DefectMap"));
    DefectMap->setGeometry(256, 8, 260, 260);
    DefectMap->SetPaletteType(TPaletteType::pltNone);
    // A press moves the marker of the alignment button that is down to the wafer point under the
    // cursor. With Lock down none of the four is, and the press does nothing. Points that
    // PixelToWafer refuses are ignored.
    DefectMap->OnMouseDown = [this](QObject*, TMouseButton, Qt::KeyboardModifiers, int x, int y) {
        double wx = 0.0;
        double wy = 0.0;
        if (!DefectMap->PixelToWafer(x, y, wx, wy))
            return;
        const TSpeedButton* const align[] = { BtnAlign1st, BtnAlign2nd, BtnAlign3rd, BtnAlign4th };
        for (int k = 0; k < 4; ++k)
            if (align[k]->Down())
                DefectMap->MoveAlignDieTo(k, wx, wy);
    };
    // Buttons with the same group number release one another: group 1 is Lock and the four
    // alignment dies, group 2 the flat and tilt views.
    const auto speed = [this](const char* name, const char* caption, int left, int top, int width, int group) {
        auto* b = new TSpeedButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QString::fromLatin1(caption));
        b->setGeometry(left, top, width, 24);
        b->setGroupIndex(group);
        return b;
    };
    BtnLock = speed("BtnLock", "Lock", 256, 272, 48, 1);
    BtnAlign1st = speed("BtnAlign1st", "1st", 308, 272, 48, 1);
    BtnAlign2nd = speed("BtnAlign2nd", "2nd", 360, 272, 48, 1);
    BtnAlign3rd = speed("BtnAlign3rd", "3rd", 412, 272, 48, 1);
    BtnAlign4th = speed("BtnAlign4th", "4th", 464, 272, 48, 1);
    BtnLock->setDown(true);
    for (TSpeedButton* b : { BtnLock, BtnAlign1st, BtnAlign2nd, BtnAlign3rd, BtnAlign4th })
        b->OnClick = [this](QObject* s) { AlignButtonClick(s); };
    BtnFlatView = speed("BtnFlatView", "Flat View", 524, 8, 90, 2);
    BtnTiltView = speed("BtnTiltView", "Tilt View", 618, 8, 90, 2);
    BtnFlatView->setDown(true);
    for (TSpeedButton* b : { BtnFlatView, BtnTiltView })
        b->OnClick = [this](QObject* s) { ViewButtonClick(s); };
    const auto image = [this](const char* name, int top) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(524, top, 100, 100);
        l->setFrameShape(QFrame::Box);
        l->setScaledContents(true);
        return l;
    };
    Image1st = image("Image1st", 56);
    Image2nd = image("Image2nd", 196);
    const auto button = [this](const char* name, const char* caption, int left, int top, int width) {
        auto* b = new TButton(QString::fromLatin1(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(left, top, width, 26);
        return b;
    };
    auto* caption1st = new QLabel(QStringLiteral(" 1st  Image"), this);
    caption1st->setGeometry(524, 36, 100, 18);
    auto* caption2nd = new QLabel(QStringLiteral(" 2nd  Image"), this);
    caption2nd->setGeometry(524, 176, 100, 18);
    BtnRegist1st = button("BtnRegist1st", "Regist", 632, 100, 76);
    BtnRegist2nd = button("BtnRegist2nd", "Regist", 632, 240, 76);
    // False stands for the first (coarse) image and true for the second (fine) one, here and for
    // the Del buttons.
    BtnRegist1st->OnClick = [this](QObject*) { RegistImage(false); };
    BtnRegist2nd->OnClick = [this](QObject*) { RegistImage(true); };
    BtnDel1st = button("BtnDel1st", "Del", 632, 56, 76);
    BtnDel2nd = button("BtnDel2nd", "Del", 632, 196, 76);
    BtnDel1st->OnClick = [this](QObject*) { DeleteImage(false); };
    BtnDel2nd->OnClick = [this](QObject*) { DeleteImage(true); };
    BtnNew = button("BtnNew", "New", 8, 432, 76);
    BtnImport = button("BtnImport", "Import", 256, 432, 76);
    BtnExport = button("BtnExport", "Export", 340, 432, 76);
    BtnOK = button("BtnOK", "OK", 548, 432, 76);
    BtnCancel = button("BtnCancel", "Cancel", 632, 432, 76);
    BtnNew->OnClick = [this](QObject* s) { BtnNewClick(s); };
    BtnImport->OnClick = [this](QObject* s) { BtnImportClick(s); };
    BtnExport->OnClick = [this](QObject* s) { BtnExportClick(s); };
    BtnOK->OnClick = [this](QObject* s) { BtnOKClick(s); };
    BtnCancel->OnClick = [this](QObject* s) { BtnCancelClick(s); };

    // The name and the grid model below both need the open table.
    OpenWaferInfoTable();
    // The linkage window comes back with the wafer it had, read from its own
    // tables; the record the table stands on at start counts as the one
    // shown, so no first showing loads it over that wafer.
    lastName_ = currentName();
    DataSourceWaferInfo = new TableModel(TableWaferInfo.get(), this);
    DataSourceWaferInfo->SetFieldNames({ kPatternName });
    DataSourceWaferInfo->SetTitle(kPatternName, QStringLiteral("Wafer Info. name"));
    DBGridWaferInfo->setModel(DataSourceWaferInfo);
    connect(DBGridWaferInfo, &QTableView::clicked, this, [this](const QModelIndex& i) {
        if (MessageDlgPos(QStringLiteral("Load Wafer Information. OK ?"), TMsgDlgType::mtConfirmation, mbOK | mbCancel,
                0, kWaferInfoMessageX, kWaferInfoMessageY)
            != mrOk)
            return;
        DataSourceWaferInfo->SetCurrentRow(i.row());
        // Loads only when the row's name differs from the one last loaded, but the name and
        // pictures are shown in either case. Until the question is answered with OK the table has
        // not moved.
        LoadIfChanged();
        showRecord();
    });
}

TFormWaferInfo::~TFormWaferInfo()
{
    // The grid's model listens to the table, which goes before the window's
    // children; the planning wizard's list, which may outlive this window,
    // lets go of it too.
    delete DataSourceWaferInfo;
    DataSourceWaferInfo = nullptr;
    ReleaseProcPlanningTable(TableWaferInfo.get());
}

// Opens the table and brings an older one up to date: missing fields are added, then empty slant
// values get their defaults. Does nothing when the table is already active, so it can be called
// before any use. After a failure the table is inactive, and the other methods test for that
// before they touch it.
void TFormWaferInfo::OpenWaferInfoTable()
{
    Table& t = *TableWaferInfo;
    if (t.Active())
        return;
    t.SetDatabaseName(QStringLiteral("KyrDataBase"));
    t.SetTableName(QStringLiteral("PatternImage.db"));
    QDir().mkpath(KyrDataBaseFolder());
    // A damaged table is moved aside as ".bad" and reported before a fresh one is made.
    if (!OpenOrMakeTable(t, waferInfoDefine))
        return;
    try {
        // Older layouts lack the later fields: they are added and the records kept.
        QList<TFieldDef> missing;
        // The full layout is compared with the table by field name; a field that is there under
        // another type is not noticed.
        TFieldDefs all;
        widfile::DefineFields(all);
        for (int i = 0; i < all.Count(); ++i)
            if (!t.FindField(all[i].Name))
                missing << all[i];
        if (!missing.isEmpty())
            waferInfoAddFields(t, missing);
        // Fields just added are null in the records that were kept. They become false and 0.0
        // here, and a record that has both values is passed over without an edit.
        TableBatch batch(t);
        for (t.First(); !t.Eof(); t.Next()) {
            TField& use = t.FieldByName(QStringLiteral("UseSlantOffset"));
            TField& slant = t.FieldByName(QStringLiteral("SlantOffset"));
            if (!use.IsNull() && !slant.IsNull())
                continue;
            t.Edit();
            if (use.IsNull())
                use.SetAsBoolean(false);
            if (slant.IsNull())
                slant.SetAsFloat(0.0);
            t.Post();
        }
        batch.Commit();
        // The loop has run to the end of the table, so it is put back on its first record.
        t.First();
    } catch (const std::exception& e) {
        MessageDlg(QStringLiteral("Can not open the table %1: %2").arg(t.FilePath(), QString::fromUtf8(e.what())),
            TMsgDlgType::mtError, mbOK);
        t.Close();
    }
}

QString TFormWaferInfo::DieSelectFolder()
{
    return JoinPath(KyrHomeFolder(), QStringLiteral("DieSelectInfo"));
}

// The extension is given with its dot: "ABC" and ".dsi" make "ABC.dsi" in the die selection
// folder. The name goes into the path as it is, so callers that write, move or delete check it
// with IsValidPatternName first.
QString TFormWaferInfo::SideFile(const QString& name, const QString& extension)
{
    return JoinPath(DieSelectFolder(), name + extension);
}

// A pattern name is also a file name, so whatever could lead out of the folder or make a hidden
// file is refused. "A.1" passes; ".A", "A..1", "A/1", "A:1" and a name of blanks do not.
bool TFormWaferInfo::IsValidPatternName(const QString& name)
{
    if (name.trimmed().isEmpty() || name.startsWith(QLatin1Char('.')) || name.contains(QLatin1String("..")))
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.category() == QChar::Other_Control)
            return false;
    return true;
}

// Empty when the table is closed or has no record, which callers take as no name.
QString TFormWaferInfo::currentName() const
{
    Table& t = *TableWaferInfo;
    return t.Active() && !t.IsEmpty() ? t.FieldByName(kPatternName).AsString() : QString();
}

void TFormWaferInfo::showRecord()
{
    EditPatternName->setText(currentName());
    Table& t = *TableWaferInfo;
    const bool tilt = BtnTiltView->Down();
    for (int k = 0; k < 2; ++k) {
        QLabel* l = k == 0 ? Image1st : Image2nd;
        QImage img;
        if (t.Active() && !t.IsEmpty())
            img.loadFromData(t.FieldByName(QString::fromLatin1(kWaferInfoImages[(tilt ? 2 : 0) + k])).AsBytes());
        // With no record or no picture the image stays null, and the null pixmap clears what the
        // label showed before.
        l->setPixmap(QPixmap::fromImage(img));
    }
}

// Makes this window's map a copy of the linkage window's map. The geometry is set between
// BeginUpdate and EndUpdate as one change; without a linkage window the map stays as it is.
void TFormWaferInfo::copyLinkageGeometry()
{
    if (!FormLinkageApp)
        return;
    const TDefectMap* from = FormLinkageApp->DefectMap;
    DefectMap->BeginUpdate();
    DefectMap->SetOrientType(from->OrientType());
    DefectMap->SetOrientDirec(from->OrientDirec());
    DefectMap->SetWaferSize(from->WaferSize());
    DefectMap->SetDiePitchX(from->DiePitchX());
    DefectMap->SetDiePitchY(from->DiePitchY());
    DefectMap->SetOrgOffsetX(from->OrgOffsetX());
    DefectMap->SetOrgOffsetY(from->OrgOffsetY());
    DefectMap->SetSubDiePitchX(from->SubDiePitchX());
    DefectMap->SetSubDiePitchY(from->SubDiePitchY());
    DefectMap->EndUpdate();
    // The die counts are read after the geometry is in place, since they belong to the new grid.
    // The flags go by die index and are copied only if both maps have equally many dies.
    const int n = DefectMap->GetCountX() * DefectMap->GetCountY();
    if (n == from->GetCountX() * from->GetCountY())
        for (int i = 0; i < n; ++i)
            DefectMap->SetDieEnable(i, from->GetDieEnable(i));
}

void TFormWaferInfo::FormShow(QObject*)
{
    OpenWaferInfoTable();
    copyLinkageGeometry();
    // Comes after the geometry, because the alignment markers are placed on the map's grid.
    LoadAlignDies();
    Table& t = *TableWaferInfo;
    // The state that Cancel returns to. A closed table gives record number 0 and count 0, and
    // Cancel does not move to record 0.
    lastName_ = currentName();
    shownRecNo_ = t.Active() ? t.RecNo() : 0;
    shownCount_ = t.Active() ? t.RecordCount() : 0;
    showRecord();
}

void TFormWaferInfo::AlignButtonClick(QObject* Sender)
{
    TSpeedButton* const align[] = { BtnAlign1st, BtnAlign2nd, BtnAlign3rd, BtnAlign4th };
    // The marker that a press would move turns yellow and the others lime. Lock matches none of
    // the four, so all of them turn lime.
    for (int k = 0; k < 4; ++k)
        DefectMap->SetAlignDieColor(k, align[k] == Sender ? clYellow : clLime);
}

void TFormWaferInfo::ViewButtonClick(QObject*) { showRecord(); }

// Places the four markers from the record when its positions were saved, otherwise at the map's
// defaults. An invalid die grid has nowhere to put them and clears them; with no record the
// markers stay.
void TFormWaferInfo::LoadAlignDies()
{
    if (!FormLinkageApp || FormLinkageApp->IsDieGridInvalid()) {
        DefectMap->ClearAlignDies();
        return;
    }
    Table& t = *TableWaferInfo;
    if (!t.Active() || t.IsEmpty())
        return;
    if (t.FieldByName(QStringLiteral("DieRegistFlag")).AsBoolean()) {
        for (int k = 0; k < 4; ++k)
            (void)DefectMap->SetAlignDiePosition(k, t.FieldByName(QString::fromLatin1(kAlignDieFields[k][0])).AsFloat(),
                t.FieldByName(QString::fromLatin1(kAlignDieFields[k][1])).AsFloat());
    } else {
        (void)DefectMap->PlaceDefaultAlignDies();
    }
}

// Writes the present wafer into the current record, then its side files. The checks on name and
// offsets come before Edit, so a refusal leaves the record untouched. NewWaferInfo and the OK
// button both end here.
void TFormWaferInfo::SaveWaferInfo()
{
    Table& t = *TableWaferInfo;
    if (!t.Active() || !FormLinkageApp || t.RecNo() < 1 || t.RecNo() > t.RecordCount())
        return;
    const TDefectMap* linkMap = FormLinkageApp->DefectMap;
    double refX = 0.0;
    double refY = 0.0;
    // The edit counts only while the window is visible; a save from elsewhere keeps the record's
    // name, whatever old text the edit holds.
    QString name = currentName();
    // The operator renames the record in the edit while the window is open.
    if (isVisible() && EditPatternName->Text() != name)
        name = EditPatternName->Text();
    if (!IsValidPatternName(name)) {
        waferInfoRefuseName(name);
        return;
    }
    // Both texts are converted before the record is opened for editing, so a bad number ends the
    // save with nothing to undo.
    try {
        refX = StrToCheckedFloat(LinkageRefOffsetXText().trimmed(), 1.0, kMillimetreLimit);
        refY = StrToCheckedFloat(LinkageRefOffsetYText().trimmed(), 1.0, kMillimetreLimit);
    } catch (const EConvertError& e) {
        MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
        return;
    }
    t.Edit();
    // Half a pitch leads from the corner to the centre: with pitches of 10 and 8, a marker at (20,
    // 16) is stored as (25, 20).
    for (int k = 0; k < 4; ++k) {
        double x = 0.0;
        double y = 0.0;
        (void)DefectMap->GetAlignDiePosition(k, x, y);
        // The marker stands on a die corner; the record keeps the die centre.
        t.FieldByName(QString::fromLatin1(kAlignDieFields[k][0])).SetAsFloat(x + DefectMap->DiePitchX() / 2.0);
        t.FieldByName(QString::fromLatin1(kAlignDieFields[k][1])).SetAsFloat(y + DefectMap->DiePitchY() / 2.0);
    }
    t.FieldByName(kPatternName).SetAsString(name);
    // From now on LoadAlignDies takes the stored positions in place of the defaults.
    t.FieldByName(QStringLiteral("DieRegistFlag")).SetAsBoolean(true);
    t.FieldByName(QStringLiteral("OrientType")).SetAsInteger(static_cast<int>(linkMap->OrientType()));
    t.FieldByName(QStringLiteral("OrientDirec")).SetAsInteger(static_cast<int>(linkMap->OrientDirec()));
    t.FieldByName(QStringLiteral("WaferSize")).SetAsFloat(linkMap->WaferSize());
    t.FieldByName(QStringLiteral("DiePitchX")).SetAsFloat(linkMap->DiePitchX());
    t.FieldByName(QStringLiteral("DiePitchY")).SetAsFloat(linkMap->DiePitchY());
    t.FieldByName(QStringLiteral("OrgOffsetX")).SetAsFloat(linkMap->OrgOffsetX());
    t.FieldByName(QStringLiteral("OrgOffsetY")).SetAsFloat(linkMap->OrgOffsetY());
    t.FieldByName(QStringLiteral("SubDiePitchX")).SetAsFloat(linkMap->SubDiePitchX());
    t.FieldByName(QStringLiteral("SubDiePitchY")).SetAsFloat(linkMap->SubDiePitchY());
    t.FieldByName(QStringLiteral("SlotID")).SetAsInteger(linkMap->SlotID);
    t.FieldByName(QStringLiteral("DateTime")).SetAsDateTime(Now());
    t.FieldByName(QStringLiteral("RefOffsetX")).SetAsFloat(refX);
    t.FieldByName(QStringLiteral("RefOffsetY")).SetAsFloat(refY);
    try {
        // If the post fails, the edit is cancelled so the table is back in browsing, and the
        // method ends before any side file is renamed or written.
        t.Post();
    } catch (const std::exception& e) {
        t.Cancel();
        MessageDlg(QString::fromUtf8(e.what()), TMsgDlgType::mtError, mbOK);
        return;
    }
    // A renamed record takes its files along before the saves below write the flags anew under the
    // new name. The move matters for the sub-die file, which is rewritten only if the active die
    // map window exists.
    if (!t.FieldByName(QStringLiteral("WaferSize")).IsNull() && !lastName_.isEmpty() && name != lastName_)
        MoveDieSelectFiles(lastName_, name);
    SaveDispDieFile(name);
    SaveRefDieFile(name);
    // Set last, because the rename above still needs the old name.
    lastName_ = name;
    EditPatternName->setText(name);
}

// Writes one flag per die of the linkage map, 1 or 0, in die index order. The selected argument
// chooses the selected flag (true) or the enabled flag (false); the tag marks which kind the file
// holds.
void TFormWaferInfo::saveDieFlags(const QString& name, const QString& extension, const char* tag, bool selected)
{
    if (!FormLinkageApp || !IsValidPatternName(name))
        return;
    QDir().mkpath(DieSelectFolder());
    const TDefectMap* m = FormLinkageApp->DefectMap;
    // The product is held at 0 or above before the cast, as a negative count would turn into a
    // huge size.
    std::vector<char> flags(static_cast<size_t>(std::max(0, m->GetCountX() * m->GetCountY())));
    for (size_t i = 0; i < flags.size(); ++i)
        flags[i] = (selected ? m->GetDieSelect(static_cast<int>(i)) : m->GetDieEnable(static_cast<int>(i))) ? 1 : 0;
    QString why;
    if (!dieselect::Write(SideFile(name, extension), tag, flags, why))
        MessageDlg(why, TMsgDlgType::mtError, mbOK);
}

void TFormWaferInfo::SaveDispDieFile(const QString& name)
{
    saveDieFlags(name, QStringLiteral(".ddi"), dieselect::kDispTag, false);
}

// Saves the selected dies and, when the active die map window exists, the sub-dies that belong to
// them.
void TFormWaferInfo::SaveRefDieFile(const QString& name)
{
    saveDieFlags(name, QStringLiteral(".dsi"), dieselect::kRefTag, true);
    if (FormActiveDieMap && FormLinkageApp && IsValidPatternName(name))
        (void)FormActiveDieMap->SaveSubDieFile(SideFile(name, QStringLiteral(".sdi")));
}

// Spreads the flags over the linkage map, the main map, the active die map and the planning map,
// so that all four show the same dies. Windows that do not exist are passed over.
void TFormWaferInfo::applyDieFlags(const QVector<int>& values, bool enable)
{
    TDefectMap* const maps[] = { FormLinkageApp ? FormLinkageApp->DefectMap : nullptr, waferInfoMainMap(),
        FormActiveDieMap ? FormActiveDieMap->DefectMap : nullptr, ProcPlanningDefectMap() };
    for (TDefectMap* m : maps) {
        if (!m)
            continue;
        // The shorter side sets the limit: 100 values on a map of 80 dies set 80, and on a map of
        // 120 dies the last 20 keep their flags.
        const int n = std::min<int>(static_cast<int>(values.size()), m->GetCountX() * m->GetCountY());
        for (int i = 0; i < n; ++i) {
            if (enable)
                m->SetDieEnable(i, values[i] != 0);
            else
                m->SetDieSelect(i, values[i] != 0);
        }
        m->update();
    }
}

void TFormWaferInfo::LoadDispDieFile(const QString& name)
{
    if (!FormLinkageApp || FormLinkageApp->IsDieGridInvalid() || !IsValidPatternName(name))
        return;
    dieselect::ReadOutcome r = dieselect::Read(SideFile(name, QStringLiteral(".ddi")), dieselect::kDispTag);
    // No file yet: one is written from the linkage map's present flags. These flags are already
    // the ones in use there, so nothing is read back.
    if (r.kind == dieselect::ReadOutcome::Kind::Missing) {
        copyLinkageGeometry();
        SaveDispDieFile(name);
        return;
    }
    // One message for each line that lacked its tag.
    for (int i = 0; i < r.tagMissingLines; ++i)
        MessageBox(QStringLiteral("Tag Info. is Not Correct."), QStringLiteral("Error"), MB_OK | MB_ICONERROR);
    applyDieFlags(QVector<int>(r.values.begin(), r.values.end()), true);
    if (r.kind == dieselect::ReadOutcome::Kind::Refused)
        MessageDlg(r.error, TMsgDlgType::mtError, mbOK);
}

// Brings in the selected dies and then the sub-dies. Like the enabled dies, they need a valid die
// grid, since the flags are applied by die index.
void TFormWaferInfo::LoadRefDieFile(const QString& name)
{
    if (!FormLinkageApp || FormLinkageApp->IsDieGridInvalid() || !IsValidPatternName(name))
        return;
    // A missing file is first written from the linkage map's present selection and then read below
    // like any other, so the other maps get the flags as well.
    if (!QFile::exists(SideFile(name, QStringLiteral(".dsi")))) {
        copyLinkageGeometry();
        (void)DefectMap->PlaceDefaultAlignDies();
        SaveRefDieFile(name);
    }
    dieselect::ReadOutcome r = dieselect::Read(SideFile(name, QStringLiteral(".dsi")), dieselect::kRefTag);
    for (int i = 0; i < r.tagMissingLines; ++i)
        MessageBox(QStringLiteral("Tag Info. is Not Correct."), QStringLiteral("Error"), MB_OK | MB_ICONERROR);
    applyDieFlags(QVector<int>(r.values.begin(), r.values.end()), false);
    // A refused selection file ends the load here, and the sub-die file is not read.
    if (r.kind == dieselect::ReadOutcome::Kind::Refused) {
        MessageDlg(r.error, TMsgDlgType::mtError, mbOK);
        return;
    }
    // Without a sub-die file the list in the active die map window stays as it was.
    if (FormActiveDieMap && QFile::exists(SideFile(name, QStringLiteral(".sdi"))))
        (void)FormActiveDieMap->LoadSubDieFile(SideFile(name, QStringLiteral(".sdi")));
}

// The two names must differ: the target is removed before the rename, so with equal names the
// source itself would be deleted. SaveWaferInfo calls this only after comparing them.
void TFormWaferInfo::MoveDieSelectFiles(const QString& oldName, const QString& newName)
{
    if (!IsValidPatternName(oldName) || !IsValidPatternName(newName))
        return;
    for (const char* ext : kSideExtensions) {
        const QString from = SideFile(oldName, QString::fromLatin1(ext));
        const QString to = SideFile(newName, QString::fromLatin1(ext));
        if (!QFile::exists(from))
            continue;
        // QFile::rename does not replace an existing file, so the target has to go first. It goes
        // only when there is a source to take its place.
        QFile::remove(to);
        if (!QFile::rename(from, to))
            qCWarning(lcWaferInfo) << "side file not renamed:" << from << "->" << to;
    }
}

// Files that do not exist are passed over, as the result of remove is not looked at.
void TFormWaferInfo::DeleteDieSelectFiles(const QString& name)
{
    if (!IsValidPatternName(name))
        return;
    for (const char* ext : kSideExtensions)
        QFile::remove(SideFile(name, QString::fromLatin1(ext)));
}

std::optional<LinkageWaferValues> TFormWaferInfo::CurrentValues() const
{
    Table& t = *TableWaferInfo;
    if (!t.Active() || t.IsEmpty())
        return std::nullopt;
    return WaferValuesOfRecord(t);
}

// Makes the current record the wafer in use; callers place the table on the wanted record first.
// Without a record or a linkage window nothing changes, and lastName_ keeps its value.
void TFormWaferInfo::LoadWaferInfo()
{
    const std::optional<LinkageWaferValues> v = CurrentValues();
    if (!v || !FormLinkageApp)
        return;
    // The linkage window takes the new geometry first. The copy, the die flags and the alignment
    // markers that follow all depend on its grid, so this order must stay.
    LinkageShowWaferValues(*v);
    copyLinkageGeometry();
    const QString name = currentName();
    LoadDispDieFile(name);
    LoadRefDieFile(name);
    LoadAlignDies();
    lastName_ = name;
    showRecord();
}

// Compares names, not record numbers, so choosing the loaded record again does not load it over
// changes made since.
void TFormWaferInfo::LoadIfChanged()
{
    Table& t = *TableWaferInfo;
    if (t.Active() && !t.IsEmpty() && currentName() != lastName_)
        LoadWaferInfo();
}

// Finding a name makes its record current, which ImportFrom relies on when it edits next. The
// table stays ordered by name afterwards, so code that needs the id order sets that index itself.
bool TFormWaferInfo::FindWaferInfo(const QString& name)
{
    Table& t = *TableWaferInfo;
    if (!t.Active() || t.IsEmpty())
        return false;
    t.SetIndexName(kPatternName);
    return t.FindKey({ name });
}

// Adds a record under the given name as a copy of the current one, then saves the present wafer
// into it. The new record is left as the current one. In an empty table there is nothing to copy,
// and the first record gets id 0.
bool TFormWaferInfo::NewWaferInfo(const QString& name)
{
    Table& t = *TableWaferInfo;
    if (!t.Active())
        return false;
    if (!IsValidPatternName(name)) {
        waferInfoRefuseName(name);
        return false;
    }
    if (t.IsEmpty()) {
        t.Append();
        t.FieldByName(kWaferInfoId).SetAsInteger(0);
        t.FieldByName(kPatternName).SetAsString(name);
        t.Post();
    } else {
        // Every field from the third on, the pictures with them.
        const QStringList fields = waferInfoCopiedFields(t);
        // The values are taken before the index changes and Last moves the table off the record
        // being copied.
        QVariantList values;
        for (const QString& f : fields)
            values << t.FieldByName(f).Value();
        // In id order the last record has the highest id, so the new one follows it: after 7 comes
        // 8. BtnCancelClick finds added records by this rule.
        t.SetIndexName(kWaferInfoId);
        t.Last();
        const int id = t.FieldByName(kWaferInfoId).AsInteger() + 1;
        TableBatch batch(t);
        t.Append();
        t.FieldByName(kWaferInfoId).SetAsInteger(id);
        t.FieldByName(kPatternName).SetAsString(name);
        for (qsizetype i = 0; i < fields.size(); ++i)
            t.FieldByName(fields[i]).SetValue(values[i]);
        t.Post();
        batch.Commit();
    }
    // Set before the save, so that SaveWaferInfo does not see a rename and the side files stay
    // with the record that was copied.
    lastName_ = name;
    // The name edit shows the new record before the save takes its name from it.
    showRecord();
    // The save reads the alignment dies from the map, so the map must first show those of the new
    // record.
    LoadAlignDies();
    SaveWaferInfo();
    showRecord();
    // True means that the record was added; a save that was refused has shown its own message.
    return true;
}

// The time is written with hyphens, because IsValidPatternName refuses colons.
void TFormWaferInfo::BtnNewClick(QObject*) { (void)NewWaferInfo(Now().toString(QStringLiteral("yyyy.MM.dd hh-mm-ss"))); }

// Cuts the middle of the active scan image out to a file and stores the file's bytes in the
// current record as the coarse or fine picture of the view that is down, together with its
// magnification.
void TFormWaferInfo::RegistImage(bool fine)
{
    // Above debug mode 10 the record takes whatever "TempImg.bmp" holds, so a
    // bench without a scan control can still register pictures.
    const bool debug = GetDebugMode() > 10;
    TAxScanForm* scan = nullptr;
    if (ScreenManager)
        if (QWidget* active = ScreenManager->GetActiveImageForm())
            scan = ScreenManager->GetScanControlOfForm(active);
    // Outside debug mode an active image window with a scan control is needed; scan is used below
    // without another check.
    if (!debug && (!scan || GetGenesis() == 1))
        return;
    Table& t = *TableWaferInfo;
    if (!t.Active() || t.IsEmpty())
        return;
    const QString file = QDir(KyrHomeFolder()).filePath(QStringLiteral("TempImg.bmp"));
    if (!debug) {
        const int w = scan->ImageWidth();
        const int h = scan->ImageHeight();
        // A square of 100 by 100 from the centre: an image of 512 by 480 is cut from left 206 and
        // top 190.
        if (!scan->SaveAreaImage(file, (w - 100) / 2, (h - 100) / 2, 100, 100)) {
            MessageDlg(QStringLiteral("Cannot save the reference image to \"%1\".").arg(file), TMsgDlgType::mtError,
                mbOK);
            return;
        }
    }
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        MessageDlg(QStringLiteral("Cannot read the reference image \"%1\".").arg(file), TMsgDlgType::mtError, mbOK);
        return;
    }
    // The file is read whole before Edit, so a failure to save or read it leaves the record alone.
    const QByteArray bitmap = in.readAll();
    const bool tilt = BtnTiltView->Down();
    // Indexes both the magnification and the picture field: the fine image in the tilt view gives
    // 2 + 1 = 3, that is "TiltMagB" and "TiltImgB".
    const int k = (tilt ? 2 : 0) + (fine ? 1 : 0);
    const char* const mags[] = { "MagA", "MagB", "TiltMagA", "TiltMagB" };
    t.Edit();
    t.FieldByName(QString::fromLatin1(mags[k]))
        .SetAsInteger(ScreenManager ? ScreenManager->GetMagIndexOfForm(FormLinkageApp) : 0);
    t.FieldByName(QString::fromLatin1(kWaferInfoImages[k])).SetAsBytes(bitmap);
    // The axis position is divided by 1000, so 45000 is stored as 45.0. Both tilt pictures share
    // this one field, and the later registration sets it.
    if (tilt && KyrCom)
        t.FieldByName(QStringLiteral("TiltAngle")).SetAsFloat(KyrCom->GetStageAxisPosition(3) / 1000.0);
    t.Post();
    showRecord();
}

void TFormWaferInfo::DeleteImage(bool fine)
{
    Table& t = *TableWaferInfo;
    if (!t.Active() || t.IsEmpty())
        return;
    const bool tilt = BtnTiltView->Down();
    const QString question = QStringLiteral("Delete %1 Matching Image for %2, OK ?")
                                 .arg(fine ? QStringLiteral("Fine") : QStringLiteral("Coarse"),
                                     tilt ? QStringLiteral("Tilt") : QStringLiteral("Flat"));
    // The record is already in editing while the question stands. If the answer is No, the Post
    // below ends the edit with no field changed.
    t.Edit();
    if (MessageDlgPos(question, TMsgDlgType::mtConfirmation, mbYes | mbNo, 0, kWaferInfoMessageX, kWaferInfoMessageY)
        == mrYes) {
        const char* const mags[] = { "MagA", "MagB", "TiltMagA", "TiltMagB" };
        const int k = (tilt ? 2 : 0) + (fine ? 1 : 0);
        t.FieldByName(QString::fromLatin1(mags[k])).SetAsInteger(0);
        t.FieldByName(QString::fromLatin1(kWaferInfoImages[k])).Clear();
        // The angle belongs to both tilt pictures, so deleting either one puts it back to 60.0.
        if (tilt)
            t.FieldByName(QStringLiteral("TiltAngle")).SetAsFloat(60.0);
    }
    t.Post();
    showRecord();
}

// Writes the current record as a table file of its own and copies its side files next to it.
// Returns false only when there is no record or the table file could not be made; a side file that
// fails to copy is just logged.
bool TFormWaferInfo::ExportTo(const QString& fileName)
{
    Table& t = *TableWaferInfo;
    if (!t.Active() || t.IsEmpty())
        return false;
    const QFileInfo info(fileName);
    // The last suffix is cut off and earlier dots stay: "A.1.wid" gives "A.1".
    const QString base = info.completeBaseName();
    // The file is made in a folder of its own beside its place (its table is
    // named after the file) and renamed into place once whole.
    QTemporaryDir work(info.dir().filePath(QStringLiteral(".wid-XXXXXX")));
    const QString tmp = QDir(work.path()).filePath(info.fileName());
    try {
        // Thrown inside the try block so that a folder that cannot be written is reported by the
        // same message as later failures.
        if (!work.isValid())
            throw EInOutError(QStringLiteral("Cannot write in \"%1\".").arg(info.absolutePath()));
        {
            // The inner block ends the table's life before the file is renamed, so nothing holds
            // the file open by then.
            Table out(tmp);
            waferInfoDefine(out);
            out.CreateTable();
            out.Open();
            out.Append();
            out.FieldByName(kWaferInfoId).SetAsInteger(t.FieldByName(kWaferInfoId).AsInteger());
            // The exported record is named after the file, not after the record here, so that it
            // agrees with the side files, which take the same base name.
            out.FieldByName(kPatternName).SetAsString(base);
            for (const QString& f : waferInfoCopiedFields(t))
                if (out.FindField(f))
                    out.FieldByName(f).SetValue(t.FieldByName(f).Value());
            out.Post();
            out.Close();
        }
        // The old file is removed only once the new one is complete, because QFile::rename does
        // not replace an existing file.
        QFile::remove(fileName);
        if (!QFile::rename(tmp, fileName))
            throw EInOutError(QStringLiteral("Cannot write \"%1\".").arg(fileName));
    } catch (const std::exception& e) {
        MessageDlg(QStringLiteral("Cannot export to \"%1\": %2").arg(fileName, QString::fromUtf8(e.what())),
            TMsgDlgType::mtError, mbOK);
        return false;
    }
    const QString name = currentName();
    // The side files are found under the record's own name and written under the file's base name,
    // where ImportFrom looks for them.
    for (const char* ext : kSideExtensions) {
        const QString from = SideFile(name, QString::fromLatin1(ext));
        const QString to = info.dir().filePath(base + QString::fromLatin1(ext));
        if (!QFile::exists(from))
            continue;
        QFile::remove(to);
        if (!QFile::copy(from, to))
            qCWarning(lcWaferInfo) << "side file not copied:" << from << "->" << to;
    }
    return true;
}

// Takes a record and its side files in under the base name of the file, then loads it as the wafer
// in use. A name that exists is overwritten after a question; a new one gets its record from
// NewWaferInfo.
bool TFormWaferInfo::ImportFrom(const QString& fileName)
{
    Table& t = *TableWaferInfo;
    if (!t.Active())
        return false;
    const QFileInfo info(fileName);
    const QString base = info.completeBaseName();
    if (!IsValidPatternName(base)) {
        waferInfoRefuseName(base);
        return false;
    }
    QVariantList values;
    QStringList fields;
    QString why;
    // The whole file is read into fields and values before the table is touched, so a refused file
    // changes nothing here.
    switch (widfile::Read(fileName, fields, values, why)) {
    case widfile::Result::Read:
        break;
    case widfile::Result::NotOurs:
        MessageDlg(QStringLiteral("\"%1\" is not a wafer information file of this program: %2").arg(fileName, why),
            TMsgDlgType::mtError, mbOK);
        return false;
    case widfile::Result::OtherLayout:
        MessageDlg(QStringLiteral("\"%1\" holds wafer information of another layout and is not read.").arg(fileName),
            TMsgDlgType::mtError, mbOK);
        return false;
    case widfile::Result::Empty:
        MessageDlg(QStringLiteral("\"%1\" holds no wafer information.").arg(fileName), TMsgDlgType::mtError, mbOK);
        return false;
    }
    // Either way the table now stands on the record to be filled: FindWaferInfo has moved to it,
    // or NewWaferInfo has appended it. Its values are then replaced by those of the file.
    if (FindWaferInfo(base)) {
        if (MessageDlgPos(QStringLiteral("The same name is already existing. Overwrite OK ?"),
                TMsgDlgType::mtConfirmation, mbOK | mbCancel, 0, kWaferInfoMessageX, kWaferInfoMessageY)
            != mrOk)
            return false;
    } else if (!NewWaferInfo(base)) {
        return false;
    }
    t.Edit();
    for (qsizetype i = 0; i < fields.size(); ++i)
        t.FieldByName(fields[i]).SetValue(values[i]);
    t.Post();
    QDir().mkpath(DieSelectFolder());
    // Comes after NewWaferInfo, which may have written side files of the present wafer under this
    // name; the imported ones replace them. A kind that did not come with the file leaves the kept
    // one in place.
    for (const char* ext : kSideExtensions) {
        const QString from = info.dir().filePath(base + QString::fromLatin1(ext));
        const QString to = SideFile(base, QString::fromLatin1(ext));
        if (!QFile::exists(from))
            continue;
        QFile::remove(to);
        if (!QFile::copy(from, to))
            qCWarning(lcWaferInfo) << "side file not copied:" << from << "->" << to;
    }
    // Last, since it reads both the record and the side files just put in place.
    LoadWaferInfo();
    return true;
}

void TFormWaferInfo::BtnExportClick(QObject*)
{
    Table& t = *TableWaferInfo;
    if (!t.Active() || t.IsEmpty())
        return;
    TSaveDialog d;
    d.Filter = QStringLiteral("Wafer Information Data|*.wid");
    d.FileName = currentName();
    if (d.Execute(this)) {
        QString file = d.FileName;
        // A name typed without a suffix gets one: "lot" becomes "lot.wid".
        if (QFileInfo(file).suffix().isEmpty())
            file += QStringLiteral(".wid");
        (void)ExportTo(file);
    }
}

void TFormWaferInfo::BtnImportClick(QObject*)
{
    TOpenDialog d;
    d.Filter = QStringLiteral("Wafer Information Data|*.wid");
    if (d.Execute(this))
        (void)ImportFrom(d.FileName);
}

void TFormWaferInfo::BtnOKClick(QObject*)
{
    SaveWaferInfo();
    setModalResult(mrOk);
    Close();
}

// Takes back the records added since the window was shown and returns to the record it stood on
// then. Changes already posted to older records stay.
void TFormWaferInfo::BtnCancelClick(QObject*)
{
    Table& t = *TableWaferInfo;
    if (!t.Active() || t.IsEmpty())
        return;
    // An edit or append still open is dropped first, so that the moves and deletions below start
    // from browsing.
    if (t.State() != TDataSetState::dsBrowse)
        t.Cancel();
    // In id order the newest records stand last, which is where the deletions below take them
    // from.
    t.SetIndexName(kWaferInfoId);
    t.Last();
    // A record appended without a save, and those added while the window was open.
    if (t.FieldByName(QStringLiteral("WaferSize")).IsNull())
        t.Delete();
    // Shown with 5 records and now at 7, the two with the highest ids go. Last is called each
    // time, so the order of deletion does not depend on where Delete leaves the table.
    while (t.RecordCount() > shownCount_) {
        t.Last();
        t.Delete();
    }
    // The number is used only if it still lies within the table; 0 from a closed or empty table is
    // passed over.
    if (shownRecNo_ >= 1 && shownRecNo_ <= t.RecordCount())
        t.SetRecNo(shownRecNo_);
    // Follows the record the table is back on, so LoadIfChanged compares with that name from here
    // on.
    lastName_ = currentName();
    showRecord();
    setModalResult(mrCancel);
    Close();
}
