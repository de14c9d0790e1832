/*
 * Tests two forms that keep their state on disk: a table of field widths per magnification code,
 * and a window rectangle with an on/off switch in an ini file. In the first, the track bar
 * position becomes a ratio, the ratio scales the reference width of the current row, and the grid
 * shows the result. In the second, a text box is applied to the rectangle, which then feeds the
 * window command and the file. Both forms are reached through global pointers, so a test that
 * reloads one deletes it, clears the pointer and creates it again.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTableView>

#include "linkage/cad/ExtSession.h"
#include "linkage/cad/MagAdjustManager.h"
#include "linkage/cad/RegistKnightsWindowPosition.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/SettingsReader.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"

namespace magadjusttest
{

class MagAdjustTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folder has to exist before the form is created, since creating the form opens the
        // table file in it.
        QDir().mkpath(KyrDataBaseFolder());
        testenv::dialogs().clear();
        CreateForm(MagAdjustManager);
    }
    void TearDown() override
    {
        delete MagAdjustManager;
        // fov() dereferences this pointer, so it must not keep the address of the deleted form.
        MagAdjustManager = nullptr;
    }
    static TMagAdjustManager& fov() { return *MagAdjustManager; }
    static QString tablePath() { return QDir(KyrDataBaseFolder()).filePath(QStringLiteral("MagAdjustData.db")); }
};

TEST_F(MagAdjustTable, RatioAndTrackBarPositionCorrespond)
{
    // The ratio is 95 + position / 10 percent: position 30 gives 98.0, and 50 is the neutral
    // 100.0. One bar step is 0.1 percent, so each position has its own ratio and the way back is
    // exact.
    const std::vector<std::pair<int, double>> cases { { 0, 95.0 }, { 30, 98.0 }, { 50, 100.0 }, { 95, 104.5 }, { 100, 105.0 } };
    for (const auto& [position, ratio] : cases) {
        EXPECT_DOUBLE_EQ(fov().RatioOfPosition(position), ratio) << position;
        EXPECT_EQ(fov().PositionOfRatio(ratio), position) << ratio;
    }
}

TEST_F(MagAdjustTable, MovingTheBarEditsTheCurrentRowOnly)
{
    fov().AddMagCode(3, 100.0);
    fov().AddMagCode(4, 50.0);
    ASSERT_TRUE(fov().SelectMagCode(3));
    // Position 30 is 98 percent, which turns the reference width 100.0 of code 3 into 98.0.
    fov().TrackBarMagRatio->setPosition(30);
    EXPECT_DOUBLE_EQ(fov().GetAdjustedFov(3), 98.0);
    // Reading a width also makes its row the current one. The bar therefore stands at 50
    // afterwards, the ratio of code 4, and a bar movement at this point would edit code 4 instead
    // of code 3.
    EXPECT_DOUBLE_EQ(fov().GetAdjustedFov(4), 50.0);
    // Selecting a row moves the bar to its ratio without editing it.
    EXPECT_EQ(fov().TrackBarMagRatio->Position(), 50);
    // If the bar's old position 50 were applied to the row being selected, the width of code 3
    // would go back to 100.0.
    ASSERT_TRUE(fov().SelectMagCode(3));
    EXPECT_EQ(fov().TrackBarMagRatio->Position(), 30);
    EXPECT_DOUBLE_EQ(fov().GetAdjustedFov(3), 98.0);
}

TEST_F(MagAdjustTable, MissingCodesAndEmptyTablesGiveTheDefaultWidth)
{
    EXPECT_DOUBLE_EQ(fov().GetAdjustedFov(0), TMagAdjustManager::kNoFov);
    EXPECT_FALSE(fov().SelectMagCode(0));
    fov().AddMagCode(2, 20.0);
    // The second add must not overwrite the first: the width stays 20.0.
    fov().AddMagCode(2, 99.0);
    EXPECT_EQ(fov().GetRecordCount(), 1) << "a code is added once";
    EXPECT_DOUBLE_EQ(fov().GetAdjustedFov(2), 20.0);
    EXPECT_DOUBLE_EQ(fov().GetAdjustedFov(7), TMagAdjustManager::kNoFov);
    // A closed table behaves like an empty one: no rows and the default width, without an error.
    fov().TableMagAdjustData->Close();
    EXPECT_EQ(fov().GetRecordCount(), 0);
    EXPECT_DOUBLE_EQ(fov().GetAdjustedFov(2), TMagAdjustManager::kNoFov);
}

TEST_F(MagAdjustTable, TheGridShowsWidthsInThousandthsAndTheRatioInTenths)
{
    fov().AddMagCode(3, 100.0);
    ASSERT_TRUE(fov().SelectMagCode(3));
    fov().TrackBarMagRatio->setPosition(30);
    const QAbstractItemModel* model = fov().DBGridMagAdjust->model();
    ASSERT_NE(model, nullptr);
    // Finds the column by its header, so the order of the grid's columns does not matter, and
    // reads row 0, the only row here.
    const auto cell = [model](const char* field) {
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->headerData(c, Qt::Horizontal).toString() == QString::fromLatin1(field))
                return model->index(0, c).data().toString();
        // This text matches no expected value and names the absent field in the failure message.
        return QStringLiteral("(no column %1)").arg(QString::fromLatin1(field));
    };
    EXPECT_EQ(cell("MagCode"), QStringLiteral("3"));
    EXPECT_EQ(cell("ReferenceFOV"), QStringLiteral("100.000"));
    EXPECT_EQ(cell("AdjustedFOV"), QStringLiteral("98.000"));
    EXPECT_EQ(cell("MagRatio"), QStringLiteral("98.0"));
}

TEST_F(MagAdjustTable, ResetAndClearAskFirst)
{
    fov().AddMagCode(1, 10.0);
    fov().AddMagCode(2, 20.0);
    for (int code : { 1, 2 }) {
        ASSERT_TRUE(fov().SelectMagCode(code));
        // Position 80 is 103 percent, so the widths become 10.3 and 20.6 and a reset has something
        // to undo.
        fov().TrackBarMagRatio->setPosition(80);
    }
    testenv::dialogs().answer(mrCancel);
    fov().ResetAllFovTableClick(nullptr);
    EXPECT_DOUBLE_EQ(fov().GetAdjustedFov(1), 10.3);
    testenv::dialogs().answer(mrOk);
    fov().ResetAllFovTableClick(nullptr);
    EXPECT_DOUBLE_EQ(fov().GetAdjustedFov(1), 10.0);
    EXPECT_DOUBLE_EQ(fov().GetAdjustedFov(2), 20.0);
    // The cancelled question counts too, so each of the two clicks asked exactly once. The check
    // also guards the indexing below.
    ASSERT_EQ(testenv::dialogs().requests.size(), 2u);
    EXPECT_EQ(testenv::dialogs().requests[0].text, QStringLiteral("Reset All FOV Table ?"));
    EXPECT_EQ(testenv::dialogs().requests[0].x, 400);
    testenv::dialogs().answer(mrOk);
    fov().ClearAllDataClick(nullptr);
    EXPECT_EQ(fov().GetRecordCount(), 0);
    // Clearing leaves the table open and empty, ready for new codes, and puts the bar back to the
    // neutral position.
    EXPECT_TRUE(fov().TableMagAdjustData->Active());
    EXPECT_EQ(fov().TrackBarMagRatio->Position(), 50);
}

TEST_F(MagAdjustTable, ADamagedTableIsMovedAsideBeforeAFreshOneIsMade)
{
    // SetUp has already made a sound table, so the form has to let go of the file before it can be
    // replaced by a damaged one.
    delete MagAdjustManager;
    MagAdjustManager = nullptr;
    QFile::remove(tablePath());
    {
        // The inner block closes the file, so its text is on disk before the form opens it.
        QFile f(tablePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is no database at all, only text that fills the first page of the file");
    }
    testenv::dialogs().clear();
    CreateForm(MagAdjustManager);
    // The suffix is added to the full name, giving MagAdjustData.db.bad, which frees the original
    // name for the new table.
    EXPECT_TRUE(QFile::exists(tablePath() + QStringLiteral(".bad")));
    EXPECT_FALSE(testenv::dialogs().requests.empty()) << "the damage is reported";
    EXPECT_TRUE(fov().TableMagAdjustData->Active());
    fov().AddMagCode(5, 40.0);
    EXPECT_DOUBLE_EQ(fov().GetAdjustedFov(5), 40.0);
}

class KnightsWindowPosition : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir().mkpath(TFormExtSession::HomePath());
        CreateForm(FormRegistKnightsWindowPosition);
    }
    void TearDown() override
    {
        delete FormRegistKnightsWindowPosition;
        FormRegistKnightsWindowPosition = nullptr;
    }
    static TFormRegistKnightsWindowPosition& win() { return *FormRegistKnightsWindowPosition; }
};

TEST_F(KnightsWindowPosition, AFreshFileIsWrittenWithTheDefaults)
{
    // Nothing was saved by the test, so creating the form must have written these entries itself.
    const IniFile ini(TFormRegistKnightsWindowPosition::IniPath());
    EXPECT_EQ(ini.ReadString(QStringLiteral("Window Control"), QStringLiteral("Ctrl"), QStringLiteral("?")), QStringLiteral("0"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Window Position"), QStringLiteral("Width"), -1), 810);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Window Position"), QStringLiteral("Height"), -1), 730);
    EXPECT_FALSE(win().IsAlignEnabled());
    // The right and bottom edges are inclusive: 0 + 810 - 1 = 809 and 0 + 730 - 1 = 729. The
    // window command carries these corners, not the size.
    EXPECT_EQ(win().EditRight->Text(), QStringLiteral("809"));
    EXPECT_EQ(win().EditBottom->Text(), QStringLiteral("729"));
    EXPECT_EQ(win().WindowCommand(), QStringLiteral("CHWINDOW 0, 0, 809, 729"));
}

TEST_F(KnightsWindowPosition, EachEditUpdatesItsDependentValue)
{
    struct Case {
        // A pointer to member lets the table name a text box without holding the address of one in
        // a particular form.
        TEdit* TFormRegistKnightsWindowPosition::*edit;
        const char* text;
        int left, top, width, height, right, bottom;
    };
    using W = TFormRegistKnightsWindowPosition;
    // The rows build on each other, so their order matters. Left and Top move the rectangle and
    // keep its size: 100 + 810 - 1 = 909. Right and Bottom change the size: 1000 - 100 + 1 = 901.
    // Width and Height move the far edge: 100 + 11 - 1 = 110. Text that is no number changes
    // nothing.
    const std::vector<Case> cases {
        { &W::EditLeft, "100", 100, 0, 810, 730, 909, 729 },
        { &W::EditRight, "1000", 100, 0, 901, 730, 1000, 729 },
        { &W::EditTop, "20", 100, 20, 901, 730, 1000, 749 },
        { &W::EditHeight, "abc", 100, 20, 901, 730, 1000, 749 },
        { &W::EditBottom, "119", 100, 20, 901, 100, 1000, 119 },
        { &W::EditWidth, "11", 100, 20, 11, 100, 110, 119 },
    };
    for (const Case& c : cases) {
        TEdit* e = win().*c.edit;
        e->setText(QString::fromLatin1(c.text));
        win().ApplyEdit(e);
        EXPECT_EQ((std::array { win().Left, win().Top, win().Width, win().Height, win().Right, win().Bottom }),
                  (std::array { c.left, c.top, c.width, c.height, c.right, c.bottom }))
            << c.text;
    }
    // The height box still held "abc" until the Bottom edit worked out 119 - 20 + 1 = 100 and
    // wrote it back.
    EXPECT_EQ(win().EditHeight->Text(), QStringLiteral("100"));
}

TEST_F(KnightsWindowPosition, SaveWritesTheRectangleAndTheSwitch)
{
    win().EditLeft->setText(QStringLiteral("5"));
    win().ApplyEdit(win().EditLeft);
    win().CheckBoxAlignWindowPosi->setChecked(true);
    win().BtnSaveClick(nullptr);
    // A new form can know the values only from the file, which proves that they were saved. Left 5
    // with the default width 810 gives Right 814.
    delete FormRegistKnightsWindowPosition;
    FormRegistKnightsWindowPosition = nullptr;
    CreateForm(FormRegistKnightsWindowPosition);
    EXPECT_TRUE(win().IsAlignEnabled());
    EXPECT_EQ(win().Left, 5);
    EXPECT_EQ(win().Right, 814);
}

// A switch that is a word was taken as on, and a width past 32 bits became
// the default without a word: both are refused by name now, the defaults used.
TEST_F(KnightsWindowPosition, ASwitchThatIsAWordAndAWidthPast32BitsAreRefusedByName)
{
    // The file is read while the form is created, so the bad values must be written between
    // deleting the old form and creating the new one.
    delete FormRegistKnightsWindowPosition;
    FormRegistKnightsWindowPosition = nullptr;
    IniFile ini(TFormRegistKnightsWindowPosition::IniPath());
    ASSERT_TRUE(ini.WriteString(QStringLiteral("Window Control"), QStringLiteral("Ctrl"), QStringLiteral("on")));
    ASSERT_TRUE(ini.WriteString(QStringLiteral("Window Position"), QStringLiteral("Width"), QStringLiteral("99999999999")));
    QStringList said;
    SetSettingRefusalSink([&said](const QString& line) { said << line; });
    CreateForm(FormRegistKnightsWindowPosition);
    // The sink holds a reference to the local list, so it has to be removed before the test ends.
    SetSettingRefusalSink({});
    EXPECT_FALSE(win().IsAlignEnabled());
    EXPECT_EQ(win().Width, 810);
    // Stops the test before the two messages are indexed; the switch is reported before the width.
    ASSERT_EQ(said.size(), 2) << said.join('\n').toStdString();
    EXPECT_TRUE(said[0].contains(QLatin1String("section [Window Control], key Ctrl: \"on\" is outside its range")))
        << said[0].toStdString();
    EXPECT_TRUE(said[1].contains(QLatin1String("key Width: \"99999999999\" is outside its range (a whole number pixels)")))
        << said[1].toStdString();
}

} // namespace magadjusttest
