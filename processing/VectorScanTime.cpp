#include "processing/VectorScanTime.h"

#include <cstring>

#include <QFile>
#include <QIODevice>

#include "foundation/controls/RZNEdit.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/axscan/VectorTiming.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "process_view/ProcessViewAccess.h"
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

// Reads a device in blocks and walks the stroke headers in them. Points that
// lie inside the block in hand are stepped over there; a stroke whose points
// run past it is skipped by seeking, so a file of long strokes is timed
// without reading its points and one of short strokes is read once, in
// large blocks, rather than a call per header.
class HeaderReader
{
public:
    explicit HeaderReader(QIODevice& device)
        : device_(device)
    {
    }
    // The next 16 bytes at the current position; nullptr at the end.
    const uint8_t* Header()
    {
        if (end_ - at_ < vectortiming::kStrokeHeaderBytes && !refill())
            return nullptr;
        return block_ + at_;
    }
    void Skip(size_t bytes)
    {
        if (bytes <= end_ - at_) {
            at_ += bytes;
            return;
        }
        const qint64 target = blockPos_ + static_cast<qint64>(at_) + static_cast<qint64>(bytes);
        at_ = end_ = 0;
        blockPos_ = target;
        failed_ = !device_.seek(target);
    }

private:
    bool refill()
    {
        if (failed_)
            return false;
        // Keep the short tail, read on behind it.
        const size_t tail = end_ - at_;
        std::memmove(block_, block_ + at_, tail);
        blockPos_ += static_cast<qint64>(at_);
        at_ = 0;
        end_ = tail;
        const qint64 got = device_.read(reinterpret_cast<char*>(block_ + tail), static_cast<qint64>(sizeof block_ - tail));
        if (got > 0)
            end_ += static_cast<size_t>(got);
        return end_ >= vectortiming::kStrokeHeaderBytes;
    }

    QIODevice& device_;
    uint8_t block_[64 * 1024];
    size_t at_ = 0;
    size_t end_ = 0;
    qint64 blockPos_ = 0; // device position of block_[0]
    bool failed_ = false;
};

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
    // The first dwell of at least 0.1 us, kept in ns until the end.
    uint32_t firstNs = 0;
    int64_t total = 0;
    vectorscantime::HeaderReader reader(stream);
    vectortiming::StrokeReader strokes(blankWait, settleWait);
    vectortiming::Stroke stroke;
    size_t step = 0;
    while (const uint8_t* header = reader.Header()) {
        if (!strokes.Read(header, stroke))
            break;
        if (firstNs < 100)
            firstNs = stroke.dwellNs;
        total += stroke.ticks;
        // The next header's place hangs on this one's count. Strokes of a file
        // mostly have the same length; stepping by the last length, taken
        // again only when it changed, lets the processor read ahead on the
        // branch instead of waiting for each count.
        const size_t bytes = stroke.bytes();
        if (bytes != step) {
            step = bytes;
            asm volatile("" : "+r"(step));
        }
        reader.Skip(step);
    }
    firstDwell = firstNs / 1000.0;
    return vectortiming::PassMs(total, frameWait);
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
