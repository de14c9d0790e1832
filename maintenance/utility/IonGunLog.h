#pragma once
// The ion-gun controller's history of one ion source, as fetched from the
// controller: "IONData1.<n>" (start, stop and live time as text),
// "IONData2.<n>" (64-byte event records) and "IONData3.<n>" (beam-on periods
// of 18-byte records, each period an "S " record and its "C " samples). The
// binary files are big-endian with a leading record count; a count larger
// than the file holds is cut to what the file holds.

#include <array>
#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QString>

namespace iongunlog
{

constexpr int kEventKinds = 27;
constexpr int kVacuumEvent = 26;
constexpr int kEventRecordSize = 64;
constexpr int kBeamRecordSize = 18;

// "01-001", ... "07-01" and their names ("Beam ON", ... "Vacuum").
[[nodiscard]] const char* EventCode(int index);
[[nodiscard]] const char* EventName(int index);
// The name padded with blanks to 31 characters, as the event grid shows it.
[[nodiscard]] QString PaddedEventName(int index);

// A source number out of a file name or a listing line: the text after the
// last blank, or without a blank the text after the first dot (only the
// positions before the last character are looked at).
[[nodiscard]] QString GetIonFileNo(const QString& line);
// The text after the last "=".
[[nodiscard]] QString ValueAfterEqual(const QString& line);
// "h:m:s" (fields read from the right) in seconds; 0 for an empty text and
// for fields that are no numbers.
[[nodiscard]] int64_t TimeTextToSeconds(const QString& text);
// "%4d:%2d:%2d" of hours, minutes and seconds.
[[nodiscard]] QString FormatRunningTotal(int64_t seconds);

// Packed date and time: year * 65536 + month * 256 + day, hour * 65536 + ...
struct PackedDate {
    int year = 0, month = 0, day = 0;
};
[[nodiscard]] PackedDate UnpackDate(uint32_t packed);

struct EventRecord {
    int kind = -1; // index of the code, -1 for a code not in the table
    PackedDate date;
    PackedDate time; // hour, minute, second in year, month, day
    double pressurePa = 0.0;
};
// Every record the file holds (at most its count).
[[nodiscard]] std::vector<EventRecord> ReadEvents(const QByteArray& file);
[[nodiscard]] std::array<int, kEventKinds> CountEvents(const QByteArray& file);
// "%04d.%02d.%02d %02d:%02d:%02d" and "%4.2ePa".
[[nodiscard]] QString EventDateTimeText(const EventRecord& r);
[[nodiscard]] QString PressureText(double pa);

struct BeamOnPeriod {
    PackedDate date;
    PackedDate time;
    double value = 0.0;
    int count = 0; // records after the "S " record up to the next one
    int64_t offset = 0; // file offset of the record after the "S " record
};
[[nodiscard]] std::vector<BeamOnPeriod> ReadBeamOnPeriods(const QByteArray& file);
// "'%2d.%2d.%2d" (two-digit year), "%2d:%2d".
[[nodiscard]] QString PeriodDateText(const BeamOnPeriod& p);
[[nodiscard]] QString PeriodTimeText(const BeamOnPeriod& p);

struct BeamSample {
    double AccV = 0, ExtV = 0, EmiA = 0, Ibm = 0, FilA = 0, FilV = 0, FilW = 0;
};
// A reading r: c = 32768 - r up to 32768, else 0; AccV = c * 100 / 32768, the
// others c * 10 / 32768; FilW = FilA * FilV.
[[nodiscard]] double ReadingToValue(uint16_t reading, double fullScale);
// The "C " samples from an offset up to the first record of another kind or
// the end of the file.
[[nodiscard]] std::vector<BeamSample> ReadBeamSamples(const QByteArray& file, int64_t offset);

} // namespace iongunlog
