/*
 * Checks how the window takes defect data from an optical microscope, by serial line or from an
 * ".omf" file, and how it then moves the stage and works out the alignment rotation. A simulated
 * microscope is put behind the serial line factory, so ReadDefectFile runs its usual path and its
 * results are read from the defect and wafer tables. A file named OmLinkage leads to the serial
 * line, while one ending in ".omf" is parsed as a file. Several tests run steps in sequence on the
 * same tables, so a later expectation may depend on an earlier read.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QImage>

#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "linkage/window/LinkageForm.h"
#include "linkage/map/DefectMap.h"
#include "linkage/om/SerialCom.h"
#include "linkage/om/tests/OmFileFixture.h"
#include "linkage/tests/LinkageStageFixture.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/instrument/SharedBlockWriter.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/serial/SimOpticalMicroscope.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/StdCtrls.h"

namespace linkageom_test
{
class LinkageOm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        world.emplace();
        om = std::make_shared<SimOpticalMicroscope>();
        // The factory ignores the port number and hands out the same microscope each time, so
        // points set by a test are what the window reads.
        SetSerialLineFactory([this](int) { return om; });
    }
    void TearDown() override
    {
        // The world and its window go first, while the factory is still in place. The factory's
        // lambda holds this, so it is replaced by an empty one before the fixture is destroyed.
        world.reset();
        SetSerialLineFactory({});
    }
    static TFormLinkageApp& app() { return *FormLinkageApp; }
    static Table& defects() { return *FormLinkageApp->TableDefectData; }
    // Every defect record as "ID x y z [class]".
    static QStringList rows()
    {
        QStringList out;
        for (const QVariantList& r : defects().ReadRecords({ QStringLiteral("ID"), QStringLiteral("PosiX"),
                 QStringLiteral("PosiY"), QStringLiteral("PosiZ"), QStringLiteral("Class") }))
            out << QStringLiteral("%1 %2 %3 %4 [%5]")
                       .arg(r[0].toInt())
                       .arg(r[1].toDouble())
                       .arg(r[2].toDouble())
                       .arg(r[3].toDouble())
                       .arg(r[4].toString());
        return out;
    }
    // Reads one field of the first wafer record. An empty table gives an invalid QVariant, which
    // converts to 0 or an empty text, so a nonzero value also shows that a record exists.
    static QVariant wafer(const char* field)
    {
        Table& w = *FormLinkageApp->TableWaferData;
        w.First();
        return w.IsEmpty() ? QVariant() : w.FieldByName(QString::fromLatin1(field)).Value();
    }
    // The stage moves sent: "x,y,z" in um.
    static QStringList moves() { return linkagestagefixture::StageMoves(); }
    // Writes the bytes under the test's "in" folder and returns the path to read from.
    static QString omf(const QString& name, const QByteArray& bytes)
    {
        return testenv::writeFile(QStringLiteral("in/") + name, bytes);
    }
    std::optional<linkagestagefixture::LinkageStageWorld> world;
    // Shared between the fixture and the opened line, so a test can still look at the requests
    // after the window has closed the port.
    std::shared_ptr<SimOpticalMicroscope> om;
};
} // namespace linkageom_test

using linkageom_test::LinkageOm;

TEST_F(LinkageOm, OmLinkageReadsTheMicroscopesPointsOverTheSerialLine)
{
    om->SetPoints({ { 10.0, 20.0, 0.5 }, { 30.0, 40.5, 0.25 }, { 50.0, 60.0, 0.0 } });
    // The file is empty: its name alone sends the read to the serial line.
    const QString name = testenv::writeFile(QStringLiteral("in/OmLinkage"), {});
    ASSERT_TRUE(app().ReadDefectFile(name));
    EXPECT_EQ(om->Requests(), QStringList { QStringLiteral("AD") });
    // The points are numbered from 0 in the order received and get class 0, since the microscope
    // sends just positions.
    EXPECT_EQ(rows(),
        QStringList({ QStringLiteral("0 10 20 0.5 [0]"), QStringLiteral("1 30 40.5 0.25 [0]"),
            QStringLiteral("2 50 60 0 [0]") }));
    EXPECT_EQ(wafer("EquipID").toInt(), 99);
    EXPECT_EQ(wafer("LotID").toString(), QStringLiteral("OmLink"));
    // Slot -1 and pitch 0 stand for what the microscope does not know: it gives neither a slot nor
    // dies.
    EXPECT_EQ(wafer("SlotID").toInt(), -1);
    EXPECT_EQ(wafer("DiePitchX").toDouble(), 0.0);
    EXPECT_EQ(app().LabelEquip->Caption(), QStringLiteral("Optical Microscope"));
    EXPECT_EQ(app().EditDiePitchX->Text(), QStringLiteral("   0.00000"));
    // The port is open for the reading only and must be free again afterwards.
    EXPECT_FALSE(app().SerialCom->Opened());
    // The points stay in "OmData.db" for the next start.
    EXPECT_EQ(app().TableOmData->RecordCount(), 3);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
}

TEST_F(LinkageOm, ReadMakesTheMicroscopeEntryAndReadsThePickedFile)
{
    const QString marker = JoinPath(MapWindowsPath(QStringLiteral("C:\\")), QStringLiteral("OmLinkage"));
    QString title;
    // Plays the operator in the file dialog. A dialog of another kind is cancelled, so an
    // unexpected question cannot be taken for consent.
    testenv::dialogs().onModal = [&](QWidget* dlg) {
        auto* fd = qobject_cast<QFileDialog*>(dlg);
        if (!fd)
            return static_cast<int>(mrCancel);
        title = fd->windowTitle();
        fd->selectFile(marker);
        return static_cast<int>(mrOk);
    };
    // Three points are given because a single one is refused as too few, as the next test shows.
    om->SetPoints({ { 1.0, 2.0, 0.0 }, { 3.0, 4.0, 0.0 }, { 5.0, 6.0, 0.0 } });
    app().BtnReadData->Click();
    // The handler refers to local variables of this test, so it must be gone before they are.
    testenv::dialogs().onModal = nullptr;
    // The entry did not have to be there beforehand: pressing Read creates the file that the
    // operator can then pick.
    EXPECT_TRUE(QFileInfo::exists(marker));
    EXPECT_EQ(title, QStringLiteral("Select Defect Data Path."));
    EXPECT_EQ(defects().RecordCount(), 3);
    EXPECT_EQ(app().EditDefaultPath->Text(), marker);
}

TEST_F(LinkageOm, APortThatCannotBeOpenedOrAMicroscopeThatCannotAnswerLeavesNoData)
{
    const QString name = testenv::writeFile(QStringLiteral("in/OmLinkage"), {});
    om->SetOpenFails(true);
    EXPECT_FALSE(app().ReadDefectFile(name));
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("Could not Open Serial Port.") });
    EXPECT_EQ(defects().RecordCount(), 0);
    om->SetOpenFails(false);
    // One point is too few. The line works now, so this refusal comes from the data and not from
    // the port.
    om->SetPoints({ { 1.0, 1.0, 0.0 } });
    testenv::dialogs().clear();
    EXPECT_FALSE(app().ReadDefectFile(name));
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("Not Enough Data.") });
    EXPECT_EQ(defects().RecordCount(), 0);
    // A refused first read leaves no wafer record either, so the tables do not show a wafer
    // without its defects.
    EXPECT_TRUE(app().TableWaferData->IsEmpty());
}

TEST_F(LinkageOm, AnOmfFileGivesItsPointsPicturesAndReferencePoints)
{
    using omfixture::PointSpec;
    // Block 1 holds (11, 12, 13) and (15, 16, 17); size code 1 is 125 mm.
    const QString name = omf(QStringLiteral("Review.omf"),
        omfixture::file({ { 1.5, -2.0, 0.25, { 800, 300 }, { 400, 900 } }, { 3.0, 4.0, 5.0 } }, 1, 5));
    ASSERT_TRUE(app().ReadDefectFile(name));
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty()) << testenv::dialogs().texts().join('|').toStdString();
    // Reference points get negative IDs and class 0, while measured points count from 0 with class
    // 1. The sign of the ID thus tells the two apart.
    EXPECT_EQ(rows(),
        QStringList({ QStringLiteral("-2 11 12 13 [0]"), QStringLiteral("-1 15 16 17 [0]"),
            QStringLiteral("0 1.5 -2 0.25 [1]"), QStringLiteral("1 3 4 5 [1]") }));
    EXPECT_EQ(app().ComboWaferSize->Text(), QStringLiteral("125"));
    EXPECT_EQ(wafer("EquipID").toInt(), 98);
    EXPECT_EQ(wafer("OrientDirec").toInt(), 2);
    EXPECT_EQ(wafer("WaferSize").toDouble(), 125.0);
    EXPECT_EQ(app().ComboOrientDirec->ItemIndex(), 2);
    EXPECT_EQ(app().LabelEquip->Caption(), QStringLiteral("VRT Series"));
    // A picture wider than 500 pixels is stretched to 500; a narrow tall one stays.
    // The pictures come as files of the folder "Temp" when asked for.
    const QString temp = QDir(QFileInfo(KyrDataBaseFolder()).absolutePath()).filePath(QStringLiteral("Temp"));
    EXPECT_EQ(app().OmPictureFile(0, 0), QDir(temp).filePath(QStringLiteral("ImgA0.bmp")));
    // The first picture was 800 by 300. The width alone is brought down to 500, so the proportions
    // change.
    EXPECT_EQ(QImage(QDir(temp).filePath(QStringLiteral("ImgA0.bmp"))).size(), QSize(500, 300));
    EXPECT_EQ(QImage(app().OmPictureFile(0, 1)).size(), QSize(400, 900));
    // The second number picks one of three pictures, 0 to 2. The point index is the defect ID,
    // which is why -1 below finds nothing.
    EXPECT_TRUE(QFileInfo::exists(app().OmPictureFile(1, 2)));
    // A reference point has none, and there is no fourth picture.
    EXPECT_TRUE(app().OmPictureFile(-1, 0).isEmpty());
    EXPECT_TRUE(app().OmPictureFile(0, 3).isEmpty());
    ASSERT_TRUE(defects().Locate(QStringLiteral("ID"), 0));
    // The record itself also carries the picture, already at its reduced width.
    EXPECT_EQ(QImage::fromData(defects().FieldByName(QStringLiteral("ExtImgA")).AsBytes()).size(), QSize(500, 300));
}

TEST_F(LinkageOm, OmfFilesAtTheirEdges)
{
    // No points and no trailer: an empty table and the wafer size as it was.
    app().ComboWaferSize->setText(QStringLiteral("200"));
    ASSERT_TRUE(app().ReadDefectFile(omf(QStringLiteral("Empty.omf"), omfixture::file({}))));
    EXPECT_EQ(defects().RecordCount(), 0);
    EXPECT_EQ(wafer("EquipID").toInt(), 98);
    EXPECT_EQ(app().ComboWaferSize->Text(), QStringLiteral("200"));
    // Size code 7: 300 mm, and no block has that index.
    ASSERT_TRUE(app().ReadDefectFile(omf(QStringLiteral("Seven.omf"), omfixture::file({ { 1.0, 2.0, 3.0 } }, 7, 5))));
    EXPECT_EQ(app().ComboWaferSize->Text(), QStringLiteral("300"));
    EXPECT_EQ(rows(), QStringList { QStringLiteral("0 1 2 3 [1]") });
    // A wrong magic and a cut record keep the wafer read before.
    QByteArray wrong = omfixture::file({ { 1.0, 2.0, 3.0 } });
    // Breaks one byte of the file's opening mark and leaves the rest as it was, so the mark alone
    // causes the refusal.
    wrong[3] = 0;
    testenv::dialogs().clear();
    EXPECT_FALSE(app().ReadDefectFile(omf(QStringLiteral("Wrong.omf"), wrong)));
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("Invalid File !") });
    EXPECT_EQ(rows(), QStringList { QStringLiteral("0 1 2 3 [1]") });
    EXPECT_EQ(app().TableWaferData->RecordCount(), 1);
    const QByteArray whole = omfixture::file({ { 1.0, 2.0, 3.0 }, { 4.0, 5.0, 6.0 } });
    testenv::dialogs().clear();
    // Cutting 20 bytes damages the end of a two-point file. The whole file is refused rather than
    // its first point kept, so the count stays at the one defect read earlier.
    EXPECT_FALSE(app().ReadDefectFile(omf(QStringLiteral("Cut.omf"), whole.left(whole.size() - 20))));
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("Invalid File !") });
    EXPECT_EQ(defects().RecordCount(), 1);
    // An extension in capitals is no microscope file: the conversion library
    // refuses it, and the operator is told.
    testenv::dialogs().clear();
    EXPECT_FALSE(app().ReadDefectFile(omf(QStringLiteral("Upper.OMF"), whole)));
    // This has to stop the test on failure, because the next line takes the first element of the
    // list.
    ASSERT_EQ(testenv::dialogs().texts().size(), 1);
    EXPECT_TRUE(testenv::dialogs().texts().first().contains(QStringLiteral("Upper.OMF")));
}

TEST_F(LinkageOm, AWaferPointGoesThroughTheStageLinkAtThePresentHeight)
{
    SimInstrument::instance().setAxisPosition(2, 7000.0);
    app().MoveToWaferPoint(10.0, 20.0);
    // An unaligned link takes the wafer point as the stage's; Z stays where it is.
    EXPECT_EQ(moves(), QStringList { QStringLiteral("10000,20000,7000") });
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
}

TEST_F(LinkageOm, AStoredHeightIsAskedForAndABareFineMoveIsConfirmed)
{
    // The two heights lie on either side of the 0.001 mm limit: 0.5 mm is asked for and 0.0005 mm
    // is not.
    defects().AppendRecord({ 1, 1.0, 2.0, 0.5, 0.0, 0.0, QStringLiteral("    1") });
    defects().AppendRecord({ 2, 3.0, 4.0, 0.0005, 0.0, 0.0, QStringLiteral("    1") });
    defects().First();
    app().MoveToSelectedDefect();
    EXPECT_EQ(testenv::dialogs().texts(),
        QStringList { QStringLiteral("Target Address of Z Stage =    0.500 (mm). Moving OK ?") });
    // No answer was queued, so the default one let the move go ahead with 0.5 mm sent as 500 um.
    EXPECT_EQ(moves(), QStringList { QStringLiteral("1000,2000,500") });
    // Below 0.001 mm the height is the maps' (here the present Z), without a question.
    SimInstrument::instance().clearCalls();
    testenv::dialogs().clear();
    // MoveToSelectedDefect works on the table's current row, so stepping the cursor selects the
    // second defect.
    defects().Next();
    app().MoveToSelectedDefect();
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
    EXPECT_EQ(moves(), QStringList { QStringLiteral("3000,4000,0") });
    // While a bare-fine alignment runs, No keeps the stage where it is.
    SimInstrument::instance().clearCalls();
    app().BtnFineStartManu->setDown(true);
    // The confirmation is tested with both the button held and this flag set. Row 2 has no usable
    // height, so the height question cannot appear beside it.
    app().BareFine = true;
    testenv::dialogs().answer(mrNo);
    app().MoveToSelectedDefect();
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("Move Stage to the Target. OK ?") });
    EXPECT_TRUE(moves().isEmpty());
}

TEST_F(LinkageOm, TheCoarseTableIsNamedAfterSizeAndOrientationAndGivesTheRotation)
{
    // The size is rounded to a whole number and padded to three places, so 75 gives " 75" with a
    // blank and 300.2 gives "300". Orientation 1 is named Notch, while 0 and 2 are named Flat.
    EXPECT_EQ(TFormLinkageApp::CoarseAlignTableName(200.0, 1), QStringLiteral("CoarseAlignData200Notch.db"));
    EXPECT_EQ(TFormLinkageApp::CoarseAlignTableName(75.0, 0), QStringLiteral("CoarseAlignData 75Flat.db"));
    EXPECT_EQ(TFormLinkageApp::CoarseAlignTableName(300.2, 2), QStringLiteral("CoarseAlignData300Flat.db"));
    const double cx = KyrCom->GetRotCenterX();
    const double cy = KyrCom->GetRotCenterY();
    // The table has to be open before the rows below can be appended.
    app().OpenCoarseAlignTable();
    Table& t = *app().TableCoarseAlignData;
    ASSERT_TRUE(t.Active());
    // In all five rows the taught point lies 50 to the right of the centre. The measured point
    // lies on the centre in the first three rows and 50 above it in the last two.
    for (int i = 0; i < 5; ++i)
        t.AppendRecord({ true, true, cx + 50.0, cy, cx, cy + (i < 3 ? 0.0 : 50.0) });
    // The measured orientation points straight above the rotation centre: 90 degrees.
    app().DefectMap->SetOrientDirec(TOrientDirec::odRight);
    // The orientation is set to the right, which is 0 degrees, and the measured one is at 90, so
    // the link has to turn by 0 - 90 = -90.
    EXPECT_EQ(CalcAlignRotationLink(), -90.0);
    // The taught positions lie on the centre's right: 0 degrees.
    EXPECT_EQ(CalcAlignRotationStage(), 0.0);
    app().ClearCoarseAlignTable();
    EXPECT_EQ(t.RecordCount(), 0);
    // With no rows left the rotation is 0, so an untaught table does not turn anything.
    EXPECT_EQ(CalcAlignRotationLink(), 0.0);
}
