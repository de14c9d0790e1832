/*
 * Checks how the process view exchanges its state with files and neighbouring forms. The fixture
 * builds four forms on top of the screen manager set-up, and the tests reach them through their
 * global pointers and the ProcessView free functions. Most tests follow one pattern: set known
 * values, write or apply them, spoil the live copy, read back and compare. Files go under the
 * fixture's home folder.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include "linkage/FormImgTemplate.h"
#include "foundation/windows/ProcessView.h"
#include "platform/db/Table.h"
#include "platform/vcl/ExtCtrls.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "process_view/FactoryForm.h"
#include "processing/KYRProcArea.h"
#include "processing/SkeletonProcManagerForm.h"
#include "screens/manager/tests/ScreenManagerFixture.h"

namespace factoryformtemplatetest
{
class FactoryTemplateTest : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        CreateForm(FactoryForm);
        CreateForm(FormDriftCorrect);
        CreateForm(FormImgTemplate);
        CreateForm(FormSkeletonProcManager);
    }
    void TearDown() override
    {
        FreeForms();
        ScreenManagerTest::TearDown();
    }
    QString path(const char* name) const { return QDir(home).filePath(QString::fromLatin1(name)); }
    TKYRProc& areas() const { return *FactoryForm->ProcArea->KYRProc(); }
};
} // namespace factoryformtemplatetest

using factoryformtemplatetest::FactoryTemplateTest;

TEST_F(FactoryTemplateTest, TheViewsAreasGoToAProgramFileAndComeBack)
{
    for (double w : { 2.0, 7.5 }) {
        TProcParam p;
        p.Width = w;
        FactoryForm->ProcArea->KYRProc()->Add();
        FactoryForm->ProcArea->SetProcParam(areas().Count() - 1, p);
    }
    ProcessViewSaveProgramData(path("Saved.prc"));
    // Emptying the list first means the two areas counted below can come from nowhere but the
    // file.
    areas().Clear();
    ProcessViewLoadProgramData(path("Saved.prc"));
    ASSERT_EQ(areas().Count(), 2);
    EXPECT_DOUBLE_EQ(areas().GetItem(1)->Param.Width, 7.5);
}

TEST_F(FactoryTemplateTest, ATemplateRowLoadsItsExistingFilesAndPlacesItsFrames)
{
    Table* t = ProcessViewProcDataTable();
    ASSERT_NE(t, nullptr);
    FormDriftCorrect->Param.SpotBeam = 33;
    FormDriftCorrect->SaveParameters(path("T.dfp"));
    // The file holds 33 while the live value is now 10, so reading 33 later proves the row's file
    // was loaded.
    FormDriftCorrect->Param.SpotBeam = 10;
    t->Append();
    // This row has ID 0 but is addressed as 1 below, while 2 is already out of range.
    t->FieldByName(QStringLiteral("ID")).SetAsInteger(0);
    t->FieldByName(QStringLiteral("DriftParaFile")).SetAsString(path("T.dfp"));
    t->FieldByName(QStringLiteral("ProcFile")).SetAsString(path("missing.prc"));
    t->FieldByName(QStringLiteral("ImgOffsetX")).SetAsInteger(10);
    t->FieldByName(QStringLiteral("ImgOffsetY")).SetAsInteger(-4);
    t->FieldByName(QStringLiteral("CoarseRefLeft")).SetAsInteger(100);
    t->FieldByName(QStringLiteral("CoarseRefTop")).SetAsInteger(50);
    t->FieldByName(QStringLiteral("CoarseRefWidth")).SetAsInteger(300);
    t->FieldByName(QStringLiteral("CoarseRefHeight")).SetAsInteger(200);
    t->Post();
    // One area exists beforehand, so a count of 1 shows that a missing file neither clears the
    // list nor adds to it.
    areas().Add();
    ProcessViewLoadTemplateFiles(1);
    EXPECT_EQ(FormDriftCorrect->Param.SpotBeam, 33);
    EXPECT_EQ(areas().Count(), 1); // the missing area file changed nothing

    // A row of the layout before the frame offsets: the image moves back into place first.
    TFormImgTemplate& w = *FormImgTemplate;
    ProcessViewShowTemplateFrames(1);
    // Half of 812 is 406, so the image lands at 406 - 410 = -4 across and 406 - 396 = 10 down.
    EXPECT_EQ(w.ImageTemplate->pos(), QPoint(812 / 2 - (10 + 400), 812 / 2 - (-4 + 400)));
    // The shift is 412 / 2 - 1 = 205, which puts the coarse frame at (305, 255) while the row has
    // no frame offset.
    const int d = (812 - 400) / 2 - 1;
    EXPECT_EQ(w.CoarseFrame->geometry(), QRect(100 + d, 50 + d, 300, 200));
    t->Edit();
    // A stored zero counts as an offset that is present, unlike an empty field, so the shift of
    // 205 disappears and the frame sits at its recorded place.
    t->FieldByName(QStringLiteral("CoarseImgOffsetX")).SetAsInteger(0);
    t->Post();
    ProcessViewShowTemplateFrames(1);
    EXPECT_EQ(w.CoarseFrame->geometry(), QRect(100, 50, 300, 200));
    ProcessViewShowTemplateFrames(2); // out of range: nothing
    EXPECT_EQ(w.CoarseFrame->geometry(), QRect(100, 50, 300, 200));
}

TEST_F(FactoryTemplateTest, ABitmapPatternTakesTheThresholdOrFindsOne)
{
    QImage grey(20, 10, QImage::Format_Grayscale8);
    grey.fill(60);
    for (int y = 0; y < 10; ++y)
        for (int x = 10; x < 20; ++x)
            grey.setPixel(x, y, qRgb(180, 180, 180));
    TFormSkeletonProcManager& g = *FormSkeletonProcManager;
    struct Case {
        int threshold;
        bool reverse;
        bool autoThreshold;
        int left, right;
    };
    // The pattern is 255 below the threshold (the other side reversed).
    const Case cases[] = {
        { 100, false, false, 255, 0 },
        { 100, true, false, 0, 255 },
        { 200, false, false, 255, 255 },
        { 200, false, true, 255, 0 },
    };
    for (const Case& c : cases) {
        g.SetThresholdValue(c.threshold);
        g.ReversePattern = c.reverse;
        g.SetAutoThreshold(c.autoThreshold);
        // The pattern is made in place, so each case needs a fresh copy of the grey image.
        QImage bitmap = grey;
        ProcessViewMakeBitmapPattern(bitmap);
        EXPECT_EQ(qGray(bitmap.pixel(2, 5)), c.left) << c.threshold;
        EXPECT_EQ(qGray(bitmap.pixel(15, 5)), c.right) << c.threshold;
        if (c.autoThreshold) {
            // The range is open at 60 and closed at 180 because the pattern lies strictly below
            // the threshold: at 180 the left half is still in and the right half still out.
            EXPECT_TRUE(g.ThresholdValue > 60 && g.ThresholdValue <= 180) << g.ThresholdValue;
        }
    }
}

TEST_F(FactoryTemplateTest, TheDriftReferenceGoesThroughItsStatusFile)
{
    TFormDriftCorrect& d = *FormDriftCorrect;
    d.FBestRatio = 3.5;
    d.FCenterX = 12;
    d.FOriginY = -1.25;
    d.FSavedContrast = 9.0;
    d.SaveDriftStatus(path("S.dfs"));
    d.FBestRatio = 0;
    d.FCenterX = 0;
    d.FOriginY = 0;
    d.FSavedContrast = 2.0;
    d.LoadDriftStatus(path("S.dfs"));
    EXPECT_DOUBLE_EQ(d.FBestRatio, 3.5);
    EXPECT_EQ(d.FCenterX, 12);
    EXPECT_DOUBLE_EQ(d.FOriginY, -1.25);
    EXPECT_DOUBLE_EQ(d.FSavedContrast, 2.0); // the window keeps its own
    EXPECT_TRUE(d.FRefExists);
    // A file without a reference makes none up.
    d.LoadDriftStatus(path("empty.dfs"));
    // Only the flag drops; the numbers of the last reference stay, so FRefExists has to be
    // consulted before they are used.
    EXPECT_FALSE(d.FRefExists);
    EXPECT_DOUBLE_EQ(d.FBestRatio, 3.5);
}
