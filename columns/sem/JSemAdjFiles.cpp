// The J-type adjust window's file bar: loading and saving the optics (".sem")
// and factor (".sof") files through the file dialogs, the SED factor file,
// and the "Last" files that keep and restore the present condition. A loaded
// optics file becomes the "Extra" SEM condition.
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include "columns/ColumnFile.h"
#include "columns/fib/AdjustControls.h"
#include "columns/sem/JSemAdjForm.h"
#include "columns/sem/SEMOpTableForm.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/MainStripScan.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "platform/base/Clock.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/FileDialogs.h"
#include "platform/vcl/FrontWindow.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "foundation/windows/StripControls.h"

// Connects the adjust window's file buttons to the open and save dialogs and to JSEMData, which
// holds the present optics and factor values with their file names. A load goes from the dialog
// into JSEMData and then out to the edits, captions, condition table, main strips and settings
// file; a save takes the name from JSEMData or from a dialog. The optics and factor commands share
// one open and one save dialog, so each command prepares its dialog anew before showing it.
// buildFileCommands must run before any of them, since it creates both dialogs.
Q_LOGGING_CATEGORY(lcJSemFiles, "kyr.columns.jsemfiles")

namespace jsemadjfiles
{
// Pause in milliseconds between a load and the steps that read back or redraw its results.
constexpr int kSettleMs = 100;
// One index serves both the table's SEMCond and SEMCondSelect arrays and the scan control's
// SelectCondition, so the three must keep the same numbering.
constexpr int kExtraCondition = 15;
// The main window's SEM-condition state while no charge-neutraliser condition is in force.
constexpr int kOwnCondition = 16;

QString semFolder()
{
    return ColumnFolder(QStringLiteral("SEM"));
}

// The factor dialogs are the optics dialogs with their own title, filter and extension.
void prepareFactorDialog(TFileDialogBase& dialog)
{
    // The optics preparation comes first because the lines after it replace its title, extension
    // and filter; called last, it could put the optics settings back.
    adjustcontrols::PrepareOpticsDialog(dialog, QStringLiteral("SEM"), semFolder());
    dialog.Title = QStringLiteral("SEM OPtics Factor Files");
    dialog.DefaultExt = QStringLiteral("sof");
    dialog.Filter = QStringLiteral("SEM OPtics Factor Files |*.sof");
}
} // namespace jsemadjfiles

using adjustcontrols::Guarded;

void TFormJSemAdj::buildFileCommands()
{
    OpenDialog_SEMLoad = std::make_unique<TOpenDialog>();
    OpenDialog_SEMLoad->Name = QStringLiteral("OpenDialog_SEMLoad");
    SaveDialog_SEMSave = std::make_unique<TSaveDialog>();
    SaveDialog_SEMSave->Name = QStringLiteral("SaveDialog_SEMSave");
    const std::pair<const char*, void (TFormJSemAdj::*)(QObject*)> buttons[] = {
        { "KyrBtn_Load", &TFormJSemAdj::KyrBtn_LoadClick },
        { "KyrBtn_Save", &TFormJSemAdj::KyrBtn_SaveClick },
        { "KyrBtn_SaveAs", &TFormJSemAdj::KyrBtn_SaveAsClick },
        { "KyrBtn_TableSelect", &TFormJSemAdj::KyrBtn_TableSelectClick },
        { "KyrBtn_LoadFactor", &TFormJSemAdj::KyrBtn_LoadFactorClick },
        { "KyrBtn_SaveFactor", &TFormJSemAdj::KyrBtn_SaveFactorClick },
        { "KyrBtn_SaveAsFactor", &TFormJSemAdj::KyrBtn_SaveAsFactorClick },
        { "KyrBtn_SaveSEDFactor", &TFormJSemAdj::KyrBtn_SaveSEDFactorClick },
    };
    // A button that the form lacks is passed over without an error, so a renamed button simply
    // stays dead. The handler is captured by an initialiser because a structured binding cannot be
    // captured by plain name in every C++ standard that has them.
    for (const auto& [name, handler] : buttons)
        if (auto* b = findChild<TKyrBtn*>(QLatin1String(name)))
            b->OnClick = [this, handler = handler](QObject* s) { (this->*handler)(s); };
}

// Reads JSEMData without a null check, so callers test it first. The name also goes to the main
// window, unlike the factor file's name, which stays in this form.
void TFormJSemAdj::showOpticsFileName()
{
    const QString name = JSEMData->FileName;
    KyrLabel_OpticsFileName->setCaption(name);
    Shape_OpticsFileName->setToolTip(name);
    maintewindow::ShowOpticsFileName(name);
}

void TFormJSemAdj::showFactorFileName()
{
    KyrLabel_FactorFileName->setCaption(JSEMData->FactorFileName);
    Shape_FactorFileName->setToolTip(JSEMData->FactorFileName);
}

void TFormJSemAdj::ShowAcceleration(double acc)
{
    NumEdit_VAcc->setDoubleValue(acc);
    // The up-down counts in tenths of the edit's value: 1.5 gives position 15. Rounding comes
    // before the cast, which would otherwise cut a product such as 14.999 down to 14.
    UpDown_VAcc->setPosition(static_cast<int>(Round(acc * 10.0)));
}

// Shared by the Load button and the restoring of the last files. The caller must have checked
// JSEMData and must catch what the load throws; after a throw the acceleration controls keep their
// old values and ClearJSemOL is not called.
void TFormJSemAdj::ApplyOpticsFile(const QString& FileName)
{
    JSEMData->LoadOpticsFile(FileName);
    NumEdit_VAcc->setDoubleValue(JSEMData->GetAcc());
    UpDown_VAcc->setPosition(jsemmapping::PositionOf(TJSemMapping::Scale10, JSEMData->GetAcc()));
    if (KyrCom)
        KyrCom->ClearJSemOL();
}

void TFormJSemAdj::WriteSemConditionFileName()
{
    IniFile ini(JoinPath(ColumnsHomePath(), QStringLiteral("KYRInitData.INI")));
    // The two writes are joined by a short-circuit, so when the code cannot be written the file
    // name is not tried. A failure is only logged, and the optics just loaded stay in force.
    if (!ini.WriteInteger(QStringLiteral("BEAM_CONDSETTING"), QStringLiteral("SEM6_IP_CODE"), -1)
        || !ini.WriteString(QStringLiteral("BEAM_CONDSETTING"), QStringLiteral("SEM6_FILENAME"), JSEMData->FileName))
        qCWarning(lcJSemFiles) << "the Extra condition's file is not recorded in" << ini.FileName();
}

void TFormJSemAdj::KyrBtn_LoadClick(QObject*)
{
    LoadOpticsFile();
}

// Runs in a fixed order: choose the file, select the Extra condition, apply the file over it, then
// publish its name and values. Cancelling the dialog still goes on to the page refresh at the end,
// while a failed load returns before it.
void TFormJSemAdj::LoadOpticsFile()
{
    if (!JSEMData)
        return;
    adjustcontrols::PrepareOpticsDialog(*OpenDialog_SEMLoad, QStringLiteral("SEM"), jsemadjfiles::semFolder());
    OpenDialog_SEMLoad->FileName.clear();
    if (OpenDialog_SEMLoad->Execute(this)) {
        const QString chosen = OpenDialog_SEMLoad->FileName;
        try {
            TFormSEMOpTable* table = FormSEMOpTable;
            // Selecting "Extra" must apply no table row: the file follows.
            if (table)
                table->SEMCond[jsemadjfiles::kExtraCondition].AccCode = -1;
            if (ScreenManager)
                if (TScanCtrl* eb = ScreenManager->GetEbScanCtrl())
                    eb->SelectCondition(jsemadjfiles::kExtraCondition);
            ApplyOpticsFile(chosen);
            // Only the last part of the path is used for hints: a file "SEM/a.sem" shows as
            // "a.sem". It is taken after the load, from the name JSEMData then holds.
            const QString hint = QFileInfo(JSEMData->FileName).fileName();
            if (table) {
                // "Extra" is bound to the file from now on, as the settings record it.
                table->SEMCondSelect[jsemadjfiles::kExtraCondition].IPCode = -1;
                table->SEMCond[jsemadjfiles::kExtraCondition].IPCode = -1;
                table->SetFileCondition(*JSEMData);
                table->SEMCond[jsemadjfiles::kExtraCondition].Hint = hint;
            }
            showOpticsFileName();
            Label_ProbeSavedValue->setCaption(Format(QStringLiteral("%8.2fpA"), { JSEMData->Ip }));
            NumEdit_BeamSize->setDoubleValue(JSEMData->BeamSize);
            ShowStripsSemConditionFile(hint);
            SetStripsSemButtonHint(6, false, hint);
            WriteSemConditionFileName();
        } catch (const std::exception& e) {
            // What was read before the error has reached the column; nothing
            // names the file.
            adjustcontrols::ReportFailure(e);
            return;
        }
    }
    ProcessMessages();
    Sleep(jsemadjfiles::kSettleMs);
    RefreshPage();
    RefreshSedScrollBars();
    ProcessMessages();
    Sleep(jsemadjfiles::kSettleMs);
    PageControl_SEMAdjustChange(this);
}

void TFormJSemAdj::KyrBtn_SaveClick(QObject* Sender)
{
    if (!JSEMData)
        return;
    const QString name = JSEMData->FileName;
    // With no name yet, or with the "Last" file as the present name, saving turns into Save As, so
    // this button does not write the user's work into the keeping file.
    if (name.isEmpty() || adjustcontrols::IsLastFile(name, TJSEMData::LastOpticsPath())) {
        KyrBtn_SaveAsClick(Sender);
        return;
    }
    Guarded([&] { JSEMData->SaveOpticsFile(name); });
}

void TFormJSemAdj::KyrBtn_SaveAsClick(QObject*)
{
    if (!JSEMData)
        return;
    adjustcontrols::PrepareOpticsDialog(*SaveDialog_SEMSave, QStringLiteral("SEM"), jsemadjfiles::semFolder());
    // The quotes keep the letters SEM literal, since S and M are themselves date format codes. On
    // 5 March 2024 the proposed name is SEM240305.
    SaveDialog_SEMSave->FileName = FormatDateTime(QStringLiteral("\"SEM\"yymmdd"), Now());
    if (!SaveDialog_SEMSave->Execute(this))
        return;
    const QString kept = JSEMData->FileName;
    try {
        // The new name is set before the write, so the old one is held in kept and put back if the
        // write throws. The caption is refreshed only after success.
        JSEMData->FileName = SaveDialog_SEMSave->FileName;
        JSEMData->SaveOpticsFile(JSEMData->FileName);
    } catch (const std::exception& e) {
        // A file that was not written does not become the condition's name.
        JSEMData->FileName = kept;
        adjustcontrols::ReportFailure(e);
        return;
    }
    showOpticsFileName();
}

void TFormJSemAdj::KyrBtn_LoadFactorClick(QObject*)
{
    if (!JSEMData)
        return;
    // The open dialog may still carry the optics title and filter from an earlier load, so it is
    // prepared again here.
    jsemadjfiles::prepareFactorDialog(*OpenDialog_SEMLoad);
    OpenDialog_SEMLoad->FileName.clear();
    if (OpenDialog_SEMLoad->Execute(this)) {
        try {
            JSEMData->LoadFactorFile(OpenDialog_SEMLoad->FileName);
            showFactorFileName();
            Label_ProbeSavedValue->setCaption(Format(QStringLiteral("%8.2fpA"), { JSEMData->Ip }));
            Sleep(jsemadjfiles::kSettleMs);
            // The two maxima are read back from the link after the pause, not from the file.
            // Without a link the edits keep what they showed.
            if (KyrCom) {
                NumEdit_UeMax->setDoubleValue(KyrCom->GetSemUeMax());
                NumEdit_UbMax->setDoubleValue(KyrCom->GetSemUbMax());
            }
        } catch (const std::exception& e) {
            adjustcontrols::ReportFailure(e);
            return;
        }
    }
    RefreshPage();
    RefreshSedScrollBars();
    PageControl_SEMAdjustChange(this);
}

void TFormJSemAdj::KyrBtn_SaveFactorClick(QObject* Sender)
{
    if (!JSEMData)
        return;
    const QString name = JSEMData->FactorFileName;
    // Same rule as for the optics: an unnamed set or the "Last" factor file goes to Save As.
    if (name.isEmpty() || adjustcontrols::IsLastFile(name, TJSEMData::LastFactorPath())) {
        KyrBtn_SaveAsFactorClick(Sender);
        return;
    }
    Guarded([&] { JSEMData->SaveFactorFile(name); });
}

void TFormJSemAdj::KyrBtn_SaveAsFactorClick(QObject*)
{
    if (!JSEMData)
        return;
    jsemadjfiles::prepareFactorDialog(*SaveDialog_SEMSave);
    SaveDialog_SEMSave->FileName = FormatDateTime(QStringLiteral("\"SOF\"yymmdd"), Now());
    if (!SaveDialog_SEMSave->Execute(this))
        return;
    const QString kept = JSEMData->FactorFileName;
    try {
        JSEMData->FactorFileName = SaveDialog_SEMSave->FileName;
        JSEMData->SaveFactorFile(JSEMData->FactorFileName);
    } catch (const std::exception& e) {
        JSEMData->FactorFileName = kept;
        adjustcontrols::ReportFailure(e);
        return;
    }
    showFactorFileName();
}

// Writes to one fixed path, so there is no dialog and no file name to keep or show.
void TFormJSemAdj::KyrBtn_SaveSEDFactorClick(QObject*)
{
    if (JSEMData)
        Guarded([&] { JSEMData->SaveSedFactorFile(TJSEMData::SedFactorPath()); });
}

void TFormJSemAdj::KyrBtn_TableSelectClick(QObject*)
{
    if (!FormSEMOpTable)
        return;
    // Clears just the minimised and maximised bits and leaves the other state flags, so the table
    // comes up at its normal size before it is brought to the front.
    FormSEMOpTable->setWindowState(FormSEMOpTable->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    ShowInFront(FormSEMOpTable);
}

// Factors are loaded before the optics, and both share one guarded block: if the factor file
// throws, the optics file is not applied and the edits stay as they were.
void TFormJSemAdj::LoadLastFiles()
{
    if (!JSEMData)
        return;
    Guarded([&] {
        JSEMData->LoadFactorFile(TJSEMData::LastFactorPath());
        ApplyOpticsFile(TJSEMData::LastOpticsPath());
        Sleep(jsemadjfiles::kSettleMs);
        if (KyrCom) {
            NumEdit_UeMax->setDoubleValue(KyrCom->GetSemUeMax());
            NumEdit_UbMax->setDoubleValue(KyrCom->GetSemUbMax());
        }
        NumEdit_BeamSize->setDoubleValue(JSEMData->BeamSize);
    });
}

void TFormJSemAdj::SaveLastFiles()
{
    // The main strip is tested before its condition is asked for. While a charge-neutraliser
    // condition is in force nothing is written, so the earlier "Last" files remain as the state to
    // restore.
    if (!JSEMData || !MainStripWindow() || MainLastNeutralizeCondition() != jsemadjfiles::kOwnCondition)
        return;
    const QString kept = JSEMData->FileName;
    Guarded([&] {
        // The folder is created first, as it may not exist yet; mkpath also succeeds when it is
        // already there.
        QDir().mkpath(ResolvePath(jsemadjfiles::semFolder()));
        try {
            JSEMData->SaveOpticsFile(TJSEMData::LastOpticsPath());
        } catch (...) {
            // Catching everything lets the name be restored whatever was thrown; the rethrow then
            // leaves the block, so the factor file is not written after a failed optics save.
            JSEMData->FileName = kept;
            throw;
        }
        // "Last.sem" is a keeping place, never the condition's own file.
        JSEMData->FileName = kept;
        JSEMData->SaveFactorFile(TJSEMData::LastFactorPath());
    });
}
