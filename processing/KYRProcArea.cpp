// The area editor: settings, the parameter record, geometry, selection and
// the line marker. Drawing is in KYRProcAreaPaint.cpp, the mouse in
// KYRProcAreaMouse.cpp.
#include "processing/KYRProcArea.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <QDir>
#include <QFileInfo>

#include "platform/base/Dialogs.h"
#include "foundation/windows/ProcessView.h"
#include "foundation/windows/ProcessViewTools.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/PictureScale.h"
#include "screens/ProcBitmap.h"

namespace kyrprocarea
{
// The result is narrowed to int because control coordinates are whole pixels. An edge and a length
// rounded separately here can differ by one pixel from their sum rounded once, which is why
// UpdateRectGeometry chooses which edge to round first.
int Nearest(double v)
{
    return static_cast<int>(Round(v));
}
} // namespace kyrprocarea

TKYRProcArea::TKYRProcArea(QWidget* owner)
    : QWidget(owner)
    , proc_(std::make_unique<TKYRProc>(this))
{
    setObjectName(QStringLiteral("ProcArea"));
    // The widget is an overlay: Qt fills no background, so what lies beneath stays visible. With
    // mouse tracking on, move events also arrive while no button is pressed.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
}

TKYRProcArea::~TKYRProcArea()
{
    endConfinement();
}

// Assigns into the existing record object instead of replacing it, so the link to this control
// made in the constructor stays.
void TKYRProcArea::SetKYRProc(const TKYRProc& source)
{
    proc_->Assign(source);
}

void TKYRProcArea::repaintControl()
{
    // The counter rises on each request, while Qt may merge several update() calls into one paint
    // event; the count is therefore of requests, not of paints.
    ++FullDrawRequests;
    update();
}

// As in the other simple setters, an unchanged value returns early and costs no full repaint.
void TKYRProcArea::SetDragColor(const QColor& c)
{
    if (c == dragColor_)
        return;
    dragColor_ = c;
    repaintControl();
}

void TKYRProcArea::SetDropColor(const QColor& c)
{
    if (c == dropColor_)
        return;
    dropColor_ = c;
    repaintControl();
}

void TKYRProcArea::SetPenWidth(int w)
{
    if (w == penWidth_)
        return;
    penWidth_ = w;
    repaintControl();
}

// There is no early return for an unchanged style: setting it again also puts the handle size back
// to the style's own, 1 or 5, undoing an earlier SetHandleSize. The marker follows because its
// thickness is the handle size.
void TKYRProcArea::SetLineStyle(TProcLineStyle s)
{
    lineStyle_ = s;
    handleSize_ = s == TProcLineStyle::plsFineLine ? 1 : 5;
    recalcMarker();
    repaintControl();
}

void TKYRProcArea::SetHandleSize(int n)
{
    if (n == handleSize_)
        return;
    handleSize_ = n;
    recalcMarker();
}

// The test is written as !(value > 0) so that NaN is refused along with zero and negative values.
void TKYRProcArea::SetImageScale(double value)
{
    // Every conversion divides by the scale.
    if (!(value > 0) || value == imageScale_)
        return;
    imageScale_ = value;
    // A hidden marker can wait, since SetMarkerShown recalculates it. The areas cannot: their
    // pixel edges are stored and would still belong to the old scale.
    if (markerShown_)
        recalcMarker();
    RecalcAllGeometry();
    repaintControl();
}

// --- the parameter record ---

void TKYRProcArea::GetProcParam(int index, TProcParam& param) const
{
    param = proc_->GetItem(index)->Param;
}

// Makes sure the area holds a pattern. Origin is changed only when a vector drawing is newly
// loaded; otherwise the caller's position stands. After a failure the area may still hold a
// half-loaded pattern, which the caller must drop.
bool TKYRProcArea::loadPattern(int index, QPointF& origin)
{
    TKYRProcData* d = proc_->GetItem(index);
    if (d->AreaStyle == procstyle::Vector) {
        if (d->Pattern)
            return true;
        try {
            d->Pattern = std::make_unique<TProcBitmap>();
            const QImage drawing = d->Pattern->LoadVectorFile(d->Param.BitmapFile);
            if (drawing.isNull())
                return false;
            // The drawing goes through a picture file beside the vector file,
            // as a bitmap pattern would be loaded.
            const QString file = d->Param.BitmapFile;
            // Either separator is accepted. For "D:\pat\a.vec" cut is 6, so the first 7 characters
            // stay and the picture becomes "D:\pat\VectorTemp.bmp". Without a separator cut is -1
            // and the bare file name is used.
            const int cut = std::max(file.lastIndexOf(QLatin1Char('\\')), file.lastIndexOf(QLatin1Char('/')));
            const QString temp = file.left(cut + 1) + QStringLiteral("VectorTemp.bmp");
            if (!drawing.save(ResolvePath(temp), "BMP"))
                return false;
            d->Pattern->LoadFromFile(temp);
            d->Pattern->SetZoom(-4);
            // The drawing's origin (scan-DAC units from the image's first
            // pixel) becomes the area's position from the image centre.
            constexpr int kHalfImageDac = 32768 - 7168;
            // The half image is 25600 units, so an offset of 25600 lies on the centre. Y is
            // subtracted the other way round because um grow upwards: offsets 26600 and 24600 both
            // give +1000 units, right of and above the centre.
            const std::optional<double> x = ProcessViewPixelsToUm(d->Pattern->VectorFrame.OffsetX - kHalfImageDac);
            const std::optional<double> y = ProcessViewPixelsToUm(kHalfImageDac - d->Pattern->VectorFrame.OffsetY);
            if (!x || !y)
                return false;
            origin = QPointF(*x, *y);
            return true;
        } catch (const Exception&) {
            return false;
        }
    }
    try {
        // The file is read only when no pattern is held; later calls just apply the current shrink
        // value.
        if (!d->Pattern) {
            d->Pattern = std::make_unique<TProcBitmap>();
            d->Pattern->LoadFromFile(d->Param.BitmapFile);
        }
        d->Pattern->SetZoom(d->Param.BitmapShrink);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

// Takes over a whole parameter set and derives status, kind, style, pattern and pixel edges from
// it. The record is stored first because loadPattern and UpdateRectGeometry read their input from
// it.
void TKYRProcArea::SetProcParam(int index, const TProcParam& param)
{
    TKYRProcData* d = proc_->GetItem(index);
    d->Param = param;
    if (d->Param.SlopeDepo)
        d->SetProgressRatio(d->Param.InitPassRatio);
    // A New area stays New whatever Enable says. For the others this replaces the former status,
    // and the out-area rule may then turn Enable into OutArea.
    if (d->Status() != procstatus::New)
        d->SetStatus(d->Param.Enable ? procstatus::Enable : procstatus::Disable);
    d->SetKind(d->Param.Kind);
    d->AreaStyle = d->Param.Style;
    const bool patterned = d->AreaStyle == procstyle::Bitmap || d->AreaStyle == procstyle::Vector;
    if (patterned) {
        d->SetLeftUm(d->Param.Left);
        d->SetTopUm(d->Param.Top);
        // Starts at the given position, so a bitmap, for which loadPattern sets no origin, stays
        // where the parameters put it.
        QPointF origin(d->Param.Left, d->Param.Top);
        if (!loadPattern(index, origin)) {
            const bool vector = d->AreaStyle == procstyle::Vector;
            // The pattern must go, or the next loadPattern would find it and take it as loaded.
            // Both style fields change together so that the stored parameters agree with the
            // rectangle now shown.
            d->Pattern.reset();
            d->AreaStyle = procstyle::Rectangle;
            d->Param.Style = procstyle::Rectangle;
            ShowMessage(vector ? QStringLiteral("Vector File Error") : QStringLiteral("Bitmap File Error"));
            UpdateRectGeometry(index);
        } else {
            d->SetLeftUm(origin.x());
            d->SetTopUm(origin.y());
            const int w = PictureSizeOf(this).width() / 2;
            const int h = PictureSizeOf(this).height() / 2;
            // Um count from the picture centre with Y upwards, pixels from the top left corner. In
            // an 800 x 600 picture at scale 0.5, Left 100 and Top 50 give pixel 200 + 400 = 600
            // and 300 - 100 = 200.
            d->Left = kyrprocarea::Nearest(d->Param.Left / imageScale_) + w;
            d->Top = h - kyrprocarea::Nearest(d->Param.Top / imageScale_);
            // Pattern edges are inclusive: a zoomed width of 64 starting at 100 ends at 163.
            d->Right = d->Left + d->Pattern->GetZoomWidth() - 1;
            d->Bottom = d->Top + d->Pattern->GetZoomHeight() - 1;
            // For a patterned area Width and Height hold the zoomed size in pixels, whereas
            // UpdateRectGeometry reads a rectangle's as um.
            d->Param.Width = d->Pattern->GetZoomWidth();
            d->Param.Height = d->Pattern->GetZoomHeight();
            applyOutAreaRule(d);
            if (!d->Locked())
                d->SetPatternReady(true);
        }
    } else {
        UpdateRectGeometry(index);
    }
    repaintControl();
    DrawArea(index);
}

void TKYRProcArea::SetBitmapFile(int index, const QString& fileName)
{
    TKYRProcData* d = proc_->GetItem(index);
    d->Param.Style = procstyle::Bitmap;
    d->AreaStyle = procstyle::Bitmap;
    d->Param.BitmapFile = fileName.left(kBitmapFileLength);
    // SetProcParam takes a reference and assigns to the area's own Param, so it is given a
    // separate copy as its source.
    const TProcParam p = d->Param;
    SetProcParam(index, p);
}

// --- geometry ---

void TKYRProcArea::applyOutAreaRule(TKYRProcData* d)
{
    const int w = PictureSizeOf(this).width();
    const int h = PictureSizeOf(this).height();
    // The margin is 5 pixels: at width 800 a Right of 795 is still inside and 796 is out. One edge
    // beyond the margin is enough.
    const bool out = d->Left < 5 || d->Top < 5 || d->Right > w - 5 || d->Bottom > h - 5;
    const uint8_t s = d->Status();
    if (out) {
        // Other statuses, such as New and Disable, are left alone. OutArea does not remember what
        // it replaced, so on return the done count decides: zero gives Enable, anything else
        // Aborted.
        if (s == procstatus::Enable || s == procstatus::Aborted)
            d->SetStatus(procstatus::OutArea);
    } else if (s == procstatus::OutArea) {
        d->SetStatus(d->DoneCount() == 0 ? procstatus::Enable : procstatus::Aborted);
    }
}

// Turns the um parameters into pixel edges, rounding the finishing edge directly and deriving the
// opposite one from the rounded size. With scale 1, Left 10.4 and Width 10.4, the usual branch
// gives 10 and 20 from the centre, while FinishLine 2 gives 21 for the right edge and 11 for the
// left.
void TKYRProcArea::UpdateRectGeometry(int index)
{
    using kyrprocarea::Nearest;
    TKYRProcData* d = proc_->GetItem(index);
    const double s = imageScale_;
    const int w2 = PictureSizeOf(this).width() / 2;
    const int h2 = PictureSizeOf(this).height() / 2;
    const TProcParam& p = d->Param;
    if (p.FinishLine == 2) {
        // A cut that finishes at the right edge keeps that edge exact.
        d->Right = Nearest((p.Left + p.Width) / s) + w2;
        d->Left = d->Right - Nearest(p.Width / s);
    } else {
        d->Left = Nearest(p.Left / s) + w2;
        d->Right = d->Left + Nearest(p.Width / s);
    }
    // A negative width would leave the edges crossed; the rectangle collapses to its left edge
    // instead. The height is treated likewise below.
    if (d->Left > d->Right)
        d->Right = d->Left;
    if (p.FinishLine == 3) {
        d->Bottom = h2 - Nearest((p.Top - p.Height) / s);
        d->Top = d->Bottom - Nearest(p.Height / s);
    } else {
        d->Top = h2 - Nearest(p.Top / s);
        d->Bottom = d->Top + Nearest(p.Height / s);
    }
    if (d->Top > d->Bottom)
        d->Bottom = d->Top;
    // A shown pattern keeps its own size in control pixels.
    if (d->Pattern && d->AreaStyle != procstyle::Rectangle) {
        d->Right = d->Left + d->Pattern->GetZoomWidth() - 1;
        d->Bottom = d->Top + d->Pattern->GetZoomHeight() - 1;
    }
    applyOutAreaRule(d);
}

// Looks only at the direct predecessor, so a group interrupted by another area leads again. Group
// ids 0, 7, 7, 0, 7 give leaders at 0, 1, 3 and 4.
bool TKYRProcArea::leadsGroupRun(int index) const
{
    const TKYRProcData* d = proc_->GetItem(index);
    return d->GroupId == 0 || index == 0 || proc_->GetItem(index - 1)->GroupId != d->GroupId;
}

// Areas from kMaxDrawnAreas on and the followers within a group run keep their stored pixel edges.
void TKYRProcArea::RecalcAllGeometry()
{
    const int n = std::min(proc_->Count(), kMaxDrawnAreas);
    for (int i = 0; i < n; ++i)
        if (leadsGroupRun(i))
            UpdateRectGeometry(i);
}

// The result is left unrounded. The centre is the integer half of the size, here and in PixelToUm,
// so the two stay inverse for odd sizes as well.
void TKYRProcArea::UmToPixel(double xum, double yum, double& x, double& y) const
{
    x = xum / imageScale_ + PictureSizeOf(this).width() / 2;
    y = PictureSizeOf(this).height() / 2 - yum / imageScale_;
}

void TKYRProcArea::PixelToUm(double x, double y, double& xum, double& yum) const
{
    xum = (x - PictureSizeOf(this).width() / 2) * imageScale_;
    yum = (PictureSizeOf(this).height() / 2 - y) * imageScale_;
}

// Counted in pixels from the picture centre, not in um; GetMouseY grows upwards.
int TKYRProcArea::GetMouseX() const
{
    return UpX - PictureSizeOf(this).width() / 2;
}

int TKYRProcArea::GetMouseY() const
{
    return PictureSizeOf(this).height() / 2 - UpY;
}

// --- selection and deletion ---

void TKYRProcArea::SelectArea(int index)
{
    // Adds to the selection without clearing the others; the area selected last becomes the
    // current one.
    proc_->GetItem(index)->select_ = true;
    DrawArea(index);
    CurrentIndex = index;
}

void TKYRProcArea::DeselectArea(int index)
{
    proc_->GetItem(index)->select_ = false;
    DrawArea(index);
    if (CurrentIndex == index)
        CurrentIndex = -1;
}

// Followers in a group run only get the flag, without being drawn or made current. CurrentIndex
// therefore ends on the last leader.
void TKYRProcArea::SelectAll()
{
    for (int i = 0; i < proc_->Count(); ++i) {
        if (leadsGroupRun(i))
            SelectArea(i);
        else
            proc_->GetItem(i)->select_ = true;
    }
}

void TKYRProcArea::DeselectOthers(int index)
{
    for (int i = 0; i < proc_->Count(); ++i) {
        if (i == index)
            continue;
        if (leadsGroupRun(i))
            DeselectArea(i);
        else
            proc_->GetItem(i)->select_ = false;
    }
}

void TKYRProcArea::DeselectAll()
{
    // No area has index -1, so none is spared.
    DeselectOthers(-1);
    update(markerRect_.adjusted(-1, -1, 1, 1));
}

void TKYRProcArea::SelectLocked()
{
    DeselectAll();
    for (int i = 0; i < proc_->Count(); ++i)
        if (proc_->GetItem(i)->Locked())
            SelectArea(i);
}

void TKYRProcArea::DeselectLocked()
{
    for (int i = 0; i < proc_->Count(); ++i)
        if (proc_->GetItem(i)->Locked())
            DeselectArea(i);
}

void TKYRProcArea::DeleteArea(int index)
{
    proc_->Delete(index);
    // The current area keeps pointing at the same area, or at none.
    if (CurrentIndex == index)
        CurrentIndex = -1;
    else if (CurrentIndex > index)
        --CurrentIndex;
    repaintControl();
}

// Unlike leadsGroupRun this remembers the groups across the whole list: ids 0, 7, 7, 0, 7 select
// 0, 1 and 3 but not 4. All other flags are cleared, and CurrentIndex is left as it was.
void TKYRProcArea::SelectGroupHeads()
{
    std::vector<int32_t> seenGroups;
    for (int i = 0; i < proc_->Count(); ++i) {
        TKYRProcData* d = proc_->GetItem(i);
        const bool head = d->GroupId == 0
            || std::find(seenGroups.begin(), seenGroups.end(), d->GroupId) == seenGroups.end();
        if (d->GroupId != 0 && head)
            seenGroups.push_back(d->GroupId);
        d->select_ = head;
    }
    repaintControl();
}

void TKYRProcArea::ClearProgramAreas()
{
    ProgramLayout = false;
    // The group ids are collected before anything is deleted, because an area not marked
    // FromProgram also goes when its group contains one that is.
    std::vector<int32_t> groups;
    for (int i = 0; i < proc_->Count(); ++i) {
        const TKYRProcData* d = proc_->GetItem(i);
        if (d->FromProgram && d->GroupId != 0)
            groups.push_back(d->GroupId);
    }
    // Runs backwards so that a deletion shifts only areas already examined.
    for (int i = proc_->Count() - 1; i >= 0; --i) {
        const TKYRProcData* d = proc_->GetItem(i);
        const bool inBuiltGroup = d->GroupId != 0 && std::find(groups.begin(), groups.end(), d->GroupId) != groups.end();
        if (d->FromProgram || inBuiltGroup)
            proc_->Delete(i);
    }
    CurrentIndex = -1;
    repaintControl();
}

void TKYRProcArea::DeleteSelected()
{
    // Each deletion shifts the following indexes, so the search starts again from the front until
    // no selected area is found.
    for (;;) {
        int found = -1;
        for (int i = 0; i < proc_->Count() && found < 0; ++i)
            if (proc_->GetItem(i)->Select())
                found = i;
        if (found < 0)
            break;
        DeleteArea(found);
    }
    CurrentIndex = -1;
}

void TKYRProcArea::DeleteLocked()
{
    SetMarkerShown(false);
    // SelectLocked first drops the existing selection; without that, DeleteSelected would also
    // remove unlocked areas the user had selected.
    SelectLocked();
    DeleteSelected();
}

void TKYRProcArea::Clear()
{
    SetMarkerShown(false);
    proc_->Clear();
    repaintControl();
    CurrentIndex = -1;
    ThicknessAnalyserClearMonitoring();
}

// --- line marker ---

void TKYRProcArea::recalcMarker()
{
    using kyrprocarea::Nearest;
    const double s = imageScale_;
    const int w = PictureSizeOf(this).width();
    const int h = PictureSizeOf(this).height();
    const int hs = handleSize_;
    int l = 0;
    int t = 0;
    int r = 0;
    int b = 0;
    // Modes 0 and 2 give an upright line, the others a level one; the handle size is its
    // thickness. In an 800 x 600 picture at scale 0.5, a length of 100 at position 0, 0 with
    // handle size 5 spans x 398 to 402 and y 200 to 399.
    if (markerMode_ == 0 || markerMode_ == 2) {
        l = Nearest(markerX_ / s) - hs / 2 + w / 2;
        r = l + hs - 1;
        t = h / 2 - Nearest(markerY_ / s + markerLength_ / s / 2);
        b = t + Nearest(markerLength_ / s) - 1;
    } else {
        l = Nearest(markerX_ / s - markerLength_ / s / 2) + w / 2;
        r = l + Nearest(markerLength_ / s) - 1;
        t = -Nearest(markerY_ / s - h / 2.0) - hs / 2;
        b = t + hs - 1;
    }
    const QRect old = markerRect_;
    markerRect_.setCoords(l, t, r, b);
    // The old place is repainted to erase the marker, the new one to show it. Normalizing matters
    // for a length of zero, where the end lies one pixel before the start.
    update(old.normalized().adjusted(-1, -1, 1, 1));
    update(markerRect_.normalized().adjusted(-1, -1, 1, 1));
}

// Recalculates when hiding too, because that is what requests the repaint that removes the marker.
void TKYRProcArea::SetMarkerShown(bool value)
{
    markerShown_ = value;
    recalcMarker();
}

void TKYRProcArea::SetMarkerMode(uint8_t value)
{
    if (value == markerMode_)
        return;
    markerMode_ = value;
    recalcMarker();
}

void TKYRProcArea::SetMarkerX(double value)
{
    if (value == markerX_)
        return;
    markerX_ = value;
    recalcMarker();
}

void TKYRProcArea::SetMarkerY(double value)
{
    if (value == markerY_)
        return;
    markerY_ = value;
    recalcMarker();
}

void TKYRProcArea::SetMarkerLength(double value)
{
    if (value == markerLength_)
        return;
    markerLength_ = value;
    recalcMarker();
}

// Tests the stored rectangle without asking whether the marker is shown. Points up to 4 pixels
// outside still count. For x 398 to 402 and y 200 to 399, the point 403, 203 hits TopMiddle, 400,
// 300 the Outline, and 407, 300 nothing.
uint8_t TKYRProcArea::HitTestMarker(int x, int y) const
{
    const int l = markerRect_.left();
    const int t = markerRect_.top();
    const int r = markerRect_.right();
    const int b = markerRect_.bottom();
    if (x <= l - 5 || x >= r + 5 || y <= t - 5 || y >= b + 5)
        return prochandle::None;
    const auto near = [x, y](int px, int py) { return std::abs(x - px) < 5 && std::abs(y - py) < 5; };
    const int mx = l + (r - l) / 2;
    const int my = t + (b - t) / 2;
    uint8_t code = prochandle::Outline;
    if (markerMode_ == 0 || markerMode_ == 2) {
        if (near(mx, t))
            code = prochandle::TopMiddle;
        // On a marker so short that both ends are near, the later test wins: the bottom here, the
        // right end for a level marker.
        if (near(mx, b))
            code = prochandle::BottomMiddle;
    } else {
        if (near(l, my))
            code = prochandle::LeftMiddle;
        if (near(r, my))
            code = prochandle::RightMiddle;
    }
    return code;
}

// --- position cursor ---

void TKYRProcArea::SetCursorShown(bool on)
{
    cursorShown_ = on;
    repaintControl();
}

void TKYRProcArea::SetCursorX(int x)
{
    // The position is stored even while the cursor is hidden, so it appears at the latest place
    // once shown.
    cursor_.setX(x);
    if (cursorShown_)
        repaintControl();
}

void TKYRProcArea::SetCursorY(int y)
{
    cursor_.setY(y);
    if (cursorShown_)
        repaintControl();
}
