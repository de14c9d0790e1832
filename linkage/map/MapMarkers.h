#pragma once
// The small controls the defect map carries over its picture: the cross at a
// stage or target position, the die marker, the alignment-die and
// alignment-point markers, the pop-up with the ID of a clicked defect and the
// hover box that describes the defect under the mouse. A hidden marker is
// parked outside the map (Left = -Width, Top = -Height) rather than destroyed.

#include "platform/vcl/Controls.h"

class TDefectMap;
class TTimer;

class TMapMarker : public VclControl<QWidget>
{
    Q_OBJECT
public:
    TMapMarker(TDefectMap* map, int width, int height);
    // Moves the marker outside the map's client area.
    void Park() { move(-width(), -height()); }

protected:
    // A mouse-down on the marker is the map's, in the map's pixels.
    void mousePressEvent(QMouseEvent* event) override;
    TDefectMap* map_;
};

class TCrossMarker : public TMapMarker
{
    Q_OBJECT
public:
    explicit TCrossMarker(TDefectMap* map);
    // Shows the cross centred on the map pixel.
    void CentreAt(int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TDieMarker : public TMapMarker
{
    Q_OBJECT
public:
    explicit TDieMarker(TDefectMap* map);
    // Hides the marker, then shows it over the enabled die under the pixel.
    void ShowAtPixel(int x, int y);
    // False when no die contains the point; else the marker goes over that die.
    bool ShowAtWafer(double wx, double wy);
    void Hide();
    // The die under the marker's centre; -1 when the marker is hidden or over no die.
    [[nodiscard]] int GetDieIndex() const;
    // The lower-left corner of that die; 0, 0 and false when there is none.
    bool GetDiePosition(double& wx, double& wy) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    [[nodiscard]] virtual TColor fillColor() const { return clYellow; }
    // The die marker keeps the defects under it visible; the alignment dies do not.
    [[nodiscard]] virtual bool showsDefects() const { return true; }
};

class TAlignDieMarker : public TDieMarker
{
    Q_OBJECT
public:
    explicit TAlignDieMarker(TDefectMap* map);
    void SetColor(TColor color);
    [[nodiscard]] TColor Color() const { return color_; }

protected:
    [[nodiscard]] TColor fillColor() const override { return color_; }
    [[nodiscard]] bool showsDefects() const override { return false; }

private:
    TColor color_ = clLime;
};

class TAlignPntMarker : public TMapMarker
{
    Q_OBJECT
public:
    explicit TAlignPntMarker(TDefectMap* map);
    void SetColor(TColor color);
    [[nodiscard]] TColor Color() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TColor color_ = clLime;
};

// Shows the map's selected defect ID beside a click for two seconds, through
// a single-shot timer: the click that shows it returns at once.
class TPopInfo : public TMapMarker
{
    Q_OBJECT
public:
    explicit TPopInfo(TDefectMap* map);
    void PopUp(int x, int y);
    // The timer's end of the two seconds: the box hides.
    void HideTimerTimer();

    bool Enabled = false;
    int ID = -1;
    TTimer* HideTimer;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TDefectInfo : public TMapMarker
{
    Q_OBJECT
public:
    explicit TDefectInfo(TDefectMap* map);
    // Shows the box for the defect under the map pixel, or hides it.
    void ShowAt(int x, int y);
    // Parks the box and forgets the defect it showed.
    void Hide();

    bool Enabled = true;
    int ID = -1;
    QString Text;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int lastShownId_ = -1;
};
