#pragma once
// The platform's directory outline: a tree of the folders of a drive
// with one current folder. Windows drive letters map under the program root
// (drive C is the root itself), so the outline shows the folders there.

#include <functional>

#include <QString>
#include <QTreeView>

#include "platform/vcl/Controls.h"

class QFileSystemModel;

class TDirectoryOutline : public VclControl<QTreeView>
{
    Q_OBJECT
public:
    explicit TDirectoryOutline(QWidget* parent = nullptr);

    // The current folder as this machine names it.
    [[nodiscard]] QString Directory() const { return directory_; }
    // Takes a folder (a Windows path maps under the root); runs OnChange
    // when it differs from the current one.
    void setDirectory(const QString& directory);
    // Moves to the drive's root unless the current folder lies on it.
    void setDrive(QChar drive);

    TNotifyEvent OnChange;

private:
    QFileSystemModel* model_;
    QString directory_;
};
