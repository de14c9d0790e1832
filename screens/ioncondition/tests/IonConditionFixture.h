#pragma once
// The ion condition switch as the program runs it: the screen manager with
// its beam conditions, the maintenance window with the aperture tables, the
// condition-change overlay and the timed message window, all on the
// simulated instrument and the simulated clock. Modal windows run for real:
// they are shown and time passes until they end themselves.

#include <functional>

#include <QEvent>

#include "foundation/config/InstalledOptions.h"
#include "foundation/config/Option.h"
#include "foundation/controls/MessageWindows.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/instrument/OleError.h"
#include "platform/instrument/SockServers.h"
#include "platform/db/Table.h"
#include "platform/vcl/Buttons.h"
#include "screens/ioncondition/ConditionMessage.h"
#include "screens/ioncondition/OverlayMessage.h"
#include "screens/manager/tests/ScreenManagerFixture.h"

// Stands in for the main window's message dispatch: counts the condition
// messages it is sent.
class MessageCounter : public QObject
{
public:
    bool event(QEvent* e) override
    {
        if (e->type() == TWindowMessage::EventType()) {
            if (static_cast<TWindowMessage*>(e)->Msg == kWmConditionChanged)
                ++conditionChanged;
            return true;
        }
        return QObject::event(e);
    }
    int conditionChanged = 0;
};

class IonConditionTest : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        QDir().mkpath(KyrDataBaseFolder());
        KyrOption = new TOption(home);
        MainteForm = new TMainteForm();
        Form_TimeWaitMessage = new TForm_TimeWaitMessage();
        Form_TimeWaitMessage->DoCreate();
        Form_OverlayMessage = new TForm_OverlayMessage();
        Form_OverlayMessage->DoCreate();
        fib().Owner = &owner;
        testenv::dialogs().onModal = [this](QWidget* w) { return runModal(w); };
        // Conditions 0..8: aperture i + 1 at 30 kV; the aperture tables know
        // every aperture with its drive address.
        for (int i = 0; i <= kWideViewIndex; ++i) {
            TScanData* c = fib().GetCondition(i);
            c->Name = QStringLiteral("C%1").arg(i);
            c->Aperture = i + 1;
            c->AccVolt = 30;
            c->DefaultSpeed = 7;
        }
        for (uint8_t acc : { uint8_t(1), uint8_t(5) })
            for (int ap = 0; ap <= 18; ++ap)
                addApRow(acc, ap, 0.0, 0.0);
        MainteForm->SelectApTable(5);
        Form_KyrMain->AccIndex = 5;
        setRealHardware();
    }
    void TearDown() override
    {
        testenv::dialogs().onModal = nullptr;
        delete Form_OverlayMessage;
        Form_OverlayMessage = nullptr;
        delete Form_TimeWaitMessage;
        Form_TimeWaitMessage = nullptr;
        delete MainteForm;
        MainteForm = nullptr;
        sim().stickAperture(false);
        ScreenManagerTest::TearDown();
    }

    static void setRealHardware()
    {
        debugsettings::Values v = debugsettings::Live();
        v.hardState = 0;
        debugsettings::SetLive(v);
    }

    TScanCtrl& fib() { return *sm().GetFibScanCtrl(); }

    // A row of the aperture table of a voltage; the drive address is where
    // the simulated drive puts that aperture.
    void addApRow(uint8_t acc, int ap, double shiftX, double shiftY, const std::array<double, 8>& align = {})
    {
        MainteForm->SelectApTable(acc);
        Table& t = *MainteForm->Table_ApData;
        if (t.Locate(QStringLiteral("AP-No"), ap))
            t.Edit();
        else
            t.Append();
        t.FieldByName(QStringLiteral("AP-No")).SetValue(ap);
        t.FieldByName(QStringLiteral("ProbeCurrent")).SetValue(10.0 * (ap + 1));
        t.FieldByName(QStringLiteral("ShiftX")).SetValue(shiftX);
        t.FieldByName(QStringLiteral("ShiftY")).SetValue(shiftY);
        t.FieldByName(QStringLiteral("AP-X address")).SetValue(1000 * ap);
        t.FieldByName(QStringLiteral("AP-Y address")).SetValue(0);
        static const char* const names[] = { "Align1-ShiftX", "Align1-ShiftY", "Align1-TiltX", "Align1-TiltY",
            "Align2-ShiftX", "Align2-ShiftY", "Align2-TiltX", "Align2-TiltY" };
        for (int i = 0; i < 8; ++i)
            t.FieldByName(QLatin1String(names[i])).SetValue(align[i]);
        t.Post();
    }

    // Puts the column at an aperture and lets the drive arrive.
    void columnAt(int ap)
    {
        com().SelectAperture(ap);
        testenv::clock().advance(2000);
        sim().clearCalls();
    }

    // Shows a modal window and lets simulated time pass until it ends
    // (at most ten minutes); `during` runs once for the overlay after each tick.
    int runModal(QWidget* w)
    {
        ++modalShows[w->objectName()];
        if (w == Form_TimeWaitMessage)
            timedMessages << Form_TimeWaitMessage->Label_Message->Caption();
        w->setProperty("ModalResult", 0);
        w->show();
        for (int64_t t = 0; t < 600000 && w->property("ModalResult").toInt() == mrNone; t += 100) {
            if (w == Form_OverlayMessage && duringOverlay)
                duringOverlay(t);
            testenv::clock().advance(100);
        }
        const int r = w->property("ModalResult").toInt();
        w->hide();
        return r == mrNone ? int(mrCancel) : r;
    }

    MessageCounter owner;
    QMap<QString, int> modalShows;
    QStringList timedMessages;
    std::function<void(int64_t)> duringOverlay;
};
