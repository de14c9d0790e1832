/*
 * Asks the operator to pick one wafer from a list and returns its row. AskForWafer fills a new
 * dialog before showing it and reads the row only after mrOk, while the dialog still exists. The
 * row equals the index in the list passed in, because the items are added in that order.
 */
#include "linkage/FormSelectWafer.h"

#include <memory>

#include <QFileInfo>
#include <QListWidget>

#include "platform/base/Dialogs.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"

TFormSelectWafer::TFormSelectWafer(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormSelectWafer"));
    setWindowTitle(QStringLiteral("Select Wafer"));
    setWindowFlag(Qt::Window);
    setStayOnTop(true);
    Position = TPosition::poScreenCenter;
    resize(440, 300);
    LabelFile = new TLabel(this);
    LabelFile->setObjectName(QStringLiteral("LabelFile"));
    LabelFile->setGeometry(8, 8, 424, 24);
    ListBoxWafer = new QListWidget(this);
    ListBoxWafer->setObjectName(QStringLiteral("ListBoxWafer"));
    ListBoxWafer->setGeometry(8, 36, 424, 212);
    ListBoxWafer->setSelectionMode(QAbstractItemView::SingleSelection);
    BtnOK = new TButton(QStringLiteral("OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setGeometry(256, 260, 84, 30);
    BtnOK->setModalResult(mrOk);
    BtnCancel = new TButton(QStringLiteral("Cancel"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setGeometry(348, 260, 84, 30);
    BtnCancel->setModalResult(mrCancel);
    // Makes the clicked row current before closing, so the result is read as after OK.
    connect(ListBoxWafer, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        ListBoxWafer->setCurrentItem(item);
        setModalResult(mrOk);
    });
}

void TFormSelectWafer::SetWafers(const QString& fileName, const QStringList& wafers)
{
    LabelFile->setCaption(QFileInfo(fileName).fileName());
    ListBoxWafer->clear();
    ListBoxWafer->addItems(wafers);
    // An empty list has no row to choose, so even OK then yields -1.
    ListBoxWafer->setCurrentRow(wafers.isEmpty() ? -1 : 0);
}

int TFormSelectWafer::ChosenWafer() const
{
    return ListBoxWafer->currentRow();
}

int AskForWafer(QWidget* parent, const QString& fileName, const QStringList& wafers)
{
    // Owned here despite the parent: deleting a Qt child detaches it from its parent, so it is not
    // deleted twice.
    auto dialog = std::make_unique<TFormSelectWafer>(parent);
    dialog->SetWafers(fileName, wafers);
    if (dialog->ShowModal() != mrOk)
        return -1;
    return dialog->ChosenWafer();
}
