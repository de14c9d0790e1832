/*
 * Builds the window in code and carries the operator's choices to the picoammeter control. The
 * constructor makes the widgets and attaches the handlers last; FormCreate then sends the starting
 * modes and selects the interface and model through the radio groups, so their handlers do the
 * sending. From there each click passes one setting on, and the open button decides whether
 * sampling may be pressed. The read button goes the other way, from the control to the widgets,
 * and must work around the handlers that its own changes set off.
 */
#include "maintenance/utility/TestPicoammeter.h"
#include "foundation/numeric/CheckedNumber.h"
#include "maintenance/utility/PlaceControl.h"

#include "platform/base/SysUtils.h"
#include "platform/picoammeter/AxPicoammeter.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"

TForm_Picoammeter* Form_Picoammeter = nullptr;

namespace testpicoammeter
{
using maintenancecontrols::Placed;

// The caption is read as Latin-1, so a literal with characters beyond that set would come out
// wrong. The parent widget owns the box, as Qt parents do, and nothing here deletes it.
TGroupBox* group(QWidget* parent, const char* name, const char* caption, int left, int top, int width, int height)
{
    auto* g = Placed(new TGroupBox(parent), name, left, top, width, height);
    g->setTitle(QString::fromLatin1(caption));
    return g;
}

// The order of the items matters, because the handlers send or compare the item's index. No item
// is selected here; the start-up choice is left to the caller.
TRadioGroup* radio(QWidget* parent, const char* name, const char* caption, const QStringList& items, int left,
    int top, int width, int height)
{
    auto* r = Placed(new TRadioGroup(parent), name, left, top, width, height);
    r->setTitle(QString::fromLatin1(caption));
    r->setItems(items);
    return r;
}

TButton* button(QWidget* parent, const char* name, const char* caption, int left, int top, int width)
{
    auto* b = Placed(new TButton(parent), name, left, top, width, 25);
    b->setText(QString::fromLatin1(caption));
    return b;
}

// A toggle: down and up on alternate presses.
TSpeedButton* toggle(QWidget* parent, const char* name, const char* caption, int group, int left, int top)
{
    auto* b = Placed(new TSpeedButton(parent), name, left, top, 140, 30);
    b->setCaption(QString::fromLatin1(caption));
    // Each toggle needs a group number of its own, since speed buttons that share a group release
    // one another. With all-up allowed, the single button of a group can also be released by a
    // second press.
    b->setGroupIndex(group);
    b->setAllowAllUp(true);
    return b;
}
} // namespace testpicoammeter

TForm_Picoammeter::TForm_Picoammeter(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("Form_Picoammeter"));
    setWindowTitle(QStringLiteral("Check Probe Current"));
    resize(931, 515);
    buildControls();
}

void TForm_Picoammeter::buildControls()
{
    using namespace testpicoammeter;
    // The control and the panel fill the window side by side: 610 + 321 gives the width of 931 set
    // in the constructor. A change to one width needs the others changed too.
    AxPicoAmmeter = Placed(new TAxPicoammeter(this), "AxPicoAmmeter", 0, 0, 610, 515);
    Panel_PicoControl = Placed(new TPanel(this), "Panel_PicoControl", 610, 0, 321, 515);

    GroupBox_Chart = group(Panel_PicoControl, "GroupBox_Chart", "Chart", 8, 4, 305, 56);
    Placed(new TLabel(QStringLiteral("Current"), GroupBox_Chart), "LblCurProbe", 8, 24, 56, 20);
    EdCurProbe = Placed(new TEdit(GroupBox_Chart), "EdCurProbe", 68, 22, 80, 24);
    // Only a text to start from; nothing goes to the control until the current's "Set" is pressed.
    EdCurProbe->setText(QStringLiteral("15.00"));
    LblpAnA = Placed(new TLabel(QStringLiteral("pA"), GroupBox_Chart), "LblpAnA", 154, 24, 30, 20);
    BtnSetCurProbe = button(GroupBox_Chart, "BtnSetCurProbe", "Set", 200, 22, 90);

    BtnRead = button(Panel_PicoControl, "BtnRead", "Read Property Value", 8, 66, 305);

    GroupBox_Mainte = group(Panel_PicoControl, "GroupBox_Mainte", "Mainte", 8, 96, 305, 340);
    GroupBox_Machine = group(GroupBox_Mainte, "GroupBox_Machine", "Machine Setting", 6, 18, 293, 132);
    RdoInterface = radio(GroupBox_Machine, "RdoInterface", "GPIB Interface ",
        { QStringLiteral("PCI Card"), QStringLiteral("USB") }, 6, 18, 136, 56);
    RdoModel = radio(GroupBox_Machine, "RdoModel", "Model", { QStringLiteral("485"), QStringLiteral("6485") }, 150,
        18, 136, 56);
    GroupBox_Address = group(GroupBox_Machine, "GroupBox_Address", "Address", 6, 76, 281, 50);
    EdAdrs = Placed(new TEdit(GroupBox_Address), "EdAdrs", 8, 20, 60, 24);
    // Stands only until FormCreate selects model 6485, whose handler replaces it with 14.
    EdAdrs->setText(QStringLiteral("22"));
    BtnSetAdrs22 = button(GroupBox_Address, "BtnSetAdrs22", "22", 76, 20, 56);
    BtnSetAdrs14 = button(GroupBox_Address, "BtnSetAdrs14", "14", 138, 20, 56);
    BtnSetAdrs = button(GroupBox_Address, "BtnSetAdrs", "Set", 200, 20, 72);

    GroupBox_Mode = group(GroupBox_Mainte, "GroupBox_Mode", "Mode", 6, 154, 293, 136);
    RdoDebug = radio(GroupBox_Mode, "RdoDebug", "Debug", { QStringLiteral("False"), QStringLiteral("True") }, 6, 18,
        136, 56);
    RdoUser = radio(GroupBox_Mode, "RdoUser", "User", { QStringLiteral("Normal"), QStringLiteral("Mainte") }, 150, 18,
        136, 56);
    RdoIonElec = radio(GroupBox_Mode, "RdoIonElec", "Ion / Electron",
        { QStringLiteral("Ion"), QStringLiteral("Electron") }, 6, 76, 136, 56);
    RdoEdit = radio(GroupBox_Mode, "RdoEdit", "Edit", { QStringLiteral("Automatic"), QStringLiteral("Manual") }, 150,
        76, 136, 56);
    // Index 0 in all four groups agrees with the modes FormCreate sends: debug off, user 0, ion,
    // automatic editing.
    for (TRadioGroup* r : { RdoDebug, RdoUser, RdoIonElec, RdoEdit })
        r->setItemIndex(0);
    BtnOpen = toggle(GroupBox_Mainte, "BtnOpen", "Open/Setup", 1, 80, 298);

    GroupBox_Read = group(Panel_PicoControl, "GroupBox_Read", "Read", 8, 442, 305, 64);
    BtnSampling = toggle(GroupBox_Read, "BtnSampling", "Sampling Start", 2, 80, 22);
    // Stays disabled until BtnOpenClick finds the open button down after the control has answered.
    BtnSampling->setEnabled(false);

    // Handlers come after the start-up items, so building runs none of them.
    RdoInterface->OnClick = [this](QObject* s) { RdoInterfaceClick(s); };
    RdoModel->OnClick = [this](QObject* s) { RdoModelClick(s); };
    // One handler serves the three address buttons and the current's "Set", and tells them apart
    // by the sender.
    for (TButton* b : { BtnSetAdrs22, BtnSetAdrs14, BtnSetAdrs, BtnSetCurProbe })
        b->OnClick = [this](QObject* s) { BtnSetAdrsClick(s); };
    for (TRadioGroup* r : { RdoDebug, RdoUser, RdoIonElec, RdoEdit })
        r->OnClick = [this](QObject* s) { RdoModeClick(s); };
    BtnOpen->OnClick = [this](QObject* s) { BtnOpenClick(s); };
    BtnSampling->OnClick = [this](QObject* s) { BtnSamplingClick(s); };
    BtnRead->OnClick = [this](QObject* s) { BtnReadClick(s); };
}

// The four modes are sent directly because their groups already show index 0. Interface and model
// are selected in the groups instead, and their handlers send them: model index 1 sends the model
// type, then writes 14 in the address edit and sends address 14.
void TForm_Picoammeter::FormCreate(QObject*)
{
    AxPicoAmmeter->SetDebugMode(false);
    AxPicoAmmeter->SetUserMode(0);
    AxPicoAmmeter->SetIonElectron(0);
    AxPicoAmmeter->SetEditMode(false);
    RdoInterface->setItemIndex(0);
    RdoModel->setItemIndex(1);
}

void TForm_Picoammeter::RdoInterfaceClick(QObject*)
{
    AxPicoAmmeter->SetInterfaceType(RdoInterface->ItemIndex());
}

void TForm_Picoammeter::RdoModelClick(QObject*)
{
    // The model goes out before the address. With nothing selected (index -1) neither branch runs
    // and the address stays as it is.
    AxPicoAmmeter->SetModelType(RdoModel->ItemIndex());
    if (RdoModel->ItemIndex() == 1)
        BtnSetAdrsClick(BtnSetAdrs14);
    else if (RdoModel->ItemIndex() == 0)
        BtnSetAdrsClick(BtnSetAdrs22);
}

void TForm_Picoammeter::BtnSetAdrsClick(QObject* Sender)
{
    // Handled first and left at once, so setting the current never sends an address as well.
    if (Sender == BtnSetCurProbe) {
        // A text that is no number goes to the caller, as the conversion raises it.
        AxPicoAmmeter->SetCurrentData(StrToCheckedFloat(EdCurProbe->Text()));
        return;
    }
    if (Sender == BtnSetAdrs22)
        EdAdrs->setText(QStringLiteral("22"));
    else if (Sender == BtnSetAdrs14)
        EdAdrs->setText(QStringLiteral("14"));
    else if (Sender != BtnSetAdrs)
        return;
    // The presets also pass through the edit, so the address shown and the one sent come from the
    // same text.
    AxPicoAmmeter->SetAddress(StrToInt(EdAdrs->Text()));
}

void TForm_Picoammeter::RdoModeClick(QObject* Sender)
{
    // Only the group that was clicked is sent; the colour and the unit below are refreshed
    // whichever it was.
    if (Sender == RdoDebug)
        AxPicoAmmeter->SetDebugMode(RdoDebug->ItemIndex() == 1);
    else if (Sender == RdoUser)
        AxPicoAmmeter->SetUserMode(RdoUser->ItemIndex());
    else if (Sender == RdoIonElec)
        AxPicoAmmeter->SetIonElectron(RdoIonElec->ItemIndex());
    else if (Sender == RdoEdit)
        AxPicoAmmeter->SetEditMode(RdoEdit->ItemIndex() == 1);
    // What the control reports, not what was asked, colours the group and names the unit.
    RdoDebug->setColor(AxPicoAmmeter->DebugMode() ? clGreen : clBtnFace);
    // Zero, the ion side, shows pA; every other value shows nA.
    SetCaption(LblpAnA, AxPicoAmmeter->IonElectron() != 0 ? QStringLiteral("nA") : QStringLiteral("pA"));
}

void TForm_Picoammeter::BtnOpenClick(QObject*)
{
    // The button has already changed when the handler runs, so Down() is what the operator asks
    // for. A negative result is a refusal and turns the button back.
    if (BtnOpen->Down()) {
        if (AxPicoAmmeter->Open() < 0)
            BtnOpen->setDown(false);
    } else {
        if (AxPicoAmmeter->Close() < 0)
            BtnOpen->setDown(true);
    }
    // Uses the button's state after a possible refusal: a failed opening leaves sampling disabled,
    // a failed closing leaves it enabled.
    BtnSampling->setEnabled(BtnOpen->Down());
    // Closing ends the control's sampling; the button says so.
    if (!BtnOpen->Down())
        BtnSampling->setDown(false);
}

void TForm_Picoammeter::BtnSamplingClick(QObject*)
{
    AxPicoAmmeter->SetSamplingStart(BtnSampling->Down());
}

void TForm_Picoammeter::BtnReadClick(QObject*)
{
    // Everything is read before anything is shown: a new model choice sends
    // that model's usual address, which must not replace the one read.
    TAxPicoammeter& ax = *AxPicoAmmeter;
    const int interfaceType = ax.InterfaceType();
    const int model = ax.ModelType();
    const int address = ax.Address();
    const double current = ax.CurrentData();
    const bool debug = ax.DebugMode();
    const int user = ax.UserMode();
    const int ionElectron = ax.IonElectron();
    const bool manual = ax.EditMode();
    const bool sampling = ax.SamplingStart();
    RdoInterface->setItemIndex(interfaceType);
    RdoModel->setItemIndex(model);
    EdAdrs->setText(QString::number(address));
    // Example: the control holds model 485 with address 30 while the window shows 6485. Selecting
    // 485 sends 22, so the control now reports 22, and this sends 30 again.
    if (ax.Address() != address)
        ax.SetAddress(address);
    EdCurProbe->setText(FormatFloat(QStringLiteral("0.00"), current));
    // A changed choice runs RdoModeClick, which sends this same value back and refreshes the
    // colour and the unit.
    RdoDebug->setItemIndex(debug ? 1 : 0);
    RdoUser->setItemIndex(user == 1 ? 1 : 0);
    RdoIonElec->setItemIndex(ionElectron == 1 ? 1 : 0);
    RdoEdit->setItemIndex(manual ? 1 : 0);
    BtnSampling->setDown(sampling);
}
