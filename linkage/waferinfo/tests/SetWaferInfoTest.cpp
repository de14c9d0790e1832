/*
 * Checks the history behind the LotID box: AddHistory puts a value at the front of the table and
 * holds it to twelve records, and LoadHistory fills the combo box from it. The cases share one
 * table and run in sequence, so each starts from what the one before left.
 */
#include <gtest/gtest.h>

#include "linkage/waferinfo/FormSetWaferInfo.h"
#include "platform/db/Table.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/StdCtrls.h"

namespace setwaferinfo_test
{
QStringList historyOf(Table& t)
{
    QStringList out;
    for (const QVariantList& r : t.ReadRecords({ QStringLiteral("LotID") }))
        out << r.value(0).toString();
    return out;
}
} // namespace setwaferinfo_test

TEST(SetWaferInfoHistory, TheNewValueComesFirstAndTheListKeepsTwelve)
{
    TFormSetWaferInfo form;
    Table& lots = *form.TableLotID;
    ASSERT_TRUE(lots.Active());
    QStringList twelve;
    // Added from L12 down to L1, because the newest goes to the front: the table then reads L1 to
    // L12.
    for (int i = 12; i >= 1; --i)
        TFormSetWaferInfo::AddHistory(lots, QStringLiteral("LotID"), QStringLiteral("L%1").arg(i));
    for (int i = 1; i <= 12; ++i)
        twelve << QStringLiteral("L%1").arg(i);
    ASSERT_EQ(setwaferinfo_test::historyOf(lots), twelve);
    struct Case {
        QString value;
        int size;
    };
    // Among the first eleven: the oldest goes too, eleven stay. The oldest itself: twelve stay.
    const Case cases[] = { { QStringLiteral("L5"), 11 }, { QStringLiteral("L12"), 12 }, { QStringLiteral("new"), 12 } };
    for (const Case& c : cases) {
        // The L5 case leaves eleven records, so one entry, fill11, named by the count, tops the
        // list up for the next case.
        while (setwaferinfo_test::historyOf(lots).size() < 12)
            TFormSetWaferInfo::AddHistory(lots, QStringLiteral("LotID"), QStringLiteral("fill%1").arg(lots.RecordCount()));
        const QStringList before = setwaferinfo_test::historyOf(lots);
        TFormSetWaferInfo::AddHistory(lots, QStringLiteral("LotID"), c.value);
        const QStringList after = setwaferinfo_test::historyOf(lots);
        EXPECT_EQ(after.size(), c.size) << c.value.toStdString();
        EXPECT_EQ(after.first(), c.value);
        EXPECT_EQ(after.count(c.value), 1);
        // The entry that was last must have gone, unless it is the very value just added.
        EXPECT_FALSE(after.contains(before.last()) && before.last() != c.value) << c.value.toStdString();
    }
    // Case counts: "l5" is another entry.
    TFormSetWaferInfo::AddHistory(lots, QStringLiteral("LotID"), QStringLiteral("l5"));
    TFormSetWaferInfo::LoadHistory(lots, QStringLiteral("LotID"), *form.ComboLotID);
    EXPECT_EQ(form.ComboLotID->Text(), QStringLiteral("l5"));
    // L5 is still near the front; had l5 matched it, eleven entries would be left and not twelve.
    EXPECT_EQ(form.ComboLotID->Items().size(), 12);
}
