#pragma once
// The stage-limit table: the machine range and the user limits of the five
// axes as the texts service staff see and edit, and the state of the
// limit-on toggle. It lives from start-up on; the maintenance window only
// displays it, so the limits work whether or not that window exists.
//
// Columns 1 to 5 are X, Y, Z, T, R; rows 1 OrgMin, 2 OrgMax (machine range),
// 3 LimMin, 4 LimMax (user limits). Every cell holds text "%9.3f".

#include <array>

#include <QObject>
#include <QString>

enum class LimitRow { OrgMin = 1, OrgMax = 2, LimMin = 3, LimMax = 4 };
enum class StageAxis { X = 0, Y = 1, Z = 2, T = 3, R = 4 };

constexpr int kStageAxes = 5;
constexpr int kLimitRows = 4;

class TStageLimitTable : public QObject
{
    Q_OBJECT
public:
    explicit TStageLimitTable(QObject* parent = nullptr);

    // col 1..5, row 1..4; anything else reads empty and is not written.
    [[nodiscard]] QString Cells(int col, int row) const;
    void setCells(int col, int row, const QString& text);
    // The cell as a number; 0.0 when its text does not convert.
    [[nodiscard]] double Value(LimitRow row, StageAxis axis) const;
    void setValue(LimitRow row, StageAxis axis, double value);

    // The limit-on toggle: Down while limits are on; not Enabled while the
    // controller is being programmed.
    [[nodiscard]] bool LimitOn() const { return limitOn_; }
    void setLimitOn(bool down);
    [[nodiscard]] bool LimitOnEnabled() const { return limitOnEnabled_; }
    void setLimitOnEnabled(bool enabled);

    [[nodiscard]] static QString RowStem(LimitRow row);
    [[nodiscard]] static QChar AxisLetter(StageAxis axis);

signals:
    void changed();

private:
    std::array<std::array<QString, kStageAxes>, kLimitRows> cells_;
    bool limitOn_ = false;
    bool limitOnEnabled_ = true;
};
