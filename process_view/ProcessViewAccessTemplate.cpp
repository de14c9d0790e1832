// The seam's calls for the process templates, the auto bitmap generator and
// the array window.
#include <QImage>

#include "foundation/windows/ProcessView.h"

namespace processviewtemplate
{
// Testing f first matters because calling an empty std::function throws. R comes first so that
// callers can name it and leave F and A to be deduced; the fallback is then converted to R.
template <typename R, typename F, typename... A> R CallOr(const F& f, R fallback, A&&... args)
{
    return f ? f(std::forward<A>(args)...) : fallback;
}
// The counterpart of CallOr for calls without a result: an empty f makes it a silent no-op, so the
// caller cannot tell whether anything ran.
template <typename F, typename... A> void CallIfSet(const F& f, A&&... args)
{
    if (f)
        f(std::forward<A>(args)...);
}
} // namespace processviewtemplate

TAxScanForm* ProcessViewScanControl()
{
    return processviewtemplate::CallOr<TAxScanForm*>(GetProcessViewAccess().ScanControl, nullptr);
}

TAxScanForm* ProcessViewStoppedScanControl()
{
    // Asks a different installed function from ProcessViewScanControl, so one of the two may
    // answer while the other gives nullptr.
    return processviewtemplate::CallOr<TAxScanForm*>(GetProcessViewAccess().StoppedScanControl, nullptr);
}

Table* ProcessViewProcDataTable()
{
    return processviewtemplate::CallOr<Table*>(GetProcessViewAccess().ProcDataTable, nullptr);
}

void ProcessViewSaveProgramData(const QString& fileName)
{
    processviewtemplate::CallIfSet(GetProcessViewAccess().SaveProgramData, fileName);
}

void ProcessViewLoadProgramData(const QString& fileName)
{
    processviewtemplate::CallIfSet(GetProcessViewAccess().LoadProgramData, fileName);
}

void ProcessViewLoadTemplateFiles(int recNo)
{
    processviewtemplate::CallIfSet(GetProcessViewAccess().LoadTemplateFiles, recNo);
}

void ProcessViewShowTemplateFrames(int recNo)
{
    processviewtemplate::CallIfSet(GetProcessViewAccess().ShowTemplateFrames, recNo);
}

void ProcessViewRepaintDragLine()
{
    processviewtemplate::CallIfSet(GetProcessViewAccess().RepaintDragLine);
}

bool ProcessViewCopyAreaImage(QImage& bitmap)
{
    // The bitmap is passed on as a reference, without a copy made here. When nothing is installed
    // the answer is false and the caller's image stays as it was.
    return processviewtemplate::CallOr<bool>(GetProcessViewAccess().CopyAreaImage, false, bitmap);
}

void ProcessViewMakeBitmapPattern(QImage& bitmap)
{
    processviewtemplate::CallIfSet(GetProcessViewAccess().MakeBitmapPattern, bitmap);
}

int ProcessViewCurrentProcIndex()
{
    // -1 stands for no installed function, apart from index 0.
    return processviewtemplate::CallOr<int>(GetProcessViewAccess().CurrentProcIndex, -1);
}

void ProcessViewRepaintArrayPreview()
{
    processviewtemplate::CallIfSet(GetProcessViewAccess().RepaintArrayPreview);
}

void ProcessViewShowArrayPreview(bool visible)
{
    processviewtemplate::CallIfSet(GetProcessViewAccess().ShowArrayPreview, visible);
}
