// Going to a defect of a read result file through the linkage window, as an
// operator does it: Read picks the shipped two-wafer file, "Select Wafer"
// offers both wafers, and a double click on the list or a click on the map
// brings the stage to the defect (X, Y and the Z the height maps give).
#include <array>
#include <optional>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QListWidget>
#include <QTableView>

#include "foundation/controls/KyrBtn.h"
#include "linkage/FormSelectWafer.h"
#include "linkage/map/DefectMap.h"
#include "linkage/tests/LinkageStageFixture.h"
#include "linkage/window/LinkageForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Table.h"
#include "platform/db/TableModel.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/testing/TestEnv.h"
#include "platform/testing/UserInput.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/tests/ShippedData.h"

namespace linkagedefectvisit_test
{
// The shipped result file of two wafers (slots 1 and 2, three defects each,
// 10 mm dies, the wafer centre 100 mm from the die origin).
QString shippedTwoWafers()
{
    const QString source = QDir(shippeddata::Folder()).filePath(QStringLiteral("Data/Inspection/TwoWafers.krf"));
    QFile f(source);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return testenv::writeFile(QStringLiteral("in/TwoWafers.krf"), f.readAll());
}

class LinkageDefectVisit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        world.emplace();
        app().resize(1016, 997);
        app().show();
        file = shippedTwoWafers();
        ASSERT_FALSE(file.isEmpty()) << "no shipped two-wafer file";
        SimInstrument::instance().setAxisPosition(2, 7000.0);
    }
    void TearDown() override
    {
        testenv::dialogs().onModal = nullptr;
        world.reset();
    }
    static TFormLinkageApp& app() { return *FormLinkageApp; }
    static Table& defects() { return *FormLinkageApp->TableDefectData; }
    // Read as the operator does: the file picked in the open dialog, the
    // wafer double-clicked in "Select Wafer" (none: the chooser cancelled).
    QStringList read(int waferRow)
    {
        QStringList offered;
        testenv::dialogs().onModal = [this, waferRow, &offered](QWidget* dialog) -> int {
            if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
                files->selectFile(file);
                return mrOk;
            }
            auto* chooser = qobject_cast<TFormSelectWafer*>(dialog);
            if (!chooser)
                return mrCancel;
            QListWidget& list = *chooser->ListBoxWafer;
            for (int i = 0; i < list.count(); ++i)
                offered << list.item(i)->text();
            if (waferRow < 0)
                return mrCancel;
            chooser->show();
            const QPoint at = list.visualItemRect(list.item(waferRow)).center();
            userinput::DoubleClickAt(list.viewport(), at);
            chooser->hide();
            return chooser->ModalResult();
        };
        EXPECT_TRUE(userinput::Click(app().BtnReadData));
        testenv::dialogs().onModal = nullptr;
        return offered;
    }
    static QList<int> ids()
    {
        QList<int> out;
        for (const QVariantList& r : defects().ReadRecords({ QStringLiteral("ID") }))
            out << r[0].toInt();
        return out;
    }
    // Lets the stage travel, then its X, Y, Z in um.
    static std::array<double, 3> stageAfterTheMove()
    {
        WaitWithMessages(60000);
        SimInstrument& sim = SimInstrument::instance();
        return { sim.stageAxis(0).position, sim.stageAxis(1).position, sim.stageAxis(2).position };
    }
    int rowOf(int id) const
    {
        TableModel& model = *app().DataSourceDefectData;
        for (int row = 0; row < model.rowCount(); ++row)
            if (model.data(model.index(row, 0)).toInt() == id)
                return row;
        return -1;
    }
    void doubleClickRow(int id)
    {
        const int row = rowOf(id);
        ASSERT_GE(row, 0) << id;
        QTableView& grid = *app().DBGridDefectData;
        ASSERT_TRUE(userinput::DoubleClickAt(grid.viewport(), grid.visualRect(grid.model()->index(row, 0)).center()));
    }
    void clickOnMap(double x, double y)
    {
        int px = 0;
        int py = 0;
        ASSERT_TRUE(app().DefectMap->WaferData().WaferToPixel(x, y, px, py));
        ASSERT_TRUE(userinput::ClickAt(app().DefectMap, QPoint(px, py)));
    }
    std::optional<linkagestagefixture::LinkageStageWorld> world;
    QString file;
};
} // namespace linkagedefectvisit_test

using linkagedefectvisit_test::LinkageDefectVisit;

TEST_F(LinkageDefectVisit, ReadOffersBothWafersAndReadsTheOneDoubleClicked)
{
    const QStringList offered = read(1);
    ASSERT_EQ(offered.size(), 2);
    EXPECT_TRUE(offered[0].contains(QLatin1String("W01"))) << offered[0].toStdString();
    EXPECT_TRUE(offered[1].contains(QLatin1String("W02"))) << offered[1].toStdString();
    EXPECT_EQ(ids(), QList<int>({ 1, 2, 3 }));
    Table& wafer = *app().TableWaferData;
    wafer.First();
    EXPECT_EQ(wafer.FieldByName(QStringLiteral("WaferID")).AsString(), QStringLiteral("W02"));
    EXPECT_EQ(app().TextSlotID->Caption(), QStringLiteral("2"));
    ASSERT_TRUE(defects().Locate(QStringLiteral("ID"), 1));
    EXPECT_DOUBLE_EQ(defects().FieldByName(QStringLiteral("PosiX")).AsFloat(), 61.87);
    EXPECT_DOUBLE_EQ(defects().FieldByName(QStringLiteral("PosiY")).AsFloat(), 128.62);
    EXPECT_EQ(app().EditDefaultPath->Text(), file);
}

TEST_F(LinkageDefectVisit, CancellingTheWaferChoiceKeepsTheWaferReadBefore)
{
    (void)read(0);
    Table& wafer = *app().TableWaferData;
    wafer.First();
    ASSERT_EQ(wafer.FieldByName(QStringLiteral("WaferID")).AsString(), QStringLiteral("W01"));
    const QString first = file;
    file = testenv::writeFile(QStringLiteral("in/Other.krf"), testenv::readFile(first));
    EXPECT_EQ(read(-1).size(), 2);
    wafer.First();
    EXPECT_EQ(wafer.FieldByName(QStringLiteral("WaferID")).AsString(), QStringLiteral("W01"));
    EXPECT_EQ(ids(), QList<int>({ 1, 2, 3 }));
    EXPECT_EQ(app().EditDefaultPath->Text(), first);
    EXPECT_EQ(app().TextSlotID->Caption(), QStringLiteral("1"));
}

TEST_F(LinkageDefectVisit, AFileOfOneWaferIsReadWithoutAsking)
{
    QByteArray one = testenv::readFile(file);
    one.truncate(one.indexOf("WaferID \"W02\""));
    one += "EndOfFile;\r\n";
    file = testenv::writeFile(QStringLiteral("in/One.krf"), one);
    EXPECT_TRUE(read(1).isEmpty());
    EXPECT_EQ(ids(), QList<int>({ 1, 2, 3 }));
    EXPECT_EQ(app().TextSlotID->Caption(), QStringLiteral("1"));
}

// The stage ends at the defect: without a fit the wafer centre sits at the
// centre of the stage's travel (the middle of the simulated stage's limits,
// 0 here), the map's origin offsets (-100 mm) taking the file's wafer
// centre there; with a fit, where the link puts it.
TEST_F(LinkageDefectVisit, ADoubleClickOnTheListAndAClickOnTheMapBringTheStageToTheDefect)
{
    (void)read(1);
    const struct {
        const char* name;
        bool fitted;
        double x1, y1, x2, y2; // defects 1 and 2 on the stage, mm
    } cases[] = {
        { "no fit", false, -38.13, 28.62, 24.1, -6.7 },
        // Wafer (100, 100) mm at stage (2, -3) mm.
        { "fitted", true, -36.13, 25.62, 26.1, -9.7 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fitted) {
            app().StageLink.AddPoint(100.0, 100.0, 2.0, -3.0);
            app().StageLink.AddPoint(101.0, 100.0, 3.0, -3.0);
            app().StageLink.AddPoint(100.0, 101.0, 2.0, -2.0);
            ASSERT_TRUE(app().StageLink.HasFit());
        }
        doubleClickRow(1);
        auto at = stageAfterTheMove();
        EXPECT_NEAR(at[0], c.x1 * 1000.0, 1.0);
        EXPECT_NEAR(at[1], c.y1 * 1000.0, 1.0);
        EXPECT_NEAR(at[2], 7000.0, 1.0);
        EXPECT_EQ(app().DefectMap->SelectedID, 1);

        clickOnMap(124.1, 93.3);
        at = stageAfterTheMove();
        EXPECT_EQ(app().DefectMap->SelectedID, 2);
        EXPECT_NEAR(at[0], c.x2 * 1000.0, 1.0);
        EXPECT_NEAR(at[1], c.y2 * 1000.0, 1.0);
        EXPECT_NEAR(at[2], 7000.0, 1.0);
    }
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty()) << testenv::dialogs().texts().join('|').toStdString();
}
