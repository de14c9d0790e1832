/*
 * Shows the measurement image with an overlay on which reference lines are drawn, edited with the
 * mouse and sent to the engine for measuring. The form paints the image, while a transparent child
 * widget holds the line picture and passes its mouse events back to the form. Lines are drawn by
 * exclusive-or, so drawing the same line a second time removes it; every edit therefore hides a
 * line, changes it and shows it again, in that order. The engine reports through a sink that
 * paints found edges on the same picture and sends texts and curves to the guide window if that
 * exists.
 */
#include "measure/SetStandard.h"

#include "measure/MeasGuide.h"
#include <algorithm>
#include <cmath>
#include <utility>

#include <QAction>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <opencv2/core.hpp>

#include "foundation/numeric/KyrGeometry.h"
#include "measure/MeasGuide.h"
#include "measure/engine/LineCalc.h"
#include "measure/engine/MeasureParams.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/imaging/ImageLibrary.h"
#include "platform/vcl/StdCtrls.h"

// Points at a line inside the form's current line list and does not own it, so it has to be reset
// whenever that list is replaced.
TStdSegment* CurrentStdLine = nullptr;
TMLengthForm* MLengthForm = nullptr;

namespace setstandard
{

constexpr int kShortest = 6; // a shorter line is neither highlighted nor stepped past
constexpr int kShortestDrag = 10; // a drag leaving a shorter line is undone

QPoint Pixel(const TDoublePoint& p)
{
    return { RoundHalfAway(p.X), RoundHalfAway(p.Y) };
}

TDoublePoint Along(const TDoublePoint& from, const TDoublePoint& to, double length)
{
    const double dx = to.X - from.X, dy = to.Y - from.Y;
    const double d = std::hypot(dx, dy);
    // Two equal points give no direction, and this avoids a division by zero. Otherwise the step
    // is scaled: from (0, 0) towards (3, 4) with length 10, the distance is 5 and the result is
    // (6, 8).
    if (d == 0)
        return from;
    return { from.X + dx * length / d, from.Y + dy * length / d };
}

// The end point's stroke: the direction back along the cross line turned by
// the angle, 10 pixels long.
TDoublePoint Stroke(const TDoublePoint& end, const TDoublePoint& back, double angleDeg)
{
    // With the end at (100, 50) and the line running back to (100, 150), b is (100, 60). Turned by
    // 30 degrees the stroke starts at about (95, 58.7), and by -30 at (105, 58.7), which makes an
    // arrow head.
    const TDoublePoint b = Along(end, back, 10.0);
    const double a = angleDeg * kDegToRad;
    const double dx = b.X - end.X, dy = b.Y - end.Y;
    return { end.X + dx * std::cos(a) - dy * std::sin(a), end.Y + dx * std::sin(a) + dy * std::cos(a) };
}

} // namespace setstandard

// ---- the overlay ----

TStdLineImage::TStdLineImage(TMLengthForm* owner)
    : QWidget(owner)
    , Picture(TMLengthForm::kSize, TMLengthForm::kSize, QImage::Format_RGB32)
    , owner_(owner)
{
    // Black is the transparent colour of the overlay, so a zero fill is an empty surface.
    Picture.fill(0);
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, Qt sends move events only while a button is held.
    setMouseTracking(true);
}

void TStdLineImage::paintEvent(QPaintEvent*)
{
    // Pixels of the transparent colour leave the measurement image visible.
    QImage shown(Picture.size(), QImage::Format_ARGB32);
    // The top byte is masked off before the test because RGB32 gives it no meaning. Coloured
    // pixels become fully opaque and black ones fully transparent, so nothing can be drawn in
    // black on this surface.
    for (int y = 0; y < Picture.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(Picture.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(shown.scanLine(y));
        for (int x = 0; x < Picture.width(); ++x)
            out[x] = (in[x] & 0xFFFFFFu) != 0 ? (in[x] | 0xFF000000u) : 0u;
    }
    QPainter(this).drawImage(0, 0, shown);
}

void TStdLineImage::mousePressEvent(QMouseEvent* event)
{
    owner_->ImgStdLineMouseDown(event->button(), event->position().toPoint());
}

void TStdLineImage::mouseMoveEvent(QMouseEvent* event)
{
    owner_->ImgStdLineMouseMove(event->position().toPoint());
}

void TStdLineImage::mouseReleaseEvent(QMouseEvent* event)
{
    owner_->ImgStdLineMouseUp(event->button(), event->position().toPoint());
}

void TStdLineImage::contextMenuEvent(QContextMenuEvent* event)
{
    // popup returns at once and the chosen action arrives later through its triggered signal.
    owner_->PopupStdMenu->popup(event->globalPos());
}

// ---- what the engine draws ----

bool TLengthFormSink::ErrorPrint() const
{
    // Without the guide window there are no check boxes to ask, so the option counts as off.
    return FormMeasGuide && FormMeasGuide->CbErrPrint->Checked();
}

bool TLengthFormSink::ShowLineRoughness() const
{
    return FormMeasGuide && FormMeasGuide->CBShowLineRoughness->Checked();
}

void TLengthFormSink::AddAnswer(const QString& text)
{
    if (FormMeasGuide)
        FormMeasGuide->AddAnswer(text);
}

void TLengthFormSink::ShowLine(int index, const TStdSegment* line)
{
    if (FormMeasGuide)
        FormMeasGuide->ShowLine(index, line);
}

void TLengthFormSink::ShowSeries(int series, int count, const double* x, const double* y, TColor color)
{
    if (FormMeasGuide)
        FormMeasGuide->ShowSeries(series, count, x, y, color);
}

void TLengthFormSink::DrawSegment(const TSegment& segment, TColor color)
{
    // This paints over the picture in the normal mode, not by exclusive-or as DrawLine does, so
    // repeating the call does not remove the segment. It stays until ClearSurface wipes the
    // picture.
    QPainter p(&form_->ImgStdLine->Picture);
    p.setPen(QPen(ColorToQColor(color), 1));
    p.drawLine(setstandard::Pixel(segment.P1), setstandard::Pixel(segment.P2));
    form_->ImgStdLine->update();
}

void TLengthFormSink::DrawPoints(const TpeakSegment& points, TColor color)
{
    QPainter p(&form_->ImgStdLine->Picture);
    p.setPen(QPen(ColorToQColor(color), 1));
    for (int i = 0; i < points.Count; ++i)
        p.drawPoint(setstandard::Pixel({ points.X[i], points.Y[i] }));
    form_->ImgStdLine->update();
}

void TLengthFormSink::DrawSquare(const TDoublePoint& centre, int half, TColor color)
{
    const QPoint c = setstandard::Pixel(centre);
    QPainter p(&form_->ImgStdLine->Picture);
    // The centre pixel is counted once, so a half of 2 gives a square of 5 by 5 pixels.
    p.fillRect(QRect(c.x() - half, c.y() - half, 2 * half + 1, 2 * half + 1), ColorToQColor(color));
    form_->ImgStdLine->update();
}

// ---- the window ----

TMLengthForm::TMLengthForm(TLineCalc* engine, QWidget* parent)
    : TForm(parent)
    , Engine(engine)
    , drawing_(this)
{
    setObjectName(QStringLiteral("MLengthForm"));
    setWindowTitle(QStringLiteral("MLengthForm"));
    setStayOnTop(true);
    setFixedSize(kSize, kSize);
    OrgImage = new QLabel(this);
    OrgImage->setObjectName(QStringLiteral("OrgImage"));
    OrgImage->hide();
    ImgStdLine = new TStdLineImage(this);
    ImgStdLine->setObjectName(QStringLiteral("ImgStdLine"));
    ImgStdLine->setGeometry(0, 0, kSize, kSize);

    PopupStdMenu = new QMenu(this);
    PopupStdMenu->setObjectName(QStringLiteral("PopupStdMenu"));
    // Creates one menu entry and ties it to a member function. The handler is captured by value
    // because the lambda outlives this call, and passing the form as context ends the connection
    // when the form is destroyed.
    const auto item = [this](const char* name, const char* caption, void (TMLengthForm::*handler)()) {
        QAction* a = PopupStdMenu->addAction(QString::fromLatin1(caption));
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return a;
    };
    Edit1 = item("Edit1", "Edit", &TMLengthForm::Edit1Click);
    End1 = item("End1", "End", &TMLengthForm::End1Click);
    Next1 = item("Next1", "Next Line", &TMLengthForm::Next1Click);
    ReverseDirection1 = item("ReverseDirection1", "Reverse Direction", &TMLengthForm::ReverseDirection1Click);
    SaveLines1 = item("SaveLines1", "Save Lines", &TMLengthForm::SaveLines1Click);
    Clear1 = item("Clear1", "Clear Surface", &TMLengthForm::Clear1Click);
    ReadParameter1 = item("ReadParameter1", "Read Parameter", &TMLengthForm::ReadParameter1Click);
    InformationWindow1 = item("InformationWindow1", "Information Window", &TMLengthForm::InformationWindow1Click);
    Redraw1 = item("Redraw1", "Redraw", &TMLengthForm::Redraw1Click);
    MLengthForm = this;
}

TMLengthForm::~TMLengthForm()
{
    // The global is cleared only if it still means this form, so destroying an older form does not
    // disconnect a newer one.
    if (MLengthForm == this)
        MLengthForm = nullptr;
    if (LineSet)
        CurrentStdLine = nullptr;
}

void TMLengthForm::paintEvent(QPaintEvent*)
{
    const cv::Mat m = Engine ? ImageLibrary::instance().mat(Engine->ImageId) : cv::Mat();
    QPainter p(this);
    // The image below is built as 8-bit greyscale with one channel, so anything else, or no engine
    // or image, gives a black window.
    if (m.empty() || m.type() != CV_8U) {
        p.fillRect(rect(), Qt::black);
        return;
    }
    // QImage uses the matrix's memory without copying it, so m has to stay in scope until the
    // picture is drawn. The row step is passed because matrix rows may be padded.
    const QImage picture(m.data, m.cols, m.rows, static_cast<qsizetype>(m.step), QImage::Format_Grayscale8);
    p.drawImage(0, 0, picture);
}

int TMLengthForm::LineCount() const
{
    return LineSet && LineSet->LineList ? LineSet->LineList->Count() : 0;
}

TStdSegment* TMLengthForm::LineAt(int index) const
{
    // Only an empty list is caught here; otherwise the index goes to the list as it is, so callers
    // keep it in range.
    return LineCount() > 0 ? LineSet->LineList->Items(index) : nullptr;
}

void TMLengthForm::SetLineInfo(TMLineInfo* lineSet)
{
    LineSet = lineSet;
    Highlighted = false;
    CurrentStdLine = LineAt(0);
    Redraw1Click();
}

void TMLengthForm::SetLineSet(const TStdSegmentList& list)
{
    if (!LineSet)
        return;
    // The current line belongs to the list about to be replaced. It is cleared first and set again
    // once the copy is in place, so it does not point into the old list meanwhile.
    CurrentStdLine = nullptr;
    LineSet->LineList = TStdSegmentList::CreateCopy(list, { 0, 0 });
    CurrentIndex = 0;
    Engine->Sink->ShowLine(0, nullptr);
    // The old set's lines leave the surface with it.
    Redraw1Click();
    CurrentStdLine = LineAt(0);
}

void TMLengthForm::DrawLine(const TSegment& line, int32_t projHeight, bool highlight)
{
    const QColor a = highlight ? QColor(0, 128, 0) : QColor(255, 255, 0);
    const QColor b = highlight ? QColor(128, 0, 128) : QColor(255, 0, 0);
    QPainter p(&ImgStdLine->Picture);
    // Exclusive-or lets one line be removed without redrawing the others: the same call with the
    // same end points and colours restores the pixels. Where a red cross line passes over a yellow
    // line, the pixel turns green until one of them is drawn again.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(a, 1));
    p.drawLine(setstandard::Pixel(line.P1), setstandard::Pixel(line.P2));
    const double half = line.Length() / 2.0;
    // A line without length has no direction, so it gets no cross line or arrow.
    if (half > 0) {
        TSegment cross(line);
        cross.RotateAboutMid(90.0);
        const TDoublePoint mid = cross.MidPoint();
        // This is a whole-number division, so a height of 21 reaches 10 pixels to each side of the
        // middle.
        const double h = projHeight / 2;
        cross.P1 = setstandard::Along(mid, cross.P1, h);
        cross.P2 = setstandard::Along(mid, cross.P2, h);
        p.setPen(QPen(b, 1));
        p.drawLine(setstandard::Pixel(cross.P1), setstandard::Pixel(cross.P2));
        // The arrow head sits at P2 of the cross line. Swapping the ends of the measured line
        // turns the cross line round, so the arrow shows the line's direction.
        for (const double turn : { 30.0, -30.0 })
            p.drawLine(setstandard::Pixel(setstandard::Stroke(cross.P2, cross.P1, turn)), setstandard::Pixel(cross.P2));
    }
    ImgStdLine->update();
}

void TMLengthForm::ShowCurrentLine(bool show)
{
    TStdSegment* line = CurrentStdLine;
    if (!line)
        return;
    if (show) {
        // Drawing the highlight twice would erase it, so the flag makes a repeated call harmless.
        // Lines under 6 pixels are left without one.
        if (Highlighted || line->Length() < setstandard::kShortest)
            return;
        DrawStd(*line, true);
        Engine->Sink->ShowLine(CurrentIndex, line);
        Highlighted = true;
    } else if (Highlighted) {
        // Hiding is the same drawing once more, which works only while the line still has the end
        // points it was shown with.
        DrawStd(*line, true);
        Highlighted = false;
    }
}

void TMLengthForm::Edit1Click()
{
    if (Editing || LineCount() == 0)
        return;
    if (CurrentIndex < 0 || CurrentIndex >= LineCount())
        CurrentIndex = 0;
    CurrentStdLine = LineAt(CurrentIndex);
    // The redraw has put the line on the surface in its plain colours. Drawing it again takes it
    // off, so that only the highlighted form remains.
    DrawStd(*CurrentStdLine, false);
    ShowCurrentLine(true);
    Editing = true;
}

void TMLengthForm::NextLine()
{
    TStdSegment* line = CurrentStdLine;
    if (!line || line->Length() < setstandard::kShortest)
        return;
    // The current line goes from highlighted back to plain, and the next one from plain to
    // highlighted. Each line is thus on the surface once, in one form.
    ShowCurrentLine(false);
    DrawStd(*line, false);
    LineSet->LineList->AddUnique(line);
    // Wraps round at the end: with 3 lines, index 2 is followed by 0. The count is read after
    // AddUnique, so it reflects the list as that call leaves it.
    CurrentIndex = CurrentIndex + 1 >= LineCount() ? 0 : CurrentIndex + 1;
    CurrentStdLine = LineAt(CurrentIndex);
    DrawStd(*CurrentStdLine, false);
    ShowCurrentLine(true);
}

void TMLengthForm::Next1Click()
{
    StepToNextLine();
}

void TMLengthForm::StepToNextLine()
{
    if (Editing)
        NextLine();
    else
        Edit1Click();
}

void TMLengthForm::End1Click()
{
    if (!Editing || !CurrentStdLine)
        return;
    // Reverses the drawing done by Edit1Click: the highlight comes off and the plain line returns.
    ShowCurrentLine(false);
    DrawStd(*CurrentStdLine, false);
    Editing = false;
}

void TMLengthForm::ReverseDirection1Click()
{
    if (!Editing || !CurrentStdLine)
        return;
    // The highlight must be removed before the swap, since the arrow would then be drawn on the
    // other side and the old one would stay.
    ShowCurrentLine(false);
    std::swap(CurrentStdLine->P1, CurrentStdLine->P2);
    ShowCurrentLine(true);
}

void TMLengthForm::SaveLines1Click()
{
    if (!LineSet)
        return;
    // An empty file name counts as a failure and Save is not tried. The engine is given the lines
    // in either case.
    if (LineSet->FileName.isEmpty() || !LineSet->Save())
        MessageDlg(QStringLiteral("The lines could not be saved to %1.").arg(LineSet->FileName), TMsgDlgType::mtError, mbOK);
    Engine->StoreReferenceLines();
}

void TMLengthForm::Clear1Click()
{
    ClearSurface();
}

void TMLengthForm::ClearSurface()
{
    ImgStdLine->Picture.fill(0);
    ImgStdLine->update();
    // The picture no longer holds a highlight, so the flag must follow or the next hide would draw
    // one. Clearing also ends editing, and so does each redraw, which goes through here.
    Highlighted = false;
    Editing = false;
}

void TMLengthForm::ReadParameter1Click()
{
    if (!MParam)
        return;
    // Errors are shown here because exceptions must not pass through Qt's event loop, from which
    // this handler is called.
    try {
        MParam->Load();
    } catch (const Exception& e) {
        MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
    }
}

void TMLengthForm::InformationWindow1Click()
{
    if (!FormMeasGuide)
        CreateForm(FormMeasGuide);
    FormMeasGuide->show();
}

void TMLengthForm::Redraw1Click()
{
    RedrawLines();
}

void TMLengthForm::RedrawLines()
{
    ClearSurface();
    for (int i = 0; i < LineCount(); ++i)
        DrawStd(*LineAt(i), false);
}

void TMLengthForm::BtnProfileClick()
{
    ProfileCurrentLine();
}

void TMLengthForm::ProfileCurrentLine()
{
    const TStdSegment* line = LineAt(CurrentIndex);
    // Each success moves on to the next step for the following call. When the engine refuses, or
    // there is no line, the count returns to 0 and the next call starts over.
    if (line && Engine->MeasureEdgeLine(*line, 1, ProfileStep))
        ++ProfileStep;
    else
        ProfileStep = 0;
}

void TMLengthForm::SetEdgeSearchType(int32_t value)
{
    if (CurrentStdLine)
        CurrentStdLine->EdgeSearchType = value;
}

void TMLengthForm::SetEdgePosition(int32_t value)
{
    if (CurrentStdLine)
        CurrentStdLine->EdgePosition = value;
}

void TMLengthForm::SetLineLock(int32_t value)
{
    if (CurrentStdLine)
        CurrentStdLine->LineLock = value;
}

namespace setstandard
{

bool AnswerDistance(TMeasureSink& sink, bool measured, const TDistanceResult& r)
{
    if (!measured)
        return false;
    sink.AddAnswer(QString::number(r.Distance, 'g', 15));
    sink.AddAnswer(QStringLiteral("XL=") + QString::number(r.X, 'g', 15));
    sink.AddAnswer(QStringLiteral("YL=") + QString::number(r.Y, 'g', 15));
    return true;
}

} // namespace setstandard

bool TMLengthForm::Calc011Click()
{
    TDistanceResult r;
    // The order in which arguments are evaluated does not matter here: r is passed by reference
    // and read only inside AnswerDistance, after the measurement has filled it.
    return setstandard::AnswerDistance(*Engine->Sink, Engine->MeasureLineToLine(r, 0, 1, 1), r);
}

bool TMLengthForm::Calc0x12x31Click()
{
    TDistanceResult r;
    return setstandard::AnswerDistance(*Engine->Sink, Engine->MeasurePointToPoint(r, 0, 3, 1, 2), r);
}

void TMLengthForm::ImgStdLineMouseDown(Qt::MouseButton button, const QPoint& at)
{
    if (button != Qt::LeftButton || !Editing || !CurrentStdLine)
        return;
    ShowCurrentLine(false);
    // Both ends are kept so that a drag that turns out too short can be undone on release.
    BackupLine.P1 = CurrentStdLine->P1;
    BackupLine.P2 = CurrentStdLine->P2;
    CurrentStdLine->P1 = { static_cast<double>(at.x()), static_cast<double>(at.y()) };
    Dragging = true;
}

void TMLengthForm::ImgStdLineMouseMove(const QPoint& at)
{
    if (!Dragging || !CurrentStdLine)
        return;
    // The highlight is taken off at the old end point before P2 moves; the other order would leave
    // a trail of lines behind the mouse.
    ShowCurrentLine(false);
    CurrentStdLine->P2 = { static_cast<double>(at.x()), static_cast<double>(at.y()) };
    ShowCurrentLine(true);
}

void TMLengthForm::ImgStdLineMouseUp(Qt::MouseButton button, const QPoint& at)
{
    // The right button opens the menu, so its release must not move the line.
    if (button == Qt::RightButton || !Editing || !CurrentStdLine)
        return;
    // The line is hidden and shown about the move, so the surface always
    // holds the line where it now is.
    ShowCurrentLine(false);
    CurrentStdLine->P2 = { static_cast<double>(at.x()), static_cast<double>(at.y()) };
    if (CurrentStdLine->Length() < setstandard::kShortestDrag) {
        CurrentStdLine->P1 = BackupLine.P1;
        CurrentStdLine->P2 = BackupLine.P2;
        // The highlight is already off, and the redraw rebuilds the surface from the list with the
        // restored ends. A drag from (50, 50) to (56, 54) is about 7.2 pixels long, under the
        // limit of 10, and ends here.
        Redraw1Click();
    } else {
        ShowCurrentLine(true);
    }
    Dragging = false;
}
