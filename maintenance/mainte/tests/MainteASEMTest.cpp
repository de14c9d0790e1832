/*
 * Checks the A-type column's beam conditions as the maintenance window shows them, and the
 * electron shower commands the window sends. The fixture makes the window first and the shower
 * facade after it, then clears the recorded calls, so a test sees only what it caused itself. One
 * test writes the ini files and lets a TZSEMData fill the window from them; the other switches the
 * shower on and off and compares the recorded calls in their order.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "columns/asem/ZSEMData.h"
#include "columns/shower/KyrHard.h"
#include "columns/shower/tests/ShowerCalls.h"
#include "foundation/controls/KyrBtn.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/manager/tests/ScreenManagerFixture.h"

// The maintenance window with the A-type column's record and the
// neutraliser's facade on the simulated instrument.
class MainteATypeColumn : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        QDir().mkpath(KyrDataBaseFolder());
        MainteForm = new TMainteForm();
        KyrHard = new TKyrHard();
        sim().clearCalls();
    }
    void TearDown() override
    {
        // The facade and the window go before the base fixture ends, in the reverse of the order
        // they were made in.
        delete KyrHard;
        delete MainteForm;
        MainteForm = nullptr;
        ScreenManagerTest::TearDown();
    }
    static QStringList showerCalls() { return showercalls::Recorded(); }
};

TEST_F(MainteATypeColumn, TheRecordShowsItsConditionsAndBaseOnTheWindowAndABadApertureAsTheDefaultRow)
{
    // SEM2 has a valid aperture 4, shown at index 3. SEM3 names aperture 9 where the box has six,
    // so its own 5000 is dropped too and the row shows index 0 and 10000. SEM1 has no section and
    // also shows 10000.
    testenv::writeFile(QStringLiteral("Data/SEMBeamCond.ini"),
        "[BEAM_CONDITION_SEM2]\r\nEHT=15000\r\nAperture_No=4\r\nCL_Mode=2\r\n"
        "[BEAM_CONDITION_SEM3]\r\nEHT=5000\r\nAperture_No=9\r\n");
    testenv::writeFile(QStringLiteral("Data/BaseAPData.ini"), "[SEM_ADJUST]\r\nSEM_BASE_APNo=3\r\nSEM_BASE_ACC=2000\r\n");
    // Constructing the record reads the files and fills the window, so the files have to be
    // written before it and the window has to exist.
    const TZSEMData z;
    const TMainteForm& m = *MainteForm;
    EXPECT_EQ(m.CbBox_AccSEM2A->Text(), QStringLiteral("15000"));
    EXPECT_EQ(m.CbBox_ApNoSEM2A->ItemIndex(), 3);
    EXPECT_TRUE(m.CkBox_HiCurrentSEM2A->Checked());
    EXPECT_EQ(m.CbBox_AccSEM3A->Text(), QStringLiteral("10000"));
    EXPECT_EQ(m.CbBox_ApNoSEM3A->ItemIndex(), 0);
    EXPECT_FALSE(m.CkBox_HiCurrentSEM3A->Checked());
    EXPECT_EQ(m.CbBox_AccSEM1A->Text(), QStringLiteral("10000"));
    EXPECT_EQ(m.CbBox_ASEM_BASEApNo->ItemIndex(), 2);
    EXPECT_EQ(m.CbBox_ASEM_BASEAcc->Text(), QStringLiteral("2000"));
    // The apertures with their diameters; 500 V to 900 V, then every kilovolt to 30 kV.
    const QStringList apertures { "1 ( 30  )", "2 (  7.5)", "3 ( 10  )", "4 ( 20  )", "5 ( 60  )", "6 (120  )" };
    for (const TComboBox* box : { m.CbBox_ApNoSEM1A, m.CbBox_ApNoSEM5A, m.CbBox_ASEM_BASEApNo })
        EXPECT_EQ(box->Items(), apertures) << box->objectName().toStdString();
    for (const TComboBox* box : { m.CbBox_AccSEM1A, m.CbBox_AccSEM5A, m.CbBox_ASEM_BASEAcc }) {
        // Five steps of 100 V and thirty of 1 kV make 35 entries, which puts 1000 at index 5.
        ASSERT_EQ(box->Items().size(), 35) << box->objectName().toStdString();
        EXPECT_EQ(box->Items().front(), QStringLiteral("500"));
        EXPECT_EQ(box->Items()[5], QStringLiteral("1000"));
        EXPECT_EQ(box->Items().back(), QStringLiteral("30000"));
    }
}

TEST_F(MainteATypeColumn, TheNeutraliserGoesThroughItsFacadeAndTheFilamentBoxDecidesTheOff)
{
    MainteForm->EShowerOn(120.0);
    EXPECT_EQ(showerCalls(), (QStringList { "SetMode(2)", "SetSetValue(7.5)" }));
    sim().clearCalls();
    // Unticked until here; with the box ticked the off sequence begins with SetParam3(0), ahead of
    // the mode and the zero set value.
    MainteForm->CheckBoxFialmentOnOff->setChecked(true);
    EXPECT_TRUE(KyrHard->FilamentOnOff());
    MainteForm->EShowerOff();
    EXPECT_EQ(showerCalls(), (QStringList { "SetParam3(0)", "SetMode(2)", "SetSetValue(0)" }));
}
