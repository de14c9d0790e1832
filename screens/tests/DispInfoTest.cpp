/*
 * Checks the overlay painted over a picture: grid, cross mark, micron bar, text rows and optics
 * lines. One path paints the whole overlay through Paint at the widget's own size, the other calls
 * a single drawing step with a target rectangle. Results are judged by which pixels are no longer
 * transparent and by the figures a step leaves in LastLayout, which therefore have to be read
 * after the step that is meant. The record is attached by pointer, so a changed field takes effect
 * at the next drawing without attaching it again.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "foundation/windows/StripControls.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/PictureScale.h"
#include "screens/ImageInfo.h"
#include "screens/KYRDispInfo.h"

namespace
{

// A new QImage made from a size holds undefined pixels, so the fill is needed before anything is
// judged by alpha. With the default colour, a pixel whose alpha is above zero is one that was
// drawn on.
QImage Blank(int w, int h, QColor c = Qt::transparent)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(c);
    return img;
}

// Runs the whole Paint, which lays out by the widget's size and follows the display switches, so
// callers resize d and turn the parts on first. The image comes in by value, so the caller's own
// stays as it was.
QImage Render(TKYRDispInfo& d, QImage img)
{
    QPainter p(&img);
    d.Paint(p);
    return img;
}

// Calls one drawing step through a member pointer with the target given as an argument, so d needs
// neither a resize nor a display switch. The step is const yet leaves its figures in LastLayout;
// several callers drop the image and read only those.
QImage RenderStep(QRect (TKYRDispInfo::*step)(QPainter&, const QRect&) const, const TKYRDispInfo& d, int w, int h)
{
    QImage img = Blank(w, h);
    QPainter p(&img);
    (d.*step)(p, QRect(0, 0, w, h));
    return img;
}

// A record with every text and number the overlay shows.
TImageInfo FilledInfo()
{
    TImageInfo info;
    info.Title = "Cross section A";
    info.UserName = "operator";
    info.DateTime = "2026/01/05 09:00:00";
    info.Acc = 30.0;
    info.ProbeCur = 100.0;
    info.PosiX = 12.345;
    info.PosiY = -6.789;
    info.PosiT = 52.0;
    // Agrees with the width of 270 below at 1000 pixels. Callers that set another pitch leave
    // Width as it is.
    info.Pitch = 0.27;
    info.Width = 270.0;
    return info;
}

// The smallest rectangle holding every pixel that is not transparent.
QRect Ink(const QImage& img)
{
    // Starts null. Uniting a null rectangle with another gives the other, so the first inked row
    // sets the bounds, and a blank image gives an empty result.
    QRect ink;
    for (int y = 0; y < img.height(); ++y) {
        // Reading a row as QRgb needs 32 bits to a pixel, which the ARGB32 images from Blank have.
        const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        int left = 0;
        while (left < img.width() && qAlpha(row[left]) == 0)
            ++left;
        // Skipping a fully transparent row also guarantees that the scan from the right meets an
        // inked pixel and stops before it runs off the row.
        if (left == img.width())
            continue;
        int right = img.width() - 1;
        while (qAlpha(row[right]) == 0)
            --right;
        // Both ends are inclusive, hence the + 1: ink from column 3 to column 7 gives a width of
        // 5.
        ink |= QRect(left, y, right - left + 1, 1);
    }
    return ink;
}

} // namespace

TEST(DispInfo, FontAndCrossArmsScaleWithTheTargetWidth)
{
    const struct {
        int width;
        int fontSize;
        int small, middle, large;
    } cases[] = {
        { 400, 8, 5, 25, 50 },
        { 800, 12, 10, 50, 100 },
        { 1000, 12, 12, 62, 125 }, // Rnd(12.5) = 12, Rnd(62.5) = 62
        { 1600, 24, 20, 100, 200 },
    };
    TKYRDispInfo d;
    for (const auto& c : cases) {
        const QRect r(0, 0, c.width, c.width);
        EXPECT_EQ(TKYRDispInfo::GetInfoFontSize(r), c.fontSize) << c.width;
        const TCrossMarkSizeType sizes[]
            = { TCrossMarkSizeType::Small, TCrossMarkSizeType::Middle, TCrossMarkSizeType::Large };
        const int arms[] = { c.small, c.middle, c.large };
        for (int i = 0; i < 3; ++i) {
            d.SetCrossMarkSize(sizes[i]);
            // Each size is drawn on a fresh blank image, so the arms of an earlier size cannot be
            // mistaken for the current ones.
            const QImage img = RenderStep(&TKYRDispInfo::DrawCrossMark, d, c.width, c.width);
            EXPECT_EQ(d.LastLayout().crossArm, arms[i]) << c.width;
            const int cx = c.width / 2, cy = c.width / 2;
            // Like the platform's LineTo, a line stops short of its end point.
            EXPECT_NE(qAlpha(img.pixel(cx + arms[i] - 1, cy)), 0) << c.width;
            // The upper arm is probed at its very end, the right arm one pixel before it. The
            // blank probe lies one pixel past the right arm, so the pixel at exactly cx + arm is
            // left open.
            EXPECT_NE(qAlpha(img.pixel(cx, cy - arms[i])), 0) << c.width;
            EXPECT_EQ(qAlpha(img.pixel(cx + arms[i] + 1, cy)), 0) << c.width;
        }
    }
}

// The field of view is the pitch times the record's own pixels, 2.4 × 1000 = 2400 µm, and a
// quarter of it is 600 whatever the target width. Only the drawn width follows the target, as in
// 500 / 4 = 125.
TEST(DispInfo, MicronBarSpansAQuarterOfAnyWidth)
{
    TImageInfo info; // pitch 2.4, 1000 × 1000 pixels
    TKYRDispInfo d;
    d.ImageInfo = &info;
    const struct {
        int width;
        int barWidth;
        // The bar ends 1/40 of the width short of the right edge: 12.5 taken as 12 at a width of
        // 500, 25 at 1000 and 50 at 2000.
        int left;
    } cases[] = { { 500, 125, 500 - 125 - 12 }, { 1000, 250, 1000 - 250 - 25 }, { 2000, 500, 2000 - 500 - 50 } };
    for (const auto& c : cases) {
        RenderStep(&TKYRDispInfo::DrawMicronBar, d, c.width, c.width);
        const auto& l = d.LastLayout();
        EXPECT_DOUBLE_EQ(l.barLengthUm, 600.0) << c.width;
        EXPECT_EQ(l.barWidth, c.barWidth) << c.width;
        EXPECT_EQ(l.barLeft, c.left) << c.width;
        EXPECT_EQ(l.barDivisions, 3) << c.width;
        EXPECT_TRUE(l.barText.startsWith("   600 (")) << c.width;
    }
    // At 1000 pixels the three parts start at X0 + 83 and X0 + 166.
    RenderStep(&TKYRDispInfo::DrawMicronBar, d, 1000, 1000);
    const auto& l = d.LastLayout();
    // An ASSERT, since the lines below index the vector. Three parts need two ticks; 250 / 3 =
    // 83.3 and 500 / 3 = 166.7 lose their fractions, where rounding would put the second tick at
    // 167.
    ASSERT_EQ(l.tickX.size(), 2u);
    EXPECT_EQ(l.tickX[0], l.barLeft + 83);
    EXPECT_EQ(l.tickX[1], l.barLeft + 166);
}

// The v in the table is a quarter of the field, 1000 × pitch / 4. A threshold can lie below the
// length it selects, so the bar may be longer than v: a pitch of 0.03 gives 7.5 and picks 8. A v
// below every threshold still gets a bar, as 0.00002 gives 0.005 and picks 0.01.
TEST(DispInfo, MicronBarPicksTheLargestRoundLengthAndItsDivisions)
{
    const struct {
        double pitch;
        double length;
        int divisions;
        // The number is right-aligned in six characters, without decimals for 600 and 100, with
        // one for 8.0 and 0.3, and with two for 0.02 and 0.01.
        const char* text;
    } cases[] = {
        { 2.4, 600.0, 3, "   600 (" }, { 0.4, 100.0, 2, "   100 (" }, // v = 100
        { 0.03, 8.0, 4, "   8.0 (" }, // v = 7.5 >= 7.5
        { 0.0011, 0.3, 3, "   0.3 (" }, // v = 0.275 >= 0.25
        { 0.00009, 0.02, 2, "  0.02 (" }, // v = 0.0225
        { 0.00002, 0.01, 2, "  0.01 (" }, // below every threshold
    };
    TImageInfo info;
    TKYRDispInfo d;
    d.ImageInfo = &info;
    for (const auto& c : cases) {
        info.Pitch = c.pitch;
        RenderStep(&TKYRDispInfo::DrawMicronBar, d, 1000, 1000);
        EXPECT_DOUBLE_EQ(d.LastLayout().barLengthUm, c.length) << c.pitch;
        EXPECT_EQ(d.LastLayout().barDivisions, c.divisions) << c.pitch;
        EXPECT_TRUE(d.LastLayout().barText.startsWith(c.text)) << d.LastLayout().barText.toStdString();
    }
}

// 270 / 0.09 = 3000 gives the x 3.00 K behind the bar's length. The switch stays on throughout;
// lowering PixelH to 512 is enough to make the magnification go, and the text then ends at the
// unit.
TEST(DispInfo, MagnificationFollowsTheBarOnlyOnLargeImages)
{
    TImageInfo info;
    info.Pitch = 0.09;
    TKYRDispInfo d;
    d.ImageInfo = &info;
    d.SetDispMagNumber(true);
    RenderStep(&TKYRDispInfo::DrawMicronBar, d, 1000, 1000);
    EXPECT_TRUE(d.LastLayout().barText.endsWith("m)  x 3.00 K")) << d.LastLayout().barText.toStdString();
    info.PixelH = 512;
    RenderStep(&TKYRDispInfo::DrawMicronBar, d, 1000, 1000);
    EXPECT_TRUE(d.LastLayout().barText.endsWith("m)"));
}

TEST(DispInfo, MagnificationTextBands)
{
    TKYRDispInfo d;
    const struct {
        double pitch;
        const char* text;
    } cases[] = {
        { 270.0 / 12345678.0, "x 12300 K" },
        { 270.0 / 2345678.0, "x 2350 K" },
        { 270.0 / 234567.0, "x 235 K" },
        { 270.0 / 23456.0, "x 23.5 K" },
        { 0.09, "x 3.00 K" },
        { 270.0 / 234.4, "x 234" },
        { 270.0 / 23.45, "x 23.4" },
        { 270.0 / 2.345, "x 2.35" },
        { 270.0 / 0.5, "x 0.500" },
        { -1.0, "" },
        { 0.0, "" },
    };
    // A pitch of zero or below has to give an empty text, not the result of a division by zero or
    // a negative magnification.
    for (const auto& c : cases)
        EXPECT_EQ(d.GetMagText(c.pitch), QString::fromLatin1(c.text)) << c.pitch;
}

// 1000 / 3 is not whole, so the lines stand at 334 and at its mirror image, 1000 - 334 = 666.
TEST(DispInfo, ThreeEqualPartsGridHasNoCentreLine)
{
    TKYRDispInfo d;
    d.resize(1000, 1000);
    d.SetGridSize(TGridSizeType::G3Equal);
    d.SetDispGrid(true);
    const QImage img = Render(d, Blank(1000, 1000));
    // Each probe lies 10 pixels from an edge, clear of the lines that run the other way, so a hit
    // can only come from the line it is meant for.
    EXPECT_NE(qAlpha(img.pixel(334, 10)), 0);
    EXPECT_NE(qAlpha(img.pixel(666, 10)), 0);
    EXPECT_NE(qAlpha(img.pixel(10, 334)), 0);
    EXPECT_NE(qAlpha(img.pixel(10, 666)), 0);
    EXPECT_EQ(qAlpha(img.pixel(500, 10)), 0);
    EXPECT_EQ(qAlpha(img.pixel(10, 500)), 0);
}

// Rows go in turn to the texts that are switched on. With the title off the user name takes row 0
// and the date follows one line height lower, so no gap is left for the title.
TEST(DispInfo, TextRowsCloseUpWhenTitleIsOff)
{
    TImageInfo info;
    TKYRDispInfo d;
    d.resize(1000, 1000);
    d.ImageInfo = &info;
    d.SetDispUserName(true);
    d.SetDispDateTime(true);
    Render(d, Blank(1000, 1000));
    const auto& l = d.LastLayout();
    ASSERT_EQ(l.topLeftRows.size(), 2u);
    EXPECT_EQ(l.topLeftRows[0], QPoint(12, 12)); // user name on row 0
    EXPECT_EQ(l.topLeftRows[1], QPoint(12, 12 + l.lineHeight));
}

// For sources 1 and 4 the beam's name leads the first line and the number follows without padding;
// for source 2 there is no name and the number is right-aligned in six characters. In these pairs
// detectors 1 and 7 both read SED, and 0 reads SID.
TEST(DispInfo, OpticsLinesNameBeamAndDetector)
{
    TImageInfo info;
    info.Acc = 30.0;
    info.ProbeCur = 10.0;
    TKYRDispInfo d;
    d.ImageInfo = &info;
    const struct {
        int beam, detector;
        const char* first;
        const char* last;
    } cases[] = { { 2, 7, "Acc :   30.0 (kV)", "Detector : SED" }, { 1, 0, "SEM   Acc : 30.0 (kV)", "Detector : SID" },
        { 4, 1, "Ar Ion   Acc : 30.0 (kV)", "Detector : SED" } };
    for (const auto& c : cases) {
        info.BeamSrc = static_cast<uint8_t>(c.beam);
        info.DetectSrc = static_cast<uint8_t>(c.detector);
        RenderStep(&TKYRDispInfo::DrawOptics, d, 1000, 1000);
        const QStringList& lines = d.LastLayout().opticsLines;
        EXPECT_EQ(lines.first(), c.first);
        EXPECT_EQ(lines.last(), c.last);
        EXPECT_EQ(lines[1], "Current :   10.0 (pA)");
        // 1000 pixels at the default pitch of 2.4 make 2400.0. Adding the micro sign as a code
        // point keeps the comparison independent of the source file's encoding.
        EXPECT_EQ(lines[2], QString("F.O.V. : 2400.0 (") + QChar(0x00B5) + "m)");
    }
}

// ImageInfo is not assigned on either object. The first has the bar and the texts switched on as
// well, yet its picture must equal the second's pixel for pixel, so those parts must leave no
// trace without a record.
TEST(DispInfo, WithoutARecordOnlyGridAndCrossAreDrawn)
{
    TKYRDispInfo all;
    all.resize(1000, 1000);
    for (auto set : { &TKYRDispInfo::SetDispCrossMark, &TKYRDispInfo::SetDispGrid, &TKYRDispInfo::SetDispMicronBar,
             &TKYRDispInfo::SetDispCoordinate, &TKYRDispInfo::SetDispOptics, &TKYRDispInfo::SetDispDateTime,
             &TKYRDispInfo::SetDispUserName, &TKYRDispInfo::SetDispTitle })
        (all.*set)(true);
    TKYRDispInfo gridAndCross;
    gridAndCross.resize(1000, 1000);
    gridAndCross.SetDispCrossMark(true);
    gridAndCross.SetDispGrid(true);
    EXPECT_EQ(Render(all, Blank(1000, 1000)), Render(gridAndCross, Blank(1000, 1000)));
}

// The new factor is stored either way. Of the two repaints expected at the end, one comes from
// switching the number on and one from changing the factor while it is shown.
TEST(DispInfo, MagnificationFactorRepaintsOnlyWhileShown)
{
    TKYRDispInfo d;
    const int before = d.RepaintRequests;
    d.SetMagFactorAt1000(180.0);
    EXPECT_EQ(d.RepaintRequests, before);
    EXPECT_DOUBLE_EQ(d.MagFactorAt1000(), 180.0);
    d.SetDispMagNumber(true);
    d.SetMagFactorAt1000(150.0);
    EXPECT_EQ(d.RepaintRequests, before + 2);
}

// A step's answer for where it drew holds every pixel it changed, whatever
// it draws with (wide pens, backgrounds, a long text, a scaled painter), and
// is empty when it drew nothing: a kept overlay is cleared there alone.
TEST(DispInfo, EachStepReportsWhereItDrew)
{
    TImageInfo info = FilledInfo();
    info.Title = "A title much longer than the picture is wide, in WWWW and gjpqy";
    info.PosiX = -123.456;
    using Step = QRect (TKYRDispInfo::*)(QPainter&, const QRect&) const;
    const struct {
        const char* name;
        Step step;
    } steps[] = { { "grid", &TKYRDispInfo::DrawGrid }, { "cross", &TKYRDispInfo::DrawCrossMark },
        { "bar", &TKYRDispInfo::DrawMicronBar }, { "coordinate", &TKYRDispInfo::DrawCoordinate },
        { "optics", &TKYRDispInfo::DrawOptics }, { "date", &TKYRDispInfo::DrawDateTime },
        { "user", &TKYRDispInfo::DrawUserName }, { "title", &TKYRDispInfo::DrawTitle } };
    // The looks set plain drawing against wide pens with backgrounds. The last one sends a layout
    // of 300 pixels through a painter scaled by 2.
    const struct {
        int width;
        double scale;
        bool backs;
        TCrossMarkSizeType cross;
        TGridSizeType grid;
    } looks[] = {
        { 1000, 1.0, false, TCrossMarkSizeType::Small, TGridSizeType::G3Equal },
        { 400, 1.0, true, TCrossMarkSizeType::Full, TGridSizeType::G8Radial },
        { 1600, 1.0, true, TCrossMarkSizeType::Large, TGridSizeType::G100Pixel },
        { 300, 2.0, true, TCrossMarkSizeType::Middle, TGridSizeType::G4Equal },
    };
    for (const auto& look : looks) {
        info.PixelH = info.PixelV = look.width;
        // Keeps the field 270 µm wide in each look, for instance 400 × 0.675.
        info.Pitch = 270.0 / look.width;
        TKYRDispInfo d;
        d.resize(look.width, look.width);
        d.ImageInfo = &info;
        // The steps are called directly further down and each must leave ink, also those whose own
        // switch is not set here, such as the grid and the date.
        d.SetDispTitle(true);
        d.SetDispUserName(true);
        d.SetDispMagNumber(true);
        d.SetPaintInfoBack(look.backs);
        d.SetPaintMicronBarBack(look.backs);
        d.SetCrossMarkSize(look.cross);
        d.SetCrossMarkPenWidth(look.backs ? 5 : 0);
        d.SetGridSize(look.grid);
        d.SetGridPenWidth(look.backs ? 4 : 0);
        // The image is sized in device pixels: 300 × 2 = 600.
        const int side = static_cast<int>(look.width * look.scale);
        for (const auto& s : steps) {
            QImage img = Blank(side, side);
            QPainter p(&img);
            p.scale(look.scale, look.scale);
            // The target is given in the painter's own units, while the answer is compared with
            // ink measured in image pixels. At a scale of 2 the step therefore has to answer in
            // device pixels; a rectangle in layout units would miss what is drawn beyond 300.
            const QRect drawn = (d.*s.step)(p, QRect(0, 0, look.width, look.width));
            // Painting is ended before the pixels are read, so that all that was drawn is in the
            // image.
            p.end();
            const QRect ink = Ink(img);
            // Without ink the containment check below would prove nothing, so the step must have
            // drawn something first.
            EXPECT_FALSE(ink.isEmpty()) << s.name << " " << look.width;
            EXPECT_TRUE(drawn.contains(ink)) << s.name << " " << look.width;
        }
    }
    // Without a record the texts and the bar draw nothing, and say so.
    TKYRDispInfo bare;
    for (Step step : { &TKYRDispInfo::DrawMicronBar, &TKYRDispInfo::DrawOptics, &TKYRDispInfo::DrawTitle }) {
        QImage img = Blank(200, 200);
        QPainter p(&img);
        EXPECT_TRUE((bare.*step)(p, QRect(0, 0, 200, 200)).isEmpty());
    }
}

// Renders every piece of the overlay over a grey test image and keeps it as a
// picture to look at (KYR_OVERLAY_PNG names where; else the test root).
TEST(DispInfo, FullOverlayRendersOntoAnImage)
{
    // Declared ahead of the overlays that point to it, so it outlives each of them.
    TImageInfo info = FilledInfo();
    for (int width : { 1000, 400, 1600 }) {
        info.PixelH = info.PixelV = width;
        info.Pitch = 270.0 / width;
        TKYRDispInfo d;
        d.resize(width, width);
        d.ImageInfo = &info;
        for (auto set : { &TKYRDispInfo::SetDispCrossMark, &TKYRDispInfo::SetDispGrid, &TKYRDispInfo::SetDispMicronBar,
                 &TKYRDispInfo::SetDispCoordinate, &TKYRDispInfo::SetDispOptics, &TKYRDispInfo::SetDispDateTime,
                 &TKYRDispInfo::SetDispUserName, &TKYRDispInfo::SetDispTitle, &TKYRDispInfo::SetDispMagNumber,
                 &TKYRDispInfo::SetPaintInfoBack })
            (d.*set)(true);
        d.SetGridSize(TGridSizeType::G100Pixel);
        d.SetCrossMarkSize(TCrossMarkSizeType::Middle);
        d.SetCrossMarkPenWidth(2);
        d.SetInfoColor(QColor(0, 0, 128));
        d.SetMicronBarColor(Qt::white);
        d.SetPaintMicronBarBack(true);
        // The ground is opaque, so alpha says nothing about what was drawn here; the bar is
        // recognised by its colour instead.
        const QImage img = Render(d, Blank(width, width, QColor(90, 90, 90)));
        // The folder named by KYR_OVERLAY_PNG_DIR must exist already, because saving an image
        // creates no folders and a failed save ends the test.
        const QString dir = qEnvironmentVariable("KYR_OVERLAY_PNG_DIR", testenv::root());
        const QString path = QDir(dir).filePath(QString("overlay_%1.png").arg(width));
        ASSERT_TRUE(img.save(path));
        // Loading the file again shows that what was written can be decoded as a picture.
        EXPECT_FALSE(QImage(path).isNull());
        // The bar's white pixels stand at the bottom right of the image.
        const auto& l = d.LastLayout();
        // Probes one pixel in from the bar's left end, on its baseline, where the white has to lie
        // on top of the background that is switched on as well.
        EXPECT_EQ(QColor(img.pixel(l.barLeft + 1, l.barBaseline)), QColor(Qt::white)) << width;
    }
}

// The sign is compared as U+00B5. The Greek letter mu, U+03BC, looks the same but would fail here.
TEST(DispInfo, TheMicronBarAndTheFieldOfViewShowTheMicroSignInTheirOwnFace)
{
    TImageInfo info;
    TKYRDispInfo d;
    d.ImageInfo = &info;
    const QString micro = QString(QChar(0x00B5));
    RenderStep(&TKYRDispInfo::DrawMicronBar, d, 1000, 1000);
    EXPECT_TRUE(d.LastLayout().barText.endsWith(micro + "m)")) << d.LastLayout().barText.toStdString();
    RenderStep(&TKYRDispInfo::DrawOptics, d, 1000, 1000);
    EXPECT_TRUE(d.LastLayout().opticsLines[2].endsWith(micro + "m)"));
    // The face the texts are drawn in has the sign, so it is never a box.
    for (int width : { 400, 1000, 2000 })
        EXPECT_TRUE(QFontMetrics(TKYRDispInfo::InfoFont(QRect(0, 0, width, width))).inFont(QChar(0x00B5))) << width;
}

// The large view on a screen of 1920 x 1080 shows its picture of 1000
// pixels at 688: the overlay lays its texts and bar out for the size shown,
// and the bar measures the picture as shown.
TEST(DispInfo, OnAPictureShownScaledTheTextsAndTheBarFitAndTheBarKeepsItsMicrometres)
{
    TImageInfo info = FilledInfo(); // 1000 x 1000 pixels
    info.Pitch = 2.4;
    TKYRDispInfo d;
    d.ImageInfo = &info;
    d.resize(688, 688);
    SetShownPictureSize(&d, QSize(1000, 1000));
    for (TDispSwitch s : { TDispSwitch::MicronBar, TDispSwitch::Optics, TDispSwitch::Title, TDispSwitch::UserName,
             TDispSwitch::DateTime, TDispSwitch::Coordinate })
        d.SetDispSwitch(s, true);
    const QImage shown = Render(d, Blank(688, 688));
    const auto& l = d.LastLayout();
    // A quarter of the shown width, in the picture's micrometres.
    const double umPerShownPixel = info.GetDispPitch() * 1000 / 688;
    // With 2.4 µm to a picture pixel, a shown pixel stands for 2.4 × 1000 / 688, about 3.49 µm,
    // and a quarter of the shown width, 172 pixels, comes to 600 µm. The bar is drawn in whole
    // pixels, so a difference of one shown pixel is allowed.
    EXPECT_NEAR(l.barWidth * umPerShownPixel, l.barLengthUm, umPerShownPixel);
    EXPECT_LE(l.barLeft + l.barWidth, 688);
    EXPECT_GE(l.barLeft, 0);
    QFont font = TKYRDispInfo::InfoFont(QRect(0, 0, 688, 688));
    // Widths are measured in the font for 688 pixels, the size shown, not for the picture's 1000.
    // A line's right end is then the common origin plus its advance.
    const QFontMetrics fm(font);
    ASSERT_EQ(l.opticsLines.size(), 4);
    for (const QString& line : l.opticsLines) {
        EXPECT_GE(l.opticsOrigin.x(), 0) << line.toStdString();
        EXPECT_LE(l.opticsOrigin.x() + fm.horizontalAdvance(line), 688) << line.toStdString();
    }
    for (const QPoint& row : l.topLeftRows)
        EXPECT_GE(row.x(), 0);
    EXPECT_TRUE(QRect(0, 0, 688, 688).contains(Ink(shown)));
}
