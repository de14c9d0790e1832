#pragma once
// A window whose subsystem the program does not have. It holds its place in the
// creation order, so that the splash and the order of creation are already
// those of the finished program: created once, hidden, named after its class,
// and never shown. The issue that builds the window replaces its row in the
// window list with the real class.

#include <QString>

#include "platform/vcl/Forms.h"

class TPlaceholderForm : public TForm
{
    Q_OBJECT
public:
    // className is the window class it stands for ("TMagSelectDlg"); its
    // object name is the class's global variable name ("MagSelectDlg").
    explicit TPlaceholderForm(const QString& className, QWidget* parent = nullptr);

    [[nodiscard]] QString ClassName() const { return className_; }

protected:
    // Nothing to show: a request to show it leaves it hidden.
    void setVisible(bool visible) override;

private:
    QString className_;
};

// The placeholder created for a class, nullptr when none exists (not created
// yet, freed, or the class is a real window).
[[nodiscard]] TPlaceholderForm* FindPlaceholderForm(const QString& className);
