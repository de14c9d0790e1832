/*
 * Builds the gas dialog in code and steers its keys, choices and access. The constructor creates
 * the controls at fixed places, FormCreate fills the port and line lists, and FormShow sets the
 * access again at each showing. Key presses in the controls pass through eventFilter first, which
 * hands them to FormKeyPress and then deals with Escape itself. The dialog holds no gas data; the
 * controls are its only state.
 */
#include "transfer/gas/KYRGasDataDlg.h"

#include <QKeyEvent>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/NumEdit.h"
#include "platform/base/Dialogs.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "transfer/gas/GasService.h"

TKYRGasDataDlg* KYRGasDataDlg = nullptr;

namespace
{

// The new control belongs to its Qt parent, which deletes it, so the plain pointers in the class
// need no delete.
template <class T> T* make(QWidget* parent, const char* name, int x, int y, int w, int h)
{
    T* c = new T(parent);
    c->setObjectName(QLatin1String(name));
    c->setGeometry(x, y, w, h);
    return c;
}

// The label is not kept by the caller: the parent owns it, and its text is not changed later.
void gasLabel(QWidget* parent, const char* text, int x, int y)
{
    auto* l = new TLabel(QLatin1String(text), parent);
    l->move(x, y);
}

// A value outside its range is refused with a message naming the field,
// never replaced by the limit.
TNumEdit* numEdit(QWidget* parent, const char* name, const char* caption, int y, double lo, double hi)
{
    // These fields share one column, x 150 and 100 by 24, so a caller gives only the vertical
    // position. The caption serves the range message; the visible label is a separate gasLabel
    // call.
    auto* e = make<TNumEdit>(parent, name, 150, y, 100, 24);
    e->setFieldCaption(QLatin1String(caption));
    e->setNumFormat(QStringLiteral("%7.3f"));
    e->setMinValue(lo);
    e->setMaxValue(hi);
    e->setRangeCheck(true);
    return e;
}

} // namespace

// Controls must be created before the loop at the end, because findChildren finds only those that
// exist by then; one added after it would miss the Enter and Escape handling.
TKYRGasDataDlg::TKYRGasDataDlg(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("KYRGasDataDlg"));
    setWindowTitle(QStringLiteral("Gas Injector Data"));
    setStayOnTop(true);
    setNoBorderIcons();
    QFont f(QStringLiteral("Arial"));
    f.setBold(true);
    setFont(f);
    setFixedSize(300, 410);

    Panel1 = make<TPanel>(this, "Panel1", 8, 8, 284, 350);
    Edit_Name = make<TEdit>(Panel1, "Edit_Name", 150, 10, 124, 24);
    gasLabel(Panel1, "Gas Name : ", 10, 14);
    CbBox_InputType = make<TComboBox>(Panel1, "CbBox_InputType", 150, 40, 124, 24);
    CbBox_InputType->setStyle(TComboBoxStyle::csDropDownList);
    // These two choices do not depend on the options, so they are set here; the port and line
    // lists stay empty until FormCreate.
    CbBox_InputType->setItems({ QStringLiteral("Thickness"), QStringLiteral("Sheet R") });
    gasLabel(Panel1, "Input Type", 10, 44);
    CbBox_GunPort = make<TComboBox>(Panel1, "CbBox_GunPort", 150, 70, 124, 24);
    CbBox_GunPort->setStyle(TComboBoxStyle::csDropDownList);
    gasLabel(Panel1, "Port No.", 10, 74);
    CbBox_MGSLine = make<TComboBox>(Panel1, "CbBox_MGSLine", 150, 100, 124, 24);
    CbBox_MGSLine->setStyle(TComboBoxStyle::csDropDownList);
    gasLabel(Panel1, "M.G.S Line", 10, 104);
    CheckBox_SEMEnable = make<TCheckBox>(Panel1, "CheckBox_SEMEnable", 10, 132, 130, 22);
    CheckBox_SEMEnable->setText(QStringLiteral("SEM Enable"));
    CheckBox_WithEV1 = make<TCheckBox>(Panel1, "CheckBox_WithEV1", 10, 158, 130, 22);
    CheckBox_WithEV1->setText(QStringLiteral("With EV1"));
    CheckBox_WithEV2 = make<TCheckBox>(Panel1, "CheckBox_WithEV2", 150, 158, 124, 22);
    CheckBox_WithEV2->setText(QStringLiteral("With EV2"));
    NumEdit_LifeTime = numEdit(Panel1, "NumEdit_LifeTime", "Life (Hour)", 190, 0, 10000);
    gasLabel(Panel1, "Life (Hour)", 10, 194);
    NumEdit_DeltaX = numEdit(Panel1, "NumEdit_DeltaX", "Delta X (um)", 220, -10, 10);
    gasLabel(Panel1, "Delta X (um)", 10, 224);
    NumEdit_DeltaY = numEdit(Panel1, "NumEdit_DeltaY", "Delta Y (um)", 250, -10, 10);
    gasLabel(Panel1, "Delta Y (um)", 10, 254);

    Btn_OK = make<TButton>(this, "Btn_OK", 60, 368, 80, 30);
    Btn_OK->setText(QStringLiteral("OK"));
    Btn_OK->setModalResult(mrOk);
    Btn_Cancel = make<TButton>(this, "Btn_Cancel", 160, 368, 80, 30);
    Btn_Cancel->setText(QStringLiteral("Cancel"));
    Btn_Cancel->setModalResult(mrCancel);
    Btn_OK->OnClick = [this](QObject*) { EndModal(this, mrOk); };
    Btn_Cancel->OnClick = [this](QObject*) { EndModal(this, mrCancel); };

    // The window sees the keys before its controls do.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

QString TKYRGasDataDlg::LineName(int line)
{
    switch (line) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
        return QStringLiteral("Line ") + QChar(QLatin1Char('A').unicode() + line - 1);
    case 6:
        return TransferOption(QStringLiteral("MGS")) ? QStringLiteral("W Gas") : QStringLiteral("Reservoir");
    default:
        return QStringLiteral("Not MGS");
    }
}

void TKYRGasDataDlg::FormCreate(QObject*)
{
    // The position in this list follows the options: "Manual", "1" and "2" are 0 to 2, then either
    // "M.G.S." is 3 or "MGS V1" to "MGS V4" are 3 to 6. With "MGS" present the four valve entries
    // are not offered, even if "MGS2" is present too.
    QStringList ports { QStringLiteral("Manual"), QStringLiteral("1"), QStringLiteral("2") };
    if (TransferOption(QStringLiteral("MGS")))
        ports << QStringLiteral("M.G.S.");
    else if (TransferOption(QStringLiteral("MGS2")) || TransferOption(QStringLiteral("MGS3")))
        ports << QStringLiteral("MGS V1") << QStringLiteral("MGS V2") << QStringLiteral("MGS V3") << QStringLiteral("MGS V4");
    CbBox_GunPort->setItems(ports);
    QStringList lines;
    // Starting at 0 makes the list position equal to the line number: position 0 is "Not MGS", 3
    // is "Line C", 6 is the last entry. Reordering the entries would break that match.
    for (int line = 0; line <= 6; ++line)
        lines << LineName(line);
    CbBox_MGSLine->setItems(lines);
    const bool evac = TransferOption(QStringLiteral("MGS3"));
    CheckBox_WithEV1->setEnabled(evac);
    CheckBox_WithEV2->setEnabled(evac);
}

void TKYRGasDataDlg::FormShow(QObject*)
{
    // A lower level must not find the controls as a service user left them.
    const bool service = KyrSysInfo && KyrSysInfo->UserLevel >= 3;
    for (QWidget* w : std::initializer_list<QWidget*> { Edit_Name, CbBox_GunPort, CbBox_MGSLine, NumEdit_LifeTime,
             CheckBox_SEMEnable, CheckBox_WithEV1, CheckBox_WithEV2 })
        w->setEnabled(service);
}

bool TKYRGasDataDlg::FormKeyPress(QObject*, int key)
{
    // Qt reports the main Enter key and the keypad's as two different keys, so both are tested.
    // Since the buttons are filtered as well, Enter on OK moves the focus on instead of pressing
    // it.
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    focusNextChild();
    return true;
}

bool TKYRGasDataDlg::eventFilter(QObject* watched, QEvent* event)
{
    // The cast to QKeyEvent is valid only for key events, hence the type test first. Other events,
    // and keys not consumed here, go on to the base class.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (FormKeyPress(watched, key))
            return true;
        if (key == Qt::Key_Escape) {
            // Escape goes through the button, so it leaves the dialog the same way as a click on
            // Cancel.
            Btn_Cancel->Click();
            return true;
        }
    }
    return TForm::eventFilter(watched, event);
}
