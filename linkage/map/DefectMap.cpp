/*
 * Shows a wafer's die grid with its defects and converts between widget pixels and wafer
 * coordinates. Setters store a value and then call gridChanged when the dies must be laid out
 * anew, pictureChanged when only the stored picture is out of date, or update when neither is
 * touched. Grid access goes through grid(), which first fits the drawing rectangle to the present
 * size, zoom and pan. Hits and positions are looked up in the defect list, which LoadDefects fills
 * from a table, and colourOf picks a defect's colour by palette.
 */
#include "linkage/map/DefectMap.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QHash>

#include "linkage/map/DefectListForm.h"
#include "linkage/map/DefectMapLinks.h"
#include "linkage/map/MapMarkers.h"
#include "platform/base/Clock.h"
#include "platform/db/Table.h"

TDefectMap::TDefectMap(QWidget* parent)
    : VclControl<QWidget>(parent)
{
    setObjectName(QStringLiteral("DefectMap"));
    resize(400, 400);
    wafer_.Build(TWaferType::wtCircle, TRect { 1, 1, width() - 1, height() - 1 }, 200.0, 10.0, 10.0, 0.0, 0.0, 0.0,
        0.0);
    for (size_t k = 0; k < AlignDieMarkers.size(); ++k) {
        AlignDieMarkers[k] = new TAlignDieMarker(this);
        AlignDieMarkers[k]->setObjectName(QStringLiteral("AlignDieMarker%1").arg(k));
    }
    for (size_t k = 0; k < AlignPntMarkers.size(); ++k) {
        AlignPntMarkers[k] = new TAlignPntMarker(this);
        AlignPntMarkers[k]->setObjectName(QStringLiteral("AlignPntMarker%1").arg(k));
    }
    DieMarker = new TDieMarker(this);
    DieMarker->setObjectName(QStringLiteral("DieMarker"));
    CrossMarker = new TCrossMarker(this);
    CrossMarker->setObjectName(QStringLiteral("CrossMarker"));
    DefectInfo = new TDefectInfo(this);
    DefectInfo->setObjectName(QStringLiteral("DefectInfo"));
    PopInfo = new TPopInfo(this);
    PopInfo->setObjectName(QStringLiteral("PopInfo"));
    HoverTimer = new TTimer(this);
    HoverTimer->setInterval(1000);
    HoverTimer->OnTimer = [this] { HoverTimerTimer(); };
    HoverTimer->setEnabled(true);
    // Without tracking, Qt reports mouse moves only while a button is held down.
    setMouseTracking(true);
}

TDefectMap::~TDefectMap() = default;

// --- Properties ---

void TDefectMap::gridChanged()
{
    // The setter has stored its value already, so only the rebuild waits: wafer size and both die
    // pitches set between BeginUpdate and EndUpdate cost one rebuild instead of three.
    if (updateDepth_ > 0) {
        rebuildPending_ = true;
        return;
    }
    grid().Rebuild();
    pictureChanged();
}

void TDefectMap::pictureChanged()
{
    pictureValid_ = false;
    update();
}

void TDefectMap::BeginUpdate() { ++updateDepth_; }

void TDefectMap::EndUpdate()
{
    // Calls may nest; only the outermost one rebuilds, and only if a setter asked for it. A
    // surplus EndUpdate finds the depth at 0 and does nothing, so the depth never goes negative.
    if (updateDepth_ > 0 && --updateDepth_ == 0 && rebuildPending_) {
        rebuildPending_ = false;
        gridChanged();
    }
}

void TDefectMap::SetWaferType(TWaferType type)
{
    grid().WaferType = type;
    gridChanged();
}

void TDefectMap::SetWaferSize(double size)
{
    // Written as a negation so that NaN is refused along with zero and negative sizes.
    if (!(size > 0.0))
        return;
    grid().WaferSize = size;
    gridChanged();
}

// A die pitch of 0.01 mm or less means no dies (factor 100); a sub-die pitch
// of 0.001 mm or less no sub-dies (factor 1000). A negative pitch is ignored.
void TDefectMap::setPitch(double TWaferData::*field, double pitch, double factor)
{
    // NaN < 0.0 is false, so NaN needs its own test.
    if (pitch < 0.0 || std::isnan(pitch))
        return;
    // A pitch of 0.005 is dropped for dies (0.5) but kept for sub-dies (5).
    if (pitch * factor <= 1.0)
        pitch = 0.0;
    grid().*field = pitch;
    gridChanged();
}

void TDefectMap::SetDiePitchX(double pitch) { setPitch(&TWaferData::DiePitchX, pitch, 100.0); }
void TDefectMap::SetDiePitchY(double pitch) { setPitch(&TWaferData::DiePitchY, pitch, 100.0); }
void TDefectMap::SetSubDiePitchX(double pitch) { setPitch(&TWaferData::SubDiePitchX, pitch, 1000.0); }
void TDefectMap::SetSubDiePitchY(double pitch) { setPitch(&TWaferData::SubDiePitchY, pitch, 1000.0); }

void TDefectMap::SetOrgOffsetX(double offset)
{
    grid().OrgOffsetX = offset;
    gridChanged();
}

void TDefectMap::SetOrgOffsetY(double offset)
{
    grid().OrgOffsetY = offset;
    gridChanged();
}

void TDefectMap::SetOrientType(TOrientType type)
{
    orientType_ = type;
    grid().OrientType = type;
    pictureChanged();
}

void TDefectMap::SetOrientDirec(TOrientDirec direc)
{
    orientDirec_ = direc;
    grid().OrientDirec = direc;
    pictureChanged();
}

void TDefectMap::SetPaletteType(TPaletteType type)
{
    // A number cast to the enum may lie past pltNone; it is taken as pltNone, so that colourOf
    // finds a case for it.
    if (static_cast<int>(type) > static_cast<int>(TPaletteType::pltNone))
        type = TPaletteType::pltNone;
    if (type == paletteType_)
        return;
    paletteType_ = type;
    update();
}

void TDefectMap::SetDieSelectedColor(TColor color)
{
    dieSelectedColor_ = color;
    pictureChanged();
}

void TDefectMap::SetOriginDieVisibled(bool visible)
{
    originDieVisibled_ = visible;
    pictureChanged();
}

void TDefectMap::SetOriginDieColor(TColor color)
{
    originDieColor_ = color;
    pictureChanged();
}

// --- Defects from the table ---

void TDefectMap::LoadDefects(Table& table)
{
    defectsPending_ = false;
    if (!table.Active())
        return;
    const QStringList names = table.FieldNames();
    QStringList wanted = { QStringLiteral("ID"), QStringLiteral("PosiX"), QStringLiteral("PosiY") };
    for (const char* optional : { "SizeX", "SizeY", "Class" })
        if (names.contains(QString::fromLatin1(optional)))
            wanted << QString::fromLatin1(optional);
    // The first three columns have fixed places, the optional ones do not: with only Class present
    // it is at 3, while SizeX and SizeY are -1, which the record code reads as size 0.0.
    const int sx = static_cast<int>(wanted.indexOf(QStringLiteral("SizeX")));
    const int sy = static_cast<int>(wanted.indexOf(QStringLiteral("SizeY")));
    const int cl = static_cast<int>(wanted.indexOf(QStringLiteral("Class")));
    // One query for the whole table, its records taken one at a time: a
    // wafer may carry a hundred thousand defects, which are not held twice.
    // A wafer's defects share a few classes: the defects of one class
    // share its text.
    defects_.SetCount(table.RecordCount());
    QHash<QString, QString> classTexts;
    const QString noClass = QStringLiteral("0");
    try {
        int i = 0;
        (void)table.ForEachRecord(wanted, [&](const QVariantList& r) {
            QString cls = noClass;
            if (cl >= 0 && !VarIsNull(r[cl])) {
                // Looked up as stored, so a known class costs no trimming.
                const QString stored = r[cl].toString();
                const auto known = classTexts.constFind(stored);
                if (known != classTexts.constEnd()) {
                    cls = *known;
                } else {
                    cls = stored.trimmed();
                    // The cap keeps the table small when nearly every class text differs; once it
                    // is full, a new text is trimmed for each record instead.
                    if (classTexts.size() < 256)
                        classTexts.insert(stored, cls);
                }
            }
            defects_.SetDefect(i++, r[0].toInt(), r[1].toDouble(), r[2].toDouble(), sx >= 0 ? r[sx].toDouble() : 0.0,
                sy >= 0 ? r[sy].toDouble() : 0.0, cls, QString());
        });
    } catch (...) {
        // SetDefect raises EConvertError on a class text that is no whole number, which ends the
        // load. The defects stored before it stay in the list, so a repaint is asked for before
        // the caller gets the exception.
        update();
        throw;
    }
    update();
}

// --- Grid and coordinates ---

bool TDefectMap::PixelToWafer(int x, int y, double& wx, double& wy) const { return grid().PixelToWafer(x, y, wx, wy); }

int TDefectMap::FindDieAt(double wx, double wy, TRect& rect) const { return grid().FindDieAt(wx, wy, rect); }

int TDefectMap::FindDieAtPixel(int x, int y, TRect& rect) const
{
    double wx = 0.0;
    double wy = 0.0;
    PixelToWafer(x, y, wx, wy);
    return FindDieAt(wx, wy, rect);
}

bool TDefectMap::GetDieEnable(int index) const { return grid().Items(index).EnableFlag; }

void TDefectMap::SetDieEnable(int index, bool enable)
{
    grid().Items(index).EnableFlag = enable;
    pictureChanged();
}

bool TDefectMap::GetDieSelect(int index) const
{
    const TDieData& die = grid().Items(index);
    // Disabling a die leaves its SelectFlag as it was, so both flags are tested here; a selected
    // die that is disabled and enabled again reads as selected once more.
    return die.EnableFlag && die.SelectFlag;
}

void TDefectMap::SetDieSelect(int index, bool select)
{
    TDieData& die = grid().Items(index);
    die.SelectFlag = die.EnableFlag && select;
    pictureChanged();
}

double TDefectMap::GetDieLeft(int index) const { return grid().Items(index).X1; }
double TDefectMap::GetDieBottom(int index) const { return grid().Items(index).Y2; }

void TDefectMap::Rotate(int angle)
{
    grid().Rotate(angle);
    pictureChanged();
}

// The grid with the drawing rectangle of the map's present size, zoom and
// pan: conversions between a resize and the next paint already use them.
TWaferData& TDefectMap::grid() const
{
    // Compared on each access, so code that changes Zoom, PanX or PanY need not tell the grid; an
    // unchanged rectangle is not set again.
    const TRect r = currentDrawRect();
    if (!(wafer_.DrawRect == r))
        wafer_.SetDrawRect(r);
    return wafer_;
}

TRect TDefectMap::currentDrawRect() const
{
    // The sums are made in 64 bits and brought back to int at the end, since zoom and pan together
    // could pass the int range.
    const auto clampInt = [](int64_t v) {
        return static_cast<int>(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    };
    const int64_t z = Zoom;
    // The largest square centred in the map, so that a wafer stays round in
    // a map wider or taller than it is high or wide.
    const int64_t side = std::min(width(), height());
    // A 600 by 400 map with no zoom or pan has side 400, ox 100 and oy 0, giving 101, 1, 499, 399.
    // A zoom of 50 moves each edge 50 pixels outwards: 51, -49, 549, 449.
    const int64_t ox = (width() - side) / 2;
    const int64_t oy = (height() - side) / 2;
    return TRect { clampInt(ox + 1 - z + PanX), clampInt(oy + 1 - z + PanY), clampInt(ox + side - 1 + z + PanX),
        clampInt(oy + side - 1 + z + PanY) };
}

// The cross's centre, or the map's own centre while no cross is shown (a
// parked cross would put the zoom on a point off the wafer's corner).
QPoint TDefectMap::zoomCentre() const
{
    if (!CrossMarker->isVisibleTo(this))
        return QPoint(width() / 2, height() / 2);
    return QPoint(CrossMarker->x() + CrossMarker->width() / 2, CrossMarker->y() + CrossMarker->height() / 2);
}

void TDefectMap::ZoomIn(int step)
{
    double wx = 0.0;
    double wy = 0.0;
    const QPoint at = zoomCentre();
    PixelToWafer(at.x(), at.y(), wx, wy);
    ZoomInAt(step, wx, wy);
}

void TDefectMap::ZoomOut(int step)
{
    double wx = 0.0;
    double wy = 0.0;
    const QPoint at = zoomCentre();
    PixelToWafer(at.x(), at.y(), wx, wy);
    ZoomOutAt(step, wx, wy);
}

void TDefectMap::ZoomInAt(int step, double wx, double wy) { zoomAt(true, step, wx, wy); }
void TDefectMap::ZoomOutAt(int step, double wx, double wy) { zoomAt(false, step, wx, wy); }

void TDefectMap::zoomAt(bool in, int step, double wx, double wy)
{
    // Where the markers stand on the wafer, to put them back there.
    const bool dieShown = DieMarker->isVisibleTo(this);
    const bool crossShown = CrossMarker->isVisibleTo(this);
    double dieX = 0.0, dieY = 0.0, crossX = 0.0, crossY = 0.0;
    // Must come before Zoom and the pans change, because PixelToWafer reads the present rectangle.
    PixelToWafer(DieMarker->x() + DieMarker->width() / 2, DieMarker->y() + DieMarker->height() / 2, dieX, dieY);
    PixelToWafer(CrossMarker->x() + CrossMarker->width() / 2, CrossMarker->y() + CrossMarker->height() / 2, crossX,
        crossY);

    const int64_t zoom = static_cast<int64_t>(Zoom) + (in ? step : -static_cast<int64_t>(step));
    Zoom = static_cast<int>(std::clamp<int64_t>(zoom, std::numeric_limits<int>::min() / 4, kMaxZoom));
    // Zooming out below 10 snaps back to the whole wafer: zoom 30 less a step of 25 is 5, which
    // becomes 0 with no pan.
    if (!in && Zoom < 10) {
        Zoom = 0;
        PanX = 0;
        PanY = 0;
    }
    const int savedPanX = PanX;
    const int savedPanY = PanY;
    // The point's pixel is measured with no pan, so that the pan worked out below is the full
    // shift and not one added to the old.
    PanX = 0;
    PanY = 0;
    grid().SetDrawRect(currentDrawRect());
    if (in || Zoom > 0) {
        int px = 0;
        int py = 0;
        grid().WaferToPixel(wx, wy, px, py);
        const TRect r = grid().DrawRect;
        // A point far off the wafer pans no further than the wafer's own extent.
        const int64_t limit = static_cast<int64_t>(kMaxZoom) + std::max(width(), height());
        // Shifts the point to the middle: in a 400 by 400 map at zoom 100 the edges are -99 and
        // 499, the centre is 200, and a point at 320 needs a pan of -120.
        const int64_t panX = (static_cast<int64_t>(r.Left) + r.Right) / 2 - px;
        const int64_t panY = (static_cast<int64_t>(r.Top) + r.Bottom) / 2 - py;
        PanX = static_cast<int>(std::clamp(panX, -limit, limit));
        PanY = static_cast<int>(std::clamp(panY, -limit, limit));
    } else {
        PanX = savedPanX;
        PanY = savedPanY;
    }
    grid().SetDrawRect(currentDrawRect());
    // The markers are widgets placed in pixels, so they are put back once the final rectangle is
    // set; hidden ones stay hidden.
    if (dieShown)
        DieMarker->ShowAtWafer(dieX, dieY);
    if (crossShown)
        ShowCrossAt(crossX, crossY);
    update();
}

// --- Defects ---

int TDefectMap::FindDefectAt(int x, int y) const
{
    double wx = 0.0;
    double wy = 0.0;
    PixelToWafer(x, y, wx, wy);
    return FindDefectAtWafer(wx, wy);
}

int TDefectMap::FindDefectAtWafer(double wx, double wy) const
{
    // FindNear reaches three times ScaleX and ScaleY to each side; of several near defects the
    // first in the list is taken, not the closest.
    const int index = defects().FindNear(wx, wy, grid().ScaleX, grid().ScaleY);
    if (index < 0)
        return -1;
    // Finding alone never moves the bound table's record: the hover box finds
    // too, and a later action must act on the defect that was clicked.
    return defects().GetID(index);
}

int TDefectMap::IndexOfDefectID(int id) const
{
    return defects().IndexOfID(id);
}

bool TDefectMap::GetDefectPosition(int index, double& x, double& y) const
{
    // A negative index, such as the -1 that IndexOfDefectID gives for an unknown ID, is answered
    // here and not passed on.
    return index >= 0 && defects().GetPosition(index, x, y);
}

double TDefectMap::GetDefectSize(int index) const { return index >= 0 ? defects().GetSize(index) : 0.0; }

void TDefectMap::SetSelectedID(int id)
{
    // Stored before the event, so a handler reads the new ID. A negative ID is stored too, but
    // raises no OnSelect.
    SelectedID = id;
    if (id >= 0 && OnSelect)
        OnSelect(this);
    update();
}

void TDefectMap::SetPopupEnabled(bool enabled)
{
    PopInfo->Enabled = enabled;
    DefectInfo->Enabled = enabled;
}

TColor TDefectMap::DefectColorOf(int index) const
{
    if (index < 0 || index >= defects().Count())
        return DefectColor;
    return colourOf(defects().Items(index));
}

// Range by range in order, so a later range that also holds the value wins.
TColor TDefectMap::colourOf(const TDefect& d) const
{
    TColor color = DefectColor;
    // Both bounds count, so with ranges 0 to 1 and 1 to 2 a value of 1 takes the second colour; a
    // value outside all ranges keeps DefectColor.
    const auto range = [&color](auto value, auto low, auto high, TColor c) {
        if (low <= value && value <= high)
            color = c;
    };
    switch (paletteType_) {
    case TPaletteType::pltSize: {
        const double v = d.MaxSize;
        range(v, PaintSizeRangeA1, PaintSizeRangeB1, PaintSizeColor1);
        range(v, PaintSizeRangeA2, PaintSizeRangeB2, PaintSizeColor2);
        range(v, PaintSizeRangeA3, PaintSizeRangeB3, PaintSizeColor3);
        range(v, PaintSizeRangeA4, PaintSizeRangeB4, PaintSizeColor4);
        range(v, PaintSizeRangeA5, PaintSizeRangeB5, PaintSizeColor5);
        break;
    }
    case TPaletteType::pltClass: {
        const int n = d.ClassNumber;
        range(n, PaintClassRangeA1, PaintClassRangeB1, PaintClassColor1);
        range(n, PaintClassRangeA2, PaintClassRangeB2, PaintClassColor2);
        range(n, PaintClassRangeA3, PaintClassRangeB3, PaintClassColor3);
        range(n, PaintClassRangeA4, PaintClassRangeB4, PaintClassColor4);
        range(n, PaintClassRangeA5, PaintClassRangeB5, PaintClassColor5);
        break;
    }
    case TPaletteType::pltNone:
        // Later flags override earlier ones: a defect that is both selected and reviewed gets
        // ReviewedColor.
        if (d.SelectFlag)
            color = SelectedColor;
        if (d.VisitFlag)
            color = VisitedColor;
        if (d.ReviewFlag)
            color = ReviewedColor;
        break;
    }
    return color;
}
