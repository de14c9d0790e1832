#pragma once
// The one door through which every modal message, beep, input box and modal
// window passes. The program installs the Qt implementation; tests install an
// answerer that records each request and answers as the test chose, so that
// nothing in a test ever blocks on a dialog.

#include <deque>
#include <functional>
#include <optional>

#include <QString>
#include <QStringList>

class QWidget;

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Button set flags of the platform's message dialogs.
enum TMsgDlgBtn : unsigned {
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
    mbAll = 1u << 7,
    mbNoToAll = 1u << 8,
    mbYesToAll = 1u << 9,
    mbHelp = 1u << 10,
};
using TMsgDlgButtons = unsigned;
constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;
constexpr TMsgDlgButtons mbAbortRetryIgnore = mbAbort | mbRetry | mbIgnore;

// Modal results of the platform (also the Windows message-box ids).
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
};

// Flags of the Windows message box that some units call directly.
enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_ICONHAND = 0x10,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_ICONASTERISK = 0x40,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// What one request looked like, as the answerer records it.
struct DialogRequest {
    enum class Kind { Message, MessageBox, InputBox, Modal, Beep };
    Kind kind = Kind::Message;
    QString text;
    QString caption;
    TMsgDlgType type = TMsgDlgType::mtInformation;
    TMsgDlgButtons buttons = mbOK;
    // The button Enter presses (one of `buttons`); 0: the first one.
    TMsgDlgButtons defaultButton = 0;
    int x = -1;  // -1: centred
    int y = -1;
    QWidget* window = nullptr;  // the modal window, for Kind::Modal
    QString windowName;         // its objectName
};

class DialogService {
public:
    virtual ~DialogService() = default;
    // A message dialog; returns the modal result of the pressed button.
    virtual int message(const DialogRequest& request) = 0;
    // A Windows message box; returns the IDxxx of the pressed button.
    virtual int messageBox(const DialogRequest& request, unsigned flags) = 0;
    // An input box; returns true on OK with the typed text in value.
    virtual bool inputQuery(const DialogRequest& request, QString& value) = 0;
    // Shows a window modally; returns its modal result.
    virtual int showModal(QWidget* window) = 0;
    virtual void beep() = 0;
};

// Real dialogs on screen.
class QtDialogService : public DialogService {
public:
    int message(const DialogRequest& request) override;
    int messageBox(const DialogRequest& request, unsigned flags) override;
    bool inputQuery(const DialogRequest& request, QString& value) override;
    int showModal(QWidget* window) override;
    void beep() override;
};

// The tests' stand-in: records every request; answers from a queue, else with
// the default answer for that kind of request.
class DialogAnswerer : public DialogService {
public:
    int message(const DialogRequest& request) override;
    int messageBox(const DialogRequest& request, unsigned flags) override;
    bool inputQuery(const DialogRequest& request, QString& value) override;
    int showModal(QWidget* window) override;
    void beep() override;

    // Queues the answer to the next request (a modal result, or an IDxxx for a
    // message box); an input box takes the text, or cancels on nullopt.
    void answer(int result) { answers.push_back(result); }
    void answerInput(std::optional<QString> text) { inputs.push_back(std::move(text)); }
    // Called for a modal window before it "closes"; may fill its fields.
    // Returns the modal result.
    std::function<int(QWidget*)> onModal;
    void clear();

    // Unqueued messages answer with their default button when they name one,
    // else with the first button the request offers from OK, Cancel, No,
    // Yes, Abort, Ignore (the harmless answer when a test did not care).
    std::vector<DialogRequest> requests;
    int beeps = 0;
    std::deque<int> answers;
    std::deque<std::optional<QString>> inputs;
    int defaultModalResult = mrCancel;

    // The texts of all message requests, in order.
    [[nodiscard]] QStringList texts() const;
};

DialogService& Dialogs();
// Gives a modal window about to be shown the stay-on-top hint when a shown
// window has it, so that the modal one is not covered; true when it added it.
bool KeepModalInFront(QWidget* window);

// Installs a service (the caller keeps ownership); nullptr restores the Qt one.
void InstallDialogService(DialogService* service);

// The platform's calls.
int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext = 0);
int MessageDlgPos(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext, int x, int y);
// A question whose safe answer is not its first button: Enter presses
// `defaultButton`.
int MessageDlgDefault(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, TMsgDlgBtn defaultButton);
void ShowMessage(const QString& text);
void ShowMessagePos(const QString& text, int x, int y);
int MessageBox(const QString& text, const QString& caption, unsigned flags);
bool InputQuery(const QString& caption, const QString& prompt, QString& value);
QString InputBox(const QString& caption, const QString& prompt, const QString& defaultValue);
int ShowModal(QWidget* window);
// Ends a modal window with a result, as setting the platform's ModalResult does.
void EndModal(QWidget* window, int result);
void Beep();

// Dialogs that stop an operation stand at this screen position.
constexpr int kMessageX = 400;
constexpr int kMessageY = 400;
