#pragma once
// Answers the next file dialog of a column window as the operator would: it
// chooses a file of the given folder, or cancels when the name is empty, and
// can record the name the dialog proposed.

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "platform/base/Dialogs.h"
#include "platform/testing/TestEnv.h"

namespace columntests
{
inline void AnswerFileDialog(const QString& folder, const QString& name, QString* proposed = nullptr)
{
    testenv::dialogs().onModal = [folder, name, proposed](QWidget* dlg) {
        auto* fd = qobject_cast<QFileDialog*>(dlg);
        if (!fd)
            return static_cast<int>(mrCancel);
        if (proposed)
            *proposed = fd->selectedFiles().value(0);
        if (name.isEmpty())
            return static_cast<int>(mrCancel);
        fd->selectFile(QDir(folder).filePath(name));
        return static_cast<int>(mrOk);
    };
}
} // namespace columntests
