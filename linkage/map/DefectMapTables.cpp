// The defect map bound to the linkage tables: the wafer record, the die map
// and the defect list are loaded from them, the die flags saved back, and a
// rotation written into the wafer and defect tables.

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

#include <QFileInfo>

#include <QLoggingCategory>

#include "linkage/map/DefectMap.h"
#include "linkage/map/DefectMapLinks.h"
#include "linkage/map/MapMarkers.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"

Q_LOGGING_CATEGORY(lcDefectMapTables, "kyr.linkage.map.tables")

// --- Links ---

bool TMapDataLink::active() const
{
    const Table* t = SourceTable();
    return t && t->Active();
}

void TMapDataLink::loadNow()
{
    load();
    map_->repaint();
}

void TMapDataLink::repaint() { map_->update(); }

void TWaferDataLink::load() { map_->LoadWaferData(); }
void TDieMapDataLink::load() { map_->LoadDieMap(); }
void TDefectDataLink::load() { map_->LoadDefectsWhenSeen(); }

namespace
{

TMapDataLink& ensureLink(std::unique_ptr<TMapDataLink>& link, TDefectMap* map, int kind)
{
    if (!link) {
        if (kind == 0)
            link = std::make_unique<TWaferDataLink>(map);
        else if (kind == 1)
            link = std::make_unique<TDieMapDataLink>(map);
        else
            link = std::make_unique<TDefectDataLink>(map);
    }
    return *link;
}

// The die-map fields, in their order.
const QStringList& dieMapFields()
{
    static const QStringList f = { QStringLiteral("CountX"), QStringLiteral("CountY"), QStringLiteral("StartX"),
        QStringLiteral("StartY"), QStringLiteral("LineMap") };
    return f;
}

// A die map from elsewhere may give any counts; beyond this many rows or
// columns it is no map of a wafer.
constexpr int kMaxDieMapCount = 4096;

void openIfClosed(Table& t)
{
    if (!t.Active())
        t.Open();
    ProcessMessages();
}

// A whole number of a record within [low, high]; a value outside is shown
// in an error box naming table, field, value and range, and gives nothing,
// so the map never works with a value its table does not hold.
std::optional<int> checkedField(const Table& t, const QString& field, qlonglong value, int low, int high)
{
    if (value >= low && value <= high)
        return static_cast<int>(value);
    MessageDlg(QStringLiteral("The table %1, field %2 holds %3, outside %4 to %5: the record is not used.")
                   .arg(QFileInfo(t.TableName()).fileName(), field)
                   .arg(value)
                   .arg(low)
                   .arg(high),
        TMsgDlgType::mtError, mbOK);
    return std::nullopt;
}

} // namespace

void TDefectMap::SetWaferDataSource(TableModel* source) { ensureLink(waferLink_, this, 0).SetSource(source); }
void TDefectMap::SetDieMapDataSource(TableModel* source) { ensureLink(dieMapLink_, this, 1).SetSource(source); }
void TDefectMap::SetDefectDataSource(TableModel* source) { ensureLink(defectLink_, this, 2).SetSource(source); }
TableModel* TDefectMap::WaferDataSource() const { return waferLink_ ? waferLink_->Source() : nullptr; }
TableModel* TDefectMap::DieMapDataSource() const { return dieMapLink_ ? dieMapLink_->Source() : nullptr; }
TableModel* TDefectMap::DefectDataSource() const { return defectLink_ ? defectLink_->Source() : nullptr; }

Table* TDefectMap::sourceTable(const TMapDataLink* link) const { return link ? link->SourceTable() : nullptr; }

// --- Loading ---

void TDefectMap::LoadWaferData()
{
    Table* t = sourceTable(waferLink_.get());
    if (!t)
        return;
    // A write of every property would rebuild the grid; they rebuild it once.
    BeginUpdate();
    try {
        openIfClosed(*t);
        t->First();
        const auto number = [t](const char* name, double def) {
            TField& f = t->FieldByName(QString::fromLatin1(name));
            return f.IsNull() ? def : f.AsFloat();
        };
        const auto integer = [t](const char* name) {
            TField& f = t->FieldByName(QString::fromLatin1(name));
            return f.IsNull() ? 0 : f.AsInteger();
        };
        const auto text = [t](const char* name) {
            TField& f = t->FieldByName(QString::fromLatin1(name));
            return f.IsNull() ? QString() : f.AsString();
        };
        // An orientation outside the map's lists leaves the map as it is.
        const std::optional<int> type = checkedField(*t, QStringLiteral("OrientType"), integer("OrientType"), 0, 2);
        const std::optional<int> direc
            = type ? checkedField(*t, QStringLiteral("OrientDirec"), integer("OrientDirec"), 0, 4) : std::nullopt;
        if (!type || !direc) {
            EndUpdate();
            return;
        }
        SetOrientType(static_cast<TOrientType>(*type));
        SetOrientDirec(static_cast<TOrientDirec>(*direc));
        if (TField* wt = t->FindField(QStringLiteral("WaferType")))
            SetWaferType(!wt->IsNull() && wt->AsInteger() == 1 ? TWaferType::wtSquare : TWaferType::wtCircle);
        SetWaferSize(number("WaferSize", 150.0));
        SetDiePitchX(number("DiePitchX", 10.0));
        SetDiePitchY(number("DiePitchY", 10.0));
        SetOrgOffsetX(number("OrgOffsetX", 0.0));
        SetOrgOffsetY(number("OrgOffsetY", 0.0));
        SetSubDiePitchX(number("SubDiePitchX", 0.0));
        SetSubDiePitchY(number("SubDiePitchY", 0.0));
        WaferID = text("WaferID");
        LotID = text("LotID");
        DateTime = text("DateTime");
        SlotID = integer("SlotID");
        EquipID = integer("EquipID");
    } catch (const std::exception& e) {
        qCWarning(lcDefectMapTables) << "wafer record not read whole:" << e.what();
    }
    EndUpdate();
}

void TDefectMap::LoadDieMap()
{
    Table* t = sourceTable(dieMapLink_.get());
    if (!t)
        return;
    try {
        openIfClosed(*t);
        const std::vector<QVariantList> rows = t->ReadRecords(dieMapFields());
        if (rows.empty())
            return;
        const std::optional<int> countX
            = checkedField(*t, QStringLiteral("CountX"), rows.front()[0].toLongLong(), 0, kMaxDieMapCount);
        const std::optional<int> countY = countX
            ? checkedField(*t, QStringLiteral("CountY"), rows.front()[1].toLongLong(), 0, kMaxDieMapCount)
            : std::nullopt;
        if (!countX || !countY)
            return; // the die flags stay as they are
        const int startX = rows.front()[2].toInt();
        const int startY = rows.front()[3].toInt();
        TWaferData& g = grid();
        const double px = g.DiePitchX;
        const double py = g.DiePitchY;
        for (int r = 0; r < *countY; ++r) {
            // Fewer rows than counted: the last one stands for the rest.
            const QString line = rows[std::min<size_t>(static_cast<size_t>(r), rows.size() - 1)][4].toString();
            for (int c = 0; c < *countX; ++c) {
                const int die = g.FindDieAt((static_cast<double>(startX) + c) * px + px / 2.0,
                    (static_cast<double>(startY) + r) * py + py / 2.0);
                // A line shorter than the row: its missing dies count as absent.
                if (die >= 0)
                    g.Items(die).EnableFlag = c < line.size() && line[c] == QLatin1Char('1');
            }
        }
    } catch (const std::exception& e) {
        qCWarning(lcDefectMapTables) << "die map not read whole:" << e.what();
    }
    pictureChanged();
}

void TDefectMap::LoadDefects()
{
    Table* t = sourceTable(defectLink_.get());
    if (!t)
        return;
    openIfClosed(*t);
    LoadDefects(*t);
}

void TDefectMap::Reload()
{
    // No half-loaded wafer is drawn; a map its window keeps hidden (the
    // planning wizard's) stays hidden.
    const bool shown = !isHidden();
    // A map out of sight reads its defects when it is next shown or asked
    // for them: a wafer of a million defects left from the last run costs
    // the start nothing.
    const bool outOfSight = !isVisible();
    hide();
    LoadWaferData();
    LoadDieMap();
    if (outOfSight)
        defectsPending_ = true;
    else
        LoadDefects();
    if (shown)
        show();
    update();
}

void TDefectMap::LoadDefectsWhenSeen()
{
    if (isVisible())
        LoadDefects();
    else
        defectsPending_ = true;
}

TDefectData& TDefectMap::defects() const
{
    if (defectsPending_) {
        defectsPending_ = false;
        try {
            const_cast<TDefectMap*>(this)->LoadDefects();
        } catch (const std::exception& e) {
            qCWarning(lcDefectMapTables) << "defects not read whole:" << e.what();
        }
    }
    return defects_;
}

void TDefectMap::showEvent(QShowEvent* event)
{
    VclControl<QWidget>::showEvent(event);
    (void)defects();
}

void TDefectMap::SaveDieMap()
{
    Table* t = sourceTable(dieMapLink_.get());
    if (!t)
        return;
    if (!t->Active())
        t->Open();
    if (t->IsEmpty())
        return;
    const TWaferData& g = grid();
    TableBatch batch(*t);
    t->EmptyTable();
    for (int r = g.StartY; r < g.StartY + g.CountY; ++r) {
        QString line(g.CountX, QLatin1Char('0'));
        for (int c = 0; c < g.CountX; ++c) {
            const int die = g.FindDieAt((static_cast<double>(g.StartX) + c) * g.DiePitchX + g.DiePitchX / 2.0,
                static_cast<double>(r) * g.DiePitchY + g.DiePitchY / 2.0);
            if (die >= 0 && g.Items(die).EnableFlag)
                line[c] = QLatin1Char('1');
        }
        t->AppendRecord({ g.CountX, g.CountY, g.StartX, g.StartY, line });
    }
    batch.Commit();
}

void TDefectMap::RotateData(int angle)
{
    const int a = TWaferData::ReduceAngle(angle);
    Table* defects = sourceTable(defectLink_.get());
    if (this->defects().Count() > 0 && defects) {
        const double theta = a / 180.0 * M_PI;
        const double c = std::cos(theta);
        const double s = std::sin(theta);
        const double ox = OrgOffsetX();
        const double oy = OrgOffsetY();
        const double dx = c * ox - s * oy;
        const double dy = s * ox + c * oy;
        const auto round4 = [](double v) { return static_cast<double>(Round(v * 10000.0)) / 10000.0; };
        // Every record turns, also those a filter or range of the bound
        // table hides, so that the table stays one wafer. A second cursor
        // walks the table in its own fixed order while the records change.
        Table all(defects->FilePath());
        all.Open();
        {
            TableBatch batch(all);
            std::vector<int64_t> marks;
            marks.reserve(static_cast<size_t>(all.RecordCount()));
            for (all.First(); !all.Eof(); all.Next())
                marks.push_back(all.Bookmark());
            TField& fx = all.FieldByName(QStringLiteral("PosiX"));
            TField& fy = all.FieldByName(QStringLiteral("PosiY"));
            for (const int64_t mark : marks) {
                if (!all.GotoBookmark(mark))
                    continue;
                const double x = fx.AsFloat() - ox;
                const double y = fy.AsFloat() - oy;
                all.Edit();
                fx.SetAsFloat(round4(c * x - s * y + dx));
                fy.SetAsFloat(round4(s * x + c * y + dy));
                all.Post();
            }
            batch.Commit();
        }
        all.Close();
        defects->Refresh();
        LoadDefects();
    }
    HideDieMarker();
    Rotate(a);
    SaveDieMap();
    if (Table* wafer = sourceTable(waferLink_.get())) {
        const TWaferData& g = grid();
        wafer->First();
        wafer->Edit();
        wafer->FieldByName(QStringLiteral("OrientDirec")).SetAsInteger(static_cast<int>(g.OrientDirec));
        wafer->FieldByName(QStringLiteral("DiePitchX")).SetAsFloat(g.DiePitchX);
        wafer->FieldByName(QStringLiteral("DiePitchY")).SetAsFloat(g.DiePitchY);
        wafer->FieldByName(QStringLiteral("OrgOffsetX")).SetAsFloat(g.OrgOffsetX);
        wafer->FieldByName(QStringLiteral("OrgOffsetY")).SetAsFloat(g.OrgOffsetY);
        wafer->FieldByName(QStringLiteral("SubDiePitchX")).SetAsFloat(g.SubDiePitchX);
        wafer->FieldByName(QStringLiteral("SubDiePitchY")).SetAsFloat(g.SubDiePitchY);
        wafer->Post();
        update();
    }
}

void TDefectMap::SelectDefectRecord(int index)
{
    Table* t = sourceTable(defectLink_.get());
    if (!t || !t->Active() || index < 0 || index >= defects().Count())
        return;
    const int id = defects().GetID(index);
    // The map holds the table's records in its order: the record number
    // finds it, unless the table was ordered afresh since.
    if (index < t->RecordCount()) {
        t->SetRecNo(index + 1);
        if (t->FieldByName(QStringLiteral("ID")).AsInteger() == id)
            return;
    }
    (void)t->Locate(QStringLiteral("ID"), id);
}
