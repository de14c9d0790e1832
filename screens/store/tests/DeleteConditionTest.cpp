#include <gtest/gtest.h>

#include "platform/vcl/ExtCtrls.h"
#include "screens/store/FormDeleteDB.h"

TEST(DeleteCondition, EveryShowingStartsAtOnlyTheDataEntry)
{
    CreateForm(FormDeleteDB);
    FormDeleteDB->RadioGroupDeleteCondition->setItemIndex(1);
    EXPECT_TRUE(FormDeleteDB->FDeleteImageData);
    FormDeleteDB->hide();

    FormDeleteDB->show();
    EXPECT_EQ(FormDeleteDB->RadioGroupDeleteCondition->ItemIndex(), 0);
    EXPECT_FALSE(FormDeleteDB->FDeleteImageData);
    FormDeleteDB->Free();
}
