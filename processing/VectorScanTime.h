#pragma once
// The time a vector processing area takes: one pass of its vector scan data
// on the scan board, from the strokes' headers and the board's timing rule,
// and the hand-over of a whole file to the processing view's scan control.
//
// A file over 8 MiB is refused by the board: the routines then answer -1.0 as
// it is (not multiplied by a repeat count and not stored as an area time), so
// every caller reads a negative time as "no time".

#include <QString>

class QIODevice;
class TKYRProcData;

// Milliseconds of one pass of the strokes in stream (read from its start),
// with the default blank (units of 103 clocks), frame (units of 1003 clocks)
// and settle (clocks) waits for strokes that leave their own at 0; -1.0 and
// the message "File size over !!" for a stream over 8 MiB. firstDwell is set
// to 0 after the size check and then to the dwell in microseconds of the
// first stroke whose dwell is at least 0.1 us. Only the headers are read;
// the points are skipped.
[[nodiscard]] double CalcVectorScanTime(
    QIODevice& stream, int blankWait, int frameWait, int settleWait, double& firstDwell);
// Clocks of one point at a dwell of dwellNs nanoseconds.
[[nodiscard]] double CalcDwellTicks(double dwellNs);

// The time of the area's vector file (its BITMAPFILE) with the bitmap-to-vector
// dialog's waits: stores the pass in microseconds as the item's
// VectorFrameTime, clears the time mark of every area of its collection and
// returns repeatCount times the pass. 0 when the file does not exist
// (firstDwell then keeps its value); -1.0 for a file over 8 MiB.
[[nodiscard]] double GetVectorAreaTime(TKYRProcData* item, double& firstDwell, int repeatCount);
// The time of a named vector file with the processing view's scan-control
// waits: stores and returns repeatCount times the pass in microseconds as the
// item's VectorTotalTime; 0 when the file cannot be opened, -1.0 over 8 MiB.
[[nodiscard]] double GetVectorFileTime(
    TKYRProcData* item, double& firstDwell, int repeatCount, const QString& fileName);
// Hands the whole file to the processing view's scan control, with the
// bitmap-to-vector dialog's waits, and returns the time the control gives
// back; 0 when the file does not exist or there is no scan control.
[[nodiscard]] double SendVectorFile(const QString& fileName);
