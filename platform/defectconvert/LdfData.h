#pragma once
// An inspection list (".ldf"): header lines "LotID", "WaferID" and
// "SampleSize" (each its keyword and a value), then after the line beginning
// "InspectionDataList" one defect per line of nine numbers (No, X, Y, Value3,
// Value4, Value5, SizeX, SizeY, ClassCode) up to the line that holds a ";" or
// is empty. A line of only ";" closes the list without being a defect; a
// line with numbers and a ";" is the last defect.

#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

struct TLDFRecord {
    int32_t No = 0;
    double X = 0.0;
    double Y = 0.0;
    double Value3 = 0.0; // the file's value x 1000
    double Value4 = 0.0; // the file's value x 1000
    int32_t Value5 = 0;
    int32_t SizeX = 0;
    int32_t SizeY = 0;
    int32_t ClassCode = 0;
};

class TLDFData
{
public:
    int Count = 0;
    QString LotID;
    QString WaferID;
    double SampleSize = 0.0;
    std::vector<TLDFRecord> Records;

    // Reads the list from the file's lines. False when "LotID", "SampleSize"
    // or "InspectionDataList" is missing or the list holds no defect; the
    // values then stay as far as they were read, with Count 0.
    bool ReadLines(const QStringList& lines);
    bool ReadFile(const QString& fileName);

    // The second word of a line: the word after the first, ended by a blank,
    // ";" or the end of the line.
    [[nodiscard]] static QString SecondToken(const QString& line);
    // A data line's nine numbers (a word that is no number counts as 0).
    [[nodiscard]] static TLDFRecord ParseRecord(const QString& line);
};
