// The field-emission gun log: rows as any writer or editor may have left
// them are read without a fault, and every row taken is written back as one
// row that reads again.
#include "columns/tfe/TfeLog.h"
#include "fuzz/FuzzEnv.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    kyrfuzz::Initialize(argc, argv,
        { { "log.txt",
              "2026/01/05 09:00:00,5.000,2.400,3.200,300.000,1.500,42.000,0.000,0.000,0.000,0.000,25.000\r\n"
              "2026/01/05 09:00:10,5.000,2.400,3.200,300.000,1.500,42.000,0.000,0.000,0.000,0.000\r\n" },
            { "quoted.txt", " 2026/1/5  9:00 , \"1.5\",2,3,4,5,6,0,0,0,0,25\n\r\n2026/01/05 09:00:00,1" },
            { "open.txt", "2026/01/05 09:00:00,5.0" } });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    std::vector<TTFELogRecord> rows;
    TTfeLog::ReadBytes(bytes, rows);
    if (rows.size() > static_cast<size_t>(bytes.count('\n')) + 1)
        kyrfuzz::Fault("more rows than lines");
    for (const TTFELogRecord& r : rows) {
        const QByteArray line = TTfeLog::FormatRow(QDateTime::fromMSecsSinceEpoch(r.Msecs), r.Sample);
        if (line.contains('\n') || line.contains('\r'))
            kyrfuzz::Fault("a row was written over more than one line");
        TTFELogRecord again;
        if (!TTfeLog::ParseRow(line, again))
            kyrfuzz::Fault("a written row did not read back");
    }
    return 0;
}
