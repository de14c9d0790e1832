#pragma once
// The window base class. A TForm is a top-level widget whose handlers
// FormCreate, FormShow, FormHide, FormCloseQuery, FormClose and FormDestroy
// run at the matching moments: FormCreate once after construction (CreateForm),
// FormShow/FormHide when it is shown or hidden, FormCloseQuery and FormClose
// when it is asked to close, FormDestroy when it is freed (Free, FreeForms).
// ModalResult works with ShowModal/EndModal of the dialog service.

#include <utility>

#include <QWidget>

#include "platform/vcl/Controls.h"

enum class TCloseAction { caNone, caHide, caFree, caMinimize };
// Where a window appears when it is shown: where its geometry puts it, or
// centred on the primary screen each time it is shown.
enum class TPosition { poDesigned, poScreenCenter };

class TForm : public VclControl<QWidget>
{
    Q_OBJECT
public:
    explicit TForm(QWidget* parent = nullptr);
    ~TForm() override;

    virtual void FormCreate(QObject* Sender) { }
    virtual void FormShow(QObject* Sender) { }
    virtual void FormHide(QObject* Sender) { }
    virtual void FormCloseQuery(QObject* Sender, bool& CanClose) { }
    virtual void FormClose(QObject* Sender, TCloseAction& Action) { }
    virtual void FormDestroy(QObject* Sender) { }

    // Runs FormCreate once; CreateForm calls it after constructing the window.
    void DoCreate();
    // Runs FormDestroy once and deletes the window.
    void Free();

    void Show() { show(); }
    void Hide() { hide(); }
    // Asks the window to close (FormCloseQuery, then FormClose). Asked while
    // the window is being shown (from FormShow), the close follows as soon as
    // the showing is complete, so that no window stays on screen.
    void Close();
    [[nodiscard]] int ShowModal();
    [[nodiscard]] int ModalResult() const;
    // A result other than mrNone ends the modal window with it.
    void setModalResult(int result);

    [[nodiscard]] bool StayOnTop() const;
    void setStayOnTop(bool on);
    // A dialog frame without the system menu, minimise and maximise boxes.
    void setNoBorderIcons();

    void setVisible(bool visible) override;

    TPosition Position = TPosition::poDesigned;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool inShow_ = false;
    bool closeAfterShow_ = false;
    bool created_ = false;
    bool destroyed_ = false;
};

// The main block's creation of a window: constructs it, stores it in its
// global pointer, runs FormCreate, and remembers it for FreeForms. The global
// goes back to null when the window goes, so a window freed later never
// reaches one freed before it through a dangling global.
void RegisterCreatedForm(TForm* form);
template <class T, class... Args> T* CreateForm(T*& global, Args&&... args)
{
    T* form = new T(std::forward<Args>(args)...);
    global = form;
    QObject::connect(form, &QObject::destroyed, [&global, form] {
        if (global == form)
            global = nullptr;
    });
    RegisterCreatedForm(form);
    form->DoCreate();
    return form;
}

// Frees every window CreateForm made, the last created first.
void FreeForms();
