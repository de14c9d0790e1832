/*
 * Builds a fixed-size pick dialog in code: a list on a panel above, OK and Cancel below, each
 * button carrying the modal result it stands for. The list starts empty, and the widgets have Qt
 * parents, so they are destroyed with the form.
 */
#include "linkage/map/DefectListForm.h"

#include <QFont>
#include <QListWidget>
#include <QShortcut>

#include "platform/base/Dialogs.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"

TFormDefectList::TFormDefectList(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormDefectList"));
    setWindowTitle(QStringLiteral("Defect List"));
    setFixedSize(210, 216);
    setNoBorderIcons();
    Panel1 = new TPanel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, 210, 176);
    ListBox1 = new QListWidget(Panel1);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setGeometry(0, 0, 210, 176);
    QFont font(QStringLiteral("Roman"));
    font.setPixelSize(16);
    ListBox1->setFont(font);
    // At 18 pixels a row, about nine rows fit into the height of 176 before the list scrolls.
    ListBox1->setStyleSheet(QStringLiteral(
        "QListWidget { background: #000080; color: white; } QListWidget::item { height: 18px; }"));
    OKBtn = new TButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(20, 184, 75, 25);
    OKBtn->setModalResult(mrOk);
    OKBtn->setDefault(true);
    CancelBtn = new TButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(115, 184, 75, 25);
    CancelBtn->setModalResult(mrCancel);
    // The cancel button answers the Escape key, as a dialog's cancel button does.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Goes through the button's own Click, so Escape and a mouse click take the same way out.
    connect(escape, &QShortcut::activated, this, [this] { CancelBtn->Click(); });
}
