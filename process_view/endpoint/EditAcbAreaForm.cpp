/*
 * Lets the mouse move and resize a rectangle over a cut-out of the view's image; the geometry of
 * the AcbFrame widget is itself the stored result. LoadProcessAreaImage fits the form and the
 * image label to the selected area and lays the frame out anew when the size changed. The event
 * filter turns the mouse events of form, label and frame into FrameMouseDown, FrameMouseMove and
 * FrameMouseUp, which share the zone and bounds taken at the press. On release in ACB mode, a
 * changed frame is shifted from cut-out to image coordinates and handed to the scan control.
 */
#include "process_view/endpoint/EditAcbAreaForm.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include "foundation/windows/MainStripScan.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Dialogs.h"
#include "platform/vcl/Buttons.h"
#include "process_view/FactoryForm.h"
#include "processing/KYRProcArea.h"
#include "screens/manager/ScreenManager.h"

TFormEditAcbArea* FormEditAcbArea = nullptr;

namespace editacbareaform
{

Qt::CursorShape cursorOf(acbframe::Zone zone)
{
    using acbframe::Zone;
    switch (zone) {
    case Zone::TopLeft:
    case Zone::BottomRight:
        return Qt::SizeFDiagCursor;
    case Zone::TopRight:
    case Zone::BottomLeft:
        return Qt::SizeBDiagCursor;
    case Zone::Top:
    case Zone::Bottom:
        return Qt::SizeVerCursor;
    case Zone::Left:
    case Zone::Right:
        return Qt::SizeHorCursor;
    case Zone::Body:
        return Qt::SizeAllCursor;
    case Zone::Outside:
        break;
    }
    return Qt::ArrowCursor;
}

// The selected processing area of the view, or null after saying why.
TKYRProcData* selectedArea()
{
    // A missing form or area control ends as null here and is reported in the same way as an empty
    // list.
    TKYRProc* proc = FactoryForm && FactoryForm->ProcArea ? FactoryForm->ProcArea->KYRProc() : nullptr;
    if (!proc || proc->Count() == 0) {
        MessageDlgPos(QStringLiteral("Process data is not exist."), TMsgDlgType::mtError, mbOK, 0, kMessageX,
            kMessageY);
        return nullptr;
    }
    const int index = FactoryForm->ProcArea->CurrentIndex;
    if (index < 0 || index >= proc->Count()) {
        MessageDlgPos(QStringLiteral("Process data is not selected."), TMsgDlgType::mtError, mbOK, 0, kMessageX,
            kMessageY);
        return nullptr;
    }
    return proc->GetItem(index);
}

} // namespace editacbareaform

TAcbFrame::TAcbFrame(QWidget* parent)
    : TShape(parent)
{
}

void TAcbFrame::paintEvent(QPaintEvent* event)
{
    {
        // The inner block destroys this painter before the base class paints, since Qt allows only
        // one active painter on a widget at a time. The shape is therefore painted over the grips.
        QPainter p(this);
        const int w = width(), h = height(), mx = w / 2, my = h / 2;
        if (ShowHandles) {
            p.setPen(QPen(Qt::yellow, 2));
            p.setBrush(Qt::NoBrush);
            // Rectangles given as left, top, right, bottom.
            const auto grip = [&p](int l, int t, int r, int b) { p.drawRect(QRect(QPoint(l, t), QPoint(r, b))); };
            // Width decides on the six grips of the top and bottom edges, height on the two at the
            // sides. The right and bottom grips run to w + 1 and h + 1, where the widget clips
            // them.
            if (w >= 10) {
                grip(0, 0, 3, 3);
                grip(mx - 1, 0, mx + 1, 3);
                grip(w - 2, 0, w + 1, 3);
                grip(0, h - 2, 3, h + 1);
                grip(mx - 1, h - 2, mx + 1, h + 1);
                grip(w - 2, h - 2, w + 1, h + 1);
            }
            if (h >= 10) {
                grip(0, my - 1, 3, my + 1);
                grip(w - 2, my - 1, w + 1, my + 1);
            }
            if (ShowCross) {
                p.setPen(QPen(Qt::yellow, 1, Qt::DotLine));
                p.drawLine(0, 0, w - 1, h - 1);
                p.drawLine(w - 1, 0, 0, h - 1);
            }
        }
    }
    TShape::paintEvent(event);
}

TFormEditAcbArea::TFormEditAcbArea(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormEditAcbArea"));
    setWindowTitle(QStringLiteral("Edit ACB Area"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setNoBorderIcons();
    resize(196, 200);
    ImageProcessArea = new QLabel(this);
    ImageProcessArea->setObjectName(QStringLiteral("ImageProcessArea"));
    ImageProcessArea->setGeometry(0, 0, 196, 200);
    ImageProcessArea->setMouseTracking(true);
    AcbFrame = new TAcbFrame(this);
    AcbFrame->setObjectName(QStringLiteral("AcbFrame"));
    AcbFrame->setPenColor(clLime);
    AcbFrame->setBrushStyle(TBrushStyle::bsClear);
    AcbFrame->setMouseTracking(true);
    // The label must have its size by now. This frame lasts only until the first successful load,
    // which replaces it because imageSize_ starts at 0 by 0.
    setFrame(acbframe::InitialFrame(ImageProcessArea->size()));
    AcbFrame->raise();
    PopupMenuEditAcbArea = new QMenu(this);
    PopupMenuEditAcbArea->setObjectName(QStringLiteral("PopupMenuEditAcbArea"));
    MenuGetCurrentImage = PopupMenuEditAcbArea->addAction(QStringLiteral("Get Current Image"));
    MenuGetCurrentImage->setObjectName(QStringLiteral("MenuGetCurrentImage"));
    connect(MenuGetCurrentImage, &QAction::triggered, this, [this] { MenuGetCurrentImageClick(this); });
    // A press up to 10 pixels outside the frame still counts but lands on the label or the form,
    // so all three are watched.
    ImageProcessArea->installEventFilter(this);
    AcbFrame->installEventFilter(this);
    installEventFilter(this);
}

TFormEditAcbArea::~TFormEditAcbArea() = default;

void TFormEditAcbArea::setFrame(const QRect& r)
{
    AcbFrame->setGeometry(r);
    AcbFrame->update();
}

void TFormEditAcbArea::FormShow(QObject*)
{
    (void)LoadProcessAreaImage();
}

void TFormEditAcbArea::ShowEditAcbArea()
{
    EditMode = 0;
    setWindowTitle(QStringLiteral("Edit ACB Area"));
    // Calling show() on a visible widget brings no new show event, so the form is hidden first.
    if (isVisible())
        hide();
    show();
}

void TFormEditAcbArea::ShowEditMaskingArea()
{
    EditMode = 1;
    setWindowTitle(QStringLiteral("Edit Masking Area"));
    if (isVisible())
        hide();
    show();
}

void TFormEditAcbArea::MenuGetCurrentImageClick(QObject*)
{
    (void)LoadProcessAreaImage();
}

bool TFormEditAcbArea::LoadProcessAreaImage()
{
    const TKYRProcData* area = editacbareaform::selectedArea();
    if (!area)
        return false;
    // Right and Bottom belong to the area, hence the + 1: Left 10 and Right 209 make 200 pixels.
    const int w = area->Right - area->Left + 1, h = area->Bottom - area->Top + 1;
    if (w < 1 || h < 1)
        return false;
    setFixedSize(w, h);
    QImage part(w, h, QImage::Format_Grayscale8);
    // The cut-out stays black when there is no scan control or its image is null; the load still
    // succeeds, because the area's size is known.
    part.fill(0);
    if (TAxScanForm* c = ScreenManager ? ScreenManager->GetScanControlOfForm(FactoryForm) : nullptr) {
        const intptr_t handle = c->GetImageBitmap(0, 0, c->ImageWidth(), c->ImageHeight());
        const QImage whole = c->ImageOfHandle(handle);
        if (!whole.isNull()) {
            QPainter p(&part);
            p.drawImage(QPoint(0, 0), whole, QRect(area->Left, area->Top, w, h));
        }
        // The handle is given back whether or not an image came of it, and only after the copy has
        // been drawn.
        c->ReleaseImageBitmap(handle);
    }
    ImageProcessArea->setGeometry(0, 0, w, h);
    ImageProcessArea->setPixmap(QPixmap::fromImage(part));
    // An area of the same size keeps the operator's rectangle, even if it is a different area. A
    // change of one pixel in width or height puts the frame back to the centred 80 %.
    if (std::abs(w - imageSize_.width()) >= 1 || std::abs(h - imageSize_.height()) >= 1) {
        setFrame(acbframe::InitialFrame(QSize(w, h)));
        imageSize_ = QSize(w, h);
    }
    AcbFrame->ShowHandles = true;
    AcbFrame->ShowCross = false;
    AcbFrame->raise();
    AcbFrame->update();
    return true;
}

void TFormEditAcbArea::FrameMouseDown(QPoint frame, QPoint screen)
{
    if (!acbframe::WithinReach(frame, AcbFrame->size()))
        return;
    dragging_ = true;
    pressPoint_ = frame;
    pressScreen_ = screen;
    boundsAtPress_ = AcbFrame->geometry();
    // FrameMouseUp compares with this copy to tell a real change from a mere click.
    boundsBefore_ = boundsAtPress_;
    // The grip taken at the press decides the change for the whole drag, so
    // a grip pulled past the opposite edge keeps resizing.
    dragZone_ = acbframe::ZoneAt(frame, AcbFrame->size(), boundsAtPress_.size());
}

void TFormEditAcbArea::FrameMouseMove(QPoint frame, QPoint screen)
{
    // During a drag the zone stays that of the press; otherwise it follows the mouse, with the
    // current size also serving for the middles of the grips.
    const acbframe::Zone zone = dragging_ ? dragZone_
                                          : acbframe::ZoneAt(frame, AcbFrame->size(), AcbFrame->size());
    const Qt::CursorShape cursor = editacbareaform::cursorOf(zone);
    // Both widgets get the cursor because the reach of a grip extends past the frame onto the
    // image.
    AcbFrame->setCursor(cursor);
    ImageProcessArea->setCursor(cursor);
    if (!dragging_) {
        pressPoint_ = frame;
        boundsAtPress_ = AcbFrame->geometry();
        if (!AcbFrame->ShowHandles) {
            AcbFrame->ShowHandles = true;
            AcbFrame->update();
        }
        return;
    }
    // The offset comes from screen points, as frame coordinates shift along with the frame. It is
    // applied to the bounds at the press, not to the last step, so limits do not add up. A body at
    // (20, 20), 157 by 160, moved by (30, -10) becomes (50, 10), and in a 196 by 200 image
    // KeptInside sets its left to 38.
    const QRect changed = acbframe::Dragged(dragZone_, boundsAtPress_, screen - pressScreen_);
    setFrame(acbframe::KeptInside(changed, ImageProcessArea->size()));
}

void TFormEditAcbArea::FrameMouseUp(QPoint, QPoint)
{
    if (!dragging_)
        return;
    dragging_ = false;
    AcbFrame->ShowHandles = true;
    AcbFrame->update();
    const QRect now = AcbFrame->geometry();
    const bool moved = now != boundsBefore_;
    // A masking frame needs no further step, since it is read from the widget when wanted; only a
    // changed ACB frame goes on to the scan control.
    if (!moved || EditMode != 0 || !FactoryForm || !FactoryForm->ProcArea)
        return;
    TKYRProc* proc = FactoryForm->ProcArea->KYRProc();
    const int index = FactoryForm->ProcArea->CurrentIndex;
    if (index < 0 || index >= proc->Count())
        return;
    TAxScanForm* c = ScreenManager ? ScreenManager->GetScanControlOfForm(FactoryForm) : nullptr;
    if (!c)
        return;
    // The ACB is stopped for every change that gets here, but started with the new rectangle only
    // while the main ACB switch is on.
    c->StopAcb();
    const TKYRProcData* area = proc->GetItem(index);
    if (MainAcbOn())
        c->StartAcb(now.x() + area->Left, now.y() + area->Top, now.width(), now.height());
}

bool TFormEditAcbArea::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != ImageProcessArea && watched != AcbFrame && watched != this)
        return TForm::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(event);
        const QPoint screen = m->globalPosition().toPoint();
        // Mapping from the screen gives frame coordinates whichever of the three widgets got the
        // event; they are negative left of or above the frame.
        const QPoint frame = AcbFrame->mapFromGlobal(screen);
        if (event->type() == QEvent::MouseButtonPress)
            FrameMouseDown(frame, screen);
        else if (event->type() == QEvent::MouseMove)
            FrameMouseMove(frame, screen);
        else
            FrameMouseUp(frame, screen);
        // Consuming the event keeps Qt from passing it on to the parent form, whose filter would
        // handle it a second time.
        return true;
    }
    case QEvent::ContextMenu:
        if (!dragging_)
            PopupMenuEditAcbArea->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    default:
        break;
    }
    return TForm::eventFilter(watched, event);
}
