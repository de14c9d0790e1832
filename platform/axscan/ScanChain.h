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

    // The frame source; nullptr goes back to the simulated instrument's.
    void SetSource(std::shared_ptr<specimen::IFrameSource> source);
    [[nodiscard]] std::shared_ptr<specimen::IFrameSource> Source();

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

    // The boards' initialisation.
    void Init(int flags, const QString& file);
    [[nodiscard]] int InitFlags() const { return initFlags_; }
    [[nodiscard]] QString InitFile() const { return initFile_; }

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

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<cv::Mat()>> jobs_;
    bool quit_ = false;
    std::thread worker_;
};
