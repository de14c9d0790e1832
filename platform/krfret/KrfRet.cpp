/*
 * Rewrites a KRF result file for the wafers of one slot, passing the other text through byte for
 * byte. The three public krff functions each fill an Edit and hand it to krfretRun, which parses
 * the slot, reads the whole input, merges in memory and writes the output only if all of that
 * worked. KrfMerge walks the token stream once and tracks the current wafer; records to change are
 * rebuilt, and the text between them is copied as it stands. A wafer's Slot must come before its
 * DefectRecordSpec, and that before its DefectList, for the edits to be complete.
 */
#include "platform/krfret/KrfRet.h"

#include <QFile>

#include "platform/base/AtomicFile.h"
#include "platform/defectconvert/KrfLexer.h"

namespace krfret
{

namespace
{

using krf::Token;
using TKind = krf::Token::Kind;

QByteArray krfretBytes(std::string_view v) { return QByteArray(v.data(), static_cast<qsizetype>(v.size())); }

class KrfMerge
{
public:
    KrfMerge(const QByteArray& in, const Edit& edit, QByteArray& out, QString& error)
        : text(in.constData(), static_cast<size_t>(in.size()))
        , lex(text)
        , edit(edit)
        , out(out)
        , error(error)
    {
    }

    // Scans record by record. Copying is lazy: text is appended only when a record has to be
    // replaced or at the end, through copyTo and skipTo, so an untouched stretch goes over in one
    // piece.
    bool run()
    {
        // text is a view into the input, so in and out must be different arrays; clearing a shared
        // one would pull the text away.
        out.clear();
        out.reserve(text.size() + text.size() / 8 + 256);
        for (Token t = lex.Next(); t.kind != TKind::Eof; t = lex.Next()) {
            if (t.kind != TKind::Word) {
                if (t.kind == TKind::End)
                    continue;
                return fail(QStringLiteral("a record begins with a text"));
            }
            const size_t begin = t.begin;
            if (krf::SameWord(t.text, "WaferID")) {
                // A new wafer forgets the last one's slot, columns and picture name, so it cannot
                // be edited or parsed by another wafer's layout.
                inTarget = false;
                tiffWritten = false;
                recordColumns.clear();
                fileColumns = 0;
                lex.SkipRecord();
            } else if (krf::SameWord(t.text, "Slot")) {
                const Token v = lex.Next();
                int32_t slot = 0;
                if (v.kind != TKind::Word || !krf::ParseInt(v.text, slot))
                    return fail(QStringLiteral("Slot value"));
                // Several wafers may carry the slot number; each of them is edited, and found
                // stays true once one matched.
                inTarget = slot == edit.slot;
                found = found || inTarget;
                if (v.kind != TKind::End)
                    lex.SkipRecord();
            } else if (krf::SameWord(t.text, "TiffFileName") && inTarget && edit.images) {
                lex.SkipRecord();
                // Order matters: first the text up to the old record is copied, then the record is
                // jumped over, then the new one written.
                copyTo(begin);
                skipTo(lex.Pos());
                writeTiffName();
            } else if (krf::SameWord(t.text, "DefectRecordSpec")) {
                if (!recordSpec(begin))
                    return false;
            } else if (krf::SameWord(t.text, "DefectList")) {
                if (!defectList(begin))
                    return false;
            } else {
                lex.SkipRecord();
            }
        }
        copyTo(text.size());
        // Without this check a wrong slot would give an unchanged copy and look like success.
        if (!found)
            return fail(QStringLiteral("no wafer of slot %1").arg(edit.slot));
        return true;
    }

private:
    bool fail(const QString& why)
    {
        error = QStringLiteral("result file: %1 (near byte %2)").arg(why).arg(lex.Pos());
        return false;
    }
    void copyTo(size_t pos)
    {
        if (pos > copied)
            out.append(text.data() + copied, static_cast<qsizetype>(pos - copied));
        copied = std::max(copied, pos);
    }
    void skipTo(size_t pos) { copied = pos; }
    void writeTiffName()
    {
        out += "TiffFileName " + edit.tiffName + ";\n";
        tiffWritten = true;
    }
    int columnOf(std::string_view name) const
    {
        for (size_t i = 0; i < recordColumns.size(); ++i)
            if (krf::SameWord(std::string_view(recordColumns[i].constData(), static_cast<size_t>(recordColumns[i].size())), name))
                return static_cast<int>(i);
        return -1;
    }

    bool recordSpec(size_t begin)
    {
        const Token n = lex.Next();
        int32_t count = 0;
        if (n.kind != TKind::Word || !krf::ParseInt(n.text, count) || count < 1 || count > 1024)
            return fail(QStringLiteral("DefectRecordSpec count"));
        recordColumns.clear();
        for (int32_t i = 0; i < count; ++i) {
            const Token w = lex.Next();
            if (w.kind != TKind::Word)
                return fail(QStringLiteral("DefectRecordSpec names"));
            recordColumns.push_back(krfretBytes(w.text));
        }
        // Taken before the image columns are added, because defectList reads this many columns per
        // record. A file with 17 columns is read as 17 and written as 19.
        fileColumns = recordColumns.size();
        lex.SkipRecord();
        // The columns of other wafers are still needed, to find the end of their defect records,
        // but their text stays.
        if (!inTarget)
            return true;
        copyTo(begin);
        skipTo(lex.Pos());
        // A wafer without a TiffFileName record before this point gets one here, ahead of the
        // column list.
        if (edit.images && !tiffWritten)
            writeTiffName();
        if (edit.addImageField && columnOf("IMAGECOUNT") < 0) {
            recordColumns.push_back("IMAGECOUNT");
            recordColumns.push_back("IMAGELIST");
        }
        out += "DefectRecordSpec " + QByteArray::number(static_cast<int>(recordColumns.size()));
        for (const QByteArray& name : recordColumns)
            out += ' ' + name;
        out += " ;";
        return true;
    }

    // Parses the whole list into records, then writes it out anew. Lists of other wafers are
    // parsed too, so a broken one there also fails the merge.
    bool defectList(size_t begin)
    {
        if (recordColumns.empty())
            return fail(QStringLiteral("DefectList without DefectRecordSpec"));
        const int idCol = columnOf("DEFECTID");
        const int classCol = columnOf("CLASSNUMBER");
        const int countCol = columnOf("IMAGECOUNT");
        const int listCol = columnOf("IMAGELIST");
        const int fileCols = static_cast<int>(fileColumns);
        // Images need the columns in the file itself, so a file without them has to go through
        // krff_AddImageField first. This also makes countCol and listCol valid indexes below.
        if (inTarget && edit.images && (countCol < 0 || listCol < 0 || countCol >= fileCols || listCol >= fileCols))
            return fail(QStringLiteral("the wafer's defect records have no image columns"));
        std::vector<std::vector<QByteArray>> records;
        for (;;) {
            Token t = lex.Next();
            if (t.kind == TKind::End)
                break;
            if (t.kind != TKind::Word)
                return fail(QStringLiteral("DefectList ends early"));
            std::vector<QByteArray> rec;
            rec.reserve(recordColumns.size());
            int32_t images = 0;
            for (int col = 0; col < fileCols; ++col) {
                if (col > 0) {
                    t = lex.Next();
                    if (t.kind != TKind::Word)
                        return fail(QStringLiteral("defect record cut short"));
                }
                if (col == listCol) {
                    // A page and a kind per image; an empty list is one word.
                    if (images < 0 || images > 4096)
                        return fail(QStringLiteral("IMAGECOUNT"));
                    QByteArray list = krfretBytes(t.text);
                    // One word is already in t, so k starts at 1: two images make four words and
                    // three more are read, while zero images read no more.
                    for (int32_t k = 1; k < 2 * images; ++k) {
                        const Token w = lex.Next();
                        if (w.kind != TKind::Word)
                            return fail(QStringLiteral("IMAGELIST cut short"));
                        list += ' ' + krfretBytes(w.text);
                    }
                    rec.push_back(list);
                    continue;
                }
                if (col == countCol && !krf::ParseInt(t.text, images))
                    return fail(QStringLiteral("IMAGECOUNT"));
                rec.push_back(krfretBytes(t.text));
            }
            if (inTarget)
                records.push_back(std::move(rec));
        }
        if (!inTarget)
            return true;
        copyTo(begin);
        skipTo(lex.Pos());
        out += "DefectList";
        for (std::vector<QByteArray>& rec : records) {
            // Without a DEFECTID column id stays 0, which krff_ClsRet and krff_ImgRet do not
            // store, so their edits then touch no record.
            int32_t id = 0;
            if (idCol >= 0 && !krf::ParseInt(std::string_view(rec[static_cast<size_t>(idCol)].constData(),
                                               static_cast<size_t>(rec[static_cast<size_t>(idCol)].size())),
                    id))
                return fail(QStringLiteral("DEFECTID"));
            // Records written before the image columns were added get none.
            while (rec.size() < recordColumns.size())
                rec.push_back("0");
            if (classCol >= 0) {
                const auto c = edit.classes.find(id);
                if (c != edit.classes.end())
                    rec[static_cast<size_t>(classCol)] = QByteArray::number(c->second);
            }
            if (edit.images) {
                const auto im = edit.imageNumbers.find(id);
                if (im != edit.imageNumbers.end() && !im->second.empty()) {
                    // Numbers 3 and 5 give a count of 2 and the list "3 0 5 0". Defects with no
                    // entry keep the count and list they had.
                    rec[static_cast<size_t>(countCol)] = QByteArray::number(static_cast<int>(im->second.size()));
                    QByteArray list;
                    for (int32_t k : im->second)
                        list += (list.isEmpty() ? QByteArray() : QByteArray(" ")) + QByteArray::number(k) + " 0";
                    rec[static_cast<size_t>(listCol)] = list;
                }
            }
            out += "\n ";
            for (const QByteArray& v : rec)
                out += ' ' + v;
        }
        out += " ;";
        return true;
    }

    std::string_view text;
    krf::Lexer lex;
    const Edit& edit;
    QByteArray& out;
    QString& error;
    // Input before this offset has been copied to out or dropped on purpose.
    size_t copied = 0;
    bool inTarget = false;
    bool found = false;
    bool tiffWritten = false;
    std::vector<QByteArray> recordColumns;
    size_t fileColumns = 0; // how many of recordColumns the file itself names
};

bool krfretReadFile(const QString& path, QByteArray& bytes, QString& error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return false;
    }
    bytes = f.readAll();
    // readAll gives back what it got even after a failure, so the error has to be asked for
    // separately; otherwise a cut-off file would be merged.
    if (f.error() != QFileDevice::NoError) {
        error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

bool krfretRun(const QString& inFile, const QString& slot, Edit& edit, const QString& outFile, QString* error)
{
    QString why;
    QByteArray in;
    QByteArray out;
    bool ok = ParseSlot(slot, edit.slot);
    if (!ok)
        why = QStringLiteral("slot \"%1\" is not a number").arg(slot);
    // The chain stops at the first failure, so why holds the reason of that step, and outFile is
    // not touched before the merge has worked.
    ok = ok && krfretReadFile(inFile, in, why) && Merge(in, edit, out, why);
    if (ok && !WriteFileAtomically(outFile, out, &why))
        ok = false;
    if (!ok && error)
        *error = why;
    return ok;
}

} // namespace

bool ParseSlot(const QString& slot, int32_t& value)
{
    const QByteArray s = slot.trimmed().toLatin1();
    return !s.isEmpty() && krf::ParseInt(std::string_view(s.constData(), static_cast<size_t>(s.size())), value);
}

bool Merge(const QByteArray& in, const Edit& edit, QByteArray& out, QString& error)
{
    KrfMerge merge(in, edit, out, error);
    const bool ok = merge.run();
    // A failure may come after part of the text was written; the caller gets none of it.
    if (!ok)
        out.clear();
    return ok;
}

} // namespace krfret

bool krff_AddImageField(const QString& inFile, const QString& slot, const QString& outFile, QString* error)
{
    krfret::Edit edit;
    edit.addImageField = true;
    return krfret::krfretRun(inFile, slot, edit, outFile, error);
}

bool krff_ClsRet(const QString& inFile, const QString& slot, const int32_t* ids, const int16_t* codes,
    const QString& outFile, QString* error)
{
    krfret::Edit edit;
    for (int i = 0; ids && codes && i < krfret::kCapacity; ++i)
        if (ids[i] != 0)
            edit.classes.emplace(ids[i], codes[i]); // the first (newest) entry stays
    return krfret::krfretRun(inFile, slot, edit, outFile, error);
}

bool krff_ImgRet(const QString& inFile, const QString& tiffName, const QString& slot, const KrfImageBlock* images,
    const QString& outFile, QString* error)
{
    krfret::Edit edit;
    edit.images = true;
    for (const QChar c : tiffName) {
        // The name is written without quotes and its record ends at a semicolon, so "lot 7.tif" or
        // "a;b.tif" would break the record.
        if (c == QLatin1Char('"') || c == QLatin1Char(';') || c.unicode() < 0x20 || c.isSpace()) {
            if (error)
                *error = QStringLiteral("the picture file name \"%1\" cannot stand in a result file").arg(tiffName);
            return false;
        }
    }
    edit.tiffName = tiffName.toUtf8();
    for (int i = 0; images && i < krfret::kCapacity; ++i) {
        if (images->DefectIds[i] == 0 || images->Counts[i] <= 0)
            continue;
        std::vector<int32_t>& list = edit.imageNumbers[images->DefectIds[i]];
        // As with classes, the first entry of a defect wins.
        if (!list.empty())
            continue;
        // The count column is later taken from the list's length, so an entry with a count of 12
        // yields 8 numbers and a written count of 8.
        for (int k = 0; k < images->Counts[i] && k < krfret::kImagesPerEntry; ++k)
            list.push_back(images->Numbers[i][k]);
    }
    return krfret::krfretRun(inFile, slot, edit, outFile, error);
}
