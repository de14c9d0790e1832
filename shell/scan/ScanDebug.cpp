/*
 * Connects scanning to the scan mode dialog without needing its class. The dialog and its controls
 * are looked up by object name on each call, so renaming one there quietly switches these
 * functions off.
 */
#include "shell/scan/ScanDebug.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QWidget>

#include "shell/StartupMainForm.h"

namespace screenscan
{
namespace
{
QWidget* scanModeDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("ScanModeSetDlg"))
            return w;
    return nullptr;
}
} // namespace

// False leaves incX and incY untouched. The dialog need not be visible for its settings to count.
bool ScanStretchSettings(int& incX, int& incY)
{
    QWidget* dlg = scanModeDialog();
    if (!dlg)
        return false;
    auto* check = dlg->findChild<QAbstractButton*>(QStringLiteral("CheckBox_StretchDo"));
    auto* x = dlg->findChild<QSpinBox*>(QStringLiteral("SpinEdit_ScanIncXStretch"));
    auto* y = dlg->findChild<QSpinBox*>(QStringLiteral("SpinEdit_ScanIncYStretch"));
    if (!check || !x || !y || !check->isChecked())
        return false;
    incX = x->value();
    incY = y->value();
    return true;
}

// The line is dropped unless the dialog is visible and the login level is exactly 3.
void AddScanDebugLine(const QString& line)
{
    constexpr uint8_t kEngineer = 3;
    QWidget* dlg = scanModeDialog();
    if (!dlg || !dlg->isVisible() || !StartupForm || StartupForm->LoginLevel != kEngineer)
        return;
    if (auto* memo = dlg->findChild<QPlainTextEdit*>(QStringLiteral("Memo_ScanDebug")))
        memo->appendPlainText(line);
}
} // namespace screenscan
