/*
 * Lets the user place a coarse and a fine rectangle over a picture and copies out the part under
 * either. A filter on the picture label and both frames turns mouse events into calls. A press
 * looks for a frame outline near the pointer, selects that frame and records the grab; moves go
 * through editFrame, which moves or resizes the selected frame and clamps it to the panel; a
 * release ends the drag. SetPicture has to come before FrameImage, which cuts from the stored
 * picture, not from the label.
 */
#include "linkage/FormImgTemplate.h"

#include <algorithm>
#include <cstdlib>

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include "platform/base/Dialogs.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/FrameHandles.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"

TFormImgTemplate* FormImgTemplate = nullptr;

namespace imgtemplate
{
// The smallest side a frame is resized to.
constexpr int kMinSide = 20;
// How near a corner or edge handle the grab point must lie.
constexpr int kHandle = 5;
// How far from the middle of a side a grab may lie along that side; across it kHandle applies. On
// a side of 20, the smallest, the middle takes 8 to 12 and the corners end at 5 and begin at 15,
// so the zones do not overlap.
constexpr int kEdgeMiddle = 2;
// The width of the band along the outline that takes the mouse.
constexpr int kBand = 10;

TReferenceFrame::TReferenceFrame(QWidget* parent)
    : TShape(parent)
{
    setBrushStyle(TBrushStyle::bsClear);
    // Tracking delivers moves with no button held, which the form needs to change the cursor while
    // the pointer only hovers.
    setMouseTracking(true);
}

void TReferenceFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int w = width();
    const int h = height();
    if (Selected) {
        p.setPen(QPen(ColorToQColor(clYellow), 2, Qt::SolidLine));
        p.setBrush(Qt::NoBrush);
        PaintFrameHandles(p, w, h);
        if (ShowCross)
            PaintFrameCross(p, w, h, ColorToQColor(clYellow));
    }
    // The outline is drawn last and so lies over the handles and the cross. Qt draws a rectangle
    // one pixel larger than the size given, hence w - 1 and h - 1 to keep the right and bottom
    // lines inside the widget.
    p.setPen(QPen(ColorToQColor(PenColor()), std::max(1, PenWidth())));
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, w - 1, h - 1);
}

namespace
{
TSpeedButton* selectButton(QWidget* parent, const char* name, QRect at)
{
    auto* b = new TSpeedButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(QStringLiteral("Select"));
    // Both select buttons share this group, so pressing one releases the other.
    b->setGroupIndex(1);
    b->setGeometry(at);
    return b;
}

TButton* pushButton(QWidget* parent, const char* name, const QString& caption, QRect at)
{
    auto* b = new TButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(at);
    return b;
}

void legend(QWidget* parent, TColor colour, const QString& caption, int top)
{
    auto* s = new TShape(parent);
    s->setBrushColor(colour);
    s->setPenColor(colour);
    s->setGeometry(828, top + 4, 16, 16);
    auto* l = new TLabel(parent);
    l->setCaption(caption);
    l->move(852, top + 4);
}
} // namespace
} // namespace imgtemplate

TFormImgTemplate::TFormImgTemplate(QWidget* parent)
    : TForm(parent)
{
    using imgtemplate::TReferenceFrame;
    setObjectName(QStringLiteral("FormImgTemplate"));
    setWindowTitle(QStringLiteral("Registration of Template Image"));
    resize(1000, 812);
    PanelTempImg = new TPanel(this);
    PanelTempImg->setObjectName(QStringLiteral("PanelTempImg"));
    PanelTempImg->setBevelOuter(TPanelBevel::bvLowered);
    PanelTempImg->setBounds(0, 0, 812, 812);
    ImageTemplate = new QLabel(PanelTempImg);
    ImageTemplate->setObjectName(QStringLiteral("ImageTemplate"));
    ImageTemplate->setGeometry(2 * kBevelWidth, 2 * kBevelWidth, 800, 800);
    ImageTemplate->setScaledContents(true);
    ImageTemplate->setMouseTracking(true);
    ImageTemplate->installEventFilter(this);
    const auto frame = [this](const char* name, int side, TColor pen) {
        auto* f = new TReferenceFrame(PanelTempImg);
        f->setObjectName(QString::fromLatin1(name));
        f->setPenColor(pen);
        // In the 812 wide panel the 300 wide frame starts at (812 - 300 - 1) / 2 = 255 and the 200
        // wide one at 305. The frames and the picture label are all children of the panel, so
        // their positions can be subtracted from each other.
        const int at = (PanelTempImg->width() - side - 1) / 2;
        f->setBounds(at, at, side, side);
        f->raise();
        f->installEventFilter(this);
        return f;
    };
    CoarseFrame = frame("CoarseFrame", 300, clAqua);
    FineFrame = frame("FineFrame", 200, clLime);

    imgtemplate::legend(this, clAqua, QStringLiteral("Coarse Frame"), 16);
    SPB_CoarseSelect = imgtemplate::selectButton(this, "SPB_CoarseSelect", QRect(828, 44, 76, 28));
    Btn_CoarseCentering = imgtemplate::pushButton(this, "Btn_CoarseCentering", QStringLiteral("Centering"), QRect(908, 44, 84, 28));
    imgtemplate::legend(this, clLime, QStringLiteral("Fine Frame"), 96);
    SPB_FineSelect = imgtemplate::selectButton(this, "SPB_FineSelect", QRect(828, 124, 76, 28));
    Btn_FineCentering = imgtemplate::pushButton(this, "Btn_FineCentering", QStringLiteral("Centering"), QRect(908, 124, 84, 28));
    // OnClick is not assigned yet, so this only sets the button; prepareShow does the actual
    // selecting.
    SPB_CoarseSelect->setDown(true);
    SPB_CoarseSelect->OnClick = [this](QObject*) { SelectFrame(CoarseFrame); };
    SPB_FineSelect->OnClick = [this](QObject*) { SelectFrame(FineFrame); };
    Btn_CoarseCentering->OnClick = [this](QObject*) { CenterFrame(CoarseFrame); };
    Btn_FineCentering->OnClick = [this](QObject*) { CenterFrame(FineFrame); };
    Btn_Regist = imgtemplate::pushButton(this, "Btn_Regist", QStringLiteral("Regist"), QRect(828, 720, 164, 36));
    Btn_Regist->setToolTip(QStringLiteral("Regist Auto Execution Data"));
    Btn_Regist->OnClick = [this](QObject* s) { Btn_RegistClick(s); };
    Btn_Cancel = imgtemplate::pushButton(this, "Btn_Cancel", QStringLiteral("Cancel"), QRect(828, 764, 164, 36));
    Btn_Cancel->OnClick = [this](QObject* s) { Btn_CancelClick(s); };
}

void TFormImgTemplate::SetPicture(const QImage& picture)
{
    picture_ = picture;
    ImageTemplate->setPixmap(QPixmap::fromImage(picture));
    // At the picture's own size one label pixel is one picture pixel, which FrameImage relies on.
    // A null picture leaves the label's size as it was.
    if (!picture.isNull())
        ImageTemplate->resize(picture.size());
}

// Subtracting the label's position turns panel coordinates into picture coordinates: a frame at
// 255 over a label at -200 starts at column 455. Where the frame reaches beyond the picture,
// QImage::copy fills in pixels of value 0, so the result keeps the frame's size. A null picture
// gives a null image.
QImage TFormImgTemplate::FrameImage(const QWidget* frame) const
{
    return picture_.copy(
        frame->x() - ImageTemplate->x(), frame->y() - ImageTemplate->y(), frame->width(), frame->height());
}

// Sets the result to mrCancel beforehand, so that mrOk has to come from Btn_Regist. The click then
// runs SelectFrame, and each showing starts with the coarse frame whichever was selected last.
int TFormImgTemplate::prepareShow()
{
    setModalResult(mrCancel);
    SPB_CoarseSelect->setDown(true);
    SPB_CoarseSelect->Click();
    return ShowModal();
}

int TFormImgTemplate::Execute()
{
    // Brings picture column and row 406 + 200 = 606 to the middle of the panel. ShowTemplate
    // leaves the picture where it is, for a caller that has set the centre itself.
    ImageTemplate->move(-200, -200);
    return prepareShow();
}

int TFormImgTemplate::ShowTemplate()
{
    return prepareShow();
}

// Gives the picture column under the middle of the panel: with the panel 812 wide and the label at
// -200 it is 406 + 200 = 606. SetImageCenterX is the inverse, moving the label to 406 - 606 =
// -200. The Y pair does the same with the height.
int TFormImgTemplate::GetImageCenterX() const
{
    return PanelTempImg->width() / 2 - ImageTemplate->x();
}

int TFormImgTemplate::GetImageCenterY() const
{
    return PanelTempImg->height() / 2 - ImageTemplate->y();
}

void TFormImgTemplate::SetImageCenterX(int value)
{
    ImageTemplate->move(PanelTempImg->width() / 2 - value, ImageTemplate->y());
}

void TFormImgTemplate::SetImageCenterY(int value)
{
    ImageTemplate->move(ImageTemplate->x(), PanelTempImg->height() / 2 - value);
}

imgtemplate::TReferenceFrame* TFormImgTemplate::other(const imgtemplate::TReferenceFrame* frame) const
{
    return frame == CoarseFrame ? FineFrame : CoarseFrame;
}

// Falls back to the coarse frame when the fine one is not selected, so the mouse code has a frame
// to work on in either case.
imgtemplate::TReferenceFrame* TFormImgTemplate::selected() const
{
    return FineFrame->Selected ? FineFrame : CoarseFrame;
}

TSpeedButton* TFormImgTemplate::selectButton(const imgtemplate::TReferenceFrame* frame) const
{
    return frame == CoarseFrame ? SPB_CoarseSelect : SPB_FineSelect;
}

void TFormImgTemplate::SelectFrame(imgtemplate::TReferenceFrame* frame)
{
    // On top, the selected frame gets the mouse where the two overlap. It may then cover the other
    // one completely, which is why FrameMouseDown also tries the frame below.
    frame->raise();
    frame->Selected = true;
    other(frame)->Selected = false;
    // Both are repainted, as handles and cross are drawn only on the selected frame.
    frame->update();
    other(frame)->update();
}

void TFormImgTemplate::CenterFrame(imgtemplate::TReferenceFrame* frame)
{
    // Centring a frame that is not selected needs the user's consent; any answer but OK leaves it
    // in place. The selection does not change either way.
    if (!frame->Selected) {
        const QString text = frame == CoarseFrame ? QStringLiteral("Coarse frame is not selected. Continue OK ?")
                                                  : QStringLiteral("Fine frame is not selected. Continue OK ?");
        if (MessageDlgPos(text, TMsgDlgType::mtWarning, mbOKCancel, 0, 400, 400) != mrOk)
            return;
    }
    const QRect panel = PanelTempImg->geometry();
    // A frame's position counts from the panel, while the panel's own counts from the form; the
    // sum is right because the panel lies at (0, 0). The 300 wide frame goes to 406 - 150 - 1 =
    // 255, the place the constructor gave it.
    frame->move(panel.left() + panel.width() / 2 + (-frame->width()) / 2 - 1,
        panel.top() + panel.height() / 2 + (-frame->height()) / 2 - 1);
}

void TFormImgTemplate::Btn_RegistClick(QObject*)
{
    setModalResult(mrOk);
    hide();
}

void TFormImgTemplate::Btn_CancelClick(QObject*)
{
    setModalResult(mrCancel);
    hide();
}

// The band reaches kBand pixels to either side of the outline, and x and y may lie outside the
// frame. At a width of 200, and away from the top and bottom, x from -10 to 10 and from 190 to 210
// is on the band, 11 is inside and -11 outside.
bool TFormImgTemplate::OnBorderBand(const QWidget* frame, int x, int y)
{
    using imgtemplate::kBand;
    const int w = frame->width();
    const int h = frame->height();
    const bool inside = x > kBand && y > kBand && x < w - kBand && y < h - kBand;
    const bool outside = x < -kBand || y < -kBand || x > w + kBand || y > h + kBand;
    return !inside && !outside;
}

bool TFormImgTemplate::pressFrame(imgtemplate::TReferenceFrame* frame, int x, int y)
{
    if (!OnBorderBand(frame, x, y))
        return false;
    TSpeedButton* button = selectButton(frame);
    // An unselected frame is selected through its button, so that the button and SelectFrame stay
    // in step.
    if (!button->Down()) {
        button->setDown(true);
        button->Click();
    }
    Dragging = true;
    GrabPoint = QPoint(x, y);
    // Despite the name this is a position in the panel, as frame->pos() counts from the parent.
    // Unlike x and y it does not depend on where the frame is later, so editFrame can measure the
    // whole drag from it.
    GrabScreen = frame->pos() + GrabPoint;
    GrabRect = frame->geometry();
    return true;
}

void TFormImgTemplate::FrameMouseDown(imgtemplate::TReferenceFrame* frame, int x, int y)
{
    if (pressFrame(frame, x, y))
        return;
    // The press missed this frame's outline but may be on the other's below it. With the coarse
    // frame at 255 and the fine one at 305, a press at (50, 100) in the coarse frame is (0, 50) in
    // the fine one, on its left edge, and selects it.
    imgtemplate::TReferenceFrame* second = other(frame);
    const QPoint there = frame->pos() + QPoint(x, y) - second->pos();
    pressFrame(second, there.x(), there.y());
}

void TFormImgTemplate::ImageMouseDown(int x, int y)
{
    const QPoint atPanel = ImageTemplate->pos() + QPoint(x, y);
    // The label gets presses that miss both frame widgets, so this covers the outer half of the
    // bands. The coarse frame is tried first and wins where the bands overlap.
    for (imgtemplate::TReferenceFrame* f : { CoarseFrame, FineFrame }) {
        const QPoint at = atPanel - f->pos();
        if (pressFrame(f, at.x(), at.y()))
            return;
    }
}

void TFormImgTemplate::MouseUp()
{
    Dragging = false;
}

void TFormImgTemplate::FrameMouseMove(imgtemplate::TReferenceFrame* frame, int x, int y)
{
    imgtemplate::TReferenceFrame* target = selected();
    const QPoint at = frame->pos() + QPoint(x, y) - target->pos();
    // The selected frame is edited even when the move arrives at the other one. In that case the
    // handles are off, so the frame can be moved but not resized.
    editFrame(target, at.x(), at.y(), frame == target);
}

void TFormImgTemplate::ImageMouseMove(int x, int y)
{
    imgtemplate::TReferenceFrame* target = selected();
    const QPoint at = ImageTemplate->pos() + QPoint(x, y) - target->pos();
    editFrame(target, at.x(), at.y(), true);
}

// Picks a zone from the grab point, sets the matching cursor and, during a drag, the new geometry.
// x and y count from the frame's current position; corners turns the eight resizing zones on.
void TFormImgTemplate::editFrame(imgtemplate::TReferenceFrame* frame, int x, int y, bool corners)
{
    using imgtemplate::kEdgeMiddle;
    using imgtemplate::kHandle;
    using imgtemplate::kMinSide;
    const QPoint screen = frame->pos() + QPoint(x, y);
    // During a drag the point and rectangle of the press are used, so the zone stays the same
    // while the frame changes under the pointer. Otherwise the current position decides which
    // cursor to show.
    const QPoint grab = Dragging ? GrabPoint : QPoint(x, y);
    const QRect r = Dragging ? GrabRect : frame->geometry();
    const int gx = grab.x();
    const int gy = grab.y();
    const int W = r.width();
    const int H = r.height();
    // The distance is the total since the press and is applied to GrabRect, so clamping in one
    // move does not add up over the next ones.
    int dx = screen.x() - GrabScreen.x();
    int dy = screen.y() - GrabScreen.y();
    const auto near = [](int v, int at, int by) { return std::abs(v - at) <= by; };
    // Every resizing zone keeps both sides at kMinSide or more.
    const auto lessOrEqual = [](int& d, int limit) { d = std::min(d, limit); };
    const auto atLeast = [](int& d, int limit) { d = std::max(d, limit); };
    int left = r.left();
    int top = r.top();
    int width = W;
    int height = H;
    Qt::CursorShape cursor = Qt::ArrowCursor;
    if (corners && near(gx, 0, kHandle) && near(gy, 0, kHandle)) {
        cursor = Qt::SizeFDiagCursor;
        // The left and top sides move against a fixed opposite corner. For a 300 wide frame at
        // 255, a pull of 290 to the right is cut to 280: the width becomes 20, the left side 535,
        // and the right side stays at 555.
        lessOrEqual(dx, W - kMinSide);
        lessOrEqual(dy, H - kMinSide);
        width = W - dx, height = H - dy, left = r.left() + dx, top = r.top() + dy;
    } else if (corners && near(gx, W, kHandle) && near(gy, H, kHandle)) {
        cursor = Qt::SizeFDiagCursor;
        // Here left and top stay, and the limit is a lower one: at a width of 300, dx may not go
        // below 20 - 300 = -280.
        atLeast(dx, kMinSide - W);
        atLeast(dy, kMinSide - H);
        width = W + dx, height = H + dy;
    } else if (corners && near(gx, W, kHandle) && near(gy, 0, kHandle)) {
        cursor = Qt::SizeBDiagCursor;
        atLeast(dx, kMinSide - W);
        lessOrEqual(dy, H - kMinSide);
        width = W + dx, height = H - dy, top = r.top() + dy;
    } else if (corners && near(gx, 0, kHandle) && near(gy, H, kHandle)) {
        cursor = Qt::SizeBDiagCursor;
        lessOrEqual(dx, W - kMinSide);
        atLeast(dy, kMinSide - H);
        width = W - dx, height = H + dy, left = r.left() + dx;
    } else if (corners && near(gx, W / 2, kEdgeMiddle) && near(gy, 0, kHandle)) {
        cursor = Qt::SizeVerCursor;
        lessOrEqual(dy, H - kMinSide);
        height = H - dy, top = r.top() + dy;
    } else if (corners && near(gx, W / 2, kEdgeMiddle) && near(gy, H, kHandle)) {
        cursor = Qt::SizeVerCursor;
        atLeast(dy, kMinSide - H);
        height = H + dy;
    } else if (corners && near(gy, H / 2, kEdgeMiddle) && near(gx, 0, kHandle)) {
        cursor = Qt::SizeHorCursor;
        lessOrEqual(dx, W - kMinSide);
        width = W - dx, left = r.left() + dx;
    } else if (corners && near(gy, H / 2, kEdgeMiddle) && near(gx, W, kHandle)) {
        cursor = Qt::SizeHorCursor;
        atLeast(dx, kMinSide - W);
        width = W + dx;
    } else {
        if (Dragging) {
            cursor = Qt::SizeAllCursor;
            // Keeps the grabbed point under the pointer; width and height stay those of the press.
            left = screen.x() - gx;
            top = screen.y() - gy;
        } else {
            cursor = OnBorderBand(frame, x, y) ? Qt::SizeAllCursor : Qt::ArrowCursor;
        }
    }
    FrameCursor = cursor;
    frame->setCursor(cursor);
    // The label gets the cursor too, because the pointer may be over the picture just outside the
    // frame.
    ImageTemplate->setCursor(cursor);
    // Without a drag only the cursor changes; the distances above then refer to an old grab and
    // are dropped.
    if (!Dragging)
        return;
    frame->setGeometry(left, top, width, height);
    clampFrame(frame);
}

// Holds a frame within the panel, leaving a margin of two bevel widths. The size is limited first,
// since the checks on the far sides use the limited size.
void TFormImgTemplate::clampFrame(QWidget* frame) const
{
    const int b = kBevelWidth;
    const int pw = PanelTempImg->width();
    const int ph = PanelTempImg->height();
    int left = std::max(frame->x(), 2 * b);
    int top = std::max(frame->y(), 2 * b);
    const int width = std::min(frame->width(), pw - 4 * b);
    const int height = std::min(frame->height(), ph - 4 * b);
    // Past the right or bottom margin the frame is pushed back and not cut. Pulling the right side
    // beyond it therefore widens the frame to the left, up to the greatest width.
    if (left + width > pw - 2 * b - 1)
        left = pw - width - 2 * b - 1;
    if (top + height > ph - 2 * b - 1)
        top = ph - height - 2 * b - 1;
    frame->setGeometry(left, top, width, height);
}

bool TFormImgTemplate::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return TForm::eventFilter(watched, event);
    const auto* m = static_cast<QMouseEvent*>(event);
    const QPoint at = m->position().toPoint();
    if (type == QEvent::MouseButtonRelease) {
        // The release of any button ends the drag, whichever of the three widgets it arrives at.
        MouseUp();
        return true;
    }
    const bool press = type == QEvent::MouseButtonPress;
    // Returning false passes the press on to the widget, so other buttons neither select a frame
    // nor start a drag.
    if (press && m->button() != Qt::LeftButton)
        return false;
    if (watched == ImageTemplate) {
        press ? ImageMouseDown(at.x(), at.y()) : ImageMouseMove(at.x(), at.y());
        return true;
    }
    for (imgtemplate::TReferenceFrame* f : { CoarseFrame, FineFrame }) {
        // The coordinates count from the widget that got the event, so the frame is passed along
        // for the conversion.
        if (watched == f) {
            press ? FrameMouseDown(f, at.x(), at.y()) : FrameMouseMove(f, at.x(), at.y());
            return true;
        }
    }
    return TForm::eventFilter(watched, event);
}
