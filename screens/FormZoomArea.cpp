/*
 * Draws a pattern over an enlarged image and turns mouse drags and keys into requests to move or
 * enlarge it. The window does not store a position: it reads the present one from Bitmap, works
 * out the new one and hands it to OnMove, or passes the present one to OnResize after a change of
 * size. Without a Bitmap, keys, drags and resizes send nothing.
 */
#include "screens/FormZoomArea.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "screens/ProcBitmap.h"

TFormZoomArea* FormZoomArea = nullptr;

TFormZoomArea::TFormZoomArea(QWidget* parent)
    : TForm(parent)
{
    setWindowFlag(Qt::Window);
    setStayOnTop(true);
    setObjectName(QStringLiteral("FormZoomArea"));
    setCaption(QStringLiteral("Area Zoom"));
    setBounds(648, 187, 463, 476);
    setMaximumSize(800, 800);
    setToolTip(QStringLiteral("Magnify/Reduce  using 'u' 'd'  KEY  :  Positin move  using arrow KEY"));
    QFont f(QStringLiteral("MS PGothic"));
    f.setPixelSize(12);
    setFont(f);
    setFocusPolicy(Qt::StrongFocus);
    Pbox = new TPaintBox(this);
    Pbox->setObjectName(QStringLiteral("Pbox"));
    Pbox->setAttribute(Qt::WA_TranslucentBackground);
    Pbox->OnPaint = [this](QPainter& p) { PboxPaint(p); };
    Pbox->OnMouseDown = [this](Qt::MouseButton b, int x, int y) { PboxMouseDown(b, x, y); };
    Pbox->OnMouseMove = [this](int x, int y) { PboxMouseMove(x, y); };
    Pbox->OnMouseUp = [this](Qt::MouseButton b, int x, int y) { PboxMouseUp(b, x, y); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Pbox);
}

void TFormZoomArea::PboxPaint(QPainter& p)
{
    if (!Background.isNull())
        p.drawImage(QPoint(0, 0), Background);
    // Drawn after the background, so that the pattern lies on top; drawn first, it would be
    // covered.
    if (Bitmap && !Bitmap->AreaView().isNull())
        p.drawImage(QPoint(0, 0), MaskToColour(Bitmap->AreaView(), QColor(255, 255, 0)));
}

void TFormZoomArea::PboxMouseDown(Qt::MouseButton, int x, int y)
{
    dragging_ = true;
    last_ = QPoint(x, y);
}

void TFormZoomArea::PboxMouseMove(int x, int y)
{
    if (!Bitmap || !dragging_)
        return;
    // A last point on the window's edge is taken as no reference yet.
    if (last_.x() != 0 && last_.y() != 0 && OnMove) {
        // The distance since the last event is added to the present position, so a drag adds up if
        // the receiver of OnMove has updated DacPos by the next event. With a step of 4, moving 3
        // pixels right adds 12 DAC units.
        const int s = Bitmap->GetStepDac();
        OnMove(QPoint(Bitmap->DacPos().x() + s * (x - last_.x()), Bitmap->DacPos().y() + s * (y - last_.y())), false);
    }
    last_ = QPoint(x, y);
}

void TFormZoomArea::PboxMouseUp(Qt::MouseButton, int, int)
{
    dragging_ = false;
}

void TFormZoomArea::FormKeyDown(int key)
{
    if (!Bitmap)
        return;
    // The larger the step, the shorter the move: 16 units at a step of 4, 8 at a step of 8. Step()
    // must not be 0 here.
    const int s = 64 / Bitmap->Step();
    const QPoint dac = Bitmap->DacPos();
    auto move = [&](QPoint to, bool rezoom) {
        if (OnMove)
            OnMove(to, rezoom);
    };
    switch (key) {
    case Qt::Key_Left:
        move(dac + QPoint(-s, 0), false);
        break;
    case Qt::Key_Up:
        move(dac + QPoint(0, -s), false);
        break;
    case Qt::Key_Right:
        move(dac + QPoint(s, 0), false);
        break;
    case Qt::Key_Down:
        move(dac + QPoint(0, s), false);
        break;
    // ChangeStep comes first, so that the receiver of OnMove is called after the change; the
    // position sent is the one read before it.
    case Qt::Key_U:
        Bitmap->ChangeStep(100);
        move(dac, true);
        break;
    case Qt::Key_D:
        Bitmap->ChangeStep(-100);
        move(dac, true);
        break;
    default:
        break;
    }
}

void TFormZoomArea::FormResize()
{
    if (Bitmap && OnResize)
        OnResize(Bitmap->DacPos(), false);
}

void TFormZoomArea::keyPressEvent(QKeyEvent* event)
{
    FormKeyDown(event->key());
}

void TFormZoomArea::resizeEvent(QResizeEvent* event)
{
    TForm::resizeEvent(event);
    FormResize();
}
