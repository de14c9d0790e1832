/*
 * Keeps a stay-on-top window with one text area, to which report lines are appended in order of
 * arrival. AddReport asks the static ReportLine for the text and adds nothing when it gives none,
 * so ReportLine alone decides what is listed.
 */
#include "screens/FormScanInfo.h"

#include <QVBoxLayout>

#include "platform/base/SysUtils.h"
#include "platform/vcl/StdCtrls.h"

TFormScanInfo* FormScanInfo = nullptr;

TFormScanInfo::TFormScanInfo(QWidget* parent)
    : TForm(parent)
{
    setWindowFlag(Qt::Window);
    setStayOnTop(true);
    setObjectName(QStringLiteral("FormScanInfo"));
    setCaption(QStringLiteral("FormScanInfo"));
    setBounds(146, 537, 224, 317);
    QFont f(QStringLiteral("MS PGothic"));
    f.setPixelSize(12);
    setFont(f);
    ScanMemo = new TMemo(this);
    ScanMemo->setObjectName(QStringLiteral("ScanMemo"));
    ScanMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ScanMemo);
}

std::optional<QString> TFormScanInfo::ReportLine(int reportNo, int dio, int errorCode)
{
    // Bits 0 to 6 may be set without a line: with error 0, a dio of 0x007F gives none, while
    // 0x0080 gives "(3) DIO=0080 ERR=0000" for report 3.
    if (errorCode == 0 && (dio & 0xFF80) == 0)
        return std::nullopt;
    return QStringLiteral("(") + QString::number(reportNo) + QStringLiteral(")") + QStringLiteral(" DIO=")
        + IntToHex(dio & 0xFFFF, 4) + QStringLiteral(" ERR=") + IntToHex(errorCode & 0xFFFF, 4);
}

void TFormScanInfo::AddReport(int reportNo, int dio, int errorCode)
{
    if (const auto line = ReportLine(reportNo, dio, errorCode))
        ScanMemo->appendPlainText(*line);
}
