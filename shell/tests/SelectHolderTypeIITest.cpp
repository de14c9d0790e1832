// The holder dialog over the maintenance window's holder table, and what
// each of its three callers does with its result.
#include <QDir>
#include <QTableView>

#include "maintenance/mainte/MainteApp.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/db/TableModel.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/toolwin/SelectHolderTypeII.h"
#include "stage/StageLimit.h"
#include "stage/tests/StageFixture.h"

namespace
{
// The result SelectHolderFor returns when the dialog is left through BtnAbort, compared in the
// case table next to mrOk and mrCancel.
constexpr int kNoHolder = 3;

enum class Press { Ok, NoHolder, Cancel };

// Runs the real dialog over a holder table in a folder of the test's own. A test adds holders,
// sets the button to press with answerWith, then calls SelectHolderFor and looks at the result and
// at the stage limits.
class HolderDialogTest : public StageTest
{
protected:
    void SetUp() override
    {
        StageTest::SetUp();
        // The database folder is named and made before OpenHolderTable runs, so that the table is
        // made inside the test's home.
        SetKyrDataBaseFolder(QDir(home()).filePath(QStringLiteral("DBase")));
        QDir().mkpath(QDir(home()).filePath(QStringLiteral("DBase")));
        CreateForm(StageLimit)->SetLink(&com());
        CreateForm(MainteForm);
        MainteForm->OpenHolderTable();
        CreateForm(FormSelectHolderTypeII);
    }
    void TearDown() override
    {
        // The handler captures this fixture, so it must be gone before the fixture is; a later
        // dialog would otherwise call into a destroyed object.
        testenv::dialogs().onModal = nullptr;
        FreeForms();
        // FreeForms comes first, then the global pointers are cleared by hand, so that none is
        // left pointing to a freed form.
        FormSelectHolderTypeII = nullptr;
        StageLimit = nullptr;
        MainteForm = nullptr;
        SetKyrDataBaseFolder({});
        StageTest::TearDown();
    }
    static Table& holders() { return *MainteForm->TableMultiStageLimit; }
    static void addHolder(const QString& title, double lower, double upper)
    {
        // Thirteen values in field order, from the title to the empty picture. `lower` and `upper`
        // each fill two neighbouring fields and the rest is fixed, so "Tall" (-20, 20) and
        // "Standard" (-50, 50) differ just in those limits.
        holders().AppendRecord({ title, 1, lower, lower, 0.0, -10.0, 0.0, upper, upper, 5.0, 45.0, 360.0, QVariant() });
    }
    // Answers the dialog by pressing a button; records what the dialog
    // offered while it was shown.
    void answerWith(Press press)
    {
        testenv::dialogs().onModal = [this, press](QWidget* w) {
            auto* dlg = static_cast<TFormSelectHolderTypeII*>(w);
            dlg->show();
            // Read before the click, because the Cancel button is hidden again by the time
            // SelectHolderFor returns.
            cancelOffered = dlg->BtnCancel->isVisibleTo(dlg);
            okOffered = dlg->BtnOK->isEnabled();
            TButton* b = press == Press::Ok ? dlg->BtnOK : press == Press::NoHolder ? dlg->BtnAbort : dlg->BtnCancel;
            b->click();
            dlg->hide();
            // click() on a disabled button does nothing, so the result can still be 0 here; it is
            // then handed back as mrCancel, as when a dialog is dismissed without a choice.
            return dlg->ModalResult() == 0 ? int(mrCancel) : dlg->ModalResult();
        };
    }
    bool cancelOffered = false;
    bool okOffered = false;
};

TEST_F(HolderDialogTest, TheHolderTableIsMadeWithItsFieldsAndTheGridListsTheTitles)
{
    ASSERT_TRUE(holders().Active());
    EXPECT_EQ(holders().FieldCount(), 13);
    EXPECT_EQ(holders().Fields(0).FieldName(), QStringLiteral("Title"));
    EXPECT_EQ(holders().Fields(12).FieldName(), QStringLiteral("Pict"));
    addHolder(QStringLiteral("Standard"), -50, 50);
    addHolder(QStringLiteral("Tall"), -20, 20);
    FormSelectHolderTypeII->show();
    QAbstractItemModel* model = FormSelectHolderTypeII->DBGridMultiStageLimit->model();
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->columnCount(), 1);
    EXPECT_EQ(model->data(model->index(1, 0)).toString(), QStringLiteral("Tall"));
    EXPECT_TRUE(FormSelectHolderTypeII->BtnOK->isEnabled());
}

TEST_F(HolderDialogTest, OkHandsThePickedHoldersLimitsToTheStageLimits)
{
    addHolder(QStringLiteral("Standard"), -50, 50);
    addHolder(QStringLiteral("Tall"), -20, 20);
    // Row 1 is the second holder. Its limit of 20 rather than the first one's 50 shows that the
    // current row is used.
    MainteForm->DataSourceMultiStageLimit->SetCurrentRow(1);
    answerWith(Press::Ok);
    EXPECT_EQ(SelectHolderFor(THolderAsker::StageLimitButton), mrOk);
    EXPECT_EQ(MainteForm->MultiStageLimitTitle, QStringLiteral("Tall"));
    EXPECT_EQ(MainteForm->EditMultiStageLimit->text(), QStringLiteral("Tall"));
    EXPECT_EQ(MainteForm->StringGridMultiStageLimit->Cells(1, 2), QStringLiteral("   20.000"));
    EXPECT_DOUBLE_EQ(StageLimit->GetLimMaxX(), 20.0);
    // Limit source 5 carries the picked holder's limits; source 0 carries the plain ones.
    EXPECT_TRUE(StageLimit->IsLimitEnabled(5));
}

TEST_F(HolderDialogTest, WithTheTableEmptyOrClosedOkIsNotOfferedAndGivesNoResult)
{
    answerWith(Press::Ok);
    EXPECT_EQ(SelectHolderFor(THolderAsker::Startup), mrCancel);
    EXPECT_FALSE(okOffered);
    EXPECT_FALSE(StageLimit->IsLimitEnabled(5));

    addHolder(QStringLiteral("Standard"), -50, 50);
    holders().Close();
    FormSelectHolderTypeII->show();
    EXPECT_FALSE(FormSelectHolderTypeII->BtnOK->isEnabled());
    // The handler is called directly, past the disabled button, so it must itself refuse a closed
    // table and leave the result at 0.
    FormSelectHolderTypeII->BtnOKClick(FormSelectHolderTypeII->BtnOK);
    EXPECT_EQ(FormSelectHolderTypeII->ModalResult(), 0);
}

TEST_F(HolderDialogTest, EachCallerUsesTheResultAsItsTableSays)
{
    struct Case {
        THolderAsker asker;
        Press press;
        int result;
        bool cancelShown;
        bool holderOn;
        bool othersOn;
    };
    // Before each case the plain limits (source 0) are on.
    const Case cases[] = {
        { THolderAsker::StageLimitButton, Press::Ok, mrOk, true, true, true },
        { THolderAsker::StageLimitButton, Press::NoHolder, kNoHolder, true, false, true },
        { THolderAsker::StageLimitButton, Press::Cancel, mrCancel, true, false, true },
        { THolderAsker::Startup, Press::Ok, mrOk, false, true, true },
        { THolderAsker::Startup, Press::NoHolder, kNoHolder, false, false, false },
        { THolderAsker::LimitReload, Press::Ok, mrOk, false, true, false },
        { THolderAsker::LimitReload, Press::NoHolder, kNoHolder, false, false, false },
    };
    addHolder(QStringLiteral("Standard"), -50, 50);
    MainteForm->DataSourceMultiStageLimit->SetCurrentRow(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.asker) << "/" << int(c.press));
        // The cases share one StageLimit, and a NoHolder answer at start-up leaves the mask at 0,
        // so source 0 is switched on afresh each time.
        StageLimit->DisableLimit(0);
        StageLimit->EnableLimit(0);
        const double before = StageLimit->GetLimMaxX();
        answerWith(c.press);
        EXPECT_EQ(SelectHolderFor(c.asker), c.result);
        EXPECT_EQ(cancelOffered, c.cancelShown);
        EXPECT_FALSE(FormSelectHolderTypeII->BtnCancel->isVisibleTo(FormSelectHolderTypeII));
        EXPECT_EQ(StageLimit->IsLimitEnabled(5), c.holderOn);
        if (c.asker == THolderAsker::StageLimitButton && !c.holderOn) {
            // Bit 0 of the mask is source 0.
            EXPECT_NE(StageLimit->EnableMask & 1, 0) << "the plain limits stay on";
        }
        if (!c.othersOn && !c.holderOn) {
            EXPECT_EQ(StageLimit->EnableMask, 0) << "every limit is off";
        }
        if (c.press == Press::Cancel) {
            EXPECT_DOUBLE_EQ(StageLimit->GetLimMaxX(), before);
        }
    }
}

} // namespace
