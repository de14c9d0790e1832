#pragma once
// A scan control on the simulated instrument, with the chain's requests
// answered the way the main window answers them: contrast, brightness and
// the objective lens of the served beam.

#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>
#include <QtEndian>
#include <opencv2/core.hpp>

#include "platform/axscan/AxScanForm.h"
#include "platform/axscan/ScanChain.h"
#include "platform/base/Clock.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/testing/TestEnv.h"

class ScanTest : public ::testing::Test
{
public:
    static constexpr double kSignalUnitsPerVolt = 10.0;
    // A fast scan of the whole image, continuous.
    static void StartFast(TAxScanForm& control, int size, bool movingAverage = false)
    {
        control.StartFastScan(0, 0, 0, size, size, 64, 64, 0, 0, size, size, 0, 0, 0, movingAverage ? 1 : 0, 0);
    }

protected:
    void SetUp() override
    {
        SimInstrument::instance().reset();
        ScanChain::instance().SetSource(nullptr);
        ScanChain::instance().ResetBoards();
        scan.SetDisplayId(257);
        scan.OnScanStartStop = [this](int board, int trigger, int type, int display) {
            events.emplace_back(board, trigger, type, display);
        };
    }
    void TearDown() override
    {
        scan.StopScanning();
        ScanChain::instance().ResetBoards();
        SimInstrument::instance().reset();
    }
    static SimInstrument& sim() { return SimInstrument::instance(); }

    // The main window's handlers of the chain's requests: contrast and
    // brightness in the detector channel's volts, as the link reads and
    // writes them (the simulated detector's units are ten to the volt).
    void AnswerRequests(TAxScanForm& control)
    {
        control.OnSetExternal = [](int board, int type, double value) {
            const int beam = board == 1 ? 1 : 0;
            auto [contrast, brightness] = sim().imageSignal(beam);
            if (type == kAxInfoObjectiveFine)
                sim().setObjectiveFocus(beam, value);
            else if (type == kAxInfoContrast)
                sim().setImageSignal(beam, value * kSignalUnitsPerVolt, brightness);
            else if (type == kAxInfoBrightness)
                sim().setImageSignal(beam, contrast, value * kSignalUnitsPerVolt);
        };
        control.OnGetExternalReq = [&control](int board, int type, int) {
            const int beam = board == 1 ? 1 : 0;
            if (type == kAxInfoObjectiveFine)
                control.SetRequestedValue(sim().objectiveFocus(beam));
            else if (type == kAxInfoContrast)
                control.SetRequestedValue(sim().imageSignal(beam).first / kSignalUnitsPerVolt);
            else if (type == kAxInfoBrightness)
                control.SetRequestedValue(sim().imageSignal(beam).second / kSignalUnitsPerVolt);
        };
    }

    // Lets clock time pass until the control has delivered n frames (bounded).
    static void WaitFrames(TAxScanForm& control, int n)
    {
        for (int i = 0; i < 2000 && control.FrameCount() < n; ++i)
            testenv::clock().advance(10);
    }
    // Two more frames, scanned after whatever changed.
    static void Settle(TAxScanForm& control)
    {
        control.NotifyEvent(1139);
        WaitFrames(control, control.FrameCount() + 2);
    }
    static cv::Mat Grab(TAxScanForm& control)
    {
        const intptr_t h = control.GetImageHandle(0, 0, control.ImageWidth(), control.ImageHeight());
        QImage img = control.ImageOfHandle(h);
        cv::Mat m
            = cv::Mat(img.height(), img.width(), CV_8U, img.bits(), static_cast<size_t>(img.bytesPerLine())).clone();
        control.ReleaseImageHandle(h);
        return m;
    }

    TAxScanForm scan;
    std::vector<std::tuple<int, int, int, int>> events;
};
