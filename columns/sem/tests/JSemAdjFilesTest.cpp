// The J-type adjust window's file bar: loading binds the "Extra" condition,
// saving asks for a name where it must, and the "Last" files.
#include "columns/sem/SEMOpTableForm.h"
#include "columns/sem/tests/JSemFixture.h"
#include "columns/tests/FileDialogAnswer.h"
#include "foundation/controls/KyrLabel.h"
#include "platform/base/IniFile.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "shell/main/KyrMainForm.h"

// Tests how the adjust window loads and saves optics and factor files, with the file dialog
// answered in advance by chooseFile. A test puts known values in the record, calls a button's
// handler and then looks at the record, the labels, the files on disk and the init file. The
// answer to a dialog must be set before the handler that opens it is called. The helpers prepare
// an optics file, read back the init file and look for one run of link calls inside a longer one.
class JSemAdjFiles : public JSemWindowTest
{
protected:
    // An empty name stands for a cancelled dialog. If proposed is given, it receives the name the
    // dialog offered, and must live until the handler has run.
    void chooseFile(const QString& name, QString* proposed = nullptr)
    {
        columntests::AnswerFileDialog(semFolder(), name, proposed);
    }
    // The record's present values as an optics file of the SEM folder.
    QString opticsFile(const QString& name, double acc, double ip)
    {
        QDir().mkpath(semFolder());
        const QString path = QDir(semFolder()).filePath(name);
        // The record's file name is put back after the save, so writing a test file does not make
        // it the record's own. Acc and Ip are not put back: a caller that needs other values must
        // set them afterwards.
        const QString kept = data().FileName;
        data().Acc = acc;
        data().Ip = ip;
        data().SaveOpticsFile(path);
        data().FileName = kept;
        return path;
    }
    [[nodiscard]] QString initValue(const char* key) const
    {
        const IniFile ini(QDir(home).filePath(QStringLiteral("KYRInitData.INI")));
        // The default marks a missing key, so a test can tell "never written" from a written
        // value.
        return ini.ReadString(QStringLiteral("BEAM_CONDSETTING"), QString::fromLatin1(key), QStringLiteral("<none>"));
    }
    // Whether the link calls of `part` occur, in order and together, in `all`.
    static bool containsRun(const QStringList& all, const QStringList& part)
    {
        // A part longer than all gives no pass through the loop and so false; an empty part
        // matches at once. With five calls and a part of two, i runs from 0 to 3.
        for (qsizetype i = 0; i + part.size() <= all.size(); ++i)
            if (all.mid(i, part.size()) == part)
                return true;
        return false;
    }
};

TEST_F(JSemAdjFiles, LoadBindsTheFileToTheExtraConditionAndEndsWithTheObjectiveLensClear)
{
    showWindow();
    FormSEMOpTable = new TFormSEMOpTable();
    TSEMOpticsRecord& extra = FormSEMOpTable->SEMCond[15];
    // Start values that differ from what the load must leave, so that the changes to both codes
    // show.
    extra.AccCode = 3;
    extra.IPCode = 4;
    opticsFile(QStringLiteral("Probe.sem"), 5.0, 12.5);
    // opticsFile left 5.0 in the record; without this the 5.0 expected after the load would prove
    // nothing.
    data().Acc = 10.0;
    // The calls of a clear made on its own serve as the pattern, so the test need not spell them
    // out. containsRun then finds them anywhere in the load's calls.
    const QStringList clear = calls([] { KyrCom->ClearJSemOL(); });
    chooseFile(QStringLiteral("Probe.sem"));
    const QStringList sent = calls([&] { w().KyrBtn_LoadClick(w().KyrBtn_AccSet); });
    EXPECT_TRUE(containsRun(sent, clear));
    EXPECT_DOUBLE_EQ(data().GetAcc(), 5.0);
    // Ten positions to one unit: 5.0 stands at 50.
    EXPECT_EQ(w().UpDown_VAcc->Position(), 50);
    const QString path = QDir(semFolder()).filePath(QStringLiteral("Probe.sem"));
    EXPECT_EQ(w().KyrLabel_OpticsFileName->Caption(), path);
    EXPECT_EQ(w().Shape_OpticsFileName->toolTip(), path);
    EXPECT_EQ(w().Label_ProbeSavedValue->Caption(), "   12.50pA");
    EXPECT_EQ(initValue("SEM6_IP_CODE"), "-1");
    EXPECT_EQ(initValue("SEM6_FILENAME"), path);
    // "Extra" is now the file's condition: its voltage's row, no cell.
    EXPECT_EQ(extra.IPCode, -1);
    // The table counts in volts, so the file's 5.0 becomes 5000 both for the row and for AccV.
    EXPECT_EQ(extra.AccCode, TFormSEMOpTable::AccToIndex(5000));
    EXPECT_EQ(extra.AccV, 5000);
    EXPECT_DOUBLE_EQ(extra.IP, 12.5);
    // The hint holds the bare file name, while the label and the init file hold the full path.
    EXPECT_EQ(extra.Hint, "Probe.sem");
    EXPECT_TRUE(FormSEMOpTable->ExtraIsFileCondition());
}

TEST_F(JSemAdjFiles, ACancelledLoadChangesNothingButRefreshesThePages)
{
    showWindow();
    data().SetCL1(3.0);
    // A text that disagrees with the record's 3.0; it can only give way to 3.000 if the page is
    // refreshed although the dialog was cancelled.
    w().NumEdit_CL1->setText(QStringLiteral("9.999"));
    chooseFile(QString());
    w().KyrBtn_LoadClick(nullptr);
    EXPECT_EQ(w().KyrLabel_OpticsFileName->Caption(), "No File");
    EXPECT_EQ(initValue("SEM6_FILENAME"), "<none>");
    EXPECT_EQ(w().NumEdit_CL1->Text().trimmed(), "3.000") << "the page was refreshed";
}

TEST_F(JSemAdjFiles, SaveAsksForANameForNoFileOrTheLastFileAndProposesTodaysDate)
{
    showWindow();
    const QString today = FormatDateTime(QStringLiteral("yymmdd"), Now());
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::function<void()> save;
        const char* prefix;
    };
    const Case cases[] = {
        { "optics, none", [&] { data().FileName.clear(); }, [&] { w().KyrBtn_SaveClick(nullptr); }, "SEM" },
        { "optics, Last.sem", [&] { data().FileName = TJSEMData::LastOpticsPath(); },
            [&] { w().KyrBtn_SaveClick(nullptr); }, "SEM" },
        { "factors, none", [&] { data().FactorFileName.clear(); }, [&] { w().KyrBtn_SaveFactorClick(nullptr); },
            "SOF" },
        { "factors, Last.sof", [&] { data().FactorFileName = TJSEMData::LastFactorPath(); },
            [&] { w().KyrBtn_SaveFactorClick(nullptr); }, "SOF" },
    };
    for (const Case& c : cases) {
        // Sets the very name that this case's save looks at: empty, or the path of the "Last"
        // file. Both must lead to the dialog.
        c.arrange();
        QString proposed;
        // The dialog is cancelled but its proposal is kept, so the name can be checked without a
        // file being written.
        chooseFile(QString(), &proposed);
        c.save();
        // Folder and extension are dropped before comparing: on 5 March 2021 the optics proposal
        // would be SEM210305.
        EXPECT_EQ(QFileInfo(proposed).completeBaseName(), QString::fromLatin1(c.prefix) + today) << c.what;
        EXPECT_FALSE(QFile::exists(TJSEMData::LastOpticsPath())) << c.what;
    }
    // A named file is written without asking.
    data().FileName = QDir(semFolder()).filePath(QStringLiteral("Mine.sem"));
    // The saves above were all cancelled, so the folder may not exist yet, and this save has no
    // dialog before it.
    QDir().mkpath(semFolder());
    // A dialog that does open fails the test and is answered with cancel, so the run goes on and
    // does not wait for a user.
    testenv::dialogs().onModal = [](QWidget*) -> int {
        ADD_FAILURE() << "no dialog for a named file";
        return mrCancel;
    };
    w().KyrBtn_SaveClick(nullptr);
    EXPECT_TRUE(QFile::exists(data().FileName));
}

TEST_F(JSemAdjFiles, SaveAsNamesTheFileAndShowsItWithoutBindingTheExtraCondition)
{
    showWindow();
    QDir().mkpath(semFolder());
    chooseFile(QStringLiteral("Kept.sof"));
    w().KyrBtn_SaveAsFactorClick(nullptr);
    const QString sof = QDir(semFolder()).filePath(QStringLiteral("Kept.sof"));
    EXPECT_TRUE(QFile::exists(sof));
    EXPECT_EQ(data().FactorFileName, sof);
    EXPECT_EQ(w().KyrLabel_FactorFileName->Caption(), sof);
    chooseFile(QStringLiteral("Kept.sem"));
    w().KyrBtn_SaveAsClick(nullptr);
    EXPECT_EQ(w().KyrLabel_OpticsFileName->Caption(), QDir(semFolder()).filePath(QStringLiteral("Kept.sem")));
    // The key stays absent after saving under a new name; it is loading that writes it.
    EXPECT_EQ(initValue("SEM6_FILENAME"), "<none>");
}

TEST_F(JSemAdjFiles, TheLastFilesAreWrittenOnlyWhileTheSemRunsItsOwnCondition)
{
    showWindow();
    // A name of its own, to show below that writing the "Last" files does not leave their path in
    // the record.
    data().FileName = QStringLiteral("Own.sem");
    Form_KyrMain->LastNeutralizeCondition = 3;
    w().SaveLastFiles();
    EXPECT_FALSE(QFile::exists(TJSEMData::LastOpticsPath()));
    // With 3 nothing was written, with 16 both files are. Acc is set to 7.0 as the mark to look
    // for when loading.
    Form_KyrMain->LastNeutralizeCondition = 16;
    data().Acc = 7.0;
    w().SaveLastFiles();
    EXPECT_TRUE(QFile::exists(TJSEMData::LastOpticsPath()));
    EXPECT_TRUE(QFile::exists(TJSEMData::LastFactorPath()));
    EXPECT_EQ(data().FileName, "Own.sem") << "Last.sem is not the condition's file";

    // Moved away from the saved 7.0, so that finding 7.0 again proves it was read from the file.
    data().Acc = 3.0;
    const QStringList clear = calls([] { KyrCom->ClearJSemOL(); });
    const QStringList sent = calls([&] { w().LoadLastFiles(); });
    EXPECT_DOUBLE_EQ(data().GetAcc(), 7.0);
    EXPECT_TRUE(containsRun(sent, clear)) << "loading Last.sem clears the objective lens too";
    EXPECT_EQ(w().KyrLabel_OpticsFileName->Caption(), "No File") << "the labels stay";
}
