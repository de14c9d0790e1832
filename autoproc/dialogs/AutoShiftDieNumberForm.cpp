/*
 * Repeats the auto execution sequence a chosen number of times from inside the Start button's
 * click handler. A press checks the count and enters the pass loop; a release that arrives while
 * the loop is still on the stack ends the current sequence and sets StopRequested, which the loop
 * tests between its steps. running_ marks the loop as active and keeps a further press or a new
 * showing from disturbing it.
 */
#include "autoproc/dialogs/AutoShiftDieNumberForm.h"

#include "autoproc/window/FormAutoProc.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/numeric/CheckedNumber.h"
#include "foundation/windows/AutoProcWindow.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"

TFormAutoShiftDieNumber* FormAutoShiftDieNumber = nullptr;

TFormAutoShiftDieNumber::TFormAutoShiftDieNumber(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormAutoShiftDieNumber"));
    setWindowTitle(QStringLiteral("Auto Die Shift Execution"));
    setStayOnTop(true);
    setNoBorderIcons();
    Position = TPosition::poScreenCenter;
    LabelShiftNumber = new TLabel(this);
    LabelShiftNumber->setObjectName(QStringLiteral("LabelShiftNumber"));
    LabelShiftNumber->setText(QStringLiteral("Die Shift Number:"));
    LabelShiftNumber->setGeometry(8, 12, 110, 18);
    EditShiftNumber = new TEdit(this);
    EditShiftNumber->setObjectName(QStringLiteral("EditShiftNumber"));
    EditShiftNumber->setGeometry(120, 10, 60, 22);
    UpDownShiftNumber = new TUpDown(this);
    UpDownShiftNumber->setObjectName(QStringLiteral("UpDownShiftNumber"));
    UpDownShiftNumber->setGeometry(180, 10, 16, 22);
    // These limits are also the range runPasses accepts for typed text, so changing them here
    // changes both.
    UpDownShiftNumber->setMin(1);
    UpDownShiftNumber->setMax(1000);
    UpDownShiftNumber->setAssociate(EditShiftNumber);
    UpDownShiftNumber->setPosition(100);
    EditShiftNumber->setText(QStringLiteral("100"));
    CheckBoxSaveImage = new TCheckBox(QStringLiteral("Save Image to Image Index"), this);
    CheckBoxSaveImage->setObjectName(QStringLiteral("CheckBoxSaveImage"));
    CheckBoxSaveImage->setGeometry(8, 42, 200, 20);
    KyrBtnStartAutoDieShiftExecution = new TKyrBtn(this);
    KyrBtnStartAutoDieShiftExecution->setObjectName(QStringLiteral("KyrBtnStartAutoDieShiftExecution"));
    KyrBtnStartAutoDieShiftExecution->setCaption(QStringLiteral("Start"));
    // A group of its own with all-up allowed lets the button latch down and be released again; the
    // click handler tells the two apart through Down().
    KyrBtnStartAutoDieShiftExecution->setGroupIndex(1);
    KyrBtnStartAutoDieShiftExecution->setAllowAllUp(true);
    KyrBtnStartAutoDieShiftExecution->setGeometry(8, 70, 90, 36);
    KyrBtnStartAutoDieShiftExecution->OnClick = [this](QObject* s) { KyrBtnStartAutoDieShiftExecutionClick(s); };
    LabelStatus = new TLabel(this);
    LabelStatus->setObjectName(QStringLiteral("LabelStatus"));
    LabelStatus->setGeometry(110, 80, 160, 18);
    LabelStatus->setText(QStringLiteral("---/---"));
    resize(288, 137);
}

TFormAutoShiftDieNumber::~TFormAutoShiftDieNumber()
{
    StopRequested = true;
    // Only the instance the global names may clear it, so destroying another one leaves the
    // pointer intact.
    if (FormAutoShiftDieNumber == this)
        FormAutoShiftDieNumber = nullptr;
}

bool TFormAutoShiftDieNumber::Running() const
{
    // Turns false as soon as the button is released, although running_ stays set until the loop
    // has finished its current step and left.
    return running_ && KyrBtnStartAutoDieShiftExecution->Down();
}

void TFormAutoShiftDieNumber::FormShow(QObject*)
{
    // Showing the form again during a run must not reset the number of the pass under way or its
    // status text.
    if (running_)
        return;
    CurrentShiftNo = 1;
    LabelStatus->setText(QStringLiteral("---/---"));
}

void TFormAutoShiftDieNumber::KyrBtnStartAutoDieShiftExecutionClick(QObject*)
{
    if (KyrBtnStartAutoDieShiftExecution->Down()) {
        // The passes run inside this handler; a second press while they run
        // only reaches the release branch below.
        if (!running_)
            runPasses();
        return;
    }
    // Released while the passes run: end the window's run and stop after it.
    if (running_)
        (void)AutoProcStopSequence();
    // Set without a run too; that leaves nothing behind, because runPasses clears it before its
    // loop.
    StopRequested = true;
}

void TFormAutoShiftDieNumber::runPasses()
{
    // The number of passes is the up-down's range; any other text is
    // refused, the last number taken comes back and no pass runs.
    double typed = 0;
    QString refused;
    if (!TryFieldValue(QStringLiteral("Die Shift Number"), EditShiftNumber->Text().trimmed(), UpDownShiftNumber->Min(),
            UpDownShiftNumber->Max(), typed, refused, true)) {
        EditShiftNumber->setText(QString::number(UpDownShiftNumber->Position()));
        // The press has already latched the button, so it is raised by hand on this early return.
        KyrBtnStartAutoDieShiftExecution->setDown(false);
        MessageDlg(refused, TMsgDlgType::mtError, mbOK);
        EditShiftNumber->setFocus();
        return;
    }
    const int n = static_cast<int>(typed);
    // Keeps the accepted number as the one to put back when a later entry is refused.
    UpDownShiftNumber->setPosition(n);
    StopRequested = false;
    running_ = true;
    for (int i = 1; i <= n && !StopRequested && FormAutoProc; ++i) {
        LabelStatus->setText(QString::asprintf("%4d/%d", i, n));
        CurrentShiftNo = i;
        AutoProcShowExecutionPage();
        AutoProcStartSequence();
        // The sequence may have been stopped, or its window destroyed, during the call above; such
        // a pass saves no images and shifts nothing.
        if (StopRequested || !FormAutoProc)
            break;
        if (CheckBoxSaveImage->isChecked())
            AutoProcSaveReviewImages();
        // Shifts only between passes: with n = 3 the list runs three times and the sub-dies move
        // twice, so the last pass leaves its selection in place.
        if (i < n && !StopRequested)
            AutoProcShiftSubDiesOfExecRecipes();
    }
    running_ = false;
    KyrBtnStartAutoDieShiftExecution->setDown(false);
}

