#pragma once
// Track bar, up-down and status bar as the platform has them.

#include <functional>
#include <vector>

#include <QSlider>
#include <QWidget>

#include "platform/vcl/Controls.h"

class QLineEdit;
class QPainter;
class QToolButton;

enum class TTrackBarOrientation { trHorizontal, trVertical };

// A track bar. OnChange follows every change of Position, set by the program
// or moved by the user.
class TTrackBar : public VclControl<QSlider> {
    Q_OBJECT
public:
    explicit TTrackBar(QWidget* parent = nullptr);

    [[nodiscard]] int Min() const { return minimum(); }
    void setMin(int v) { setMinimum(v); }
    [[nodiscard]] int Max() const { return maximum(); }
    void setMax(int v) { setMaximum(v); }
    [[nodiscard]] int Position() const { return value(); }
    void setPosition(int v) { setValue(v); }
    // Distance between tick marks.
    [[nodiscard]] int Frequency() const { return tickInterval(); }
    void setFrequency(int v) { setTickInterval(v); }

    TNotifyEvent OnChange;
};

enum class TUDBtnType { btNext, btPrev };

// Two arrow buttons that step Position between Min and Max by Increment and
// show it in the Associate edit.
class TUpDown : public VclControl<QWidget> {
    Q_OBJECT
public:
    explicit TUpDown(QWidget* parent = nullptr);

    [[nodiscard]] int Min() const { return min_; }
    void setMin(int v);
    [[nodiscard]] int Max() const { return max_; }
    void setMax(int v);
    [[nodiscard]] int Position() const { return position_; }
    void setPosition(int v);
    [[nodiscard]] int Increment() const { return increment_; }
    void setIncrement(int v) { increment_ = v; }
    [[nodiscard]] bool Wrap() const { return wrap_; }
    void setWrap(bool on) { wrap_ = on; }
    [[nodiscard]] QLineEdit* Associate() const { return associate_; }
    void setAssociate(QLineEdit* edit);

    // Acts as a click on the up (btNext) or down (btPrev) arrow.
    void Click(TUDBtnType button);

    // Acts as the release of the mouse button over either arrow.
    void MouseUp();

    std::function<void(QObject* Sender, TUDBtnType Button)> OnClick;
    // May refuse a step by clearing AllowChange.
    std::function<void(QObject* Sender, bool& AllowChange)> OnChanging;
    // Runs when the mouse button is released over an arrow, after the click
    // that release made.
    TNotifyEvent OnMouseUp;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showPosition();
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
    QLineEdit* associate_ = nullptr;
    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
    int increment_ = 1;
    bool wrap_ = false;
};

enum class TStatusPanelStyle { psText, psOwnerDraw };

struct TStatusPanel {
    QString Text;
    int Width = 50;
    TStatusPanelStyle Style = TStatusPanelStyle::psText;
};

// A status bar of sunken panels (or one simple text), drawn by itself; an
// owner-drawn panel is painted by DrawPanel.
class TStatusBar : public VclControl<QWidget> {
    Q_OBJECT
public:
    explicit TStatusBar(QWidget* parent = nullptr);

    std::vector<TStatusPanel>& Panels() { return panels_; }
    void setPanels(std::vector<TStatusPanel> panels);
    [[nodiscard]] bool SimplePanel() const { return simplePanel_; }
    void setSimplePanel(bool on);
    [[nodiscard]] QString SimpleText() const { return simpleText_; }
    void setSimpleText(const QString& text);
    // The rectangle of panel i in client coordinates.
    [[nodiscard]] QRect PanelRect(int index) const;

    std::function<void(QObject* Sender, QPainter& Canvas, int Panel, const QRect& Rect)> OnDrawPanel;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Paints one owner-drawn panel; the default runs OnDrawPanel.
    virtual void DrawPanel(QPainter& painter, int index, const QRect& rect);
    // Runs after the panels are painted; derived bars draw on top here.
    virtual void PaintOver(QPainter& painter) {}

private:
    std::vector<TStatusPanel> panels_;
    bool simplePanel_ = false;
    QString simpleText_;
};
