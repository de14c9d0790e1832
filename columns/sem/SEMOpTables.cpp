// The SEM optics, CL and factor tables and their comma-separated files.
// A read fills a copy of the table and takes it only when the whole file
// was read, so a damaged file leaves the table as it was. A write goes to
// the ".tmp" file, which is checked and then put in place of the ".csv" file
// in one step; the ".tmp" file stays beside it.
#include <QDate>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "columns/ColumnFile.h"
#include "columns/sem/SEMOpTableForm.h"
#include "foundation/config/InstalledOptions.h"
#include "columns/sem/SemCsvLine.h"
#include "foundation/config/Option.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Controls.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"

namespace semoptables
{
// Shared screen position for the load and write messages that are opened with MessageDlgPos.
constexpr int kMessageX = 400;
constexpr int kMessageY = 200;
const QString kInitFile = QStringLiteral("KYRInitData.INI");
const QString kAdjustSection = QStringLiteral("SEM_ADJUST");
// The setting holds a list index, not a condition index: FormDestroy converts with ToListIndex
// before writing and selectLastCondition converts back with ToConditionIndex, so the two must
// change together.
const QString kLastButtonKey = QStringLiteral("SEM_LAST_BUTTON");

// One real column: its name in the file header and the cell member behind it. The header, the
// reader and the writer all walk kOpticsReals, so a new entry reaches all three and their orders
// cannot drift apart.
struct OpticsReal {
    const char* name;
    double TSEMOpticsRecord::*field;
};
// The reals of an optics cell in the file's order.
constexpr OpticsReal kOpticsReals[] = {
    { "CL1", &TSEMOpticsRecord::CL1 },
    { "CL2", &TSEMOpticsRecord::CL2 },
    { "ACL", &TSEMOpticsRecord::ACL },
    { "IP", &TSEMOpticsRecord::IP },
    { "Ext", &TSEMOpticsRecord::Ext },
    { "AL1_SHIFT_X", &TSEMOpticsRecord::AL1_SHIFT_X },
    { "AL1_SHIFT_Y", &TSEMOpticsRecord::AL1_SHIFT_Y },
    { "AL1_TILT_X", &TSEMOpticsRecord::AL1_TILT_X },
    { "AL1_TILT_Y", &TSEMOpticsRecord::AL1_TILT_Y },
    { "VINT", &TSEMOpticsRecord::VINT },
    { "AL4_SHIFT_X", &TSEMOpticsRecord::AL4_SHIFT_X },
    { "AL4_SHIFT_Y", &TSEMOpticsRecord::AL4_SHIFT_Y },
    { "AL4_TILT_X", &TSEMOpticsRecord::AL4_TILT_X },
    { "AL4_TILT_Y", &TSEMOpticsRecord::AL4_TILT_Y },
    { "Stigma_X", &TSEMOpticsRecord::Stigma_X },
    { "Stigma_Y", &TSEMOpticsRecord::Stigma_Y },
    { "AFC", &TSEMOpticsRecord::AFC },
    { "OL", &TSEMOpticsRecord::OL },
    { "Rotation_Offset", &TSEMOpticsRecord::Rotation_Offset },
    { "Beam_Size", &TSEMOpticsRecord::Beam_Size },
    { "BeamShift_X", &TSEMOpticsRecord::BeamShift_X },
    { "BeamShift_Y", &TSEMOpticsRecord::BeamShift_Y },
    { "Contrast", &TSEMOpticsRecord::Contrast },
    { "Brightness", &TSEMOpticsRecord::Brightness },
    { "HR_OL", &TSEMOpticsRecord::HR_OL },
    { "HR_Stigma_X", &TSEMOpticsRecord::HR_Stigma_X },
    { "HR_Stigma_Y", &TSEMOpticsRecord::HR_Stigma_Y },
    { "HR_Rotation_Offset", &TSEMOpticsRecord::HR_Rotation_Offset },
};

// Seven fixed columns followed by the 28 reals give 35 columns. The fixed names must keep the
// order in which WriteOpticsTable fills its fields, because a read pairs names and fields by
// position.
QStringList opticsHeader()
{
    QStringList h { "Caption", "Hint", "Date_Time", "Available", "AccCode", "AccV", "IPCode" };
    for (const OpticsReal& r : kOpticsReals)
        h << QString::fromLatin1(r.name);
    return h;
}

// Stores one field of a line into an optics cell by its column name; an
// unknown name is skipped.
void setOpticsField(TSEMOpticsRecord& rec, const QString& name, const QString& field)
{
    // The caption is taken as it stands, but a hint has underscores for spaces in the file and is
    // turned back here.
    if (name == QLatin1String("Caption"))
        rec.Caption = field;
    else if (name == QLatin1String("Hint"))
        rec.Hint = QString(field).replace(QLatin1Char('_'), QLatin1Char(' '));
    else if (name == QLatin1String("Date_Time"))
        rec.Date_Time = semcsv::ToReal(field);
    else if (name == QLatin1String("Available"))
        rec.Available = semcsv::ToInt(field);
    else if (name == QLatin1String("AccCode"))
        rec.AccCode = semcsv::ToInt(field);
    else if (name == QLatin1String("AccV"))
        rec.AccV = semcsv::ToInt(field);
    else if (name == QLatin1String("IPCode"))
        rec.IPCode = semcsv::ToInt(field);
    else
        for (const OpticsReal& r : kOpticsReals)
            if (name == QLatin1String(r.name))
                rec.*r.field = semcsv::ToReal(field);
}

// Works like setOpticsField for the six columns of a CL cell; a column with another name leaves
// the cell alone.
void setCLField(TSEMCLRecord& rec, const QString& name, const QString& field)
{
    if (name == QLatin1String("AccCode"))
        rec.AccCode = semcsv::ToInt(field);
    else if (name == QLatin1String("AccV"))
        rec.AccV = semcsv::ToInt(field);
    else if (name == QLatin1String("IPCode"))
        rec.IPCode = semcsv::ToInt(field);
    else if (name == QLatin1String("CL1"))
        rec.CL1 = semcsv::ToReal(field);
    else if (name == QLatin1String("CL2"))
        rec.CL2 = semcsv::ToReal(field);
    else if (name == QLatin1String("ACL"))
        rec.ACL = semcsv::ToReal(field);
}

// The name is looked up before the conversion, so the text under an unknown column is never parsed
// as a number.
void setFactorField(TSEMFactorRecord& rec, const QString& name, const QString& field)
{
    if (name == QLatin1String("AccCode"))
        rec.AccCode = semcsv::ToInt(field);
    else if (name == QLatin1String("AccV"))
        rec.AccV = semcsv::ToInt(field);
    else if (name == QLatin1String("Available"))
        rec.Available = semcsv::ToInt(field);
    else if (TSEMFactorRecord::Names().contains(name))
        rec.SetValue(name, semcsv::ToReal(field));
}

// The lines of a table file, one at a time; running out of lines or a line
// shorter than the header is an error of the file.
class TableLines
{
public:
    // Takes the whole file into memory, so the file is closed again before the first row is handed
    // out. The header is read with a least count of 0, as there is nothing yet to measure it
    // against.
    explicit TableLines(const QString& path)
    {
        QFile f(ResolvePath(path));
        if (!f.open(QIODevice::ReadOnly))
            throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, f.errorString()));
        lines_ = DecodeText(f.readAll()).split(QLatin1Char('\n'));
        header_ = next(0);
    }
    [[nodiscard]] const QStringList& header() const { return header_; }
    // The fields of the next line, at least as many as the header has.
    QStringList next(qsizetype least)
    {
        // Splitting at the line feed leaves an empty last entry when the file ends with one:
        // "a\nb\n" gives "a", "b" and "". That entry is the end of the file, not a line. An empty
        // file is a single such entry, so it already fails at the header.
        if (index_ >= lines_.size() || (index_ == lines_.size() - 1 && lines_[index_].isEmpty()))
            throw EInOutError(QStringLiteral("Read beyond end of file"));
        QString line = lines_[index_++];
        // The tables are written with CR LF; without this the last field of a line, and the last
        // header name, would keep the CR and no longer match.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        QStringList fields = semcsv::SplitLine(line);
        // The number in the message is the first missing index: a line of 30 fields under a
        // 35-column header reports 30.
        if (fields.size() < least)
            throw EConvertError(QStringLiteral("List index out of bounds (%1)").arg(fields.size()));
        return fields;
    }
    // Calls set once per header column, in header order, with the field at the same position.
    // Fields beyond the header are ignored, and of two columns with the same name the later one
    // wins.
    template <typename Set> void readInto(Set set)
    {
        const QStringList fields = next(header_.size());
        for (qsizetype i = 0; i < header_.size(); ++i)
            set(header_[i], fields[i]);
    }

private:
    QStringList lines_;
    QStringList header_;
    qsizetype index_ = 0;
};

// Writes the lines into the ".tmp" file and puts a checked copy in place of
// the ".csv" file. False, with the ".csv" file as it was, when the ".tmp"
// file could not be written; a failed copy is reported here.
bool writeTable(const QString& tmpName, const QString& csvName, const QStringList& lines)
{
    // Both files receive the same bytes from memory. The ".tmp" file goes first, so a disk that
    // refuses it leaves the ".csv" file untouched.
    const QString tmpPath = ResolvePath(TFormSEMOpTable::TablePath(tmpName));
    // The last line gets its line end too, which TableLines expects as an empty last entry.
    const QByteArray content = (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
    {
        // The inner block closes the ".tmp" file before the ".csv" file is opened.
        QFile tmp(tmpPath);
        if (!tmp.open(QIODevice::WriteOnly | QIODevice::Truncate) || tmp.write(content) != content.size()
            || !tmp.flush())
            return false;
    }
    // QSaveFile writes beside the target and renames on commit, so a write that breaks off leaves
    // the old ".csv" file whole. The new table can then still be found in the ".tmp" file.
    QSaveFile csv(ResolvePath(TFormSEMOpTable::TablePath(csvName)));
    if (!csv.open(QIODevice::WriteOnly) || csv.write(content) != content.size() || !csv.commit())
        MessageDlg(QStringLiteral("%1 could not be replaced by %2: %3").arg(csvName, tmpName, csv.errorString()),
            TMsgDlgType::mtError, mbOK);
    return true;
}

// The day's copy of a table file in "SEM_BACKUP"; a failed copy is reported.
void backupTable(const QString& csvName, const QString& base)
{
    // The result of mkpath is not looked at: if the folder is lacking, opening the copy fails
    // below and is reported there.
    const QString folder = ResolvePath(TFormSEMOpTable::TablePath(QStringLiteral("SEM_BACKUP")));
    QDir().mkpath(folder);
    // Only the day of the month goes into the name, as in SEMOpticsTable_07.csv, so a copy is
    // replaced by the one made on the same day of a later month and a table has at most 31 copies.
    const QString target
        = QDir(folder).filePath(base + FormatDateTime(QStringLiteral("_dd"), Now()) + QStringLiteral(".csv"));
    QFile source(ResolvePath(TFormSEMOpTable::TablePath(csvName)));
    QSaveFile copy(target);
    QByteArray content;
    // The steps are chained through ok, so one message covers an unreadable source as well as a
    // target that cannot be opened, written or committed.
    bool ok = source.open(QIODevice::ReadOnly);
    if (ok) {
        content = source.readAll();
        ok = copy.open(QIODevice::WriteOnly) && copy.write(content) == content.size() && copy.commit();
    }
    if (!ok)
        MessageDlg(QStringLiteral("The backup copy %1 could not be made.").arg(target), TMsgDlgType::mtError, mbOK);
}

// Used when a file could be read to its end but its last entry is still zero.
void showReadingFailure(const QString& what, const QString& file)
{
    MessageDlgPos(QStringLiteral("%1 reading failure.\n\n   Please Check %2 and Load backup file.").arg(what, file),
        TMsgDlgType::mtError, mbOK, 0, kMessageX, kMessageY);
}
} // namespace semoptables

// The voltage of a table row, in two ranges: rows 0 to 25 go from 500 to 3000 in steps of 100, and
// from row 26 on the steps are 1000, starting at 4000. Row 10 gives 1500 and row 28 gives 6000.
int SemAccVoltage(int row)
{
    // No real row gives 0, so 0 is a clear sign of a row outside the table.
    if (row < 0 || row >= kSemAccRows)
        return 0;
    return row <= 25 ? 500 + row * 100 : 4000 + (row - 26) * 1000;
}

// The position of a name here is its index in Values, so "MagX_K" is Values[2]. The order also
// fixes the columns WriteFactorTable writes, and Values needs a slot for each of the 38 names.
const QStringList& TSEMFactorRecord::Names()
{
    static const QStringList names { "Ue_MAX", "Ub_MAX", "MagX_K", "MagY_K", "RatioX_K", "RatioY_K", "Vax", "Vay",
        "Vbx", "Vby", "Cax", "Cay", "Cbx", "Cby", "FSXX_K", "FSXY_K", "FSYX_K", "FSYY_K", "A1_SX_UK", "A1_SY_UK",
        "A1_TX_UK", "A1_TY_UK", "A1_SX_LK", "A1_SY_LK", "A1_TX_LK", "A1_TY_LK", "A4_SX_UK", "A4_SY_UK", "A4_TX_UK",
        "A4_TY_UK", "A4_SX_LK", "A4_SY_LK", "A4_TX_LK", "A4_TY_LK", "AFCDefX_K", "AFCDefY_K", "HR_MagX_K",
        "HR_MagY_K" };
    return names;
}

// An unknown name reads as 0.0, which cannot be told from a stored zero.
double TSEMFactorRecord::Value(const QString& name) const
{
    const qsizetype i = Names().indexOf(name);
    return i < 0 ? 0.0 : Values[static_cast<size_t>(i)];
}

// An unknown name is ignored, so the index never leaves Values.
void TSEMFactorRecord::SetValue(const QString& name, double value)
{
    const qsizetype i = Names().indexOf(name);
    if (i >= 0)
        Values[static_cast<size_t>(i)] = value;
}

// Without the JSEM option nothing is loaded and jsem_ is not set here. Otherwise the tables are
// read first, because the conditions, the captions and the last selection build on them.
void TFormSEMOpTable::FormCreate(QObject*)
{
    if (!MainHasOption("JSEM"))
        return;
    // Both flags start false and only a complete read, or a default table, sets them; the save
    // methods ask before writing while they are false.
    OpticsLoaded = false;
    FactorLoaded = false;
    maintewindow::LoadSemBeamCondSetting();
    // The optics table comes before the CL table, which may go on to replace it with a default
    // one.
    LoadOpticsTable(false);
    LoadCLTable();
    SetSEMConditions();
    LoadFactorTable(false);
    SelectCondFactors();
    installHRSwitch();
    // From here on FormDestroy stores the condition and saves the table.
    jsem_ = true;
    setOpticsGridCaptions();
    selectLastCondition();
    if (ScreenManager && ScreenManager->HRModeState)
        if (const TScanCtrl* eb = ScreenManager->GetEbScanCtrl())
            SwitchHRCondition(eb->CurrentIndex, true);
    setListAndFactorCaptions();
}

// Selects the condition in use at the last exit; without a scan control nothing is selected.
void TFormSEMOpTable::selectLastCondition()
{
    TScanCtrl* eb = ScreenManager ? ScreenManager->GetEbScanCtrl() : nullptr;
    if (!eb)
        return;
    const IniFile ini(TablePath(semoptables::kInitFile));
    int index = eb->ToConditionIndex(ReadIntegerSetting(ini, semoptables::kAdjustSection, semoptables::kLastButtonKey));
    // The check also guards the cast below: a negative or large index from the setting would
    // otherwise wrap into some other condition number.
    if (index < kFirstCondition || index > kExtraCondition)
        index = kFirstCondition;
    eb->SelectCondition(static_cast<uint8_t>(index));
    // Sets both indexes alike, so the start selection does not look like a pending change.
    eb->AppliedSemIndex = eb->CurrentIndex;
}

// Saves the last selection and the table at exit. The present condition goes into its record
// before SaveOpticsTable, or its latest values would be lacking in the file.
void TFormSEMOpTable::FormDestroy(QObject*)
{
    if (!jsem_)
        return;
    if (TScanCtrl* eb = ScreenManager ? ScreenManager->GetEbScanCtrl() : nullptr) {
        IniFile ini(TablePath(semoptables::kInitFile));
        // A failed write is only logged, as it costs no more than the selection at the next start.
        if (!ini.WriteInteger(semoptables::kAdjustSection, semoptables::kLastButtonKey, eb->ToListIndex(eb->CurrentIndex)))
            qWarning() << ini.FileName() << "could not be written: the next start selects the first SEM condition";
        const int present = eb->CurrentIndex;
        if (present != kNoCondition) {
            ScreenManager->SaveSemSignalLevels(present);
            if (TSEMOpticsRecord* rec = ConditionRecord(present))
                StoreCurrentCondition(present, *rec);
        }
    }
    SaveOpticsTable();
}

QString TFormSEMOpTable::TablePath(const QString& name)
{
    return JoinPath(ColumnsHomePath(), name);
}

// Finds only exact voltages: 3000 gives row 25, while 3500 lies between two rows and gives -1.
// Callers must check for -1 before using it as an index.
int TFormSEMOpTable::AccToIndex(int AccV)
{
    for (int row = 0; row < kSemAccRows; ++row)
        if (SemAccVoltage(row) == AccV)
            return row;
    return -1;
}

// Reads the standard table, or the named file when FromFile is set. A missing file is passed over
// without a message here; LoadCLTable asks about the standard one.
void TFormSEMOpTable::LoadOpticsTable(bool FromFile, const QString& FileName)
{
    const QString path = FromFile ? FileName : TablePath(QStringLiteral("SEMOpticsTable.csv"));
    if (!QFile::exists(ResolvePath(path)))
        return;
    // Starting from a copy also means that a column absent from the header keeps the value the
    // table has now.
    auto table = OpticsTable;
    try {
        semoptables::TableLines lines(path);
        // Cells are filled by their place in the file, voltage rows outside and IP columns inside;
        // the AccCode and IPCode read with a cell do not choose it.
        for (auto& row : table)
            for (TSEMOpticsRecord& cell : row)
                lines.readInto([&](const QString& n, const QString& f) { semoptables::setOpticsField(cell, n, f); });
    } catch (const std::exception& e) {
        HandleException(e);
        return;
    }
    // WriteOpticsTable puts the row's voltage in each line, never 0, so a zero in the very last
    // cell means the table was not filled to its end.
    if (table[kSemAccRows - 1][kSemIPColumns - 1].AccV == 0) {
        semoptables::showReadingFailure(QStringLiteral("SEM Optics file"), QStringLiteral("SEMOpticsTable.csv"));
        return;
    }
    OpticsTable = table;
    // Reading another file does not change the flag, which speaks for the standard table only.
    if (!FromFile)
        OpticsLoaded = true;
}

// Reads the CL table and, if the optics file is missing and the user agrees, derives a default
// optics table from it cell by cell.
void TFormSEMOpTable::LoadCLTable()
{
    using semoptables::kMessageX;
    using semoptables::kMessageY;
    const QString path = TablePath(QStringLiteral("SEMCLTable.csv"));
    if (!QFile::exists(ResolvePath(path))) {
        MessageDlgPos(QStringLiteral("SEM CL Table File not found."), TMsgDlgType::mtError, mbOK, 0, kMessageX,
            kMessageY);
        return;
    }
    bool makeDefault = false;
    if (!QFile::exists(ResolvePath(TablePath(QStringLiteral("SEMOpticsTable.csv")))))
        makeDefault = MessageDlgPos(QStringLiteral("SEM Optics Table File not found. Create Default Table ?"),
                          TMsgDlgType::mtError, mbYes | mbNo, 0, kMessageX, kMessageY)
            == mrYes;
    // Both tables are worked on as copies, so an error halfway through leaves neither of them
    // partly changed.
    auto cl = CLTable;
    auto optics = OpticsTable;
    try {
        semoptables::TableLines lines(path);
        for (int r = 0; r < kSemAccRows; ++r)
            for (int c = 0; c < kSemIPColumns; ++c) {
                TSEMCLRecord& cell = cl[r][c];
                lines.readInto([&](const QString& n, const QString& f) { semoptables::setCLField(cell, n, f); });
                if (!makeDefault)
                    continue;
                // Only the codes, the voltage, the three lens values, VINT and OL are set; the
                // other members keep what the optics table held.
                TSEMOpticsRecord& o = optics[r][c];
                o.AccCode = cell.AccCode;
                o.AccV = cell.AccV;
                o.IPCode = cell.IPCode;
                o.CL1 = cell.CL1;
                o.CL2 = cell.CL2;
                o.ACL = cell.ACL;
                // The intermediate voltage serves up to about 7 kV only.
                o.VINT = cell.AccV <= 6950 ? 8.0 : 0.0;
                o.OL = 70.0;
            }
    } catch (const std::exception& e) {
        HandleException(e);
        return;
    }
    CLTable = cl;
    if (makeDefault) {
        OpticsTable = optics;
        // The default counts as loaded, so the next save writes it without a question. No file is
        // made here.
        OpticsLoaded = true;
    }
}

// Works like LoadOpticsTable with one line per voltage row, but a missing file is reported at
// once.
void TFormSEMOpTable::LoadFactorTable(bool FromFile, const QString& FileName)
{
    const QString path = FromFile ? FileName : TablePath(QStringLiteral("SEMFactorTable.csv"));
    if (!QFile::exists(ResolvePath(path))) {
        MessageDlgPos(QStringLiteral("SEM Factor File not found.\n\n   Please Check SEMFactorTable.csv and Load backup file."),
            TMsgDlgType::mtError, mbOK, 0, semoptables::kMessageX, semoptables::kMessageY);
        return;
    }
    auto table = FactorTable;
    try {
        semoptables::TableLines lines(path);
        for (TSEMFactorRecord& row : table)
            lines.readInto([&](const QString& n, const QString& f) { semoptables::setFactorField(row, n, f); });
    } catch (const std::exception& e) {
        HandleException(e);
        return;
    }
    // Tested on the last row because WriteFactorTable writes the row number as AccCode: 0 is right
    // for the first row and wrong for the last.
    if (table[kSemAccRows - 1].AccCode == 0) {
        semoptables::showReadingFailure(QStringLiteral("SEM Factor File"), QStringLiteral("SEMFactorTable.csv"));
        return;
    }
    FactorTable = table;
    if (!FromFile)
        FactorLoaded = true;
}

// Writes a line for each cell. AccCode, AccV and IPCode come from the cell's place and not from
// its members, so the file matches the reading order even if a member is off.
void TFormSEMOpTable::WriteOpticsTable()
{
    QStringList lines { semcsv::JoinLine(semoptables::opticsHeader()) };
    for (int r = 0; r < kSemAccRows; ++r)
        for (int c = 0; c < kSemIPColumns; ++c) {
            TSEMOpticsRecord& cell = OpticsTable[r][c];
            // An empty hint is also filled in the table itself: row 5, column 2 becomes "Acc 1000
            // V : IP # 3".
            if (cell.Hint.isEmpty())
                cell.Hint = QStringLiteral("Acc %1 V : IP # %2").arg(SemAccVoltage(r)).arg(c + 1);
            // Spaces in the hint become underscores and are turned back by setOpticsField, so an
            // underscore typed into a hint returns as a space.
            QStringList f { cell.Caption, QString(cell.Hint).replace(QLatin1Char(' '), QLatin1Char('_')),
                semcsv::Real(cell.Date_Time), QString::number(cell.Available), QString::number(r),
                QString::number(SemAccVoltage(r)), QString::number(c) };
            for (const semoptables::OpticsReal& real : semoptables::kOpticsReals)
                f << semcsv::Real(cell.*real.field);
            lines << semcsv::JoinLine(f);
        }
    if (!semoptables::writeTable(QStringLiteral("SEMOpticsTable.tmp"), QStringLiteral("SEMOpticsTable.csv"), lines)) {
        // With the flag down, BackupOpticsTable skips its copy and the next save asks again.
        OpticsLoaded = false;
        MessageDlgPos(QStringLiteral("SEM Optics Table File Write Error."), TMsgDlgType::mtError, mbOK, 0,
            semoptables::kMessageX, semoptables::kMessageY);
    }
}

// Writes the values in the order of Names, which is also their order in the header.
void TFormSEMOpTable::WriteFactorTable()
{
    QStringList lines { semcsv::JoinLine(
        QStringList { "AccCode", "AccV", "Available" } + TSEMFactorRecord::Names()) };
    for (int r = 0; r < kSemAccRows; ++r) {
        const TSEMFactorRecord& row = FactorTable[r];
        QStringList f { QString::number(r), QString::number(SemAccVoltage(r)), QString::number(row.Available) };
        for (const double v : row.Values)
            f << semcsv::Real(v);
        lines << semcsv::JoinLine(f);
    }
    if (!semoptables::writeTable(QStringLiteral("SEMFactorTable.tmp"), QStringLiteral("SEMFactorTable.csv"), lines)) {
        // As with the optics table, this stops the backup and brings the question back at the next
        // save.
        FactorLoaded = false;
        MessageDlg(QStringLiteral("SEM Factor File Write Error."), TMsgDlgType::mtError, mbOK);
    }
}

// Copies the ".csv" file, not the table in memory, so it belongs after WriteOpticsTable.
void TFormSEMOpTable::BackupOpticsTable()
{
    if (OpticsLoaded)
        semoptables::backupTable(QStringLiteral("SEMOpticsTable.csv"), QStringLiteral("SEMOpticsTable"));
}

void TFormSEMOpTable::BackupFactorTable()
{
    if (FactorLoaded)
        semoptables::backupTable(QStringLiteral("SEMFactorTable.csv"), QStringLiteral("SEMFactorTable"));
}

// Asks first when the table was not read, since the write would replace the file with what is in
// memory; any answer but Yes leaves the file alone.
void TFormSEMOpTable::SaveOpticsTable()
{
    if (!OpticsLoaded) {
        if (MessageDlg(QStringLiteral("SEM Optics file reading failure. Continue file save ?"), TMsgDlgType::mtWarning,
                mbYes | mbNo)
            != mrYes)
            return;
        // Raised before the write, so that a failed write can lower it again and a good one lets
        // the backup run.
        OpticsLoaded = true;
    }
    WriteOpticsTable();
    BackupOpticsTable();
}

void TFormSEMOpTable::SaveFactorTable()
{
    // Only a Yes goes on: a question closed otherwise must not overwrite a
    // table that was not read whole.
    if (!FactorLoaded) {
        if (MessageDlg(QStringLiteral("SEM Factor file reading failure. Continue file save ?"), TMsgDlgType::mtWarning,
                mbYes | mbNo)
            != mrYes)
            return;
        // The user has accepted the table in memory, so later saves do not ask again unless a
        // write fails.
        FactorLoaded = true;
    }
    WriteFactorTable();
    BackupFactorTable();
}
