// Program data and program files: creation, copies, names, folders and the
// area section. The file layouts are in ProcControlFiles.cpp.
#include "processing/ProcControl.h"

#include <algorithm>

#include <QDir>

#include "foundation/config/KyrSysInfo.h"
#include "platform/base/Clock.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"

namespace proccontrol
{
// Not owned. The destructor of TProgramFile clears it when the file shown goes away, and
// TProgramData::Folder() falls back on it for data that has no collection.
TProgramFile* viewProgramFile = nullptr;

QString LoggedInUser()
{
    return KyrSysInfo ? KyrSysInfo->UserName : QStringLiteral("Non Name");
}

// Without KyrSysInfo the home part is empty and the result is just "\Program". The path is in
// Windows form; SetFolder maps such a path before it touches the disk.
QString CommonProgramFolder()
{
    const QString home = KyrSysInfo ? KyrSysInfo->GetHomePath() : QString();
    return home + QStringLiteral("\\Program");
}

// Keeps the low eight bits and does not clamp: 257 becomes 1 and -1 becomes 255.
uint8_t Low8(int value)
{
    return static_cast<uint8_t>(value & 0xFF);
}
} // namespace proccontrol

// The caller keeps ownership; null means that no file is being viewed.
void SetViewProgramFile(TProgramFile* file)
{
    proccontrol::viewProgramFile = file;
}

TProgramFile* ViewProgramFile()
{
    return proccontrol::viewProgramFile;
}

QString DefaultScanCondName()
{
    if (!ScreenManager)
        return QString();
    const TScanCtrl* fib = ScreenManager->GetFibScanCtrl();
    // Takes the second condition name. value() gives an empty string when the list has fewer than
    // two entries, where operator[] would be out of bounds.
    return fib ? fib->GetConditionNames().value(1) : QString();
}

QStringList GetScanModeNames()
{
    return { QStringLiteral("Normal"), QStringLiteral("Overlap") };
}

QStringList GetSliceCutNames()
{
    return { QStringLiteral("Slicing Cut"), QStringLiteral("S.S. Cut"), QStringLiteral("Narrowing Cut"),
        QStringLiteral("Widening Cut") };
}

// The first two names match GetSliceCutNames() in text and position, but the third differs, so an
// index above 1 does not carry over from one list to the other.
QStringList GetEtchTypeNames()
{
    return { QStringLiteral("Slicing Cut"), QStringLiteral("S.S. Cut"), QStringLiteral("Normal (Raster Scan)") };
}

// --- the area section ---

namespace
{
// The spans an area's values are held to on load: each past the largest its
// editor allows, and small enough that the scan calculations stay in range.
constexpr double kAreaSpanLimit = 1.0e4; // um
// Applied to both signs, so a negative depth is still accepted on load.
constexpr double kDepthLimit = 1.0e8;
constexpr double kDoseLimit = 1.0e18; // ions/cm2, a hundred times the largest in use
constexpr double kDwellLimit = 1.0e7;
// A negative dwell would make a negative scan count (us).
constexpr double kDwellShortest = 0.0;
// Upper end of the step count, well within a 32-bit integer; the lower end used with it is 0.
constexpr int kStepCountLimit = 10000000;
} // namespace

// Reads one area section into a fresh TProcParam, with a default given for each key that may be
// absent. The names must match those in WriteProcAreaParam letter for letter, or a saved value
// comes back as its default. A new field needs a line in both functions.
void ReadProcAreaParam(const QString& section, TProcParam& param, const IniFile& ini)
{
    using proccontrol::Low8;
    const ProcIniReader in(ini);
    const QString& s = section;
    TProcParam p;
    // Positions and sizes (um), held to a span well past any field of view
    // the editors allow (1000 um): the scan calculations multiply them into
    // DAC steps and times that must not overflow.
    p.Left = in.NumberIn(s, QStringLiteral("LEFT"), QStringLiteral("0.0"), -kAreaSpanLimit, kAreaSpanLimit);
    p.Top = in.NumberIn(s, QStringLiteral("TOP"), QStringLiteral("0.0"), -kAreaSpanLimit, kAreaSpanLimit);
    p.Width = in.NumberIn(s, QStringLiteral("WIDTH"), QStringLiteral("5.0"), -kAreaSpanLimit, kAreaSpanLimit);
    // The space at the end of the key is part of the name, and the writer has it too. Changing it
    // on one side only would separate the two.
    p.Height = in.NumberIn(s, QStringLiteral("HEIGHT "), QStringLiteral("5.0"), -kAreaSpanLimit, kAreaSpanLimit);
    // The small codes are stored as integers and cut to one byte here, so a number outside 0 to
    // 255 wraps round: 256 in the file reads as 0.
    p.Kind = Low8(in.Integer(s, QStringLiteral("KIND"), 0));
    p.Enable = in.Boolean(s, QStringLiteral("ENABLE"), true);
    p.Style = Low8(in.Integer(s, QStringLiteral("STYLE"), 0));
    p.BeamType = Low8(in.Integer(s, QStringLiteral("BEAMTYPE"), 0));
    p.BitmapFile = in.String(s, QStringLiteral("BITMAPFILE"), QString(), kBitmapFileLength);
    // The default comes from the ion beam's scan control as it is at load time, so the same
    // section without this key can give different names on different set-ups. It is worked out for
    // each area, even when the key is present.
    p.ScanCondName = in.String(s, QStringLiteral("SCANCONDNAME"), DefaultScanCondName(), kShortNameLength);
    p.Material = in.String(s, QStringLiteral("MATERIAL"), QString(), kShortNameLength);
    p.ScanDirec = Low8(in.Integer(s, QStringLiteral("SCANDIREC"), 0));
    p.ScanMode = Low8(in.Integer(s, QStringLiteral("SCANMODE"), 0));
    p.OverlapRatio = in.Number(s, QStringLiteral("OVERLAPRATIO"), QStringLiteral("0.0"));
    // The two overlap defaults differ: 0.0 for OVERLAPRATIO and 100.0 here.
    p.OverlapRatioY = in.Number(s, QStringLiteral("OVERLAPRATIOY"), QStringLiteral("100.0"));
    p.ScanMethod = Low8(in.Integer(s, QStringLiteral("SCANMETHOD"), 0));
    p.FinishLine = Low8(in.Integer(s, QStringLiteral("FINISHLINE"), 0));
    p.FinishType = Low8(in.Integer(s, QStringLiteral("FINISHTYPE"), 0));
    // Held to 0 to 10000000, with 10 when the key is absent.
    p.StepCount = in.IntegerIn(s, QStringLiteral("STEPCOUNT"), 10, 0, kStepCountLimit);
    p.SliceFeed = in.Number(s, QStringLiteral("SLICEFEED"), QStringLiteral("10.0"));
    p.ThickMonit = in.Boolean(s, QStringLiteral("THICKMONIT"), false);
    p.ProcEndRatio = in.LenientNumber(s, QStringLiteral("PROCENDRATIO"), 0.0);
    p.UsePer = in.Boolean(s, QStringLiteral("USE_PER"), false);
    p.SpreadAngle = in.Number(s, QStringLiteral("SPREADANGLE"), QStringLiteral("0.0"));
    // Of DOSESELECT, SHEETRSELECT and PROCTIMESELECT only this one is on by default, so a section
    // that names none of them is read as selected by dose.
    p.DoseSelect = in.Boolean(s, QStringLiteral("DOSESELECT"), true);
    p.SheetRSelect = in.Boolean(s, QStringLiteral("SHEETRSELECT"), false);
    p.Depth = in.NumberIn(s, QStringLiteral("DEPTH"), QStringLiteral("5.0"), -kDepthLimit, kDepthLimit);
    p.SheetR = in.Number(s, QStringLiteral("SHEETR"), QStringLiteral("1.0"));
    p.Dose = in.NumberIn(s, QStringLiteral("DOSE"), QStringLiteral("5.0"), -kDoseLimit, kDoseLimit);
    // The lower limit is 0, not the negative of the upper one as for depth and dose.
    p.Dwell = in.NumberIn(s, QStringLiteral("DWELL"), QStringLiteral("4.0"), kDwellShortest, kDwellLimit);
    p.GaeOnOff = in.Boolean(s, QStringLiteral("GAEONOFF"), false);
    p.GaeGas = in.String(s, QStringLiteral("GAEGAS"), QString(), kShortNameLength);
    p.DepoGas = in.String(s, QStringLiteral("DEPOGAS"), QStringLiteral("C"), kShortNameLength);
    p.Setting = in.String(s, QStringLiteral("SETTING"), QStringLiteral("New Setting"), kShortNameLength);
    p.DriftOnOff = in.Boolean(s, QStringLiteral("DRIFTONOFF"), false);
    p.DriftInt = in.Integer(s, QStringLiteral("DRIFTINT"), 0);
    p.EpmOn = in.Boolean(s, QStringLiteral("EPMON"), false);
    p.ProfileOn = in.Boolean(s, QStringLiteral("PROFILEON"), false);
    p.TiltOn = in.Boolean(s, QStringLiteral("TILTON"), false);
    p.TiltOffset = in.Number(s, QStringLiteral("TILTOFFSET"), QStringLiteral("0.0"));
    p.DriftDownStep = in.Integer(s, QStringLiteral("DRIFT_DOWN_STEP"), 0);
    p.MonitorSemOn = in.Boolean(s, QStringLiteral("MONITOR_SEM_ON"), false);
    p.MonitorSemTimeSelect = in.Boolean(s, QStringLiteral("MONITOR_SEM_TIMESELECT"), false);
    p.MonitorSemInt = in.Integer(s, QStringLiteral("MONITOR_SEM_INT"), 0);
    p.FrameTimeCtrl = in.Boolean(s, QStringLiteral("FRAME_TIME_CTRL"), false);
    p.MinFrameTime = in.Number(s, QStringLiteral("MIN_FRAME_TIME"), QStringLiteral("0.0"));
    p.UseDriftReference = in.Boolean(s, QStringLiteral("USE_DRIFT_REFERENCE"), false);
    // Unlike the other one-byte codes read here, this one defaults to 1.
    p.ReferenceMode = Low8(in.Integer(s, QStringLiteral("REFERENCE_MODE"), 1));
    p.ProcTime = in.Number(s, QStringLiteral("PROCTIME"), QStringLiteral("0.0"));
    p.ProcTimeSelect = in.Boolean(s, QStringLiteral("PROCTIMESELECT"), false);
    p.ConfirmPosiEnabled = in.Boolean(s, QStringLiteral("CONFIRMPOSIENABLED"), false);
    p.ConfirmPosiScanSpeed = in.Integer(s, QStringLiteral("CONFIRMPOSISCANSPEED"), 2);
    p.SemRefGetEnabled = in.Boolean(s, QStringLiteral("SEM_REF_GET_ENABLED"), false);
    p.SemPosSetEnabled = in.Boolean(s, QStringLiteral("SEM_POS_SET_ENABLED"), false);
    p.SlopeDepo = in.Boolean(s, QStringLiteral("SLOPEDEPO"), false);
    // Used by TKYRProcData::SetStatus: when SlopeDepo is on, enabling the area starts its progress
    // at this ratio instead of 0.
    p.InitPassRatio = in.Number(s, QStringLiteral("INIT_PASS_RATIO"), QStringLiteral("0.0"));
    p.BitmapShrink = in.Integer(s, QStringLiteral("BITMAP_SHRINK"), 1);
    p.ArrayPitchX = in.Number(s, QStringLiteral("ARRAY_PITCH_X"), QStringLiteral("1"));
    p.ArrayPitchY = in.Number(s, QStringLiteral("ARRAY_PITCH_Y"), QStringLiteral("1"));
    // With no array keys in the section, the area reads as an array of one by one with the array
    // flag off.
    p.ArrayNumX = in.Integer(s, QStringLiteral("ARRAY_NUM_X"), 1);
    p.ArrayNumY = in.Integer(s, QStringLiteral("ARRAY_NUM_Y"), 1);
    p.ArrayProcFlag = in.Boolean(s, QStringLiteral("ARRAYPROC_FLAG"), false);
    p.PvecMarge = Low8(in.Integer(s, QStringLiteral("PVEC_MARGE"), 0));
    p.PvecMargeId = in.Integer(s, QStringLiteral("PVEC_MARGEID"), 0);
    p.PvecScanType = Low8(in.Integer(s, QStringLiteral("PVEC_SCANTYPE"), 0));
    p.PvecInterlaceNum = in.Integer(s, QStringLiteral("PVEC_INTERLACE_NUM"), 1);
    p.PvecInterlaceOpposite = in.Boolean(s, QStringLiteral("PVEC_INTERLACE_OPPOSITE"), true);
    p.PvecBlankOn = in.Boolean(s, QStringLiteral("PVEC_BLANK_ON"), true);
    p.PvecBlankDistance = in.Integer(s, QStringLiteral("PVEC_BLANK_DISTANCE"), 20);
    // The caller's param is replaced only here, after every read is done. An exception on the way
    // leaves it as it was, and no earlier value of the caller's mixes with those read.
    param = p;
}

// Writes the keys that ReadProcAreaParam looks up. Values go out as they are, with no limits
// applied; the spans are enforced when the section is read again.
void WriteProcAreaParam(const QString& section, const TProcParam& p, ProcIniWriter& out)
{
    // Has to come first: the calls after it give only a key and a value, and rely on the section
    // opened here.
    out.Section(section);
    out.Number(QStringLiteral("LEFT"), p.Left);
    out.Number(QStringLiteral("TOP"), p.Top);
    out.Number(QStringLiteral("WIDTH"), p.Width);
    out.Number(QStringLiteral("HEIGHT "), p.Height);
    out.Integer(QStringLiteral("KIND"), p.Kind);
    out.Boolean(QStringLiteral("ENABLE"), p.Enable);
    out.Integer(QStringLiteral("STYLE"), p.Style);
    out.Integer(QStringLiteral("BEAMTYPE"), p.BeamType);
    out.String(QStringLiteral("BITMAPFILE"), p.BitmapFile);
    out.String(QStringLiteral("SCANCONDNAME"), p.ScanCondName);
    out.String(QStringLiteral("MATERIAL"), p.Material);
    out.Integer(QStringLiteral("SCANDIREC"), p.ScanDirec);
    out.Integer(QStringLiteral("SCANMODE"), p.ScanMode);
    out.Number(QStringLiteral("OVERLAPRATIO"), p.OverlapRatio);
    out.Number(QStringLiteral("OVERLAPRATIOY"), p.OverlapRatioY);
    out.Integer(QStringLiteral("SCANMETHOD"), p.ScanMethod);
    out.Integer(QStringLiteral("FINISHLINE"), p.FinishLine);
    out.Integer(QStringLiteral("FINISHTYPE"), p.FinishType);
    out.Integer(QStringLiteral("STEPCOUNT"), p.StepCount);
    out.Number(QStringLiteral("SLICEFEED"), p.SliceFeed);
    out.Boolean(QStringLiteral("THICKMONIT"), p.ThickMonit);
    out.Number(QStringLiteral("PROCENDRATIO"), p.ProcEndRatio);
    out.Boolean(QStringLiteral("USE_PER"), p.UsePer);
    out.Number(QStringLiteral("SPREADANGLE"), p.SpreadAngle);
    out.Boolean(QStringLiteral("DOSESELECT"), p.DoseSelect);
    out.Boolean(QStringLiteral("SHEETRSELECT"), p.SheetRSelect);
    out.Number(QStringLiteral("DEPTH"), p.Depth);
    out.Number(QStringLiteral("SHEETR"), p.SheetR);
    out.Number(QStringLiteral("DOSE"), p.Dose);
    out.Number(QStringLiteral("DWELL"), p.Dwell);
    out.Boolean(QStringLiteral("GAEONOFF"), p.GaeOnOff);
    out.String(QStringLiteral("GAEGAS"), p.GaeGas);
    out.String(QStringLiteral("DEPOGAS"), p.DepoGas);
    out.String(QStringLiteral("SETTING"), p.Setting);
    out.Boolean(QStringLiteral("DRIFTONOFF"), p.DriftOnOff);
    out.Integer(QStringLiteral("DRIFTINT"), p.DriftInt);
    out.Boolean(QStringLiteral("EPMON"), p.EpmOn);
    out.Boolean(QStringLiteral("PROFILEON"), p.ProfileOn);
    out.Boolean(QStringLiteral("TILTON"), p.TiltOn);
    out.Number(QStringLiteral("TILTOFFSET"), p.TiltOffset);
    out.Integer(QStringLiteral("DRIFT_DOWN_STEP"), p.DriftDownStep);
    out.Boolean(QStringLiteral("MONITOR_SEM_ON"), p.MonitorSemOn);
    out.Boolean(QStringLiteral("MONITOR_SEM_TIMESELECT"), p.MonitorSemTimeSelect);
    out.Integer(QStringLiteral("MONITOR_SEM_INT"), p.MonitorSemInt);
    out.Boolean(QStringLiteral("FRAME_TIME_CTRL"), p.FrameTimeCtrl);
    out.Number(QStringLiteral("MIN_FRAME_TIME"), p.MinFrameTime);
    out.Boolean(QStringLiteral("USE_DRIFT_REFERENCE"), p.UseDriftReference);
    out.Integer(QStringLiteral("REFERENCE_MODE"), p.ReferenceMode);
    out.Number(QStringLiteral("PROCTIME"), p.ProcTime);
    out.Boolean(QStringLiteral("PROCTIMESELECT"), p.ProcTimeSelect);
    out.Boolean(QStringLiteral("CONFIRMPOSIENABLED"), p.ConfirmPosiEnabled);
    out.Integer(QStringLiteral("CONFIRMPOSISCANSPEED"), p.ConfirmPosiScanSpeed);
    out.Boolean(QStringLiteral("SEM_REF_GET_ENABLED"), p.SemRefGetEnabled);
    out.Boolean(QStringLiteral("SEM_POS_SET_ENABLED"), p.SemPosSetEnabled);
    out.Boolean(QStringLiteral("SLOPEDEPO"), p.SlopeDepo);
    out.Number(QStringLiteral("INIT_PASS_RATIO"), p.InitPassRatio);
    out.Integer(QStringLiteral("BITMAP_SHRINK"), p.BitmapShrink);
    out.Fixed3(QStringLiteral("ARRAY_PITCH_X"), p.ArrayPitchX);
    out.Fixed3(QStringLiteral("ARRAY_PITCH_Y"), p.ArrayPitchY);
    out.Integer(QStringLiteral("ARRAY_NUM_X"), p.ArrayNumX);
    out.Integer(QStringLiteral("ARRAY_NUM_Y"), p.ArrayNumY);
    out.Boolean(QStringLiteral("ARRAYPROC_FLAG"), p.ArrayProcFlag);
    out.Integer(QStringLiteral("PVEC_MARGE"), p.PvecMarge);
    out.Integer(QStringLiteral("PVEC_MARGEID"), p.PvecMargeId);
    out.Integer(QStringLiteral("PVEC_SCANTYPE"), p.PvecScanType);
    out.Integer(QStringLiteral("PVEC_INTERLACE_NUM"), p.PvecInterlaceNum);
    out.Boolean(QStringLiteral("PVEC_INTERLACE_OPPOSITE"), p.PvecInterlaceOpposite);
    out.Boolean(QStringLiteral("PVEC_BLANK_ON"), p.PvecBlankOn);
    out.Integer(QStringLiteral("PVEC_BLANK_DISTANCE"), p.PvecBlankDistance);
}

// Gathers the section in a writer of its own and passes it to the ini file in one step. The
// overload above lets a caller collect several sections in one writer before writing.
void WriteProcAreaParam(const QString& section, const TProcParam& param, IniFile& ini)
{
    ProcIniWriter out;
    WriteProcAreaParam(section, param, out);
    out.WriteTo(ini);
}

// --- program data ---

TProgramData::TProgramData(TProgramFile* collection)
    : Author(proccontrol::LoggedInUser())
    , CreateTime(Now())
    , collection_(collection)
{
}

TProgramData::~TProgramData() = default;

// Copies every listed field, Author and CreateTime among them, but not collection_, so the
// receiver keeps its own link and with it its own folder. A field added to the class must be added
// here, or copies lose it without notice.
void TProgramData::takeFields(const TProgramData& r)
{
    Name = r.Name;
    ProgType = r.ProgType;
    Author = r.Author;
    CreateTime = r.CreateTime;
    Comment = r.Comment;
    Window = r.Window;
    XPos = r.XPos;
    YPos = r.YPos;
    Size = r.Size;
    Depth = r.Depth;
    Angle = r.Angle;
    Direc = r.Direc;
    Material = r.Material;
    CrossType = r.CrossType;
    PeakThresh = r.PeakThresh;
    TailThresh = r.TailThresh;
    Leave = r.Leave;
    LeaveFinish2 = r.LeaveFinish2;
    LeaveExtra2 = r.LeaveExtra2;
    LeaveExtra3 = r.LeaveExtra3;
    MarkOn = r.MarkOn;
    DepoOn = r.DepoOn;
    RoughOn = r.RoughOn;
    FinishOn = r.FinishOn;
    Finish2On = r.Finish2On;
    Extra2On = r.Extra2On;
    Extra3On = r.Extra3On;
    SliceOn = r.SliceOn;
    BottomCutOn = r.BottomCutOn;
    SideCutOn = r.SideCutOn;
    LineMarkOn = r.LineMarkOn;
    Rough = r.Rough;
    Finish = r.Finish;
    Finish2 = r.Finish2;
    Extra2 = r.Extra2;
    Extra3 = r.Extra3;
    Slice = r.Slice;
    BottomCut = r.BottomCut;
    SideCut = r.SideCut;
    Depo = r.Depo;
    Mark = r.Mark;
    LineMark = r.LineMark;
    Areas = r.Areas;
}

// Makes a copy that counts as new work: the contents come from the source, while the author is the
// current user and the creation time is now. Assigning an object to itself returns early and so
// keeps both.
void TProgramData::Assign(const TProgramData& source)
{
    if (&source == this)
        return;
    takeFields(source);
    // Must follow takeFields, which has just copied the source's author and time over these two.
    Author = proccontrol::LoggedInUser();
    CreateTime = Now();
}

void TProgramData::AddArea(const TProcParam& param)
{
    Areas.push_back(param);
}

void TProgramData::ClearAreas()
{
    Areas.clear();
}

// Maps 1 to Finish2, 2 to Extra2 and 3 to Extra3; 0 and any other number, such as 4 or -1, give
// Finish. The result refers to the member itself, so writing through it changes this program.
TFinishParam& TProgramData::FinishOf(int number)
{
    switch (number) {
    case 1:
        return Finish2;
    case 2:
        return Extra2;
    case 3:
        return Extra3;
    default:
        return Finish;
    }
}

// Looks in three places in turn: the file this data belongs to, then the file being viewed, then
// the common program folder. The first that exists decides, even if its Folder is empty.
QString TProgramData::Folder() const
{
    if (collection_)
        return collection_->Folder;
    if (const TProgramFile* view = ViewProgramFile())
        return view->Folder;
    return proccontrol::CommonProgramFolder();
}

QString TProgramData::CrossFileName(uint8_t progType, const QString& dataName) const
{
    // The default extension also serves the types not tested below, such as Mps and Normal. With
    // the folder C:\Data and the name A1, Tem gives C:\Data\A1.spt, RadIdu gives C:\Data\A1.sps
    // and the rest C:\Data\A1.spc.
    QString ext = QStringLiteral(".spc");
    if (progType == progtype::Tem)
        ext = QStringLiteral(".spt");
    else if (progType == progtype::RadIdu)
        ext = QStringLiteral(".sps");
    return Folder() + QLatin1Char('\\') + dataName + ext;
}

// --- program file ---

TProgramFile::TProgramFile(QObject* owner)
    : Owner(owner)
    , Author(proccontrol::LoggedInUser())
    , CurrentData(std::make_unique<TProgramData>(this))
    , Folder(proccontrol::CommonProgramFolder())
{
}

// Clears the view pointer only if it points to this object, so that ViewProgramFile() does not
// return a destroyed file. The temporary object in Reload passes through here too and must leave
// another file's entry alone.
TProgramFile::~TProgramFile()
{
    if (ViewProgramFile() == this)
        SetViewProgramFile(nullptr);
}

// Gives the first match, or -1 when the name is not in the list. The comparison is case-sensitive,
// and Reload relies on the negative result.
int TProgramFile::IndexOfDataName(const QString& name) const
{
    return static_cast<int>(DataNames.indexOf(name));
}

void TProgramFile::SetCurrentIndex(int index)
{
    if (index != CurrentIndex)
        CurrentIndex = index;
}

// Matches the whole name, including case: "TEM" gives Tem, but "tem" or an unknown name falls
// through to Normal.
uint8_t TProgramFile::ProgTypeOfName(const QString& name)
{
    if (name == QLatin1String("Section"))
        return progtype::Cross;
    if (name == QLatin1String("TEM"))
        return progtype::Tem;
    if (name == QLatin1String("Rad & Idu"))
        return progtype::RadIdu;
    if (name == QLatin1String("MPS"))
        return progtype::Mps;
    return progtype::Normal;
}

void TProgramFile::SetFolder(const QString& path)
{
    if (path == Folder)
        return;
    Folder = path;
    // Folder keeps the path as it was given, and only the call to the file system uses the mapped
    // form. mkpath also creates missing parent folders.
    QDir().mkpath(MapWindowsPath(path));
}

// Can change the object although it reads like a plain getter: an index past the end is lowered to
// the last entry and stored. A DefaultN of 4 with three entries becomes 2, and with no entries it
// becomes -1. The file is not written.
int TProgramFile::GetDefaultN()
{
    if (DefaultN >= GetDataCount())
        DefaultN = GetDataCount() - 1;
    return DefaultN;
}

QString TProgramFile::PrfFileName(const QString& name) const
{
    return Folder + QLatin1Char('\\') + name + QStringLiteral(".prf");
}

// Setting the index it already has does nothing and leaves the file alone. Otherwise only the
// DEFAULTN key is written, not the whole program file, and a failed write is reported as
// EProcFileError.
void TProgramFile::SetDefaultN(int index)
{
    if (index == DefaultN)
        return;
    DefaultN = index;
    // Runs before the name is built into a file path on the next line.
    CheckDataName(Name);
    IniFile ini(PrfFileName(Name));
    if (!ini.WriteInteger(QStringLiteral("GENERAL"), QStringLiteral("DEFAULTN"), index))
        throw EProcFileError(QStringLiteral("Cannot write the file %1").arg(ini.FileName()));
}

// Puts the settings back to those of a newly made file and then loads, so that a value from the
// earlier load does not stay behind where the file has none. Name, Folder, CurrentData and
// CurrentIndex are not reset here. A new setting of the file needs a line in this list.
void TProgramFile::Reload(const QString& name)
{
    const TProgramFile fresh(Owner);
    DataNames.clear();
    DefaultN = fresh.DefaultN;
    Author = fresh.Author;
    CreateTime = fresh.CreateTime;
    Comment = fresh.Comment;
    PreScanOn = fresh.PreScanOn;
    PreScanCondName = fresh.PreScanCondName;
    PreSpeedNo = fresh.PreSpeedNo;
    PostScanOn = fresh.PostScanOn;
    PostScanCondName = fresh.PostScanCondName;
    PostSpeedNo = fresh.PostSpeedNo;
    DriftCorrOn = fresh.DriftCorrOn;
    DriftCorrCond = fresh.DriftCorrCond;
    EpmOn = fresh.EpmOn;
    EpmInterval = fresh.EpmInterval;
    BitmapOn = fresh.BitmapOn;
    AutoGunOn = fresh.AutoGunOn;
    GunOnTime = fresh.GunOnTime;
    TiltAngle = fresh.TiltAngle;
    LoadFromFile(name);
    // The list may have changed order or length, so the current program is found again by name. If
    // A, B, C with index 2 reloads as A, C while the current data is C, the index becomes 1.
    const int current = IndexOfDataName(CurrentData->Name);
    if (current >= 0)
        CurrentIndex = current;
    else
        CurrentIndex = std::clamp(CurrentIndex, 0, std::max(0, GetDataCount() - 1));
}
