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

TEST_F(OperatorDay, ReadsATwoWaferResultChoosesTheSecondWaferAndGoesToADefect)
{
    loggedInWithBothBeamsLive();
    click(Form_KyrMain, "SPB_Linkage");
    ASSERT_TRUE(FormLinkageApp && FormLinkageApp->isVisible());
    TFormLinkageApp& map = *FormLinkageApp;
    const QString file = QDir(testenv::root()).filePath(QStringLiteral("Data/Inspection/TwoWafers.krf"));
    int wafersOffered = 0;
    userinput::OnModal([&](QWidget* w) {
        if (qobject_cast<QFileDialog*>(w))
            return typeFileName(w, file);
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
    ASSERT_TRUE(userinput::Click(map.BtnReadData));
    userinput::ClearModal();
    EXPECT_EQ(wafersOffered, 2);
    shot(QStringLiteral("20-second-wafer-read"), { &map });

    // The first defect of the second wafer lies at (-38.13, 28.62) mm: a
    // double click on its row sends the stage there.
    TableModel& model = *map.DataSourceDefectData;
    int row = -1;
    for (int r = 0; r < model.rowCount(); ++r)
        if (model.data(model.index(r, 0)).toInt() == 1)
            row = r;
    ASSERT_GE(row, 0);
    QTableView& grid = *map.DBGridDefectData;
    ASSERT_TRUE(userinput::DoubleClickAt(grid.viewport(), grid.visualRect(grid.model()->index(row, 0)).center()));
    const std::array<double, 2> at = stageAtRest();
    shot(QStringLiteral("21-at-the-defect"), { &map });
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
