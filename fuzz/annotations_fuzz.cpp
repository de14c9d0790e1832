// The annotations kept with a stored picture (the scratch pad's items as
// text): read, drawn over a picture, written and read again alike.
#include <QImage>
#include <QPainter>

#include "fuzz/FuzzEnv.h"
#include "screens/annotation/KYRScratchPad.h"

namespace
{
// Made once in LLVMFuzzerInitialize, after the application exists, and kept for the whole process.
// State on the pad therefore carries from one input to the next unless it is cleared.
TScratchPad* g_pad = nullptr;

const char* const kLine
    = "ScratchNumber=0\r\nCanvasWidth=200\r\nCanvasHeight=200\r\nScratchType=1\r\nStartPoint_X=10\r\n"
      "StartPoint_Y=20\r\nEndPoint_X=150\r\nEndPoint_Y=120\r\nScratchLineStyle=0\r\n"
      "ScratchArrowStart=TRUE\r\nScratchArrowEnd=FALSE\r\nLineArrowSize=8\r\nLineLockType=0\r\n"
      "ScratchColor=255\r\nStrings=\r\nFont_Name=Arial\r\nFont_Color=0\r\nFont_Height=-12\r\n"
      "Font_Style_Bold=FALSE\r\nFont_Style_Italic=FALSE\r\nFont_Style_Underline=FALSE\r\n"
      "Font_Style_Strikeout=FALSE\r\nScratchDataEnd;\r\n";
// The doubled backslashes put the characters \r\n themselves into the Strings value, so a text of
// two lines stays on one line of the record; StringsEscaped=1 goes with that form.
const char* const kText
    = "ScratchNumber=0\r\nCanvasWidth=400\r\nCanvasHeight=300\r\nScratchType=4\r\nStartPoint_X=5\r\n"
      "StartPoint_Y=5\r\nEndPoint_X=90\r\nEndPoint_Y=40\r\nScratchLineStyle=2\r\n"
      "ScratchArrowStart=FALSE\r\nScratchArrowEnd=TRUE\r\nLineArrowSize=3\r\nLineLockType=1\r\n"
      "ScratchColor=65280\r\nStrings=two\\r\\nlines\r\nStringsEscaped=1\r\nFont_Name=Arial\r\n"
      "Font_Color=255\r\nFont_Height=-30\r\nFont_Style_Bold=TRUE\r\nFont_Style_Italic=TRUE\r\n"
      "Font_Style_Underline=FALSE\r\nFont_Style_Strikeout=TRUE\r\nScratchDataEnd;\r\n";
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The third seed joins both records in one stream, so mutation also starts from more than one
    // item. QByteArray(kLine) is needed for the join, as two plain char pointers cannot be added.
    kyrfuzz::Initialize(
        argc, argv, { { "line.txt", kLine }, { "text.txt", kText }, { "both.txt", QByteArray(kLine) + kText } }, true);
    g_pad = new TScratchPad();
    g_pad->setGeometry(0, 0, 200, 160);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = kyrfuzz::Bytes(data, size);
    // The pad outlives each run, so the last input's items go before the new ones load; the count
    // and the drawing below then belong to this input.
    g_pad->ClearItems();
    g_pad->Items->LoadFromStream(bytes);
    QImage canvas(200, 160, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    {
        QPainter p(&canvas);
        g_pad->DrawAllTo(p);
    }
    // Taken before the save, so the number read back is held against what was loaded. Only the
    // counts are compared, not the items' contents.
    const int count = g_pad->Items->Count();
    const QByteArray saved = g_pad->Items->SaveToStream();
    TScratchCtrl again(nullptr);
    again.LoadFromStream(saved);
    if (again.Count() != count)
        kyrfuzz::Fault("the annotations written did not read back as many");
    return 0;
}
