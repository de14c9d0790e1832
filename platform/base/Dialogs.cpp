/*
 * Turns each request for a message, input box, modal window or beep into a call on the installed
 * service, with a Qt implementation that shows real widgets and an answerer that records and
 * replies at once. The free functions at the end fill a DialogRequest and hand it to Dialogs(),
 * which picks the service. On the Qt side a list of open modals and one flag are shared:
 * EndAllModals sets the flag and closes what is listed, and the Qt methods that open a modal test
 * the flag before opening and again once a dialog's exec returns. List and flag have no lock, so
 * they belong to the GUI thread, like the widgets they concern.
 */
#include "platform/base/Dialogs.h"

#include <atomic>

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QTextDocument>
#include <QVariant>
#include <QWidget>

#include "platform/base/StopSignals.h"

namespace {

// The modals open through the Qt service, so that a stop from outside can
// close them all; and whether the modals have been ended for good.
std::vector<QPointer<QWidget>>& openModals()
{
    static std::vector<QPointer<QWidget>> open;
    return open;
}
// Goes from false to true once and is not set back, so after a stop later requests are answered
// without showing anything.
bool modalsEnded = false;

// Keeps a modal on the list while it is open.
class OpenModal
{
public:
    // The destructor removes the last entry without looking for its own widget, so these objects
    // must end in the reverse order of their creation. Scoped locals around nested event loops
    // give that order.
    explicit OpenModal(QWidget* w) { openModals().emplace_back(w); }
    ~OpenModal() { openModals().pop_back(); }
    OpenModal(const OpenModal&) = delete;
    OpenModal& operator=(const OpenModal&) = delete;
};

// Null stands for the Qt service. The pointer is not owned, so an installed service must be
// uninstalled before it is destroyed.
std::atomic<DialogService*> installedDialogs{nullptr};

QtDialogService& qtService()
{
    static QtDialogService service;
    return service;
}

// Dynamic property through which EndModal and EndAllModals hand a result to the loop in
// QtDialogService::showModal; it works on a plain QWidget, which has no result of its own.
constexpr const char* kModalResultProperty = "ModalResult";

struct ButtonInfo {
    TMsgDlgBtn flag;
    int result;
    const char* caption;
};

// The order of the rows is the order in which buttons are added to a box. mbHelp has no result of
// its own and yields mrNone.
constexpr ButtonInfo kButtons[] = {
    {mbYes, mrYes, "&Yes"},       {mbNo, mrNo, "&No"},           {mbOK, mrOk, "OK"},
    {mbCancel, mrCancel, "Cancel"}, {mbAbort, mrAbort, "&Abort"}, {mbRetry, mrRetry, "&Retry"},
    {mbIgnore, mrIgnore, "&Ignore"}, {mbAll, mrAll, "&All"},     {mbNoToAll, mrNoToAll, "N&o to All"},
    {mbYesToAll, mrYesToAll, "Yes to &All"}, {mbHelp, mrNone, "&Help"},
};

// The low four bits choose the button set: MB_YESNO | MB_ICONQUESTION is 0x24, and 0x24 & 0xF is
// 4, so Yes and No. A value without a case gives a lone OK.
TMsgDlgButtons buttonsOfBox(unsigned flags)
{
    switch (flags & 0xF) {
    case MB_OKCANCEL: return mbOKCancel;
    case MB_ABORTRETRYIGNORE: return mbAbortRetryIgnore;
    case MB_YESNOCANCEL: return mbYesNoCancel;
    case MB_YESNO: return mbYes | mbNo;
    case MB_RETRYCANCEL: return mbRetry | mbCancel;
    default: return mbOK;
    }
}

// The next four bits choose the icon: 0x24 & 0xF0 is 0x20, a confirmation.
TMsgDlgType typeOfBox(unsigned flags)
{
    switch (flags & 0xF0) {
    case MB_ICONERROR: return TMsgDlgType::mtError;
    case MB_ICONQUESTION: return TMsgDlgType::mtConfirmation;
    case MB_ICONWARNING: return TMsgDlgType::mtWarning;
    case MB_ICONINFORMATION: return TMsgDlgType::mtInformation;
    default: return TMsgDlgType::mtCustom;
    }
}

QString captionOfType(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning: return QStringLiteral("Warning");
    case TMsgDlgType::mtError: return QStringLiteral("Error");
    case TMsgDlgType::mtInformation: return QStringLiteral("Information");
    case TMsgDlgType::mtConfirmation: return QStringLiteral("Confirm");
    default: return QApplication::applicationDisplayName();
    }
}

}  // namespace

bool KeepModalInFront(QWidget* window)
{
    // A window that stays on top (the start-up splash, a docked tool
    // window) would cover an ordinary modal one, and without a window
    // manager nothing lifts it: the operator could not answer it.
    bool onTopShown = false;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != window && w->isVisible() && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            onTopShown = true;
    // A window that already had the hint gives false, so that a caller undoing the change does not
    // strip a hint the window had of its own.
    const bool was = window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    if (onTopShown && !was)
        window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    return onTopShown && !was;
}

// A message names files by their whole path, which holds no space to wrap
// at: the box would be as wide as the path and cut it at the screen's edge.
// A zero-width space after each separator lets the line break there; what
// the text says is unchanged.
static QString WrappableText(const QString& text)
{
    // In rich text a slash may belong to a tag such as </b>, and a character put in there would
    // break the markup.
    if (Qt::mightBeRichText(text))
        return text;
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        out += c;
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            out += QChar(0x200B);
    }
    return out;
}

int QtDialogService::message(const DialogRequest& request)
{
    if (modalsEnded)
        return StopAnswer(request.buttons);
    QMessageBox box;
    KeepModalInFront(&box);
    switch (request.type) {
    case TMsgDlgType::mtWarning: box.setIcon(QMessageBox::Warning); break;
    case TMsgDlgType::mtError: box.setIcon(QMessageBox::Critical); break;
    case TMsgDlgType::mtInformation: box.setIcon(QMessageBox::Information); break;
    case TMsgDlgType::mtConfirmation: box.setIcon(QMessageBox::Question); break;
    default: break;
    }
    box.setWindowTitle(request.caption.isEmpty() ? captionOfType(request.type) : request.caption);
    box.setText(WrappableText(request.text));
    std::vector<std::pair<QAbstractButton*, int>> map;
    for (const ButtonInfo& b : kButtons) {
        if (request.buttons & b.flag) {
            // All buttons get the same role, so the role says nothing about the answer; the map
            // from button to result does.
            QPushButton* button = box.addButton(QString::fromLatin1(b.caption), QMessageBox::ActionRole);
            map.emplace_back(button, b.result);
            // A defaultButton of 0 equals no flag, and then no default is set here.
            if (request.defaultButton == b.flag)
                box.setDefaultButton(button);
        }
    }
    if (request.x >= 0 && request.y >= 0)
        box.move(request.x, request.y);
    {
        const OpenModal open(&box);
        box.exec();
    }
    // A stopped box was closed without a click. For a Yes/No box the fallback at the end would
    // give mrNone, while StopAnswer gives mrNo, an answer the caller offered.
    if (modalsEnded)
        return StopAnswer(request.buttons);
    for (const auto& [button, result] : map) {
        if (box.clickedButton() == button)
            return result;
    }
    return (request.buttons & mbCancel) ? mrCancel : mrNone;
}

int QtDialogService::messageBox(const DialogRequest& request, unsigned)
{
    return message(request);  // modal results and IDxxx share their numbers
}

// The caller's value is changed only on acceptance; on cancel or after a stop it keeps what it
// held.
bool QtDialogService::inputQuery(const DialogRequest& request, QString& value)
{
    if (modalsEnded)
        return false;
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(request.caption);
    dialog.setLabelText(request.text);
    dialog.setTextValue(value);
    int result = QDialog::Rejected;
    {
        const OpenModal open(&dialog);
        result = dialog.exec();
    }
    const bool ok = result == QDialog::Accepted && !modalsEnded;
    if (ok)
        value = dialog.textValue();
    return ok;
}

// Runs its own event loop, since the window need not be a QDialog. The loop ends when the window
// is hidden or a result other than mrNone is set; a window closed without a result counts as
// mrCancel.
int QtDialogService::showModal(QWidget* window)
{
    if (modalsEnded)
        return mrCancel;
    const OpenModal open(window);
    // Clears the result of an earlier showing, which would otherwise end the loop at once.
    window->setProperty(kModalResultProperty, 0);
    window->setWindowModality(Qt::ApplicationModal);
    const bool lifted = KeepModalInFront(window);
    window->show();
    window->raise();
    window->activateWindow();
    while (window->isVisible() && window->property(kModalResultProperty).toInt() == mrNone)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // A result may have been set while the window is still visible. Hiding comes before the
    // modality and the hint are put back, as Qt applies a modality change only at the next show.
    window->hide();
    window->setWindowModality(Qt::NonModal);
    if (lifted)
        window->setWindowFlag(Qt::WindowStaysOnTopHint, false);
    const int result = window->property(kModalResultProperty).toInt();
    return result == mrNone ? mrCancel : result;
}

void EndAllModals()
{
    // Set before anything is closed, so that code running as the modals return cannot open a new
    // one.
    modalsEnded = true;
    // The innermost first: each one's loop returns as the stack unwinds.
    const std::vector<QPointer<QWidget>> open = openModals();
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        QWidget* w = it->data();
        if (!w)
            continue;
        // Rejecting ends the exec of a message or input box. A QDialog shown through showModal is
        // hidden by it with its result still mrNone, which that loop reports as mrCancel.
        if (auto* dialog = qobject_cast<QDialog*>(w)) {
            dialog->reject();
        } else {
            w->setProperty(kModalResultProperty, static_cast<int>(mrCancel));
            w->hide();
        }
    }
}

bool AllModalsEnded()
{
    return modalsEnded;
}

// Picks the most declining answer on offer: Yes/No/Cancel gives mrCancel, Yes/No gives mrNo,
// Abort/Retry/Ignore gives mrAbort. Retry is not in the list, so a box with nothing else gives
// mrCancel.
int StopAnswer(unsigned buttons)
{
    for (auto [flag, result] : { std::pair { mbCancel, mrCancel }, { mbNo, mrNo }, { mbOK, mrOk },
             { mbAbort, mrAbort }, { mbIgnore, mrIgnore }, { mbYes, mrYes } }) {
        if (buttons & flag)
            return result;
    }
    return mrCancel;
}

void QtDialogService::beep()
{
    QApplication::beep();
}

int DialogAnswerer::message(const DialogRequest& request)
{
    requests.push_back(request);
    // A queued answer is returned as it stands, without a check that the request offers that
    // button.
    if (!answers.empty()) {
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    for (const ButtonInfo& b : kButtons) {
        if (request.defaultButton == b.flag && (request.buttons & b.flag))
            return b.result;
    }
    // OK comes first here, unlike in StopAnswer: an OK/Cancel box gives mrOk. A box with none of
    // these buttons, such as a lone Retry, gives mrNone.
    for (auto [flag, result] : {std::pair{mbOK, mrOk}, {mbCancel, mrCancel}, {mbNo, mrNo}, {mbYes, mrYes},
                                {mbAbort, mrAbort}, {mbIgnore, mrIgnore}}) {
        if (request.buttons & flag)
            return result;
    }
    return mrNone;
}

int DialogAnswerer::messageBox(const DialogRequest& request, unsigned)
{
    return message(request);
}

bool DialogAnswerer::inputQuery(const DialogRequest& request, QString& value)
{
    requests.push_back(request);
    // An empty queue cancels just as a queued nullopt does, and value stays untouched.
    if (inputs.empty())
        return false;
    std::optional<QString> a = inputs.front();
    inputs.pop_front();
    if (!a)
        return false;
    value = *a;
    return true;
}

int DialogAnswerer::showModal(QWidget* window)
{
    DialogRequest r;
    r.kind = DialogRequest::Kind::Modal;
    r.window = window;
    r.windowName = window ? window->objectName() : QString();
    r.caption = window ? window->windowTitle() : QString();
    requests.push_back(r);
    // The handler takes precedence and leaves the queued answers for later requests.
    if (onModal)
        return onModal(window);
    if (!answers.empty()) {
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    return defaultModalResult;
}

void DialogAnswerer::beep()
{
    ++beeps;
}

void DialogAnswerer::clear()
{
    requests.clear();
    answers.clear();
    inputs.clear();
    onModal = nullptr;
    beeps = 0;
    defaultModalResult = mrCancel;
}

QStringList DialogAnswerer::texts() const
{
    QStringList out;
    for (const DialogRequest& r : requests) {
        if (r.kind == DialogRequest::Kind::Message || r.kind == DialogRequest::Kind::MessageBox)
            out << r.text;
    }
    return out;
}

DialogService& Dialogs()
{
    // Loaded once, so that the test and the use see the same pointer even if another service is
    // installed in between.
    DialogService* s = installedDialogs.load();
    return s ? *s : qtService();
}

void InstallDialogService(DialogService* service)
{
    installedDialogs.store(service);
}

int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext)
{
    return MessageDlgPos(text, type, buttons, helpContext, -1, -1);
}

int MessageDlgPos(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int, int x, int y)
{
    DialogRequest r;
    r.text = text;
    r.type = type;
    r.buttons = buttons;
    r.x = x;
    r.y = y;
    return Dialogs().message(r);
}

int MessageDlgDefault(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, TMsgDlgBtn defaultButton)
{
    DialogRequest r;
    r.text = text;
    r.type = type;
    r.buttons = buttons;
    // A default that is not among the buttons becomes 0: mbCancel against Yes and No leaves no
    // default.
    r.defaultButton = defaultButton & buttons;
    return Dialogs().message(r);
}

void ShowMessage(const QString& text)
{
    ShowMessagePos(text, -1, -1);
}

void ShowMessagePos(const QString& text, int x, int y)
{
    DialogRequest r;
    r.text = text;
    r.type = TMsgDlgType::mtCustom;
    r.buttons = mbOK;
    r.x = x;
    r.y = y;
    Dialogs().message(r);
}

int MessageBox(const QString& text, const QString& caption, unsigned flags)
{
    DialogRequest r;
    r.kind = DialogRequest::Kind::MessageBox;
    r.text = text;
    r.caption = caption;
    r.type = typeOfBox(flags);
    r.buttons = buttonsOfBox(flags);
    return Dialogs().messageBox(r, flags);
}

bool InputQuery(const QString& caption, const QString& prompt, QString& value)
{
    DialogRequest r;
    r.kind = DialogRequest::Kind::InputBox;
    r.caption = caption;
    r.text = prompt;
    return Dialogs().inputQuery(r, value);
}

// A cancel returns defaultValue, so the caller cannot tell it from an accepted, unchanged text;
// InputQuery can.
QString InputBox(const QString& caption, const QString& prompt, const QString& defaultValue)
{
    QString value = defaultValue;
    return InputQuery(caption, prompt, value) ? value : defaultValue;
}

int ShowModal(QWidget* window)
{
    return Dialogs().showModal(window);
}

void EndModal(QWidget* window, int result)
{
    // Stored before hiding, so that the loop finds the result when it sees the window gone.
    // Passing mrNone ends the window as mrCancel.
    window->setProperty(kModalResultProperty, result);
    window->hide();
}

void Beep()
{
    Dialogs().beep();
}

void ErrorAtStopPosition(const QString& text)
{
    (void)MessageDlgPos(text, TMsgDlgType::mtError, mbOK, 0, kMessageX, kMessageY);
}
