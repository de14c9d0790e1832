// The SEM optics table window: the last SEM condition at start and its
// store at the end, and what the grids show of the tables.
#include <QFile>

#include "columns/sem/SEMOpTableForm.h"
#include "maintenance/mainte/MainteApp.h"
#include "columns/sem/tests/JSemFixture.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "platform/base/IniFile.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/PageControl.h"
#include "screens/conditions/BeamCtrl.h"
#include "shell/main/KyrMainForm.h"

namespace semoptablewindowtest
{
// Cell [20][ip]: 2500 V, a lens value of its own per probe current.
constexpr int kRow = 20;
// Gives each probe current a lens value of its own, so a test that reads the neighbouring cell
// fails. Probe code 3, for example, gives 33.0.
double lensOf(int ip)
{
    return 30.0 + ip;
}
} // namespace semoptablewindowtest

// Base of the window tests. A test puts the INI and optics files in place first and creates the
// window last, because DoCreate reads them and applies a condition at once.
class SemOpTableWindow : public JSemTest
{
protected:
    void SetUp() override
    {
        JSemTest::SetUp();
        createWindow();
        testenv::clock().setNow(QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
    }
    TFormSEMOpTable& t() { return *FormSEMOpTable; }
    TScanCtrl& eb() { return *sm().GetEbScanCtrl(); }
    QString iniPath() const { return QDir(home).filePath(QStringLiteral("KYRInitData.INI")); }
    QString opticsPath() const { return QDir(home).filePath(QStringLiteral("SEMOpticsTable.csv")); }
    // An optics file whose cells of row kRow carry their own lens value,
    // and a window bound to them: "SEM k" uses cell [kRow][k - 10].
    void writeTablesAndCreate()
    {
        using namespace semoptablewindowtest;
        {
            // A second form serves only to write the file. Its scope ends before the window is
            // made, so the window can know these values from the file alone.
            TFormSEMOpTable source;
            for (int ip = 0; ip < kSemIPColumns; ++ip) {
                TSEMOpticsRecord& c = source.OpticsTable[kRow][ip];
                c.Available = 1;
                c.CL1 = 0.5;
                c.OL = lensOf(ip);
            }
            source.WriteOpticsTable();
        }
        FormSEMOpTable = new TFormSEMOpTable();
        // Binds conditions 10 to 15 to probe codes 0 to 5 of the row. This must come before
        // DoCreate, which applies the last condition through the binding: index 13 takes cell
        // [20][3] and its lens value 33.0.
        for (int k = 10; k <= 15; ++k)
            t().SEMCondSelect[k] = { kRow, k - 10 };
        t().DoCreate();
    }
    void writeLastButton(const QString& text)
    {
        testenv::writeFile(QStringLiteral("Data/KYRInitData.INI"), ("[SEM_ADJUST]\r\n" + text).toUtf8());
    }
    // Frees the window as the program's end does: the screen manager
    // still reaches it while it stores.
    void freeWindow()
    {
        FormSEMOpTable->Free();
        FormSEMOpTable = nullptr;
    }
    // Takes column before row, as the grid's Cells does, while Qt's item wants row first. A cell
    // without an item gives an invalid colour, which equals neither yellow nor lime.
    static QColor background(TStringGrid& g, int col, int row)
    {
        const QTableWidgetItem* it = g.item(row, col);
        return it ? it->background().color() : QColor();
    }
    void select(int col, int row) { t().StringGrid_OpticsTable->setCurrentCell(row, col); }
};

TEST_F(SemOpTableWindow, TheStartSelectsTheLastSemConditionAndAnUnknownOneGivesTheFirst)
{
    // Button n stands for index 10 + n, so 3 gives 13. A missing key falls back to index 10, and
    // so do 7 and -2, which lie outside the six buttons.
    struct Case {
        const char* ini;
        int index;
    };
    for (const Case c : { Case { "SEM_LAST_BUTTON=3\r\n", 13 }, Case { "", 10 }, Case { "SEM_LAST_BUTTON=7\r\n", 10 },
             Case { "SEM_LAST_BUTTON=-2\r\n", 10 } }) {
        writeLastButton(QString::fromLatin1(c.ini));
        // Clears the selection of the pass before; three cases expect the same index 10, and a
        // leftover would let them succeed without any selecting.
        eb().CurrentIndex = kNoCondition;
        writeTablesAndCreate();
        EXPECT_EQ(eb().CurrentIndex, c.index) << c.ini;
        EXPECT_EQ(eb().AppliedSemIndex, c.index) << c.ini;
        EXPECT_NEAR(data().GetOL(), semoptablewindowtest::lensOf(c.index - 10), 0.01) << c.ini;
        EXPECT_NEAR(KyrCom->GetJSemOL(), semoptablewindowtest::lensOf(c.index - 10), 0.01) << "the column holds it";
        delete FormSEMOpTable;
        FormSEMOpTable = nullptr;
    }
}

TEST_F(SemOpTableWindow, TheMaintenanceSettingsChooseTheCellsOfTheConditionsBeforeTheTablesAreRead)
{
    using namespace semoptablewindowtest;
    {
        // Writes the same file as writeTablesAndCreate but leaves SEMCondSelect alone, since the
        // bindings are to come from the INI file here.
        TFormSEMOpTable source;
        for (int ip = 0; ip < kSemIPColumns; ++ip) {
            TSEMOpticsRecord& c = source.OpticsTable[kRow][ip];
            c.Available = 1;
            c.CL1 = 0.5;
            c.OL = lensOf(ip);
        }
        source.WriteOpticsTable();
    }
    // SEM 1 is bound to cell [20][4], SEM 3 to [20][1], and SEM 6 names a file with probe code -1.
    // SEM 2 has no keys at all, which covers the missing ones. One arg call fills both %1 places.
    testenv::writeFile(QStringLiteral("Data/KYRInitData.INI"),
        QStringLiteral("[SEM_ADJUST]\r\nSEM_LAST_BUTTON=2\r\n[BEAM_CONDSETTING]\r\nSEM1_ACC_CODE=%1\r\nSEM1_IP_CODE=4\r\n"
                       "SEM3_ACC_CODE=%1\r\nSEM3_IP_CODE=1\r\nSEM6_ACC_CODE=3\r\nSEM6_IP_CODE=-1\r\n"
                       "SEM6_FILENAME=C:\\KYR\\Data\\SEM\\Sample1.sem\r\n")
            .arg(kRow)
            .toUtf8());
    MainteForm = new TMainteForm();
    FormSEMOpTable = new TFormSEMOpTable();
    t().DoCreate();
    EXPECT_EQ(t().SEMCondSelect[10].AccCode, kRow);
    EXPECT_EQ(t().SEMCondSelect[10].IPCode, 4);
    EXPECT_EQ(t().SEMCondSelect[11].AccCode, 0) << "a missing key reads 0";
    EXPECT_EQ(t().SEMCondSelect[15].IPCode, -1);
    // "SEM 3" (index 12, the last button 2) is applied with the cell it names.
    EXPECT_EQ(eb().CurrentIndex, 12);
    // Button 2 means index 12, which is SEM 3 with probe code 1, so 31.0 is expected. A binding by
    // position would have given probe code 2 and 32.0.
    EXPECT_NEAR(data().GetOL(), lensOf(1), 0.01);
    delete FormSEMOpTable;
    FormSEMOpTable = nullptr;
    delete MainteForm;
    MainteForm = nullptr;
}

TEST_F(SemOpTableWindow, TheEndKeepsTheConditionWithItsImageLevelsAndSavesTheTable)
{
    setHardState(kHardVirtual);
    Form_KyrMain->LastNeutralizeCondition = 16;
    writeLastButton(QStringLiteral("SEM_LAST_BUTTON=3\r\n"));
    writeTablesAndCreate();
    ASSERT_EQ(eb().CurrentIndex, 13);
    // Changes the present lens value while the table cell still holds 33.0, so a stored 52.0 shows
    // that the end took over the present value.
    data().SetOL(52.0);
    t().SEMCond[13].Contrast = -5.0; // what the record held before
    sm().SetContrastOfKind(beamkind::Eb, 61.0);
    sm().SetBrightnessOfKind(beamkind::Eb, 47.0);
    const double shown = sm().GetContrastOfKind(beamkind::Eb);
    const double bright = sm().GetBrightnessOfKind(beamkind::Eb);
    // Removes the file written during the setup, so the table read below must have been written by
    // the window's end.
    QFile::remove(opticsPath());
    freeWindow();

    EXPECT_EQ(IniFile(iniPath()).ReadInteger(QStringLiteral("SEM_ADJUST"), QStringLiteral("SEM_LAST_BUTTON"), -1), 3);
    TFormSEMOpTable read;
    read.LoadOpticsTable(false);
    const TSEMOpticsRecord& cell = read.OpticsTable[semoptablewindowtest::kRow][3];
    EXPECT_NEAR(cell.OL, 52.0, 0.01);
    EXPECT_DOUBLE_EQ(cell.Contrast, shown) << "the image's level at the end";
    EXPECT_DOUBLE_EQ(cell.Brightness, bright);
    EXPECT_NEAR(read.OpticsTable[semoptablewindowtest::kRow][2].OL, semoptablewindowtest::lensOf(2), 0.01)
        << "the other cells stay";
}

TEST_F(SemOpTableWindow, WithoutTheJTypeColumnTheWindowIsEmptyAndItsEndWritesNothing)
{
    // Takes the column away after SetUp has run with it. DoCreate and FormShow must then leave the
    // grids without headings, and the end must neither store a file nor ask anything.
    install("JSEM", false);
    FormSEMOpTable = new TFormSEMOpTable();
    t().DoCreate();
    t().FormShow(&t());
    EXPECT_EQ(t().StringGrid_OpticsTable->Cells(0, 1), "");
    EXPECT_EQ(t().StringGrid_BeamCondList->Cells(1, 0), "");
    EXPECT_EQ(t().KyrLabel_TableNo->Caption(), "ACC XXX IP #");
    freeWindow();
    EXPECT_FALSE(QFile::exists(iniPath()));
    EXPECT_FALSE(QFile::exists(opticsPath()));
    EXPECT_TRUE(testenv::dialogs().requests.empty());
}

TEST_F(SemOpTableWindow, ARegisteredCellShowsItsDayOnYellowAndTheResetMakesItEmptyWithTheReferenceLenses)
{
    writeTablesAndCreate();
    TStringGrid& g = *t().StringGrid_OpticsTable;
    // The grid has a heading row and a heading column, so grid row 21 is table row 20 and grid
    // column 5 is probe code 4.
    EXPECT_EQ(g.Cells(0, 21), "2500 ");
    EXPECT_EQ(g.Cells(1, 0), " IP 1");
    select(5, 4); // 800 V, IP 5
    EXPECT_EQ(t().KyrLabel_TableNo->Caption(), "ACC : 800   IP #5");
    EXPECT_EQ(t().KyrLabel_CLNo->Caption(), "IP #5");
    data().Acc = 0.8;
    data().SetOL(44.0);
    t().KyrBtn_OpticsTableSetClick(nullptr);
    EXPECT_EQ(g.Cells(5, 4), "26/12/14");
    EXPECT_EQ(background(g, 5, 4), ColorToQColor(clLime)) << "the focused cell";
    EXPECT_EQ(t().StringGrid_SettingData->Cells(1, 18), "  44.000");
    select(1, 1);
    EXPECT_EQ(background(g, 5, 4), ColorToQColor(clYellow));
    EXPECT_EQ(g.Cells(1, 1), "") << "a cell never registered";
    EXPECT_NE(background(g, 1, 2), ColorToQColor(clYellow));

    // Puts reference lenses for the 800 V row at probe code 4 into the CL table; the CL grid has
    // to show 1.25, 2.5 and 3.75 after the reset.
    t().CLTable[3][4] = { 3, 800, 4, 1.25, 2.5, 3.75 };
    select(5, 4);
    testenv::clock().setNow(QDateTime(QDate(2026, 12, 15), QTime(7, 5)));
    t().KyrBtn_ResetCLClick(nullptr);
    select(1, 1);
    EXPECT_EQ(g.Cells(5, 4), "");
    EXPECT_NE(background(g, 5, 4), ColorToQColor(clYellow));
    select(5, 4);
    TStringGrid& cl = *t().StringGrid_CLTable;
    EXPECT_EQ(cl.Cols(1), (QStringList { "ACC 800", "   1.250", "   2.500", "   3.750" }));
    TStringGrid& s = *t().StringGrid_SettingData;
    EXPECT_EQ(s.Cells(0, 10), "VINT");
    EXPECT_EQ(s.Cells(1, 10), "   8.000");
    EXPECT_EQ(s.Cells(0, 18), "O.L.");
    EXPECT_EQ(s.Cells(1, 18), "  70.000");
    EXPECT_EQ(s.Cells(1, 3), "26/Dec/15 07:05");
}

TEST_F(SemOpTableWindow, TheConditionListShowsAFileConditionByItsWholeHintAndACellWithoutItsFirstWord)
{
    writeTablesAndCreate();
    // Probe code -1 marks a condition kept in a file: the list then shows File in place of a probe
    // number and leaves the hint whole. The cell condition loses the word Acc and keeps the blank
    // after it.
    t().SEMCond[15].IPCode = -1;
    t().SEMCond[15].Hint = QStringLiteral("D:\\SEM\\fine.sem");
    t().SEMCond[14].Hint = QStringLiteral("Acc 2500 V : IP # 5");
    t().SEMCond[14].Brightness = 12.5;
    t().PageControl_SEMTable->setActivePage(t().TabSheet_DataList);
    t().PageControl_SEMTableChange(nullptr);
    TStringGrid& g = *t().StringGrid_BeamCondList;
    EXPECT_EQ(g.Rows(0), (QStringList { "", "SEM 1", "SEM 2", "SEM 3", "SEM 4", "SEM 5", "Extra" }));
    EXPECT_EQ(g.Cols(6).mid(0, 4), (QStringList { "Extra", "2500", "File", "D:\\SEM\\fine.sem" }));
    EXPECT_EQ(g.Cols(5).mid(0, 4), (QStringList { "SEM 5", "2500", "   5", " 2500 V : IP # 5" }));
    EXPECT_EQ(g.Cells(0, 26), "Brightness");
    EXPECT_EQ(g.Cells(5, 26), "  12.500");
}

TEST_F(SemOpTableWindow, AnEmptyFactorRowShowsNothingUntilThePresentFactorsAreRegisteredIntoIt)
{
    writeTablesAndCreate();
    t().FormShow(&t());
    TStringGrid& g = *t().StringGrid_FactorTable;
    EXPECT_EQ(g.Cells(1, 0), "Available");
    EXPECT_EQ(g.Cells(2, 0), "Ue_MAX");
    EXPECT_EQ(g.Cells(39, 0), "HR_MagY_K");
    EXPECT_EQ(g.Cells(0, 38), "15000 ");
    EXPECT_EQ(g.Rows(5).mid(1), QStringList(39, QString()));
    data().SetVax(1.7);
    g.setCurrentCell(5, 3);
    t().KyrBtn_FactorTableSetClick(nullptr);
    const QStringList row = g.Rows(5);
    EXPECT_EQ(row[1], "1");
    // The column is found by name. Two columns, the voltage heading and Available, stand before
    // the first factor, hence the + 2 below; a name not found would give -1 and point at
    // Available, so it is asserted first.
    const int vax = static_cast<int>(TSEMFactorRecord::Names().indexOf(QStringLiteral("Vax")));
    ASSERT_GE(vax, 0);
    EXPECT_EQ(row[vax + 2], "   1.700");
    EXPECT_EQ(g.Rows(6).mid(1), QStringList(39, QString())) << "only the selected row";
}
