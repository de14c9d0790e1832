#pragma once
// The measurement window's engine, as far as the image store uses it: a
// picture loaded from a bitmap file into its buffer, a page of results, and
// the line and cross measurements of the standard-length form, which answer
// false while they measure nothing.

#include <QImage>
#include <QString>

class TLineCalc
{
public:
    virtual ~TLineCalc() = default;

    // Reads a picture file into the buffer; false when it cannot be read
    // (the buffer is then empty).
    virtual bool LoadImageFile(const QString& FileName);
    // Starts a new page of results.
    virtual void NewPage();
    // Measure the picture in the buffer; false when nothing was measured.
    virtual bool MeasureLine();
    virtual bool MeasureCross();

    // The picture last loaded.
    QImage Image;
};

// The engine of the measurement window; none until that window makes one.
extern TLineCalc* MeasureEngine;
