// Pictures of the bitmap conversion window and of the scan-mode dialog's
// overlap and debug pages, for the screenshot script:
//   xvfb-run -a build/processing_tests --kyr-helper=bvect_dialog_pictures outdir -platform xcb
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "platform/testing/TestEnv.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "processing/FormBvect.h"
#include "screens/scanmode/ScanModeSetDlg.h"

// Saves pictures of the bitmap conversion window and of two scan-mode dialog pages into the folder
// given as first argument. One lambda shows, grabs and hides each window. The exit code is 2
// without a folder, 1 when a picture could not be saved and 0 otherwise.
KYR_TEST_HELPER(bvect_dialog_pictures)
{
    if (args.isEmpty())
        return 2;
    const QDir out(args[0]);
    QTemporaryDir settings;
    bool ok = true;
    const auto grab = [&](QWidget& w, const char* name) {
        w.show();
        // Lets the pending show and layout events run, so the grab sees the finished window.
        QApplication::processEvents();
        // The save stands left of &&, so one failed picture does not keep the later ones from
        // being written.
        ok = w.grab().save(out.filePath(QLatin1String(name))) && ok;
        w.hide();
    };

    TBmp2Vec window;
    window.FormCreate(&window);
    // Set before LoadSettings, which then works in a fresh folder and shows the defaults.
    window.SettingsFolder = settings.path();
    window.LoadSettings();
    window.RadioSurfaceScan->setItemIndex(1);
    window.RGrasterVector->setItemIndex(1);
    window.SpinEdit_InterlaseNumber->setValue(2);
    window.CheckBox_InterlaseDirec->setChecked(true);
    grab(window, "bvect-window.png");

    TScanModeSetDlg dialog;
    dialog.PageControl_ScanMode->setActivePage(dialog.TabSheet_OverlapSet);
    dialog.CheckBox_Manual->setChecked(true);
    grab(dialog, "scan-mode-overlap.png");
    dialog.PageControl_ScanMode->setActivePage(dialog.TabSheet_ScanDebug);
    dialog.Memo_ScanDebug->appendPlainText(QStringLiteral("L 852;T 852;W 392;H 392;"));
    dialog.Memo_ScanDebug->appendPlainText(QStringLiteral("PitchX 4;PitchY 4;"));
    grab(dialog, "scan-mode-debug.png");
    return ok ? 0 : 1;
}
