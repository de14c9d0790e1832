/*
 * Sets up two windows with prepared data, drives them through their handlers and saves a picture
 * of each as PNG. It runs only when KYR_SCREENSHOT_DIR names a folder and is skipped otherwise.
 */
#include <QApplication>
#include <QBuffer>

#include "linkage/waferinfo/tests/WaferInfoFixture.h"
#include "platform/vcl/Buttons.h"

using WaferInfoPictures = waferinfo_fixture::WaferInfoWindows;

// Pictures of "Save Wafer Information" with a record and its reference
// image, and of the active die map while sub-dies are edited.
TEST_F(WaferInfoPictures, PicturesOfTheWaferInformationAndTheActiveDieMapEditingSubDies)
{
    const QString dir = qEnvironmentVariable("KYR_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "KYR_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    ASSERT_TRUE(info().NewWaferInfo(QStringLiteral("Prod A 300")));
    QImage pattern(100, 100, QImage::Format_RGB32);
    pattern.fill(QColor(40, 40, 40));
    // A checkerboard of 10-pixel squares inside a dark border: at (30, 20) the sum 3 + 2 is odd
    // and gives the light grey, at (40, 20) 4 + 2 is even and gives the darker one.
    for (int y = 20; y < 80; ++y)
        for (int x = 30; x < 70; ++x)
            pattern.setPixelColor(x, y, (x / 10 + y / 10) % 2 ? QColor(200, 200, 200) : QColor(120, 120, 120));
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    pattern.save(&b, "BMP");
    table().Edit();
    table().FieldByName(QStringLiteral("ImgA")).SetAsBytes(bytes);
    table().Post();
    ASSERT_TRUE(info().NewWaferInfo(QStringLiteral("Prod B 200")));
    info().show();
    info().FormShow(nullptr);
    (void)info().DefectMap->PlaceDefaultAlignDies();
    // The handler is called directly, without a mouse click, so the button has to be put down by
    // hand first.
    info().BtnAlign2nd->setDown(true);
    info().AlignButtonClick(info().BtnAlign2nd);
    QApplication::processEvents();
    EXPECT_TRUE(info().grab().save(QDir(dir).filePath(QStringLiteral("save-wafer-information.png"))));
    info().hide();

    active().DefectMap->Reload();
    active().InitSubDies(4, 3);
    active().BtnSelectAllClick(nullptr);
    active().show();
    active().FormShow(nullptr);
    active().BtnEditSubDie->setDown(true);
    active().BtnEditSubDieClick(nullptr);
    // Cells count from zero: in a grid of 4 by 3, (3, 2) is the last corner.
    for (const auto& [x, y] : { std::pair { 0, 0 }, { 1, 1 }, { 3, 2 }, { 2, 0 } }) {
        const QRect cell = active().CellRect(x, y);
        active().SubDiePressAt(cell.center().x(), cell.center().y());
    }
    // Cell (2, 1) is not among the pressed ones, so the hover falls on a cell of its own.
    const QRect hover = active().CellRect(2, 1);
    active().SubDieHoverAt(hover.center().x(), hover.center().y());
    QApplication::processEvents();
    EXPECT_TRUE(active().grab().save(QDir(dir).filePath(QStringLiteral("active-die-map-sub-dies.png"))));
    active().hide();
}
