/*
 * Looks through a live window for texts that are cut off, controls that overlap or stick out of
 * their parent, and tabs that cannot be reached. CheckWindowLayout runs a Checker, which measures
 * the window's size and then walks the widget tree: a control's own text is checked first, then
 * its shown children against each other, then each child in turn. What is found gathers in one
 * map, where findings with the same key are merged. The walk turns the pages of tab widgets and
 * processes events, so it needs a running QApplication and can set off the window's own handlers.
 * Measurements use the fonts and style in force, so the same window can give other results under
 * another style.
 */
#include "platform/testing/LayoutCheck.h"

#include <algorithm>
#include <map>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QAbstractSpinBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QAbstractItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextDocument>
#include <QTreeView>

#include "platform/vcl/Buttons.h"
#include "platform/vcl/CaptionLines.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"

namespace
{

// Qt gives parts it makes itself names such as qt_scrollarea_viewport. They are left out of paths
// and sibling checks, but the walk still goes through them to reach the controls inside.
bool IsInternal(const QWidget* w)
{
    return w->objectName().startsWith(QLatin1String("qt_"));
}

// The class name stands in for a missing object name, so that a finding on an unnamed control can
// still be told.
QString NameOf(const QWidget* w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// How far in from its left edge a group box draws its title.
constexpr int kGroupTitleInset = 8;

// Controls whose children are the control's own parts, not the window's.
bool HasOwnParts(const QWidget* w)
{
    // QScrollArea is the exception among the scroll areas: what it scrolls are the window's own
    // controls, so the walk must go on into it, while a text editor or an item view is left alone.
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w)
        || qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QTabBar*>(w)
        || qobject_cast<const QScrollBar*>(w) || (qobject_cast<const QAbstractScrollArea*>(w)
                                                  && !w->inherits("QScrollArea"));
}

// A control whose purpose is to hold or frame others drawn over it.
bool IsHolder(const QWidget* w)
{
    // A group box counts as a holder whatever its frame; the other frames below only when they
    // draw one.
    if (qobject_cast<const QGroupBox*>(w))
        return true;
    // Labels and scroll areas derive from QFrame too, but show content of their own, so having a
    // frame does not make them holders.
    if (auto* f = qobject_cast<const QFrame*>(w); f && !qobject_cast<const QLabel*>(w)
        && !qobject_cast<const QAbstractScrollArea*>(w))
        return f->frameShape() != QFrame::NoFrame;
    // These classes are matched by name through the meta-object. A widget that lets the mouse
    // through also counts, since the control sharing its place can still be clicked.
    return w->inherits("TBevel") || w->inherits("TShape") || w->inherits("TPaintBox")
        || w->testAttribute(Qt::WA_TransparentForMouseEvents);
}

// A surface that draws over what lies under it and lets it show through: an
// image's overlay (annotations, drag lines, the information drawn over it) or
// the empty place another control is hosted on. It is a layer of one picture
// with a sibling on the same spot; a control an operator reads or works
// (a caption, a button, an input, a list, a panel) is not.
bool IsSeeThroughLayer(const QWidget* w)
{
    // Tested before the list of control kinds, so even a label or a panel counts as see-through
    // once it has a translucent background.
    if (w->testAttribute(Qt::WA_TranslucentBackground))
        return true;
    if (qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w)
        || qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w)
        || qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QGroupBox*>(w)
        || qobject_cast<const QTabWidget*>(w) || qobject_cast<const TPanel*>(w) || w->inherits("QLineEdit"))
        return false;
    // With none of the three set, Qt neither fills the widget's background nor takes it to paint
    // every pixel itself, so what lies behind stays visible.
    return !w->autoFillBackground() && !w->testAttribute(Qt::WA_OpaquePaintEvent)
        && !w->testAttribute(Qt::WA_StyledBackground);
}

// Empty lines are kept: "a" followed by a line break gives two lines, and an empty text gives one.
// LinesHeight counts on getting at least one line.
QStringList Lines(const QString& text)
{
    return text.split(QLatin1Char('\n'));
}

// The widest line decides, as the lines stand one below the other.
int LinesWidth(const QFontMetrics& fm, const QString& text)
{
    int width = 0;
    for (const QString& line : Lines(text))
        width = std::max(width, fm.horizontalAdvance(line));
    return width;
}

// The height of the ink: a line box a pixel taller than its control still
// shows every letter whole.
int LinesHeight(const QFontMetrics& fm, const QString& text)
{
    const QStringList lines = Lines(text);
    int ink = 0;
    for (const QString& line : lines)
        ink = std::max(ink, fm.tightBoundingRect(line).height());
    // Only one line counts by its ink, the others by the full line spacing. Two lines with 9
    // pixels of ink and a spacing of 15 need 9 + 15 = 24, not 30.
    return ink + static_cast<int>(lines.size() - 1) * fm.lineSpacing();
}

// An ampersand marks the next letter as the access key and is not drawn.
QString Shown(const QWidget* w, QString text)
{
    if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QGroupBox*>(w)) {
        // A doubled ampersand is drawn as one, so it is set aside as character 1 before the single
        // ones are removed. "Save && &Exit" becomes "Save & Exit"; without this step both kinds
        // would vanish and the text would measure too narrow.
        text.replace(QLatin1String("&&"), QString(QChar(0x1)));
        text.remove(QLatin1Char('&'));
        text.replace(QChar(0x1), QLatin1Char('&'));
    }
    return text;
}

// Serves one window for one run, as the findings are never cleared. The window is not owned and
// must outlive the object.
class Checker
{
public:
    Checker(QWidget* window, const LayoutCheckOptions& options)
        : window_(window)
        , options_(options)
    {
    }

    std::vector<LayoutFinding> run()
    {
        // The larger of the frame's size and the window's own is taken in each direction, so a
        // title bar counts where the window has one: a content of 1000 x 700 under a bar of 30
        // pixels is checked as 1000 x 730.
        const QSize size = window_->frameGeometry().size().expandedTo(window_->size());
        if (size.width() > options_.maxWidth || size.height() > options_.maxHeight)
            add(window_, QStringLiteral("size"),
                QStringLiteral("%1 x %2 is larger than %3 x %4")
                    .arg(size.width())
                    .arg(size.height())
                    .arg(options_.maxWidth)
                    .arg(options_.maxHeight));
        walk(window_);
        // The findings come out in the order of their keys, not in that of the walk, so their
        // order does not depend on how the widgets are stacked.
        std::vector<LayoutFinding> out;
        for (auto& [key, f] : findings_)
            out.push_back(f);
        return out;
    }

private:
    QString pathOf(const QWidget* w) const
    {
        QStringList parts;
        // Ancestors without a name, or with one of Qt's internal names, are passed over. An
        // unnamed label in the panel Left of the window Main gives "Main/Left/QLabel".
        for (const QWidget* p = w; p && p != window_; p = p->parentWidget())
            if (!IsInternal(p) && !p->objectName().isEmpty())
                parts.prepend(p->objectName());
        // The control itself must show in the path even when the loop above passed it over;
        // otherwise a finding would seem to belong to its parent.
        if (w != window_ && (w->objectName().isEmpty() || IsInternal(w)))
            parts << NameOf(w);
        parts.prepend(NameOf(window_));
        return parts.join(QLatin1Char('/'));
    }

    // A finding that concerns two controls, or a part that is no widget of its own, gives its
    // place in where; otherwise the widget's path is used.
    void add(const QWidget* w, const QString& kind, const QString& detail, const QString& where = {})
    {
        LayoutFinding f { where.isEmpty() ? pathOf(w) : where, kind, detail };
        // emplace leaves an entry already under this key as it is. The new detail is then
        // appended, unless the entry's text contains it already, so a repeated finding stays a
        // single one.
        auto [it, fresh] = findings_.emplace(f.key(), f);
        if (!fresh && !it->second.detail.contains(detail))
            it->second.detail += QStringLiteral("; ") + detail;
    }

    // Room that matches the need exactly is enough. A text of 120 x 10 in a room of 116 x 20 is
    // reported for its width, though its height fits.
    void textFits(const QWidget* w, const QString& text, int roomWidth, int roomHeight, const QFont& font)
    {
        // Blank text shows nothing that could be cut, and it would otherwise be reported in a
        // control too narrow for its spaces.
        if (text.trimmed().isEmpty())
            return;
        const QFontMetrics fm(font);
        const int width = LinesWidth(fm, text);
        const int height = LinesHeight(fm, text);
        if (width > roomWidth || height > roomHeight)
            add(w, QStringLiteral("text"),
                QStringLiteral("\"%1\" needs %2 x %3, has %4 x %5")
                    .arg(text, QString::number(width), QString::number(height), QString::number(roomWidth),
                         QString::number(roomHeight)));
    }

    void checkLabel(const QLabel* l)
    {
        // A label with a picture or an animation shows that in place of text.
        if (!l->pixmap().isNull() || l->movie())
            return;
        QString text = l->text();
        if (text.isEmpty())
            return;
        // The same test QLabel applies to automatic text. The markup is then taken out through a
        // document, so that tags do not count as letters and paragraphs become separate lines.
        if (l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
            QTextDocument doc;
            doc.setDefaultFont(l->font());
            doc.setHtml(text);
            text = doc.toPlainText();
        }
        // contentsRect already leaves out the frame; the label's margin comes off on all four
        // sides as well.
        const QRect c = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
        const QFontMetrics fm(l->font());
        // A negative indent means automatic in QLabel: half the width of an "x" when the label has
        // a frame, otherwise nothing. With an 8 pixel "x" a framed label loses 4 pixels.
        const int indent = l->indent() >= 0 ? l->indent() : (l->frameWidth() > 0 ? fm.horizontalAdvance(QLatin1Char('x')) / 2 : 0);
        if (l->wordWrap()) {
            // The words are broken over lines; every word must fit across and the lines down.
            const QRect needed = fm.boundingRect(QRect(0, 0, c.width() - indent, 100000), Qt::TextWordWrap, text);
            // Wrapping breaks between words only, so a word wider than the room makes the needed
            // rectangle wider than the one given. The height of 100000 lets the lines run on,
            // which shows how many pixels they really take.
            if (needed.width() > c.width() - indent || needed.height() > c.height())
                add(l, QStringLiteral("text"),
                    QStringLiteral("\"%1\" wrapped needs %2 x %3, has %4 x %5")
                        .arg(text)
                        .arg(needed.width())
                        .arg(needed.height())
                        .arg(c.width() - indent)
                        .arg(c.height()));
            return;
        }
        textFits(l, text, c.width() - indent, c.height(), l->font());
    }

    void checkButton(const QAbstractButton* b)
    {
        const auto* speed = qobject_cast<const TSpeedButton*>(b);
        const QString text = Shown(b, ShownCaption(b));
        if (text.trimmed().isEmpty())
            return;
        const QFontMetrics fm(b->font());
        const QStyle* s = b->style();
        if (speed) {
            // A speed button's caption may be broken over lines. CaptionTextFlags decides that
            // from font, text and width, and the same flags go into the measurement, so the two
            // agree on where lines break.
            const int flags = CaptionTextFlags(fm, text, b->width());
            if (flags & Qt::TextWordWrap) {
                const QRect needed = fm.boundingRect(QRect(0, 0, b->width() - 4, 100000), flags, text);
                if (needed.width() > b->width() - 4 || needed.height() > b->height() - 2)
                    add(b, QStringLiteral("text"),
                        QStringLiteral("\"%1\" wrapped needs %2 x %3, has %4 x %5")
                            .arg(text)
                            .arg(needed.width())
                            .arg(needed.height())
                            .arg(b->width() - 4)
                            .arg(b->height() - 2));
                return;
            }
            // Four pixels across and two down are kept free for the border: a button of 80 x 25
            // leaves 76 x 23 for its caption.
            textFits(b, text, b->width() - 4, b->height() - 2, b->font());
            return;
        }
        const bool radio = qobject_cast<const QRadioButton*>(b);
        if (radio || qobject_cast<const QCheckBox*>(b)) {
            // The box or circle and the gap beside it take width from the text, by the current
            // style's measures. An indicator of 13 and a gap of 6 leave 81 pixels of a control 100
            // wide.
            const int indicator
                = s->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth, nullptr, b)
                + s->pixelMetric(radio ? QStyle::PM_RadioButtonLabelSpacing : QStyle::PM_CheckBoxLabelSpacing, nullptr, b);
            textFits(b, text, b->width() - indicator, b->height(), b->font());
            return;
        }
        // An icon takes its set size and a gap of 4 pixels. A button 100 wide with a 16 pixel icon
        // leaves 100 - 4 - 20 = 76 for the text.
        const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
        textFits(b, text, b->width() - 4 - icon, b->height() - 2, b->font());
    }

    void checkTabs(const QTabWidget* tw)
    {
        const QTabBar* bar = tw->tabBar();
        // isVisibleTo asks whether the bar would show if the window did, so a window not yet on
        // screen can be checked as well.
        if (!bar || !bar->isVisibleTo(window_))
            return;
        // At most 12 pixels of the style's tab spacing are taken off, so a style that asks for 24
        // does not make a tab count as cut while its text still fits.
        const int hspace = std::min(12, bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar));
        int needed = 0;
        int visible = 0;
        for (int i = 0; i < bar->count(); ++i) {
            if (!bar->isTabVisible(i))
                continue;
            ++visible;
            // The widths are summed over the shown tabs only, to be compared with the bar below:
            // three tabs of 90 need 270 and do not fit a bar of 200.
            needed += bar->tabRect(i).width();
            const QRect r = bar->tabRect(i);
            const QString text = Shown(bar, bar->tabText(i));
            const QFontMetrics fm(bar->font());
            if (fm.horizontalAdvance(text) > r.width() - hspace || fm.height() > r.height())
                add(bar, QStringLiteral("text"),
                    QStringLiteral("tab \"%1\" needs %2 x %3, has %4 x %5")
                        .arg(text)
                        .arg(fm.horizontalAdvance(text))
                        .arg(fm.height())
                        .arg(r.width() - hspace)
                        .arg(r.height()),
                    pathOf(tw) + QStringLiteral("/tabs"));
        }
        if (visible == 0)
            return;
        // Without scroll arrows a tab past the bar's end cannot be clicked.
        const QRect room = tw->rect();
        // The bar's geometry is in the tab widget's coordinates, the same as room, so the right
        // edges can be compared. The bar may hold all its tabs and still run past the widget that
        // clips it.
        const QRect barRect = bar->geometry();
        const bool cut = needed > barRect.width() || barRect.right() > room.right();
        if (cut && !bar->usesScrollButtons())
            add(bar, QStringLiteral("tabs"),
                QStringLiteral("tabs need %1 pixels, the bar has %2 and no scroll arrows").arg(needed).arg(barRect.width()),
                pathOf(tw) + QStringLiteral("/tabs"));
    }

    void checkGrid(const QTableView* view)
    {
        const QAbstractItemModel* model = view->model();
        if (!model)
            return;
        const QStyle* s = view->style();
        const QHeaderView* header = view->horizontalHeader();
        int bad = 0;
        QStringList samples;
        // Each cut text is counted but only the first three are quoted, so a large grid gives one
        // finding of readable length.
        const auto note = [&](const QString& what) {
            if (++bad <= 3)
                samples << what;
        };
        if (header && header->isVisibleTo(window_)) {
            // The header keeps this margin on both sides of a title, hence twice.
            const int headerMargin = 2 * s->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
            const QFontMetrics fm(header->font());
            for (int c = 0; c < model->columnCount(); ++c) {
                if (header->isSectionHidden(c))
                    continue;
                const QString text = model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
                if (text.trimmed().isEmpty())
                    continue;
                const int w = LinesWidth(fm, text);
                if (w > header->sectionSize(c) - headerMargin)
                    note(QStringLiteral("title \"%1\" needs %2, column %3 has %4")
                             .arg(text)
                             .arg(w)
                             .arg(c)
                             .arg(header->sectionSize(c) - headerMargin));
            }
        }
        // The cap keeps the check short on long tables; rows past it are not looked at.
        const int rows = std::min(model->rowCount(), options_.maxGridRows);
        for (int r = 0; r < rows; ++r) {
            if (view->isRowHidden(r))
                continue;
            for (int c = 0; c < model->columnCount(); ++c) {
                if (view->isColumnHidden(c) || view->columnSpan(r, c) < 1)
                    continue;
                const QModelIndex index = model->index(r, c);
                // A widget set on the cell lies over the item, so the item's own text is not what
                // shows there.
                if (view->indexWidget(index))
                    continue;
                const QString text = index.data(Qt::DisplayRole).toString();
                if (text.trimmed().isEmpty())
                    continue;
                // A merged cell has the room of all the columns and rows it spans: three columns
                // of 40 give 120.
                int width = 0;
                for (int k = 0; k < view->columnSpan(r, c); ++k)
                    width += view->columnWidth(c + k);
                int height = 0;
                for (int k = 0; k < view->rowSpan(r, c); ++k)
                    height += view->rowHeight(r + k);
                // An item may bring its own font, which here decides the height of the text; the
                // width is left to the delegate.
                const QVariant f = index.data(Qt::FontRole);
                const QFontMetrics fm(f.isValid() ? f.value<QFont>() : view->font());
                // The width the item painter asks to draw the text unelided.
                QStyleOptionViewItem option;
                option.initFrom(view);
                option.font = view->font();
                option.fontMetrics = QFontMetrics(view->font());
                // The delegate is asked rather than the font alone, since the standard delegates
                // add margins and room for an icon to the text's width.
                const int needed = view->itemDelegateForIndex(index)->sizeHint(option, index).width();
                // The grid line takes one pixel of the cell, so a column of 60 leaves 59 for the
                // item. The height is compared by ink, so a row slightly lower than the line box
                // still passes.
                if (needed > width - (view->showGrid() ? 1 : 0) || LinesHeight(fm, text) > height)
                    note(QStringLiteral("cell %1,%2 \"%3\" needs %4 x %5, has %6 x %7")
                             .arg(c)
                             .arg(r)
                             .arg(text)
                             .arg(needed)
                             .arg(LinesHeight(fm, text))
                             .arg(width)
                             .arg(height));
            }
        }
        // One finding stands for the whole grid, with the full count and the samples.
        if (bad > 0)
            add(view, QStringLiteral("text"),
                QStringLiteral("%1 texts cut, e.g. %2").arg(bad).arg(samples.join(QStringLiteral(", "))));
    }

    // The width the item painter asks to draw an item's text (and its icon)
    // unelided, as the view lays the item out.
    static int ItemWidth(const QAbstractItemView* view, const QModelIndex& index)
    {
        return view->sizeHintForIndex(index).width();
    }

    // A list of columns (a file list's details): each column title and each
    // shown item's text at its column's width.
    void checkTree(const QTreeView* view)
    {
        const QAbstractItemModel* model = view->model();
        if (!model)
            return;
        QStringList samples;
        int bad = 0;
        const QHeaderView* header = view->header();
        if (header && header->isVisibleTo(window_)) {
            const int headerMargin = 2 * view->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
            const QFontMetrics fm(header->font());
            // Columns are counted below the view's root index, as a file list shows one folder of
            // a larger model.
            for (int c = 0; c < model->columnCount(view->rootIndex()); ++c) {
                const QString text = model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
                if (header->isSectionHidden(c) || text.trimmed().isEmpty())
                    continue;
                // The sort arrow takes room beside the title of the sorted column.
                const int arrow = header->isSortIndicatorShown() && header->sortIndicatorSection() == c
                    ? view->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header)
                    : 0;
                // The increment stands behind the width test, so only titles that are too wide are
                // counted; past the third they are counted without being quoted.
                if (fm.horizontalAdvance(text) + arrow > header->sectionSize(c) - headerMargin && ++bad <= 3)
                    samples << QStringLiteral("title \"%1\" needs %2, column %3 has %4")
                                   .arg(text)
                                   .arg(fm.horizontalAdvance(text) + arrow)
                                   .arg(c)
                                   .arg(header->sectionSize(c) - headerMargin);
            }
        }
        const QModelIndex root = view->rootIndex();
        const int rows = std::min(model->rowCount(root), options_.maxGridRows);
        // Only the rows directly below the root are checked, so one step of indentation is all
        // that can shift them, and only when the view decorates its root items.
        const int indent = view->rootIsDecorated() ? view->indentation() : 0;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < model->columnCount(root); ++c) {
                if (view->isColumnHidden(c) || view->isRowHidden(r, root))
                    continue;
                const QModelIndex index = model->index(r, c, root);
                if (index.data(Qt::DisplayRole).toString().trimmed().isEmpty())
                    continue;
                // The indentation takes room in column 0 alone: an item of 90 with an indentation
                // of 20 needs a column of 110.
                const int needed = ItemWidth(view, index) + (c == 0 ? indent : 0);
                if (needed > view->columnWidth(c) && ++bad <= 3)
                    samples << QStringLiteral("item %1,%2 \"%3\" needs %4, has %5")
                                   .arg(c)
                                   .arg(r)
                                   .arg(index.data(Qt::DisplayRole).toString())
                                   .arg(needed)
                                   .arg(view->columnWidth(c));
            }
        if (bad > 0)
            add(view, QStringLiteral("text"),
                QStringLiteral("%1 texts cut, e.g. %2").arg(bad).arg(samples.join(QStringLiteral(", "))));
    }

    // A plain list (a file dialog's places): each item's text within the
    // list's visible width.
    void checkList(const QListView* view)
    {
        const QAbstractItemModel* model = view->model();
        // In icon mode items are placed in a grid of their own, so the list's width is not the
        // room each of them has.
        if (!model || view->viewMode() != QListView::ListMode)
            return;
        QStringList samples;
        int bad = 0;
        // The viewport leaves out the frame and a scroll bar that stands beside the items.
        const int room = view->viewport()->width();
        const QModelIndex root = view->rootIndex();
        const int rows = std::min(model->rowCount(root), options_.maxGridRows);
        for (int r = 0; r < rows; ++r) {
            const QModelIndex index = model->index(r, view->modelColumn(), root);
            if (view->isRowHidden(r) || index.data(Qt::DisplayRole).toString().trimmed().isEmpty())
                continue;
            const int needed = ItemWidth(view, index);
            if (needed > room && ++bad <= 3)
                samples << QStringLiteral("item %1 \"%2\" needs %3, has %4")
                               .arg(r)
                               .arg(index.data(Qt::DisplayRole).toString())
                               .arg(needed)
                               .arg(room);
        }
        if (bad > 0)
            add(view, QStringLiteral("text"),
                QStringLiteral("%1 texts cut, e.g. %2").arg(bad).arg(samples.join(QStringLiteral(", "))));
    }

    void checkControl(const QWidget* w)
    {
        // The first kind that matches decides the text check. Inputs and combo boxes match none
        // and get no text check here, but they still take part in the checks among siblings.
        if (auto* l = qobject_cast<const QLabel*>(w))
            checkLabel(l);
        else if (auto* b = qobject_cast<const QAbstractButton*>(w))
            checkButton(b);
        else if (auto* v = qobject_cast<const QTableView*>(w))
            checkGrid(v);
        else if (auto* t = qobject_cast<const QTreeView*>(w))
            checkTree(t);
        else if (auto* list = qobject_cast<const QListView*>(w))
            checkList(list);
        else if (qobject_cast<const TPanel*>(w))
            textFits(w, GetCaption(w), w->width() - 4, w->height(), w->font());
        // Not part of the chain above, as group boxes and tab widgets have a title or tabs to
        // check besides what they hold.
        if (auto* g = qobject_cast<const QGroupBox*>(w)) {
            // The title is drawn from 8 pixels in, inside the frame.
            const QString title = Shown(g, g->title());
            if (!title.trimmed().isEmpty()) {
                const QFontMetrics fm(g->font());
                // Besides the inset, two pixels stay free at the right: a box 100 wide has 90 for
                // its title.
                if (fm.horizontalAdvance(title) > g->width() - kGroupTitleInset - 2)
                    add(g, QStringLiteral("text"),
                        QStringLiteral("title \"%1\" needs %2, has %3")
                            .arg(title)
                            .arg(fm.horizontalAdvance(title))
                            .arg(g->width() - kGroupTitleInset - 2));
            }
        }
        if (auto* tw = qobject_cast<const QTabWidget*>(w))
            checkTabs(tw);
    }

    std::vector<QWidget*> shownChildren(const QWidget* parent) const
    {
        std::vector<QWidget*> out;
        for (QObject* o : parent->children()) {
            auto* c = qobject_cast<QWidget*>(o);
            // Child windows such as dialogs have a place of their own on the screen and are left
            // out. isHidden asks about the child itself, so one whose ancestor is not on screen
            // still counts; an empty one can neither cover nor be cut.
            if (c && !c->isWindow() && !c->isHidden() && c->width() > 0 && c->height() > 0)
                out.push_back(c);
        }
        return out;
    }

    // A group box draws its title over its frame's top edge, 8 pixels in; a
    // control it holds that lies on the title's letters hides them.
    void checkTitleUncovered(const QGroupBox* g, const std::vector<QWidget*>& controls, QPoint origin)
    {
        // origin is the group box's corner in the coordinates of controls: zero when they are its
        // children, its position when they are its siblings.
        const QString title = Shown(g, g->title());
        if (title.trimmed().isEmpty())
            return;
        const QFontMetrics fm(g->font());
        // tightBoundingRect measures from the baseline, so the letters' top is negative. Adding
        // the ascent moves it below the box's top edge: ink from -9 with an ascent of 12 starts at
        // 3.
        const QRect ink = fm.tightBoundingRect(title).translated(origin + QPoint(kGroupTitleInset, fm.ascent()));
        for (const QWidget* c : controls) {
            const QRect both = c->geometry() & ink;
            // A control whose edge touches the letters by one pixel row or
            // column leaves them readable (its own frame is drawn inside).
            if (c == g || IsInternal(c) || both.width() < 2 || both.height() < 2)
                continue;
            // The place names both the control and the title, which keeps this apart from an
            // overlap of the two controls themselves.
            add(c, QStringLiteral("overlap"),
                QStringLiteral("%1 x %2 of the title \"%3\"").arg(both.width()).arg(both.height()).arg(title),
                pathOf(c) + QStringLiteral(" & ") + NameOf(g) + QStringLiteral(" title"));
        }
    }

    void checkSiblings(const QWidget* parent, const std::vector<QWidget*>& children)
    {
        // A scrolled area's content may be larger than what shows of it.
        const bool scrolled = parent->objectName() == QLatin1String("qt_scrollarea_viewport")
            || qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
        for (const QWidget* c : children) {
            if (IsInternal(c))
                continue;
            // One pixel past the edge is enough: a control at 190 with a width of 20 in a parent
            // 200 wide is reported.
            if (!scrolled && !parent->rect().contains(c->geometry()))
                add(c, QStringLiteral("outside"),
                    QStringLiteral("at %1,%2 %3 x %4 in %5 x %6")
                        .arg(c->x())
                        .arg(c->y())
                        .arg(c->width())
                        .arg(c->height())
                        .arg(parent->width())
                        .arg(parent->height()));
        }
        // A group box's title is covered by a control it holds as a child or,
        // in the windows laid out by position, as a sibling drawn over it.
        if (auto* g = qobject_cast<const QGroupBox*>(parent))
            checkTitleUncovered(g, children, QPoint());
        // The list holds the group box itself too; checkTitleUncovered passes over it.
        for (const QWidget* c : children)
            if (auto* g = qobject_cast<const QGroupBox*>(c); g && !IsInternal(g))
                checkTitleUncovered(g, children, g->pos());
        for (size_t i = 0; i < children.size(); ++i) {
            const QWidget* a = children[i];
            if (IsInternal(a))
                continue;
            // Starting after i takes each pair once and never sets a control against itself.
            for (size_t j = i + 1; j < children.size(); ++j) {
                const QWidget* b = children[j];
                if (IsInternal(b))
                    continue;
                const QRect both = a->geometry() & b->geometry();
                // Controls that merely touch share no pixel: one over columns 0 to 99 and one from
                // 100 on give an empty rectangle.
                if (both.isEmpty())
                    continue;
                // Two controls on the same spot overlap as any other two do,
                // unless one is a see-through layer over the other: the
                // alternatives shown one at a time are hidden but one. Two
                // see-through drawings over one picture may cross anywhere.
                const bool sameSpot = a->geometry() == b->geometry();
                const bool seeThroughA = IsSeeThroughLayer(a);
                const bool seeThroughB = IsSeeThroughLayer(b);
                // A holder excuses only what lies wholly inside it. In a framed panel of 200 x
                // 100, a button of 50 x 20 at 10,10 passes, but at 180,10 it sticks out and 20 x
                // 20 pixels are reported. A single see-through layer is excused only on exactly
                // the same spot, two of them anywhere.
                if ((IsHolder(a) && a->geometry().contains(b->geometry()))
                    || (IsHolder(b) && b->geometry().contains(a->geometry()))
                    || (sameSpot && (seeThroughA || seeThroughB)) || (seeThroughA && seeThroughB))
                    continue;
                add(a, QStringLiteral("overlap"),
                    QStringLiteral("%1 x %2 shared with %3").arg(both.width()).arg(both.height()).arg(NameOf(b)),
                    pathOf(a) + QStringLiteral(" & ") + NameOf(b));
            }
        }
    }

    void walk(QWidget* w)
    {
        // The window has no text check here; its size was checked in run before the walk began.
        if (w != window_)
            checkControl(w);
        // This comes after checkControl, so a list or an input is measured itself while its inner
        // widgets are not taken for controls of the window.
        if (HasOwnParts(w))
            return;
        if (auto* tw = qobject_cast<QTabWidget*>(w)) {
            // Every page, as a click on its tab shows it; the page shown before comes back.
            const int before = tw->currentIndex();
            // A hidden page may not have been laid out yet, so each one is made current before its
            // controls are measured.
            for (int i = 0; i < tw->count(); ++i) {
                if (!tw->isTabVisible(i) || !tw->widget(i))
                    continue;
                try {
                    // Changing the page runs the window's own handlers. A standard exception from
                    // one becomes a finding, and the walk goes on with this page and those after
                    // it.
                    tw->setCurrentIndex(i);
                } catch (const std::exception& e) {
                    add(tw, QStringLiteral("page"), QString::fromUtf8(e.what()));
                }
                // Lets pending layout and resize events take effect first; otherwise the children
                // could be measured at old sizes.
                QApplication::processEvents();
                QWidget* page = tw->widget(i);
                const auto children = shownChildren(page);
                checkSiblings(page, children);
                for (QWidget* c : children)
                    walk(c);
            }
            // The index before is -1 for a tab widget without a current page, and then there is
            // nothing to bring back.
            if (before >= 0 && before != tw->currentIndex())
                tw->setCurrentIndex(before);
            QApplication::processEvents();
            // The pages have been walked one by one and the bar belongs to checkTabs, so the tab
            // widget's direct children, which are Qt's own, are not walked again.
            return;
        }
        const auto children = shownChildren(w);
        checkSiblings(w, children);
        for (QWidget* c : children)
            walk(c);
    }

    // Also the end of each path and the reference for what counts as visible.
    QWidget* window_;
    LayoutCheckOptions options_;
    // Filled by add alone, under each finding's key.
    std::map<QString, LayoutFinding> findings_;
};

} // namespace

// An empty result means that nothing was found. Tab pages are changed during the check and set
// back afterwards, so the window must not be in use by a handler that cannot bear this.
std::vector<LayoutFinding> CheckWindowLayout(QWidget* window, const LayoutCheckOptions& options)
{
    return Checker(window, options).run();
}

// Measures the text as one line, exactly as given: line breaks are not split and access-key
// ampersands are not taken out, unlike in the checks above.
int TextWidth(const QWidget* widget, const QString& text)
{
    return QFontMetrics(widget->font()).horizontalAdvance(text);
}
