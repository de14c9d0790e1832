/*
 * Polls the simulated instrument for the aperture in place and paints numbered circles, that one
 * in green. Nothing is read until Init; after that the timer drives TimerPollTimer, which asks for
 * a repaint only when the number has changed.
 */
#include "platform/apctrl/ActiveApCtrl.h"

#include <algorithm>

#include <QPainter>

#include "platform/base/Clock.h"
#include "platform/instrument/SimInstrument.h"

TActiveApCtrl::TActiveApCtrl(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ActiveApCtrl1"));
    timer_ = new TTimer(this);
    timer_->setInterval(kPollMs);
    timer_->setEnabled(false);
    timer_->OnTimer = [this] { TimerPollTimer(); };
}

void TActiveApCtrl::Init()
{
    started_ = true;
    // Needs started_ set, or it returns at once. Reading here spares the first picture a wait of
    // one poll interval.
    TimerPollTimer();
    timer_->setEnabled(true);
}

void TActiveApCtrl::setCount(int count)
{
    count_ = std::max(0, count);
    update();
}

void TActiveApCtrl::TimerPollTimer()
{
    if (!started_)
        return;
    const int now = SimInstrument::instance().apertureInPlace();
    if (now != apertureNo_) {
        apertureNo_ = now;
        update();
    }
}

void TActiveApCtrl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    if (count_ <= 0)
        return;
    // Two rows of pairs: the even (high-current) aperture of a pair above
    // the odd one, as the apertures sit on the strip.
    const int columns = (count_ + 1) / 2;
    // 20 apertures in 200 x 80 make 10 columns, a cell of min(20, 40) = 20 and a radius of 7.
    const double cell = std::min(width() / double(columns), height() / 2.0);
    const double r = std::max(2.0, cell * 0.35);
    QFont f = p.font();
    f.setPixelSize(std::max(6, int(cell * 0.35)));
    p.setFont(f);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < count_; ++i) {
        const QPointF c((i / 2 + 0.5) * cell, (i % 2 + 0.5) * cell);
        // While the number is -1 no index matches, so none is lit.
        const bool inPlace = i == apertureNo_;
        p.setPen(Qt::black);
        p.setBrush(inPlace ? QColor(Qt::green) : QColor(Qt::white));
        p.drawEllipse(c, r, r);
        p.drawText(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), Qt::AlignCenter, QString::number(i));
    }
}
