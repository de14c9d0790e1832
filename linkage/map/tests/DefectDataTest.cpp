/*
 * Checks the list of defects behind the map: storing them, reading them back, finding them near a
 * point and finding them by ID. Most tests fill a small list through Filled and then query it,
 * while one compares the searches with a plain walk over thousands of random points. Fields
 * changed directly through Items must be followed by PositionsChanged before the next search,
 * whereas SetDefect needs no such call.
 */
#include <gtest/gtest.h>

#include <random>
#include <utility>

#include "linkage/map/DefectData.h"
#include "platform/base/Exceptions.h"

namespace
{
struct Spot {
    int id;
    double x, y, sizeX, sizeY;
    const char* cls;
};

// Sizes the list first, because SetDefect refuses an index past the count; each store is expected
// to succeed, so a bad spot shows up here and not in a later check.
TDefectData Filled(std::initializer_list<Spot> spots)
{
    TDefectData d;
    d.SetCount(static_cast<int>(spots.size()));
    int i = 0;
    for (const Spot& s : spots)
        EXPECT_TRUE(d.SetDefect(i++, s.id, s.x, s.y, s.sizeX, s.sizeY, QString::fromLatin1(s.cls), QString()));
    return d;
}
} // namespace

// The size is the larger of the two extents, whichever axis it lies on: 1.5 by 2.5 gives 2.5, and
// 7.0 by 1.0 gives 7.0.
TEST(DefectData, MaxSizeIsTheLargerSizeAndClassTextBecomesItsNumber)
{
    TDefectData d = Filled({ { 1, 0, 0, 1.5, 2.5, "12" }, { 2, 0, 0, 3.0, 3.0, "-4" }, { 3, 0, 0, 7.0, 1.0, " 5 " } });
    EXPECT_DOUBLE_EQ(d.GetSize(0), 2.5);
    EXPECT_DOUBLE_EQ(d.GetSize(1), 3.0);
    EXPECT_DOUBLE_EQ(d.GetSize(2), 7.0);
    int n = 0;
    EXPECT_TRUE(d.GetClassNumber(0, n));
    EXPECT_EQ(n, 12);
    EXPECT_TRUE(d.GetClassNumber(1, n));
    EXPECT_EQ(n, -4);
    // A newly stored defect starts out visible, with its other marks unset.
    EXPECT_TRUE(d.IsVisible(0));
    EXPECT_FALSE(d.IsSelected(0) || d.IsVisited(0) || d.IsReviewed(0));
}

TEST(DefectData, AClassThatIsNoWholeNumberRaisesAndLeavesTheDefect)
{
    TDefectData d = Filled({ { 7, 1, 1, 1, 1, "3" } });
    // Decimal digits only: the hexadecimal forms are no class either.
    // Nor is a sign apart from its digits, a second sign, a separator, an
    // exponent, a digit of another script or a number past the 32-bit range.
    for (const QString& bad : { QStringLiteral("A"), QStringLiteral("$1F"), QStringLiteral("0x1F"), QString(),
             QStringLiteral("+"), QStringLiteral("1.5"), QStringLiteral("- 5"), QStringLiteral("+-5"),
             QStringLiteral("1,000"), QStringLiteral("1 000"), QStringLiteral("1e3"), QStringLiteral("\uff11"),
             QStringLiteral("2147483648"), QStringLiteral("-2147483649"), QStringLiteral("99999999999999999999") }) {
        EXPECT_THROW(d.SetDefect(0, 8, 2, 2, 2, 2, bad, QString()), EConvertError) << bad.toStdString();
        // The call would have changed the ID to 8, so the old 7 shows that the text is converted
        // before the ID is overwritten.
        EXPECT_EQ(d.GetID(0), 7) << bad.toStdString();
    }
    // Spaces of any kind around the number are passed over.
    const struct {
        QString text;
        // The lowest 32-bit number is written below as a subtraction, because 2147483648 by itself
        // does not fit an int.
        int number;
    } good[] = { { QStringLiteral("+31"), 31 }, { QStringLiteral("-2147483648"), -2147483647 - 1 },
        { QStringLiteral("2147483647"), 2147483647 }, { QStringLiteral("000000000012"), 12 },
        { QStringLiteral(" 999999999"), 999999999 }, { QStringLiteral("\t7\r\n"), 7 },
        { QStringLiteral("\u00a0-5\u3000"), -5 }, { QStringLiteral("-0"), 0 } };
    for (const auto& g : good) {
        EXPECT_TRUE(d.SetDefect(0, 8, 2, 2, 2, 2, g.text, QString())) << g.text.toStdString();
        int n = 0;
        EXPECT_TRUE(d.GetClassNumber(0, n));
        EXPECT_EQ(n, g.number) << g.text.toStdString();
    }
}

TEST(DefectData, IndexesPastTheEndGiveNeutralAnswers)
{
    TDefectData d = Filled({ { 1, 1, 1, 1, 1, "0" }, { 2, 1, 1, 1, 1, "0" }, { 3, 1, 1, 1, 1, "0" },
        { 4, 1, 1, 1, 1, "0" }, { 5, 1, 1, 1, 1, "0" } });
    EXPECT_EQ(d.GetID(4), 5);
    // Index 5 is the first one past five defects, the nearest miss a bounds test can make.
    EXPECT_EQ(d.GetID(5), 0);
    EXPECT_EQ(d.GetSize(5), 0.0);
    EXPECT_FALSE(d.IsVisible(5));
    // The two getters fail differently: GetPosition leaves the caller's variables as they were,
    // while GetClassNumber sets its result to 0. The starting value 9 makes the difference
    // visible.
    double x = 9, y = 9;
    EXPECT_FALSE(d.GetPosition(5, x, y));
    EXPECT_EQ(x, 9.0);
    int n = 9;
    EXPECT_FALSE(d.GetClassNumber(5, n));
    EXPECT_EQ(n, 0);
    EXPECT_FALSE(d.SetDefect(5, 1, 0, 0, 0, 0, QStringLiteral("1"), QString()));
    TDefectData empty;
    EXPECT_EQ(empty.GetID(0), 0);
    EXPECT_FALSE(empty.SetDefect(0, 1, 0, 0, 0, 0, QStringLiteral("1"), QString()));
}

// With a tolerance of 0.25 the X window around 2.0 runs from 1.25 to 2.75, and with 0.5 the Y
// window around -1.0 runs from -2.5 to 0.5. A point on a bound counts as near, one 1e-9 beyond
// does not, and each axis has its own tolerance.
TEST(DefectData, TheWindowIsThreeTolerancesWithItsBoundsIncluded)
{
    // Tolerances that are powers of two keep the bounds exact.
    TDefectData d = Filled({ { 10, 2.0, -1.0, 1, 1, "0" } });
    struct Case {
        double x, y;
        bool near;
    };
    const Case cases[] = {
        { 2.0 + 3 * 0.25, -1.0, true },
        { 2.0 - 3 * 0.25, -1.0 - 3 * 0.5, true },
        { 2.0 + 3 * 0.25 + 1e-9, -1.0, false },
        { 2.0, -1.0 + 3 * 0.5 + 1e-9, false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(d.FindNear(c.x, c.y, 0.25, 0.5), c.near ? 0 : -1) << c.x << "," << c.y;
        EXPECT_EQ(d.CountNear(c.x, c.y, 0.25, 0.5), c.near ? 1 : 0);
    }
}

TEST(DefectData, TwoDefectsAPixelApartFindTheFirstStoredAndListBoth)
{
    TDefectData d = Filled({ { 7, 5.0, 5.0, 1.5, 0.25, "1" }, { 1234, 4.5, 5.0, 12.3456, 1, "2" } });
    // These two flags put the S and the R into the second line below; the place between them stays
    // a dash.
    d.Items(1).SelectFlag = true;
    d.Items(1).ReviewFlag = true;
    // The second defect is closer, 0.1 away against 0.4, yet the first one stored wins: list order
    // decides, not distance.
    EXPECT_EQ(d.FindNear(4.6, 5.0, 0.5, 0.5), 0);
    const TDefectLines& lines = d.ListNear(4.6, 5.0, 0.5, 0.5);
    ASSERT_EQ(lines.Count(), 2);
    // A line holds the running number from 1, the flags, the ID in five places and the larger size
    // in nine places with three decimals, so 12.3456 appears as 12.346.
    EXPECT_EQ(lines.Strings[0], QStringLiteral(" 1.(---):    7    1.500"));
    EXPECT_EQ(lines.Strings[1], QStringLiteral(" 2.(S-R): 1234   12.346"));
    // The IDs travel beside the texts, so a chosen line can be traced to its defect without
    // reading the text.
    EXPECT_EQ(lines.Objects, (std::vector<int> { 7, 1234 }));
    // The list is the data's own, emptied by the next call.
    const TDefectLines& again = d.ListNear(100, 100, 0.5, 0.5);
    EXPECT_EQ(&again, &lines);
    EXPECT_EQ(lines.Count(), 0);
}

// The bin index must answer as the plain walk over the list does: the first
// near defect in list order, and every near one, with defects piled on one
// spot, spread wide, and far outliers.
TEST(DefectData, SearchesAgreeWithAWalkOverTheList)
{
    // A fixed seed repeats the same points on each run, so a failing query number can be looked
    // into again.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> spread(-150.0, 150.0);
    std::normal_distribution<double> cluster(20.0, 0.3);
    TDefectData d;
    const int n = 5000;
    d.SetCount(n);
    for (int i = 0; i < n; ++i) {
        // Every third defect is piled around (20, 20). Index 17 is not one of them, as 17 % 3 is
        // 2, and becomes the outlier far beyond the others in X.
        const bool piled = i % 3 == 0;
        const double x = i == 17 ? 1.0e7 : piled ? cluster(random) : spread(random);
        const double y = piled ? cluster(random) : spread(random);
        d.SetDefect(i, i + 1, x, y, 1, 1, QStringLiteral("0"), QString());
    }
    for (int q = 0; q < 2000; ++q) {
        const double x = q % 2 ? cluster(random) : spread(random);
        const double y = q % 2 ? cluster(random) : spread(random);
        // The windows reach 6.0 or 0.15 to each side, so queries cover both large stretches and
        // tiny spots of the data.
        const double tol = q % 5 == 0 ? 2.0 : 0.05;
        int first = -1;
        int count = 0;
        for (int i = 0; i < n; ++i) {
            const TDefect& t = d.Items(i);
            // The reference answer uses the same inclusive window of three tolerances, tested
            // against each defect in turn.
            if (t.PosX - 3 * tol <= x && x <= t.PosX + 3 * tol && t.PosY - 3 * tol <= y && y <= t.PosY + 3 * tol) {
                if (first < 0)
                    first = i;
                ++count;
            }
        }
        ASSERT_EQ(d.FindNear(x, y, tol, tol), first) << q;
        ASSERT_EQ(d.CountNear(x, y, tol, tol), count) << q;
    }
    // The outlier must be found too; no other defect comes near its X.
    EXPECT_EQ(d.FindNear(1.0e7, d.Items(17).PosY, 0.1, 0.1), 17);
}

TEST(DefectData, AMovedPositionIsFoundAtItsNewPlace)
{
    TDefectData d = Filled({ { 1, 0, 0, 1, 1, "0" }, { 2, 50, 50, 1, 1, "0" } });
    // Searching before the move matters: anything the search has prepared for the old position
    // must be given up afterwards.
    ASSERT_EQ(d.FindNear(0, 0, 0.1, 0.1), 0);
    d.Items(0).PosX = 80.0;
    // A write through Items goes straight into the defect, so the list has to be told about it.
    d.PositionsChanged();
    EXPECT_EQ(d.FindNear(0, 0, 0.1, 0.1), -1);
    EXPECT_EQ(d.FindNear(80, 0, 0.1, 0.1), 0);
}

TEST(DefectData, AnIDIsFoundAtItsFirstIndexAndFollowsARewrittenDefect)
{
    // Unsorted IDs, one of them twice: the first in list order answers.
    TDefectData d = Filled({ { 9, 0, 0, 1, 1, "0" }, { 4, 0, 0, 1, 1, "0" }, { 7, 0, 0, 1, 1, "0" },
        { 4, 0, 0, 1, 1, "0" }, { -2, 0, 0, 1, 1, "0" } });
    // The missing IDs lie between the stored ones, above the highest and below the lowest; each
    // gives -1.
    const std::pair<int, int> cases[] = { { 9, 0 }, { 4, 1 }, { 7, 2 }, { -2, 4 }, { 5, -1 }, { 10, -1 }, { -3, -1 } };
    for (const auto& [id, index] : cases)
        EXPECT_EQ(d.IndexOfID(id), index) << id;
    // A defect stored again under another ID, and one renamed in place.
    ASSERT_TRUE(d.SetDefect(1, 5, 0, 0, 1, 1, QStringLiteral("0"), QString()));
    EXPECT_EQ(d.IndexOfID(5), 1);
    // Index 1 no longer carries ID 4, so its duplicate at index 3 now answers.
    EXPECT_EQ(d.IndexOfID(4), 3);
    d.Items(0).ID = 11;
    // Despite its name, this call is also needed after an ID is changed in place.
    d.PositionsChanged();
    EXPECT_EQ(d.IndexOfID(9), -1);
    EXPECT_EQ(d.IndexOfID(11), 0);
    // Emptying the list must also drop its IDs, or 11 would still lead to index 0.
    d.SetCount(0);
    EXPECT_EQ(d.IndexOfID(11), -1);
}
