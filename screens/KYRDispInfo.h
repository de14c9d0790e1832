#pragma once
// The transparent overlay laid over an image: centre cross mark, grid, micron
// bar with an optional magnification, stage coordinates, optics, date and
// time, user name and title. It draws from the attached metadata record and
// its own switches and never changes the record. Each drawing step takes a
// painter and a target rectangle so that exports of any size draw the same
// information; marks, fonts and margins scale with the target's width.

#include <vector>

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

class QPainter;
class TImageInfo;
enum class TDispSwitch : uint8_t;

enum class TCrossMarkSizeType { Small, Middle, Large, Full };
enum class TGridSizeType {
    G10Pixel,
    G20Pixel,
    G50Pixel,
    G100Pixel,
    G200Pixel,
    G2Equal,
    G3Equal,
    G4Equal,
    G5Equal,
    G7Equal,
    G9Equal,
    G4Radial,
    G8Radial
};

class TKYRDispInfo : public QWidget
{
    Q_OBJECT
public:
    explicit TKYRDispInfo(QWidget* owner = nullptr);
    ~TKYRDispInfo() override;

    TImageInfo* ImageInfo = nullptr; // not owned

    // Switches and settings; each setter repaints when the value changed.
    [[nodiscard]] bool DispCrossMark() const { return dispCrossMark_; }
    void SetDispCrossMark(bool on);
    [[nodiscard]] bool DispGrid() const { return dispGrid_; }
    void SetDispGrid(bool on);
    [[nodiscard]] bool DispMicronBar() const { return dispMicronBar_; }
    void SetDispMicronBar(bool on);
    [[nodiscard]] bool DispCoordinate() const { return dispCoordinate_; }
    void SetDispCoordinate(bool on);
    [[nodiscard]] bool DispOptics() const { return dispOptics_; }
    void SetDispOptics(bool on);
    [[nodiscard]] bool DispDateTime() const { return dispDateTime_; }
    void SetDispDateTime(bool on);
    [[nodiscard]] bool DispUserName() const { return dispUserName_; }
    void SetDispUserName(bool on);
    [[nodiscard]] bool DispTitle() const { return dispTitle_; }
    void SetDispTitle(bool on);
    // Read by the exports, which then add the window's annotations.
    [[nodiscard]] bool DispMemo() const { return dispMemo_; }
    void SetDispMemo(bool on);
    // The part a strip's display switch ("CkBox_CrossMark" .. "CkBox_Memo") turns on or off.
    void SetDispSwitch(TDispSwitch s, bool on);
    [[nodiscard]] bool DispMagNumber() const { return dispMagNumber_; }
    void SetDispMagNumber(bool on);
    [[nodiscard]] TCrossMarkSizeType CrossMarkSize() const { return crossMarkSize_; }
    void SetCrossMarkSize(TCrossMarkSizeType v);
    [[nodiscard]] int CrossMarkPenWidth() const { return crossMarkPenWidth_; }
    void SetCrossMarkPenWidth(int v);
    [[nodiscard]] QColor CrossMarkColor() const { return crossMarkColor_; }
    void SetCrossMarkColor(const QColor& v);
    [[nodiscard]] TGridSizeType GridSize() const { return gridSize_; }
    void SetGridSize(TGridSizeType v);
    [[nodiscard]] int GridPenWidth() const { return gridPenWidth_; }
    void SetGridPenWidth(int v);
    [[nodiscard]] QColor GridColor() const { return gridColor_; }
    void SetGridColor(const QColor& v);
    [[nodiscard]] QColor InfoColor() const { return infoColor_; }
    void SetInfoColor(const QColor& v);
    [[nodiscard]] QColor BackColor() const { return backColor_; }
    void SetBackColor(const QColor& v);
    [[nodiscard]] bool PaintInfoBack() const { return paintInfoBack_; }
    void SetPaintInfoBack(bool on);
    [[nodiscard]] QColor MicronBarColor() const { return micronBarColor_; }
    void SetMicronBarColor(const QColor& v);
    [[nodiscard]] QColor MicronBarBackColor() const { return micronBarBackColor_; }
    void SetMicronBarBackColor(const QColor& v);
    [[nodiscard]] bool PaintMicronBarBack() const { return paintMicronBarBack_; }
    void SetPaintMicronBarBack(bool on);
    [[nodiscard]] double MagFactorAt1000() const { return magFactorAt1000_; }
    // Always stores; repaints only while the magnification is shown.
    void SetMagFactorAt1000(double v);

    // The drawing steps, onto any painter and target rectangle. Each returns
    // the part of the painter's device it may have drawn on (empty when it
    // drew nothing), so that an overlay kept from one picture to the next is
    // cleared there only.
    QRect DrawGrid(QPainter& p, const QRect& r) const;
    QRect DrawCrossMark(QPainter& p, const QRect& r) const;
    QRect DrawMicronBar(QPainter& p, const QRect& r) const;
    QRect DrawCoordinate(QPainter& p, const QRect& r) const;
    QRect DrawOptics(QPainter& p, const QRect& r) const;
    QRect DrawDateTime(QPainter& p, const QRect& r) const;
    QRect DrawUserName(QPainter& p, const QRect& r) const;
    QRect DrawTitle(QPainter& p, const QRect& r) const;

    // Everything the switches ask for, as a repaint draws it.
    void Paint(QPainter& p);

    [[nodiscard]] QString GetMagText(double pitch) const;
    [[nodiscard]] static double GetScaleFactor(const QRect& r) { return r.width() / 800.0; }
    [[nodiscard]] static int GetInfoFontSize(const QRect& r);
    // The text font for a target, in pixels as the platform sizes points on screen.
    [[nodiscard]] static QFont InfoFont(const QRect& r);

    // A cross drawn once, at the next paint, and gone at the repaint after.
    void DrawCrossAt(int dx, int dy, int halfLength, const QColor& color);
    struct PendingCross {
        int dx, dy, half;
        QColor color;
    };
    // The crosses the next paint draws.
    [[nodiscard]] const std::vector<PendingCross>& PendingCrosses() const { return pendingCrosses_; }

    // Where the last drawing steps put their pieces (tests and exports read them).
    struct Layout {
        int crossArm = 0;
        int barLeft = 0, barTop = 0, barWidth = 0, barBaseline = 0;
        double barLengthUm = 0.0;
        int barDivisions = 0;
        std::vector<int> tickX;
        QString barText;
        int textLeft = 0;
        QPoint coordinateOrigin, opticsOrigin;
        QStringList opticsLines;
        int lineHeight = 0;
        std::vector<QPoint> topLeftRows; // title, user name, date rows in drawing order
    };
    [[nodiscard]] const Layout& LastLayout() const { return layout_; }

    int RepaintRequests = 0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Repaint();
    template <typename T> void Set(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        Repaint();
    }
    QRect DrawTopLeftRow(QPainter& p, const QRect& r, int row, const QString& text) const;

    bool dispCrossMark_ = false, dispGrid_ = false, dispMicronBar_ = false, dispCoordinate_ = false;
    bool dispOptics_ = false, dispDateTime_ = false, dispUserName_ = false, dispTitle_ = false;
    bool dispMemo_ = false, dispMagNumber_ = false;
    TCrossMarkSizeType crossMarkSize_ = TCrossMarkSizeType::Small;
    int crossMarkPenWidth_ = 0;
    QColor crossMarkColor_ = QColor(0, 255, 0);
    TGridSizeType gridSize_ = TGridSizeType::G10Pixel;
    int gridPenWidth_ = 0;
    QColor gridColor_ = QColor(0, 128, 0);
    QColor infoColor_ = QColor(0, 0, 0);
    QColor backColor_ = QColor(255, 255, 255);
    bool paintInfoBack_ = false;
    QColor micronBarColor_ = QColor(0, 0, 0);
    QColor micronBarBackColor_ = QColor(0, 0, 0);
    bool paintMicronBarBack_ = false;
    double magFactorAt1000_ = 270.0;

    std::vector<PendingCross> pendingCrosses_;
    mutable Layout layout_;
};
