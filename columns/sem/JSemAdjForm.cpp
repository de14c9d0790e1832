#include "columns/sem/JSemAdjForm.h"

#include <cmath>

#include <QLoggingCategory>

#include "columns/ColumnFile.h"
#include "foundation/config/InstalledOptions.h"
#include "foundation/config/Option.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/vcl/FileDialogs.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/PageControl.h"
#include "screens/manager/ScreenManager.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/windows/StartupScreen.h"

Q_LOGGING_CATEGORY(lcJSemAdj, "kyr.columns.jsemadj")

TFormJSemAdj* FormJSemAdj = nullptr;

namespace jsemadjform
{
void showStartupStatus(const QString& text)
{
    ShowStartupStatus(text);
}
} // namespace jsemadjform

TFormJSemAdj::TFormJSemAdj(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormJSemAdj"));
    // The program's window list names it so; the menus call it "SE SEM Adjust".
    setWindowTitle(QStringLiteral("SEM-2 Optics Controller"));
    buildControls();
}

TFormJSemAdj::~TFormJSemAdj()
{
    // The edits lose the focus while the base class deletes them, when this
    // window is no longer one: their exit must not reach it then.
    for (Lens& lens : lenses_)
        if (lens.Edit)
            lens.Edit->OnExit = nullptr;
    if (ScreenManager && JSEMData)
        ScreenManager->HrOffsetLengthSource = nullptr;
}

void TFormJSemAdj::FormCreate(QObject*)
{
    if (!MainHasOption("JSEM"))
        return;
    applyNewSemLayout();
    JSEMData = std::make_unique<TJSEMData>();
    if (KyrCom) {
        try {
            KyrCom->SetSemType(1);
            KyrCom->SetSemUeMax(15.0);
            KyrCom->SetSemUbMax(25.0);
        } catch (const Exception& e) {
            qCWarning(lcJSemAdj) << "the J-type column is not declared to the link:" << e.Message();
        }
    }
    PageControl_JSEMMain->setActivePage(TabSheet_Column);
    CheckSedParameters();
    try {
        JSEMData->LoadHighResoParameters();
    } catch (const Exception& e) {
        MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
    }
    // The screen manager's high-resolution moves step by this column's offset length.
    if (ScreenManager)
        ScreenManager->HrOffsetLengthSource = [] {
            return FormJSemAdj && FormJSemAdj->JSEMData ? FormJSemAdj->JSEMData->HRDeltaZ : 2.0;
        };
}

void TFormJSemAdj::FormDestroy(QObject*)
{
    if (!JSEMData)
        return;
    try {
        JSEMData->SaveSedRatio();
    } catch (const Exception& e) {
        qCWarning(lcJSemAdj) << "the SED ratio is not kept:" << e.Message();
    }
}

bool TFormJSemAdj::loadSedParameters()
{
    // A refused file or a failing link ends the check: loading the same
    // file again would change nothing.
    try {
        JSEMData->LoadSedFactorFile(TJSEMData::SedFactorPath());
        JSEMData->LoadAfcParameters();
        return true;
    } catch (const Exception& e) {
        MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
        return false;
    }
}

bool TFormJSemAdj::columnHoldsSedParameters() const
{
    if (!KyrCom)
        return true;
    const TJSEMData& d = *JSEMData;
    try {
        return std::fabs(d.SedK1 - KyrCom->GetSedK1()) < kSedCheckTolerance
            && std::fabs(d.SedK2 - KyrCom->GetSedK2()) < kSedCheckTolerance
            && std::fabs(d.SedA2 - KyrCom->GetSedA2()) < kSedCheckTolerance
            && std::fabs(d.AfcOLRate - KyrCom->GetSemAfcOLRate()) < kSedCheckTolerance;
    } catch (const Exception& e) {
        qCWarning(lcJSemAdj) << "the column's SED factors cannot be read:" << e.Message();
        return false;
    }
}

void TFormJSemAdj::CheckSedParameters()
{
    if (!JSEMData || !loadSedParameters())
        return;
    for (int pass = 0; pass < kSedCheckPasses; ++pass) {
        Sleep(kSedCheckWaitMs);
        ProcessMessages();
        if (columnHoldsSedParameters())
            return;
        if (!loadSedParameters())
            return;
        jsemadjform::showStartupStatus(QStringLiteral("Retry SED Parameter Set %1").arg(pass));
    }
    MessageDlg(QStringLiteral("Can Not Set SED Parameter. Please Restart KYR Application."), TMsgDlgType::mtError,
        mbOK);
}

void TFormJSemAdj::ReadColumn()
{
    if (!JSEMData)
        return;
    TJSEMData& d = *JSEMData;
    // On virtual hardware the read-back getters give the stored values, so
    // this changes nothing there.
    d.CL1 = d.GetCL1();
    d.CL2 = d.GetCL2();
    d.CL3 = d.GetCL3();
    d.ACL = d.GetACL();
    d.StigmaX = d.GetStigmaX();
    d.StigmaY = d.GetStigmaY();
    d.AFC = d.GetAFC();
    d.OL = d.GetOL();
    d.Contrast = d.GetContrast();
    d.Brightness = d.GetBrightness();
}
