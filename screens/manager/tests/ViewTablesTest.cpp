/*
 * Pins the free functions that turn a magnification step into a field-of-view factor and back, and
 * the text lists offered for the steps. Two table sets exist, A with 24 steps and B with 48
 * factors but 50 texts, and a flag on the main form picks the one in use. The tests look at the
 * ends of both sets, at indices and widths beyond them, and at the answers for values that match
 * nothing.
 */
#include "platform/axscan/AxScanForm.h"
#include "screens/manager/tests/ScreenManagerFixture.h"

namespace
{
// Needs the main form to exist, so only tests built on the fixture may call it. The flag is shared
// state, and each test sets it before it relies on a set.
void useSetB(bool on)
{
    Form_KyrMain->ModelTableB = on;
}
} // namespace

TEST(ViewTables, SetAIsUsedWithoutAMainWindow)
{
    EXPECT_FALSE(UseMagTableB());
    EXPECT_DOUBLE_EQ(GetFovFactor(1, 4), 0.75);
}

class ViewTablesTest : public ScreenManagerTest
{
};

// An index past the end gives the last factor, so 23 and 40 both give 0.0005 in set A. A negative
// index gives 3.0 for kinds 1 and 3 but the last factor for kind 0.
TEST_F(ViewTablesTest, FieldOfViewFactorsOfBothSetsAtAndBeyondTheirEnds)
{
    const struct {
        bool setB;
        int kind;
        int index;
        double factor;
    } cases[] = {
        { false, 1, 0, 3.0 },
        { false, 1, 4, 0.75 },
        { false, 1, 9, 0.1 },
        { false, 1, 22, 0.00075 },
        { false, 1, -4, 3.0 },
        { false, 3, -4, 3.0 },
        { false, 0, -4, 0.0005 },
        { false, 1, 23, 0.0005 },
        { false, 1, 40, 0.0005 },
        { true, 1, 8, 1.0 },
        { true, 1, 18, 0.1 },
        { true, 0, 27, 0.0125 },
        { true, 1, 47, 0.000125 },
        { true, 1, 60, 0.000125 },
        { true, 1, -1, 6.0 },
    };
    for (const auto& c : cases) {
        useSetB(c.setB);
        EXPECT_DOUBLE_EQ(GetFovFactor(static_cast<uint8_t>(c.kind), c.index), c.factor)
            << (c.setB ? "B " : "A ") << c.kind << " " << c.index;
    }
}

// While the wide view is off, the ion beam gets 1.0 instead of 3.0 at step 0. The search skips
// those first steps too, so 3.0 is not found and the answer is 10, the index used for no match.
TEST_F(ViewTablesTest, OnTheIos2ColumnTheWidestIonFieldsNeedTheWideView)
{
    SimConfig config = sim().config();
    config.iosType = 1;
    sim().setConfig(config);
    useSetB(false);
    EXPECT_DOUBLE_EQ(GetFovFactor(0, 0), 1.0);
    EXPECT_DOUBLE_EQ(GetFovFactor(1, 0), 3.0) << "the electron beam is not limited";
    EXPECT_EQ(GetMagIndexOfFactor(0, 3.0), 10) << "the search starts at index 3";
    sm().GetFibScanCtrl()->WideViewOn = true;
    EXPECT_DOUBLE_EQ(GetFovFactor(0, 0), 3.0);
}

// Only a factor that is in the table has a step: 0.75 is found at 4, while 0.7 and 0.0 fall back
// to 10.
TEST_F(ViewTablesTest, StepIndexOfAFactor)
{
    useSetB(false);
    EXPECT_EQ(GetMagIndexOfFactor(1, 0.75), 4);
    EXPECT_EQ(GetMagIndexOfFactor(1, 0.7), 10);
    EXPECT_EQ(GetMagIndexOfFactor(1, 0.0), 10);
    EXPECT_EQ(GetMagIndexOfFactor(1, 0.0005), 23);
    useSetB(true);
    EXPECT_EQ(GetMagIndexOfFactor(1, 0.75), 9);
    EXPECT_EQ(GetMagIndexOfFactor(1, 0.000125), 47);
}

TEST_F(ViewTablesTest, StepIndexOfAFieldWidthIsTheFirstTextCloseToItOrNotAbove)
{
    const struct {
        bool setB;
        int mode;
        double width;
        int index;
    } cases[] = {
        { false, 0, 470.0, 1 },
        { false, 3, 1700.0, 2 },
        { false, 3, 0.01, 10 },
        { false, 1, 5.0, 15 },
        { true, 3, 6000.0, 0 },
        { true, 1, 0.1, 45 },
        // The last two texts of set B have no factors of their own.
        { true, 1, 0.04, 47 },
        { true, 0, 0.038, 47 },
        { true, 1, 0.001, 10 },
    };
    for (const auto& c : cases) {
        useSetB(c.setB);
        const int i = GetMagIndexFromFov(c.mode, c.width);
        EXPECT_EQ(i, c.index) << (c.setB ? "B " : "A ") << c.mode << " " << c.width;
        // Whatever index comes back must be usable as a factor index. Set B's texts run to index
        // 49 but its factors stop at 47, which is why 0.04 and 0.038 both answer 47.
        EXPECT_GT(GetFovFactor(1, i), 0.0);
    }
}

TEST_F(ViewTablesTest, MagnificationListsHoldTheTextsOfTheirMode)
{
    useSetB(false);
    QStringList list;
    MakeMagList(list, 4);
    EXPECT_TRUE(list.isEmpty());
    MakeMagList(list, 0);
    ASSERT_EQ(list.size(), 24);
    EXPECT_EQ(list[2], QStringLiteral(" 375"));
    // Reloading replaces the old entries: the size stays 24 instead of growing to 48.
    ReloadMagList(list, 2);
    EXPECT_EQ(list.size(), 24);
    EXPECT_EQ(list.first(), QStringLiteral("2400"));
    useSetB(true);
    ReloadMagList(list, 0);
    QStringList mode1;
    MakeMagList(mode1, 1);
    EXPECT_EQ(list.size(), 50);
    EXPECT_EQ(list, mode1) << "mode 0 of set B gives the texts of mode 1";
    EXPECT_EQ(list.last(), QStringLiteral("0.038"));
}

TEST(ViewTables, FixedItemLists)
{
    EXPECT_EQ(MakeMouseActionItems(),
        QStringList({ "Measure", "Stage Rotation", "Scan Rotation", "Zoom In", "Scan Area", "Memo" }));
    EXPECT_EQ(MakeDirectionItems(), QStringList({ "Left", "Top", "Right", "Bottom" }));
    EXPECT_EQ(MakeOrientationItems(), QStringList({ "Vertical", "Horizon" }));
}
