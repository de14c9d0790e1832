// The one reader of a declared settings key: a value of its type inside its
// range is used, a missing one takes the declared default, and anything else
// is refused in one wording naming file, section, key, value, range and the
// value used; the checked read of a whole number tells what the platform's
// reader silently turns into its default.
#include <gtest/gtest.h>

#include <QDir>

#include "platform/base/IniFile.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SettingsReader.h"
#include "platform/testing/TestEnv.h"

namespace
{

// Declares one key of each type for the tests. The two numbers are the lowest and highest value,
// and the default is kept as text, so Bias starts from "-1.5" and is held to -10 to 10 V. The key
// "*" of [Free] stands for any name in that section, which is how "Any Name" below counts as
// declared although it is not listed.
const settings::File kPumpFile {
    "Pump.ini",
    "PumpTest",
    false,
    {
        { "Pump", "Speed", settings::Type::Integer, "30", 0, 100, "%", true, "" },
        { "Pump", "Bias", settings::Type::Float, "-1.5", -10, 10, "V", true, "" },
        { "Pump", "On", settings::Type::Bool, "1", 0, 1, "", true, "" },
        { "Pump", "Name", settings::Type::Text, "main", 0, 0, "", false, "" },
        { "Free", "*", settings::Type::Bool, "0", 0, 1, "", false, "" },
    },
};

// One row of the table: which key is asked, what the file holds for it and what must come back. A
// refused row expects the declared default in `integer` and `number`, not the value of the file.
struct Case {
    const char* section;
    const char* key;
    const char* line; // the file's line of the key; empty: the key is missing
    bool refused;
    // For a Float key this is the rounded value: 2.25 gives 2 and -1.5 gives -2, where cutting off
    // the fraction would give -1.
    int integer; // the value used
    double number;
};

class SettingsReader : public ::testing::TestWithParam<Case>
{
};

} // namespace

// Writes a fresh file for each row and reads one key back. `present` is expected for a refused
// line too, so a caller can tell a bad value from a missing one even though both yield the
// default.
TEST_P(SettingsReader, UsesAValueInsideItsRangeAndRefusesAnyOther)
{
    const Case c = GetParam();
    QByteArray text = "[Pump]\r\n[Free]\r\n";
    // "[Pump]\r\n" is 8 bytes long, so offset 8 puts the line right under [Pump] and before
    // [Free]. A [Free] line goes to the end of the text. An empty `line` leaves both sections
    // without keys.
    if (*c.line)
        text.insert(QByteArray(c.section) == "Free" ? text.size() : 8, QByteArray(c.line) + "\r\n");
    IniFile ini(testenv::writeFile("Data/Pump.ini", text));
    const SettingValue v = ReadSetting(ini, kPumpFile, QLatin1String(c.section), QLatin1String(c.key));
    EXPECT_EQ(v.refused, c.refused) << c.line;
    EXPECT_EQ(v.integer, c.integer) << c.line;
    EXPECT_DOUBLE_EQ(v.number, c.number) << c.line;
    EXPECT_EQ(v.present, *c.line != 0) << c.line;
    // The refusal text is filled exactly when the value is refused, so either one may be tested.
    EXPECT_EQ(v.refusal.isEmpty(), !c.refused) << c.line;
}

// The Bool rows show that such a key takes whole numbers, not words: -1 is used as it stands
// although the declaration says 0 to 1, while "on" and "yes" are refused. "$10" is read as
// hexadecimal 16, and "2,25" shows a decimal comma in a Float.
INSTANTIATE_TEST_SUITE_P(Values, SettingsReader,
    ::testing::Values(Case { "Pump", "Speed", "Speed=55", false, 55, 55 },
        Case { "Pump", "Speed", "", false, 30, 30 }, // missing: the default
        Case { "Pump", "Speed", "Speed=100", false, 100, 100 }, // the ends belong to the range
        Case { "Pump", "Speed", "Speed=101", true, 30, 30 },
        Case { "Pump", "Speed", "Speed=-1", true, 30, 30 },
        Case { "Pump", "Speed", "Speed=fast", true, 30, 30 },
        Case { "Pump", "Speed", "Speed=99999999999", true, 30, 30 }, // past 32 bits: no wrap
        Case { "Pump", "Speed", "Speed=$10", false, 16, 16 },
        Case { "Pump", "Speed", "Speed=2.5", true, 30, 30 }, // a whole number is asked
        Case { "Pump", "Bias", "Bias=2,25", false, 2, 2.25 },
        Case { "Pump", "Bias", "Bias=-10.5", true, -2, -1.5 },
        Case { "Pump", "Bias", "Bias=nan", true, -2, -1.5 },
        Case { "Pump", "On", "On=0", false, 0, 0 }, Case { "Pump", "On", "On=-1", false, -1, -1 },
        Case { "Pump", "On", "On=on", true, 1, 1 },
        Case { "Free", "Any Name", "Any Name=1", false, 1, 1 }, // the section's free keys
        Case { "Free", "Any Name", "Any Name=yes", true, 0, 0 }));

TEST(SettingsReaderWording, NamesFileSectionKeyValueRangeAndTheValueUsed)
{
    // One bad value for each of three types, because the range is worded differently for Integer,
    // Float and Bool.
    const QString path = testenv::writeFile("Data/Pump.ini", "[Pump]\r\nSpeed=250\r\nBias=x\r\nOn=yes\r\n");
    IniFile ini(path);
    // The message shows the path with the separators of the system, so the expected text must be
    // built from the same form.
    const QString file = QDir::toNativeSeparators(path);
    EXPECT_EQ(ReadSetting(ini, kPumpFile, "Pump", "Speed").refusal,
        QStringLiteral("Settings file %1, section [Pump], key Speed: \"250\" is outside its range (a whole number "
                       "from 0 to 100 %); the value used is 30.")
            .arg(file));
    // Asked as "PUMP" and " bias", the key is still found in [Pump] as Bias. The message repeats
    // the section as the caller spelled it and the key without its leading blank.
    EXPECT_EQ(ReadSetting(ini, kPumpFile, "PUMP", " bias").refusal,
        QStringLiteral("Settings file %1, section [PUMP], key bias: \"x\" is outside its range (a number from -10 "
                       "to 10 V); the value used is -1.5.")
            .arg(file));
    EXPECT_EQ(ReadSetting(ini, kPumpFile, "Pump", "On").refusal,
        QStringLiteral("Settings file %1, section [Pump], key On: \"yes\" is outside its range (a whole number, 0 "
                       "for off); the value used is 1.")
            .arg(file));
}

// Reads the same bad value three times and expects a single line in the sink, so a value polled in
// a loop does not flood the log.
TEST(SettingsReaderWording, EachRefusalGoesToTheSinkOnce)
{
    QStringList said;
    // The sink holds a reference to the local `said` and outlives this scope unless it is
    // replaced.
    SetSettingRefusalSink([&said](const QString& line) { said << line; });
    IniFile ini(testenv::writeFile("Data/Once.ini", "[Pump]\r\nSpeed=1000\r\n"));
    for (int i = 0; i < 3; ++i)
        (void)ReadIntegerSetting(ini, kPumpFile, "Pump", "Speed");
    // Taken out before the ASSERT, which returns from the test when it fails and would leave the
    // sink pointing at a destroyed list.
    SetSettingRefusalSink({});
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].contains(QLatin1String("\"1000\" is outside its range"))) << said[0].toStdString();
}

TEST(SettingsReaderWording, TextIsTakenAsItStandsAndAnUndeclaredKeyIsAFaultOfTheCode)
{
    IniFile ini(testenv::writeFile("Data/Text.ini", "[Pump]\r\nName=\r\nOther=3\r\n"));
    // The declared default is "main", so an empty result proves that "Name=" counts as a value and
    // not as a missing key.
    EXPECT_EQ(ReadTextSetting(ini, kPumpFile, "Pump", "Name"), QString()); // present and empty
    // Reads of undeclared keys gather in a list that may already hold entries, so the test
    // compares its growth and not its size.
    const QStringList before = UndeclaredSettingReads();
    // [Pump] has no "*" entry, so Other is refused even though the file gives it a number.
    const SettingValue v = ReadSetting(ini, kPumpFile, "Pump", "Other");
    EXPECT_TRUE(v.refused);
    EXPECT_TRUE(v.refusal.endsWith(QLatin1String("key Other: the key is not declared."))) << v.refusal.toStdString();
    EXPECT_EQ(UndeclaredSettingReads().size(), before.size() + 1);
}

// Checks the three outcomes of the checked read. A line with nothing after "=" counts as Missing,
// like a key that is not there, and the value is 0 for the rows that are not Read.
TEST(IniFileCheckedRead, TellsWhatTheDefaultingReaderHides)
{
    IniFile ini(testenv::writeFile("Data/Checked.ini", "[S]\r\nBig=99999999999\r\nWord=ten\r\nGood=-12\r\nEmpty=\r\n"
                                                       "Ratio=1,5\r\nInf=inf\r\n"));
    struct Row {
        const char* key;
        IniNumberRead state;
        int value;
    };
    for (const Row& row : { Row { "Big", IniNumberRead::Unreadable, 0 }, Row { "Word", IniNumberRead::Unreadable, 0 },
             Row { "Good", IniNumberRead::Read, -12 }, Row { "Empty", IniNumberRead::Missing, 0 },
             Row { "None", IniNumberRead::Missing, 0 } }) {
        const CheckedInteger read = ReadIntegerChecked(ini, "S", QLatin1String(row.key));
        EXPECT_EQ(read.state, row.state) << row.key;
        EXPECT_EQ(read.value, row.value) << row.key;
    }
    // The defaulting reader keeps its results: an overflow reads as the default.
    EXPECT_EQ(ini.ReadInteger("S", "Big", 7), 7);
    // The checked read keeps the text of the file, so a message can quote a number that does not
    // fit an int.
    EXPECT_EQ(ReadIntegerChecked(ini, "S", "Big").text, QStringLiteral("99999999999"));
    EXPECT_EQ(ReadFloatChecked(ini, "S", "Ratio").state, IniNumberRead::Read);
    EXPECT_DOUBLE_EQ(ReadFloatChecked(ini, "S", "Ratio").value, 1.5);
    // "inf" is refused as a number, so no infinity reaches a later range check or calculation.
    EXPECT_EQ(ReadFloatChecked(ini, "S", "Inf").state, IniNumberRead::Unreadable);
}
