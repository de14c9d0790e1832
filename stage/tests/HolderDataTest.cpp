/*
 * Checks how THolderData and the holder type window work with HolderData.ini: a missing file is
 * filled with limits that depend on the machine type, unusable values read as defaults, and
 * setters write at once. The tests prepare the file before they create the object or window, then
 * compare what its getters return with what the file holds.
 */
#include <array>

#include <gtest/gtest.h>

#include <QFile>
#include <QRadioButton>

#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/vcl/Buttons.h"
#include "stage/HolderData.h"
#include "stage/tests/StageFixture.h"

namespace
{

class HolderDataTest : public StageTest
{
protected:
    // Built anew at each call, so a check after a setter does not reuse an object made before it.
    IniFile file() const { return IniFile(JoinPath(home(), QStringLiteral("HolderData.ini"))); }
};

struct MachineDefaults {
    uint8_t type;
    // Five lower limits, then five upper ones, each in the order X, Y, Z, T, R, matching the keys
    // in the test; index 5 is therefore UpperX.
    std::array<double, 10> limits;
};

class HolderDefaults : public HolderDataTest, public ::testing::WithParamInterface<MachineDefaults>
{
};

TEST_P(HolderDefaults, AMissingFileIsMadeWithTheLimitsOfTheMachineType)
{
    // Must come before the THolderData, whose construction already writes the defaults for this
    // type.
    setMachineType(GetParam().type);
    THolderData data;
    EXPECT_EQ(file().ReadString("Holder Data", "HolderType", "?"), "0");
    const IniFile ini = file();
    const char* keys[]
        = { "LowerX", "LowerY", "LowerZ", "LowerT", "LowerR", "UpperX", "UpperY", "UpperZ", "UpperT", "UpperR" };
    // The fallback of -99 is in none of the rows, so a key that was not written fails the
    // comparison.
    for (int i = 0; i < 10; ++i)
        EXPECT_DOUBLE_EQ(ini.ReadFloat("Holder Data", keys[i], -99), GetParam().limits[i]) << keys[i];
    EXPECT_EQ(data.GetHolderType(), 0);
    EXPECT_DOUBLE_EQ(data.GetUpperX(), GetParam().limits[5]);
    EXPECT_DOUBLE_EQ(data.GetLowerR(), -1);
}

INSTANTIATE_TEST_SUITE_P(Types, HolderDefaults,
    ::testing::Values(MachineDefaults { 0, { 50, 90, 0, 0, -1, 150, 110, 15, 60, 1 } },
        MachineDefaults { 3, { 100, 140, 0, 0, -1, 200, 160, 5, 60, 1 } },
        MachineDefaults { 2, { 5, 15, 0, 0, -1, 45, 35, 10, 60, 1 } },
        MachineDefaults { 6, { 5, 15, 0, 0, -1, 45, 35, 10, 60, 1 } }));

TEST_F(HolderDataTest, KeysThatAreThereAreKeptAndEmptyOnesReadAsTheirDefaults)
{
    IniFile ini = file();
    ASSERT_TRUE(ini.WriteString("Holder Data", "UpperX", "77.5"));
    // The value is text that is no number, not an empty one. It reads as 305, the default for the
    // machine type the fixture leaves set.
    ASSERT_TRUE(ini.WriteString("Holder Data", "UpperY", "x"));
    THolderData data;
    EXPECT_DOUBLE_EQ(data.GetUpperX(), 77.5);
    EXPECT_DOUBLE_EQ(data.GetUpperY(), 305.0);
}

// A holder type the setter could never have stored (it keeps 0 to 127) is
// refused and read as the wafer holder, not wrapped into a byte.
TEST_F(HolderDataTest, AHolderTypePastWhatIsStoredIsRefusedAndReadAsTheWaferHolder)
{
    // 128 is the first value past the range. Wrapped into a byte, 300 would become 44 and pass for
    // a stored type; HR is no number at all.
    for (const char* stored : { "300", "128", "-1", "HR" }) {
        SCOPED_TRACE(stored);
        IniFile ini = file();
        ASSERT_TRUE(ini.WriteString("Holder Data", "HolderType", stored));
        THolderData data;
        EXPECT_EQ(data.GetHolderType(), 0);
        EXPECT_EQ(file().ReadString("Holder Data", "HolderType", ""), stored) << "the file keeps what it holds";
    }
}

TEST_F(HolderDataTest, ASetterWritesTheFileAtOnce)
{
    THolderData data;
    data.SetUpperZ(7.25);
    // 129 is past 127 and comes back from the file as 1, which is 129 less 128.
    data.SetHolderType(129);
    EXPECT_DOUBLE_EQ(file().ReadFloat("Holder Data", "UpperZ", 0), 7.25);
    EXPECT_EQ(file().ReadInteger("Holder Data", "HolderType", -1), 1);
    // A second object has only the file to read from, so this shows that the limit outlives the
    // first one.
    THolderData again;
    EXPECT_DOUBLE_EQ(again.GetUpperZ(), 7.25);
}

TEST_F(HolderDataTest, ShowingTheWindowAndPressingOKStoresTheWaferHolder)
{
    IniFile ini = file();
    ASSERT_TRUE(ini.WriteInteger("Holder Data", "HolderType", 1));
    TFormSelectHolderType* form = CreateForm(FormSelectHolderType);
    EXPECT_EQ(form->GetHolderType(), 1);
    // Acts as the user while ShowModal runs: it presses OK without choosing a type, and the stored
    // 1 still becomes 0.
    testenv::dialogs().onModal = [](QWidget* window) {
        auto* f = static_cast<TFormSelectHolderType*>(window);
        f->show();
        f->BtnOK->Click();
        return f->ModalResult();
    };
    EXPECT_EQ(form->ShowModal(), mrOk);
    EXPECT_EQ(form->GetHolderType(), 0);
    EXPECT_EQ(file().ReadInteger("Holder Data", "HolderType", -1), 0);
    FreeForms();
    // The global would otherwise keep pointing at the freed form when the next test starts.
    FormSelectHolderType = nullptr;
}

TEST_F(HolderDataTest, ChoosingTheHRHolderIsStoredBeforeOK)
{
    TFormSelectHolderType* form = CreateForm(FormSelectHolderType);
    form->show();
    form->RadBtnHRType->click();
    // Read before any OK, so the click on the radio button alone must have written the 1.
    EXPECT_EQ(file().ReadInteger("Holder Data", "HolderType", -1), 1);
    FreeForms();
    FormSelectHolderType = nullptr;
}

} // namespace
