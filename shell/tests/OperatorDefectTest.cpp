// The second half of the operator's day: a two-wafer inspection result read
// in the wafer map, the second wafer chosen and the stage sent to one of its
// defects; every application window brought forward from its strip while
// another stands in front; and the way out with the ion beam still on.
#include <array>
#include <cmath>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QListWidget>
#include <QTableView>

#include "linkage/FormSelectWafer.h"
#include "linkage/map/DefectMap.h"
#include "linkage/window/LinkageForm.h"
#include "maintenance/mainte/MainteApp.h"
#include "measure/MeasureMainForm.h"
#include "platform/base/Clock.h"
#include "platform/db/TableModel.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "platform/testing/RaiseOrder.h"
#include "platform/testing/TestEnv.h"
#include "platform/testing/UserInput.h"
#include "process_view/FactoryForm.h"
#include "screens/view/ImageMainForm.h"
#include "shell/startup/FormExitMessage.h"
#include "shell/tests/OperatorDayFixture.h"

namespace
{
// The inspection file with two wafers read on the wafer map, the second
// wafer chosen in the wafer chooser, the file dialog answered by typeName;
// gives how many wafers it offered.
int readSecondWafer(TFormLinkageApp& map, bool (*typeName)(QWidget*, const QString&))
{
    const QString file = QDir(testenv::root()).filePath(QStringLiteral("Data/Inspection/TwoWafers.krf"));
    int wafersOffered = 0;
    userinput::OnModal([&](QWidget* w) {
        if (qobject_cast<QFileDialog*>(w))
            return typeName(w, file);
        auto* chooser = qobject_cast<TFormSelectWafer*>(w);
        if (!chooser)
            return false;
        QListWidget& list = *chooser->ListBoxWafer;
        wafersOffered = list.count();
        if (list.count() < 2)
            return false;
        userinput::DoubleClickAt(list.viewport(), list.visualItemRect(list.item(1)).center());
        return true;
    });
    EXPECT_TRUE(userinput::Click(map.BtnReadData));
    userinput::ClearModal();
    return wafersOffered;
}

// A double click on the row of defect 1 in the wafer map's defect grid.
testing::AssertionResult doubleClickDefectOne(TFormLinkageApp& map)
{
    TableModel& model = *map.DataSourceDefectData;
    int row = -1;
    for (int r = 0; r < model.rowCount(); ++r)
        if (model.data(model.index(r, 0)).toInt() == 1)
            row = r;
    if (row < 0)
        return testing::AssertionFailure() << "no defect 1 in the grid";
    QTableView& grid = *map.DBGridDefectData;
    if (!userinput::DoubleClickAt(grid.viewport(), grid.visualRect(grid.model()->index(row, 0)).center()))
        return testing::AssertionFailure() << "the defect grid took no double click";
    return testing::AssertionSuccess();
}
} // namespace

TEST_F(OperatorDay, ReadsATwoWaferResultChoosesTheSecondWaferAndGoesToADefect)
{
    loggedInWithBothBeamsLive();
    click(Form_KyrMain, "SPB_Linkage");
    ASSERT_TRUE(FormLinkageApp && FormLinkageApp->isVisible());
    TFormLinkageApp& map = *FormLinkageApp;
    EXPECT_EQ(readSecondWafer(map, &typeFileName), 2);
    shot(QStringLiteral("20-second-wafer-read"), { &map });

    // The first defect of the second wafer lies at (-38.13, 28.62) mm: a
    // double click on its row sends the stage there.
    ASSERT_TRUE(doubleClickDefectOne(map));
    const std::array<double, 2> at = stageAtRest();
    shot(QStringLiteral("21-at-the-defect"), { &map });
    EXPECT_NEAR(at[0], -38.13, 0.001);
    EXPECT_NEAR(at[1], 28.62, 0.001);
}

TEST_F(OperatorDayOn1080, TheWaferReadComesBackAfterARestartWithItsDefectsInPlace)
{
    loggedInWithBothBeamsLive();
    click(Form_KyrMain, "SPB_Linkage");
    ASSERT_TRUE(FormLinkageApp && FormLinkageApp->isVisible());
    ASSERT_EQ(readSecondWafer(*FormLinkageApp, &typeFileName), 2);
    const double waferSize = FormLinkageApp->DefectMap->WaferSize();
    const double pitchX = FormLinkageApp->DefectMap->DiePitchX();

    // Exit and start again: the wafer map's first showing keeps the wafer read.
    restartProgram();
    loggedInWithBothBeamsLive();
    click(Form_KyrMain, "SPB_Linkage");
    ASSERT_TRUE(FormLinkageApp && FormLinkageApp->isVisible());
    TFormLinkageApp& map = *FormLinkageApp;
    EXPECT_DOUBLE_EQ(map.DefectMap->WaferSize(), waferSize);
    EXPECT_DOUBLE_EQ(map.DefectMap->DiePitchX(), pitchX);
    ASSERT_TRUE(doubleClickDefectOne(map));
    const std::array<double, 2> at = stageAtRest();
    shot(QStringLiteral("day-restart-at-the-defect"), { &map });
    EXPECT_NEAR(at[0], -38.13, 0.001);
    EXPECT_NEAR(at[1], 28.62, 0.001);
}

TEST_F(OperatorDay, EachApplicationButtonBringsItsWindowInFrontOfAnother)
{
    loggedInWithBothBeamsLive();
    // Maintenance first: the window that used to stay in front of the rest.
    click(Form_KyrMain, "SPB_Mainte");
    ASSERT_TRUE(MainteForm->isVisible());
    const struct {
        const char* button;
        QWidget* window;
    } apps[] = {
        { "SPB_Image", ViewForm },
        { "SPB_StartupSp", StartupForm },
        { "SPB_Linkage", FormLinkageApp },
        { "SPB_Factory", FactoryForm },
        { "SPB_Measure", MeasureForm },
        { "SPB_Mainte", MainteForm },
    };
    RaiseOrder order;
    for (const auto& app : apps) {
        click(Form_KyrMain, app.button);
        ASSERT_NE(app.window, nullptr) << app.button;
        EXPECT_TRUE(app.window->isVisible()) << app.button;
        EXPECT_EQ(order.top(), app.window) << app.button;
    }
    shot(QStringLiteral("22-maintenance-in-front-again"), { MainteForm });
}

TEST_F(OperatorDay, LoggedOutWithTheIonBeamOnExitSwitchesTheBeamOffAndEnds)
{
    loggedInWithBothBeamsLive();
    logout();
    ASSERT_FALSE(StartupForm->LoggedIn);
    ASSERT_TRUE(StartupForm->ActiveIonCtrlX1->BeamON());
    bool asked = false;
    userinput::OnModal([&](QWidget* w) {
        if (w != FormExitMessage)
            return false;
        asked = true;
        userinput::Click(userinput::Get(w, QStringLiteral("ButtonBeamOff")));
        return true;
    });
    click(StartupForm, "BtnExit");
    userinput::ClearModal();
    EXPECT_TRUE(asked);
    EXPECT_FALSE(StartupForm->ActiveIonCtrlX1->BeamON());
    EXPECT_FALSE(Form_KyrMain->isVisible());
}
