#pragma once
// The defect map: one wafer as the operator sees it, the disc or square
// sample with its flat or notch, the grid of dies with inside, selected and
// origin marks, the defects as small coloured squares, and the markers (cross,
// die marker, alignment dies and points, the click pop-up and the hover box).
// It converts between pixels and wafer millimetres, zooms about a point, finds
// the die or defect under a pixel and selects defects with the mouse. The
// linkage, wafer-information, active-die-map, planning and main windows each
// place one.
//
// The wafer and its dies are painted into a cached picture that is rebuilt
// only when the geometry, the size, the zoom or the die flags change; the
// defects are drawn over a copy of it on every paint.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QImage>
#include <QWidget>

#include "linkage/map/DefectData.h"
#include "linkage/map/WaferData.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Controls.h"

class Table;
class TableModel;
class TMapDataLink;
class TTimer;
class TFormDefectList;
class TCrossMarker;
class TDieMarker;
class TAlignDieMarker;
class TAlignPntMarker;
class TPopInfo;
class TDefectInfo;

enum class TPaletteType : std::uint8_t { pltSize = 0, pltClass = 1, pltNone = 2 };

class TDefectMap : public VclControl<QWidget>
{
    Q_OBJECT
public:
    explicit TDefectMap(QWidget* parent = nullptr);
    ~TDefectMap() override;

    // The most the drawing rectangle grows on each side: beyond it the
    // wafer's pixel coordinates would leave 32 bits.
    static constexpr int kMaxZoom = 1 << 28;

    // --- Properties (setters that change the grid rebuild it and repaint) ---
    [[nodiscard]] TWaferType WaferType() const { return wafer_.WaferType; }
    void SetWaferType(TWaferType type);
    [[nodiscard]] double WaferSize() const { return wafer_.WaferSize; }
    void SetWaferSize(double size);
    [[nodiscard]] double DiePitchX() const { return wafer_.DiePitchX; }
    [[nodiscard]] double DiePitchY() const { return wafer_.DiePitchY; }
    void SetDiePitchX(double pitch);
    void SetDiePitchY(double pitch);
    [[nodiscard]] double OrgOffsetX() const { return wafer_.OrgOffsetX; }
    [[nodiscard]] double OrgOffsetY() const { return wafer_.OrgOffsetY; }
    void SetOrgOffsetX(double offset);
    void SetOrgOffsetY(double offset);
    [[nodiscard]] double SubDiePitchX() const { return wafer_.SubDiePitchX; }
    [[nodiscard]] double SubDiePitchY() const { return wafer_.SubDiePitchY; }
    void SetSubDiePitchX(double pitch);
    void SetSubDiePitchY(double pitch);
    [[nodiscard]] TOrientType OrientType() const { return orientType_; }
    void SetOrientType(TOrientType type);
    // The map's own side; after Rotate it keeps its former value while the
    // drawing follows the grid's, until it is written again.
    [[nodiscard]] TOrientDirec OrientDirec() const { return orientDirec_; }
    void SetOrientDirec(TOrientDirec direc);
    [[nodiscard]] TPaletteType PaletteType() const { return paletteType_; }
    void SetPaletteType(TPaletteType type);
    [[nodiscard]] TColor DieSelectedColor() const { return dieSelectedColor_; }
    void SetDieSelectedColor(TColor color);
    [[nodiscard]] bool OriginDieVisibled() const { return originDieVisibled_; }
    void SetOriginDieVisibled(bool visible);
    [[nodiscard]] TColor OriginDieColor() const { return originDieColor_; }
    void SetOriginDieColor(TColor color);

    // Property writes between these two rebuild the grid once, at the end.
    void BeginUpdate();
    void EndUpdate();

    TColor DefectColor = clRed;
    TColor SelectedColor = clYellow;
    TColor VisitedColor = clAqua;
    TColor ReviewedColor = clLime;
    QString SelectedChar = QStringLiteral("S");
    QString VisitedChar = QStringLiteral("V");
    QString ReviewedChar = QStringLiteral("R");
    TColor PaintSizeColor1 = clLime, PaintSizeColor2 = clYellow, PaintSizeColor3 = clRed, PaintSizeColor4 = clFuchsia,
           PaintSizeColor5 = clAqua;
    double PaintSizeRangeA1 = 0, PaintSizeRangeA2 = 1, PaintSizeRangeA3 = 2, PaintSizeRangeA4 = 3, PaintSizeRangeA5 = 4;
    double PaintSizeRangeB1 = 1, PaintSizeRangeB2 = 2, PaintSizeRangeB3 = 3, PaintSizeRangeB4 = 4, PaintSizeRangeB5 = 5;
    TColor PaintClassColor1 = clLime, PaintClassColor2 = clYellow, PaintClassColor3 = clRed,
           PaintClassColor4 = clFuchsia, PaintClassColor5 = clAqua;
    int PaintClassRangeA1 = 0, PaintClassRangeA2 = 3, PaintClassRangeA3 = 5, PaintClassRangeA4 = 7,
        PaintClassRangeA5 = 9;
    int PaintClassRangeB1 = 2, PaintClassRangeB2 = 4, PaintClassRangeB3 = 6, PaintClassRangeB4 = 8,
        PaintClassRangeB5 = 10;

    int SelectedID = -1;
    QString WaferID = QStringLiteral("xxx");
    QString LotID;
    QString DateTime;
    int SlotID = 0;
    int EquipID = 0;
    // The drawing rectangle grows by Zoom pixels on every side and shifts by the pan.
    int Zoom = 0;
    int PanX = 0;
    int PanY = 0;

    TNotifyEvent OnPaint;
    TNotifyEvent OnSelect;
    TMouseEvent OnMouseDown;
    // The cursor over the map, in map pixels (the choosers frame the die under it).
    std::function<void(QObject*, Qt::KeyboardModifiers, int, int)> OnMouseMove;

    // --- Defects from the defect table ---
    // Takes "ID", "PosiX", "PosiY", "SizeX", "SizeY" and "Class" of every
    // record in the table's order (sizes 0 and class "0" where the table
    // lacks the field or holds null); the table's cursor goes back where it
    // was. A class that is not a whole number raises EConvertError.
    void LoadDefects(Table& table);

    // --- Binding to the linkage tables (DefectMapTables.cpp) ---
    // The data sources whose tables the map shows: the wafer record, the die
    // map and the defect list. When a source's table opens, the map loads
    // from it; a change posted to it repaints the map; other changes wait
    // for the owner to call the loads. A freed source lets go of the map.
    void SetWaferDataSource(TableModel* source);
    void SetDieMapDataSource(TableModel* source);
    void SetDefectDataSource(TableModel* source);
    [[nodiscard]] TableModel* WaferDataSource() const;
    [[nodiscard]] TableModel* DieMapDataSource() const;
    [[nodiscard]] TableModel* DefectDataSource() const;
    // The first wafer record into the geometry (null fields give the
    // defaults); errors leave the map as far as it got.
    void LoadWaferData();
    // The die-map table into the die flags; errors leave the map as far as it got.
    void LoadDieMap();
    // The defect table's records in its order, read in one query.
    void LoadDefects();
    // Wafer, die map and defects, in that order, then one repaint.
    void Reload();
    // Replaces the die-map table's records with the die flags, in one
    // transaction; an empty table stays empty.
    void SaveDieMap();
    // Turns the defects of the defect table counter-clockwise about the die
    // origin by the angle (kept to 0.0001 mm), the grid with them, saves the
    // die map and writes the new geometry into the wafer record; the defect
    // table changes in one transaction.
    void RotateData(int angle);
    // "Color Palette" with the map's ranges and colours over histograms of
    // the defect table; OK writes the rows back (a bound given upside down
    // is turned round). The dialog's modal result.
    int EditPalette();
    // Makes the defect of the index the current record of the bound defect
    // table (a click or a choice, never the hover box).
    void SelectDefectRecord(int index);

    // --- Grid and coordinates ---
    bool PixelToWafer(int x, int y, double& wx, double& wy) const;
    [[nodiscard]] int GetCountX() const { return wafer_.CountX; }
    [[nodiscard]] int GetCountY() const { return wafer_.CountY; }
    [[nodiscard]] int GetSubCountX() const { return wafer_.SubCountX; }
    [[nodiscard]] int GetSubCountY() const { return wafer_.SubCountY; }
    [[nodiscard]] int GetStartX() const { return wafer_.StartX; }
    [[nodiscard]] int GetStartY() const { return wafer_.StartY; }
    int FindDieAt(double wx, double wy, TRect& rect) const;
    int FindDieAtPixel(int x, int y, TRect& rect) const;
    [[nodiscard]] bool GetDieEnable(int index) const;
    void SetDieEnable(int index, bool enable);
    [[nodiscard]] bool GetDieSelect(int index) const;
    void SetDieSelect(int index, bool select);
    [[nodiscard]] double GetDieLeft(int index) const;
    [[nodiscard]] double GetDieBottom(int index) const;
    // Paints one die cell over the map's picture (a single die changed).
    void DrawDie(const TRect& rect, bool enabled, bool selected);
    // A frame one pixel inside a die cell, over the picture and under the
    // markers; framing another die or clearing gives the cell back its paint.
    void FrameDie(const TRect& rect, TColor color);
    void ClearDieFrame();
    [[nodiscard]] bool HasDieFrame() const { return dieFrame_.has_value(); }
    void Rotate(int angle);
    void ZoomIn(int step);
    void ZoomOut(int step);
    void ZoomInAt(int step, double wx, double wy);
    void ZoomOutAt(int step, double wx, double wy);

    // --- Defects ---
    [[nodiscard]] int FindDefectAt(int x, int y) const;
    [[nodiscard]] int FindDefectAtWafer(double wx, double wy) const;
    [[nodiscard]] int IndexOfDefectID(int id) const;
    bool GetDefectPosition(int index, double& x, double& y) const;
    [[nodiscard]] double GetDefectSize(int index) const;
    [[nodiscard]] bool IsDefectSelected(int index) const { return defects().IsSelected(index); }
    [[nodiscard]] bool IsDefectVisited(int index) const { return defects().IsVisited(index); }
    [[nodiscard]] bool IsDefectReviewed(int index) const { return defects().IsReviewed(index); }
    void SetSelectedID(int id);
    int ChooseDefect(int x, int y, const TDefectLines& list);
    void SetPopupEnabled(bool enabled);
    [[nodiscard]] TColor DefectColorOf(int index) const;

    // --- Markers ---
    void ShowCrossAt(double wx, double wy);
    void ShowDieMarkerAt(double wx, double wy);
    void HideDieMarker();
    bool GetDieMarkerPosition(double& wx, double& wy) const;
    [[nodiscard]] int GetDieMarkerLeft() const;
    [[nodiscard]] int GetDieMarkerTop() const;
    [[nodiscard]] int GetDieMarkerWidth() const;
    [[nodiscard]] int GetDieMarkerHeight() const;
    void MoveAlignDieTo(int k, double wx, double wy);
    bool SetAlignDiePosition(int k, double wx, double wy);
    bool GetAlignDiePosition(int k, double& wx, double& wy) const;
    void SetAlignDieColor(int k, TColor color);
    void ClearAlignDies();
    bool PlaceDefaultAlignDies();

    // The map's mouse-down; the markers pass theirs here in map pixels.
    void MouseDown(TMouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    // The hover timer's tick: the hover box follows the cursor.
    void HoverTimerTimer();

    // The wafer, dies and defects as painted (steps before the markers),
    // into an image of the map's size.
    void RenderMap(QImage& target);
    // Draws the visible defects into an image whose top-left is the map pixel origin.
    void DrawDefects(QImage& target, QPoint origin) const;
    // Forgets the cached picture, so the next paint draws the wafer afresh.
    void InvalidatePicture() { pictureValid_ = false; }

    [[nodiscard]] const TWaferData& WaferData() const { return grid(); }
    [[nodiscard]] TDefectData& DefectData() { return defects(); }
    [[nodiscard]] const TDefectData& DefectData() const { return defects(); }
    // Reads the defects of the bound table now when the map is in sight,
    // else when it is next shown or asked for them (Reload and the opening
    // of the bound table do so): a wafer of a million defects costs nothing
    // until it is looked at.
    void LoadDefectsWhenSeen();
    // The defects are left to be read when the map is next shown or asked
    // for them.
    [[nodiscard]] bool DefectsPending() const { return defectsPending_; }

    TCrossMarker* CrossMarker = nullptr;
    TDieMarker* DieMarker = nullptr;
    std::array<TAlignDieMarker*, 8> AlignDieMarkers {};
    std::array<TAlignPntMarker*, 8> AlignPntMarkers {};
    TDefectInfo* DefectInfo = nullptr;
    TPopInfo* PopInfo = nullptr;
    TTimer* HoverTimer = nullptr;
    // The chooser of ChooseDefect, made at its first use.
    TFormDefectList* FormDefectList = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    [[nodiscard]] TRect currentDrawRect() const;
    TWaferData& grid() const;
    void gridChanged();
    void setPitch(double TWaferData::*field, double pitch, double factor);
    void pictureChanged();
    void renderPicture();
    void zoomAt(bool in, int step, double wx, double wy);
    [[nodiscard]] QPoint zoomCentre() const;
    [[nodiscard]] TAlignDieMarker* alignDie(int k) const;
    [[nodiscard]] TColor colourOf(const TDefect& d) const;

    [[nodiscard]] Table* sourceTable(const TMapDataLink* link) const;
    // The defects, read first when Reload left them to be read.
    TDefectData& defects() const;

    std::unique_ptr<TMapDataLink> waferLink_;
    std::unique_ptr<TMapDataLink> dieMapLink_;
    std::unique_ptr<TMapDataLink> defectLink_;
    mutable TWaferData wafer_;
    mutable TDefectData defects_;
    mutable bool defectsPending_ = false;
    TOrientType orientType_ = TOrientType::otFlat;
    TOrientDirec orientDirec_ = TOrientDirec::odBottom;
    TPaletteType paletteType_ = TPaletteType::pltNone;
    TColor dieSelectedColor_ = clBlue;
    bool originDieVisibled_ = true;
    TColor originDieColor_ = clNavy;
    int updateDepth_ = 0;
    bool rebuildPending_ = false;

    QImage picture_; // black, wafer, mark, dies and origin die
    TRect pictureRect_;
    bool pictureValid_ = false;
    QImage frame_; // the picture with the defects, as last painted
    std::optional<std::pair<QRect, TColor>> dieFrame_;
};
