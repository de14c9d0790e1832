// The ion-gun controller's files as the FTP listing and the three history
// files deliver them: a listing of any bytes hands on only plain file names,
// the source numbers made from them build plain names again, and the history
// readers take any bytes without a fault, never giving more records than the
// file can hold or a period whose samples start outside it.
#include <algorithm>

#include "fuzz/FuzzEnv.h"
#include "maintenance/utility/IonGunLog.h"
#include "platform/ftp/FtpClient.h"

namespace
{
bool hasSeparatorOrLineEnd(const QString& s)
{
    for (const QChar c : s)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QChar(0) || c == QLatin1Char('\r')
            || c == QLatin1Char('\n'))
            return true;
    return false;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    kyrfuzz::Initialize(argc, argv,
        { { "listing.txt", "IONData1.003\r\nIONData2.003\r\nIONData3.003\r\nIONData1.007\r\n" },
            { "odd.txt", "IONData1.../x\n..\n.\n\nIONData1.a b\r\n\\IONData1.1\n" },
            { "events.bin", QByteArray::fromHex("00000001") + QByteArray("07-01").leftJustified(64, '\0') },
            { "beam.bin", QByteArray::fromHex("00000002") + QByteArray("S ").leftJustified(18, '\0')
                      + QByteArray("C ").leftJustified(18, '\0') } });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = kyrfuzz::Bytes(data, size);

    const QStringList names = ftp::ListingNames(bytes);
    if (names.size() > bytes.count('\n') + 1)
        kyrfuzz::Fault("more names than lines");
    for (const QString& name : names) {
        if (name.isEmpty() || name.contains(QLatin1Char('\n')) || name.contains(QLatin1Char('\r')))
            kyrfuzz::Fault("a listed name is empty or spans lines");
        if (!ftp::IsPlainFileName(name))
            continue;
        if (hasSeparatorOrLineEnd(name) || name == QLatin1String("..") || name == QLatin1String("."))
            kyrfuzz::Fault("a name with a folder part passed as a plain file name");
        if (!name.startsWith(QLatin1String("IONData1.")))
            continue;
        const QString number = iongunlog::GetIonFileNo(name);
        for (const char* format : { "IONData1.%1", "IONData2.%1", "IONData3.%1" }) {
            const QString built = QString::fromLatin1(format).arg(number);
            if (hasSeparatorOrLineEnd(built))
                kyrfuzz::Fault("a source number built a name with a folder part");
        }
    }

    const qsizetype events = iongunlog::ReadEvents(bytes).size();
    if (events > std::max<qsizetype>(0, (bytes.size() - 4) / iongunlog::kEventRecordSize))
        kyrfuzz::Fault("more event records than the file holds");
    int counted = 0;
    for (const int n : iongunlog::CountEvents(bytes))
        counted += n;
    if (counted > events)
        kyrfuzz::Fault("more events counted than read");
    for (const iongunlog::BeamOnPeriod& p : iongunlog::ReadBeamOnPeriods(bytes)) {
        if (p.offset < 0 || p.offset > bytes.size())
            kyrfuzz::Fault("a period's samples start outside the file");
        const auto samples = iongunlog::ReadBeamSamples(bytes, p.offset);
        if (static_cast<qsizetype>(samples.size()) * iongunlog::kBeamRecordSize > bytes.size())
            kyrfuzz::Fault("more samples than the file holds");
    }
    return 0;
}
