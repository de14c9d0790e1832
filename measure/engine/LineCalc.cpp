#include "measure/engine/LineCalc.h"

#include "measure/engine/MeasureLog.h"
#include "platform/imaging/PictureFile.h"

Q_LOGGING_CATEGORY(lcMeasure, "kyr.measure")

TLineCalc* MeasureEngine = nullptr;

bool TLineCalc::LoadImageFile(const QString& FileName)
{
    Image = QImage();
    QString why;
    if (!ReadWholePicture(FileName, Image, &why)) {
        qCWarning(lcMeasure) << "picture not loaded for measuring:" << why;
        Image = QImage();
        return false;
    }
    return true;
}

void TLineCalc::NewPage() { }

bool TLineCalc::MeasureLine()
{
    // PENDING(TLineCalc): measure the line of the standard-length form on the loaded picture and
    // add its result to the page.
    return false;
}

bool TLineCalc::MeasureCross()
{
    // PENDING(TLineCalc): measure the cross of the standard-length form on the loaded picture and
    // add its result to the page.
    return false;
}
