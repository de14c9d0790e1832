#include "columns/shower/EShowerCurves.h"

#include <QLineSeries>

#include "maintenance/mainte/MainteApp.h"

namespace eshowercurves
{
namespace
{
QLineSeries* SeriesOf(Curve curve)
{
    if (!MainteForm)
        return nullptr;
    switch (curve) {
    case Filament: return MainteForm->FilaData;
    case EmissionA: return MainteForm->EmiDataA;
    case EmissionB: return MainteForm->EmiDataB;
    }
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
