/*
 * Lets the base class paint the group box, then replaces its caption with one in relief.
 */
#include "foundation/controls/KyrGroupBox.h"

#include <QPainter>

#include "foundation/controls/KyrLabel.h"
#include "platform/vcl/Font.h"

TKyrGroupBox::TKyrGroupBox(QWidget* parent) : TGroupBox(parent) {}

void TKyrGroupBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintGroupBox(p);
    const QString caption = title();
    const QFontMetrics fm(font());
    const int d = ReliefOffset(FontSize(font()));
    const int tw = fm.horizontalAdvance(caption);
    const int th = fm.height();
    // Covers the plain caption already painted, with room for the relief offset; otherwise it
    // would show through beside the relief text.
    p.fillRect(QRect(8, 0, tw + d, th + d), ColorToQColor(Color()));
    p.setFont(font());
    DrawRelief(p, QRect(8, 0, tw + d, th + d), Qt::AlignLeft | Qt::AlignTop, caption, ReliefColorsFor(FontColor()), d);
}
