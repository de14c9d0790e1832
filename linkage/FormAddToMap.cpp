/*
 * Asks for a position, a size and a class code to add to the wafer map. The edits are the only
 * store: the setters format numbers into them, and the getters parse the current text at each
 * call, so an error in a field shows up when its getter is called and not while typing. A caller
 * can fill the form with SetPoint before showing it and reads the getters afterwards. An event
 * filter on the edits makes Return step from field to field.
 */
#include "linkage/FormAddToMap.h"

#include <QKeyEvent>

#include "foundation/numeric/CheckedNumber.h"
#include "linkage/LabelledEdit.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"

TFormAddToMap* FormAddToMap = nullptr;

namespace
{
TEdit* addToMapEdit(QWidget* parent, const char* name, const char* caption, const char* text, int y)
{
    return LabelledEdit(parent, name, caption, QRect(8, y, 110, 22), QRect(120, y, 110, 22), QString::fromLatin1(text));
}
} // namespace

TFormAddToMap::TFormAddToMap(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormAddToMap"));
    setWindowTitle(QStringLiteral("Adding Position to the Wafer Map"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    EditPosiX = addToMapEdit(this, "EditPosiX", "Position X(mm):", "0.000", 8);
    EditPosiY = addToMapEdit(this, "EditPosiY", "Position Y(mm):", "0.000", 34);
    EditPosiZ = addToMapEdit(this, "EditPosiZ", "Position Z(mm):", "0.000", 60);
    EditSizeX = addToMapEdit(this, "EditSizeX", "Size X(um):", "0.000", 86);
    EditSizeY = addToMapEdit(this, "EditSizeY", "Size Y(um):", "0.000", 112);
    EditClass = addToMapEdit(this, "EditClass", "Class Code:", "0", 138);
    BtnOK = new TButton(QStringLiteral("OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setModalResult(mrOk);
    BtnOK->setGeometry(30, 170, 80, 26);
    BtnCancel = new TButton(QStringLiteral("Cancel"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setModalResult(mrCancel);
    BtnCancel->setGeometry(130, 170, 80, 26);
    // The filter sees keys only of the edits listed here, so a further field has to join the list.
    for (TEdit* e : { EditPosiX, EditPosiY, EditPosiZ, EditSizeX, EditSizeY, EditClass })
        e->installEventFilter(this);
    resize(240, 204);
}

TFormAddToMap::~TFormAddToMap()
{
    // The global is cleared only if it points to this form; a pointer to another instance stays.
    if (FormAddToMap == this)
        FormAddToMap = nullptr;
}

double TFormAddToMap::GetPosiX() const { return StrToCheckedFloat(EditPosiX->Text(), 1.0, kMillimetreLimit); }
double TFormAddToMap::GetPosiY() const { return StrToCheckedFloat(EditPosiY->Text(), 1.0, kMillimetreLimit); }
double TFormAddToMap::GetPosiZ() const { return StrToCheckedFloat(EditPosiZ->Text(), 1.0, kMillimetreLimit); }
double TFormAddToMap::GetSizeX() const { return StrToCheckedFloat(EditSizeX->Text(), 1.0, kMillimetreLimit); }
double TFormAddToMap::GetSizeY() const { return StrToCheckedFloat(EditSizeY->Text(), 1.0, kMillimetreLimit); }
int TFormAddToMap::GetClassCode() const { return StrToInt(EditClass->Text()); }
// The text has three decimals in at least eight places: 12.5 becomes "  12.500". GetPosiX
// therefore gives back the value rounded to 0.001.
void TFormAddToMap::SetPosiX(double value) { EditPosiX->setText(Format(QStringLiteral("%8.3f"), { value })); }
void TFormAddToMap::SetPosiY(double value) { EditPosiY->setText(Format(QStringLiteral("%8.3f"), { value })); }

void TFormAddToMap::SetPoint(double x, double y, int classCode)
{
    // Position Z is not touched and keeps the text it had.
    SetPosiX(x);
    SetPosiY(y);
    EditSizeX->setText(QStringLiteral("0.000"));
    EditSizeY->setText(QStringLiteral("0.000"));
    EditClass->setText(Format(QStringLiteral("%3d"), { classCode }));
}

// The focus starts on OK and not in a field, so a point filled in by SetPoint can be confirmed
// straight away.
void TFormAddToMap::FormShow(QObject*) { BtnOK->setFocus(); }

bool TFormAddToMap::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && qobject_cast<TEdit*>(watched)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            focusNextChild();
            // Returning true ends the key here, so Return in a field reaches neither the edit nor
            // the form. From the class code, the last field, the focus goes on to OK.
            return true;
        }
    }
    return TForm::eventFilter(watched, event);
}
