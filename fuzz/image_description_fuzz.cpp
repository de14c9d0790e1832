// The raw image files of a screen: the 48-byte description (".sif") and the
// 16-bit pixels beside it, as the screen manager loads them back. The input's
// first 48 bytes are the description, the rest the raw file.
#include <QtEndian>

#include "fuzz/FuzzEnv.h"
#include "platform/axscan/AxScanForm.h"

namespace
{
TAxScanForm* g_scan = nullptr;

QByteArray describedRaw(int32_t w, int32_t h)
{
    QByteArray d(kAxImageRecordSize, '\0');
    qToLittleEndian<int32_t>(w, d.data() + 32);
    qToLittleEndian<int32_t>(h, d.data() + 36);
    for (int32_t i = 0; i < w * h; ++i) {
        const auto v = static_cast<uint16_t>(i * 257);
        d += static_cast<char>(v & 0xFF);
        d += static_cast<char>(v >> 8);
    }
    return d;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    kyrfuzz::Initialize(argc, argv,
        { { "four.sif", describedRaw(4, 4) }, { "wide.sif", describedRaw(32, 2) },
            { "short.sif", describedRaw(8, 8).left(60) } },
        true);
    g_scan = new TAxScanForm();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < static_cast<size_t>(kAxImageRecordSize))
        return 0;
    const QByteArray bytes = kyrfuzz::Bytes(data, size);
    const QString raw = kyrfuzz::WriteUnderRoot(QStringLiteral("Data/fuzz.raw"), bytes.mid(kAxImageRecordSize));
    try {
        g_scan->SetImageRecord(data);
    } catch (const EAxScanError&) {
        return 0;
    }
    (void)g_scan->LoadImageData(raw);
    return 0;
}
