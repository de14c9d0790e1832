/*
 * Checks the scan control without an instrument: board selection, stopping while idle, and the
 * gamma, unsharp-mask and zoom operations on a still image. The image tests build a small grey
 * picture, hand it over with SetImage, apply one operation and read single pixels back from
 * Image().
 */
#include <gtest/gtest.h>

#include <QImage>

#include "platform/axscan/AxScanForm.h"

namespace
{

QImage Flat(int w, int h, int v)
{
    QImage img(w, h, QImage::Format_Grayscale8);
    img.fill(v);
    return img;
}

int At(const QImage& img, int x, int y)
{
    // Indexing by x works because the format holds one byte per pixel.
    return img.constScanLine(y)[x];
}

} // namespace

TEST(AxScanForm, OnlyTheTwoBoardsCanBeSelected)
{
    TAxScanForm scan;
    scan.SetActiveBoardId(1);
    EXPECT_EQ(scan.ActiveBoardId(), 1);
    EXPECT_THROW(scan.SetActiveBoardId(2), EAxScanError);
    EXPECT_EQ(scan.ActiveBoardId(), 1);
}

TEST(AxScanForm, StoppingAnIdleControlLeavesItIdle)
{
    TAxScanForm scan;
    EXPECT_EQ(scan.IsScanning(), 0);
    scan.StopScanning();
    EXPECT_EQ(scan.IsScanning(), 0);
    // The request is counted even though nothing was running.
    EXPECT_EQ(scan.StopRequests, 1);
}

TEST(AxScanForm, GammaMapsGreyLevelsAndRestoreBringsTheImageBack)
{
    TAxScanForm scan;
    QImage img = Flat(4, 1, 0);
    const uchar values[4] = { 0, 64, 128, 255 };
    std::copy_n(values, 4, img.scanLine(0));
    scan.SetImage(img);
    // Called before the gamma so that RestoreImage can bring back the unfiltered picture.
    scan.PrepareFilter(1);
    scan.ApplyGamma(1, 0.5);
    EXPECT_EQ(At(scan.Image(), 0, 0), 0);
    EXPECT_EQ(At(scan.Image(), 1, 0), 128); // 255 × √(64/255) = 127.7
    EXPECT_EQ(At(scan.Image(), 3, 0), 255);
    scan.RestoreImage();
    EXPECT_EQ(scan.Image(), img);
    EXPECT_THROW(scan.ApplyGamma(1, 0.0), EAxScanError);
}

TEST(AxScanForm, UnsharpMaskSharpensAnEdgeAndLeavesFlatAreas)
{
    TAxScanForm scan;
    QImage img = Flat(40, 40, 100);
    for (int y = 0; y < 40; ++y)
        for (int x = 20; x < 40; ++x)
            img.scanLine(y)[x] = 150;
    scan.SetImage(img);
    // The window is far larger than the 40 × 40 image and has to be cut to it.
    scan.UnsharpMask(0, 0, 1000, 1000, 2.0, 1.0, 0.0);
    EXPECT_EQ(At(scan.Image(), 2, 20), 100);
    EXPECT_EQ(At(scan.Image(), 37, 20), 150);
    EXPECT_LT(At(scan.Image(), 19, 20), 100); // undershoot before the edge
    EXPECT_GT(At(scan.Image(), 20, 20), 150); // overshoot after it

    scan.SetImage(img);
    // The edge is only 50 grey levels high, so no difference can pass a threshold of 255.
    scan.UnsharpMask(0, 0, 1000, 1000, 2.0, 1.0, 255.0); // nothing exceeds the threshold
    EXPECT_EQ(scan.Image(), img.convertToFormat(QImage::Format_Grayscale8));
    EXPECT_THROW(scan.UnsharpMask(0, 0, 10, 10, 0.0, 1.0, 0.0), EAxScanError);
}

TEST(AxScanForm, ZoomEnlargesAroundThePoint)
{
    TAxScanForm scan;
    QImage img = Flat(100, 100, 0);
    for (int y = 40; y < 60; ++y)
        for (int x = 40; x < 60; ++x)
            img.scanLine(y)[x] = 200;
    scan.SetImage(img);
    // Distances from (50, 50) double: the edge at 40 goes to 30 and the one at 60 to 70. The
    // samples stay five pixels clear of the new border, where interpolation could blur the values.
    scan.ZoomAt(50, 50, 2.0);
    EXPECT_EQ(At(scan.Image(), 35, 35), 200); // the square now spans 30 … 69
    EXPECT_EQ(At(scan.Image(), 64, 64), 200);
    EXPECT_EQ(At(scan.Image(), 25, 25), 0);
    EXPECT_EQ(At(scan.Image(), 75, 75), 0);
}
