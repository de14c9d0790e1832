/*
 * Clears or extends the maintenance window's chart series for a curve, looked up anew on each
 * call; with a null series both calls do nothing.
 */
#include "columns/shower/EShowerCurves.h"
#include "foundation/windows/MaintenanceSettings.h"

#include <QLineSeries>


namespace eshowercurves
{
namespace
{
QLineSeries* SeriesOf(Curve curve)
{
    switch (curve) {
    case Filament: return maintewindow::EShowerCurve(0);
    case EmissionA: return maintewindow::EShowerCurve(1);
    case EmissionB: return maintewindow::EShowerCurve(2);
    }
    // Reached only by a value outside the enumerators.
    return nullptr;
}
} // namespace

void Clear(Curve curve)
{
    if (QLineSeries* series = SeriesOf(curve))
        series->clear();
}

void Add(Curve curve, double x, double probe)
{
    if (QLineSeries* series = SeriesOf(curve))
        series->append(x, probe);
}
} // namespace eshowercurves
