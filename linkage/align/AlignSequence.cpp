/*
 * Keeps the wafer-to-stage link in step with the coarse and fine tables. Loading binds both tables
 * and rebuilds the link, from the fine pairs when there are two or more records, otherwise from
 * the five-point coarse fit. Both rebuilds reset the link first, so the tables are the lasting
 * source and the link follows from them. In the fine table AlignFlag tells which pairs the link
 * already holds: refitFinePairs sets it afresh for the whole table, while StepFinishFineAlign adds
 * just the pairs not yet flagged. Flag and link therefore have to change together.
 */
#include "foundation/link/InstrumentLink.h"
#include "linkage/align/AlignSequence.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include <QLoggingCategory>

#include "foundation/link/KyrCom.h"
#include "linkage/map/DefectMap.h"
#include "linkage/om/SerialCom.h"
#include "linkage/window/LinkageForm.h"
#include "platform/base/Clock.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"
#include "platform/db/TableOpenOrMake.h"
#include "platform/vcl/ComCtrls.h"

Q_LOGGING_CATEGORY(lcAlignSequence, "kyr.linkage.alignseq")

namespace
{
// Three points on the wafer's edge followed by two on its flat or notch. The arrays and the split
// at index 3 in the coarse fit depend on this order.
constexpr int kCoarsePoints = 5;
constexpr int kFineFitRecords = 4;

// The table is open on that file of the database folder, and the file is
// still there: closing and opening it again would read nothing new.
bool openOnFile(const Table& t, const QString& name)
{
    return t.Active() && t.DatabaseName() == QLatin1String("KyrDataBase") && t.TableName() == name && t.Exists();
}
} // namespace

TAlignSequence::TAlignSequence(TFormLinkageApp* owner)
    : Owner(owner)
{
}

QString TAlignSequence::FineTableName()
{
    return QStringLiteral("FineAlignData.db");
}

void TAlignSequence::DefineCoarseTable(Table& t)
{
    TFieldDefs& f = t.FieldDefs();
    // Definitions left from an earlier use of the same Table object would otherwise stay beside
    // the six added here.
    f.Clear();
    f.Add(QStringLiteral("RegistFlag"), TFieldType::ftBoolean);
    f.Add(QStringLiteral("AlignFlag"), TFieldType::ftBoolean);
    for (const char* name : { "StageAddrX", "StageAddrY", "LinkAddrX", "LinkAddrY" })
        f.Add(QString::fromLatin1(name), TFieldType::ftFloat);
    t.IndexDefs().Clear();
}

void TAlignSequence::DefineFineTable(Table& t)
{
    TFieldDefs& f = t.FieldDefs();
    f.Clear();
    f.Add(QStringLiteral("RegistFlag"), TFieldType::ftBoolean);
    f.Add(QStringLiteral("AlignFlag"), TFieldType::ftBoolean);
    for (const char* name : { "WaferAddrX", "WaferAddrY", "StageAddrX", "StageAddrY" })
        f.Add(QString::fromLatin1(name), TFieldType::ftFloat);
    t.IndexDefs().Clear();
}

QString TAlignSequence::coarseTableName() const
{
    // The name depends on wafer size and orientation type, so a change of either leads to another
    // file, and openOnFile then reports the open table as the wrong one.
    return TFormLinkageApp::CoarseAlignTableName(
        Owner->DefectMap->WaferSize(), static_cast<int>(Owner->DefectMap->OrientType()));
}

void TAlignSequence::bindCoarse()
{
    Table& t = *Owner->TableCoarseAlignData;
    // The table is closed before its database and name change and is left closed; opening it is up
    // to the caller.
    t.Close();
    t.SetDatabaseName(QStringLiteral("KyrDataBase"));
    t.SetTableName(coarseTableName());
}

void TAlignSequence::bindFine()
{
    Table& t = *Owner->TableFineAlignData;
    t.Close();
    t.SetDatabaseName(QStringLiteral("KyrDataBase"));
    t.SetTableName(FineTableName());
}

void TAlignSequence::WaitSeconds(double seconds)
{
    // 0.5 s becomes 5 slices of 100 ms. A wait that rounds to no slice, such as 0.04 s, is one
    // sleep of 40 ms, and a negative one is cut to 0. Handlers run between slices and may set
    // Aborted; the wait itself does not end early, so callers test the flag afterwards.
    const int64_t n = Round(seconds * 10.0);
    if (n > 0) {
        for (int64_t i = 0; i < n; ++i) {
            Sleep(100);
            ProcessMessages();
        }
        return;
    }
    Sleep(static_cast<int>(std::max<int64_t>(0, Round(seconds * 1000.0))));
    ProcessMessages();
}

void TAlignSequence::LoadAlignTables()
{
    Table& coarse = *Owner->TableCoarseAlignData;
    Table& fine = *Owner->TableFineAlignData;
    // Tables already open on the files of this wafer are read as they are
    // (each slant-offset display of a run loads the tables).
    const bool open = openOnFile(coarse, coarseTableName()) && openOnFile(fine, FineTableName());
    if (!open) {
        // Binding comes before the Exists tests below, which have to look at this wafer's files
        // and not at those of the previous one.
        bindCoarse();
        bindFine();
    }
    if (!coarse.Exists() || !fine.Exists())
        return;
    // A damaged table is moved aside and a fresh one made: the link then
    // starts from the defaults instead of the program refusing to start.
    if (!open && (!OpenOrMakeTable(coarse, &DefineCoarseTable) || !OpenOrMakeTable(fine, &DefineFineTable)))
        return;
    // All records count here, registered or not. A fine table with a single record falls back to
    // the coarse fit.
    if (fine.RecordCount() >= 2) {
        refitFinePairs();
    } else {
        (void)StepFinishCoarseAlign();
    }
}

void TAlignSequence::refitFinePairs()
{
    Table& fine = *Owner->TableFineAlignData;
    // Without the reset each refit would add the same pairs a second time.
    Owner->StageLink.Reset();
    // Every registered pair of the first four records goes into the link
    // afresh, every other record is not in it. Only the flags that change
    // are written: a refit of pairs already entered (each slant-offset
    // display does one) then writes nothing and costs no sync.
    std::optional<TableBatch> batch;
    int i = 0;
    for (fine.First(); !fine.Eof(); fine.Next(), ++i) {
        const bool registered = fine.FieldByName(QStringLiteral("RegistFlag")).AsBoolean();
        // If records 1, 2, 4 and 5 are registered, 1, 2 and 4 go into the link. Record 5 lies past
        // the limit, so its flag is cleared if it was set.
        const bool entered = registered && i < kFineFitRecords;
        if (entered)
            Owner->StageLink.AddPoint(fine.FieldByName(QStringLiteral("WaferAddrX")).AsFloat(),
                fine.FieldByName(QStringLiteral("WaferAddrY")).AsFloat(),
                fine.FieldByName(QStringLiteral("StageAddrX")).AsFloat(),
                fine.FieldByName(QStringLiteral("StageAddrY")).AsFloat());
        if (fine.FieldByName(QStringLiteral("AlignFlag")).AsBoolean() == entered)
            continue;
        // The batch is opened at the first flag that differs, so when none does there is nothing
        // to commit.
        if (!batch)
            batch.emplace(fine);
        fine.Edit();
        fine.FieldByName(QStringLiteral("AlignFlag")).SetAsBoolean(entered);
        fine.Post();
    }
    if (batch)
        batch->Commit();
    Owner->StatusFineLinkage->setSimpleText(QStringLiteral("Fine Linkage Status:  Completed Fine Alignment"));
}

int TAlignSequence::StepOpenCoarseTable()
{
    Owner->SetCoarseStepText(QStringLiteral("Opening Coarse Database"));
    Owner->SetFineStepText(QStringLiteral("Opening Coarse Database"));
    // The coarse records are kept. New measurements overwrite them by record number, unlike the
    // fine table, which is emptied.
    if (openOnFile(*Owner->TableCoarseAlignData, coarseTableName()))
        return 1;
    bindCoarse();
    (void)OpenOrMakeTable(*Owner->TableCoarseAlignData, &DefineCoarseTable);
    return 1;
}

int TAlignSequence::StepOpenFineTable()
{
    Owner->SetFineStepText(QStringLiteral("Opening Fine Database"));
    Table& fine = *Owner->TableFineAlignData;
    const bool open = openOnFile(fine, FineTableName());
    if (!open)
        bindFine();
    // Pairs of the previous run must not remain, or they would be fitted together with the new
    // ones.
    if ((open || OpenOrMakeTable(fine, &DefineFineTable)) && !fine.IsEmpty())
        fine.EmptyTable();
    // Only a link that counts points is reset; at a count of 0 it stays as it is.
    if (Owner->StageLink.GetCount() >= 1)
        Owner->StageLink.Reset();
    return 1;
}

int TAlignSequence::StepFinishCoarseAlign()
{
    TStageLinkNew& link = Owner->StageLink;
    // The old link is gone from here on, also when the step fails further down.
    link.Reset();
    Table& coarse = *Owner->TableCoarseAlignData;
    if (!coarse.Active() && !OpenOrMakeTable(coarse, &DefineCoarseTable)) {
        Abort();
        return 0;
    }
    const double cx = KyrCom ? KyrCom->GetRotCenterX() : 0.0;
    const double cy = KyrCom ? KyrCom->GetRotCenterY() : 0.0;
    // One missing record is enough to have all five positions replaced by defaults, including
    // those of records that exist.
    if (coarse.RecordCount() < kCoarsePoints) {
        // Without a stored coarse alignment a fine run works with a wafer
        // centred on the rotation centre and not rotated.
        const TOrientDirec direc = Owner->DefectMap->OrientDirec();
        TableBatch batch(coarse);
        coarse.First();
        for (int i = 0; i < kCoarsePoints; ++i) {
            const bool exists = i < coarse.RecordCount();
            if (exists) {
                coarse.SetRecNo(i + 1);
                coarse.Edit();
            } else {
                coarse.Append();
                coarse.FieldByName(QStringLiteral("RegistFlag")).SetAsBoolean(false);
            }
            std::optional<std::pair<double, double>> at;
            if (i < 3) {
                // For a rotation centre at (100, 100) the three edge points are (50, 100), (100,
                // 50) and (150, 100), which lie on a circle of radius 50 about it.
                const std::array<std::pair<double, double>, 3> edges { { { cx - cx / 2.0, cy }, { cx, cy - cy / 2.0 },
                    { cx + cx / 2.0, cy } } };
                at = edges[static_cast<size_t>(i)];
            } else {
                // j is 0 for the fourth point and 1 for the fifth, so the two lie one unit apart
                // on a line along a stage axis. With the centre at (100, 100) and the mark at the
                // bottom they are (100, 50) and (99, 50).
                const double j = i - 3;
                switch (direc) {
                case TOrientDirec::odBottom:
                    at = { cx - j, cy - cy / 2.0 };
                    break;
                case TOrientDirec::odRight:
                    at = { cx + cx / 2.0, cy - j };
                    break;
                case TOrientDirec::odTop:
                    at = { cx - j, cy + cy / 2.0 };
                    break;
                case TOrientDirec::odLeft:
                    at = { cx - cx / 2.0, cy - j };
                    break;
                // A free orientation gives no position for points 4 and 5, so their address fields
                // are not written.
                case TOrientDirec::odFree:
                    break;
                }
            }
            // The loop below refuses a point without this flag, so the defaults carry it too. An
            // appended record keeps RegistFlag false, which tells it from a measured one.
            coarse.FieldByName(QStringLiteral("AlignFlag")).SetAsBoolean(true);
            if (at) {
                coarse.FieldByName(QStringLiteral("LinkAddrX")).SetAsFloat(at->first);
                coarse.FieldByName(QStringLiteral("LinkAddrY")).SetAsFloat(at->second);
            }
            coarse.Post();
        }
        batch.Commit();
    }
    // The angle has to be known before the points are read, because each of them is turned by it
    // about the stage centre.
    WaferAngle = CalcAlignRotationLink();
    std::array<double, kCoarsePoints> xs {};
    std::array<double, kCoarsePoints> ys {};
    coarse.First();
    for (int i = 0; i < kCoarsePoints; ++i, coarse.Next()) {
        // The first absent or unflagged point ends the run: the fit takes all five or none.
        if (coarse.Eof() || !coarse.FieldByName(QStringLiteral("AlignFlag")).AsBoolean()) {
            qCInfo(lcAlignSequence) << "coarse point" << i + 1 << "not measured";
            Abort();
            return 0;
        }
        double x = coarse.FieldByName(QStringLiteral("LinkAddrX")).AsFloat();
        double y = coarse.FieldByName(QStringLiteral("LinkAddrY")).AsFloat();
        (void)Owner->RotateAboutStageCentre(x, y, WaferAngle);
        xs[static_cast<size_t>(i)] = x;
        ys[static_cast<size_t>(i)] = y;
    }
    const TDefectMap& map = *Owner->DefectMap;
    // Points 1 to 3 go in as the circle and the pointers at +3 hand over points 4 and 5. Flat and
    // notch differ only in the fit that is called.
    switch (map.OrientType()) {
    case TOrientType::otFlat:
        (void)link.AlignByFlat(
            3, xs.data(), ys.data(), map.OrgOffsetX(), map.OrgOffsetY(), xs.data() + 3, ys.data() + 3);
        break;
    case TOrientType::otNotch:
        (void)link.AlignByNotch(
            3, xs.data(), ys.data(), map.OrgOffsetX(), map.OrgOffsetY(), xs.data() + 3, ys.data() + 3);
        break;
    case TOrientType::otUnKnown:
        // Without a flat or notch the rotation is unknown: reporting a
        // completed alignment would send later moves through a stale link.
        qCWarning(lcAlignSequence) << "coarse fit refused: the wafer's orientation type is unknown";
        Abort();
        return 0;
    }
    Owner->StatusCoarseLinkage->setSimpleText(QStringLiteral("Coarse Linkage Status:  Completed Coarse Alignment"));
    return 1;
}

int TAlignSequence::StepFinishFineAlign()
{
    Table& fine = *Owner->TableFineAlignData;
    if (fine.Active()) {
        TableBatch batch(fine);
        fine.First();
        for (int i = 0; i < kFineFitRecords && !fine.Eof(); ++i, fine.Next()) {
            // With records 1 and 2 already in the link and 3 newly registered, only 3 is added; a
            // second call adds nothing. Skipped records still count towards the four.
            if (!fine.FieldByName(QStringLiteral("RegistFlag")).AsBoolean()
                || fine.FieldByName(QStringLiteral("AlignFlag")).AsBoolean())
                continue;
            const double wx = fine.FieldByName(QStringLiteral("WaferAddrX")).AsFloat();
            const double wy = fine.FieldByName(QStringLiteral("WaferAddrY")).AsFloat();
            const double sx = fine.FieldByName(QStringLiteral("StageAddrX")).AsFloat();
            const double sy = fine.FieldByName(QStringLiteral("StageAddrY")).AsFloat();
            fine.Edit();
            fine.FieldByName(QStringLiteral("AlignFlag")).SetAsBoolean(true);
            fine.Post();
            Owner->StageLink.AddPoint(wx, wy, sx, sy);
        }
        batch.Commit();
    }
    Owner->StatusFineLinkage->setSimpleText(QStringLiteral("Fine Linkage Status:  Completed Fine Alignment"));
    return 1;
}
