#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/ProcessView.h"
#include "linkage/FormImgTemplate.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Table.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/ExtCtrls.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "processing/ProcDataTable.h"
#include "processing/ProcTemplateForm.h"
#include "screens/ImageInfo.h"

namespace proctemplatetest
{

// The level tells images apart later: 10 stands for the view's own picture and 200 for a
// template's source image, so reading one pixel shows which is on the scan control. It has to fit
// in one byte.
QImage Grey(int w, int h, int level)
{
    QImage img(w, h, QImage::Format_Grayscale8);
    img.fill(level);
    return img;
}

// The processing view as the browser sees it: its areas stand as one text,
// written to and read from program files; everything asked is recorded.
struct TemplateViewDouble {
    // Opened on demand by the ProcDataTable callback, so a test can still put a file in place
    // before asking for it.
    Table table;
    TAxScanForm scan;
    TImageInfo info;
    QString areas = QStringLiteral("view areas");
    // Record numbers in the order they were requested, counted from 1 as RowClick counts them.
    std::vector<int> loaded;
    std::vector<int> framed;
    int dragRepaints = 0;

    // The callbacks capture this, so the double must stay at its address and outlive the installed
    // access. TearDown clears the access before the fixture destroys the double.
    void install()
    {
        ProcessViewAccess a;
        // Yields null when the table cannot be opened, which is why tests that examine the table
        // check the pointer first.
        a.ProcDataTable = [this]() -> Table* { return procdata::OpenTable(table) ? &table : nullptr; };
        a.ScanControl = [this] { return &scan; };
        a.ImageInfo = [this] { return &info; };
        a.SaveProgramData = [this](const QString& name) {
            QFile f(name);
            // A fatal assertion inside the lambda leaves just the lambda: the failure is recorded,
            // but the form that called it carries on.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(areas.toUtf8());
        };
        a.LoadProgramData = [this](const QString& name) {
            QFile f(name);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            areas = QString::fromUtf8(f.readAll());
        };
        a.LoadTemplateFiles = [this](int recNo) { loaded.push_back(recNo); };
        a.ShowTemplateFrames = [this](int recNo) { framed.push_back(recNo); };
        a.RepaintDragLine = [this] { ++dragRepaints; };
        SetProcessViewAccess(std::move(a));
    }
};

// Describes one record for addRows. The id counts from 0 while names and files use id + 1, so id 0
// becomes ProcData1 and, when added first, is record number 1.
struct Row {
    int id = 0;
    bool withImage = true;
    // Leaves CoarseImgOffsetX null, which marks a row of the older layout.
    bool oldLayout = false;
};

class ProcTemplateWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folders are made first, since addRows writes into ProcFiles and the table lives in
        // DBase.
        home = QDir(testenv::root()).filePath(QStringLiteral("Data"));
        QDir().mkpath(home + QStringLiteral("/DBase"));
        QDir().mkpath(home + QStringLiteral("/ProcFiles"));
        KyrSysInfo = new TKyrSysInfo();
        KyrSysInfo->HomePath = home;
        // The baseline picture; tests that replace it look for level 10 to see that it came back
        // or was left alone.
        view.scan.SetImage(Grey(64, 48, 10));
        view.install();
        // The real frame grabber: templates show their image on the scan control.
        debugsettings::Values live = debugsettings::Live();
        // Changes one value in a copy of the live settings, so the others keep what they had.
        live.genesis = 0;
        debugsettings::SetLive(live);
        CreateForm(FormDriftCorrect);
        // The test root holds no contrast data: its message is not what is tested.
        testenv::dialogs().clear();
        // Created after the dialogs were cleared, so a message raised by either of these two forms
        // would still show up in a test that counts messages.
        CreateForm(FormImgTemplate);
        CreateForm(FormProcTemplate);
    }
    void TearDown() override
    {
        // The forms go first, while the view access and KyrSysInfo they may use still exist. The
        // pointer is nulled last so that nothing keeps a stale address between tests.
        FreeForms();
        SetProcessViewAccess({});
        debugsettings::SetLive({});
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
    }
    // The file of a row, written inside the data location.
    QString file(int id, const char* suffix) const
    {
        // For id 0, the suffix .prc gives ProcData1.prc and RefImg.bmp gives ProcData1RefImg.bmp.
        const QString name = home + QStringLiteral("/ProcFiles/ProcData%1%2").arg(id + 1).arg(QLatin1String(suffix));
        QFile f(name);
        f.open(QIODevice::WriteOnly);
        f.write("x");
        return name;
    }
    // Writes complete records, with real files behind their file fields, so that deletion can be
    // checked on disk. It goes through the view access, and the table must open for it to work.
    void addRows(std::initializer_list<Row> rows)
    {
        Table& t = *ProcessViewProcDataTable();
        for (const Row& r : rows) {
            t.Append();
            t.FieldByName(QStringLiteral("ID")).SetAsInteger(r.id);
            t.FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("ProcData%1").arg(r.id + 1));
            // Makes the stage position identify the row: ids 0, 1 and 2 give 1.5, 2.5 and 3.5.
            t.FieldByName(QStringLiteral("StgX")).SetAsFloat(1.5 + r.id);
            // With the 64 pixel wide source image this size gives a pitch of 32 / 64 = 0.5.
            t.FieldByName(QStringLiteral("ImgSize")).SetAsFloat(32.0);
            t.FieldByName(QStringLiteral("ImgOffsetX")).SetAsInteger(10);
            t.FieldByName(QStringLiteral("ImgOffsetY")).SetAsInteger(-20);
            for (const auto& [field, value] : { std::pair { "CoarseRefLeft", 100 }, { "CoarseRefTop", 110 },
                     { "CoarseRefWidth", 300 }, { "CoarseRefHeight", 280 }, { "FineRefLeft", 150 },
                     { "FineRefTop", 160 }, { "FineRefWidth", 90 }, { "FineRefHeight", 80 } })
                t.FieldByName(QString::fromLatin1(field)).SetAsInteger(value);
            // The value 0 is enough, because it is the field being non-null that sets the newer
            // layout apart.
            if (!r.oldLayout)
                t.FieldByName(QStringLiteral("CoarseImgOffsetX")).SetAsInteger(0);
            t.FieldByName(QStringLiteral("ProcFile")).SetAsString(file(r.id, ".prc"));
            t.FieldByName(QStringLiteral("DriftParaFile")).SetAsString(file(r.id, ".dfp"));
            t.FieldByName(QStringLiteral("DriftStatFile")).SetAsString(file(r.id, ".dfs"));
            t.FieldByName(QStringLiteral("RefImgFile")).SetAsString(file(r.id, "RefImg.bmp"));
            if (r.withImage) {
                const QString org = home + QStringLiteral("/ProcFiles/ProcData%1OrgImg.bmp").arg(r.id + 1);
                // Saved at level 200 to differ from the view's 10. Rows without an image leave
                // OrgImgFile unset and have no such file.
                Grey(64, 48, 200).save(org, "BMP");
                t.FieldByName(QStringLiteral("OrgImgFile")).SetAsString(org);
            }
            t.Post();
        }
    }
    void showBrowser()
    {
        FormProcTemplate->show();
        ASSERT_TRUE(FormProcTemplate->isVisible());
    }
    // Turns the zero-based flags into record numbers, so results compare directly with the
    // arguments of RowClick: flags true, false, true give 1 and 3.
    [[nodiscard]] std::vector<int> marks() const
    {
        std::vector<int> m;
        for (size_t i = 0; i < FormProcTemplate->SelectFlags.size(); ++i)
            if (FormProcTemplate->SelectFlags[i])
                m.push_back(static_cast<int>(i) + 1);
        return m;
    }

    QString home;
    TemplateViewDouble view;
};

} // namespace proctemplatetest

using proctemplatetest::ProcTemplateWindowTest;
using proctemplatetest::Row;

TEST_F(ProcTemplateWindowTest, ANewTableHasTheFullLayoutAndBothIndexes)
{
    Table* t = ProcessViewProcDataTable();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->FieldCount(), procdata::kColumnCount);
    EXPECT_EQ(t->FieldNames().first(), QStringLiteral("ID"));
    EXPECT_EQ(t->FieldNames().last(), QStringLiteral("BeamType"));
    EXPECT_GE(t->IndexDefs().IndexOf(QStringLiteral("ID")), 0);
    EXPECT_GE(t->IndexDefs().IndexOf(QString()), 0);
    // Both index definitions must exist, and ID is the one active after opening.
    EXPECT_EQ(t->IndexName(), QStringLiteral("ID"));
    // A row added in the older layout must read back as null rather than 0, or the browser could
    // not tell the two layouts apart.
    addRows({ { 0, true, true } });
    EXPECT_TRUE(t->FieldByName(QStringLiteral("CoarseImgOffsetX")).IsNull());
}

TEST_F(ProcTemplateWindowTest, ADamagedTableIsMovedAsideBeforeAFreshOneIsMade)
{
    const QString path = home + QStringLiteral("/DBase/ProcData.db");
    // The bytes must be on disk before the table is first asked for here, as that request is what
    // opens it and finds the damage.
    testenv::writeFile(QStringLiteral("Data/DBase/ProcData.db"), QByteArray("not a database at all", 21));
    Table* t = ProcessViewProcDataTable();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->FieldCount(), procdata::kColumnCount);
    EXPECT_EQ(t->RecordCount(), 0);
    // The damaged content survives byte for byte under the .bad name, next to the fresh table.
    EXPECT_EQ(testenv::readFile(path + QStringLiteral(".bad")), QByteArray("not a database at all"));
    // Exactly one message is expected, and the assertion also guards the call to first() below.
    ASSERT_EQ(testenv::dialogs().texts().size(), 1);
    EXPECT_TRUE(testenv::dialogs().texts().first().contains(QStringLiteral("ProcData.db.bad")));
}

TEST_F(ProcTemplateWindowTest, SelectionModeKeepsMarksAndSingleChoiceKeepsOne)
{
    addRows({ { 0 }, { 1 }, { 2 } });
    showBrowser();
    // Relies on the browser starting in selection mode, where a click on another row adds a mark
    // instead of moving it.
    FormProcTemplate->RowClick(1);
    FormProcTemplate->RowClick(3);
    EXPECT_EQ(marks(), (std::vector<int> { 1, 3 }));
    EXPECT_EQ(view.loaded, (std::vector<int> { 1, 3 }));
    EXPECT_EQ(view.framed, (std::vector<int> { 1, 3 }));
    EXPECT_EQ(FormProcTemplate->SelectedColor, clLime);
    // A second click unmarks and applies nothing.
    FormProcTemplate->RowClick(3);
    EXPECT_EQ(marks(), (std::vector<int> { 1 }));
    EXPECT_EQ(view.loaded.size(), 2u);
    // The colour follows the last click, not the remaining marks: record 1 is still marked here.
    EXPECT_EQ(FormProcTemplate->SelectedColor, clBtnFace);

    // The mark on record 1 is left over from selection mode, so the next click must also remove
    // it.
    FormProcTemplate->SelectMode = false;
    FormProcTemplate->RowClick(2);
    EXPECT_EQ(marks(), (std::vector<int> { 2 }));
}

TEST_F(ProcTemplateWindowTest, ATemplatePlacesItsImageAndFramesByItsLayout)
{
    addRows({ { 0, true, false }, { 1, true, true }, { 2, false, false } });
    showBrowser();
    TFormImgTemplate& w = *FormImgTemplate;
    struct Case {
        int recNo;
        QRect coarse;
        QRect fine;
    };
    // Rows of the older layout keep their frames relative to the image's quarter point.
    const int qx = 10 + w.ImageTemplate->width() / 4;
    const int qy = -20 + w.ImageTemplate->height() / 4;
    // The offsets 10 and -20 come from addRows. If ImageTemplate were 400 by 400, qx would be 110
    // and qy 80, putting the coarse frame of record 2 at (210, 190); its size is not shifted or
    // scaled.
    const Case cases[] = {
        { 1, QRect(100, 110, 300, 280), QRect(150, 160, 90, 80) },
        { 2, QRect(100 + qx, 110 + qy, 300, 280), QRect(150 + qx, 160 + qy, 90, 80) },
    };
    for (const Case& c : cases) {
        FormProcTemplate->RowClick(c.recNo);
        EXPECT_EQ(w.CoarseFrame->geometry(), c.coarse) << c.recNo;
        EXPECT_EQ(w.FineFrame->geometry(), c.fine) << c.recNo;
        // Record numbers start at 1 and ids at 0, hence the - 1: record 2 must give 2.5.
        EXPECT_DOUBLE_EQ(w.StgX, 1.5 + c.recNo - 1);
        EXPECT_EQ(view.scan.Image().pixelColor(5, 5).red(), 200);
        EXPECT_DOUBLE_EQ(view.info.Pitch, 32.0 / 64);
    }
    // Without its source image a template applies areas and drift files only.
    w.CoarseFrame->setGeometry(1, 2, 30, 40);
    // Image, pitch and coarse frame get values that no template row would produce, so any write by
    // record 3 becomes visible.
    view.scan.SetImage(proctemplatetest::Grey(64, 48, 10));
    view.info.Pitch = 7.0;
    FormProcTemplate->RowClick(3);
    EXPECT_EQ(view.loaded.back(), 3);
    EXPECT_EQ(w.CoarseFrame->geometry(), QRect(1, 2, 30, 40));
    // Still the position of record 2; record 3 holds 3.5, which must not be taken over.
    EXPECT_DOUBLE_EQ(w.StgX, 2.5);
    EXPECT_EQ(view.scan.Image().pixelColor(5, 5).red(), 10);
    EXPECT_DOUBLE_EQ(view.info.Pitch, 7.0);
}

TEST_F(ProcTemplateWindowTest, CancelOrClosingBringsBackTheViewAsItWasShown)
{
    FormDriftCorrect->Param.SpotBeam = 12;
    FormDriftCorrect->FCenterX = 40;
    // The drift values 12 and 40 are set once, before the loop, so the second pass also depends on
    // the first having restored them.
    for (const char* how : { "cancel", "close" }) {
        view.areas = QStringLiteral("view areas");
        view.scan.SetImage(proctemplatetest::Grey(64, 48, 10));
        // Showing the browser takes the snapshot: four ProcData files directly in the data
        // location, which cancelling reads back.
        showBrowser();
        for (const char* ext : { ".prc", ".dfp", ".dfs", ".bmp" })
            EXPECT_TRUE(QFile::exists(home + QStringLiteral("/ProcData") + QLatin1String(ext))) << ext;
        // From here to the grey image, the view is altered the way applying a template would alter
        // it.
        view.areas = QStringLiteral("template areas");
        FormDriftCorrect->Param.SpotBeam = 99;
        FormDriftCorrect->FCenterX = 7;
        view.scan.SetImage(proctemplatetest::Grey(64, 48, 200));
        if (QLatin1String(how) == QLatin1String("cancel"))
            FormProcTemplate->BtnCancelClick(FormProcTemplate->BtnCancel);
        else
            FormProcTemplate->Close();
        EXPECT_FALSE(FormProcTemplate->isVisible()) << how;
        // The text can return only through LoadProgramData, so this proves the saved file was read
        // back.
        EXPECT_EQ(view.areas, QStringLiteral("view areas")) << how;
        EXPECT_EQ(FormDriftCorrect->Param.SpotBeam, 12) << how;
        EXPECT_EQ(FormDriftCorrect->FCenterX, 40) << how;
        EXPECT_EQ(view.scan.Image().pixelColor(5, 5).red(), 10) << how;
        // Closing the window must report the same result as the Cancel button.
        EXPECT_EQ(FormProcTemplate->ModalResult(), mrCancel) << how;
    }
    // Third showing: OK must leave the altered areas in place.
    showBrowser();
    view.areas = QStringLiteral("template areas");
    FormProcTemplate->BtnOKClick(FormProcTemplate->BtnOK);
    EXPECT_EQ(view.areas, QStringLiteral("template areas"));
    EXPECT_EQ(FormProcTemplate->ModalResult(), mrOk);
}

TEST_F(ProcTemplateWindowTest, DeleteRemovesTheMarkedTemplatesWithTheirFilesInTheDataLocation)
{
    addRows({ { 0 }, { 1 }, { 2 } });
    // A row naming a file outside the data location keeps that file.
    const QString outside = testenv::writeFile(QStringLiteral("Elsewhere/keep.prc"), "keep");
    Table& t = *ProcessViewProcDataTable();
    // Record 3 is the row with id 2; its ProcFile now points outside, while its other files stay
    // inside the data location.
    t.SetRecNo(3);
    t.Edit();
    t.FieldByName(QStringLiteral("ProcFile")).SetAsString(outside);
    t.Post();
    const QString firstProc = home + QStringLiteral("/ProcFiles/ProcData1.prc");
    const QString secondProc = home + QStringLiteral("/ProcFiles/ProcData2.prc");
    showBrowser();

    // Nothing marked: the error, nothing deleted.
    FormProcTemplate->DeleteSelectedData1Click(nullptr);
    EXPECT_EQ(testenv::dialogs().texts().last(), QStringLiteral("Can Not Find Target Data. Please Select Target Data."));
    FormProcTemplate->RowClick(1);
    FormProcTemplate->RowClick(3);
    testenv::dialogs().answer(mrCancel);
    FormProcTemplate->DeleteSelectedData1Click(nullptr);
    EXPECT_EQ(testenv::dialogs().texts().last(), QStringLiteral("Delete Specified Process Template"));
    // A refused question keeps the marks as well, since the next delete works on records 1 and 3
    // without new clicks.
    EXPECT_EQ(t.RecordCount(), 3);

    testenv::dialogs().answer(mrOk);
    FormProcTemplate->DeleteSelectedData1Click(nullptr);
    ASSERT_EQ(t.RecordCount(), 1);
    t.First();
    // The survivor must be the middle row. Removing record 1 renumbers the old record 3 to 2, so
    // deleting by unadjusted numbers from the front would hit the wrong row.
    EXPECT_EQ(t.FieldByName(QStringLiteral("ID")).AsInteger(), 1);
    EXPECT_FALSE(QFile::exists(firstProc));
    EXPECT_FALSE(QFile::exists(home + QStringLiteral("/ProcFiles/ProcData1OrgImg.bmp")));
    EXPECT_TRUE(QFile::exists(secondProc));
    // The row is gone but its outside file remains.
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_TRUE(marks().empty());
}

TEST_F(ProcTemplateWindowTest, ClearAllAsksOnceAndEmptiesTheTableWithItsFiles)
{
    showBrowser();
    FormProcTemplate->ClearAll1Click(nullptr);
    // An empty table raises no question at all.
    EXPECT_TRUE(testenv::dialogs().requests.empty());

    addRows({ { 0 }, { 1 } });
    testenv::dialogs().answer(mrCancel);
    FormProcTemplate->ClearAll1Click(nullptr);
    EXPECT_EQ(ProcessViewProcDataTable()->RecordCount(), 2);
    testenv::dialogs().answer(mrOk);
    FormProcTemplate->ClearAll1Click(nullptr);
    // Two clicks give two questions, one for the refused and one for the confirmed click, although
    // there are two rows.
    EXPECT_EQ(testenv::dialogs().texts(),
        (QStringList { QStringLiteral("Clear All Process Template ?"), QStringLiteral("Clear All Process Template ?") }));
    EXPECT_EQ(ProcessViewProcDataTable()->RecordCount(), 0);
    // Covers the program, drift, reference and source image files of both rows.
    EXPECT_TRUE(QDir(home + QStringLiteral("/ProcFiles")).isEmpty());
}
