/*
 * Decodes the ion-gun history files and turns their fields into display text. ReadEvents,
 * CountEvents and ReadBeamOnPeriods take their loop limit from recordCount, so a wrong count
 * cannot lead them past the end of the data. ReadBeamSamples works from a file offset instead,
 * which comes from a period that ReadBeamOnPeriods found in the same file. No state is kept
 * between calls.
 */
#include "maintenance/utility/IonGunLog.h"

#include <algorithm>
#include <cstring>

#include <QStringList>

namespace iongunlog
{

namespace
{
struct EventKind {
    const char* code;
    const char* name;
};
// The position in this table is the event kind, so the order matters: "07-01" must stay at index
// 26 to match kVacuumEvent.
constexpr EventKind kEvents[kEventKinds] = {
    { "01-001", "Beam ON" }, { "04-001", "Beam Unstable" }, { "04-002", "Oscillation Error" },
    { "04-003", "ExtV Unstable Error" }, { "04-004", "ExtV Limit Error" }, { "04-005", "Beam Direction Error" },
    { "04-006", "Oscillation Recover Error" }, { "04-007", "Flushing Error" }, { "04-008", "AccV HV Error" },
    { "04-009", "Filament Error" }, { "04-010", "Fan/Temp Controller Error" }, { "06-01", "Oscillation Recover Start" },
    { "06-02", "Oscillation Recover Stop" }, { "06-03", "Flushing Start" }, { "06-04", "Flushing Stop" },
    { "06-05", "Emergency Beam OFF Start" }, { "06-06", "Emergency Beam OFF Stop" }, { "06-07", "Wobbler Start" },
    { "06-08", "Wobbler Stop" }, { "06-09", "Check Beam Stable" }, { "06-10", "Beam Stable Check End" },
    { "06-11", "Filament Heatup Start" }, { "06-12", "Filament Heatup Stop" }, { "06-13", "Filament Cooldown Stop" },
    { "06-14", "Flushing1 Start" }, { "06-15", "Flushing2 Start" }, { "07-01", "Vacuum" },
};

uint32_t be32(const uchar* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
uint16_t be16(const uchar* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
double beDouble(const uchar* p)
{
    // The bits are gathered from the highest byte down, which gives the same number on any host
    // byte order; memcpy then reinterprets them without an aliasing problem.
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = (bits << 8) | p[i];
    double d = 0.0;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// The records a file really holds: its count, cut to its length.
int64_t recordCount(const QByteArray& file, int recordSize)
{
    if (file.size() < 4)
        return 0;
    const int64_t declared = be32(reinterpret_cast<const uchar*>(file.constData()));
    // The division drops an incomplete last record: 134 bytes with a declared count of 5 and
    // 64-byte records give (134 - 4) / 64 = 2.
    return std::min<int64_t>(declared, (file.size() - 4) / recordSize);
}

int eventKindOf(const uchar* code)
{
    // The code is a zero-terminated text in eight bytes.
    char text[9] = {};
    // The ninth byte stays zero, so a code that fills all eight bytes is still terminated for
    // strcmp.
    std::memcpy(text, code, 8);
    for (int i = 0; i < kEventKinds; ++i)
        if (std::strcmp(text, kEvents[i].code) == 0)
            return i;
    return -1;
}
} // namespace

const char* EventCode(int index) { return index >= 0 && index < kEventKinds ? kEvents[index].code : ""; }
const char* EventName(int index) { return index >= 0 && index < kEventKinds ? kEvents[index].name : ""; }
QString PaddedEventName(int index) { return QString::fromLatin1(EventName(index)).leftJustified(31, QLatin1Char(' ')); }

QString GetIonFileNo(const QString& line)
{
    // Only the positions before the last character count.
    const QString head = line.left(std::max<qsizetype>(0, line.size() - 1));
    // A blank at the very end is not taken as the separator: "file 7 " gives "7 ", with its last
    // character kept.
    const qsizetype blank = head.lastIndexOf(QLatin1Char(' '));
    if (blank >= 0)
        return line.mid(blank + 1);
    const qsizetype dot = head.indexOf(QLatin1Char('.'));
    return dot >= 0 ? line.mid(dot + 1) : QString();
}

QString ValueAfterEqual(const QString& line)
{
    const qsizetype eq = line.lastIndexOf(QLatin1Char('='));
    return eq >= 0 ? line.mid(eq + 1) : QString();
}

int64_t TimeTextToSeconds(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    const QStringList fields = t.split(QLatin1Char(':'));
    int64_t total = 0;
    int64_t unit = 1;
    // Each field to the left weighs 60 times more: "1:02:03" gives 3 + 2 * 60 + 1 * 3600 = 3723,
    // and a lone "5" is five seconds.
    for (qsizetype i = fields.size() - 1; i >= 0; --i) {
        bool ok = false;
        const int64_t v = fields[i].trimmed().toLongLong(&ok);
        if (!ok)
            return 0;
        total += v * unit;
        unit *= 60;
    }
    return total;
}

QString FormatRunningTotal(int64_t seconds)
{
    // Padding is with blanks, not zeros, and hours do not wrap at 24: 3725 seconds give "   1: 2:
    // 5".
    return QString::asprintf("%4d:%2d:%2d", static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
        static_cast<int>(seconds % 60));
}

PackedDate UnpackDate(uint32_t packed)
{
    // The same split serves times: 13:05:09 comes back as year 13, month 5, day 9.
    return PackedDate { static_cast<int>(packed >> 16), static_cast<int>((packed >> 8) & 0xFF),
        static_cast<int>(packed & 0xFF) };
}

std::vector<EventRecord> ReadEvents(const QByteArray& file)
{
    const int64_t n = recordCount(file, kEventRecordSize);
    std::vector<EventRecord> out;
    out.reserve(static_cast<size_t>(n));
    const auto* base = reinterpret_cast<const uchar*>(file.constData()) + 4;
    for (int64_t k = 0; k < n; ++k) {
        const uchar* r = base + k * kEventRecordSize;
        EventRecord e;
        // A record with an unknown code is kept with kind -1, so the list still matches the file
        // record for record.
        e.kind = eventKindOf(r);
        e.date = UnpackDate(be32(r + 8));
        e.time = UnpackDate(be32(r + 12));
        // The pressure starts at byte 24; bytes 16 to 23 and those after 31 are not read.
        e.pressurePa = beDouble(r + 24);
        out.push_back(e);
    }
    return out;
}

std::array<int, kEventKinds> CountEvents(const QByteArray& file)
{
    std::array<int, kEventKinds> counts {};
    const int64_t n = recordCount(file, kEventRecordSize);
    const auto* base = reinterpret_cast<const uchar*>(file.constData()) + 4;
    for (int64_t k = 0; k < n; ++k) {
        const int kind = eventKindOf(base + k * kEventRecordSize);
        // Unknown codes are left out, so the counts can add up to less than the number of records.
        if (kind >= 0)
            ++counts[static_cast<size_t>(kind)];
    }
    return counts;
}

QString EventDateTimeText(const EventRecord& r)
{
    return QString::asprintf("%04d.%02d.%02d %02d:%02d:%02d", r.date.year, r.date.month, r.date.day, r.time.year,
        r.time.month, r.time.day);
}

QString PressureText(double pa) { return QString::asprintf("%4.2ePa", pa); }

std::vector<BeamOnPeriod> ReadBeamOnPeriods(const QByteArray& file)
{
    const int64_t n = recordCount(file, kBeamRecordSize);
    std::vector<BeamOnPeriod> out;
    const auto* base = reinterpret_cast<const uchar*>(file.constData());
    for (int64_t k = 0; k < n; ++k) {
        const int64_t at = 4 + k * kBeamRecordSize;
        const uchar* r = base + at;
        // An "S " record opens a period and any other record adds to the latest one; records ahead
        // of the first "S " are dropped.
        if (r[0] == 'S' && r[1] == ' ') {
            BeamOnPeriod p;
            p.date = UnpackDate(be32(r + 2));
            p.time = UnpackDate(be32(r + 6));
            p.value = beDouble(r + 10);
            // For the first record, at 4, this is 22. It may equal the file size when no record
            // follows, which ReadBeamSamples answers with an empty list.
            p.offset = at + kBeamRecordSize;
            out.push_back(p);
        } else if (!out.empty()) {
            ++out.back().count;
        }
    }
    return out;
}

QString PeriodDateText(const BeamOnPeriod& p)
{
    // 1998 gives 98 and 2024 gives 24.
    const int year = p.date.year < 2000 ? p.date.year - 1900 : p.date.year - 2000;
    return QString::asprintf("'%2d.%2d.%2d", year, p.date.month, p.date.day);
}

// The time's year and month fields hold the hour and minute; the seconds are not shown.
QString PeriodTimeText(const BeamOnPeriod& p) { return QString::asprintf("%2d:%2d", p.time.year, p.time.month); }

double ReadingToValue(uint16_t reading, double fullScale)
{
    // The scale runs backwards: reading 0 is full scale, 16384 is half of it and 32768 is zero.
    // Larger readings are held at zero instead of turning negative.
    const int c = reading <= 32768 ? 32768 - reading : 0;
    return c * fullScale / 32768.0;
}

std::vector<BeamSample> ReadBeamSamples(const QByteArray& file, int64_t offset)
{
    std::vector<BeamSample> out;
    // An offset below 4 would point into the record count; the default 0 of a BeamOnPeriod ends
    // here.
    if (offset < 4)
        return out;
    const auto* base = reinterpret_cast<const uchar*>(file.constData());
    // The samples are counted first, so the list is made once at its size
    // rather than grown (and copied) a dozen times over a long period.
    int64_t end = offset;
    // The length is tested before the two marker bytes are read, and that order keeps the read
    // inside the file.
    while (end + kBeamRecordSize <= file.size() && base[end] == 'C' && base[end + 1] == ' ')
        end += kBeamRecordSize;
    out.reserve(static_cast<size_t>((end - offset) / kBeamRecordSize));
    for (int64_t at = offset; at < end; at += kBeamRecordSize) {
        const uchar* r = base + at;
        BeamSample s;
        // AccV has a full scale of 100, the other readings 10; bytes 2 to 5 of the record are not
        // used.
        s.AccV = ReadingToValue(be16(r + 6), 100.0);
        s.ExtV = ReadingToValue(be16(r + 8), 10.0);
        s.EmiA = ReadingToValue(be16(r + 10), 10.0);
        s.Ibm = ReadingToValue(be16(r + 12), 10.0);
        s.FilA = ReadingToValue(be16(r + 14), 10.0);
        s.FilV = ReadingToValue(be16(r + 16), 10.0);
        s.FilW = s.FilA * s.FilV;
        out.push_back(s);
    }
    return out;
}

} // namespace iongunlog
