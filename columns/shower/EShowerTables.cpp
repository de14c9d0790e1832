// The electron shower's calibration tables: "FilamentData.Db",
// "EmissionDataA.Db" and "EmissionDataB.Db" of "KyrDataBase", two required
// floating fields each. The first record holds the settings (the operating
// filament current; a mode's condenser voltage and the E-probe/I-probe
// ratio), every further record one point of the curve. Values are kept to
// three decimals.
#include <cmath>

#include <QLoggingCategory>

#include "columns/shower/EShowerCurves.h"
#include "columns/shower/UnitEShower.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "platform/db/TableOpenOrMake.h"
#include "platform/vcl/ExtCtrls.h"

Q_LOGGING_CATEGORY(lcEShowerTables, "kyr.columns.shower.tables")

namespace eshowertables
{
constexpr const char* kFilamentTable = "FilamentData.Db";
constexpr const char* kEmissionTableA = "EmissionDataA.Db";
constexpr const char* kEmissionTableB = "EmissionDataB.Db";

struct Layout {
    const char* table;
    const char* xField;
};
constexpr Layout kFilament { kFilamentTable, "Filament" };
constexpr Layout kEmissionA { kEmissionTableA, "Emission" };
constexpr Layout kEmissionB { kEmissionTableB, "Emission" };

const Layout& EmissionLayout(int mode)
{
    return mode == TFormEShower::kModeB ? kEmissionB : kEmissionA;
}

// A value as the tables keep it: three decimals.
double Kept(double value)
{
    return QString::asprintf("%7.3f", value).trimmed().toDouble();
}

void Define(Table& t, const Layout& layout)
{
    t.FieldDefs().Clear();
    t.FieldDefs().Add(QLatin1String(layout.xField), TFieldType::ftFloat, 0, true);
    t.FieldDefs().Add(QStringLiteral("Probe"), TFieldType::ftFloat, 0, true);
}

// The records in file order; empty when the table cannot be opened.
std::vector<QVariantList> ReadAll(const Layout& layout)
{
    Table t(QLatin1String(kKyrDataBaseAlias), QLatin1String(layout.table));
    if (!OpenOrMakeTable(t, [&layout](Table& table) { Define(table, layout); }))
        return {};
    try {
        return t.ReadRecords({ QLatin1String(layout.xField), QStringLiteral("Probe") });
    } catch (const EDatabaseError& e) {
        MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
        return {};
    }
}

// Replaces the records with the settings record and the points, in one
// transaction: a failure leaves the table as it was.
bool WriteAll(const Layout& layout, double first, double second, const TFormEShower::TCurvePoint* points, int count)
{
    Table t(QLatin1String(kKyrDataBaseAlias), QLatin1String(layout.table));
    if (!OpenOrMakeTable(t, [&layout](Table& table) { Define(table, layout); }))
        return false;
    try {
        TableBatch batch(t);
        if (!t.IsEmpty())
            t.EmptyTable();
        t.AppendRecord({ Kept(first), Kept(second) });
        for (int i = 0; i < count; ++i) {
            // A reading that is no number has no place in a calibration.
            if (!std::isfinite(points[i].X) || !std::isfinite(points[i].Probe))
                throw EDatabaseError(QStringLiteral("point %1 of the curve is no number").arg(i + 1));
            t.AppendRecord({ Kept(points[i].X), Kept(points[i].Probe) });
        }
        batch.Commit();
        return true;
    } catch (const EDatabaseError& e) {
        qCWarning(lcEShowerTables) << layout.table << "not saved:" << e.Message();
        MessageDlg(QStringLiteral("%1 could not be saved; the calibration saved before is kept: %2")
                       .arg(QLatin1String(layout.table), e.Message()),
            TMsgDlgType::mtError, mbOK);
        return false;
    }
}

double FloatOf(const QVariant& v)
{
    return v.toString().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
}
} // namespace eshowertables

void TFormEShower::LoadFilamentData()
{
    const std::vector<QVariantList> rows = eshowertables::ReadAll(eshowertables::kFilament);
    FilamentCount = 0;
    eshowercurves::Clear(eshowercurves::Filament);
    if (!rows.empty())
        FilamentSetValue = eshowertables::FloatOf(rows[0].value(0));
    for (size_t r = 1; r < rows.size() && FilamentCount < kMaxPoints; ++r) {
        const TCurvePoint p { eshowertables::FloatOf(rows[r].value(0)), eshowertables::FloatOf(rows[r].value(1)) };
        FilamentCurve[static_cast<size_t>(FilamentCount++)] = p;
        eshowercurves::Add(eshowercurves::Filament, p.X, p.Probe);
    }
    PaintBoxFilament->update();
}

void TFormEShower::LoadEmissionData(bool LoadModeB)
{
    const int m = LoadModeB ? kModeB : kModeA;
    const eshowercurves::Curve curve = eshowercurves::EmissionOf(m);
    const std::vector<QVariantList> rows = eshowertables::ReadAll(eshowertables::EmissionLayout(m));
    EmissionCount[m] = 0;
    eshowercurves::Clear(curve);
    if (!rows.empty()) {
        Condenser[m] = eshowertables::FloatOf(rows[0].value(0));
        EIRatio = eshowertables::FloatOf(rows[0].value(1));
    }
    auto& points = EmissionCurve[static_cast<size_t>(m)];
    for (size_t r = 1; r < rows.size() && EmissionCount[m] < kMaxPoints; ++r) {
        const TCurvePoint p { eshowertables::FloatOf(rows[r].value(0)), eshowertables::FloatOf(rows[r].value(1)) };
        points[static_cast<size_t>(EmissionCount[m]++)] = p;
        eshowercurves::Add(curve, p.X, p.Probe);
    }
    PaintBoxEmission->update();
}

bool TFormEShower::OnFilamentSave(QObject*)
{
    return eshowertables::WriteAll(eshowertables::kFilament, FilamentSetValue, FilamentSetValue, FilamentCurve.data(),
        std::clamp(FilamentCount, 0, kMaxPoints));
}

bool TFormEShower::OnEmissionSave(QObject*)
{
    bool saved = true;
    for (int m : { kModeA, kModeB })
        saved = eshowertables::WriteAll(eshowertables::EmissionLayout(m), Condenser[m], EIRatio,
                    EmissionCurve[static_cast<size_t>(m)].data(), std::clamp(EmissionCount[m], 0, kMaxPoints))
            && saved;
    return saved;
}
