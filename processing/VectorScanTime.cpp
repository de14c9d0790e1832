#include "processing/VectorScanTime.h"

#include <cstring>
#include <memory>

#include <QFile>
#include <QIODevice>

#include "foundation/controls/RZNEdit.h"
#include "foundation/windows/ProcessView.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/axscan/VectorTiming.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "processing/FormBvect.h"
#include "processing/KYRProcArea.h"

namespace vectorscantime
{

// The waits of vector scanning: blank (units of 103 clocks), settle (clocks)
// and frame (units of 1003 clocks).
struct Waits {
    int blank = 0;
    int settle = 0;
    int frame = 0;
};

// The bitmap-to-vector dialog's waits (0 without the dialog).
Waits ConverterWaits()
{
    if (!Bmp2Vec)
        return {};
    return { Bmp2Vec->IeVecBwait->Value(), Bmp2Vec->IeVecSwait->Value(), Bmp2Vec->IeVecFwait->Value() };
}

double TimeOfFile(const QString& fileName, const Waits& waits, double& firstDwell, bool& opened)
{
    QFile file(ResolvePath(fileName));
    opened = file.open(QIODevice::ReadOnly);
    if (!opened)
        return 0.0;
    return CalcVectorScanTime(file, waits.blank, waits.frame, waits.settle, firstDwell);
}

} // namespace vectorscantime

double CalcDwellTicks(double dwellNs)
{
    return vectortiming::DwellTicks(dwellNs);
}

double CalcVectorScanTime(QIODevice& stream, int blankWait, int frameWait, int settleWait, double& firstDwell)
{
    if (stream.size() > static_cast<qint64>(vectortiming::kMaxBytes)) {
        MessageDlg(QStringLiteral("File size over !!"), TMsgDlgType::mtInformation, mbOK);
        return -1.0;
    }
    // A device that cannot seek is read on from where it stands.
    stream.seek(0);
    // The file is read once, in blocks that stay in the processor's cache
    // while their headers are walked. Points that run a little past the block
    // in hand are read over with the next block; a stroke whose points run
    // further is skipped on the device, so a file of long strokes is timed
    // without reading its points. A header cut by a block's end moves to the
    // room just before the block, so that every read fills a whole block at
    // the file's block offsets, as a plain sequential read does.
    constexpr size_t kBlockBytes = 64 * 1024;
    constexpr size_t kLead = 64;
    static_assert(kLead >= vectortiming::kStrokeHeaderBytes);
    auto buffer = std::make_unique_for_overwrite<uint8_t[]>(kLead + kBlockBytes);
    uint8_t* const block = buffer.get() + kLead;
    vectortiming::StrokeWalker walker(blankWait, settleWait);
    const uint8_t* from = block; // the bytes in hand
    size_t have = 0;
    size_t at = 0; // the next header's offset from `from`
    for (;;) {
        size_t keep = 0; // the start of a cut header
        size_t over = 0; // the bytes at the start of the next block that are points
        if (at <= have) {
            keep = have - at;
            std::memmove(block - keep, from + at, keep);
        } else if (at - have < kBlockBytes) {
            over = at - have;
        } else {
            const qint64 points = static_cast<qint64>(at - have);
            if (stream.skip(points) != points)
                break;
        }
        const qint64 got = stream.read(reinterpret_cast<char*>(block), static_cast<qint64>(kBlockBytes));
        if (got <= 0)
            break;
        from = block - keep;
        have = keep + static_cast<size_t>(got);
        at = walker.Walk(from, have, over);
        if (walker.ended())
            break;
    }
    firstDwell = walker.firstDwellNs() / 1000.0;
    return vectortiming::PassMs(walker.ticks(), frameWait);
}

double GetVectorAreaTime(TKYRProcData* item, double& firstDwell, int repeatCount)
{
    if (!item)
        return 0.0;
    const QString fileName = item->Param.BitmapFile;
    if (fileName.isEmpty() || !QFile::exists(ResolvePath(fileName)))
        return 0.0;
    if (TKYRProc* areas = item->Collection())
        for (int i = 0; i < areas->Count(); ++i)
            areas->GetItem(i)->TimeMark = false;
    bool opened = false;
    const double ms = vectorscantime::TimeOfFile(fileName, vectorscantime::ConverterWaits(), firstDwell, opened);
    if (!opened || ms < 0.0)
        return opened ? ms : 0.0;
    item->VectorFrameTime = ms * 1000.0;
    return repeatCount * item->VectorFrameTime;
}

double GetVectorFileTime(TKYRProcData* item, double& firstDwell, int repeatCount, const QString& fileName)
{
    vectorscantime::Waits waits;
    if (TAxScanForm* scan = ProcessViewScanControl())
        waits = { scan->VecScanB_wait, scan->VecScanS_wait, scan->VecScanF_wait };
    bool opened = false;
    const double ms = vectorscantime::TimeOfFile(fileName, waits, firstDwell, opened);
    if (!opened || ms < 0.0)
        return opened ? ms : 0.0;
    const double total = repeatCount * ms * 1000.0;
    if (item)
        item->VectorTotalTime = total;
    return total;
}

double SendVectorFile(const QString& fileName)
{
    QFile file(ResolvePath(fileName));
    if (!file.exists())
        return 0.0;
    TAxScanForm* scan = ProcessViewScanControl();
    if (!scan)
        return 0.0;
    const vectorscantime::Waits waits = vectorscantime::ConverterWaits();
    scan->VecScanB_wait = waits.blank;
    scan->VecScanS_wait = waits.settle;
    scan->VecScanF_wait = waits.frame;
    if (!file.open(QIODevice::ReadOnly))
        return 0.0;
    if (file.size() > static_cast<qint64>(vectortiming::kMaxBytes)) {
        MessageDlg(QStringLiteral("File size over !!"), TMsgDlgType::mtInformation, mbOK);
        return -1.0;
    }
    const QByteArray data = file.readAll();
    TAxScanForm* stopped = ProcessViewStoppedScanControl();
    if (!stopped)
        return 0.0;
    return stopped->SetVectorScanData(
        static_cast<int>(data.size()), reinterpret_cast<const uint8_t*>(data.constData()));
}
