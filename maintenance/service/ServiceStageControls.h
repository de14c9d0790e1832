#pragma once
// Small builders the stage tab's pages share: every control gets its name
// (which tests find it by), its place and, for buttons, its caption.

#include <QString>

#include "foundation/controls/KyrBtn.h"
#include "platform/vcl/Font.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"

namespace servicestage
{
// The stage pages' controls and grids take a smaller face than the window's
// captions, so that a grid of seven axes fits beside the image.
inline void usePageFont(QWidget* w)
{
    QFont f = w->font();
    SetFontSize(f, 10);
    w->setFont(f);
}

template <class T> T* place(T* control, const char* name, int left, int top, int width, int height)
{
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(left, top, width, height);
    return control;
}

inline TKyrBtn* button(QWidget* parent, const char* name, const char* caption, int left, int top, int width,
    int height = 32)
{
    auto* b = place(new TKyrBtn(parent), name, left, top, width, height);
    b->setCaption(QString::fromLatin1(caption));
    return b;
}

inline TLabel* text(QWidget* parent, const char* name, const char* caption, int left, int top)
{
    auto* l = new TLabel(QString::fromLatin1(caption), parent);
    if (name)
        l->setObjectName(QString::fromLatin1(name));
    l->move(left, top);
    return l;
}

inline TGroupBox* group(QWidget* parent, const char* name, const char* caption, int left, int top, int width,
    int height)
{
    auto* g = place(new TGroupBox(parent), name, left, top, width, height);
    g->setCaption(QString::fromLatin1(caption));
    return g;
}

// A grid with one fixed row and column, the titles given, rows of 24 pixels.
inline TStringGrid* grid(QWidget* parent, const char* name, int left, int top, int width, int height,
    const QStringList& columnTitles, const QStringList& rowTitles)
{
    auto* g = place(new TStringGrid(parent), name, left, top, width, height);
    g->setColCount(static_cast<int>(columnTitles.size()) + 1);
    g->setRowCount(static_cast<int>(rowTitles.size()) + 1);
    g->setDefaultRowHeight(24);
    for (int c = 0; c < columnTitles.size(); ++c)
        g->setCells(c + 1, 0, columnTitles[c]);
    for (int r = 0; r < rowTitles.size(); ++r)
        g->setCells(0, r + 1, rowTitles[r]);
    return g;
}
} // namespace servicestage
