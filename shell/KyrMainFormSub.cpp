/*
 * Builds the operator strip beside image screen 0 as one fixed-size window. The constructor first
 * creates the screen's tools as loose children of the window, then createLayout builds the panels
 * and moves each tool to its place, and the remaining Create calls come after that. createLayout
 * uses the tool pointers without checking them, so the two tool-creating calls must stay ahead of
 * it. The helpers in the unnamed namespace make named controls, move existing ones and turn mouse
 * events on panels into calls. Qt's parent links own the controls, so the stored pointers are for
 * access, not for deletion.
 */
#include "shell/KyrMainFormSub.h"
#include "shell/keys/PanelKeys.h"

#include <QEvent>
#include <QFont>

#include "foundation/controls/KYRSpeedButton.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrGroupBox.h"
#include "platform/base/Clock.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/manager/ViewTables.h"

// The constructor does not set this pointer; whoever creates the window does. Users check it for
// nullptr, as the event dispatcher does before it passes a code on.
TForm_KyrMainSub* Form_KyrMainSub = nullptr;

namespace
{
// A double click or a click on a panel, which has neither of its own.
class PanelMouse : public QObject
{
public:
    // The panel becomes the filter's QObject parent and deletes it, so callers can drop the
    // pointer that new returns. What the action captures must live at least as long as the panel.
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
        // The check against parent() ties the action to the panel itself, should the filter ever
        // be installed on another object too. The action runs before the panel handles the event,
        // and the base class result then lets the event go on to the panel.
        if (event->type() == type_ && watched == parent())
            action_();
        return QObject::eventFilter(watched, event);
    }

private:
    QEvent::Type type_;
    std::function<void()> action_;
};

template <typename T> T* make(QWidget* parent, const char* name, const QRect& bounds)
{
    T* control = new T(parent);
    control->setObjectName(QLatin1String(name));
    control->setGeometry(bounds);
    return control;
}

TKYRSpeedButton* appButton(QWidget* parent, const char* name, const char* caption, const char* hint, int left, int top)
{
    auto* b = make<TKYRSpeedButton>(parent, name, QRect(left, top, 60, 60));
    b->setGroupIndex(1);
    b->setCaption(QLatin1String(caption));
    b->setToolTip(QLatin1String(hint));
    return b;
}

// Unlike appButton this sets no group index, so a tool button is not tied to its neighbours.
TKyrBtn* toolButton(QWidget* parent, const char* name, const char* caption, const char* hint, const QRect& bounds)
{
    auto* b = make<TKyrBtn>(parent, name, bounds);
    b->setCaption(QLatin1String(caption));
    b->setToolTip(QLatin1String(hint));
    return b;
}

// Setting a new parent hides a Qt widget, so the former state has to be read first and put back at
// the end; without that a moved tool would stay out of sight.
void moveInto(QWidget* control, QWidget* parent, const QRect& bounds)
{
    // isHidden is asked rather than !isVisible: before the window is first shown no child is
    // visible, and that test would hide each moved tool for good.
    const bool visible = !control->isHidden();
    control->setParent(parent);
    control->setGeometry(bounds);
    control->setVisible(visible);
}
} // namespace

TForm_KyrMainSub::TForm_KyrMainSub(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("Form_KyrMainSub"));
    setWindowTitle(QStringLiteral("Main Form"));
    ScreenNumber = 0;
    CreateScreenTools(this);
    CreateZoomAndConditionTools(this);
    // SetMouseAction selects a mode in this group only when it is below the number of items, so
    // the group needs its list before a mode can show.
    RdGroup_MouseAction->setItems(MakeMouseActionItems());
    createLayout();
    CreateAppSelectHandlers();
    CreateBeamConditionControls();
    CreateDualScanPage();
    CreateMenus();
}

void TForm_KyrMainSub::createLayout()
{
    // The size is given in pixels because all bounds below are pixels too; a point size would grow
    // with the screen's resolution and overrun the fixed boxes.
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPixelSize(16);
    setFont(font);
    setNoBorderIcons();
    // The height is the sum of the five stacked panels: 58 + 128 + 330 + 56 + 425 = 997. A change
    // to one panel's height moves the top of each panel below it and this total.
    resize(249, 997);

    Panel_Version = make<TPanel>(this, "Panel_Version", QRect(0, 0, 249, 58));
    Panel_Version->setCaption(QStringLiteral("Stage Moving"));
    // The two rows fill the 58 pixel panel inside a 2 pixel rim: 2 + 28 + 26 + 2.
    Panel_Type = make<TPanel>(Panel_Version, "Panel_Type", QRect(2, 2, 245, 28));
    Panel_Time = make<TPanel>(Panel_Version, "Panel_Time", QRect(2, 30, 245, 26));
    new PanelMouse(Panel_Type, QEvent::MouseButtonRelease, [this] { Panel_TypeClick(Panel_Type); });

    Panel_AppSelect = make<TPanel>(this, "Panel_AppSelect", QRect(0, 58, 249, 128));
    // The buttons stand in a grid with a step of 62, their 60 pixels plus a gap of 2: columns at
    // 2, 64, 126 and 188, rows at 2 and 64. The last column ends at 248 of 249.
    SPB_StartupSp = appButton(Panel_AppSelect, "SPB_StartupSp", "Startup", "Startup", 2, 2);
    SPB_Linkage = appButton(Panel_AppSelect, "SPB_Linkage", "Wafer Map", "Wafer Map", 64, 2);
    SPB_Factory = appButton(Panel_AppSelect, "SPB_Factory", "Process View", "Process View", 126, 2);
    SPB_Image = appButton(Panel_AppSelect, "SPB_Image", "Large View", "Large View", 188, 2);
    SPB_Mainte = appButton(Panel_AppSelect, "SPB_Mainte", "Maintenance", "Maintenance", 2, 64);
    SPB_Service = appButton(Panel_AppSelect, "SPB_Service", "Service", "Service Operation", 64, 64);
    SPB_StartupSp->setDown(true);
    SPB_Factory->setEnabled(false);
    new PanelMouse(Panel_AppSelect, QEvent::MouseButtonDblClick, [this] { Panel_AppSelectDblClick(Panel_AppSelect); });

    // Its 330 pixels are split between the condition panel, 170 high, and the image tool panel,
    // which starts at 170 and is 160 high.
    Panel_ScanCotrol = make<TPanel>(this, "Panel_ScanCotrol", QRect(0, 186, 249, 330));
    Panel_ImageCond = make<TPanel>(Panel_ScanCotrol, "Panel_ImageCond", QRect(0, 0, 249, 170));
    moveInto(KyrBtn_FIB, Panel_ImageCond, QRect(4, 4, 118, 30));
    moveInto(KyrBtn_EB, Panel_ImageCond, QRect(126, 4, 118, 30));
    KyrBtn_FIB->setCaption(QStringLiteral("FIB"));
    KyrBtn_FIB->setToolTip(QStringLiteral("Ion Beam"));
    KyrBtn_EB->setCaption(QStringLiteral("SEM"));
    KyrBtn_EB->setToolTip(QStringLiteral("Electron Beam"));
    KyrBtn_EB->setDown(true);
    moveInto(KyrBtn_WideView, Panel_ImageCond, QRect(126, 136, 118, 30));
    // The three boxes get the same rectangle, so two shown together would cover each other.
    // moveInto keeps each one's shown or hidden state, which decides what is seen here.
    for (TGroupBox* group : { GroupBoxBeamConditionForSIM, GroupBoxBeamConditionForSEM, KyrGrBox_BeamCondASEM }) {
        moveInto(group, Panel_ImageCond, QRect(4, 36, 241, 100));
        group->setCaption(QStringLiteral("Beam Condition"));
    }
    // The SEM buttons of both sets and HR in three columns.
    for (QWidget* group : { static_cast<QWidget*>(GroupBoxBeamConditionForSEM), static_cast<QWidget*>(KyrGrBox_BeamCondASEM) })
        for (auto* b : group->findChildren<TKyrBtn*>(Qt::FindDirectChildrenOnly))
            if (b != KyrBtnSemHR)
                b->resize(72, 26);
    // HR is left out of the loop because it gets a position as well as a size here; the loop
    // changes sizes only and leaves the other buttons where they were.
    KyrBtnSemHR->setGeometry(8, 68, 72, 26);

    Panel_ImageTool = make<TPanel>(Panel_ScanCotrol, "Panel_ImageTool", QRect(0, 170, 249, 160));
    moveInto(SPB_Eye, Panel_ImageTool, QRect(4, 4, 64, 64));
    SPB_Eye->setToolTip(QStringLiteral("Scan Start/Stop"));
    SPB_Eye->setText(QStringLiteral("Scan"));
    // Two buttons of 31 with a gap of 2 end at 68, level with the Scan button and the Image Scale
    // box.
    moveInto(SPB_MagUp, Panel_ImageTool, QRect(72, 4, 48, 31));
    moveInto(SPB_Magdown, Panel_ImageTool, QRect(72, 37, 48, 31));
    SPB_MagUp->setText(QStringLiteral("+"));
    SPB_Magdown->setText(QStringLiteral("-"));
    GroupBox_ImageScale = make<TGroupBox>(Panel_ImageTool, "GroupBox_ImageScale", QRect(124, 0, 121, 68));
    GroupBox_ImageScale->setCaption(QStringLiteral("Image Scale"));
    moveInto(CbBox_Mag, GroupBox_ImageScale, QRect(6, 26, 109, 30));
    CbBox_Mag->setToolTip(QStringLiteral("Window Size"));
    // This style allows a choice from the list only, with no typed text.
    CbBox_Mag->setStyle(TComboBoxStyle::csDropDownList);
    GroupBox_ScanSpeed = make<TGroupBox>(Panel_ImageTool, "GroupBox_ScanSpeed", QRect(4, 72, 241, 64));
    GroupBox_ScanSpeed->setCaption(QStringLiteral("Scan Speed"));
    // Index 4 is the last one SpeedButton knows; at 5 it returns nullptr, which moveInto would
    // dereference. Buttons start at 8 + i * 46, so the fifth runs from 192 to 234 in a box 241
    // wide.
    for (int i = 0; i < 5; ++i) {
        moveInto(SpeedButton(i), GroupBox_ScanSpeed, QRect(8 + i * 46, 24, 42, 32));
        SpeedButton(i)->setText(QString::number(i + 1));
        // Replaces the group number CreateScreenTools gave; all five need the same number to
        // remain one group.
        SpeedButton(i)->setGroupIndex(4);
    }

    Panel_ImageSave = make<TPanel>(this, "Panel_ImageSave", QRect(0, 516, 249, 56));
    SPB_PositionMemor = toolButton(Panel_ImageSave, "SPB_PositionMemor", "PM", "Position Memory (F7)", QRect(4, 4, 46, 46));
    SPB_PositionMemor->OnClick = ShowPositionMemory;
    SPB_FileSave = toolButton(Panel_ImageSave, "SPB_FileSave", "Save", "Image Save Load (F8)", QRect(52, 4, 46, 46));
    SPB_Eucentric = toolButton(Panel_ImageSave, "SPB_Eucentric", "Eu", "Eucentric Calculation", QRect(100, 4, 46, 46));
    SPB_Printer = toolButton(Panel_ImageSave, "SPB_Printer", "Print", "Print Out (Ctrl+Print)", QRect(148, 4, 46, 46));
    KyrBtnBrightChart = toolButton(Panel_ImageSave, "KyrBtnBrightChart", "B/C", "Brightness Chart", QRect(196, 4, 46, 46));

    Panel_MultiOp = make<TPanel>(this, "Panel_MultiOp", QRect(0, 572, 249, 425));
    PageCtrl_MultiOp = make<TPageControl>(Panel_MultiOp, "PageCtrl_MultiOp", QRect(2, 2, 245, 421));
    // The sheets are created directly because make passes only a parent to the constructor, and a
    // sheet takes its caption there too.
    Sheet_ImageCtrl = new TTabSheet(PageCtrl_MultiOp, QStringLiteral("Image"));
    Sheet_ImageCtrl->setObjectName(QStringLiteral("Sheet_ImageCtrl"));
    Sheet_Status = new TTabSheet(PageCtrl_MultiOp, QStringLiteral("Status"));
    Sheet_Status->setObjectName(QStringLiteral("Sheet_Status"));
    Sheet_SharingScan = new TTabSheet(PageCtrl_MultiOp, QStringLiteral("Dual Scan"));
    Sheet_SharingScan->setObjectName(QStringLiteral("Sheet_SharingScan"));
    // The screen's own image tools sit on the Image page.
    moveInto(SPB_SpotSelect, Sheet_ImageCtrl, QRect(4, 4, 56, 40));
    SPB_SpotSelect->setText(QStringLiteral("Spot"));
    moveInto(SPB_MovingAVG, Sheet_ImageCtrl, QRect(62, 4, 56, 40));
    SPB_MovingAVG->setText(QStringLiteral("AVG"));
    moveInto(SPB_ACB, Sheet_ImageCtrl, QRect(120, 4, 56, 40));
    SPB_ACB->setText(QStringLiteral("ACB"));
    moveInto(BtnDetecCam, Sheet_ImageCtrl, QRect(178, 4, 56, 40));
    BtnDetecCam->setText(QStringLiteral("CCD"));
    moveInto(RdGroup_MouseAction, Sheet_ImageCtrl, QRect(4, 48, 230, 180));
    RdGroup_MouseAction->setCaption(QStringLiteral("Mouse Action"));
    moveInto(BtnScanRot, Sheet_ImageCtrl, QRect(4, 236, 56, 30));
    BtnScanRot->setText(QStringLiteral("ON"));
    moveInto(CbBox_ScanRotAngle, Sheet_ImageCtrl, QRect(64, 236, 110, 30));
    moveInto(UpDown_ScanRot, Sheet_ImageCtrl, QRect(176, 236, 20, 30));
    moveInto(KyrLabelStageLimitInfo, this, QRect(4, 972, 200, 20));

    // Both timers are made switched off, so neither ticks while the window is still being built.
    TimerAFMonit = new TTimer(this);
    TimerAFMonit->setObjectName(QStringLiteral("TimerAFMonit"));
    TimerAFMonit->setEnabled(false);
    TimerMonitor = new TTimer(this);
    TimerMonitor->setObjectName(QStringLiteral("TimerMonitor"));
    TimerMonitor->setEnabled(false);
}
