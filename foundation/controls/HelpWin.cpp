/*
 * Shows one section of a help text at a time, cut from a hidden copy made by the first SetHelpID.
 * The text must be loaded with setLines before that call: later sections still come from the copy.
 */
#include "foundation/controls/HelpWin.h"

THelpWin::THelpWin(QWidget* parent) : TMemo(parent) {}

void THelpWin::setEditDisable(bool on)
{
    editDisable_ = on;
    setReadOnly(on);
}

void THelpWin::SetHelpID(const QString& id)
{
    helpId_ = id;
    if (!loaded_) {
        // The whole help text is kept aside on first use; the window then only shows sections.
        hidden_ = new TMemo(this);
        hidden_->setObjectName(objectName() + QStringLiteral("_Text"));
        hidden_->hide();
        hidden_->resize(size());
        hidden_->setLines(Lines());
        loaded_ = true;
    }
    const QStringList lines = hidden_->Lines();
    const QString header = QLatin1Char('@') + id;
    int start = -1;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].contains(header)) {
            start = i;
            break;
        }
    }
    if (start < 0)
        return;
    for (int j = start + 1; j < lines.size(); ++j) {
        if (lines[j].contains(QLatin1Char('@'))) {
            setLines(lines.mid(start + 1, j - start - 1));
            return;
        }
    }
}
