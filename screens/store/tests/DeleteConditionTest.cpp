#include <gtest/gtest.h>

#include "platform/vcl/ExtCtrls.h"
#include "screens/store/FormDeleteDB.h"

// The dialog starts at "Only Data Entry"; a choice made stays for the next
// folder, also after Cancel, and the dialog shows it.
TEST(DeleteCondition, TheChoiceStaysFromOneShowingToTheNext)
{
    CreateForm(FormDeleteDB);
    EXPECT_EQ(FormDeleteDB->RadioGroupDeleteCondition->ItemIndex(), 0);
    EXPECT_FALSE(FormDeleteDB->FDeleteImageData);
    FormDeleteDB->show();
    FormDeleteDB->RadioGroupDeleteCondition->setItemIndex(1);
    EXPECT_TRUE(FormDeleteDB->FDeleteImageData);
    FormDeleteDB->hide();

    FormDeleteDB->show();
    EXPECT_EQ(FormDeleteDB->RadioGroupDeleteCondition->ItemIndex(), 1);
    EXPECT_TRUE(FormDeleteDB->FDeleteImageData);
    FormDeleteDB->Free();
}
