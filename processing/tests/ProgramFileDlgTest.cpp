/*
 * Tests the dialog that edits a program file: its settings, its list of programs and its drift
 * file. The fixture writes a file with three programs to disk and keeps the same file in the view;
 * handlers then change the view's copy, and the tests compare that copy, the grid and the files on
 * disk. Edits stay in memory until OK or the choice of another file writes them, and Cancel reads
 * the disk again. File dialogs are answered through a hook that has to be in place before the
 * button's handler is called.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileDialog>

#include "foundation/controls/KyrLabel.h"
#include "platform/base/IniFile.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"
#include "processing/ProgramFileDlg.h"
#include "processing/tests/ProgramEditorFixture.h"

namespace programfiledlgtest
{
// Starts each test with the CROSS file "Section" holding A, B and C, with B as the current
// program.
class ProgramTypeDialogTest : public programeditorfixture::ProgramEditorTest
{
protected:
    void SetUp() override
    {
        ProgramEditorTest::SetUp();
        TProgramFile& f = view->file;
        f.Name = QStringLiteral("Section");
        f.ProgType = progtype::Cross;
        f.DataNames = { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") };
        f.CurrentIndex = 1;
        f.TiltAngle = 45.0;
        // File and programs are saved as well as set in memory, because Cancel reloads from disk
        // and the "not yet written" checks need a stored state to compare with.
        f.SaveToFile();
        for (const QString& name : f.DataNames) {
            TProgramData d(&f);
            d.Name = name;
            d.SaveToFile(progtype::Cross);
        }
        CreateForm(KYRPropertyDlg_ProgramFile);
    }
    static TKYRPropertyDlg_ProgramFile& dlg() { return *KYRPropertyDlg_ProgramFile; }
    // The operator picks a file in the next open dialog.
    static void pickFile(const QString& path, QString* title = nullptr)
    {
        testenv::dialogs().onModal = [path, title](QWidget* w) {
            // Both return values are cast to int so that the lambda has one return type.
            auto* fd = qobject_cast<QFileDialog*>(w);
            if (!fd)
                return static_cast<int>(mrCancel);
            if (title)
                *title = fd->windowTitle();
            fd->selectFile(path);
            return static_cast<int>(mrOk);
        };
    }
    // Starts at row 1 because row 0 holds the headings. A blank row would appear as an empty
    // string, so comparing with the expected names also catches leftover rows.
    QStringList gridNames() const
    {
        QStringList out;
        for (int row = 1; row < dlg().StringGrid_ProgramDataList->RowCount(); ++row)
            out << dlg().StringGrid_ProgramDataList->Cells(1, row);
        return out;
    }
};
} // namespace programfiledlgtest

using programfiledlgtest::ProgramTypeDialogTest;

TEST_F(ProgramTypeDialogTest, ShowingFillsTheSettingsAndTheProgramList)
{
    // Set before show(), which copies the view's file names and selection into the box.
    view->fileIndex = 1;
    dlg().show();
    EXPECT_FALSE(view->listsEnabled);
    EXPECT_EQ(dlg().CbBox_ProgramFileName->Items(), view->fileNames);
    EXPECT_EQ(dlg().CbBox_ProgramFileName->ItemIndex(), 1);
    EXPECT_EQ(dlg().CbBox_PreScanSpeed->Items(), (QStringList { "Speed 1", "Speed 2", "Speed 3", "Speed 4", "Speed 5" }));
    EXPECT_EQ(dlg().CbBox_TiltViewAngle->Text(), QStringLiteral("45"));
    EXPECT_EQ(dlg().KyrLabel_ProgramType->Caption(), QStringLiteral("CROSS"));
    EXPECT_EQ(gridNames(), (QStringList { "A", "B", "C" }));
    // The first column is a running number equal to the row, so C in row 3 has "3".
    EXPECT_EQ(dlg().StringGrid_ProgramDataList->Cells(0, 3), QStringLiteral("3"));
    EXPECT_EQ(dlg().StringGrid_ProgramDataList->Rows(0), (QStringList { "Id", "Name", "Type", "Author", "Date", "Comment" }));
}

TEST_F(ProgramTypeDialogTest, AddDataRefusesANameAlreadyListedOrUnfitForAFile)
{
    dlg().show();
    // This file exists and its program is already listed, so the name is refused although the file
    // itself could be read.
    const QString existing = QDir(programFolder).filePath(QStringLiteral("B.spc"));
    QString title;
    pickFile(existing, &title);
    dlg().SPB_DataAddClick(dlg().SPB_DataAdd);
    EXPECT_EQ(title, QStringLiteral("Program Data (Cross Section)"));
    EXPECT_TRUE(messages().contains(QStringLiteral("\"B\" Already Exist.")));
    EXPECT_EQ(view->file.DataNames, (QStringList { "A", "B", "C" }));

    testenv::dialogs().clear();
    const QString hidden = QDir(programFolder).filePath(QStringLiteral(".secret.spc"));
    // Opening for writing creates an empty file, and the temporary QFile closes it at the end of
    // the statement. The dialog can then pick a file that really exists.
    QFile(hidden).open(QIODevice::WriteOnly);
    pickFile(hidden);
    dlg().SPB_DataAddClick(dlg().SPB_DataAdd);
    // Asserted, since the next line takes the first message and must not run on an empty list.
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages().first().contains(QStringLiteral("cannot be a program name")));
    EXPECT_EQ(view->file.DataNames, (QStringList { "A", "B", "C" }));

    testenv::dialogs().clear();
    const QString fresh = QDir(programFolder).filePath(QStringLiteral("D.spc"));
    QFile(fresh).open(QIODevice::WriteOnly);
    pickFile(fresh);
    dlg().SPB_DataAddClick(dlg().SPB_DataAdd);
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(view->file.DataNames, (QStringList { "A", "B", "C", "D" }));
    EXPECT_EQ(view->programList, view->file.DataNames);
    // The new name goes to the end, so the current program keeps its index.
    EXPECT_EQ(view->programIndex, 1);
    EXPECT_EQ(gridNames(), (QStringList { "A", "B", "C", "D" }));
    // Only OK writes the file.
    EXPECT_EQ(IniFile(programFolder + QStringLiteral("/Section.prf")).ReadSection(QStringLiteral("DATA_LIST")).size(), 3);
}

TEST_F(ProgramTypeDialogTest, RemoveSelectsTheProgramBeforeTheRemovedCurrentOne)
{
    // A grid row is one more than the list index: row 2 removes index 1. If that is the current
    // program, the selection moves to index 0; removing row 1 while index 2 is current also shifts
    // the selection, to 1, so that it stays on C.
    struct Case {
        int row;
        int current;
        QStringList left;
        int selected;
        bool loads;
    };
    const Case cases[] = {
        { 2, 1, { "A", "C" }, 0, true },  // the current one: the one before it
        { 1, 0, { "B", "C" }, 0, true },  // the first and current: the first
        { 3, 1, { "A", "B" }, 1, true },  // after the current: it stays
        { 1, 2, { "B", "C" }, 1, true },  // before the current: it moves up
        { 9, 1, { "A", "B", "C" }, -2, false }, // no such row: nothing
    };
    for (const Case& c : cases) {
        view->file.DataNames = { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") };
        view->file.CurrentIndex = c.current;
        view->listChanges = 0;
        // A value no removal can select, so finding -2 afterwards proves that the selection was
        // not touched.
        view->programIndex = -2;
        dlg().show();
        // Stretches the grid past the three programs, so that row 9 can be selected and the
        // handler has to compare the row with the list rather than with the grid. The names read
        // back must again be just the programs left.
        dlg().StringGrid_ProgramDataList->setRowCount(10);
        dlg().StringGrid_ProgramDataList->setRow(c.row);
        dlg().SPB_DataRemoveClick(dlg().SPB_DataRemove);
        EXPECT_EQ(view->file.DataNames, c.left) << c.row << " " << c.current;
        EXPECT_EQ(view->programIndex, c.selected) << c.row << " " << c.current;
        EXPECT_EQ(view->listChanges, c.loads ? 1 : 0);
        EXPECT_EQ(gridNames(), c.left);
        dlg().hide();
    }
    // The last program gone: an empty list, index 0 and one empty row.
    view->file.DataNames = { QStringLiteral("A") };
    view->file.CurrentIndex = 0;
    dlg().show();
    dlg().StringGrid_ProgramDataList->setRow(1);
    dlg().SPB_DataRemoveClick(dlg().SPB_DataRemove);
    EXPECT_TRUE(view->file.DataNames.isEmpty());
    EXPECT_EQ(view->file.CurrentIndex, 0);
    // The heading and one blank row: the grid does not shrink to the heading alone.
    EXPECT_EQ(dlg().StringGrid_ProgramDataList->RowCount(), 2);
    EXPECT_EQ(dlg().StringGrid_ProgramDataList->Cells(1, 1), QString());
}

// A typed angle outside -5 to 60 is refused with a message naming the
// field, the text and the range; the file keeps its angle and the text
// stays as typed.
TEST_F(ProgramTypeDialogTest, ATiltViewAngleOutsideMinusFiveToSixtyIsRefusedNotClipped)
{
    dlg().show();
    struct Case {
        const char* text;
        double stored;
        bool refused;
    };
    // The cases run in order on one file, so a refused entry expects the angle accepted before it:
    // 75 leaves the 60 from the first case, and both 60.01 and "abc" leave 30.5. The limits 60 and
    // -5 themselves are accepted.
    const Case cases[] = { { "60", 60.0, false }, { "75", 60.0, true }, { "-5", -5.0, false }, { "-10", -5.0, true },
        { "30.5", 30.5, false }, { "60.01", 30.5, true }, { "abc", 30.5, true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        testenv::dialogs().clear();
        // Reset each time, so that the flag tells whether this entry changed the file; a refused
        // one must not mark it.
        view->file.Modified = false;
        dlg().CbBox_TiltViewAngle->setEditText(QString::fromLatin1(c.text));
        dlg().CbBox_TiltViewAngleChange(dlg().CbBox_TiltViewAngle);
        EXPECT_DOUBLE_EQ(view->file.TiltAngle, c.stored);
        EXPECT_EQ(view->file.Modified, !c.refused);
        ASSERT_EQ(messages().size(), c.refused ? 1 : 0);
        if (c.refused)
            EXPECT_EQ(messages().front(),
                QStringLiteral("Tilt View Angle (Deg): '%1' is not a number from -5 to 60.").arg(QLatin1String(c.text)));
        EXPECT_EQ(dlg().CbBox_TiltViewAngle->Text(), QString::fromLatin1(c.text));
    }
}

TEST_F(ProgramTypeDialogTest, CancelReadsTheFileAgainIntoTheSameObjects)
{
    TProgramFile* fileBefore = &view->file;
    // Remembered to show that the reload fills the existing program object. Code holding this
    // pointer would be left dangling if Cancel replaced it.
    TProgramData* headerBefore = view->file.GetCurrentData();
    headerBefore->Name = QStringLiteral("B");
    dlg().show();
    const QString fresh = QDir(programFolder).filePath(QStringLiteral("D.spc"));
    QFile(fresh).open(QIODevice::WriteOnly);
    pickFile(fresh);
    dlg().SPB_DataAddClick(dlg().SPB_DataAdd);
    // Ticking the box changes the file in memory at once, which gives Cancel a setting to undo
    // besides the added program.
    dlg().CkBox_PreScan->setChecked(true);
    EXPECT_TRUE(view->file.PreScanOn);
    EXPECT_EQ(view->file.DataNames.size(), 4);
    dlg().CbBox_ProgramFileName->setItemIndex(0);
    dlg().Btn_CancelClick(dlg().Btn_Cancel);
    EXPECT_EQ(view->file.DataNames, (QStringList { "A", "B", "C" }));
    EXPECT_FALSE(view->file.PreScanOn);
    EXPECT_EQ(&view->file, fileBefore);
    EXPECT_EQ(view->file.GetCurrentData(), headerBefore);
    // The reload keeps B as the current program and does not fall back to the first.
    EXPECT_EQ(view->file.CurrentIndex, 1);
    EXPECT_EQ(view->programList, view->file.DataNames);
    EXPECT_TRUE(view->listsEnabled);
    EXPECT_FALSE(dlg().isVisible());
}

TEST_F(ProgramTypeDialogTest, OkAndAnotherFileWriteTheEditsFirst)
{
    dlg().show();
    dlg().CkBox_AutoGunDown->setChecked(true);
    dlg().CbBox_ProgramFileName->setItemIndex(1);
    // The pending edit has to be on disk before the view is told to switch, or it would be lost
    // with the old file.
    dlg().CbBox_ProgramFileNameChange(dlg().CbBox_ProgramFileName);
    EXPECT_TRUE(IniFile(programFolder + QStringLiteral("/Section.prf")).ReadBool(QStringLiteral("GENERAL"), QStringLiteral("AUTOGUNON"), false));
    EXPECT_EQ(view->selectedFiles, std::vector<int> { 1 });
    // The view's file is still "Section" after the recorded choice, so this second edit is again
    // expected in Section.prf.
    dlg().CkBox_GunOnTimeCtrl->setChecked(true);
    dlg().Btn_OKClick(dlg().Btn_OK);
    EXPECT_TRUE(IniFile(programFolder + QStringLiteral("/Section.prf")).ReadBool(QStringLiteral("GENERAL"), QStringLiteral("GUNONTIME"), false));
    // OK also selects a file in the view after writing, which adds the second entry.
    EXPECT_EQ(view->selectedFiles.size(), 2u);
    EXPECT_FALSE(dlg().isVisible());
}

TEST_F(ProgramTypeDialogTest, MakeNewDataWritesANewProgramOnceAndNotForNormalFiles)
{
    dlg().show();
    dlg().SPB_CreateNewFileClick(dlg().SPB_CreateNewFile);
    const QString made = programFolder + QStringLiteral("/New.spc");
    ASSERT_TRUE(QFile::exists(made));
    EXPECT_EQ(IniFile(made).ReadString(QStringLiteral("GENERAL"), QStringLiteral("DATA_NAME"), QString()), QStringLiteral("New"));
    // Creating the program only writes its file; it joins the list later through "Add Data".
    EXPECT_EQ(view->file.DataNames, (QStringList { "A", "B", "C" }));
    // The name is now both listed and on disk, so a second attempt is refused with a message.
    view->file.DataNames << QStringLiteral("New");
    dlg().SPB_CreateNewFileClick(dlg().SPB_CreateNewFile);
    EXPECT_TRUE(messages().contains(QStringLiteral("\"New\" Already Exist.")));
    // File and list entry are both removed, so that the empty listing below can only mean that a
    // Normal file creates nothing.
    QFile::remove(made);
    view->file.DataNames.removeLast();
    view->file.ProgType = progtype::Normal;
    dlg().SPB_CreateNewFileClick(dlg().SPB_CreateNewFile);
    EXPECT_TRUE(QDir(programFolder).entryList({ QStringLiteral("New.*") }, QDir::Files).isEmpty());
    // An MPS file's new program is an empty area program, which "Add Data" can offer.
    view->file.ProgType = progtype::Mps;
    dlg().SPB_CreateNewFileClick(dlg().SPB_CreateNewFile);
    EXPECT_EQ(QDir(programFolder).entryList({ QStringLiteral("New.*") }, QDir::Files), QStringList { QStringLiteral("New.spn") });
    EXPECT_EQ(IniFile(programFolder + QStringLiteral("/New.spn")).ReadString(QStringLiteral("GENERAL"), QStringLiteral("PROGTYPE"), QString()), QStringLiteral("4"));
}

TEST_F(ProgramTypeDialogTest, TheDriftFileIsChosenInItsFolderAndNamedInBothLabels)
{
    dlg().show();
    const QString folder = QDir(home).filePath(QStringLiteral("Program/Drift"));
    const QString chosen = QDir(folder).filePath(QStringLiteral("Deep.dpf"));
    // Captures by reference, which holds because folder and chosen outlive the click below. The
    // hook first checks the folder in which the dialog opened, then creates the file it picks.
    testenv::dialogs().onModal = [&](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        EXPECT_EQ(QDir(fd->directory().absolutePath()), QDir(folder));
        QFile(chosen).open(QIODevice::WriteOnly);
        fd->selectFile(chosen);
        return static_cast<int>(mrOk);
    };
    dlg().SPB_DriftFileClick(dlg().SPB_DriftFile);
    // The file keeps the full path, while both labels show the bare name without folder or
    // extension.
    EXPECT_EQ(view->file.DriftCorrCond, chosen);
    EXPECT_EQ(dlg().Label_DriftData->Caption(), QStringLiteral("Deep"));
    EXPECT_EQ(view->driftLabel, QStringLiteral("Deep"));
}
