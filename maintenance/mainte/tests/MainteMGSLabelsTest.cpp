// The multi-gas page's state labels hold the longest texts the monitor
// writes into them, whatever the load lets the monitor write before a look.
#include <gtest/gtest.h>

#include <QLabel>
#include <QString>
#include <QWidget>

#include "maintenance/mainte/tests/MainteFixture.h"
#include "platform/testing/LayoutCheck.h"

namespace
{
class MainteMGSLabels : public MainteWindowFixture
{
};
} // namespace

TEST_F(MainteMGSLabels, EachStateLabelHoldsTheLongestTextTheMonitorWrites)
{
    options({ "MGS" });
    TMainteForm& w = make();
    struct Case {
        const char* label;
        const char* text;
    };
    const Case cases[] = {
        { "KyrLabel_MGSFlowA", "Flow A  100.0%" },
        { "KyrLabel_MGSFlowC", "Flow C  100.0%" },
        { "KyrLabel_MGSFlowE", "Flow E  100.0%" },
        { "KyrLabel_MGSEvacValve", "Evac Valve Close" },
        { "KyrLabel_MGSGasValve", "Gas Valve Close" },
        { "KyrLabel_MGSGasNozzle", "Gas Nozzle Down" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto* label = w.findChild<QWidget*>(QLatin1String(c.label));
        ASSERT_NE(label, nullptr);
        EXPECT_LE(TextWidth(label, QLatin1String(c.text)), label->width()) << c.text;
    }
}
