#include "linkage/FormZMapTopo.h"

#include <QLabel>

#include "platform/base/SysUtils.h"

TFormZMapTopo::TFormZMapTopo(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormZMapTopo"));
    setWindowTitle(QStringLiteral("Zmap Topography"));
    LabelSummary = new QLabel(this);
    LabelSummary->setObjectName(QStringLiteral("LabelSummary"));
    LabelSummary->setGeometry(8, 8, 285, 40);
}

void TFormZMapTopo::FormShow(QObject*)
{
    const int points = GetDataNum ? GetDataNum() : 0;
    // An empty map has no mean height to show.
    LabelSummary->setText(points > 0 && MeanZ
            ? Format(QStringLiteral("Points: %d   Mean Z: %.4f mm"), { points, MeanZ() })
            : Format(QStringLiteral("Points: %d"), { points }));
}
