// The apertures of the shipped machine: the aperture tables are seeded from
// the aperture initial data, the beam conditions read their probe currents
// from them, and the simulated column gives those currents.
#include <set>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "foundation/link/KyrCom.h"
#include "maintenance/mainte/MainteApp.h"
#include "maintenance/utility/OpticsIniFile.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Table.h"
#include "platform/instrument/SimInstrument.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/tests/ScreenManagerFixture.h"
#include "shell/tests/ShippedData.h"

namespace
{
constexpr uint8_t kAcc30kV = 5;

// Each test gets the shipped data in its own root and a maintenance window that has read its
// aperture initial data. No aperture table is selected yet, so a test must call SelectApTable
// before it reads currents or rows.
class ShippedApertures : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        // The shipped data first, so that the beam conditions are the shipped ones.
        const QString data = shippeddata::Folder();
        // A fatal failure here ends SetUp, and GoogleTest then skips the test body, so no test
        // runs against missing shipped data.
        ASSERT_TRUE(QFileInfo(data).isDir()) << "no shipped data at " << data.toStdString();
        ASSERT_TRUE(shippeddata::CopyTo(data, testenv::root()));
        ScreenManagerTest::SetUp();
        QDir().mkpath(KyrDataBaseFolder());
        makeMainteForm();
    }
    // The window with its aperture initial data, as its creation reads them.
    static void makeMainteForm()
    {
        MainteForm = new TMainteForm();
        // Cleared between construction and reading, so that the recorded dialogs start with those
        // of CreateApInitData; the tests that look at the texts depend on this order.
        testenv::dialogs().clear();
        MainteForm->CreateApInitData();
    }
    void TearDown() override
    {
        delete MainteForm;
        MainteForm = nullptr;
        ScreenManagerTest::TearDown();
    }
    static double tableCurrent(int apNo) { return MainteForm->GetApProbeCurrent(nullptr, kAcc30kV, apNo); }
};

} // namespace

TEST_F(ShippedApertures, EachApertureOfTheColumnGivesTheCurrentOfItsTableRow)
{
    // The login selects the table of the ion beam's voltage.
    MainteForm->SelectApTable(kAcc30kV);
    const TOpticsInitData& init = *MainteForm->ApInitData;
    // FromFile tells values read from the file from the built-in defaults, so the comparisons
    // below cannot pass on defaults alone.
    ASSERT_TRUE(init.FromFile());
    // Thirteen apertures are numbered 0 to 12, which is why rows 12 and 0 stand for the two ends
    // of the range further down.
    ASSERT_EQ(init.Count(), 13);
    for (int n = 0; n < init.Count(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_DOUBLE_EQ(tableCurrent(n), init.GetItem(n)->Probe);
        KyrCom->SelectAperture(n);
        // The aperture change takes time in the simulated column, and its current is compared only
        // after this wait.
        WaitWithMessages(5000);
        EXPECT_DOUBLE_EQ(SimInstrument::instance().ionProbeCurrentPa(), init.GetItem(n)->Probe);
        // Probe is in picoamperes and the meter in amperes: a row of 1000 gives 1e-9 A. The
        // tolerance of 1e-15 A is a thousandth of a picoampere.
        EXPECT_NEAR(KyrCom->GetProbeCurrent(), init.GetItem(n)->Probe * 1e-12, 1e-15) << "the column's meter";
    }
    // From a few picoamperes to tens of nanoamperes.
    EXPECT_LE(tableCurrent(12), 5.0);
    EXPECT_GE(tableCurrent(0), 10000.0);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty()) << testenv::dialogs().texts().join('|').toStdString();
}

TEST_F(ShippedApertures, TheViewConditionsUseDistinctAperturesRoughMillsAtAboutANanoampereViewImagesAtPicoamperes)
{
    MainteForm->SelectApTable(kAcc30kV);
    const TScanCtrl& fib = *sm().GetFibScanCtrl();
    std::set<int32_t> apertures;
    for (const char* name : { "View", "UFine", "Fine", "Mid", "Rough", "URough" }) {
        const TScanData* c = fib.GetConditionByName(QLatin1String(name));
        // The assertion leaves the test before a missing condition is dereferenced, and so covers
        // the unchecked lookups by name after the loop too.
        ASSERT_NE(c, nullptr) << name;
        apertures.insert(c->GetApTableNo());
    }
    // The set drops duplicates, so two conditions on one aperture would leave five entries.
    EXPECT_EQ(apertures.size(), 6u);
    const double rough = fib.GetConditionByName(QStringLiteral("Rough"))->GetProbeCurrent();
    const double view = fib.GetConditionByName(QStringLiteral("View"))->GetProbeCurrent();
    EXPECT_GE(rough, 1000.0);
    EXPECT_LE(rough, 2000.0);
    EXPECT_LE(view, 50.0);
    EXPECT_LT(fib.GetConditionByName(QStringLiteral("Mid"))->GetProbeCurrent(), rough);
    EXPECT_GT(fib.GetConditionByName(QStringLiteral("URough"))->GetProbeCurrent(), rough);
}

TEST_F(ShippedApertures, ATableThatHoldsRowsIsTheStaffsAndIsNotSeededAgain)
{
    MainteForm->SelectApTable(kAcc30kV);
    {
        Table t(QLatin1String(kKyrDataBaseAlias), QStringLiteral("ApOpticsCtrl"));
        t.Open();
        ASSERT_TRUE(t.Locate(QStringLiteral("AP-No"), 5));
        t.Delete();
        ASSERT_TRUE(t.Locate(QStringLiteral("AP-No"), 4));
        t.Edit();
        t.FieldByName(QStringLiteral("ProbeCurrent")).SetAsFloat(2222.0);
        t.Post();
    }
    // Going to another voltage and back runs the selection anew. Twelve of the thirteen rows
    // remain, so the table is not empty and must be left alone; seeding it again would bring back
    // row 5 and overwrite the 2222 in row 4.
    MainteForm->SelectApTable(0);
    MainteForm->SelectApTable(kAcc30kV);
    EXPECT_DOUBLE_EQ(tableCurrent(4), 2222.0);
    EXPECT_DOUBLE_EQ(tableCurrent(5), 1.0) << "the reader's fallback: the row stays deleted";
    // Another voltage's table is seeded when it is first selected.
    EXPECT_DOUBLE_EQ(MainteForm->GetApProbeCurrent(nullptr, 0, 5), MainteForm->ApInitData->GetItem(5)->Probe);
}

TEST_F(ShippedApertures, WithoutTheInitialDataFileNoTableIsSeededFromItsStandInDefaults)
{
    // SetUp's window has already read the file, so it is replaced by one created after the file is
    // gone.
    delete MainteForm;
    ASSERT_TRUE(QFile::remove(QDir(home).filePath(QStringLiteral("KYRApInitial.INI"))));
    makeMainteForm();
    EXPECT_TRUE(testenv::dialogs().texts().contains(QStringLiteral("Aperture Data File Open Error")));
    EXPECT_FALSE(MainteForm->ApInitData->FromFile());
    MainteForm->SelectApTable(kAcc30kV);
    ASSERT_TRUE(MainteForm->Table_ApData);
    // The table opens but holds no rows. Default rows written here would count as the staff's own
    // at the next selection and would then keep the real data out.
    EXPECT_EQ(MainteForm->Table_ApData->RecordCount(), 0);
}
