/*
 * Builds two small dialogs: one shows a defect's ID and lets the user edit its class code, the
 * other offers three alignment types as radio buttons. Neither keeps a value beside its widgets.
 * The setters write text into them, and the getters parse that text or read the buttons when
 * called, so a caller fills the class code form, shows it and then asks it. Both get their buttons
 * from one helper, which gives each button the modal result it stands for.
 */
#include "linkage/EditClassCode.h"

#include <QKeyEvent>

#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"

TFormEditClassCode* FormEditClassCode = nullptr;
TFormAlignType* FormAlignType = nullptr;

namespace
{
TButton* classCodeButton(QWidget* parent, const char* name, const char* caption, int result, int x, int y)
{
    auto* b = new TButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setCaption(QString::fromLatin1(caption));
    b->setModalResult(result);
    b->setGeometry(x, y, 80, 28);
    return b;
}
} // namespace

TFormEditClassCode::TFormEditClassCode(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormEditClassCode"));
    setWindowTitle(QStringLiteral("Edit Class Code"));
    auto* caption = new TLabel(this);
    caption->setCaption(QStringLiteral("Defect ID:"));
    caption->setGeometry(10, 10, 100, 24);
    LabelDefectID = new TLabel(this);
    LabelDefectID->setObjectName(QStringLiteral("LabelDefectID"));
    LabelDefectID->setGeometry(120, 10, 100, 24);
    auto* code = new TLabel(this);
    code->setCaption(QStringLiteral("Class Code:"));
    code->setGeometry(10, 40, 100, 24);
    EditClassCode = new TEdit(this);
    EditClassCode->setObjectName(QStringLiteral("EditClassCode"));
    EditClassCode->setGeometry(120, 40, 100, 24);
    OKBtn = classCodeButton(this, "OKBtn", "OK", mrOk, 20, 80);
    CancelBtn = classCodeButton(this, "CancelBtn", "Cancel", mrCancel, 120, 80);
    resize(240, 120);
}

// The label is the only store of the ID: 42 is written as "42" and GetDefectID parses it back. The
// constructor gives the label no number, so SetDefectID has to come first.
void TFormEditClassCode::SetDefectID(int id) { LabelDefectID->setCaption(Format(QStringLiteral("%d"), { id })); }
void TFormEditClassCode::SetClassCode(int code) { EditClassCode->setText(Format(QStringLiteral("%d"), { code })); }
int TFormEditClassCode::GetDefectID() const { return StrToInt(LabelDefectID->Caption()); }
int TFormEditClassCode::GetClassCode() const { return StrToInt(EditClassCode->Text()); }

void TFormEditClassCode::FormShow(QObject*) { EditClassCode->setFocus(); }

void TFormEditClassCode::keyPressEvent(QKeyEvent* event)
{
    // Return in the edit only moves the focus on, to OK by order of creation, and TForm does not
    // get the key. Other keys, and Return anywhere else, take the usual way.
    if (EditClassCode->hasFocus() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        focusNextChild();
        return;
    }
    TForm::keyPressEvent(event);
}

TFormAlignType::TFormAlignType(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormAlignType"));
    setWindowTitle(QStringLiteral("Alignment Type"));
    auto* group = new TGroupBox(this);
    group->setCaption(QStringLiteral("Please Select Alignment Type."));
    group->setGeometry(10, 10, 220, 120);
    // The three arrays run in parallel, so a further option needs an entry in each and a branch in
    // AlignType, which fixes the numbers.
    const char* const captions[] = { "Die Reference", "Defects", "One Die" };
    const char* const names[] = { "RadioDieReference", "RadioDefects", "RadioOneDie" };
    TRadioButton** radios[] = { &RadioDieReference, &RadioDefects, &RadioOneDie };
    for (int i = 0; i < 3; ++i) {
        *radios[i] = new TRadioButton(group);
        (*radios[i])->setObjectName(QString::fromLatin1(names[i]));
        (*radios[i])->setCaption(QString::fromLatin1(captions[i]));
        (*radios[i])->setGeometry(10, 20 + i * 30, 180, 24);
    }
    // One option is checked from the start, so an untouched form answers 2.
    RadioOneDie->setChecked(true);
    OKBtn = classCodeButton(this, "OKBtn", "OK", mrOk, 80, 140);
    resize(240, 180);
}

int TFormAlignType::AlignType() const
{
    if (RadioDefects->isChecked())
        return 1;
    if (RadioOneDie->isChecked())
        return 2;
    return 0;
}
