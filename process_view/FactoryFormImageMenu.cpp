// The processing view's image-area menu in its full order with the dialog
// openers, the display switches and the line style it adds, what it shows
// when it opens, the labels that open the program dialogs, the process kind
// choice and the key that nudges the current area.
#include <functional>
#include <iterator>
#include <tuple>
#include <utility>

#include <QAction>
#include <QEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/LinkageWindow.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/StripControls.h"
#include "platform/base/Paths.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/FrontWindow.h"
#include "platform/vcl/KeyPress.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/FactoryForm.h"
#include "process_view/monitor/MSEMImageForm.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcControl.h"
#include "processing/ProcDataDlg.h"
#include "processing/ProcDefaultDlg.h"
#include "processing/ProgramDataDlg.h"
#include "processing/ProgramFileDlg.h"
#include "processing/ProgramPropertyDlg.h"
#include "screens/manager/ScreenManager.h"
#include "screens/scanmode/KYRPropertyDlg_ScanCond.h"
#include "screens/scanmode/ScanModeSetDlg.h"
#include "stage/MicroProbe.h"

namespace factoryformimagemenu
{
// Runs an action on a left press of a label or panel.
class LeftPress : public QObject
{
public:
    // The control becomes the QObject parent, so Qt deletes the filter together with it. That is
    // why callers can write "new LeftPress(...)" and drop the pointer. The control must already
    // exist, because the filter is installed through it right here.
    LeftPress(QWidget* control, std::function<void()> action)
        : QObject(control)
        , action_(std::move(action))
    {
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The type is tested before the cast, since just mouse events may be read as QMouseEvent.
        // A double click runs the action once: Qt reports its second press as MouseButtonDblClick,
        // which does not match.
        if (event->type() == QEvent::MouseButtonPress
            && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            action_();
            // True ends the event here, so the control itself does not see the left press. Other
            // buttons and events take the base class path and reach it as usual.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> action_;
};

int userLevel()
{
    // Without KyrSysInfo the level is 0, which the tests against level 1 in this view treat like
    // any other level that is not 1.
    return KyrSysInfo ? KyrSysInfo->GetUserLevel() : 0;
}

// These are the program types whose areas are computed by LayoutProgramAreas from the stored step
// records. The popup uses the test to hide the item that saves process data.
bool layoutProgram(uint8_t type)
{
    return type == progtype::Cross || type == progtype::Tem || type == progtype::RadIdu;
}
} // namespace factoryformimagemenu

// Call this once, after the MI_ actions, the labels and the panels have been made. A second call
// would append to LineStyleItems and DispInfoItems again and put a second press filter on each
// label.
void TFactoryForm::createImageAreaMenu()
{
    using factoryformimagemenu::LeftPress;
    QMenu* m = PopupMenu_ImageArea;
    // Makes an action owned by the image-area menu, even when it is listed in a submenu. A submenu
    // entry is added at once, while a top-level one is just returned, because its place is decided
    // when the whole menu is put in order below.
    const auto item = [this, m](QMenu* menu, const char* name, const QString& caption, std::function<void()> handler,
                          bool checkable = false) {
        auto* a = new QAction(caption, m);
        a->setObjectName(QLatin1String(name));
        a->setCheckable(checkable);
        connect(a, &QAction::triggered, this, [handler] { handler(); });
        if (menu != m)
            menu->addAction(a);
        return a;
    };
    Scan1 = item(m, "Scan1", QStringLiteral("Scan"), [this] { Scan1Click(this); }, true);
    ProcLineStyle = new QMenu(QStringLiteral("Line Style"), m);
    ProcLineStyle->setObjectName(QStringLiteral("ProcLineStyle"));
    // The order of these entries is a contract: MenuLineStyleClick uses an item's position as
    // index into its style table, and the popup checks items by the same position. "Dot Line", for
    // example, is position 2 and stands for plsDotLine.
    for (const auto& [name, caption] : { std::pair { "MenuBoldLine", "Bold Line" }, std::pair { "MenuFineLine", "Fine Line" },
             std::pair { "MenuDotLine", "Dot Line" }, std::pair { "MenuNoLine", "None" } }) {
        QAction* a = item(ProcLineStyle, name, QString::fromLatin1(caption), {}, true);
        // The handler needs the action itself, which exists only once item() has returned. The
        // connection made there holds an empty std::function, and calling that would throw, so it
        // is removed before the real one is made.
        disconnect(a, &QAction::triggered, this, nullptr);
        connect(a, &QAction::triggered, this, [this, a] { MenuLineStyleClick(a); });
        LineStyleItems.push_back(a);
    }
    PropertyDialog1 = new QMenu(QStringLiteral("Properties Dialog"), m);
    PropertyDialog1->setObjectName(QStringLiteral("PropertyDialog1"));
    item(PropertyDialog1, "ProgramType1", QStringLiteral("Program Type"), [this] { ShowProgramFileDialog(); });
    item(PropertyDialog1, "ProgramData1", QStringLiteral("Program Template"), [this] { ShowProgramDataDialog(); });
    item(PropertyDialog1, "ProcessDefault1", QStringLiteral("Process Template"), [this] { ShowDefaultDataDialog(); });
    item(PropertyDialog1, "BeamCondition1", QStringLiteral("Beam Condition"), [] {
        if (KYRPropertyDlg_ScanCond)
            ShowInFront(KYRPropertyDlg_ScanCond);
    });
    SaveProcDatas1 = item(m, "SaveProcDatas1", QStringLiteral("Save Process Data"), [] {
        if (KYRPropertyDlg_ProgProperty)
            KYRPropertyDlg_ProgProperty->SPB_NewClick(KYRPropertyDlg_ProgProperty);
    });
    M1_ExportImage = item(m, "M1_ExportImage", QStringLiteral("Export Image"), [this] {
        if (ScreenManager)
            ScreenManager->SaveImageOfForm(this);
    });
    DisplayInformation = new QMenu(QStringLiteral("Display Information"), m);
    DisplayInformation->setObjectName(QStringLiteral("DisplayInformation"));
    for (const auto& [name, caption, which] : { std::tuple { "MenuCrossMark", "Cross Mark", TDispSwitch::CrossMark },
             std::tuple { "MenuMicronBar", "Micron Bar", TDispSwitch::MicronBar },
             std::tuple { "MenuCoordinate", "Coordinate", TDispSwitch::Coordinate },
             std::tuple { "MenuOptics", "Optics", TDispSwitch::Optics },
             std::tuple { "MenuDateTime", "Date/Time", TDispSwitch::DateTime },
             std::tuple { "MenuUserName", "User Name", TDispSwitch::UserName },
             std::tuple { "MenuTitle", "Title", TDispSwitch::Title },
             std::tuple { "MenuMemo", "Memo", TDispSwitch::Memo } }) {
        QAction* a = item(DisplayInformation, name, QString::fromLatin1(caption), {}, true);
        disconnect(a, &QAction::triggered, this, nullptr);
        // The init capture copies the switch into the connection, which outlives the loop
        // variable. Qt has already flipped the check mark when this runs, and the popup sets it
        // again from the real switch at the next opening.
        connect(a, &QAction::triggered, this, [which = which] {
            // The main window's switch governs the overlay of every image window.
            if (StripHasDispSwitch(1, which))
                SetStripDispSwitch(1, which, !StripDispSwitchOn(1, which));
        });
        DispInfoItems.push_back({ a, which });
    }
    Menu_StretchSetOpen = item(m, "Menu_StretchSetOpen", QStringLiteral("Stretch Mode Setting"), [this] { ShowStretchSetting(); });
    CadNavi = item(m, "CadNavi", QStringLiteral("CAD Navigation"), [] { ShowCadNavigation(); });
    Menu_MonitoringSEM = item(m, "Menu_MonitoringSEM", QStringLiteral("Monitor Review"), [] {
        if (FormMSEMImage)
            ShowInFront(FormMSEMImage);
    });
    MenuMPS = item(m, "MenuMPS", QStringLiteral("Micro Probe"), [] {
        if (FormMPS)
            ShowInFront(FormMPS);
    });
    MenuAppendImageToKRF = item(m, "MenuAppendImageToKRF", QStringLiteral("Append Image To KRF"), [this] { AppendImageToKrf(); });

    // The whole menu in its order, the items made elsewhere among them.
    const QList<QAction*> before = m->actions();
    // The loop runs over the list taken beforehand, because removeAction changes the menu's own
    // list. Removing an action does not delete it, so the items made elsewhere can be added again
    // below. Old separators are dropped for good, as new ones are made.
    for (QAction* a : before) {
        m->removeAction(a);
        if (a->isSeparator())
            a->deleteLater();
    }
    const auto sep = [m] { m->addSeparator(); };
    for (QAction* a : { MI_Property, MI_ProgramProperty })
        m->addAction(a);
    sep();
    for (QAction* a : { MI_AllDeleteProcessData, MI_DeleteProcessData, MI_AllSelect })
        m->addAction(a);
    sep();
    m->addAction(Scan1);
    sep();
    for (QAction* a : { MI_CreateProgramData, MI_CreateEtchData, MI_CreateDepoData })
        m->addAction(a);
    m->addMenu(ProcLineStyle);
    sep();
    m->addMenu(PropertyDialog1);
    m->addAction(SaveProcDatas1);
    sep();
    m->addAction(M1_ExportImage);
    m->addMenu(DisplayInformation);
    // This separator is kept in a member because the popup sets its visibility along with the
    // stretch item below it.
    StretchSeparator = m->addSeparator();
    m->addAction(Menu_StretchSetOpen);
    m->addAction(MenuSkeletonProcManager);
    sep();
    for (QAction* a : { CadNavi, Menu_MonitoringSEM, MenuMPS })
        m->addAction(a);
    sep();
    m->addAction(MenuAppendImageToKRF);
    sep();
    m->addAction(TestArrayProc);
    m->addAction(SetBMPToVector);
    // aboutToShow fires before each display, so enabled states and check marks are worked out
    // afresh and need no upkeep in between.
    connect(m, &QMenu::aboutToShow, this, [this] { PopupMenu_ImageAreaPopup(); });

    // The labels and panels that open the program dialogs.
    new LeftPress(KyrLabel_ProgramFile, [this] {
        // The level is read at the press, not when the filter is made, so a later change of user
        // takes effect without rebuilding anything.
        if (factoryformimagemenu::userLevel() != 1)
            ShowProgramFileDialog();
    });
    new LeftPress(KyrLabel_ProgramData, [this] { ShowProgramDataDialog(); });
    new LeftPress(Panel_EtchDepoBase, [this] {
        if (factoryformimagemenu::userLevel() != 1)
            ShowDefaultDataDialog();
    });
    Panel_ProcPos->setToolTip(QStringLiteral("Open Process Data Properties"));
    // The casts give the braced list one element type, without which the loop could not deduce it.
    // The panel and the labels all lead to the same click handler.
    for (QWidget* w : { static_cast<QWidget*>(Panel_ProcPos), static_cast<QWidget*>(Label_DispKind),
             static_cast<QWidget*>(Label_DispXSize), static_cast<QWidget*>(Label_DispYSize),
             static_cast<QWidget*>(Label_DispState), static_cast<QWidget*>(Label_DispTime) })
        new LeftPress(w, [this] { Panel_ProcPosClick(); });
    RdGroup_RectBitmap->OnClick = [this](QObject* s) { RdGroup_RectBitmapClick(s); };
    SetOnKeyPress(this, [this](char& key) { FormKeyPress(key); });
}

void TFactoryForm::ShowProgramFileDialog()
{
    if (KYRPropertyDlg_ProgramFile)
        ShowInFront(KYRPropertyDlg_ProgramFile);
}

void TFactoryForm::ShowProgramDataDialog()
{
    if (KYRPropertyDlg_ProgramData)
        ShowInFront(KYRPropertyDlg_ProgramData);
}

void TFactoryForm::ShowDefaultDataDialog()
{
    if (KYRPropertyDlg_DefaultData)
        ShowInFront(KYRPropertyDlg_DefaultData);
}

void TFactoryForm::Panel_ProcPosClick()
{
    // State 1 means the areas are being milled, and their properties stay closed meanwhile.
    if (FProcState == 1)
        return;
    // The index can be -1, as RelayoutProgram leaves it, so the range is checked before GetItem.
    const int index = ProcArea->CurrentIndex;
    if (index < 0 || index >= ProcArea->KYRProc()->Count())
        return;
    // A level 1 user may open the properties of unlocked areas but not of locked ones. The popup
    // applies the same rule to MI_Property.
    if (ProcArea->KYRProc()->GetItem(index)->Locked() && factoryformimagemenu::userLevel() == 1)
        return;
    MI_PropertyClick(Panel_ProcPos);
}

void TFactoryForm::ShowStretchSetting()
{
    if (!ScanModeSetDlg)
        return;
    // The pages for the user's level are set first and the active page last, so the dialog comes
    // to the front with the stretch settings chosen.
    ScanModeSetDlg->ShowPagesForLevel(factoryformimagemenu::userLevel());
    ScanModeSetDlg->PageControl_ScanMode->setActivePage(ScanModeSetDlg->TabSheet_StretchSetting);
    ShowInFront(ScanModeSetDlg);
}

void TFactoryForm::AppendImageToKrf()
{
    if (!LinkageWindowExists() || !ScreenManager)
        return;
    // The linkage side supplies the file name, and an empty one ends the step before an image is
    // written.
    const QString file = LinkageAppendImageFile();
    if (file.isEmpty())
        return;
    ScreenManager->AppendImageToKrfOfForm(this, file);
    // The saving call's outcome is not used here; the file's presence on disk decides whether the
    // linkage window is told. The path is resolved just for that check, and the name is passed on
    // as it was received.
    if (QFileInfo::exists(ResolvePath(file)))
        LinkageAppendImageToDefect(file);
}

void TFactoryForm::Scan1Click(QObject*)
{
    if (!ScreenManager)
        return;
    if (ScreenManager->IsEyeDownOfForm(this))
        ScreenManager->StopImageScanOfForm(this);
    else
        ScreenManager->StartScanOfForm(this, 1);
    // Qt toggles a checkable action by itself when it is clicked. Reading the scan state back
    // makes the mark show what the scan really does, so a start that did not take effect leaves
    // the item unchecked.
    Scan1->setChecked(ScreenManager->IsEyeDownOfForm(this));
}

void TFactoryForm::MenuLineStyleClick(QAction* item)
{
    // This makes the styles exclusive without a QActionGroup. It also restores the mark when the
    // style already in use is clicked, which Qt would have just unchecked.
    for (QAction* a : LineStyleItems)
        a->setChecked(a == item);
    static constexpr TProcLineStyle kStyles[] = { TProcLineStyle::plsBoldLine, TProcLineStyle::plsFineLine,
        TProcLineStyle::plsDotLine, TProcLineStyle::plsTransparent };
    // An item not in the list gives -1, which turns into a huge size_t, fails the bound test below
    // and ends as the bold line.
    const auto at = static_cast<size_t>(LineStyleItems.indexOf(item));
    const TProcLineStyle style = at < std::size(kStyles) ? kStyles[at] : TProcLineStyle::plsBoldLine;
    ProcArea->SetLineStyle(style);
    SetMainProcLineStyle(static_cast<int>(style));
}

void TFactoryForm::PopupMenu_ImageAreaPopup()
{
    const int level = factoryformimagemenu::userLevel();
    TKYRProc* areas = ProcArea->KYRProc();
    const bool any = areas->Count() > 0;
    Scan1->setChecked(ScreenManager && ScreenManager->IsEyeDownOfForm(this));
    // With the edit button up, this method leaves the property items and the save item in the
    // state they had.
    if (SPB_EditOnOff->Down()) {
        const int index = ProcArea->CurrentIndex;
        const bool current = index >= 0 && index < areas->Count();
        // The index test comes first, so GetItem is not reached without a current area. At level 1
        // a locked area disables the item and an unlocked one enables it; at other levels the lock
        // makes no difference.
        MI_Property->setEnabled(current && !(areas->GetItem(index)->Locked() && level == 1));
        if (factoryformimagemenu::layoutProgram(FProgramFile->ProgType)) {
            SaveProcDatas1->setVisible(false);
            MI_ProgramProperty->setEnabled(any);
        } else {
            SaveProcDatas1->setVisible(true);
            SaveProcDatas1->setEnabled(any);
            MI_ProgramProperty->setEnabled(any);
        }
    }
    PropertyDialog1->menuAction()->setEnabled(level != 1);
    Menu_StretchSetOpen->setVisible(true);
    StretchSeparator->setVisible(true);
    // While the program property or process data dialog is visible, both delete items are
    // disabled, so this menu cannot remove areas behind an open dialog.
    const bool editing = (KYRPropertyDlg_ProgProperty && KYRPropertyDlg_ProgProperty->isVisible())
        || (KYRPropertyDlg_ProcessData && KYRPropertyDlg_ProcessData->isVisible());
    MI_DeleteProcessData->setEnabled(!editing);
    MI_AllDeleteProcessData->setEnabled(!editing);
    for (const auto& [action, which] : DispInfoItems)
        action->setChecked(StripDispSwitchOn(1, which));
    const int style = static_cast<int>(ProcArea->LineStyle());
    // Values 0 to 2 are taken as positions in the menu and anything else as "None" at position 3.
    // So 1 checks "Fine Line", while 5 or -1 checks "None".
    const int checked = style >= 0 && style <= 2 ? style : 3;
    for (int i = 0; i < LineStyleItems.size(); ++i)
        LineStyleItems[i]->setChecked(i == checked);
}

void TFactoryForm::RdGroup_RectBitmapClick(QObject*)
{
    // The slope button works with the group's first choice alone; any other index, including -1
    // for no choice, disables it.
    SPB_SLOPE->setEnabled(RdGroup_RectBitmap->ItemIndex() == 0);
}

void TFactoryForm::FormKeyPress(char& Key)
{
    // Only an area being edited moves: a stray key while the areas are
    // locked, or while they are milled, changes nothing.
    if (!SPB_EditOnOff->Down() || FProcState == 1)
        return;
    TKYRProc* areas = ProcArea->KYRProc();
    const int index = ProcArea->CurrentIndex;
    if (index < 0 || index >= areas->Count())
        return;
    TKYRProcData& area = *areas->GetItem(index);
    area.Left += 1;
    ProcArea->update();
    // A zeroed key tells the sender that the press was used up. The early returns above leave the
    // key as it came.
    Key = 0;
}
