#pragma once
// The binary result files of one measured point, kept so that a measurement
// can be shown again without measuring: the procedures' values (".ca1"), the
// found edge lines and constructed segments (".ca2"), the matching offset
// (".mch") and the repositioning cross points (".rep"). Numbers are
// little-endian; every reader refuses a record or count that runs past the
// bytes it holds.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QString>

class TResultInfo;

// What the engine leaves for one procedure: the distance, x and y components
// (or the angle) in the first doubles.
using TResultArea = std::array<double, 16>;

// A growing byte buffer with a read and write position.
class TResultStream
{
public:
    QByteArray Bytes;
    qsizetype Position = 0;

    void Clear()
    {
        Bytes.clear();
        Position = 0;
    }
    [[nodiscard]] qsizetype Left() const { return Bytes.size() - Position; }
    void WriteBytes(const void* data, qsizetype size);
    void WriteInt32(int32_t v);
    void WriteDouble(double v);
    void WriteByte(uint8_t v);
    // False (and nothing read) when fewer bytes are left.
    bool ReadBytes(void* data, qsizetype size);
    bool ReadInt32(int32_t& v);
    bool ReadDouble(double& v);
    bool ReadByte(uint8_t& v);
};

struct TReposPair {
    int32_t First = 0, Second = 0;
    double X = 0, Y = 0;
    bool operator==(const TReposPair&) const = default;
};

class TResultSave
{
public:
    static constexpr int kCalcRecordSize = 140;
    static constexpr int kMatchRecordSize = 28;
    static constexpr int kSegmentRecordSize = 32;
    static constexpr int kReposPairSize = 24;

    TResultSave();
    ~TResultSave();
    TResultSave(const TResultSave&) = delete;
    TResultSave& operator=(const TResultSave&) = delete;

    TResultStream CalcStream, InfoStream, MatchStream, ReposStream;
    std::unique_ptr<TResultInfo> ResultInfo;

    void ClearCalc();
    void ClearMatch() { MatchStream.Clear(); }
    void ClearRepos() { ReposStream.Clear(); }

    // base + ".ca1" and ".ca2"; ".mch"; ".rep". Saving replaces each file
    // whole; false when a file cannot be read or written.
    bool SaveCalc(const QString& base);
    bool LoadCalc(const QString& base);
    bool SaveMatch(const QString& base);
    bool LoadMatch(const QString& base);
    bool SaveRepos(const QString& base);
    bool LoadRepos(const QString& base);

    // One procedure's record: its result area, whether the engine computed
    // it and its status (0 measured, 4 calculation error, 5 missing line,
    // 6 not measured).
    void WriteCalcRecord(const TResultArea& area, bool success, uint8_t status = 0);
    // The next record; false at the end (or before a cut record), leaving
    // area, flag and status as they were.
    bool ReadCalcRecord(TResultArea& area, bool& success, uint8_t* status = nullptr);
    void WriteResultInfo(const TResultInfo& info);
    // Appends the stream's items to ResultInfo (made when there is none);
    // false when a count runs past the bytes left, keeping the items read before.
    bool ReadResultInfo();
    void WriteMatch(bool success, double dx, double dy);
    bool ReadMatch(double& dx, double& dy, bool& success);
    void WriteRepos(int32_t count, int32_t status, const std::vector<TReposPair>& pairs);
    // From the start: the status, and the count when the status is 0 (else 0).
    bool ReadReposHeader(int32_t& count, int32_t& status);
    // The pairs too; false when the count runs past the bytes left.
    bool ReadRepos(int32_t& count, int32_t& status, std::vector<TReposPair>& pairs);
};
