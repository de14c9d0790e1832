// The linkage window's frame: its layout, creation and destruction, the
// pages, the alignment start buttons and the stage callbacks of its Z map.

#include "foundation/link/InstrumentLink.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "linkage/window/LinkageForm.h"

#include <cmath>
#include <numbers>

#include <QFileInfo>
#include <QLoggingCategory>
#include <QTableView>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "foundation/numeric/Sequencer.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/MainStripScan.h"
#include "linkage/EditClassCode.h"
#include "linkage/FormEditAlignPoints.h"
#include "linkage/FormMoveByWaferCoordinates.h"
#include "linkage/KrfEditor.h"
#include "linkage/align/AlignSequence.h"
#include "linkage/map/DefectMap.h"
#include "linkage/om/SerialCom.h"
#include "linkage/waferinfo/FormActiveDieMap.h"
#include "linkage/waferinfo/FormLoadWaferInfoDlg.h"
#include "linkage/waferinfo/FormWaferInfo.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/FrontWindow.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/ImageInfo.h"
#include "screens/ScanOperation.h"
#include "screens/eds/EDSMessage.h"
#include "screens/manager/ScreenManager.h"
#include "transfer/robot/CassetteMainte.h"
#include "foundation/windows/AppNumbers.h"
#include "stage/StageZMapDlg.h"

// Builds a window with the die map and defect grid on the left and three pages on the right: data,
// coarse alignment and fine alignment. Several controls are made by other creation steps and only
// moved into place by createPages, so those steps run before it. One camera image panel serves
// both alignment pages and changes its parent when the page changes. The start buttons act as
// toggles: down begins a run in AlignSeq, up stops it, and starting one kind of alignment first
// stops the other. Stage moves from the Z map go out through KyrCom and are then followed by a
// timer.
Q_LOGGING_CATEGORY(lcLinkageForm, "kyr.linkage.form")

TFormLinkageApp* FormLinkageApp = nullptr;

namespace
{
// Move kind of the alignment Z map's moves, that of the stage maps and the
// position memory: the server answers once the stage has arrived.
constexpr int32_t kZmapMoveKind = 4;
// IsStageMoving asks for axes 0 to 4, the same five values that the Z map callbacks pass as x, y,
// z, t and r.
constexpr int kStageAxes = 5;
// Milliseconds between two looks at the stage after a Z map move, so the end of a move is noticed
// up to about this much late.
constexpr int kStageFollowMs = 100;
// Below a whole degree the rotation of a coarse point is no rotation.
constexpr double kRotateMinDegrees = 1.0;

// This text and the next fill the status bars in simple mode, which is how they stand outside a
// run. During a run the start handlers switch to the separate panels.
const QString kCoarseSimpleText = QStringLiteral("Coarse Linkage Status:    Non Alignment Data");
const QString kFineSimpleText = QStringLiteral("Fine Linkage Status:    Non Alignment Data");

// The start buttons pass a group and allowAllUp so that a click can leave them up as well as down;
// their handlers read Down() and take up as the request to stop.
TKyrBtn* linkageButton(
    QWidget* parent, const char* name, const QString& caption, QRect at, int group = 0, bool allowAllUp = false)
{
    auto* b = new TKyrBtn(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setCaption(caption);
    b->setGeometry(at);
    b->setGroupIndex(group);
    b->setAllowAllUp(allowAllUp);
    return b;
}

TGroupBox* linkageGroup(QWidget* parent, const char* name, const QString& caption, QRect at)
{
    auto* g = new TGroupBox(caption, parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setGeometry(at);
    return g;
}

// Makes a bar that starts in simple mode, with its panels prepared behind the simple text. An
// empty panel list is allowed, because the loop body that calls back() then never runs.
TStatusBar* linkageStatus(QWidget* parent, const char* name, const QStringList& panels, const QString& simple)
{
    auto* s = new TStatusBar(parent);
    s->setObjectName(QString::fromLatin1(name));
    std::vector<TStatusPanel> list;
    // The last panel gets 200 pixels for the step text and the others 80. The test compares texts,
    // not positions, so a panel with the same text as the last one would be wide too.
    for (const QString& p : panels)
        list.push_back({ p, p == panels.back() ? 200 : 80 });
    s->setPanels(std::move(list));
    s->setSimplePanel(true);
    s->setSimpleText(simple);
    // The bars share one strip under the pages: 977 + 20 = 997, the window height set in
    // createPages. PageCtrlLinkageAppChange shows the one that belongs to the active page.
    s->setGeometry(0, 977, 1016, 20);
    return s;
}

// Hands an existing control to a new parent, which from then on owns it as a Qt child, and places
// it in that parent's coordinates.
void linkageMove(QWidget* w, QWidget* parent, QRect at)
{
    w->setParent(parent);
    w->setGeometry(at);
    // Qt hides a widget when its parent changes, even if it was visible before, so without this
    // call a moved control would vanish.
    w->show();
}
} // namespace

// The order of the steps matters. createPages moves controls it does not create, such as
// DefectMap, DBGridDefectData, the wafer combo boxes and BtnFineStartManu, so they must exist by
// then. The same holds for BtnReadData, Panel_Image and AxGen_org, which are made right here.
TFormLinkageApp::TFormLinkageApp(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormLinkageApp"));
    setWindowTitle(QStringLiteral("Linkage"));
    BtnReadData = new TKyrBtn(this);
    BtnReadData->setObjectName(QStringLiteral("BtnReadData"));
    BtnReadData->setCaption(QStringLiteral("Read"));
    BtnReadData->OnClick = [this](QObject* sender) { BtnReadDataClick(sender); };
    createDefectControls();
    createWaferControls();
    createAlignControls();
    Panel_Image = new TPanel(this);
    Panel_Image->setObjectName(QStringLiteral("Panel_Image"));
    AxGen_org = new QWidget(Panel_Image);
    AxGen_org->setObjectName(QStringLiteral("AxGen_org"));
    createPages();
    createViews();
    createWaferEditControls();
    createMapControls();
}

// Lays out the window in fixed pixels. The left panel is 492 wide and the page control 524,
// together the 1016 of the window; both are 977 high, which leaves 20 for the status bar.
void TFormLinkageApp::createPages()
{
    resize(1016, 997);
    PanelDefectInfoBase = new TPanel(this);
    PanelDefectInfoBase->setObjectName(QStringLiteral("PanelDefectInfoBase"));
    PanelDefectInfoBase->setGeometry(0, 0, 492, 977);
    KyrBtnZoomOut = linkageButton(PanelDefectInfoBase, "KyrBtnZoomOut", QStringLiteral("Zoom OUT"), { 2, 2, 100, 30 });
    KyrBtnZoomIn = linkageButton(PanelDefectInfoBase, "KyrBtnZoomIn", QStringLiteral("Zoom IN"), { 104, 2, 100, 30 });
    KyrBtnEditDieMap = linkageButton(
        PanelDefectInfoBase, "KyrBtnEditDieMap", QStringLiteral("Edit Die Map"), { 206, 2, 130, 30 }, 41, true);
    PanelDieMap = new TPanel(PanelDefectInfoBase);
    PanelDieMap->setObjectName(QStringLiteral("PanelDieMap"));
    PanelDieMap->setGeometry(2, 36, 488, 500);
    linkageMove(DefectMap, PanelDieMap, PanelDieMap->rect());
    // Made after DefectMap has moved in, so that it is stacked above the map, which fills the
    // whole panel. It sits in the centre: 144 + 200 + 144 = 488 across and 210 + 80 + 210 = 500
    // down.
    PanelDispWaitMessage = new TPanel(PanelDieMap);
    PanelDispWaitMessage->setObjectName(QStringLiteral("PanelDispWaitMessage"));
    PanelDispWaitMessage->setCaption(QStringLiteral("Processing...\nPlease Wait."));
    PanelDispWaitMessage->setGeometry(144, 210, 200, 80);
    PanelDispWaitMessage->hide();
    linkageMove(DBGridDefectData, PanelDefectInfoBase, { 2, 540, 488, 435 });

    PageCtrlLinkageApp = new TPageControl(this);
    PageCtrlLinkageApp->setObjectName(QStringLiteral("PageCtrlLinkageApp"));
    PageCtrlLinkageApp->setGeometry(492, 0, 524, 977);
    SheetDataProc = new TTabSheet(PageCtrlLinkageApp, QStringLiteral("Data Process  "));
    SheetDataProc->setObjectName(QStringLiteral("SheetDataProc"));
    SheetCoarseAlign = new TTabSheet(PageCtrlLinkageApp, QStringLiteral("Coarse Alignment  "));
    SheetCoarseAlign->setObjectName(QStringLiteral("SheetCoarseAlign"));
    SheetFineAlign = new TTabSheet(PageCtrlLinkageApp, QStringLiteral("Fine Alignment  "));
    SheetFineAlign->setObjectName(QStringLiteral("SheetFineAlign"));
    // The handler uses the status bars and the fine page's panel, which are created further down.
    // No page switch may therefore happen before this method has finished.
    PageCtrlLinkageApp->OnChange = [this](QObject* sender) { PageCtrlLinkageAppChange(sender); };

    // The data page.
    BtnLoadWaferInfo
        = linkageButton(SheetDataProc, "BtnLoadWaferInfo", QStringLiteral("Select Wafer Info."), { 4, 4, 200, 30 });
    BtnSaveWaferInfo
        = linkageButton(SheetDataProc, "BtnSaveWaferInfo", QStringLiteral("Save Wafer Info."), { 208, 4, 200, 30 });
    BtnLoadWaferInfo->OnClick = [this](QObject* sender) { BtnLoadWaferInfoClick(sender); };
    BtnSaveWaferInfo->OnClick = [this](QObject* sender) { BtnSaveWaferInfoClick(sender); };
    GroupWaferInfo
        = linkageGroup(SheetDataProc, "GroupWaferInfo", QStringLiteral("Wafer Information"), { 4, 40, 508, 250 });
    // The fields stand in rows 30 pixels apart, starting at 24. A row with an X and a Y value puts
    // them at 250 and 376.
    linkageMove(ComboOrientType, GroupWaferInfo, { 250, 24, 120, 26 });
    linkageMove(ComboOrientDirec, GroupWaferInfo, { 250, 54, 120, 26 });
    linkageMove(ComboWaferSize, GroupWaferInfo, { 250, 84, 120, 26 });
    linkageMove(EditDiePitchX, GroupWaferInfo, { 250, 114, 120, 26 });
    linkageMove(EditDiePitchY, GroupWaferInfo, { 376, 114, 120, 26 });
    linkageMove(EditSubDiePitchX, GroupWaferInfo, { 250, 144, 120, 26 });
    linkageMove(EditSubDiePitchY, GroupWaferInfo, { 376, 144, 120, 26 });
    linkageMove(EditOrgOffsetX, GroupWaferInfo, { 250, 174, 120, 26 });
    linkageMove(EditOrgOffsetY, GroupWaferInfo, { 376, 174, 120, 26 });
    linkageMove(EditRefOffsetX, GroupWaferInfo, { 250, 204, 120, 26 });
    linkageMove(EditRefOffsetY, GroupWaferInfo, { 376, 204, 120, 26 });
    // The order must match the rows of fields above. Caption i is placed at 26 + 30 * i, so the
    // last one (i = 6) lands at 206, beside EditRefOffsetX at 204.
    const char* const captions[] = { "Orientation Type", "Orientation Direction", "Wafer Size(mm)", "Die Pitch XY(mm)",
        "Sub Die Pitch XY(mm)", "Origin Offset XY(mm)", "Ref. Pattern Offset XY(mm)" };
    // The count is written out by hand and equals the number of captions; a new row needs a change
    // in both places.
    for (int i = 0; i < 7; ++i)
        (new TLabel(QString::fromLatin1(captions[i]), GroupWaferInfo))->setGeometry(8, 26 + 30 * i, 236, 24);
    GroupDefectInfo
        = linkageGroup(SheetDataProc, "GroupDefectInfo", QStringLiteral("Defect Information"), { 4, 296, 508, 120 });
    (new TLabel(QStringLiteral("Inspection Equipment"), GroupDefectInfo))->setGeometry(8, 26, 236, 24);
    (new TLabel(QStringLiteral("Defect Number"), GroupDefectInfo))->setGeometry(8, 56, 236, 24);
    (new TLabel(QStringLiteral("Slot ID"), GroupDefectInfo))->setGeometry(8, 86, 236, 24);
    linkageMove(LabelEquip, GroupDefectInfo, { 250, 26, 250, 24 });
    linkageMove(TextDefectNumber, GroupDefectInfo, { 250, 56, 250, 24 });
    linkageMove(TextSlotID, GroupDefectInfo, { 250, 86, 250, 24 });
    GroupReadData
        = linkageGroup(SheetDataProc, "GroupReadData", QStringLiteral("Reading Defect Data"), { 4, 422, 508, 100 });
    // Until here the button was a direct child of the window, where the constructor made it.
    linkageMove(BtnReadData, GroupReadData, { 8, 24, 100, 30 });
    (new TLabel(QStringLiteral("Current Defect Data Path"), GroupReadData))->setGeometry(116, 28, 300, 24);
    linkageMove(EditDefaultPath, GroupReadData, { 8, 62, 492, 26 });
    GroupDefectClassification = linkageGroup(
        SheetDataProc, "GroupDefectClassification", QStringLiteral("Defect Classification"), { 4, 528, 508, 100 });
    linkageMove(BtnSizeFiltSw, GroupDefectClassification, { 8, 24, 60, 30 });
    linkageMove(PanelDispSizeRange, GroupDefectClassification, { 74, 24, 420, 30 });
    linkageMove(BtnClassFiltSw, GroupDefectClassification, { 8, 60, 60, 30 });
    linkageMove(PanelDispClassCode, GroupDefectClassification, { 74, 60, 420, 30 });
    BtnDataProcNext = linkageButton(SheetDataProc, "BtnDataProcNext", QStringLiteral("Next"), { 400, 880, 110, 36 });
    BtnDataProcNext->setToolTip(QStringLiteral("To Coarse Alignment"));
    BtnDataProcNext->OnClick = [this](QObject* sender) { BtnDataProcNextClick(sender); };

    // The coarse page: the image, the mode and the start buttons.
    PanelCoarseDispP = new TPanel(SheetCoarseAlign);
    PanelCoarseDispP->setObjectName(QStringLiteral("PanelCoarseDispP"));
    // The image panel inside is 500 by 500 at offset 8, which leaves a margin of 8 pixels on all
    // sides (516 = 8 + 500 + 8). ShowActiveFrame and HideActiveFrame work through the colour and
    // bevel of this outer panel.
    PanelCoarseDispP->setGeometry(2, 2, 516, 516);
    PanelCoarseDisp = new TPanel(PanelCoarseDispP);
    PanelCoarseDisp->setObjectName(QStringLiteral("PanelCoarseDisp"));
    PanelCoarseDisp->setGeometry(8, 8, 500, 500);
    // The image is nested: AxGen_org in Panel_Image, that in PanelCoarseDisp. Moving
    // PanelCoarseDisp to another page thus takes the whole image along.
    linkageMove(Panel_Image, PanelCoarseDisp, PanelCoarseDisp->rect());
    AxGen_org->setGeometry(Panel_Image->rect());
    auto* coarse
        = linkageGroup(SheetCoarseAlign, "GroupCoarseAlign", QStringLiteral("Coarse Alignment"), { 4, 524, 508, 200 });
    (new TLabel(QStringLiteral("Alignment Mode"), coarse))->setGeometry(8, 24, 200, 24);
    BtnCoarseAuto = linkageButton(coarse, "BtnCoarseAuto", QStringLiteral("Auto"), { 8, 50, 100, 32 }, 1);
    BtnCoarseManu = linkageButton(coarse, "BtnCoarseManu", QStringLiteral("Manual"), { 112, 50, 100, 32 }, 1);
    BtnCoarseAuto->setDown(true);
    (new TLabel(QStringLiteral("Alignment Control"), coarse))->setGeometry(250, 24, 200, 24);
    // Both just below the caption above them.
    GroupCoarseManu = linkageGroup(coarse, "GroupCoarseManu", QString(), { 250, 48, 250, 60 });
    BtnCoarseStartManu
        = linkageButton(GroupCoarseManu, "BtnCoarseStartManu", QStringLiteral("Start"), { 8, 16, 110, 36 }, 2, true);
    BtnCoarsePosiSet
        = linkageButton(GroupCoarseManu, "BtnCoarsePosiSet", QStringLiteral("Set"), { 124, 16, 110, 36 }, 3, true);
    // Takes the same rectangle as GroupCoarseManu. Being created later it lies on top, which
    // agrees with BtnCoarseAuto being down at the start.
    GroupCoarseAuto = linkageGroup(coarse, "GroupCoarseAuto", QString(), { 250, 48, 250, 60 });
    BtnCoarseStartAuto
        = linkageButton(GroupCoarseAuto, "BtnCoarseStartAuto", QStringLiteral("Start"), { 8, 16, 110, 36 }, 2, true);
    BtnCoaseNext = linkageButton(SheetCoarseAlign, "BtnCoaseNext", QStringLiteral("Next"), { 400, 880, 110, 36 });
    BtnCoaseNext->setToolTip(QStringLiteral("To Fine Alignment"));
    BtnCoaseNext->OnClick = [this](QObject* sender) { BtnCoaseNextClick(sender); };
    for (TKyrBtn* b : { BtnCoarseAuto, BtnCoarseManu })
        b->OnClick = [this](QObject* sender) { BtnCoarseModeClick(sender); };
    // Both start buttons share one handler, which tells them apart by its sender.
    for (TKyrBtn* b : { BtnCoarseStartAuto, BtnCoarseStartManu })
        b->OnClick = [this](QObject* sender) { BtnCoarseStartClick(sender); };

    // The fine page: the image moves here while it is shown.
    PanelFineDispP = new TPanel(SheetFineAlign);
    PanelFineDispP->setObjectName(QStringLiteral("PanelFineDispP"));
    // Same size as PanelCoarseDispP, so the image panel fits at the same offset of 8 on either
    // page.
    PanelFineDispP->setGeometry(2, 2, 516, 516);
    auto* offset = linkageGroup(
        SheetFineAlign, "KyrGroupBoxPositionOffset", QStringLiteral("Position Offset"), { 4, 648, 508, 80 });
    (new TLabel(QStringLiteral("X(mm):"), offset))->setGeometry(200, 24, 70, 24);
    (new TLabel(QStringLiteral("Y(mm):"), offset))->setGeometry(200, 50, 70, 24);
    KyrLabelPositionOffsetX = new TLabel(QStringLiteral("   0.000"), offset);
    KyrLabelPositionOffsetX->setObjectName(QStringLiteral("KyrLabelPositionOffsetX"));
    KyrLabelPositionOffsetX->setGeometry(280, 24, 100, 24);
    KyrLabelPositionOffsetY = new TLabel(QStringLiteral("   0.000"), offset);
    KyrLabelPositionOffsetY->setObjectName(QStringLiteral("KyrLabelPositionOffsetY"));
    KyrLabelPositionOffsetY->setGeometry(280, 50, 100, 24);
    auto* fine = linkageGroup(SheetFineAlign, "GroupFineAlign", QStringLiteral("Fine Alignment"), { 4, 732, 508, 150 });
    GroupFineAlign = fine;
    BtnFineAuto = linkageButton(fine, "BtnFineAuto", QStringLiteral("Auto"), { 8, 40, 100, 32 }, 11);
    BtnFineManu = linkageButton(fine, "BtnFineManu", QStringLiteral("Manual"), { 112, 40, 100, 32 }, 11);
    BtnFineAuto->setDown(true);
    GroupFineManu = linkageGroup(fine, "GroupFineManu", QString(), { 250, 16, 250, 128 });
    linkageMove(BtnFineStartManu, GroupFineManu, { 8, 16, 110, 36 });
    BtnFinePosiSet
        = linkageButton(GroupFineManu, "BtnFinePosiSet", QStringLiteral("Set"), { 124, 16, 110, 36 }, 23, true);
    // Covers GroupFineManu exactly, as on the coarse page, and is on top at first because
    // BtnFineAuto starts down.
    GroupFineAuto = linkageGroup(fine, "GroupFineAuto", QString(), { 250, 16, 250, 128 });
    linkageMove(BtnFineStartAuto, GroupFineAuto, { 8, 16, 110, 36 });
    // The two fine start buttons were made elsewhere and only moved here, so their captions are
    // set separately instead of through linkageButton.
    BtnFineStartManu->setCaption(QStringLiteral("Start"));
    BtnFineStartAuto->setCaption(QStringLiteral("Start"));
    // There is a single set of slant labels for both modes. They start in the automatic group and
    // BtnFineModeClick moves them to the group it brings forward.
    KyrLabelCurrentSlantOffsetCaption = new TLabel(QStringLiteral("Current Slant Angle :"), GroupFineAuto);
    KyrLabelCurrentSlantOffsetValue = new TLabel(QStringLiteral("  0.000"), GroupFineAuto);
    KyrLabelCurrentSlantOffsetValue->setObjectName(QStringLiteral("KyrLabelCurrentSlantOffsetValue"));
    KyrLabelCurrentSlantOffsetUnit = new TLabel(QStringLiteral("(deg.)"), GroupFineAuto);
    KyrLabelCurrentSlantOffsetCaption->setGeometry(8, 70, 160, 24);
    KyrLabelCurrentSlantOffsetValue->setGeometry(8, 96, 80, 24);
    KyrLabelCurrentSlantOffsetUnit->setGeometry(92, 96, 60, 24);
    // Eight pixels lower than the Next buttons of the other pages, because the fine group reaches
    // down to 732 + 150 = 882.
    BtnFineNext = linkageButton(SheetFineAlign, "BtnFineNext", QStringLiteral("Next"), { 400, 888, 110, 36 });
    BtnFineNext->setToolTip(QStringLiteral("To Review"));
    BtnFineNext->OnClick = [this](QObject* sender) { BtnFineNextClick(sender); };
    for (TKyrBtn* b : { BtnFineAuto, BtnFineManu })
        b->OnClick = [this](QObject* sender) { BtnFineModeClick(sender); };
    for (TKyrBtn* b : { BtnFineStartAuto, BtnFineStartManu })
        b->OnClick = [this](QObject* sender) { BtnFineStartClick(sender); };

    StatusDataProc = linkageStatus(this, "StatusDataProc", {}, QString());
    StatusCoarseLinkage = linkageStatus(this, "StatusCoarseLinkage",
        { QStringLiteral("1st Edge"), QStringLiteral("2nd Edge"), QStringLiteral("3rd Edge"),
            QStringLiteral("1st Orient"), QStringLiteral("2nd Orient"), QStringLiteral("Coarse Alignment") },
        kCoarseSimpleText);
    StatusFineLinkage = linkageStatus(this, "StatusFineLinkage",
        { QStringLiteral("1st:"), QStringLiteral("2nd:"), QStringLiteral("3rd:"), QStringLiteral("4th:"),
            QStringLiteral("Fine Alignment") },
        kFineSimpleText);
    // Only the data page's bar stays visible, in keeping with the page FormCreate opens first.
    StatusCoarseLinkage->hide();
    StatusFineLinkage->hide();

    CoarseSeq = new TSequencer(this);
    FineSeq = new TSequencer(this);
    BareFineSeq = new TSequencer(this);
    OmSeq = new TSequencer(this);
    // The first entry spells out std::pair and so fixes the element type; the shorter entries
    // after it are converted to that type.
    for (auto [seq, name] : { std::pair { CoarseSeq, "CoarseSeq" }, { FineSeq, "FineSeq" },
             { BareFineSeq, "BareFineSeq" }, { OmSeq, "OmSeq" } })
        seq->setObjectName(QString::fromLatin1(name));
    // Held by a unique_ptr, unlike the sequencers and the timer, which are given the window as
    // their parent.
    TableFineAlignData = std::make_unique<Table>();
    StageMoveTimer = new TTimer(this);
    StageMoveTimer->setInterval(kStageFollowMs);
    // Stays off until ZmapMoveStage has sent a move, and is switched off again by its own handler.
    StageMoveTimer->setEnabled(false);
    StageMoveTimer->OnTimer = [this] { StageMoveTimerTimer(); };
}

// Prefers the configured home path, translated from its Windows form. Otherwise it takes the
// parent of the database folder: absolutePath drops the last part, so /data/kyr/db gives
// /data/kyr. That relies on the folder name having no trailing slash, with which the folder itself
// would come back.
QString TFormLinkageApp::HomePath()
{
    if (KyrSysInfo && !KyrSysInfo->GetHomePath().isEmpty())
        return MapWindowsPath(KyrSysInfo->GetHomePath());
    // The database folder lies in the common data location.
    return QFileInfo(KyrDataBaseFolder()).absolutePath();
}

// Completes the window once its controls exist: the Z map first, then the tables, then the
// alignment sequence, and last the fields that show the first wafer record. The later parts read
// what the earlier ones set up.
void TFormLinkageApp::FormCreate(QObject*)
{
    LockPosition = false;
    LockSize = false;
    // Both lock flags are set just above because they are passed on here.
    appsel::PlaceAndLock(this, QRect(0, 0, 1024, 1024), LockPosition, LockSize);
    BareFine = false;
    CreateImageOverlays();
    if (ScreenManager)
        ScreenManager->RegisterFrameHost(TScreenManager::FrameHost::Linkage, this);
    StageLink.Reset();
    AlignZmap = new TFormZmap(this, QStringLiteral("\\AlignZmapTable.ini"));
    AlignZmap->setObjectName(QStringLiteral("AlignZmap"));
    AlignZmap->setWindowFlag(Qt::Window);
    AlignZmap->SetDataDir(HomePath());
    // The rotation centre is copied once, at creation. RotateAboutStageCentre, in contrast, asks
    // KyrCom again at each turn.
    if (KyrCom) {
        AlignZmap->RotCenterX = KyrCom->GetRotCenterX();
        AlignZmap->RotCenterY = KyrCom->GetRotCenterY();
    }
    // The Z map does not reach the stage through this window's members directly; it sends its
    // moves and asks for positions through these two callbacks, which both cope with a missing
    // KyrCom.
    AlignZmap->OnMoveStage
        = [this](int32_t x, int32_t y, int32_t z, int32_t t, int32_t r) { ZmapMoveStage(x, y, z, t, r); };
    AlignZmap->OnGetPosition
        = [this](int32_t& x, int32_t& y, int32_t& z, int32_t& t, int32_t& r) { ZmapGetStagePosition(x, y, z, t, r); };
    AlignZmap->SetSurfaceType(1);
    AlignZmap->SetCorrectWhenMove(true);
    OpenTables();
    // Until this line AlignSeq is null, which is why StopAlignment, the start handlers and
    // ZmapGetStagePosition test it before use.
    AlignSeq = std::make_unique<TAlignSequence>(this);
    Table& defects = *TableDefectData;
    Table& wafer = *TableWaferData;
    // With no defect records the caption is left as it was, instead of being set to a zero count.
    if (defects.Active() && !defects.IsEmpty())
        TextDefectNumber->setCaption(Format(QStringLiteral("%d"), { defects.RecordCount() }));
    SubMenuPointedClick(this);
    OrientDirecIndex = 0;
    ComboOrientType->setItemIndex(0);
    ComboOrientDirec->setItemIndex(0);
    // Without a wafer record the orientation combos keep the first entry chosen above, the edits
    // are not filled and no alignment tables are loaded.
    if (wafer.Active() && !wafer.IsEmpty()) {
        // The wafer fields below are read from the current record, so the table is put on its
        // first one.
        wafer.First();
        const TField& waferId = wafer.FieldByName(QStringLiteral("WaferID"));
        DefectMap->WaferID = waferId.IsNull() ? QStringLiteral("xxx") : waferId.AsString();
        const TField& equip = wafer.FieldByName(QStringLiteral("EquipID"));
        // A record without an equipment number counts as 100, the code linkequip::kNone for no
        // data.
        SetEquipment(equip.IsNull() ? 100 : equip.AsInteger());
        const TField& slot = wafer.FieldByName(QStringLiteral("SlotID"));
        TextSlotID->setCaption(
            slot.IsNull() ? QStringLiteral("0") : Format(QStringLiteral("%d"), { slot.AsInteger() }));
        // The enum values serve directly as list positions, so the entries of both combo boxes
        // must stay in the order of the enums.
        ComboOrientType->setItemIndex(static_cast<int>(DefectMap->OrientType()));
        ComboOrientDirec->setItemIndex(static_cast<int>(DefectMap->OrientDirec()));
        ComboWaferSize->setText(Format(QStringLiteral("%8.3f"), { DefectMap->WaferSize() }));
        // The sizes come from DefectMap, not from the wafer record, so the map must hold them by
        // now. The reference pattern offset has no source here and starts at zero. A pitch of 12.5
        // is shown as "  12.50000", ten characters wide.
        const std::pair<TEdit*, double> edits[] = { { EditDiePitchX, DefectMap->DiePitchX() },
            { EditDiePitchY, DefectMap->DiePitchY() }, { EditSubDiePitchX, DefectMap->SubDiePitchX() },
            { EditSubDiePitchY, DefectMap->SubDiePitchY() }, { EditOrgOffsetX, DefectMap->OrgOffsetX() },
            { EditOrgOffsetY, DefectMap->OrgOffsetY() }, { EditRefOffsetX, 0.0 }, { EditRefOffsetY, 0.0 } };
        for (const auto& [edit, v] : edits)
            edit->setText(Format(QStringLiteral("%10.5f"), { v }));
        // ItemIndex is -1 when nothing is selected; the lower bound keeps the stored index usable
        // as a position.
        OrientDirecIndex = std::max(0, ComboOrientDirec->ItemIndex());
        AlignSeq->LoadAlignTables();
    }
    PageCtrlLinkageApp->setActivePage(SheetDataProc);
    // Called by hand so that status bars, image panel and camera image match the page even if
    // setting the active page raises no change event.
    PageCtrlLinkageAppChange(this);
    ClearPositionOffset();
    ApplyLocaleFonts();
}

// The alignment is stopped before the defect table is closed, so that a run is not left going on a
// closed table.
void TFormLinkageApp::FormDestroy(QObject*)
{
    StopAlignment();
    StageMoveTimer->setEnabled(false);
    TableDefectData->Close();
}

// Lets the user pick a wafer record in a dialog that is made on first use and kept for later
// calls. The views are refreshed after a cancel as well as after a choice.
void TFormLinkageApp::BtnLoadWaferInfoClick(QObject*)
{
    if (!FormWaferInfo)
        return;
    FormWaferInfo->OpenWaferInfoTable();
    Table& t = *FormWaferInfo->TableWaferInfo;
    if (!t.Active())
        return;
    // Remembered because the position in the shared table can be different once the dialog closes.
    const int current = t.RecNo();
    if (!FormLoadWaferInfoDlg)
        CreateForm(FormLoadWaferInfoDlg);
    // On cancel the earlier record becomes current again, provided its number still exists. Record
    // numbers run from 1 to RecordCount, so with 5 records a remembered 0 or 6 is not restored.
    if (::ShowModal(FormLoadWaferInfoDlg) == mrCancel && current >= 1 && current <= t.RecordCount())
        t.SetRecNo(current);
    RefreshWaferInfoViews();
}

// Opens the table and then the wafer information window, in which the saving is left to the user;
// the dialog result is not used.
void TFormLinkageApp::BtnSaveWaferInfoClick(QObject*)
{
    if (!FormWaferInfo)
        return;
    FormWaferInfo->OpenWaferInfoTable();
    (void)FormWaferInfo->ShowModal();
}

namespace
{
// A map that is already on screen is closed first, so that the mode is set while it is hidden and
// the map then appears anew in that mode.
void linkageShowActiveDieMap(uint8_t mode)
{
    if (!FormActiveDieMap)
        return;
    if (FormActiveDieMap->isVisible())
        FormActiveDieMap->close();
    FormActiveDieMap->SetMode(mode);
    ShowInFront(FormActiveDieMap);
}
} // namespace

void TFormLinkageApp::MenuEditActiveDieMapClick(QObject*)
{
    linkageShowActiveDieMap(TFormActiveDieMap::kEditDies);
}

void TFormLinkageApp::MenuNavigateSubDieRefClick(QObject*)
{
    linkageShowActiveDieMap(TFormActiveDieMap::kNavigate);
    DefectMap->HideDieMarker();
}

void TFormLinkageApp::MenuEditAlignPointsClick(QObject*)
{
    if (FormEditAlignPoints)
        ShowInFront(FormEditAlignPoints);
}

void TFormLinkageApp::MenuPresetMoveClick(QObject*)
{
    if (FormMoveByWaferCoordinates)
        ShowInFront(FormMoveByWaferCoordinates);
}

// Puts all four start buttons up and then stops the sequence. It may be called before AlignSeq
// exists, in which case only the buttons change.
void TFormLinkageApp::StopAlignment()
{
    for (TKyrBtn* b : { BtnCoarseStartAuto, BtnCoarseStartManu, BtnFineStartAuto, BtnFineStartManu })
        b->setDown(false);
    if (AlignSeq)
        AlignSeq->Stop();
}

// Brings the window in line with the active page. The scan view is detached before the image panel
// changes its parent and attached again afterwards, so it is not bound to the panel during the
// move. On the data page the image stays with the page that had it last.
void TFormLinkageApp::PageCtrlLinkageAppChange(QObject*)
{
    TScanOperation* view = MainScanOperation();
    if (view)
        view->DetachView();
    TTabSheet* page = PageCtrlLinkageApp->ActivePage();
    StatusDataProc->setVisible(page == SheetDataProc);
    StatusCoarseLinkage->setVisible(page == SheetCoarseAlign);
    StatusFineLinkage->setVisible(page == SheetFineAlign);
    if (page == SheetCoarseAlign)
        linkageMove(PanelCoarseDisp, PanelCoarseDispP, { 8, 8, 500, 500 });
    else if (page == SheetFineAlign) {
        linkageMove(PanelCoarseDisp, PanelFineDispP, { 8, 8, 500, 500 });
        SheetFineAlignShow(this);
    }
    if (view)
        view->AttachView();
    RefreshCameraImage();
}

void TFormLinkageApp::BtnDataProcNextClick(QObject*)
{
    // Setting the page and then calling the handler is the same pair of steps as in FormCreate,
    // and for the same reason.
    PageCtrlLinkageApp->setActivePage(SheetCoarseAlign);
    PageCtrlLinkageAppChange(this);
}

void TFormLinkageApp::BtnCoaseNextClick(QObject*)
{
    PageCtrlLinkageApp->setActivePage(SheetFineAlign);
    PageCtrlLinkageAppChange(this);
}

void TFormLinkageApp::BtnFineNextClick(QObject*)
{
    SelectMainApp(TMainApp::ProcessView);
}

// Neither group is hidden. They cover the same rectangle, so raising one is enough to put the
// other out of sight and reach.
void TFormLinkageApp::BtnCoarseModeClick(QObject* Sender)
{
    (Sender == BtnCoarseManu ? GroupCoarseManu : GroupCoarseAuto)->raise();
}

void TFormLinkageApp::BtnFineModeClick(QObject* Sender)
{
    TGroupBox* group = Sender == BtnFineManu ? GroupFineManu : GroupFineAuto;
    // The labels keep their geometry when they change groups, which works because both groups have
    // the same size and position.
    for (TLabel* l :
        { KyrLabelCurrentSlantOffsetCaption, KyrLabelCurrentSlantOffsetValue, KyrLabelCurrentSlantOffsetUnit })
        linkageMove(l, group, l->geometry());
    group->raise();
}

bool TFormLinkageApp::IsSampleLoading() const
{
    // A transfer that runs or ended in error leaves the sample where no
    // alignment may count on it.
    return FormCassetteMainte && FormCassetteMainte->FResult != 0;
}

namespace
{
// The checks before an alignment starts; false (the button up) when refused.
bool linkageStartAllowed(TKyrBtn* button, bool loading)
{
    // The tilt is restored before anything else, and a start is refused if that fails. Button up
    // on refusal matters: the start handlers read Down() as a run being asked for.
    if (!maintewindow::RestoreStageTilt(true)) {
        button->setDown(false);
        return false;
    }
    // The alignment scans the whole field.
    EndMainReducedScan();
    // This test comes after the tilt and the scan have been dealt with, so a refusal for loading
    // still leaves the tilt restored and the reduced scan ended.
    if (loading) {
        button->setDown(false);
        MessageDlgPos(QStringLiteral("Loading... sample.\r\n\r\n   Please retry after loading sample."),
            TMsgDlgType::mtWarning, mbOK, 0, 400, 400);
        return false;
    }
    return true;
}
} // namespace

// Handles both start and stop. A button that is down after the click starts a run if the checks
// allow it; one that is up stops the sequence. The lines at the end treat the return of
// RunCoarseAlign as the end of the run and put buttons and status bar back.
void TFormLinkageApp::BtnCoarseStartClick(QObject* Sender)
{
    TKyrBtn* button = Sender == BtnCoarseStartManu ? BtnCoarseStartManu : BtnCoarseStartAuto;
    if (button->Down() && !linkageStartAllowed(button, IsSampleLoading()))
        return;
    ClearPositionOffset();
    if (button->Down()) {
        // Stops a fine alignment by calling its handler with the button up. That takes the stop
        // branch there, which does not call back into this handler, so the two cannot recurse
        // endlessly.
        BtnFineStartAuto->setDown(false);
        BtnFineStartClick(BtnFineStartAuto);
        // Both start buttons go down whichever was clicked, so the run shows in either mode, and a
        // click that releases either one leads to the stop branch.
        BtnCoarseStartAuto->setDown(true);
        BtnCoarseStartManu->setDown(true);
        StatusCoarseLinkage->setSimplePanel(false);
        if (AlignSeq)
            AlignSeq->RunCoarseAlign();
    } else if (AlignSeq) {
        AlignSeq->Stop();
    }
    BtnCoarseStartAuto->setDown(false);
    BtnCoarseStartManu->setDown(false);
    StatusCoarseLinkage->setSimplePanel(true);
}

// Mirrors BtnCoarseStartClick and adds the choice between the kinds of fine alignment. AlignType
// and BareFine are reset first, so a choice from an earlier run does not carry over.
void TFormLinkageApp::BtnFineStartClick(QObject* Sender)
{
    TKyrBtn* button = Sender == BtnFineStartManu ? BtnFineStartManu : BtnFineStartAuto;
    if (button->Down() && !linkageStartAllowed(button, IsSampleLoading()))
        return;
    ClearPositionOffset();
    AlignType = 0;
    BareFine = false;
    if (button->Down()) {
        BtnCoarseStartAuto->setDown(false);
        BtnCoarseStartClick(BtnCoarseStartAuto);
        BtnFineStartAuto->setDown(true);
        BtnFineStartManu->setDown(true);
        StatusFineLinkage->setSimplePanel(false);
        // A window whose creation has not made its alignment runs nothing.
        const auto run = [this](void (TAlignSequence::*runAlign)()) {
            if (AlignSeq)
                (AlignSeq.get()->*runAlign)();
        };
        // The order decides: kind 99 takes the microscope run whatever the die grid is, an invalid
        // grid comes next, and only then does the mode button count.
        if (InspectionKind == 99) {
            run(&TAlignSequence::RunOmAlign);
        } else if (IsDieGridInvalid()) {
            // Without a valid die grid the window goes to manual mode and the bare run starts
            // directly, without asking for an alignment type, so AlignType stays 0.
            BtnFineManu->setDown(true);
            BtnFineManu->Click();
            BareFine = true;
            run(&TAlignSequence::RunBareFineAlign);
        } else if (BtnFineManu->Down() && (AlignType = SelectAlignType()) != 0) {
            BareFine = true;
            run(&TAlignSequence::RunBareFineAlign);
        } else {
            run(&TAlignSequence::RunFineAlign);
        }
    } else if (AlignSeq) {
        AlignSeq->Stop();
    }
    // Reached after a run and after a stop alike, so BareFine does not outlast the bare run it was
    // set for.
    BareFine = false;
    BtnFineStartAuto->setDown(false);
    BtnFineStartManu->setDown(false);
    StatusFineLinkage->setSimplePanel(true);
    // Integration is switched off for this window's screen here too, which also happens when a
    // coarse start stops the fine alignment through this handler.
    if (ScreenManager)
        ScreenManager->SetIntegration(ScreenManager->GetScreenNo(this), false);
}

// The dialog is made once and reused. How it was closed is not looked at; what counts is the type
// it reports afterwards, with 0 meaning the normal fine alignment.
int TFormLinkageApp::SelectAlignType()
{
    if (!FormAlignType)
        FormAlignType = new TFormAlignType(this);
    FormAlignType->setWindowFlag(Qt::Window);
    (void)::ShowModal(FormAlignType);
    return FormAlignType->AlignType();
}

// Writes to the sixth panel, after the three edges and two orientation points. It is visible only
// while the simple panel is off, that is during a run.
void TFormLinkageApp::SetCoarseStepText(const QString& text)
{
    auto& panels = StatusCoarseLinkage->Panels();
    if (panels.size() >= 6) {
        panels[5].Text = text;
        // The text was changed through a reference into the panel list, so the bar is asked to
        // repaint itself.
        StatusCoarseLinkage->update();
    }
}

void TFormLinkageApp::SetFineStepText(const QString& text)
{
    auto& panels = StatusFineLinkage->Panels();
    // The fine bar has five panels, four for points and the step text at index 4. A shorter list
    // is left alone instead of being written past its end.
    if (panels.size() >= 5) {
        panels[4].Text = text;
        StatusFineLinkage->update();
    }
}

// Clears the offsets in the link and the two labels together, so that the display does not show an
// offset no longer in use. The start handlers call it for a stop as well as for a start.
void TFormLinkageApp::ClearPositionOffset()
{
    StageLink.ClearOffsets();
    KyrLabelPositionOffsetX->setCaption(Format(QStringLiteral("%8.3f"), { 0.0 }));
    KyrLabelPositionOffsetY->setCaption(Format(QStringLiteral("%8.3f"), { 0.0 }));
}

// Turns a point in place by an angle in degrees. About a centre of (100, 50), the point (110, 50)
// turned by 90 has dx = 10 and dy = 0 and becomes (100, 60). Without KyrCom the centre is (0, 0).
// The result is true whether or not the point was turned.
bool TFormLinkageApp::RotateAboutStageCentre(double& x, double& y, double angle)
{
    // The sign does not matter: 0.9 and -0.9 leave the point as it is, while 1.0 and -1.0 already
    // turn it.
    if (std::fabs(angle) < kRotateMinDegrees)
        return true;
    const double cx = KyrCom ? KyrCom->GetRotCenterX() : 0.0;
    const double cy = KyrCom ? KyrCom->GetRotCenterY() : 0.0;
    const double a = angle * std::numbers::pi / 180.0;
    // Both differences are taken before x is overwritten, because the new y needs the old x as
    // well.
    const double dx = x - cx;
    const double dy = y - cy;
    x = std::cos(a) * dx - std::sin(a) * dy + cx;
    y = std::sin(a) * dx + std::cos(a) * dy + cy;
    return true;
}

// True as soon as one axis moves. Without KyrCom the answer is false, so a caller waiting for the
// stage to rest does not wait forever.
bool TFormLinkageApp::IsStageMoving()
{
    if (!KyrCom)
        return false;
    for (int axis = 0; axis < kStageAxes; ++axis)
        if (KyrCom->IsStageAxisMoving(axis))
            return true;
    return false;
}

void TFormLinkageApp::ZmapMoveStage(int32_t x, int32_t y, int32_t z, int32_t t, int32_t r)
{
    if (Form_EDSMessage)
        Form_EDSMessage->BeginStageMove();
    if (!KyrCom)
        return;
    KyrCom->MoveStageAll(x, y, z, t, r, kZmapMoveKind);
    // Enabled after the move has been sent; the first look at the axes follows one timer interval
    // later.
    StageMoveTimer->setEnabled(true);
}

// Runs at each tick while a Z map move is followed. Once no axis moves it switches its timer off,
// so the end of a move is logged once.
void TFormLinkageApp::StageMoveTimerTimer()
{
    if (IsStageMoving())
        return;
    StageMoveTimer->setEnabled(false);
    qCInfo(lcLinkageForm) << "alignment Z-map move ended";
}

// Gives the Z map the stage position in whole units. Without KyrCom the stage values are zero.
void TFormLinkageApp::ZmapGetStagePosition(int32_t& x, int32_t& y, int32_t& z, int32_t& t, int32_t& r)
{
    float sx = 0, sy = 0, sz = 0, st = 0, sr = 0;
    if (KyrCom)
        KyrCom->GetStagePosition(sx, sy, sz, st, sr);
    // Only the relay block's own point carries its match offset and height;
    // points the operator registers are where the stage stands.
    const bool relay = AlignSeq && AlignSeq->IsRegisteringRelayPoint();
    const double mx = relay ? AlignSeq->HeightMatchX1 : 0.0;
    const double my = relay ? AlignSeq->HeightMatchY1 : 0.0;
    const double mz = relay ? AlignSeq->AdjustHeight : 0.0;
    // The sum is rounded, not its parts: 1200.4 with an offset of 0.3 gives 1201, whereas rounding
    // both first would give 1200. The t and r values take no offset.
    x = static_cast<int32_t>(Round(sx + mx));
    y = static_cast<int32_t>(Round(sy + my));
    z = static_cast<int32_t>(Round(sz + mz));
    t = static_cast<int32_t>(Round(st));
    r = static_cast<int32_t>(Round(sr));
}

// Marks both image frames, whichever page is shown, so the mark is still right after a page
// change. The bevels are removed so that the margin around the image is one flat colour.
void TFormLinkageApp::ShowActiveFrame()
{
    for (TPanel* p : { PanelCoarseDispP, PanelFineDispP }) {
        p->setBevelInner(TPanelBevel::bvNone);
        p->setBevelOuter(TPanelBevel::bvNone);
        p->setColor(clLime);
    }
}

// Restores the bevels and the button colour on both frames, undoing the three settings made by
// ShowActiveFrame.
void TFormLinkageApp::HideActiveFrame()
{
    for (TPanel* p : { PanelCoarseDispP, PanelFineDispP }) {
        p->setBevelInner(TPanelBevel::bvLowered);
        p->setBevelOuter(TPanelBevel::bvRaised);
        p->setColor(clBtnFace);
    }
}

void TFormLinkageApp::RefreshCameraImage()
{
    TTabSheet* page = PageCtrlLinkageApp->ActivePage();
    // The data page shows no camera image, so no capture is asked for there.
    if (ScreenManager && (page == SheetCoarseAlign || page == SheetFineAlign))
        ScreenManager->CaptureCameraImageOfForm(this);
}

// Both only read the user's level; nothing in the window depends on it.
void LinkageLoginHook() { }
void LinkageLogoutHook() { }
