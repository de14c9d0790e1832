/*
 * Lets the user edit a square integer kernel in a grid and hands it to the filters that smooth
 * pictures. The level box sets the grid's size and mouse clicks change single weights. The free
 * functions read the kernel and its side from the one global window at each call, so an edit
 * counts from the next call on. Kernel data and side travel separately and must agree, which holds
 * once FormCreate or a level change has sized the grid.
 */
#include "screens/capture/FormSmothingPara.h"

#include <QEvent>
#include <QImage>
#include <QMouseEvent>

#include "platform/axscan/AxScanForm.h"
#include "foundation/windows/AutoProcWindow.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"
#include "platform/imaging/Smoothing.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/ImageFilter.h"
#include "screens/manager/ScreenManager.h"

// Starts null; the routines that need its kernel check for that and then act as with pre-smoothing
// off.
TFormSmothingPara* FormSmothingPara = nullptr;

TFormSmothingPara::TFormSmothingPara(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormSmothingPara"));
    setWindowTitle(QStringLiteral("Smoothing Parameter"));
    setStayOnTop(true);
    Position = TPosition::poScreenCenter;
    setFixedSize(205, 241);
    Label1 = new TLabel(QStringLiteral("Smoothing Level:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(12, 14, 100, 20);
    SmoothingLevel = new TComboBox(this);
    SmoothingLevel->setObjectName(QStringLiteral("SmoothingLevel"));
    SmoothingLevel->setStyle(TComboBoxStyle::csDropDownList);
    SmoothingLevel->setItems({ QStringLiteral("3"), QStringLiteral("5"), QStringLiteral("7"), QStringLiteral("9") });
    SmoothingLevel->setItemIndex(1);
    SmoothingLevel->setGeometry(120, 10, 70, 24);
    // Assigned after the starting index is chosen, because the handler uses the grid, which does
    // not exist yet at that point.
    SmoothingLevel->OnChange = [this](QObject* s) { SmoothingLevelChange(s); };
    SmoothingPara = new TStringGrid(this);
    SmoothingPara->setObjectName(QStringLiteral("SmoothingPara"));
    SmoothingPara->setFixedCols(0);
    SmoothingPara->setFixedRows(0);
    SmoothingPara->setGeometry(12, 48, 180, 180);
    // A scroll area's mouse events arrive at its viewport, so the filter sits there and not on the
    // grid itself.
    SmoothingPara->viewport()->installEventFilter(this);
}

void TFormSmothingPara::FormCreate(QObject* Sender)
{
    SmoothingLevelChange(Sender);
}

int TFormSmothingPara::Level() const
{
    // Text that is no number counts as 5, the same side as the starting choice.
    return StrToIntDef(SmoothingLevel->Text(), 5);
}

void TFormSmothingPara::SmoothingLevelChange(QObject*)
{
    const int n = Level();
    SmoothingPara->setColCount(n);
    SmoothingPara->setRowCount(n);
    // Takes one pixel a cell off for lines and one more for slack: at 180 pixels, level 5 gives
    // (180 - 5) / 5 - 1 = 34 and level 9 gives 18. The font below is half the cell width, 17
    // pixels for level 5.
    SmoothingPara->setDefaultRowHeight((SmoothingPara->height() - n) / n - 1);
    SmoothingPara->setDefaultColWidth((SmoothingPara->width() - n) / n - 1);
    QFont f = SmoothingPara->font();
    f.setPixelSize(std::max(1, SmoothingPara->DefaultColWidth() / 2));
    SmoothingPara->setFont(f);
    // Changing the level drops the weights entered before; the grid goes back to a plain box.
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            SmoothingPara->setCells(c, r, QStringLiteral("1"));
}

void TFormSmothingPara::SmoothingParaMouseDown(QObject*, TMouseButton Button, Qt::KeyboardModifiers, int X, int Y)
{
    const int col = SmoothingPara->columnAt(X);
    const int row = SmoothingPara->rowAt(Y);
    // A point beyond the last column or row has the index -1 and changes nothing.
    if (col < 0 || row < 0)
        return;
    int step = 0;
    if (Button == TMouseButton::mbLeft)
        step = 1;
    else if (Button == TMouseButton::mbRight)
        step = -1;
    if (step == 0)
        return;
    const QString text = SmoothingPara->Cells(col, row).trimmed();
    // An empty cell counts as 0, so a left click makes it 1 and a right click -1. Weights have no
    // lower bound here.
    const int value = text.isEmpty() ? 0 : StrToInt(text);
    SmoothingPara->setCells(col, row, QString::number(value + step));
}

std::vector<int32_t> TFormSmothingPara::Kernel() const
{
    // The side comes from the grid and not from the level box, so the loops stay within the cells
    // that exist.
    const int n = SmoothingPara->RowCount();
    std::vector<int32_t> k(static_cast<size_t>(n) * static_cast<size_t>(n), 0);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            const QString text = SmoothingPara->Cells(c, r).trimmed();
            // Cells takes the column first while the kernel runs row by row: with n = 5, row 2,
            // column 3 lands at index 13.
            k[static_cast<size_t>(r * n + c)] = text.isEmpty() ? 0 : StrToInt(text);
        }
    return k;
}

bool TFormSmothingPara::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == SmoothingPara->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* m = static_cast<QMouseEvent*>(event);
        const QPoint p = m->position().toPoint();
        SmoothingParaMouseDown(SmoothingPara, ToMouseButton(m->button()), m->modifiers(), p.x(), p.y());
        // Reports the press as handled, so the grid does not also act on it with its own selection
        // or editing.
        return true;
    }
    return TForm::eventFilter(watched, event);
}

namespace smothingpara
{
// The auto execution window's "Pre-Smoothing" parameter; on, as its default,
// while that window is not there.
bool PreSmoothingWanted()
{
    return AutoProcPreSmoothing();
}
} // namespace smothingpara

void ApplyPreSmoothingToScreen1()
{
    ApplyScreenSmoothing(1);
}

void ApplyScreenSmoothing(int screen)
{
    // The window is tested first; the setting is not asked for when there is no kernel to apply.
    if (!FormSmothingPara || !smothingpara::PreSmoothingWanted())
        return;
    TAxScanForm* scan = ScreenManager ? ScreenManager->GetScanControl(screen) : nullptr;
    if (!scan)
        return;
    const std::vector<int32_t> kernel = FormSmothingPara->Kernel();
    scan->DisplayFilter(1, 0, 0, scan->width(), scan->height(), FormSmothingPara->Level(), kernel.data());
}

void ApplyBoxFilter(QWidget* window, int left, int top, int width, int height, int size)
{
    TAxScanForm* scan = ScreenManager && window ? ScreenManager->GetScanControlOfForm(window) : nullptr;
    if (!scan || size <= 0)
        return;
    // Size 3 gives nine ones. The kernel window is not consulted, so this works without it.
    const std::vector<int32_t> kernel(static_cast<size_t>(size) * static_cast<size_t>(size), 1);
    scan->DisplayFilter(1, left, top, width, height, size, kernel.data());
}

bool PreSmoothBitmap(QImage& bitmap)
{
    if (!FormSmothingPara || !smothingpara::PreSmoothingWanted())
        return false;
    const std::vector<int32_t> kernel = FormSmothingPara->Kernel();
    return SmoothInterior(bitmap, kernel.data(), FormSmothingPara->Level());
}

void ConvolveWithKernel(const QImage& source, int x0, int y0, QImage& dest, int w, int h)
{
    if (!FormSmothingPara || !smothingpara::PreSmoothingWanted()) {
        // The convolution still runs with a single weight of 1, so dest is filled by the same
        // routine in both cases.
        const int32_t one = 1;
        ConvolveRegion(source, x0, y0, dest, &one, 1, w, h);
        return;
    }
    const std::vector<int32_t> kernel = FormSmothingPara->Kernel();
    ConvolveRegion(source, x0, y0, dest, kernel.data(), FormSmothingPara->Level(), w, h);
}
