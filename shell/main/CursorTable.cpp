// The program's own cursors, drawn at the start and registered in the
// screen's cursor table under their numbers: the die-reference and target
// cross of the wafer map, the scratch pad's pen and hand, and the upward
// arrow.
#include <functional>

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "platform/vcl/Cursors.h"
#include "shell/main/KyrMainForm.h"

namespace
{
constexpr int kSize = 32;

// Black strokes with a white rim, so the cursor shows on dark and light images.
void stroke(QPainter& p, const QPainterPath& path)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(QPen(Qt::black, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

QCursor drawn(const std::function<QPainterPath()>& shape, int hotX, int hotY)
{
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    stroke(p, shape());
    p.end();
    return QCursor(pixmap, hotX, hotY);
}

QPainterPath dieReference()
{
    QPainterPath path;
    path.addRect(8, 8, 16, 16);
    path.moveTo(16, 2);
    path.lineTo(16, 30);
    path.moveTo(2, 16);
    path.lineTo(30, 16);
    return path;
}

QPainterPath targetCross()
{
    QPainterPath path;
    path.addEllipse(QPointF(16, 16), 8, 8);
    path.moveTo(16, 1);
    path.lineTo(16, 12);
    path.moveTo(16, 20);
    path.lineTo(16, 31);
    path.moveTo(1, 16);
    path.lineTo(12, 16);
    path.moveTo(20, 16);
    path.lineTo(31, 16);
    return path;
}

QPainterPath pen()
{
    QPainterPath path;
    path.moveTo(1, 30);
    path.lineTo(4, 22);
    path.lineTo(24, 2);
    path.lineTo(29, 7);
    path.lineTo(9, 27);
    path.closeSubpath();
    path.moveTo(4, 22);
    path.lineTo(9, 27);
    return path;
}

QPainterPath handNwse()
{
    QPainterPath path;
    path.moveTo(4, 4);
    path.lineTo(28, 28);
    path.moveTo(4, 4);
    path.lineTo(4, 12);
    path.moveTo(4, 4);
    path.lineTo(12, 4);
    path.moveTo(28, 28);
    path.lineTo(28, 20);
    path.moveTo(28, 28);
    path.lineTo(20, 28);
    return path;
}

QPainterPath upIl()
{
    QPainterPath path;
    path.moveTo(16, 2);
    path.lineTo(26, 14);
    path.lineTo(20, 14);
    path.lineTo(20, 30);
    path.lineTo(12, 30);
    path.lineTo(12, 14);
    path.lineTo(6, 14);
    path.closeSubpath();
    return path;
}
} // namespace

void TForm_KyrMain::LoadCursorTable()
{
    using namespace screencursors;
    Set(kDieReference, drawn(dieReference, 16, 16));
    Set(kTargetCross, drawn(targetCross, 16, 16));
    Set(kPen, drawn(pen, 1, 30));
    Set(kHandNwse, drawn(handNwse, 16, 16));
    Set(kUpIl, drawn(upIl, 16, 2));
}
