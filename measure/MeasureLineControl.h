#pragma once
// A measurement recipe's lines and procedures, and their files: the line file
// "MesureLine.mli", the procedure file "MesureProcedure.mpi" and the default
// parameter records of "MesureParameter.ini" in the common data location.
//
// A line's coordinates are whole pixels of the image as the measure area
// shows it, origin at the area's centre, Y up. Its direction matters: the
// edge search runs across it from its left-hand side to its right-hand side.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <QPoint>
#include <QString>

#include "measure/engine/ProfileSegment.h"
#include "platform/vcl/Graphics.h"

class QObject;
class TMLineCtrl;
class TMProcedureCtrl;

class TMLineData
{
public:
    // Start (0, 0), lengths 5 and 5, everything else zero or false.
    explicit TMLineData(TMLineCtrl* collection = nullptr);

    [[nodiscard]] TMLineCtrl* Collection() const { return collection_; }

    bool Enable = false;
    int32_t StartX = 0;
    int32_t StartY = 0;
    int32_t LengthX = 5;
    int32_t LengthY = 5;
    uint8_t LineType = 0; // kept as read
    int32_t SearchSize = 0; // kept as read
    uint8_t LockType = 0; // 0 free, 1 horizontal, 2 vertical
    uint8_t EdgeType = 0; // 0 up, 1 down
    int32_t EdgePosition = 0; // from 0
    uint8_t VarianceMode = 0; // 0 normal, 1 variance
    TMLineParam Param;
    bool Selected = false;
    bool Dragging = false; // moved by the mouse: the area's ordinary painter leaves it out
    QPoint ResultPoint1;
    QPoint ResultPoint2;
    bool ShowResult = false;
    bool RePosUse = false;
    int32_t RePosLine1 = 0;
    int32_t RePosLine2 = 0;
    double RePosOffsetX = 0;
    double RePosOffsetY = 0;
    double RePosPointX = 0;
    double RePosPointY = 0;
    bool RePosPointValid = false;

    // These switch the shown result off when the value changes.
    void SetStartX(int32_t value);
    void SetStartY(int32_t value);
    void SetLengthX(int32_t value);
    void SetLengthY(int32_t value);
    void SetStartPoint(const QPoint& p);
    // Lengths from the start to p, both ends included; the result stays shown.
    void SetEndPoint(const QPoint& p);
    [[nodiscard]] QPoint GetStartPoint() const;
    [[nodiscard]] QPoint GetEndPoint() const;
    // Degrees, Y up, in (-180, 180].
    [[nodiscard]] double GetAngle() const;

    // Each keeps Param's derived field in step and switches the result off.
    void SetLockType(uint8_t value);
    void SetEdgePosition(int32_t value);
    void SetEdgeType(uint8_t value);
    void SetVarianceMode(uint8_t value);
    // Switching off also clears both result points.
    void SetShowResult(bool value);

private:
    TMLineCtrl* collection_ = nullptr;
};

class TMLineCtrl
{
public:
    // A count above this refuses a line or procedure file.
    static constexpr int32_t kMaxCount = 10000;

    // Reads the default records at once.
    explicit TMLineCtrl(QObject* owner);
    ~TMLineCtrl();
    TMLineCtrl(const TMLineCtrl&) = delete;
    TMLineCtrl& operator=(const TMLineCtrl&) = delete;

    [[nodiscard]] QObject* GetOwner() const { return owner_; }
    [[nodiscard]] int Count() const { return static_cast<int>(items_.size()); }
    [[nodiscard]] TMLineData* GetItem(int index) const;
    // A new line with NormalParam as its record.
    TMLineData* Add();
    void Delete(int index);
    void Clear();

    // Appends the file's lines (the collection is not cleared first).
    // EConvertError for a real value that is no number (the lines read
    // before it stay) or a count above kMaxCount (nothing is read).
    void LoadFromFile(const QString& fileName);
    // The same; a file without lines gets defaultCount default lines, which
    // are written back; true only when it made them and the file now holds them.
    bool LoadFromFileWithDefault(const QString& fileName, int defaultCount);
    // false when the file could not be written.
    [[nodiscard]] bool SaveToFile(const QString& fileName) const;

    // "MesureParameter.ini": [NORMAL_MODE] and [VARIANCE_MODE].
    void LoadParameters();
    [[nodiscard]] bool SaveParameters() const;
    [[nodiscard]] static QString ParameterFileName();

    TColor SelectColor = clYellow;
    TMLineParam NormalParam;
    TMLineParam VarianceParam;

private:
    QObject* owner_ = nullptr;
    std::vector<std::unique_ptr<TMLineData>> items_;
};

// The kinds of measurement.
enum TMeasureKind : uint8_t {
    mkMidToMid = 0,
    mkPointToPoint = 1,
    mkPointToLine = 2,
    mkLineToLine = 3,
    mkAngle = 4,
    mkOffset = 5,
};

class TMProcedureData
{
public:
    static constexpr int kSlots = 8;
    static constexpr int kMaxOffsets = 10;

    explicit TMProcedureData(TMProcedureCtrl* collection = nullptr);

    [[nodiscard]] TMProcedureCtrl* Collection() const { return collection_; }

    bool Enable = true;
    uint8_t MeasureType = mkLineToLine;
    std::array<int32_t, kSlots> Lines {}; // A1 ... A4, B1 ... B4, 0-based line indices
    uint8_t Component = 0; // 0 "D", 1 "X", 2 "Y"
    QString ProcedureName;
    QString CalibrationFile;
    double ResultValue = 0;
    uint8_t ResultMissing = 0; // the run's status, 0 when ResultValue holds
    int32_t OffsetNum = 0;
    std::array<int32_t, kMaxOffsets> OffsetLine {};
    std::array<double, kMaxOffsets> OffsetSt {};
    std::array<double, kMaxOffsets> OffsetEd {};

    void SetMeasureType(uint8_t value);
    void SetLines(const std::array<int32_t, kSlots>& lines);

    // The caption of a measure type in the procedure dialog's list, and its
    // short name in the measure view.
    [[nodiscard]] static QString TypeCaption(uint8_t type);
    [[nodiscard]] static QString TypeShortName(uint8_t type);
    // The slots (0-based) whose lines may carry offsets, in order.
    [[nodiscard]] static std::vector<int> OffsetSlots(uint8_t type);

private:
    TMProcedureCtrl* collection_ = nullptr;
};

class TMProcedureCtrl
{
public:
    explicit TMProcedureCtrl(QObject* owner);
    ~TMProcedureCtrl();
    TMProcedureCtrl(const TMProcedureCtrl&) = delete;
    TMProcedureCtrl& operator=(const TMProcedureCtrl&) = delete;

    [[nodiscard]] QObject* GetOwner() const { return owner_; }
    [[nodiscard]] int Count() const { return static_cast<int>(items_.size()); }
    [[nodiscard]] TMProcedureData* GetItem(int index) const;
    TMProcedureData* Add();
    TMProcedureData* AddProcedure(uint8_t measureType, const std::array<int32_t, TMProcedureData::kSlots>& lines);
    void Delete(int index);
    void Clear();

    // Appends the file's procedures. EConvertError for an offset number part
    // that is no number or a count above TMLineCtrl::kMaxCount.
    void LoadFromFile(const QString& fileName);
    [[nodiscard]] bool SaveToFile(const QString& fileName) const;

    int32_t ItemIndex = -1;

private:
    QObject* owner_ = nullptr;
    std::vector<std::unique_ptr<TMProcedureData>> items_;
};

// The drift-correction window's lines: "Program\Drift\DriftLineData.Ini" in
// the common data location.
[[nodiscard]] QString DriftLineDataFile();
// Loads them into lines, making and saving three default lines when the file
// has none; true when it did.
bool LoadDriftLineData(TMLineCtrl& lines);
