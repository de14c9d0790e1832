/*
 * Builds two preset overlays for an image display and hands them back to the caller. Each is
 * constructed on the display, sized to it and given its object name and drawing settings; the two
 * do not depend on each other.
 */
#include "maintenance/utility/ImageOverlays.h"

#include <QColor>
#include <QWidget>

#include "screens/KYRDispInfo.h"
#include "screens/KYRDragLine.h"

TKYRDispInfo* MakeOpticsDispInfo(QWidget* display)
{
    auto* info = new TKYRDispInfo(display);
    info->setObjectName(QStringLiteral("DispInfo"));
    // The size is taken once, at the call; nothing here follows a later resize of the display.
    info->setGeometry(display->rect());
    info->SetDispCrossMark(true);
    info->SetDispGrid(true);
    info->SetDispMicronBar(false);
    info->SetDispCoordinate(false);
    info->SetDispOptics(false);
    info->SetDispDateTime(false);
    info->SetDispUserName(false);
    info->SetDispTitle(false);
    info->SetDispMemo(false);
    info->SetCrossMarkSize(TCrossMarkSizeType::Middle);
    info->SetCrossMarkPenWidth(0);
    info->SetCrossMarkColor(QColor(0x00, 0xFF, 0x00));
    info->SetGridSize(TGridSizeType::G10Pixel);
    info->SetGridPenWidth(0);
    info->SetGridColor(QColor(0x00, 0x80, 0x00));
    info->SetInfoColor(QColor(0x00, 0xFF, 0x00));
    info->SetPaintInfoBack(false);
    info->SetMicronBarColor(Qt::black);
    info->SetMicronBarBackColor(Qt::black);
    info->SetPaintMicronBarBack(false);
    return info;
}

TKYRDragLine* MakeOpticsDragLine(QWidget* display)
{
    auto* line = new TKYRDragLine(display);
    line->setObjectName(QStringLiteral("DragLine"));
    line->setGeometry(display->rect());
    line->SetDropColor(QColor(0x00, 0xFF, 0x00));
    line->SetActionStyle(TActionStyle::maSinglePoint);
    line->SetLengthDisp(true);
    // CenteringType is a plain field, set directly, unlike the settings above that go through
    // setters.
    line->CenteringType = TCenteringType::ctStageOnly;
    return line;
}
