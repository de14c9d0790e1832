#pragma once
// "F.O.V Table": per magnification code the field of view the screens compute
// (reference) and the one a CAD navigation program is told (adjusted), apart
// by a ratio between 95.0 % and 105.0 % set on a track bar. The rows live in
// the table "MagAdjustData" of the database "KyrDataBase".

#include <memory>

#include "platform/vcl/Forms.h"

class QTableView;
class Table;
class TableModel;
class TLabel;
class TTrackBar;

class TMagAdjustManager : public TForm
{
    Q_OBJECT
public:
    static constexpr double kNoFov = 3000.0;

    explicit TMagAdjustManager(QWidget* parent = nullptr);
    ~TMagAdjustManager() override;

    std::unique_ptr<Table> TableMagAdjustData;
    QTableView* DBGridMagAdjust;
    TLabel* LabelCode;
    TLabel* LabelFov;
    TLabel* LabelRatio;
    TTrackBar* TrackBarMagRatio;

    void FormCreate(QObject* Sender) override;
    // Makes the table when it is missing and opens it; false (reported) when
    // it can be neither opened nor made.
    bool OpenTable();
    [[nodiscard]] double GetAdjustedFov(int code);
    bool SelectMagCode(int code);
    void AddMagCode(int code, double fov);
    [[nodiscard]] int GetRecordCount() const;

    void TrackBarMagRatioChange(QObject* Sender);
    // The popup entries; each asks first.
    void ResetAllFovTableClick(QObject* Sender);
    void ClearAllDataClick(QObject* Sender);

    // Track bar position <-> ratio (percent).
    [[nodiscard]] double RatioOfPosition(int position) const;
    [[nodiscard]] int PositionOfRatio(double ratio) const;

private:
    [[nodiscard]] bool hasRows() const;
    void moveBarTo(double ratio);
    void showCurrent();
    std::unique_ptr<TableModel> model_;
    bool movingBar_ = false;
};

extern TMagAdjustManager* MagAdjustManager;
