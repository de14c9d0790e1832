// The stage tab's "Controller" page: the stage controller's axis parameters
// (thirteen common ones and four groups of six move parameters per axis),
// their editing, writing and saving into the controller's permanent memory,
// the initialisation of single axes and the stage sensor power.
#include <cmath>

#include "foundation/config/DebugSettings.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MainStrip.h"
#include "maintenance/service/ServiceMain.h"
#include "maintenance/service/ServiceStageControls.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/FrontWindow.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/PageControl.h"
#include "screens/eds/EDSMessage.h"
#include "stage/StageLimit.h"
#include "transfer/robot/TestStage.h"

namespace servicestagectrl
{
// Command numbers passed to StageParam unchanged, so they must not be renumbered. The common
// commands take the parameter index as first argument and 0 as second; the move commands take the
// group and then the parameter index. The other two go out with axis 0 and zero arguments.
enum StageParamCommand : int32_t { ReadFromController = 1, ReadCommon = 4, WriteCommon = 5, ReadMove = 6,
    WriteMove = 7, SaveToRom = 8 };

// The position in the list is the axis number used in every StageParam and InitStageAxis call, so
// Z is 2 and R is 4. With six axes the last title is not used.
const QStringList& axisTitles()
{
    static const QStringList titles { "X", "Y", "Z", "T", "R", "AP-X", "AP-Y" };
    return titles;
}

const QStringList& commonTitles()
{
    // The position is the parameter index sent to the controller. WriteCommonParameters relies on
    // the two steps being 0 and 1, and virtualDefaults on Stroke to Uppl being 2 to 5.
    static const QStringList titles { "Step1", "Step2", "Stroke", "iposi", "Lowl", "Uppl", "sw_lim", "sw_org",
        "lim_offset", "slowp", "idir", "bdir", "b-wait" };
    return titles;
}

const QStringList& moveTitles()
{
    static const QStringList titles { "maxs", "starts", "quicks", "accel", "reduce", "lash" };
    return titles;
}

// The controller's thirteen common parameters of an axis on virtual hardware.
std::array<int32_t, TForm_Service::kCommonParams> virtualDefaults(int axis, uint8_t machineType)
{
    // Stroke, iposi, Lowl, Uppl of X, Y, Z, T, R.
    static const int32_t ranges[5][4] = { { 205000, 0, 0, 205000 }, { 205000, 205000, 0, 205000 },
        { 20000, 0, 0, 21500 }, { 60000, 0, -3000, 60000 }, { 720000, 0, 0, 720000 } };
    // The axis must be 0 to 4, as the table has five rows and no entry for the two AP axes.
    std::array<int32_t, TForm_Service::kCommonParams> p {};
    // Everything starts at 1, then Step2 becomes 8 and the four range values replace entries 2 to
    // 5. For T, axis 3, these are 60000, 0, -3000 and 60000.
    p.fill(1);
    p[1] = 8;
    for (int i = 0; i < 4; ++i)
        p[2 + i] = ranges[axis][i];
    // Type 3 gives X and Y a longer stroke and also moves the iposi of Y from the far end to 0.
    if (axis <= 1 && machineType == 3)
        p[2] = 305000, p[3] = 0, p[4] = 0, p[5] = 305000;
    // Types 1 and 2 shorten the ranges of X and Y to 55000 and 50000; the other axes keep the
    // table's values.
    if (axis <= 1 && (machineType == 1 || machineType == 2)) {
        const int32_t stroke = axis == 0 ? 55000 : 50000;
        p[2] = stroke, p[3] = 0, p[4] = 0, p[5] = stroke;
    }
    return p;
}

// The value comes back through the double passed by reference. It is rounded rather than cut, so
// 204999.9999 reads as 205000 and is not taken for a changed parameter later.
int32_t readParam(TKyrCom& com, int32_t cmd, int axis, int32_t a, int32_t b)
{
    double v = 0.0;
    com.StageParam(cmd, static_cast<uint8_t>(axis), v, a, b);
    return static_cast<int32_t>(std::llround(v));
}

// StageParam needs a double it can refer to; what it leaves there is dropped. Every 32-bit integer
// fits a double exactly.
void writeParam(TKyrCom& com, int32_t cmd, int axis, int32_t a, int32_t b, int32_t value)
{
    double v = value;
    com.StageParam(cmd, static_cast<uint8_t>(axis), v, a, b);
}

// Every cell of the axis columns holds an integer; otherwise the first cell
// that does not is named in a message and false comes back.
bool gridHoldsIntegers(TStringGrid* grid, int axes, int rows, const QString& page)
{
    // Goes down one axis column after the other; both indexes are shifted by one past the titles.
    for (int a = 0; a < axes; ++a) {
        for (int r = 0; r < rows; ++r) {
            int value = 0;
            const QString text = grid->Cells(a + 1, r + 1);
            if (TryStrToInt(text, value))
                continue;
            // The text says that nothing was written, so callers have to run this check before
            // their first write.
            ShowMessage(Format(QStringLiteral("'%s' is not a valid integer value (%s \"%s\", axis %s). "
                                              "No parameter was written."),
                { text, page, grid->Cells(0, r + 1), grid->Cells(a + 1, 0) }));
            return false;
        }
    }
    return true;
}
} // namespace servicestagectrl

// Needs the tab sheets, the page control and KyrBtnStageParam to exist already; the last is only
// moved and wired here, while the other controls named in this method are created on their sheets.
void TForm_Service::buildStageCtrlPage()
{
    using namespace servicestage;
    using servicestagectrl::axisTitles;
    GridStgComData = grid(TabStgCommon, "GridStgComData", 4, 4, 468, 340, axisTitles(),
        servicestagectrl::commonTitles());
    PageStgMvPara = place(new TPageControl(TabStgMove), "PageStgMvPara", 4, 4, 468, 236);
    const char* groupNames[] = { "GridStgParaInit", "GridStgParaPreset", "GridStgParaManual", "GridStgParaJog" };
    const char* groupCaptions[] = { "Initial", "Preset", "Manual", "Joy-Stick" };
    // The loop index is also the group number sent with the move commands: 0 Initial, 1 Preset, 2
    // Manual, 3 Joy-Stick. Reordering the two arrays would show one group's values under another's
    // caption.
    for (int g = 0; g < kMoveGroups; ++g) {
        auto* sheet = new TTabSheet(PageStgMvPara, QString::fromLatin1(groupCaptions[g]));
        sheet->setObjectName(QStringLiteral("ShtStgMv%1").arg(g));
        MoveGrids[static_cast<size_t>(g)]
            = grid(sheet, groupNames[g], 2, 2, 456, 196, axisTitles(), servicestagectrl::moveTitles());
    }
    // The two empty titles hold rows 8 and 9, so that stepA starts at row 10.
    GridTrackBall = grid(TabStgTrackBall, "GridTrackBall", 4, 4, 300, 420, { "X", "Y" },
        { "starts", "accel", "reduce", "Lowl", "Uppl", "On/OFF", "step1", "", "", "stepA", "stepB", "stepC", "Ctrl.",
            "Check", "Acc.Ctrl.", "Lash" });

    // The five parameter buttons go with the sub-page shown.
    StgCtrlDataUpdate = button(TabStgCommon, "StgCtrlDataUpdate", "Read Stage Data", 4, 352, 150);
    StgCtrlDataRead = button(TabStgCommon, "StgCtrlDataRead", "Show Stage Data", 160, 352, 150);
    BtnStgParaEdit = button(TabStgCommon, "BtnStgParaEdit", "Edit  Param. ", 4, 390, 150);
    BtnStgParaEdit->setGroupIndex(11);
    BtnStgParaEdit->setAllowAllUp(true);
    BtnStgParaUpdate = button(TabStgCommon, "BtnStgParaUpdate", "Update  Param. ", 160, 390, 150);
    // Enabled only while Edit is held down, in BtnStgChangeClick.
    BtnStgParaUpdate->setEnabled(false);
    BtnStgRomSave = button(TabStgCommon, "BtnStgRomSave", "Save  to Rom. ", 316, 390, 150);
    StgCtrlDataUpdate->OnClick = [this](QObject* s) { StgCtrlDataUpdateClick(s); };
    StgCtrlDataRead->OnClick = [this](QObject* s) { StgCtrlDataReadClick(s); };
    // One handler serves all three and tells them apart by the sender.
    for (TKyrBtn* b : { BtnStgParaEdit, BtnStgParaUpdate, BtnStgRomSave })
        b->OnClick = [this](QObject* s) { BtnStgChangeClick(s); };

    GroupStgInit = group(TabStgCtrl, "GroupStgInit", "Initialize ", 520, 556, 480, 64);
    // Addresses of the members, so that the loop can store each new button. The three arrays must
    // stay in the same order.
    TKyrBtn** inits[] = { &BtnStgInitAll, &BtnStgInitX, &BtnStgInitY, &BtnStgInitZ, &BtnStgInitT, &BtnStgInitR };
    const char* initNames[] = { "BtnStgInitAll", "BtnStgInitX", "BtnStgInitY", "BtnStgInitZ", "BtnStgInitT",
        "BtnStgInitR" };
    const char* initCaptions[] = { "All-Axis", "X-Axis", "Y-Axis", "Z-Axis", "T-Axis", "R-Axis" };
    // Steps of 78 for buttons 74 wide: the sixth starts at 398 and ends at 472, inside the group's
    // 480.
    for (int i = 0; i < 6; ++i) {
        *inits[i] = button(GroupStgInit, initNames[i], initCaptions[i], 8 + 78 * i, 22, 74);
        (*inits[i])->OnClick = [this](QObject* s) { BtnStgInitClick(s); };
    }
    KyrBtn_SensorPower = button(TabStgCtrl, "KyrBtn_SensorPower", "Stage Sensor Power", 520, 628, 156, 36);
    KyrBtn_SensorPower->setGroupIndex(12);
    KyrBtn_SensorPower->setAllowAllUp(true);
    KyrBtn_SensorPower->OnClick = [this](QObject* s) { KyrBtn_SensorPowerClick(s); };
    BtnCstMainte = button(TabStgCtrl, "BtnCstMainte", "Test Stage  and Cassette", 684, 628, 156, 36);
    BtnCstMainte->OnClick = [this](QObject* s) { BtnCstMainteClick(s); };
    KyrBtnStageParam->move(848, 628);
    KyrBtnStageParam->setCaption(QStringLiteral("Stage Parameter"));
    KyrBtnStageParam->setGroupIndex(13);
    KyrBtnStageParam->setAllowAllUp(true);
    KyrBtnStageParam->OnClick = [this](QObject* s) { KyrBtnStageParamClick(s); };

    PageStageCtrl->OnChange = [this](QObject* s) { PageStageCtrlChange(s); };
    buildOriginPage(TabStgOrigin);
    buildTiltRecoveryGroup(TabStgCtrl);
    for (TTabSheet* page : { TabStgCtrl, ShtStgRotCenter, TabSheet_StagrRepeat, TabSheet_StagrRepeat2P,
             TabSheetOrientPara })
        usePageFont(page);
    GridStgComData->setDefaultColWidth(52);
    for (TStringGrid* g : MoveGrids)
        g->setDefaultColWidth(54);
}

// Sets the column widths for the columns present at the call and leaves the parameter grids locked
// until Edit is pressed.
void TForm_Service::SetupStageControllerGrids()
{
    GridStgComData->setColWidths(0, 120);
    for (int c = 1; c < GridStgComData->ColCount(); ++c)
        GridStgComData->setColWidths(c, 52);
    // With seven axes this comes to 70 + 7 * 54 = 448 pixels, within the grid's 456.
    for (TStringGrid* g : MoveGrids) {
        g->setColWidths(0, 70);
        for (int c = 1; c < g->ColCount(); ++c)
            g->setColWidths(c, 54);
    }
    GridStgAdrs->setColWidths(0, 30);
    GridStgAdrs->setColWidths(1, 124);
    GridStgAdrs->setColWidths(4, 100);
    setStageGridsEditable(false);
}

// Sets the bounds of the reading, checking and writing loops alike, so these always cover the same
// columns. The controller link is asked each time; only stage type 4 has all seven axes.
int TForm_Service::StageParamAxes()
{
    return link().GetStageType() == 4 ? 7 : 6;
}

// Group 3, the joy-stick, stays locked even in edit mode: its values are shown but cannot be typed
// over.
void TForm_Service::setStageGridsEditable(bool editable)
{
    GridStgComData->setEditing(editable);
    for (int g = 0; g < kMoveGroups; ++g)
        MoveGrids[static_cast<size_t>(g)]->setEditing(editable && g != 3);
}

// Fills all five grids from the link, one call per cell: six axes with 13 common and 24 move
// parameters make 222 calls. Whatever was typed and not yet written is replaced. If a call throws,
// the cells not yet reached keep their old text.
void TForm_Service::StgCtrlDataReadClick(QObject*)
{
    using namespace servicestagectrl;
    try {
        TKyrCom& com = link();
        const int n = StageParamAxes();
        // One column more than axes, for the row titles. The count may change with the stage type,
        // so the column titles are set again below.
        GridStgComData->setColCount(n + 1);
        for (TStringGrid* g : MoveGrids)
            g->setColCount(n + 1);
        for (int a = 0; a < n; ++a) {
            GridStgComData->setCells(a + 1, 0, axisTitles()[a]);
            for (TStringGrid* g : MoveGrids)
                g->setCells(a + 1, 0, axisTitles()[a]);
            for (int i = 0; i < kCommonParams; ++i)
                GridStgComData->setCells(a + 1, i + 1, IntToStr(readParam(com, ReadCommon, a, i, 0)));
            for (int j = 0; j < kMoveParams; ++j)
                for (int g = 0; g < kMoveGroups; ++g)
                    MoveGrids[static_cast<size_t>(g)]->setCells(a + 1, j + 1,
                        IntToStr(readParam(com, ReadMove, a, g, j)));
        }
    } catch (const Exception& e) {
        StatusBarService->setSimpleText(e.text);
    }
}

void TForm_Service::StgCtrlDataUpdateClick(QObject*)
{
    ReadStageControlData();
}

// Issues the command only; the returned value is dropped and no cell changes. StgCtrlDataReadClick
// has to follow to show the result.
void TForm_Service::ReadStageControlData()
{
    try {
        double v = 0.0;
        link().StageParam(servicestagectrl::ReadFromController, 0, v, 0, 0);
    } catch (const Exception& e) {
        ShowMessage(e.text);
    }
}

// Compares each cell with the controller's present value and writes the differences. Returns false
// before any write if a cell holds no integer.
bool TForm_Service::WriteCommonParameters()
{
    using namespace servicestagectrl;
    const int n = StageParamAxes();
    if (!gridHoldsIntegers(GridStgComData, n, kCommonParams, QStringLiteral("Common  Param.")))
        return false;
    TKyrCom& com = link();
    for (int a = 0; a < n; ++a) {
        // The controller takes a new step setting only with everything after it.
        bool stepChanged = false;
        // Must run upwards from 0 so that a changed step is seen before the parameters that follow
        // it. A new Step2 alone writes indexes 1 to 12; a new Stroke alone writes just index 2.
        for (int i = 0; i < kCommonParams; ++i) {
            const int32_t current = readParam(com, ReadCommon, a, i, 0);
            // Cannot fail on the text, since the whole grid was checked above.
            const int32_t wanted = StrToInt(GridStgComData->Cells(a + 1, i + 1));
            if (i <= 1 && wanted != current)
                stepChanged = true;
            if (wanted != current || stepChanged)
                writeParam(com, WriteCommon, a, i, 0, wanted);
        }
    }
    return true;
}

// All four grids are checked before the first write. Unlike the common parameters, each move
// parameter is written on its own, without those after it.
bool TForm_Service::WriteMoveParameters()
{
    using namespace servicestagectrl;
    const int n = StageParamAxes();
    for (TStringGrid* g : MoveGrids)
        if (!gridHoldsIntegers(g, n, kMoveParams, QStringLiteral("Move  Param.")))
            return false;
    TKyrCom& com = link();
    for (int g = 0; g < kMoveGroups; ++g) {
        for (int a = 0; a < n; ++a) {
            for (int j = 0; j < kMoveParams; ++j) {
                const int32_t current = readParam(com, ReadMove, a, g, j);
                const int32_t wanted = StrToInt(MoveGrids[static_cast<size_t>(g)]->Cells(a + 1, j + 1));
                // Unchanged cells cost a read but no write.
                if (wanted != current)
                    writeParam(com, WriteMove, a, g, j, wanted);
            }
        }
    }
    return true;
}

// Edit unlocks the grids, Update writes them and locks them again, and the Rom buttons store the
// controller's values. An exception from any of these ends the step with a message.
void TForm_Service::BtnStgChangeClick(QObject* Sender)
{
    using namespace servicestagectrl;
    try {
        if (Sender == BtnStgParaEdit) {
            if (BtnStgParaEdit->Down()) {
                BtnStgParaUpdate->setEnabled(true);
                setStageGridsEditable(true);
            } else {
                // Leaving edit mode reads the values back, so typing that was never sent by Update
                // is discarded.
                StgCtrlDataReadClick(this);
                BtnStgParaUpdate->setEnabled(false);
                setStageGridsEditable(false);
            }
        } else if (Sender == BtnStgParaUpdate) {
            // Every grid is checked before the first write, so a bad cell
            // never leaves the controller half-written.
            const int n = StageParamAxes();
            if (!gridHoldsIntegers(GridStgComData, n, kCommonParams, QStringLiteral("Common  Param.")))
                return;
            for (TStringGrid* g : MoveGrids)
                if (!gridHoldsIntegers(g, n, kMoveParams, QStringLiteral("Move  Param.")))
                    return;
            if (!WriteCommonParameters() || !WriteMoveParameters())
                return;
            // The button must be up before the call below, which reads its state; still down, it
            // would unlock the grids again instead of locking them.
            BtnStgParaEdit->setDown(false);
            BtnStgChangeClick(BtnStgParaEdit);
            // The call above has already refreshed the grids once. Here the controller command
            // goes out first, the wait gives it time to finish, and the second refresh shows the
            // values that hold afterwards.
            StgCtrlDataUpdateClick(this);
            WaitWithMessages(kParamReadWaitMs);
            StgCtrlDataReadClick(this);
        } else if (Sender == BtnStgRomSave || Sender == BtnStgRomSave2) {
            // The grids are not looked at: an edit has to go through Update first to be part of
            // what is stored.
            double v = 0.0;
            link().StageParam(SaveToRom, 0, v, 0, 0);
        }
    } catch (const Exception& e) {
        ShowMessage(e.text);
    }
}

// Moves the one set of parameter buttons to the sub-page now shown and refills the grids. The
// origin page does without both.
void TForm_Service::PageStageCtrlChange(QObject*)
{
    TTabSheet* shown = PageStageCtrl->ActivePage();
    if (!shown || shown == TabStgOrigin)
        return;
    for (TKyrBtn* b : { StgCtrlDataUpdate, StgCtrlDataRead, BtnStgParaEdit, BtnStgParaUpdate, BtnStgRomSave }) {
        // Qt hides a widget when its parent changes, so each button has to be shown again.
        b->setParent(shown);
        b->show();
    }
    StgCtrlDataReadClick(this);
}

// The all-axis button goes straight to the main initialisation; single axes are first held back by
// the stage limit.
void TForm_Service::BtnStgInitClick(QObject* Sender)
{
    try {
        if (Sender == BtnStgInitAll) {
            StartMainStageInitialize();
            return;
        }
        // Without a StageLimit object there is nothing to ask and the axis is initialised.
        if (StageLimit && StageLimit->IsLimitEnabled(0)) {
            MessageDlgPos(QStringLiteral("Stage Limit ON ! Cannot Initial Specified Axis."),
                TMsgDlgType::mtConfirmation, mbOK, 0, 400, 400);
            return;
        }
        TKyrCom& com = link();
        if (Sender == BtnStgInitT) {
            // The tilt turns only over an initialised Z.
            if (com.IsStageAxisInitialized(2))
                com.InitStageAxis(3);
            return;
        }
        // Button and axis number pairs; 3 is absent because the tilt was handled above.
        const std::pair<TKyrBtn*, int32_t> axes[] = { { BtnStgInitX, 0 }, { BtnStgInitY, 1 }, { BtnStgInitZ, 2 },
            { BtnStgInitR, 4 } };
        for (const auto& [b, axis] : axes)
            if (Sender == b)
                com.InitStageAxis(axis);
    } catch (const Exception& e) {
        ShowMessage(e.text);
    }
}

// The two are switched against each other: button down turns the EDS mode off, button up turns it
// on. Without the EDS form nothing is switched.
void TForm_Service::KyrBtn_SensorPowerClick(QObject*)
{
    // The stage sensors and the EDS detector do not run together.
    if (Form_EDSMessage)
        Form_EDSMessage->SetEDSMode(!KyrBtn_SensorPower->Down());
}

void TForm_Service::BtnCstMainteClick(QObject*)
{
    if (FormTestStage)
        ShowInFront(FormTestStage);
}

// Gives the link a ready stage for virtual hardware: status words first, then 13 common parameters
// for each of five axes, 65 writes in all. It overwrites whatever was there without comparing, so
// it must not be called for a real controller.
void TForm_Service::SeedVirtualStageParameters()
{
    try {
        TKyrCom& com = link();
        // Every axis initialised, no limit sensor on.
        com.SetStageStatusWords(4, 0, 4, 0, 4, 0, 4, 0, 4, 0);
        const uint8_t machine = GetMachineType();
        // Matches the five rows of the range table in virtualDefaults; more axes would need more
        // rows there.
        for (int axis = 0; axis < 5; ++axis) {
            const auto p = servicestagectrl::virtualDefaults(axis, machine);
            for (int i = 0; i < kCommonParams; ++i)
                servicestagectrl::writeParam(com, servicestagectrl::WriteCommon, axis, i, 0, p[static_cast<size_t>(i)]);
        }
    } catch (const Exception& e) {
        // Axes written before the failure keep their new values.
        StatusBarService->setSimpleText(e.text);
    }
}
