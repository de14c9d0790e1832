// The main window's first showing: after every other window exists it hosts
// the scan controls, lays the windows out by machine kind and installed
// options, writes the title and puts the instrument into its initial state.

#include <QLoggingCategory>
#include "foundation/link/InstrumentLink.h"
#include "foundation/windows/SideStrip.h"
#include "maintenance/mainte/MainteApp.h"
#include "shell/main/ShowIf.h"

#include "columns/asem/ZSemAdjForm.h"
#include "foundation/config/DebugDialog.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/Option.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KYRSpeedButton.h"
#include "foundation/controls/KYRStatusLabel.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "linkage/cad/SessionCtrl.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "screens/autofocus/AutoFocusForm.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/scanmode/KYRPropertyDlg_ScanCond.h"
#include "screens/view/ImageMainForm.h"
#include "shell/main/KyrMainForm.h"
#include "shell/strips/KyrMainFormSub.h"
#include "shell/toolwin/BrightnessChart.h"
#include "stage/StageZMapDlg.h"
#include "stage/StageRZMapDlg.h"
#include "stage/StageRMapDlg.h"
#include "maintenance/service/ServiceMain.h"
#include "shell/strips/AppControls.h"

Q_LOGGING_CATEGORY(lcMainShow, "kyr.shell.show")

namespace
{
constexpr uint32_t kGreen = 0x008000;
constexpr uint32_t kTeal = 0x808000;
// Bit of the image window's scan-control status word handed to the
// scan-condition dialog's frame-accumulation layout.
constexpr int kFrameAccumBit = 0x800000;

using showlayout::enableIf;
using showlayout::showIf;

void pressDown(TSpeedButton* b)
{
    if (b)
        b->setDown(true);
}
} // namespace

QString TForm_KyrMain::TitleModel(uint8_t MachineType, int32_t IosType, const QString& ServerModel, bool* FromServer)
{
    const bool server = ServerModel.contains(QLatin1Char('9'));
    if (FromServer)
        *FromServer = server;
    if (server)
        return ServerModel;
    QString model;
    switch (MachineType & 0x7F) {
    case 1:
    case 2:
        model = QStringLiteral("KYR-B");
        break;
    case 3:
        model = QStringLiteral("KYR-D");
        break;
    case 4:
        model = QStringLiteral("KYR-CE");
        break;
    case 5:
        model = QStringLiteral("KYR-DE");
        break;
    default:
        model = QStringLiteral("KYR-C");
        break;
    }
    // The IOS2 column marks each model with a "3" as its fourth character.
    if (IosType == 1 && model.size() >= 4)
        model[3] = QLatin1Char('3');
    return model;
}

void TForm_KyrMain::ShowTitle()
{
    if (!Panel_Type)
        return;
    QString serverModel;
    int32_t ios = 0;
    if (KyrCom) {
        serverModel = KyrCom->GetModelName();
        ios = KyrCom->GetIosType();
    }
    bool fromServer = false;
    const QString model = TitleModel(GetMachineType(), ios, serverModel, &fromServer);
    if (fromServer && DebugDialog && DebugDialog->RadioGroup_TypeOfModel)
        DebugDialog->RadioGroup_TypeOfModel->setItemIndex(6);
    Panel_Type->setCaption(Format(QStringLiteral("%s  Ver .%s"), { model, TKyrCom::VersionText() }));
}

TForm_KyrMain::TVersionMarks TForm_KyrMain::VersionMarks(uint8_t HardState, uint8_t Genesis, int DebugMode)
{
    TVersionMarks marks;
    if (HardState == 1) {
        marks.Colored = true;
        marks.Color = kGreen;
        marks.Hint = QStringLiteral(" Hardware:Virtual");
    }
    if (Genesis != 0) {
        marks.Colored = true;
        marks.Color = kGreen;
        marks.Hint += QStringLiteral(" Genesis:Nothing ");
    }
    if (DebugMode > 0) {
        if (!marks.Colored || marks.Color != kGreen) {
            marks.Colored = true;
            marks.Color = kTeal;
        }
        marks.Hint += QStringLiteral(" Debug Mode");
    }
    return marks;
}

TForm_KyrMain::TMagRange TForm_KyrMain::MagIndexRange(bool TableB, uint8_t Kind)
{
    if (TableB) {
        if (Kind == beamkind::Fib)
            return { 8, 47 };
        if (Kind == beamkind::Ar)
            return { 3, 47 };
        return { 2, 47 };
    }
    if (Kind == beamkind::Fib)
        return { 3, 23 };
    return { 0, 23 };
}

void TForm_KyrMain::FormShow(QObject*)
{
    // Once, and only when every window exists: a window shown by a test on
    // its own, or again after a transfer lock, is left as it is.
    if (FirstShowDone || !StartupFinished)
        return;
    FirstShowDone = true;

    // The auto-focus windows of the column options, made once.
    if (!AutoFocusSIM && !AutoFocusSEM)
        CreateAutoFocusWindows(Option);

    // 1. The scan controls of the application windows and their boards.
    SetupScanBoards();

    // 2. Layout by machine kind. An ion-beam machine has the brightness
    // chart where the EDS button stands.
    const auto brightChartForEds = [this] {
        if (!KyrBtn_EDS || !KyrBtnBrightChart)
            return;
        KyrBtnBrightChart->move(KyrBtn_EDS->pos());
        KyrBtn_EDS->setVisible(false);
        KyrBtnBrightChart->setVisible(true);
    };
    TBeamCtrl* beams = ScreenManager ? ScreenManager->BeamCtrl.get() : nullptr;
    if (IsSecondFIB()) {
        if (KyrCom)
            KyrCom->TiltFibColumn = true;
        enableIf(SPB_Linkage, false);
        if (Sheet_DieMap)
            Sheet_DieMap->setTabVisible(false);
        showIf(GroupBoxStagePosi, false);
        enableIf(CkBox_Coordinate, false);
        showIf(SLabel_VacNow, false);
        showIf(SLabel_TopNow, false);
        showIf(SLabel_SubChamberNow, false);
        if (RdGroup_MouseAction) {
            QStringList items = RdGroup_MouseAction->Items();
            if (items.size() > 1) {
                items[1] = QStringLiteral("     ");
                RdGroup_MouseAction->setItems(items);
            }
        }
        for (QWidget* b : std::initializer_list<QWidget*> {
                 BtnOpenStageSearch, BtnOpenStgCtrl, BtnOpenStgLimitCtrl, SPB_Eucentric, SPB_PositionMemor })
            enableIf(b, false);
        for (const char* caption : { "Label_VaccumeStatus", "Label_TopPlateStatus", "LabelSubStatus" })
            showIf(findChild<QWidget*>(QLatin1String(caption)), false);
        brightChartForEds();
    } else if (IsFirstFIB()) {
        brightChartForEds();
    } else {
        showIf(KyrBtnBrightChart, false);
        if (KyrCom)
            KyrCom->TiltFibColumn = false;
    }

    // 3. Magnification ranges of the scan controls: ion, argon, electron.
    if (beams) {
        const std::pair<TScanCtrl*, uint8_t> controls[] = {
            { beams->FibScanCtrl.get(), beamkind::Fib },
            { beams->ArScanCtrl.get(), beamkind::Ar },
            { beams->EbScanCtrl.get(), beamkind::Eb },
        };
        for (const auto& [control, kind] : controls) {
            if (!control)
                continue;
            const TMagRange range = MagIndexRange(ModelTableB, kind);
            control->SetMagIndexMin(range.Min);
            control->SetMagIndexMax(range.Max);
        }
    }

    // 4. With table B the list is chosen in the field-of-view dialog: the
    // box drops down no list of its own.
    if (CbBox_Mag) {
        CbBox_Mag->setMaxVisibleItems(ModelTableB ? 0 : 28);
        CbBox_Mag->setItemIndex(ModelTableB ? 0 : 5);
    }
    ResetSideMagBox(ModelTableB);

    // 5. The hardware must hold the ion column's machine constants.
    if (Form_Service)
        Form_Service->VerifyMachineConstant();

    // 6. Screen 1's beam as its buttons stand.
    if (ScreenManager) {
        if (appsel::down(KyrBtn_FIB))
            ScreenManager->SetBeamKind(1, beamkind::Fib);
        else if (appsel::down(KyrBtn_EB))
            ScreenManager->SetBeamKind(1, beamkind::Eb);
    }

    // 7.
    showIf(GroupBoxStageLimitCtrl,
        Option && Option->IsOption(QStringLiteral("Multi Stage Limit"))
            && Option->IsOption(QStringLiteral("Dynamic Stage Limit")));

    // 8. 
    if (KyrCom)
        AccIndex = KyrCom->GetAccIndex();
    ProbeCurrent = 0.0;

    // 9.
    ShowTitle();

    // 10. A KYR-B has no top plate and, without the sub chamber, none of its lamps.
    const uint8_t machine = GetMachineType() & 0x7F;
    if (machine == 1 || machine == 2) {
        showIf(SLabel_TopNow, false);
        showIf(SLabel_SubChamberNow, false);
    }

    // 11.
    if (beams && beams->FibScanCtrl)
        beams->FibScanCtrl->InitFromColumn();

    // 12. The SEM condition last selected on the A-type column.
    if (Option && Option->IsOption(QStringLiteral("ASEM")) && FormZSemAdj && FormZSemAdj->ZSEMData)
        FormZSemAdj->ZSEMData->LoadLastButton();

    // 13. The map page is shown once.
    if (PageCtrl_MultiOp) {
        if (Sheet_DieMap)
            PageCtrl_MultiOp->setActivePage(Sheet_DieMap);
        if (Sheet_ImageCtrl)
            PageCtrl_MultiOp->setActivePage(Sheet_ImageCtrl);
    }

    // 14. The map page's wafer, die-map and defect sources onto the linkage
    // window's tables.
    ConnectDefectData();

    // 15. The start-up application, entered as a change from the service one.
    pressDown(SPB_StartupSp);
    AppIndex = 5;
    SelectApplication(0);

    // 16. "Measure" applied as a change.
    MouseAction = 7;
    SetMouseAction(0);

    // 17.
    RefreshStatusPage();

    // 18.
    if (KyrBtn_WideView && KyrCom)
        KyrBtn_WideView->setVisible(KyrCom->GetIosType() == 1);

    // 19. Screen 1 on the ion beam; the SEM's magnification index is kept
    // for the charge neutraliser.
    if (ScreenManager) {
        ScreenManager->SetBeamKind(1, beamkind::Fib);
        EShowerSemMagIndex = ScreenManager->GetEbMagIndex();
    }

    // 20. and 22. The version panel's marks.
    if (Panel_Version) {
        Panel_Version->setCaption(QStringLiteral("Stage Moving"));
        const TVersionMarks marks = VersionMarks(GetHardState(), GetGenesis(), GetDebugMode());
        if (marks.Colored)
            Panel_Version->setColor(static_cast<TColor>(marks.Color));
        Panel_Version->setToolTip(marks.Hint);
    }
    if (GetGenesis() == 0 && ViewForm) {
        if (TAxScanForm* view = ViewForm->ScanControl()) {
            if (KYRPropertyDlg_ScanCond)
                KYRPropertyDlg_ScanCond->SetFrameAccumLayout((view->StatusWord() & kFrameAccumBit) != 0);
            view->DAC16bit = GetScanBoard() == 1;
        }
    }

    // 21. The scan DACs of the board; the ion control steps one DAC step
    // per image pixel.
    if (ScreenManager) {
        ScreenManager->SetDac16Bit(GetScanBoard() == 1);
        if (FormDriftCorrect)
            FormDriftCorrect->SetDacStepX(ScreenManager->DacStepX);
        if (beams && beams->FibScanCtrl) {
            beams->FibScanCtrl->IncX = ScreenManager->DacStepX;
            beams->FibScanCtrl->IncY = ScreenManager->DacStepY;
        }
    }

    // 23. The clock.
    if (Timer_NowTime) {
        Timer_NowTime->setInterval(1000);
        Timer_NowTime->setEnabled(true);
    }

    // 24. The detector the column has selected.
    if (KyrCom)
        pressDown(KyrCom->GetDetectorSE() ? BtnDetecElec : BtnDetecIon);

    if (KyrCom) {
        // 25.
        KyrCom->SetSignalInput0(3);
        KyrCom->SetSignalInput1(3);

        // 26. The monitoring SEM starts at its field-of-view factor 0.15; a
        // failure leaves the showing to go on, as the column may be off.
        if (Option && Option->IsOption(QStringLiteral("Monitoring SEM"))) {
            try {
                KyrCom->SetMSemFieldWidth(0.15);
            } catch (const Exception& e) {
                qCWarning(lcMainShow) << "monitoring SEM field of view:" << e.Message();
            }
        }
    }

    // 27.
    UpdateMagCombo();
    BtnScanRotClick(this);

    // 28. Full frame, with the reduced area ready in the middle.
    if (ScreenManager) {
        ScreenManager->SetReducedScan(1, false);
        ScreenManager->SetScanAreaRect(1, QRect(QPoint(-125, -125), QPoint(124, 124)));
        if (auto* frame = qobject_cast<TShape*>(ScreenManager->ReduceAreaFrame1.data()))
            frame->setPenColor(static_cast<TColor>(kTeal));
    }

    // 29. The start-up screen started its ion-column panel in its own
    // showing; a second start would connect it twice.

    if (KyrCom) {
        // 30.
        KyrCom->SetOpticsMode(0);
        KyrCom->SetProcessSignal0(kWordFalse);
        KyrCom->SetProcessSignal1(kWordFalse);

        // 31. The stage stays locked while the open sub-chamber valve has
        // not reached its vacuum.
        const bool lock = KyrCom->IsSubValveOpen() && KyrCom->GetVacuumStatus(7) != 1;
        for (uint8_t axis = 0; axis <= 4; ++axis)
            KyrCom->SetStageLock(axis, lock ? kWordTrue : kWordFalse);

        // 32.
        if (KyrCom->GetEdsSignal() == 0)
            KyrCom->SetEdsSignal(kWordTrue);
        KyrCom->SetSedSlow(kWordFalse);
    }

    // 33.
    ApplyOptionLayout();

    // 34.
    StartSignalTower();

    // 35. The stage correction maps work on the instrument's stage from here on.
    InstallCorrectionMaps();

    // 36. No scan rotation at the start.
    if (KyrCom) {
        KyrCom->SetScanMode(1);
        KyrCom->SetFibScanRotation(0.0);
        KyrCom->SetSemScanRotation(0.0);
    }
    if (ScreenManager) {
        ScreenManager->SetScanRotAngle(beamkind::Fib, 0.0);
        ScreenManager->SetScanRotAngle(beamkind::Eb, 0.0);

        // 37. Screen 1's flags as its tools stand.
        TScreenManager& sm = *ScreenManager;
        sm.SetIntegration(1, false);
        sm.SetMovingAverage(1, appsel::down(SPB_MovingAVG));
        sm.SetPhotoScan(1, appsel::down(SPB_PhotoScanA));
        sm.SetReducedScanFlag(1, appsel::down(SPB_ReduceScan));
        sm.SetSpotOn(1, appsel::down(SPB_SpotSelect));
        sm.SetAfRunning(1, appsel::down(SPB_AF));
        sm.SetAcbRunning(1, appsel::down(SPB_ACB));
        sm.SetEShowerOn(1, appsel::down(SPB_EShower));
        sm.SetScanSpeed(1, 0);
        sm.SetScreenScanRotAngle(1, 0.0);
    }

    // 38.
    if (CbBox_ScanRotAngle)
        CbBox_ScanRotAngle->setText(Format(QStringLiteral("%-.2f"), { 0.0 }));

    // 39.
    if (FormBrightnessChart)
        FormBrightnessChart->SetDefaultGain(0, 2.0);

    // 40.
    if (DebugDialog)
        DebugDialog->CheckBoxDDrawClick(DebugDialog);

    // 41. The CAD navigation session's field-of-view table, when it is empty.
    if (FormSessionCtrl)
        FormSessionCtrl->InitFovTable();
    qCInfo(lcMainShow) << "first showing done:" << (Panel_Type ? Panel_Type->Caption() : QString());
}

void TForm_KyrMain::InstallCorrectionMaps()
{
    const QString dataDir = KyrSysInfo ? KyrSysInfo->GetHomePath() : QString();
    double centreX = 0.0;
    double centreY = 0.0;
    if (KyrCom) {
        try {
            centreX = KyrCom->GetRotCenterX();
            centreY = KyrCom->GetRotCenterY();
        } catch (const Exception& e) {
            qCWarning(lcMainShow) << "the rotation centre could not be read for the correction maps:" << e.Message();
        }
    }
    const TStageMoveEvent move = [this](int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t R) {
        MapMoveStage(X, Y, Z, T, R);
    };
    const TStagePositionEvent position = [this](int32_t& X, int32_t& Y, int32_t& Z, int32_t& T, int32_t& R) {
        MapGetStagePosition(X, Y, Z, T, R);
    };
    const auto install = [&](auto* map) {
        if (!map)
            return;
        map->SetDataDir(dataDir);
        map->RotCenterX = centreX;
        map->RotCenterY = centreY;
        map->OnMoveStage = move;
        map->OnGetPosition = position;
    };
    install(FormZmap);
    install(FormRmap);
    install(FormRZmap);
    if (FormRZmap)
        FormRZmap->LinkedZmap = FormZmap;
    if (MainteForm)
        MainteForm->ShowCorrectionMapSwitches();
}
