// Settings files (the INI reader every settings file of the program goes
// through): every section and key of the input is read, and one key is
// written back, which must keep every other line as it was. A whole input cut
// at one byte either says it is damaged or gives every value it still holds
// as the whole gave it, but that of its last line when the cut left it
// without its line end; a damaged input takes no write. Every input is
// written over the one before in place, so an input of the same size within
// one tick of the file clock bears the same stamp: what the reader decides a
// write on must still be the input itself.
#include "fuzz/FuzzEnv.h"
#include "platform/base/IniFile.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    kyrfuzz::Initialize(argc, argv,
        { { "plain.ini", "[Run]\r\nValue=12\r\nName = \"quoted\" \r\n; comment\r\n[Other]\r\nx=1,5\r\n" },
            { "odd.ini", "key before a section\n[ spaced ]\n=empty key\n[Run]\nValue=1\nvalue=2\n[run]\nVALUE=3\n" },
            { "escapes.ini", "[A]\r\nText=line\\r\\nbreak\\\\\r\n[B\r\nbroken]\r\n" },
            { "cut.ini", "[Limit Data]\r\nLimMinX=100\r\nLimMaxX=12" } });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = kyrfuzz::Bytes(data, size);
    const QString path = kyrfuzz::WriteUnderRoot(QStringLiteral("Data/fuzz.ini"), bytes);
    IniFile ini(path);
    for (const QString& section : ini.ReadSections()) {
        for (const QString& key : ini.ReadSection(section))
            (void)ini.ReadString(section, key, QString());
        (void)ini.ReadSectionValues(section);
    }
    (void)ini.ReadInteger(QStringLiteral("Run"), QStringLiteral("Value"), 0);
    if (ini.Damage().isEmpty() && size > 1) {
        const qsizetype at = static_cast<qsizetype>(data[size - 1]) * static_cast<qsizetype>(size) / 256;
        const QByteArray part = bytes.left(at);
        const IniFile cut(kyrfuzz::WriteUnderRoot(QStringLiteral("Data/fuzz-cut.ini"), part));
        if (cut.Damage().isEmpty()) {
            // The key of a last line the cut left without its line end: its
            // value may be a part of the whole one.
            const QByteArray last = part.mid(part.lastIndexOf('\n') + 1);
            const qsizetype eq = last.indexOf('=');
            const QString lastKey = eq < 0 ? QString() : QString::fromUtf8(last.left(eq)).trimmed();
            for (const QString& section : cut.ReadSections())
                for (const QString& key : cut.ReadSection(section))
                    if (key.compare(lastKey, Qt::CaseInsensitive) != 0
                        && cut.ReadString(section, key, QString()) != ini.ReadString(section, key, QString()))
                        kyrfuzz::Fault("a cut changed a value without being reported as damaged");
        }
    }
    (void)ini.ReadFloat(QStringLiteral("Run"), QStringLiteral("Value"), 0.0);
    // One write in a few: each is a whole-file replacement with a flush.
    if (size % 8 == 0) {
        const bool damaged = !ini.Damage().isEmpty();
        if (damaged && ini.WriteString(QStringLiteral("Fuzz"), QStringLiteral("Key"), QStringLiteral("v")))
            kyrfuzz::Fault("a damaged file took a write");
        if (damaged || !ini.WriteString(QStringLiteral("Fuzz"), QStringLiteral("Key"), QStringLiteral("value\r\nwith a break")))
            return 0;
        if (IniFile(path).ReadString(QStringLiteral("Fuzz"), QStringLiteral("Key"), QString())
            != QStringLiteral("value\r\nwith a break"))
            kyrfuzz::Fault("a written value did not read back");
    }
    return 0;
}
