// The files of the programs: multi-area data ".spn", cross-section data
// ".spc"/".spt"/".sps" and the program file ".prf".
#include <optional>

#include <QFileInfo>
#include <QSet>

#include "platform/base/IniFile.h"
#include "foundation/windows/ProcessViewTools.h"
#include "platform/base/Paths.h"
#include "processing/ProcControl.h"

namespace proccontrolfiles
{
// Reader and writer share this one section name for the head of the data files and the settings of
// the program file, so it has to change for both at once.
const QString kGeneral = QStringLiteral("GENERAL");
// Taken for a missing CREATETIME by the data readers and the program-file reader alike. It is
// handed over as text, in the same way as the defaults of the numbers, and becomes a date only
// inside the reader.
const QString kDefaultDate = QStringLiteral("99/12/31 00:00:00");
// More areas than any program can hold: a larger count is a damaged file.
constexpr int kMaxProcCount = 9999;

// Narrows an integer from a file to the byte fields of the records by keeping its low eight bits.
// Nothing is rejected or clamped: 3 stays 3, 256 becomes 0, 300 becomes 44 and -1 becomes 255.
uint8_t Byte(int value)
{
    return static_cast<uint8_t>(value & 0xFF);
}

// The scan part most step sections share, in their order.
template <class R> void ReadScan(const ProcIniReader& in, const QString& s, R& r, const QString& dwellDefault)
{
    // The dwell default is the caller's because it differs by step: the line mark passes 100.0,
    // the other steps 4.0. SCANMETHOD is left to the callers, since TLineMarkParam has no such
    // field and the template would not compile for it.
    r.Dwell = in.Number(s, QStringLiteral("DWELL"), dwellDefault);
    r.ScanCondName = in.String(s, QStringLiteral("SCANCONDNAME"), DefaultScanCondName(), kShortNameLength);
    r.ScanDirec = Byte(in.Integer(s, QStringLiteral("SCANDIREC"), 0));
    r.ScanMode = Byte(in.Integer(s, QStringLiteral("SCANMODE"), 0));
    r.OverlapRatio = in.Number(s, QStringLiteral("OVERLAPRATIO"), QStringLiteral("0.0"));
    // A missing key gives 4 here although a new record starts with 0, so a record read from a file
    // without the key differs from a default-constructed one.
    r.ThinOut = in.Integer(s, QStringLiteral("THINOUT"), 4);
}

// Counterpart of ReadScan. It is given no section: the keys go to the section last opened in the
// writer, so the caller must call Section first. The key texts must match those of ReadScan, or a
// saved value comes back as its default.
template <class R> void WriteScan(ProcIniWriter& out, const R& r, bool withDwell = true)
{
    // The line mark alone passes false, which keeps its dwell out of the saved keys.
    if (withDwell)
        out.Number(QStringLiteral("DWELL"), r.Dwell);
    out.String(QStringLiteral("SCANCONDNAME"), r.ScanCondName);
    out.Integer(QStringLiteral("SCANDIREC"), r.ScanDirec);
    out.Integer(QStringLiteral("SCANMODE"), r.ScanMode);
    out.Number(QStringLiteral("OVERLAPRATIO"), r.OverlapRatio);
    out.Integer(QStringLiteral("THINOUT"), r.ThinOut);
}

// Gas and drift keys for the records that have all four fields. The deposition record has drift
// but no GaeOn or GaeGas, so its two drift keys are read and written on their own; the line mark
// has neither pair.
template <class R> void ReadGasDrift(const ProcIniReader& in, const QString& s, R& r)
{
    r.GaeOn = in.Boolean(s, QStringLiteral("GAEON"), false);
    r.GaeGas = in.String(s, QStringLiteral("GAEGAS"), QString(), kShortNameLength);
    r.DriftOnOff = in.Boolean(s, QStringLiteral("DRIFTONOFF"), false);
    r.DriftInt = in.Integer(s, QStringLiteral("DRIFTINT"), 0);
}

// Writes into the section the caller has open, with the same four keys ReadGasDrift looks up.
template <class R> void WriteGasDrift(ProcIniWriter& out, const R& r)
{
    out.Boolean(QStringLiteral("GAEON"), r.GaeOn);
    out.String(QStringLiteral("GAEGAS"), r.GaeGas);
    out.Boolean(QStringLiteral("DRIFTONOFF"), r.DriftOnOff);
    out.Integer(QStringLiteral("DRIFTINT"), r.DriftInt);
}

// Tilt keys of the finish, slice, bottom and side cuts. The defaults come from the caller because
// the steps differ: the bottom cut starts with tilt on at 20.0 and down step 2, the side cut off
// at 0.0 and 0, the finish cuts and the slice off at 0.0 and 2.
template <class R>
void ReadTilt(const ProcIniReader& in, const QString& s, R& r, bool on, const QString& angle, int downStep)
{
    r.TiltOnOff = in.Boolean(s, QStringLiteral("TILTONOFF"), on);
    r.TiltAngle = in.Number(s, QStringLiteral("TILTANGLE"), angle);
    r.TiltDownStep = in.Integer(s, QStringLiteral("TILT_DOWN_STEP"), downStep);
}

// Takes no defaults, as it stores whatever the record holds, even the angle and down step of a
// tilt that is switched off; they are there again when tilt is switched on later.
template <class R> void WriteTilt(ProcIniWriter& out, const R& r)
{
    out.Boolean(QStringLiteral("TILTONOFF"), r.TiltOnOff);
    out.Number(QStringLiteral("TILTANGLE"), r.TiltAngle);
    out.Integer(QStringLiteral("TILT_DOWN_STEP"), r.TiltDownStep);
}

// Maps a finish number to its section, in the same order as TProgramData::FinishOf: 0 gives FINISH
// and 3 gives Extra3. The number indexes the table directly, so it must lie in 0 to 3; a fifth
// finish cut needs an entry here, one in FinishOf and a higher bound in both loops that call this.
QString FinishSection(int number)
{
    static const QString names[] = { QStringLiteral("FINISH"), QStringLiteral("FINISH2"), QStringLiteral("Extra2"),
        QStringLiteral("Extra3") };
    return names[number];
}

// One reader for the four finish cuts, which differ only in section name and target record.
// Defaults are therefore the same for each of them: a file lacking the Extra3 section yields a
// width of 2.0 and 10 steps there, just as FINISH would.
void ReadFinish(const ProcIniReader& in, const QString& s, TFinishParam& r)
{
    r.Width = in.Number(s, QStringLiteral("WIDTH"), QStringLiteral("2.0"));
    r.Widen = in.Number(s, QStringLiteral("WIDEN"), QStringLiteral("1.0"));
    r.DepthFact = in.Number(s, QStringLiteral("DEPTHFACT"), QStringLiteral("100.0"));
    ReadScan(in, s, r, QStringLiteral("4.0"));
    r.ScanMethod = Byte(in.Integer(s, QStringLiteral("SCANMETHOD"), 0));
    r.StepCount = in.Integer(s, QStringLiteral("STEPCOUNT"), 10);
    r.SliceFeed = in.Number(s, QStringLiteral("SLICEFEED"), QStringLiteral("10.0"));
    r.ThickMonit1st = in.Boolean(s, QStringLiteral("THICK_MONIT_1ST"), false);
    r.ThickMonit2nd = in.Boolean(s, QStringLiteral("THICK_MONIT_2ND"), false);
    // The two end ratios go through LenientNumber and take their default as a number, unlike the
    // fields around them, whose defaults are text.
    r.ProcEndRatio1st = in.LenientNumber(s, QStringLiteral("PROC_END_RATIO_1ST"), 0.0);
    r.ProcEndRatio2nd = in.LenientNumber(s, QStringLiteral("PROC_END_RATIO_2ND"), 0.0);
    r.UsePer1st = in.Boolean(s, QStringLiteral("USE_PER_1ST"), false);
    r.UsePer2nd = in.Boolean(s, QStringLiteral("USE_PER_2ND"), false);
    r.FinishType = Byte(in.Integer(s, QStringLiteral("FINISHTYPE"), 0));
    ReadGasDrift(in, s, r);
    ReadTilt(in, s, r, false, QStringLiteral("0.0"), 2);
}

// Opens its section itself, unlike WriteScan, WriteGasDrift and WriteTilt, which it then calls to
// add to that same section. A key added here needs its partner in ReadFinish.
void WriteFinish(ProcIniWriter& out, const QString& s, const TFinishParam& r)
{
    out.Section(s);
    out.Number(QStringLiteral("WIDTH"), r.Width);
    out.Number(QStringLiteral("WIDEN"), r.Widen);
    out.Number(QStringLiteral("DEPTHFACT"), r.DepthFact);
    WriteScan(out, r);
    out.Integer(QStringLiteral("SCANMETHOD"), r.ScanMethod);
    out.Integer(QStringLiteral("STEPCOUNT"), r.StepCount);
    out.Number(QStringLiteral("SLICEFEED"), r.SliceFeed);
    out.Boolean(QStringLiteral("THICK_MONIT_1ST"), r.ThickMonit1st);
    out.Boolean(QStringLiteral("THICK_MONIT_2ND"), r.ThickMonit2nd);
    out.Number(QStringLiteral("PROC_END_RATIO_1ST"), r.ProcEndRatio1st);
    out.Number(QStringLiteral("PROC_END_RATIO_2ND"), r.ProcEndRatio2nd);
    out.Boolean(QStringLiteral("USE_PER_1ST"), r.UsePer1st);
    out.Boolean(QStringLiteral("USE_PER_2ND"), r.UsePer2nd);
    out.Integer(QStringLiteral("FINISHTYPE"), r.FinishType);
    WriteGasDrift(out, r);
    WriteTilt(out, r);
}

// The head of "GENERAL" that multi-area and cross-section data share.
void ReadGeneralHead(const ProcIniReader& in, TProgramData& r, const QString& nameDefault, bool withType)
{
    const QString& g = kGeneral;
    r.Name = in.String(g, QStringLiteral("DATA_NAME"), nameDefault);
    if (withType)
        r.ProgType = Byte(in.Integer(g, QStringLiteral("PROGTYPE"), 0));
    r.Author = in.String(g, QStringLiteral("AUTHOR"), QString());
    r.CreateTime = in.Date(g, QStringLiteral("CREATETIME"), kDefaultDate);
    r.Comment = in.String(g, QStringLiteral("COMMENT"), QString());
    // The key text ends in a blank, and WriteGeneralHead writes it with the same blank. Both must
    // stay the same text for a saved window to be found again.
    r.Window = in.Number(g, QStringLiteral("WINDOW "), QStringLiteral("40.0"));
    r.XPos = in.Number(g, QStringLiteral("XPOS"), QStringLiteral("0.0"));
    r.YPos = in.Number(g, QStringLiteral("YPOS"), QStringLiteral("0.0"));
    // Size and depth fall back to 5.0 for a file without the keys, while a newly made TProgramData
    // starts with 1.0 for both.
    r.Size = in.Number(g, QStringLiteral("SIZE"), QStringLiteral("5.0"));
    r.Depth = in.Number(g, QStringLiteral("DEPTH"), QStringLiteral("5.0"));
    r.Angle = in.Number(g, QStringLiteral("ANGLE"), QStringLiteral("60.0"));
    r.Direc = Byte(in.Integer(g, QStringLiteral("DIREC"), 1));
    r.Material = in.String(g, QStringLiteral("MATERIAL"), QStringLiteral("Si"));
}

// Leaves GENERAL open in the writer on purpose: the callers go on adding their own keys,
// PROC_COUNT or CROSSTYPE and those after it, and these belong to GENERAL only until the next
// Section call.
void WriteGeneralHead(ProcIniWriter& out, const TProgramData& d)
{
    out.Section(kGeneral);
    out.String(QStringLiteral("DATA_NAME"), d.Name);
    out.Integer(QStringLiteral("PROGTYPE"), d.ProgType);
    out.String(QStringLiteral("AUTHOR"), d.Author);
    out.Date(QStringLiteral("CREATETIME"), d.CreateTime);
    out.String(QStringLiteral("COMMENT"), d.Comment);
    out.Number(QStringLiteral("WINDOW "), d.Window);
    out.Number(QStringLiteral("XPOS"), d.XPos);
    out.Number(QStringLiteral("YPOS"), d.YPos);
    out.Number(QStringLiteral("SIZE"), d.Size);
    out.Number(QStringLiteral("DEPTH"), d.Depth);
    out.Number(QStringLiteral("ANGLE"), d.Angle);
    out.Integer(QStringLiteral("DIREC"), d.Direc);
    out.String(QStringLiteral("MATERIAL"), d.Material);
}
} // namespace proccontrolfiles

// --- multi-area data ---

void TProgramData::LoadMultiAreaFile(const QString& fileName)
{
    using namespace proccontrolfiles;
    // Both the typed reader and the section list further down work on this one object, so the
    // count and the areas it is checked against come from the same file contents.
    const IniFile ini(fileName);
    const ProcIniReader in(ini);
    // Comes before the first value is taken, so that a damaged file is not read as one whose keys
    // are merely missing and therefore filled with defaults.
    RefuseDamagedFile(ini);
    const QString& g = kGeneral;
    // The read goes into a scratch object tied to the same program file. It starts with the
    // present values, so the cross-section fields, which this kind of file does not hold, survive
    // the final takeFields. An exception before that point drops the scratch object and leaves
    // this one as it was.
    TProgramData r(collection_);
    r.takeFields(*this);
    ReadGeneralHead(in, r, QString(), true);
    // A file without the key counts as having no areas: 0 passes both checks and the load ends
    // with an empty list.
    const int count = in.Integer(g, QStringLiteral("PROC_COUNT"), 0);
    if (count < 0 || count > kMaxProcCount)
        throw EProcFileError(QStringLiteral("The area count %1 is out of range (0 to %2): file %3, section [GENERAL], key PROC_COUNT")
                                 .arg(count)
                                 .arg(kMaxProcCount)
                                 .arg(ini.FileName()));
    // The count is held against the areas the file holds before anything is
    // made for them: a count with no sections behind it is a damaged file,
    // not that many default areas.
    QSet<int> areasHeld;
    // Collects the numbers of the area sections, ignoring case and surrounding blanks. A set is
    // used so that two sections giving the same number count once and cannot stand in for a
    // missing one.
    for (const QString& section : ini.ReadSections()) {
        bool number = false;
        // The prefix is five characters long, so the text from position 5 is the number: PROC_12
        // gives 12. For PROC_X the conversion fails and number becomes false; for a section
        // without the prefix it just keeps its false from above.
        const int n = section.trimmed().startsWith(QLatin1String("PROC_"), Qt::CaseInsensitive)
            ? section.trimmed().mid(5).toInt(&number)
            : -1;
        // Sections at or beyond the count are left out here and not read later. With a count of 3,
        // PROC_0, PROC_1, PROC_2 and PROC_7 give three held areas and load; PROC_0, PROC_1 and
        // PROC_7 give two and are refused.
        if (number && n >= 0 && n < count)
            areasHeld.insert(n);
    }
    // The set holds distinct numbers from 0 to count - 1 only, so its size equals the count
    // exactly when none of them is missing, and it can never be larger.
    const int held = static_cast<int>(areasHeld.size());
    if (held < count)
        throw EProcFileError(QStringLiteral("The area count %1 is more than the %2 areas the file holds: file %3, section "
                                            "[GENERAL], key PROC_COUNT")
                                 .arg(count)
                                 .arg(held)
                                 .arg(ini.FileName()));
    // The scratch object came with a copy of the present areas; without clearing, the areas read
    // would be added behind the old ones.
    r.Areas.clear();
    r.Areas.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // A fresh record for each area, so nothing of the area before can carry over into the next
        // one.
        TProcParam p;
        ReadProcAreaParam(QStringLiteral("PROC_%1").arg(i), p, ini);
        r.Areas.push_back(p);
    }
    // The single step that changes this object, reached only when the head and the areas have been
    // read without an exception.
    takeFields(r);
}

// Collects the head, the count and the areas in memory and touches the file only in the last call.
// PROC_COUNT has to follow the head directly, before the first area opens a section of its own,
// because the loader looks for it in GENERAL.
void TProgramData::SaveMultiAreaFile(const QString& fileName)
{
    using namespace proccontrolfiles;
    ProcIniWriter out;
    WriteGeneralHead(out, *this);
    out.Integer(QStringLiteral("PROC_COUNT"), static_cast<int>(Areas.size()));
    // Areas are numbered from 0 without gaps in list order. The loader depends on this: it demands
    // each number below PROC_COUNT and restores the order from the numbers, not from the position
    // of the sections in the file.
    for (size_t i = 0; i < Areas.size(); ++i)
        WriteProcAreaParam(QStringLiteral("PROC_%1").arg(i), Areas[i], out);
    IniFile ini(fileName);
    out.WriteTo(ini);
}

void TProgramData::LoadMultiArea(const QString& dataName)
{
    // The name becomes part of a path on the next line, so it is checked first.
    CheckDataName(dataName);
    LoadMultiAreaFile(Folder() + QLatin1Char('\\') + dataName + QStringLiteral(".spn"));
}

void TProgramData::SaveMultiArea()
{
    // Name is a public field that may have been changed since the load, hence the check again at
    // saving. The file written is that of the present name.
    CheckDataName(Name);
    SaveMultiAreaFile(Folder() + QLatin1Char('\\') + Name + QStringLiteral(".spn"));
}

// --- cross-section data ---

void TProgramData::LoadFromFile(uint8_t progType, const QString& dataName)
{
    using namespace proccontrolfiles;
    // Must stand before the name goes into CrossFileName, which builds the path from it.
    CheckDataName(dataName);
    const QString file = CrossFileName(progType, dataName);
    const IniFile ini(file);
    const ProcIniReader in(ini);
    RefuseDamagedFile(ini);
    TProgramData r(collection_);
    // The areas come along in this copy and nothing below clears them, so loading a cross section
    // keeps the area list the object had.
    r.takeFields(*this);
    // Has to follow takeFields, which would otherwise put the old type back. The head is then read
    // with withType false, so the type given by the caller is the one that lasts.
    r.ProgType = progType;

    const QString& g = kGeneral;
    // The type is the caller's: "PROGTYPE" is written but not read here.
    ReadGeneralHead(in, r, file, false);
    r.CrossType = Byte(in.Integer(g, QStringLiteral("CROSSTYPE"), 0));
    r.PeakThresh = in.Number(g, QStringLiteral("PEAKTHRESH"), QStringLiteral("80.0"));
    r.TailThresh = in.Number(g, QStringLiteral("TAILTHRESH"), QStringLiteral("5.0"));
    r.Leave = in.Number(g, QStringLiteral("LEAVE"), QStringLiteral("1.0"));
    r.LeaveFinish2 = in.Number(g, QStringLiteral("LEAVEFINISH2"), QStringLiteral("0.1"));
    r.LeaveExtra2 = in.Number(g, QStringLiteral("LEAVEExtra2"), QStringLiteral("0.1"));
    r.LeaveExtra3 = in.Number(g, QStringLiteral("LEAVEExtra3"), QStringLiteral("0.1"));
    r.MarkOn = in.Boolean(g, QStringLiteral("MARKON"), false);
    r.DepoOn = in.Boolean(g, QStringLiteral("DEPOON"), false);
    r.RoughOn = in.Boolean(g, QStringLiteral("ROUGHON"), false);
    r.FinishOn = in.Boolean(g, QStringLiteral("FINISHON"), false);
    r.Finish2On = in.Boolean(g, QStringLiteral("FINISH2ON"), false);
    r.Extra2On = in.Boolean(g, QStringLiteral("Extra2ON"), false);
    r.Extra3On = in.Boolean(g, QStringLiteral("Extra3ON"), false);
    r.SliceOn = in.Boolean(g, QStringLiteral("SLICEON"), false);
    r.BottomCutOn = in.Boolean(g, QStringLiteral("BOTTOMCUTON"), false);
    r.SideCutOn = in.Boolean(g, QStringLiteral("SIDECUTON"), false);
    // The key is spelled LINEMAEKON in SaveToFile as well. Changing it in one place only would
    // make a saved line-mark switch read as false.
    r.LineMarkOn = in.Boolean(g, QStringLiteral("LINEMAEKON"), false);

    // The variable s names the section for the block below it and is set anew before each step's
    // block. A block moved without its assignment would read its keys from another step's section.
    QString s = QStringLiteral("MARK");
    r.Mark.Distance = in.Number(s, QStringLiteral("DISTANCE"), QStringLiteral("2.0"));
    // Read before the height, which falls back to it: with SIZE 0.3 and no HEIGHT key the mark
    // gets a height of 0.3.
    r.Mark.Size = in.Number(s, QStringLiteral("SIZE"), QStringLiteral("0.1"));
    // A mark without its own height is as high as it is wide.
    r.Mark.Height = in.Exists(s, QStringLiteral("HEIGHT")) ? in.Number(s, QStringLiteral("HEIGHT"), QString()) : r.Mark.Size;
    r.Mark.Depth = in.Number(s, QStringLiteral("DEPTH"), QStringLiteral("1.0"));
    ReadScan(in, s, r.Mark, QStringLiteral("4.0"));
    r.Mark.ScanMethod = Byte(in.Integer(s, QStringLiteral("SCANMETHOD"), 0));
    ReadGasDrift(in, s, r.Mark);

    s = QStringLiteral("DEPO");
    r.Depo.Width = in.Number(s, QStringLiteral("WIDTH"), QStringLiteral("5.0"));
    r.Depo.Widen = in.Number(s, QStringLiteral("WIDEN"), QStringLiteral("1.0"));
    r.Depo.Thickness = in.Number(s, QStringLiteral("THICKNESS"), QStringLiteral("1.0"));
    ReadScan(in, s, r.Depo, QStringLiteral("4.0"));
    r.Depo.ScanMethod = Byte(in.Integer(s, QStringLiteral("SCANMETHOD"), 0));
    r.Depo.DepoGas = in.String(s, QStringLiteral("DEPOGAS"), QStringLiteral("C"), kShortNameLength);
    r.Depo.Setting = in.String(s, QStringLiteral("SETTING"), QStringLiteral("New Setting"), kShortNameLength);
    // The drift keys are read singly because ReadGasDrift also needs the GaeOn and GaeGas fields,
    // which this record lacks.
    r.Depo.DriftOnOff = in.Boolean(s, QStringLiteral("DRIFTONOFF"), false);
    r.Depo.DriftInt = in.Integer(s, QStringLiteral("DRIFTINT"), 0);
    r.Depo.SemRefGetEnabled = in.Boolean(s, QStringLiteral("SEM_REF_GET_ENABLED"), false);

    s = QStringLiteral("ROUGH");
    r.Rough.Mergin = in.Number(s, QStringLiteral("MERGIN"), QStringLiteral("1.0"));
    r.Rough.Widen = in.Number(s, QStringLiteral("WIDEN"), QStringLiteral("1.0"));
    r.Rough.DepthFact = in.Number(s, QStringLiteral("DEPTHFACT"), QStringLiteral("100.0"));
    ReadScan(in, s, r.Rough, QStringLiteral("4.0"));
    r.Rough.ScanMethod = Byte(in.Integer(s, QStringLiteral("SCANMETHOD"), 0));
    r.Rough.StepCount = in.Integer(s, QStringLiteral("STEPCOUNT"), 10);
    r.Rough.SliceFeed = in.Number(s, QStringLiteral("SLICEFEED"), QStringLiteral("10.0"));
    r.Rough.ThickMonit = in.Boolean(s, QStringLiteral("THICK_MONIT"), false);
    r.Rough.ProcEndRatio = in.LenientNumber(s, QStringLiteral("PROC_END_RATIO"), 0.0);
    r.Rough.UsePer = in.Boolean(s, QStringLiteral("USE_PER"), false);
    r.Rough.FinishType = Byte(in.Integer(s, QStringLiteral("FINISHTYPE"), 0));
    r.Rough.SpreadAngle = in.Number(s, QStringLiteral("SPREADANGLE"), QStringLiteral("0.0"));
    ReadGasDrift(in, s, r.Rough);
    r.Rough.SlopeCube = in.Boolean(s, QStringLiteral("SLOPECUBE"), false);

    // Section and record are picked by the same number, so they stay paired: for n = 2 the section
    // Extra2 fills r.Extra2. SaveToFile runs the same loop.
    for (int n = 0; n < 4; ++n)
        ReadFinish(in, FinishSection(n), r.FinishOf(n));

    s = QStringLiteral("SLICE");
    r.Slice.Width = in.Number(s, QStringLiteral("WIDTH"), QStringLiteral("2.0"));
    r.Slice.Widen = in.Number(s, QStringLiteral("WIDEN"), QStringLiteral("1.0"));
    r.Slice.DepthFact = in.Number(s, QStringLiteral("DEPTHFACT"), QStringLiteral("100.0"));
    ReadScan(in, s, r.Slice, QStringLiteral("4.0"));
    r.Slice.ScanMethod = Byte(in.Integer(s, QStringLiteral("SCANMETHOD"), 0));
    r.Slice.SliceFeed = in.Number(s, QStringLiteral("SLICEFEED"), QStringLiteral("10.0"));
    r.Slice.FinishType = Byte(in.Integer(s, QStringLiteral("FINISHTYPE"), 0));
    ReadGasDrift(in, s, r.Slice);
    ReadTilt(in, s, r.Slice, false, QStringLiteral("0.0"), 2);

    s = QStringLiteral("BOTTOM_CUT");
    r.BottomCut.Width = in.Number(s, QStringLiteral("WIDTH"), QStringLiteral("0.5"));
    r.BottomCut.Widen = in.Number(s, QStringLiteral("WIDEN"), QStringLiteral("1.0"));
    r.BottomCut.WallHeight = in.Number(s, QStringLiteral("WALL_HEIGHT"), QStringLiteral("5.0"));
    r.BottomCut.Depth = in.Number(s, QStringLiteral("DEPTH"), QStringLiteral("0.5"));
    ReadScan(in, s, r.BottomCut, QStringLiteral("4.0"));
    r.BottomCut.ScanMethod = Byte(in.Integer(s, QStringLiteral("SCANMETHOD"), 0));
    ReadGasDrift(in, s, r.BottomCut);
    // The one step whose tilt defaults to on: a file without the tilt keys gives a bottom cut
    // tilted by 20.0 with a down step of 2.
    ReadTilt(in, s, r.BottomCut, true, QStringLiteral("20.0"), 2);

    s = QStringLiteral("SIDE_CUT");
    r.SideCut.Width = in.Number(s, QStringLiteral("WIDTH"), QStringLiteral("0.5"));
    r.SideCut.Height = in.Number(s, QStringLiteral("HEIGHT"), QStringLiteral("0.5"));
    r.SideCut.Position = in.Number(s, QStringLiteral("POSITION"), QStringLiteral("1.0"));
    r.SideCut.Depth = in.Number(s, QStringLiteral("DEPTH"), QStringLiteral("1.0"));
    ReadScan(in, s, r.SideCut, QStringLiteral("4.0"));
    r.SideCut.ScanMethod = Byte(in.Integer(s, QStringLiteral("SCANMETHOD"), 0));
    ReadGasDrift(in, s, r.SideCut);
    // The down step defaults to 0 here, not 2 as in the other tilted steps.
    ReadTilt(in, s, r.SideCut, false, QStringLiteral("0.0"), 0);

    s = QStringLiteral("LINEMARK_SECTION");
    r.LineMark.Distance = in.Number(s, QStringLiteral("DISTANCE"), QStringLiteral("5.0"));
    r.LineMark.Offset = in.Number(s, QStringLiteral("OFFSET"), QStringLiteral("0.0"));
    r.LineMark.Width = in.Number(s, QStringLiteral("WIDTH"), QStringLiteral("3.0"));
    r.LineMark.ProcTime = in.Number(s, QStringLiteral("PROCTIME"), QStringLiteral("20.0"));
    r.LineMark.PosLeftTop = in.Boolean(s, QStringLiteral("POS_LEFTTOP"), false);
    r.LineMark.ConfirmPosiEnabled = in.Boolean(s, QStringLiteral("CONFIRMPOSIENABLED"), false);
    r.LineMark.ConfirmPosiScanSpeed = in.Integer(s, QStringLiteral("CONFIRMPOSISCANSPEED"), 2);
    // The line mark's dwell is read but never written: it is 100 µs unless set by hand.
    ReadScan(in, s, r.LineMark, QStringLiteral("100.0"));

    // Reached only when each section above has been read; until then this object still holds its
    // old values.
    takeFields(r);
}

// Writes the steps whether they are switched on or not, so the settings of a step that is off are
// kept for later use. The argument selects the file extension; the PROGTYPE key records the
// ProgType field.
void TProgramData::SaveToFile(uint8_t progType)
{
    using namespace proccontrolfiles;
    CheckDataName(Name);
    ProcIniWriter out;
    WriteGeneralHead(out, *this);
    // These keys still go to GENERAL, which WriteGeneralHead left open. They must stay above the
    // first Section call below, since the loader looks for them there.
    out.Integer(QStringLiteral("CROSSTYPE"), CrossType);
    out.Number(QStringLiteral("PEAKTHRESH"), PeakThresh);
    out.Number(QStringLiteral("TAILTHRESH"), TailThresh);
    out.Number(QStringLiteral("LEAVE"), Leave);
    out.Number(QStringLiteral("LEAVEFINISH2"), LeaveFinish2);
    out.Number(QStringLiteral("LEAVEExtra2"), LeaveExtra2);
    out.Number(QStringLiteral("LEAVEExtra3"), LeaveExtra3);
    out.Boolean(QStringLiteral("MARKON"), MarkOn);
    out.Boolean(QStringLiteral("DEPOON"), DepoOn);
    out.Boolean(QStringLiteral("ROUGHON"), RoughOn);
    out.Boolean(QStringLiteral("FINISHON"), FinishOn);
    out.Boolean(QStringLiteral("FINISH2ON"), Finish2On);
    out.Boolean(QStringLiteral("Extra2ON"), Extra2On);
    out.Boolean(QStringLiteral("Extra3ON"), Extra3On);
    out.Boolean(QStringLiteral("SLICEON"), SliceOn);
    out.Boolean(QStringLiteral("BOTTOMCUTON"), BottomCutOn);
    out.Boolean(QStringLiteral("SIDECUTON"), SideCutOn);
    out.Boolean(QStringLiteral("LINEMAEKON"), LineMarkOn);

    out.Section(QStringLiteral("MARK"));
    out.Number(QStringLiteral("DISTANCE"), Mark.Distance);
    out.Number(QStringLiteral("SIZE"), Mark.Size);
    out.Number(QStringLiteral("HEIGHT"), Mark.Height);
    out.Number(QStringLiteral("DEPTH"), Mark.Depth);
    WriteScan(out, Mark);
    out.Integer(QStringLiteral("SCANMETHOD"), Mark.ScanMethod);
    WriteGasDrift(out, Mark);

    out.Section(QStringLiteral("DEPO"));
    out.Number(QStringLiteral("WIDTH"), Depo.Width);
    out.Number(QStringLiteral("WIDEN"), Depo.Widen);
    out.Number(QStringLiteral("THICKNESS"), Depo.Thickness);
    WriteScan(out, Depo);
    out.Integer(QStringLiteral("SCANMETHOD"), Depo.ScanMethod);
    out.String(QStringLiteral("DEPOGAS"), Depo.DepoGas);
    out.String(QStringLiteral("SETTING"), Depo.Setting);
    out.Boolean(QStringLiteral("DRIFTONOFF"), Depo.DriftOnOff);
    out.Integer(QStringLiteral("DRIFTINT"), Depo.DriftInt);
    out.Boolean(QStringLiteral("SEM_REF_GET_ENABLED"), Depo.SemRefGetEnabled);

    out.Section(QStringLiteral("ROUGH"));
    out.Number(QStringLiteral("MERGIN"), Rough.Mergin);
    out.Number(QStringLiteral("WIDEN"), Rough.Widen);
    out.Number(QStringLiteral("DEPTHFACT"), Rough.DepthFact);
    WriteScan(out, Rough);
    out.Integer(QStringLiteral("SCANMETHOD"), Rough.ScanMethod);
    out.Integer(QStringLiteral("STEPCOUNT"), Rough.StepCount);
    out.Number(QStringLiteral("SLICEFEED"), Rough.SliceFeed);
    out.Boolean(QStringLiteral("THICK_MONIT"), Rough.ThickMonit);
    out.Number(QStringLiteral("PROC_END_RATIO"), Rough.ProcEndRatio);
    out.Boolean(QStringLiteral("USE_PER"), Rough.UsePer);
    out.Integer(QStringLiteral("FINISHTYPE"), Rough.FinishType);
    out.Number(QStringLiteral("SPREADANGLE"), Rough.SpreadAngle);
    WriteGasDrift(out, Rough);
    out.Boolean(QStringLiteral("SLOPECUBE"), Rough.SlopeCube);

    // WriteFinish opens the section for each number, so no Section call is needed in front of the
    // loop.
    for (int n = 0; n < 4; ++n)
        WriteFinish(out, FinishSection(n), FinishOf(n));

    out.Section(QStringLiteral("SLICE"));
    out.Number(QStringLiteral("WIDTH"), Slice.Width);
    out.Number(QStringLiteral("WIDEN"), Slice.Widen);
    out.Number(QStringLiteral("DEPTHFACT"), Slice.DepthFact);
    WriteScan(out, Slice);
    out.Integer(QStringLiteral("SCANMETHOD"), Slice.ScanMethod);
    out.Number(QStringLiteral("SLICEFEED"), Slice.SliceFeed);
    out.Integer(QStringLiteral("FINISHTYPE"), Slice.FinishType);
    WriteGasDrift(out, Slice);
    WriteTilt(out, Slice);

    out.Section(QStringLiteral("BOTTOM_CUT"));
    out.Number(QStringLiteral("WIDTH"), BottomCut.Width);
    out.Number(QStringLiteral("WIDEN"), BottomCut.Widen);
    out.Number(QStringLiteral("WALL_HEIGHT"), BottomCut.WallHeight);
    out.Number(QStringLiteral("DEPTH"), BottomCut.Depth);
    WriteScan(out, BottomCut);
    out.Integer(QStringLiteral("SCANMETHOD"), BottomCut.ScanMethod);
    WriteGasDrift(out, BottomCut);
    WriteTilt(out, BottomCut);

    out.Section(QStringLiteral("SIDE_CUT"));
    out.Number(QStringLiteral("WIDTH"), SideCut.Width);
    out.Number(QStringLiteral("HEIGHT"), SideCut.Height);
    out.Number(QStringLiteral("POSITION"), SideCut.Position);
    out.Number(QStringLiteral("DEPTH"), SideCut.Depth);
    WriteScan(out, SideCut);
    out.Integer(QStringLiteral("SCANMETHOD"), SideCut.ScanMethod);
    WriteGasDrift(out, SideCut);
    WriteTilt(out, SideCut);

    out.Section(QStringLiteral("LINEMARK_SECTION"));
    out.Number(QStringLiteral("DISTANCE"), LineMark.Distance);
    out.Number(QStringLiteral("OFFSET"), LineMark.Offset);
    out.Number(QStringLiteral("WIDTH"), LineMark.Width);
    out.Number(QStringLiteral("PROCTIME"), LineMark.ProcTime);
    out.Boolean(QStringLiteral("POS_LEFTTOP"), LineMark.PosLeftTop);
    out.Boolean(QStringLiteral("CONFIRMPOSIENABLED"), LineMark.ConfirmPosiEnabled);
    out.Integer(QStringLiteral("CONFIRMPOSISCANSPEED"), LineMark.ConfirmPosiScanSpeed);
    // Passes false so that DWELL is not among the keys written; the other scan keys are stored as
    // for the other steps.
    WriteScan(out, LineMark, false);

    // The file is opened only after the whole content has been collected, so an exception while
    // collecting leaves it untouched.
    IniFile ini(CrossFileName(progType, Name));
    out.WriteTo(ini);
}

// --- program file ---

void TProgramFile::LoadFromFile(const QString& name)
{
    using namespace proccontrolfiles;
    CheckDataName(name);
    const QString file = PrfFileName(name);
    // Holds a read error back until the name, type and drift parameters have been taken below. It
    // covers EProcFileError only; any other exception leaves the method at once, before those
    // steps.
    std::optional<EProcFileError> failure;
    // A missing file is not an error here, as it is simply a program without data names yet. Only
    // the list is emptied, and control goes on to the common steps at the end.
    if (!QFileInfo::exists(ResolvePath(file))) {
        DataNames.clear();
    } else {
        try {
            const IniFile ini(file);
            const ProcIniReader in(ini);
            RefuseDamagedFile(ini);
            const QString& g = kGeneral;
            // Read whole before anything is taken over.
            const QString author = in.String(g, QStringLiteral("AUTHOR"), QString());
            const QDateTime created = in.Date(g, QStringLiteral("CREATETIME"), kDefaultDate);
            const QString comment = in.String(g, QStringLiteral("COMMENT"), QString());
            const bool preScanOn = in.Boolean(g, QStringLiteral("PRESCANON"), false);
            const QString preCond = in.String(g, QStringLiteral("PRE_SCANCONDNAME"), QString());
            // Missing speed numbers read as 2, the interval EPMINTERVAL as 1000 and TILTANGLE as
            // 60.0, while a new program file object starts with 0 in these fields.
            const int preSpeed = in.Integer(g, QStringLiteral("PRE_SPEEDNO"), 2);
            const bool postScanOn = in.Boolean(g, QStringLiteral("POSTSCANON"), false);
            const QString postCond = in.String(g, QStringLiteral("POST_SCANCONDNAME"), QString());
            const int postSpeed = in.Integer(g, QStringLiteral("POST_SPEEDNO"), 2);
            const bool driftOn = in.Boolean(g, QStringLiteral("DRIFTCORRON"), false);
            // The key ends in a blank, in SaveToFile too; the two texts must remain the same for
            // the path to be found again.
            const QString driftCond = in.String(g, QStringLiteral("DRIFTCORRCOND "), QString());
            const bool epmOn = in.Boolean(g, QStringLiteral("EPMON"), true);
            const int epmInterval = in.Integer(g, QStringLiteral("EPMINTERVAL"), 1000);
            const bool bitmapOn = in.Boolean(g, QStringLiteral("BITMAPON"), false);
            const bool autoGunOn = in.Boolean(g, QStringLiteral("AUTOGUNON"), false);
            const bool gunOnTime = in.Boolean(g, QStringLiteral("GUNONTIME"), false);
            const double tiltAngle = in.Number(g, QStringLiteral("TILTANGLE"), QStringLiteral("60.0"));
            const int defaultN = in.Integer(g, QStringLiteral("DEFAULTN"), 0);
            // The data names are the keys of this section, not its values. SaveToFile stores each
            // name with its index, but the index is not evaluated here: the list takes the order
            // in which the keys are returned.
            const QStringList names = ini.ReadSection(QStringLiteral("DATA_LIST"));
            // From here on there are only plain assignments, so a value that fails to convert
            // above cannot leave a mix of old and new settings. A new setting needs both its local
            // variable above and its assignment here.
            Author = author;
            CreateTime = created;
            Comment = comment;
            PreScanOn = preScanOn;
            PreScanCondName = preCond;
            PreSpeedNo = preSpeed;
            PostScanOn = postScanOn;
            PostScanCondName = postCond;
            PostSpeedNo = postSpeed;
            DriftCorrOn = driftOn;
            DriftCorrCond = driftCond;
            EpmOn = epmOn;
            EpmInterval = epmInterval;
            BitmapOn = bitmapOn;
            AutoGunOn = autoGunOn;
            GunOnTime = gunOnTime;
            TiltAngle = tiltAngle;
            // Taken as it stands in the file, without comparing it with the number of names;
            // GetDefaultN brings it into range when it is asked for.
            DefaultN = defaultN;
            DataNames = names;
        } catch (const EProcFileError& e) {
            // Keeps a copy, since the caught object ends with the handler. The copy is a plain
            // EProcFileError, so a class derived from it would lose its own part.
            failure = e;
        }
    }
    // Runs after a good read, for a missing file and after a failed read alike.
    Name = name;
    ProgType = ProgTypeOfName(name);
    Modified = false;
    // Must follow the assignment of DriftCorrCond, which it uses. When the file was missing or did
    // not read, the path the object already held is loaded.
    loadDriftParameters();
    if (failure)
        throw *failure;
}

// Writes the settings and the names only. The data of the single programs lie in files of their
// own and are saved through TProgramData.
void TProgramFile::SaveToFile()
{
    using namespace proccontrolfiles;
    CheckDataName(Name);
    ProcIniWriter out;
    out.Section(kGeneral);
    out.String(QStringLiteral("DATA_NAME"), Name);
    out.Integer(QStringLiteral("PROGTYPE"), ProgType);
    out.String(QStringLiteral("AUTHOR"), Author);
    out.Date(QStringLiteral("CREATETIME"), CreateTime);
    out.String(QStringLiteral("COMMENT"), Comment);
    out.Boolean(QStringLiteral("PRESCANON"), PreScanOn);
    out.String(QStringLiteral("PRE_SCANCONDNAME"), PreScanCondName);
    out.Integer(QStringLiteral("PRE_SPEEDNO"), PreSpeedNo);
    out.Boolean(QStringLiteral("POSTSCANON"), PostScanOn);
    out.String(QStringLiteral("POST_SCANCONDNAME"), PostScanCondName);
    out.Integer(QStringLiteral("POST_SPEEDNO"), PostSpeedNo);
    out.Boolean(QStringLiteral("DRIFTCORRON"), DriftCorrOn);
    out.String(QStringLiteral("DRIFTCORRCOND "), DriftCorrCond);
    out.Boolean(QStringLiteral("EPMON"), EpmOn);
    out.Integer(QStringLiteral("EPMINTERVAL"), EpmInterval);
    out.Boolean(QStringLiteral("BITMAPON"), BitmapOn);
    out.Boolean(QStringLiteral("AUTOGUNON"), AutoGunOn);
    out.Boolean(QStringLiteral("GUNONTIME"), GunOnTime);
    out.Number(QStringLiteral("TILTANGLE"), TiltAngle);
    out.Integer(QStringLiteral("DEFAULTN"), DefaultN);
    // The list is replaced whole in the same one rewrite of the file as the
    // settings, so names removed from it leave the file and a kill or a full
    // disk can never leave the settings without their list.
    if (!DataNames.isEmpty()) {
        out.Section(QStringLiteral("DATA_LIST"));
        // Each name is written as a key with its position as the value, so the names A and B give
        // A=0 and B=1. LoadFromFile gets the names back by listing the keys.
        for (int i = 0; i < DataNames.size(); ++i)
            out.Integer(DataNames[i], i);
    }
    IniFile ini(PrfFileName(Name));
    // DATA_LIST is named here even when the list is empty and no such section was collected, so
    // that names from an earlier save do not stay behind in the file.
    out.WriteTo(ini, { QStringLiteral("DATA_LIST") });
    // Cleared only after the write; if that throws, the changes still count as unsaved.
    Modified = false;
}

// Const because it changes nothing in this object: it only passes the path on, and the parameters
// loaded are kept outside it. Loading another program file therefore replaces the drift parameters
// in use.
void TProgramFile::loadDriftParameters() const
{
    // The program keeps the full path of its drift parameter file; without
    // one the common settings are loaded.
    DriftCorrectLoadParameters(DriftCorrCond);
}
