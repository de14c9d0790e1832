// Screen 0's beam buttons, beam-condition buttons, the A-type SEM's manual
// controls and the detector buttons of the side panel.

#include <QFont>
#include <QLineEdit>

#include "columns/asem/ZSemAlignAdjustDlg.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrGroupBox.h"
#include "foundation/windows/ColumnWindows.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/MainStripScan.h"
#include "foundation/windows/ProcessView.h"
#include "platform/base/Dialogs.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/EnsureChild.h"
#include "platform/vcl/Font.h"
#include "platform/vcl/FrontWindow.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/ScanOperation.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/semcond/SemButtons.h"
#include "screens/semcond/SemColumns.h"
#include "screens/view/ImageMainForm.h"
#include "shell/main/KyrMainForm.h"
#include "shell/strips/KyrMainFormSub.h"
#include "shell/strips/SemGroupLayout.h"
#include "shell/strips/StripLayout.h"
#include "shell/strips/BeamSwitch.h"
#include "maintenance/mainte/MainteApp.h"

namespace
{
// Makes or finds the side panel's beam-condition, wide-view, aperture, voltage and detector
// controls and routes their events. CreateBeamConditionControls may meet controls that already
// exist: caption and look are mostly given to new ones, while the handlers are set either way.
// Clicks then go to the beamswitch helpers, to a scan control or to ScreenManager, whose beam
// kinds for screens 0 and 1 are the state the detector buttons change. A detector change is
// bracketed by ShowProcessingLabel(true) and ShowProcessingLabel(false), which lock and unlock the
// detector group.
constexpr int kConditionGroup = 1;
constexpr int kWideViewGroup = 19;
constexpr int kSubDetectorGroup = 1;
constexpr int kButtonW = 56;
constexpr int kButtonH = 24;

// Caption, group and hint are set on a newly made button alone, so one that already exists keeps
// what it was given elsewhere. The caller cannot tell the two cases apart, as the flag stays in
// here.
TKyrBtn* ensureButton(QWidget* window, QWidget* parent, const char* name, const QString& caption, int group,
    const QString& hint = {})
{
    bool made = false;
    auto* b = EnsureChild<TKyrBtn>(window, parent, name, made);
    if (made) {
        b->setCaption(caption);
        b->setGroupIndex(group);
        if (!hint.isEmpty())
            b->setToolTip(hint);
    }
    return b;
}

void place(QWidget* w, int index, int columns, int top)
{
    // Fills a grid row by row, with 4 pixels between buttons. Index 5 in 3 columns with top 16
    // lands in column 2 and row 1: x = 8 + 2 * 60 = 128 and y = 16 + 28 = 44.
    w->setGeometry(8 + index % columns * (kButtonW + 4), top + index / columns * (kButtonH + 4), kButtonW, kButtonH);
}

// Searches the main window instead of this panel, so that changeDetector can find the twin of a
// button pressed here.
TSpeedButton* mainButton(const char* name)
{
    return beamswitch::FindButton(Form_KyrMain, name);
}

} // namespace

void TForm_KyrMainSub::CreateBeamConditionControls()
{
    // Runs parallel to beamswitch::kIonButtons: entry i is the caption of button i. There are nine
    // captions, so kIonButtonCount must not grow beyond that without a new one here.
    static const char* kIonCaptions[] = { "View", "UFine", "Fine", "Mid", "Rough", "URough", "User 1", "User 2", "User 3" };
    for (int i = 0; i < beamswitch::kIonButtonCount; ++i) {
        bool made = false;
        auto* b = EnsureChild<TKyrBtn>(this, GroupBoxBeamConditionForSIM, beamswitch::kIonButtons[i], made);
        if (made) {
            b->setCaption(QLatin1String(kIonCaptions[i]));
            b->setGroupIndex(kConditionGroup);
            place(b, i, 3, 16);
        }
        // Outside the test on purpose: a button that already existed needs this handler too.
        b->OnClick = [this](QObject* s) { SPB_ScanClick(s); };
    }
    TKyrBtn* wide = ensureButton(this, this, "KyrBtn_WideView", QStringLiteral("Wide View"), kWideViewGroup,
        QStringLiteral("Wide View"));
    // AllowAllUp doubles as the mark that this setup has been done. On a later call the button is
    // left alone, so a visible or enabled state given to it since then is not reset.
    if (!wide->AllowAllUp()) {
        wide->setAllowAllUp(true);
        wide->setVisible(false);
        wide->setEnabled(false);
    }
    wide->OnClick = [this](QObject* s) { KyrBtn_WideViewClick(s); };

    // Both sets of SEM buttons share one handler, which works out the condition from the sender.
    // The numbers run from 1 to kSemButtons inclusive, and a button that is not there is skipped.
    for (bool aType : { false, true }) {
        for (int i = 1; i <= kSemButtons; ++i) {
            if (TKyrBtn* b = SemButton(this, i, aType))
                b->OnClick = [this](QObject* s) { ChangeBeamConditionForSEM(s); };
        }
    }
    // The last A-type button is the one captioned "Manual", whatever caption it had before.
    if (TKyrBtn* manual = SemButton(this, kSemButtons, true))
        manual->setCaption(QStringLiteral("Manual"));

    TKyrBtn* file = ensureButton(this, GroupBoxBeamConditionForSEM, "SpeedButtonOpenDlgForSemCondition",
        QStringLiteral("File"), 0, QStringLiteral("Open SEM Condition File"));
    file->OnClick = [this](QObject* s) { SpeedButtonOpenDlgForSemConditionClick(s); };
    bool made = false;
    auto* fileLabel = EnsureChild<TLabel>(this, GroupBoxBeamConditionForSEM, "KyrLabelSelectedSemConditionFile", made);
    if (made)
        fileLabel->setCaption(QStringLiteral("Selected File Name"));

    QWidget* aGroup = KyrGrBox_BeamCondASEM;
    TKyrBtn* adj = ensureButton(this, aGroup, "KyrBtn_ASEMAdj", QStringLiteral("Adj"), 0);
    adj->OnClick = [this](QObject* s) { KyrBtn_ASEMAdjClick(s); };
    auto* hiC = EnsureChild<TCheckBox>(this, aGroup, "CkBox_ASemHiCurrent", made);
    if (made) {
        hiC->setCaption(QStringLiteral("HiC"));
        hiC->setToolTip(QStringLiteral("High Current"));
    }
    hiC->OnClick = [this](QObject* s) { CkBox_ASemHiCurrentClick(s); };
    auto* apNo = EnsureChild<TComboBox>(this, aGroup, "CbBox_ASEMApNo", made);
    if (made) {
        apNo->setStyle(TComboBoxStyle::csDropDownList);
        apNo->setItems({ "AP 1", "AP 2", "AP 3", "AP 4", "AP 5", "AP 6" });
        apNo->setToolTip(QStringLiteral("Aperture #"));
    }
    apNo->OnChange = [this](QObject* s) { CbBox_ASEMApNoChange(s); };
    auto* acc = EnsureChild<TComboBox>(this, aGroup, "CbBox_ASEMAcc", made);
    if (made) {
        // Unlike the aperture list above, this style leaves the text editable, so a value that is
        // not in the list can be typed.
        acc->setStyle(TComboBoxStyle::csDropDown);
        acc->setItems({ "500", "1000", "2000", "3000", "4000", "5000", "10000", "15000", "20000", "25000", "30000" });
    }
    // Typed digits are not a voltage until confirmed: the column only gets a
    // chosen item, Enter or the text left behind on leaving the box.
    acc->OnChange = nullptr;
    // activated is sent when the user picks an item, not when code changes the index. The signal
    // carries an index and no sender, so the lambda hands over the box itself.
    QObject::connect(acc, &QComboBox::activated, this, [this, acc] { CbBox_ASEMAccChange(acc); });
    // lineEdit() is null for a box that cannot be edited. editingFinished comes on Enter as well
    // as on losing the focus, so the same text may be applied more than once.
    if (QLineEdit* edit = acc->lineEdit())
        QObject::connect(edit, &QLineEdit::editingFinished, this, [this, acc] { CbBox_ASEMAccExit(acc); });
    // The SEM controls made above got no geometry of their own. Their groups are laid out here,
    // once the controls exist.
    striplayout::LayOutSemConditionGroups(this);

    // The detector choice sits at the foot of the Image page and holds the
    // camera button too.
    QWidget* detectorPage = Sheet_ImageCtrl ? static_cast<QWidget*>(Sheet_ImageCtrl) : this;
    auto* detectors = EnsureChild<TKyrGroupBox>(this, detectorPage, "KyrGroupBoxDetector", made);
    if (made) {
        detectors->setTitle(QStringLiteral("Detector"));
        detectors->setGeometry(striplayout::kDetectorBounds);
    }
    TKyrBtn* se = ensureButton(this, detectors, "BtnDetecElec", QStringLiteral("SE"), kSubDetectorGroup,
        QStringLiteral("Electron"));
    TKyrBtn* si = ensureButton(this, detectors, "BtnDetecIon", QStringLiteral("SI"), kSubDetectorGroup,
        QStringLiteral("Ion"));
    // ensureButton keeps a flag of its own, so made still speaks of the detector group here, not
    // of the two buttons. SE is pressed at the start, and a later call leaves the user's choice
    // alone.
    if (made) {
        place(se, 0, 3, 16);
        place(si, 1, 3, 16);
        se->setDown(true);
    }
    se->OnClick = [this](QObject* s) { BtnDetecElecClick(s); };
    si->OnClick = [this](QObject* s) { BtnDetecIonClick(s); };
    // This button is made elsewhere and may be missing. It moves into the group just once, when
    // the group is new, but its caption, hint and handler are set on each call.
    if (BtnDetecCam) {
        if (made) {
            // QWidget::setParent hides the widget even if it was visible, which is why show()
            // follows.
            BtnDetecCam->setParent(detectors);
            place(BtnDetecCam, 2, 3, 16);
            BtnDetecCam->show();
        }
        BtnDetecCam->setCaption(QStringLiteral("OM"));
        BtnDetecCam->setToolTip(QStringLiteral("Optical Microscope"));
        BtnDetecCam->OnClick = [this](QObject* s) { BtnDetecCamClick(s); };
    }
    // The two beam buttons share one handler, which tells them apart by the sender.
    if (KyrBtn_FIB)
        KyrBtn_FIB->OnClick = [this](QObject* s) { KyrBtn_FIBEBClick(s); };
    if (KyrBtn_EB)
        KyrBtn_EB->OnClick = [this](QObject* s) { KyrBtn_FIBEBClick(s); };
    // The zoom, speed, size and reduced-scan tools of the same screen.
    CreateZoomControls();
}

void TForm_KyrMainSub::KyrBtn_FIBEBClick(QObject* Sender)
{
    if (Sender != KyrBtn_EB && Sender != KyrBtn_FIB) {
        // Neither beam: only the box is brought in line.
        if (CbBox_Mag && ScreenManager)
            CbBox_Mag->setItemIndex(ScreenManager->GetMagIndex(0));
        return;
    }
    // Past the test above the sender is one of the two beam buttons, so comparing it with
    // KyrBtn_EB alone decides: true for EB, false for FIB.
    beamswitch::Steps steps;
    steps.enableHRSwitch = true;
    steps.showIonCondition = true;
    beamswitch::SwitchBeam(this, *this, 0, Sender == KyrBtn_EB, LastBeamIsEB, steps);
}

void TForm_KyrMainSub::KyrBtn_WideViewClick(QObject*)
{
    // A missing button counts as released.
    const TSpeedButton* wide = beamswitch::FindButton(this, "KyrBtn_WideView");
    beamswitch::WideView(wide && wide->Down(), WideViewReturnCondition);
}

void TForm_KyrMainSub::SPB_ScanClick(QObject* Sender)
{
    // When the wide-view button itself is the sender, it is forced down first. This path can
    // therefore enter the wide view but not leave it, and no ion condition is selected.
    if (TSpeedButton* wide = beamswitch::FindButton(this, "KyrBtn_WideView"); wide && Sender == wide) {
        wide->setDown(true);
        KyrBtn_WideViewClick(wide);
        return;
    }
    // A negative result means that the sender is no ion button. The test must come before the cast
    // below, where -1 would turn into condition 255.
    const int condition = beamswitch::IonConditionOfButton(this, Sender);
    if (condition < 0 || !ScreenManager)
        return;
    if (TScanCtrl* fib = ScreenManager->GetFibScanCtrl())
        fib->SelectCondition(static_cast<uint8_t>(condition));
    // The mask drops the top bit of the speed byte before the button is looked up: 0x83 and 0x03
    // both lead to button 3.
    if (TSpeedButton* speed = SpeedButton(ScreenManager->GetScanSpeed(0) & 0x7F))
        speed->setDown(true);
    // Click() is used instead of setDown(false) so that the button's own action runs. The test on
    // Down() keeps a shower that is off from being switched on.
    if (TSpeedButton* shower = beamswitch::FindButton(this, "SPB_EShower"); shower && shower->Down())
        shower->Click();
}

void TForm_KyrMainSub::ChangeBeamConditionForSEM(QObject* Sender)
{
    if (!ScreenManager)
        return;
    if (TScanCtrl* eb = ScreenManager->GetEbScanCtrl())
        eb->SelectCondition(beamswitch::SemConditionOfButton(this, Sender));
    // A real grabber repaints its overlay once the main window is enabled again.
    if (GetGenesis() == 0 && ScreenManager->GetScanControlOfForm(AppForm) && Form_KyrMain) {
        // The pair leaves the window enabled, whatever its state was before.
        Form_KyrMain->setEnabled(false);
        Form_KyrMain->setEnabled(true);
    }
}

void TForm_KyrMainSub::SpeedButtonOpenDlgForSemConditionClick(QObject*)
{
    semcolumns::JSemLoadOpticsFile();
}

void TForm_KyrMainSub::KyrBtn_ASEMAdjClick(QObject*)
{
    if (ZSEMAlignDlg)
        ShowInFront(ZSEMAlignDlg);
}

void TForm_KyrMainSub::CkBox_ASemHiCurrentClick(QObject* Sender)
{
    // The cast gives null for a sender of another type, and then nothing is applied.
    if (const auto* box = qobject_cast<const TCheckBox*>(Sender))
        beamswitch::ApplyASemHighCurrent(box->Checked());
}

void TForm_KyrMainSub::CbBox_ASEMApNoChange(QObject* Sender)
{
    if (const auto* box = qobject_cast<const TComboBox*>(Sender))
        beamswitch::ApplyASemApertureItem(box->ItemIndex());
}

// Serves both a picked item and, through CbBox_ASEMAccExit, text that was typed. It reads the text
// and not the index, since a typed value need not match an item.
void TForm_KyrMainSub::CbBox_ASEMAccChange(QObject* Sender)
{
    if (const auto* box = qobject_cast<const TComboBox*>(Sender))
        beamswitch::ApplyASemAccText(box->Text());
}

void TForm_KyrMainSub::CbBox_ASEMAccExit(QObject* Sender)
{
    CbBox_ASEMAccChange(Sender);
}

void TForm_KyrMainSub::ShowProcessingLabel(bool On)
{
    auto* group = findChild<QWidget*>(QStringLiteral("KyrGroupBoxDetector"));
    // Locking the group keeps a second detector click out while the first is still at work. A call
    // with true needs a later one with false, or the buttons stay disabled.
    if (On && group)
        group->setEnabled(false);
    // The label is made on first use and then kept, merely shown or hidden. Its size is taken from
    // the group at that moment and covers the buttons.
    if (!ProcessingLabel && group) {
        ProcessingLabel = new TLabel(group);
        ProcessingLabel->setObjectName(QStringLiteral("ProcessingLabel"));
        ProcessingLabel->setCaption(QStringLiteral(" Processing......."));
        ProcessingLabel->setGeometry(group->rect());
        QFont font(QStringLiteral("Arial"));
        SetFontSize(font, 16);
        ProcessingLabel->setFont(font);
        ProcessingLabel->setColor(TColor(0x00FFFF));
    }
    if (ProcessingLabel)
        ProcessingLabel->setVisible(On);
    if (!On && group)
        group->setEnabled(true);
}

namespace
{
// The ion and electron detector buttons share all but the detector.
void changeDetector(TForm_KyrMainSub& panel, bool electron, const char* pressedName)
{
    panel.ShowProcessingLabel(true);
    // A camera picture running on the large view stops, and its light goes off.
    if (ViewForm && Form_KyrMain && Form_KyrMain->ScanOperation)
        Form_KyrMain->ScanOperation->StopCameraView(ViewForm->ScanControl());
    if (MainteForm)
        MainteForm->FollowDetectorChoice(electron);
    TSpeedButton* cam = panel.BtnDetecCam;
    if (ScreenManager) {
        // The camera button wins over the beam buttons: while it is down, screen 0 gets the
        // optical kind and screen 1 is not touched.
        if (cam && cam->Down()) {
            ScreenManager->SetBeamKind(0, beamkind::Om);
        } else {
            // Read before the first SetBeamKind, so that screen 1 gets the main window's choice as
            // it stood at the click.
            const bool mainEb = MainEbSelected();
            ScreenManager->SetBeamKind(0, panel.KyrBtn_EB && panel.KyrBtn_EB->Down() ? beamkind::Eb : beamkind::Fib);
            ScreenManager->SetBeamKind(1, mainEb ? beamkind::Eb : beamkind::Fib);
        }
    }
    // Copies the pressed state to the button of the same name in the main window, so both strips
    // show one detector. If either button is missing, nothing is copied.
    const TSpeedButton* pressed = beamswitch::FindButton(&panel, pressedName);
    if (TSpeedButton* twin = mainButton(pressedName); twin && pressed)
        twin->setDown(pressed->Down());
    // The detector in screen 0's image information follows the live image.
    if (panel.EyeDown())
        panel.UpdateImageInfo();
    panel.ShowProcessingLabel(false);
    (void)electron;
}
} // namespace

void TForm_KyrMainSub::BtnDetecIonClick(QObject*)
{
    changeDetector(*this, false, "BtnDetecIon");
}

void TForm_KyrMainSub::BtnDetecElecClick(QObject*)
{
    changeDetector(*this, true, "BtnDetecElec");
    // Done after the change is complete; the ion button has no such step.
    if (ScreenManager)
        ScreenManager->ShowDispInfoSwitches();
}

void TForm_KyrMainSub::BtnDetecCamClick(QObject*)
{
    if (!ScreenManager || ScreenManager->GetBeamKind(0) == beamkind::Om)
        return;
    // Tested before StopAllScanControls, so that a refused click leaves running scans as they are.
    if (ProcessViewProcessing()) {
        MessageDlgPos(QStringLiteral("Processing..., cannot change OM mode."), TMsgDlgType::mtWarning,
            TMsgDlgButtons { mbOK }, 0, 400, 400);
        return;
    }
    ScreenManager->StopAllScanControls();
    const bool camera = BtnDetecCam && BtnDetecCam->Down();
    // Switching the camera on gives both screens the optical kind. Switching it off sets screen 0
    // alone, from the EB button: down means electron, while up or missing means ion.
    if (camera) {
        ScreenManager->SetBeamKind(1, beamkind::Om);
        ScreenManager->SetBeamKind(0, beamkind::Om);
        ScreenManager->ActivateScreen(0);
    } else {
        ScreenManager->SetBeamKind(0, KyrBtn_EB && KyrBtn_EB->Down() ? beamkind::Eb : beamkind::Fib);
    }
    ShowMainCameraDetector(camera);
    ScreenManager->HideDispInfoSwitches();
    // The label goes up before the grab and comes down after it, so the detector group is locked
    // while the picture is fetched.
    ShowProcessingLabel(true);
    GrabCameraImage();
    ShowProcessingLabel(false);
}
