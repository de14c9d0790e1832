#pragma once
// The standard-length window: the 800 x 800 measurement image with a
// transparent overlay on which the engine's line set is drawn, picked,
// dragged, turned and saved, and on which the engine draws what it found.
// Lines are drawn with an exclusive-or pen, so drawing a line twice removes
// it and the picture below shows through again.

#include <cstdint>
#include <memory>

#include <QImage>
#include <QWidget>

#include "measure/engine/MeasureSink.h"
#include "measure/engine/ProfileSegment.h"
#include "platform/vcl/Forms.h"

class QAction;
class QLabel;
class QMenu;
class TLineCalc;
class TMLineInfo;
class TMLengthForm;

// The overlay's picture over the whole client: pixels of the transparent
// colour (black) let the measurement image show.
class TStdLineImage : public QWidget
{
    Q_OBJECT
public:
    explicit TStdLineImage(TMLengthForm* owner);
    QImage Picture;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    TMLengthForm* owner_;
};

// Draws the engine's found points and lines on the overlay and hands the
// guide's texts and chart to the guide window.
class TLengthFormSink : public TMeasureSink
{
public:
    explicit TLengthFormSink(TMLengthForm* form)
        : form_(form)
    {
    }
    // The guide's switches, memo, line edits and chart, while the guide exists.
    [[nodiscard]] bool ErrorPrint() const override;
    [[nodiscard]] bool ShowLineRoughness() const override;
    void AddAnswer(const QString& text) override;
    void ShowLine(int index, const TStdSegment* line) override;
    void ShowSeries(int series, int count, const double* x, const double* y, TColor color) override;
    void DrawSegment(const TSegment& segment, TColor color) override;
    void DrawPoints(const TpeakSegment& points, TColor color) override;
    void DrawSquare(const TDoublePoint& centre, int half, TColor color) override;

private:
    TMLengthForm* form_;
};

class TMLengthForm : public TForm
{
    Q_OBJECT
public:
    static constexpr int kSize = 800;

    explicit TMLengthForm(TLineCalc* engine, QWidget* parent = nullptr);
    ~TMLengthForm() override;

    QLabel* OrgImage;
    TStdLineImage* ImgStdLine;
    QMenu* PopupStdMenu;
    QAction* Edit1;
    QAction* End1;
    QAction* Next1;
    QAction* ReverseDirection1;
    QAction* SaveLines1;
    QAction* Clear1;
    QAction* ReadParameter1;
    QAction* InformationWindow1;
    QAction* Redraw1;

    // Takes the engine's line set (kept by the engine), makes its first line
    // current and draws all lines.
    void SetLineInfo(TMLineInfo* lineSet);
    // Replaces the set's lines by copies of the list and starts over at line 0.
    void SetLineSet(const TStdSegmentList& list);

    // The window's jobs, run by its commands and asked of it by the guide,
    // the engine and the measure view: the surface cleared, all lines drawn
    // again on the cleared surface, editing started or the next line taken,
    // a profile step on the current line.
    void ClearSurface();
    void RedrawLines();
    void StepToNextLine();
    void ProfileCurrentLine();

    void Edit1Click();
    void End1Click();
    void Next1Click();
    void ReverseDirection1Click();
    void SaveLines1Click();
    void Clear1Click();
    void ReadParameter1Click();
    void InformationWindow1Click();
    void Redraw1Click();

    // The guide's commands on the current line.
    void BtnProfileClick();
    void SetEdgeSearchType(int32_t value);
    void SetEdgePosition(int32_t value);
    void SetLineLock(int32_t value);
    // Distance of lines 0 and 1; distance of the cross points (0, 3) and
    // (1, 2). The three numbers go to the guide memo; false when nothing was measured.
    bool Calc011Click();
    bool Calc0x12x31Click();

    // The overlay's mouse: a left press while editing starts a drag of the
    // current line's end from the pressed point.
    void ImgStdLineMouseDown(Qt::MouseButton button, const QPoint& at);
    void ImgStdLineMouseMove(const QPoint& at);
    void ImgStdLineMouseUp(Qt::MouseButton button, const QPoint& at);

    // A line with its cross line and arrow strokes, exclusive-or.
    void DrawLine(const TSegment& line, int32_t projHeight, bool highlight);
    void ShowCurrentLine(bool show);
    void NextLine();

    // Draws the engine's results on the overlay.
    [[nodiscard]] TMeasureSink& Drawing() { return drawing_; }

    TLineCalc* Engine;
    TMLineInfo* LineSet = nullptr;
    int32_t CurrentIndex = 0;
    bool Editing = false;
    bool Highlighted = false;
    bool Dragging = false;
    TSegment BackupLine { { 0, 0 }, { 100, 100 } };
    int32_t ProfileStep = 0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] int LineCount() const;
    [[nodiscard]] TStdSegment* LineAt(int index) const;
    void DrawStd(const TStdSegment& line, bool highlight) { DrawLine(line, line.ProjHeight, highlight); }

    TLengthFormSink drawing_;
};

// The line being edited in the standard-length window; the guide's edits
// write into it. None while the set is empty.
extern TStdSegment* CurrentStdLine;
extern TMLengthForm* MLengthForm;
