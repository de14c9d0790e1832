#pragma once
// The instrument's one scan chain, shared by every scan-and-capture control
// of the process: the two scan boards (a board scans for one control at a
// time; a control that starts on a busy board takes it over), the frame
// source, the worker thread that renders frames, the boards' events (heard
// by every control) and the answer to the last get-external request.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <QString>
#include <opencv2/core.hpp>

#include "platform/instrument/specimen/FrameSource.h"

class TAxScanForm;

class ScanChain
{
public:
    static ScanChain& instance();
    ~ScanChain();
    ScanChain(const ScanChain&) = delete;
    ScanChain& operator=(const ScanChain&) = delete;

    // The frame source of a board: the source of the beam the board scans
    // (board 1 the electron beam, board 0 the ion beam). SetSource puts one
    // source in place of both; nullptr goes back to the simulated
    // instrument's sources.
    void SetSource(std::shared_ptr<specimen::IFrameSource> source);
    [[nodiscard]] std::shared_ptr<specimen::IFrameSource> Source(int board);
    [[nodiscard]] static specimen::Beam BeamOfBoard(int board);

    // Renders on the worker thread.
    [[nodiscard]] std::future<cv::Mat> Submit(std::function<cv::Mat()> job);

    void Attach(TAxScanForm* control);
    void Detach(TAxScanForm* control);
    // The control takes the board; a control that scanned on it stops.
    void Claim(int board, TAxScanForm* control);
    void Release(int board, TAxScanForm* control);
    [[nodiscard]] TAxScanForm* Owner(int board) const;

    // The boards' events, to every control that listens.
    void RaiseStartStop(int board, int trigger, int scanType, int displayId);
    void RaiseSetExternal(int board, int infoType, double value);
    // True when a listener answered (through RequestedValue); value is the answer.
    [[nodiscard]] bool RaiseGetExternal(int board, int infoType1, int infoType2, double& value);
    void SetRequestedValue(double value);
    [[nodiscard]] double RequestedValue() const { return requested_; }

    // What a board keeps from its board file ("scan.idm", an INI text: see
    // data/bin/scan.idm): the dwell of every fast scan, the shortest frame
    // the display takes, the largest image side; and the camera's frame time.
    struct Board {
        QString name;
        double fastDwellUs = 0.2;
        double minFramePeriodMs = 20.0;
        int maxImageSide = 4096;
    };
    [[nodiscard]] const Board& BoardSettings(int board) const { return boards_[board == 1 ? 1 : 0]; }
    [[nodiscard]] double CameraFramePeriodMs() const { return cameraFramePeriodMs_; }

    // The boards' initialisation: the flags (0x0100 the boards trace every
    // start and stop, 0x0080 the blue colour key of direct drawing, 0x4000
    // correlation with geometric matching) and the board file. Every value
    // missing or out of its range keeps its default; false (with a warning
    // naming the file) when the file is missing or a value was refused.
    bool Init(int flags, const QString& file);
    // The boards' defaults and no flags, as before any initialisation.
    void ResetBoards();
    [[nodiscard]] int InitFlags() const { return initFlags_; }
    [[nodiscard]] QString InitFile() const { return initFile_; }
    [[nodiscard]] bool Trace() const { return (initFlags_ & 0x0100) != 0; }

private:
    ScanChain();
    void Work();

    std::shared_ptr<specimen::IFrameSource> source_;
    std::vector<TAxScanForm*> controls_;
    TAxScanForm* owners_[2] = { nullptr, nullptr };
    double requested_ = 0.0;
    bool answered_ = false;
    int initFlags_ = 0;
    QString initFile_;
    Board boards_[2];
    double cameraFramePeriodMs_ = 40.0;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<cv::Mat()>> jobs_;
    bool quit_ = false;
    std::thread worker_;
};
