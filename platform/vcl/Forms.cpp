#include "platform/vcl/Forms.h"

#include "platform/vcl/EscapeKey.h"
#include "platform/vcl/FrontWindow.h"

#include <algorithm>
#include <vector>

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QVariant>

#include "platform/base/Dialogs.h"
#include "platform/vcl/Font.h"
#include "platform/vcl/Placement.h"

namespace
{

std::vector<QPointer<TForm>>& createdForms()
{
    static std::vector<QPointer<TForm>> forms;
    return forms;
}

} // namespace

namespace
{
// Every window's pixels are laid out for the form fonts' sizes. The
// application font is set before the first form exists, so that form takes
// it as every later one does.
QWidget* WithFormFonts(QWidget* parent)
{
    UseFormFontSizes();
    return parent;
}
} // namespace

TForm::TForm(QWidget* parent)
    : VclControl<QWidget>(WithFormFonts(parent), parent ? Qt::WindowFlags() : Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    SetControlColor(this, clBtnFace);
    setAutoFillBackground(true);
}

TForm::~TForm() = default;

void TForm::DoCreate()
{
    if (created_)
        return;
    created_ = true;
    FormCreate(this);
}

void TForm::Free()
{
    if (!destroyed_) {
        destroyed_ = true;
        FormDestroy(this);
    }
    delete this;
}

int TForm::ShowModal()
{
    return ::ShowModal(this);
}

int TForm::ModalResult() const
{
    return property("ModalResult").toInt();
}

void TForm::setModalResult(int result)
{
    if (result == mrNone)
        setProperty("ModalResult", 0);
    else
        EndModal(this, result);
}

bool TForm::StayOnTop() const
{
    return windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void TForm::setStayOnTop(bool on)
{
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
}

void TForm::setNoBorderIcons()
{
    setWindowFlags(
        (windowFlags() & ~(Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint))
        | Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

void TForm::Close()
{
    if (inShow_) {
        closeAfterShow_ = true;
        return;
    }
    close();
}

namespace
{
// Set on a dialog placed beside its opener, which it follows from then on.
constexpr const char* kFollowsOpener = "kyrFollowsOpener";

// The window that opens another: the active one, or the one holding the
// focus; never the window being opened.
const QWidget* OpenerOf(const QWidget* window)
{
    const QWidget* opener = QApplication::activeWindow();
    if (!opener && QApplication::focusWidget())
        opener = QApplication::focusWidget()->window();
    if (!opener || opener == window || !opener->isVisible())
        return nullptr;
    return opener;
}

// Holds the window a dialog opens beside, for as long as that window lives.
class OpenerNote : public QObject
{
public:
    using QObject::QObject;
    QPointer<QWidget> opener;
};
constexpr const char* kOpenerNote = "kyrOpenerNote";

OpenerNote* OpenerNoteOf(const QWidget* window)
{
    return static_cast<OpenerNote*>(window->findChild<QObject*>(QLatin1String(kOpenerNote), Qt::FindDirectChildrenOnly));
}

// The shown window the caller named as the opener, else nullptr.
const QWidget* NamedOpenerOf(const QWidget* window)
{
    const OpenerNote* note = OpenerNoteOf(window);
    if (!note || !note->opener)
        return nullptr;
    const QWidget* opener = note->opener->window();
    return opener != window && opener->isVisible() ? opener : nullptr;
}

constexpr const char* kEscapeAnswer = "kyrEscapeAnswer";

// Runs its window's answer to an Escape that no control of the window took.
class EscapeAnswer : public QObject
{
public:
    EscapeAnswer(QWidget* window, std::function<bool()> action)
        : QObject(window)
        , window_(window)
        , action_(std::move(action))
    {
        setObjectName(QLatin1String(kEscapeAnswer));
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != window_ || event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier)
            return false;
        return action_();
    }

private:
    QWidget* window_;
    std::function<bool()> action_;
};

const QScreen* ScreenOf(const QWidget* opener)
{
    if (opener)
        if (const QScreen* s = QGuiApplication::screenAt(opener->frameGeometry().center()))
            return s;
    return QGuiApplication::primaryScreen();
}
} // namespace

void SetOpener(QWidget* dialog, QWidget* opener)
{
    OpenerNote* note = OpenerNoteOf(dialog);
    if (!note) {
        note = new OpenerNote(dialog);
        note->setObjectName(QLatin1String(kOpenerNote));
    }
    note->opener = opener;
}

void OnEscape(QWidget* window, std::function<bool()> action)
{
    if (window && !window->findChild<QObject*>(QLatin1String(kEscapeAnswer), Qt::FindDirectChildrenOnly))
        new EscapeAnswer(window, std::move(action));
}

void CloseOnEscape(QWidget* window)
{
    // Escape closes the window as its close box would.
    OnEscape(window, [window] {
        if (auto* form = qobject_cast<TForm*>(window))
            form->Close();
        else
            window->close();
        return true;
    });
}

QPoint PlaceBeside(const QRect& opener, const QSize& frame, const QRect& screen)
{
    QPoint at;
    if (opener.right() + 1 + frame.width() <= screen.right() + 1)
        at = QPoint(opener.right() + 1, opener.top());
    else if (opener.left() - frame.width() >= screen.left())
        at = QPoint(opener.left() - frame.width(), opener.top());
    else
        at = opener.center() - QPoint(frame.width() / 2, frame.height() / 2);
    // Whole on the screen; a window larger than the screen keeps its top left on it.
    at.setX(std::max(screen.left(), std::min(at.x(), screen.right() + 1 - frame.width())));
    at.setY(std::max(screen.top(), std::min(at.y(), screen.bottom() + 1 - frame.height())));
    return at;
}

void TForm::setVisible(bool visible)
{
    if (visible && !isVisible() && isWindow()) {
        const QWidget* opener = NamedOpenerOf(this);
        if (!opener)
            opener = OpenerOf(this);
        if (Position == TPosition::poScreenCenter) {
            if (const QScreen* screen = ScreenOf(opener)) {
                QRect frame = frameGeometry();
                frame.moveCenter(screen->geometry().center());
                move(frame.topLeft());
            }
        } else if (opener && isModal() && (property(kFollowsOpener).toBool() || !testAttribute(Qt::WA_Moved))) {
            // A dialog the program never placed opens beside its opener, each time.
            if (const QScreen* screen = ScreenOf(opener)) {
                move(PlaceBeside(opener->frameGeometry(), frameGeometry().size(), screen->availableGeometry()));
                setProperty(kFollowsOpener, true);
            }
        }
    }
    QWidget::setVisible(visible);
    // Closing from inside the show event would hide the widget before its
    // window is mapped; the window would then appear anyway, empty, and no
    // later close could remove it. The close waits until the show is done.
    if (visible && closeAfterShow_) {
        closeAfterShow_ = false;
        close();
    }
}

void TForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        inShow_ = true;
        try {
            FormShow(this);
        } catch (...) {
            inShow_ = false;
            throw;
        }
        inShow_ = false;
    }
}

void TForm::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        FormHide(this);
}

void TForm::closeEvent(QCloseEvent* event)
{
    bool canClose = true;
    FormCloseQuery(this, canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    TCloseAction action = TCloseAction::caHide;
    FormClose(this, action);
    switch (action) {
    case TCloseAction::caNone:
        event->ignore();
        return;
    case TCloseAction::caMinimize:
        event->ignore();
        showMinimized();
        return;
    case TCloseAction::caHide:
        event->accept();
        return;
    case TCloseAction::caFree:
        event->accept();
        // Freed once the close has finished, as the platform's Release does.
        QMetaObject::invokeMethod(
            this, [this] { Free(); }, Qt::QueuedConnection);
        return;
    }
}

void RegisterCreatedForm(TForm* form)
{
    createdForms().emplace_back(form);
}

void FreeForms()
{
    auto& forms = createdForms();
    while (!forms.empty()) {
        QPointer<TForm> f = forms.back();
        forms.pop_back();
        if (f)
            f->Free();
    }
}

void ShowInFront(QWidget* window)
{
    if (!window)
        return;
    window->show();
    window->raise();
    window->activateWindow();
}
