/*
 * Builds the side strip's window in code: the constructor makes the shared screen tools first,
 * places them together with the strip's own panels, buttons and pages, and then runs the routines
 * that fill the pages and attach handlers. The layout is a fixed 249 by 997 pixel column of
 * stacked bands, so their offsets depend on one another. Clicks on plain panels reach the form
 * through a small event filter object.
 */
#include "shell/strips/KyrMainFormSub.h"
#include "shell/menus/PanelKeys.h"

#include <QEvent>
#include <QFont>

#include "foundation/controls/KYRSpeedButton.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrGroupBox.h"
#include "foundation/windows/LinkageWindow.h"
#include "platform/base/Clock.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/EnsureChild.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/manager/ViewTables.h"
#include "shell/strips/StripLayout.h"

// The constructor does not assign this, so it stays null until other code stores the form here.
TForm_KyrMainSub* Form_KyrMainSub = nullptr;

namespace
{
// A double click or a click on a panel, which has neither of its own.
class PanelMouse : public QObject
{
public:
    // The panel becomes the QObject parent, so the filter is deleted with it and the pointer
    // returned by new need not be kept.
    PanelMouse(QWidget* panel, QEvent::Type type, std::function<void()> action)
        : QObject(panel)
        , type_(type)
        , action_(std::move(action))
    {
        panel->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only the event type is compared, not the mouse button, so a right or middle click runs
        // the action as well.
        if (event->type() == type_ && watched == parent())
            action_();
        // The base returns false, so the panel still receives the event after the action has run.
        return QObject::eventFilter(watched, event);
    }

private:
    QEvent::Type type_;
    std::function<void()> action_;
};

// Buttons are 60 pixels square and the callers step by 62, leaving a gap of 2: lefts 2, 64, 126
// and 188 end at 248, just inside the 249 wide panel.
TKYRSpeedButton* appButton(QWidget* parent, const char* name, const char* caption, const char* hint, int left, int top)
{
    auto* b = MakeControl<TKYRSpeedButton>(parent, name, QRect(left, top, 60, 60));
    b->setGroupIndex(1);
    b->setCaption(QLatin1String(caption));
    b->setToolTip(QLatin1String(hint));
    return b;
}

TKyrBtn* toolButton(QWidget* parent, const char* name, const char* caption, const char* hint, const QRect& bounds)
{
    auto* b = MakeControl<TKyrBtn>(parent, name, bounds);
    b->setCaption(QLatin1String(caption));
    b->setToolTip(QLatin1String(hint));
    return b;
}

} // namespace

TForm_KyrMainSub::TForm_KyrMainSub(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("Form_KyrMainSub"));
    setWindowTitle(QStringLiteral("Main Form"));
    ScreenNumber = 0;
    // Must come before createLayout, which dereferences tools such as KyrBtn_EB that it does not
    // create itself.
    CreateScreenTools(this);
    // Parents the ion condition buttons to GroupBoxBeamConditionForSIM if that is already set,
    // otherwise to the form itself.
    CreateZoomAndConditionTools(this);
    RdGroup_MouseAction->setItems(MakeMouseActionItems());
    // Creates the application buttons and the tab sheets, so it has to precede the handler and
    // page routines below; Sheet_Status, for one, would still be null when passed to
    // CreateDispInfoSwitches.
    createLayout();
    CreateAppSelectHandlers();
    CreateBeamConditionControls();
    CreateDualScanPage();
    CreateStatusPage();
    CreateDispInfoSwitches(Sheet_Status);
    CreateMenus();
}

void TForm_KyrMainSub::createLayout()
{
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    // A size in pixels keeps the text in step with the fixed pixel rectangles whatever the
    // screen's DPI; child widgets inherit this font unless they set their own.
    font.setPixelSize(16);
    setFont(font);
    setNoBorderIcons();
    resize(249, 997);

    // The bands below must meet without gaps: 0 to 58, 58 to 186, scan controls from 186 up to
    // 516, 516 to 572, and 572 to 997. Changing one height means moving every band under it.
    Panel_Version = MakeControl<TPanel>(this, "Panel_Version", QRect(0, 0, 249, 58));
    Panel_Version->setCaption(QStringLiteral("Stage Moving"));
    Panel_Type = MakeControl<TPanel>(Panel_Version, "Panel_Type", QRect(2, 2, 245, 28));
    Panel_Time = MakeControl<TPanel>(Panel_Version, "Panel_Time", QRect(2, 30, 245, 26));
    new PanelMouse(Panel_Type, QEvent::MouseButtonRelease, [this] { Panel_TypeClick(Panel_Type); });

    Panel_AppSelect = MakeControl<TPanel>(this, "Panel_AppSelect", QRect(0, 58, 249, 128));
    striplayout::UseApplicationButtonFont(Panel_AppSelect);
    SPB_StartupSp = appButton(Panel_AppSelect, "SPB_StartupSp", "Startup", "Startup", 2, 2);
    SPB_Linkage = appButton(Panel_AppSelect, "SPB_Linkage", "Wafer Map", "Wafer Map", 64, 2);
    SPB_Factory = appButton(Panel_AppSelect, "SPB_Factory", "Process View", "Process View", 126, 2);
    SPB_Image = appButton(Panel_AppSelect, "SPB_Image", "Large View", "Large View", 188, 2);
    SPB_Mainte = appButton(Panel_AppSelect, "SPB_Mainte", "Maintenance", "Maintenance", 2, 64);
    SPB_Service = appButton(Panel_AppSelect, "SPB_Service", "Service", "Service Operation", 64, 64);
    SPB_StartupSp->setDown(true);
    SPB_Factory->setEnabled(false);
    new PanelMouse(Panel_AppSelect, QEvent::MouseButtonDblClick, [this] { Panel_AppSelectDblClick(Panel_AppSelect); });

    striplayout::LayOutScanControl(*this, this, 186);
    KyrBtn_EB->setDown(true);

    Panel_ImageSave = MakeControl<TPanel>(this, "Panel_ImageSave", QRect(0, 516, 249, 56));
    SPB_PositionMemor = toolButton(Panel_ImageSave, "SPB_PositionMemor", "PM", "Position Memory (F7)", QRect(4, 4, 46, 46));
    SPB_PositionMemor->OnClick = ShowPositionMemory;
    SPB_FileSave = toolButton(Panel_ImageSave, "SPB_FileSave", "Save", "Image Save Load (F8)", QRect(52, 4, 46, 46));
    SPB_Eucentric = toolButton(Panel_ImageSave, "SPB_Eucentric", "Eu", "Eucentric Calculation", QRect(100, 4, 46, 46));
    SPB_Printer = toolButton(Panel_ImageSave, "SPB_Printer", "Print", "Print Out (Ctrl+Print)", QRect(148, 4, 46, 46));
    KyrBtnBrightChart = toolButton(Panel_ImageSave, "KyrBtnBrightChart", "B/C", "Brightness Chart", QRect(196, 4, 46, 46));

    Panel_MultiOp = MakeControl<TPanel>(this, "Panel_MultiOp", QRect(0, 572, 249, 425));
    PageCtrl_MultiOp = MakeControl<TPageControl>(Panel_MultiOp, "PageCtrl_MultiOp", QRect(2, 2, 245, 421));
    Sheet_ImageCtrl = new TTabSheet(PageCtrl_MultiOp, QStringLiteral("Image"));
    Sheet_ImageCtrl->setObjectName(QStringLiteral("Sheet_ImageCtrl"));
    Sheet_Status = new TTabSheet(PageCtrl_MultiOp, QStringLiteral("Status"));
    Sheet_Status->setObjectName(QStringLiteral("Sheet_Status"));
    Sheet_SharingScan = new TTabSheet(PageCtrl_MultiOp, QStringLiteral("Dual Scan"));
    Sheet_SharingScan->setObjectName(QStringLiteral("Sheet_SharingScan"));
    striplayout::LayOutImagePage(*this, Sheet_ImageCtrl);
    // Occupies y 972 to 992 of the form, within the band of Panel_MultiOp, so the stacking order
    // of the two matters.
    striplayout::MoveInto(KyrLabelStageLimitInfo, this, QRect(4, 972, 200, 20));

    TimerMonitor = new TTimer(this);
    TimerMonitor->setObjectName(QStringLiteral("TimerMonitor"));
    // Created stopped, with neither interval nor handler set here.
    TimerMonitor->setEnabled(false);
}

QString TForm_KyrMainSub::ScreenWaferID() const
{
    return LinkageMapWaferID();
}
