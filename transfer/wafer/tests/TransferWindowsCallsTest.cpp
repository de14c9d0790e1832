// What other areas ask of the sample loader and the multi-gas window through
// their small header: the loader's transfers and slot scan, the GIS mode.
#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/TransferWindows.h"
#include "transfer/gas/FormMGSCtrl.h"
#include "transfer/wafer/tests/WaferFixture.h"

namespace
{
// Creates the windows but connects no robot link, since these tests deal with buttons and window
// pointers rather than with transfers.
class TransferWindowsCalls : public WaferTest
{
protected:
    void SetUp() override
    {
        WaferTest::SetUp();
        createWindows();
    }
};
} // namespace

TEST_F(TransferWindowsCalls, ALoaderTransferPressesItsButtonAndRunsWhileTheButtonStaysDown)
{
    TFormSampleLoader& loader = *FormSampleLoader;
    const struct {
        bool load;
        TKyrBtn* button;
        TKyrBtn* other;
    } cases[] = { { true, loader.BtnLoad, loader.BtnUnload }, { false, loader.BtnUnload, loader.BtnLoad } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.load);
        int clicks = 0;
        bool downAtClick = false;
        // Replacing the handler keeps the loader's own code from running, so no transfer starts.
        // The lambda records the button state at the moment of the click.
        c.button->OnClick = [&](QObject*) {
            ++clicks;
            downAtClick = c.button->Down();
        };
        StartLoaderTransfer(c.load);
        EXPECT_EQ(clicks, 1);
        EXPECT_TRUE(downAtClick) << "the click finds its button down, as a press leaves it";
        EXPECT_TRUE(LoaderTransferRunning(c.load));
        EXPECT_FALSE(LoaderTransferRunning(!c.load));
        // Nothing but the button changes here, so the running state must come from the button
        // itself.
        c.button->setDown(false);
        EXPECT_FALSE(LoaderTransferRunning(c.load));
        // The handler refers to variables of this loop pass and must be removed before they go out
        // of scope.
        c.button->OnClick = nullptr;
    }
}

TEST_F(TransferWindowsCalls, TheSlotScanHandlerRunsWithoutPuttingItsButtonDown)
{
    int clicks = 0;
    FormSampleLoader->BtnSlotScan->OnClick = [&](QObject*) { ++clicks; };
    RunLoaderSlotScanHandler();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(FormSampleLoader->BtnSlotScan->Down());
}

TEST_F(TransferWindowsCalls, TheMultiGasWindowShowsTheGisModeAndNothingHappensWithoutTheWindows)
{
    // The pointer is still null, and the call has to return without touching it.
    ShowMgsGisCtrl(true); // no multi-gas window yet
    FormMGSCtrl = new TFormMGSCtrl();
    for (bool down : { true, false }) {
        ShowMgsGisCtrl(down);
        EXPECT_EQ(FormMGSCtrl->KyrBtn_SelectGIS->Down(), down);
    }
    delete FormMGSCtrl;
    FormMGSCtrl = nullptr;

    delete FormSampleLoader;
    // Deleting the form does not matter to the calls unless the pointer shows it, so it is set to
    // null. TearDown() deletes it again, which is harmless on null.
    FormSampleLoader = nullptr;
    StartLoaderTransfer(true);
    RunLoaderSlotScanHandler();
    EXPECT_FALSE(LoaderTransferRunning(true));
}
