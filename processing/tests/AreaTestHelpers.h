#pragma once
// Small helpers the area tests share: an enabled rectangle area from a
// record in micrometres, and a picture file filled with one colour.

#include <QImage>
#include <QString>

#include "processing/KYRProcArea.h"

// Adds an enabled rectangle area and returns its index.
inline int AddRectArea(TKYRProcArea& editor, double left, double top, double width, double height, uint8_t kind)
{
    editor.KYRProc()->Add();
    const int i = editor.KYRProc()->Count() - 1;
    TProcParam p;
    p.Left = left;
    p.Top = top;
    p.Width = width;
    p.Height = height;
    p.Kind = kind;
    p.Enable = true;
    editor.SetProcParam(i, p);
    return i;
}

// Saves a picture of one colour as a bitmap file; false when it could not be written.
inline bool SavePicture(const QString& file, int width, int height, Qt::GlobalColor colour)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(colour);
    return picture.save(file, "BMP");
}
