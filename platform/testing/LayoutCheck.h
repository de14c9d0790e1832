#pragma once
// The layout check: walks a shown window, every page of every page control in
// it, and reports what an operator could not read or reach at the fonts the
// window draws with: a text wider or taller than its control (captions,
// labels, buttons, radio items, check boxes, group titles, tabs, column
// titles, grid cells at their column's width, the items of a list of columns
// such as a file list and of a plain list), two visible sibling controls
// that overlap (a group box or frame and a control it holds excepted), a
// control that lies outside its parent's visible area, a tab bar whose tabs
// cannot all be reached, and a window larger than a 1920 x 1080 screen.

#include <vector>

#include <QString>

class QWidget;

struct LayoutFinding {
    // "Window/Parent/Control", named by object names (class names where a
    // control has none).
    QString where;
    // "text", "overlap", "outside", "tabs", "size".
    QString kind;
    // What was found, with the sizes measured.
    QString detail;

    // The key an exception names: "where kind".
    [[nodiscard]] QString key() const { return where + QLatin1Char(' ') + kind; }
};

struct LayoutCheckOptions {
    // Largest window frame accepted.
    int maxWidth = 1920;
    int maxHeight = 1080;
    // At most this many rows of a grid have their cells measured.
    int maxGridRows = 200;
};

// Checks a window that is shown. Visits every visible tab of every page
// control it holds (as a click on the tab would) and returns to the tab each
// was on. Each finding is reported once.
[[nodiscard]] std::vector<LayoutFinding> CheckWindowLayout(QWidget* window, const LayoutCheckOptions& options = {});

// The width a single-line text takes in a widget's font.
[[nodiscard]] int TextWidth(const QWidget* widget, const QString& text);
