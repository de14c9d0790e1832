#pragma once
// The process view laid out for the room a strip gives it.

#include <QSize>

class TFactoryForm;

// A room narrower than the view's design (a strip's room on one monitor of
// 1920 x 1080) shows the whole picture scaled, so that it and the operation
// panels beside it fit the room's width: each picture layer keeps the
// picture's size at the design, so that every mouse position on it and
// everything drawn on it goes through one scale (platform/vcl/PictureScale.h)
// and an area keeps its size in micrometres. The drift and monitor panels
// then stand under the picture. A room that holds the design puts every
// control back at its design place and shows the picture pixel for pixel.
void LayoutProcessViewForRoom(TFactoryForm* view, QSize room);
