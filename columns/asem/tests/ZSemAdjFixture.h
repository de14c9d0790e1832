/*
 * Gives the window tests a complete world: a home folder, a simulated CAN driver and helpers that
 * turn recorded traffic into lists that can be compared. SetUp only prepares; the window and its
 * link come into being in create(), so files, echo_ and other start conditions have to be set
 * before that call, and column() can be used only after it. Two recordings are read: the CAN
 * frames received by the simulated column and the calls made to the simulated hardware server.
 * TearDown frees the windows before it closes the link they work with.
 */
#pragma once
// The A-type SEM adjustment window's tests: the window made against the
// simulated column behind a simulated CAN driver, the hardware server behind
// the GUI thread's link, and the helpers that read what reached the column.
#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "columns/asem/ZSemAdjForm.h"
#include "columns/asem/ZSemMonitorForm.h"
#include "columns/can/ACanLink.h"
#include "columns/can/ZSEMCanIF.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/NumEdit.h"
#include "columns/tfe/tests/TfeMonitorFixture.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/can/CanBinding.h"
#include "platform/can/CanFrame.h"
#include "platform/can/SimCanDriver.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "foundation/config/HomePath.h"
#include "maintenance/service/ServiceMain.h"
#include "platform/vcl/Grids.h"
#include "shell/startup/StartupMainForm.h"

namespace zsemadjformtest
{
// w(), can() and column() dereference their pointers unchecked, so a test calls create() before it
// uses them.
class ZSemAdjWindow : public TfeMonitorWorld
{
protected:
    void SetUp() override
    {
        TfeMonitorWorld::SetUp();
        KyrSysInfo = new TKyrSysInfo();
        const QString h = KyrSysInfo->GetHomePath();
        // The path is captured by value, so the provider goes on answering without asking
        // KyrSysInfo again.
        SetScreensHomePathProvider([h] { return h; });
        QDir().mkpath(QDir(h).filePath(QStringLiteral("SEM")));
        // The lambda holds this fixture's address, so TearDown has to empty the source; a window
        // created later would otherwise call into a destroyed fixture.
        TFormZSemAdj::CanDriverSource = [this] {
            auto d = std::make_unique<SimCanDriver>(500);
            // The driver's ownership passes to the caller. driver_ is just a view of it, null
            // until the source is called and not to be used once the link is closed.
            driver_ = d.get();
            // echo_ is read at the moment the driver is made; changing it after create() has no
            // effect on the column.
            d->column().setLinkTestEcho(echo_);
            return d;
        };
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        delete Form_Service;
        Form_Service = nullptr;
        // The windows go before CloseACanLink(), as they reach the column through the link.
        FreeForms();
        TFormZSemAdj::CanDriverSource = {};
        CloseACanLink();
        delete StartupForm;
        StartupForm = nullptr;
        SetScreensHomePathProvider({});
        TfeMonitorWorld::TearDown();
    }
    static TFormZSemAdj& create()
    {
        CreateForm(FormZSemAdj);
        return *FormZSemAdj;
    }
    static TFormZSemAdj& w() { return *FormZSemAdj; }
    static TCANCom& can() { return *CANCom; }
    SimACanColumn& column() { return driver_->column(); }
    static QString home() { return KyrSysInfo->GetHomePath(); }
    static QString semFile(const QString& name) { return QDir(home()).filePath(QStringLiteral("SEM/") + name); }
    static void press(TKyrBtn* b, bool down)
    {
        // The button is in its new position before the handler runs, as after a real click. A
        // handler that refuses has to set it back, and the tests check Down() for that.
        b->setDown(down);
        b->OnClick(b);
    }
    // The start-up frames from the link test to the working distance, as
    // "401", "60A G", "543 2", "52B 3", "404 13", ...
    std::vector<std::string> startupFrames(std::vector<int64_t>* at = nullptr) const
    {
        // Recording starts at the first 0x401 and ends with 0x554, which returns at once. If 0x554
        // never comes, the frames gathered so far are returned, so a broken start-up still gives a
        // list to compare.
        std::vector<std::string> out;
        const std::vector<TCanObject> frames = driver_->column().received();
        // Runs parallel to the frames: times[i] belongs to frames[i].
        const std::vector<int64_t> times = driver_->column().receivedAt();
        bool started = false;
        for (size_t i = 0; i < frames.size(); ++i) {
            const TCanObject& f = frames[i];
            started = started || f.Id == 0x401;
            if (!started)
                continue;
            char id[8];
            std::snprintf(id, sizeof id, "%X", f.Id);
            std::string s = id;
            switch (f.Id) {
            case 0x60A:
                // The first byte is a letter here, so 'G' gives "60A G"; the group below writes
                // its first byte as a number, so 2 gives "543 2".
                s += std::string(" ") + char(f.Data[0]);
                break;
            case 0x543:
            case 0x52B:
            case 0x53E:
            case 0x546:
                s += " " + std::to_string(f.Data[0]);
                break;
            case 0x404:
                // 0x404 carries several items told apart by the first byte. Item 13 belongs to the
                // start-up; others, such as item 10 for valve V3, are left out.
                if (f.Data[0] != 13)
                    continue;
                s += " 13";
                break;
            case 0x408:
                if (f.Data[0] != 6)
                    continue;
                break;
            case 0x401:
            case 0x60B:
            case 0x407:
            case 0x524:
            case 0x518:
            case 0x530:
            case 0x53C:
            case 0x531:
                break;
            case 0x554:
                out.push_back("554 " + std::to_string(CanI32(f, 0)));
                if (at)
                    at->push_back(times[i]);
                return out;
            // Frames with an id not listed here are dropped without a trace. A new start-up frame
            // has to be added to this switch before a test can notice it.
            default:
                continue;
            }
            // The factors go out as a run of frames: one mark for the run.
            if (f.Id == 0x518 && !out.empty() && out.back() == "518")
                continue;
            out.push_back(s);
            // One time is stored for each text, so both lists keep the same indexes; a run of 518
            // frames keeps the time of its first.
            if (at)
                at->push_back(times[i]);
        }
        return out;
    }
    static void writeHomeFile(const QString& name, const QByteArray& text)
    {
        // The file helper takes a path relative to the test root, so the home path is turned into
        // one.
        testenv::writeFile(QDir(testenv::root()).relativeFilePath(QDir(home()).filePath(name)), text);
    }
    // The start factors with the X/Y ratio given.
    static void writeFactorFile(int32_t xyRatio)
    {
        writeHomeFile(QLatin1String(TFormZSemAdj::kFactorStartFile),
            "[SEM_FACTOR]\r\nSEM_XYRATIO_K=" + QByteArray::number(xyRatio) + "\r\n");
    }
    static void writeSedFile(const QByteArray& body)
    {
        // The section line is added here; callers pass just the key lines, each ended by \r\n.
        writeHomeFile(QStringLiteral("SEM/") + QLatin1String(TFormZSemAdj::kSEDFactorFile), "[SEM_SED_FACTOR]\r\n" + body);
    }
    // Writes of the SED factors (machine constants 44 to 51) to the hardware
    // server; K1 (48) alone counts the attempts.
    static int sedWrites(bool k1Only = false)
    {
        int n = 0;
        for (const SimCall& c : sim().calls()) {
            // The second argument is the constant's number. For a call with fewer arguments
            // value(1) gives an empty variant, which becomes 0 and falls outside 44 to 51.
            const int item = c.args.value(1).toInt();
            if (c.method == QLatin1String("SetRealConstant") && item >= 44 && item <= 51 && (!k1Only || item == 48))
                ++n;
        }
        return n;
    }

    // The hardware-server calls the work made, as "Method(arg,arg)".
    QStringList calls(const std::function<void()>& work)
    {
        // Calls made earlier in the test are dropped first, so the result holds those of work
        // alone. They are gone afterwards as well, so sedWrites() cannot count them any more.
        sim().clearCalls();
        work();
        QStringList out;
        for (const SimCall& c : sim().calls()) {
            QStringList args;
            for (const QVariant& a : c.args)
                args << a.toString();
            out << c.method + QLatin1Char('(') + args.join(QLatin1Char(',')) + QLatin1Char(')');
        }
        sim().clearCalls();
        return out;
    }
    // The calls of one method among them.
    static QStringList only(const QStringList& calls, const QString& method)
    {
        QStringList out;
        // The bracket belongs to the comparison: without it, asking for "Set" would also match
        // "SetValue(1)".
        for (const QString& c : calls)
            if (c.startsWith(method + QLatin1Char('(')))
                out << c;
        return out;
    }
    // The service window's operation-panel grid with rows 1 to 7 of a dial column.
    static void panelColumn(int column, const QStringList& rows)
    {
        // Made at first use and kept for further columns; TearDown deletes it.
        if (!Form_Service)
            Form_Service = new TForm_Service();
        // Grid rows count from 1 and the list from 0. A list shorter than seven leaves the
        // remaining cells empty.
        for (int row = 1; row <= 7; ++row)
            Form_Service->GridOpPnl->setCells(column, row, rows.value(row - 1));
        SetTag(Form_Service->GridOpPnl, 1);
    }

    SimCanDriver* driver_ = nullptr;
    bool echo_ = true;
};
} // namespace zsemadjformtest

