/*
 * Keeps one installed set of functions through which the rest of the program reaches the
 * processing view without knowing its window. SetProcessViewAccess replaces the whole set, and the
 * free functions below look up their member at call time, so a later install takes effect at once.
 * While a member is empty, the calls give a neutral answer (nullptr, false, -1, an empty list or
 * no value) or do nothing.
 */
#include "foundation/windows/ProcessView.h"

#include "platform/vcl/Buttons.h"

namespace
{
ProcessViewAccess& installed()
{
    // Built on the first call, so it is ready even for code that runs during static
    // initialisation.
    static ProcessViewAccess access;
    return access;
}
} // namespace

const ProcessViewAccess& GetProcessViewAccess()
{
    return installed();
}

void SetProcessViewAccess(ProcessViewAccess access)
{
    // The whole struct is replaced, not merged: a member left empty in the new access is empty
    // afterwards, even if it was set before.
    installed() = std::move(access);
}

TSpeedButton* ProcessViewStartButton()
{
    return installed().StartButton ? installed().StartButton() : nullptr;
}

bool ProcessViewProcessing()
{
    const TSpeedButton* start = ProcessViewStartButton();
    return start && start->Down();
}

TGasGunData* ProcessViewCurrentGas()
{
    return installed().CurrentGas ? installed().CurrentGas() : nullptr;
}

bool CloseProcessViewEditor()
{
    const ProcessViewAccess& a = installed();
    if (!a.IsCurrentApplication || !a.IsCurrentApplication() || !a.EditButton)
        return false;
    TSpeedButton* edit = a.EditButton();
    if (!edit || !edit->Down())
        return false;
    // Released before the handler runs, so that the handler finds the button up. The result is
    // true even when no handler is installed.
    edit->setDown(false);
    if (a.EditOnOffClick)
        a.EditOnOffClick();
    return true;
}

void AddProcessViewTrace(const QString& line)
{
    if (installed().AddTrace)
        installed().AddTrace(line);
}

std::optional<double> ProcessViewPixelsToUm(double steps)
{
    // No value keeps a missing conversion apart from a true length of 0.0.
    if (!installed().PixelsToUm)
        return std::nullopt;
    return installed().PixelsToUm(steps);
}

TImageInfo* ProcessViewImageInfo()
{
    return installed().ImageInfo ? installed().ImageInfo() : nullptr;
}

// --- the program editors' side ---

namespace processviewprograms
{
// R is named by the caller, since a plain nullptr fallback would otherwise be deduced as its own
// type.
template <class R, class F, class... A> R callOr(const F& f, R fallback, A&&... args)
{
    return f ? f(std::forward<A>(args)...) : fallback;
}
} // namespace processviewprograms

TProgramData* ProcessViewProgramData()
{
    return processviewprograms::callOr<TProgramData*>(installed().ProgramData, nullptr);
}

TProgramFile* ProcessViewProgramFile()
{
    return processviewprograms::callOr<TProgramFile*>(installed().ProgramFile, nullptr);
}

TKYRProcArea* ProcessViewProcArea()
{
    return processviewprograms::callOr<TKYRProcArea*>(installed().ProcArea, nullptr);
}

void ProcessViewSetProgramListsEnabled(bool enabled)
{
    if (installed().SetProgramListsEnabled)
        installed().SetProgramListsEnabled(enabled);
}

void ProcessViewSetProgramList(const QStringList& names, int index)
{
    if (installed().SetProgramList)
        installed().SetProgramList(names, index);
}

void ProcessViewProgramListChange()
{
    if (installed().ProgramListChange)
        installed().ProgramListChange();
}

QStringList ProcessViewProgramFileNames()
{
    return processviewprograms::callOr<QStringList>(installed().ProgramFileNames, QStringList());
}

int ProcessViewProgramFileIndex()
{
    // -1 keeps "nothing installed" apart from index 0.
    return processviewprograms::callOr<int>(installed().ProgramFileIndex, -1);
}

void ProcessViewSelectProgramFile(int index)
{
    if (installed().SelectProgramFile)
        installed().SelectProgramFile(index);
}

void ProcessViewBuildProgramAreas()
{
    if (installed().BuildProgramAreas)
        installed().BuildProgramAreas();
}

void ProcessViewRebuildAreaGroups()
{
    if (installed().RebuildAreaGroups)
        installed().RebuildAreaGroups();
}

void ProcessViewSetDriftDataLabel(const QString& name)
{
    if (installed().SetDriftDataLabel)
        installed().SetDriftDataLabel(name);
}
