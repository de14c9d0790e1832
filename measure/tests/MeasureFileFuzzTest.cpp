// Damaged and hostile line, procedure, line-set and recipe files: every one is either
// read or refused with a message that names the file; none brings the
// program down.

#include <functional>
#include <iterator>
#include <random>

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QList>

#include <map>

#include <QDir>

#include "autoproc/dialogs/MeasureRecipeFile.h"
#include "foundation/config/KyrSysInfo.h"
#include "measure/MeasureArea.h"
#include "measure/MeasureLineControl.h"
#include "measure/MeasureMainForm.h"
#include "measure/MeasureRecipeDlg.h"
#include "measure/tests/MeasureDialogsCleanup.h"
#include "platform/base/Dialogs.h"
#include "measure/engine/MeasureParams.h"
#include "platform/base/Exceptions.h"
#include "platform/testing/TestEnv.h"

namespace
{

// Among these are numbers one step outside the 32-bit range (2147483648 and -2147483649), numbers
// too large for a double (1e309), a decimal comma, digits followed by letters, bytes that are not
// UTF-8, and texts that look like the file's own syntax, such as an equals sign or a section
// header.
const char* const kHostileValues[] = { "", "-", "$", "$FFFFFFFF", "2147483648", "-2147483649", "99999999999999999999",
    "1e309", "-1e309", "nan", "inf", "1.2.3", "1,5", "0x10", "abc", "12abc", "1E-3", "  7  ", "\"5\"", "10001", "-5",
    "11", "2.000", "\xff\xfe\xfd", "\t", "=", "[LINE_0]", "1;comment" };

// Mutates a valid file: values replaced by hostile texts, bytes flipped,
// lines dropped, doubled or cut.
QByteArray Mutate(const QByteArray& valid, std::mt19937& rng)
{
    QList<QByteArray> lines = valid.split('\n');
    // Gives an index from 0 to n - 1. n must be at least 1, because the distribution is undefined
    // for an empty range; the callers below guard for that.
    const auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const int edits = 1 + pick(4);
    for (int e = 0; e < edits && !lines.isEmpty(); ++e) {
        const int at = pick(static_cast<int>(lines.size()));
        QByteArray& line = lines[at];
        // Two of the six outcomes replace a value, so that edit is twice as likely as each of the
        // others. It keeps the file's structure and reaches the parsing of single fields.
        switch (pick(6)) {
        case 0:
        case 1: {
            // The key and its equals sign stay and the rest goes, so "0=10" may become "0=abc".
            // The carriage return is put back because the split took only the line feed away.
            // Lines without an equals sign, such as section headers, are left as they are.
            const qsizetype eq = line.indexOf('=');
            if (eq >= 0)
                line = line.left(eq + 1) + kHostileValues[pick(std::size(kHostileValues))] + "\r";
            break;
        }
        case 2:
            if (!line.isEmpty())
                line[pick(static_cast<int>(line.size()))] = static_cast<char>(pick(256));
            break;
        case 3:
            lines.removeAt(at);
            break;
        case 4:
            lines.insert(at, line);
            break;
        default:
            // The added 1 lets the full length be picked as well, and it keeps the range valid for
            // an empty line, where only length 0 is possible.
            line.truncate(pick(static_cast<int>(line.size()) + 1));
            break;
        }
    }
    return lines.join('\n');
}

// Loads every mutation; a refusal must be an Exception naming the file.
void FuzzReader(const QString& relativePath, const QByteArray& valid, unsigned seed, int rounds,
    const std::function<void(const QString&)>& load)
{
    // The fixed seed makes a failing round repeatable. The generator's sequence is set by the C++
    // standard but the distribution's is not, so another standard library may produce other
    // mutations from the same seed.
    std::mt19937 rng(seed);
    int refused = 0;
    for (int round = 0; round < rounds; ++round) {
        const QByteArray content = Mutate(valid, rng);
        const QString path = testenv::writeFile(relativePath, content);
        try {
            load(path);
        } catch (const Exception& e) {
            ++refused;
            EXPECT_TRUE(e.Message().contains(QFileInfo(path).fileName())) << e.Message().toStdString();
        } catch (const std::exception& e) {
            // A standard exception such as std::out_of_range or std::bad_alloc means that bad
            // content got past the reader's own checks. The content is printed because the next
            // round overwrites the file.
            ADD_FAILURE() << "not an orderly refusal: " << e.what() << "\n" << content.toStdString();
        }
    }
    // The hostile values do get refused now and then, so the refusals were exercised.
    EXPECT_GT(refused, 0);
}

} // namespace

TEST(MeasureFileFuzz, LineFilesAreReadOrRefusedWithTheirName)
{
    TMLineCtrl lines(nullptr);
    for (int i = 0; i < 3; ++i) {
        TMLineData* l = lines.Add();
        l->SetStartPoint({ i * 10, -i * 7 });
        l->SetEndPoint({ 40 + i, 20 - i });
    }
    const QString path = testenv::root() + "/Data/R/MesureLine.mli";
    ASSERT_TRUE(lines.SaveToFile(path));
    // The starting content comes from the program's own writer, so the mutations follow the format
    // if that changes.
    const QByteArray valid = testenv::readFile(path);
    FuzzReader("Data/R/MesureLine.mli", valid, 551, 300, [](const QString& file) {
        TMLineCtrl loaded(nullptr);
        loaded.LoadFromFileWithDefault(file, 3);
        EXPECT_LE(loaded.Count(), TMLineCtrl::kMaxCount);
    });
}

TEST(MeasureFileFuzz, ProcedureFilesAreReadOrRefusedWithTheirName)
{
    TMProcedureCtrl procs(nullptr);
    for (int i = 0; i < 3; ++i) {
        TMProcedureData* p = procs.AddProcedure(static_cast<uint8_t>(i), { 0, 1, 2, 3, 4, 5, 6, 7 });
        p->ProcedureName = QStringLiteral("Width %1").arg(i);
        p->OffsetNum = 2;
        p->OffsetLine = { 1, 2 };
        p->OffsetSt = { 0.5, -0.25 };
        p->OffsetEd = { 0.5, -0.25 };
    }
    const QString path = testenv::root() + "/Data/R/MesureProcedure.mpi";
    ASSERT_TRUE(procs.SaveToFile(path));
    const QByteArray valid = testenv::readFile(path);
    FuzzReader("Data/R/MesureProcedure.mpi", valid, 552, 300, [](const QString& file) {
        TMProcedureCtrl loaded(nullptr);
        loaded.LoadFromFile(file);
        for (int i = 0; i < loaded.Count(); ++i) {
            // The count comes from the file, where a mutation may put 10001 or -5. It has to be
            // within bounds after loading, since loops over a procedure's offsets rely on it.
            EXPECT_GE(loaded.GetItem(i)->OffsetNum, 0);
            EXPECT_LE(loaded.GetItem(i)->OffsetNum, TMProcedureData::kMaxOffsets);
        }
    });
}

TEST(MeasureFileFuzz, LineSetFilesAreReadOrRefusedWithTheirName)
{
    const QString path = testenv::root() + "/Data/LineInfo.ini";
    TMLineInfo info(path);
    info.LineList->AddUnique(std::make_unique<TStdSegment>(TDoublePoint { 1, 2 }, TDoublePoint { 30, 40 }));
    info.LineList->AddUnique(std::make_unique<TStdSegment>(TDoublePoint { 5, 6 }, TDoublePoint { 70, 80 }));
    ASSERT_TRUE(info.Save());
    const QByteArray valid = testenv::readFile(path);
    // Only the manner of refusal is checked here; a damaged file that loads may hold other lines
    // than the valid one.
    FuzzReader("Data/LineInfo.ini", valid, 553, 200, [](const QString& file) {
        TMLineInfo loaded(file);
        loaded.Load();
    });
}

TEST(MeasureFileFuzz, RecipeFoldersAreLoadedOrRefusedWithOneMessageNamingTheFile)
{
    // The system information is set up before the form and freed after it. The end of the test
    // undoes this in reverse: dialogs, form, system information.
    KyrSysInfo = new TKyrSysInfo();
    KyrSysInfo->HomePath = testenv::root();
    MeasureForm = new TMeasureForm();
    TKYRPropertyDlg_MeasureFile selection;
    const QString folder = testenv::root() + "/Measure_Recipe/Fuzzed";
    {
        // The valid recipe is built in an area of its own, not in the form's, and that area is
        // gone before the first load. Repositioning is switched on for the last line only, and one
        // procedure has offsets, so these fields are in the files to be damaged.
        TMeasureArea area;
        for (int i = 0; i < 4; ++i) {
            TMLineData* l = area.LineCtrl->Add();
            l->SetStartPoint({ 10 * i, -50 });
            l->SetEndPoint({ 10 * i, 50 });
            l->RePosUse = i == 3;
        }
        area.ProcedureCtrl->AddProcedure(mkPointToPoint, { 0, 1, 2, 3, 0, 0, 0, 0 });
        area.ProcedureCtrl->AddProcedure(mkAngle, { 1, 0, 2, 0, 0, 0, 0, 0 })->OffsetNum = 2;
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(area.LineCtrl->SaveToFile(folder + "/MesureLine.mli"));
        ASSERT_TRUE(area.ProcedureCtrl->SaveToFile(folder + "/MesureProcedure.mpi"));
        MeasureForm->MeasureRecipe.Pitch = 0.025;
        MeasureForm->MeasureIDs.ProductID = QStringLiteral("P");
        TKYRPropertyDlg_MeasureRecipe header;
        ASSERT_TRUE(header.WriteRecipeFile(folder + "/MesureRecipe.mri"));
    }
    const char* const files[] = { "MesureRecipe.mri", "MesureLine.mli", "MesureProcedure.mpi" };
    std::map<QString, QByteArray> valid;
    for (const char* f : files)
        valid[QString::fromLatin1(f)] = testenv::readFile(folder + "/" + f);
    std::mt19937 rng(9091);
    int refused = 0;
    for (int round = 0; round < 450; ++round) {
        // The damage goes round the three files in turn, so 450 rounds give each of them 150
        // mutations.
        const QString name = QString::fromLatin1(files[round % 3]);
        // All three files are written anew in each round, which repairs the one damaged before.
        // With a single damaged file, a refusal has just one right name to give.
        for (const auto& [file, bytes] : valid)
            testenv::writeFile("Measure_Recipe/Fuzzed/" + file, file == name ? Mutate(bytes, rng) : bytes);
        // Messages pile up in the test's dialog list, so it is emptied to leave those of this
        // round alone.
        testenv::dialogs().clear();
        const bool loaded = selection.LoadMeasureRecipe(folder);
        const QStringList messages = testenv::dialogs().texts();
        if (loaded) {
            EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
        } else {
            ++refused;
            // The count is asserted before first() is called, because an empty list has no first
            // element.
            ASSERT_EQ(messages.size(), 1);
            EXPECT_TRUE(messages.first().contains(name)) << messages.first().toStdString();
        }
    }
    EXPECT_GT(refused, 0);
    measuredialogscleanup::FreeMeasureDialogs();
    delete MeasureForm;
    MeasureForm = nullptr;
    delete KyrSysInfo;
    KyrSysInfo = nullptr;
}
