#include "autoproc/FormAutoProc.h"

#include <QLoggingCategory>

#include "foundation/controls/KyrBtn.h"
#include "linkage/waferinfo/FormWaferInfo.h"
#include "platform/db/Table.h"

Q_LOGGING_CATEGORY(lcAutoProc, "kyr.autoproc")

TFormAutoProc* FormAutoProc = nullptr;

TFormAutoProc::TFormAutoProc(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormAutoProc"));
    setWindowTitle(QStringLiteral("Auto Process Application"));
    resize(1024, 700);
    KyrBtnStart = new TKyrBtn(this);
    KyrBtnStart->setObjectName(QStringLiteral("KyrBtnStart"));
    KyrBtnStart->setCaption(QStringLiteral("Start"));
    KyrBtnStart->setGroupIndex(1);
    KyrBtnStart->setAllowAllUp(true);
    KyrBtnStart->setGeometry(8, 8, 80, 40);
    KyrBtnStart->OnClick = [this](QObject* s) { KyrBtnStartClick(s); };
    KyrBtnClose = new TKyrBtn(this);
    KyrBtnClose->setObjectName(QStringLiteral("KyrBtnClose"));
    KyrBtnClose->setCaption(QStringLiteral("Close"));
    KyrBtnClose->setGeometry(936, 8, 80, 40);
    KyrBtnClose->OnClick = [this](QObject* s) { KyrBtnCloseClick(s); };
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

int32_t TFormAutoProc::GetDieNoX() const
{
    // PENDING(TFormAutoProc): DieNoX while KyrBtnStart is down and the current recipe of the recipe table has RecipeType 2.
    return 0;
}

int32_t TFormAutoProc::GetDieNoY() const
{
    // PENDING(TFormAutoProc): DieNoY under the same condition.
    return 0;
}

int32_t TFormAutoProc::GetSubDieNoX() const
{
    // PENDING(TFormAutoProc): SubDieNoX under the same condition.
    return 0;
}

int32_t TFormAutoProc::GetSubDieNoY() const
{
    // PENDING(TFormAutoProc): SubDieNoY under the same condition.
    return 0;
}

QString TFormAutoProc::GetRecipeDataFolder() const
{
    // PENDING(TFormAutoProc): with the recipe table open, holding records and the current recipe's Name not null,
    // the common data location + "AutoProcData" + Name.
    return QStringLiteral("None");
}

QString TFormAutoProc::GetPatternName() const
{
    if (FormWaferInfo && FormWaferInfo->TableWaferInfo->Active() && !FormWaferInfo->TableWaferInfo->IsEmpty())
        return FormWaferInfo->TableWaferInfo->FieldByName(QStringLiteral("Pattern Name")).AsString();
    return QStringLiteral("None");
}

QString TFormAutoProc::GetRecipeName() const
{
    // PENDING(TFormAutoProc): the current point's Name when the point table is open and holds it.
    return QStringLiteral("None");
}
