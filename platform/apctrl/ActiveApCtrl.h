#pragma once
// The aperture control of the ion column: a row of numbered apertures with
// the one in place lit, following the instrument's aperture drive. Init
// connects it to the drive; Count is how many apertures it shows.

#include <QWidget>

class TTimer;

class TActiveApCtrl : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPollMs = 200;

    explicit TActiveApCtrl(QWidget* parent = nullptr);

    // Starts following the aperture drive.
    void Init();
    [[nodiscard]] bool Started() const { return started_; }

    [[nodiscard]] int Count() const { return count_; }
    void setCount(int count);

    // The aperture in place as last read; -1 while the drive travels.
    [[nodiscard]] int ApertureNo() const { return apertureNo_; }

    // Reads the drive and redraws; the poll timer's handler.
    void TimerPollTimer();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TTimer* timer_ = nullptr;
    bool started_ = false;
    int count_ = 0;
    int apertureNo_ = -1;
};
