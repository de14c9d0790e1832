/*
 * Polls the hardware servers for active errors and shows their texts in a window. Showing the
 * window runs check, which compares the active set with the one taken before, rebuilds the list
 * and logs it when they differ, and then either arms the timer for another round or closes the
 * window. The link made in FormCreate supplies the numbers, and the store made in OpenErrorStore
 * supplies the texts. The link may be absent, which counts as no active errors.
 */
#include "foundation/config/FormErrMsg.h"

#include <QLoggingCategory>

#include "foundation/config/ErrMsgDataBase.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/controls/OperationLog.h"
#include "foundation/link/HardwareErrorLink.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/instrument/OleError.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

Q_LOGGING_CATEGORY(lcFormErrMsg, "kyr.foundation.formerrmsg")

TFormErrMsg* FormErrMsg = nullptr;

TFormErrMsg::TFormErrMsg(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormErrMsg"));
    setWindowTitle(QStringLiteral("Error Message"));
    setStayOnTop(true);
    resize(580, 405);

    PnlBase = new TPanel(this);
    PnlBase->setObjectName(QStringLiteral("PnlBase"));
    PnlBase->setGeometry(0, 0, 580, 405);
    PnlBase->setColor(clRed);
    QFont f(QStringLiteral("Arial"));
    f.setBold(true);
    PnlBase->setFont(f);
    LblMachineType = new TKyrLabel(PnlBase);
    LblMachineType->setObjectName(QStringLiteral("LblMachineType"));
    LblMachineType->setCaption(QStringLiteral("KYR"));
    LblMachineType->setFontColor(clWhite);
    LblMachineType->setTransparent(true);
    LblMachineType->move(16, 12);
    LblErr = new TKyrLabel(PnlBase);
    LblErr->setObjectName(QStringLiteral("LblErr"));
    LblErr->setCaption(QStringLiteral("Hardware Error Messages : "));
    LblErr->setFontColor(clWhite);
    LblErr->setTransparent(true);
    LblErr->move(16, 40);
    MemoErr = new TMemo(PnlBase);
    MemoErr->setObjectName(QStringLiteral("MemoErr"));
    MemoErr->setReadOnly(true);
    MemoErr->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoErr->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoErr->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoErr->setGeometry(16, 68, 548, 270);
    BtnClose = new TKyrBtn(PnlBase);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    BtnClose->setCaption(QStringLiteral("CLOSE"));
    BtnClose->setButtonWidth(TKYRButtonWidth::W120);
    BtnClose->move(230, 350);
    BtnClose->OnClick = [this](QObject* s) { BtnCloseClick(s); };
    TimerMonitor = new TTimer(this);
    TimerMonitor->setObjectName(QStringLiteral("TimerMonitor"));
    // Stays off until check has found something to list.
    TimerMonitor->setEnabled(false);
    TimerMonitor->setInterval(500);
    TimerMonitor->OnTimer = [this] { TimerMonitorTimer(); };
}

// Defined here, where the link and the store are complete types, because the unique_ptr members
// need that to delete them.
TFormErrMsg::~TFormErrMsg() = default;

void TFormErrMsg::OpenErrorStore(bool IsKyr)
{
    // Creating the store also prepares its table, so this call can take time, show a message or
    // throw. Until it has run, textOf gives a single blank.
    ErrMsgDataBase = std::make_unique<TErrMsgDataBase>();
    LblMachineType->setCaption(IsKyr ? QStringLiteral("KYR") : QStringLiteral("PYX"));
}

void TFormErrMsg::FormCreate(QObject*)
{
    // Without servers the window cannot poll; it stays quiet rather than
    // stopping the program's start.
    try {
        KyrCom = MakeHardwareErrorLink();
    } catch (const EOleError& e) {
        qCWarning(lcFormErrMsg) << "hardware-error window has no link:" << e.message();
    }
    changed_ = false;
    // Starting from an empty set makes the first poll with an active error count as a change, so
    // that error is listed and logged.
    errors_.fill(false);
    TimerMonitor->setInterval(500);
}

void TFormErrMsg::FormShow(QObject*)
{
    // The first check is silent; the beep comes with the timer, 500 ms later at the earliest.
    check();
}

void TFormErrMsg::FormClose(QObject*, TCloseAction&)
{
    // A closed window must not go on polling. The known error set is kept, so showing the window
    // again with the same errors active does not log them a second time.
    TimerMonitor->setEnabled(false);
}

void TFormErrMsg::FormDestroy(QObject*)
{
    TimerMonitor->setEnabled(false);
    KyrCom.reset();
}

void TFormErrMsg::TimerMonitorTimer()
{
    check();
    Beep();
}

void TFormErrMsg::BtnCloseClick(QObject*)
{
    try {
        if (KyrCom)
            KyrCom->RequestHardwareErrorClear();
    } catch (const EOleError& e) {
        qCWarning(lcFormErrMsg) << "the clear request failed:" << e.message();
    }
    // Closes whether or not the clear request got through.
    Close();
}

QString TFormErrMsg::textOf(int number)
{
    return ErrMsgDataBase ? ErrMsgDataBase->GetMessage(number) : QStringLiteral(" ");
}

bool TFormErrMsg::GetFirstError(QString& text)
{
    text.clear();
    // The link answers -1 when there is no error; a missing link is mapped to the same value, so
    // callers need one test only.
    const int32_t n = KyrCom ? KyrCom->GetFirstHardwareError() : -1;
    if (n == -1)
        return false;
    text = textOf(n);
    return true;
}

// Continues the walk that GetFirstError began. The position is kept by the link, so a fresh
// GetFirstError call starts the walk over.
bool TFormErrMsg::GetNextError(QString& text)
{
    text.clear();
    const int32_t n = KyrCom ? KyrCom->GetNextHardwareError() : -1;
    if (n == -1)
        return false;
    text = textOf(n);
    return true;
}

bool TFormErrMsg::ErrorsChanged()
{
    changed_ = false;
    std::array<bool, 152> fresh {};
    if (KyrCom) {
        // At most one pass over the 151 numbers, whatever the link answers.
        int32_t n = KyrCom->GetFirstHardwareError();
        for (int guard = 0; n != -1 && guard <= 151; ++guard) {
            // Numbers outside the range are ignored, as they would index past the array. Slot 0 is
            // unused so that the number itself is the index.
            if (n >= 1 && n <= 151)
                fresh[static_cast<size_t>(n)] = true;
            n = KyrCom->GetNextHardwareError();
        }
    }
    // Compares slot by slot and takes over the new state in the same pass. Going from error 3
    // alone to 3 and 7 flips slot 7 and reports a change; an error that has gone away counts just
    // as much.
    for (size_t i = 1; i < fresh.size(); ++i) {
        if (fresh[i] != errors_[i]) {
            errors_[i] = fresh[i];
            changed_ = true;
        }
    }
    return changed_;
}

void TFormErrMsg::check()
{
    // Stopped for the whole check, because fetching a text can open a message box whose event loop
    // would otherwise let a tick start a second check inside this one.
    TimerMonitor->setEnabled(false);
    try {
        if (ErrorsChanged()) {
            QStringList lines;
            QString text;
            int guard = 0;
            // Walks the link again from the start, as ErrorsChanged has used up its own walk. The
            // full list is rebuilt, so after a change from 3 to 3 and 7 both are written to the
            // log.
            for (bool more = GetFirstError(text); more && guard <= 151; more = GetNextError(text), ++guard) {
                if (text.isEmpty())
                    continue;
                WriteOperationLogEntry(OperationLogKind::Alarm, text);
                QString shown = text;
                // The log receives the text as stored, while the memo gets plain line feeds. One
                // built-in stage text contains such a break. The empty line added after each entry
                // separates it from the next.
                shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
                lines << shown << QString();
            }
            MemoErr->setLines(lines);
        }
    } catch (const EOleError& e) {
        // The list stays as it was; the next tick asks again.
        qCWarning(lcFormErrMsg) << "the active errors could not be read:" << e.message();
    }
    // Tests what is on display, not whether the set changed: an unchanged, non-empty list keeps
    // the timer running.
    if (!MemoErr->Lines().isEmpty())
        TimerMonitor->setEnabled(true);
    else
        Close();
}
