// The start-up screen's status tick: lamps written only when they change and
// a running sample transfer followed through its states.
#include <QEvent>

#include <gtest/gtest.h>

#include "foundation/controls/KYRStatusLabel.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/startup/tests/StartupCommandsFixture.h"
#include "transfer/robot/CassetteMainte.h"

namespace
{

// Counts the writes of a control's hint: every lamp write sets it.
class HintWrites : public QObject
{
public:
    // The filter has no parent and lives on the test's stack; Qt drops a destroyed filter from the
    // watched object by itself, so the control may outlive it. Counting starts here, so writes
    // made before the construction are not included.
    explicit HintWrites(QObject* watched) { watched->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        // Qt sends this event from setToolTip even when the new text equals the old one, so a
        // needless rewrite of the same lamp state is counted too.
        count += e->type() == QEvent::ToolTipChange ? 1 : 0;
        // False passes the event on, so that the watched label still handles it as usual.
        return false;
    }
    int count = 0;
};

// Stands the start-up screen up with the monitoring SEM option and its status timer stopped. The
// tests then run the tick by hand and can tell exactly how many ticks lie between two counts.
class StartupMonitorTest : public StartupCommandsTest
{
protected:
    QByteArray options() const override { return "Monitoring SEM=1\r\n"; }
    void SetUp() override
    {
        StartupCommandsTest::SetUp();
        // A timer left running could fire inside WaitWithMessages and write a lamp between two
        // counts.
        form().TimerMonitor->setEnabled(false);
        // A child widget counts as visible only when its window is shown, and the first test
        // asserts that the SEM group is visible.
        form().show();
    }
    static void tick()
    {
        form().TimerMonitorTimer();
        // Stopped again after each call, so whatever the handler does with its timer, no further
        // tick arrives from the message loop.
        form().TimerMonitor->setEnabled(false);
    }
};

// Drives the transfer follow-up without a robot: transfer() writes the state that the loader's
// window would hold, and the test looks at what the start-up screen makes of it.
class TransferFollowUpTest : public StartupCommandsTest
{
protected:
    void SetUp() override
    {
        StartupCommandsTest::SetUp();
        form().TimerMonitor->setEnabled(false);
        // The start-up may have made this window already; a second one is not created over it.
        if (!FormCassetteMainte)
            CreateForm(FormCassetteMainte);
        // With the window's own timers stopped, the fields written by transfer() stay as the test
        // left them.
        FormCassetteMainte->TimerLoop->setEnabled(false);
        FormCassetteMainte->TimerSeq->setEnabled(false);
        testenv::dialogs().clear();
    }
    // Direction 1 is a load and 2 an unload. Result 1 is a running transfer, 0 a completed one,
    // and 2 an end without a success message. The three fields are set before the follow-up runs,
    // so one call equals one tick that sees a consistent state.
    static void transfer(uint8_t direction, uint8_t result, const QString& step = {})
    {
        FormCassetteMainte->FDirection = direction;
        FormCassetteMainte->FResult = result;
        FormCassetteMainte->FStepText = step;
        form().TransferFollowUp();
    }
    static QString statusText() { return form().StsBarStartup->Panels().at(0).Text; }
};

} // namespace

// The first tick sets the baseline, and later ticks are measured against it. The valve is then
// opened to show that a real change is written once.
TEST_F(StartupMonitorTest, LampsAreWrittenOnlyWhenTheirStateChanges)
{
    ASSERT_TRUE(form().GroupBox_SEM->isVisible());
    HintWrites valve(form().SLabel_SEMValveNow);
    HintWrites emission(form().SLabel_EmissionNow);
    KyrCom->OpenSEFEValve(false);
    // The wait keeps messages running, so that the commanded valve position can come through
    // before the tick reads it.
    WaitWithMessages(2000);
    tick();
    const int valveFirst = valve.count;
    const int emissionFirst = emission.count;
    // Zero is allowed as well as one: the label may already have shown the closed state before the
    // counter was attached.
    EXPECT_LE(valveFirst, 1);
    EXPECT_EQ(form().SLabel_SEMValveNow->Caption(), QStringLiteral(" CLOSE"));
    // Five ticks over an unchanged state must leave both counts at their baseline.
    for (int i = 0; i < 5; ++i)
        tick();
    EXPECT_EQ(valve.count, valveFirst);
    EXPECT_EQ(emission.count, emissionFirst);

    KyrCom->OpenSEFEValve(true);
    WaitWithMessages(2000);
    ASSERT_TRUE(KyrCom->IsSEFEValveOpen());
    // Of these three ticks the first finds the valve changed and writes; the other two find the
    // lamp up to date, so the count rises by one and not by three.
    for (int i = 0; i < 3; ++i)
        tick();
    EXPECT_EQ(valve.count, valveFirst + 1);
    EXPECT_EQ(form().SLabel_SEMValveNow->Caption(), QStringLiteral(" OPEN"));
    EXPECT_EQ(form().SLabel_SEMValveNow->State(), TKYRStatus::ssGREEN);
    // The emission state did not change with the valve, so one lamp's change must not cause the
    // other to be rewritten.
    EXPECT_EQ(emission.count, emissionFirst);
}

// Checks the two value groups for duplicated, misplaced or overlapping labels, then the format of
// one value from each.
TEST_F(StartupMonitorTest, TheOpticsAndHighVoltageGroupsShowEachLabelOnce)
{
    TStartupForm& f = form();
    struct Group {
        QWidget* box;
        // Pairs the object name with the form's member, so the label found by name can be compared
        // with the one the code writes to.
        std::vector<std::pair<const char*, TLabel*>> values;
        QStringList captions;
    };
    const Group groups[] = {
        { f.GroupBoxOptics,
            { { "CLSet", f.CLSet }, { "OLCSet", f.OLCSet }, { "OLFSet", f.OLFSet }, { "OLSFSet", f.OLSFSet },
                { "StigmaXSet", f.StigmaXSet }, { "StigmaYSet", f.StigmaYSet }, { "FineXSet", f.FineXSet },
                { "FineYSet", f.FineYSet } },
            { "CL", "OL Coarse", "OL Fine", "OL S.Fine", "Stigma X", "Stigma Y", "Fine X", "Fine Y" } },
        { f.GroupBoxHV, { { "CLHV", f.CLHV }, { "OLHV", f.OLHV } }, { "CL", "OL" } },
    };
    KyrCom->SetCL(2.5);
    tick();
    for (const Group& g : groups) {
        SCOPED_TRACE(g.box->objectName().toStdString());
        for (const auto& [name, member] : g.values) {
            // The search covers the whole form and not just the box, so a second label of the same
            // name is caught wherever it stands.
            const QList<QLabel*> found = f.findChildren<QLabel*>(QLatin1String(name));
            ASSERT_EQ(found.size(), 1) << name;
            EXPECT_EQ(found.front(), member) << name;
            EXPECT_EQ(member->parentWidget(), g.box) << name;
        }
        const QList<QLabel*> labels = g.box->findChildren<QLabel*>();
        QStringList captions;
        for (const QLabel* l : labels) {
            // Value labels carry an object name and fixed captions do not, which is how the two
            // are told apart. The captions are compared in child order, so creating them in
            // another order fails the test.
            if (l->objectName().isEmpty())
                captions << l->text();
        }
        EXPECT_EQ(captions, g.captions);
        // The optics box must hold 8 captions and 8 values, 16 labels, and the high-voltage box 2
        // and 2. A stray named label escapes the caption list but is caught by this total.
        EXPECT_EQ(labels.size(), g.captions.size() + static_cast<qsizetype>(g.values.size()));
        // No text is drawn over another.
        for (qsizetype i = 0; i < labels.size(); ++i) {
            // Starting at i + 1 takes each pair once and never compares a label with itself; 16
            // labels give 120 pairs.
            for (qsizetype j = i + 1; j < labels.size(); ++j)
                EXPECT_FALSE(labels[i]->geometry().intersects(labels[j]->geometry()))
                    << labels[i]->text().toStdString() << " / " << labels[j]->text().toStdString();
        }
    }
    // The set value is shown times ten as a percentage: a read-back of 2.5 gives 25.0, padded to
    // five characters before the percent sign.
    EXPECT_EQ(f.CLSet->Caption(), Format("%5.1f%%", { KyrCom->GetCLSet() * 10.0 }));
    EXPECT_EQ(f.CLHV->Caption(), Format("%5.2fkV", { KyrCom->GetCLValue() }));
}

// While a load runs, its own button stays enabled in look, down and blinking, and the unload, the
// login and the main strip are locked.
TEST_F(TransferFollowUpTest, ARunningLoadTakesOverTheButtonsAndShowsItsStep)
{
    transfer(1, 1, QStringLiteral("Evacuate Sub Chamber"));
    EXPECT_EQ(statusText(), QStringLiteral("Load Sequence : Evacuate Sub Chamber"));
    EXPECT_TRUE(form().BtnSampLoad->Down());
    EXPECT_TRUE(form().BtnSampLoad->Blinking());
    EXPECT_FALSE(form().BtnSampUnload->isEnabled());
    EXPECT_FALSE(form().BtnLogin->isEnabled());
    EXPECT_FALSE(Form_KyrMain->isEnabled());
    // The next step only changes the text.
    transfer(1, 1, QStringLiteral("Open Gate Valve"));
    EXPECT_EQ(statusText(), QStringLiteral("Load Sequence : Open Gate Valve"));
    EXPECT_TRUE(form().BtnSampLoad->Down());
    EXPECT_TRUE(testenv::dialogs().requests.empty());
}

// Every case passes through the running state first, because the release and its message belong to
// the change from running to ended.
TEST_F(TransferFollowUpTest, TheEndOfATransferReleasesTheButtonsAndOnlyASuccessSaysSo)
{
    struct Case {
        uint8_t direction;
        uint8_t result;
        QStringList texts;
    };
    const std::vector<Case> cases {
        { 1, 0, { QStringLiteral("\r\r\r Completed Sample Loading !     \r\r\r") } },
        { 2, 0, { QStringLiteral("\r\r\r Completed Sample Unloading !   \r\r\r") } },
        { 1, 2, {} },
        { 2, 2, {} },
    };
    for (const Case& c : cases) {
        transfer(c.direction, 1, QStringLiteral("step"));
        // Drops whatever the running step recorded, so the texts compared below come from the end
        // alone.
        testenv::dialogs().clear();
        transfer(c.direction, c.result);
        const QString name = QStringLiteral("direction %1 result %2").arg(c.direction).arg(c.result);
        EXPECT_EQ(testenv::dialogs().texts(), c.texts) << name.toStdString();
        for (TKyrBtn* b : { form().BtnSampLoad, form().BtnSampUnload }) {
            EXPECT_FALSE(b->Down()) << name.toStdString();
            EXPECT_FALSE(b->Blinking()) << name.toStdString();
            EXPECT_TRUE(b->isEnabled()) << name.toStdString();
        }
        EXPECT_TRUE(form().BtnLogin->isEnabled()) << name.toStdString();
        EXPECT_TRUE(Form_KyrMain->isEnabled()) << name.toStdString();
        // Nothing more happens on the following ticks.
        testenv::dialogs().clear();
        // The same end is reported a second time, as later ticks would see it; the message must
        // not come up again.
        transfer(c.direction, c.result);
        EXPECT_TRUE(testenv::dialogs().requests.empty()) << name.toStdString();
    }
}
