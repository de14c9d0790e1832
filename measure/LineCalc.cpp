/*
 * Fills Image from a picture file and tells the caller by the returned bool whether it now holds
 * one.
 */
#include "measure/LineCalc.h"

#include <QLoggingCategory>

#include "platform/imaging/PictureFile.h"

Q_LOGGING_CATEGORY(lcMeasure, "kyr.measure")

TLineCalc* MeasureEngine = nullptr;

bool TLineCalc::LoadImageFile(const QString& FileName)
{
    Image = QImage();
    QString why;
    if (!ReadWholePicture(FileName, Image, &why)) {
        qCWarning(lcMeasure) << "picture not loaded for measuring:" << why;
        // Cleared a second time because the reader worked on Image itself, so a failure leaves it
        // null whatever was written.
        Image = QImage();
        return false;
    }
    return true;
}

void TLineCalc::NewPage() { }

bool TLineCalc::MeasureLine()
{
    qCWarning(lcMeasure) << "the line measurement is not built yet: nothing measured";
    return false;
}

bool TLineCalc::MeasureCross()
{
    qCWarning(lcMeasure) << "the cross measurement is not built yet: nothing measured";
    return false;
}
