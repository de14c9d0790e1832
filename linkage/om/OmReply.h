#pragma once
// The optical microscope's reply to "AD\r\n": a 3-byte header, one 27-byte
// record per point (X, Y and Z as 7 characters of decimal text in
// thousandths of a millimetre at bytes 3, 11 and 19 of the record), and an
// end record whose first byte is 'E' followed by two more bytes. A reply
// whose first byte is 127 is the microscope's error report.

#include <array>

#include <QString>

namespace omreply
{

inline constexpr int kMaxPoints = 21;
inline constexpr char kErrorCode = 127;

struct Points {
    int count = 0;
    std::array<double, kMaxPoints> x {};
    std::array<double, kMaxPoints> y {};
    std::array<double, kMaxPoints> z {};
};

enum class Result { Points, TooFew, BadField };

// Why a point (X, Y and Z in millimetres) is of no use, or empty when it is:
// X and Y are places on the stage and lie within the stage's travel; Z is a
// height the stage is driven by and is no longer than the Z travel. The
// message names the point (counting from 1), the field, its value and limit.
[[nodiscard]] QString PointOutOfRange(int point, double x, double y, double z);

// Whether the bytes gathered so far are a whole reply: an error report, or
// at least three bytes whose third from the end is 'E'.
[[nodiscard]] bool IsComplete(const char* data, int length);
// The points of the records that lie wholly inside the bytes (at most 21);
// a record cut off by the end of the bytes is no point. TooFew when two or
// fewer are read; BadField (with the conversion's message) when a field is
// no number or a point lies past the stage's travel (PointOutOfRange), the
// points then being of no use.
[[nodiscard]] Result Parse(const char* data, int length, Points& out, QString& error);

} // namespace omreply
