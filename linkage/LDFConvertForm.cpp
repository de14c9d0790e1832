/*
 * Reads an LDF inspection list into Data and shows it as text. ConvertLdfFile does the reading and
 * can be called without the dialog; BtnConvertClick asks for a file, calls it, and then fills the
 * labels and the memo through the getters. Data holds one list at a time, so the getters speak of
 * the last file read.
 */
#include "linkage/LDFConvertForm.h"

#include "foundation/controls/KyrBtn.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/FileDialogs.h"
#include "platform/vcl/StdCtrls.h"

TFormLDFConverter* FormLDFConverter = nullptr;

TFormLDFConverter::TFormLDFConverter(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormLDFConverter"));
    setWindowTitle(QStringLiteral("LDF Converter"));
    BtnConvert = new TKyrBtn(this);
    BtnConvert->setObjectName(QStringLiteral("BtnConvert"));
    BtnConvert->setCaption(QStringLiteral("Convert"));
    BtnConvert->setGeometry(8, 8, 90, 30);
    BtnConvert->OnClick = [this](QObject*) { BtnConvertClick(); };
    const char* const captions[] = { "LotID:", "WaferID:", "Mask Size:" };
    // Holds the addresses of the members, so the loop can create each value label and store it in
    // its member. The rows lie 24 pixels apart, at 8, 32 and 56.
    TLabel** values[] = { &LabelLotID, &LabelWaferID, &LabelMaskSize };
    const char* const names[] = { "LabelLotID", "LabelWaferID", "LabelMaskSize" };
    for (int i = 0; i < 3; ++i) {
        auto* caption = new TLabel(this);
        caption->setCaption(QString::fromLatin1(captions[i]));
        caption->setGeometry(110, 8 + i * 24, 90, 22);
        *values[i] = new TLabel(this);
        (*values[i])->setObjectName(QString::fromLatin1(names[i]));
        (*values[i])->setCaption(QStringLiteral("***"));
        (*values[i])->setGeometry(200, 8 + i * 24, 200, 22);
    }
    Memo1 = new TMemo(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(8, 90, 480, 300);
    resize(496, 400);
}

bool TFormLDFConverter::ConvertLdfFile(const QString& fileName)
{
    // The labels go back to the placeholder before reading. This method does not fill them
    // afterwards; BtnConvertClick does.
    for (TLabel* l : { LabelLotID, LabelWaferID, LabelMaskSize })
        l->setCaption(QStringLiteral("***"));
    return Data.ReadFile(fileName);
}

void TFormLDFConverter::BtnConvertClick()
{
    TOpenDialog dialog;
    dialog.Name = QStringLiteral("OpenDialogLdf");
    dialog.Title = QStringLiteral("Selecting LDF File");
    dialog.Filter = QStringLiteral("LDF Files(*.ldf)|*.ldf|All Files(*.*)|*.*");
    dialog.InitialDir = MapWindowsPath(QStringLiteral("C:\\"));
    // Cancelling leaves the list shown before as it was.
    if (!dialog.Execute(this))
        return;
    if (!ConvertLdfFile(dialog.FileName)) {
        MessageDlgPos(QStringLiteral("Can Not convert ") + dialog.FileName + QStringLiteral("."), TMsgDlgType::mtError,
            mbOK, 0, 400, 400);
        return;
    }
    Memo1->clear();
    LabelLotID->setCaption(Data.LotID);
    LabelWaferID->setCaption(Data.WaferID);
    LabelMaskSize->setCaption(Format(QStringLiteral("%6.1f (mm)"), { Data.SampleSize }));
    QStringList lines;
    // GetCount turns a negative count into 0. If Count were larger than the stored records, the
    // getters would give default values for the extra rows instead of reading past the end.
    for (int i = 0; i < GetCount(); ++i)
        lines << Format(QStringLiteral("%4d %10.6f %10.6f %10.6f %10.6f %4d"),
            { GetNo(i), GetX(i), GetY(i), GetValue3(i), GetValue4(i), GetValue5(i) });
    Memo1->setText(lines.join(QLatin1Char('\n')));
}
