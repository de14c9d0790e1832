// The automatic-processing log as any editor may have left it, and the point
// names of Wafer Map recipes: nothing crashes, a name that parses gives the
// numbers it was made from, and every record read is written back as one line.
#include "autoproc/window/FormAutoProc.h"
#include "fuzz/FuzzEnv.h"
#include "platform/db/TextTable.h"

namespace
{
// The order matters to LLVMFuzzerTestOneInput: five text fields, then three integers. Its loop
// turns indexes 5 to 7 into numbers and expects eight fields in all, so a field added or moved
// here needs the same change there.
std::vector<TextField> logFields()
{
    return { TextField::Text(QStringLiteral("DateTime"), 20), TextField::Text(QStringLiteral("Type"), 10),
        TextField::Text(QStringLiteral("RecipeName"), 20), TextField::Text(QStringLiteral("ProcName"), 24),
        TextField::Text(QStringLiteral("LogMessage"), 64), TextField::Integer(QStringLiteral("RecipeID")),
        TextField::Integer(QStringLiteral("ProcID")), TextField::Integer(QStringLiteral("TypeID")) };
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The log and the point names share one corpus, since each input goes through both parsers.
    // The last seed breaks off inside the second pair of numbers.
    kyrfuzz::Initialize(argc, argv,
        { { "log.txt",
              "\"2026/12/14 10:00:00\",\"Action \",\"R\",\"Die( 3, 5)-( 0, 1)\",\"GasGun UP\",0,4,0\r\n"
              "\"2026/12/14 10:00:01\",\"Error  \",\"UnKnown\",\"UnKnown\",\"a\"\"b\",-1,-1,1\r\n" },
            { "name.txt", "Die( 3, 5)-( 0, 1)" }, { "half.txt", "Die(12,-4)-(" } });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = kyrfuzz::Bytes(data, size);
    const QString text = QString::fromUtf8(bytes);
    int32_t a = 0, b = 0, c = 0, d = 0;
    if (TFormAutoProc::ParsePointName(text, a, b, c, d)) {
        // The name is rebuilt with each number padded to two places: 3, 5, 0 and 1 give "Die( 3,
        // 5)-( 0, 1)", as in the seed. The numbers are compared and not the text, so an input with
        // other spacing is no fault.
        const QString again = QString::asprintf("Die(%2d,%2d)-(%2d,%2d)", a, b, c, d);
        int32_t a2 = 0, b2 = 0, c2 = 0, d2 = 0;
        if (!TFormAutoProc::ParsePointName(again, a2, b2, c2, d2) || a2 != a || b2 != b || c2 != c || d2 != d)
            kyrfuzz::Fault("a parsed point name did not parse back from its numbers");
    }
    // The same file is overwritten for each input, and a new table is made to read it.
    TextTable table(kyrfuzz::WriteUnderRoot(QStringLiteral("Data/AutoProcLog.txt"), bytes), logFields());
    for (const QStringList& fields : table.ReadRecords()) {
        if (fields.size() != 8)
            kyrfuzz::Fault("a log record did not give one text per field");
        QVariantList values;
        // toLongLong gives 0 for text that is not a number, so such a field goes back as 0. That
        // is accepted here, because only the shape of the written line is checked and not its
        // values.
        for (int i = 0; i < 8; ++i)
            values.append(i < 5 ? QVariant(fields[i]) : QVariant(fields[i].toLongLong()));
        const QByteArray line = table.FormatRecord(values);
        // A line break carried over from a field would split the record in two at the next read.
        // Parsing the line again also shows that quotes and commas inside the texts did not change
        // the number of fields.
        if (line.contains('\n') || line.contains('\r') || table.ParseLine(line).size() != 8)
            kyrfuzz::Fault("a log record was not written back as one line");
    }
    return 0;
}
