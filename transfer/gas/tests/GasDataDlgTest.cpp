/*
 * Checks what the gas data dialog offers and allows: its port and line lists under different
 * installed options, its locked fields under different user levels, and its key handling and edit
 * ranges. Each test creates the form through the global KYRGasDataDlg pointer after setting up
 * what the form should react to. Forms are freed before the base fixture is torn down.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include "foundation/controls/NumEdit.h"
#include "platform/vcl/StdCtrls.h"
#include "transfer/gas/KYRGasDataDlg.h"
#include "transfer/tests/TransferFixture.h"

namespace
{

class GasDataDlgTest : public TransferTest
{
protected:
    void TearDown() override
    {
        FreeForms();
        TransferTest::TearDown();
    }
    static QList<QWidget*> guarded()
    {
        TKYRGasDataDlg* d = KYRGasDataDlg;
        return { d->Edit_Name, d->CbBox_GunPort, d->CbBox_MGSLine, d->NumEdit_LifeTime, d->CheckBox_SEMEnable,
            d->CheckBox_WithEV1, d->CheckBox_WithEV2 };
    }
};

TEST_F(GasDataDlgTest, ThePortAndLineListsFollowTheInstalledOptions)
{
    const struct {
        std::vector<const char*> options;
        QStringList ports;
        QString lastLine;
        bool evac;
    } cases[] = {
        { {}, { "Manual", "1", "2" }, "Reservoir", false },
        { { "MGS" }, { "Manual", "1", "2", "M.G.S." }, "W Gas", false },
        { { "MGS2", "MGS3" }, { "Manual", "1", "2", "MGS V1", "MGS V2", "MGS V3", "MGS V4" }, "Reservoir", true },
    };
    for (const auto& c : cases) {
        // Options carry over between cases, so the three are switched off first; without this the
        // MGS of the second case would still be on in the third.
        for (const char* o : { "MGS", "MGS2", "MGS3" })
            TOption(home()).SetOption(QLatin1String(o), false);
        for (const char* o : c.options)
            setOption(o);
        CreateForm(KYRGasDataDlg);
        EXPECT_EQ(KYRGasDataDlg->CbBox_GunPort->Items(), c.ports);
        const QStringList lines = KYRGasDataDlg->CbBox_MGSLine->Items();
        ASSERT_EQ(lines.size(), 7);
        EXPECT_EQ(lines.first(), QStringLiteral("Not MGS"));
        EXPECT_EQ(lines[3], QStringLiteral("Line C"));
        EXPECT_EQ(lines.last(), c.lastLine);
        EXPECT_EQ(KYRGasDataDlg->CheckBox_WithEV1->Enabled(), c.evac);
        // The seven lines are numbered 0 to 6, so 9 names none of them and falls back to the first
        // name.
        EXPECT_EQ(TKYRGasDataDlg::LineName(9), QStringLiteral("Not MGS"));
        KYRGasDataDlg->Free();
    }
    // Freeing the form also clears the global pointer.
    EXPECT_EQ(KYRGasDataDlg, nullptr);
}

TEST_F(GasDataDlgTest, OnlyAServiceUserMayChangeNamePortLineLifeAndTheThreeBoxes)
{
    CreateForm(KYRGasDataDlg);
    // The levels go up and down on one form, so a field locked at level 2 must open again at 4 and
    // lock again at 1.
    for (const uint8_t level : { 3, 2, 4, 1, 0, 3, 1 }) {
        KyrSysInfo->UserLevel = level;
        KYRGasDataDlg->Show();
        for (QWidget* w : guarded())
            EXPECT_EQ(w->isEnabled(), level >= 3) << qPrintable(w->objectName()) << " level " << int(level);
        // These two fields stay usable even at level 0.
        EXPECT_TRUE(KYRGasDataDlg->CbBox_InputType->isEnabled());
        EXPECT_TRUE(KYRGasDataDlg->NumEdit_DeltaX->isEnabled());
        KYRGasDataDlg->Hide();
    }
}

TEST_F(GasDataDlgTest, EnterMovesTheFocusOnAndTheEditsKeepTheirRanges)
{
    CreateForm(KYRGasDataDlg);
    KyrSysInfo->UserLevel = 3;
    KYRGasDataDlg->Show();
    EXPECT_TRUE(KYRGasDataDlg->FormKeyPress(KYRGasDataDlg->Edit_Name, Qt::Key_Return));
    EXPECT_FALSE(KYRGasDataDlg->FormKeyPress(KYRGasDataDlg->Edit_Name, Qt::Key_A));
    EXPECT_EQ(KYRGasDataDlg->NumEdit_LifeTime->MaxValue(), 10000.0);
    EXPECT_EQ(KYRGasDataDlg->NumEdit_DeltaY->MinValue(), -10.0);
    EXPECT_EQ(KYRGasDataDlg->NumEdit_DeltaY->NumFormat(), QStringLiteral("%7.3f"));
    EXPECT_EQ(KYRGasDataDlg->windowTitle(), QStringLiteral("Gas Injector Data"));
}

} // namespace
