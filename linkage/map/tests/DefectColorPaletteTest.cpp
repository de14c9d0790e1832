/*
 * Drives the defect map's colour palette dialog, first through its own methods and then as an
 * operator would. The early tests check how sizes and classes are binned, how the size bins are
 * coloured, how the histogram window scrolls and how a bad bound is refused, all without a map.
 * The last two go through TDefectMap::EditPalette, where a modal handler edits the dialog's rows
 * and its answer decides whether the map takes them over. The handler is held by the shared test
 * environment, so both tests remove it after use.
 */
#include <gtest/gtest.h>

#include <QChart>
#include <QChartView>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QToolButton>

#include <utility>

#include "linkage/window/LinkageForm.h"
#include "linkage/map/DefectColorPaletteForm.h"
#include "linkage/map/DefectMap.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Table.h"
#include "platform/db/TableModel.h"
#include "platform/testing/TestEnv.h"
#include "platform/testing/UserInput.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

// The expected bins follow from rounding size / w to the nearest whole number, not from cutting it
// off: 0.7 / 1.5625 is 0.448 and gives bin 0, while 0.8 / 1.5625 is 0.512 and gives bin 1.
TEST(DefectColorPalette, SizesAndClassesFallIntoTheirBins)
{
    const double w = 100.0 / TFormColorPalette::kSizeBins; // 1.5625
    const struct {
        double size;
        // 99.21875 is exactly 63.5 bins, which rounds to 64, one past the last bin, and so gives
        // -1; 99.2 is 63.488 bins and still falls into bin 63. Sizes outside the window are
        // dropped, not gathered in the end bins.
        int bin;
    } sizes[] = { { 0.7, 0 }, { 0.8, 1 }, { 99.21875, -1 }, { 99.2, 63 }, { -0.8, -1 } };
    for (const auto& s : sizes)
        EXPECT_EQ(TFormColorPalette::SizeBin(s.size, 0.0, w), s.bin) << s.size;
    // Classes behave differently from sizes: a number outside 0 to 255 is counted in the nearest
    // end bin.
    EXPECT_EQ(TFormColorPalette::ClassBin(300), 255);
    EXPECT_EQ(TFormColorPalette::ClassBin(-2), 0);
    EXPECT_EQ(TFormColorPalette::ClassBin(17), 17);
}

TEST(DefectColorPalette, HistogramsCountTheTableAndTakeTheRowColours)
{
    Table t(QDir(testenv::root()).filePath(QStringLiteral("DefectData.db")));
    // The columns must be defined before the table is created, and the table opened before records
    // are appended.
    TFormLinkageApp::DefineDefectTable(t);
    t.CreateTable();
    t.Open();
    const struct {
        // The larger of sx and sy is the size that counts. The four rows give 0.7, 0.8, 99.21875
        // and 50.0, thus bins 0 and 1, no bin, and bin 32, since 50 / 1.5625 is 32.
        double sx;
        double sy;
        const char* cls;
    } rows[] = { { 0.7, 0.1, "    1" }, { 0.2, 0.8, "  300" }, { 99.21875, 1.0, "   -2" }, { 50.0, 3.0, "    1" } };
    int id = 1;
    for (const auto& r : rows)
        t.AppendRecord({ id++, 0.0, 0.0, 0.0, r.sx, r.sy, QString::fromLatin1(r.cls) });
    TFormColorPalette dialog;
    // The bounds and colours are entered before SetData, so that its result can be checked against
    // them.
    dialog.EditSizeA[0]->setText(QStringLiteral("0"));
    dialog.EditSizeB[0]->setText(QStringLiteral("2"));
    dialog.setPanelColor(dialog.PaletteSize[0], Qt::red);
    dialog.EditSizeA[1]->setText(QStringLiteral("1.5"));
    dialog.EditSizeB[1]->setText(QStringLiteral("60"));
    dialog.setPanelColor(dialog.PaletteSize[1], Qt::green);
    dialog.SetData(&t);
    EXPECT_EQ(dialog.SizeData.Bins[0], 1.0);
    EXPECT_EQ(dialog.SizeData.Bins[1], 1.0);
    EXPECT_EQ(dialog.SizeData.Bins[32], 1.0);
    // Two rows carry class 1; 300 and -2 end up in bins 255 and 0.
    EXPECT_EQ(dialog.ClassData.Bins[1], 2.0);
    EXPECT_EQ(dialog.ClassData.Bins[255], 1.0);
    EXPECT_EQ(dialog.ClassData.Bins[0], 1.0);
    ASSERT_EQ(dialog.SizeColors.size(), 64u);
    EXPECT_EQ(dialog.SizeColors[0], QColor(Qt::red));
    // Bin 1 stands at 1.5625, inside both 0 to 2 and 1.5 to 60.
    EXPECT_EQ(dialog.SizeColors[1], QColor(Qt::green)) << "a later row wins where rows overlap";
    // Bin 40 stands at 62.5, above both ranges, and keeps the neutral grey.
    EXPECT_EQ(dialog.SizeColors[40], QColor(Qt::gray));
}

TEST(DefectColorPalette, TheScrollArrowsMoveTheWindowByHalfItsWidthWithinItsBounds)
{
    TFormColorPalette dialog;
    // At a bound the window is shifted, not shortened. From 900 to 980 the half width is 40, which
    // would reach 1020, so the window stops at 920 to 1000 and keeps its width of 80.
    const struct {
        const char* lo;
        const char* hi;
        bool up;
        const char* newLo;
        const char* newHi;
    } cases[] = { { "0", "100", false, "0", "100" }, { "0", "100", true, "50", "150" },
        { "900", "980", true, "920", "1000" }, { "30", "90", false, "0", "60" } };
    for (const auto& c : cases) {
        dialog.EditSizeMin->setText(QString::fromLatin1(c.lo));
        dialog.EditSizeMax->setText(QString::fromLatin1(c.hi));
        dialog.ScrollWindow(c.up);
        EXPECT_EQ(dialog.EditSizeMin->Text(), QString::fromLatin1(c.newLo)) << c.lo << (c.up ? " up" : " down");
        EXPECT_EQ(dialog.EditSizeMax->Text(), QString::fromLatin1(c.newHi));
    }
}

TEST(DefectColorPalette, LettersInABoundAreRefusedAndTheFormerTextComesBack)
{
    TFormColorPalette dialog;
    dialog.EditSizeA[2]->setText(QStringLiteral("1.5"));
    // An accepted bound is rewritten with three decimals in eight places, and that text is what a
    // later refusal restores.
    dialog.SizeBoundDone(dialog.EditSizeA[2]);
    EXPECT_EQ(dialog.EditSizeA[2]->Text(), QStringLiteral("   1.500"));
    dialog.EditSizeA[2]->setText(QStringLiteral("abc"));
    // Earlier requests are cleared so that the count of one below belongs to this refusal alone.
    testenv::dialogs().clear();
    dialog.SizeBoundDone(dialog.EditSizeA[2]);
    EXPECT_EQ(dialog.EditSizeA[2]->Text(), QStringLiteral("   1.500"));
    ASSERT_EQ(testenv::dialogs().requests.size(), 1u);
    EXPECT_EQ(testenv::dialogs().requests[0].text, QStringLiteral("Incorrect Data !  Please Retry."));
}

TEST(DefectColorPalette, OkWritesTheRowsBackTurnedRoundCancelChangesNothing)
{
    TDefectMap map;
    // The handler stands in for the user while EditPalette has the dialog open. It enters both
    // rows with the larger bound first, to show that the map stores them in ascending order.
    testenv::dialogs().onModal = [](QWidget* w) {
        auto* d = qobject_cast<TFormColorPalette*>(w);
        d->EditSizeA[0]->setText(QStringLiteral("7.5"));
        d->EditSizeB[0]->setText(QStringLiteral("2.25"));
        d->EditClassA[4]->setText(QStringLiteral("40"));
        d->EditClassB[4]->setText(QStringLiteral("12"));
        d->setPanelColor(d->PaletteClass[4], QColor(1, 2, 3));
        return static_cast<int>(mrCancel);
    };
    EXPECT_EQ(map.EditPalette(), mrCancel);
    // After Cancel the map still holds its initial values, although the dialog's rows were edited.
    EXPECT_EQ(map.PaintSizeRangeA1, 0.0);
    EXPECT_EQ(map.PaintClassRangeB5, 10);
    // The handler is copied because the next assignment replaces it; the new one captures the copy
    // by value, repeats the same edits and only changes the answer to OK.
    auto cancel = testenv::dialogs().onModal;
    testenv::dialogs().onModal = [cancel](QWidget* w) {
        (void)cancel(w);
        return static_cast<int>(mrOk);
    };
    EXPECT_EQ(map.EditPalette(), mrOk);
    EXPECT_EQ(map.PaintSizeRangeA1, 2.25);
    EXPECT_EQ(map.PaintSizeRangeB1, 7.5);
    // Index 4 in the dialog is row 5 in the map's names.
    EXPECT_EQ(map.PaintClassRangeA5, 12);
    EXPECT_EQ(map.PaintClassRangeB5, 40);
    EXPECT_EQ(map.PaintClassColor5, QColorToColor(QColor(1, 2, 3)));
    // Without this reset the handler would stay in place for later tests.
    testenv::dialogs().onModal = nullptr;
}

// The operator works the open palette with mouse and keys: a colour panel
// opens the colour dialog, letters in a bound are refused and the map's
// text comes back, the scroll arrows and the window's up-downs and edits
// move the histogram's window, a click on the chart fills the bound that
// has the focus, and OK hands the rows to the map.
TEST(DefectColorPalette, TheOperatorEditsColoursBoundsAndTheWindowWithMouseAndKeys)
{
    TDefectMap map;
    map.PaintSizeRangeA2 = 4.0;
    map.PaintSizeRangeB2 = 9.0;
    const QColor chosen(10, 20, 30);
    testenv::dialogs().clear();
    // One handler serves both dialogs: clicking a colour panel opens the colour dialog while the
    // palette's own call is still running, so the handler is entered a second time and must tell
    // them apart by type.
    userinput::OnModal([&](QWidget* w) {
        if (auto* colour = qobject_cast<QColorDialog*>(w)) {
            colour->setCurrentColor(chosen);
            auto* buttons = colour->findChild<QDialogButtonBox*>();
            return buttons && userinput::Click(buttons->button(QDialogButtonBox::Ok));
        }
        auto* d = qobject_cast<TFormColorPalette*>(w);
        if (!d)
            return false;
        EXPECT_TRUE(userinput::Click(d->PaletteSize[2]));
        EXPECT_EQ(TFormColorPalette::panelColor(d->PaletteSize[2]), chosen);

        EXPECT_TRUE(userinput::Retype(d->EditSizeA[1], QStringLiteral("abc"), true));
        EXPECT_EQ(d->EditSizeA[1]->Text(), QStringLiteral("   4.000")) << "the map's text comes back";
        EXPECT_TRUE(testenv::dialogs().texts().contains(QStringLiteral("Incorrect Data !  Please Retry.")));
        EXPECT_TRUE(userinput::Retype(d->EditSizeB[0], QStringLiteral("12.5"), true));
        EXPECT_EQ(d->EditSizeB[0]->Text(), QStringLiteral("  12.500"));
        EXPECT_TRUE(userinput::ClickTab(d->PageControl, QStringLiteral("Class Palette")));
        EXPECT_TRUE(userinput::Retype(d->EditClassB[1], QStringLiteral("77"), true));
        EXPECT_EQ(d->EditClassB[1]->Text(), QStringLiteral("      77"));
        EXPECT_TRUE(userinput::ClickTab(d->PageControl, QStringLiteral("Size Palette")));

        const auto arrow = [](TUpDown* u, const char* name) {
            return userinput::Click(u->findChild<QToolButton*>(QString::fromLatin1(name)));
        };
        const auto window = [d] { return std::pair { d->EditSizeMin->Text(), d->EditSizeMax->Text() }; };
        // Half of the width 100 is 50, so one press gives 50 to 150. The up-down's own position
        // returns to 0, as it only reports a direction.
        EXPECT_TRUE(arrow(d->UpDownScroll, "UpButton"));
        EXPECT_EQ(window(), std::pair(QStringLiteral("50"), QStringLiteral("150")));
        EXPECT_EQ(d->UpDownScroll->Position(), 0);
        // The first press goes back to 0 to 100; the second meets the lower bound and changes
        // nothing.
        EXPECT_TRUE(arrow(d->UpDownScroll, "DownButton"));
        EXPECT_TRUE(arrow(d->UpDownScroll, "DownButton"));
        EXPECT_EQ(window(), std::pair(QStringLiteral("0"), QStringLiteral("100")));
        EXPECT_TRUE(arrow(d->UpDownSizeMax, "DownButton"));
        EXPECT_EQ(window(), std::pair(QStringLiteral("0"), QStringLiteral("99")));
        EXPECT_TRUE(userinput::Retype(d->EditSizeMin, QStringLiteral("200"), true));
        EXPECT_EQ(window(), std::pair(QStringLiteral("  99"), QStringLiteral("99"))) << "the minimum takes the maximum";
        EXPECT_EQ(d->UpDownSizeMin->Position(), 99);
        // The minimum goes back to 0 so that the window is 0 to 99 and its middle is 49.5.
        EXPECT_TRUE(userinput::Retype(d->EditSizeMin, QStringLiteral("0"), true));

        // A click in the middle of the plot area of the window 0 .. 99.
        EXPECT_TRUE(userinput::Click(d->EditSizeA[4]));
        QChart* chart = d->ChartSize->chart();
        // The plot area is in the chart's coordinates, so the point passes through the scene to
        // the view before it can be clicked.
        const QPoint middle = d->ChartSize->mapFromScene(chart->mapToScene(chart->plotArea().center()));
        EXPECT_TRUE(userinput::ClickAt(d->ChartSize->viewport(), middle));
        // The click lands on a whole pixel, hence the tolerance of 1.0.
        EXPECT_NEAR(d->EditSizeA[4]->Text().toDouble(), 49.5, 1.0) << d->EditSizeA[4]->Text().toStdString();
        EXPECT_EQ(d->EditSizeA[4]->Text().size(), 8);
        return userinput::Click(d->OKBtn);
    });
    EXPECT_EQ(map.EditPalette(), mrOk);
    userinput::ClearModal();
    EXPECT_EQ(map.PaintSizeColor3, QColorToColor(chosen));
    // The refused letters left no trace in the map's lower bound.
    EXPECT_EQ(map.PaintSizeRangeA2, 4.0);
    EXPECT_EQ(map.PaintSizeRangeB1, 12.5);
    EXPECT_EQ(map.PaintClassRangeB2, 77);
    EXPECT_NEAR(map.PaintSizeRangeB5, 49.5, 1.0) << "above the row's other bound, it became the upper one";
}
