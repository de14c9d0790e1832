/*
 * Supplies what the ion column's spot checks share: preset controls, list readers with a fallback,
 * the mapping from a grid cell to a DAC position, and the switch of an image into and out of
 * picking. To burn a spot, SpotAtDac gets the frame from ActiveFrame, asks the caller's place
 * function for a point and passes it to the screen manager. BeginPick and EndPick form a pair
 * around one PickMode, which holds the cursors and mouse action between them.
 */
#include "columns/fib/CheckerSupport.h"

#include <QWidget>

#include "foundation/config/DebugSettings.h"
#include "foundation/controls/KYRSpeedButton.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/MeasureWindows.h"
#include "foundation/windows/ProcessView.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/PictureScale.h"
#include "screens/KYRDragLine.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "foundation/windows/ScreenTools.h"
#include "foundation/windows/SideStrip.h"

namespace fibcheckers
{

namespace
{
constexpr uint8_t kPickMouseAction = 7;

// Keeps the operator from changing the mouse action during a pick. The tools and either control
// may be absent.
void setMouseControlsEnabled(bool on)
{
    if (TScreenTools* t = ActiveScreenTools()) {
        if (t->RdGroup_MouseAction)
            t->RdGroup_MouseAction->setEnabled(on);
        if (t->SPB_SpotSelect)
            t->SPB_SpotSelect->setEnabled(on);
    }
}
} // namespace

TComboBox* List(QWidget* parent, const char* name, QRect r, const QStringList& items, int selected)
{
    auto* c = new TComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setGeometry(r);
    c->setStyle(TComboBoxStyle::csDropDownList);
    c->setItems(items);
    c->setItemIndex(selected);
    return c;
}

TTimer* StoppedTimer(QObject* parent, int ms)
{
    auto* t = new TTimer(parent);
    t->setInterval(ms);
    t->setEnabled(false);
    return t;
}

// Padded to line up the digits in the list; ListInt trims the text before converting it. The
// values are milliseconds.
const QStringList& SpotTimeItems()
{
    static const QStringList items { QStringLiteral("  100"), QStringLiteral("  500"), QStringLiteral(" 1000"),
        QStringLiteral(" 3000"), QStringLiteral(" 5000"), QStringLiteral("30000"), QStringLiteral("60000") };
    return items;
}

void EnterMovesOn(QWidget* window, QWidget* from, char& key)
{
    if (key != '\r' || !window->isActiveWindow())
        return;
    // Clearing the key consumes Enter, even if the search below finds no control to move to.
    key = 0;
    // Forward, tab stops only.
    for (QWidget* n = from->nextInFocusChain(); n && n != from; n = n->nextInFocusChain()) {
        if ((n->focusPolicy() & Qt::TabFocus) && n->isVisible() && n->isEnabled() && window->isAncestorOf(n)) {
            n->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

int ListInt(const TComboBox* list, int fallback)
{
    return StrToIntDef(list->Text().trimmed(), fallback);
}

// No selection (-1) would turn into 255 in a uint8_t, so the fallback is returned instead.
uint8_t ListCondition(const TComboBox* list, uint8_t fallback)
{
    return list->ItemIndex() >= 0 ? static_cast<uint8_t>(list->ItemIndex()) : fallback;
}

// On false f is left untouched. Otherwise it describes the picture centred in a 1000-pixel frame:
// with a step of 4 and the centre at 2048, the frame starts at 48, and a picture 800 wide starts
// 100 pixels later, at 448.
bool ActiveFrame(ScanFrame& f)
{
    const TAxScanForm* scan = ScreenManager ? ScreenManager->GetActiveScanControl() : nullptr;
    const QSize picture = PictureSizeOf(scan);
    if (!scan || picture.isEmpty())
        return false;
    f.W = picture.width();
    f.H = picture.height();
    f.Sx = ScreenManager->DacStepX;
    f.Sy = ScreenManager->DacStepY;
    // The DAC position of the first pixel of a 1000-pixel frame.
    const int originX = ScreenManager->DacCentreX - 500 * f.Sx;
    const int originY = ScreenManager->DacCentreY - 500 * f.Sy;
    f.MarginX = ((1000 - f.W) / 2) * f.Sx + originX;
    f.MarginY = ((1000 - f.H) / 2) * f.Sy + originY;
    return true;
}

// Returns the middle of cell k, counted row by row. With W = 800, Sx = 4, MarginX = 448 and n = 5,
// a cell is 640 wide, and column 2 gives 1280 + 448 + 320 = 2048. The division drops pixels that
// do not fill a cell: W = 1000 and n = 7 gives cells of 142 and leaves 6 unused.
QPoint GridSpot(const ScanFrame& f, int k, int n)
{
    const int cellX = (f.W / n) * f.Sx;
    const int cellY = (f.H / n) * f.Sy;
    return { (k % n) * cellX + f.MarginX + cellX / 2, (k / n) * cellY + f.MarginY + cellY / 2 };
}

QWidget* ActiveScreenWindow()
{
    if (ScreenManager && ScreenManager->ActiveScreen == 0)
        return SideStripWindow();
    return MainStripWindow();
}

// Has to choose the strip by the same test as ActiveScreenWindow, so that window and tools belong
// together.
TScreenTools* ActiveScreenTools()
{
    if (ScreenManager && ScreenManager->ActiveScreen == 0)
        return SideStripTools();
    return MainStripTools();
}

bool WarnWideView()
{
    const TScanCtrl* fib = ScreenManager ? ScreenManager->GetFibScanCtrl() : nullptr;
    if (!fib || !fib->WideViewOn)
        return false;
    MessageDlgPos(QStringLiteral("Now Wide View Mode. Please Change Beam Condition"), TMsgDlgType::mtWarning, mbOK, 0,
        kMessageX, kMessageY);
    return true;
}

// Shows the warning itself when the wide view is the reason, so callers need no message for that
// case.
bool MayStart()
{
    if (!ScreenManager || !ScreenManager->GetScanControlOfForm(ScreenManager->GetActiveImageForm()))
        return false;
    return !WarnWideView();
}

void SpotAtDac(const std::function<QPoint(const ScanFrame&)>& place, int32_t spotTimeMs)
{
    if (!ScreenManager)
        return;
    QWidget* form = ScreenManager->GetActiveImageForm();
    if (TScanCtrl* fib = ScreenManager->GetFibScanCtrl())
        fib->PrepareBeam(ScreenManager->GetBeamKindOfForm(form));
    if (GetGenesis() != 0)
        return;
    QWidget* window = ActiveScreenWindow();
    // The strip stays disabled while the spot is started or the message is shown. Both branches
    // have to reach the matching setEnabled(true), so no return may be put between them.
    if (window)
        window->setEnabled(false);
    ScanFrame f;
    if (!ScreenManager->GetActiveScanControl()) {
        MessageDlgPos(QStringLiteral("Please Select Other Application"), TMsgDlgType::mtWarning, mbOK, 0, kMessageX,
            kMessageY);
    } else if (ScreenManager->GetScanControlOfForm(form) && ActiveFrame(f)) {
        const QPoint at = place(f);
        // The duration is passed in units of 100 ms: 1000 becomes 10, and anything under 100
        // becomes 0.
        ScreenManager->SpotBeam(ScreenManager->GetScreenNo(form), at.x(), at.y(), spotTimeMs / 100);
    }
    if (window)
        window->setEnabled(true);
}

void BeginPick(PickMode& mode)
{
    if (const std::optional<QCursor> cursor = ProcessViewImageCursor()) {
        mode.SavedFactoryCursor = *cursor;
        ProcessViewSetImageCursor(Qt::UpArrowCursor);
    }
    if (const std::optional<QCursor> cursor = MeasureImageCursor()) {
        mode.SavedMeasureCursor = *cursor;
        MeasureSetImageCursor(Qt::UpArrowCursor);
    }
    if (ScreenManager) {
        QWidget* form = ScreenManager->GetActiveImageForm();
        // Saved before it is overwritten on the next line, as EndPick needs the earlier action.
        mode.SavedMouseAction = ScreenManager->GetMouseActionOfForm(form);
        ScreenManager->SetMouseActionOfForm(form, kPickMouseAction);
        if (TKYRDragLine* line = ScreenManager->GetDragLineOfForm(form)) {
            line->SetActionStyle(TActionStyle::maSinglePoint);
            line->setCursor(Qt::UpArrowCursor);
        }
    }
    setMouseControlsEnabled(false);
}

bool EndPick(PickMode& mode)
{
    if (ScreenManager) {
        // A saved 7 means the image was already in pick mode; restoring it would leave picking on,
        // so 0 is used.
        const uint8_t saved = mode.SavedMouseAction == kPickMouseAction ? 0 : mode.SavedMouseAction;
        ScreenManager->SetMouseActionOfForm(ScreenManager->GetActiveImageForm(), saved);
    }
    ProcessViewSetImageCursor(mode.SavedFactoryCursor);
    MeasureSetImageCursor(mode.SavedMeasureCursor);
    // While one of these windows is being edited, the mouse controls stay disabled and the caller
    // learns it from the false. Cursors and mouse action have been restored by then.
    if (MainStripShows(TMainApp::ProcessView) && ProcessViewEditing())
        return false;
    if (MainStripShows(TMainApp::Measure) && MeasureEditing())
        return false;
    setMouseControlsEnabled(true);
    return true;
}

} // namespace fibcheckers
