#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QLabel>

#include "platform/vcl/Font.h"
#include "platform/vcl/Forms.h"

namespace
{

// A paint device that reports the dpi given, as displays of other dpi do.
QImage deviceAt(int dpi)
{
    QImage image(8, 8, QImage::Format_RGB32);
    const int dotsPerMeter = static_cast<int>(dpi / 0.0254 + 0.5);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    return image;
}

// The pixel size a font takes when drawn on a device.
int pixelsOn(const QFont& font, const QImage& device)
{
    return QFontInfo(QFont(font, &device)).pixelSize();
}

} // namespace

TEST(VclFont, SizesInPointsAreTheWholePixelsTheyHaveAtNinetySixDpi)
{
    const struct {
        int points;
        int pixels;
    } cases[] = { { 7, 9 }, { 8, 11 }, { 9, 12 }, { 11, 15 }, { 12, 16 }, { 16, 21 }, { 32, 43 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.points);
        QFont f(QStringLiteral("Arial"));
        SetFontSize(f, c.points);
        EXPECT_EQ(f.pixelSize(), c.pixels);
        EXPECT_EQ(PointsToPixels(c.points), c.pixels);
        EXPECT_EQ(FontSize(f), c.points);
        QFont points(QStringLiteral("Arial"));
        points.setPointSize(c.points);
        EXPECT_EQ(FontSize(points), c.points);
    }
}

TEST(VclFont, AFontGivenInPointsKeepsItsNinetySixDpiPixelHeightWhateverTheDpi)
{
    QFont f(QStringLiteral("Arial"));
    SetFontSize(f, 12);
    for (const int dpi : { 72, 96, 120, 144, 192 }) {
        SCOPED_TRACE(dpi);
        EXPECT_EQ(pixelsOn(f, deviceAt(dpi)), 16);
    }
    // Left in points, Qt would grow it with the dpi.
    QFont points(QStringLiteral("Arial"));
    points.setPointSize(12);
    EXPECT_EQ(pixelsOn(points, deviceAt(144)), 24);
}

TEST(VclFont, EveryWidgetOfAFormDrawsAFontGivenInPointsInItsNinetySixDpiPixels)
{
    TForm form;
    auto* group = new QWidget(&form);
    auto* label = new QLabel(QStringLiteral("Frame Count : "), group);
    QFont f(QStringLiteral("Arial"));
    f.setBold(true);
    f.setPointSize(9);
    group->setFont(f);
    // The child inherits the pixels; the dpi of the device no longer matters.
    for (const QWidget* w : { group, static_cast<QWidget*>(label) }) {
        EXPECT_EQ(w->font().pixelSize(), 12);
        EXPECT_TRUE(w->font().bold());
        EXPECT_EQ(pixelsOn(w->font(), deviceAt(144)), 12);
    }
    f.setPointSize(16);
    label->setFont(f);
    EXPECT_EQ(label->font().pixelSize(), 21);
    EXPECT_EQ(group->font().pixelSize(), 12);
    // A size given in pixels stays as it is.
    QFont pixels(QStringLiteral("Arial"));
    pixels.setPixelSize(13);
    group->setFont(pixels);
    EXPECT_EQ(group->font().pixelSize(), 13);
}

TEST(VclFont, TheApplicationsDefaultIsTheClassLibrarysFormFontWithArialsMetrics)
{
    TForm form;
    const QFont app = QApplication::font();
    EXPECT_EQ(app.pixelSize(), 11);
    EXPECT_EQ(FontSize(app), 8);
    EXPECT_EQ(QFontInfo(app).family(), QFontInfo(QFont(QStringLiteral("Arial"))).family());
    EXPECT_EQ(form.font().pixelSize(), 11);
    // A default given later in points turns into pixels as well.
    QFont points(QStringLiteral("Arial"));
    points.setPointSize(12);
    QApplication::setFont(points);
    EXPECT_EQ(QApplication::font().pixelSize(), 16);
    QApplication::setFont(app);
}
