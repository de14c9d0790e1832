// "posmem.tab", the position memory's binary table: read as far as it goes,
// and written back with its texts byte for byte.
#include <cstring>

#include "fuzz/FuzzEnv.h"
#include "stage/PosMemTable.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The numbers are v or its negative, so a record carries both signs. Latin-1 turns the byte e9
    // of the second seed into one character, which must go back out as one byte.
    auto record = [](const char* name, const char* comment, int32_t v) {
        return TPosMemRecord { QLatin1String(name), QLatin1String(comment), v, -v, v, v, -v };
    };
    kyrfuzz::Initialize(argc, argv,
        { { "empty.tab", posmemtable::Encode({}) },
            { "two.tab",
                posmemtable::Encode(
                    { record("201213-101010-5.bmp", "2020/12/13 10:10", 1), record("b.bmp", "caf\xe9", -7) }) },
            { "short.tab", posmemtable::Encode({ record("a.bmp", "x", 3) }).left(300) } });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = kyrfuzz::Bytes(data, size);
    posmemtable::Decoded d;
    // A refused table has no records to compare.
    if (!posmemtable::Decode(bytes, d))
        return 0;
    // The division rounds down and ignores the header, so the bound is slightly loose but never
    // too strict.
    if (static_cast<qsizetype>(d.Records.size()) > bytes.size() / posmemtable::kRecordSize)
        kyrfuzz::Fault("more records read than the table holds");
    const QByteArray back = posmemtable::Encode(d.Records);
    for (size_t r = 0; r < d.Records.size(); ++r) {
        // Offset 0 is the record's first text and kTextSize its second.
        for (int offset : { 0, posmemtable::kTextSize }) {
            const char* in = bytes.constData() + posmemtable::kHeaderSize + posmemtable::kRecordSize * r + offset;
            const char* out = back.constData() + posmemtable::kHeaderSize + posmemtable::kRecordSize * r + offset;
            // Only the bytes before the first zero are the text. What follows in the input may be
            // leftovers, and is not compared.
            const size_t n = strnlen(in, posmemtable::kLongestText);
            // The zero at out[n] shows that the written text ends where the read one did, even if
            // the input filled the whole length without a terminator.
            if (std::memcmp(in, out, n) != 0 || out[n] != '\0')
                kyrfuzz::Fault("a text was not written back byte for byte");
        }
    }
    return 0;
}
