/*
 * Runs render jobs one after another on a single worker thread and keeps track of which control
 * holds each of two boards. Jobs enter a queue through Submit and their pictures come back through
 * futures. Events go out by calling the handlers of the attached controls directly, on the thread
 * that raises them. The mutex guards just the queue and the quit flag; controls, owners, frame
 * source and board settings are touched without it, so calls that change them must not overlap
 * with others that use them.
 */
#include "platform/axscan/ScanChain.h"

#include <algorithm>

#include <QFileInfo>
#include <QLoggingCategory>

#include "platform/axscan/AxScanForm.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/instrument/SimInstrument.h"

Q_LOGGING_CATEGORY(lcScanChain, "kyr.axscan.chain")

ScanChain& ScanChain::instance()
{
    static ScanChain chain;
    return chain;
}

// The thread starts here and uses the mutex, the condition and the queue at once. That works
// because worker_ is declared last in the class, so the others are already constructed; keep it
// last.
ScanChain::ScanChain()
    : worker_([this] { Work(); })
{
}

ScanChain::~ScanChain()
{
    {
        // Set under the lock, so the worker cannot check the flag, miss the notification and then
        // sleep for good while join waits.
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void ScanChain::SetSource(std::shared_ptr<specimen::IFrameSource> source)
{
    source_ = std::move(source);
}

specimen::Beam ScanChain::BeamOfBoard(int board)
{
    return board == 1 ? specimen::Beam::Electron : specimen::Beam::Ion;
}

std::shared_ptr<specimen::IFrameSource> ScanChain::Source(int board)
{
    if (!source_)
        return SimInstrument::instance().frameSource(BeamOfBoard(board));
    return source_;
}

std::future<cv::Mat> ScanChain::Submit(std::function<cv::Mat()> job)
{
    std::packaged_task<cv::Mat()> task(std::move(job));
    // Taken before the task is moved into the queue; afterwards the local task has no shared state
    // left.
    std::future<cv::Mat> result = task.get_future();
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(task));
    }
    wake_.notify_one();
    return result;
}

void ScanChain::Work()
{
    for (;;) {
        std::packaged_task<cv::Mat()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
            // An empty queue after waking means quit_ is set. Jobs still queued at shutdown are
            // run first, so their futures are fulfilled.
            if (jobs_.empty())
                return;
            task = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs outside the lock, so Submit need not wait for a render. An exception from the job
        // lands in its future and does not end the thread.
        task();
    }
}

void ScanChain::Attach(TAxScanForm* control)
{
    controls_.push_back(control);
}

void ScanChain::Detach(TAxScanForm* control)
{
    controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
    // Clears ownership too, or a later Claim would call ChainStopped on a control that has gone.
    for (TAxScanForm*& owner : owners_)
        if (owner == control)
            owner = nullptr;
}

void ScanChain::Claim(int board, TAxScanForm* control)
{
    const int b = board == 1 ? 1 : 0;
    TAxScanForm* previous = owners_[b];
    // The new owner is entered before the old one is told, so a Release the old one makes while
    // stopping no longer matches and leaves the board with its new owner.
    owners_[b] = control;
    if (previous && previous != control)
        previous->ChainStopped();
}

void ScanChain::Release(int board, TAxScanForm* control)
{
    const int b = board == 1 ? 1 : 0;
    if (owners_[b] == control)
        owners_[b] = nullptr;
}

TAxScanForm* ScanChain::Owner(int board) const
{
    return owners_[board == 1 ? 1 : 0];
}

void ScanChain::RaiseStartStop(int board, int trigger, int scanType, int displayId)
{
    // A handler may create or destroy controls: walk a copy.
    const std::vector<TAxScanForm*> controls = controls_;
    // The copy may hold controls detached by an earlier handler, so each is looked up in the live
    // list before it is touched. Controls attached meanwhile miss this event.
    for (TAxScanForm* c : controls)
        if (std::find(controls_.begin(), controls_.end(), c) != controls_.end() && c->OnScanStartStop)
            c->OnScanStartStop(board, trigger, scanType, displayId);
}

void ScanChain::RaiseSetExternal(int board, int infoType, double value)
{
    const std::vector<TAxScanForm*> controls = controls_;
    for (TAxScanForm* c : controls)
        if (std::find(controls_.begin(), controls_.end(), c) != controls_.end() && c->OnSetExternal)
            c->OnSetExternal(board, infoType, value);
}

bool ScanChain::RaiseGetExternal(int board, int infoType1, int infoType2, double& value)
{
    answered_ = false;
    const std::vector<TAxScanForm*> controls = controls_;
    for (TAxScanForm* c : controls)
        if (std::find(controls_.begin(), controls_.end(), c) != controls_.end() && c->OnGetExternalReq)
            c->OnGetExternalReq(board, infoType1, infoType2);
    // Handlers must answer before they return, and the last answer wins. With no answer, value
    // receives the number left from an earlier request, so use it only when the result is true.
    value = requested_;
    return answered_;
}

void ScanChain::SetRequestedValue(double value)
{
    requested_ = value;
    answered_ = true;
}

void ScanChain::ResetBoards()
{
    initFlags_ = 0;
    initFile_.clear();
    boards_[0] = Board { QStringLiteral("Main scan board") };
    boards_[1] = Board { QStringLiteral("Monitoring SEM board") };
    cameraFramePeriodMs_ = 40.0;
}

bool ScanChain::Init(int flags, const QString& file)
{
    ResetBoards();
    initFlags_ = flags;
    initFile_ = file;
    const QString path = ResolvePath(file);
    if (file.isEmpty() || !QFileInfo(path).isFile()) {
        qCWarning(lcScanChain) << "board file" << file << "not found: the boards keep their defaults";
        return false;
    }
    const IniFile ini(path);
    bool ok = true;
    // A value that is no number or lies outside its range is refused and the default stays.
    const auto read = [&](const QString& section, const char* key, double lo, double hi, double def) {
        const QString text = ini.ReadString(section, QLatin1String(key), QString());
        if (text.isEmpty())
            return def;
        bool number = false;
        // A decimal comma is accepted: "0,5" reads as 0.5, while "1,000.5" turns into "1.000.5"
        // and is refused.
        const double v = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&number);
        // Written as a negated range test so that NaN, which fails every comparison, is refused
        // too.
        if (!number || !(v >= lo && v <= hi)) {
            qCWarning(lcScanChain) << "board file" << file << section << key << "=" << text << "refused";
            ok = false;
            return def;
        }
        return v;
    };
    for (int b = 0; b < 2; ++b) {
        const QString section = QStringLiteral("Board%1").arg(b);
        Board& board = boards_[b];
        board.name = ini.ReadString(section, QStringLiteral("Name"), board.name);
        board.fastDwellUs = read(section, "FastDwellUs", 0.0125, 100.0, board.fastDwellUs);
        board.minFramePeriodMs = read(section, "MinFramePeriodMs", 1.0, 1000.0, board.minFramePeriodMs);
        // The range is checked before the cast, which drops fractions: 512.9 gives 512.
        board.maxImageSide = static_cast<int>(read(section, "MaxImageSide", 16, 4096, board.maxImageSide));
    }
    cameraFramePeriodMs_ = read(QStringLiteral("Camera"), "FramePeriodMs", 1.0, 1000.0, cameraFramePeriodMs_);
    if (Trace())
        qCInfo(lcScanChain) << "boards initialised from" << file << "flags" << Qt::hex << flags;
    // False does not undo anything: the accepted values are already in force.
    return ok;
}
