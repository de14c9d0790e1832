/*
 * Asks for a picture's title in a small modal box. FormShow copies FTitle into the edit box and
 * OKBtnClick copies the box back, so a caller sets FTitle, and TitledInfo where a picture is to
 * take the title, before showing the dialog. Cancel closes it with FTitle and the picture
 * unchanged.
 */
#include "screens/store/FormSaveImage.h"

#include "platform/base/Dialogs.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/KeyPress.h"
#include "screens/ImageInfo.h"
#include "platform/vcl/StdCtrls.h"
#include "foundation/controls/LocaleFont.h"

TFormSaveImage* FormSaveImage = nullptr;

TFormSaveImage::TFormSaveImage(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormSaveImage"));
    setWindowTitle(QStringLiteral("Input Image Title"));
    setFixedSize(360, 130);
    LabelTitle = new TLabel(QStringLiteral("Image Title:"), this);
    LabelTitle->setObjectName(QStringLiteral("LabelTitle"));
    LabelTitle->setGeometry(16, 16, 120, 20);
    EditTitle = new TEdit(this);
    EditTitle->setObjectName(QStringLiteral("EditTitle"));
    EditTitle->setGeometry(16, 40, 328, 26);
    OKBtn = new TButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setText(QStringLiteral("OK"));
    OKBtn->setDefault(true);
    OKBtn->setGeometry(176, 88, 80, 28);
    OKBtn->OnClick = [this](QObject* s) { OKBtnClick(s); };
    CancelBtn = new TButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setText(QStringLiteral("Cancel"));
    CancelBtn->setGeometry(264, 88, 80, 28);
    CancelBtn->OnClick = [this](QObject*) { EndModal(this, mrCancel); };
    SetOnKeyPress(EditTitle, [this](char& key) { EditTitleKeyPress(key); });
}

void TFormSaveImage::EditTitleKeyPress(char& key)
{
    // Setting the key to 0 consumes it, so the edit box does not also handle it. Return then runs
    // the same handler as the OK button.
    if (key == '\r' || key == '\n') {
        key = 0;
        OKBtnClick(this);
    } else if (key == 27) {
        key = 0;
        CancelBtn->Click();
    }
}

void TFormSaveImage::FormCreate(QObject*)
{
    QFont f = EditTitle->font();
    SetLocaleFont(f);
    EditTitle->setFont(f);
}

void TFormSaveImage::FormShow(QObject*)
{
    EditTitle->setText(FTitle);
    EditTitle->setFocus();
    EditTitle->selectAll();
}

void TFormSaveImage::OKBtnClick(QObject*)
{
    FTitle = EditTitle->text();
    // TitledInfo is a plain pointer and must outlive the dialog or be reset to null. The overlay
    // is a QPointer, which turns null when its widget is destroyed, hence its own test.
    if (TitledInfo) {
        TitledInfo->Title = FTitle;
        if (TitledOverlay)
            TitledOverlay->update();
    }
    EndModal(this, mrOk);
}
