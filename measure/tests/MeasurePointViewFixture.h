#pragma once
// A measure view at a point of automatic processing whose result files lie
// in the test's folder, with a display control that belongs to the test.

#include <memory>

#include <gtest/gtest.h>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "measure/MeasureCorrectDlg.h"
#include "measure/MeasureMainForm.h"
#include "measure/tests/MeasureDialogsCleanup.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/testing/TestEnv.h"

namespace measurepointview
{

class StoredPointView : public TMeasureForm
{
public:
    QString base;
    bool fail = false;
    [[nodiscard]] QString ResultBaseName() const override
    {
        if (fail)
            throw Exception(QStringLiteral("the point's folder is gone"));
        return base;
    }
};

class Fixture : public ::testing::Test
{
protected:
    std::unique_ptr<StoredPointView> view;
    TAxScanForm scan;
    debugsettings::Values saved;

    void SetUp() override
    {
        saved = debugsettings::Live();
        grabber(0);
        KyrSysInfo = new TKyrSysInfo();
        KyrSysInfo->HomePath = testenv::root();
        view = std::make_unique<StoredPointView>();
        MeasureForm = view.get();
        view->base = testenv::root() + "/AutoProcData/R1/P_Q";
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        // The display control is the test's own, not the view's to free.
        scan.setParent(nullptr);
        measuredialogscleanup::FreeMeasureDialogs();
        view.reset();
        delete FormMeasCorrect;
        FormMeasCorrect = nullptr;
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
        debugsettings::SetLive(saved);
    }
    static void grabber(uint8_t genesis)
    {
        debugsettings::Values v = debugsettings::Live();
        v.genesis = genesis;
        debugsettings::SetLive(v);
    }
};

} // namespace measurepointview
