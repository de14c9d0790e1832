#pragma once
// What the microscope-link tests share: the stored points as text and a run
// of distinct points to serve.

#include <vector>

#include <QStringList>

#include "platform/db/Table.h"
#include "platform/serial/SimOpticalMicroscope.h"

namespace omrows
{
// The table's records as "No X Y Z".
inline QStringList Records(Table& table)
{
    QStringList out;
    for (const QVariantList& r :
        table.ReadRecords({ QStringLiteral("No"), QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z") }))
        out << QStringLiteral("%1 %2 %3 %4").arg(r[0].toInt()).arg(r[1].toDouble()).arg(r[2].toDouble()).arg(r[3].toDouble());
    return out;
}

// Point i at (1 + i, -2.5 - i, 0.5).
inline std::vector<SimOpticalMicroscope::Point> Points(int n)
{
    std::vector<SimOpticalMicroscope::Point> out;
    for (int i = 0; i < n; ++i)
        out.push_back({ 1.0 + i, -2.5 - i, 0.5 });
    return out;
}
} // namespace omrows
