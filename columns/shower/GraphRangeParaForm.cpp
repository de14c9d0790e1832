/*
 * Builds a fixed-size parameter dialog in its constructor and reports how it was closed through
 * the modal result. The edits are left for the caller to fill and read; nothing here parses or
 * checks their text. Both button handlers only set the result, so the edits still hold what was
 * typed after Cancel as well.
 */
#include "columns/shower/GraphRangeParaForm.h"

#include "platform/base/Dialogs.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"

TFormGraphRangePara* FormGraphRangePara = nullptr;

namespace graphrangepara
{
// Builds one row: the edit is the return value and the label comes back through the reference
// parameter. The label's object name is the edit's name plus "Label", as in "EditMinLabel".
TEdit* LabelledEdit(QWidget* parent, TLabel*& label, const char* caption, const char* name, int y, int editWidth)
{
    label = new TLabel(QLatin1String(caption), parent);
    label->setObjectName(QLatin1String(name) + QStringLiteral("Label"));
    label->move(16, y + 4);
    auto* edit = new TEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(136, y, editWidth, 26);
    return edit;
}
} // namespace graphrangepara

TFormGraphRangePara::TFormGraphRangePara(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormGraphRangePara"));
    setWindowTitle(QStringLiteral("Graph Range Parameter"));
    setFixedSize(268, 267);
    Position = TPosition::poScreenCenter;

    LabelTitle = new TLabel(QString(), this);
    LabelTitle->setObjectName(QStringLiteral("LabelTitle"));
    LabelTitle->move(16, 12);
    EditMin = graphrangepara::LabelledEdit(this, LabelMin, "Min:", "EditMin", 44, 110);
    EditMax = graphrangepara::LabelledEdit(this, LabelMax, "Max:", "EditMax", 80, 110);
    EditPoint = graphrangepara::LabelledEdit(this, LabelPoint, "Point:", "EditPoint", 116, 110);
    EditOffset = graphrangepara::LabelledEdit(this, LabelOffset, "Emission Offset:", "EditOffset", 152, 90);
    UpDownOffset = new TUpDown(this);
    UpDownOffset->setObjectName(QStringLiteral("UpDownOffset"));
    UpDownOffset->setGeometry(226, 152, 20, 26);
    UpDownOffset->setMin(0);
    UpDownOffset->setMax(50);
    UpDownOffset->setAssociate(EditOffset);
    // Positions count tenths, so 0..50 covers offsets 0.0 to 5.0 and the starting position 10
    // stands for 1.0.
    UpDownOffset->setPosition(10);

    BtnOK = new TButton(QStringLiteral("OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setGeometry(24, 204, 96, 34);
    BtnOK->OnClick = [this](QObject* s) { BtnOKClick(s); };
    BtnCancel = new TButton(QStringLiteral("Cancel"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setGeometry(148, 204, 96, 34);
    BtnCancel->OnClick = [this](QObject* s) { BtnCancelClick(s); };
}

void TFormGraphRangePara::BtnOKClick(QObject*)
{
    // The caller must check for mrOk before it takes over the edits.
    setModalResult(mrOk);
}

void TFormGraphRangePara::BtnCancelClick(QObject*)
{
    setModalResult(mrCancel);
}
