// The A-type SEM adjustment window: creation and the column's bring-up,
// showing, the 500 ms refresh, the file bar and the "Else" page.
#include "columns/asem/ZSemAdjForm.h"

#include <cmath>

#include <QDir>
#include <QFileInfo>

#include "columns/ColumnFile.h"
#include "columns/asem/ASEMCalibForm.h"
#include "columns/asem/ZSemAlignAdjustDlg.h"
#include "columns/asem/ZSemMonitorForm.h"
#include "columns/can/ACanLink.h"
#include "columns/can/ComLogForm.h"
#include "columns/can/ZSEMCanIF.h"
#include "columns/fib/AdjustControls.h"
#include "columns/sem/JSemAdjForm.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/can/CanDriver.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/FrontWindow.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/Grids.h"
#include "screens/manager/ScreenManager.h"
#include "screens/manager/ViewTables.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/windows/StartupScreen.h"

TFormZSemAdj* FormZSemAdj = nullptr;
// True once the monitor timer has seen a bake-out running. The timer raises the button again just
// when this is set, so a button pressed before the column reports the bake-out is not released at
// the next tick.
bool BakeIndicated = false;
// When set, FormCreate takes the CAN driver from here instead of the configured one, so it has to
// be assigned before the window is created.
std::function<std::unique_ptr<CanDriver>()> TFormZSemAdj::CanDriverSource;

namespace zsemadjform
{
constexpr int kMonitorMs = 500;
constexpr int kVersionWaitMs = 100;
constexpr int kFileWaitMs = 100;
// Above this emission read-back (0.1 uA) with the extractor on, the gun counts as emitting.
constexpr int32_t kEmittingAbove = 100;
// The panel's focus dial goes to the objective lens at creation.
constexpr int kObjectiveLensCode = 24;

QString adjFmt(const char* format, double v)
{
    return Format(QLatin1String(format), { v });
}

// The start-up window's status line, where the retries show.
void showStartupStatus(const QString& text)
{
    ShowStartupStatus(text);
}

// The link the configuration names: the simulated column on virtual
// hardware, SocketCAN otherwise.
std::unique_ptr<CanDriver> configuredCanDriver()
{
    // KyrSysInfo may be missing; the driver is then asked for without an interface name.
    const QString iface = KyrSysInfo ? ConfiguredCanInterface(KyrSysInfo->GetHomePath()) : QString();
    return MakeCanDriver(CanBackendFor(true, GetHardState()), iface);
}
} // namespace zsemadjform

TFormZSemAdj::TFormZSemAdj(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormZSemAdj"));
    setWindowTitle(QStringLiteral("SEM Adjust"));
    // The link, the record and the helper windows are made later, in FormCreate. Handlers
    // therefore check ZSEMData and the links for null.
    buildControls();
}

TFormZSemAdj::~TFormZSemAdj()
{
    // The alignment dialog works on this window's record: it goes first.
    if (ownsAlignDlg_ && ZSEMAlignDlg)
        ZSEMAlignDlg->Free();
    // The owns flags are set where FormCreate made the window itself. A window that already
    // existed belongs to its creator and is left alone.
    if (ownsCalibration_ && FormASEMCalibration)
        FormASEMCalibration->Free();
    if (ownsMonitor_ && Form_ZSemMonitor) {
        Form_ZSemMonitor->Free();
        Form_ZSemMonitor = nullptr;
    }
    // The global pointer is cleared just if it still refers to this window's monitor, and before
    // the monitor is destroyed, so it is not left dangling. The TFE data below is handled the same
    // way.
    if (FormZTFEMonitor == TFEMonitor.get())
        FormZTFEMonitor = nullptr;
    TFEMonitor.reset();
    if (ASEMTFEData == TFEData.get())
        ASEMTFEData = nullptr;
    // The record goes before the link is closed, and the windows that use the record are gone by
    // now.
    ZSEMData.reset();
    if (ownsLink_)
        CloseACanLink();
}

QString TFormZSemAdj::semFolder() const
{
    return ColumnFolder(QStringLiteral("SEM"));
}

// ---------------------------------------------------------------- creation

void TFormZSemAdj::FormCreate(QObject*)
{
    namespace z = zsemadjform;
    // 1. The column's link; the later steps and the other windows find it
    //    as CANCom.
    (void)OpenACanLink(KyrCom, CanDriverSource ? CanDriverSource() : z::configuredCanDriver());
    // Set whatever the open call returned, so the destructor closes the link in either case.
    ownsLink_ = true;
    Sleep(z::kVersionWaitMs);

    // 2.
    for (TLabel* l : { Label_EOFirmVersion, Label_EOHardVersion, Label_EHTFirmVersion, Label_EHTHardVersion,
             Label_VACFirmVersion })
        l->setCaption(QString());
    // The list and the edit lie on top of each other, so just one of them may be visible.
    CbBox_Mag->setVisible(false);
    Edit_Mag->setVisible(true);
    Edit_Mag->move(6, 20);
    KyrBtn_Mag->setGeometry(68, 22, KyrBtn_Mag->width(), 26);

    // 3.
    ZSEMData = std::make_unique<TZSEMData>();
    if (KyrCom)
        adjustcontrols::Guarded([] { KyrCom->SetSemType(TKyrCom::kSemTypeA); });
    TFEData = std::make_unique<TASEMTFEData>();
    // The object exists with its defaults before the file is tried, so the steps below can read
    // TFEData whether the load succeeded, failed or was skipped.
    if (KyrSysInfo) {
        try {
            TFEData->Load(KyrSysInfo->GetHomePath());
        } catch (const EColumnFileError& e) {
            // The defaults stay in use; the operator is told which file and key.
            MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
        }
    }
    ASEMTFEData = TFEData.get();

    // 4.
    NumEdit_TFETargetFil->setDoubleValue(TFEData->TargetFilA);
    NumEdit_TFETargetExt->setDoubleValue(TFEData->TargetExtV);
    NumEdit_TFETargetSup->setDoubleValue(TFEData->TargetSupV);
    NumEdit_FilMax->setDoubleValue(TFEData->LimitFilA);
    NumEdit_ExtMax->setDoubleValue(TFEData->LimitExtV);
    {
        maintewindow::ShowTFETargets(TFEData->TargetFilA, TFEData->TargetExtV);
    }

    // 5.
    if (CANCom) {
        // The limits are handed to the link before step 8, where StartCANLink calls
        // SendFilamentMax.
        CANCom->FilamentMax = TFEData->LimitFilA;
        CANCom->ExtractorLimit = TFEData->LimitExtV;
        CANCom->BlankX = TZSEMData::ColumnWord(ZSEMData->GunAlignBlkX);
        CANCom->BlankY = TZSEMData::ColumnWord(ZSEMData->GunAlignBlkY);
    }

    // 6.
    PageControl_SEMMain->setActivePage(TabSheet_Column);
    // The edits' start values go into the record before step 8, which may load a factor file. In
    // the other order they would overwrite what that file had set.
    adjustcontrols::Guarded([this] { ZSEMData->SetMagCoef(NumEdit_MagCoef->DoubleValue()); });
    ZSEMData->ShiftK = NumEdit_ShiftCoefX->DoubleValue();
    ZSEMData->ShiftKY = NumEdit_ShiftCoefY->DoubleValue();

    // 7.
    MagList.clear();
    // The list has to be filled before showMagIndex, which takes the edit's text from it.
    MakeMagList(MagList, kMagListMode);
    CbBox_Mag->setItems(MagList);
    showMagIndex();

    // 8.
    StartCANLink();

    // 9. The communication log came with the link.
    if (!Form_ZSemMonitor) {
        CreateForm(Form_ZSemMonitor);
        ownsMonitor_ = true;
    }
    TFEMonitor = std::make_unique<TFormZTFEMonitor>();
    TFEMonitor->DoCreate();
    // The global pointer is set before the next line, which starts the monitor through it.
    FormZTFEMonitor = TFEMonitor.get();
    FormZTFEMonitor->StartMonitor(10000);
    // An instance that is already there is used as it is. Where one is made here, the flag tells
    // the destructor to free it.
    if (!ZSEMAlignDlg) {
        CreateForm(ZSEMAlignDlg);
        ownsAlignDlg_ = true;
    }
    if (!FormASEMCalibration) {
        CreateForm(FormASEMCalibration);
        ownsCalibration_ = true;
    }

    // 10. The J-type window's routine gives the focus dial to the objective
    // lens; made after this window at start-up, it is not there yet, and
    // this window's own routine gives the dial the same lens.
    if (FormJSemAdj)
        FormJSemAdj->SetFocusDial(z::kObjectiveLensCode);
    else
        SetupFocusDial(z::kObjectiveLensCode);
    // Matches the start item of the "StigApAlign" choice, so the panel and the page agree from the
    // beginning.
    SetupStigmaDials();

    // 12.
    RefreshApDataGrid();
    RefreshStigBalanceGrid();

    // 13.
    ZSEMData->CLMode = TZSEMData::kNormalMode;

    // 14.
    SetSEDFactorsAtStart();
}

void TFormZSemAdj::StartCANLink()
{
    namespace z = zsemadjform;
    // Cleared ahead of the null check, so the flag stays false when there is no link to test. It
    // turns true just when a test was sent and no echo came.
    LinkTestFailed = false;
    if (!CANCom)
        return;
    TCANCom& can = *CANCom;
    can.SendLinkTest();
    bool echoed = false;
    // Waits at most kLinkTestPolls times kLinkTestPollMs and ends at the first echo. The wait
    // blocks the thread. On virtual hardware the test counts as passed without waiting.
    for (int poll = 0; poll < kLinkTestPolls && !echoed; ++poll) {
        if (GetHardState() == kHardVirtual) {
            echoed = true;
            break;
        }
        Sleep(kLinkTestPollMs);
        echoed = can.CheckLinkTest();
    }
    if (!echoed) {
        // The return skips the whole start sequence below, including the loading of the factor
        // file.
        LinkTestFailed = true;
        Beep();
        MessageDlg(QStringLiteral("SEM Communication Error"), TMsgDlgType::mtError, mbOK);
        return;
    }
    can.SendFilamentMax();
    can.SendEOInit();
    // The two versions of a node answer on one identifier: each is taken
    // after its wait, before the next request's answer replaces it.
    can.RequestEHTHardVersion();
    // The version text is dropped here. Timer_MonitorTimer calls the same getters later and fills
    // the labels that are still empty.
    Sleep(z::kVersionWaitMs);
    (void)can.GetEHTHardVersion();
    can.RequestEHTFirmVersion();
    Sleep(z::kVersionWaitMs);
    (void)can.GetEHTFirmVersion();
    can.RequestVACVersion();
    Sleep(z::kVersionWaitMs);
    (void)can.GetVACFirmVersion();
    can.RequestEOVersion2();
    Sleep(z::kVersionWaitMs);
    (void)can.GetEOHardVersion();
    can.RequestEOVersion1();
    Sleep(z::kVersionWaitMs);
    (void)can.GetEOFirmVersion();
    can.RequestEOUpdateAll();
    can.RequestAllUpdate();
    // Grid voltage, scintillator and cap voltage are switched off before the power state is turned
    // on.
    can.SetGridVoltageOn(false);
    can.SetScintillatorOn(false);
    can.SetCapVoltageOn(false);
    can.SetPowerState(true);
    can.SendInitFlag(1);
    // Reads the factor file between the init flag and the init word and blocks for the file wait,
    // so the blocks that follow go out after the factors are in the record.
    LoadFactorsAtStart();
    can.SendInitWord(0);
    can.SendInitBlockA();
    can.SendInitBlockB();
    can.SendVacInit();
    can.RequestEOUpdateInit();
    can.SetWD(kStartWD);
}

void TFormZSemAdj::LoadFactorsAtStart()
{
    // This is the file that SaveFactors writes, so the factors saved there are the ones the next
    // start picks up.
    const QString path = QDir(ColumnsHomePath()).filePath(QLatin1String(kFactorStartFile));
    // A column never calibrated has no factor file yet: its defaults stand.
    if (ZSEMData && QFileInfo::exists(ResolvePath(path))) {
        try {
            ZSEMData->LoadFactorFile(path);
        } catch (const EColumnFileError& e) {
            MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
        }
    }
    // The wait is spent even when there was no file to load.
    Sleep(zsemadjform::kFileWaitMs);
}

void TFormZSemAdj::ReadSEDFactorFile()
{
    // The order is that of SedFactors and sedEdits, K1 to K4 and then A1 to A4.
    // KyrBtn_SaveSEDFactorClick writes the same keys, so a change here needs the same change
    // there.
    static const char* const keys[8] = { "SEM_SEDK_K1", "SEM_SEDK_K2", "SEM_SEDK_K3", "SEM_SEDK_K4", "SEM_SEDK_A1",
        "SEM_SEDK_A2", "SEM_SEDK_A3", "SEM_SEDK_A4" };
    const QString path = QDir(semFolder()).filePath(QLatin1String(kSEDFactorFile));
    // Without a file these defaults are what gets stored: gains of 1, offsets of 0 and a ratio of
    // 50. With a file, each is passed along as the fallback for its key.
    std::array<double, 8> values { 1.0, 1.0, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0 };
    double ratio = 50.0;
    if (QFileInfo::exists(ResolvePath(path))) {
        try {
            const ColumnFileReader f(path, QLatin1String(kSEDSection));
            for (int i = 0; i < 8; ++i)
                values[i] = f.Number(QLatin1String(keys[i]), values[i]);
            ratio = f.Number(QStringLiteral("SEM_SEDK_RATIO"), ratio);
        } catch (const EColumnFileError& e) {
            // Nothing of a refused file is used.
            MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
            return;
        }
    }
    // Stored after every key was read. A refused file returns above, and the members then keep
    // what they held before, not a mixture of file and defaults.
    SedFactors = values;
    SedRatio = ratio;
}

void TFormZSemAdj::SendSEDFactors()
{
    if (!KyrCom)
        return;
    // A refused write raises to the caller, which counts the attempt failed.
    TKyrCom& k = *KyrCom;
    // Indices 0 to 3 are the K factors and 4 to 7 the A factors.
    const std::array<double, 8>& f = SedFactors;
    k.SetSedK1(f[0]);
    k.SetSedK2(f[1]);
    k.SetSedK3(f[2]);
    k.SetSedK4(f[3]);
    k.SetSedA1(f[4]);
    k.SetSedA2(f[5]);
    k.SetSedA3(f[6]);
    k.SetSedA4(f[7]);
}

void TFormZSemAdj::SetSEDFactorsAtStart()
{
    namespace z = zsemadjform;
    ReadSEDFactorFile();
    // The edits are filled before the link is checked, so they show the factors even when there is
    // no KyrCom to send them to.
    const std::array<TNumEdit*, 8> edits = sedEdits();
    for (int i = 0; i < 8; ++i)
        edits[i]->setDoubleValue(SedFactors[i]);
    if (!KyrCom)
        return;
    // The link reads a stored K below 0.001 as 1.0: that is what a K that
    // was set must read back as.
    const auto expected = [](double k) { return k < kSEDTolerance ? 1.0 : k; };
    // Each attempt writes all eight factors again, waits, sets the ratio and compares the
    // read-back. The first one that matches ends the method without a message; a mismatch and an
    // exception both lead to the next attempt.
    for (int attempt = 0; attempt < kSEDAttempts; ++attempt) {
        bool set = false;
        try {
            SendSEDFactors();
            Sleep(kSEDSettleMs);
            if (ScreenManager)
                ScreenManager->SetUpperLowerRatio(SedRatio);
            ProcessMessages();
            // K1 to K3 decide whether an attempt took. A stored factor of 0 has to read back as
            // 1.0, while 0.8 has to read back as 0.8 within the tolerance.
            set = std::fabs(KyrCom->GetSedK1() - expected(SedFactors[0])) < kSEDTolerance
                && std::fabs(KyrCom->GetSedK2() - expected(SedFactors[1])) < kSEDTolerance
                && std::fabs(KyrCom->GetSedK3() - expected(SedFactors[2])) < kSEDTolerance;
        } catch (const std::exception&) {
            // A refused write is an attempt that did not take: the retries
            // and the final message say so.
            set = false;
        }
        if (set)
            return;
        // Counted from 0, so the first failed attempt is reported as retry 0.
        z::showStartupStatus(QStringLiteral("Retry SED Parameter Set ") + QString::number(attempt));
    }
    MessageDlg(QStringLiteral("Can Not Set SED Parameter. Please Restart KYR Application."), TMsgDlgType::mtError, mbOK);
}

// The one place that fixes the order of the factor edits. Callers pair it by index with SedFactors
// and with the values read from the link, so reordering it would put factors into the wrong edits.
std::array<TNumEdit*, 8> TFormZSemAdj::sedEdits() const
{
    return { NumEdit_SEDK_K1, NumEdit_SEDK_K2, NumEdit_SEDK_K3, NumEdit_SEDK_K4, NumEdit_SEDK_A1, NumEdit_SEDK_A2,
        NumEdit_SEDK_A3, NumEdit_SEDK_A4 };
}

// ---------------------------------------------------------------- showing

void TFormZSemAdj::FormShow(QObject*)
{
    PageControl_SEMAdjustChange(this);
    PageControl_SEMMainChange(this);
    // Everything is refreshed once before the timer is enabled, so the window does not show old
    // values until the first tick.
    RefreshMonitor();
    RefreshEHTButtons();
    RefreshEHTEdits();
    RefreshSupplyStates();
    RefreshDetectorLabels();
    RefreshSEDScrollBars();
    Timer_Monitor->setEnabled(true);
    if (CANCom) {
        // A set voltage above the floor becomes the target, so opening the window keeps the
        // present voltage. At or below the floor the default is used. The target is just stored
        // here, and no voltage is sent.
        if (CANCom->EHTSet <= kShowEHTFloorVolts)
            CANCom->TargetEHT = kShowEHTDefaultVolts;
        else
            CANCom->TargetEHT = CANCom->EHTSet;
    }
    const int32_t volts = CANCom ? CANCom->TargetEHT : kShowEHTDefaultVolts;
    if (ZSEMData)
        ZSEMData->Acc = volts / 1000.0;
    NumEdit_EHTVolt->setDoubleValue(volts);
    EHTEditBusy = false;
}

void TFormZSemAdj::FormClose(QObject*, TCloseAction&)
{
    // While the window is closed nothing is polled, so the monitor labels and the Baking button
    // stand still until FormShow starts the timer again.
    Timer_Monitor->setEnabled(false);
}

// ---------------------------------------------------------------- refresh

void TFormZSemAdj::Timer_MonitorTimer()
{
    if (!CANCom)
        return;
    TCANCom& can = *CANCom;
    const struct {
        TLabel* label;
        QString (TCANCom::*get)();
    } versions[] = {
        { Label_EOFirmVersion, &TCANCom::GetEOFirmVersion },
        { Label_EOHardVersion, &TCANCom::GetEOHardVersion },
        { Label_EHTFirmVersion, &TCANCom::GetEHTFirmVersion },
        { Label_EHTHardVersion, &TCANCom::GetEHTHardVersion },
        { Label_VACFirmVersion, &TCANCom::GetVACFirmVersion },
    };
    // Just an empty label is filled. A version once shown stays until a version button asks for it
    // again.
    for (const auto& v : versions)
        if (v.label->Caption().isEmpty())
            v.label->setCaption((can.*v.get)());
    if (PageControl_SEMMain->currentWidget() == TabSheet_Coeffcient)
        RefreshMagValues();
    RefreshMonitor();

    // The Baking button follows a bake-out the column runs.
    switch (can.BakeState) {
    case 0:
    case 3:
        // Both conditions are needed: a button that is down without the flag was pressed before a
        // bake-out was reported, and it stays down.
        if (KyrBtn_BakeOn->Down() && BakeIndicated) {
            KyrBtn_BakeOn->StopBlink();
            KyrBtn_BakeOn->setDown(false);
            BakeIndicated = false;
        }
        break;
    case 1:
    case 2:
    case 5:
    case 8:
    case 10:
        // Blinking starts just when the button has to be set down here. The flag below is set in
        // any case, so the button is released once the state returns to 0 or 3.
        if (!KyrBtn_BakeOn->Down()) {
            KyrBtn_BakeOn->setDown(true);
            KyrBtn_BakeOn->StartBlink();
        }
        BakeIndicated = true;
        break;
    // In any other state the button and the flag keep what the last tick left.
    default:
        break;
    }
}

void TFormZSemAdj::RefreshMonitor()
{
    namespace z = zsemadjform;
    if (!CANCom || !ZSEMData)
        return;
    TCANCom& can = *CANCom;
    TZSEMData& d = *ZSEMData;
    // The read-back counts in tenths of a microampere and must be above the limit: 100, or 10.0
    // uA, leaves the button up, and 101 sets it down if the extractor is on.
    KyrBtn_TFEStart->setDown(can.ExtIMonit > z::kEmittingAbove && can.ExtractorOn);
    // The choice is written just when it differs, so a tick does not set an unchanged item again.
    if (RadioGroup_CLMode->ItemIndex() != d.GetCLMode())
        RadioGroup_CLMode->setItemIndex(d.GetCLMode());
    // Apertures are numbered from 1 and items from 0, so aperture 3 is item 2.
    if (RadioGroup_ApNo->ItemIndex() != d.GetApertureNo() - 1)
        RadioGroup_ApNo->setItemIndex(d.GetApertureNo() - 1);

    // The link reports volts, so 5000 is shown as 5.000 kV. The working distance below is divided
    // by a million to give millimetres: 5000000 becomes 5.0mm.
    Label_MonAccVValue->setCaption(z::adjFmt("%6.3fkV", can.EHTMonit / 1000.0));
    Label_MonExtVValue->setCaption(z::adjFmt("%6.3fkV", can.ExtVMonit / 1000.0));
    Label_MonEmiAValue->setCaption(z::adjFmt("%6.1fuA", can.ExtIMonit / 10.0));
    Label_MonValueFil->setCaption(Format(QStringLiteral("%5dmA"), { can.FilMonit }));
    Label_MonVIntValue->setCaption(z::adjFmt("%6.3fkV", can.LinerMonit / 1000.0));
    Label_WDValue->setCaption(z::adjFmt("%3.1fmm", d.GetWD() / 1000000.0));

    const auto six = [](int32_t v) { return Format(QStringLiteral("%6d"), { v }); };
    Label_GunAlignXValue->setCaption(six(can.GetGunAlignX()));
    Label_GunAlignYValue->setCaption(six(can.GetGunAlignY()));
    Label_ApAlignXValue->setCaption(six(can.GetApAlignX()));
    Label_ApAlignYValue->setCaption(six(can.GetApAlignY()));
    Label_StigmaXValue->setCaption(six(can.GetStigmaX()));
    Label_StigmaYValue->setCaption(six(can.GetStigmaY()));
    Label_FocusCValue->setCaption(six(can.GetOL()));
    Label_FocusFValue->setCaption(six(can.GetOLFine()));
    // On the Coefficient page the timer runs RefreshMagValues first, which writes the same label,
    // so the text set here is the one that remains.
    Label_GetWDVal->setCaption(z::adjFmt("%6.2f", can.GetWD() / 1000000.0));
    Label_ShiftXValue->setCaption(z::adjFmt("%6.2f", d.GetBeamShiftX()));
    Label_ShiftYValue->setCaption(z::adjFmt("%6.2f", d.GetBeamShiftY()));
    Label_ScanRotationValue->setCaption(z::adjFmt("%5.1f", d.GetScanRotation()));

    // Just the visible page is refreshed, which keeps the traffic of a tick small. The
    // magnification values of the Coefficient page are handled by the timer itself.
    QWidget* upper = PageControl_SEMMain->currentWidget();
    if (upper == TabSheet_Column) {
        RefreshColumnControls();
        RefreshColumnExtras();
    } else if (upper == TabSheet_EHT) {
        RefreshEHTButtons();
        RefreshEHTEdits();
        RefreshSupplyStates();
    } else if (upper == TabSheet_Detector) {
        RefreshDetectorPage();
    } else if (upper == TabSheet_StigBalance) {
        RefreshStigBalancePage();
    }
    PageControl_SEMAdjustChange(this);
}

void TFormZSemAdj::PageControl_SEMMainChange(QObject*)
{
    // Takes the focus away from any edit, so the refreshes that skip a focused edit can fill it.
    PnlHVBase->setFocus();
    QWidget* upper = PageControl_SEMMain->currentWidget();
    if (upper == TabSheet_Coeffcient) {
        RefreshCalibEdits();
        RefreshCalibScrollBars();
        if (ZSEMData) {
            // Filled when the page is opened and not at each tick, so a coefficient being typed is
            // not replaced by the stored one.
            NumEdit_MagCoef->setDoubleValue(ZSEMData->MagCoef);
            NumEdit_ShiftCoefX->setDoubleValue(ZSEMData->ShiftK);
            NumEdit_ShiftCoefY->setDoubleValue(ZSEMData->ShiftKY);
        }
    } else if (upper == TabSheet_EHT) {
        RefreshEHTEdits();
        RefreshSupplyStates();
    } else if (upper == TabSheet_Detector) {
        RefreshDetectorLabels();
        RefreshSEDScrollBars();
    }
    // Done for every page. The button is down just when the high voltage is on and its set value
    // is above 100 V.
    if (CANCom)
        KyrBtn_EHTOn->setDown(CANCom->EHTOn && CANCom->EHTSet > 100);
}

void TFormZSemAdj::PageControl_SEMAdjustChange(QObject*)
{
    // Serves as the page-change handler and also as the refresh of the lower pages, since
    // RefreshMonitor calls it at each tick. What is added here therefore runs periodically.
    if (!CANCom)
        return;
    if (PageControl_SEMAdjust->currentWidget() == TabSheet_VAC) {
        KyrBtn_V3Open->setDown(CANCom->V3Open);
        Label_BakeDetail->setCaption(TCANCom::BakeStatusText(CANCom->BakeState));
    } else if (PageControl_SEMAdjust->currentWidget() == TabSheet_EmissionDynamicFocus) {
        RefreshEmissionFocusPage();
    }
}

// ---------------------------------------------------------------- files

void TFormZSemAdj::showOpticsFileName()
{
    // Reads ZSEMData without a check, so callers must have made sure that it exists.
    KyrLabel_OpticsFileName->setCaption(ZSEMData->FileName);
    Shape_OpticsFileName->setToolTip(ZSEMData->FileName);
}

void TFormZSemAdj::showFactorFileName()
{
    KyrLabel_FactorFileName->setCaption(ZSEMData->FactorFileName);
    Shape_FactorFileName->setToolTip(ZSEMData->FactorFileName);
}

void TFormZSemAdj::KyrBtn_LoadClick(QObject*)
{
    if (!ZSEMData)
        return;
    adjustcontrols::PrepareOpticsDialog(OpenDialog_SEMLoad, QStringLiteral("SEM"), semFolder());
    // The dialog is shared with the factor files, so a name left from the last use is cleared
    // first.
    OpenDialog_SEMLoad.FileName.clear();
    if (OpenDialog_SEMLoad.Execute(this)) {
        try {
            // Throws on a refused file, which skips the lines below: the file name and the two
            // choices then stay as they were.
            ZSEMData->LoadOpticsFile(OpenDialog_SEMLoad.FileName);
            showOpticsFileName();
            RadioGroup_CLMode->setItemIndex(ZSEMData->GetCLMode());
            RadioGroup_ApNo->setItemIndex(ZSEMData->GetApertureNo() - 1);
        } catch (const EColumnFileError& e) {
            MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
        }
    }
    // Events are handled and time is given twice before the lower page is read again. This also
    // runs after a cancelled dialog.
    ProcessMessages();
    Sleep(zsemadjform::kFileWaitMs);
    ProcessMessages();
    Sleep(zsemadjform::kFileWaitMs);
    PageControl_SEMAdjustChange(this);
}

void TFormZSemAdj::KyrBtn_SaveClick(QObject* Sender)
{
    if (!ZSEMData)
        return;
    const QString last = QDir(semFolder()).filePath(QStringLiteral("Last.sem"));
    // Last.sem is not a file to save to by hand: if it is the current one, or if none has a name
    // yet, the operator is asked for a name instead.
    if (ZSEMData->FileName.isEmpty() || adjustcontrols::IsLastFile(ZSEMData->FileName, last)) {
        KyrBtn_SaveAsClick(Sender);
        return;
    }
    adjustcontrols::Guarded([this] { ZSEMData->SaveOpticsFile(ZSEMData->FileName); });
}

void TFormZSemAdj::KyrBtn_SaveAsClick(QObject*)
{
    if (!ZSEMData)
        return;
    adjustcontrols::PrepareOpticsDialog(SaveDialog_SEMSave, QStringLiteral("SEM"), semFolder());
    SaveDialog_SEMSave.FileName = QStringLiteral("SEM") + FormatDateTime(QStringLiteral("yymmdd"), Now());
    if (!SaveDialog_SEMSave.Execute(this))
        return;
    ZSEMData->FileName = SaveDialog_SEMSave.FileName;
    adjustcontrols::Guarded([this] { ZSEMData->SaveOpticsFile(ZSEMData->FileName); });
    showOpticsFileName();
}

namespace zsemadjform
{
// The load and save dialogs are also used for the optics files, so title, extension and filter
// must be set before each use. The folder is created first so that the dialog has a place to open
// in.
void prepareFactorDialog(TFileDialogBase& dialog, const QString& folder)
{
    QDir().mkpath(ResolvePath(folder));
    dialog.Title = QStringLiteral("SEM OPtics Factor Files");
    dialog.DefaultExt = QStringLiteral("sof");
    dialog.Filter = QStringLiteral("SEM OPtics Factor Files |*.sof");
    dialog.InitialDir = ResolvePath(folder);
}
} // namespace zsemadjform

void TFormZSemAdj::KyrBtn_LoadFactorClick(QObject*)
{
    if (!ZSEMData)
        return;
    zsemadjform::prepareFactorDialog(OpenDialog_SEMLoad, semFolder());
    OpenDialog_SEMLoad.FileName.clear();
    if (OpenDialog_SEMLoad.Execute(this)) {
        try {
            ZSEMData->LoadFactorFile(OpenDialog_SEMLoad.FileName);
            showFactorFileName();
        } catch (const EColumnFileError& e) {
            MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
        }
    }
    // Runs after a cancel or a refused file as well. The controls are then filled from the record
    // as it stands.
    RefreshCalibEdits();
    RefreshCalibScrollBars();
    PageControl_SEMAdjustChange(this);
}

void TFormZSemAdj::KyrBtn_SaveFactorClick(QObject*)
{
    SaveFactors();
}

void TFormZSemAdj::SaveFactors()
{
    if (!ZSEMData)
        return;
    // Writes to the fixed start file, whatever factor file was loaded or saved last, because this
    // is the file read at the next start.
    const QString path = QDir(ColumnsHomePath()).filePath(QLatin1String(kFactorStartFile));
    adjustcontrols::Guarded([this, &path] { ZSEMData->SaveFactorFile(path); });
}

void TFormZSemAdj::KyrBtn_SaveAsFactorClick(QObject*)
{
    if (!ZSEMData)
        return;
    zsemadjform::prepareFactorDialog(SaveDialog_SEMSave, semFolder());
    SaveDialog_SEMSave.FileName = QStringLiteral("SOF") + FormatDateTime(QStringLiteral("yymmdd"), Now());
    if (!SaveDialog_SEMSave.Execute(this))
        return;
    // Saving under a chosen name does not touch the start file, so these factors are not picked up
    // at the next start unless SaveFactors is used too.
    ZSEMData->FactorFileName = SaveDialog_SEMSave.FileName;
    adjustcontrols::Guarded([this] { ZSEMData->SaveFactorFile(ZSEMData->FactorFileName); });
    showFactorFileName();
}

void TFormZSemAdj::KyrBtn_SaveSEDFactorClick(QObject*)
{
    if (!KyrCom)
        return;
    static const char* const keys[8] = { "SEM_SEDK_K1", "SEM_SEDK_K2", "SEM_SEDK_K3", "SEM_SEDK_K4", "SEM_SEDK_A1",
        "SEM_SEDK_A2", "SEM_SEDK_A3", "SEM_SEDK_A4" };
    adjustcontrols::Guarded([&] {
        TKyrCom& k = *KyrCom;
        // The values saved are those read from the link, not the texts in the edits, so a number
        // typed but not sent is not written. All are read before the file is opened, and a failing
        // read leaves it untouched.
        const double values[8] = { k.GetSedK1(), k.GetSedK2(), k.GetSedK3(), k.GetSedK4(), k.GetSedA1(),
            k.GetSedA2(), k.GetSedA3(), k.GetSedA4() };
        QDir().mkpath(ResolvePath(semFolder()));
        IniFile ini(QDir(semFolder()).filePath(QLatin1String(kSEDFactorFile)));
        const QString section = QLatin1String(kSEDSection);
        // Each later write depends on ok, so the first failure stops the rest and leads to a
        // single message.
        bool ok = ini.WriteString(section, QStringLiteral("Author"), ColumnFileAuthor());
        ok = ok
            && ini.WriteString(section, QStringLiteral("CreateTime"),
                FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn"), Now()));
        for (int i = 0; i < 8 && ok; ++i)
            ok = ini.WriteString(section, QLatin1String(keys[i]), FloatToStr(values[i]));
        if (!ok)
            MessageDlg(QStringLiteral("Cannot write %1.").arg(QLatin1String(kSEDFactorFile)), TMsgDlgType::mtError,
                mbOK);
    });
}

// ---------------------------------------------------------------- "Else"

void TFormZSemAdj::KyrBtn_ComLogClick(QObject*)
{
    if (Form_ComLog)
        ShowInFront(Form_ComLog);
}

void TFormZSemAdj::KyrBtn_HardwareMonitorClick(QObject*)
{
    if (Form_ZSemMonitor)
        ShowInFront(Form_ZSemMonitor);
}

void TFormZSemAdj::KyrBtn_VersionClick(QObject* Sender)
{
    if (!CANCom)
        return;
    TCANCom& can = *CANCom;
    constexpr int kAskMs = 200;
    // Each answer is taken after its wait, before the next one replaces it.
    if (Sender == KyrBtn_EOVersion) {
        // Version request 2 is answered with the hardware version and request 1 with the firmware
        // version, so each request must stay paired with its getter.
        can.RequestEOVersion2();
        Sleep(kAskMs);
        Label_EOHardVersion->setCaption(can.GetEOHardVersion());
        can.RequestEOVersion1();
        Sleep(kAskMs);
        Label_EOFirmVersion->setCaption(can.GetEOFirmVersion());
    } else if (Sender == KyrBtn_EHTVersion) {
        can.RequestEHTHardVersion();
        Sleep(kAskMs);
        Label_EHTHardVersion->setCaption(can.GetEHTHardVersion());
        can.RequestEHTFirmVersion();
        Sleep(kAskMs);
        Label_EHTFirmVersion->setCaption(can.GetEHTFirmVersion());
    } else if (Sender == KyrBtn_VACVersion) {
        can.RequestVACVersion();
    }
}

void TFormZSemAdj::KyrBtn_AllUpdateClick(QObject*)
{
    if (!CANCom)
        return;
    // The same two requests that StartCANLink sends at the start, here on demand.
    CANCom->RequestEOUpdateAll();
    CANCom->RequestAllUpdate();
}

void TFormZSemAdj::KyrBtn_TFEMonitorClick(QObject*)
{
    if (FormZTFEMonitor)
        ShowInFront(FormZTFEMonitor);
}

void TFormZSemAdj::KyrBtn_ShowApAlignFormClick(QObject*)
{
    if (ZSEMAlignDlg)
        ShowInFront(ZSEMAlignDlg);
}

void TFormZSemAdj::KyrBtn_ShowCalibrationClick(QObject*)
{
    ShowCalibration();
}

void TFormZSemAdj::ShowCalibration()
{
    // Does nothing if the calibration window has not been made, so it may be called before
    // FormCreate has finished.
    if (FormASEMCalibration)
        ShowInFront(FormASEMCalibration);
}
