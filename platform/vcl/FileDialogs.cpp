#include "platform/vcl/FileDialogs.h"

#include <memory>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "platform/base/Dialogs.h"

namespace
{

// "Text(*.txt)|*.txt|All(*.*)|*.*" becomes the name filters Qt shows:
// each description with the patterns that follow it.
QStringList NameFilters(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return out;
}

} // namespace

bool TFileDialogBase::Execute(QWidget* parent)
{
    auto dialog = std::make_unique<QFileDialog>(parent);
    dialog->setObjectName(Name);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setWindowTitle(Title);
    const QStringList filters = NameFilters(Filter);
    if (!filters.isEmpty()) {
        dialog->setNameFilters(filters);
        dialog->selectNameFilter(filters.value(qBound(1, FilterIndex, static_cast<int>(filters.size())) - 1));
    }
    dialog->setDefaultSuffix(DefaultExt);
    if (!InitialDir.isEmpty())
        dialog->setDirectory(InitialDir);
    prepare(*dialog);
    if (!FileName.isEmpty())
        dialog->selectFile(FileName);
    QObject::connect(dialog.get(), &QDialog::accepted, dialog.get(), [d = dialog.get()] { EndModal(d, mrOk); });
    QObject::connect(dialog.get(), &QDialog::rejected, dialog.get(), [d = dialog.get()] { EndModal(d, mrCancel); });
    if (ShowModal(dialog.get()) != mrOk)
        return false;
    const QStringList chosen = dialog->selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return false;
    QString path = QDir::cleanPath(chosen.first());
    if (!DefaultExt.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + DefaultExt;
    FileName = path;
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
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
}

void TBrowseForFolder::prepare(QFileDialog& dialog) const
{
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
}
