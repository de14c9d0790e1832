/*
 * Builds the photo scan dialog, with one page of like controls for each of two beams and a PreScan
 * group beside them, and handles its showing, OK and Cancel. Most photo controls keep no logic
 * here: their handlers pass the click to the shared KYRPropertyDlg_ScanCond dialog at once,
 * without waiting for OK. FormShow therefore records the photo settings in remembered_, and
 * Btn_CancelClick writes them back to the scan controls. OK only has to save. The photo pages must
 * be built before the PreScan controls, because the Scan buttons sit on those pages.
 */
#include "foundation/config/InstalledOptions.h"
#include "shell/toolwin/FormPreScanProperty.h"

#include <algorithm>

#include <QApplication>
#include <QRadioButton>
#include <QLoggingCategory>

#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/numeric/Sequencer.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/IniFile.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/scanmode/KYRPropertyDlg_ScanCond.h"

Q_LOGGING_CATEGORY(lcPreScan, "kyr.shell.prescan")

TFormPreScanProperty* FormPreScanProperty = nullptr;

namespace
{
// Reads the global pointer anew at each call, so handlers can be connected before the dialog
// exists. Each caller has to check the result for null.
TKYRPropertyDlg_ScanCond* dialog()
{
    return KYRPropertyDlg_ScanCond;
}
} // namespace

TFormPreScanProperty::TFormPreScanProperty(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormPreScanProperty"));
    setWindowTitle(QStringLiteral("Photo Scan Properties"));
    setStayOnTop(true);
    Position = TPosition::poScreenCenter;
    setFixedSize(582, 307);
    PageControl_Photo = new TPageControl(this);
    PageControl_Photo->setObjectName(QStringLiteral("PageControl_Photo"));
    PageControl_Photo->setGeometry(292, 8, 282, 250);
    TabSheet_SIM = new TTabSheet(PageControl_Photo, QStringLiteral(" SIM"));
    TabSheet_SIM->setObjectName(QStringLiteral("TabSheet_SIM"));
    TabSheet_SEM = new TTabSheet(PageControl_Photo, QStringLiteral(" SEM"));
    TabSheet_SEM->setObjectName(QStringLiteral("TabSheet_SEM"));

    const QStringList accum { QStringLiteral("Dot Accumulate"), QStringLiteral("Frame Accumulate"),
        QStringLiteral("Line Accumulate") };
    const QStringList density { QStringLiteral("x1"), QStringLiteral("x4"), QStringLiteral("x16") };
    const QStringList lines { QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("15"), QStringLiteral("20") };
    // Both pages come from one pass each, beam 0 for SIM and beam 1 for SEM. The suffix goes into
    // the object names, and the local pointers are stored in the beam's own members at the end of
    // the pass.
    for (int beam = 0; beam < 2; ++beam) {
        const QString sfx = beam == 0 ? QStringLiteral("SIM") : QStringLiteral("SEM");
        QWidget* page = beam == 0 ? TabSheet_SIM : TabSheet_SEM;
        auto* g = new TGroupBox(QStringLiteral("Photo Scan for %1").arg(sfx), page);
        g->setObjectName(QStringLiteral("GroupBox_Photo%1").arg(sfx));
        g->setGeometry(4, 4, 270, 214);
        auto* speed = new TComboBox(g);
        speed->setObjectName(QStringLiteral("CbBox_PhotoSpeed%1").arg(sfx));
        speed->setStyle(TComboBoxStyle::csDropDownList);
        speed->setGeometry(8, 20, 80, 24);
        // Both beams share this handler, so the sender is all that tells the dialog which speed
        // box changed. The same holds for the LineSync, PreScan and accumulate mode handlers
        // below.
        speed->OnChange = [](QObject* s) {
            if (dialog())
                dialog()->CbBox_SpeedChange(s);
        };
        auto* lineSync = new TCheckBox(QStringLiteral("LineSync"), g);
        lineSync->setObjectName(QStringLiteral("CkBox_PhotoLineSync%1").arg(sfx));
        lineSync->setGeometry(96, 22, 80, 20);
        lineSync->OnClick = [](QObject* s) {
            if (dialog())
                dialog()->CkBox_PhotoLineSyncClick(s);
        };
        auto* preScan = new TCheckBox(QStringLiteral("PreScan"), g);
        preScan->setObjectName(QStringLiteral("CheckBoxPreScan%1").arg(sfx));
        preScan->setGeometry(180, 22, 80, 20);
        preScan->OnClick = [](QObject* s) {
            if (dialog())
                dialog()->CheckBoxPreScanClick(s);
        };
        auto* mode = new TRadioGroup(g);
        mode->setObjectName(QStringLiteral("RdGroup_AccumuType%1").arg(sfx));
        mode->setTitle(QStringLiteral("Accumulate Mode"));
        mode->setItems(accum);
        mode->setGeometry(8, 50, 130, 90);
        mode->OnClick = [](QObject* s) {
            if (dialog())
                dialog()->RdGroup_AccumuTypeClick(s);
        };
        auto* dens = new TRadioGroup(g);
        dens->setObjectName(QStringLiteral("RadioGroupScanDensity%1").arg(sfx));
        dens->setTitle(QStringLiteral("Scan Density"));
        dens->setItems(density);
        // Two columns: the items with their radio marks are wider than a
        // third of the group.
        dens->setColumns(2);
        dens->setGeometry(142, 50, 122, 50);
        auto* lineNum = new TRadioGroup(g);
        lineNum->setObjectName(QStringLiteral("RGLineAccumNum%1").arg(sfx));
        lineNum->setTitle(QStringLiteral("Line Accum Number"));
        lineNum->setItems(lines);
        lineNum->setColumns(2);
        lineNum->setGeometry(142, 102, 122, 50);
        auto* time = new TKyrLabel(g);
        // The first label's name carries no SIM suffix, so the names are written out instead of
        // being built from sfx.
        time->setObjectName(
            beam == 0 ? QStringLiteral("KyrLabel_PhotoA1000Time") : QStringLiteral("KyrLabel_PhotoA1000TimeSEM"));
        // With automatic sizing off, the label keeps the fixed box below whatever length its text
        // has.
        time->setAutoSize(false);
        time->setGeometry(8, 154, 160, 20);
        // Density and line count are connected here and not above, because their handlers differ
        // by beam: density has one dialog method for each, and the line count names the members of
        // one beam.
        if (beam == 0) {
            GroupBox_PhotoSIM = g;
            CbBox_PhotoSpeedSIM = speed;
            CkBox_PhotoLineSyncSIM = lineSync;
            CheckBoxPreScanSIM = preScan;
            RdGroup_AccumuTypeSIM = mode;
            RadioGroupScanDensitySIM = dens;
            RGLineAccumNumSIM = lineNum;
            KyrLabel_PhotoA1000Time = time;
            dens->OnClick = [](QObject* s) {
                if (dialog())
                    dialog()->RadioGroupScanDensitySIMClick(s);
            };
            // Passes this form's group together with the dialog's group of the same name, so the
            // handler captures this instead of using the sender. Both members are read at the time
            // of the click.
            lineNum->OnClick = [this](QObject*) {
                if (dialog())
                    dialog()->SetLineAccumNumber(RGLineAccumNumSIM, dialog()->RGLineAccumNumSIM);
            };
        } else {
            GroupBox_PhotoSEM = g;
            CbBox_PhotoSpeedSEM = speed;
            CkBox_PhotoLineSyncSEM = lineSync;
            CheckBoxPreScanSEM = preScan;
            RdGroup_AccumuTypeSEM = mode;
            RadioGroupScanDensitySEM = dens;
            RGLineAccumNumSEM = lineNum;
            KyrLabel_PhotoA1000TimeSEM = time;
            dens->OnClick = [](QObject* s) {
                if (dialog())
                    dialog()->RadioGroupScanDensitySEMClick(s);
            };
            // The SEM counterpart, with the SEM groups of both forms; mixing the two pairs would
            // carry one beam's line count to the other.
            lineNum->OnClick = [this](QObject*) {
                if (dialog())
                    dialog()->SetLineAccumNumber(RGLineAccumNumSEM, dialog()->RGLineAccumNumSEM);
            };
        }
    }
    // Has to follow the loop: it creates the Scan buttons as children of GroupBox_PhotoSIM and
    // GroupBox_PhotoSEM, which the loop has just set.
    buildPreScanControls();
    Btn_OK = new TButton(QStringLiteral("OK"), this);
    Btn_OK->setObjectName(QStringLiteral("Btn_OK"));
    Btn_OK->setGeometry(392, 268, 80, 28);
    Btn_OK->OnClick = [this](QObject* s) { Btn_OKClick(s); };
    Btn_Cancel = new TButton(QStringLiteral("Cancel"), this);
    Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    Btn_Cancel->setGeometry(484, 268, 80, 28);
    Btn_Cancel->OnClick = [this](QObject* s) { Btn_CancelClick(s); };
}

// Defined in this file, where Sequencer.h is included, because destroying the owned TSequencer
// needs its complete type.
TFormPreScanProperty::~TFormPreScanProperty() = default;

void TFormPreScanProperty::buildPreScanControls()
{
    GroupBox_PreScan = new TGroupBox(QStringLiteral("PreScan"), this);
    GroupBox_PreScan->setObjectName(QStringLiteral("GroupBox_PreScan"));
    GroupBox_PreScan->setGeometry(8, 8, 276, 250);
    RdGroup_GasInjector = new TRadioGroup(GroupBox_PreScan);
    RdGroup_GasInjector->setObjectName(QStringLiteral("RdGroup_GasInjector"));
    RdGroup_GasInjector->setTitle(QStringLiteral("Gas Injector"));
    RdGroup_GasInjector->setItems({ QStringLiteral("Up"), QStringLiteral("Down") });
    RdGroup_GasInjector->setColumns(2);
    RdGroup_GasInjector->setGeometry(8, 20, 126, 44);
    GroupBox_GasValve = new TGroupBox(QStringLiteral("Gas Valve"), GroupBox_PreScan);
    GroupBox_GasValve->setObjectName(QStringLiteral("GroupBox_GasValve"));
    GroupBox_GasValve->setGeometry(142, 20, 126, 44);
    // Open and Close share the Gas Valve box as their parent, and Qt makes radio buttons of one
    // parent exclude each other, so this pair does not disturb other choices in the PreScan group.
    RadioButton_Open = new QRadioButton(QStringLiteral("Open"), GroupBox_GasValve);
    RadioButton_Open->setObjectName(QStringLiteral("RadioButton_Open"));
    RadioButton_Open->setGeometry(8, 18, 56, 20);
    RadioButton_Close = new QRadioButton(QStringLiteral("Close"), GroupBox_GasValve);
    RadioButton_Close->setObjectName(QStringLiteral("RadioButton_Close"));
    RadioButton_Close->setGeometry(64, 18, 58, 20);
    // Takes the top of the field the text belongs to. The label is 18 high and the fields are 24,
    // so adding 3 centres it: a field at 76 gets its label at 79.
    const auto label = [this](const QString& text, int top) {
        auto* l = new TLabel(GroupBox_PreScan);
        l->setCaption(text);
        l->setGeometry(16, top + 3, 120, 18);
    };
    label(QStringLiteral("Wait Time(sec) : "), 76);
    Edit_WaitTime = new TEdit(GroupBox_PreScan);
    Edit_WaitTime->setObjectName(QStringLiteral("Edit_WaitTime"));
    Edit_WaitTime->setGeometry(142, 76, 80, 24);
    label(QStringLiteral("ScanSpeed : "), 108);
    CbBox_ScanSpeed = new TComboBox(GroupBox_PreScan);
    CbBox_ScanSpeed->setObjectName(QStringLiteral("CbBox_ScanSpeed"));
    CbBox_ScanSpeed->setStyle(TComboBoxStyle::csDropDownList);
    CbBox_ScanSpeed->setItems(
        { QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5") });
    CbBox_ScanSpeed->setGeometry(142, 108, 80, 24);
    label(QStringLiteral("Frame Count : "), 140);
    Edit_FrameCount = new TEdit(GroupBox_PreScan);
    Edit_FrameCount->setObjectName(QStringLiteral("Edit_FrameCount"));
    Edit_FrameCount->setGeometry(142, 140, 80, 24);
    // Both number boxes are confirmed by the same method, either on Enter or on leaving the box,
    // so a typed value is checked whichever way the user finishes.
    for (TEdit* e : { Edit_WaitTime, Edit_FrameCount }) {
        connect(e, &QLineEdit::returnPressed, this, [this, e] { EditNumberConfirm(e); });
        e->OnExit = [this, e](QObject*) {
            // Leaving the box confirms it like Enter, unless a refusal is showing.
            if (!confirming_) {
                // A message shown by EditNumberConfirm can take the focus and cause another exit
                // while the first is still being handled. The flag makes that second exit do
                // nothing, and as both boxes share it, moving from one to the other does not start
                // a second confirmation either.
                confirming_ = true;
                EditNumberConfirm(e);
                confirming_ = false;
            }
        };
    }
    KyrBtnPreScan = new TKyrBtn(GroupBox_PreScan);
    KyrBtnPreScan->setObjectName(QStringLiteral("KyrBtnPreScan"));
    KyrBtnPreScan->setCaption(QStringLiteral("PreScan"));
    // The PreScan button has group 1 to itself, apart from the Scan buttons in group 2. Allowing
    // all buttons up lets a group have none pressed, which a single button needs in order to be
    // released again.
    KyrBtnPreScan->setGroupIndex(1);
    KyrBtnPreScan->setAllowAllUp(true);
    KyrBtnPreScan->setGeometry(16, 186, 96, 32);
    KyrBtnPreScan->OnClick = [this](QObject* s) { KyrBtnPreScanClick(s); };
    for (int beam = 0; beam < 2; ++beam) {
        // Each Scan button is placed on its beam's photo page, not in the PreScan group, although
        // it is created here.
        auto* b = new TKyrBtn(beam == 0 ? GroupBox_PhotoSIM : GroupBox_PhotoSEM);
        b->setObjectName(beam == 0 ? QStringLiteral("KyrBtn_ScanSIM") : QStringLiteral("KyrBtn_ScanSEM"));
        b->setCaption(QStringLiteral("Scan"));
        b->setGroupIndex(2);
        b->setAllowAllUp(true);
        b->setGeometry(176, 174, 88, 32);
        // One handler serves both Scan buttons and receives the sender to tell them apart.
        b->OnClick = [this](QObject* s) { KyrBtn_ScanClick(s); };
        (beam == 0 ? KyrBtn_ScanSIM : KyrBtn_ScanSEM) = b;
    }
    TimerSeqProc = new TTimer(this);
    // The timer starts disabled, so no tick arrives until something enables it; from then on it
    // fires every 100 ms.
    TimerSeqProc->setEnabled(false);
    TimerSeqProc->setInterval(100);
    TimerSeqProc->OnTimer = [this] { TimerSeqProcTimer(); };
    Sequencer = std::make_unique<TSequencer>(this);
}

void TFormPreScanProperty::FormCreate(QObject*)
{
    // Index 1 is the entry "2". It is chosen before LoadSettings runs, so that a loaded choice
    // replaces this default and not the other way round.
    CbBox_ScanSpeed->setItemIndex(1);
    LoadSettings();
    // Without a manager or its FIB scan control there are no dwell texts to offer, and the speed
    // boxes are left as they are. The settings have been loaded by then in either case.
    if (!ScreenManager || !ScreenManager->GetFibScanCtrl())
        return;
    // Both speed boxes get the FIB control's list, the SEM box included, so an index means the
    // same entry on either page.
    const QStringList texts = ScreenManager->GetFibScanCtrl()->ScanDwellChoiceTexts;
    CbBox_PhotoSpeedSIM->setItems(texts);
    CbBox_PhotoSpeedSEM->setItems(texts);
}

void TFormPreScanProperty::FormShow(QObject*)
{
    const bool monitoring =
        MainHasOption("Monitoring SEM");
    // Without the "Monitoring SEM" option the SEM page is hidden, and semActive below stays false,
    // so the hidden page is never the one activated.
    TabSheet_SEM->setTabVisible(monitoring);
    bool semActive = false;
    if (monitoring && ScreenManager) {
        SelectDialBeam();
        // The window that is active while this runs decides the first page: a form of the Eb beam
        // kind opens SEM. There may be no active window, hence the null check, and SIM is then
        // shown.
        const QWidget* active = QApplication::activeWindow();
        semActive = active && ScreenManager->GetBeamKindOfForm(active) == beamkind::Eb;
    }
    PageControl_Photo->setActivePage(semActive ? TabSheet_SEM : TabSheet_SIM);
    // Comes before the values are read below, so that Cancel returns to what the controls show
    // after this refresh and not to an older state.
    if (dialog())
        dialog()->RefreshPhotoScanControls();
    // Kept as read, without a lower limit: -1 means that nothing was selected, and Btn_CancelClick
    // skips such a box.
    remembered_.speedSim = CbBox_PhotoSpeedSIM->ItemIndex();
    remembered_.speedSem = CbBox_PhotoSpeedSEM->ItemIndex();
    remembered_.lineSyncSim = CkBox_PhotoLineSyncSIM->Checked();
    remembered_.lineSyncSem = CkBox_PhotoLineSyncSEM->Checked();
    // A radio group with no selection reports -1, which would become 255 in a uint8_t. It is
    // stored as 0, the first entry, and Cancel then restores that. The density values below are
    // treated the same way.
    remembered_.accumSim = static_cast<uint8_t>(std::max(0, RdGroup_AccumuTypeSIM->ItemIndex()));
    remembered_.accumSem = static_cast<uint8_t>(std::max(0, RdGroup_AccumuTypeSEM->ItemIndex()));
    remembered_.preScanSim = CheckBoxPreScanSIM->Checked();
    remembered_.preScanSem = CheckBoxPreScanSEM->Checked();
    remembered_.densitySim = static_cast<uint8_t>(std::max(0, RadioGroupScanDensitySIM->ItemIndex()));
    remembered_.densitySem = static_cast<uint8_t>(std::max(0, RadioGroupScanDensitySEM->ItemIndex()));
    if (dialog())
        dialog()->UpdateLineAccumControls();
}

void TFormPreScanProperty::Btn_OKClick(QObject*)
{
    // The photo choices have already gone to the dialog click by click, so OK only writes settings
    // and scan data to storage.
    SaveSettings();
    // A failed write is logged and does not keep the form open. Without a manager or beam control
    // the scan data is not saved and nothing is logged.
    if (ScreenManager && ScreenManager->BeamCtrl && !ScreenManager->BeamCtrl->SaveScanData())
        qCWarning(lcPreScan) << "a scan-data file could not be written";
    Close();
}

void TFormPreScanProperty::Btn_CancelClick(QObject*)
{
    // Loads the stored settings again, which drops changes not yet saved by OK. The photo values
    // are restored separately below, from remembered_.
    LoadSettings();
    TScanCtrl* fib = ScreenManager ? ScreenManager->GetFibScanCtrl() : nullptr;
    TScanCtrl* eb = ScreenManager ? ScreenManager->GetEbScanCtrl() : nullptr;
    // All three are needed: if either scan control or the dialog is absent, no photo value is put
    // back for either beam. A non-null fib also means that ScreenManager is set, so it is used
    // below without another check.
    if (fib && eb && dialog()) {
        // The remembered dwells go back through the speed handler, which
        // recomputes the boards' codes.
        for (TComboBox* c : { CbBox_PhotoSpeedSIM, CbBox_PhotoSpeedSEM }) {
            const int i = c == CbBox_PhotoSpeedSIM ? remembered_.speedSim : remembered_.speedSem;
            if (i >= 0) {
                // The index is set before the handler is called, because the handler gets only the
                // box and has to find the restored choice in it.
                c->setItemIndex(i);
                dialog()->CbBox_SpeedChange(c);
            }
        }
        // These values are written to the scan controls directly and not through the check boxes
        // and radio groups, so the controls on the form still show the cancelled choices until the
        // refresh below.
        fib->PhotoLineSync = remembered_.lineSyncSim;
        eb->PhotoLineSync = remembered_.lineSyncSem;
        fib->PhotoAccumuType = remembered_.accumSim;
        eb->PhotoAccumuType = remembered_.accumSem;
        fib->PhotoPreScan = remembered_.preScanSim;
        eb->PhotoPreScan = remembered_.preScanSem;
        // Density goes through the manager's setters, one for each beam, where the values above
        // are plain assignments.
        ScreenManager->SetFibScanDensity(remembered_.densitySim);
        ScreenManager->SetEbScanDensity(remembered_.densitySem);
        // Comes last so that the controls are refreshed from the restored values and not from a
        // mix of old and new ones.
        dialog()->RefreshPhotoScanControls();
    }
    Close();
}
