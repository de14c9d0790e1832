// The main window's part in sample transfers: the transfer lock that keeps
// the operator's hands off the program while a sample travels.
#include <QApplication>
#include <QPalette>
#include <QScreen>

#include "foundation/config/DebugSettings.h"
#include "foundation/controls/MessageWindows.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Dialogs.h"
#include "shell/main/KyrMainForm.h"
#include "shell/strips/KyrMainFormSub.h"
#include "shell/startup/StartupMainForm.h"
#include "transfer/robot/SamplePositionViewForm.h"

namespace
{
QPalette savedWaitPalette;
bool waitPaletteSaved = false;
} // namespace

void TForm_KyrMain::SetTransferLock(bool lock)
{
    if (lock) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || w == this || w == StartupForm || w == FormSamplePositionView)
                continue;
            w->hide();
        }
        setEnabled(false);
        const uint8_t machine = GetMachineType();
        if ((machine == 0 || machine == 3) && FormWaitMessage) {
            if (!waitPaletteSaved) {
                savedWaitPalette = FormWaitMessage->palette();
                waitPaletteSaved = true;
            }
            QPalette pal = FormWaitMessage->palette();
            pal.setColor(QPalette::Window, QColor(0x00, 0x00, 0x80));
            pal.setColor(QPalette::WindowText, QColor(0xFF, 0xFF, 0x00));
            FormWaitMessage->setAutoFillBackground(true);
            FormWaitMessage->setPalette(pal);
            // Placed where the transfer's wait stands once shown: the wait
            // message centres itself on every showing.
            FormWaitMessage->show();
            FormWaitMessage->move(500, 360);
        }
        return;
    }
    if (FormWaitMessage) {
        FormWaitMessage->hide();
        if (waitPaletteSaved) {
            FormWaitMessage->setPalette(savedWaitPalette);
            waitPaletteSaved = false;
        }
    }
    setEnabled(true);
    if (QGuiApplication::screens().size() >= 2 && Form_KyrMainSub)
        Form_KyrMainSub->show();
}

