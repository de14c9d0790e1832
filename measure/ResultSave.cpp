/*
 * Turns measurement results into byte records and back, and moves those bytes to and from disk.
 * Writers append to an in-memory stream at its position, and a save then puts the whole buffer in
 * a file; a load fills the buffer, after which the record readers step through it. Each stream has
 * a single position shared by reading and writing, so bytes just written can be read only after
 * the position is set back. Record readers compare the bytes left with a fixed record size or a
 * count first, which is why many single reads after that ignore their result. Every calculation,
 * matching and repositioning record set starts with a version number that is read but not
 * compared.
 */
#include "measure/ResultSave.h"

#include <cstring>

#include <QFile>
#include <QtEndian>

#include "measure/engine/LineCalc.h"
#include "platform/base/AtomicFile.h"
#include "platform/base/Paths.h"

namespace resultsave
{

constexpr double kVersion = 1.0;

QString FileOf(const QString& base, const char* extension)
{
    return MapWindowsPath(base + QString::fromLatin1(extension));
}

bool SaveStream(const TResultStream& stream, const QString& file)
{
    // The buffer goes out from its first byte, wherever Position stands.
    return WriteFileAtomically(file, stream.Bytes);
}

bool LoadStream(TResultStream& stream, const QString& file)
{
    // Clearing first puts the position at 0, ready for the readers, and means a file that cannot
    // be opened leaves an empty stream rather than the previous point's data.
    stream.Clear();
    QFile f(ResolvePath(file));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    stream.Bytes = f.readAll();
    return f.error() == QFileDevice::NoError;
}

void WriteSegment(TResultStream& s, const TSegment& seg)
{
    for (const double v : { seg.P1.X, seg.P1.Y, seg.P2.X, seg.P2.Y })
        s.WriteDouble(v);
}

bool ReadSegments(TResultStream& s, std::vector<TSegment>& out)
{
    int32_t count = 0;
    // Dividing the bytes left avoids the overflow that multiplying a large count could bring. With
    // 100 bytes left, 100 / 32 is 3, so a count of 4 is refused before anything is appended. Once
    // this passes, the reads in the loop cannot run short.
    if (!s.ReadInt32(count) || count < 0 || count > s.Left() / TResultSave::kSegmentRecordSize)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        TSegment seg;
        (void)s.ReadDouble(seg.P1.X), (void)s.ReadDouble(seg.P1.Y), (void)s.ReadDouble(seg.P2.X),
            (void)s.ReadDouble(seg.P2.Y);
        out.push_back(seg);
    }
    return true;
}

} // namespace resultsave

// ---- stream ----

void TResultStream::WriteBytes(const void* data, qsizetype size)
{
    // A position beyond the end is filled up with zeros first. With 10 bytes held, position 15 and
    // 4 bytes to write, the buffer grows to 15 and then to 19. A write inside the buffer
    // overwrites in place and keeps what follows.
    if (Position > Bytes.size())
        Bytes.resize(Position, '\0');
    const qsizetype end = Position + size;
    if (end > Bytes.size())
        Bytes.resize(end);
    std::memcpy(Bytes.data() + Position, data, static_cast<size_t>(size));
    Position = end;
}

namespace resultsave
{

template <class T> void WriteLittle(TResultStream& s, T v)
{
    const T le = qToLittleEndian(v);
    s.WriteBytes(&le, sizeof le);
}

template <class T> bool ReadLittle(TResultStream& s, T& v)
{
    // The value is read into a local first, so v keeps its old content when too few bytes are
    // left.
    T le {};
    if (!s.ReadBytes(&le, sizeof le))
        return false;
    v = qFromLittleEndian(le);
    return true;
}

} // namespace resultsave

void TResultStream::WriteInt32(int32_t v)
{
    resultsave::WriteLittle(*this, v);
}

void TResultStream::WriteDouble(double v)
{
    resultsave::WriteLittle(*this, v);
}

void TResultStream::WriteByte(uint8_t v)
{
    WriteBytes(&v, 1);
}

bool TResultStream::ReadBytes(void* data, qsizetype size)
{
    // Left is negative when the position lies past the end, so even a read of size 0 fails there.
    if (size < 0 || Position < 0 || Left() < size)
        return false;
    std::memcpy(data, Bytes.constData() + Position, static_cast<size_t>(size));
    Position += size;
    return true;
}

bool TResultStream::ReadInt32(int32_t& v)
{
    return resultsave::ReadLittle(*this, v);
}

bool TResultStream::ReadDouble(double& v)
{
    return resultsave::ReadLittle(*this, v);
}

bool TResultStream::ReadByte(uint8_t& v)
{
    return ReadBytes(&v, 1);
}

// ---- result files ----

TResultSave::TResultSave() = default;
// Constructor and destructor are defined here, not in the header, because the header only
// forward-declares TResultInfo and unique_ptr needs the complete type to delete it.
TResultSave::~TResultSave() = default;

void TResultSave::ClearCalc()
{
    CalcStream.Clear();
    InfoStream.Clear();
    ResultInfo.reset();
}

bool TResultSave::SaveCalc(const QString& base)
{
    // The second file is written only if the first one succeeded, so a false result may still
    // leave a new .ca1 beside an older .ca2.
    return resultsave::SaveStream(CalcStream, resultsave::FileOf(base, ".ca1"))
        && resultsave::SaveStream(InfoStream, resultsave::FileOf(base, ".ca2"));
}

bool TResultSave::LoadCalc(const QString& base)
{
    // ResultInfo is dropped as well, because ReadResultInfo appends and would otherwise add the
    // new items behind those of the last point. Loading only fills the streams; the records are
    // decoded by the Read calls.
    ClearCalc();
    return resultsave::LoadStream(CalcStream, resultsave::FileOf(base, ".ca1"))
        && resultsave::LoadStream(InfoStream, resultsave::FileOf(base, ".ca2"));
}

bool TResultSave::SaveMatch(const QString& base)
{
    return resultsave::SaveStream(MatchStream, resultsave::FileOf(base, ".mch"));
}

bool TResultSave::LoadMatch(const QString& base)
{
    return resultsave::LoadStream(MatchStream, resultsave::FileOf(base, ".mch"));
}

bool TResultSave::SaveRepos(const QString& base)
{
    return resultsave::SaveStream(ReposStream, resultsave::FileOf(base, ".rep"));
}

bool TResultSave::LoadRepos(const QString& base)
{
    return resultsave::LoadStream(ReposStream, resultsave::FileOf(base, ".rep"));
}

void TResultSave::WriteCalcRecord(const TResultArea& area, bool success, uint8_t status)
{
    // The record is 8 bytes of version, 16 doubles or 128 bytes of values, 1 flag byte and 3 tail
    // bytes, 140 in all. This must stay equal to kCalcRecordSize, which the reader relies on.
    CalcStream.WriteDouble(resultsave::kVersion);
    for (const double v : area)
        CalcStream.WriteDouble(v);
    CalcStream.WriteByte(success ? 1 : 0);
    // The procedure's status rides in the first byte after the flag, which
    // readers of the record skip, so that a missing line or a failed
    // calculation stays on record after the run.
    const uint8_t tail[3] = { status, 0, 0 };
    CalcStream.WriteBytes(tail, 3);
}

bool TResultSave::ReadCalcRecord(TResultArea& area, bool& success, uint8_t* status)
{
    if (CalcStream.Left() < kCalcRecordSize)
        return false;
    double version = 0;
    (void)CalcStream.ReadDouble(version);
    TResultArea read {};
    for (double& v : read)
        (void)CalcStream.ReadDouble(v);
    uint8_t flag = 0;
    (void)CalcStream.ReadByte(flag);
    uint8_t kept = 0;
    (void)CalcStream.ReadByte(kept);
    // Skips the two unused tail bytes so that the position lands on the next record.
    CalcStream.Position += 2;
    area = read;
    success = flag != 0;
    if (status)
        *status = kept;
    return true;
}

void TResultSave::WriteResultInfo(const TResultInfo& info)
{
    // The layout is the item count, then two lists per item, each a count followed by 32 bytes per
    // segment. An item with 2 segments and 1 edge line takes 4 + 64 + 4 + 32 = 104 bytes. A null
    // item is the single number -1, which no list size can be.
    InfoStream.WriteInt32(info.Count());
    for (int i = 0; i < info.Count(); ++i) {
        const TResultInfoSub* item = info.Items(i);
        if (!item) {
            InfoStream.WriteInt32(-1);
            continue;
        }
        for (const std::vector<TSegment>* list : { &item->Segments, &item->EdgeLines }) {
            InfoStream.WriteInt32(static_cast<int32_t>(list->size()));
            for (const TSegment& s : *list)
                resultsave::WriteSegment(InfoStream, s);
        }
    }
}

bool TResultSave::ReadResultInfo()
{
    if (!ResultInfo)
        ResultInfo = std::make_unique<TResultInfo>();
    int32_t count = 0;
    // Each item takes at least its own count.
    if (!InfoStream.ReadInt32(count) || count < 0 || count > InfoStream.Left() / 4)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        // The item is started before its marker is examined, so one stored as -1 still takes its
        // place and later items keep their index.
        TResultInfoSub* item = ResultInfo->Start();
        const qsizetype at = InfoStream.Position;
        int32_t segments = 0;
        if (!InfoStream.ReadInt32(segments))
            return false;
        if (segments == -1)
            continue;
        // The number just read was only a look ahead. If it is not the marker, it is the count of
        // the first list, so the position goes back for ReadSegments to read it again.
        InfoStream.Position = at;
        if (!resultsave::ReadSegments(InfoStream, item->Segments)
            || !resultsave::ReadSegments(InfoStream, item->EdgeLines))
            return false;
    }
    return true;
}

void TResultSave::WriteMatch(bool success, double dx, double dy)
{
    // Three doubles, the flag and 3 padding bytes give the 28 bytes of kMatchRecordSize.
    MatchStream.WriteDouble(resultsave::kVersion);
    MatchStream.WriteDouble(dx);
    MatchStream.WriteDouble(dy);
    MatchStream.WriteByte(success ? 1 : 0);
    const uint8_t padding[3] = {};
    MatchStream.WriteBytes(padding, 3);
}

bool TResultSave::ReadMatch(double& dx, double& dy, bool& success)
{
    if (MatchStream.Left() < kMatchRecordSize)
        return false;
    double version = 0, x = 0, y = 0;
    uint8_t flag = 0;
    (void)MatchStream.ReadDouble(version);
    (void)MatchStream.ReadDouble(x);
    (void)MatchStream.ReadDouble(y);
    (void)MatchStream.ReadByte(flag);
    MatchStream.Position += 3;
    dx = x;
    dy = y;
    success = flag != 0;
    return true;
}

void TResultSave::WriteRepos(int32_t count, int32_t status, const std::vector<TReposPair>& pairs)
{
    // Unlike the calculation and matching writers, this replaces the stream's content, so it holds
    // one set of pairs at a time.
    ReposStream.Clear();
    ReposStream.WriteDouble(resultsave::kVersion);
    ReposStream.WriteInt32(status);
    ReposStream.WriteInt32(count);
    for (int32_t i = 0; i < count; ++i) {
        // The file must hold as many pairs as its count says. With a count of 3 and only 2 pairs
        // given, the third is written as zeros; pairs beyond the count are left out.
        const TReposPair p = i < static_cast<int32_t>(pairs.size()) ? pairs[static_cast<size_t>(i)] : TReposPair {};
        ReposStream.WriteInt32(p.First);
        ReposStream.WriteInt32(p.Second);
        ReposStream.WriteDouble(p.X);
        ReposStream.WriteDouble(p.Y);
    }
}

bool TResultSave::ReadReposHeader(int32_t& count, int32_t& status)
{
    // Rewinding here lets the header be read straight after writing, or more than once.
    ReposStream.Position = 0;
    double version = 0;
    int32_t s = 0, c = 0;
    if (!ReposStream.ReadDouble(version) || !ReposStream.ReadInt32(s))
        return false;
    if (s == 0 && !ReposStream.ReadInt32(c))
        return false;
    status = s;
    count = c;
    return true;
}

bool TResultSave::ReadRepos(int32_t& count, int32_t& status, std::vector<TReposPair>& pairs)
{
    int32_t c = 0, s = 0;
    if (!ReadReposHeader(c, s))
        return false;
    pairs.clear();
    // The header has moved the position to the first pair, so Left covers pairs only. On a
    // non-zero status the count is 0, and the call succeeds with an empty list.
    if (c < 0 || c > ReposStream.Left() / kReposPairSize)
        return false;
    for (int32_t i = 0; i < c; ++i) {
        TReposPair p;
        (void)ReposStream.ReadInt32(p.First);
        (void)ReposStream.ReadInt32(p.Second);
        (void)ReposStream.ReadDouble(p.X);
        (void)ReposStream.ReadDouble(p.Y);
        pairs.push_back(p);
    }
    count = c;
    status = s;
    return true;
}
