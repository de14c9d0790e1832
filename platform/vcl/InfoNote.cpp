/*
 * Shows and paints a message box in the constructor and closes it in the destructor, so the
 * object's scope decides how long it stays up.
 */
#include "platform/vcl/InfoNote.h"

#include <QCoreApplication>
#include <QMessageBox>

TInfoNote::TInfoNote(const QString& text, QWidget* parent, int extraWidth)
{
    QString shown = text;
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    box_ = std::make_unique<QMessageBox>(QMessageBox::Information, QStringLiteral("Information"), shown,
                                         QMessageBox::NoButton, parent);
    box_->setObjectName(QStringLiteral("InfoNote"));
    // Set before show, because a change of modality on a visible window waits until it is shown
    // again.
    box_->setWindowModality(Qt::NonModal);
    box_->setWindowFlag(Qt::WindowStaysOnTopHint);
    box_->setMinimumWidth(box_->sizeHint().width() + extraWidth);
    box_->show();
    // Painted before the work starts, which keeps the event loop away.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

TInfoNote::~TInfoNote()
{
    box_->close();
}
