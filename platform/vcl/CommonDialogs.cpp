#include "platform/vcl/CommonDialogs.h"

#include <memory>

#include <QColorDialog>
#include <QFontDialog>

#include "platform/base/Dialogs.h"

namespace
{

// The dialog service ends a modal window on its modal result; a Qt dialog
// ends on accept or reject, so both are turned into that result.
void EndOnDecision(QDialog* dialog)
{
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog] { EndModal(dialog, mrOk); });
    QObject::connect(dialog, &QDialog::rejected, dialog, [dialog] { EndModal(dialog, mrCancel); });
}

} // namespace

bool TColorDialog::Execute(QWidget* parent)
{
    auto dialog = std::make_unique<QColorDialog>(ColorToQColor(Color), parent);
    dialog->setObjectName(Name);
    dialog->setOption(QColorDialog::DontUseNativeDialog);
    EndOnDecision(dialog.get());
    if (ShowModal(dialog.get()) != mrOk)
        return false;
    Color = QColorToColor(dialog->currentColor());
    return true;
}

bool TFontDialog::Execute(QWidget* parent)
{
    auto dialog = std::make_unique<QFontDialog>(Font.ToQFont(), parent);
    dialog->setObjectName(Name);
    dialog->setOption(QFontDialog::DontUseNativeDialog);
    EndOnDecision(dialog.get());
    if (ShowModal(dialog.get()) != mrOk)
        return false;
    Font = TFont::FromQFont(dialog->currentFont(), Font.Color);
    return true;
}
