// A correction map file whose point count lies outside what the map holds is
// refused whole, with a message naming the file, the key, the value and the
// range; the map in use stays as it was. A count within the range reads
// every row it names.

#include <functional>

#include <gtest/gtest.h>

#include <QDir>

#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/testing/TestEnv.h"
#include "stage/MapTable.h"
#include "stage/StageRMapDlg.h"
#include "stage/StageRZMapDlg.h"
#include "stage/StageZMapDlg.h"

namespace
{

// One map kind: its section, the largest count it holds, the cells of a row
// and how to load it.
struct MapKind {
    const char* name;
    const char* section;
    int limit;
    int columns;
    // Rows of data for a count (the RZ count includes its empty last row).
    std::function<int(int)> rowsOf;
};

const MapKind kKinds[] = {
    { "Z", "Zmap", TFormZmap::kMaxPoints, 3, [](int n) { return n; } },
    { "R", "RAngle", TFormRmap::kMaxEntries, 2, [](int n) { return n; } },
    { "RZ", "ROblique", TFormRZmap::kMaxEntries + 1, 5, [](int n) { return n - 1; } },
};

QString mapFile()
{
    return JoinPath(testenv::root(), QStringLiteral("StageCorrection.ini"));
}

// Writes `count` as the section's DataNum and `rows` rows of plausible cells
// (row i holds i + 1 in its first cell).
void writeMap(const MapKind& k, const QString& count, int rows)
{
    std::vector<std::pair<QString, QString>> values { { QStringLiteral("DataNum"), count } };
    for (int i = 0; i < rows; ++i)
        for (int j = 1; j <= k.columns; ++j)
            values.emplace_back(QString::number(10 * i + j),
                j == 1 ? QString::number(i + 1) + QStringLiteral(".0000") : QStringLiteral("1.0000"));
    ASSERT_TRUE(IniFile(mapFile()).EraseSection(QLatin1String(k.section)));
    ASSERT_TRUE(IniFile(mapFile()).WriteStrings(QLatin1String(k.section), values));
}

// Loads the file into a fresh map of the kind and gives its table's first
// cells of rows 1 and `lastRow`.
struct Loaded {
    QString first, last;
    int rowCount = 0;
};

template <typename Map>
void loadTwice(Map& map, const MapKind& k, const QString& badCount, int lastRow, Loaded& before, Loaded& after)
{
    map.SetDataDir(testenv::root());
    writeMap(k, QStringLiteral("3"), 3);
    map.LoadData();
    before = { map.Table->Cells(1, 1), map.Table->Cells(1, 3), map.Table->RowCount() };
    writeMap(k, badCount, lastRow);
    testenv::dialogs().clear();
    map.LoadData();
    after = { map.Table->Cells(1, 1), map.Table->Cells(1, 3), map.Table->RowCount() };
}

void loadOnce(const MapKind& k, Loaded& out, int lastRow)
{
    const auto read = [&](auto& map) {
        map.SetDataDir(testenv::root());
        map.LoadData();
        out = { map.Table->Cells(1, 1), map.Table->Cells(1, lastRow), map.Table->RowCount() };
    };
    if (QLatin1String(k.name) == QLatin1String("Z")) {
        TFormZmap map;
        read(map);
    } else if (QLatin1String(k.name) == QLatin1String("R")) {
        TFormRmap map;
        read(map);
    } else {
        TFormRZmap map;
        read(map);
    }
}

TEST(CorrectionMapCount, ACountOutsideWhatTheMapHoldsIsRefusedAndTheMapInUseStays)
{
    for (const MapKind& k : kKinds) {
        for (const QString& bad : { QString::number(k.limit + 1), QStringLiteral("-1"), QStringLiteral("12x") }) {
            SCOPED_TRACE(std::string(k.name) + " DataNum " + bad.toStdString());
            Loaded before, after;
            const int rows = bad.toInt() > 0 ? bad.toInt() : 0;
            if (QLatin1String(k.name) == QLatin1String("Z")) {
                TFormZmap map;
                loadTwice(map, k, bad, rows, before, after);
                EXPECT_EQ(map.GetDataNum(), 3) << "the points in use stay";
            } else if (QLatin1String(k.name) == QLatin1String("R")) {
                TFormRmap map;
                loadTwice(map, k, bad, rows, before, after);
            } else {
                TFormRZmap map;
                loadTwice(map, k, bad, rows, before, after);
            }
            EXPECT_EQ(before.first, "1.0000");
            EXPECT_EQ(after.first, before.first);
            EXPECT_EQ(after.last, before.last);
            EXPECT_EQ(after.rowCount, before.rowCount);
            const QStringList texts = testenv::dialogs().texts();
            ASSERT_EQ(texts.size(), 1);
            EXPECT_TRUE(texts[0].contains(QDir::cleanPath(mapFile()))) << texts[0].toStdString();
            EXPECT_TRUE(texts[0].contains(QStringLiteral("DataNum")));
            EXPECT_TRUE(texts[0].contains(QLatin1Char('[') + QLatin1String(k.section) + QLatin1Char(']')));
            EXPECT_TRUE(texts[0].contains(QLatin1Char('\'') + bad + QLatin1Char('\'')));
            EXPECT_TRUE(texts[0].contains(QStringLiteral("0 to %1").arg(k.limit)));
        }
    }
}

TEST(CorrectionMapCount, TheLargestCountTheMapHoldsReadsEveryRow)
{
    for (const MapKind& k : kKinds) {
        SCOPED_TRACE(k.name);
        const int rows = k.rowsOf(k.limit);
        writeMap(k, QString::number(k.limit), rows);
        testenv::dialogs().clear();
        Loaded got;
        loadOnce(k, got, rows);
        EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
        EXPECT_EQ(QString::number(got.last.toDouble()), QString::number(rows)) << "the last row is read";
    }
}

} // namespace
