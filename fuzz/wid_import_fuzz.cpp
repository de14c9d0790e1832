// An imported ".wid" wafer information file: any bytes, SQLite files of any
// layout among them.
#include "fuzz/FuzzEnv.h"
#include "linkage/waferinfo/WidFile.h"
#include "platform/db/Table.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // A real export as the seed, so that mutations start inside SQLite's format.
    QByteArray exported;
    {
        const QString path = kyrfuzz::Root() + QStringLiteral("/seed/Prod.wid");
        // The folder has to be there before the table creates its file in it.
        QDir().mkpath(kyrfuzz::Root() + QStringLiteral("/seed"));
        Table t(path);
        widfile::Define(t);
        t.CreateTable();
        t.Open();
        // The row is filled between Append and Post, with an integer, a text and a float, so the
        // seed holds a value of each kind.
        t.Append();
        t.FieldByName(QStringLiteral("WaferInfoID")).SetAsInteger(3);
        t.FieldByName(QStringLiteral("Pattern Name")).SetAsString(QStringLiteral("Prod"));
        t.FieldByName(QStringLiteral("WaferSize")).SetAsFloat(200.0);
        t.Post();
        // Closed before the file is read back, so that the seed is the finished file. If it can't
        // be opened, the seed stays empty.
        t.Close();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            exported = f.readAll();
    }
    kyrfuzz::Initialize(argc, argv, { { "Prod.wid", exported }, { "text.wid", "not a table" } });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The same path is used for each input, so one run replaces the file of the run before.
    const QString path = kyrfuzz::WriteUnderRoot(QStringLiteral("in/Prod.wid"),
        kyrfuzz::Bytes(data, size));
    QStringList fields;
    QVariantList values;
    QString why;
    const widfile::Result r = widfile::Read(path, fields, values, why);
    // Name and value are paired by index, so the lists must be equally long.
    if (r == widfile::Result::Read && fields.size() != values.size())
        kyrfuzz::Fault("fields and values of different counts");
    // A refusal may leave field names behind, but no values.
    if (r != widfile::Result::Read && !values.isEmpty())
        kyrfuzz::Fault("values from a refused file");
    return 0;
}
