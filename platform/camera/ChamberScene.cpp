#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>

#include "platform/camera/ChamberCamera.h"
#include "platform/instrument/SimInstrument.h"

namespace
{
// Rows and millimetres of the 640 x 480 picture.
constexpr double kPixelsPerMm = 30.0;
constexpr double kSurfaceRow = 206.0;
constexpr double kEucentricX = 320.0;

QColor grey(int v)
{
    v = std::clamp(v, 0, 255);
    return QColor(v, v, v);
}
} // namespace

QImage RenderChamberScene(const ChamberPose& pose, QSize size, int brightness, int contrast)
{
    QImage img(640, 480, QImage::Format_RGB32);
    // Brightness shifts and contrast stretches every grey about the middle.
    const double gain = std::max(0.0, contrast / 128.0);
    const int shift = brightness - 128;
    const auto tone = [&](int v) { return grey(static_cast<int>(128 + (v - 128) * gain) + shift); };
    img.fill(tone(28));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    // Chamber back wall with a port.
    p.setPen(Qt::NoPen);
    p.setBrush(tone(40));
    p.drawEllipse(QPointF(520, 120), 70, 70);
    p.setBrush(tone(22));
    p.drawEllipse(QPointF(520, 120), 48, 48);

    // SEM pole piece from above, the ion column coming in at 52 degrees.
    p.setBrush(tone(120));
    QPolygonF sem { { 250, 0 }, { 390, 0 }, { 390, 60 }, { 345, 120 }, { 295, 120 }, { 250, 60 } };
    p.drawPolygon(sem);
    p.setBrush(tone(150));
    p.drawRect(QRectF(308, 120, 24, 14));
    p.save();
    p.translate(kEucentricX, kSurfaceRow);
    p.rotate(-52.0);
    p.setBrush(tone(105));
    QPolygonF fib { { -40, -330 }, { 40, -330 }, { 40, -150 }, { 18, -90 }, { -18, -90 }, { -40, -150 } };
    p.drawPolygon(fib);
    p.setBrush(tone(140));
    p.drawRect(QRectF(-8, -90, 16, 12));
    p.restore();

    // The stage: its surface follows Z, its centre X, its top turns with the tilt.
    const double surface = kSurfaceRow - pose.z / 1000.0 * kPixelsPerMm;
    const double centre = kEucentricX + pose.x / 1000.0 * kPixelsPerMm * 0.25;
    const double depthScale = 1.0 + pose.y / 1000.0 / 200.0;
    p.setBrush(tone(70));
    p.drawRect(QRectF(centre - 150 * depthScale, surface + 70, 300 * depthScale, 480));
    p.setBrush(tone(85));
    p.drawRect(QRectF(centre - 30, surface + 22, 60, 50));
    p.save();
    p.translate(centre, surface);
    p.rotate(-pose.tilt);
    p.setBrush(tone(175));
    p.drawRect(QRectF(-90 * depthScale, 0, 180 * depthScale, 22));
    // The sample on the holder; its marks turn with the rotation.
    p.setBrush(tone(215));
    p.drawRect(QRectF(-55, -4, 110, 4));
    const double r = std::fmod(pose.rotation, 360.0) * M_PI / 180.0;
    p.setBrush(tone(60));
    p.drawRect(QRectF(45 * std::cos(r) - 3, -4, 6, 4));
    p.restore();

    // A little sensor noise, the same for the same pose.
    uint32_t seed = 2166136261u ^ static_cast<uint32_t>(pose.z) ^ (static_cast<uint32_t>(pose.x) << 7);
    for (int i = 0; i < 1500; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const int x = static_cast<int>(seed % 640);
        const int y = static_cast<int>((seed >> 10) % 480);
        const QRgb c = img.pixel(x, y);
        const int v = std::clamp(qGray(c) + static_cast<int>((seed >> 20) % 17) - 8, 0, 255);
        img.setPixel(x, y, qRgb(v, v, v));
    }
    p.end();
    return size == img.size() ? img : img.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage SimChamberCamera::Grab()
{
    SimInstrument& sim = SimInstrument::instance();
    ChamberPose pose;
    pose.x = sim.stageAxis(0).position;
    pose.y = sim.stageAxis(1).position;
    pose.z = sim.stageAxis(2).position;
    pose.tilt = sim.stageAxis(3).position / 1000.0;
    pose.rotation = sim.stageAxis(4).position / 1000.0;
    return RenderChamberScene(pose, FrameSize(), Brightness(), Contrast());
}
