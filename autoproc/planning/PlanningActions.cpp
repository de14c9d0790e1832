// The planning window's actions that compute or store: references from the
// live stage or a processing record, the stepping arithmetic, the step map,
// stage moves to a reference, the estimate and option list, Make / Update,
// Save As, Cancel and hiding.
#include <array>
#include <cmath>
#include <functional>

#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QTableView>

#include "autoproc/dialogs/RecipeOperationForm.h"
#include "autoproc/planning/FormProcPlanning.h"
#include "autoproc/planning/RecipeFieldLinks.h"
#include "autoproc/window/AutoProcPara.h"
#include "autoproc/window/FormAutoProc.h"
#include "foundation/config/HomeFileNames.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/MessageWindows.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/numeric/CheckedNumber.h"
#include "foundation/windows/AutoProcWindow.h"
#include "linkage/map/DefectMap.h"
#include "linkage/waferinfo/FormActiveDieMap.h"
#include "linkage/waferinfo/FormWaferInfo.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/FactoryForm.h"
#include "screens/ImageInfo.h"
#include "screens/manager/ScreenManager.h"

namespace planningactions
{
// Five seconds a point: seven points add 35 s to the estimate, whatever their processing takes.
constexpr double kPointOverhead = 5000000.0; // microseconds each point costs beyond its processing

// A null, closed or empty table all give false, so a caller may read fields of the current record
// once this has returned true.
bool usable(const Table* t)
{
    return t && t->Active() && !t->IsEmpty();
}

// A position or increment the operator typed, in millimetres; a text that
// is no number raises the conversion error naming the field it was typed in.
double num(const TEdit* e)
{
    double v = 0.0;
    if (!TryStrToCheckedFloat(e->text().trimmed(), v, 1.0, kMillimetreLimit))
        throw EConvertError(FieldNumberMessage(e->accessibleName(), e->text().trimmed()));
    return v;
}

// A die count: a whole number from 1 to 1000, as the count boxes take it.
int count(const TEdit* e)
{
    // The range 1 to 1000 and the whole-number flag are checked on the double first, so the cast
    // at the end loses nothing and a count of zero cannot reach the stepping arithmetic.
    double v = 0.0;
    QString refused;
    if (!TryFieldValue(e->accessibleName(), e->text().trimmed(), 1, 1000, v, refused, true))
        throw EConvertError(refused);
    return static_cast<int>(v);
}

// Writes three decimals padded to eight characters: 1.23456 becomes "1.235" behind three blanks.
// The blanks are why the readers trim the text, and a value read back from the edit is the rounded
// one.
void put(TEdit* e, double v)
{
    e->setText(QString::asprintf("%8.3f", v));
}

void warn(const QString& text)
{
    MessageDlgPos(text, TMsgDlgType::mtWarning, mbOK, 0, kMessageX, kMessageY);
}

// Fields of a point record that hold file paths, which RenameRecipeDataFolder rewrites when the
// recipe's folder changes its name. A field the table does not have is skipped there, so the list
// may name more than an old table holds.
const char* const kPointFileFields[] = { "ProcFile", "DriftParaFile", "DriftStatFile", "OrgImgFile", "RefImgFile",
    "CoarseRefImgFile", "FineRefImgFile" };

// Asks for the name again while it is taken or cannot be a folder name (a
// name that cannot be a folder is refused as a taken one is); false when the
// operator cancels.
bool insistOnName(QString& name, const std::function<bool(const QString&)>& taken)
{
    // The name is both input and result: each answer replaces it, and after a cancel it still
    // holds the last refused text. The taken test runs on names that pass the folder check, so it
    // need not cope with unusable ones.
    for (;;) {
        const bool fit = TFormProcPlanning::IsUsableRecipeName(name);
        if (fit && !taken(name))
            return true;
        warn(fit ? QStringLiteral("The same recipe name is existing. Please enter the recipe name again.")
                 : QStringLiteral("The recipe name \"%1\" cannot be used as a folder name "
                                  "(no \\ / : .., no leading dot, no control characters). "
                                  "Please enter the recipe name again.")
                       .arg(name));
        if (!InputQuery(QStringLiteral("Recipe Name"), QStringLiteral("Please enter the recipe name again."), name))
            return false;
    }
}

// Gives 0 when the table has no such field.
int fieldSize(Table& t, const QString& name)
{
    const TField* f = t.FindField(name);
    return f ? f->Size() : 0;
}

// The file path moved from one folder into another (unchanged when it lies elsewhere).
QString moved(const QString& path, const QString& from, const QString& to)
{
    // The separator belongs to the prefix, so moving folder "Rec" leaves a file in "Rec2" alone.
    // Both separators are tried because a stored path may use either, and the one found is kept in
    // the result.
    for (const QChar sep : { QLatin1Char('/'), QLatin1Char('\\') }) {
        const QString prefix = from + sep;
        if (path.startsWith(prefix))
            return to + sep + path.mid(prefix.size());
    }
    return path;
}
} // namespace planningactions

// ---------------------------------------------------------------- references

void TFormProcPlanning::registerReference(int row)
{
    using namespace planningactions;
    if (!KyrCom)
        return;
    // The stage reports thousandths of the units kept here: positions are divided by 1000 to give
    // millimetres, and tilt and rotation are divided by 1000 likewise.
    float x = 0, y = 0, z = 0, t = 0, r = 0;
    KyrCom->GetStagePosition(x, y, z, t, r);
    const double full = KyrCom->GetMaxBeamShift();
    double dx = KyrCom->GetBeamShiftX() * full / 20.0;
    double dy = KyrCom->GetBeamShiftY() * full / 20.0;
    QWidget* form = ScreenManager ? ScreenManager->GetActiveImageForm() : nullptr;
    const TImageInfo* info = form ? ScreenManager->GetImageInfoOfForm(form) : nullptr;
    // Corrects the beam shift in place for the tilt before it is folded into the stage position, x
    // subtracted and y added below. The reference therefore stands for the spot being viewed, not
    // for the bare stage position. Without an active image the tilt direction counts as 0.
    TScreenManager::RotateAndTiltCorrect(dx, dy, 0.0, info ? info->TiltDirec : 0, t / 1000.0);
    // Row 0 is reference A, whose boxes stand for recipe fields, so its three values are written
    // inside one edit and post. B and C live in their boxes only and reach the recipe as the
    // pitches and deltas calculated from them.
    if (row == 0)
        editRecipe();
    TEdit* const edits[3][3] = { { DBEditRefPosiX, DBEditRefPosiY, DBEditRefPosiZ },
        { EditRefPosiBX, EditRefPosiBY, EditRefPosiBZ }, { EditRefPosiCX, EditRefPosiCY, EditRefPosiCZ } };
    put(edits[row][0], (x - dx) / 1000.0);
    put(edits[row][1], (y + dy) / 1000.0);
    put(edits[row][2], z / 1000.0);
    RefTilt = t / 1000.0;
    RefRotation = r / 1000.0;
    RefScanRotation = form && ScreenManager->IsScanRotOnForForm(form) ? ScreenManager->GetScanRotAngleOfForm(form) : 0.0;
    RefRegistered = true;
    if (row == 0)
        postRecipe();
    // A new reference changes the stepping, so the pitches are recalculated at once. This reads
    // the counts and all three references and raises the conversion error if one of those boxes
    // holds no valid number; the new reference is already in its boxes by then.
    KyrBtnCalcDieInfoClick(KyrBtnCalcDieInfo);
}

void TFormProcPlanning::KyrBtnRegAClick(QObject*)
{
    registerReference(0);
}

void TFormProcPlanning::KyrBtnRegBClick(QObject*)
{
    registerReference(1);
}

void TFormProcPlanning::KyrBtnRegCClick(QObject*)
{
    registerReference(2);
}

void TFormProcPlanning::SetRefPosiFromProcData()
{
    using namespace planningactions;
    Table* p = procTable();
    if (!usable(p))
        return;
    // The scan offset is divided by 1000 to match the stage position, which the record already
    // holds in millimetres and which is used undivided below.
    double dx = p->FieldByName(QStringLiteral("ScanX")).AsFloat() / 1000.0;
    double dy = p->FieldByName(QStringLiteral("ScanY")).AsFloat() / 1000.0;
    const int32_t direc = KyrCom ? KyrCom->GetTiltDirec() : 0;
    // Directions 0 and 2 are passed on as 1, others as 0. With no instrument link the direction
    // counts as 0 and so also becomes 1.
    TScreenManager::RotateAndTiltCorrect(
        dx, dy, 0.0, direc == 0 || direc == 2 ? 1 : 0, p->FieldByName(QStringLiteral("StgT")).AsFloat());
    const double x = p->FieldByName(QStringLiteral("StgX")).AsFloat() - dx;
    const double y = p->FieldByName(QStringLiteral("StgY")).AsFloat() + dy;
    const double z = p->FieldByName(QStringLiteral("StgZ")).AsFloat();
    editRecipe();
    const std::array<std::array<TEdit*, 3>, 3> rows { { { DBEditRefPosiX, DBEditRefPosiY, DBEditRefPosiZ },
        { EditRefPosiBX, EditRefPosiBY, EditRefPosiBZ }, { EditRefPosiCX, EditRefPosiCY, EditRefPosiCZ } } };
    // A, B and C all get the same point, so calculating the stepping straight afterwards gives
    // zero for every pitch and delta until B and C are registered elsewhere.
    for (const auto& row : rows) {
        put(row[0], x);
        put(row[1], y);
        put(row[2], z);
    }
    postRecipe();
}

// ---------------------------------------------------------------- stepping

void TFormProcPlanning::KyrBtnCalcDieInfoClick(QObject*)
{
    using planningactions::num;
    // A to B spans the columns and B to C spans the rows, so A and B give the pitches and DeltaZX,
    // B and C the deltas and DeltaZY. Everything is read before anything is written: a text that
    // is no number raises here and leaves boxes and recipe as they were.
    const int nx = planningactions::count(DBEditStepCntX);
    const int ny = planningactions::count(DBEditStepCntY);
    const double xa = num(DBEditRefPosiX), ya = num(DBEditRefPosiY), za = num(DBEditRefPosiZ);
    const double xb = num(EditRefPosiBX), yb = num(EditRefPosiBY), zb = num(EditRefPosiBZ);
    const double xc = num(EditRefPosiCX), yc = num(EditRefPosiCY), zc = num(EditRefPosiCZ);
    // A line of n dies has n - 1 gaps: from 10 to 50 with 5 columns the pitch is 40 / 4 = 10. A
    // single die has no gap, and the result is 0 instead of a division by zero.
    const auto per = [](double from, double to, int n) { return n > 1 ? (to - from) / (n - 1) : 0.0; };
    const struct {
        TEdit* edit;
        const char* field;
        double value;
    } results[] = {
        { DBEditStepPitchX, "StepPitchX", per(xa, xb, nx) },
        { DBEditStepPitchY, "StepPitchY", per(ya, yb, nx) },
        { DBEditDeltaZX, "DeltaZX", per(za, zb, nx) },
        { DBEditStepDeltaX, "StepDeltaX", per(xb, xc, ny) },
        { DBEditStepDeltaY, "StepDeltaY", per(yb, yc, ny) },
        { DBEditDeltaZY, "DeltaZY", per(zb, zc, ny) },
    };
    // The edits stand for the recipe's fields: the recipe being planned
    // takes the values as they are shown, as one change.
    Table* r = recipe();
    const bool store = planningactions::usable(r);
    if (store)
        editRecipe();
    // The field takes the value read back from the edit, rounded to three decimals. From 0 to 1
    // with 4 columns the pitch is stored as 0.333, so calculating B from it again gives 0.999, not
    // 1.
    for (const auto& v : results) {
        planningactions::put(v.edit, v.value);
        if (store)
            r->FieldByName(QLatin1String(v.field)).SetAsFloat(planningactions::num(v.edit));
    }
    if (store)
        postRecipe();
}

// The inverse of KyrBtnCalcDieInfoClick: B is A plus nx - 1 pitches, C is B plus ny - 1 deltas.
// With A at 10, pitch 10 and 5 columns, B is 50; a delta of 0.5 over 3 rows puts C at 51. The
// results go to the boxes of B and C, and the recipe is not edited.
void TFormProcPlanning::KyrBtnCalcRefPosiClick(QObject*)
{
    using planningactions::num;
    using planningactions::put;
    const int nx = planningactions::count(DBEditStepCntX);
    const int ny = planningactions::count(DBEditStepCntY);
    const double xb = num(DBEditRefPosiX) + (nx - 1) * num(DBEditStepPitchX);
    const double yb = num(DBEditRefPosiY) + (nx - 1) * num(DBEditStepPitchY);
    const double zb = num(DBEditRefPosiZ) + (nx - 1) * num(DBEditDeltaZX);
    put(EditRefPosiBX, xb);
    put(EditRefPosiBY, yb);
    put(EditRefPosiBZ, zb);
    put(EditRefPosiCX, xb + (ny - 1) * num(DBEditStepDeltaX));
    put(EditRefPosiCY, yb + (ny - 1) * num(DBEditStepDeltaY));
    put(EditRefPosiCZ, zb + (ny - 1) * num(DBEditDeltaZY));
}

// Drives the stage to the reference whose button was pressed; a sender that is neither B nor C
// means A.
void TFormProcPlanning::KyrBtnDieABC_Click(QObject* Sender)
{
    using planningactions::num;
    TEdit* x = DBEditRefPosiX;
    TEdit* y = DBEditRefPosiY;
    TEdit* z = DBEditRefPosiZ;
    if (Sender == KyrBtnDieB) {
        x = EditRefPosiBX;
        y = EditRefPosiBY;
        z = EditRefPosiBZ;
    } else if (Sender == KyrBtnDieC) {
        x = EditRefPosiCX;
        y = EditRefPosiCY;
        z = EditRefPosiCZ;
    }
    double t = 0.0, r = 0.0;
    // The references carry no tilt or rotation of their own in the boxes, so both come from the
    // current processing record, or are 0 when there is none.
    if (Table* p = procTable(); planningactions::usable(p)) {
        t = p->FieldByName(QStringLiteral("StgT")).AsFloat();
        r = p->FieldByName(QStringLiteral("StgR")).AsFloat();
    }
    if (!KyrCom)
        return;
    // Back from millimetres to the stage's thousandths, the reverse of registerReference. A box
    // that holds no number raises before the stage moves.
    KyrCom->MoveStageAll(num(x) * 1000.0, num(y) * 1000.0, num(z) * 1000.0, t * 1000.0, r * 1000.0, 0);
    // A registered reference already contains the beam shift of its moment. A shift left standing
    // after the move would displace the view from it by that amount.
    if (ScreenManager)
        ScreenManager->ResetBeamShift();
}

// Redraws the step map for the typed counts when Enter arrives, as carriage return or line feed;
// other keys change nothing.
void TFormProcPlanning::EditCntKeyPress(char key)
{
    if (key != 13 && key != 10)
        return;
    bool bad = false;
    // An empty box counts as 1 and a zero or negative count is raised to 1, which keeps the pitch
    // divisions below defined. A text that is no whole number sets bad, and then both counts fall
    // back to 1, not just the wrong one.
    const auto count = [&bad](const TEdit* e) {
        const QString t = e->text().trimmed();
        if (t.isEmpty())
            return 1;
        bool ok = false;
        const int v = t.toInt(&ok);
        bad = bad || !ok;
        return std::max(1, v);
    };
    int nx = count(DBEditStepCntX);
    int ny = count(DBEditStepCntY);
    if (bad)
        nx = ny = 1;
    // The steps fill the middle half of the wafer in each direction. On a size of 300 with 3
    // columns the pitch is 300 / 6 = 50, so three dies cover 150.
    const double size = DieMap->WaferSize();
    const double h = size / 4.0;
    const double pitchX = size / (2.0 * nx);
    const double pitchY = size / (2.0 * ny);
    DieMap->SetDiePitchX(pitchX);
    DieMap->SetDiePitchY(pitchY);
    // The offset is what remains of a quarter wafer after whole pitches, so that a grid line falls
    // on the edge of the middle half. With h = 75 and pitch 50 it is 75 - 50 = 25, giving lines at
    // 25 and 75; with 4 columns the pitch is 37.5 and the offset 0.
    DieMap->SetOrgOffsetX(h - std::trunc(h / pitchX) * pitchX);
    DieMap->SetOrgOffsetY(h - std::trunc(h / pitchY) * pitchY);
    DieMap->update();
}

// ---------------------------------------------------------------- confirmation

QString TFormProcPlanning::EstimateText(double microseconds)
{
    return TFactoryForm::FormatProcTime(microseconds);
}

// Fills the confirmation page afresh at each showing: the time estimate by recipe type, the button
// captions, then the list of chosen options. The estimate reads the tables and the step map as
// they are now, so changes on earlier pages are taken in.
void TFormProcPlanning::TabSheetConfirmShow(QObject*)
{
    using namespace planningactions;
    ShowWaitMessage(true);
    TFormAutoProc* w = FormAutoProc;
    Table* p = procTable();
    const bool edit = EditMode();
    double total = 0.0;
    // Reads the table's current record; a table that cannot be read adds no processing time, and
    // the point still costs its overhead.
    const auto procTime = [](Table* t) { return usable(t) ? t->FieldByName(QStringLiteral("ProcTime")).AsFloat() : 0.0; };
    if (RadioButtonWaferMap->isChecked()) {
        int n = 0;
        if (w && FormActiveDieMap && FormActiveDieMap->DefectMap) {
            const TDefectMap& m = *FormActiveDieMap->DefectMap;
            const int dies = m.GetCountX() * m.GetCountY();
            for (int d = 0; d < dies; ++d)
                if (m.GetDieSelect(d)) {
                    // ListSelectedSubDies fills SubDieList for this die, and the next line reads
                    // its size. A selected die without listed sub dies is one point itself: three
                    // dies with 2, 0 and 4 sub dies make 2 + 1 + 4 = 7 points.
                    w->ListSelectedSubDies(d);
                    n += std::max<int>(1, static_cast<int>(w->SubDieList.size()));
                }
        }
        n = std::max(1, n);
        // One record's time serves for all points here: 20 s of processing plus 5 s overhead over
        // 7 points gives 175 s. When editing, it comes from the recipe's own points, otherwise
        // from the processing table.
        const double each = edit && w ? procTime(w->TableAutoProcData.get()) : procTime(p);
        total = (each + kPointOverhead) * n;
    } else if (edit) {
        // The other types being edited already have their points, so the time of each is summed
        // instead of being derived from one record.
        if (w && w->TableAutoProcData->Active())
            for (const QVariantList& v : w->TableAutoProcData->ReadRecords({ QStringLiteral("ProcTime") }))
                total += v[0].toDouble() + kPointOverhead;
    } else if (RadioButtonRowBar->isChecked()) {
        // Unlike the stepping calculation, a count that is no number is taken as 1 here, so the
        // page can still be shown. Steps marked as skipped add neither processing nor overhead.
        const int nx = StrToIntDef(DBEditStepCntX->text().trimmed(), 1);
        const int ny = StrToIntDef(DBEditStepCntY->text().trimmed(), 1);
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i)
                if (!w || !w->IsStepSkipped(i, j))
                    total += procTime(p) + kPointOverhead;
    } else if (usable(p)) {
        const int records = p->RecordCount();
        // ProcSelected counts from 0 and the table's records from 1, hence the i + 1. The second
        // bound covers a selection list shorter than the table. The loop moves the table, which
        // stays on the last selected record.
        for (int i = 0; i < records && static_cast<size_t>(i) < ProcSelected.size(); ++i)
            if (ProcSelected[static_cast<size_t>(i)]) {
                p->SetRecNo(i + 1);
                total += procTime(p) + kPointOverhead;
            }
    }
    KyrLabelEstTime->setCaption(EstimateText(total));
    KyrBtnConfirmMake->setCaption(edit ? QStringLiteral("Update") : QStringLiteral("Make"));
    // Save As is offered just for an existing Wafer Map recipe; its handler relies on that, since
    // it loads the wafer die map without asking for the type.
    KyrBtnConfirmSaveAs->setVisible(edit && RadioButtonWaferMap->isChecked());

    ListBoxOption->clear();
    ListBoxOption->addItem(QStringLiteral("Recipe Name: ") + DBEditRecipeName->text());
    ListBoxOption->addItem(RadioButtonRowBar->isChecked() ? QStringLiteral("Recipe Type is Step Repeat.")
            : RadioButtonWaferMap->isChecked()            ? QStringLiteral("Recipe Type is Wafer Map.")
                                                          : QStringLiteral("Recipe Type is Each Position."));
    const std::pair<const TCheckBox*, const char*> lines[] = { { DBCheckBoxCoarseAcb, "ACB for Coarse Adjust Enabled." },
        { DBCheckBoxFineAcb, "ACB for Fine Adjust Enabled." }, { DBCheckBoxCoarseAf, "AF for Coarse Adjust Enabled." },
        { DBCheckBoxFineAf, "AF for Fine Adjust Enabled." }, { DBCheckBoxCoarseMatch, "Coarse Matching Enabled." },
        { DBCheckBoxFineMatch, "Fine Matching Enabled." }, { DBCheckBoxSuperFineMatch, "Super Fine Matching Enabled." },
        { DBCheckBoxAutoAlign, "Auto Alignment Enabled" }, { DBCheckBoxAutoMeasure, "Auto Measurement Enabled" },
        { DBCheckBoxUseZmap, "Use Stage Z Map for Measurement" }, { DBCheckBoxThickCtrl, "Thickness Control Enabled" },
        { DBCheckBoxRotLeveling, "Checked Leveling Rotation" },
        { DBCheckBoxRelayMoving, "Use Die or Sub Die as Relay Point" },
        { DBCheckBoxCaptImg, "Capture Image for the Review Enabled." } };
    for (const auto& [box, text] : lines)
        if (box->isChecked())
            ListBoxOption->addItem(QLatin1String(text));
    ShowWaitMessage(false);
}

// ---------------------------------------------------------------- names and folders

bool TFormProcPlanning::IsUsableRecipeName(const QString& name)
{
    // Recipe names follow the same rule as pattern names in the wafer information, so a change to
    // that rule also changes which recipe folders can be made or renamed.
    return TFormWaferInfo::IsValidPatternName(name);
}

// Renames the recipe's data folder and then rewrites the paths in its points. True means Make may
// go on, also when there was nothing to rename; false means the operator has been told and the old
// folder name stands or was asked back.
bool TFormProcPlanning::RenameRecipeDataFolder(const QString& oldName, const QString& newName, int32_t recipeID)
{
    using namespace planningactions;
    if (!IsUsableRecipeName(oldName) || !IsUsableRecipeName(newName) || !FormAutoProc)
        return true; // a name that is no folder name never had a folder
    const QString base = JoinPath(AutoProcHomeFolder(), QStringLiteral("AutoProcData"));
    const QString from = JoinPath(base, oldName);
    const QString to = JoinPath(base, newName);
    if (!QFileInfo(from).isDir())
        return true;
    // An existing target is refused and not merged, since its files may belong to another recipe.
    if (QFileInfo::exists(to)) {
        warn(QStringLiteral("The recipe data folder %1 cannot be renamed: %2 exists already.").arg(from, to));
        return false;
    }
    if (!QDir().rename(from, to)) {
        warn(QStringLiteral("The recipe data folder %1 cannot be renamed to %2.").arg(from, to));
        return false;
    }
    // The points name their files in the folder: they follow it, all
    // of them or none.
    Table& points = *FormAutoProc->TableAutoProcData;
    // Tells the handler below whether the link to the recipe is still to be restored when
    // something throws.
    bool unlinked = false;
    try {
        if (!points.Active())
            points.Open();
        QStringList fields { QStringLiteral("ProcID"), QStringLiteral("RecipeID") };
        for (const char* f : kPointFileFields)
            if (points.FindField(QLatin1String(f)))
                fields << QLatin1String(f);
        // The link is taken off before reading so that the points are not limited by the recipe
        // that happens to be current; those wanted are picked by RecipeID instead. Whether it was
        // linked is noted first, and just that state is restored.
        const bool linked = FormAutoProc->PointsLinked();
        FormAutoProc->UnlinkPoints();
        unlinked = linked;
        std::vector<QVariantList> rows;
        for (const QVariantList& v : points.ReadRecords(fields)) {
            if (v[1].toInt() != recipeID)
                continue;
            QVariantList row;
            // Starts at 2 because the first two columns are ProcID and RecipeID. A null stays
            // null; other texts are turned into a full path, moved to the new folder and turned
            // back into the form and size the field takes. Paths outside the old folder keep their
            // place.
            for (int i = 2; i < v.size(); ++i)
                row << (VarIsNull(v[i]) ? v[i]
                                        : QVariant(HomeFileFieldText(moved(HomeFilePath(v[i].toString()), from, to),
                                              fields[i], fieldSize(points, fields[i]))));
            // The key goes last, behind the values in the order of fields.mid(2), which is the
            // layout handed to UpdateRecords.
            row << v[0];
            rows.push_back(row);
        }
        if (linked)
            FormAutoProc->LinkPointsToRecipe();
        unlinked = false;
        if (!rows.empty())
            points.UpdateRecords(QStringLiteral("ProcID"), fields.mid(2), rows);
    } catch (const Exception& e) {
        if (unlinked)
            FormAutoProc->LinkPointsToRecipe();
        // The records could not be changed, so the folder gets its old name back and the paths
        // stored in them fit again.
        QDir().rename(to, from);
        warn(QStringLiteral("The points of the recipe cannot follow its renamed folder: %1").arg(e.Message()));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- make, save as, cancel

void TFormProcPlanning::KyrBtnConfirmMakeClick(QObject* Sender)
{
    using namespace planningactions;
    TFormAutoProc* w = FormAutoProc;
    Table* r = recipe();
    if (!w || !usable(r))
        return;
    // Save As calls this handler with the window as sender. It has settled the name already, and
    // its source recipe keeps its folder, so the name check and the folder rename belong to the
    // button alone.
    const bool fromButton = Sender == KyrBtnConfirmMake;
    QString name = DBEditRecipeName->text();
    const int32_t recipeID = r->FieldByName(QStringLiteral("RecipeID")).AsInteger();
    if (fromButton) {
        // The recipe's own ID is passed along, so keeping its present name is no clash.
        if (!insistOnName(name, [w, recipeID](const QString& n) { return w->IsRecipeNameUsedByOther(recipeID, n); }))
            return;
        if (name != DBEditRecipeName->text())
            DBEditRecipeName->setText(name);
        postRecipe();
        // A new recipe is the last record, as KyrBtnCancelClick also assumes. An edited one is
        // found again by LocateRecipe further down.
        w->TableAutoProcRecipe->Last();
    }
    // Only a Wafer Map recipe builds its points on the wafer information's
    // die map; the other types leave the linkage window's wafer alone.
    const bool waferMap = RadioButtonWaferMap->isChecked();
    // Declining leaves the window open on this page. It is asked before the wait message goes up
    // and before the folder or the points are touched.
    if (waferMap && !ConfirmWaferDieMap())
        return;
    ShowWaitMessage(true);
    ProcessMessages();
    try {
        bool ok = true;
        // The folder comes first: if it cannot be renamed, ok stays false, no points are built,
        // and the window still closes below.
        if (fromButton && name != RecipeNameAtShow)
            ok = RenameRecipeDataFolder(RecipeNameAtShow, name, recipeID);
        if (ok) {
            r = recipe();
            Table* info = FormWaferInfo ? FormWaferInfo->TableWaferInfo.get() : nullptr;
            if (usable(info)) {
                editRecipe();
                r->FieldByName(QStringLiteral("WaferInfoID")).SetAsInteger(info->FieldByName(QStringLiteral("WaferInfoID")).AsInteger());
                r->FieldByName(QStringLiteral("WaferInfoDate")).SetValue(info->FieldByName(QStringLiteral("DateTime")).Value());
                postRecipe();
            }
            if (waferMap)
                LoadWaferDieMap();
            // The number is stored and also indexes typeTexts, so both must keep the same order.
            // It stays 3, the unknown text, when no type button is checked.
            uint8_t type = 3;
            if (RadioButtonTem->isChecked())
                type = 0;
            else if (RadioButtonRowBar->isChecked())
                type = 1;
            else if (RadioButtonWaferMap->isChecked())
                type = 2;
            static const char* const typeTexts[] = { "Each Position", "Step Repeat", "Wafer Map", "--- unknown ---" };
            editRecipe();
            r->FieldByName(QStringLiteral("RecipeType")).SetAsInteger(type);
            r->FieldByName(QStringLiteral("RecipeTypeStr")).SetAsString(QLatin1String(typeTexts[type]));
            postRecipe();
            if (NewMode()) {
                editRecipe();
                r->FieldByName(QStringLiteral("BrightCtrlEnabled")).SetAsBoolean(true);
                postRecipe();
                (void)w->BuildRecipePoints(type);
                if (FormRecipeOperation)
                    FormRecipeOperation->LoadCurrentRecipe();
            } else if (EditMode()) {
                // The main table must stand on the edited recipe before the edit is applied,
                // because Last above has moved it away.
                w->LocateRecipe(r->FieldByName(QStringLiteral("RecipeID")).AsInteger());
                w->ApplyRecipeEdit();
                // A Wafer Map recipe gets its points built anew from the die map; for the other
                // types the existing points stay and their step positions are updated.
                if (type == 2)
                    (void)w->BuildRecipePoints(type);
                else
                    (void)w->UpdateStepPositions();
                if (!fromButton && FormRecipeOperation)
                    FormRecipeOperation->LoadCurrentRecipe();
            }
            w->TabSheetPlanShow(this);
        }
    } catch (const std::exception& e) {
        MessageDlgPos(QStringLiteral("The recipe could not be made: %1").arg(QString::fromStdString(e.what())),
            TMsgDlgType::mtError, mbOK, 0, kMessageX, kMessageY);
    }
    // However Make ended: the window goes, the wait message with it.
    if (isVisible())
        Hide();
    else
        FormHide(this);
    PageControlPlanning->setActivePage(TabSheetRecipeName);
    ShowWaitMessage(false);
}

void TFormProcPlanning::KyrBtnConfirmSaveAsClick(QObject*)
{
    using namespace planningactions;
    TFormAutoProc* w = FormAutoProc;
    Table* r = recipe();
    if (!w || !usable(r))
        return;
    // Asked before anything is appended: No leaves the recipes as they are.
    if (!ConfirmWaferDieMap())
        return;
    LoadWaferDieMap();
    // Taken before the recipe is renamed and appended, while the points table still shows the
    // source recipe's point that serves as the pattern.
    if (usable(w->TableAutoProcData.get()))
        w->SnapshotPoint(*w->TableAutoProcData);
    QString name = r->FieldByName(QStringLiteral("Name")).AsString() + QStringLiteral("_2");
    if (!InputQuery(QStringLiteral("Recipe Name"), QStringLiteral("Please enter the recipe name."), name))
        return;
    // Every existing name is refused here, the source recipe's own included, because the copy is a
    // second recipe beside it.
    if (!insistOnName(name, [w](const QString& n) { return w->RecipeNameExists(n); }))
        return;
    editRecipe();
    r->FieldByName(QStringLiteral("Name")).SetAsString(name);
    postRecipe();
    if (!w->AppendNewRecipe())
        return;
    const int32_t newID = w->TableAutoProcRecipe->FieldByName(QStringLiteral("RecipeID")).AsInteger();
    // The planning record takes over the new recipe's ID. Make locates its target by this ID, so
    // without the step it would apply the edit to the source recipe.
    editRecipe();
    r->FieldByName(QStringLiteral("RecipeID")).SetAsInteger(newID);
    postRecipe();
    // The new recipe has no points yet: the snapshot is their pattern.
    w->PatternFromSnapshot = true;
    KyrBtnConfirmMakeClick(this);
    // The snapshot serves this one Make; left on, the flag would carry over to later builds.
    w->PatternFromSnapshot = false;
}

// In new mode the recipe was already appended to the table, so cancelling deletes that last record
// after dropping a pending edit. In edit mode just an unposted change is dropped. The recipe
// buttons are released before the window goes.
void TFormProcPlanning::KyrBtnCancelClick(QObject*)
{
    TFormAutoProc* w = FormAutoProc;
    if (w) {
        if (NewMode()) {
            Table& t = *w->TableAutoProcRecipe;
            if (t.Active()) {
                if (t.State() != TDataSetState::dsBrowse)
                    t.Cancel();
                if (!t.IsEmpty()) {
                    t.Last();
                    t.Delete();
                }
            }
        } else if (Table* r = recipe(); r && r->Active() && r->State() != TDataSetState::dsBrowse) {
            r->Cancel();
        }
        AutoProcReleaseRecipeButtons();
    }
    // A window that is not on screen gets no hide event, so the clean-up in FormHide is then
    // called directly.
    if (isVisible())
        Hide();
    else
        FormHide(this);
    PageControlPlanning->setActivePage(TabSheetRecipeName);
    if (!w)
        return;
    AutoProcPlanningClosed();
}

// Hands the recipe page back to the main window's own table. The ID is read first, because
// detaching the planning data set loses the current record; LocateRecipe then puts the main table
// on the same recipe. The hiding_ flag stops a second entry while the page is being switched.
void TFormProcPlanning::FormHide(QObject*)
{
    TFormAutoProc* w = FormAutoProc;
    if (hiding_ || !w)
        return;
    hiding_ = true;
    Table* r = recipe();
    const bool has = planningactions::usable(r);
    const int32_t id = has ? r->FieldByName(QStringLiteral("RecipeID")).AsInteger() : -1;
    w->SetRecipeDataSet(nullptr);
    BindRecipeSource();
    if (has)
        w->LocateRecipe(id);
    AutoProcShowPlanningPage();
    hiding_ = false;
}
