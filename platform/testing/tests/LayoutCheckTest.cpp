#include <algorithm>

#include <gtest/gtest.h>

#include <QApplication>
#include <QTabWidget>

#include "platform/testing/LayoutCheck.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace
{
bool Has(const std::vector<LayoutFinding>& findings, const QString& key)
{
    return std::any_of(findings.begin(), findings.end(), [&](const LayoutFinding& f) { return f.key() == key; });
}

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
    FixedLabel(&w, "A", "File", QRect(10, 50, 60, 20));
    FixedLabel(&w, "B", "SEM1", QRect(40, 55, 60, 20));
    FixedLabel(&w, "Out", "Date", QRect(1980, 290, 60, 20));
    auto* group = new TGroupBox(&w);
    group->setObjectName(QStringLiteral("Group"));
    group->setGeometry(300, 10, 200, 100);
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
    EXPECT_EQ(findings.size(), 4u);
}

TEST(LayoutCheck, ReportsTabsThatCannotBeReachedAndVisitsEveryPage)
{
    TForm w;
    w.setObjectName(QStringLiteral("W"));
    w.resize(400, 300);
    auto* pages = new QTabWidget(&w);
    pages->setObjectName(QStringLiteral("Pages"));
    pages->setGeometry(0, 0, 200, 200);
    pages->setUsesScrollButtons(false);
    for (const char* caption : { "Security", "Ion Beam", "Electron Beam", "Optics" }) {
        auto* page = new QWidget;
        page->setObjectName(QLatin1String(caption).toString().remove(QLatin1Char(' ')));
        pages->addTab(page, QString::fromLatin1(caption));
    }
    FixedLabel(pages->widget(3), "OnLastPage", "Far too long for its place", QRect(0, 0, 30, 20));
    w.show();
    QApplication::processEvents();
    const auto findings = CheckWindowLayout(&w);
    EXPECT_TRUE(Has(findings, QStringLiteral("W/Pages/tabs tabs")));
    EXPECT_TRUE(Has(findings, QStringLiteral("W/Pages/Optics/OnLastPage text")));
    EXPECT_EQ(pages->currentIndex(), 0) << "the page shown before comes back";
}
