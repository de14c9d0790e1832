/*
 * Checks the composite controls through their public parts: a panel that takes over a form's
 * controls, a value control made of a coarse and a fine bar, a help text that shows one section by
 * number, and the ion error window built around that help. The bar tests set either the value or
 * the bar positions and read the other side back, so both directions of the mapping are held to
 * the same steps.
 */
#include <gtest/gtest.h>

#include "foundation/controls/Compound.h"
#include "foundation/controls/FormIonErrs.h"
#include "foundation/controls/HelpWin.h"
#include "foundation/controls/KyrCtrlBar.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"

namespace {

// A small form with one label at a known place. FormClose reports through a pointer to the test's
// own flag, so the result can be read after the panel is gone.
struct Designed : TCompoundForm {
    TLabel* Caption1 = new TLabel(QStringLiteral("Bias"), this);
    QObject* closedBy = nullptr;
    bool* closed = nullptr;
    Designed()
    {
        resize(220, 70);
        Caption1->setObjectName("Caption1");
        Caption1->move(12, 9);
    }
    void FormClose(QObject* sender, TCloseAction&) override
    {
        if (closed)
            *closed = true;
        closedBy = sender;
    }
};

}  // namespace

TEST(CompoundPanel, AdoptsTheControlsOfItsFormAndClosesTheFormWithItself)
{
    bool closed = false;
    auto* panel = new TCompoundPanel;
    panel->setCaption("Panel1");
    auto* form = new Designed;
    form->closed = &closed;
    panel->SetForm(form);
    EXPECT_EQ(panel->size(), QSize(220, 70));
    EXPECT_EQ(panel->Caption(), "");
    // Searching direct children only shows that the label now belongs to the panel itself and not
    // to a form nested in it.
    auto* label = panel->findChild<TLabel*>("Caption1", Qt::FindDirectChildrenOnly);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->pos(), QPoint(12, 9));
    delete panel;
    EXPECT_TRUE(closed);
}

TEST(CtrlBar, MapsAValueOntoTheCoarseAndFineBars)
{
    TKyrCtrlBar bar;
    bar.setDMax(10);
    bar.setValue(5.0);
    TKyrCtrlBarForm* f = bar.CtrlBarForm();
    // The range of 10 over 50 coarse positions gives steps of 0.2, and a fine step is a tenth of
    // that, 0.02. Leaving room for half the fine travel, (5 - 0.5) / 0.2 is 22.5; the remaining 5
    // - 4.4 is 30 fine steps.
    EXPECT_EQ(f->FCtrlBar1->Position(), 22);  // 22.5 to the even neighbour
    EXPECT_EQ(f->FCtrlBar2->Position(), 30);
    EXPECT_EQ(f->FValueArea->Caption(), "    5.000 ");
    EXPECT_DOUBLE_EQ(bar.Value(), 5.0);

    bar.setBar2Disabled(true);
    bar.setValue(3.33);
    // With the fine bar disabled no room is left for it: 3.33 / 0.2 is 16.65, so 17, and the value
    // read back is 17 * 0.2 = 3.4.
    EXPECT_EQ(f->FCtrlBar1->Position(), 17);
    EXPECT_EQ(f->FCtrlBar2->Position(), 0);  // -3.5 rounds to -4, limited to 0
    EXPECT_DOUBLE_EQ(bar.Value(), 3.4);
}

TEST(CtrlBar, ReadsTheBarsAsCoarsePlusFineSteps)
{
    TKyrCtrlBar bar;
    bar.setDMin(-100);
    bar.setDMax(400);
    EXPECT_NEAR(bar.Value(), 0, 1e-9);  // kept through both range changes
    TKyrCtrlBarForm* f = bar.CtrlBarForm();
    f->FCtrlBar1->setPosition(0);
    f->FCtrlBar2->setPosition(0);
    double reported = 0;
    int calls = 0;
    bar.SetOnValueChange([&](double v) {
        reported = v;
        ++calls;
    });
    f->FCtrlBar1->setPosition(10);  // ten coarse steps of 10
    // reported already starts at 0, since -100 + 10 * 10 is 0 as well; the count of calls below is
    // what shows that this move was reported.
    EXPECT_DOUBLE_EQ(reported, 0.0);
    f->FCtrlBar2->setPosition(7);  // seven fine steps of 1
    EXPECT_DOUBLE_EQ(reported, 7.0);
    EXPECT_EQ(f->FValueArea->Caption(), "    7.000 ");
    EXPECT_EQ(calls, 2);
    f->FCtrlBar1->setPosition(50);
    f->FCtrlBar2->setPosition(50);
    // The bars add up to -100 + 500 + 50 = 450, which is beyond the range.
    EXPECT_DOUBLE_EQ(bar.Value(), 400.0);  // limited to DMax
    // Only the caption changes sign.
    bar.setShowMinus(true);
    EXPECT_EQ(f->FValueArea->Caption(), " -400.000 ");
}

TEST(CtrlBar, IgnoresValuesOutsideTheRangeAndInvertedRanges)
{
    TKyrCtrlBar bar;
    bar.setDMax(10);
    bar.setValue(4);
    bar.setValue(11);
    bar.setValue(-1);
    // The tolerance is one fine step: 10 / 500 here, and 20 / 500 after the range is doubled
    // below.
    EXPECT_NEAR(bar.Value(), 4, 0.02);
    bar.setDMax(0);  // equal to DMin
    EXPECT_EQ(bar.DMax(), 10);
    bar.setDMin(10);
    EXPECT_EQ(bar.DMin(), 0);
    bar.setDMax(20);  // the value stays
    EXPECT_NEAR(bar.Value(), 4, 0.04);
}

TEST(CtrlBar, NamesPlaceTheDisplayAndTheBars)
{
    TKyrCtrlBar bar;
    TKyrCtrlBarForm* f = bar.CtrlBarForm();
    bar.setCtrlName("MCP Voltage");
    EXPECT_EQ(f->FValueArea->x(), f->FCtrlName->x() + f->FCtrlName->width() + 16);
    EXPECT_EQ(f->FUnitName->x(), f->FValueArea->x() + f->FValueArea->width() + 4);
    bar.setBar1Name("Coarse");
    bar.setBar2Name("A longer fine name");
    // Both bars start to the right of the longer of their two names, here the second.
    EXPECT_EQ(f->FCtrlBar1->x(), f->FBar2Name->x() + f->FBar2Name->width() + 8);
    EXPECT_EQ(f->FCtrlBar2->x(), f->FCtrlBar1->x());
    bar.setUintName("V");
    EXPECT_EQ(bar.UintName(), "V");
}

TEST(HelpWin, ShowsTheSectionOfAHelpId)
{
    TFormIonErr form;
    THelpWin* help = form.HelpwinIonErr;
    help->SetHelpID("21");
    EXPECT_EQ(help->Lines(), (QStringList{"", "", "    BeamOn  Error 2", "", "", ""}));
    help->SetHelpID("26");
    EXPECT_EQ(help->Lines(), (QStringList{"", "", "    Heating  Error", "", "", ""}));
    help->SetHelpID("99");
    // An unknown number keeps the section shown before.
    EXPECT_EQ(help->Lines(), (QStringList{"", "", "    Heating  Error", "", "", ""}));
    help->SetHelpID("2");  // "@2" is found in the header "@20"
    EXPECT_EQ(help->Lines()[2], "    BeamOn  Error 1");
}

TEST(HelpWin, AHeaderWithoutAnEndLeavesTheText)
{
    THelpWin help;
    help.setLines({"intro", "@1", "one", "@2", "two"});
    // A section ends at the next header. "@2" is the last one here, so nothing is cut out, and the
    // full text remains for the search for "1".
    help.SetHelpID("2");
    EXPECT_EQ(help.Lines(), (QStringList{"intro", "@1", "one", "@2", "two"}));
    help.SetHelpID("1");
    EXPECT_EQ(help.Lines(), QStringList{"one"});
}

TEST(IonErrorWindow, OkHidesTheWindow)
{
    TFormIonErr form;
    EXPECT_TRUE(form.StayOnTop());
    form.ShowIonError(23);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.EdErrNo->text(), "23");
    EXPECT_EQ(form.HelpwinIonErr->Lines()[2], "    Flushing  Error");
    form.ErrBtnOK->click();
    EXPECT_FALSE(form.isVisible());
}
