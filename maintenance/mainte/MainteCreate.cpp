// The maintenance window's creation: the steps that build its state, lists
// and layout in their order, and the gas-list and field-emission displays
// the creation fills.

#include <cmath>

#include <QDir>
#include <QListWidget>
#include <QLoggingCategory>

#include "columns/tfe/TFEData.h"
#include "columns/tfe/TFEMonitorForm.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/HomeFolder.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrGroupBox.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/link/KyrCom.h"
#include "maintenance/mainte/MainteApp.h"
#include "maintenance/utility/ImageOverlays.h"
#include "maintenance/utility/OpticsIniFile.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/IniFile.h"
#include "platform/base/Clock.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "platform/vacuumpanel/VacuumFormX.h"
#include "platform/vcl/TextFit.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/FactoryForm.h"
#include "screens/ImageInfo.h"
#include "screens/KYRDispInfo.h"
#include "screens/KYRDragLine.h"
#include "foundation/controls/LocaleFont.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/windows/StartupScreen.h"
#include "foundation/windows/AppNumbers.h"
#include "stage/StageLimit.h"
#include "transfer/gas/FormMGSCtrl.h"
#include "transfer/gas/GasGunCtrl.h"
#include "transfer/gas/GasService.h"
#include "transfer/gas/KYRGasDataDlg.h"

Q_DECLARE_LOGGING_CATEGORY(lcMainte)

namespace maintecreate
{
TScanCtrl* fibConditions()
{
    return ScreenManager && ScreenManager->BeamCtrl ? ScreenManager->BeamCtrl->FibScanCtrl.get() : nullptr;
}

void fillGasGrid(TStringGrid* grid, TGasGunCtrl* list)
{
    if (!grid || !list)
        return;
    const QDateTime now = Now();
    for (int i = 0; i < list->Count(); ++i) {
        TGasGunData* g = list->GetGas(i);
        const int row = i + 1;
        if (row >= grid->RowCount())
            grid->setRowCount(row + 1);
        QString port = QStringLiteral("Manual");
        if (g->GunPort >= 3 && g->GunPort <= 5)
            port = QStringLiteral("M.G.S.");
        if (g->MGSValveNo >= 1 && g->MGSValveNo <= 4)
            port = QStringLiteral("MGS V%1").arg(g->MGSValveNo);
        const qint64 secs = g->StartTime.isValid() ? g->StartTime.secsTo(now) : 0;
        const QStringList cells = { QString::number(row), g->GasName, QString(), port,
            TKYRGasDataDlg::LineName(g->MGSLine),
            g->StartTime.isValid() ? g->StartTime.toString(QStringLiteral("yyyy/MM/dd hh:mm")) : QString(),
            QString::asprintf("%4lld:%02lld:%02lld", secs / 3600, (secs / 60) % 60, secs % 60),
            Format(QStringLiteral("%7.1f"), { g->LifeTime }), Format(QStringLiteral("%6.3f"), { g->DeltaX }),
            Format(QStringLiteral("%6.3f"), { g->DeltaY }) };
        for (int c = 0; c < cells.size(); ++c)
            grid->setCells(c, row, cells[c]);
        grid->setCells(13, row, g->GunEnable ? QStringLiteral("Enable") : QStringLiteral("Disable"));
    }
    for (int row = list->Count() + 1; row < std::min(grid->RowCount(), 8); ++row)
        for (int c = 0; c < grid->ColCount(); ++c)
            grid->setCells(c, row, QString());
}
} // namespace maintecreate

void TMainteForm::FormCreate(QObject*)
{
    using namespace maintecreate;
    const auto option = [](const char* name) { return TransferOption(QLatin1String(name)); };
    const uint8_t machine = GetMachineType();
    // 1. Placed at the top left and locked there.
    appsel::PlaceAndLock(this, QRect(0, 0, 1024, 1024), LockPosition, LockSize);
    // 2. The pressure panel of the KYR-DE.
    if (QWidget* rq5 = Control(QStringLiteral("PanelRQ5"))) {
        rq5->setVisible(machine == 5);
        if (machine == 5)
            Control(QStringLiteral("KyrGroupBoxColumnEB"))->setVisible(option("ASEM"));
    }
    // 3.-5. The overlays of the optics pages' image.
    createImageOverlays();
    // 6. The locale font.
    for (QWidget* w : { Control(QStringLiteral("DBGridLoginLog")), Control(QStringLiteral("DBGridUser")),
             static_cast<QWidget*>(KyrLabel_FileName), static_cast<QWidget*>(DispInfo) }) {
        if (!w)
            continue;
        QFont f = w->font();
        SetLocaleFont(f);
        w->setFont(f);
    }
    // 7.
    MinusTiltActive = false;
    AdjustApNoA = 7;
    AdjustApNoB = 6;
    SavedAlign2ShiftX = SavedAlign2ShiftY = 0.0;
    // 8.
    FillAccessGrid();
    // 9. User ids come from the system's generator, seeded by the system.
    // 10. The vacuum panel starts as the start-up window's does.
    if (ActXVac)
        ActXVac->StartControl();
    // 11. The stage Z settings go to the link; the stage's initial data are shown.
    LoadStageSettings();
    ShowStageInitData();
    // 12.
    SetupIonGrids();
    SetupStageGrids();
    // 13.
    IonAnalysisLoaded = false;
    FtpFileList.clear();
    HolderPicture = std::make_unique<QImage>();
    // 14. The gas lists (the deposition list with its default materials)
    // and, with "MGS" or "MGS2", the multi-gas state.
    startGasService();
    // 15.
    SetupGasGrids();
    ShowEtchGasList();
    ShowEtchRates();
    ShowDepoGasList();
    ShowDepoRates();
    ApplyGasCountLimits();
    // 16.
    SetupGasListGrids();
    // 17. The multi-gas page, or the multi-gas window for "MGS3" alone.
    if (MGSCtrl) {
        ArrangeMGSPage();
        SetupMGSPage();
    } else if (option("MGS3") && !FormMGSCtrl) {
        CreateForm(FormMGSCtrl);
    }
    // 18.
    StagePresetModified = false;
    SetupStagePresetGrid();
    // 19. The ion-gun logs' folder, made when missing.
    const QString ionData = JoinPath(KyrHomeFolder(), QStringLiteral("IonData"));
    if (!QDir(ionData).exists() && !QDir().mkpath(ionData))
        qCWarning(lcMainte) << "the ion-gun log folder cannot be made:" << ionData;
    for (const char* name : { "DirListPc", "DirListPc2" })
        if (auto* list = ControlAs<QListWidget>(name)) {
            list->clear();
            list->addItems(QDir(ionData).entryList(QDir::Dirs | QDir::NoDotAndDotDot));
            list->setProperty("folder", ionData);
        }
    SetupIonBeamPage();
    // 20.
    FilaChartPoint = -1;
    FilaChartDragging = false;
    // 21.
    OpenUserTables();
    PageMainte->setActivePage(TabSecurity);
    // 22. The SEID page, or else the CPD page, with their ramps.
    SetupDetectorRamps();
    // 23.
    CreateApInitData();
    // 24. The daily-adjust page's steps.
    PageOptics->setActivePage(TabOpticsAdjust);
    const std::pair<TTabSheet*, const char*> stepCaptions[] = {
        { TabSheet_FocusStigManual, "Focus/Stigma(Manual)" }, { TabSheet_FocusStigAuto, "Focus/Stigma(Auto)" },
        { TabSheet_ApPosManual, "Aperture Positon(Manual)" }, { TabSheet_ApPosAuto, "Aperture Positon(Auto)" },
        { TabSheet_BeamPosManual, "Beam Positon(Manual)" }, { TabSheet_BeamPosAuto, "Beam Positon(Auto)" },
        { TabSheet_ProbeManual, "Probe Current(Manual)" }, { TabSheet_ProbeAuto, "Probe Current(Auto)" }
    };
    for (const auto& [sheet, caption] : stepCaptions)
        PageControl_AdjustItem->setTabText(sheet->PageIndex(), QLatin1String(caption));
    // 25. No wizard step is active: every step tab hidden.
    for (TPageControl* pages : { PageControl_AdjustItem, PageControl_InitAdjust, PageControl_SEMAdjustItem,
             PageControl_SEMAdjustItemASEM, PageControl_ArAdjustItem })
        for (int i = 0; i < pages->PageCount(); ++i)
            pages->Pages(i)->setTabVisible(false);
    PageControl_SEMOptics->setActivePage(nullptr);
    // 26.-27.
    AdjustCondIndex = 0;
    ImageMarkStep = false;
    FIBSettingMode = SEMSettingMode = false;
    FillApertureLists();
    FillAccLists();
    // The adjustment settings once the lists they choose from are filled.
    LoadAdjustSettings();
    LoadExtractorHistory();
    LoadDailyAdjustDates();
    // 28.
    for (const char* name : { "SpinEdit_IonPosApNo", "SpinEdit_CLSetApNo" })
        if (auto* spin = ControlAs<TSpinEdit>(name))
            spin->setMaximum(12);
    // 29.
    if (auto* box = ControlAs<TCheckBox>("CheckBox_UseDefocus"))
        box->setChecked(fibConditions() && fibConditions()->DefocusProc);
    // 30.
    Control(QStringLiteral("Panel_DialTuneSEM"))->setVisible(false);
    FillDialTuneLists();
    // 31.
    FillSEMLists();
    LoadSEMAdjustSettings();
    // 32. The SEM pages by kind, and the ion page by its controller.
    ArrangeSEMPages();
    // The ion-gun controller's kind, from the status word of the start-up
    // window's ion-column control.
    TActiveIonCtrlX* ion = StartupIonColumn();
    ArrangeIonPage(ion ? static_cast<uint32_t>(ion->IntProperty(TActiveIonCtrlX::kStatusWordProperty)) : 0u);
    // 33.
    EGunParams.fill(1000.0);
    // 34.
    SetupTFEGrids();
    // 35. The field-emission source.
    if (option("Monitoring SEM")) {
        if (option("ASEM")) {
            KyrBtn_ASEMGunStart->setCaption(QStringLiteral("Emission Start"));
            SetCaption(Control(QStringLiteral("KyrLabel_V8_EBTab")), QStringLiteral("V3"));
            Control(QStringLiteral("KyrBtn_V8Close_EBTab"))->setEnabled(false);
        } else {
            CreateTFEData();
            KyrBtn_TFEStart->setCaption(QStringLiteral("Emission Start"));
            SetCaption(Control(QStringLiteral("KyrLabel_V8_EBTab")), QStringLiteral("V8"));
            ShowTFEValues();
            ShowTFEInfo();
            if (!CheckTFEState())
                MessageDlg(QStringLiteral("TFE Error. Retry TFE Start."), TMsgDlgType::mtError, mbOK);
        }
    }
    // 36.
    TFEAccRunning = false;
    // 37.
    ArrangeVacuumPage();
    // 38. The base height of the automatic execution; the GMF parameters
    // when the matching uses them.
    LoadBaseHeight();
    if (GetPatternMatch() == 1)
        LoadGMFParams();
    CreateAutoExecControls();
    ShowAutoProcParameters();
    // 39. The stage limits fill the moving-limit grid; the spot mode goes off.
    if (StageLimit) {
        StageLimit->InitFile();
        connect(StageLimit->Table, &TStageLimitTable::changed, this, &TMainteForm::ShowStageLimits,
            Qt::UniqueConnection);
        ShowStageLimits();
    }
    if (KyrCom)
        KyrCom->SetSpotMode(false);
    // 40.
    if (IsSecondFIB())
        ArrangeForSecondFIB();
    // Every caption whole at this window's face: a smaller size where the
    // places leave too little room, grid columns widened into their grid,
    // the page tabs side by side without scrolling.
    FitTextsToControls(this);
}

void TMainteForm::createImageOverlays()
{
    DispInfo = MakeOpticsDispInfo(AxGen_Mainte_org);
    DragLine = MakeOpticsDragLine(AxGen_Mainte_org);
    ImageInfo = new TImageInfo(this);
    DragLine->ImageInfo = ImageInfo;
}

void TMainteForm::ShowEtchGasList()
{
    maintecreate::fillGasGrid(ControlAs<TStringGrid>("StringGrid_EtchGasList"), EtchGasGun);
}

void TMainteForm::ShowDepoGasList()
{
    maintecreate::fillGasGrid(ControlAs<TStringGrid>("StringGrid_DepoGasList"), DepoGasGun);
}

void TMainteForm::ApplyGasCountLimits()
{
    constexpr int kMaxGases = 6;
    struct Page {
        TGasGunCtrl* list;
        const char* add;
        std::initializer_list<const char*> operations;
    };
    const Page pages[] = {
        { EtchGasGun, "SPB_AddGasData",
            { "SPB_RemoveEtch", "SPB_ResetEtch", "SPB_GunUpEtch", "SPB_GunDownEtch", "SPB_GunOpenEtch",
                "SPB_GunCloseEtch", "SPB_TempOnEtch", "SPB_TempOffEtch", "SPB_DeGasEtch" } },
        { DepoGasGun, "SPB_AddGasDataDepo",
            { "SPB_RemoveDepo", "SPB_ResetDepo", "SPB_GunUpDepo", "SPB_GunDownDepo", "SPB_GunOpenDepo",
                "SPB_TempOnDepo", "SPB_TempOffDepo", "SPB_GunCloseDepo", "SPB_DeGasDepo" } },
    };
    for (const Page& p : pages) {
        const int count = p.list ? p.list->Count() : 0;
        if (count >= kMaxGases)
            Control(QLatin1String(p.add))->setEnabled(false);
        if (count == 0)
            for (const char* name : p.operations)
                Control(QLatin1String(name))->setEnabled(false);
    }
    if (FactoryForm && DepoGasGun && DepoGasGun->Count() > 0)
        FactoryForm->CurrentGas = DepoGasGun->GetCurrentGas();
}

bool TMainteForm::CheckTFEState()
{
    if (!TFEData || (!TFEData->Started && !TFEData->StartRunning))
        return true;
    if (FormTFEMonitor)
        FormTFEMonitor->StartMonitor(10000);
    TKyrCom* link = KyrCom;
    if (!link)
        return false;
    const auto within = [](double read, double set) {
        const double r = std::fabs(read);
        return r >= 0.9 * set && r <= 1.1 * set;
    };
    // A start that the program's end cut short left the source somewhere
    // on its way, whatever it reads now: it is started again from the
    // beginning.
    bool ok = false;
    try {
        ok = !TFEData->StartRunning && within(link->GetMSemFilA(), TFEData->TargetFilA) && within(link->GetMSemSupV(), TFEData->TargetSupV)
            && within(link->GetMSemExtV(), TFEData->TargetExtV);
        // The suppressor takes its voltage negative, as the start sends it.
        link->SetMSemFilA(ok ? TFEData->TargetFilA : 0.0);
        link->SetMSemSupV(ok ? -TFEData->TargetSupV : 0.0);
        link->SetMSemExtV(ok ? TFEData->TargetExtV : 0.0);
    } catch (const Exception& e) {
        qCWarning(lcMainte) << "the field-emission source cannot be checked:" << e.Message();
        return false;
    }
    if (!ok) {
        // Its set-points are zero now: the source is off, and the data say
        // so, so that the next start does not report the same source again
        // and Emission Start on the TFE page starts it afresh.
        try {
            TFEData->SetStarted(false);
            TFEData->SetStartRunning(false);
        } catch (const Exception& e) {
            qCWarning(lcMainte) << "the field-emission source cannot be marked stopped:" << e.Message();
        }
    }
    return ok;
}
