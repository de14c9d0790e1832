#pragma once
// The monitor review and the monitoring-properties window made as the
// program makes them, beside the processing view over a screen manager.

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/base/Paths.h"
#include "process_view/monitor/MSEMImageForm.h"
#include "process_view/monitor/MonitoringPropertyForm.h"
#include "process_view/tests/FactoryViewFixture.h"

class MonitorReviewFixture : public FactoryViewFixture
{
protected:
    void SetUp() override
    {
        FactoryViewFixture::SetUp();
        CreateForm(FormMSEMImage);
        CreateForm(FormMonitoringProperty);
        testenv::dialogs().clear();
    }
    static TFormMSEMImage& review() { return *FormMSEMImage; }
    static TFormMonitoringProperty& props() { return *FormMonitoringProperty; }
    // A folder under the common data location, as the program names it and as the disk has it.
    static QString folder(const QString& name) { return KyrSysInfo->GetHomePath() + QStringLiteral("\\") + name; }
    static QString onDisk(const QString& windowsPath) { return MapWindowsPath(windowsPath); }
    static void touch(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
};
