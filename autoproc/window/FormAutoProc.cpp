#include "autoproc/window/FormAutoProc.h"

#include <QListWidget>
#include <QLoggingCategory>
#include <QTableView>

#include "autoproc/sequence/AutoProcSequence.h"
#include "autoproc/window/AutoProcPara.h"
#include "foundation/controls/KyrBtn.h"
#include "platform/db/Table.h"
#include "platform/db/TableModel.h"

Q_LOGGING_CATEGORY(lcAutoProc, "kyr.autoproc")

TFormAutoProc* FormAutoProc = nullptr;

namespace formautoproc
{
TKyrBtn* makeButton(QWidget* parent, const char* name, const char* caption, int x, int y)
{
    auto* b = new TKyrBtn(parent);
    b->setObjectName(QLatin1String(name));
    b->setCaption(QLatin1String(caption));
    b->setGeometry(x, y, 80, 40);
    return b;
}
} // namespace formautoproc

TFormAutoProc::TFormAutoProc(QWidget* parent)
    : TForm(parent)
    , TableAutoProcRecipe(std::make_unique<Table>())
    , TableAutoProcData(std::make_unique<Table>())
    , TableAutoProcRecipeGroup(std::make_unique<Table>())
    , TableTempRecipeData(std::make_unique<Table>())
    , TableTempProcData(std::make_unique<Table>())
    , AutoProcPara(std::make_unique<TAutoProcPara>())
    , AutoProcSeq(std::make_unique<TAutoProcSequence>())
{
    using formautoproc::makeButton;
    setObjectName(QStringLiteral("FormAutoProc"));
    setWindowTitle(QStringLiteral("Auto Process Application"));
    resize(1024, 700);
    KyrBtnStart = makeButton(this, "KyrBtnStart", "Start", 8, 8);
    KyrBtnStart->setGroupIndex(1);
    KyrBtnStart->setAllowAllUp(true);
    KyrBtnStart->OnClick = [this](QObject* s) { KyrBtnStartClick(s); };
    KyrBtnClose = makeButton(this, "KyrBtnClose", "Close", 936, 8);
    KyrBtnClose->OnClick = [this](QObject* s) { KyrBtnCloseClick(s); };
    KyrBtnNewRecipe = makeButton(this, "KyrBtnNewRecipe", "New", 8, 56);
    KyrBtnNewRecipe->setGroupIndex(2);
    KyrBtnNewRecipe->setAllowAllUp(true);
    KyrBtnEditRecipe = makeButton(this, "KyrBtnEditRecipe", "Edit", 96, 56);
    KyrBtnEditRecipe->setGroupIndex(3);
    KyrBtnEditRecipe->setAllowAllUp(true);
    KyrBtnLoadRecipe = makeButton(this, "KyrBtnLoadRecipe", "Load", 184, 56);
    ListBoxPlanRecipe = new QListWidget(this);
    ListBoxPlanRecipe->setObjectName(QStringLiteral("ListBoxPlanRecipe"));
    ListBoxPlanRecipe->setGeometry(8, 104, 260, 580);
    DBGridPlanSeq = new QTableView(this);
    DBGridPlanSeq->setObjectName(QStringLiteral("DBGridPlanSeq"));
    DBGridPlanSeq->setGeometry(276, 104, 740, 580);

    DataSourceAutoProcRecipe = new TableModel(TableAutoProcRecipe.get(), this);
    DataSourceAutoProcData = new TableModel(TableAutoProcData.get(), this);
    DataSourceAutoProcRecipeGroup = new TableModel(TableAutoProcRecipeGroup.get(), this);
    DBGridPlanSeq->setModel(DataSourceAutoProcData);
    recipeDataSet_ = TableAutoProcRecipe.get();
    // The point table follows the recipe shown, as a detail of its master.
    recipeListener_ = TableAutoProcRecipe->AddChangeListener([this](TableChange) {
        if (recipeDataSet_ == TableAutoProcRecipe.get())
            followRecipe();
    });
    tempRecipeListener_ = TableTempRecipeData->AddChangeListener([this](TableChange) {
        if (recipeDataSet_ == TableTempRecipeData.get())
            followRecipe();
    });
}

TFormAutoProc::~TFormAutoProc()
{
    // The grid models listen to the tables, which must outlive them.
    DBGridPlanSeq->setModel(nullptr);
    delete DataSourceAutoProcRecipe;
    delete DataSourceAutoProcData;
    delete DataSourceAutoProcRecipeGroup;
    TableAutoProcRecipe->RemoveChangeListener(recipeListener_);
    TableTempRecipeData->RemoveChangeListener(tempRecipeListener_);
}

void TFormAutoProc::KyrBtnStartClick(QObject*)
{
    if (KyrBtnStart->Down()) {
        // PENDING(TFormAutoProc): run the automatic-processing sequence of the chosen recipes
        // while the button stays down.
        KyrBtnStart->setDown(false);
        return;
    }
    qCInfo(lcAutoProc) << "automatic processing stopped";
}

void TFormAutoProc::KyrBtnCloseClick(QObject*)
{
    Close();
}

void TFormAutoProc::releaseRecipeButtons()
{
    KyrBtnNewRecipe->setDown(false);
    KyrBtnEditRecipe->setDown(false);
    for (QWidget* w : std::initializer_list<QWidget*> { KyrBtnStart, KyrBtnNewRecipe, KyrBtnEditRecipe,
             KyrBtnLoadRecipe, ListBoxPlanRecipe, DBGridPlanSeq })
        w->setEnabled(true);
}
