// One processing area and the collection of areas.
#include <algorithm>
#include <cmath>

#include "platform/base/SysUtils.h"
#include "processing/KYRProcArea.h"
#include "screens/ProcBitmap.h"
#include "screens/manager/ScreenManager.h"

TKYRProcData::TKYRProcData(TKYRProc* collection)
    : collection_(collection)
{
    // A new area scans with the screens' current step per image pixel.
    if (ScreenManager) {
        ScanPitchX = ScreenManager->DacStepX;
        ScanPitchY = ScreenManager->DacStepY;
    }
}

TKYRProcData::~TKYRProcData() = default;

// Copies the fields directly instead of through the setters, as SetStatus would reset the progress
// and changed() would ask for a repaint each time. collection_ is left alone, so a copy stays with
// the collection it was made for. TKYRProc::Assign asks for one repaint after all its copies.
void TKYRProcData::Assign(const TKYRProcData& source)
{
    if (&source == this)
        return;
    Param = source.Param;
    text_ = source.text_;
    select_ = source.select_;
    locked_ = source.locked_;
    DragHandle = source.DragHandle;
    FixedShape = source.FixedShape;
    kind_ = source.kind_;
    status_ = source.status_;
    AreaStyle = source.AreaStyle;
    dragging_ = source.dragging_;
    Left = source.Left;
    Right = source.Right;
    Top = source.Top;
    Bottom = source.Bottom;
    ScanLeft = source.ScanLeft;
    ScanRight = source.ScanRight;
    ScanTop = source.ScanTop;
    ScanBottom = source.ScanBottom;
    BeamRadius = source.BeamRadius;
    ScanPitchX = source.ScanPitchX;
    ScanPitchY = source.ScanPitchY;
    totalCount_ = source.totalCount_;
    doneCount_ = source.doneCount_;
    progressRatio_ = source.progressRatio_;
    EstimatedTime = source.EstimatedTime;
    DriftEnable = source.DriftEnable;
    CutOn = source.CutOn;
    patternReady_ = source.patternReady_;
    FrameWaitOn = source.FrameWaitOn;
    FrameWait = source.FrameWait;
    // A pattern is never shared between two areas.
    Pattern = source.Pattern ? std::make_unique<TProcBitmap>(*source.Pattern) : nullptr;
    // The cached picture belongs to the old pattern; dropping it makes PatternPicture() build a
    // new one when next asked.
    patternPicture_ = QImage();
    patternKey_ = 0;
}

QString TKYRProcData::GetDisplayName() const
{
    if (!text_.isEmpty())
        return text_;
    return QStringLiteral("TKYRProcData");
}

int TKYRProcData::Index() const
{
    return collection_ ? collection_->IndexOf(this) : -1;
}

void TKYRProcData::changed()
{
    if (collection_)
        collection_->Update(this);
}

void TKYRProcData::SetText(const QString& value)
{
    if (value == text_)
        return;
    text_ = value;
    changed();
}

void TKYRProcData::SetSelect(bool value)
{
    if (value == select_)
        return;
    select_ = value;
    changed();
}

void TKYRProcData::SetKind(uint8_t value)
{
    if (value == kind_)
        return;
    kind_ = value;
    changed();
}

void TKYRProcData::SetDragging(bool value)
{
    if (value == dragging_)
        return;
    dragging_ = value;
    changed();
}

void TKYRProcData::SetLocked(bool value)
{
    if (value == locked_)
        return;
    locked_ = value;
    // Locking and unlocking both clear the selection. The changed() after it is still needed, as
    // SetSelect returns early for an area that was not selected.
    SetSelect(false);
    changed();
}

void TKYRProcData::SetStatus(uint8_t value)
{
    if (value == status_)
        return;
    status_ = value;
    Param.Enable = value != procstatus::Disable;
    if (value == procstatus::Enable) {
        // A stepped deposition starts part-way; anything else starts again.
        if (Param.SlopeDepo) {
            SetProgressRatio(Param.InitPassRatio);
        } else {
            SetDoneCount(0);
            // SetDoneCount returns early when the count is already 0, yet the ratio may not be:
            // with a total of 10, a ratio of 0.04 rounds to a count of 0. Setting the ratio too
            // clears that remainder.
            SetProgressRatio(0);
        }
    }
    changed();
}

void TKYRProcData::SetPatternReady(bool value)
{
    if (value == patternReady_)
        return;
    patternReady_ = value;
    // Asks for a full repaint, as paintArea may set Right and Bottom from the size of a ready
    // pattern, and DrawArea would only cover the rectangle stored before that.
    if (collection_)
        collection_->Update(nullptr);
}

void TKYRProcData::SetDoneCount(int32_t value)
{
    if (value == doneCount_)
        return;
    doneCount_ = value;
    // A total of 0 gives a ratio of 0 instead of a division by zero; 50 done of 200 gives 0.25.
    progressRatio_ = totalCount_ > 0 ? static_cast<double>(value) / totalCount_ : 0.0;
}

// The ratio is kept as given and not derived back from the rounded count: a total of 10 and a
// ratio of 0.33 give a count of 3, and the ratio stays 0.33.
void TKYRProcData::SetProgressRatio(double value)
{
    if (value == progressRatio_)
        return;
    progressRatio_ = value;
    RecalcDoneCount();
}

void TKYRProcData::RecalcDoneCount()
{
    const auto done = static_cast<int32_t>(Round(totalCount_ * progressRatio_));
    doneCount_ = done;
    // A negative ratio takes both values back to 0. With a total of 10 and a ratio of -0.2 the
    // count is first stored as -2, so SetDoneCount(0) sees a change and resets the ratio as well.
    if (done < 0)
        SetDoneCount(0);
}

// Param takes the value in every case, but the pixel position follows only when there is a pattern
// and an owner to convert it. No repaint is requested here; SetPosX adds that.
void TKYRProcData::SetLeftUm(double value)
{
    Param.Left = value;
    if (!Pattern || !collection_ || !collection_->Owner())
        return;
    double x = 0;
    double y = 0;
    collection_->Owner()->UmToPixel(Param.Left, Param.Top, x, y);
    Pattern->SetPosX(x);
    // The nearest pixel, halves up, also left of the control's edge: a
    // truncation of x + 0.5 would move a negative position one pixel right.
    Left = static_cast<int32_t>(std::floor(x + 0.5));
}

void TKYRProcData::SetTopUm(double value)
{
    Param.Top = value;
    if (!Pattern || !collection_ || !collection_->Owner())
        return;
    double x = 0;
    double y = 0;
    collection_->Owner()->UmToPixel(Param.Left, Param.Top, x, y);
    Pattern->SetPosY(y);
    // Rounds as in SetLeftUm: y = -2.6 gives floor(-2.1) = -3, where a truncation would give -2.
    Top = static_cast<int32_t>(std::floor(y + 0.5));
}

void TKYRProcData::SetPosX(double value)
{
    SetLeftUm(value);
    movePlaced();
}

void TKYRProcData::SetPosY(double value)
{
    SetTopUm(value);
    movePlaced();
}

void TKYRProcData::movePlaced()
{
    TKYRProcArea* owner = collection_ ? collection_->Owner() : nullptr;
    if (!owner)
        return;
    owner->UpdateRectGeometry(Index());
    // Comes last because DrawArea reads the area's rectangle at the moment of the call.
    collection_->Update(this);
}

// The coloured picture is cached under the mask's cacheKey and rebuilt when that key changes. The
// reference returned is to the cache itself, so a later call or an Assign can change what it
// shows.
const QImage& TKYRProcData::PatternPicture() const
{
    if (!Pattern) {
        patternPicture_ = QImage();
        return patternPicture_;
    }
    const QImage& mask = Pattern->ZoomMask();
    if (patternPicture_.isNull() || patternKey_ != mask.cacheKey()) {
        // The set pixels of the pattern show yellow; the rest lets the image through.
        patternPicture_ = mask.isNull() ? QImage() : MaskToColour(mask, QColor(255, 255, 0));
        patternKey_ = mask.cacheKey();
    }
    return patternPicture_;
}

// --- the collection ---

TKYRProc::TKYRProc(TKYRProcArea* owner)
    : owner_(owner)
{
}

TKYRProc::~TKYRProc() = default;

// The collection owns the new area. Its address stays the same when the list grows or is
// reordered, as the list holds pointers, but its index may change.
TKYRProcData* TKYRProc::Add()
{
    items_.push_back(std::make_unique<TKYRProcData>(this));
    if (owner_)
        owner_->CurrentIndex = Count() - 1;
    return items_.back().get();
}

int TKYRProc::IndexOf(const TKYRProcData* item) const
{
    const auto it = std::find_if(items_.begin(), items_.end(), [item](const auto& p) { return p.get() == item; });
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TKYRProc::Delete(int index)
{
    items_.erase(items_.begin() + index);
}

void TKYRProc::Move(int from, int to)
{
    if (from == to)
        return;
    auto item = std::move(items_[static_cast<size_t>(from)]);
    items_.erase(items_.begin() + from);
    // The target counts in the list after the removal, so the item ends at index to: moving 0 to 2
    // in A, B, C, D gives B, C, A, D.
    items_.insert(items_.begin() + to, std::move(item));
    Update(nullptr);
}

void TKYRProc::Clear()
{
    items_.clear();
}

void TKYRProc::Assign(const TKYRProc& source)
{
    if (&source == this)
        return;
    items_.clear();
    for (const auto& item : source.items_) {
        auto copy = std::make_unique<TKYRProcData>(this);
        copy->Assign(*item);
        items_.push_back(std::move(copy));
    }
    SelectColor = source.SelectColor;
    Update(nullptr);
}

// A null item stands for the whole collection and repaints everything.
void TKYRProc::Update(TKYRProcData* item)
{
    if (!owner_)
        return;
    if (item)
        owner_->DrawArea(IndexOf(item));
    else
        owner_->DrawAllAreas();
}
