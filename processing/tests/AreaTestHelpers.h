#pragma once
// Small helpers the area tests share: an enabled rectangle area from a
// record in micrometres, and a picture file filled with one colour.

#include <QByteArray>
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

// A vector pattern of one stroke of two points: the drawing spans x -640 ..
// 640 and y -320 .. 320 scan units.
inline QByteArray TwoPointVectorBytes()
{
    QByteArray d;
    const auto u16 = [&](int v) {
        d.append(static_cast<char>(v & 0xFF));
        d.append(static_cast<char>((v >> 8) & 0xFF));
    };
    u16(0);
    u16(0);
    u16(2);
    d.append(QByteArray(10, '\0'));
    u16(-640);
    u16(-320);
    u16(640);
    u16(320);
    return d;
}

// Saves a picture of one colour as a bitmap file; false when it could not be written.
inline bool SavePicture(const QString& file, int width, int height, Qt::GlobalColor colour)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(colour);
    return picture.save(file, "BMP");
}
