#pragma once
// Processing programs and their files.
//
// A program is either a cross section (general geometry and a fixed chain of
// process steps, each with its own record) or a list of processing-area
// records; TProgramData holds both shapes. TProgramFile groups the program
// data of one program type: the data names, the general settings of a run
// and the default data index. Files (INI text in the program folder):
//   ".spc" / ".spt" / ".sps"  cross-section data of types 1 / 2 / 3;
//   ".spn"                    multi-area data of types 0 and 4;
//   ".prf"                    the program file with its "DATA_LIST".
// An area record is stored as 69 keys of one section (ReadProcAreaParam,
// WriteProcAreaParam), also in the default-data file of the editors.
//
// Every read fills a copy and takes it over only when the whole file read
// well; a value that is no number or date raises EProcFileError naming file,
// section and key, and the object keeps its old values. Data names and
// program-file names that would lead out of the program folder are refused.

#include <cstdint>
#include <memory>
#include <vector>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "processing/ProcIni.h"
#include "processing/ProcParam.h"

class IniFile;
class QObject;

// Program types.
namespace progtype
{
inline constexpr uint8_t Normal = 0;
inline constexpr uint8_t Cross = 1;
inline constexpr uint8_t Tem = 2;
inline constexpr uint8_t RadIdu = 3;
inline constexpr uint8_t Mps = 4;
} // namespace progtype

struct TMarkParam {
    double Distance = 0;
    double Size = 0;
    double Height = 0;
    double Depth = 0;
    QString ScanCondName;
    double Dwell = 0;
    uint8_t ScanMode = 0;
    double OverlapRatio = 0;
    int32_t ThinOut = 0;
    uint8_t ScanDirec = 0;
    uint8_t ScanMethod = 0;
    bool GaeOn = false;
    QString GaeGas;
    bool DriftOnOff = false;
    int32_t DriftInt = 0;
    bool operator==(const TMarkParam&) const = default;
};

struct TDepoParam {
    double Width = 0;
    double Widen = 0;
    double Thickness = 0;
    QString ScanCondName;
    double Dwell = 0;
    uint8_t ScanMode = 0;
    double OverlapRatio = 0;
    int32_t ThinOut = 0;
    uint8_t ScanDirec = 0;
    uint8_t ScanMethod = 0;
    QString DepoGas;
    QString Setting;
    bool DriftOnOff = false;
    int32_t DriftInt = 0;
    bool SemRefGetEnabled = false;
    bool operator==(const TDepoParam&) const = default;
};

struct TRoughParam {
    double Mergin = 0;
    double Widen = 0;
    double DepthFact = 0;
    QString ScanCondName;
    double Dwell = 0;
    uint8_t ScanMode = 0;
    double OverlapRatio = 0;
    int32_t ThinOut = 0;
    uint8_t ScanDirec = 0;
    uint8_t ScanMethod = 0;
    int32_t StepCount = 0;
    double SliceFeed = 0;
    uint8_t FinishType = 0;
    double SpreadAngle = 0;
    bool GaeOn = false;
    QString GaeGas;
    bool DriftOnOff = false;
    int32_t DriftInt = 0;
    bool SlopeCube = false;
    bool ThickMonit = false;
    double ProcEndRatio = 0;
    bool UsePer = false;
    bool operator==(const TRoughParam&) const = default;
};

struct TFinishParam {
    double Width = 0;
    double Widen = 0;
    double DepthFact = 0;
    QString ScanCondName;
    double Dwell = 0;
    uint8_t ScanMode = 0;
    double OverlapRatio = 0;
    int32_t ThinOut = 0;
    uint8_t ScanDirec = 0;
    uint8_t ScanMethod = 0;
    int32_t StepCount = 0;
    double SliceFeed = 0;
    uint8_t FinishType = 0;
    bool GaeOn = false;
    QString GaeGas;
    bool DriftOnOff = false;
    int32_t DriftInt = 0;
    bool TiltOnOff = false;
    double TiltAngle = 0;
    int32_t TiltDownStep = 0;
    bool ThickMonit1st = false;
    bool ThickMonit2nd = false;
    double ProcEndRatio1st = 0;
    double ProcEndRatio2nd = 0;
    bool UsePer1st = false;
    bool UsePer2nd = false;
    bool operator==(const TFinishParam&) const = default;
};

struct TSliceParam {
    double Width = 0;
    double Widen = 0;
    double DepthFact = 0;
    QString ScanCondName;
    double Dwell = 0;
    uint8_t ScanMode = 0;
    double OverlapRatio = 0;
    int32_t ThinOut = 0;
    uint8_t ScanDirec = 0;
    uint8_t ScanMethod = 0;
    double SliceFeed = 0;
    uint8_t FinishType = 0;
    bool GaeOn = false;
    QString GaeGas;
    bool DriftOnOff = false;
    int32_t DriftInt = 0;
    bool TiltOnOff = false;
    double TiltAngle = 0;
    int32_t TiltDownStep = 0;
    bool operator==(const TSliceParam&) const = default;
};

struct TBottomCutParam {
    double Width = 0;
    double Widen = 0;
    double WallHeight = 0;
    double Depth = 0;
    QString ScanCondName;
    double Dwell = 0;
    uint8_t ScanMode = 0;
    double OverlapRatio = 0;
    int32_t ThinOut = 0;
    uint8_t ScanDirec = 0;
    uint8_t ScanMethod = 0;
    bool GaeOn = false;
    QString GaeGas;
    bool DriftOnOff = false;
    int32_t DriftInt = 0;
    bool TiltOnOff = false;
    double TiltAngle = 0;
    int32_t TiltDownStep = 0;
    bool operator==(const TBottomCutParam&) const = default;
};

struct TSideCutParam {
    double Position = 0;
    double Width = 0;
    double Height = 0;
    double Depth = 0;
    QString ScanCondName;
    double Dwell = 0;
    uint8_t ScanMode = 0;
    double OverlapRatio = 0;
    int32_t ThinOut = 0;
    uint8_t ScanDirec = 0;
    uint8_t ScanMethod = 0;
    bool GaeOn = false;
    QString GaeGas;
    bool DriftOnOff = false;
    int32_t DriftInt = 0;
    bool TiltOnOff = false;
    double TiltAngle = 0;
    int32_t TiltDownStep = 0;
    bool operator==(const TSideCutParam&) const = default;
};

struct TLineMarkParam {
    double Distance = 0;
    double Offset = 0;
    double Width = 0;
    double ProcTime = 0;
    bool PosLeftTop = false;
    QString ScanCondName;
    double Dwell = 0;
    uint8_t ScanMode = 0;
    double OverlapRatio = 0;
    int32_t ThinOut = 0;
    uint8_t ScanDirec = 0;
    bool ConfirmPosiEnabled = false;
    int32_t ConfirmPosiScanSpeed = 0;
    bool operator==(const TLineMarkParam&) const = default;
};

// The area section of the program files: every field of the record under
// its key. Reading raises EProcFileError for a number that does not convert
// (the record is then unchanged).
void ReadProcAreaParam(const QString& section, TProcParam& param, const IniFile& ini);
void WriteProcAreaParam(const QString& section, const TProcParam& param, IniFile& ini);
// The same into a writer that collects several sections for one rewrite.
void WriteProcAreaParam(const QString& section, const TProcParam& param, ProcIniWriter& out);

// The default beam-condition name of the readers: the second name of the ion beam's list.
[[nodiscard]] QString DefaultScanCondName();

class TProgramFile;

class TProgramData
{
public:
    // An item of the program file when one is given (its files then lie in
    // that file's folder), else free-standing (in the processing view's
    // program folder).
    explicit TProgramData(TProgramFile* collection = nullptr);
    ~TProgramData();
    TProgramData(const TProgramData&) = delete;
    TProgramData& operator=(const TProgramData&) = delete;

    // Copies every field; the author becomes the logged-in user and the
    // creation time now; the areas are copies of the source's.
    void Assign(const TProgramData& source);
    void AddArea(const TProcParam& param);
    void ClearAreas();

    // The cross-section file of the type (".spc", ".spt", ".sps").
    void LoadFromFile(uint8_t progType, const QString& dataName);
    void SaveToFile(uint8_t progType);
    // The multi-area file ".spn" in the program folder, or by full name.
    void LoadMultiArea(const QString& dataName);
    void SaveMultiArea();
    void LoadMultiAreaFile(const QString& fileName);
    void SaveMultiAreaFile(const QString& fileName);

    // The folder of this data's files.
    [[nodiscard]] QString Folder() const;
    // Folder, "\", name and the extension of the type (any other type as 1).
    [[nodiscard]] QString CrossFileName(uint8_t progType, const QString& dataName) const;

    QString Name = QStringLiteral("NewData");
    uint8_t ProgType = progtype::Cross;
    QString Author;
    QDateTime CreateTime;
    QString Comment;
    double Window = 40.0;
    double XPos = 0.0;
    double YPos = 0.0;
    double Size = 1.0;
    double Depth = 1.0;
    double Angle = 60.0;
    uint8_t Direc = 1;
    QString Material = QStringLiteral("Si");
    uint8_t CrossType = 0;
    double PeakThresh = 80.0;
    double TailThresh = 5.0;
    double Leave = 1.0;
    double LeaveFinish2 = 0.1;
    double LeaveExtra2 = 0.1;
    double LeaveExtra3 = 0.1;
    bool MarkOn = false;
    bool DepoOn = false;
    bool RoughOn = false;
    bool FinishOn = false;
    bool Finish2On = false;
    bool Extra2On = false;
    bool Extra3On = false;
    bool SliceOn = false;
    bool BottomCutOn = false;
    bool SideCutOn = false;
    bool LineMarkOn = false;
    TRoughParam Rough;
    TFinishParam Finish;
    TFinishParam Finish2;
    TFinishParam Extra2;
    TFinishParam Extra3;
    TSliceParam Slice;
    TBottomCutParam BottomCut;
    TSideCutParam SideCut;
    TDepoParam Depo;
    TMarkParam Mark;
    TLineMarkParam LineMark;
    std::vector<TProcParam> Areas;

    // The finish cut of a number: 0 Finish, 1 Finish2, 2 Extra2, 3 Extra3.
    [[nodiscard]] TFinishParam& FinishOf(int number);

private:
    // Copies the fields of a read (not the collection).
    void takeFields(const TProgramData& read);
    TProgramFile* collection_;
};

class TProgramFile
{
public:
    explicit TProgramFile(QObject* owner = nullptr);
    ~TProgramFile();
    TProgramFile(const TProgramFile&) = delete;
    TProgramFile& operator=(const TProgramFile&) = delete;

    [[nodiscard]] TProgramData* GetCurrentData() const { return CurrentData.get(); }
    [[nodiscard]] const QStringList& GetDataNames() const { return DataNames; }
    [[nodiscard]] int GetDataCount() const { return static_cast<int>(DataNames.size()); }
    // Exact comparison; the first of equal names; -1 when absent.
    [[nodiscard]] int IndexOfDataName(const QString& name) const;
    void SetCurrentIndex(int index);
    // "Section" 1, "TEM" 2, "Rad & Idu" 3, "MPS" 4, any other 0 (exact comparison).
    [[nodiscard]] static uint8_t ProgTypeOfName(const QString& name);
    // The ".prf" of the name in the folder. A missing file empties the data
    // names and keeps the other settings; in every case the name and type
    // are taken and the drift-correction parameters the file names are loaded.
    void LoadFromFile(const QString& name);
    // Reads the ".prf" of the name again into this same object, from the
    // settings of a new program file: what the file does not hold returns to
    // its default, and edits never written are dropped. The current program
    // stays the same object (whoever holds it keeps a valid one); the current
    // index follows its name in the list read, else stays within the list.
    void Reload(const QString& name);
    void SaveToFile();
    // Stores the folder and makes it with its missing parents.
    void SetFolder(const QString& path);
    // Clamped to the data names (-1 when there is none).
    [[nodiscard]] int GetDefaultN();
    // A change is written at once to "DEFAULTN" of the ".prf".
    void SetDefaultN(int index);
    [[nodiscard]] QString PrfFileName(const QString& name) const;

    QObject* Owner;
    QStringList DataNames;
    int32_t CurrentIndex = 0;
    int32_t DefaultN = 0;
    QString Name;
    uint8_t ProgType = progtype::Normal;
    QString Author;
    // The platform's zero date and time, 30 December 1899 midnight.
    QDateTime CreateTime = QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    QString Comment;
    bool PreScanOn = false;
    QString PreScanCondName;
    int32_t PreSpeedNo = 0;
    bool PostScanOn = false;
    QString PostScanCondName;
    int32_t PostSpeedNo = 0;
    bool DriftCorrOn = false;
    QString DriftCorrCond;
    bool EpmOn = true;
    int32_t EpmInterval = 0;
    bool BitmapOn = false;
    bool AutoGunOn = false;
    bool GunOnTime = false;
    double TiltAngle = 0.0;
    std::unique_ptr<TProgramData> CurrentData;
    QString Folder;
    // Settings or the program list changed in memory since the file was
    // read or written; whoever leaves the file saves it first.
    bool Modified = false;

private:
    void loadDriftParameters() const;
};

// Texts of the editors' combo boxes.
[[nodiscard]] QStringList GetScanModeNames();
[[nodiscard]] QStringList GetSliceCutNames();
[[nodiscard]] QStringList GetEtchTypeNames();

// The processing view's program file, whose folder free-standing program
// data use (nullptr: the common data location's "Program" folder).
void SetViewProgramFile(TProgramFile* file);
[[nodiscard]] TProgramFile* ViewProgramFile();
