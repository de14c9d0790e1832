// Screen 1's beam switch on the main window: the switch both screens share,
// with the main window's own steps around it (the charge neutraliser goes
// off before the electron beam, the SEM condition parked for it comes back
// after), Wide View, the J-type group's "File" button and the A-type SEM's
// manual controls.
#include <QLineEdit>

#include "columns/asem/ZSemAlignAdjustDlg.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/ColumnWindows.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/EnsureChild.h"
#include "platform/vcl/FrontWindow.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/main/KyrMainForm.h"
#include "shell/strips/SemGroupLayout.h"
#include "shell/strips/BeamSwitch.h"

namespace
{

// False when the options are not there, so a caller then behaves as if the option were not
// installed.
bool hasOption(const TForm_KyrMain& w, const char* name)
{
    return w.Option && w.Option->IsOption(QLatin1String(name));
}
} // namespace

// Wires the beam buttons and completes the two SEM groups. EnsureChild hands back the control with
// the given name and reports in made whether it had to create it. Captions, items and signal
// connections are set only on a new control, while the OnClick and OnChange handlers are set
// either way. The group boxes must exist before this runs.
void TForm_KyrMain::InstallBeamSwitch()
{
    if (KyrBtn_FIB) {
        KyrBtn_FIB->setToolTip(QStringLiteral("Ion Beam"));
        KyrBtn_FIB->OnClick = [this](QObject* s) { KyrBtn_FIBEBClick(s); };
    }
    if (KyrBtn_EB) {
        KyrBtn_EB->setToolTip(QStringLiteral("Electron Beam"));
        KyrBtn_EB->OnClick = [this](QObject* s) { KyrBtn_FIBEBClick(s); };
    }
    if (KyrBtn_WideView)
        KyrBtn_WideView->OnClick = [this](QObject* s) { KyrBtn_WideViewClick(s); };

    // One flag serves all the EnsureChild calls, each of which sets it anew, so every test of it
    // has to come before the next call.
    bool made = false;
    auto* file = EnsureChild<TKyrBtn>(this, GroupBoxBeamConditionForSEM, "SpeedButtonOpenDlgForSemCondition", made);
    if (made) {
        file->setCaption(QStringLiteral("File"));
        file->setToolTip(QStringLiteral("Open SEM Condition File"));
    }
    file->OnClick = [this](QObject* s) { SpeedButtonOpenDlgForSemConditionClick(s); };
    auto* fileLabel = EnsureChild<TLabel>(this, GroupBoxBeamConditionForSEM, "KyrLabelSelectedSemConditionFile", made);
    if (made)
        fileLabel->setCaption(QStringLiteral("Selected File Name"));

    QWidget* aGroup = KyrGrBox_BeamCondASEM;
    auto* adj = EnsureChild<TKyrBtn>(this, aGroup, "KyrBtn_ASEMAdj", made);
    if (made) {
        adj->setCaption(QStringLiteral("Adj"));
    }
    adj->OnClick = [this](QObject* s) { KyrBtn_ASEMAdjClick(s); };
    auto* hiC = EnsureChild<TCheckBox>(this, aGroup, "CkBox_ASemHiCurrent", made);
    if (made) {
        hiC->setCaption(QStringLiteral("HiC"));
        hiC->setToolTip(QStringLiteral("High Current"));
    }
    hiC->OnClick = [this](QObject* s) { CkBox_ASemHiCurrentClick(s); };
    // The handler passes on the position in this list, counted from 0: "AP 1" goes out as 0 and
    // "AP 6" as 5. Changing the order of the items changes which aperture is asked for.
    auto* apNo = EnsureChild<TComboBox>(this, aGroup, "CbBox_ASEMApNo", made);
    if (made) {
        apNo->setStyle(TComboBoxStyle::csDropDownList);
        apNo->setItems({ "AP 1", "AP 2", "AP 3", "AP 4", "AP 5", "AP 6" });
        apNo->setToolTip(QStringLiteral("Aperture #"));
    }
    apNo->OnChange = [this](QObject* s) { CbBox_ASEMApNoChange(s); };
    auto* acc = EnsureChild<TComboBox>(this, aGroup, "CbBox_ASEMAcc", made);
    if (made) {
        // The style has to be set before lineEdit() is asked for below, as a combo box has an edit
        // field only while it is editable.
        acc->setStyle(TComboBoxStyle::csDropDown);
        acc->setItems({ "500", "1000", "2000", "3000", "4000", "5000", "10000", "15000", "20000", "25000", "30000" });
    }
    // Typed digits are not a voltage until confirmed: the column only gets a
    // chosen item, Enter or the text left behind on leaving the box, so a
    // half-typed number never reaches it.
    acc->OnChange = nullptr;
    // Connections add up where an assigned handler is replaced, so they are made only for a new
    // box; otherwise a second run would apply each voltage twice.
    if (made) {
        QObject::connect(acc, &QComboBox::activated, this, [this, acc] { CbBox_ASEMAccChange(acc); });
        if (QLineEdit* edit = acc->lineEdit())
            QObject::connect(edit, &QLineEdit::editingFinished, this, [this, acc] { CbBox_ASEMAccExit(acc); });
    }
    // Comes last because the layout finds the controls by name and passes over those that do not
    // exist yet.
    striplayout::LayOutSemConditionGroups(this);
}

// Serves both beam buttons and tells them apart by Sender; another control is ignored. The main
// window's own steps are handed to the shared switch as callbacks.
void TForm_KyrMain::KyrBtn_FIBEBClick(QObject* Sender)
{
    if (Sender != KyrBtn_EB && Sender != KyrBtn_FIB)
        return;
    beamswitch::Steps steps;
    steps.afterIon = [this] {
        // The neutraliser button becomes usable with the ion beam only if one of the two
        // neutraliser options is installed.
        if (SPB_EShower && (hasOption(*this, "MSEM2 Neutralizer") || hasOption(*this, "Charge Neutralizer")))
            SPB_EShower->setEnabled(true);
        maintewindow::ShowIonBeamSelected(true);
    };
    steps.beforeElectron = [this] {
        if (!SPB_EShower)
            return;
        // The button is let up before its handler is run, so that the handler finds it up and
        // switches the neutraliser off.
        if (SPB_EShower->Down()) {
            SPB_EShower->setDown(false);
            SPB_EShowerClick(SPB_EShower);
        }
        // Disabled even if it was up already, so that it cannot be pressed while the electron beam
        // is in use; afterIon enables it again.
        SPB_EShower->setEnabled(false);
    };
    steps.afterElectron = [this] {
        RestoreSemAfterNeutralize();
        maintewindow::ShowElectronBeamSelected(true);
    };
    beamswitch::SwitchBeam(this, *this, 1, Sender == KyrBtn_EB, LastBeamIsEB, steps);
}

// The click has changed the button already, so Down() is the state now wanted. A missing button
// counts as up.
void TForm_KyrMain::KyrBtn_WideViewClick(QObject*)
{
    beamswitch::WideView(KyrBtn_WideView && KyrBtn_WideView->Down(), WideViewReturnCondition);
}

void TForm_KyrMain::SpeedButtonOpenDlgForSemConditionClick(QObject*)
{
    semcolumns::JSemLoadOpticsFile();
}

void TForm_KyrMain::KyrBtn_ASEMAdjClick(QObject*)
{
    if (ZSEMAlignDlg)
        ShowInFront(ZSEMAlignDlg);
}

void TForm_KyrMain::CkBox_ASemHiCurrentClick(QObject* Sender)
{
    // The cast gives null for a Sender of another type, and then nothing is sent to the column.
    // The two combo box handlers below do the same.
    if (const auto* box = qobject_cast<const TCheckBox*>(Sender))
        beamswitch::ApplyASemHighCurrent(box->Checked());
}

void TForm_KyrMain::CbBox_ASEMApNoChange(QObject* Sender)
{
    if (const auto* box = qobject_cast<const TComboBox*>(Sender))
        beamswitch::ApplyASemApertureItem(box->ItemIndex());
}

// Reads the whole text of the box, so a chosen item and a typed number take the same path.
void TForm_KyrMain::CbBox_ASEMAccChange(QObject* Sender)
{
    if (const auto* box = qobject_cast<const TComboBox*>(Sender))
        beamswitch::ApplyASemAccText(box->Text());
}

// Leaving the box or pressing Enter confirms the typed text just as choosing an item does.
void TForm_KyrMain::CbBox_ASEMAccExit(QObject* Sender)
{
    CbBox_ASEMAccChange(Sender);
}
