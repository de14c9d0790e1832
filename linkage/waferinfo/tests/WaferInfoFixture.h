#pragma once
// The linkage window on a 200 mm wafer of 10 mm dies with 5 x 2 mm sub-dies
// (a 2 x 5 sub-die grid), the simulated instrument behind it, and the
// wafer-information and active-die-map windows over it.

#include <gtest/gtest.h>

#include <memory>

#include <QDir>

#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "linkage/window/LinkageForm.h"
#include "linkage/map/DefectMap.h"
#include "linkage/waferinfo/FormActiveDieMap.h"
#include "linkage/waferinfo/FormWaferInfo.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/instrument/SharedBlockWriter.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/StdCtrls.h"

namespace waferinfo_fixture
{
// The linkage window with its tables open, the active die map and the
// wafer-information window over a fresh simulated instrument, for as long
// as the object lives.
struct LinkageWindowsUp {
    LinkageWindowsUp()
    {
        SimInstrument::instance().reset();
        blocks = std::make_unique<SimSharedBlocks>();
        link = std::make_unique<TKyrCom>();
        KyrCom = link.get();
        QDir().mkpath(KyrDataBaseFolder());
        FormLinkageApp = new TFormLinkageApp();
        FormLinkageApp->OpenTables();
        FormActiveDieMap = new TFormActiveDieMap();
        FormWaferInfo = new TFormWaferInfo();
    }
    ~LinkageWindowsUp()
    {
        delete FormWaferInfo;
        FormWaferInfo = nullptr;
        delete FormActiveDieMap;
        FormActiveDieMap = nullptr;
        delete FormLinkageApp;
        FormLinkageApp = nullptr;
        KyrCom = nullptr;
        link.reset();
        blocks.reset();
        SimInstrument::instance().reset();
    }
    LinkageWindowsUp(const LinkageWindowsUp&) = delete;
    LinkageWindowsUp& operator=(const LinkageWindowsUp&) = delete;
    std::unique_ptr<SimSharedBlocks> blocks;
    std::unique_ptr<TKyrCom> link;
};

class WaferInfoWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        windows = std::make_unique<LinkageWindowsUp>();
        setWafer(QStringLiteral("200"), QStringLiteral("10"), QStringLiteral("5"), QStringLiteral("2"));
        testenv::dialogs().clear();
        SimInstrument::instance().clearCalls();
    }
    void TearDown() override { windows.reset(); }
    static void setWafer(const QString& size, const QString& pitch, const QString& subX, const QString& subY)
    {
        TFormLinkageApp& l = *FormLinkageApp;
        l.ComboWaferSize->setText(size);
        l.EditDiePitchX->setText(pitch);
        l.EditDiePitchY->setText(pitch);
        l.EditSubDiePitchX->setText(subX);
        l.EditSubDiePitchY->setText(subY);
        l.EditOrgOffsetX->setText(QStringLiteral("0"));
        l.EditOrgOffsetY->setText(QStringLiteral("0"));
        l.EditRefOffsetX->setText(QStringLiteral("0"));
        l.EditRefOffsetY->setText(QStringLiteral("0"));
        l.ApplyWaferInfo();
    }
    static TDefectMap& linkMap() { return *FormLinkageApp->DefectMap; }
    static TFormWaferInfo& info() { return *FormWaferInfo; }
    static TFormActiveDieMap& active() { return *FormActiveDieMap; }
    static Table& table() { return *FormWaferInfo->TableWaferInfo; }
    static int dies() { return linkMap().GetCountX() * linkMap().GetCountY(); }
    // The first enabled and the first disabled die of the linkage map.
    static int firstDie(bool enabled)
    {
        for (int i = 0; i < dies(); ++i)
            if (linkMap().GetDieEnable(i) == enabled)
                return i;
        return -1;
    }
    std::unique_ptr<LinkageWindowsUp> windows;
};
} // namespace waferinfo_fixture
