/*
 * Merges image columns, classes and image numbers into one wafer of a two-wafer result file and
 * checks the outcome. One test chains the three file calls, each reading what the one before it
 * wrote; the columns must come first, since image numbers go into them. Another runs calls that
 * must be refused, and the last feeds mangled bytes straight to the in-memory merge. Results are
 * checked as raw text and by reading them back.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/defectconvert/DefectConvert.h"
#include "platform/defectconvert/tests/KrfFixture.h"
#include "platform/krfret/KrfRet.h"
#include "platform/testing/TestEnv.h"

namespace krfrettest
{
QString Path(const QString& name) { return QDir(testenv::root()).filePath(name); }

// The classes of one wafer as the reader gives them back, by defect ID.
std::map<int, QByteArray> ClassesOf(const QString& file, int wafer)
{
    // A file that cannot be read gives an empty map, so a later at() throws and fails the test.
    defectconvert::DefectConvertLib lib;
    std::map<int, QByteArray> out;
    if (lib.PreConvert(file) != 1 || lib.Convert(wafer) != 1)
        return out;
    for (int i = 0; i < lib.GetDefectCnt(); ++i)
        out[lib.GetDefectID(i)] = lib.GetDefectClass(i);
    return out;
}
} // namespace krfrettest

TEST(KrfRetMerge, ImageFieldClassesAndImagesGoIntoTheWaferOfTheSlot)
{
    const QString in = testenv::writeFile(QStringLiteral("Krf.dat"), krffixture::TwoWafers());
    QString error;
    ASSERT_TRUE(krff_AddImageField(in, QStringLiteral("2"), krfrettest::Path(QStringLiteral("Add.dat")), &error)) << error.toStdString();
    const QByteArray added = testenv::readFile(krfrettest::Path(QStringLiteral("Add.dat")));
    // After DSIZE the row of defect 11 reads class 4, test 1, cluster 0, rough bin 0, image count
    // 0, and a lone 0 as its empty image list.
    EXPECT_TRUE(added.contains("DefectRecordSpec 15 DEFECTID XREL YREL XINDEX YINDEX XSIZE YSIZE DEFECTAREA DSIZE "
                               "CLASSNUMBER TEST CLUSTERNUMBER ROUGHBINNUMBER IMAGECOUNT IMAGELIST ;\nDefectList\n"
                               "  11 100.0 200.0 2 3 1.0 1.0 1.0 1.414 4 1 0 0 0 0\n"
                               "  12 300.0 400.0 -1 -2 5.0 6.0 30.0 7.81 5 1 0 0 0 0 ;"));
    // The first wafer stands as it was, byte for byte.
    const QByteArray original = krffixture::TwoWafers();
    const qsizetype second = original.indexOf("WaferID \"W02\"");
    EXPECT_EQ(added.left(second), original.left(second));

    // Defect 12 is listed twice, with 9 and then with 3. The entry nearer the front counts as the
    // newer one, so 9 must win. Entries not named here are zero.
    const int32_t ids[krfret::kCapacity] = { 12, 11, 12 };
    const int16_t codes[krfret::kCapacity] = { 9, 8, 3 };
    ASSERT_TRUE(krff_ClsRet(krfrettest::Path(QStringLiteral("Add.dat")), QStringLiteral("2"), ids, codes,
        krfrettest::Path(QStringLiteral("Cls.dat")), &error));
    // The reader counts wafers from 0, so the wafer of slot 2 has index 1.
    const auto classes = krfrettest::ClassesOf(krfrettest::Path(QStringLiteral("Cls.dat")), 1);
    EXPECT_EQ(classes.at(12), "9") << "the newest edit of a defect wins";
    EXPECT_EQ(classes.at(11), "8");
    // Defect 1 sits in the other wafer and must keep its class: the edit stays within its slot.
    EXPECT_EQ(krfrettest::ClassesOf(krfrettest::Path(QStringLiteral("Cls.dat")), 0).at(1), "1");

    auto block = std::make_unique<KrfImageBlock>();
    // Total is the sum of the counts, 2 + 1. Defect 12 comes first here while the file lists 11
    // first, so images have to be matched by ID and not by position.
    block->Total = 3;
    block->DefectIds[0] = 12;
    block->Counts[0] = 2;
    block->Numbers[0][0] = 1;
    block->Numbers[0][1] = 3;
    block->DefectIds[1] = 11;
    block->Counts[1] = 1;
    block->Numbers[1][0] = 2;
    ASSERT_TRUE(krff_ImgRet(krfrettest::Path(QStringLiteral("Cls.dat")), QStringLiteral("20261214_101500.tif"),
        QStringLiteral("2"), block.get(), krfrettest::Path(QStringLiteral("Img.dat")), &error))
        << error.toStdString();
    const QByteArray img = testenv::readFile(krfrettest::Path(QStringLiteral("Img.dat")));
    EXPECT_TRUE(img.contains("Slot 2;\nOrientationMarkLocation RIGHT;\nSampleCenterLocation 1.0e+05 1.0e+05;\n"
                             "InspectionTest 1;\nTiffFileName 20261214_101500.tif;\nDefectRecordSpec 15"));
    // The list holds two values for each image, its number and a 0. Defect 12 thus ends in "2 1 0
    // 3 0": count 2, then images 1 and 3.
    EXPECT_TRUE(img.contains("  11 100.0 200.0 2 3 1.0 1.0 1.0 1.414 8 1 0 0 1 2 0\n"
                             "  12 300.0 400.0 -1 -2 5.0 6.0 30.0 7.81 9 1 0 0 2 1 0 3 0 ;"));
    EXPECT_EQ(img.count("TiffFileName"), 1);
    // The merged file still reads, with its images skipped over.
    EXPECT_EQ(krfrettest::ClassesOf(krfrettest::Path(QStringLiteral("Img.dat")), 1).size(), 2u);
}

TEST(KrfRetMerge, AMergeThatCannotBeDoneWritesNothingAndSaysWhy)
{
    const QString in = testenv::writeFile(QStringLiteral("Krf.dat"), krffixture::TwoWafers());
    const QString out = krfrettest::Path(QStringLiteral("Out.dat"));
    const int32_t ids[krfret::kCapacity] = {};
    const int16_t codes[krfret::kCapacity] = {};
    KrfImageBlock block;
    const struct {
        const char* name;
        std::function<bool(QString*)> call;
    } cases[] = {
        { "no wafer of the slot", [&](QString* e) { return krff_AddImageField(in, QStringLiteral("5"), out, e); } },
        { "slot is no number", [&](QString* e) { return krff_ClsRet(in, QStringLiteral("2x"), ids, codes, out, e); } },
        { "missing input",
            [&](QString* e) { return krff_AddImageField(krfrettest::Path(QStringLiteral("none.dat")), QStringLiteral("1"), out, e); } },
        { "images without image columns",
            [&](QString* e) { return krff_ImgRet(in, QStringLiteral("a.tif"), QStringLiteral("1"), &block, out, e); } },
        { "picture name with a quote",
            [&](QString* e) { return krff_ImgRet(in, QStringLiteral("a\".tif"), QStringLiteral("1"), &block, out, e); } },
    };
    // The cases share one output path that no call may create, and each gets a fresh error string,
    // so a message from an earlier case cannot pass for its own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(c.call(&error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(QFile::exists(out));
    }
}

// The merge meets mangled result files: it merges or refuses, never fails
// otherwise. The inputs are fixed by the seed.
TEST(KrfRetFuzz, MangledResultFilesAreMergedOrRefused)
{
    std::mt19937 rng(871214);
    const QByteArray seed = krffixture::TwoWafers();
    krfret::Edit edit;
    edit.slot = 2;
    edit.addImageField = true;
    edit.classes = { { 11, 3 }, { 12, 4 } };
    krfret::Edit images;
    images.slot = 1;
    images.images = true;
    images.tiffName = "x.tif";
    images.imageNumbers = { { 1, { 1, 2 } }, { 3, { 3 } } };
    int merged = 0;
    const int kInputs = krffixture::FuzzInputs(3000);
    for (int i = 0; i < kInputs; ++i) {
        // Each input is mangled from the intact seed, not from the previous input, so damage does
        // not pile up over the loop.
        const QByteArray s = krffixture::Mutate(seed, rng);
        QByteArray out;
        QString error;
        if (krfret::Merge(s, edit, out, error)) {
            ++merged;
            // What the first merge wrote, the image merge takes or refuses in turn.
            QByteArray out2;
            (void)krfret::Merge(out, images, out2, error);
        } else {
            EXPECT_TRUE(out.isEmpty());
            EXPECT_FALSE(error.isEmpty());
        }
    }
    // Both outcomes must occur, or one branch of the loop would have gone unchecked.
    EXPECT_GT(merged, 0);
    EXPECT_LT(merged, kInputs);
    RecordProperty("merge_inputs", kInputs);
}
