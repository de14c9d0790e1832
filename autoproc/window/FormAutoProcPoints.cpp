// Building the points of a recipe: each chosen processing record (or, when
// an edited recipe is rebuilt, its first old point) is a pattern; its files
// are copied into the recipe data folder and one point is made per step
// (Each Position, Step Repeat) or per selected die and sub-die (Wafer Map).

#include <functional>
#include <map>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include "autoproc/planning/FormProcPlanning.h"
#include "autoproc/window/AutoProcLayout.h"
#include "autoproc/window/AutoProcPara.h"
#include "autoproc/window/FormAutoProc.h"
#include "foundation/config/HomeFileNames.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "foundation/windows/ProcPlanningWindow.h"
#include "linkage/window/LinkageForm.h"
#include "linkage/map/DefectMap.h"
#include "linkage/waferinfo/FormActiveDieMap.h"
#include "platform/base/AtomicFile.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/FactoryForm.h"
#include "processing/ProcDataTable.h"

// Turns patterns into rows of the recipe's point table. BuildRecipePoints first collects the
// geometry and the IDs of old points, then, for each pattern, has SnapshotPoint fill the working
// table, readPattern take its values and copy its files, and pointValues lay out one row per step
// or sub-die. Deleting and appending happen inside one batch, so a build that fails before Commit
// leaves the old points. UpdateStepPositions reuses the same stepping formula to move existing
// points in place. Both methods hold a guard that links the tables again on every way out.
Q_DECLARE_LOGGING_CATEGORY(lcAutoProc)

namespace autoprocpoints
{
// The stepping of Each Position and Step Repeat recipes, from the wizard.
struct Stepping {
    // Indexes, not counts: loops run from 0 up to and including these, so 0 still means one column
    // or row.
    int lastColumn = 0;
    int lastRow = 0;
    double pitchX = 0, pitchY = 0, deltaZX = 0; // per column
    double deltaX = 0, deltaY = 0, deltaZY = 0; // per row
    double originX = 0, originY = 0, originZ = 0;
};

// A count of 3 gives 2, and a count of 0 or less gives 0, so an empty grid is still built as a
// single step.
int lastIndex(int count)
{
    return count > 0 ? count - 1 : 0;
}

// Runs "Calc. Step Pitch" and reads the increments and the reference A.
// A text that is not a number raises EConvertError.
Stepping readStepping()
{
    // The planning window calculates first and hands over its texts, so the numbers read here
    // belong to its latest entries. Spaces around a number are allowed; an empty text is not a
    // number and raises as well.
    const ProcPlanningSteppingTexts t = ProcPlanningCalcStepping();
    const auto num = [](const QString& text) { return StrToFloat(text.trimmed()); };
    Stepping s;
    s.pitchX = num(t.pitchX);
    s.pitchY = num(t.pitchY);
    s.deltaZX = num(t.deltaZX);
    s.deltaX = num(t.deltaX);
    s.deltaY = num(t.deltaY);
    s.deltaZY = num(t.deltaZY);
    s.originX = num(t.originX);
    s.originY = num(t.originY);
    s.originZ = num(t.originZ);
    return s;
}

// Where each field of the point layout sits in the open point table
// (-1 for a field the table lacks).
std::vector<int> pointColumns(Table& points)
{
    // The result runs parallel to PointFields: entry i is the table column for value i of
    // pointValues. The -1 entries keep that pairing intact when a field is absent.
    std::vector<int> at;
    for (const autoproclayout::FieldSpec& f : autoproclayout::PointFields()) {
        const TField* field = points.FindField(QString::fromLatin1(f.name));
        at.push_back(field ? field->Index() : -1);
    }
    return at;
}

// The files of the patterns of one build: their copies in the recipe data
// folder, one name per source, and what could not be copied.
class FileCopies
{
public:
    // Holds a reference to the point table, which must outlive this object; the table is asked
    // only for the sizes of its file name fields.
    FileCopies(QString folder, Table& points)
        : folder_(std::move(folder))
        , points_(points)
    {
    }

    // The name the point keeps for its copy of a pattern's file ("" for
    // none); the file is copied at once, replacing an older copy. A name
    // another source of this build already took gets the pattern's ID before
    // its extension. A name too long for the point's field raises
    // EFileNameTooLong before anything is copied.
    QString copy(const char* field, const QString& patternName, int32_t patternID)
    {
        if (patternName.trimmed().isEmpty())
            return QString();
        const QString local = HomeFilePath(patternName);
        const QString source = ResolvePath(local);
        const QFileInfo name(local);
        QString target = JoinPath(folder_, name.fileName());
        // Names are compared in lower case, so two names that differ only in case count as the
        // same file. If a.dat from one folder is taken and another a.dat comes from pattern 12,
        // the second becomes a_12.dat. The same source coming again keeps its first name and is
        // simply copied once more.
        const auto taken = taken_.find(target.toLower());
        if (taken != taken_.end() && taken->second != source) {
            const QString suffix = name.suffix().isEmpty() ? QString() : QStringLiteral(".") + name.suffix();
            target = JoinPath(folder_, name.completeBaseName() + QStringLiteral("_") + QString::number(patternID) + suffix);
        }
        const TField* f = points_.FindField(QString::fromLatin1(field));
        // This must come before the name is recorded and the file placed: it raises when the text
        // does not fit, and then neither has happened. A field missing from the table passes a
        // size of 0.
        const QString stored = HomeFileFieldText(target, QString::fromLatin1(field), f ? f->Size() : 0);
        taken_[target.toLower()] = source;
        place(source, target);
        return stored;
    }
    // The companion of a processing file: the same name with ".msp".
    static QString companion(const QString& fileName)
    {
        // Only the last extension is replaced: dir/a.b.dat gives dir/a.b.msp. A name such as .dat
        // has nothing before its dot, so the whole name is kept and gives .dat.msp.
        const QFileInfo f(fileName);
        const QString base = f.completeBaseName().isEmpty() ? f.fileName() : f.completeBaseName();
        const QString dir = fileName.left(fileName.size() - f.fileName().size());
        return dir + base + QStringLiteral(".msp");
    }
    // The companion is named after the copy, not after the source, so a processing file renamed to
    // a_12.dat gets a_12.msp beside it and the pair still matches. Nothing is done for a pattern
    // without a processing file.
    void copyCompanion(const QString& patternProcFile, const QString& procCopy)
    {
        if (patternProcFile.trimmed().isEmpty() || procCopy.isEmpty())
            return;
        place(ResolvePath(companion(HomeFilePath(patternProcFile))), companion(HomeFilePath(procCopy)));
    }
    [[nodiscard]] const QStringList& missing() const { return missing_; }
    [[nodiscard]] const QStringList& failed() const { return failed_; }

private:
    // Problems with a file are collected here instead of raised, so one absent or unreadable file
    // does not stop the build; reportFiles shows them at the end.
    void place(const QString& source, const QString& target)
    {
        // When a recipe is rebuilt from its own point, source and target can be the same path, and
        // there is nothing to copy.
        if (QFileInfo(source).absoluteFilePath() == QFileInfo(target).absoluteFilePath())
            return; // an edited recipe's own copy
        QFile in(source);
        if (!in.exists()) {
            // Several patterns may share one file, so an absent source is listed once only.
            if (!missing_.contains(source))
                missing_ << source;
            return;
        }
        QString error;
        // The error text is filled by the writing step; if it is empty, opening the source is what
        // failed and the reason comes from the file object.
        if (!in.open(QIODevice::ReadOnly) || !WriteFileAtomically(target, in.readAll(), &error))
            failed_ << source + QStringLiteral(" (") + (error.isEmpty() ? in.errorString() : error)
                    + QStringLiteral(")");
    }

    QString folder_;
    Table& points_;
    // Lower-case target path to the source copied there, kept over all patterns of one build.
    std::map<QString, QString> taken_;
    QStringList missing_;
    QStringList failed_;
};

// One pattern's values, read from the working copy "TempProcData.db".
class Pattern
{
public:
    // Reads whatever record the table stands on at the time of each call, so the working copy must
    // be filled before the values are taken. A field the table lacks reads as null, 0 or an empty
    // text instead of raising.
    explicit Pattern(Table& t)
        : t_(t)
    {
    }
    [[nodiscard]] QVariant raw(const char* name) const
    {
        TField* f = t_.FindField(QString::fromLatin1(name));
        return f ? f->Value() : NullVariant();
    }
    [[nodiscard]] double num(const char* name) const
    {
        const TField* f = t_.FindField(QString::fromLatin1(name));
        return f ? f->AsFloat() : 0.0;
    }
    [[nodiscard]] int integer(const char* name) const
    {
        const TField* f = t_.FindField(QString::fromLatin1(name));
        return f ? f->AsInteger() : 0;
    }
    [[nodiscard]] QString text(const char* name) const
    {
        const TField* f = t_.FindField(QString::fromLatin1(name));
        return f ? f->AsString() : QString();
    }
    [[nodiscard]] bool isNull(const char* name) const
    {
        const TField* f = t_.FindField(QString::fromLatin1(name));
        return !f || f->IsNull();
    }

private:
    Table& t_;
};

// Everything a point takes from its pattern, read once per pattern.
struct PatternValues {
    // The number shown in the point names: the record's ID, or 0 when an edited recipe is rebuilt.
    int32_t number = 0;
    double stgZ = 0, stgT = 0, stgR = 0, scanX = 0, scanY = 0, scanR = 0, imgSize = 0, procTime = 0;
    double bright = 0, contrast = 0, dieRefX = 0, dieRefY = 0;
    // These stay variants so that a null in the pattern reaches the point as null and does not
    // turn into 0.
    QVariant imgOffsetX, imgOffsetY, procData, driftData;
    QVariant coarseOffX, coarseOffY, fineOffX, fineOffY;
    int frames[8] = {};
    int beamType = 0;
    QString files[5]; // ProcFile, DriftParaFile, DriftStatFile, OrgImgFile, RefImgFile
    QString coarseFile, fineFile;
};

// The order fixes the meaning of PatternValues::files and frames, which pointValues writes out in
// sequence; it has to agree with the layout's own order.
const char* const kFileFields[5] = { "ProcFile", "DriftParaFile", "DriftStatFile", "OrgImgFile", "RefImgFile" };
const char* const kFrameFields[8] = { "FineRefLeft", "FineRefTop", "FineRefWidth", "FineRefHeight", "CoarseRefLeft",
    "CoarseRefTop", "CoarseRefWidth", "CoarseRefHeight" };

// Reading also copies the pattern's files, so this runs once per pattern and not once per point.
// It can raise when a file name is too long for its field.
PatternValues readPattern(const Pattern& p, int32_t number, bool stepRepeat, FileCopies& files)
{
    PatternValues v;
    v.number = number;
    v.stgZ = p.num("StgZ");
    v.stgT = p.num("StgT");
    v.stgR = p.num("StgR");
    // Step Repeat points get no scan shift; the other kinds keep the pattern's.
    v.scanX = stepRepeat ? 0.0 : p.num("ScanX");
    v.scanY = stepRepeat ? 0.0 : p.num("ScanY");
    v.scanR = p.num("ScanR");
    v.imgSize = p.num("ImgSize");
    v.procTime = p.num("ProcTime");
    // A pattern without a stored brightness or contrast takes the instrument's present value, or 0
    // when there is no link to the instrument.
    v.bright = !p.isNull("Bright") ? p.num("Bright") : (KyrCom ? KyrCom->GetBrightness() : 0.0);
    v.contrast = !p.isNull("Contrast") ? p.num("Contrast") : (KyrCom ? KyrCom->GetContrast() : 0.0);
    v.dieRefX = p.num("DieRefOffsetX");
    v.dieRefY = p.num("DieRefOffsetY");
    v.imgOffsetX = p.raw("ImgOffsetX");
    v.imgOffsetY = p.raw("ImgOffsetY");
    v.procData = p.raw("ProcData");
    v.driftData = p.raw("DriftData");
    v.coarseOffX = p.raw("CoarseImgOffsetX");
    v.coarseOffY = p.raw("CoarseImgOffsetY");
    v.fineOffX = p.raw("FineImgOffsetX");
    v.fineOffY = p.raw("FineImgOffsetY");
    for (int i = 0; i < 8; ++i)
        v.frames[i] = p.integer(kFrameFields[i]);
    v.beamType = p.integer("BeamType");
    const int32_t id = p.integer("ID");
    for (int i = 0; i < 5; ++i)
        v.files[i] = files.copy(kFileFields[i], p.text(kFileFields[i]), id);
    // Needs the stored name of the copy, so it follows the loop that fills files[0].
    files.copyCompanion(p.text("ProcFile"), v.files[0]);
    // The coarse image decides for both: if its field is null, the fine image is not copied either
    // and both names stay empty.
    if (!p.isNull("CoarseRefImgFile")) {
        v.coarseFile = files.copy("CoarseRefImgFile", p.text("CoarseRefImgFile"), id);
        v.fineFile = files.copy("FineRefImgFile", p.text("FineRefImgFile"), id);
    }
    return v;
}

// The 57 values of a point in layout order.
QVariantList pointValues(const PatternValues& p, int32_t procID, int32_t recipeID, const QString& name, double x,
    double y, double z, int stepX, int stepY)
{
    // The values are matched to columns by position alone, so adding, dropping or moving one here
    // needs the same change in PointFields. The count is 30 values up to the contrast, 5 files, 8
    // frame numbers and 14 more, which makes 57. The position is written three times and the tilt
    // and rotation three times as well.
    QVariantList v;
    v.reserve(autoproclayout::kPointFieldCount);
    v << procID << recipeID << name << x << y << z << p.stgT << p.stgR << p.scanX << p.scanY << p.scanR << p.imgSize
      << p.imgOffsetX << p.imgOffsetY << NullVariant() << NullVariant() << p.procTime << p.procData << p.driftData
      << NullVariant() << x << y << z << p.stgT << p.stgR << int(autoproclayout::NoneExec) << stepX << stepY
      << p.bright << p.contrast;
    for (const QString& f : p.files)
        v << f;
    for (int f : p.frames)
        v << f;
    v << p.dieRefX << p.dieRefY << x << y << z << p.stgT << p.stgR << p.coarseOffX << p.coarseOffY << p.fineOffX
      << p.fineOffY << p.coarseFile << p.fineFile << p.beamType;
    return v;
}

// Puts the point table back as the window shows it, however a build ended.
class RestoreAfterBuild
{
public:
    explicit RestoreAfterBuild(std::function<void()> finish)
        : finish_(std::move(finish))
    {
    }
    // Runs during normal returns and while an exception is on its way. An exception leaving a
    // destructor would then end the program, so standard ones are caught and only logged.
    ~RestoreAfterBuild()
    {
        try {
            finish_();
        } catch (const std::exception& e) {
            qCWarning(lcAutoProc) << "the recipe tables could not be shown again:" << e.what();
        }
    }
    // A copy would run the finishing step twice.
    RestoreAfterBuild(const RestoreAfterBuild&) = delete;
    RestoreAfterBuild& operator=(const RestoreAfterBuild&) = delete;

private:
    std::function<void()> finish_;
};

// Both lists go into one message, and a build without file problems shows none.
void reportFiles(const FileCopies& files)
{
    QStringList lines;
    if (!files.missing().isEmpty())
        lines << QStringLiteral("These pattern files do not exist; the points name them but they were not copied:")
              << files.missing();
    if (!files.failed().isEmpty())
        lines << QStringLiteral("These pattern files could not be copied:") << files.failed();
    if (!lines.isEmpty())
        MessageDlgPos(lines.join(QLatin1Char('\n')), TMsgDlgType::mtWarning, mbOK, 0, 400, 400);
}
} // namespace autoprocpoints

// The caller gets a borrowed pointer, or null when the table cannot be opened. The process view's
// table is preferred; the private one is made on first use, kept open, and refreshed on each call
// so that records written meanwhile are seen.
Table* TFormAutoProc::processingDataTable()
{
    if (FactoryForm) {
        if (!FactoryForm->OpenProcDataTable())
            return nullptr;
        return FactoryForm->TableProcData.get();
    }
    // Without the process view its table is read directly.
    if (!procDataTable_)
        procDataTable_ = std::make_unique<Table>();
    if (!procDataTable_->Active() && !procdata::OpenTable(*procDataTable_))
        return nullptr;
    procDataTable_->Refresh();
    return procDataTable_.get();
}

bool TFormAutoProc::BuildRecipePoints(uint8_t recipeType)
{
    using namespace autoprocpoints;
    Table& recipe = *TableAutoProcRecipe;
    Table& points = *TableAutoProcData;
    // Declared before the try block, so it runs after the batch and the bulk append inside it have
    // been destroyed. The points close before the recipe and open after it, because their link
    // depends on the recipe table. The window ends on the last recipe.
    const RestoreAfterBuild restore([this, &recipe, &points] {
        releaseRecipeButtons();
        if (!recipe.Active())
            return;
        points.Close();
        recipe.Close();
        recipe.Open();
        points.Open();
        LinkPointsToRecipe();
        recipe.Last();
    });
    if (!recipe.Active() || recipe.IsEmpty())
        return false;
    // A recipe still being edited or inserted is written first, so that the ID and name read below
    // are those of a stored record.
    if (recipe.State() != TDataSetState::dsBrowse)
        recipe.Post();
    const int32_t recipeID = recipe.FieldByName(QStringLiteral("RecipeID")).AsInteger();
    const QString folder = GetRecipeDataFolder();
    // GetRecipeDataFolder answers "None" for a name that cannot form a folder; going on would put
    // the copies in a folder of that name.
    if (folder == QLatin1String("None")) {
        MessageDlgPos(QStringLiteral("The recipe name \"%1\" cannot be used as a folder name. "
                                     "Choose a name without \\ / : .. or control characters.")
                          .arg(recipe.FieldByName(QStringLiteral("Name")).AsString()),
            TMsgDlgType::mtError, mbOK, 0, 400, 400);
        return false;
    }
    const bool editMode = KyrBtnEditRecipe->Down();
    FileCopies files(folder, points);
    try {
        if (!points.Active())
            points.Open();
        LinkPointsToRecipe();
        points.First();
        // An edited recipe is rebuilt from its first point; the old points
        // go in the transaction that writes the new ones.
        std::vector<int32_t> oldPoints;
        if (editMode && !points.IsEmpty()) {
            // The snapshot takes the record the table stands on, here the first point, and must be
            // taken before the points are deleted further down.
            SnapshotPoint(points);
            for (points.First(); !points.Eof(); points.Next())
                oldPoints.push_back(points.FieldByName(QStringLiteral("ProcID")).AsInteger());
        }
        // With the link off, the last record is that of the whole table and not of this recipe,
        // which keeps new IDs apart from other recipes' points. If the last ProcID is 41 the new
        // points start at 42; an empty table starts at 0. This relies on the table being ordered
        // by ProcID.
        UnlinkPoints();
        int32_t nextID = 0;
        if (!points.IsEmpty()) {
            points.Last();
            nextID = points.FieldByName(QStringLiteral("ProcID")).AsInteger() + 1;
        }

        // Geometry.
        const TDefectMap* waferMap = nullptr;
        Stepping step;
        int countX = 0, countY = 0;
        if (recipeType == 2) {
            if (!FormLinkageApp) {
                MessageDlgPos(QStringLiteral("The wafer map of the linkage window is not available."),
                    TMsgDlgType::mtError, mbOK, 0, 400, 400);
                return false;
            }
            // For a wafer map, the counts are dies across and down, and only the last column and
            // row of step are used; the pitches stay 0.
            waferMap = FormLinkageApp->DefectMap;
            countX = waferMap->GetCountX();
            countY = waferMap->GetCountY();
        } else {
            if (!FormProcPlanning) {
                MessageDlgPos(QStringLiteral("The planning window is not available."), TMsgDlgType::mtError, mbOK, 0,
                    400, 400);
                return false;
            }
            // Texts that are not whole numbers raise here and end in the handler below, before any
            // point has been touched.
            const ProcPlanningStepCounts counts = ProcPlanningStepCountTexts();
            countX = StrToInt(counts.x.trimmed());
            countY = StrToInt(counts.y.trimmed());
            step = readStepping();
        }
        step.lastColumn = lastIndex(countX);
        step.lastRow = lastIndex(countY);

        Table* proc = processingDataTable();
        if (!proc)
            return false;
        // An edited recipe with no old points can still be built if PatternFromSnapshot says that
        // the working copy already holds a pattern.
        if (proc->IsEmpty() || (editMode && oldPoints.empty() && !PatternFromSnapshot))
            return false; // nothing to build from: the old points stay
        if (!QDir().mkpath(folder)) {
            MessageDlgPos(QStringLiteral("The recipe data folder %1 cannot be made.").arg(folder),
                TMsgDlgType::mtError, mbOK, 0, 400, 400);
            return false;
        }

        // Looked up once, since searching fields by name for every point would be repeated work.
        const std::vector<int> columns = pointColumns(points);
        // A table in the layout's own order takes the values as they are made.
        bool inLayoutOrder = static_cast<int>(columns.size()) == points.FieldCount();
        for (size_t i = 0; i < columns.size() && inLayoutOrder; ++i)
            inLayoutOrder = columns[i] == static_cast<int>(i);
        // The stage moves read the maintenance window's check box; the
        // order of the points follows the same switch.
        const bool relative = maintewindow::RelativeMoving().value_or(AutoProcPara->GetRelativeMoving());
        // The window shows the points once they are all written, not each
        // point as it is appended.
        const TableControlsOff quiet(points);
        // From here on nothing counts until Commit; leaving the block earlier, by return or
        // exception, gives up the deletions as well as the new points.
        TableBatch batch(points);
        for (const int32_t id : oldPoints)
            if (points.Locate(QStringLiteral("ProcID"), id))
                points.Delete();
        // The new points go in as one run: the table's indexes and its order
        // are made once at the end rather than kept up at each point.
        TableBulkAppend bulk(points);
        const auto append = [&](const PatternValues& p, const QString& name, double x, double y, double z, int sx,
                                int sy) {
            // An ID is used up only when a point is really appended, so skipped steps and
            // unselected dies leave no gaps in the numbering.
            const QVariantList v = pointValues(p, nextID++, recipeID, name, x, y, z, sx, sy);
            if (inLayoutOrder) {
                bulk.Append(v);
                return;
            }
            // The row starts as nulls in the table's own field order, then each value goes to its
            // column: if columns[2] is 5, the name lands in field 5. Fields the layout does not
            // know stay null, and values without a column are dropped.
            QVariantList row;
            row.reserve(points.FieldCount());
            for (int i = 0; i < points.FieldCount(); ++i)
                row << NullVariant();
            for (size_t i = 0; i < columns.size(); ++i)
                if (columns[i] >= 0)
                    row[columns[i]] = v[static_cast<qsizetype>(i)];
            bulk.Append(row);
        };
        // Works on the record in TableTempProcData, so a SnapshotPoint must come before each call;
        // number serves only for naming.
        const auto buildFrom = [&](int32_t number) {
            const Pattern pattern(*TableTempProcData);
            const PatternValues p = readPattern(pattern, number, recipeType == 1, files);
            if (recipeType == 2) {
                const TDefectMap& m = *waferMap;
                const int dies = countX * countY;
                bool anySelected = false;
                for (int d = 0; d < dies && !anySelected; ++d)
                    anySelected = m.GetDieSelect(d);
                // With no die chosen, the one lying half a die pitch from the map's zero point is
                // taken; for pitches of 10 and 8 that is the point (5, 4). It is marked in every
                // map on hand so that the windows agree, and the mark remains after the build.
                if (!anySelected) {
                    TRect rect;
                    const int d = m.FindDieAt(m.DiePitchX() / 2.0, m.DiePitchY() / 2.0, rect);
                    if (d >= 0) {
                        TDefectMap* maps[] = { FormLinkageApp->DefectMap, MainDefectMap(), ProcPlanningDefectMap(),
                            FormActiveDieMap ? FormActiveDieMap->DefectMap : nullptr };
                        for (TDefectMap* map : maps)
                            if (map)
                                map->SetDieSelect(d, true);
                    }
                }
                // Without the active die map there are no sub-die columns to divide by, so each
                // point falls on the left and bottom edge of its die.
                const int subColumns = FormActiveDieMap ? FormActiveDieMap->SubDieMapList.SubDieCountX : 0;
                for (int r = 0; r <= step.lastRow; ++r)
                    for (int c = 0; c <= step.lastColumn; ++c) {
                        // Dies are numbered row by row: with 5 columns, row 2 and column 3 give
                        // die 13.
                        const int d = r * countX + c;
                        if (!m.GetDieSelect(d))
                            continue;
                        const double left = m.GetDieLeft(d);
                        const double bottom = m.GetDieBottom(d);
                        // Refills SubDieList for this die; the loop below reads that member, so
                        // the call has to be repeated for each die.
                        ListSelectedSubDies(d);
                        for (const QString& index : SubDieList) {
                            const int s = index.toInt();
                            const int sx = subColumns > 0 ? FormActiveDieMap->SubDieMapList.GetSubX(s) : 0;
                            const int sy = subColumns > 0 ? FormActiveDieMap->SubDieMapList.GetSubY(s) : 0;
                            const QString name = QString::asprintf(
                                "Die(%2d,%2d)-(%2d,%2d)", m.GetStartX() + c, m.GetStartY() + r - 1, sx, sy);
                            // With a left edge at 20 and a sub-die pitch of 2, sub-die column 3
                            // lies at 26. The height is the pattern's for all dies, and the step
                            // fields hold the die's column and row, so the sub-die appears only in
                            // the name and the position.
                            append(p, name, left + sx * m.SubDiePitchX(), bottom + sy * m.SubDiePitchY(), p.stgZ, c, r);
                        }
                    }
                return;
            }
            // A copy, because Each Position puts the pattern's own stage position in as origin,
            // and the next pattern must not inherit it. Step Repeat keeps the wizard's reference.
            Stepping s = step;
            if (recipeType == 0) {
                s.originX = pattern.num("StgX");
                s.originY = pattern.num("StgY");
                s.originZ = pattern.num("StgZ");
            }
            const bool single = s.lastColumn == 0 && s.lastRow == 0;
            for (int r = 0; r <= s.lastRow; ++r)
                for (int k = 0; k <= s.lastColumn; ++k) {
                    // With relative moves, odd rows run backwards so that the stage does not
                    // travel back across the whole row: for a last column of 3, row 1 is made as
                    // 3, 2, 1, 0. Skipping, naming and position all use the real column c, so only
                    // the order changes.
                    const int c = relative && (r % 2) == 1 ? s.lastColumn - k : k;
                    if (IsStepSkipped(c, r))
                        continue;
                    const QString name = single ? QString::asprintf("ProcID:%3d", p.number)
                                                : QString::asprintf("ProcID:%3d (%3d,%3d)", p.number, c, r);
                    // Both directions add to each axis, which allows a grid that is not square to
                    // the stage. With origin 100, column pitch 10 and a row shift of 0.5, column 2
                    // of row 1 lies at x = 100 + 20 + 0.5 = 120.5.
                    append(p, name, s.originX + c * s.pitchX + r * s.deltaX, s.originY + c * s.pitchY + r * s.deltaY,
                        s.originZ + c * s.deltaZX + r * s.deltaZY, c, r);
                }
        };
        if (editMode) {
            buildFrom(0);
        } else {
            // The choice goes by the record's place in the table, not by its ID: entry 0 belongs
            // to the first record. Records beyond the end of the list count as not chosen, so
            // without the planning window none is used.
            const std::vector<bool> chosen = FormProcPlanning ? FormProcPlanning->ProcSelected : std::vector<bool>();
            const int records = proc->RecordCount();
            proc->First();
            for (int i = 1; i <= records; ++i, proc->Next()) {
                if (static_cast<size_t>(i - 1) >= chosen.size() || !chosen[static_cast<size_t>(i - 1)])
                    continue;
                // Overwrites the working copy with this record, so each pattern must be built
                // completely before the next is taken.
                SnapshotPoint(*proc);
                buildFrom(proc->FieldByName(QStringLiteral("ID")).AsInteger());
            }
        }
        // The bulk append has to be finished before the commit, as its indexes and order are made
        // at this point and belong to the same change.
        bulk.Finish();
        batch.Commit();
    } catch (const Exception& e) {
        // The block's objects are already gone here, so the uncommitted change has been dropped.
        // Files copied up to then stay in the recipe folder.
        MessageDlgPos(QStringLiteral("The points of the recipe could not be built: %1").arg(e.Message()),
            TMsgDlgType::mtError, mbOK, 0, 400, 400);
        return false;
    }
    // Absent or uncopied files do not make the build fail; the points are already stored when the
    // user is told.
    reportFiles(files);
    return true;
}

// Moves the points of the present recipe to the wizard's new stepping without making or deleting
// any; IDs, files and the other values are left alone. Returning true can also mean that there was
// nothing to move.
bool TFormAutoProc::UpdateStepPositions()
{
    using namespace autoprocpoints;
    Table& recipe = *TableAutoProcRecipe;
    Table& points = *TableAutoProcData;
    const RestoreAfterBuild restore([this] {
        LinkPointsToRecipe();
        releaseRecipeButtons();
    });
    if (!recipe.Active() || recipe.IsEmpty() || !points.Active())
        return false;
    if (recipe.State() != TDataSetState::dsBrowse)
        recipe.Post();
    LinkPointsToRecipe();
    if (points.IsEmpty() || !FormProcPlanning)
        return false;
    TFormProcPlanning& w = *FormProcPlanning;
    try {
        const Stepping s = readStepping();
        // A registered reference supplies the three angles for all points; otherwise they come
        // from the point the table stands on, which is why the table must not be empty.
        const double tilt = w.RefRegistered ? w.RefTilt : points.FieldByName(QStringLiteral("StgT")).AsFloat();
        const double rotation = w.RefRegistered ? w.RefRotation : points.FieldByName(QStringLiteral("StgR")).AsFloat();
        const double scanRotation
            = w.RefRegistered ? w.RefScanRotation : points.FieldByName(QStringLiteral("ScanR")).AsFloat();
        // The stepping has been recalculated by now, but the points are moved only when the row
        // bar is chosen.
        if (!ProcPlanningRowBarChosen())
            return true;
        // The steps are read at once and written at once: one change.
        std::vector<QVariantList> moved;
        for (const QVariantList& p : points.ReadRecords({ "ProcID", "StepX", "StepY" })) {
            // A point without a column or row has no place in the grid; null becomes -1 and the
            // point keeps its position.
            const int c = VarIsNull(p[1]) ? -1 : p[1].toInt();
            const int r = VarIsNull(p[2]) ? -1 : p[2].toInt();
            if (c < 0 || r < 0)
                continue;
            const double x = s.originX + c * s.pitchX + r * s.deltaX;
            const double y = s.originY + c * s.pitchY + r * s.deltaY;
            const double z = s.originZ + c * s.deltaZX + r * s.deltaZY;
            // The order must follow the field list passed to UpdateRecords, nine values with the
            // ProcID as key at the end. The new position goes in twice, so that StgX to StgZ and
            // RevPosiX to RevPosiZ start out equal.
            moved.push_back({ x, y, z, tilt, rotation, scanRotation, x, y, z, p[0] });
        }
        points.UpdateRecords(QStringLiteral("ProcID"),
            { "StgX", "StgY", "StgZ", "StgT", "StgR", "ScanR", "RevPosiX", "RevPosiY", "RevPosiZ" }, moved);
    } catch (const Exception& e) {
        MessageDlgPos(QStringLiteral("The points of the recipe could not be moved: %1").arg(e.Message()),
            TMsgDlgType::mtError, mbOK, 0, 400, 400);
        return false;
    }
    return true;
}
