// The plainest code a window's monitor pass stands for: a reading shown in a
// label as "%N.Mf" text with its unit (snprintf, QLabel::setText),
// and where the window has slider bars, a bar set to the reading
// (QScrollBar::setValue). The labels and bars sit in a hidden widget of their
// own, as the window's do while a benchmark runs its pass by hand.
#pragma once

#include <cstdio>
#include <vector>

#include <QLabel>
#include <QScrollBar>
#include <QString>
#include <QWidget>

class PlainMonitorLabels
{
public:
    PlainMonitorLabels(int labels, int bars)
    {
        for (int i = 0; i < labels; ++i)
            labels_.push_back(new QLabel(&parent_));
        for (int i = 0; i < bars; ++i) {
            auto* b = new QScrollBar(Qt::Horizontal, &parent_);
            b->setRange(0, 4095);
            bars_.push_back(b);
        }
    }

    [[nodiscard]] int Labels() const { return static_cast<int>(labels_.size()); }
    [[nodiscard]] int Bars() const { return static_cast<int>(bars_.size()); }

    void Show(int label, double value)
    {
        char text[32];
        const int n = std::snprintf(text, sizeof text, "%6.3fV", value);
        labels_[label]->setText(QString::fromLatin1(text, n));
    }
    void Place(int bar, double value) { bars_[bar]->setValue(static_cast<int>(value * 100.0) + 2048); }

private:
    QWidget parent_;
    std::vector<QLabel*> labels_;
    std::vector<QScrollBar*> bars_;
};
