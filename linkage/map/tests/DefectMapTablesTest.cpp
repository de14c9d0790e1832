/*
 * Runs a defect map against real table files in the test root: a wafer record, a die map and a
 * defect list, each reaching the map through its own TableModel. The fixture creates and opens the
 * tables before binding them, and a test then fills them through the helpers and calls a load,
 * save, rotate or click on the map. Results are checked on both sides, in the map's own state and
 * in the records written back. Appending records alone doesn't count as a load here, so the tests
 * call a Load method or Reload, or reopen the table.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <QDir>

#include "linkage/window/LinkageForm.h"
#include "linkage/map/DefectMap.h"
#include "linkage/map/MapMarkers.h"
#include "platform/db/Table.h"
#include "platform/db/TableModel.h"
#include "platform/testing/TestEnv.h"

namespace
{
// A 401 x 401 map bound to the three linkage tables in the test's root.
class DefectMapTables : public ::testing::Test
{
protected:
    // The tables are created and opened first, because binding a source whose table is open makes
    // the map read it at once.
    void SetUp() override
    {
        make(wafer, "WaferData.db", &TFormLinkageApp::DefineWaferTable);
        make(dies, "DieMap.db", &TFormLinkageApp::DefineDieMapTable);
        make(defects, "DefectData.db", &TFormLinkageApp::DefineDefectTable);
        map.resize(401, 401);
        map.SetWaferDataSource(&waferSource);
        map.SetDieMapDataSource(&dieSource);
        map.SetDefectDataSource(&defectSource);
    }
    // The caller passes the application's own define function, so the tests run on the field
    // layout the program uses. That function must run before CreateTable, which needs the field
    // definitions.
    static void make(Table& t, const char* name, void (*define)(Table&))
    {
        t.SetTableName(QDir(testenv::root()).filePath(QString::fromLatin1(name)));
        define(t);
        t.CreateTable();
        t.Open();
    }
    // One wafer record: size, pitches and origin offsets (others null).
    void setWafer(double size, double px, double py, double ox = 0.0, double oy = 0.0)
    {
        // Emptying first keeps a single wafer record however often a test calls this, so the load
        // can't pick up an earlier one.
        wafer.EmptyTable();
        wafer.Append();
        wafer.FieldByName(QStringLiteral("WaferSize")).SetAsFloat(size);
        wafer.FieldByName(QStringLiteral("DiePitchX")).SetAsFloat(px);
        wafer.FieldByName(QStringLiteral("DiePitchY")).SetAsFloat(py);
        wafer.FieldByName(QStringLiteral("OrgOffsetX")).SetAsFloat(ox);
        wafer.FieldByName(QStringLiteral("OrgOffsetY")).SetAsFloat(oy);
        wafer.Post();
        map.LoadWaferData();
    }
    // The values are positional and must follow the field order of DefineDefectTable: ID, then
    // PosiX and PosiY, with the class text last. The default class is padded on the left to five
    // characters.
    void addDefect(int id, double x, double y, const char* cls = "    1")
    {
        defects.AppendRecord({ id, x, y, 0.0, 1.0, 1.0, QString::fromLatin1(cls) });
    }
    // PosiX, PosiY of every record, read afresh from the file.
    std::vector<std::pair<double, double>> positions() const
    {
        // A second Table on the same file has neither the filter nor the cursor of the bound one,
        // so it returns records that the bound table hides.
        Table t(defects.FilePath());
        t.Open();
        std::vector<std::pair<double, double>> out;
        for (const QVariantList& r : t.ReadRecords({ QStringLiteral("PosiX"), QStringLiteral("PosiY") }))
            out.emplace_back(r[0].toDouble(), r[1].toDouble());
        return out;
    }
    // The position in the result is the die index, row * CountX + column, with row 0 at the bottom
    // of the grid.
    std::vector<bool> flags() const
    {
        std::vector<bool> out;
        for (int i = 0; i < map.WaferData().Count(); ++i)
            out.push_back(map.GetDieEnable(i));
        return out;
    }

    // The declaration order matters: members are destroyed in reverse, so the map goes first, then
    // the sources, then the tables the sources point to.
    Table wafer;
    Table dies;
    Table defects;
    TableModel waferSource { &wafer };
    TableModel dieSource { &dies };
    TableModel defectSource { &defects };
    TDefectMap map;
};
} // namespace

TEST_F(DefectMapTables, NullWaferFieldsGiveTheDefaults)
{
    // Size and pitch are moved off their defaults first, so the 150 and 10 expected below can only
    // come from loading the null fields, not from values left in the map.
    map.SetWaferSize(300.0);
    map.SetDiePitchX(3.0);
    wafer.Append();
    wafer.FieldByName(QStringLiteral("OrgOffsetX")).SetAsFloat(-2.5);
    wafer.FieldByName(QStringLiteral("LotID")).SetAsString(QStringLiteral("L9"));
    wafer.Post();
    map.LoadWaferData();
    EXPECT_DOUBLE_EQ(map.WaferSize(), 150.0);
    EXPECT_DOUBLE_EQ(map.DiePitchX(), 10.0);
    EXPECT_DOUBLE_EQ(map.DiePitchY(), 10.0);
    EXPECT_DOUBLE_EQ(map.OrgOffsetX(), -2.5);
    EXPECT_EQ(map.LotID, QStringLiteral("L9"));
    EXPECT_EQ(map.WaferID, QString());
    EXPECT_EQ(map.SlotID, 0);
}

TEST_F(DefectMapTables, AWaferTableWithoutWaferTypeLeavesTheMapsType)
{
    // This layout has no WaferType field. The loops add the remaining fields in record order,
    // which the positional AppendRecord below relies on.
    Table old(QDir(testenv::root()).filePath(QStringLiteral("OldWafer.db")));
    old.FieldDefs().Add(QStringLiteral("WaferSize"), TFieldType::ftFloat);
    for (const char* f : { "OrientType", "OrientDirec" })
        old.FieldDefs().Add(QString::fromLatin1(f), TFieldType::ftInteger);
    for (const char* f : { "DiePitchX", "DiePitchY", "OrgOffsetX", "OrgOffsetY", "SubDiePitchX", "SubDiePitchY" })
        old.FieldDefs().Add(QString::fromLatin1(f), TFieldType::ftFloat);
    for (const char* f : { "DateTime", "LotID", "WaferID" })
        old.FieldDefs().Add(QString::fromLatin1(f), TFieldType::ftString, 32);
    for (const char* f : { "SlotID", "EquipID" })
        old.FieldDefs().Add(QString::fromLatin1(f), TFieldType::ftInteger);
    old.CreateTable();
    old.Open();
    // Only the first five fields get values: size 200, OrientType 0, OrientDirec 0 and both
    // pitches 5. The rest stay null.
    old.AppendRecord({ 200.0, 0, 0, 5.0, 5.0 });
    TableModel source(&old);
    map.SetWaferType(TWaferType::wtSquare);
    map.SetWaferDataSource(&source);
    EXPECT_EQ(map.WaferType(), TWaferType::wtSquare);
    EXPECT_DOUBLE_EQ(map.WaferSize(), 200.0) << "an open table is read as soon as it is bound";
    // The source and its table are locals that end before the fixture's map does, so the map is
    // unbound while both still exist.
    map.SetWaferDataSource(nullptr);
}

TEST_F(DefectMapTables, DieMapRoundTripKeepsEveryStoredFlag)
{
    setWafer(100.0, 10.0, 10.0);
    const int count = map.WaferData().Count();
    ASSERT_GT(count, 20);
    map.SaveDieMap();
    EXPECT_EQ(dies.RecordCount(), 0) << "an empty die-map table stays empty";
    // One placeholder record is enough to make SaveDieMap write. Its zero counts don't matter,
    // since the save replaces the content with one record for each grid row.
    dies.AppendRecord({ 0, 0, 0, 0, QString() });
    // Switching off each third die makes a pattern that differs from the grid's own inside flags,
    // so a load that did nothing would be noticed.
    for (int i = 0; i < count; i += 3)
        map.SetDieEnable(i, false);
    const std::vector<bool> saved = flags();
    map.SaveDieMap();
    const TWaferData& g = map.WaferData();
    ASSERT_EQ(dies.RecordCount(), g.CountY);
    // Record r holds grid row r + 1. With CountY records the last one would need row CountY, which
    // doesn't exist, so it is filled with zeros.
    dies.Last();
    EXPECT_EQ(dies.FieldByName(QStringLiteral("LineMap")).AsString(), QString(g.CountX, QLatin1Char('0')))
        << "the top record stands for no grid row";

    map.LoadWaferData(); // a fresh grid: its own inside flags
    map.LoadDieMap();
    const std::vector<bool> back = flags();
    // The bottom grid row is not stored; every other flag comes back.
    for (int i = g.CountX; i < count; ++i)
        EXPECT_EQ(back[static_cast<size_t>(i)], saved[static_cast<size_t>(i)]) << "die " << i;
}

TEST_F(DefectMapTables, ADieMapWithFewerRowsUsesItsLastRowForTheRest)
{
    setWafer(100.0, 10.0, 10.0);
    const TWaferData& g = map.WaferData();
    // Record 0 enables a whole row and record 1 holds a single character. Grid row 2 takes record
    // 1, and the rows above it have no record of their own, so they repeat record 1. Columns
    // beyond its one character count as disabled.
    dies.AppendRecord({ g.CountX, g.CountY, g.StartX, g.StartY, QString(g.CountX, QLatin1Char('1')) });
    dies.AppendRecord({ g.CountX, g.CountY, g.StartX, g.StartY, QStringLiteral("0") }); // short: the rest absent
    map.LoadDieMap();
    for (int c = 0; c < g.CountX; ++c)
        EXPECT_TRUE(map.GetDieEnable(1 * g.CountX + c)) << "grid row 1 takes record 0";
    for (int r = 2; r < g.CountY; ++r)
        for (int c = 0; c < g.CountX; ++c)
            EXPECT_FALSE(map.GetDieEnable(r * g.CountX + c)) << r << "," << c;
}

TEST_F(DefectMapTables, RotatingTurnsTheDefectTableAboutTheDieOrigin)
{
    const struct {
        double ox;
        // The second case moves the wafer centre away from the die origin. The defects must land
        // on the same spots in both cases, which shows that the turn is about the die origin and
        // not the wafer centre.
        double oy;
    } cases[] = { { 0.0, 0.0 }, { 5.0, 0.0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ox);
        defects.EmptyTable();
        setWafer(150.0, 10.0, 20.0, c.ox, c.oy);
        dies.EmptyTable();
        addDefect(1, 10.0, 0.0);
        // A quarter turn takes (x, y) to (-y, x), so (3.00004, 1) becomes (-1, 3.00004), and
        // rounding to four decimals stores 3.0. That rounding is also why the exact comparisons
        // below hold.
        addDefect(2, 3.00004, 1.0);
        map.LoadDefects();
        // A filter on the bound table hides a defect; it turns all the same.
        defects.SetFilter(QStringLiteral("ID = :id"), { { QStringLiteral("id"), 1 } });
        defects.SetFiltered(true);
        map.RotateData(90);
        const auto p = positions();
        ASSERT_EQ(p.size(), 2u);
        EXPECT_EQ(p[0].first, 0.0);
        EXPECT_EQ(p[0].second, 10.0);
        EXPECT_EQ(p[1].first, -1.0);
        EXPECT_EQ(p[1].second, 3.0) << "kept to 0.0001 mm";
        defects.SetFiltered(false);
        wafer.First();
        // The turn is written back to the wafer record too: pitches 10 and 20 change places, and
        // an offset of (5, 0) becomes (0, 5), so OrgOffsetY holds the old X offset.
        EXPECT_DOUBLE_EQ(wafer.FieldByName(QStringLiteral("DiePitchX")).AsFloat(), 20.0);
        EXPECT_DOUBLE_EQ(wafer.FieldByName(QStringLiteral("DiePitchY")).AsFloat(), 10.0);
        EXPECT_DOUBLE_EQ(wafer.FieldByName(QStringLiteral("OrgOffsetY")).AsFloat(), c.ox);
    }
}

TEST_F(DefectMapTables, RotatingByThirtyKeepsTheGridAndStillSavesTheDieMap)
{
    setWafer(100.0, 10.0, 10.0);
    // Without this record the die map would stay empty on saving, and the record count below would
    // prove nothing.
    dies.AppendRecord({ 0, 0, 0, 0, QString() });
    addDefect(1, 10.0, 0.0);
    map.LoadDefects();
    const int countX = map.GetCountX();
    map.RotateData(30);
    EXPECT_EQ(map.GetCountX(), countX);
    EXPECT_EQ(dies.RecordCount(), map.GetCountY());
    const auto p = positions();
    // The point (10, 0) turns to (10 cos 30, 10 sin 30) = (8.66025, 5), stored as 8.6603 and 5.
    // The grid can't follow such an angle, so its counts stay.
    EXPECT_EQ(p[0].first, 8.6603);
    EXPECT_EQ(p[0].second, 5.0);
}

TEST_F(DefectMapTables, AMapOutOfSightReadsItsDefectsWhenShownOrAskedNotAtReload)
{
    setWafer(200.0, 10.0, 10.0);
    // The fixture's map is never shown unless a test does so, which makes it the hidden map this
    // test needs.
    for (int id = 1; id <= 5; ++id)
        addDefect(id, id * 2.0, -id * 3.0);
    // Out of sight (its window hidden): the wafer and dies are read, the
    // defects wait.
    map.Reload();
    EXPECT_TRUE(map.DefectsPending());
    // Asked for them, it reads them first.
    EXPECT_EQ(map.IndexOfDefectID(4), 3);
    EXPECT_FALSE(map.DefectsPending());
    EXPECT_EQ(map.DefectData().Count(), 5);

    // Reloaded out of sight again, then shown: the showing reads them.
    addDefect(6, 1.0, 1.0);
    map.Reload();
    ASSERT_TRUE(map.DefectsPending());
    map.show();
    EXPECT_FALSE(map.DefectsPending());
    EXPECT_EQ(map.DefectData().Count(), 6);
    // In sight, a reload reads them at once.
    addDefect(7, 2.0, 2.0);
    map.Reload();
    EXPECT_FALSE(map.DefectsPending());
    EXPECT_EQ(map.DefectData().Count(), 7);
    map.hide();
}

TEST_F(DefectMapTables, OpeningABoundTableLoadsItClosingDoesNot)
{
    addDefect(7, 1.0, 2.0);
    addDefect(8, 3.0, 4.0);
    defects.Close();
    TDefectMap other;
    // The source is shared with the fixture's map, and binding it while its table is closed loads
    // nothing. The later Open reaches the new map through the source.
    other.SetDefectDataSource(&defectSource);
    EXPECT_EQ(other.DefectData().Count(), 0);
    defects.Open();
    EXPECT_EQ(other.DefectData().Count(), 2);
    defects.Close();
    EXPECT_EQ(other.DefectData().Count(), 2);
    other.SetDefectDataSource(nullptr);
}

TEST_F(DefectMapTables, AClickMovesTheBoundRecordHoveringDoesNot)
{
    setWafer(200.0, 10.0, 10.0);
    addDefect(5, -50.0, -50.0);
    addDefect(6, 50.0, 50.0);
    map.LoadDefects();
    // A click selects a defect only while the pop-up is enabled, and without a selection the
    // table's cursor would not move.
    map.SetPopupEnabled(true);
    int px = 0;
    int py = 0;
    map.WaferData().WaferToPixel(50.0, 50.0, px, py);
    map.MouseDown(TMouseButton::mbLeft, Qt::NoModifier, px, py);
    EXPECT_EQ(defects.FieldByName(QStringLiteral("ID")).AsInteger(), 6);
    map.WaferData().WaferToPixel(-50.0, -50.0, px, py);
    map.DefectInfo->ShowAt(px, py);
    // FindDefectAt returns the defect's ID, not its index: the defect here is first in the list,
    // yet the answer is 5.
    EXPECT_EQ(map.FindDefectAt(px, py), 5);
    EXPECT_EQ(defects.FieldByName(QStringLiteral("ID")).AsInteger(), 6) << "the clicked defect stays current";
}

TEST_F(DefectMapTables, AFreedSourceLeavesTheMapUnbound)
{
    auto source = std::make_unique<TableModel>(&defects);
    TDefectMap other;
    other.SetDefectDataSource(source.get());
    // Destroying the source while it is bound must clear the map's pointer, otherwise the load
    // below would use a dead object.
    source.reset();
    EXPECT_EQ(other.DefectDataSource(), nullptr);
    other.LoadDefects(); // nothing to load, nothing to fail
}

// A wafer record or die map whose orientation or counts lie outside what the
// map knows is refused with a message naming table, field, value and range;
// the map keeps what it showed.
TEST_F(DefectMapTables, OutOfRangeOrientationsAndDieCountsAreRefusedNotClipped)
{
    setWafer(100.0, 10.0, 10.0);
    // Notch and right differ from the zeros written into the record below, so a load that took
    // even one of the two fields before refusing would show.
    map.SetOrientType(TOrientType::otNotch);
    map.SetOrientDirec(TOrientDirec::odRight);
    const struct {
        const char* field;
        int value;
        const char* range;
    } wafers[] = { { "OrientType", 3, "0 to 2" }, { "OrientType", -1, "0 to 2" }, { "OrientDirec", 5, "0 to 4" },
        { "OrientDirec", 200, "0 to 4" } };
    for (const auto& c : wafers) {
        SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.value));
        wafer.First();
        wafer.Edit();
        // Both orientation fields are put back to a valid 0 before one gets the bad value, so an
        // earlier pass can't cause the refusal. The size of 200 is valid and differs from the
        // map's 100, which exposes a partial load.
        wafer.FieldByName(QStringLiteral("OrientType")).SetAsInteger(0);
        wafer.FieldByName(QStringLiteral("OrientDirec")).SetAsInteger(0);
        wafer.FieldByName(QStringLiteral("WaferSize")).SetAsFloat(200.0);
        wafer.FieldByName(QLatin1String(c.field)).SetAsInteger(c.value);
        wafer.Post();
        // Cleared on each pass, so the count of one below covers this load alone.
        testenv::dialogs().clear();
        map.LoadWaferData();
        EXPECT_EQ(map.OrientType(), TOrientType::otNotch);
        EXPECT_EQ(map.OrientDirec(), TOrientDirec::odRight);
        EXPECT_DOUBLE_EQ(map.WaferSize(), 100.0) << "nothing of the record is taken";
        const QStringList texts = testenv::dialogs().texts();
        ASSERT_EQ(texts.size(), 1);
        for (const QString& part : { QStringLiteral("WaferData.db"), QString::fromLatin1(c.field),
                 QString::number(c.value), QString::fromLatin1(c.range) })
            EXPECT_TRUE(texts[0].contains(part)) << texts[0].toStdString() << " lacks " << part.toStdString();
    }

    const std::vector<bool> before = flags();
    const struct {
        const char* field;
        int countX, countY;
        qlonglong value;
    } counts[] = { { "CountX", 5000, 3, 5000 }, { "CountY", 3, -2, -2 } };
    for (const auto& c : counts) {
        SCOPED_TRACE(c.field);
        dies.EmptyTable();
        dies.AppendRecord({ c.countX, c.countY, 0, 0, QString(64, QLatin1Char('0')) });
        testenv::dialogs().clear();
        map.LoadDieMap();
        EXPECT_EQ(flags(), before) << "the die flags stay";
        const QStringList texts = testenv::dialogs().texts();
        ASSERT_EQ(texts.size(), 1);
        for (const QString& part : { QStringLiteral("DieMap.db"), QString::fromLatin1(c.field),
                 QString::number(c.value), QStringLiteral("0 to 4096") })
            EXPECT_TRUE(texts[0].contains(part)) << texts[0].toStdString() << " lacks " << part.toStdString();
    }
}
