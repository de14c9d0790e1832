// The page controls of the maintenance window whose functions live in other
// windows and units of the program: each gets its handler here and loses the
// "not available" state the frame lays it out with.
#include <cmath>
#include <cstring>

#include <QLoggingCategory>

#include "columns/asem/ZSEMData.h"
#include "columns/fib/ApPositionCheckDlg.h"
#include "columns/sem/SEMOpTableForm.h"
#include "foundation/config/HomeFolder.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "foundation/numeric/CheckedNumber.h"
#include "foundation/windows/ColumnWindows.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/FrontWindow.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/semcond/SemColumns.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/windows/StartupScreen.h"
#include "transfer/gas/FormMGSCtrl.h"
#include "transfer/gas/GasGunCtrl.h"
#include "transfer/gas/GasGunData.h"

Q_LOGGING_CATEGORY(lcMaintePageFunctions, "kyr.maintenance.pagefunctions")

namespace maintepagesettings
{
// MaintePageSettings.cpp: the GMF page's values into "GMFparam.ini".
void SaveGMFParams(TMainteForm& form);
} // namespace maintepagesettings

namespace maintepagefunctions
{
// What a SEM adjustment step keeps once the operator ends it: the column's
// values the step adjusted go into the present SEM condition and its cell of
// the optics table (or factor row).
enum class SemKeep { Lenses, LensesAndAlign1, LensesAndAligners, Align4Shift, ProbeCurrent, Rotation, Mag, AfcDef };

struct SemStep {
    const char* button;
    const char* message;
    SemKeep keep;
};

// The J-type steps of the SEM daily page. The C.L. step aligns the gun
// (aligner 1) for the voltage; the O.L. step centres the lens with both
// aligners; the beam position is aligner 4's shift.
constexpr SemStep kSemSteps[] = {
    { "KyrBtn_Start_SEMCLAdjust", "Label_Mess_SEMCLAdjust", SemKeep::LensesAndAlign1 },
    { "KyrBtn_Start_SEMOLAdjust", "Label_Mess_SEMOLAdjust", SemKeep::LensesAndAligners },
    { "KyrBtn_Start_SEMFOVAdjust", "Label_Mess_SEMFOVAdjust", SemKeep::Align4Shift },
    { "KyrBtn_Start_SEMProbeAdjust", "Label_Mess_SEMProbeAdjust", SemKeep::ProbeCurrent },
    { "KyrBtn_Start_SEMScanRotAdjust", "Label_Mess_SEMScanRotAdjust", SemKeep::Rotation },
    { "KyrBtn_Start_SEMMagAdjust", "Label_Mess_SEMMagAdjust", SemKeep::Mag },
    { "KyrBtn_Start_SEMAFCAdjust", "Label_Mess_SEMAFCAdjust", SemKeep::AfcDef },
    { "KyrBtn_Start_SEMProbe", "Label_Mess_SEMProbeAdjust", SemKeep::ProbeCurrent },
    { "KyrBtn_Start_SEMBeamPosition", "Label_Mess_SEMFOVAdjust", SemKeep::Align4Shift },
};

const SemStep* semStepOf(const QObject* sender)
{
    if (!sender)
        return nullptr;
    for (const SemStep& s : kSemSteps)
        if (sender->objectName() == QLatin1String(s.button))
            return &s;
    return nullptr;
}

int presentSemCondition()
{
    const TScanCtrl* eb = ScreenManager ? ScreenManager->GetEbScanCtrl() : nullptr;
    return eb ? eb->CurrentIndex : -1;
}

// Keeps what the step adjusted; false when there is no SEM condition to keep
// it in.
bool keepSemStep(SemKeep keep)
{
    TFormSEMOpTable* t = FormSEMOpTable;
    const int k = presentSemCondition();
    if (k < TFormSEMOpTable::kFirstCondition || k > TFormSEMOpTable::kExtraCondition)
        return false;
    TSEMOpticsRecord* rec = t ? t->ConditionRecord(k) : nullptr;
    if (!rec)
        return false;
    switch (keep) {
    case SemKeep::Lenses:
        t->StoreLenses(k, *rec);
        break;
    case SemKeep::LensesAndAlign1:
        t->StoreLenses(k, *rec);
        t->StoreAlign1ForAcc();
        break;
    case SemKeep::LensesAndAligners:
        t->StoreLenses(k, *rec);
        t->StoreAligners(k, *rec);
        break;
    case SemKeep::Align4Shift:
        t->StoreAlign4Shift(k, *rec);
        break;
    case SemKeep::ProbeCurrent:
        t->StoreProbeCurrent(k, *rec);
        break;
    case SemKeep::Rotation:
        t->StoreRotationOffset(k, *rec);
        break;
    case SemKeep::Mag:
        t->StoreMagFactors(k);
        break;
    case SemKeep::AfcDef:
        t->StoreAfcDefFactors(k);
        break;
    }
    return true;
}

// The automatic-execution page's base height into "BaseHeight.ini", the
// file it is read from; a text that is no number is refused.
void saveBaseHeight(TMainteForm& form)
{
    auto* edit = form.ControlAs<TEdit>("EditBaseHeightValue");
    if (!edit)
        return;
    double height = 0.0;
    if (!TryStrToCheckedFloat(edit->text().trimmed(), height, 1.0, kMillimetreLimit)) {
        MessageDlg(QStringLiteral("The base height must be a number (mm)."), TMsgDlgType::mtError, mbOK);
        return;
    }
    IniFile ini(JoinPath(KyrHomeFolder(), QStringLiteral("BaseHeight.ini")));
    if (!ini.WriteString(QStringLiteral("BASE_HEIGHT"), QStringLiteral("HeightValue"),
            Format(QStringLiteral("%7.3f"), { height }))) {
        MessageDlg(QStringLiteral("The base height cannot be written to ") + ini.FileName(), TMsgDlgType::mtError, mbOK);
        return;
    }
    form.ShowBaseHeight();
}
} // namespace maintepagefunctions

void TMainteForm::makeAvailable(const char* name, std::function<void(QObject*)> handler)
{
    QWidget* w = Control(QLatin1String(name));
    if (!w) {
        qCWarning(lcMaintePageFunctions) << "no control" << name << "on the maintenance window";
        return;
    }
    w->setProperty("kyrUnavailable", false);
    w->setToolTip(QString());
    w->setEnabled(true);
    if (auto* b = qobject_cast<TSpeedButton*>(w))
        b->OnClick = std::move(handler);
    else if (auto* c = qobject_cast<TCheckBox*>(w))
        c->OnClick = std::move(handler);
    else if (auto* p = qobject_cast<TButton*>(w))
        p->OnClick = std::move(handler);
}

void TMainteForm::wirePageFunctions()
{
    makeAvailable("KyrBtn_ApPosCall", [this](QObject* s) { KyrBtn_ApPosCallClick(s); });
    createEShowerCalibrationControls();
    createArFileButtons();
    createUserButtons();
    // The vacuum page's chamber commands run through the start-up window,
    // whose buttons show their course and whose vent stops the supplies.
    makeAvailable("MainEvac", [](QObject*) {
        StartupEvacuateMainChamber();
    });
    makeAvailable("MainVent", [](QObject*) {
        StartupVentMainChamber();
    });
    makeAvailable("SubEvac", [](QObject*) {
        StartupEvacuateSubChamber(true);
    });
    makeAvailable("SubVent", [](QObject*) {
        StartupEvacuateSubChamber(false);
    });
    // The vacuum page's "F.Cup" brings the stage to the Faraday cup.
    makeAvailable("KyrBtn_GoFCup", [this](QObject*) { SyncStagePosition(); });
    // The gas pages' "M.G.S." shows the multi-gas panel where there is one.
    for (const char* name : { "KyrBtn_MGS3CallEtch", "KyrBtn_MGS3CallDepo" })
        makeAvailable(name, [](QObject*) {
            if (FormMGSCtrl) {
                ShowInFront(FormMGSCtrl);
                FormMGSCtrl->raise();
            }
        });
    // The automatic-execution page keeps its base height in the file it is
    // read from.
    makeAvailable("KyrBtn_BaseHeightSave", [this](QObject*) { maintepagefunctions::saveBaseHeight(*this); });
    makeAvailable("KyrBtn_GMFSave", [this](QObject*) { maintepagesettings::SaveGMFParams(*this); });
    // The gas pages' injector buttons drive the gas chosen in the page's gas
    // list (the list's current gas when no row is chosen).
    struct GasButton {
        const char* suffix;
        void (*act)(TGasGunData&);
    };
    static const GasButton gasButtons[] = {
        { "GunUp", [](TGasGunData& g) { g.SetGunDown(false); } },
        { "GunDown", [](TGasGunData& g) { g.SetGunDown(true); } },
        { "GunOpen", [](TGasGunData& g) { g.SetValveOpen(true); } },
        { "GunClose", [](TGasGunData& g) { g.SetValveOpen(false); } },
        { "TempOn", [](TGasGunData& g) { g.SetHeaterOn(true); } },
        { "TempOff", [](TGasGunData& g) { g.SetHeaterOn(false); } },
        { "DeGas", [](TGasGunData& g) { g.StartDegas(); } },
    };
    for (const bool etch : { true, false }) {
        for (const GasButton& b : gasButtons) {
            const bool degas = std::strcmp(b.suffix, "DeGas") == 0;
            const QByteArray name = (QStringLiteral("SPB_") + QLatin1String(b.suffix)
                + (etch ? QStringLiteral("Etch") : QStringLiteral("Depo")))
                                        .toLatin1();
            const auto act = b.act;
            makeAvailable(name.constData(), [this, etch, act, degas](QObject* sender) {
                TGasGunCtrl* list = etch ? EtchGasGun : DepoGasGun;
                auto* grid = ControlAs<TStringGrid>(etch ? "StringGrid_EtchGasList" : "StringGrid_DepoGasList");
                if (!list)
                    return;
                TGasGunData* gas = grid && grid->Row() >= 1 ? list->GetGas(grid->Row() - 1) : nullptr;
                if (!gas)
                    gas = list->GetCurrentGas();
                if (!gas)
                    return;
                // An etching gas of the multi-gas system is degassed through
                // the reservoir line by the multi-gas degassing.
                if (degas && etch && gas->IsMultiGas() && MGSCtrl) {
                    StartReservoirDegas(qobject_cast<TKyrBtn*>(sender), gas->MGSValveNo);
                    return;
                }
                try {
                    act(*gas);
                } catch (const Exception& e) {
                    HandleException(e);
                }
                if (etch)
                    ShowEtchGasList();
                else
                    ShowDepoGasList();
            });
        }
    }
    // The multi-gas page's direct line valves, as on the multi-gas panel's
    // service layout: one command each, no interlock.
    using LineValve = void (TKyrCom::*)(bool);
    static const LineValve lines[] = { &TKyrCom::OpenMGSLine1, &TKyrCom::OpenMGSLine2, &TKyrCom::OpenMGSLine3,
        &TKyrCom::OpenMGSLine4, &TKyrCom::OpenMGSLine5 };
    for (int i = 0; i < 5; ++i) {
        const QChar letter(QLatin1Char(static_cast<char>('A' + i)));
        for (const bool open : { true, false }) {
            const QByteArray name
                = (QStringLiteral("KyrBtn_MGS") + (open ? QStringLiteral("Open") : QStringLiteral("Close"))
                      + QStringLiteral("Line") + letter)
                      .toLatin1();
            const LineValve valve = lines[i];
            makeAvailable(name.constData(), [valve, open](QObject*) {
                if (!KyrCom)
                    return;
                try {
                    (KyrCom->*valve)(open);
                } catch (const Exception& e) {
                    HandleException(e);
                }
            });
        }
    }
    wireGasPages();
    // The SEM optics base page's file bar runs the J-type window's optics file
    // commands; its table button shows the SEM optics table window.
    makeAvailable("KyrBtn_Load", [](QObject*) { semcolumns::JSemLoadOpticsFile(); });
    makeAvailable("KyrBtn_Save", [](QObject*) { semcolumns::JSemSaveOpticsFile(); });
    makeAvailable("KyrBtn_SaveAs", [](QObject*) { semcolumns::JSemSaveOpticsFileAs(); });
    makeAvailable("KyrBtn_BaseAdjustTableOpen", [](QObject*) { semcolumns::JSemShowOpticsTable(); });
    wireMGSPage();
    wireValveButtons();
    makeAvailable("KyrBtn_SaveFCupAr", [](QObject*) {
        ArGunSaveFCupPosition();
    });
    for (const maintepagefunctions::SemStep& step : maintepagefunctions::kSemSteps)
        makeAvailable(step.button, [this](QObject* s) { SEMAdjustStepClick(s); });
    makeAvailable("KyrBtn_Start_ASEMGunApAtAdjust", [this](QObject* s) { KyrBtn_Start_ASEMGunApAtAdjustClick(s); });
    // The page's Abort also ends the J-type steps, keeping nothing.
    if (auto* abort = ControlAs<TKyrBtn>("KyrBtn_AbortASEM"))
        abort->OnClick = [this](QObject* s) {
            abortSEMAdjustSteps();
            KyrBtn_AbortASEMClick(s);
        };
}

void TMainteForm::SEMAdjustStepClick(QObject* Sender)
{
    using namespace maintepagefunctions;
    const SemStep* step = semStepOf(Sender);
    auto* button = qobject_cast<TKyrBtn*>(Sender);
    if (!step || !button)
        return;
    auto* message = ControlAs<TLabel>(step->message);
    const auto say = [message](const QString& text) {
        if (message)
            message->setCaption(text);
    };
    if (button->Down()) {
        // The operator adjusts the column with the SEM window and the panel;
        // releasing the button ends the step.
        say(QStringLiteral("Adjusting"));
        ImageMarkStep = step->keep == SemKeep::Align4Shift;
        return;
    }
    ImageMarkStep = false;
    if (semStepAborting_) {
        say(QStringLiteral("Aborted"));
        return;
    }
    if (!keepSemStep(step->keep)) {
        qCWarning(lcMaintePageFunctions) << "no SEM condition to keep the step" << step->button << "in";
        say(QStringLiteral("No SEM Condition"));
        return;
    }
    say(QStringLiteral("Stored"));
}

void TMainteForm::abortSEMAdjustSteps()
{
    semStepAborting_ = true;
    for (const maintepagefunctions::SemStep& step : maintepagefunctions::kSemSteps)
        if (auto* b = ControlAs<TKyrBtn>(step.button); b && b->Down()) {
            b->setDown(false);
            b->Click();
        }
    semStepAborting_ = false;
}

void TMainteForm::KyrBtn_Start_ASEMGunApAtAdjustClick(QObject* Sender)
{
    auto* button = qobject_cast<TKyrBtn*>(Sender);
    auto* message = ControlAs<TLabel>("Label_Mess_ASEMGunApAtAdjust");
    if (!button || !button->Down()) {
        if (message)
            message->setCaption(QString());
        return;
    }
    // The gun and the aperture are aligned at the base aperture and
    // acceleration of the base page.
    TZSEMData* z = semcolumns::ZSemData();
    if (!z) {
        qCWarning(lcMaintePageFunctions) << "no A-type column: the base condition is not applied";
        button->setDown(false);
        return;
    }
    if (CbBox_ASEM_BASEApNo && CbBox_ASEM_BASEApNo->ItemIndex() >= 0)
        z->BaseApNo = CbBox_ASEM_BASEApNo->ItemIndex() + 1;
    if (CbBox_ASEM_BASEAcc) {
        bool ok = false;
        const int acc = CbBox_ASEM_BASEAcc->Text().trimmed().toInt(&ok);
        if (ok && acc > 0)
            z->BaseAcc = acc;
    }
    z->ApplyBaseCondition();
    if (message)
        message->setCaption(QStringLiteral("Adjusting"));
}

void TMainteForm::KyrBtn_ApPosCallClick(QObject*)
{
    if (!ApPositionCheckDlg) {
        qCWarning(lcMaintePageFunctions) << "the aperture position check is not created";
        return;
    }
    // Beside the maintenance window, which fills the left of the screen.
    if (ApPositionCheckDlg->isHidden())
        ApPositionCheckDlg->move(geometry().right() + 8, geometry().top() + 40);
    ShowInFront(ApPositionCheckDlg);
    ApPositionCheckDlg->raise();
}

void TMainteForm::FormShow(QObject*)
{
    ShowEShowerPage();
    ShowUserGrid();
    ShowLoginLogGrid();
    FollowMGSMonitor();
}

void TMainteForm::createArFileButtons()
{
    QWidget* page = TabSheet_ArAdjust;
    if (!page)
        return;
    // The Ar adjust window's file commands, under its adjustment pages: the
    // picture takes the page's left half.
    struct FileButton {
        TKyrBtn** field;
        const char* name;
        const char* caption;
        int x;
        void (*job)();
    };
    const FileButton buttons[] = {
        { &KyrBtn_ArLoad, "KyrBtn_ArLoad", "Load", 512, &ArGunLoadFile },
        { &KyrBtn_ArSave, "KyrBtn_ArSave", "Save", 612, &ArGunSaveFile },
        { &KyrBtn_ArSaveAs, "KyrBtn_ArSaveAs", "Save As", 712, &ArGunSaveFileAs },
    };
    for (const FileButton& f : buttons) {
        auto* b = new TKyrBtn(page);
        b->setObjectName(QLatin1String(f.name));
        b->setCaption(QLatin1String(f.caption));
        b->setGeometry(f.x, 432, 96, 26);
        const auto job = f.job;
        b->OnClick = [job](QObject*) { job(); };
        *f.field = b;
        registerControl(b);
    }
}
