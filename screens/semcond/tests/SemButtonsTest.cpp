/*
 * Builds both sets of SEM condition buttons on two bare widgets and checks, position by position,
 * that the lookup finds each button and that it carries its caption.
 */
#include <QWidget>

#include <gtest/gtest.h>

#include "foundation/controls/KyrBtn.h"
#include "screens/semcond/SemButtons.h"

TEST(SemButtons, TheSixthButtonIsExtraInTheFirstSetAndManualInTheATypeSet)
{
    QWidget normal;
    QWidget aType;
    CreateSemConditionButtons(&normal, &aType);
    for (int i = 1; i <= kSemButtons; ++i) {
        const QString first = i == kSemButtons ? QStringLiteral("Extra") : QStringLiteral("SEM%1").arg(i);
        const QString second = i == kSemButtons ? QStringLiteral("Manual") : QStringLiteral("SEM%1").arg(i);
        // ASSERT ends the test at a missing button, before the caption checks dereference it.
        ASSERT_NE(SemButton(&normal, i, false), nullptr) << i;
        ASSERT_NE(SemButton(&aType, i, true), nullptr) << i;
        EXPECT_EQ(SemButton(&normal, i, false)->Caption(), first);
        EXPECT_EQ(SemButton(&aType, i, true)->Caption(), second);
    }
}
