// The linkage window's moves take their height from the maintenance window's
// automatic-execution page when it uses a base height.
#include <gtest/gtest.h>

#include <utility>

#include <QList>

#include "linkage/window/LinkageForm.h"
#include "maintenance/mainte/MainteApp.h"
#include "maintenance/mainte/tests/MainteFixture.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/StdCtrls.h"

namespace linkagebaseheighttest
{

// Checks the height the linkage window sends with a move to a wafer point, with the base height
// switched off and on. Each test gets its own linkage window on top of the maintenance fixture,
// and the heights are read back from the calls the simulated instrument recorded.
class LinkageBaseHeight : public MainteWindowFixture
{
protected:
    void SetUp() override
    {
        MainteWindowFixture::SetUp();
        FormLinkageApp = new TFormLinkageApp();
        FormLinkageApp->OpenTables();
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp. The global pointer is cleared so that null
        // checks on it hold after the delete.
        delete FormLinkageApp;
        FormLinkageApp = nullptr;
        MainteWindowFixture::TearDown();
    }
    // The Z (um) of each stage move sent.
    static QList<double> movedZ()
    {
        QList<double> out;
        for (const SimCall& c : SimInstrument::instance().calls())
            if (c.method == QLatin1String("MoveAxes"))
                out << c.args[2].toDouble();
        return out;
    }
};

} // namespace linkagebaseheighttest

using linkagebaseheighttest::LinkageBaseHeight;

TEST_F(LinkageBaseHeight, AWaferPointGoesToTheBaseHeightWhenThePageUsesItElseStaysAtThePresentHeight)
{
    TMainteForm& m = make();
    // The page takes millimetres and the move is in micrometres: 1.500 becomes 1500.
    SetCaption(m.Control(QStringLiteral("EditBaseHeightValue")), QStringLiteral("1.500"));
    sim().setAxisPosition(2, 7000.0);
    for (const auto& [use, z] : { std::pair { false, 7000.0 }, std::pair { true, 1500.0 } }) {
        m.ControlAs<TCheckBox>("CkBox_UseBaseHeight")->setChecked(use);
        // Drops the calls of the previous pass, so the comparison below also proves that exactly
        // one move was sent.
        sim().clearCalls();
        FormLinkageApp->MoveToWaferPoint(10.0, 20.0);
        EXPECT_EQ(movedZ(), QList<double> { z }) << use;
    }
}
