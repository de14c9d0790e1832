#include "screens/FormScanInfo.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "platform/base/SysUtils.h"

TFormScanInfo* FormScanInfo = nullptr;

TFormScanInfo::TFormScanInfo(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FormScanInfo"));
    setWindowTitle(QStringLiteral("FormScanInfo"));
    setGeometry(146, 537, 224, 317);
    QFont f(QStringLiteral("MS PGothic"));
    f.setPixelSize(12);
    setFont(f);
    ScanMemo = new QPlainTextEdit(this);
    ScanMemo->setObjectName(QStringLiteral("ScanMemo"));
    ScanMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ScanMemo);
}

std::optional<QString> TFormScanInfo::ReportLine(int reportNo, int dio, int errorCode)
{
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
