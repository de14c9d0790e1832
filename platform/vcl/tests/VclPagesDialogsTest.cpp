/*
 * Exercises the page control, the spin edit, the colour, font and file dialogs and the font record
 * through their public calls. A dialog's Execute does not wait for a person: the test puts a
 * function in testenv::dialogs().onModal, which receives the dialog's widget, acts on it as the
 * operator would and returns the button pressed. What that function does must therefore be set
 * before Execute runs, and the checks on the result follow it. The file dialog test also writes to
 * the user's Qt settings and puts them back.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QScopeGuard>
#include <QSettings>
#include <QFontDialog>
#include <QTabBar>
#include <QThread>
#include <QTreeView>

#include "platform/base/Dialogs.h"
#include "platform/testing/LayoutCheck.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/CommonDialogs.h"
#include "platform/vcl/FileDialogs.h"
#include "platform/vcl/Font.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/Spin.h"

TEST(VclPageControl, HiddenTabsStayInTheControlAndOnlyTheOperatorsChoiceRunsOnChange)
{
    TPageControl pc;
    auto* a = new TTabSheet(&pc, "Line");
    auto* b = new TTabSheet(&pc, "Ellipse");
    auto* c = new TTabSheet(&pc, "Text");
    int changes = 0;
    pc.OnChange = [&](QObject*) { ++changes; };

    // Hiding a tab does not renumber the others: the page count stays 3 and the second page keeps
    // index 1.
    a->setTabVisible(false);
    EXPECT_FALSE(a->TabVisible());
    EXPECT_EQ(pc.PageCount(), 3);
    EXPECT_EQ(b->PageIndex(), 1);
    EXPECT_EQ(c->TabCaption(), "Text");
    // A page chosen by the program becomes active without running OnChange, so the count is still
    // 0 here; only the tab bar's own change below raises it.
    pc.setActivePage(c);
    EXPECT_EQ(pc.ActivePage(), c);
    EXPECT_EQ(changes, 0);

    // Index 1 is the second page because the hidden first tab still holds index 0.
    pc.tabBar()->setCurrentIndex(1); // as a click on the tab does
    EXPECT_EQ(pc.ActivePage(), b);
    EXPECT_EQ(changes, 1);

    for (TTabSheet* s : { a, b, c })
        s->setTabVisible(false);
    // With no tab left to show there is no active page, so callers must be ready for null.
    EXPECT_EQ(pc.ActivePage(), nullptr);
}

TEST(VclSpinEdit, ValuesStayWithinDifferingLimitsAndEveryChangeRunsOnChange)
{
    TSpinEdit spin;
    int changes = 0;
    spin.OnChange = [&](QObject*) { ++changes; };
    spin.setMinValue(1);
    spin.setMaxValue(3);
    spin.setValue(7);
    // Out of range values are moved to the nearer limit: 7 becomes 3 and 0 becomes 1.
    EXPECT_EQ(spin.Value(), 3);
    spin.setValue(0);
    EXPECT_EQ(spin.Value(), 1);
    // The two clamped assignments give at least two changes. The count is a lower bound, so a
    // change caused by moving the limits does not fail the test.
    EXPECT_GE(changes, 2);

    // Minimum and maximum are now both 1, which switches the limits off, so -4 is kept as given
    // instead of becoming 1.
    spin.setMaxValue(1);
    spin.setValue(-4);
    EXPECT_EQ(spin.Value(), -4) << "equal limits do not limit";
}

TEST(VclCommonDialogs, AConfirmedColourDialogGivesTheChosenColourAndACancelKeepsTheOld)
{
    TColorDialog dialog;
    dialog.Color = clRed;
    dialog.Name = "ColorDialog_Test";
    QColor shown;
    testenv::dialogs().onModal = [&](QWidget* w) {
        auto* d = qobject_cast<QColorDialog*>(w);
        // Read before the new colour is set, to prove that the dialog opened with the colour the
        // caller had put in.
        shown = d->currentColor();
        d->setCurrentColor(QColor(0, 0, 255));
        return int(mrOk);
    };
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(shown, QColor(255, 0, 0));
    EXPECT_EQ(dialog.Color, clBlue);
    EXPECT_EQ(testenv::dialogs().requests.back().windowName, "ColorDialog_Test");

    // The dialog's colour is changed here too, so the check after it shows that a cancel discards
    // a choice already made.
    testenv::dialogs().onModal = [](QWidget* w) {
        qobject_cast<QColorDialog*>(w)->setCurrentColor(Qt::green);
        return int(mrCancel);
    };
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.Color, clBlue);
}

TEST(VclCommonDialogs, AConfirmedFontDialogGivesFaceHeightAndStylesAndKeepsTheColour)
{
    TFontDialog dialog;
    dialog.Font.Color = clRed;
    testenv::dialogs().onModal = [](QWidget* w) {
        QFont f(QStringLiteral("Noto Sans"));
        // A pixel size of 24 comes back as a Height of -24: the sign marks a character height in
        // pixels. QFont holds no colour, so the red set before must survive the copying back.
        f.setPixelSize(24);
        f.setItalic(true);
        qobject_cast<QFontDialog*>(w)->setCurrentFont(f);
        return int(mrOk);
    };
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.Font.Height, -24);
    EXPECT_TRUE(dialog.Font.Style.Italic);
    EXPECT_EQ(dialog.Font.Color, clRed);
}

TEST(VclFont, HeightsAndPointSizesConvertAtNinetySixDotsPerInch)
{
    TFont f;
    EXPECT_EQ(f.Size(), 8);
    // Points become pixels by 96/72: 12 points are 16 pixels, stored as Height -16, and 9 points
    // are 12 pixels, stored as -12.
    f.setSize(12);
    EXPECT_EQ(f.Height, -16);
    f.Style.Bold = true;
    const QFont q = f.ToQFont();
    EXPECT_EQ(q.pixelSize(), 16);
    EXPECT_TRUE(q.bold());
    QFont points(QStringLiteral("Arial"));
    points.setPointSize(9);
    EXPECT_EQ(TFont::FromQFont(points).Height, -12);
}

// The open dialog lists a folder's files with their sizes, types and dates,
// beside the places: at the windows' font every text shows whole.
TEST(VclFileDialogs, TheFileListsDatesTypesAndThePlacesShowWhole)
{
    const QString folder = QDir(testenv::root()).filePath(QStringLiteral("Pictures"));
    // One subfolder and the two files written below make the three rows the test waits for.
    ASSERT_TRUE(QDir().mkpath(QDir(folder).filePath(QStringLiteral("Older pictures"))));
    for (const char* name : { "Wafer 7 after milling.bmp", "notes.txt" }) {
        QFile f(QDir(folder).filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    // The program's fonts, as its first window sets them.
    UseFormFontSizes();
    // Qt's dialog takes its columns and its places' width from what the last
    // one left in the user's settings: here narrower than their texts, as a
    // dialog of another font leaves them.
    QSettings kept(QSettings::UserScope, QStringLiteral("QtProject"));
    // The group stays open for the rest of the test, because the restoring guard writes its two
    // keys through this same object.
    kept.beginGroup(QStringLiteral("FileDialog"));
    const QVariant header = kept.value(QStringLiteral("treeViewHeader"));
    const QVariant sidebar = kept.value(QStringLiteral("sidebarWidth"));
    {
        // A throwaway dialog supplies a header state in Qt's own format, with its four columns
        // squeezed to 40 pixels.
        QFileDialog narrow;
        narrow.setOption(QFileDialog::DontUseNativeDialog);
        auto* columns = narrow.findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(columns, nullptr);
        for (int c = 0; c < 4; ++c)
            columns->setColumnWidth(c, 40);
        kept.setValue(QStringLiteral("treeViewHeader"), columns->header()->saveState());
        kept.setValue(QStringLiteral("sidebarWidth"), 40);
        kept.sync();
    }
    // Runs on every way out from here, a failed assertion included, so the user's own column and
    // sidebar widths return. Declared after the settings object, it runs before that object is
    // destroyed.
    const auto restore = qScopeGuard([&] {
        kept.setValue(QStringLiteral("treeViewHeader"), header);
        kept.setValue(QStringLiteral("sidebarWidth"), sidebar);
    });
    TOpenDialog dialog;
    dialog.Name = QStringLiteral("OpenDialogTest");
    dialog.Filter = QStringLiteral("Bitmap(*.bmp)|*.bmp|All(*.*)|*.*");
    // The filter index counts from 1, so 2 picks the "All" filter; with the bitmap filter
    // notes.txt would not count as a third row.
    dialog.FilterIndex = 2;
    dialog.InitialDir = folder;
    std::vector<LayoutFinding> findings;
    int rows = 0;
    testenv::dialogs().onModal = [&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        d->show();
        auto* list = d->findChild<QTreeView*>(QStringLiteral("treeView"));
        // The folder is read on a thread of Qt's; a bound far above what it takes.
        QElapsedTimer waited;
        waited.start();
        // Rows arrive through the event loop, so events are processed while waiting. The loop ends
        // at three rows or after 30 seconds, and the row check after Execute then tells which it
        // was.
        while (list && list->model()->rowCount(list->rootIndex()) < 3 && waited.elapsed() < 30000) {
            QApplication::processEvents();
            QThread::msleep(10);
        }
        // Further rounds of events let the view lay itself out with the new rows before its texts
        // are measured.
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
        rows = list ? list->model()->rowCount(list->rootIndex()) : 0;
        // Only cut texts matter here; findings of other kinds are dropped.
        for (const LayoutFinding& f : CheckWindowLayout(d))
            if (f.kind == QLatin1String("text"))
                findings.push_back(f);
        d->hide();
        // Answering with a cancel makes Execute return false, which is all the test needs, as the
        // findings were gathered while the dialog was shown.
        return int(mrCancel);
    };
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(rows, 3);
    for (const LayoutFinding& f : findings)
        ADD_FAILURE() << qPrintable(f.key()) << ": " << qPrintable(f.detail);
}
