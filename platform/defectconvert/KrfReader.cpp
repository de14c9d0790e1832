#include "platform/defectconvert/KrfReader.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "platform/defectconvert/KrfLexer.h"

namespace defectconvert
{

namespace
{

using krf::Token;
using Kind = krf::Token::Kind;

// The columns of a defect record the reader uses; the rest are skipped.
enum class KrfColumn : uint8_t { Other, DefectId, XRel, YRel, XIndex, YIndex, X, Y, XSize, YSize, DSize, ClassNumber,
    ImageCount, ImageList };

KrfColumn krfColumnOf(std::string_view name)
{
    static const std::pair<std::string_view, KrfColumn> kNames[] = { { "DEFECTID", KrfColumn::DefectId },
        { "XREL", KrfColumn::XRel }, { "YREL", KrfColumn::YRel }, { "XINDEX", KrfColumn::XIndex },
        { "YINDEX", KrfColumn::YIndex }, { "X", KrfColumn::X }, { "Y", KrfColumn::Y }, { "XSIZE", KrfColumn::XSize },
        { "YSIZE", KrfColumn::YSize }, { "DSIZE", KrfColumn::DSize }, { "CLASSNUMBER", KrfColumn::ClassNumber },
        { "IMAGECOUNT", KrfColumn::ImageCount }, { "IMAGELIST", KrfColumn::ImageList } };
    for (const auto& [n, c] : kNames)
        if (krf::SameWord(name, n))
            return c;
    return KrfColumn::Other;
}

// Settings that later wafers of the file inherit.
struct KrfSettings {
    QByteArray lotId;
    QByteArray dateTime;
    int32_t orientType = 0;
    int32_t orientDirec = 0;
    double waferSize = 0.0;
    double pitchX = 0.0; // micrometres
    double pitchY = 0.0;
    double originX = 0.0;
    double originY = 0.0;
    double centreX = 0.0;
    double centreY = 0.0;
};

// Images listed per defect are few; more is a damaged count.
constexpr int32_t kMaxImagesPerDefect = 4096;
// Columns of a defect record; more is a damaged specification.
constexpr int32_t kMaxColumns = 1024;

class KrfParse
{
public:
    KrfParse(std::string_view text, const QString& fileName, std::vector<Wafer>& wafers, QString& error)
        : source(text)
        , lex(text)
        , fileName(fileName.toLocal8Bit())
        , wafers(wafers)
        , error(error)
    {
    }

    ReadResult run()
    {
        Token t = lex.Next();
        if (t.kind != Kind::Word || !krf::SameWord(t.text, "FileVersion"))
            return ReadResult::NotMine;
        lex.SkipRecord();
        for (t = lex.Next(); t.kind != Kind::Eof; t = lex.Next()) {
            if (t.kind == Kind::End)
                continue; // an empty record
            if (t.kind != Kind::Word)
                return damaged("a record begins with a text");
            if (krf::SameWord(t.text, "EndOfFile"))
                break;
            if (!record(t.text))
                return ReadResult::Damaged;
        }
        if (wafers.empty())
            return damaged("no WaferID record");
        return ReadResult::Done;
    }

private:
    ReadResult damaged(const QString& why)
    {
        error = QStringLiteral("damaged result file (%1) near byte %2").arg(why).arg(lex.Pos());
        return ReadResult::Damaged;
    }
    bool fail(const QString& why)
    {
        (void)damaged(why);
        return false;
    }

    bool number(double& v)
    {
        const Token t = lex.Next();
        return t.kind == Kind::Word && krf::ParseNumber(t.text, v);
    }
    bool integer(int32_t& v)
    {
        const Token t = lex.Next();
        return t.kind == Kind::Word && krf::ParseInt(t.text, v);
    }
    QByteArray text()
    {
        const Token t = lex.Next();
        return t.kind == Kind::Word || t.kind == Kind::Quoted ? QByteArray(t.text.data(), static_cast<qsizetype>(t.text.size())) : QByteArray();
    }
    Wafer* wafer() { return wafers.empty() ? nullptr : &wafers.back(); }

    bool record(std::string_view key)
    {
        bool ok = true;
        if (krf::SameWord(key, "WaferID")) {
            Wafer w;
            w.waferId = text();
            applySettings(w);
            wafers.push_back(std::move(w));
            recordColumns.clear();
        } else if (krf::SameWord(key, "LotID")) {
            settings.lotId = text();
            if (Wafer* w = wafer())
                w->lotId = settings.lotId;
        } else if (krf::SameWord(key, "ResultTimestamp")) {
            // The date and the time are two words.
            const Token d = lex.Next();
            if (d.kind == Kind::End || d.kind == Kind::Eof)
                return true;
            const Token h = lex.Next();
            settings.dateTime = QByteArray(d.text.data(), static_cast<qsizetype>(d.text.size()));
            if (h.kind == Kind::Word)
                settings.dateTime += ' ' + QByteArray(h.text.data(), static_cast<qsizetype>(h.text.size()));
            if (Wafer* w = wafer())
                w->dateTime = settings.dateTime;
            if (h.kind == Kind::End || h.kind == Kind::Eof)
                return true;
        } else if (krf::SameWord(key, "SampleSize")) {
            double kind = 0.0;
            ok = number(kind) && number(settings.waferSize) && settings.waferSize >= 0.0;
            if (Wafer* w = wafer())
                w->waferSize = settings.waferSize;
        } else if (krf::SameWord(key, "DiePitch")) {
            ok = number(settings.pitchX) && number(settings.pitchY);
            if (Wafer* w = wafer())
                applySettings(*w);
        } else if (krf::SameWord(key, "DieOrigin")) {
            ok = number(settings.originX) && number(settings.originY);
        } else if (krf::SameWord(key, "SampleCenterLocation")) {
            ok = number(settings.centreX) && number(settings.centreY);
            if (Wafer* w = wafer())
                applySettings(*w);
        } else if (krf::SameWord(key, "SampleOrientationMarkType")) {
            const QByteArray v = text().toUpper();
            settings.orientType = v == "NOTCH" ? 1 : 0;
            if (Wafer* w = wafer())
                w->orientType = settings.orientType;
        } else if (krf::SameWord(key, "OrientationMarkLocation")) {
            const QByteArray v = text().toUpper();
            settings.orientDirec = v == "RIGHT" ? 1 : v == "UP" || v == "TOP" ? 2 : v == "LEFT" ? 3 : 0;
            if (Wafer* w = wafer())
                w->orientDirec = settings.orientDirec;
        } else if (krf::SameWord(key, "Slot")) {
            Wafer* w = wafer();
            int32_t slot = 0;
            if (!w)
                return fail(QStringLiteral("Slot before WaferID"));
            ok = integer(slot);
            w->slotId = slot;
        } else if (krf::SameWord(key, "SampleTestPlan")) {
            return testPlan();
        } else if (krf::SameWord(key, "DefectRecordSpec")) {
            return recordSpec();
        } else if (krf::SameWord(key, "DefectList")) {
            return defectList();
        } else {
            lex.SkipRecord();
            return true;
        }
        if (!ok)
            return fail(QString::fromLatin1(key.data(), static_cast<int>(key.size())) + QStringLiteral(" value"));
        lex.SkipRecord();
        return true;
    }

    void applySettings(Wafer& w) const
    {
        w.equipId = 0;
        w.lotId = settings.lotId;
        w.dateTime = settings.dateTime;
        w.defectFile = fileName;
        w.orientType = settings.orientType;
        w.orientDirec = settings.orientDirec;
        w.waferSize = settings.waferSize;
        w.diePitchX = settings.pitchX / 1000.0;
        w.diePitchY = settings.pitchY / 1000.0;
        // The wafer centre lies at minus the origin offset from the origin die's corner.
        w.orgOffsetX = -settings.centreX / 1000.0;
        w.orgOffsetY = -settings.centreY / 1000.0;
    }

    bool testPlan()
    {
        Wafer* w = wafer();
        int32_t n = 0;
        if (!w || !integer(n) || n < 0)
            return fail(QStringLiteral("SampleTestPlan"));
        w->dieEnable = true;
        for (int32_t i = 0; i < n; ++i) {
            int32_t c = 0;
            int32_t r = 0;
            if (!integer(c) || !integer(r))
                return fail(QStringLiteral("SampleTestPlan die"));
            w->enabledDies.insert(Wafer::DieKey(c, r));
        }
        lex.SkipRecord();
        return true;
    }

    bool recordSpec()
    {
        int32_t n = 0;
        if (!integer(n) || n < 1 || n > kMaxColumns)
            return fail(QStringLiteral("DefectRecordSpec count"));
        recordColumns.clear();
        for (int32_t i = 0; i < n; ++i) {
            const Token t = lex.Next();
            if (t.kind != Kind::Word)
                return fail(QStringLiteral("DefectRecordSpec names"));
            recordColumns.push_back(krfColumnOf(t.text));
        }
        lex.SkipRecord();
        return true;
    }

    // The next word of a defect record, scanned in place (a defect list is
    // nearly the whole file): 1 a word, its number in d when wanted; 0 the
    // record's end; -1 a quoted text or the file's end; -2 no number.
    int nextValue(double& d, bool wanted)
    {
        const char* s = source.data();
        const size_t n = source.size();
        size_t p = lex.Pos();
        while (p < n && krf::Lexer::isBlank(s[p]))
            ++p;
        if (p >= n || s[p] == '"') {
            lex.SetPos(p);
            return -1;
        }
        if (s[p] == ';') {
            lex.SetPos(p + 1);
            return 0;
        }
        size_t e = p;
        if (wanted) {
            // Digits with one point give the value on the way.
            const bool negative = s[e] == '-';
            if (negative)
                ++e;
            uint64_t mantissa = 0;
            int digits = 0;
            int fraction = -1;
            for (; e < n && digits <= 15; ++e) {
                const char c = s[e];
                if (c >= '0' && c <= '9') {
                    mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
                    ++digits;
                    if (fraction >= 0)
                        ++fraction;
                } else if (c == '.' && fraction < 0) {
                    fraction = 0;
                } else {
                    break;
                }
            }
            if (digits > 0 && digits <= 15 && (e >= n || krf::Lexer::isBlank(s[e]) || s[e] == ';')) {
                static constexpr double kTens[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
                    1e12, 1e13, 1e14, 1e15 };
                const double v = static_cast<double>(mantissa) / kTens[fraction < 0 ? 0 : fraction];
                d = negative ? -v : v;
                lex.SetPos(e);
                return 1;
            }
        }
        while (e < n && !krf::Lexer::isBlank(s[e]) && s[e] != ';')
            ++e;
        lex.SetPos(e);
        if (!wanted)
            return 1;
        return krf::ParseNumber(source.substr(p, e - p), d) ? 1 : -2;
    }

    bool defectList()
    {
        Wafer* w = wafer();
        if (!w || recordColumns.empty())
            return fail(QStringLiteral("DefectList without WaferID or DefectRecordSpec"));
        const double px = w->diePitchX * 1000.0;
        const double py = w->diePitchY * 1000.0;
        bool hasIndex = false;
        for (KrfColumn c : recordColumns)
            hasIndex = hasIndex || c == KrfColumn::XIndex;
        // A defect takes a line of some 40 bytes or more: room for all at once.
        w->defects.reserve(w->defects.size() + (source.size() - lex.Pos()) / 40);
        for (;;) {
            double v[static_cast<int>(KrfColumn::ImageList) + 1] = {};
            int32_t images = 0;
            for (size_t col = 0; col < recordColumns.size(); ++col) {
                const KrfColumn c = recordColumns[col];
                double d = 0.0;
                const int got = nextValue(d, c != KrfColumn::Other && c != KrfColumn::ImageList);
                if (got == 0 && col == 0)
                    return true;
                if (got == 0 || got == -1)
                    return fail(col == 0 ? QStringLiteral("DefectList ends early")
                                         : QStringLiteral("defect record cut short"));
                if (got == -2)
                    return fail(QStringLiteral("defect value"));
                if (c == KrfColumn::Other)
                    continue;
                if (c == KrfColumn::ImageList) {
                    // The list holds a page and a kind per image of the
                    // record; an empty list stands as one word, 0.
                    if (images < 0 || images > kMaxImagesPerDefect)
                        return fail(QStringLiteral("IMAGECOUNT"));
                    for (int32_t k = 1; k < 2 * images; ++k)
                        if (nextValue(d, false) != 1)
                            return fail(QStringLiteral("IMAGELIST cut short"));
                    continue;
                }
                v[static_cast<int>(c)] = d;
                if (c == KrfColumn::ImageCount)
                    images = d >= 0 && d <= kMaxImagesPerDefect ? static_cast<int32_t>(d) : -1;
            }
            auto at = [&v](KrfColumn c) { return v[static_cast<int>(c)]; };
            Defect d;
            const double id = at(KrfColumn::DefectId);
            const double cls = at(KrfColumn::ClassNumber);
            if (id < -2147483648.0 || id > 2147483647.0 || cls < -2147483648.0 || cls > 2147483647.0)
                return fail(QStringLiteral("DEFECTID or CLASSNUMBER out of range"));
            d.id = static_cast<int32_t>(id);
            d.classNumber = static_cast<int32_t>(cls);
            if (hasIndex) {
                d.x = (at(KrfColumn::XIndex) * px + settings.originX + at(KrfColumn::XRel)) / 1000.0;
                d.y = (at(KrfColumn::YIndex) * py + settings.originY + at(KrfColumn::YRel)) / 1000.0;
            } else {
                d.x = at(KrfColumn::X) / 1000.0;
                d.y = at(KrfColumn::Y) / 1000.0;
            }
            d.sizeA = at(KrfColumn::XSize) / 1000.0;
            d.sizeB = at(KrfColumn::YSize) / 1000.0;
            d.sizeC = at(KrfColumn::DSize) / 1000.0;
            d.imageCount = std::max(images, 0);
            w->defects.push_back(d);
        }
    }

    std::string_view source;
    krf::Lexer lex;
    QByteArray fileName;
    std::vector<Wafer>& wafers;
    QString& error;
    KrfSettings settings;
    std::vector<KrfColumn> recordColumns;
};

} // namespace

ReadResult KrfReader::Read(const QString& fileName, const QByteArray& bytes, std::vector<Wafer>& wafers, QString& error)
{
    KrfParse parse(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), fileName, wafers, error);
    const ReadResult r = parse.run();
    if (r != ReadResult::Done)
        wafers.clear();
    return r;
}

} // namespace defectconvert
