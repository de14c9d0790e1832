// The SEM optics table file: the comma-separated line format and the table
// reader, which takes a file whole or leaves the table as it was.
#include "columns/sem/SEMOpTableForm.h"
#include "columns/sem/SemCsvLine.h"
#include "fuzz/FuzzEnv.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    kyrfuzz::Initialize(argc, argv,
        { { "optics.csv",
              "Caption,Hint,Date_Time,AccV,IPCode,CL1,OL\r\n\"a, b\",Acc_500_V,46000.5,500,0,1.25,1E-6\r\n"
              "x,,0,600,1,-2,70\r\n" },
            { "quotes.csv", "\"\"\"q\"\"\",  spaced ,\t,\"unclosed\r\nOL,OL\r\n,\r\n" } },
        true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = kyrfuzz::Bytes(data, size);
    // Splitting what joining wrote gives the same fields back, but for empty
    // fields at the end: the format writes nothing for them.
    QStringList fields = semcsv::SplitLine(QString::fromUtf8(bytes.left(4096)));
    while (!fields.isEmpty() && fields.last().isEmpty())
        fields.removeLast();
    if (semcsv::SplitLine(semcsv::JoinLine(fields)) != fields)
        kyrfuzz::Fault("a joined line splits into other fields");

    const QString path = kyrfuzz::WriteUnderRoot(QStringLiteral("SEMOpticsTable.csv"), bytes);
    TFormSEMOpTable table;
    table.OpticsTable[0][0].OL = 3.0;
    table.LoadOpticsTable(true, path);
    // A file read with FromFile true never marks the default table read.
    if (table.OpticsLoaded)
        kyrfuzz::Fault("a restored file marked the default table read");
    // Either the whole file was taken (its last cell names a voltage) or nothing.
    if (table.OpticsTable[37][7].AccV == 0 && table.OpticsTable[0][0].OL != 3.0)
        kyrfuzz::Fault("a file that failed to read changed the table");
    return 0;
}
