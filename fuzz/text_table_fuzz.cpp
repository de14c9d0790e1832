// Text tables (the vacuum and processing logs): lines as any editor may have
// left them are parsed, and every record written is one line.
#include "fuzz/FuzzEnv.h"
#include "platform/db/TextTable.h"

namespace
{
std::vector<TextField> fuzzFields()
{
    return { TextField::Text(QStringLiteral("DateTime"), 24), TextField::Text(QStringLiteral("Text"), 8),
        TextField::Integer(QStringLiteral("Code")) };
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    kyrfuzz::Initialize(argc, argv,
        { { "log.txt", "\"2026/05/01-10:00:00\",\"Open\",1\r\n\"2026/05/01-10:00:01\",\"a\"\"b\",-2\r\n" },
            { "open.txt", "\"cut" }, { "bare.txt", "x,y,z\n,,\n\"\",\"\",\n" } });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = kyrfuzz::Bytes(data, size);
    TextTable table(kyrfuzz::WriteUnderRoot(QStringLiteral("Data/Log.txt"), bytes), fuzzFields());
    const std::vector<QStringList> records = table.ReadRecords();
    for (const QStringList& fields : records) {
        if (fields.size() != 3)
            kyrfuzz::Fault("a record did not give one text per field");
        const QByteArray line = table.FormatRecord({ fields[0], fields[1], fields[2].toLongLong() });
        if (line.contains('\n') || line.contains('\r'))
            kyrfuzz::Fault("a record was written over more than one line");
        if (table.ParseLine(line).size() != 3)
            kyrfuzz::Fault("a written record did not parse back");
    }
    // The input's own bytes as one value of each text field.
    const QString text = QString::fromUtf8(bytes);
    const QByteArray line = table.FormatRecord({ text, text, 0 });
    if (line.contains('\n') || line.contains('\r'))
        kyrfuzz::Fault("a value with line breaks was written over more than one line");
    return 0;
}
