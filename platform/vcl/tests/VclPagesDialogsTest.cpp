#include <gtest/gtest.h>

#include <stdexcept>

#include <QColorDialog>
#include <QFontDialog>
#include <QTabBar>

#include "platform/base/Dialogs.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/CommonDialogs.h"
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

    a->setTabVisible(false);
    EXPECT_FALSE(a->TabVisible());
    EXPECT_EQ(pc.PageCount(), 3);
    EXPECT_EQ(b->PageIndex(), 1);
    EXPECT_EQ(c->TabCaption(), "Text");
    pc.setActivePage(c);
    EXPECT_EQ(pc.ActivePage(), c);
    EXPECT_EQ(changes, 0);

    pc.tabBar()->setCurrentIndex(1); // as a click on the tab does
    EXPECT_EQ(pc.ActivePage(), b);
    EXPECT_EQ(changes, 1);

    for (TTabSheet* s : { a, b, c })
        s->setTabVisible(false);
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
    EXPECT_EQ(spin.Value(), 3);
    spin.setValue(0);
    EXPECT_EQ(spin.Value(), 1);
    EXPECT_GE(changes, 2);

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
        shown = d->currentColor();
        d->setCurrentColor(QColor(0, 0, 255));
        return int(mrOk);
    };
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(shown, QColor(255, 0, 0));
    EXPECT_EQ(dialog.Color, clBlue);
    EXPECT_EQ(testenv::dialogs().requests.back().windowName, "ColorDialog_Test");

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
