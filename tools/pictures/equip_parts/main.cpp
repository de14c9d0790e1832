// Draws the pictures of the start-up screen's equipment-state view into a
// folder (the shipped ones live in data/Data/EquipStateParts):
//   equip_parts <folder>
// The pictures keep the bitmap names the program looks for; their content is
// PNG, which the program reads by content, so the shipped files stay small.

#include <cstdio>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include "tools/harness/ToolPrograms.h"

namespace equip_parts
{
namespace
{

// Each picture is 60 by 80 pixels. The drawing functions place their shapes by fixed coordinates
// within that frame, so a change to these sizes alone crops or pads the pictures and does not
// scale them.
constexpr int kW = 60;
constexpr int kH = 80;

// The same kVacuum and kAir fill both the chamber and the columns, so changing one keeps the two
// kinds of picture in agreement.
const QColor kBack(24, 28, 40);
const QColor kMetal(150, 156, 170);
const QColor kVacuum(40, 70, 150);
const QColor kAir(170, 200, 230);
const QColor kBeamEB(80, 220, 255);
const QColor kBeamFIB(255, 150, 40);
const QColor kOpen(40, 220, 60);
const QColor kClosed(220, 40, 40);

// The fill is needed because a QImage made from a size starts with undefined pixels. RGB32 carries
// no transparency, so the half-transparent brushes used later blend into the background at once.
// The BlankState picture is this canvas with nothing added.
QImage canvas()
{
    QImage img(kW, kH, QImage::Format_RGB32);
    img.fill(kBack);
    return img;
}

// The chamber: a box filled by what is inside it.
QImage chamber(const QColor& inside, bool light, bool arrows)
{
    QImage img = canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kMetal, 3));
    p.setBrush(inside);
    p.drawRoundedRect(QRectF(6, 14, 48, 56), 4, 4);
    p.setBrush(kMetal);
    p.drawRect(QRectF(22, 4, 16, 10));
    // The cone's alpha of 200 lets the chamber filling show through. The lamp comes after the cone
    // because it covers the tip: the tip is at y 18 and the lamp reaches from y 15 to 25.
    if (light) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 240, 120, 200));
        QPolygonF cone;
        cone << QPointF(30, 18) << QPointF(12, 66) << QPointF(48, 66);
        p.drawPolygon(cone);
        p.setBrush(QColor(255, 250, 160));
        p.drawEllipse(QPointF(30, 20), 5, 5);
    }
    // Y grows downwards, so the left arrow, with its head at y 56, points down and the right one,
    // with its head at y 30, points up.
    if (arrows) {
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(QPointF(20, 30), QPointF(20, 56));
        p.drawLine(QPointF(20, 56), QPointF(15, 50));
        p.drawLine(QPointF(20, 56), QPointF(25, 50));
        p.drawLine(QPointF(40, 56), QPointF(40, 30));
        p.drawLine(QPointF(40, 30), QPointF(35, 36));
        p.drawLine(QPointF(40, 30), QPointF(45, 36));
    }
    return img;
}

// The chuck flag recolours the plate and adds the marks below it, while the sample flag adds only
// the disc. The disc is painted after the plate because they overlap: it ends at y 42 and the
// plate starts at y 40.
QImage stage(bool sample, bool chuck)
{
    QImage img = canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kMetal);
    p.drawRect(QRectF(26, 48, 8, 26));
    p.drawRect(QRectF(14, 70, 32, 6));
    p.setBrush(chuck ? QColor(240, 200, 40) : QColor(110, 114, 124));
    p.drawRect(QRectF(6, 40, 48, 8));
    if (sample) {
        p.setBrush(QColor(200, 210, 230));
        p.drawEllipse(QRectF(8, 34, 44, 8));
    }
    if (chuck) {
        p.setPen(QPen(QColor(240, 200, 40), 1.5));
        // Gives four marks, at x 12, 24, 36 and 48; the middle two stand clear of the post, which
        // spans 26 to 34.
        for (int x = 12; x <= 48; x += 12)
            p.drawLine(QPointF(x, 52), QPointF(x, 58));
    }
    return img;
}

QImage gasInjector(bool up, bool valveOpen)
{
    QImage img = canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The tube is tip - 18 long, so a raised nozzle gets 26 pixels and a lowered one 46. Only the
    // length differs; the angle stays the same.
    const double tip = up ? 44 : 64;
    p.setPen(Qt::NoPen);
    p.setBrush(kMetal);
    p.drawRect(QRectF(6, 8, 20, 14));
    // The origin moves to the middle of the housing's lower edge, so the tube turns about the
    // point where it leaves the housing. Minus 35 degrees swings it down and to the right. The
    // restore is needed because everything drawn afterwards uses plain picture coordinates.
    p.save();
    p.translate(16, 22);
    p.rotate(-35);
    p.drawRect(QRectF(-4, 0, 8, tip - 18));
    p.restore();
    p.setBrush(valveOpen ? kOpen : kClosed);
    p.drawEllipse(QPointF(16, 15), 5, 5);
    if (valveOpen) {
        p.setBrush(QColor(160, 255, 160, 150));
        // 0.57 and 0.82 are the sine and cosine of 35 degrees, which turn the tube length back
        // into picture coordinates. For the lowered nozzle, 46 gives an end near (42, 60), and the
        // cloud sits 4 pixels beyond it on both axes. A change of the rotation must be made here
        // too.
        const double x = 16 + (tip - 18) * 0.57;
        const double y = 22 + (tip - 18) * 0.82;
        p.drawEllipse(QPointF(x + 4, y + 4), 7, 5);
    }
    p.setPen(QPen(Qt::white, 1, Qt::DashLine));
    p.drawLine(QPointF(0, 72), QPointF(kW, 72));
    return img;
}

// With evacuated false, the beam, its colour and the valve state are all ignored and a dark cross
// is drawn instead, so one vented picture covers every such combination.
QImage column(const QColor& beamColour, bool evacuated, bool beam, bool valveOpen)
{
    QImage img = canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath body;
    body.moveTo(16, 4);
    body.lineTo(44, 4);
    body.lineTo(44, 50);
    body.lineTo(36, 64);
    body.lineTo(24, 64);
    body.lineTo(16, 50);
    body.closeSubpath();
    p.setPen(QPen(kMetal, 2));
    p.setBrush(evacuated ? kVacuum : kAir);
    p.drawPath(body);
    if (evacuated) {
        p.setPen(Qt::NoPen);
        p.setBrush(valveOpen ? kOpen : kClosed);
        // An open valve is two blocks at the walls with a gap from x 18 to 42; a closed one is a
        // single bar across the body.
        if (valveOpen) {
            p.drawRect(QRectF(12, 30, 6, 6));
            p.drawRect(QRectF(42, 30, 6, 6));
        } else {
            p.drawRect(QRectF(16, 30, 28, 6));
        }
        if (beam) {
            p.setPen(QPen(beamColour, 3));
            // Through an open valve the beam runs to y 76, past the column's end at 64. With the
            // valve closed it stops at y 30, the bar's upper edge.
            p.drawLine(QPointF(30, 8), QPointF(30, valveOpen ? 76 : 30));
        }
    } else {
        p.setPen(QPen(QColor(30, 40, 60), 2));
        p.drawLine(QPointF(20, 20), QPointF(40, 44));
        p.drawLine(QPointF(40, 20), QPointF(20, 44));
    }
    return img;
}

} // namespace

int Main(int argc, char** argv)
{
    // Must precede the QGuiApplication, which picks its platform plugin while being constructed.
    // The offscreen plugin lets the tool run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: equip_parts <folder>\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    // mkpath creates missing parent folders too and succeeds if the folder already exists, so the
    // tool can be run again over its own output.
    if (!QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }
    struct Picture {
        const char* name;
        QImage image;
    };
    // Every picture is drawn before the first one is saved, so the loop below does nothing but
    // write.
    const Picture pictures[] = {
        { "MainChamberLightON.bmp", chamber(kVacuum, true, false) },
        { "MainChamberEvac.bmp", chamber(kVacuum, false, false) },
        { "MainChamberVent.bmp", chamber(kAir, false, false) },
        { "MainChamberChanging.bmp", chamber(QColor(90, 120, 180), false, true) },
        { "SampleStage_SampleON_ChuckON.bmp", stage(true, true) },
        { "SampleStage_SampleON_ChuckOFF.bmp", stage(true, false) },
        { "SampleStage_SampleOFF_ChuckOFF.bmp", stage(false, false) },
        { "GasInjectorNozleUpValveOpen.bmp", gasInjector(true, true) },
        { "GasInjectorNozleUp.bmp", gasInjector(true, false) },
        { "GasInjectorNozleDownValveOpen.bmp", gasInjector(false, true) },
        { "GasInjectorNozleDown.bmp", gasInjector(false, false) },
        { "BlankState.bmp", canvas() },
        { "ColumnEB_BeamON_ValveOpen.bmp", column(kBeamEB, true, true, true) },
        { "ColumnEB_BeamON_ValveClose.bmp", column(kBeamEB, true, true, false) },
        { "ColumnEB_BeamOFF_ValveOpen.bmp", column(kBeamEB, true, false, true) },
        { "ColumnEB_BeamOFF_ValveClose.bmp", column(kBeamEB, true, false, false) },
        { "ColumnEB_VENT.bmp", column(kBeamEB, false, false, false) },
        { "ColumnFIB_BeamON_ValveOpen.bmp", column(kBeamFIB, true, true, true) },
        { "ColumnFIB_BeamON_ValveClose.bmp", column(kBeamFIB, true, true, false) },
        { "ColumnFIB_BeamOFF_ValveOpen.bmp", column(kBeamFIB, true, false, true) },
        { "ColumnFIB_BeamOFF_ValveClose.bmp", column(kBeamFIB, true, false, false) },
        { "ColumnFIB_VENT.bmp", column(kBeamFIB, false, false, false) },
    };
    for (const Picture& pic : pictures) {
        const QString path = dir.filePath(QLatin1String(pic.name));
        // The format is given explicitly because save would otherwise choose BMP from the file
        // name's ending. The first failure ends the run, and pictures written before it stay in
        // the folder.
        if (!pic.image.save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}

KYR_TOOL_PROGRAM(Main);
} // namespace equip_parts
