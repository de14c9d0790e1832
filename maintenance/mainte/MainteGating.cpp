// What of the maintenance window can be seen and used: the layout by the
// machine's configuration, made once at creation, and the gating by the
// logged-in user's level, the installed options and the access switches,
// applied at every login.

#include <initializer_list>

#include <QLoggingCategory>

#include "columns/sem/JSemAdjForm.h"
#include "foundation/config/AccessCtrl.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/InstalledOptions.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrGroupBox.h"
#include "foundation/controls/RZNEdit.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "maintenance/mainte/MainteApp.h"
#include "maintenance/service/ServiceMain.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Dialogs.h"
#include "platform/vacuumpanel/VacuumFormX.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "transfer/gas/FormMGSCtrl.h"
#include "transfer/gas/GasService.h"
#include "transfer/gas/MGSCtrl.h"

// Hides, moves and enables the window's controls by name, in two stages. The Arrange methods fix
// places and captions from the installed options and the machine type; ApplyLoginSettings then
// sets tabs, visibility and enabling for the current user, and it must also undo what an earlier
// login left behind. Within that method the order counts, because some controls get a general
// state first and an exception later. The start buttons form two groups, and the abort methods
// release the pressed ones by raising them and running their click handlers. The two page change
// handlers keep the image display and the SEM setting mode in step with the page in front.
Q_DECLARE_LOGGING_CATEGORY(lcMainte)

namespace maintefame
{
// The room a page of a page control gives its controls, and the placing of a
// panel the flow made on it (the window's frame source).
QSize pageRoom(const QWidget* sheet);
void placeFlowedPanel(QWidget* panel, const QRect& place);
} // namespace maintefame

namespace maintegating
{
bool option(const char* name)
{
    return TransferOption(QLatin1String(name));
}

// Access switches count only for operators and read as off without the
// main window's switch list.
bool accessOn(const char* name)
{
    return AccessSwitchOn(name);
}

enum class Rules { Engineer, Staff, Operator, Unrestricted };

// Levels 3 and 4 are engineers, 2 staff, 1 operators. Nobody logged in or a
// level the login never gives gets the operator's rules: what a damaged
// level opens must be no more than the least a real user sees.
Rules rulesOf(uint8_t level)
{
    switch (level) {
    case 3:
    case 4:
        return Rules::Engineer;
    case 2:
        return Rules::Staff;
    default:
        return Rules::Operator;
    }
}

// A missing link on the way to the present ion condition gives index 5, so the caller always has
// an index for the aperture table and the link.
uint8_t ionPresentAccIndex()
{
    if (!ScreenManager || !ScreenManager->BeamCtrl || !ScreenManager->BeamCtrl->FibScanCtrl)
        return 5;
    const TScanData* c = ScreenManager->BeamCtrl->FibScanCtrl->GetCurrentCondition();
    return c ? c->GetAccIndex() : 5;
}

const char* const kIonStartButtons[]
    = { "KyrBtn_StartApPos", "KyrBtn_StartAligner", "KyrBtn_StartOLCoarseAdjust", "KyrBtn_Start_ArProbeAdjust" };
// The names are looked up as text and must match the controls letter for letter, "KyrBtnl_"
// included. A name that finds no button is silently passed over when the group is released.
const char* const kASEMStartButtons[] = { "KyrBtn_Start_ASEMGunApAtAdjust", "KyrBtnl_ASEMStigBalanceAdjust",
    "KyrBtn_Start_ASEMProbe", "KyrBtn_Start_ASEMBP" };
} // namespace maintegating

void TMainteForm::EnableTFEControls(bool enabled)
{
    EnableControl(GrBox_TFEStart, enabled);
    EnableControl(GrBox_TFESetting, enabled);
}

// One flag for both gas pages, with no regard to how many gases there are, so ApplyGasButtons has
// to follow. That method reads the flag back from StringGrid_EtchRate, which must therefore stay
// in this list. The buttons that add and remove gases are left out, as they depend on the
// engineer's level.
void TMainteForm::EnableGasControls(bool enabled)
{
    for (const char* name : { "SPB_ResetEtch", "SPB_GunUpEtch", "SPB_GunDownEtch", "SPB_GunOpenEtch",
             "SPB_GunCloseEtch", "SPB_TempOnEtch", "SPB_TempOffEtch", "SPB_DeGasEtch", "SPB_AddMaterial",
             "SPB_RemoveMaterialEtch", "StringGrid_EtchRate", "StringGrid_EtchPara", "SPB_ResetDepo",
             "SPB_GunUpDepo", "SPB_GunDownDepo", "SPB_GunOpenDepo", "SPB_GunCloseDepo", "SPB_TempOnDepo",
             "SPB_TempOffDepo", "SPB_DeGasDepo", "SPB_AddSettingDepo", "SPB_RemoveSettingDepo",
             "StringGrid_DepoRate", "StringGrid_DepoPara" })
        EnableControl(Control(QLatin1String(name)), enabled);
}

// Below level 3 two more rows belong to the fixed part at the top: level 2 gets 3 fixed rows,
// level 3 gets 1.
void TMainteForm::SetMovingLimitFixedRows(uint8_t level)
{
    StringGridStageMovingLimit->setFixedRows(level < 3 ? 3 : 1);
}

void TMainteForm::ApplySEIDUserMode(uint8_t level)
{
    // The SEID page's set-up edits are for engineers only.
    const bool setup = level == 3 || level == 4;
    // Edits that do not exist are skipped, so the method also works with an incomplete page.
    for (TRealEdit* e : { ReSE_VC, ReSE_Rate, ReSI_VC, ReSI_Rate, ReSE_Cont, ReSE_Bright, ReSI_Cont, ReSI_Bright })
        if (e)
            e->setEnabled(setup);
    if (QWidget* page = Control(QStringLiteral("SEIDSequencePage")))
        page->setToolTip(setup ? QStringLiteral("SEID-SETUP") : QStringLiteral("SEID-UserMode"));
}

// Called at login on machines with the MGS2 option. The counters are tested one by one, so several
// worn bellows bring several messages, one after the other.
void TMainteForm::WarnBellowsCounters()
{
    TMGSCtrl* mgs = MGSCtrl;
    if (!mgs)
        return;
    const std::pair<int32_t, const char*> counters[] = { { mgs->NozzleCount, "UP/DOWN" },
        { mgs->ValveCount[0], "V1" }, { mgs->ValveCount[1], "V2" }, { mgs->ValveCount[2], "V3" },
        { mgs->ValveCount[3], "V4" } };
    for (const auto& [count, what] : counters)
        if (count > kBellowsLimit)
            MessageDlg(QStringLiteral("The exchange time of a %1 bellows in 4ch Gas Injector is drawing near.\r\n"
                                      "It is necessary to exchange.\r\nPlease contact to a service person.")
                           .arg(QLatin1String(what)),
                TMsgDlgType::mtError, mbOK);
}

// Runs at every login on a window that may still carry the state of the user before, so a control
// restricted for one level has to be released again for the others. Blocks B1 and B3 serve all
// levels alike, while B2 goes by the rules of the level.
void TMainteForm::ApplyLoginSettings()
{
    using namespace maintegating;
    using R = Rules;
    // Without KyrSysInfo the level is 0, which rulesOf turns into the operator's rules. Exactly
    // one of E, S and O is true, so !O below means engineer or staff.
    const uint8_t level = KyrSysInfo ? KyrSysInfo->UserLevel : 0;
    const R rules = rulesOf(level);
    const bool E = rules == R::Engineer;
    const bool S = rules == R::Staff;
    const bool O = rules == R::Operator;
    const uint8_t machine = GetMachineType();
    const bool monitoringSem = option("Monitoring SEM");
    const bool asem = option("ASEM");
    const bool jsem = option("JSEM");
    // True for either generation of the gas system; mgs2 below separates the newer one where the
    // controls differ.
    const bool mgs = option("MGS") || option("MGS2");
    const bool mgs2 = option("MGS2");
    // Names without a control are skipped, so the lists below may name controls that a layout
    // lacks.
    const auto show = [this](const char* name, bool on) {
        if (QWidget* w = Control(QLatin1String(name)))
            w->setVisible(on);
    };
    const auto enable = [this](const char* name, bool on) { EnableControl(Control(QLatin1String(name)), on); };
    const auto tab = [](TTabSheet* sheet, bool on) { sheet->setTabVisible(on); };

    // B1. For every level.
    const bool argonScreen = ScreenManager && ScreenManager->GetBeamKindOfForm(this) == 3;
    const bool wideView = ScreenManager && ScreenManager->BeamCtrl && ScreenManager->BeamCtrl->FibScanCtrl
        && ScreenManager->BeamCtrl->FibScanCtrl->WideViewOn;
    // The dials are left as they are while the wide view is on or while this window works with
    // beam kind 3.
    if (!wideView && !argonScreen && Form_Service)
        Form_Service->RestoreDials();
    if ((asem || jsem) && FormJSemAdj)
        FormJSemAdj->SetFocusDial(24);
    ApplySEIDUserMode(level);
    LoadUserDialTune();
    // Lifts the lock that the end of block B2 puts on this panel for non-engineers on machine 2.
    // Without this step an engineer logging in after an operator would find it still greyed and
    // disabled.
    if (auto* v6 = ControlAs<TPanel>("Panel_V6EnableCtrl")) {
        v6->setBevelInner(TPanelBevel::bvNone);
        v6->setColor(clBtnFace);
        v6->setEnabled(true);
    }
    show("GroupBox_IRLightPower", false);
    if (mgs2)
        WarnBellowsCounters();

    // B2. Pages.
    const bool ebAccess = monitoringSem && (accessOn("Electron Beam Control") || accessOn("Electron Beam Monitor"));
    // The access switches matter only where O is tested; for engineers and staff the tabs below go
    // by the options alone or are simply shown.
    const bool stageAccess = accessOn("Stage Setting Edit") || accessOn("Stage Limit Edit");
    const bool gasControl = accessOn("Gas Injector Control");
    const bool gasAccess = gasControl || accessOn("Gas Injector Monitor");
    tab(TabSecurity, !O);
    tab(TabIon, !O);
    // For an operator, one of two switches is enough to see the page, and which one it was decides
    // further down whether its boxes can be used.
    tab(TabSheet_ElectronBeam, O ? ebAccess : monitoringSem);
    tab(TabOptics, true);
    tab(TabSheet_SEMOptics, monitoringSem);
    tab(TabStage, O ? stageAccess : true);
    tab(TabGusGunDepoEtch, O ? gasAccess : true);
    // The right to monitor does not open this page to an operator, although it opens the gas gun
    // page above; here the control switch is needed, and one of the gas options as well.
    tab(TabSheet_MGS, O ? gasControl && mgs : mgs);
    tab(TabCassette, !O);
    tab(TabSheet_AutoExec, O ? accessOn("Auto Execution Parameter Edit") : true);
    tab(TabSheet_GMF, E);

    tab(TabOpticsAdjust, true);
    tab(TabBaseAdjust, O ? accessOn("FIB Base Adjust") : true);
    tab(TabInitialAdjust, !O);
    tab(TabSheet_Defocus, E);
    tab(TabOpticsEShower, !O && option("Charge Neutralizer"));
    tab(TabOpticsCPD, !O && option("CPD"));
    tab(TabSheet_OpticsList, E);
    tab(TabOpticsSEID, !O && option("SEID"));
    tab(TabSheet_ArAdjust, option("Ar Ion Gun"));
    // Hiding tabs may have brought another page to the front, so the image display is moved to the
    // page that is now active.
    if (O)
        PageOpticsChange(this);

    // Electron-beam sub-pages.
    tab(TabSheet_TFEStart, !asem && monitoringSem);
    tab(TabSheet_TFEService, !asem && E && monitoringSem);
    // The A-type gun has its own pair of pages, and the two TFE pages above are hidden when it is
    // installed, so the two kinds are never shown together.
    tab(TabSheet_ASEM_EHT, asem);
    tab(TabSheet_ASEM_EHTService, asem && E);
    // Control is asked before monitoring because an operator may have both switches, and the
    // stronger one has to win. An operator with neither reaches no call, but then ebAccess is
    // false and the page itself is hidden.
    if (!asem) {
        if (!O)
            EnableTFEControls(true);
        else if (monitoringSem && accessOn("Electron Beam Control"))
            EnableTFEControls(true);
        else if (monitoringSem && accessOn("Electron Beam Monitor"))
            EnableTFEControls(false);
    }

    // SEM optics sub-pages.
    const bool semBaseSwitch = accessOn("SEM Base Adjust") && monitoringSem;
    tab(TabSheet_SEMDaily, monitoringSem);
    tab(TabSheet_SEMBaseASEM, O ? asem && semBaseSwitch : asem);
    tab(TabSheet_SEMBase, O ? jsem && semBaseSwitch : jsem);
    tab(TabSheet_SEMInitial, !O && asem);
    // The daily page comes to the front, and the change handler is called directly so that it
    // judges the SEM setting mode by this page.
    PageControl_SEMOptics->setActivePage(TabSheet_SEMDaily);
    PageControl_SEMOpticsChange(this);

    // Stage sub-pages.
    if (O) {
        // An operator loses the status page, and the holder page follows the limit switch.
        tab(TabStgStatus, false);
        if (accessOn("Stage Setting Edit"))
            tab(TabStgInit, true);
        if (accessOn("Stage Limit Edit"))
            tab(TabSheetHolderSetting, true);
        else
            tab(TabSheetHolderSetting, false);
    } else {
        // Both pages may have been hidden by an operator's login before, so they are shown again
        // here.
        tab(TabSheetHolderSetting, true);
        tab(TabStgStatus, true);
    }

    // Controls.
    const bool mgs3 = option("MGS3");
    show("KyrBtn_MGS3CallDepo", mgs3);
    show("KyrBtn_MGS3CallEtch", mgs3);
    // This edit belongs to the gas control form and is searched for there, not among this window's
    // own controls.
    if (mgs3 && FormMGSCtrl)
        if (QWidget* clb = FormMGSCtrl->findChild<QWidget*>(QStringLiteral("SpinEditClB")))
            clb->setVisible(E);
    show("KyrBtn_SelectGIS", E);
    if (!O) {
        enable("StgUpdate1", E);
        enable("StgUpdate2", E);
        // The machine test repeats what ArrangeVacuumPage decided: on machine 1 the panel is
        // hidden at creation, and an engineer's login must not bring it back.
        show("PnlBaseCstSeq", E && machine != 1);
    }
    show("KyrGroupBoxRobotController", (E || S) && (machine == 4 || machine == 5));
    // This goes by the level alone; ApplyGasButtons, near the end of this method, narrows it by
    // the number of gases.
    for (const char* name : { "SPB_AddGasDataDepo", "SPB_RemoveDepo", "SPB_AddGasData", "SPB_RemoveEtch" })
        enable(name, E);
    for (const char* name : { "KyrBtn_ApXLeftL", "KyrBtn_ApXRightL", "KyrBtn_ApYLeftL", "KyrBtn_ApYRightL" })
        show(name, !O);
    for (const char* name :
        { "RdGroup_AMApPos", "KyrBtn_StartApPos", "KyrBtn_StartAligner", "CkBox_DailyFocusStig", "CkBox_DailyBeamPos" })
        enable(name, !O);
    auto* optSetting = ControlAs<TKyrBtn>("KyrBtn_OptAdjustSetting");
    // The button may still be down from the user before. It is raised first and its handler called
    // second, because the handler reads the button, and only then does FIBSettingMode become
    // false.
    if (O && optSetting->Down()) {
        optSetting->setDown(false);
        KyrBtn_OptAdjustSettingClick(optSetting);
    }
    optSetting->setVisible(!O || accessOn("FIB Beam Condition Setting"));
    show("KyrBtn_OpticsDefault", E);
    // The box is only brought in line with the running state of the defocus process; a missing
    // scan control counts as off.
    if (E)
        if (auto* box = ControlAs<TCheckBox>("CheckBox_UseDefocus"))
            box->setChecked(ScreenManager && ScreenManager->BeamCtrl && ScreenManager->BeamCtrl->FibScanCtrl
                && ScreenManager->BeamCtrl->FibScanCtrl->DefocusProc);
    {
        show("Label_ExtOffsetTitle", E);
        show("Label_ExtOffset", E);
        // The letters build names such as KyrBtn_MGSOpenLineA. The text behind qPrintable lives
        // only until the call ends, so show and enable must use it at once and not keep the
        // pointer.
        for (const char* line : { "A", "B", "C", "D", "E" }) {
            show(qPrintable(QStringLiteral("KyrBtn_MGSOpenLine%1").arg(QLatin1String(line))), E);
            show(qPrintable(QStringLiteral("KyrBtn_MGSCloseLine%1").arg(QLatin1String(line))), E);
            enable(qPrintable(QStringLiteral("KyrBtn_MGS%1_LineOn").arg(QLatin1String(line))), !O);
        }
        for (const char* name : { "Bevel_MGSDegas0", "Bevel_MGSDegas1", "KyrBtn_DegasTimeSave", "KyrLabel_MGSDegas0",
                 "KyrLabel_DegasTime", "SpinEdit_DegasTime", "KyrLabel_EvacTime", "SpinEdit_EvacTime",
                 "KyrLabel_MGSDegas1", "KyrLabel_NewDegasFlow1", "SpinEdit_NewDegasFlow1", "KyrLabel_NewDegasFlowRate",
                 "Edit_NewDegasFlowRate", "UpDown_NewDegasFlowRate", "KyrLabel_NewDegasEvacTime",
                 "SpinEdit_NewDegasEvacTime", "KyrLabel_NewDegasFlow2", "SpinEdit_NewDegasFlow2", "Memo_MGS" })
            show(name, E);
        show("CkBox_FlowEdit", !O);
        // With MGS2 these common valve boxes give way to the boxes of the single channels, listed
        // below.
        show("GrBox_MGSEvacValve", !O && !mgs2);
        show("GrBox_MGSValve", !O && !mgs2);
        if (!O) {
            show("KyrLabel_MGSEvacValve", !mgs2);
            show("KyrLabel_MGSGasValve", !mgs2);
        }
        const char* const fourChannel[] = { "GrBox_EvacValve_CH1", "GrBox_EvacValve_CH2", "GrBox_EvacValve_CH3",
            "GrBox_EvacValve_CH4", "GrBox_MGS2Valve_CH1", "GrBox_MGS2Valve_CH2", "GrBox_MGS2Valve_CH3",
            "GrBox_MGS2Valve_CH4", "KyrLabel_NozzleCount", "KyrBtn_NozzleCountReset", "KyrLabel_MGSV1Count",
            "KyrLabel_MGSV2Count", "KyrLabel_MGSV3Count", "KyrLabel_MGSV4Count", "KyrBtn_V1CountReset",
            "KyrBtn_V2CountReset", "KyrBtn_V3CountReset", "KyrBtn_V4CountReset" };
        // Operators never see these controls, and with MGS2 only engineers do: E and mgs2 shows
        // them, S and mgs2 hides them. For engineers and staff without MGS2 nothing is touched,
        // and the state from ArrangeMGSPage stands.
        for (const char* name : fourChannel)
            if (O || mgs2)
                show(name, E && mgs2);
        show("GrBox_MGSNozzle", !O);
        for (const char* name : { "KyrBtnBackUp", "KyrBtn_Save", "KyrBtn_SaveAs", "KyrBtn_BaseAdjustTableOpen",
                 "KyrBtn_BaseAdjustSaveAs" })
            show(name, !O);
        // The service login's password is the engineers' to change.
        show("KyrBtnServicePassword", E);
        if (!O)
            for (const char* name : { "CheckBox_SRotInProcs", "Label_SRotJogInterval", "Label_SRotJogStep",
                     "NumEdit_SRotJogInterval", "NumEdit_SRotJogStep" })
                show(name, E);
        show("GroupBox_SE_BakingValve", E && jsem);
        if (option("Ar Ion Gun"))
            for (const char* name :
                { "KyrBtn_SaveFCupAr", "Label_ArProbeAdjust", "KyrBtn_Start_ArProbeAdjust", "Label_Mess_ArProbeAdjust" })
                show(name, !O);
        enable("KyrBtn_V8Open_EBTab", E);
        enable("V8Open", E);
        // Takes back, for engineers, the hiding done for every level at the start of this method,
        // so the order of the two must stay.
        show("GroupBox_IRLightPower", E);
        show("KyrBtn_ApPosCall", true);
        // For engineers and staff the button is enabled whatever the options say; an operator
        // needs both the switch and the monitoring SEM.
        enable("KyrBtn_SEMSetting", !O || (accessOn("SEM Beam Condition Setting") && monitoringSem));
        if (!O) {
            enable("Panel_DepoGasGun", true);
            enable("Panel_DepoRate", true);
        }
        // The sunken edge and the grey colour show that the panel is locked. The start of the
        // method undoes these three settings at the next login.
        if (machine == 2 && !E)
            if (auto* v6 = ControlAs<TPanel>("Panel_V6EnableCtrl")) {
                v6->setBevelInner(TPanelBevel::bvLowered);
                v6->setColor(clSilver);
                v6->setEnabled(false);
            }
        // Must come before ApplyGasButtons, which learns from the enabled state set here whether
        // gas operations are allowed. An operator with only the monitoring switch gets false and
        // can look but not operate.
        EnableGasControls(!O || gasControl);
        // The lists' counts still hold: a full list takes no gas, an empty
        // one has none to remove or operate.
        ApplyGasButtons();
        for (const char* name :
            { "Label_OLCoarseAdjust", "KyrBtn_StartOLCoarseAdjust", "Label_MessOLCoarseAdjust", "Label_OLSettingDate" })
            show(name, E);
    }

    // B3. For every level.
    SetMovingLimitFixedRows(level);
    // Read once, so that the aperture table and the link are given the same index.
    const uint8_t acc = ionPresentAccIndex();
    SelectApTable(acc);
    if (KyrCom)
        KyrCom->SetAccIndex(acc);
}

// The window itself is passed as the sender. It is none of the buttons, so no button is spared and
// both groups are released in full.
void TMainteForm::ApplyLogout()
{
    KyrBtn_AbortClick(this);
    KyrBtn_AbortASEMClick(this);
}

namespace maintegating
{
// Raises the pressed buttons of a group and lets their own handlers stop the work. Buttons that
// are missing or already up are skipped, so calling it with nothing running does nothing.
void releaseStartButtons(TMainteForm& w, QObject* sender, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        auto* b = w.ControlAs<TKyrBtn>(name);
        // The sender is spared: when a start button calls this to end the others, its own press
        // must remain.
        if (!b || b == sender || !b->Down())
            continue;
        // Raised before the click, so that a handler which reads Down(), such as
        // KyrBtn_StartOLCoarseAdjustClick, takes its stopping branch. It also makes a further
        // abort from inside that handler pass over this button.
        b->setDown(false);
        b->Click();
    }
}
} // namespace maintegating

void TMainteForm::KyrBtn_AbortClick(QObject* Sender)
{
    using namespace maintegating;
    // An initializer list cannot be made from the array itself, so its elements are written out. A
    // name added to kIonStartButtons takes part only when it is added here too.
    releaseStartButtons(*this, Sender,
        { kIonStartButtons[0], kIonStartButtons[1], kIonStartButtons[2], kIonStartButtons[3] });
}

void TMainteForm::KyrBtn_AbortASEMClick(QObject* Sender)
{
    using namespace maintegating;
    // The four names are listed singly here as well, so this call and kASEMStartButtons have to be
    // changed together.
    releaseStartButtons(*this, Sender,
        { kASEMStartButtons[0], kASEMStartButtons[1], kASEMStartButtons[2], kASEMStartButtons[3] });
}

void TMainteForm::KyrBtn_StartOLCoarseAdjustClick(QObject*)
{
    auto* b = ControlAs<TKyrBtn>("KyrBtn_StartOLCoarseAdjust");
    if (!b || !Form_Service)
        return;
    // One handler serves both directions: pressed, it sets the coarse dial; raised by the user or
    // by KyrBtn_AbortClick, it gives the dials back.
    if (b->Down())
        Form_Service->SetOLCoarseDial();
    else
        Form_Service->RestoreDials();
}

void TMainteForm::KyrBtn_OptAdjustSettingClick(QObject*)
{
    // The mode is copied from the button and not toggled, so calling this twice does no harm, and
    // ApplyLoginSettings can call it to bring the two in line.
    if (auto* b = ControlAs<TKyrBtn>("KyrBtn_OptAdjustSetting"))
        FIBSettingMode = b->Down();
}

void TMainteForm::PageOpticsChange(QObject*)
{
    // The image display serves the page that is shown.
    if (TTabSheet* page = PageOptics->ActivePage(); page && AxGen_Mainte_org
        && (page == TabOpticsAdjust || page == TabBaseAdjust || page == TabInitialAdjust || page == TabSheet_ArAdjust)) {
        // Taken before the change of parent, because setParent moves a widget to the corner of its
        // new parent.
        const QRect r = AxGen_Mainte_org->geometry();
        AxGen_Mainte_org->setParent(page);
        AxGen_Mainte_org->setGeometry(r);
        // Qt hides a widget when its parent changes, so it has to be shown again. On a page
        // outside the four tested above, the display is not moved and stays with its last page.
        AxGen_Mainte_org->show();
    }
}

void TMainteForm::PageControl_SEMOpticsChange(QObject*)
{
    // The mode can only be ended here, never begun: leaving the daily page clears it, and coming
    // back does not restore it.
    SEMSettingMode = SEMSettingMode && PageControl_SEMOptics->ActivePage() == TabSheet_SEMDaily;
}

// ---------------------------------------------------------------- layout at creation

void TMainteForm::ArrangeMGSPage()
{
    const bool mgs2 = maintegating::option("MGS2");
    // Without either gas option the page is left as it was made.
    if (!maintegating::option("MGS") && !mgs2)
        return;
    // The panels and buttons named in this method are used without a null test, so the layout must
    // contain them whenever a gas option is installed.
    QWidget* system = Control(QStringLiteral("Panel_MGSSystem"));
    QWidget* fourChannel = Control(QStringLiteral("Panel_4CHGun_Operation"));
    system->setVisible(true);
    fourChannel->setVisible(mgs2);
    // The page's room, not its size: the page is sized only when its page
    // control is first shown.
    const QSize page = maintefame::pageRoom(TabSheet_MGS);
    // The common valve controls and the channel panel exclude each other, as they do in the login
    // gating.
    for (const char* name :
        { "GrBox_MGSEvacValve", "GrBox_MGSValve", "KyrLabel_MGSEvacValve", "KyrLabel_MGSGasValve", "KyrBtn_MGSEvac" })
        Control(QLatin1String(name))->setVisible(!mgs2);
    Control(QStringLiteral("KyrLabel_NozzleCount"))->setVisible(mgs2);
    Control(QStringLiteral("KyrBtn_NozzleCountReset"))->setVisible(mgs2);
    if (mgs2) {
        // The channel panel takes a strip of 400 at the right edge and the system panel the rest.
        // On a page 1000 wide they span 600 to 1000 and 0 to 600.
        fourChannel->setGeometry(page.width() - 400, 0, 400, page.height());
        maintefame::placeFlowedPanel(system, QRect(0, 0, page.width() - 400, page.height()));
    } else {
        maintefame::placeFlowedPanel(system, QRect(QPoint(0, 0), page));
    }
}

void TMainteForm::ArrangeSEMPages()
{
    using maintegating::option;
    const auto show = [this](const char* name, bool on) {
        if (QWidget* w = Control(QLatin1String(name)))
            w->setVisible(on);
    };
    // Only the height on the page changes; the control keeps its column.
    const auto top = [this](const char* name, int y) {
        if (QWidget* w = Control(QLatin1String(name)))
            w->move(w->x(), y);
    };
    // A step row is a label, a button and a message. The button sits 8 higher than the two texts:
    // a row at 120 has its button at 112.
    const auto row = [&](const char* label, const char* button, const char* mess, int y) {
        top(label, y);
        top(button, y - 8);
        top(mess, y);
    };
    const auto showRow = [&](const char* label, const char* button, const char* mess, bool on) {
        show(label, on);
        show(button, on);
        show(mess, on);
    };
    // A2.
    const bool beamSize = option("Monitoring SEM") && option("SEM Differential Pumping");
    show("KyrBtn_SEMBeamSizeEdit", beamSize);
    show("StringGrid_SEMBeamSize", beamSize);
    // A3. The first kind installed of A-type, monitoring SEM 2, J-type and
    // monitoring SEM arranges the pages.
    enum class Kind { None, ASEM, MSEM2, JSEM, MSEM };
    // The order of the tests is the rule: with both JSEM and Monitoring SEM installed, the kind is
    // JSEM. Exactly one of the four flags below is then true.
    const Kind kind = option("ASEM")   ? Kind::ASEM
        : option("Monitoring SEM 2") ? Kind::MSEM2
        : option("JSEM")             ? Kind::JSEM
        : option("Monitoring SEM")   ? Kind::MSEM
                                     : Kind::None;
    // Without an SEM the rest of the layout stays as made; the beam size controls above have been
    // set already.
    if (kind == Kind::None)
        return;
    const bool A = kind == Kind::ASEM;
    const bool M2 = kind == Kind::MSEM2;
    const bool J = kind == Kind::JSEM;
    const bool M = kind == Kind::MSEM;
    if (A) {
        PageControl_SEMAdjustItem->setVisible(false);
    } else {
        // Both placings end at the same lower edge: 0 + 523 and 79 + 444 are both 523. The J-type
        // only gains the space at the top.
        PageControl_SEMAdjustItem->setGeometry(
            PageControl_SEMAdjustItem->x(), J ? 0 : 79, PageControl_SEMAdjustItem->width(), J ? 523 : 444);
        PageControl_SEMAdjustItemASEM->setVisible(false);
    }
    // The A-type buttons stand in for the normal ones: they take over the column of the hidden
    // button and keep their own height.
    if (A) {
        for (const auto& [normal, aType] : { std::pair { "KyrBtn_Start_SEMProbe", "KyrBtn_Start_ASEMProbe" },
                 std::pair { "KyrBtn_Start_SEMBeamPosition", "KyrBtn_Start_ASEMBP" } }) {
            QWidget* n = Control(QLatin1String(normal));
            QWidget* a = Control(QLatin1String(aType));
            n->setVisible(false);
            a->setVisible(true);
            a->move(n->x(), a->y());
        }
    } else {
        show("KyrBtn_Start_ASEMProbe", false);
        show("KyrBtn_Start_ASEMBP", false);
    }
    show("Panel_DialTuneSEM", true);
    // Plain monitoring SEM keeps the button as the layout made it; of the other three, only
    // monitoring SEM 2 loses it.
    if (!M)
        show("KyrBtn_SEMSetting", A || J);
    show("Panel_JeolSEMOptics", J);
    show("Panel_ASEMOptics", A);
    if (A)
        TabSheet_SEMBase->setTabVisible(false);
    TabSheet_SEMBaseASEM->setTabVisible(A);
    TabSheet_SEMInitial->setTabVisible(M2 || M);
    TabSheet_UserVIntOffset->setTabVisible(J);
    // The step rows of the daily page.
    if (A)
        showRow("Label_SEMFOVAdjust", "KyrBtn_Start_SEMFOVAdjust", "Label_Mess_SEMFOVAdjust", false);
    else if (M2)
        row("Label_SEMFOVAdjust", "KyrBtn_Start_SEMFOVAdjust", "Label_Mess_SEMFOVAdjust", 120);
    else if (J)
        showRow("Label_SEMFOVAdjust", "KyrBtn_Start_SEMFOVAdjust", "Label_Mess_SEMFOVAdjust", false);
    if (M2)
        showRow("Label_SEMProbeAdjust", "KyrBtn_Start_SEMProbeAdjust", "Label_Mess_SEMProbeAdjust", false);
    if (M2)
        row("Label_SEMScanRotationAdjust", "KyrBtn_Start_SEMScanRotAdjust", "Label_Mess_SEMScanRotAdjust", 160);
    // The J-type has no field of view row, so its scan rotation row moves up to 120, where
    // monitoring SEM 2 has that other row.
    if (J)
        row("Label_SEMScanRotationAdjust", "KyrBtn_Start_SEMScanRotAdjust", "Label_Mess_SEMScanRotAdjust", 120);
    // Together with the scan rotation row at 120, these four fill the J-type's page in steps of
    // 40, from 40 to 200.
    const std::pair<std::array<const char*, 3>, int> jRows[] = {
        { { "Label_SEMCLAdjust", "KyrBtn_Start_SEMCLAdjust", "Label_Mess_SEMCLAdjust" }, 40 },
        { { "Label_SEMOLAdjust", "KyrBtn_Start_SEMOLAdjust", "Label_Mess_SEMOLAdjust" }, 80 },
        { { "Label_SEMMagAdjust", "KyrBtn_Start_SEMMagAdjust", "Label_Mess_SEMMagAdjust" }, 160 },
        { { "Label_SEMAFCAdjust", "KyrBtn_Start_SEMAFCAdjust", "Label_Mess_SEMAFCAdjust" }, 200 },
    };
    for (const auto& [names, y] : jRows) {
        // For the other kinds the rows are hidden and not moved, so only the J-type needs the
        // heights.
        showRow(names[0], names[1], names[2], J);
        if (J)
            row(names[0], names[1], names[2], y);
    }
    // Has to follow the loop above, which has just hidden the label, the button and the message of
    // this row; only the message comes back.
    if (M2 || M) {
        // The magnification step only reports.
        show("Label_Mess_SEMMagAdjust", true);
    }
    showRow("Label_ASEMGunApAtAdjust", "KyrBtn_Start_ASEMGunApAtAdjust", "Label_Mess_ASEMGunApAtAdjust", A);
    showRow("Label_ASEMStigBalanceAdjust", "KyrBtnl_ASEMStigBalanceAdjust", "Label_Mess_ASEMStigBalanceAdjust", A);
    // The two A-type rows use the heights 40 and 80, which is possible because the J-type rows at
    // those heights are hidden on such a machine.
    if (A) {
        row("Label_ASEMGunApAtAdjust", "KyrBtn_Start_ASEMGunApAtAdjust", "Label_Mess_ASEMGunApAtAdjust", 40);
        row("Label_ASEMStigBalanceAdjust", "KyrBtnl_ASEMStigBalanceAdjust", "Label_Mess_ASEMStigBalanceAdjust", 80);
    }
    if (A || M2 || J)
        show("Panel_SEMFile", false);
    if (A || J)
        show("KyrBtn_SIMSEM_OffsetClear", false);
    // A-type and monitoring SEM 2 lose the reset controls and the J-type shows them; plain
    // monitoring SEM is left alone.
    if (!M) {
        show("KyrBtn_SEMReset", J);
        show("RadioGroup_SEMReset", J);
    }
    if (A) {
        show("KyrBtn_SEMOLClear", false);
        if (auto* c = ControlAs<TComboBox>("CbBox_ASEMAlignIncValue"))
            c->setItemIndex(3);
    }
    if (J) {
        // The numbers are positions counted from 0, so 5 selects the sixth entry and 3 the fourth.
        // A box that is not there is skipped.
        for (const auto& [name, index] : { std::pair { "CbBox_JSEMAlignIncValue", 5 },
                 std::pair { "ComboBox_MagAdjust", 3 }, std::pair { "ComboBox_AFCDEFAdjust", 3 } })
            if (auto* c = ControlAs<TComboBox>(name))
                c->setItemIndex(index);
    }
}

void TMainteForm::ArrangeIonPage(uint32_t ionCtrlStatus)
{
    QWidget* ftp = Control(QStringLiteral("PnlIonFTPBase"));
    QWidget* ctrl = Control(QStringLiteral("PnlIonActBase"));
    // Only this one bit of the status word is tested; other bits do not change the layout.
    const bool noFtp = (ionCtrlStatus & kIonCtrlNoFtp) != 0;
    ftp->setVisible(!noFtp);
    // The remaining panel takes the whole page. At creation the page may have no size yet, and
    // then 995 by 920 is used instead of an empty rectangle that would make the panel vanish.
    if (noFtp)
        ctrl->setGeometry(TabIon->rect().isEmpty() ? QRect(0, 0, 995, 920) : TabIon->rect());
}

void TMainteForm::ArrangeVacuumPage()
{
    const uint8_t machine = GetMachineType();
    const auto show = [this](std::initializer_list<const char*> names, bool on) {
        for (const char* name : names)
            if (QWidget* w = Control(QLatin1String(name)))
                w->setVisible(on);
    };
    const bool m1 = machine == 1;
    const bool m2 = machine == 2;
    const bool m345 = machine >= 3 && machine <= 5;
    // Machine 1 has neither a sub chamber nor a cassette on this page, machine 2 has the sub
    // chamber only, and the others have both. The labels and buttons below follow the same two
    // conditions.
    ActXVac->UseSubChamber = !m1;
    ActXVac->UseCassette = !m1 && !m2;
    show({ "LblCassette", "LblCassette2", "LblArm", "LblArm2" }, !m1 && !m2);
    show({ "LblSub2", "SubEvac", "SubVent", "LblV52", "V5Close", "V5Open", "GrpStage", "GrpSample" }, !m1);
    // Only the caption changes: on machine 2 the controls still carry V5 in their names although
    // the label reads V6.
    if (!m1)
        SetCaption(Control(QStringLiteral("LblV52")), m2 ? QStringLiteral("V6") : QStringLiteral("V5"));
    show({ "LblArm3", "ArmUnload", "ArmLoad", "LblArmErr1", "ArmErrReset" }, !m1 && !m2);
    if (m2)
        show({ "GrpStage1", "GrpStage4" }, false);
    // Machines 3 to 5 exchange three groups for the elevator controls. A machine number outside 1
    // to 5 matches none of these flags and keeps the elevator part as made.
    if (m345) {
        show({ "GrpStage2", "GrpStage5", "GrpPos2" }, false);
        show({ "LblElevator", "KyrBtn_ElevatorUpper", "KyrBtn_ElevatorLower", "LblElevatorPos", "LblElevatorStatus" },
            true);
    }
    if (m1)
        show({ "PnlBaseCstSeq" }, false);
    // A6. The SEM gun valve row.
    const bool monitoring = maintegating::option("Monitoring SEM");
    // The row exists only with a monitoring SEM. On an A-type its label reads V3, while code keeps
    // using the V8 names.
    show({ "LblV82", "V8Close", "V8Open" }, monitoring);
    if (monitoring)
        SetCaption(Control(QStringLiteral("LblV82")),
            maintegating::option("ASEM") ? QStringLiteral("V3") : QStringLiteral("V8"));
}

void TMainteForm::ArrangeForSecondFIB()
{
    TabSheet_Depo->setTabVisible(false);
    // The deposition page has just been hidden, so the etching page is brought to the front
    // explicitly and not left to the page control's choice.
    PageControl_GasGunDepoEtch->setActivePage(TabSheet_Etch);
    ActXVac->setVisible(false);
    ActXVac->resize(0, 0);
    // The vacuum, stage and loading controls are hidden one by one by name; a name the layout
    // lacks is passed over.
    for (const char* name : { "GrpStage", "LblCassette", "LblCassette2", "LblArm", "LblArm2", "PnlBaseVacErr",
             "LblMain2", "MainEvac", "MainVent", "LblSub2", "SubEvac", "SubVent", "LblV52", "Panel_V6EnableCtrl",
             "V5Close", "V5Open", "LblArm3", "ArmUnload", "ArmLoad", "GrpVacCtrl2", "GrpVacCtrl3",
             "GroupBox_IRLightPower" })
        if (QWidget* w = Control(QLatin1String(name)))
            w->setVisible(false);
    // These three are disabled and not hidden, so they keep their place on the page but cannot be
    // used.
    for (const char* name : { "Label_Degas", "KyrBtn_StartDegas", "KyrBtn_GoFCup" })
        if (QWidget* w = Control(QLatin1String(name)))
            w->setEnabled(false);
}
