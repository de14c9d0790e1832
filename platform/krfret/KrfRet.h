#pragma once
// Merging a defect review into the inspection tool's result file (KRF text),
// in the wafer whose Slot record holds the given slot number: the image
// columns added to its defect records, edited class numbers set, and the
// review images referenced. Each call reads one file and writes another
// (through a temporary file); false, with the reason, when the input cannot
// be read or merged or the output cannot be written, and then the output
// file is left as it was.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include <QByteArray>
#include <QString>

namespace krfret
{
constexpr int kCapacity = 512; // entries of each change list
constexpr int kImagesPerEntry = 8; // image numbers per entry (7 are used)
} // namespace krfret

// The image block as one piece: the total image count, the defects that have
// images, the number of images of each and their image numbers. Image number
// k is page k of the multi-page TIFF of the result.
struct KrfImageBlock {
    int32_t Total = 0;
    int32_t DefectIds[krfret::kCapacity] = {};
    int16_t Counts[krfret::kCapacity] = {};
    int16_t Numbers[krfret::kCapacity][krfret::kImagesPerEntry] = {};
};

bool krff_AddImageField(const QString& inFile, const QString& slot, const QString& outFile, QString* error = nullptr);
// ids and codes hold kCapacity entries, newest first; an ID of 0 is unused.
// An ID listed twice takes its first (newest) code.
bool krff_ClsRet(const QString& inFile, const QString& slot, const int32_t* ids, const int16_t* codes,
    const QString& outFile, QString* error = nullptr);
bool krff_ImgRet(const QString& inFile, const QString& tiffName, const QString& slot, const KrfImageBlock* images,
    const QString& outFile, QString* error = nullptr);

namespace krfret
{
// The merges on text, for callers that hold the file in memory.
struct Edit {
    int32_t slot = 0;
    bool addImageField = false;
    std::unordered_map<int32_t, int32_t> classes; // DEFECTID -> CLASSNUMBER
    bool images = false;
    QByteArray tiffName;
    std::unordered_map<int32_t, std::vector<int32_t>> imageNumbers; // DEFECTID -> image numbers
};
[[nodiscard]] bool Merge(const QByteArray& in, const Edit& edit, QByteArray& out, QString& error);
// The slot text as a number; false for anything but a whole number.
[[nodiscard]] bool ParseSlot(const QString& slot, int32_t& value);
} // namespace krfret
