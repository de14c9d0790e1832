/*
 * Builds a small window that moves the first copy of an area array and changes its pitch, writing
 * each change straight into the area behind ProcData. FormShow loads the edits from that area;
 * arrow clicks and leaving an edit then push values back, so OK has nothing left to store. Arrow
 * clicks and position edits also ask the processing view to repaint its preview. ProcData may be
 * null, in which case the handlers write to no area.
 */
#include "processing/TestArray.h"

#include <algorithm>

#include "foundation/controls/RZNEdit.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/ProcessView.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "processing/KYRProcArea.h"

// Stays null until the code that creates the window assigns it; the constructor does not.
TFormTestArray* FormTestArray = nullptr;

namespace testarrayform
{
// The range of plus or minus 1e9 is only a starting point: StepEdit narrows it, and the pitch
// edits are clamped when they are left.
TRealEdit* RealEdit(QWidget* parent, const char* name, int left, int top)
{
    auto* e = new TRealEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setBounds(left, top, 80, 21);
    e->setMinValue(-1.0e9);
    e->setMaxValue(1.0e9);
    e->setFormatString(QStringLiteral("%.3f"));
    return e;
}

TUpDown* UpDown(QWidget* parent, const char* name, int left, int top)
{
    auto* u = new TUpDown(parent);
    u->setObjectName(QString::fromLatin1(name));
    u->setBounds(left, top, 17, 21);
    u->setMin(-100);
    u->setMax(100);
    return u;
}

// Takes RealEdit's edit and overrides its width, range and format. The range leaves out zero and
// negative steps, because UpDownClick takes the direction from the button and the spinner.
TRealEdit* StepEdit(QWidget* parent, const char* name, int top)
{
    TRealEdit* e = RealEdit(parent, name, 130, top);
    e->setWidth(50);
    e->setMinValue(0.01);
    e->setMaxValue(10.0);
    e->setFormatString(QStringLiteral("%.2f"));
    e->setValue(1.0);
    return e;
}
} // namespace testarrayform

TFormTestArray::TFormTestArray(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormTestArray"));
    setWindowTitle(QStringLiteral("Array Position Adjust"));
    resize(230, 290);
    using namespace testarrayform;

    GroupBoxPosition = new TGroupBox(QStringLiteral("Position"), this);
    GroupBoxPosition->setObjectName(QStringLiteral("GroupBoxPosition"));
    GroupBoxPosition->setBounds(8, 8, 214, 100);
    auto* labelX = new TLabel(QStringLiteral("X"), GroupBoxPosition);
    labelX->move(8, 22);
    RePosX = RealEdit(GroupBoxPosition, "RePosX", 24, 20);
    UpDownPosX = UpDown(GroupBoxPosition, "UpDownPosX", 106, 20);
    auto* labelY = new TLabel(QStringLiteral("Y"), GroupBoxPosition);
    labelY->move(8, 50);
    RePosY = RealEdit(GroupBoxPosition, "RePosY", 24, 48);
    UpDownPosY = UpDown(GroupBoxPosition, "UpDownPosY", 106, 48);
    RePosDelta = StepEdit(GroupBoxPosition, "RePosDelta", 34);

    GroupBoxPitch = new TGroupBox(QStringLiteral("Pitch"), this);
    GroupBoxPitch->setObjectName(QStringLiteral("GroupBoxPitch"));
    GroupBoxPitch->setBounds(8, 116, 214, 100);
    RePitchX = RealEdit(GroupBoxPitch, "RePitchX", 24, 20);
    UpDownPitchX = UpDown(GroupBoxPitch, "UpDownPitchX", 106, 20);
    RePitchY = RealEdit(GroupBoxPitch, "RePitchY", 24, 48);
    UpDownPitchY = UpDown(GroupBoxPitch, "UpDownPitchY", 106, 48);
    RePitchDelta = StepEdit(GroupBoxPitch, "RePitchDelta", 34);

    CbShowFrame = new TCheckBox(QStringLiteral("Show Frame"), this);
    CbShowFrame->setObjectName(QStringLiteral("CbShowFrame"));
    CbShowFrame->setBounds(8, 224, 100, 17);
    LblError = new TLabel(QString(), this);
    LblError->setObjectName(QStringLiteral("LblError"));
    LblError->move(8, 248);
    BtnOK = new TButton(this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setCaption(QStringLiteral("OK"));
    BtnOK->setBounds(146, 244, 75, 25);

    // The four spinners share one handler, which tells them apart by sender. Handlers are attached
    // last, once every control they read exists.
    for (TUpDown* u : { UpDownPosX, UpDownPosY, UpDownPitchX, UpDownPitchY })
        u->OnClick = [this](QObject* sender, TUDBtnType button) { UpDownClick(sender, button); };
    RePosX->OnExit = [this](QObject* s) { RePosXExit(s); };
    RePosY->OnExit = [this](QObject* s) { RePosYExit(s); };
    RePitchX->OnExit = [this](QObject* s) { RePitchXExit(s); };
    RePitchY->OnExit = [this](QObject* s) { RePitchYExit(s); };
    CbShowFrame->OnClick = [this](QObject* s) { CbShowFrameClick(s); };
    BtnOK->OnClick = [this](QObject* s) { BtnOKClick(s); };
}

void TFormTestArray::FormShow(QObject*)
{
    // Without an area the edits keep what they showed before.
    if (ProcData) {
        RePosX->setValue(ProcData->GetPosX());
        RePosY->setValue(ProcData->GetPosY());
        RePitchX->setValue(ProcData->GetArrayPitchX());
        RePitchY->setValue(ProcData->GetArrayPitchY());
    }
    // The spinners' own counters carry no value: UpDownClick looks at the button, not at the
    // position.
    for (TUpDown* u : { UpDownPosX, UpDownPosY, UpDownPitchX, UpDownPitchY })
        u->setPosition(0);
}

void TFormTestArray::UpDownClick(QObject* Sender, TUDBtnType Button)
{
    if (!ProcData)
        return;
    const bool position = Sender == UpDownPosX || Sender == UpDownPosY;
    double step = (position ? RePosDelta : RePitchDelta)->Value();
    // The step edit holds a magnitude and the button gives its sign. With a step of 0.5, btPrev on
    // the Y pitch gives -0.5 here and +0.5 after the flip below, so a pitch of 20.0 becomes 20.5.
    if (Button == TUDBtnType::btPrev)
        step = -step;
    // The Y pitch counts downwards on the screen: its up arrow closes the rows up.
    if (Sender == UpDownPitchY)
        step = -step;
    if (Sender == UpDownPosX) {
        // A position step starts from the number in the edit, while a pitch step below starts from
        // the pitch stored in the area.
        const double x = RePosX->Value() + step;
        RePosX->setValue(x);
        ProcData->SetPosX(x);
    } else if (Sender == UpDownPosY) {
        const double y = RePosY->Value() + step;
        RePosY->setValue(y);
        ProcData->SetPosY(y);
    } else if (Sender == UpDownPitchX) {
        // The clamp comes before the store, so 9999.8 plus 0.5 is stored as 10000. The edit is
        // then filled from the area, not from the sum.
        ProcData->SetArrayPitchX(std::clamp(ProcData->GetArrayPitchX() + step, 0.0, kMaxPitch));
        RePitchX->setValue(ProcData->GetArrayPitchX());
    } else if (Sender == UpDownPitchY) {
        ProcData->SetArrayPitchY(std::clamp(ProcData->GetArrayPitchY() + step, 0.0, kMaxPitch));
        RePitchY->setValue(ProcData->GetArrayPitchY());
    } else {
        return;
    }
    ProcessViewRepaintArrayPreview();
}

void TFormTestArray::RePosXExit(QObject*)
{
    RePosX->setValue(RePosX->Value());
    ProcessViewRepaintArrayPreview();
    if (ProcData)
        ProcData->SetPosX(RePosX->Value());
}

void TFormTestArray::RePosYExit(QObject*)
{
    RePosY->setValue(RePosY->Value());
    ProcessViewRepaintArrayPreview();
    if (ProcData)
        ProcData->SetPosY(RePosY->Value());
}

void TFormTestArray::RePitchXExit(QObject*)
{
    // The edit itself accepts negative and very large numbers, so the pitch limits are applied
    // here: -5 becomes 0. The clamped value is what the area receives.
    RePitchX->setValue(std::clamp(RePitchX->Value(), 0.0, kMaxPitch));
    if (ProcData)
        ProcData->SetArrayPitchX(RePitchX->Value());
}

void TFormTestArray::RePitchYExit(QObject*)
{
    RePitchY->setValue(std::clamp(RePitchY->Value(), 0.0, kMaxPitch));
    if (ProcData)
        ProcData->SetArrayPitchY(RePitchY->Value());
}

void TFormTestArray::CbShowFrameClick(QObject*)
{
    ProcessViewRepaintArrayPreview();
}

void TFormTestArray::BtnOKClick(QObject*)
{
    // The preview is switched off before the area window returns. If there is no such window, or
    // it is already visible, both steps are skipped.
    if (TKYRProcArea* area = ProcessViewProcArea(); area && area->isHidden()) {
        ProcessViewShowArrayPreview(false);
        area->show();
    }
    hide();
    // The processing view disabled the main window while this one is shown.
    EnableMainStrip(true);
}
