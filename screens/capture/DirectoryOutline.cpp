/*
 * Shows the folders below the program root as a tree with one current folder: clicks, setDirectory
 * and setDrive all pass through setDirectory, which maps the path, moves the tree and then runs
 * OnChange.
 */
#include "screens/capture/DirectoryOutline.h"

#include <QDir>
#include <QFileSystemModel>

#include "platform/base/Paths.h"

TDirectoryOutline::TDirectoryOutline(QWidget* parent)
    : VclControl<QTreeView>(parent)
    , model_(new QFileSystemModel(this))
{
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    setModel(model_);
    for (int c = 1; c < model_->columnCount(); ++c)
        hideColumn(c);
    setHeaderHidden(true);
    connect(
        this, &QTreeView::clicked, this, [this](const QModelIndex& index) { setDirectory(model_->filePath(index)); });
}

void TDirectoryOutline::setDirectory(const QString& directory)
{
    const QString mapped = QDir::cleanPath(MapWindowsPath(directory));
    if (mapped == directory_)
        return;
    // Stored before OnChange runs, since a handler reads the new folder through Directory().
    directory_ = mapped;
    model_->setRootPath(KyrRoot());
    setRootIndex(model_->index(KyrRoot()));
    setCurrentIndex(model_->index(directory_));
    if (OnChange)
        OnChange(this);
}

void TDirectoryOutline::setDrive(QChar drive)
{
    const QString root = QDir::cleanPath(MapWindowsPath(QString(drive) + QStringLiteral(":\\")));
    // The added slash keeps a sibling such as /root2 from counting as a folder below /root.
    if (directory_ == root || directory_.startsWith(root + QLatin1Char('/')))
        return;
    setDirectory(root);
}
