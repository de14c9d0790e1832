#include <gtest/gtest.h>

#include <QRegularExpression>

#include "foundation/controls/KyrBtn.h"
#include "platform/base/Clock.h"
#include "process_view/drift/tests/DriftSimFixture.h"

namespace driftspottest
{

using driftsim::DriftSimTest;

class DriftSpot : public DriftSimTest
{
protected:
    // Mills the mark and makes it the reference.
    void makeReference()
    {
        runFrom(2);
        ASSERT_EQ(step(), 16) << memo().join(QLatin1Char('|')).toStdString();
        ASSERT_TRUE(drift().FRefExists);
    }
    // One measurement and correction.
    void measure() { runFrom(17); }
};

TEST_F(DriftSpot, ABurntSpotBecomesTheReferenceAtItsCentre)
{
    makeReference();
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
    EXPECT_TRUE(memo().join(QLatin1Char('|')).contains(QStringLiteral("Spot Time = 1sec")));
    // The spot was burnt where the mark was placed: its centre lies within
    // a pixel of the middle of the calculation window.
    EXPECT_NEAR(drift().FOriginX, 0.0, 1.0);
    EXPECT_NEAR(drift().FOriginY, 0.0, 1.0);
    EXPECT_GT(drift().FBestRatio, 0.0);
    EXPECT_LT(drift().FBestRatio, 0.2);
    EXPECT_TRUE(drift().FDriftCsv.startsWith("Time,X(um),Y(um)\r\n"));
}

TEST_F(DriftSpot, ASmallDriftIsCorrectedInOnePassWithItsLogLineAndDataRow)
{
    makeReference();
    view().Memo_DriftInfo->clear();
    // Twelve and a half minutes after the reference.
    drift().FStartTime = Now().addSecs(-750);
    moveSpecimen(3.0, -2.0);
    measure();
    ASSERT_EQ(step(), 16);
    EXPECT_TRUE(drift().FLastOk);
    EXPECT_NEAR(view().GetDriftDotX(), 3.0, 0.3);
    EXPECT_NEAR(view().GetDriftDotY(), -2.0, 0.3);
    EXPECT_NEAR(drift().FLastDriftX, 3.0, 0.3);
    const QStringList lines = memo();
    ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('|')).toStdString();
    // "  1  :(x,y)": the count, a blank prefix and the drift in micrometres.
    const QRegularExpressionMatch m
        = QRegularExpression(QStringLiteral("^  1  :\\((-?\\d+\\.\\d{3}),(-?\\d+\\.\\d{3})\\)$")).match(lines[0]);
    ASSERT_TRUE(m.hasMatch()) << lines[0].toStdString();
    EXPECT_NEAR(m.captured(1).toDouble(), 3.0 * pitch(), 0.3 * pitch());
    EXPECT_NEAR(m.captured(2).toDouble(), -2.0 * pitch(), 0.3 * pitch());
    const QList<QByteArray> rows = drift().FDriftCsv.split('\n');
    ASSERT_GE(rows.size(), 2);
    EXPECT_TRUE(rows[1].startsWith("0:12:3")) << rows[1].toStdString();
    // The next image sees the mark back where the reference saw it.
    measure();
    EXPECT_NEAR(drift().FLastDriftX, 0.0, 0.3);
    EXPECT_NEAR(drift().FLastDriftY, 0.0, 0.3);
}

} // namespace driftspottest
