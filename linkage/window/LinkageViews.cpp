// The linkage window's image overlays, its pop-up menus and its picture
// views: the external picture over the map, the slant fit of the data page
// and the reference pictures of the fine page.

#include <QAction>
#include <QActionGroup>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QMenu>
#include <QTableView>

#include "columns/fib/FocusStigmaChecker.h"
#include "foundation/config/HomeFolder.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/numeric/CheckedNumber.h"
#include "foundation/windows/MainStripScan.h"
#include "linkage/map/DefectMap.h"
#include "linkage/waferinfo/FormWaferInfo.h"
#include "linkage/window/DBImage.h"
#include "linkage/window/LinkageForm.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"
#include "platform/imaging/PictureFile.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/vcl/DoubleClick.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/FrontWindow.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/ImageInfo.h"
#include "screens/KYRDispInfo.h"
#include "screens/KYRDragLine.h"
#include "foundation/controls/LocaleFont.h"
#include "screens/manager/ScreenManager.h"
#include "screens/store/ImageIndexForm.h"
#include "screens/subview/ImageMainFormSub.h"
#include "screens/view/DragActions.h"
#include "screens/view/ImageMainForm.h"
#include "screens/view/ViewFormParts.h"
#include "foundation/windows/ShellTools.h"
#include "stage/PmemPanel.h"
#include "stage/StageZMapDlg.h"

// Builds the extra widgets of the linkage window and answers the operator's actions on them.
// createViews lays out the picture views and ends with createMenus, which hangs the menus on them;
// CreateImageOverlays comes later, as it needs the image menu made there, and puts a drawing layer
// and a mouse layer over the alignment image. Both layers refer to one ImageInfo, so a zoom made
// through the mouse layer reaches the drawing layer. RefreshWaferInfoViews takes the reference
// pictures and the slant tick from another window's wafer information table. A picture goes to a
// viewer through a temporary file that is rewritten on the way.
Q_LOGGING_CATEGORY(lcLinkageViews, "kyr.linkage.views")

namespace
{
// The user level from which the alignment Z map may be opened.
constexpr uint8_t kZmapUserLevel = 3;
// The picture "Save Position" keeps of this window's screen.
constexpr int kSavedImageSide = 500;
// The screen's mouse mode of a digital zoom, its factor about the drag start
// and the centre pixel of the 500 x 500 alignment image.
constexpr uint8_t kZoomMode = 3;
constexpr double kZoomFactor = 2.0;
// Half the 500-pixel side that CreateImageOverlays gives both overlays. KYRDragLineMouseUp adds
// drag offsets to it, so the two sizes have to change together.
constexpr int kImageCentre = 250;

using viewparts::action;

// A radio item of the group, ticked or not.
QAction* linkageRadio(QMenu* menu, QActionGroup* group, const char* name, const char* caption, bool ticked)
{
    // A QActionGroup is exclusive by default, so ticking one item clears the others without help
    // from the click handlers. Callers pass ticked as true for one item of a group, which becomes
    // the starting choice.
    QAction* a = action(menu, name, caption, true);
    a->setChecked(ticked);
    group->addAction(a);
    return a;
}

QFont linkageArial(int pixels)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixels);
    f.setBold(true);
    return f;
}
} // namespace

// Uses the map panel, the wait message, the two sheets and the four alignment groups without a
// check, so they must exist already. The call to createMenus has to come after DBImageDisp is
// made, because the menu code attaches a popup to it.
void TFormLinkageApp::createViews()
{
    // The external picture lies over the map, hidden until a microscope file is read.
    DBImageDisp = new TDBImage(PanelDieMap);
    DBImageDisp->setObjectName(QStringLiteral("DBImageDisp"));
    DBImageDisp->setGeometry(PanelDieMap->rect());
    DBImageDisp->hide();
    DBImageDisp->SetDataField(TableDefectData.get(), QStringLiteral("ExtImgA"), true);
    PanelDispWaitMessage->raise();

    // "Slant Fit" of the data page.
    auto* slant = new TGroupBox(QStringLiteral("Slant Fit"), SheetDataProc);
    slant->setObjectName(QStringLiteral("KyrGroupBoxSlantOffsetForFineAlignment"));
    slant->setGeometry(4, 634, 508, 64);
    KyrGroupBoxSlantOffsetForFineAlignment = slant;
    (new TLabel(QStringLiteral("Slant Angle: "), slant))->setGeometry(8, 28, 120, 24);
    KyrLabelRegistedSlantOffsetValue = new TLabel(QStringLiteral("  0.000"), slant);
    KyrLabelRegistedSlantOffsetValue->setObjectName(QStringLiteral("KyrLabelRegistedSlantOffsetValue"));
    KyrLabelRegistedSlantOffsetValue->setGeometry(130, 28, 90, 24);
    (new TLabel(QStringLiteral("(deg.)"), slant))->setGeometry(222, 28, 60, 24);
    KyrBtnUpdateSlantOffset = new TKyrBtn(slant);
    KyrBtnUpdateSlantOffset->setObjectName(QStringLiteral("KyrBtnUpdateSlantOffset"));
    KyrBtnUpdateSlantOffset->setCaption(QStringLiteral("Update"));
    KyrBtnUpdateSlantOffset->setGeometry(290, 22, 100, 32);
    KyrBtnUpdateSlantOffset->OnClick = [this](QObject* sender) { KyrBtnUpdateSlantOffsetClick(sender); };
    DBCheckBoxUseSlantOffset = new TCheckBox(QStringLiteral("Use"), slant);
    DBCheckBoxUseSlantOffset->setObjectName(QStringLiteral("DBCheckBoxUseSlantOffset"));
    DBCheckBoxUseSlantOffset->setGeometry(410, 26, 90, 26);
    // Stays disabled until RefreshWaferInfoViews finds a record with a UseSlantOffset field, so a
    // click cannot come before there is somewhere to store it.
    DBCheckBoxUseSlantOffset->setEnabled(false);
    DBCheckBoxUseSlantOffset->OnClick = [this](QObject* sender) { DBCheckBoxUseSlantOffsetClick(sender); };

    // "Reference Pattern" of the fine page.
    auto* pattern = new TGroupBox(QStringLiteral("Reference Pattern"), SheetFineAlign);
    pattern->setObjectName(QStringLiteral("KyrGroupBoxSelectMatchPattern"));
    pattern->setGeometry(4, 524, 508, 120);
    KyrGroupBoxSelectMatchPattern = pattern;
    (new TLabel(QStringLiteral("1st Image"), pattern))->setGeometry(8, 20, 90, 20);
    (new TLabel(QStringLiteral("2nd Image"), pattern))->setGeometry(112, 20, 90, 20);
    DBImageCoarse = new TDBImage(pattern);
    DBImageCoarse->setObjectName(QStringLiteral("DBImageCoarse"));
    DBImageCoarse->setGeometry(8, 40, 96, 72);
    DBImageFine = new TDBImage(pattern);
    DBImageFine->setObjectName(QStringLiteral("DBImageFine"));
    DBImageFine->setGeometry(112, 40, 96, 72);
    KyrBtnFlatView = new TKyrBtn(pattern);
    KyrBtnFlatView->setObjectName(QStringLiteral("KyrBtnFlatView"));
    KyrBtnFlatView->setCaption(QStringLiteral("Flat"));
    KyrBtnFlatView->setGeometry(260, 40, 100, 32);
    // Flat and Tilt carry the same group index and work as a pair, with Flat down at the start.
    // RefreshWaferInfoViews asks just the Tilt button for its state and takes everything else as
    // Flat.
    KyrBtnFlatView->setGroupIndex(31);
    KyrBtnFlatView->setDown(true);
    KyrBtnTiltView = new TKyrBtn(pattern);
    KyrBtnTiltView->setObjectName(QStringLiteral("KyrBtnTiltView"));
    KyrBtnTiltView->setCaption(QStringLiteral("Tilt"));
    KyrBtnTiltView->setGeometry(364, 40, 100, 32);
    KyrBtnTiltView->setGroupIndex(31);
    KyrBtnFlatView->OnClick = [this](QObject* sender) { KyrBtnFlatViewClick(sender); };
    KyrBtnTiltView->OnClick = [this](QObject* sender) { KyrBtnTiltViewClick(sender); };
    OnDoubleClick(GroupFineAlign, [this] { GroupFineAlignDblClick(); });
    // The automatic and the manual control group of an alignment lie on one
    // another: the one in front hides the other's buttons.
    for (TGroupBox* g : { GroupCoarseAuto, GroupCoarseManu, GroupFineAuto, GroupFineManu })
        g->setAutoFillBackground(true);
    createMenus();
}

// Where the map menu and the list menu offer the same command, the two items share a handler;
// those joins stand after both menus are filled because they need the actions of both. The map,
// the external picture, the defect grid and the two alignment sheets must exist by now.
void TFormLinkageApp::createMenus()
{
    // Joins a menu item to a member handler. The inner lambda copies the handler pointer, as the
    // connection outlives this function, and the window is the connection's context, so Qt drops
    // the connection when the window goes. Handlers receive the window as Sender, not the action,
    // and cannot tell from it which menu was used.
    const auto run = [this](QAction* a, void (TFormLinkageApp::*handler)(QObject*)) {
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(this); });
    };
    PopMenuWafer = new QMenu(this);
    PopMenuWafer->setObjectName(QStringLiteral("PopMenuWafer"));
    MenuEditClassCode = action(PopMenuWafer, "MenuEditClassCode", "Edit Class Code");
    MenuAppendDefectData = action(PopMenuWafer, "MenuAppendDefectData", "Add New Review Point");
    MenuExportKrfFile = action(PopMenuWafer, "MenuExportKrfFile", "Export KRF File");
    PopMenuWafer->addSeparator();
    QMenu* colour = PopMenuWafer->addMenu(QStringLiteral("Defect Color"));
    colour->setObjectName(QStringLiteral("MenuDefectColor"));
    MenuOpenPalette = action(colour, "MenuOpenPalette", "Open Palette");
    colour->addSeparator();
    auto* colours = new QActionGroup(colour);
    MenuNormalColor = linkageRadio(colour, colours, "MenuNormalColor", "Normal Color", true);
    MenuSizeColor = linkageRadio(colour, colours, "MenuSizeColor", " Size Color", false);
    MenuClassColor = linkageRadio(colour, colours, "MenuClassColor", " Class Color", false);
    MenuZoomIn = action(PopMenuWafer, "MenuZoomIn", "Zoom IN");
    MenuZoomOut = action(PopMenuWafer, "MenuZoomOut", "Zoom OUT");
    QMenu* moveTo = PopMenuWafer->addMenu(QStringLiteral("Move To"));
    moveTo->setObjectName(QStringLiteral("MenuMoveTo"));
    auto* places = new QActionGroup(moveTo);
    MenuPointedPlace = linkageRadio(moveTo, places, "MenuPointedPlace", "  Pointed Place", true);
    MenuDieReference = linkageRadio(moveTo, places, "MenuDieReference", "  Die Reference", false);
    QMenu* mouse = PopMenuWafer->addMenu(QStringLiteral("Mouse Function"));
    mouse->setObjectName(QStringLiteral("MenuMouseFunction"));
    auto* functions = new QActionGroup(mouse);
    MenuStageControl = linkageRadio(mouse, functions, "MenuStageControl", "Stage Control", true);
    MenuEditDieMap = linkageRadio(mouse, functions, "MenuEditDieMap", "Edit Die Map", false);
    PopMenuWafer->addSeparator();
    MenuClearAllData = action(PopMenuWafer, "MenuClearAllData", "Clear All Data");
    MenuEditActiveDieMap = action(PopMenuWafer, "MenuEditActiveDieMap", "Edit Active Die Map");
    MenuNavigateSubDieRef = action(PopMenuWafer, "MenuNavigateSubDieRef", "Navigate Sub Die Reference");
    MenuShowExternalImage = action(PopMenuWafer, "MenuShowExternalImage", "Show External Image");
    MenuSendImagetoLView = action(PopMenuWafer, "MenuSendImagetoLView", "Send Image to L.View");
    run(MenuEditActiveDieMap, &TFormLinkageApp::MenuEditActiveDieMapClick);
    run(MenuNavigateSubDieRef, &TFormLinkageApp::MenuNavigateSubDieRefClick);
    optadj::AttachPopup(DefectMap, PopMenuWafer, nullptr);
    // The picture covers the map when shown, so it needs the same menu; without it a right click
    // on the picture would not offer the item that hides it.
    optadj::AttachPopup(DBImageDisp, PopMenuWafer, nullptr);

    PopupMenuDefectList = new QMenu(this);
    PopupMenuDefectList->setObjectName(QStringLiteral("PopupMenuDefectList"));
    MenuListEditClassCode = action(PopupMenuDefectList, "MenuListEditClassCode", "Edit Class Code");
    MenuListAppendDefectData = action(PopupMenuDefectList, "MenuListAppendDefectData", "Add New Review Point");
    MenuListExportKrfFile = action(PopupMenuDefectList, "MenuListExportKrfFile", "Export KRF File");
    PopupMenuDefectList->addSeparator();
    MenuDeleteSelectedData = action(PopupMenuDefectList, "MenuDeleteSelectedData", "Delete Selected Data");
    MenuListClearAllData = action(PopupMenuDefectList, "MenuListClearAllData", "Clear All Data");
    PopupMenuDefectList->addSeparator();
    MenuEditAlignPoints = action(PopupMenuDefectList, "MenuEditAlignPoints", "Edit Align Points");
    MenuPresetMove = action(PopupMenuDefectList, "MenuPresetMove", "Preset Move");
    run(MenuEditAlignPoints, &TFormLinkageApp::MenuEditAlignPointsClick);
    run(MenuPresetMove, &TFormLinkageApp::MenuPresetMoveClick);
    optadj::AttachPopup(DBGridDefectData, PopupMenuDefectList, nullptr);
    // Both menus' review, colour, zoom, mode and clearing items.
    for (QAction* a : { MenuEditClassCode, MenuListEditClassCode })
        run(a, &TFormLinkageApp::MenuEditClassCodeClick);
    for (QAction* a : { MenuAppendDefectData, MenuListAppendDefectData })
        run(a, &TFormLinkageApp::MenuAppendDefectDataClick);
    for (QAction* a : { MenuExportKrfFile, MenuListExportKrfFile })
        run(a, &TFormLinkageApp::MenuExportKrfFileClick);
    for (QAction* a : { MenuClearAllData, MenuListClearAllData })
        run(a, &TFormLinkageApp::MenuRemoveDefectDataClick);
    run(MenuDeleteSelectedData, &TFormLinkageApp::ListMenuDeleteSelectedDataClick);
    run(MenuOpenPalette, &TFormLinkageApp::SubOpenPaletteClick);
    run(MenuNormalColor, &TFormLinkageApp::SubNormalColorClick);
    run(MenuSizeColor, &TFormLinkageApp::SubSizeColorClick);
    run(MenuClassColor, &TFormLinkageApp::SubClassColorClick);
    run(MenuZoomIn, &TFormLinkageApp::MenuZoomINClick);
    run(MenuZoomOut, &TFormLinkageApp::MenuZoomOUTClick);
    run(MenuPointedPlace, &TFormLinkageApp::SubMenuPointedClick);
    run(MenuDieReference, &TFormLinkageApp::SubMenuDieRefClick);
    run(MenuStageControl, &TFormLinkageApp::SubMenuStageControlClick);
    run(MenuEditDieMap, &TFormLinkageApp::SubMenuEditDieMapClick);
    run(MenuShowExternalImage, &TFormLinkageApp::MenuShowExternalImageClick);
    run(MenuSendImagetoLView, &TFormLinkageApp::MenuSendImagetoLViewClick);
    // aboutToShow is emitted before the menu appears, so PopMenuWaferPopup can still decide which
    // items are visible and what the external image item says for this opening.
    connect(PopMenuWafer, &QMenu::aboutToShow, this, [this] { PopMenuWaferPopup(); });

    PopupMenuImage = new QMenu(this);
    PopupMenuImage->setObjectName(QStringLiteral("PopupMenuImage"));
    MenuSavePosition = action(PopupMenuImage, "MenuSavePosition", "Save Position");
    run(MenuSavePosition, &TFormLinkageApp::MenuSavePositionClick);

    PopupMenuCoarse = new QMenu(this);
    PopupMenuCoarse->setObjectName(QStringLiteral("PopupMenuCoarse"));
    // Listed for the operator's habit; it opens nothing.
    MenuOpenCoarseAlignTable = action(PopupMenuCoarse, "MenuOpenCoarseAlignTable", "Open Coarse Align Table");
    MenuClearCoarseAlignTable = action(PopupMenuCoarse, "MenuClearCoarseAlignTable", "Clear Coarse Align Table");
    connect(MenuClearCoarseAlignTable, &QAction::triggered, this, [this] { ClearCoarseAlignTable(); });
    optadj::AttachPopup(SheetCoarseAlign, PopupMenuCoarse, nullptr);

    PopupMenuFine = new QMenu(this);
    PopupMenuFine->setObjectName(QStringLiteral("PopupMenuFine"));
    MenuFineSaveWaferInfo = action(PopupMenuFine, "MenuFineSaveWaferInfo", "Save Wafer Info.");
    connect(MenuFineSaveWaferInfo, &QAction::triggered, this, [] {
        if (FormWaferInfo)
            (void)FormWaferInfo->ShowModal();
    });
    optadj::AttachPopup(SheetFineAlign, PopupMenuFine, nullptr);
}

// Both overlays are children of AxGen_org with the same place and size. DispInfo draws the cross
// mark and lets the mouse through; DragLine is raised above it and takes the drags. Call this
// after createMenus, because PopupMenuImage is attached at the end.
void TFormLinkageApp::CreateImageOverlays()
{
    // Held here by a smart pointer while the overlays keep bare pointers to it, so it must not be
    // reset while either overlay may still paint.
    ImageInfo = std::make_unique<TImageInfo>(this);
    DispInfo = new TKYRDispInfo(AxGen_org);
    DispInfo->setObjectName(QStringLiteral("DispInfo"));
    DispInfo->setGeometry(0, 0, 500, 500);
    DispInfo->setAttribute(Qt::WA_TransparentForMouseEvents);
    DispInfo->setFont(linkageArial(13));
    DispInfo->SetDispCrossMark(true);
    for (auto set : { &TKYRDispInfo::SetDispGrid, &TKYRDispInfo::SetDispMicronBar, &TKYRDispInfo::SetDispCoordinate,
             &TKYRDispInfo::SetDispOptics, &TKYRDispInfo::SetDispDateTime, &TKYRDispInfo::SetDispUserName,
             &TKYRDispInfo::SetDispTitle, &TKYRDispInfo::SetDispMemo })
        (DispInfo->*set)(false);
    DispInfo->SetCrossMarkSize(TCrossMarkSizeType::Middle);
    DispInfo->SetCrossMarkPenWidth(0);
    DispInfo->SetCrossMarkColor(ColorToQColor(clLime));
    DispInfo->SetInfoColor(ColorToQColor(clLime));
    DispInfo->SetPaintInfoBack(false);
    DispInfo->ImageInfo = ImageInfo.get();

    DragLine = new TKYRDragLine(AxGen_org);
    DragLine->setObjectName(QStringLiteral("DragLine"));
    DragLine->setGeometry(0, 0, 500, 500);
    DragLine->setFont(linkageArial(11));
    DragLine->SetDragColor(ColorToQColor(clAqua));
    DragLine->SetDropColor(ColorToQColor(clLime));
    DragLine->SetActionStyle(TActionStyle::maDrag);
    DragLine->SetLengthDisp(true);
    DragLine->ImageInfo = ImageInfo.get();
    DragLine->raise();
    DragLine->OnMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
        KYRDragLineMouseUp(b, s, x, y);
    };
    DragLine->OnDblClick = [this] { KYRDragLineDblClick(); };
    // The image's menu opens over the overlay that takes the mouse.
    optadj::AttachPopup(DragLine, PopupMenuImage, nullptr);
}

// Has to run after CreateImageOverlays, which gives DispInfo an Arial font and would undo the
// locale font if it came later. A null entry in the list is passed over.
void TFormLinkageApp::ApplyLocaleFonts()
{
    QList<QWidget*> targets { EditDefaultPath, DispInfo };
    // The wafer information's name on the map, where the window shows it.
    if (auto* name = findChild<QWidget*>(QStringLiteral("DBTextWaferInfoName")))
        targets << name;
    for (QWidget* w : targets) {
        if (!w)
            continue;
        QFont f = w->font();
        SetLocaleFont(f);
        w->setFont(f);
    }
}

void TFormLinkageApp::MenuSavePositionClick(QObject*)
{
    if (!PmForm)
        return;
    // Without a screen manager the window counts as screen 1 and registers as stMain; screen
    // number 0 alone registers as stSub. A negative result leaves a line in the log and no message
    // from this method.
    const uint8_t screen = ScreenManager ? ScreenManager->GetScreenNo(this) : 1;
    if (PmForm->RegisterPosition(screen == 0 ? stSub : stMain, 0, 0, kSavedImageSide, kSavedImageSide) < 0)
        qCInfo(lcLinkageViews) << "position not registered";
}

void TFormLinkageApp::GroupFineAlignDblClick()
{
    if (AlignZmap && KyrSysInfo && KyrSysInfo->GetUserLevel() >= kZmapUserLevel)
        AlignZmap->show();
}

void TFormLinkageApp::SheetFineAlignShow(QObject*)
{
    RefreshWaferInfoViews();
}

// Called when the fine page is shown and by the Flat and Tilt buttons. With no wafer information
// window, info stays null, both pictures are bound to null and the tick is shown off and disabled.
void TFormLinkageApp::RefreshWaferInfoViews()
{
    Table* info = FormWaferInfo ? FormWaferInfo->TableWaferInfo.get() : nullptr;
    const bool tilt = KyrBtnTiltView->Down();
    // Bound without following: the wafer information belongs to another window.
    DBImageCoarse->SetDataField(info, tilt ? QStringLiteral("TiltImgA") : QStringLiteral("ImgA"), false);
    DBImageFine->SetDataField(info, tilt ? QStringLiteral("TiltImgB") : QStringLiteral("ImgB"), false);
    const bool record = info && info->Active() && !info->IsEmpty();
    TField* use = record ? info->FindField(QStringLiteral("UseSlantOffset")) : nullptr;
    // Showing the record writes nothing back.
    TNotifyEvent click = std::move(DBCheckBoxUseSlantOffset->OnClick);
    // A moved-from handler need not be empty, hence the explicit null. With the handler still in
    // place, setChecked could run DBCheckBoxUseSlantOffsetClick; for a null field that method
    // finds no equal value and would post false into a record that was merely being displayed.
    DBCheckBoxUseSlantOffset->OnClick = nullptr;
    DBCheckBoxUseSlantOffset->setEnabled(use != nullptr);
    DBCheckBoxUseSlantOffset->setChecked(use && !use->IsNull() && use->AsBoolean());
    DBCheckBoxUseSlantOffset->OnClick = std::move(click);
}

void TFormLinkageApp::DBCheckBoxUseSlantOffsetClick(QObject*)
{
    Table* info = FormWaferInfo ? FormWaferInfo->TableWaferInfo.get() : nullptr;
    if (!info || !info->Active() || info->IsEmpty() || !info->FindField(QStringLiteral("UseSlantOffset")))
        return;
    const bool on = DBCheckBoxUseSlantOffset->Checked();
    TField& use = info->FieldByName(QStringLiteral("UseSlantOffset"));
    // An equal value is not written, so the record is not put into edit for nothing. Null counts
    // as different: a null field with the box off gets an explicit false.
    if (!use.IsNull() && use.AsBoolean() == on)
        return;
    info->Edit();
    use.SetAsBoolean(on);
    info->Post();
}

void TFormLinkageApp::KyrBtnFlatViewClick(QObject*) { RefreshWaferInfoViews(); }

void TFormLinkageApp::KyrBtnTiltViewClick(QObject*) { RefreshWaferInfoViews(); }

// Runs just before the wafer menu opens. For other inspection kinds the external picture is hidden
// first, so one left over from a microscope file neither stays over the map nor keeps its Hide and
// Send items on the menu.
void TFormLinkageApp::PopMenuWaferPopup()
{
    const bool microscope = InspectionKind == 98;
    if (!microscope)
        DBImageDisp->hide();
    // isHidden asks whether the widget itself was hidden, not whether it can be seen now, so a
    // parent page out of sight does not change the answer. MenuShowExternalImageClick uses the
    // same test, which keeps caption and action in step.
    const bool shown = microscope && !DBImageDisp->isHidden();
    MenuShowExternalImage->setVisible(microscope);
    MenuShowExternalImage->setText(shown ? QStringLiteral("Hide External Image") : QStringLiteral("Show External Image"));
    MenuSendImagetoLView->setVisible(shown);
    for (QAction* a : { MenuEditActiveDieMap, MenuEditClassCode, MenuExportKrfFile })
        a->setVisible(true);
    // A text that gives no number counts as 0.0 and so hides the item below. Both pitches must
    // exceed 0.001 mm: 0.5 and 0.4 show the sub die item, 0.5 and 0 hide it.
    const double subX = StrToCheckedFloatDef(EditSubDiePitchX->Text(), 0.0, 1.0, kMillimetreLimit);
    const double subY = StrToCheckedFloatDef(EditSubDiePitchY->Text(), 0.0, 1.0, kMillimetreLimit);
    MenuNavigateSubDieRef->setVisible(subX > 0.001 && subY > 0.001);
}

void TFormLinkageApp::MenuShowExternalImageClick(QObject*)
{
    if (!DBImageDisp->isHidden()) {
        DBImageDisp->hide();
        return;
    }
    DBImageDisp->raise();
    DBImageDisp->show();
}

// Writes the picture to TempImg.bmp and hands that file on. A later sending overwrites the same
// file, and SendImageToViewer also alters it, so its content is of no use after the call.
void TFormLinkageApp::MenuSendImagetoLViewClick(QObject*)
{
    const QImage& picture = DBImageDisp->Picture();
    if (picture.isNull())
        return;
    const QString file = JoinPath(KyrHomeFolder(), QStringLiteral("TempImg.bmp"));
    if (!WriteGreyBitmap(picture, file)) {
        qCWarning(lcLinkageViews) << "the external picture cannot be written:" << file;
        return;
    }
    // One screen leads to viewer 1, which is ViewForm; two or more lead to viewer 0, which is
    // ViewFormSub.
    const int viewer = QGuiApplication::screens().size() < 2 ? 1 : 0;
    (void)SendImageToViewer(viewer, file);
}

// Turns the file grey, stretches it to the viewer's display and loads it there. The file named by
// the caller is overwritten in place, so pass one that may be changed. False comes back when the
// viewer has no display or when a step fails, and the file may by then hold a half-prepared
// picture.
bool TFormLinkageApp::SendImageToViewer(int viewer, const QString& fileName)
{
    QWidget* window = viewer == 1 ? static_cast<QWidget*>(ViewForm) : static_cast<QWidget*>(ViewFormSub);
    TAxScanForm* display = window && ScreenManager ? ScreenManager->GetScanControlOfForm(window) : nullptr;
    if (!display) {
        qCWarning(lcLinkageViews) << "no image display on viewer" << viewer;
        return false;
    }
    // With no image store window the conversion is skipped and the file is read as it stands.
    if (FormImageIndex && !FormImageIndex->ConvertToGray8(fileName, fileName))
        return false; // the image store told the operator
    QImage picture;
    QString why;
    if (!ReadWholePicture(fileName, picture, &why)) {
        qCWarning(lcLinkageViews) << "the picture for the viewer cannot be read:" << fileName << why;
        return false;
    }
    // The aspect ratio is given up so that the picture fills the display exactly. A 640 x 480
    // picture on a 1000 x 1000 display grows 1.56 times in width and 2.08 times in height.
    const QImage fitted =
        picture.scaled(display->width(), display->height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!WriteGreyBitmap(fitted, fileName)) {
        qCWarning(lcLinkageViews) << "the picture for the viewer cannot be written:" << fileName;
        return false;
    }
    return display->LoadImageFile(fileName);
}

// Offers the end of a left drag in a fixed order: first to a waiting checker, then to the digital
// zoom, and what remains goes to RunShared. The window's screen is made active before them, even
// when a checker then takes the drag.
void TFormLinkageApp::KYRDragLineMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers, int, int)
{
    if (Button != Qt::LeftButton || !ScreenManager)
        return;
    ScreenManager->ActivateScreenOfForm(this);
    const int sdx = DragLine->GetStartDX();
    const int sdy = DragLine->GetStartDY();
    // A checker waiting for its pick takes the drag.
    if (fibcheckers::TakePick(sdx, sdy)) {
        DispInfo->update();
        return;
    }
    // The top bit is masked off, so a value of 0x83 is treated like 3, the zoom mode. RunShared
    // receives the masked value too.
    const uint8_t mode = ScreenManager->GetMouseActionOfForm(this) & 0x7f;
    if (mode == kZoomMode) {
        // The drag start counts from the image centre with Y upwards, while the pixel row is found
        // by subtracting. A start of (40, 30) becomes pixel (250 + 40, 250 - 30) = (290, 220).
        if (TAxScanForm* scan = ScreenManager->GetScanControlOfForm(this))
            scan->ZoomAtPoint(kImageCentre + sdx, kImageCentre - sdy, kZoomFactor);
        ImageInfo->ZoomBy(kZoomFactor);
        DispInfo->update();
        return;
    }
    (void)dragactions::RunShared(this, *DragLine, mode);
}

void TFormLinkageApp::KYRDragLineDblClick()
{
    CenterMainOnDragLine(DragLine);
}
