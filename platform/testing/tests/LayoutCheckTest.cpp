/*
 * Checks CheckWindowLayout against small windows whose controls are placed at known pixels. Each
 * test fills a TForm, shows it and processes events so that visibility and layout are settled,
 * then looks for findings by key. A key joins the object names from the window down and ends with
 * the kind of finding, so the names given to the controls are part of what is expected. Some tests
 * also fix the number of findings, which catches reports they do not name.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include <QApplication>
#include <QTabWidget>

#include "platform/testing/LayoutCheck.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace
{
// Compares the whole key, including the order of the two names in an overlap. A misspelt key would
// make an EXPECT_FALSE pass without testing anything.
bool Has(const std::vector<LayoutFinding>& findings, const QString& key)
{
    return std::any_of(findings.begin(), findings.end(), [&](const LayoutFinding& f) { return f.key() == key; });
}

// Places a label in its parent's coordinates; the parent owns it. Auto-size goes off before the
// geometry is set, so that the label keeps the given rectangle instead of growing to fit its
// caption.
TLabel* FixedLabel(QWidget* parent, const char* name, const char* caption, const QRect& place)
{
    auto* l = new TLabel(QString::fromLatin1(caption), parent);
    l->setObjectName(QLatin1String(name));
    l->setAutoSize(false);
    l->setGeometry(place);
    return l;
}
} // namespace

TEST(LayoutCheck, ReportsACutTextOverlappingSiblingsAControlOutsideAndALargeWindow)
{
    TForm w;
    w.setObjectName(QStringLiteral("W"));
    w.resize(2000, 300);
    FixedLabel(&w, "Cut", "Selected Condition Name", QRect(10, 10, 40, 20));
    // A covers x 10 to 69 and y 50 to 69, B covers x 40 to 99 and y 55 to 74: they share an area
    // of 30 by 15 pixels.
    FixedLabel(&w, "A", "File", QRect(10, 50, 60, 20));
    FixedLabel(&w, "B", "SEM1", QRect(40, 55, 60, 20));
    // Spans x 1980 to 2039 and y 290 to 309 in a window of 2000 by 300, so it sticks out on the
    // right and at the bottom.
    FixedLabel(&w, "Out", "Date", QRect(1980, 290, 60, 20));
    auto* group = new TGroupBox(&w);
    group->setObjectName(QStringLiteral("Group"));
    group->setGeometry(300, 10, 200, 100);
    // A child of the window, not of the group, though it lies wholly inside the group's rectangle.
    // Sharing that area must not count as an overlap.
    FixedLabel(&w, "Held", "In", QRect(310, 30, 40, 20));
    w.show();
    QApplication::processEvents();
    const auto findings = CheckWindowLayout(&w);
    EXPECT_TRUE(Has(findings, QStringLiteral("W/Cut text")));
    EXPECT_TRUE(Has(findings, QStringLiteral("W/A & B overlap")));
    EXPECT_TRUE(Has(findings, QStringLiteral("W/Out outside")));
    EXPECT_TRUE(Has(findings, QStringLiteral("W size")));
    EXPECT_FALSE(Has(findings, QStringLiteral("W/Group & Held overlap"))) << "a group box holds what lies in it";
    EXPECT_FALSE(Has(findings, QStringLiteral("W/A text")));
    // Exactly the four findings expected above; a fifth of any kind fails the test.
    EXPECT_EQ(findings.size(), 4u);
}

TEST(LayoutCheck, ReportsAControlLyingOnItsGroupBoxTitle)
{
    TForm w;
    w.setObjectName(QStringLiteral("W"));
    w.resize(600, 300);
    // Held as a child, and laid by position over the group as a sibling.
    auto* group = new TGroupBox(QStringLiteral("TFE Setting"), &w);
    group->setObjectName(QStringLiteral("Group"));
    group->setGeometry(10, 10, 250, 120);
    // Grid starts 2 pixels below the group's top edge, on the title, and Below starts 30 down,
    // clear of it. Below also lies within Grid's rectangle; the test asserts nothing about that
    // pair and so checks no total.
    FixedLabel(group, "Grid", "", QRect(4, 2, 200, 60));
    FixedLabel(group, "Below", "Value", QRect(8, 30, 60, 20));
    auto* other = new TGroupBox(QStringLiteral("Vacuum"), &w);
    other->setObjectName(QStringLiteral("Other"));
    other->setGeometry(300, 10, 250, 120);
    // The same two offsets laid out as siblings: relative to Other at (300, 10), OnTitle is at (5,
    // 2) and Inside at (10, 30).
    FixedLabel(&w, "OnTitle", "Gauge", QRect(305, 12, 60, 20));
    FixedLabel(&w, "Inside", "Valve", QRect(310, 40, 60, 20));
    w.show();
    QApplication::processEvents();
    const auto findings = CheckWindowLayout(&w);
    EXPECT_TRUE(Has(findings, QStringLiteral("W/Group/Grid & Group title overlap")));
    EXPECT_TRUE(Has(findings, QStringLiteral("W/OnTitle & Other title overlap")));
    EXPECT_FALSE(Has(findings, QStringLiteral("W/Group/Below & Group title overlap")));
    EXPECT_FALSE(Has(findings, QStringLiteral("W/Inside & Other title overlap")));
}

// Two controls on the same spot are layers only when one of them is not
// there for the operator (hidden), lets the mouse through to the other, or is
// a see-through surface drawn over it; two visible controls an operator reads
// there hide each other.
TEST(LayoutCheck, TellsLayersFromTwoVisibleControlsOnTheSameSpot)
{
    const struct {
        // Added to each failure message, since the cases share the same assertions.
        const char* name;
        bool hideSecond;
        bool secondIsOverlay;
        bool seeThroughSurface;
        // Expected outcome for First and Second, and also the total: one finding if true, none if
        // false.
        bool overlap;
    } cases[] = {
        { "both shown", false, false, false, true },
        { "the second hidden", true, false, false, false },
        { "the second lets the mouse through", false, true, false, false },
        { "a see-through surface over the first", false, false, true, false },
    };
    for (const auto& c : cases) {
        // A new window for each case, so a hidden or deleted label does not carry over into the
        // next one.
        TForm w;
        w.setObjectName(QStringLiteral("W"));
        w.resize(400, 300);
        // Two pages that fill the whole window, the second hidden as a page
        // control's alternatives are.
        auto* pageA = new QWidget(&w);
        pageA->setObjectName(QStringLiteral("PageA"));
        pageA->setGeometry(w.rect());
        auto* pageB = new QWidget(&w);
        pageB->setObjectName(QStringLiteral("PageB"));
        pageB->setGeometry(w.rect());
        // An explicit hide survives the later show() of the window, so PageB stays hidden although
        // it fills the same rectangle as PageA.
        pageB->hide();
        FixedLabel(pageA, "First", "One", QRect(10, 10, 80, 20));
        TLabel* second = FixedLabel(pageA, "Second", "Two", QRect(10, 10, 80, 20));
        second->setVisible(!c.hideSecond);
        second->setAttribute(Qt::WA_TransparentForMouseEvents, c.secondIsOverlay);
        // The surface takes Second's place: its geometry is copied before Second is deleted, which
        // leaves First and Surface on the same spot.
        if (c.seeThroughSurface) {
            auto* surface = new QWidget(pageA);
            surface->setObjectName(QStringLiteral("Surface"));
            surface->setGeometry(second->geometry());
            delete second;
        }
        w.show();
        QApplication::processEvents();
        const auto findings = CheckWindowLayout(&w);
        EXPECT_EQ(Has(findings, QStringLiteral("W/PageA/First & Second overlap")), c.overlap) << c.name;
        EXPECT_FALSE(Has(findings, QStringLiteral("W/PageA/First & Surface overlap"))) << c.name;
        EXPECT_EQ(findings.size(), c.overlap ? 1u : 0u) << c.name;
        EXPECT_FALSE(Has(findings, QStringLiteral("W/PageA & PageB overlap"))) << c.name;
    }
}

// Two see-through drawings over one picture (a scale across a line) cross
// without hiding each other; a caption under a drawing is still covered.
TEST(LayoutCheck, SeeThroughDrawingsMayCrossEachOther)
{
    TForm w;
    w.setObjectName(QStringLiteral("W"));
    w.resize(400, 300);
    // Makes a bare QWidget without text, owned by w. Later ones are stacked above earlier
    // siblings.
    const auto surface = [&w](const char* name, const QRect& place) {
        auto* s = new QWidget(&w);
        s->setObjectName(QLatin1String(name));
        s->setGeometry(place);
    };
    surface("Line", QRect(0, 100, 400, 4));
    // Crosses Line in x 50 to 149 and y 100 to 103.
    surface("Scale", QRect(50, 90, 100, 40));
    FixedLabel(&w, "Caption", "Under", QRect(300, 10, 60, 20));
    // Reaches 10 pixels beyond Caption on every side and is expected to be reported, whereas
    // Surface in the layers test has exactly its label's rectangle and is not.
    surface("Drawing", QRect(290, 0, 80, 40));
    w.show();
    QApplication::processEvents();
    const auto findings = CheckWindowLayout(&w);
    EXPECT_FALSE(Has(findings, QStringLiteral("W/Line & Scale overlap")));
    EXPECT_TRUE(Has(findings, QStringLiteral("W/Caption & Drawing overlap")));
}

TEST(LayoutCheck, ReportsTabsThatCannotBeReachedAndVisitsEveryPage)
{
    TForm w;
    w.setObjectName(QStringLiteral("W"));
    w.resize(400, 300);
    auto* pages = new QTabWidget(&w);
    pages->setObjectName(QStringLiteral("Pages"));
    pages->setGeometry(0, 0, 200, 200);
    // Without scroll buttons, tabs that do not fit into the 200 pixels cannot be brought into
    // view.
    pages->setUsesScrollButtons(false);
    for (const char* caption : { "Security", "Ion Beam", "Electron Beam", "Optics" }) {
        // Created without a parent because addTab takes ownership. The object name is the caption
        // without spaces, as "Ion Beam" gives IonBeam, and it appears in the key.
        auto* page = new QWidget;
        page->setObjectName(QLatin1String(caption).toString().remove(QLatin1Char(' ')));
        pages->addTab(page, QString::fromLatin1(caption));
    }
    // Index 3 is Optics, while the first page added is the current one. The label is hidden at the
    // start, so its finding shows that the check selected that page.
    FixedLabel(pages->widget(3), "OnLastPage", "Far too long for its place", QRect(0, 0, 30, 20));
    w.show();
    QApplication::processEvents();
    const auto findings = CheckWindowLayout(&w);
    EXPECT_TRUE(Has(findings, QStringLiteral("W/Pages/tabs tabs")));
    EXPECT_TRUE(Has(findings, QStringLiteral("W/Pages/Optics/OnLastPage text")));
    EXPECT_EQ(pages->currentIndex(), 0) << "the page shown before comes back";
}
