// The second half of the operator's day: a two-wafer inspection result read
// in the wafer map, the second wafer chosen and the stage sent to one of its
// defects; every application window brought forward from its strip while
// another stands in front; and the way out with the ion beam still on. A
// bare-wafer result of a hundred thousand defects read and its last defect
// visited from the grid.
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
#include "platform/vcl/StdCtrls.h"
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

namespace
{
constexpr int kBigWaferDefects = 100000;

// Defect i of the generated wafer: its die and its place in the die (µm),
// spread over the dies of a 200 mm wafer of 10 mm dies.
struct BigDefect {
    int xIndex, yIndex;
    int xRel, yRel;
};
BigDefect bigDefect(int i)
{
    return { 3 + i % 14, 3 + (i / 14) % 14, 500 + (i * 37) % 9000, 500 + (i * 91) % 9000 };
}

// A bare-wafer inspection result of kBigWaferDefects defects, one wafer,
// written into the test's root; gives its path.
QString writeBigWaferResult()
{
    QByteArray text = "FileVersion 1 1;\nResultTimestamp 12-18-26 08:58:00;\nLotID \"BARE\";\nSampleSize 1 200;\n"
                      "SampleOrientationMarkType NOTCH;\nOrientationMarkLocation DOWN;\n"
                      "DiePitch 1.0000000000e+04 1.0000000000e+04;\nDieOrigin 0.0 0.0;\nWaferID \"B01\";\nSlot 1;\n"
                      "SampleCenterLocation 1.0e+05 1.0e+05;\nInspectionTest 1;\n"
                      "DefectRecordSpec 13 DEFECTID XREL YREL XINDEX YINDEX XSIZE YSIZE DEFECTAREA DSIZE "
                      "CLASSNUMBER TEST CLUSTERNUMBER ROUGHBINNUMBER ;\nDefectList\n";
    text.reserve(kBigWaferDefects * 48);
    for (int i = 1; i <= kBigWaferDefects; ++i) {
        const BigDefect d = bigDefect(i);
        text += ' ' + QByteArray::number(i) + ' ' + QByteArray::number(d.xRel) + ".0 " + QByteArray::number(d.yRel)
            + ".0 " + QByteArray::number(d.xIndex) + ' ' + QByteArray::number(d.yIndex) + " 1.0 1.0 1.0 1.414 "
            + QByteArray::number(i % 3) + " 1 0 0";
        text += i == kBigWaferDefects ? " ;\n" : "\n";
    }
    text += "SummarySpec 2 TESTNO NDEFECT ;\nSummaryList\n 1 " + QByteArray::number(kBigWaferDefects)
        + ";\nEndOfFile;\n";
    return testenv::writeFile(QStringLiteral("Data/Inspection/BareWafer.krf"), text);
}
} // namespace

TEST_F(OperatorDay, ReadsAHundredThousandDefectWaferAndGoesToItsLastDefect)
{
    const QString file = writeBigWaferResult();
    ASSERT_FALSE(file.isEmpty());
    loggedInWithBothBeamsLive();
    click(Form_KyrMain, "SPB_Linkage");
    ASSERT_TRUE(FormLinkageApp && FormLinkageApp->isVisible());
    TFormLinkageApp& map = *FormLinkageApp;
    userinput::OnModal([&](QWidget* w) { return qobject_cast<QFileDialog*>(w) && typeFileName(w, file); });
    ASSERT_TRUE(userinput::Click(map.BtnReadData));
    userinput::ClearModal();
    ASSERT_EQ(map.DataSourceDefectData->rowCount(), kBigWaferDefects);
    EXPECT_EQ(map.TextDefectNumber->text(), QString::number(kBigWaferDefects));
    EXPECT_EQ(map.DefectMap->DefectData().Count(), kBigWaferDefects);

    // To the end of the grid by the keyboard, then a double click on the last row.
    QTableView& grid = *map.DBGridDefectData;
    ASSERT_TRUE(userinput::ClickAt(grid.viewport(), grid.visualRect(grid.model()->index(0, 0)).center()));
    userinput::Key(&grid, Qt::Key_End, Qt::ControlModifier);
    const QModelIndex last = grid.currentIndex();
    ASSERT_EQ(last.row(), kBigWaferDefects - 1);
    EXPECT_EQ(grid.model()->index(last.row(), 0).data().toInt(), kBigWaferDefects);
    ASSERT_TRUE(userinput::DoubleClickAt(grid.viewport(), grid.visualRect(last).center()));
    const std::array<double, 2> at = stageAtRest();
    shot(QStringLiteral("23-last-of-a-hundred-thousand"), { &map });
    const BigDefect d = bigDefect(kBigWaferDefects);
    EXPECT_NEAR(at[0], d.xIndex * 10.0 + d.xRel / 1000.0 - 100.0, 0.001);
    EXPECT_NEAR(at[1], d.yIndex * 10.0 + d.yRel / 1000.0 - 100.0, 0.001);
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
