/*
 * Drives the program property editor, the template editor and the program file dialog by calling
 * their event handlers directly, then checks what reached the fixture's view, its recorded
 * messages and the files in the program folder. A test first puts a program of some type into the
 * view, then shows a dialog, because the dialogs read type, user level and values when they are
 * shown. The property editor works on the view's program and the template editor on the current
 * program of the view's file, two separate objects. Answers to modal dialogs are prepared before
 * the click that opens them, since the handler returns only after they have closed.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "foundation/controls/KyrLabel.h"
#include "foundation/controls/NumEdit.h"
#include "platform/base/IniFile.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "processing/ProcessPages.h"
#include "processing/ProgramDataDlg.h"
#include "processing/ProgramFileDlg.h"
#include "processing/ProgramPropertyDlg.h"
#include "processing/tests/ProgramEditorFixture.h"

namespace programeditorstest
{
// Adds the three dialogs to the common fixture, with helpers that set up a program type, read the
// visible tabs and put areas on the image.
class ProgramEditorsTest : public programeditorfixture::ProgramEditorTest
{
protected:
    void SetUp() override
    {
        // The base class prepares the view and folders first, so the dialogs are created on a
        // finished fixture.
        ProgramEditorTest::SetUp();
        CreateForm(KYRPropertyDlg_ProgProperty);
        CreateForm(KYRPropertyDlg_ProgramData);
        CreateForm(KYRPropertyDlg_ProgramFile);
    }
    // The view shows a program of the type from a file of that type whose
    // current program is the first of two.
    void useType(uint8_t type, uint8_t crossType = 1)
    {
        TProgramFile& f = view->file;
        f.ProgType = type == progtype::Mps ? progtype::Mps : type;
        f.Name = QStringLiteral("Section");
        f.DataNames = { QStringLiteral("First"), QStringLiteral("Second") };
        f.CurrentIndex = 0;
        // This reference points into the file, so writing to it changes the template itself, not a
        // copy.
        TProgramData& header = *f.GetCurrentData();
        header.Name = QStringLiteral("First");
        header.ProgType = type;
        header.CrossType = crossType;
        view->program.ProgType = type;
        view->program.CrossType = crossType;
        view->program.Name = QStringLiteral("First");
        view->area.ProgramLayout = IsSectionType(type);
    }
    // Returns the captions in tab order, so that joining them with commas checks both which pages
    // are shown and their sequence.
    static QStringList visiblePages(TProgramEditorBase& d)
    {
        QStringList out;
        for (int i = 0; i < d.PageControl_ProgramData->PageCount(); ++i)
            if (d.PageControl_ProgramData->Pages(i)->TabVisible())
                out << d.PageControl_ProgramData->Pages(i)->TabCaption().trimmed();
        return out;
    }
    static TKYRPropertyDlg_ProgProperty& prop() { return *KYRPropertyDlg_ProgProperty; }
    static TKYRPropertyDlg_ProgramData& tmpl() { return *KYRPropertyDlg_ProgramData; }
    // Appends an empty area first and then writes its parameters at the new last index, which is
    // returned. The depth is fixed at 0.5, the value the grid tests expect to read back.
    int addArea(double w, double h, uint8_t kind)
    {
        view->area.KYRProc()->Add();
        const int i = view->area.KYRProc()->Count() - 1;
        TProcParam p;
        p.Width = w;
        p.Height = h;
        p.Depth = 0.5;
        p.Kind = kind;
        view->area.SetProcParam(i, p);
        return i;
    }
};
} // namespace programeditorstest

using programeditorstest::ProgramEditorsTest;

TEST_F(ProgramEditorsTest, BothEditorsLayTheirPagesOutByProgramTypeAndUserLevel)
{
    // One row gives the layout expected from both editors. Lowering the level from 2 to 1 takes a
    // type 1 program from six pages to two, "General" and "S.D.C.", and disables its Fast Cross
    // box, while area programs keep their single "Process" page. The last flag is compared only
    // for section types, so its value in the rows of types 0 and 4 has no effect.
    struct Case {
        uint8_t type;
        uint8_t level;
        const char* pages;
        const char* label;
        bool editButtons;
        bool fastCrossEnabled;
    };
    const Case cases[] = {
        { 1, 2, "General,F.Rough,F.Finish,Depo,Mark,S.D.C.", "F.CROSS", true, true },
        { 2, 2, "General,F.Rough,F.Finish,Extra 1,Extra 2,Extra 3,Bottom Cut,Side Cut,Depo,Mark,S.D.C.", "F.TEM", true, true },
        { 3, 2, "General,F.Rough,F.Finish,Slice,Depo,S.D.C.", "Cut&See", true, true },
        { 0, 2, "Process", "NORMAL", true, true },
        { 4, 2, "Process", "MPS", true, true },
        { 1, 1, "General,S.D.C.", "F.CROSS", false, false },
        { 2, 1, "General,S.D.C.", "F.TEM", false, false },
        { 3, 1, "General,S.D.C.", "Cut&See", false, false },
        { 0, 1, "Process", "NORMAL", false, false },
    };
    for (const Case& c : cases) {
        useType(c.type);
        KyrSysInfo->UserLevel = c.level;
        for (TProgramEditorBase* d : { static_cast<TProgramEditorBase*>(&prop()), static_cast<TProgramEditorBase*>(&tmpl()) }) {
            // Names the type, the level and the dialog in a failure, as the same expectations run
            // for every combination.
            const std::string where = std::to_string(c.type) + " level " + std::to_string(c.level) + " "
                + d->objectName().toStdString();
            d->show();
            EXPECT_EQ(visiblePages(*d).join(','), QString::fromLatin1(c.pages)) << where;
            EXPECT_EQ(d->KyrLabel_ProgramType->Caption(), QString::fromLatin1(c.label)) << where;
            if (IsSectionType(c.type)) {
                EXPECT_EQ(d->CkBox_FastCross->isEnabled(), c.fastCrossEnabled) << where;
            }
            // Hidden again so that the next round's show() lays the pages out anew.
            d->hide();
        }
        // The dialog is closed at this point, so isVisible() would be false for every button.
        // isHidden() reports the button's own state whatever its parent does.
        EXPECT_EQ(!prop().SPB_New->isHidden(), c.editButtons) << int(c.type);
        EXPECT_EQ(!prop().Btn_Save->isHidden(), c.editButtons) << int(c.type);
        EXPECT_EQ(!prop().Btn_Apply->isHidden(), IsSectionType(c.type)) << int(c.type);
    }
    // Without Fast Cross a CROSS program shows Rough and Finish and reads "CROSS".
    useType(1, 0);
    KyrSysInfo->UserLevel = 2;
    prop().show();
    EXPECT_EQ(visiblePages(prop()).join(','), QStringLiteral("General,Rough,Finish,Depo,Mark,S.D.C."));
    EXPECT_EQ(prop().KyrLabel_ProgramType->Caption(), QStringLiteral("CROSS"));
    EXPECT_TRUE(prop().GrBox_FastCross->isHidden());
    // A stored CROSSTYPE of 2 leaves the box as the last show left it.
    prop().hide();
    view->program.CrossType = 2;
    prop().show();
    EXPECT_FALSE(prop().CkBox_FastCross->Checked());
    // Showing also writes the state of the box back: it was left unchecked by the previous show,
    // so the 2 becomes 0.
    EXPECT_EQ(view->program.CrossType, 0);
}

TEST_F(ProgramEditorsTest, ShowingTheTemplateTakesTheLayoutOfTheFilesCurrentProgram)
{
    useType(2);
    prop().show();
    // isVisibleTo() also takes the widgets between the label and the dialog into account, whereas
    // isHidden() below looks at the one widget alone. The label takes the place of the angle
    // label, hence the equal positions.
    EXPECT_TRUE(prop().Label_Leave->isVisibleTo(&prop()));
    EXPECT_EQ(prop().Label_Leave->pos(), prop().Label_Angle->pos());
    EXPECT_FALSE(prop().CbBox_Angle->isVisibleTo(&prop()));
    EXPECT_EQ(prop().CbBox_ScanDirec->Items(), (QStringList { "Vertical", "Horizon" }));
    EXPECT_FALSE(prop().Pages->CkBox_SlopeTem->isHidden());
    EXPECT_FALSE(prop().Pages->BeamOf(TBeamPage::Finish).CkBox_TiltOn->isHidden());
    // The type changes while the dialog is open; only the hide and show that follow make it lay
    // itself out for CROSS, with four scan directions instead of two.
    useType(1);
    prop().hide();
    prop().show();
    EXPECT_FALSE(prop().Label_Leave->isVisibleTo(&prop()));
    EXPECT_EQ(prop().CbBox_ScanDirec->Items(), (QStringList { "Left", "Top", "Right", "Bottom" }));
    EXPECT_TRUE(prop().Pages->CkBox_SlopeTem->isHidden());
    EXPECT_TRUE(view->program.Rough.SlopeCube);
    EXPECT_TRUE(prop().Pages->BeamOf(TBeamPage::Finish).CkBox_TiltOn->isHidden());
}

TEST_F(ProgramEditorsTest, NewWithANameOfAnotherCaseOverwritesMovesItLastWritesAndReloads)
{
    useType(1);
    view->file.DataNames = { QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma") };
    view->program.Depth = 3.25;
    view->program.XPos = 1.5;
    prop().show();
    // Queued before the click, because the name dialog opens and closes inside SPB_NewClick. The
    // mrOk that follows answers the second dialog, the overwrite question.
    answerModal([](QWidget*) {
        NameCommentDlg->Edit_Name->setText(QStringLiteral("BETA"));
        NameCommentDlg->Edit_Comment->setText(QStringLiteral("deeper cut"));
    });
    testenv::dialogs().answer(mrOk);
    prop().SPB_NewClick(prop().SPB_New);
    EXPECT_TRUE(messages().contains(QStringLiteral("BETA Already Exist. Overwrite O.K.?")));
    // "BETA" matches "Beta" regardless of case. The old entry is taken out and the new name goes
    // to the end, so Alpha, Beta, Gamma becomes Alpha, Gamma, BETA and the selected index is 2.
    EXPECT_EQ(view->file.DataNames, (QStringList { "Alpha", "Gamma", "BETA" }));
    EXPECT_EQ(view->programList, view->file.DataNames);
    EXPECT_EQ(view->programIndex, 2);
    EXPECT_EQ(view->listChanges, 1);
    // The view loaded the new program from its file.
    EXPECT_EQ(view->file.CurrentIndex, 2);
    EXPECT_EQ(view->program.Name, QStringLiteral("BETA"));
    EXPECT_EQ(view->program.Comment, QStringLiteral("deeper cut"));
    // The depth set before the dialog was shown survives the round trip: it was written with the
    // new program and came back when that was loaded.
    EXPECT_DOUBLE_EQ(view->program.Depth, 3.25);
    EXPECT_EQ(prop().KyrLabel_DataName->Caption(), QStringLiteral("BETA"));
    const IniFile prf(programFolder + QStringLiteral("/Section.prf"));
    EXPECT_EQ(prf.ReadSection(QStringLiteral("DATA_LIST")), (QStringList { "Alpha", "Gamma", "BETA" }));
    const IniFile spc(programFolder + QStringLiteral("/BETA.spc"));
    EXPECT_EQ(spc.ReadString(QStringLiteral("GENERAL"), QStringLiteral("AUTHOR"), QString()), QStringLiteral("tester"));
    EXPECT_GE(view->builds, 1);

    // Cancel of the question leaves list and files alone.
    answerModal([](QWidget*) { NameCommentDlg->Edit_Name->setText(QStringLiteral("alpha")); });
    testenv::dialogs().answer(mrCancel);
    prop().SPB_NewClick(prop().SPB_New);
    EXPECT_EQ(view->file.DataNames, (QStringList { "Alpha", "Gamma", "BETA" }));
    EXPECT_FALSE(QFile::exists(programFolder + QStringLiteral("/alpha.spc")));
}

TEST_F(ProgramEditorsTest, NewRefusesNamesThatWouldLeaveTheProgramFolder)
{
    useType(1);
    prop().show();
    // Covers a parent folder, both kinds of slash, a leading dot, a control character (the \t is a
    // real tab) and the bare parent name.
    for (const char* name : { "../escape", "sub/dir", "sub\\dir", ".hidden", "tab\there", ".." }) {
        // Clears the messages of the previous name, so that the count of one below belongs to this
        // name alone.
        testenv::dialogs().clear();
        answerModal([name](QWidget*) { NameCommentDlg->Edit_Name->setText(QString::fromLatin1(name)); });
        prop().SPB_NewClick(prop().SPB_New);
        // Asserts instead of expecting, because first() must not be called on an empty list.
        ASSERT_EQ(messages().size(), 1) << name;
        EXPECT_TRUE(messages().first().contains(QStringLiteral("cannot be a program name"))) << name;
        EXPECT_EQ(view->file.DataNames, (QStringList { "First", "Second" })) << name;
    }
    EXPECT_EQ(view->listChanges, 0);
}

TEST_F(ProgramEditorsTest, SaveOfAnAreaProgramStoresTheAreasAndTheDisplayWidth)
{
    for (uint8_t type : { progtype::Normal, progtype::Mps }) {
        useType(type);
        view->file.Name = QStringLiteral("MPS");
        // The view is shared by both rounds; without this the second type would find four areas
        // instead of two.
        view->area.KYRProc()->Clear();
        addArea(3.0, 2.0, pkEtch);
        addArea(1.0, 4.0, pkDepo);
        // The stored window is the display width divided by the zoom: 40.0 / 2.0 = 20.0.
        view->info.Width = 40.0;
        view->info.ZoomRatio = 2.0;
        prop().show();
        prop().Btn_SaveClick(prop().Btn_Save);
        const TProgramData& header = *view->file.GetCurrentData();
        // Stops the test if the areas are missing, since the next checks index into them.
        ASSERT_EQ(header.Areas.size(), 2u) << int(type);
        EXPECT_DOUBLE_EQ(header.Areas[0].Width, 3.0);
        EXPECT_EQ(header.Areas[1].Kind, pkDepo);
        EXPECT_DOUBLE_EQ(header.Window, 20.0);
        // Normal and MPS programs are both stored under the .spn extension, unlike section
        // programs.
        const IniFile spn(programFolder + QStringLiteral("/First.spn"));
        EXPECT_EQ(spn.ReadString(QStringLiteral("GENERAL"), QStringLiteral("PROC_COUNT"), QString()), QStringLiteral("2"));
        // The key asked for ends in a blank.
        EXPECT_EQ(spn.ReadString(QStringLiteral("GENERAL"), QStringLiteral("WINDOW "), QString()), QStringLiteral("20"));
        EXPECT_EQ(view->program.Areas.size(), 2u);
        prop().hide();
    }
}

TEST_F(ProgramEditorsTest, ProcessPageRowsFollowTheAreasOnTheImageOrInTheTemplate)
{
    useType(progtype::Normal);
    prop().show();
    // With no areas the grid still has a header and seven blank rows. Eight areas need one row
    // more, which gives the nine expected further down.
    EXPECT_EQ(prop().StringGrid_ProcessList->RowCount(), 8);
    EXPECT_EQ(prop().StringGrid_ProcessList->Cells(1, 1), QString());
    // The kinds cycle through 0 to 3, so row 1 is ETCH, row 2 DEPO and row 4 SLOPE. Widths run
    // from 1 to 8, which ties each row to its area.
    for (int i = 0; i < 8; ++i)
        addArea(1.0 + i, 2.0, static_cast<uint8_t>(i % 4));
    TProcParam depo;
    // Reads the area before changing it, so that its width, height and kind stay as addArea() set
    // them. With SheetRSelect on, the fifth column shows the resistance, "12.5(ohm)", in place of
    // the depth.
    view->area.GetProcParam(1, depo);
    depo.SheetRSelect = true;
    depo.SheetR = 12.5;
    view->area.SetProcParam(1, depo);
    prop().hide();
    prop().show();
    TStringGrid* grid = prop().StringGrid_ProcessList;
    EXPECT_EQ(grid->RowCount(), 9);
    EXPECT_EQ(grid->Rows(1).mid(0, 5), (QStringList { "1", "ETCH", "1", "2", "0.5" }));
    EXPECT_EQ(grid->Rows(2).mid(0, 5), (QStringList { "2", "DEPO", "2", "2", "12.5(ohm)" }));
    // Cells() takes the column first and then the row.
    EXPECT_EQ(grid->Cells(1, 4), QStringLiteral("SLOPE"));
    EXPECT_EQ(grid->Cells(4, 0), QStringLiteral("Depth/R"));
    EXPECT_EQ(grid->Cells(4, 3), QStringLiteral("0.5"));

    // The template editor lists its own three areas, whatever the image shows.
    TProgramData& header = *view->file.GetCurrentData();
    for (int i = 0; i < 3; ++i) {
        TProcParam p;
        p.Width = 7;
        p.Kind = pkTrim;
        header.AddArea(p);
    }
    tmpl().show();
    // Three areas still give ten rows here; row 3 holds the last area and row 4 is already blank.
    // The heading is "Depth" without "/R" in this editor.
    EXPECT_EQ(tmpl().StringGrid_ProcessList->RowCount(), 10);
    EXPECT_EQ(tmpl().StringGrid_ProcessList->Cells(1, 3), QStringLiteral("TRIM"));
    EXPECT_EQ(tmpl().StringGrid_ProcessList->Cells(1, 4), QString());
    EXPECT_EQ(tmpl().StringGrid_ProcessList->Cells(4, 0), QStringLiteral("Depth"));
}

TEST_F(ProgramEditorsTest, CancelRestoresSectionProgramsOnlyAndApplyRebuildsTheirAreas)
{
    useType(1);
    view->program.Depth = 2.0;
    prop().show();
    ShowNumEdit(prop().NumEdit_ParameterCross, 9.0);
    // A value set from code is not a user's entry, so the field is marked as modified by hand
    // before its exit handler runs.
    prop().NumEdit_ParameterCross->setModified(true);
    prop().NumEdit_ParameterCrossExit(prop().NumEdit_ParameterCross);
    // Edits reach the program as soon as the field is left, so Cancel has to put back the values
    // held when the dialog was shown: 9.0 returns to 2.0.
    EXPECT_DOUBLE_EQ(view->program.Depth, 9.0);
    prop().Btn_CancelClick(prop().Btn_Cancel);
    EXPECT_DOUBLE_EQ(view->program.Depth, 2.0);
    EXPECT_EQ(view->builds, 1);
    EXPECT_EQ(view->rebuilds, 1) << "the rebuilt areas' groups";
    EXPECT_FALSE(view->area.ProgramLayout);
    EXPECT_FALSE(prop().isVisible());

    // For an area program Cancel restores nothing and the 9.0 stays.
    useType(progtype::Normal);
    view->program.Depth = 2.0;
    prop().show();
    view->program.Depth = 9.0;
    prop().Btn_CancelClick(prop().Btn_Cancel);
    EXPECT_DOUBLE_EQ(view->program.Depth, 9.0);
    // The counters were not reset after the first half, so a value still at 1 proves that this
    // Cancel built and regrouped nothing.
    EXPECT_EQ(view->builds, 1);
    EXPECT_EQ(view->rebuilds, 1);
}

TEST_F(ProgramEditorsTest, AMaterialTheInjectorLacksBecomesItsFirstMaterial)
{
    useType(1);
    view->program.Material = QStringLiteral("GaAs");
    prop().show();
    EXPECT_EQ(prop().CbBox_Material->Text(), QStringLiteral("Si"));
    // Showing alone is enough to change the program: the replacement is written back, not merely
    // displayed.
    EXPECT_EQ(view->program.Material, QStringLiteral("Si"));
}

TEST_F(ProgramEditorsTest, TheAngleAndTheThresholdsGuardTheirValues)
{
    useType(1);
    view->program.Angle = 45;
    view->program.PeakThresh = 80;
    view->program.TailThresh = 5;
    prop().show();
    // One text that is no number, one above the limit of 60 and one below 0. Each refusal beeps,
    // gives one message and puts the old angle back into the box.
    for (const char* typed : { "abc", "90", "-5" }) {
        testenv::dialogs().clear();
        prop().CbBox_Angle->setEditText(QLatin1String(typed));
        prop().CbBox_AngleChange(prop().CbBox_Angle);
        EXPECT_DOUBLE_EQ(view->program.Angle, 45.0) << typed;
        EXPECT_EQ(prop().CbBox_Angle->Text(), QStringLiteral("45")) << typed;
        EXPECT_EQ(messages(),
            QStringList { QStringLiteral("Angle (Deg): '%1' is not a number from 0 to 60.").arg(QLatin1String(typed)) });
        EXPECT_GE(testenv::dialogs().beeps, 1);
    }
    prop().CbBox_Angle->setEditText(QStringLiteral("30"));
    prop().CbBox_AngleChange(prop().CbBox_Angle);
    EXPECT_DOUBLE_EQ(view->program.Angle, 30.0);

    prop().NumEdit_PeakThresh->setText(QStringLiteral("3"));
    prop().NumEdit_PeakThresh->setModified(true);
    prop().NumEdit_PeakThreshExit(prop().NumEdit_PeakThresh);
    // The peak threshold may not fall below the tail threshold: 3 is raised to the tail's 5.
    EXPECT_DOUBLE_EQ(view->program.PeakThresh, 5.0);
    prop().NumEdit_TailThresh->setText(QStringLiteral("7"));
    prop().NumEdit_TailThresh->setModified(true);
    prop().NumEdit_TailThreshExit(prop().NumEdit_TailThresh);
    // The same rule from the other side. The peak is 5 after the step above, so a tail of 7 is cut
    // to 5; this check depends on the one before it.
    EXPECT_DOUBLE_EQ(view->program.TailThresh, 5.0);
}

TEST_F(ProgramEditorsTest, TheTemplateEditorWritesSectionTemplatesOnlyAndCancelRestoresIt)
{
    struct Case {
        uint8_t type;
        const char* file;
    };
    // The extension follows the section type. Area programs have no file here, because OK in the
    // template editor writes nothing for them.
    const Case cases[] = { { 1, "First.spc" }, { 2, "First.spt" }, { 3, "First.sps" }, { 0, nullptr }, { 4, nullptr } };
    for (const Case& c : cases) {
        // The folder is emptied for each type, so the listing below shows just what this OK wrote.
        QDir(programFolder).removeRecursively();
        QDir().mkpath(programFolder);
        useType(c.type);
        tmpl().show();
        tmpl().Btn_OKClick(tmpl().Btn_OK);
        EXPECT_FALSE(tmpl().isVisible());
        const QStringList written = QDir(programFolder).entryList(QDir::Files);
        const QStringList expected = c.file ? QStringList { QString::fromLatin1(c.file) } : QStringList();
        EXPECT_EQ(written, expected) << int(c.type);
    }
    useType(1);
    TProgramData& header = *view->file.GetCurrentData();
    header.Depth = 4.0;
    tmpl().show();
    // Changes the template behind the dialog's back; Cancel has to return to the 4.0 it had when
    // the dialog was shown.
    header.Depth = 6.0;
    tmpl().Btn_CancelClick(tmpl().Btn_Cancel);
    EXPECT_DOUBLE_EQ(header.Depth, 4.0);
}

TEST_F(ProgramEditorsTest, TheViewsListsStayDisabledWhileEitherDialogIsOpen)
{
    useType(1);
    tmpl().show();
    EXPECT_FALSE(view->listsEnabled);
    KYRPropertyDlg_ProgramFile->show();
    EXPECT_FALSE(view->listsEnabled);
    tmpl().Btn_OKClick(tmpl().Btn_OK);
    // One dialog has closed but the file dialog is still open, and the lists may come back only
    // after the last one closes.
    EXPECT_FALSE(view->listsEnabled);
    KYRPropertyDlg_ProgramFile->Btn_CancelClick(KYRPropertyDlg_ProgramFile->Btn_Cancel);
    EXPECT_TRUE(view->listsEnabled);

    // The same with the dialogs opened and closed in a different order, so that neither of them
    // can release the lists alone.
    KYRPropertyDlg_ProgramFile->show();
    tmpl().show();
    KYRPropertyDlg_ProgramFile->Btn_CancelClick(KYRPropertyDlg_ProgramFile->Btn_Cancel);
    EXPECT_FALSE(view->listsEnabled);
    tmpl().Btn_CancelClick(tmpl().Btn_Cancel);
    EXPECT_TRUE(view->listsEnabled);
}

TEST_F(ProgramEditorsTest, ChoosingAnotherTemplateLoadsItFromItsFileAndKeepsTheLayout)
{
    useType(1);
    TProgramData second(&view->file);
    second.Name = QStringLiteral("Second");
    second.Depth = 7.5;
    // The program has to be on disk first, as choosing it reads the depth of 7.5 from its file.
    second.SaveToFile(progtype::Cross);
    tmpl().show();
    const QStringList pagesBefore = visiblePages(tmpl());
    tmpl().CbBox_ProgramName->setItemIndex(1);
    // The handler is called by hand after the index is set; it selects the program in the view,
    // loads it and refreshes the fields.
    tmpl().CbBox_ProgramNameChange(tmpl().CbBox_ProgramName);
    EXPECT_EQ(view->programIndex, 1);
    EXPECT_EQ(view->file.CurrentIndex, 1);
    EXPECT_EQ(view->rebuilds, 1) << "the loaded program's areas regrouped";
    EXPECT_DOUBLE_EQ(view->file.GetCurrentData()->Depth, 7.5);
    EXPECT_DOUBLE_EQ(tmpl().NumEdit_ParameterCross->DoubleValue(), 7.5);
    EXPECT_EQ(visiblePages(tmpl()), pagesBefore);
    view->file.GetCurrentData()->Depth = 1.0;
    tmpl().Btn_CancelClick(tmpl().Btn_Cancel);
    // Cancel goes back to the values of the program chosen last, 7.5 as loaded, and not to those
    // of the program the dialog was opened with.
    EXPECT_DOUBLE_EQ(view->file.GetCurrentData()->Depth, 7.5);
}
