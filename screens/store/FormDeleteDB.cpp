/*
 * Asks whether deleting a folder should remove only its entry or its image data too, and returns
 * the answer in two parts. The buttons end the modal loop with mrOk or mrCancel, which AskFor
 * returns, while the radio group keeps FDeleteImageData up to date. The caller reads the flag
 * after mrOk; after a cancel it may still hold a choice that was not confirmed.
 */
#include "screens/store/FormDeleteDB.h"

#include "platform/base/Dialogs.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/db/Table.h"
#include "foundation/controls/LocaleFont.h"
#include "screens/store/ImageIndexForm.h"

TFormDeleteDB* FormDeleteDB = nullptr;

TFormDeleteDB::TFormDeleteDB(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormDeleteDB"));
    setWindowTitle(QStringLiteral("Delete Condition"));
    setFixedSize(400, 220);
    LabelPrompt = new TLabel(QStringLiteral("Please Specify Delete Condition."), this);
    LabelPrompt->setObjectName(QStringLiteral("LabelPrompt"));
    LabelPrompt->setGeometry(16, 12, 360, 20);
    LabelEntryName = new TLabel(QStringLiteral("Entry Name:"), this);
    LabelEntryName->setObjectName(QStringLiteral("LabelEntryName"));
    LabelEntryName->setGeometry(16, 40, 100, 20);
    LabelTargetName = new TLabel(QString(), this);
    LabelTargetName->setObjectName(QStringLiteral("LabelTargetName"));
    LabelTargetName->setGeometry(120, 40, 260, 20);
    RadioGroupDeleteCondition = new TRadioGroup(this);
    RadioGroupDeleteCondition->setObjectName(QStringLiteral("RadioGroupDeleteCondition"));
    RadioGroupDeleteCondition->setTitle(QStringLiteral("Delete Condition"));
    RadioGroupDeleteCondition->setGeometry(16, 68, 368, 90);
    RadioGroupDeleteCondition->setItems(
        { QStringLiteral("Only Data Entry"), QStringLiteral("All Data (Data Entry and Image Data)") });
    RadioGroupDeleteCondition->OnClick = [this](QObject* s) { RadioGroupDeleteConditionClick(s); };
    OKBtn = new TButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setText(QStringLiteral("OK"));
    OKBtn->setDefault(true);
    OKBtn->setGeometry(208, 176, 80, 28);
    OKBtn->OnClick = [this](QObject*) { EndModal(this, mrOk); };
    CancelBtn = new TButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setText(QStringLiteral("Cancel"));
    CancelBtn->setGeometry(304, 176, 80, 28);
    CancelBtn->OnClick = [this](QObject*) { EndModal(this, mrCancel); };
}

void TFormDeleteDB::FormCreate(QObject*)
{
    // Flag and radio group are set together, so they agree even if setting the index does not run
    // the click handler.
    FDeleteImageData = false;
    RadioGroupDeleteCondition->setItemIndex(0);
    // The font is changed on a copy, so it has to be set on the label again to take effect.
    QFont f = LabelTargetName->font();
    SetLocaleFont(f);
    LabelTargetName->setFont(f);
}

void TFormDeleteDB::FormShow(QObject*)
{
    // The current folder row's name replaces the label's text. With the table closed or empty the
    // label keeps what it had, such as the name given to AskFor.
    if (FormImageIndex && FormImageIndex->TableImageFolder->Active() && !FormImageIndex->TableImageFolder->IsEmpty())
        LabelTargetName->setText(FormImageIndex->TableImageFolder->FieldByName(QStringLiteral("Name")).AsString());
}

void TFormDeleteDB::RadioGroupDeleteConditionClick(QObject*)
{
    // Only the second entry asks for the image data to go; index 0, or -1 for no selection, means
    // the entry alone.
    FDeleteImageData = RadioGroupDeleteCondition->ItemIndex() == 1;
}

int TFormDeleteDB::AskFor(const QString& folderName)
{
    LabelTargetName->setText(folderName);
    // The leading :: picks the free function and not a member of the same name.
    return ::ShowModal(this);
}
