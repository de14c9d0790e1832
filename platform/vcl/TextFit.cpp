#include "platform/vcl/TextFit.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QAbstractItemDelegate>
#include <QTabBar>
#include <QTabWidget>

#include "platform/vcl/Buttons.h"
#include "platform/vcl/CaptionLines.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Grids.h"

namespace
{

QString Shown(QString text)
{
    text.replace(QLatin1String("&&"), QString(QChar(0x1)));
    text.remove(QLatin1Char('&'));
    text.replace(QChar(0x1), QLatin1Char('&'));
    return text;
}

// The advance and the ink height of one line of text at one font. Shaping a
// line is the dear part of a fit, and the start-up fits every caption of
// every window, many of them the same words at the same fonts; a line is
// shaped once per font. The fits run on the GUI thread only.
struct LineSize {
    int advance = 0;
    int ink = 0;
};

LineSize MeasureLine(const QFont& font, const QFontMetrics& fm, const QString& line)
{
    using Key = std::pair<QFont, QString>;
    static QHash<Key, LineSize> known;
    const Key key { font, line };
    if (const auto it = known.constFind(key); it != known.cend())
        return *it;
    // A bound on what is kept; a fit after a clear measures again.
    constexpr qsizetype kMaxKept = 50000;
    if (known.size() >= kMaxKept)
        known.clear();
    const LineSize size { fm.horizontalAdvance(line), fm.tightBoundingRect(line).height() };
    known.insert(key, size);
    return size;
}

bool Fits(const QFont& font, const QFontMetrics& fm, const QString& text, int width, int height)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return true;
    int w = 0;
    int lines = 0;
    int ink = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const LineSize size = MeasureLine(font, fm, line);
        w = std::max(w, size.advance);
        ink = std::max(ink, size.ink);
        ++lines;
    }
    return w <= width && ink + (lines - 1) * fm.lineSpacing() <= height;
}

int IndicatorWidth(const QAbstractButton* b)
{
    const bool radio = qobject_cast<const QRadioButton*>(b);
    const QStyle* s = b->style();
    return s->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth, nullptr, b)
        + s->pixelMetric(radio ? QStyle::PM_RadioButtonLabelSpacing : QStyle::PM_CheckBoxLabelSpacing, nullptr, b);
}

// The items of a radio group, laid out as the group lays them out at its font.
bool RadioItemsFit(const TRadioGroup* g)
{
    const QStringList items = g->Items();
    if (items.isEmpty())
        return true;
    const QFontMetrics fm(g->font());
    const int columns = std::max(1, g->Columns());
    const int rows = (int(items.size()) + columns - 1) / columns;
    const int top = fm.height() + 2;
    const int rowHeight = std::max(fm.height() + 2, (g->height() - top - 4) / rows);
    if (top + rows * rowHeight > g->height())
        return false;
    const int colWidth = (g->width() - 10) / columns;
    const QRadioButton* any = g->Button(0);
    const int indicator = any ? IndicatorWidth(any) : 17;
    return std::all_of(items.begin(), items.end(),
        [&](const QString& item) { return Fits(g->font(), fm, Shown(item), colWidth - 4 - indicator, rowHeight); });
}

} // namespace

bool TextFitsControl(const QWidget* control)
{
    // Most controls of a window carry no caption of their own: they fit
    // without a look at their font.
    if (!qobject_cast<const QGroupBox*>(control) && !qobject_cast<const QLabel*>(control)
        && !qobject_cast<const QAbstractButton*>(control))
        return true;
    const QFontMetrics fm(control->font());
    if (auto* g = qobject_cast<const QGroupBox*>(control)) {
        const QString title = Shown(g->title());
        if (!title.trimmed().isEmpty() && fm.horizontalAdvance(title) > g->width() - 10)
            return false;
        if (auto* r = qobject_cast<const TRadioGroup*>(control))
            return RadioItemsFit(r);
        return true;
    }
    if (auto* l = qobject_cast<const QLabel*>(control)) {
        if (!l->pixmap().isNull() || l->wordWrap() || Qt::mightBeRichText(l->text()))
            return true;
        const QRect c = l->contentsRect();
        return Fits(l->font(), fm, l->text(), c.width() - 2 * l->margin(), c.height() - 2 * l->margin());
    }
    if (auto* b = qobject_cast<const QAbstractButton*>(control)) {
        const auto* speed = qobject_cast<const TSpeedButton*>(b);
        const QString text = Shown(ShownCaption(b));
        if (speed) {
            const int flags = CaptionTextFlags(fm, text, b->width());
            if (flags & Qt::TextWordWrap) {
                const QRect needed = fm.boundingRect(QRect(0, 0, b->width() - 4, 100000), flags, text);
                return needed.width() <= b->width() - 4 && needed.height() <= b->height() - 2;
            }
            return Fits(b->font(), fm, text, b->width() - 4, b->height() - 2);
        }
        if (qobject_cast<const QRadioButton*>(b) || qobject_cast<const QCheckBox*>(b))
            return Fits(b->font(), fm, text, b->width() - IndicatorWidth(b), b->height());
        const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
        return Fits(b->font(), fm, text, b->width() - 4 - icon, b->height() - 2);
    }
    return true;
}

bool ShrinkFontToFit(QWidget* control, int minPixels)
{
    while (!TextFitsControl(control)) {
        QFont f = control->font();
        const int pixels = f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
        if (pixels <= minPixels)
            return false;
        f.setPixelSize(pixels - 1);
        control->setFont(f);
    }
    // A radio group places its items by its font: again now that it changed.
    if (qobject_cast<TRadioGroup*>(control)) {
        QResizeEvent again(control->size(), control->size());
        QApplication::sendEvent(control, &again);
    }
    return true;
}

namespace
{
// What each column lacks for its widest text, in pixels: the width the
// grid's item painter asks to draw the text unelided, and the grid line.
std::vector<int> Lacking(const TStringGrid* grid)
{
    QStyleOptionViewItem option;
    option.initFrom(grid);
    option.font = grid->font();
    option.fontMetrics = QFontMetrics(grid->font());
    const int line = grid->showGrid() ? 1 : 0;
    std::vector<int> lack(static_cast<size_t>(grid->ColCount()), 0);
    for (int c = 0; c < grid->ColCount(); ++c)
        for (int r = 0; r < grid->RowCount(); ++r) {
            const QModelIndex index = grid->model()->index(r, c);
            if (index.data(Qt::DisplayRole).toString().isEmpty())
                continue;
            const int need = grid->itemDelegateForIndex(index)->sizeHint(option, index).width() + line;
            lack[static_cast<size_t>(c)] = std::max(lack[static_cast<size_t>(c)], need - grid->ColWidths(c));
        }
    return lack;
}

bool RowsFit(const TStringGrid* grid)
{
    const QFontMetrics fm(grid->font());
    for (int r = 0; r < grid->RowCount(); ++r)
        if (grid->RowHeights(r) < fm.height() - 2)
            return false;
    return true;
}
} // namespace

void FitGridColumns(TStringGrid* grid, int minPixels)
{
    for (;;) {
        std::vector<int> lack = Lacking(grid);
        int used = 0;
        for (int c = 0; c < grid->ColCount(); ++c)
            used += grid->ColWidths(c) + (grid->showGrid() ? 1 : 0);
        // The viewport of a grid not yet shown has no size of its own yet.
        int spare = grid->width() - 2 * grid->frameWidth() - used;
        // Each column that lacks room takes what it lacks, as far as the spare width goes.
        bool widened = false;
        for (int c = 0; c < grid->ColCount() && spare > 0; ++c) {
            const int take = std::min(spare, lack[static_cast<size_t>(c)]);
            if (take > 0) {
                grid->setColWidths(c, grid->ColWidths(c) + take);
                spare -= take;
                widened = true;
            }
        }
        if (widened)
            lack = Lacking(grid);
        const bool fits = std::all_of(lack.begin(), lack.end(), [](int l) { return l <= 0; }) && RowsFit(grid);
        QFont f = grid->font();
        const int pixels = f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
        if (fits || pixels <= minPixels)
            return;
        f.setPixelSize(pixels - 1);
        grid->setFont(f);
        grid->horizontalHeader()->setFont(f);
    }
}

void FitTabsToWidth(QTabWidget* pages, int minPixels)
{
    QTabBar* bar = pages->tabBar();
    const auto needed = [bar] {
        const QFontMetrics fm(bar->font());
        const int space = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar) + 2;
        int sum = 0;
        for (int i = 0; i < bar->count(); ++i)
            sum += fm.horizontalAdvance(Shown(bar->tabText(i))) + space;
        return sum;
    };
    for (;;) {
        QFont f = bar->font();
        const int pixels = f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
        if (needed() <= pages->width() - 4 || pixels <= minPixels)
            return;
        f.setPixelSize(pixels - 1);
        bar->setFont(f);
    }
}

void FitTextsToControls(QWidget* root, int minPixels)
{
    std::vector<QWidget*> all { root };
    for (QWidget* w : root->findChildren<QWidget*>())
        all.push_back(w);
    for (QWidget* w : all) {
        if (auto* g = qobject_cast<TStringGrid*>(w))
            FitGridColumns(g, minPixels);
        else if (auto* t = qobject_cast<QTabWidget*>(w))
            FitTabsToWidth(t, minPixels);
        else
            (void)ShrinkFontToFit(w, minPixels);
    }
}
