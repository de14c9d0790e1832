/*
 * Lets the operator choose the display medium and sends the resulting magnification to the
 * information overlays of the other windows. A click on the radio group switches the magnification
 * number on or off in both strips, loads the item's preset into the edit and passes the edit's
 * value on; leaving the edit passes a typed value on in the same way. Choices therefore take
 * effect at once, without waiting for a button. Windows that do not exist are skipped.
 */
#include "screens/view/DispInfoDlg.h"

#include <QKeyEvent>

#include "foundation/controls/NumEdit.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/MeasureWindows.h"
#include "foundation/windows/ProcessView.h"
#include "foundation/windows/ScreenTools.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/KYRDispInfo.h"
#include "screens/subview/ImageMainFormSub.h"
#include "screens/view/ImageMainForm.h"
#include "foundation/windows/SideStrip.h"

// The constructor does not set this pointer, so whoever creates the dialog must assign it. Users
// test it for null first.
TKYRPropertyDlg_DispInfo* KYRPropertyDlg_DispInfo = nullptr;

namespace
{
// Must match the position of "User-defined" in the radio group's item list, counted from 0.
constexpr int kUserDefined = 4;

TButton* button(QWidget* parent, const char* name, const char* caption, int left, int top)
{
    auto* b = new TButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QLatin1String(name));
    b->setBounds(left, top, 90, 28);
    return b;
}

// Either strip may be absent, or present without an overlay; both cases are passed over silently.
void setMagNumber(TScreenTools* window, bool on)
{
    if (window && window->AppDispInfo)
        window->AppDispInfo->SetDispMagNumber(on);
}
} // namespace

TKYRPropertyDlg_DispInfo::TKYRPropertyDlg_DispInfo(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("KYRPropertyDlg_DispInfo"));
    setCaption(QStringLiteral("Display Infomatuin Properties"));
    setStayOnTop(true);
    setNoBorderIcons();
    setFixedSize(501, 495);

    Panel_Display = new TPanel(this);
    Panel_Display->setObjectName(QStringLiteral("Panel_Display"));
    Panel_Display->setBounds(5, 5, 491, 116);
    Panel_Display->setColor(clGray);

    PageControl_DispInfo = new TPageControl(this);
    PageControl_DispInfo->setObjectName(QStringLiteral("PageControl_DispInfo"));
    PageControl_DispInfo->setBounds(5, 128, 491, 316);
    TabSheet_MagNumber = new TTabSheet(PageControl_DispInfo, QStringLiteral("Mag Number"));
    TabSheet_MagNumber->setObjectName(QStringLiteral("TabSheet_MagNumber"));

    RadioGroup_MagSelect = new TRadioGroup(TabSheet_MagNumber);
    RadioGroup_MagSelect->setObjectName(QStringLiteral("RadioGroup_MagSelect"));
    RadioGroup_MagSelect->setCaption(QStringLiteral("Mag Select"));
    RadioGroup_MagSelect->setBounds(8, 8, 200, 170);
    // The order is significant: the item index goes straight into PresetOf, and index 0 means that
    // no number is shown.
    RadioGroup_MagSelect->setItems({ QStringLiteral("No Disp"), QStringLiteral("19 inch TFT"),
        QStringLiteral("A4 Printer"), QStringLiteral("Polaroid"), QStringLiteral("User-defined") });
    RadioGroup_MagSelect->setItemIndex(0);

    Label_MagFactor = new TLabel(QStringLiteral("Magnification at FOV1000"), TabSheet_MagNumber);
    Label_MagFactor->setObjectName(QStringLiteral("Label_MagFactor"));
    Label_MagFactor->setBounds(224, 24, 200, 20);
    NumEdit_MagFactor = new TNumEdit(TabSheet_MagNumber);
    NumEdit_MagFactor->setObjectName(QStringLiteral("NumEdit_MagFactor"));
    NumEdit_MagFactor->setBounds(224, 48, 120, 24);
    NumEdit_MagFactor->setNumFormat(QStringLiteral("%8.2f"));
    // The limits also keep zero and negative magnifications out of a typed value.
    NumEdit_MagFactor->setMinValue(1.0);
    NumEdit_MagFactor->setMaxValue(100000.0);
    NumEdit_MagFactor->setRangeCheck(true);
    NumEdit_MagFactor->setDoubleValue(270.0);
    NumEdit_MagFactor->setEnabled(false);

    Btn_OK = button(this, "Btn_OK", "OK", 112, 456);
    Btn_Cancel = button(this, "Btn_Cancel", "Cancel", 208, 456);
    Btn_Apply = button(this, "Btn_Apply", "Apply", 304, 456);
    Btn_Save = button(this, "Btn_Save", "Save", 400, 456);

    // The handlers are attached last, so the initial values set above cannot reach the other
    // windows while the dialog is being built.
    RadioGroup_MagSelect->OnClick = [this](QObject* s) { RadioGroup_MagSelectClick(s); };
    NumEdit_MagFactor->OnExit = [this](QObject* s) { NumEdit_MagFactorExit(s); };
    Btn_OK->OnClick = [this](QObject* s) { Btn_OKClick(s); };
    Btn_Cancel->OnClick = [this](QObject* s) { Btn_CancelClick(s); };
    Btn_Apply->OnClick = [this](QObject* s) { Btn_ApplyClick(s); };
}

// The user-defined item starts from the same 270 as the 19 inch screen. Index 2 gives 180, while 0
// or an index past the list gives 0, which callers must not take for a usable factor.
double TKYRPropertyDlg_DispInfo::PresetOf(int index)
{
    switch (index) {
    case 1:
    case kUserDefined:
        return 270.0;
    case 2:
        return 180.0;
    case 3:
        return 150.0;
    default:
        return 0.0;
    }
}

// The edit is locked first and released only for the user-defined item. Choosing "A4 Printer"
// (index 2), for example, turns the numbers on, puts 180 into the locked edit and applies 180.
void TKYRPropertyDlg_DispInfo::RadioGroup_MagSelectClick(QObject*)
{
    NumEdit_MagFactor->setEnabled(false);
    const int index = RadioGroup_MagSelect->ItemIndex();
    const bool show = index > 0;
    setMagNumber(MainStripTools(), show);
    setMagNumber(SideStripTools(), show);
    // With "No Disp" the overlays keep their last factor; only the number disappears.
    if (!show)
        return;
    // Without this test an item added after the user-defined one would load 0 from PresetOf.
    if (index <= kUserDefined)
        NumEdit_MagFactor->setDoubleValue(PresetOf(index));
    if (index == kUserDefined)
        NumEdit_MagFactor->setEnabled(true);
    // The value is read back from the edit instead of from PresetOf, so what is applied is what
    // the edit holds.
    applyMagFactor(NumEdit_MagFactor->DoubleValue());
}

void TKYRPropertyDlg_DispInfo::NumEdit_MagFactorExit(QObject*)
{
    applyMagFactor(NumEdit_MagFactor->DoubleValue());
}

void TKYRPropertyDlg_DispInfo::applyMagFactor(double value)
{
    // The process view and the measurement window take the value; the two
    // image windows take the process view's, so all four scale alike.
    TKYRDispInfo* process = ProcessViewDispInfo();
    for (TKYRDispInfo* overlay : { process, MeasureDispInfo() })
        if (overlay)
            overlay->SetMagFactorAt1000(value);
    // Read only after the loop above has set it, so the image windows get the value the process
    // view really holds. Without a process view the given value is used directly.
    const double shared = process ? process->MagFactorAt1000() : value;
    TKYRDispInfo* images[] = { ViewForm ? ViewForm->DispInfo : nullptr, ViewFormSub ? ViewFormSub->FDispInfo : nullptr };
    for (TKYRDispInfo* overlay : images)
        if (overlay)
            overlay->SetMagFactorAt1000(shared);
}

void TKYRPropertyDlg_DispInfo::Btn_OKClick(QObject* Sender)
{
    Btn_ApplyClick(Sender);
    Close();
}

void TKYRPropertyDlg_DispInfo::Btn_ApplyClick(QObject*) { }

void TKYRPropertyDlg_DispInfo::Btn_CancelClick(QObject*)
{
    Close();
}

// Escape acts as Cancel. Enter moves the focus on, which makes the edit lose it and so applies a
// typed number without closing the dialog. Neither key reaches the base class.
void TKYRPropertyDlg_DispInfo::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        Btn_CancelClick(this);
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    TForm::keyPressEvent(event);
}
