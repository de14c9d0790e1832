#pragma once
// Panel, radio group, shape and paint box as the platform has them.

#include <functional>

#include <QWidget>

#include "platform/vcl/StdCtrls.h"

class QRadioButton;

enum class TPanelBevel { bvNone, bvLowered, bvRaised };

// A panel: its Color, bevels and a caption centred in it.
class TPanel : public VclControl<QWidget>, public CaptionAware {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent = nullptr);

    [[nodiscard]] TPanelBevel BevelOuter() const { return bevelOuter_; }
    void setBevelOuter(TPanelBevel bevel);
    [[nodiscard]] TPanelBevel BevelInner() const { return bevelInner_; }
    void setBevelInner(TPanelBevel bevel);
    void CaptionChanged() override { update(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TPanelBevel bevelOuter_ = TPanelBevel::bvRaised;
    TPanelBevel bevelInner_ = TPanelBevel::bvNone;
};

// A group of radio buttons, one per item, laid out in Columns. ItemIndex set by
// the program to another item runs OnClick, as a click on that item does.
class TRadioGroup : public TGroupBox {
    Q_OBJECT
public:
    explicit TRadioGroup(QWidget* parent = nullptr);

    [[nodiscard]] QStringList Items() const { return items_; }
    void setItems(const QStringList& items);
    [[nodiscard]] int ItemIndex() const { return itemIndex_; }
    void setItemIndex(int index);
    [[nodiscard]] int Columns() const { return columns_; }
    void setColumns(int columns);
    // The radio button of an item (named after the group and the index).
    [[nodiscard]] QRadioButton* Button(int index) const;

    TNotifyEvent OnClick;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buttonClicked(int index);
    void arrange();
    QStringList items_;
    QList<QRadioButton*> buttons_;
    int itemIndex_ = -1;
    int columns_ = 1;
    bool updating_ = false;
};

enum class TShapeType { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };
// bsCross hatches horizontally and vertically in the brush colour.
enum class TBrushStyle { bsSolid, bsClear, bsCross };

// A shape filled with its brush and outlined with its pen (lamps, markers).
class TShape : public VclControl<QWidget> {
    Q_OBJECT
public:
    explicit TShape(QWidget* parent = nullptr);

    [[nodiscard]] TShapeType Shape() const { return shape_; }
    void setShape(TShapeType shape);
    [[nodiscard]] TColor BrushColor() const { return brushColor_; }
    void setBrushColor(TColor color);
    [[nodiscard]] TBrushStyle BrushStyle() const { return brushStyle_; }
    void setBrushStyle(TBrushStyle style);
    [[nodiscard]] TColor PenColor() const { return penColor_; }
    void setPenColor(TColor color);
    [[nodiscard]] int PenWidth() const { return penWidth_; }
    void setPenWidth(int width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TShapeType shape_ = TShapeType::stRectangle;
    TColor brushColor_ = clWhite;
    TBrushStyle brushStyle_ = TBrushStyle::bsSolid;
    TColor penColor_ = clBlack;
    int penWidth_ = 1;
};

// A surface its owner paints on (the platform's paint box): the owner's
// OnPaint draws, the mouse handlers get positions in the box's own pixels.
class TPaintBox : public VclControl<QWidget> {
    Q_OBJECT
public:
    explicit TPaintBox(QWidget* parent = nullptr);

    std::function<void(QPainter& canvas)> OnPaint;
    std::function<void(Qt::MouseButton button, int x, int y)> OnMouseDown;
    std::function<void(int x, int y)> OnMouseMove;
    std::function<void(Qt::MouseButton button, int x, int y)> OnMouseUp;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

