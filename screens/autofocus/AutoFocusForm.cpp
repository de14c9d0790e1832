/*
 * Runs the auto-focus settings windows, one per beam, and decides which record an auto focus works
 * with. Each window is a frame around a TAutoFocusPages object, which holds the record, its
 * snapshot and the controls. Setup has to follow construction, because it supplies the file and
 * beam that LoadParams reads. The controls write straight into the record, so edits count before
 * OK is pressed, and Cancel has to copy the snapshot back to undo them.
 */
#include "screens/autofocus/AutoFocusForm.h"

#include <QKeyEvent>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrLabel.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/PageControl.h"
#include "screens/autofocus/AutoFocusPages.h"
#include "screens/scanmode/KYRPropertyDlg_ScanCond.h"

TForm_AutoFocus* AutoFocusSIM = nullptr;
TForm_AutoFocus* AutoFocusSEM = nullptr;

TForm_AutoFocus::TForm_AutoFocus(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("Form_AutoFocus"));
    setWindowTitle(QStringLiteral("Auto Focus Settings"));
    setStayOnTop(true);
    setFixedSize(378, 560);
    KyrLabelSIMSEM = new TKyrLabel(this);
    KyrLabelSIMSEM->setObjectName(QStringLiteral("KyrLabelSIMSEM"));
    KyrLabelSIMSEM->setCaption(QStringLiteral(" SIM "));
    KyrLabelSIMSEM->move(8, 6);
    PageControl_AF = new TPageControl(this);
    PageControl_AF->setObjectName(QStringLiteral("PageControl_AF"));
    PageControl_AF->setGeometry(4, 30, 370, 480);
    TabSheet_AFParam = new TTabSheet(PageControl_AF, QStringLiteral("Auto Focus Param."));
    TabSheet_AFParam->setObjectName(QStringLiteral("TabSheet_AFParam"));
    TabSheet_AFExpert = new TTabSheet(PageControl_AF, QStringLiteral("AF Expert Param"));
    TabSheet_AFExpert->setObjectName(QStringLiteral("TabSheet_AFExpert"));
    Pages = new TAutoFocusPages(TabSheet_AFParam, TabSheet_AFExpert, this);
    Btn_OK = new TButton(QStringLiteral("OK"), this);
    Btn_OK->setObjectName(QStringLiteral("Btn_OK"));
    Btn_OK->setGeometry(100, 520, 80, 28);
    connect(Btn_OK, &QPushButton::clicked, this, [this] { Btn_OKClick(Btn_OK); });
    Btn_Cancel = new TButton(QStringLiteral("Cancel"), this);
    Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    Btn_Cancel->setGeometry(196, 520, 80, 28);
    connect(Btn_Cancel, &QPushButton::clicked, this, [this] { Btn_CancelClick(Btn_Cancel); });
}

void TForm_AutoFocus::Setup(const QString& fileName, const QString& beamLabel, int beamFlag)
{
    Pages->FileName = fileName;
    Pages->BeamFlag = beamFlag;
    KyrLabelSIMSEM->setCaption(beamLabel);
    LoadParams();
}

void TForm_AutoFocus::LoadParams()
{
    Pages->Params = LoadAutoFocusFile(Pages->FileName, Pages->BeamFlag);
    // Set before the snapshot is copied, so that Cancel also restores a record with 1 here,
    // whatever the file says.
    Pages->Params.AllowFrameAvg = 1;
    Pages->Snapshot = Pages->Params;
    Pages->ShowParams();
}

const TAutoFocusParams& TForm_AutoFocus::Params() const
{
    return Pages->Params;
}

int TForm_AutoFocus::BeamFlag() const
{
    return Pages->BeamFlag;
}

QString TForm_AutoFocus::FileName() const
{
    return Pages->FileName;
}

// Hides the expert page at user levels 1 and 2. Without KyrSysInfo the level counts as 0, which
// shows the page.
void TForm_AutoFocus::FormShow(QObject*)
{
    const int level = KyrSysInfo ? KyrSysInfo->UserLevel : 0;
    TabSheet_AFExpert->setTabVisible(level != 1 && level != 2);
}

void TForm_AutoFocus::Btn_OKClick(QObject*)
{
    (void)Pages->Save();
    Close();
}

void TForm_AutoFocus::Btn_CancelClick(QObject*)
{
    Pages->Restore();
    Close();
}

// Return and Enter move the focus on and do not reach the base class. In a number box the event
// filter of TAutoFocusPages consumes the key first, so the focus stays there.
void TForm_AutoFocus::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        event->accept();
        return;
    }
    TForm::keyPressEvent(event);
}

void CreateAutoFocusWindows(const TOption* option)
{
    if (!option || !(option->IsOption(QStringLiteral("JSEM")) || option->IsOption(QStringLiteral("ASEM"))))
        return;
    CreateForm(AutoFocusSIM);
    AutoFocusSIM->setObjectName(QStringLiteral("AutoFocusSIM"));
    // Until this call the pages hold the ion defaults from their constructor and no file has been
    // read.
    AutoFocusSIM->Setup(QStringLiteral("AutoFocus2.ini"), QStringLiteral(" SIM "), kAutoFocusIon);
    CreateForm(AutoFocusSEM);
    AutoFocusSEM->setObjectName(QStringLiteral("AutoFocusSEM"));
    AutoFocusSEM->Setup(QStringLiteral("AutoFocus2SEM.ini"), QStringLiteral(" SEM "), kAutoFocusSem);
}

const TAutoFocusParams& AutoFocusParamsFor(bool electronBeam, bool useWindows)
{
    // Both windows must exist, though only one record is returned. The result refers to the live
    // record, so a caller that needs fixed values must copy it.
    if (useWindows && AutoFocusSIM && AutoFocusSEM)
        return electronBeam ? AutoFocusSEM->Params() : AutoFocusSIM->Params();
    // Static because a reference to it is returned; it serves when the windows are not used and
    // there is no dialog.
    static const TAutoFocusParams defaults = DefaultAutoFocusParams(kAutoFocusIon);
    if (KYRPropertyDlg_ScanCond)
        return KYRPropertyDlg_ScanCond->AutoFocusParams();
    return defaults;
}
