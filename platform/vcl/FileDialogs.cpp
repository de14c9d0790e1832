/*
 * Runs Qt's own file dialog modally from the plain fields of a dialog object and writes the result
 * back to them. Execute sets the dialog up, lets the subclass choose open, save or folder mode
 * through prepare, waits for the modal result and then updates FileName and FilterIndex. While the
 * dialog is open, each loaded folder triggers a refit of its columns and width.
 */
#include "platform/vcl/FileDialogs.h"

#include <algorithm>
#include <memory>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QListView>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTreeView>

#include "platform/base/Dialogs.h"

namespace
{

// "Text(*.txt)|*.txt|All(*.*)|*.*" becomes the name filters Qt shows:
// each description with the patterns that follow it.
QStringList NameFilters(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // An empty filter splits into one empty part and so yields no filters; a last description
    // without patterns is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        // Qt separates patterns by spaces: "Logs|*.txt;*.log" becomes "Logs (*.txt *.log)".
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return out;
}

// Qt's own dialog sizes its list's columns and its places for a larger
// default font than the windows' and cuts the dates, the types and the
// places' names. Once a folder's entries are known each column takes the
// width of its widest text, the places list the width of its longest name,
// and the dialog grows, within its screen, to show them side by side.
void FitFileDialogTexts(QFileDialog* dialog)
{
    // These are the object names Qt gives its dialog's inner widgets. Without the list nothing is
    // fitted; the places and the splitter may be absent.
    auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* places = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
    auto* split = dialog->findChild<QSplitter*>(QStringLiteral("splitter"));
    if (!list || !list->model())
        return;
    int columns = 0;
    for (int c = 0; c < list->header()->count(); ++c) {
        if (list->isColumnHidden(c))
            continue;
        list->resizeColumnToContents(c);
        columns += list->columnWidth(c);
    }
    int placesWidth = 0;
    if (places && places->model()) {
        for (int r = 0; r < places->model()->rowCount(); ++r)
            placesWidth = std::max(placesWidth, places->sizeHintForIndex(places->model()->index(r, 0)).width());
        placesWidth += 2 * places->frameWidth() + places->verticalScrollBar()->sizeHint().width();
    }
    const int listRoom = columns + 2 * list->frameWidth() + list->verticalScrollBar()->sizeHint().width();
    const int shown = split ? split->width() : list->width();
    const int wanted = placesWidth + listRoom + (split ? split->handleWidth() : 0);
    if (wanted > shown) {
        // Grows by just the shortfall: a dialog 600 wide that shows 560 and wants 700 becomes 740,
        // or the screen's width if that is less.
        int width = dialog->width() + wanted - shown;
        if (const QScreen* screen = dialog->screen())
            width = std::min(width, screen->availableGeometry().width());
        dialog->resize(width, dialog->height());
    }
    // Comes after the resize so that the list is given the room just gained.
    if (split && places)
        split->setSizes({ placesWidth, std::max(listRoom, split->width() - placesWidth) });
}

} // namespace

// Returns false on cancel or an empty choice and then leaves FileName and FilterIndex as they
// were.
bool TFileDialogBase::Execute(QWidget* parent)
{
    auto dialog = std::make_unique<QFileDialog>(parent);
    dialog->setObjectName(Name);
    // FitFileDialogTexts needs the inner widgets, which a native dialog does not have.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setWindowTitle(Title);
    const QStringList filters = NameFilters(Filter);
    if (!filters.isEmpty()) {
        dialog->setNameFilters(filters);
        // FilterIndex counts from 1 and is held in range: with three filters 0 selects the first
        // and 9 the third.
        dialog->selectNameFilter(filters.value(qBound(1, FilterIndex, static_cast<int>(filters.size())) - 1));
    }
    dialog->setDefaultSuffix(DefaultExt);
    if (!InitialDir.isEmpty())
        dialog->setDirectory(InitialDir);
    prepare(*dialog);
    // Follows setDirectory, so a FileName with a full path takes the dialog to its own folder
    // instead of InitialDir.
    if (!FileName.isEmpty())
        dialog->selectFile(FileName);
    // The model reads folders in the background, so widths are known only at this signal, which
    // comes again for other folders as they load.
    if (auto* files = dialog->findChild<QFileSystemModel*>())
        QObject::connect(files, &QFileSystemModel::directoryLoaded, dialog.get(),
            [d = dialog.get()] { FitFileDialogTexts(d); });
    QObject::connect(dialog.get(), &QDialog::accepted, dialog.get(), [d = dialog.get()] { EndModal(d, mrOk); });
    QObject::connect(dialog.get(), &QDialog::rejected, dialog.get(), [d = dialog.get()] { EndModal(d, mrCancel); });
    if (ShowModal(dialog.get()) != mrOk)
        return false;
    // The dialog is still owned here, so its selection can be read after it has closed.
    const QStringList chosen = dialog->selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return false;
    QString path = QDir::cleanPath(chosen.first());
    // With DefaultExt "txt", "notes" becomes "notes.txt" while "notes.dat" stays as it is.
    if (!DefaultExt.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + DefaultExt;
    FileName = path;
    // Looked up by text, so of two identical filters the first is reported; when none matches,
    // FilterIndex keeps its value.
    const int index = static_cast<int>(filters.indexOf(dialog->selectedNameFilter()));
    if (index >= 0)
        FilterIndex = index + 1;
    return true;
}

void TOpenDialog::prepare(QFileDialog& dialog) const
{
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
}

void TSaveDialog::prepare(QFileDialog& dialog) const
{
    // In save mode Qt itself asks before an existing file is replaced; AnyFile lets the user type
    // a name that does not exist yet.
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
}

void TBrowseForFolder::prepare(QFileDialog& dialog) const
{
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    // Hides files, leaving only folders to choose from.
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
}
