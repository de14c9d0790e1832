// The left half of the linkage window as the operator works with it: the
// defect grid and the defect map select a defect and drive the stage to it
// or to a die's reference, edit the die map, filter, sort, zoom and colour,
// clear or delete data and follow the stage on the map.

#include <functional>

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLoggingCategory>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/WaferAlignValues.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "foundation/windows/ProcPlanningWindow.h"
#include "linkage/FiltCtrlDlg.h"
#include "linkage/map/DefectMap.h"
#include "linkage/map/MapMarkers.h"
#include "linkage/waferinfo/FormActiveDieMap.h"
#include "linkage/window/LinkageEquipment.h"
#include "linkage/window/DBImage.h"
#include "linkage/window/LinkageForm.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/db/TableModel.h"
#include "platform/instrument/OleError.h"
#include "platform/vcl/Cursors.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "stage/StageTarget.h"

// Turns grid clicks, map clicks, menu commands and drops into stage moves, table changes and
// redraws. createMapControls wires the widgets to the handlers. The flags PointedPlace and
// EditDieMapMode, set by the menu handlers, decide whether a left click on the map goes to a
// defect or point, goes to a die's reference or toggles a die. A move runs from pixel to wafer mm,
// through WaferPointTarget to stage mm, and leaves in um. Selection, die flags, colours and data
// changes are repeated on the main window's map, which can be absent and is therefore tested for
// null before use.
Q_LOGGING_CATEGORY(lcLinkageMap, "kyr.linkage.map")

namespace
{
constexpr int kZoomInStep = 500;
constexpr int kZoomOutStep = 2000;
// The grid's colours: white text on dark blue, the selected defect on lime.
constexpr TColor kGridColor = 4194304;

// The row of the map's selected defect on lime; every cell then as usual.
class SelectedDefectDelegate : public QStyledItemDelegate
{
public:
    // The map pointer is borrowed, not owned, so the map must outlive this delegate; the parent
    // deletes the delegate.
    SelectedDefectDelegate(const TDefectMap* map, QObject* parent)
        : QStyledItemDelegate(parent)
        , map_(map)
    {
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The ID is read from column 0 whichever cell is painted, so ID must stay the first field
        // set in createMapControls or the highlight goes to the wrong row.
        const QVariant id = index.model()->index(index.row(), 0).data();
        // A negative SelectedID means no selection, and no row is filled then. The fill comes
        // before the base paint so that the text lands on top of it.
        if (id.isValid() && map_->SelectedID >= 0 && id.toInt() == map_->SelectedID)
            painter->fillRect(option.rect, QColor(0, 255, 0));
        // The option is const, so the alignment is changed on a copy. A model that supplies its
        // own text alignment role would still override it.
        QStyleOptionViewItem centred = option;
        centred.displayAlignment = Qt::AlignCenter;
        QStyledItemDelegate::paint(painter, centred, index);
    }

private:
    const TDefectMap* map_;
};

// A left click on a control that has no click event of its own (the filter displays).
class ClickFilter : public QObject
{
public:
    // Parented to the control it watches, so it is deleted with the control and the caller need
    // not keep the pointer.
    ClickFilter(QWidget* control, std::function<void()> onClick)
        : QObject(control)
        , onClick_(std::move(onClick))
    {
        control->installEventFilter(this);
    }
    // Acts on the release, not the press. Returning true ends the event there, so the control
    // itself does not see that release.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            onClick_();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onClick_;
};

const QString kWaferInfoMime = QStringLiteral("application/x-kyr-wafer-information");

// Dragging the wafer-information group (or one of its captions) onto the map
// applies the information: the group starts the drag, the map takes it.
class WaferInfoDrag : public QObject
{
public:
    // Only labels that are direct children at this moment get the filter. Captions added to the
    // group later would not be watched, so the group must be complete before this is built.
    WaferInfoDrag(QWidget* source, QObject* parent)
        : QObject(parent)
    {
        source->installEventFilter(this);
        for (QLabel* caption : source->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            caption->installEventFilter(this);
    }
    // A press stores its place, and a move with the left button held starts the drag once the
    // distance is reached. With a start distance of 10 pixels, a press at (20, 20) and a move to
    // (26, 24) gives 6 + 4 = 10 and starts it. Other events pass on, so the widgets keep their
    // normal behaviour.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w)
            return false;
        if (event->type() == QEvent::MouseButtonPress) {
            pressedAt_ = static_cast<QMouseEvent*>(event)->position().toPoint();
            pressed_ = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            pressed_ = false;
        } else if (event->type() == QEvent::MouseMove && pressed_
            && (static_cast<QMouseEvent*>(event)->position().toPoint() - pressedAt_).manhattanLength()
                >= QApplication::startDragDistance()) {
            // Cleared before exec, which runs its own event loop until the drop; the release may
            // not arrive here, and a flag still set would start a second drag on the next move.
            pressed_ = false;
            auto* drag = new QDrag(w);
            auto* data = new QMimeData();
            // The data is empty because the drop is only a signal: the values are taken from the
            // window's controls by ApplyWaferInfo.
            data->setData(kWaferInfoMime, QByteArray());
            drag->setMimeData(data);
            drag->exec(Qt::CopyAction);
            return true;
        }
        return false;
    }

private:
    QPoint pressedAt_;
    bool pressed_ = false;
};

// The map accepts every drag; a drop applies the wafer information.
class MapDropTarget : public QObject
{
public:
    MapDropTarget(QWidget* map, std::function<void(QObject*, int, int)> dropped)
        : QObject(map)
        , dropped_(std::move(dropped))
    {
        map->setAcceptDrops(true);
        map->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both. The enter must
            // be accepted, or Qt sends no drop.
            static_cast<QDragMoveEvent*>(event)->acceptProposedAction();
            return true;
        }
        if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            drop->acceptProposedAction();
            const QPoint at = drop->position().toPoint();
            // The source is null when the drag comes from another application, so a handler that
            // uses it must test it. The position is in the map's own pixels.
            dropped_(drop->source(), at.x(), at.y());
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(QObject*, int, int)> dropped_;
};

// The lime row depends on the map's SelectedID, which the model knows nothing about, so a new
// selection needs this explicit repaint. The cells are drawn on the viewport, not on the view
// itself.
void repaintGrid(QTableView* grid)
{
    if (grid)
        grid->viewport()->update();
}

TDefectMap* mainMap()
{
    return MainDefectMap();
}
} // namespace

// Needs the grid, its model, the map, the wafer group, the filter panels and the buttons to exist
// already; only the two position labels are made here.
void TFormLinkageApp::createMapControls()
{
    // The order matters twice: the delegate expects ID in column 0, and the width table below has
    // one entry for each of these seven fields.
    DataSourceDefectData->SetFieldNames({ QStringLiteral("ID"), QStringLiteral("PosiX"), QStringLiteral("PosiY"),
        QStringLiteral("PosiZ"), QStringLiteral("SizeX"), QStringLiteral("SizeY"), QStringLiteral("Class") });
    DBGridDefectData->setItemDelegate(new SelectedDefectDelegate(DefectMap, DBGridDefectData));
    DBGridDefectData->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The colour constant has red in its low byte and blue in its third. 4194304 is 0x400000, so
    // red and green are 0, blue is 64 and the style sheet gets #000040.
    DBGridDefectData->setStyleSheet(
        QStringLiteral("QTableView { font: bold 12px Arial; color: white; background: %1; }"
                       "QHeaderView::section { color: black; }")
            .arg(QColor(kGridColor & 0xFF, (kGridColor >> 8) & 0xFF, (kGridColor >> 16) & 0xFF).name()));
    // The model resets whenever the table opens or re-orders; the widths follow.
    const auto widths = [this] {
        const int w[] = { 52, 68, 68, 58, 68, 68, 52 };
        for (int c = 0; c < 7; ++c)
            DBGridDefectData->setColumnWidth(c, w[c]);
    };
    widths();
    connect(DataSourceDefectData, &QAbstractItemModel::modelReset, this, widths);
    DefectMap->SetOriginDieVisibled(false);
    // The clicked row becomes the current record first, because the move that follows works on the
    // table's current record.
    connect(DBGridDefectData, &QTableView::clicked, this, [this](const QModelIndex& at) {
        DataSourceDefectData->SetCurrentRow(at.row());
        DBGridDefectDataCellClick(at.column());
    });
    // Sorting goes by the field name kept in the model, not by the visible title, since
    // SetEquipment changes the titles of the size columns.
    connect(DBGridDefectData->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        DBGridDefectDataTitleClick(
            DataSourceDefectData->headerData(column, Qt::Horizontal, TableModel::kFieldNameRole).toString());
    });
    DefectMap->OnMouseDown = [this](QObject* s, TMouseButton b, Qt::KeyboardModifiers k, int x, int y) {
        DefectMapMouseDown(s, b, k, x, y);
    };
    DefectMap->OnSelect = [this](QObject* s) { DefectMapSelect(s); };
    DefectMap->SetPopupEnabled(true);
    // Neither helper is stored: the window owns the drag source as its parent, and the map owns
    // the drop target.
    new WaferInfoDrag(GroupWaferInfo, this);
    new MapDropTarget(DefectMap, [this](QObject* source, int x, int y) { DefectMapDragDrop(DefectMap, source, x, y); });
    for (TPanel* panel : { PanelDispSizeRange, PanelDispClassCode })
        new ClickFilter(panel, [this, panel] { PanelDispSizeRangeClick(panel); });
    BtnSizeFiltSw->OnClick = [this](QObject* s) { BtnFiltSwClick(s); };
    BtnClassFiltSw->OnClick = [this](QObject* s) { BtnFiltSwClick(s); };
    KyrBtnEditDieMap->OnClick = [this](QObject* s) { KyrBtnEditDieMapClick(s); };
    KyrBtnZoomIn->OnClick = [this](QObject* s) { MenuZoomINClick(s); };
    KyrBtnZoomOut->OnClick = [this](QObject* s) { MenuZoomOUTClick(s); };
    LabelWX = new TLabel(QStringLiteral("WX:  ---.---"), PanelDefectInfoBase);
    LabelWX->setObjectName(QStringLiteral("LabelWX"));
    LabelWX->setGeometry(340, 4, 74, 14);
    LabelWY = new TLabel(QStringLiteral("WY:  ---.---"), PanelDefectInfoBase);
    LabelWY->setObjectName(QStringLiteral("LabelWY"));
    LabelWY->setGeometry(340, 18, 74, 14);
}

void TFormLinkageApp::tickMenu(const char* name, bool on)
{
    // The pop-up menus carry the ticks; a menu not made yet keeps none.
    if (auto* item = findChild<QAction*>(QString::fromLatin1(name))) {
        // An action that is not checkable ignores setChecked, so this must come first.
        item->setCheckable(true);
        item->setChecked(on);
    }
}

// The stage is sent off before the displays follow. The last call puts the map back into pointing
// mode, so after a grid click the next map click goes to a defect or point even if die reference
// was chosen before.
void TFormLinkageApp::DBGridDefectDataCellClick(int)
{
    MoveToSelectedDefect();
    ShowCurrentDefect();
    SubMenuPointedClick(this);
}

void TFormLinkageApp::DefectMapMouseDown(QObject*, TMouseButton Button, Qt::KeyboardModifiers, int X, int Y)
{
    // Without the instrument link the click ends here, in die-map editing as well.
    if (Button != TMouseButton::mbLeft || !KyrCom)
        return;
    float sx0 = 0, sy0 = 0, sz0 = 0, st0 = 0, sr0 = 0;
    try {
        // Read even for a plain X and Y move, because the Z, T and R found here are sent back as
        // absolute targets later.
        KyrCom->GetStagePosition(sx0, sy0, sz0, st0, sr0);
    } catch (const EOleError& e) {
        qCWarning(lcLinkageMap) << "stage position not read:" << e.message();
        return;
    }
    // The stage reports um while the wafer coordinates and targets are in mm: 12500 becomes 12.5.
    // This present height stays the target unless a defect supplies another one.
    double z = sz0 / 1000.0;
    double wx = 0.0, wy = 0.0;
    DefectMap->PixelToWafer(X, Y, wx, wy);
    // Editing returns before the tilt check and the move, so a click in this mode never drives the
    // stage.
    if (EditDieMapMode) {
        TRect rect;
        const int die = DefectMap->FindDieAt(wx, wy, rect);
        if (die < 0)
            return;
        // Each click flips the die's flag. It is set on this map, copied to the other maps, and
        // only the one die is redrawn here.
        const bool enable = !DefectMap->GetDieEnable(die);
        DefectMap->SetDieEnable(die, enable);
        CopyDieEnable(die, enable);
        DefectMap->DrawDie(rect, enable, DefectMap->GetDieSelect(die));
        return;
    }
    // Comes before any marker or selection change, so a refusal leaves the maps as they were.
    if (!maintewindow::RestoreStageTilt(true))
        return;
    bool defectHit = false;
    bool heightStored = false;
    if (!PointedPlace) {
        TRect rect;
        const int die = DefectMap->FindDieAt(wx, wy, rect);
        if (die < 0)
            return;
        DefectMap->ShowDieMarkerAt(wx, wy);
        // The clicked point is replaced by the die's lower left corner plus the reference offsets.
        // A die whose left edge is at 20 mm with an offset of 1.5 mm gives 21.5, wherever in the
        // die the click fell.
        wx = DefectMap->GetDieLeft(die) + GetRefOffsetX();
        wy = DefectMap->GetDieBottom(die) + GetRefOffsetY();
    } else {
        // On a hit, GetDefectPosition overwrites the clicked point with the defect's own
        // coordinates. With no selected defect the clicked point itself remains the target.
        const int index = DefectMap->IndexOfDefectID(DefectMap->SelectedID);
        if (index >= 0 && DefectMap->GetDefectPosition(index, wx, wy)) {
            defectHit = true;
            Table& t = *TableDefectData;
            // PosiZ comes from the table's current record, not from the index, so this relies on
            // DefectMapSelect having made the selected defect current. Values below kNoHeight
            // count as no height.
            heightStored = t.Active() && !t.IsEmpty()
                && t.FieldByName(QStringLiteral("PosiZ")).AsFloat() >= linkequip::kNoHeight;
            // Map indexes start at 0 and record numbers at 1, so index 4 asks for record 5.
            if (heightStored)
                z = ConfirmTargetZ(index + 1);
            repaintGrid(DBGridDefectData);
            RepaintMainDefectList();
            if (mainMap())
                mainMap()->SetSelectedID(DefectMap->SelectedID);
            ShowMainDefectID(DefectMap->SelectedID);
        }
    }
    const bool fineRuns = BtnFineStartManu->Down() || BtnFineStartAuto->Down();
    // Without the fine fit yet, the die grid's slant turns the target (the
    // parameters decide by how much; neither choice turns it by nothing).
    const bool slant = fineRuns && TableFineAlignData->Active() && TableFineAlignData->RecordCount() < 2;
    // The rotation goes in as degrees (90000 millidegrees become 90) and is the present one,
    // because the move below keeps R where it is.
    const std::optional<stagetarget::Target> target = WaferPointTarget(wx, wy, sr0 / 1000.0, slant);
    // An empty target means the link gave no finite point, and nothing is sent to the stage.
    if (!target) {
        RefuseWaferPoint();
        return;
    }
    double tx = target->x, ty = target->y;
    // Z now has one of three sources: the stored height through ConfirmTargetZ, the correction
    // maps for a defect without one, or the present Z. The present Z stays for die references, for
    // points off a defect and for the two microscope kinds when no height is stored.
    if (InspectionKind != linkequip::kOmFile && InspectionKind != linkequip::kMicroscope && PointedPlace && defectHit
        && !heightStored)
        z = target->height.z;
    // While manual points are being taken the operator confirms the move, and Cancel leaves the
    // stage where it is.
    if (fineRuns && BareFine) {
        if (MessageDlgPos(QStringLiteral("Move Stage to the Target. OK ?"), TMsgDlgType::mtConfirmation, mbOKCancel, 0,
                kMessageX, kMessageY)
            != mrOk)
            return;
        // For these two kinds the link's result is dropped and the target is the wafer point plus
        // the application offsets: 10 mm with an offset of 150 mm gives 160. The Z chosen above is
        // kept.
        if ((InspectionKind == linkequip::kCadNavigation || InspectionKind == linkequip::kOmFile) && KyrSysInfo) {
            tx = wx + appvalues::OffsetX();
            ty = wy + appvalues::OffsetY();
        }
    }
    try {
        // Mode 0 is absolute on all five axes. X, Y and Z go back from mm to um, while T and R are
        // sent exactly as read and so hold their place.
        MoveStageAxes(0, tx * 1000.0, 0, ty * 1000.0, 0, z * 1000.0, 0, st0, 0, sr0);
    } catch (const EOleError& e) {
        qCWarning(lcLinkageMap) << "stage move from the map failed:" << e.message();
        MessageDlgPos(e.message(), TMsgDlgType::mtError, mbOK, 0, kMessageX, kMessageY);
    }
}

// The index must not be negative; the caller has already returned when no die was found.
void TFormLinkageApp::CopyDieEnable(int index, bool enable)
{
    for (TDefectMap* map : { mainMap(), ProcPlanningDefectMap(),
             FormActiveDieMap ? FormActiveDieMap->DefectMap : nullptr }) {
        // Each map can have its own grid, so one too small for the index is skipped: 10 by 8 dies
        // have indexes 0 to 79, and 80 is passed over.
        if (!map || index >= map->GetCountX() * map->GetCountY())
            continue;
        map->SetDieEnable(index, enable);
        map->InvalidatePicture();
        map->update();
    }
}

// The table row is selected first, so that the picture field set afterwards belongs to the chosen
// defect and a following map click reads the right record.
void TFormLinkageApp::DefectMapSelect(QObject*)
{
    // The external picture of the defect chosen on the map.
    SelectMapDefectRow();
    DBImageDisp->SetDataFieldName(QStringLiteral("ExtImgA"));
    // Lot, wafer and defect ID joined by underscores: lot A1, wafer 05 and defect 12 give
    // "A1_05_12".
    SetMainImageTitle(
            Format(QStringLiteral("%s_%s_%d"), { DefectMap->LotID, DefectMap->WaferID, DefectMap->SelectedID }));
}

// Both filter switches end in the same ApplyFilter, and the sender is not looked at.
void TFormLinkageApp::BtnFiltSwClick(QObject*)
{
    if (!TableDefectData->Active())
        return;
    // The filter belongs to the dialog, so the dialog is created on first use even when it has
    // never been shown.
    if (!FormFiltCtrlDlg)
        CreateForm(FormFiltCtrlDlg);
    FormFiltCtrlDlg->ApplyFilter();
}

void TFormLinkageApp::PanelDispSizeRangeClick(QObject*)
{
    if (!FormFiltCtrlDlg)
        CreateForm(FormFiltCtrlDlg);
    (void)::ShowModal(FormFiltCtrlDlg);
}

void TFormLinkageApp::MenuZoomINClick(QObject*)
{
    DefectMap->ZoomIn(kZoomInStep);
    // The cross and the coordinate labels are set again from the stage position after the scale
    // has changed.
    UpdateCursorPosition();
}

void TFormLinkageApp::MenuZoomOUTClick(QObject*)
{
    DefectMap->ZoomOut(kZoomOutStep);
    UpdateCursorPosition();
}

// Reads the stage, turns the position back to the alignment angle and converts it to wafer mm for
// the labels and the cross on both maps.
void TFormLinkageApp::UpdateCursorPosition()
{
    if (!KyrCom)
        return;
    float sx = 0, sy = 0, sz = 0, st = 0, sr = 0;
    try {
        KyrCom->GetStagePosition(sx, sy, sz, st, sr);
    } catch (const EOleError&) {
        // A position that cannot be read leaves the marker where it was.
        return;
    }
    // The present place as it lies at the alignment angle, where the link holds.
    const stagetarget::Turned at = stagetarget::CarryRotation(
        stagetarget::Live(), sx / 1000.0, sy / 1000.0, sr / 1000.0, appvalues::AlignAngle());
    double wx = 0.0, wy = 0.0;
    // The fit is tested first, so the conversion is not tried without one. If either fails, the
    // labels return to dashes and the crosses are left untouched.
    if (StageLink.HasFit() && StageLink.StageToWafer(at.x, at.y, wx, wy)) {
        // Three decimals in a field of eight characters: 12.3456 is shown as 12.346 with two
        // leading spaces.
        LabelWX->setCaption(Format(QStringLiteral("WX: %8.3f"), { wx }));
        LabelWY->setCaption(Format(QStringLiteral("WY: %8.3f"), { wy }));
        DefectMap->ShowCrossAt(wx, wy);
        if (mainMap())
            mainMap()->ShowCrossAt(wx, wy);
    } else {
        LabelWX->setCaption(QStringLiteral("WX:  ---.---"));
        LabelWY->setCaption(QStringLiteral("WY:  ---.---"));
    }
}

void TFormLinkageApp::SubMenuPointedClick(QObject*)
{
    PointedPlace = true;
    tickMenu("MenuPointedPlace", true);
    tickMenu("MenuDieReference", false);
    DefectMap->setCursor(screencursors::Get(screencursors::kTargetCross));
    // The map's pop-up menu is available only while pointing and not editing the die map; the four
    // mode handlers here all keep to that rule.
    DefectMap->SetPopupEnabled(!EditDieMapMode);
}

void TFormLinkageApp::SubMenuDieRefClick(QObject*)
{
    PointedPlace = false;
    tickMenu("MenuPointedPlace", false);
    tickMenu("MenuDieReference", true);
    DefectMap->setCursor(screencursors::Get(screencursors::kDieReference));
    DefectMap->SetPopupEnabled(false);
}

void TFormLinkageApp::SubMenuStageControlClick(QObject*)
{
    EditDieMapMode = false;
    // The mode can also be changed from the menu, so the button is set here to agree with it.
    KyrBtnEditDieMap->setDown(false);
    tickMenu("MenuStageControl", true);
    tickMenu("MenuEditDieMap", false);
    // Leaving the edit mode brings the pop-up back only if pointing is the current choice; in
    // die-reference mode it stays off.
    DefectMap->SetPopupEnabled(PointedPlace);
    DefectMap->update();
    if (mainMap())
        mainMap()->update();
}

void TFormLinkageApp::SubMenuEditDieMapClick(QObject*)
{
    EditDieMapMode = true;
    KyrBtnEditDieMap->setDown(true);
    tickMenu("MenuStageControl", false);
    tickMenu("MenuEditDieMap", true);
    DefectMap->SetPopupEnabled(false);
}

void TFormLinkageApp::KyrBtnEditDieMapClick(QObject*)
{
    // The button's state is read as it stands after the click: up means back to stage control,
    // down asks for editing.
    if (!KyrBtnEditDieMap->Down()) {
        SubMenuStageControlClick(this);
        return;
    }
    // Editing needs at least one die in each direction. Otherwise the operator gets a warning and
    // the button is raised again, so it does not show a mode that was not entered.
    if (DefectMap->GetCountX() >= 1 && DefectMap->GetCountY() >= 1) {
        SubMenuEditDieMapClick(this);
        return;
    }
    MessageDlgPos(QStringLiteral("There is no DIE (Chip), so cannot operate this button."), TMsgDlgType::mtWarning,
        mbOK, 0, kMessageX, kMessageY);
    KyrBtnEditDieMap->setDown(false);
}

// Each tick is a comparison with the same value, so choosing one palette clears the other two
// before both maps take it over.
void TFormLinkageApp::setPalette(int type)
{
    tickMenu("MenuNormalColor", type == static_cast<int>(TPaletteType::pltNone));
    tickMenu("MenuSizeColor", type == static_cast<int>(TPaletteType::pltSize));
    tickMenu("MenuClassColor", type == static_cast<int>(TPaletteType::pltClass));
    for (TDefectMap* map : { DefectMap, mainMap() })
        if (map)
            map->SetPaletteType(static_cast<TPaletteType>(type));
}

void TFormLinkageApp::SubNormalColorClick(QObject*)
{
    setPalette(static_cast<int>(TPaletteType::pltNone));
}

void TFormLinkageApp::SubSizeColorClick(QObject*)
{
    setPalette(static_cast<int>(TPaletteType::pltSize));
}

void TFormLinkageApp::SubClassColorClick(QObject*)
{
    setPalette(static_cast<int>(TPaletteType::pltClass));
}

void TFormLinkageApp::SubOpenPaletteClick(QObject*)
{
    // The dialog works on this window's map; anything but OK ends here and leaves the main map's
    // colours alone.
    if (DefectMap->EditPalette() != mrOk)
        return;
    TDefectMap* to = mainMap();
    if (!to)
        return;
    const TDefectMap& from = *DefectMap;
    // Colours and both range limits are copied one by one for classes and sizes. A palette field
    // added to the map needs its own line here, or the two maps will colour the same defect
    // differently.
    to->PaintClassColor1 = from.PaintClassColor1;
    to->PaintClassColor2 = from.PaintClassColor2;
    to->PaintClassColor3 = from.PaintClassColor3;
    to->PaintClassColor4 = from.PaintClassColor4;
    to->PaintClassColor5 = from.PaintClassColor5;
    to->PaintClassRangeA1 = from.PaintClassRangeA1;
    to->PaintClassRangeA2 = from.PaintClassRangeA2;
    to->PaintClassRangeA3 = from.PaintClassRangeA3;
    to->PaintClassRangeA4 = from.PaintClassRangeA4;
    to->PaintClassRangeA5 = from.PaintClassRangeA5;
    to->PaintClassRangeB1 = from.PaintClassRangeB1;
    to->PaintClassRangeB2 = from.PaintClassRangeB2;
    to->PaintClassRangeB3 = from.PaintClassRangeB3;
    to->PaintClassRangeB4 = from.PaintClassRangeB4;
    to->PaintClassRangeB5 = from.PaintClassRangeB5;
    to->PaintSizeColor1 = from.PaintSizeColor1;
    to->PaintSizeColor2 = from.PaintSizeColor2;
    to->PaintSizeColor3 = from.PaintSizeColor3;
    to->PaintSizeColor4 = from.PaintSizeColor4;
    to->PaintSizeColor5 = from.PaintSizeColor5;
    to->PaintSizeRangeA1 = from.PaintSizeRangeA1;
    to->PaintSizeRangeA2 = from.PaintSizeRangeA2;
    to->PaintSizeRangeA3 = from.PaintSizeRangeA3;
    to->PaintSizeRangeA4 = from.PaintSizeRangeA4;
    to->PaintSizeRangeA5 = from.PaintSizeRangeA5;
    to->PaintSizeRangeB1 = from.PaintSizeRangeB1;
    to->PaintSizeRangeB2 = from.PaintSizeRangeB2;
    to->PaintSizeRangeB3 = from.PaintSizeRangeB3;
    to->PaintSizeRangeB4 = from.PaintSizeRangeB4;
    to->PaintSizeRangeB5 = from.PaintSizeRangeB5;
    to->update();
}

void TFormLinkageApp::ListMenuDeleteSelectedDataClick(QObject*)
{
    Table& t = *TableDefectData;
    if (!t.Active() || t.IsEmpty())
        return;
    if (MessageDlgPos(
            QStringLiteral("Delete Selected Data !"), TMsgDlgType::mtWarning, mbOKCancel, 0, kMessageX, kMessageY)
        != mrOk)
        return;
    // Removes the table's current record only. The maps are then loaded again from the table, as
    // they would otherwise go on showing the deleted defect.
    t.Delete();
    for (TDefectMap* map : { DefectMap, mainMap() })
        if (map) {
            map->LoadDefects(t);
            map->update();
        }
    // Counted after the deletion, so the label agrees with the reloaded maps.
    TextDefectNumber->setCaption(Format(QStringLiteral("%d"), { t.RecordCount() }));
}

void TFormLinkageApp::MenuRemoveDefectDataClick(QObject*)
{
    if (MessageDlgPos(
            QStringLiteral("Clear All Defect Data !"), TMsgDlgType::mtWarning, mbOKCancel, 0, kMessageX, kMessageY)
        != mrOk)
        return;
    Table& t = *TableDefectData;
    // An empty name means the table has not been set up yet; it needs its file before it can be
    // emptied.
    if (t.TableName().isEmpty())
        (void)OpenLinkageTable(t, QStringLiteral("DefectData.db"), &DefineDefectTable);
    // The table is emptied while closed and opened again at once, because the maps below load from
    // it.
    t.Close();
    t.EmptyTable();
    t.Open();
    Table& w = *TableWaferData;
    if (w.Active() && !w.IsEmpty()) {
        // The equipment code is also stored in the first wafer record, so it is reset there as
        // well as in the window; otherwise the record would still name the source of the cleared
        // data.
        w.First();
        w.Edit();
        w.FieldByName(QStringLiteral("EquipID")).SetAsInteger(linkequip::kNone);
        w.Post();
    }
    SetEquipment(linkequip::kNone);
    for (TDefectMap* map : { DefectMap, mainMap() })
        if (map) {
            // Loading from the now empty table is what clears the defects from both maps.
            map->LoadDefects(t);
            map->update();
        }
    TextDefectNumber->setCaption(QStringLiteral("0"));
}

// The source and the drop position are ignored: the settings come from the window's controls, so
// it does not matter where on the map the drop lands.
void TFormLinkageApp::DefectMapDragDrop(QObject*, QObject*, int, int)
{
    ApplyWaferInfo();
}
