#pragma once
// The application of a benchmark program that makes windows: on the offscreen
// platform unless another is named, and with shared-memory names of its own,
// so that a run beside the tests or beside another benchmark never shares the
// instrument's blocks with them.
//
//   int main(int argc, char** argv) { WidgetBenchApp app(argc, argv); return RunBenchmarksWithRatios(argc, argv); }

#include <unistd.h>

#include <QApplication>
#include <QByteArray>

#include "bench/harness/RatioReporter.h"
#include "platform/shm/RunNames.h"

namespace kyrbench
{
inline int& PrepareWidgetBench(int& argc)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("KYR_SHM_PREFIX"))
        qputenv("KYR_SHM_PREFIX", kyrshm::RunPrefix("kyrbench"));
    return argc;
}
} // namespace kyrbench

class WidgetBenchApp : public QApplication
{
public:
    WidgetBenchApp(int& argc, char** argv)
        : QApplication(kyrbench::PrepareWidgetBench(argc), argv)
    {
    }
};
