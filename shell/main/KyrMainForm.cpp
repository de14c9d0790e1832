/*
 * Builds and runs the program's strip-shaped main window: the constructor makes the controls,
 * FormCreate brings up the shared objects in the order they need each other, and FormDestroy and
 * the destructor take them down. An application-wide key filter hands the window's key presses to
 * FormKeyPress, where Enter moves the focus on. Scan displays are laid over placeholder widgets
 * and held in place by two event filters, and their search results are passed to the application
 * forms that exist. The overlay settings are read from an ini file through the same table that
 * declares its keys and defaults.
 */
#include "shell/main/KyrMainForm.h"

#include "foundation/config/ShellCalls.h"
#include "screens/ScanOperation.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <functional>
#include <vector>
#include <QKeyEvent>
#include <QLoggingCategory>

#include "columns/shower/KyrHard.h"
#include "foundation/config/AccessCtrl.h"
#include "foundation/config/DebugSettings.h"
#include "linkage/window/LinkageForm.h"
#include "foundation/config/FormErrMsg.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KYRSpeedButton.h"
#include "maintenance/mainte/MainteApp.h"
#include "measure/MeasureMainForm.h"
#include "process_view/FactoryForm.h"
#include "platform/instrument/SockServers.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/KeyPress.h"
#include "platform/vcl/Click.h"
#include "platform/vcl/CommonDialogs.h"
#include "platform/db/Database.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/KYRDispInfo.h"
#include "screens/manager/Monitors.h"
#include "screens/manager/ViewTables.h"
#include "screens/view/ImageMainForm.h"
#include "shell/menus/KeyState.h"
#include "shell/startup/StartupMainForm.h"
#include "shell/strips/AppSelect.h"
#include "shell/strips/StripLayout.h"
#include "shell/strips/LogoutRecord.h"
#include "stage/PmemPanel.h"

Q_LOGGING_CATEGORY(lcMainForm, "kyr.shell.mainform")

TForm_KyrMain* Form_KyrMain = nullptr;

namespace
{
// The main window's jobs that the developer settings set off.
const bool kMainWindowCallsRegistered = [] {
    // Both hooks read Form_KyrMain when they are called, not when they are registered, so they can
    // be set during static initialisation while the pointer is still null.
    ShellCalls().MainWindowShown = [] { return Form_KyrMain && Form_KyrMain->isVisible(); };
    ShellCalls().CloseMainWindow = [] {
        if (Form_KyrMain)
            Form_KyrMain->Close();
    };
    // The value only gives the constant something to hold; initialising it is what runs the
    // registration.
    return true;
}();
} // namespace

namespace
{
// The eight overlay switches in the order of the file.
struct DispSwitch {
    const char* key;
    const char* name;
    const char* caption;
};
// Entry i belongs to the i-th check box in the arrays of the constructor, LoadDisplaySettings and
// SaveDisplaySwitches. An entry moved or added here needs the same change in all three, along with
// their loop bound of 8.
constexpr DispSwitch kDispSwitches[] = {
    { "DISP_MICRONBAR", "CkBox_MicronBar", "Micron Bar" },
    { "DISP_COODINATE", "CkBox_Coordinate", "Coordinate" },
    { "DISP_OPTICS", "CkBox_Optics", "Optics" },
    { "DISP_DATETIME", "CkBox_DateTime", "Date/Time" },
    { "DISP_USERNAME", "CkBox_UserName", "User Name" },
    { "DISP_TITLE", "CkBox_Title", "Title" },
    { "DISP_MEMO", "CkBox_Memo", "Memo" },
    { "DISP_CROSSMARK", "CkBox_CrossMark", "Cross Mark" },
};

// The overlay's switches, colours (Windows colour values, blue, green, red
// from high to low) and grid of the image windows.
constexpr settings::Key DispKey(const char* key, settings::Type type, const char* def, double min, double max)
{
    return { "DESPLAY_SECTION", key, type, def, min, max, "", false, "" };
}
constexpr settings::Key DispSwitchKey(const char* key, const char* def)
{
    return DispKey(key, settings::Type::Bool, def, 0, 1);
}
// The limit 0xFFFFFF is the largest three-byte colour: the default 65280 is 0x00FF00, pure green,
// and 16777215 is 0xFFFFFF, white.
constexpr settings::Key DispColourKey(const char* key, const char* def)
{
    return DispKey(key, settings::Type::Integer, def, 0, 0xFFFFFF);
}
// The colour, paint and grid defaults are repeated as literals in the reset branch of
// LoadDisplaySettings, so the two places have to be changed together.
const settings::File kDispInfoFile {
    "KyrDispInfo.ini",
    "TForm_KyrMain",
    false,
    {
        DispSwitchKey("DISP_MICRONBAR", "0"),
        DispSwitchKey("DISP_COODINATE", "0"),
        DispSwitchKey("DISP_OPTICS", "0"),
        DispSwitchKey("DISP_DATETIME", "0"),
        DispSwitchKey("DISP_USERNAME", "0"),
        DispSwitchKey("DISP_TITLE", "0"),
        DispSwitchKey("DISP_MEMO", "0"),
        DispSwitchKey("DISP_CROSSMARK", "0"),
        // 0 bold, 1 fine, 2 dot, 3 dash, 4 transparent.
        DispKey("PROC_LINE_STYLE", settings::Type::Integer, "1", 0, 4),
        DispColourKey("DISP_INFO_COLOR", "65280"),
        DispColourKey("DISP_BACK_COLOR", "16777215"),
        DispSwitchKey("DISP_PAINT_INFO", "0"),
        DispColourKey("DISP_MICRONBAR_COLOR", "0"),
        DispColourKey("DISP_MICRONBAR_BACK_COLOR", "16777215"),
        DispSwitchKey("DISP_PAINT_MICRONBAR", "1"),
        // Five pixel sizes, six divisions and two radial grids.
        DispKey("DISP_GRID_SIZE", settings::Type::Integer, "2", 0, 12),
        DispKey("DISP_GRID_WIDTH", settings::Type::Integer, "2", settings::kAnyWholeNumber.min,
            settings::kAnyWholeNumber.max),
    },
};
// Has to stay below kDispInfoFile: objects of one source file are initialised from top to bottom,
// and this one uses the finished table.
const settings::Declare kDeclareDispInfoFile(kDispInfoFile);

// The main window sees the keys of its controls before they do.
class KeyPreview : public QObject
{
public:
    using QObject::QObject;

protected:
    // The filter sits on the application and so sees the events of other windows too. Only key
    // presses whose widget belongs to the main window get past the first tests; the rest travel on
    // untouched.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !Form_KyrMain)
            return QObject::eventFilter(watched, event);
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || w->window() != Form_KyrMain)
            return QObject::eventFilter(watched, event);
        // A zero means the key gives no character, and such a key is left to the control.
        char ch = KeyCharOf(*static_cast<QKeyEvent*>(event));
        if (ch == 0)
            return QObject::eventFilter(watched, event);
        if (ch == '\r' && IsKeyDownFirst(watched)) {
            // The control's own Enter comes first; the window's follows it.
            QMetaObject::invokeMethod(
                Form_KyrMain,
                [] {
                    // The queued call runs from the event loop after the control has handled its
                    // key, so it works on an Enter of its own instead of the local ch, which is
                    // gone by then.
                    char enter = '\r';
                    if (Form_KyrMain)
                        Form_KyrMain->FormKeyPress(Form_KyrMain, enter);
                },
                Qt::QueuedConnection);
            return QObject::eventFilter(watched, event);
        }
        Form_KyrMain->FormKeyPress(Form_KyrMain, ch);
        // FormKeyPress takes the character by reference and zeroes it when it has used it. Enter
        // comes back as 0, so the filter returns true and the control never sees the key; an 'a'
        // comes back unchanged and goes on to the control.
        return ch == 0;
    }
};

// Keeps a control over the whole client area of its parent.
class ResizeFollower : public QObject
{
public:
    // The control owns the follower, so both go together. The caller must install it as an event
    // filter on the parent; PlaceholderFollower does that step itself.
    explicit ResizeFollower(QWidget* control)
        : QObject(control)
        , control_(control)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The parent is looked up at each event, so once the control has moved to another parent,
        // a resize of the old one no longer changes it.
        if (event->type() == QEvent::Resize && watched == control_->parentWidget())
            control_->setGeometry(control_->parentWidget()->rect());
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* control_;
};

// Keeps a control on a placeholder that covers only part of its parent: the
// control takes the placeholder's rectangle, and follows it when the window
// moves the placeholder, resizes it, gives it another parent or shows it.
class PlaceholderFollower : public QObject
{
public:
    PlaceholderFollower(QWidget* placeholder, QWidget* control)
        : QObject(control)
        , placeholder_(placeholder)
        , control_(control)
    {
        // Qt drops a destroyed filter from the objects it watched, so the placeholder may outlive
        // the control and this follower.
        placeholder->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == placeholder_) {
            switch (event->type()) {
            case QEvent::ParentChange:
                if (placeholder_->parentWidget() && control_->parentWidget() != placeholder_->parentWidget()) {
                    // Geometry is relative to the parent, so the control must join the
                    // placeholder's new parent before it takes over the rectangle.
                    control_->setParent(placeholder_->parentWidget());
                    control_->setGeometry(placeholder_->geometry());
                    // Qt hides a widget when its parent changes, so the visibility has to be set
                    // again. isHidden() tells only whether the placeholder itself was hidden; on a
                    // page not yet shown it is false, and the control then appears together with
                    // the page.
                    control_->setVisible(!placeholder_->isHidden());
                    control_->raise();
                }
                break;
            case QEvent::Move:
            case QEvent::Resize:
                control_->setGeometry(placeholder_->geometry());
                break;
            case QEvent::Show:
                control_->setGeometry(placeholder_->geometry());
                control_->show();
                break;
            case QEvent::Hide:
                // A Hide event also arrives when just an ancestor is hidden, as on a page change.
                // isHidden() stays false then, and the control is left alone so that it comes back
                // with its parent.
                if (placeholder_->isHidden())
                    control_->hide();
                break;
            default:
                break;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* placeholder_;
    QWidget* control_;
};

QString HomePath()
{
    return KyrSysInfo ? KyrSysInfo->GetHomePath() : QString();
}
} // namespace

QString DispInfoFile(const QString& homePath)
{
    return JoinPath(homePath, QStringLiteral("KyrDispInfo.ini"));
}

QString LogoutTimeText(const QDateTime& now)
{
    // As in Delphi's formats, nn is the minutes and mm the month: 14:07:09 on 5 March gives
    // "14:07:09 03/05".
    return FormatDateTime(QStringLiteral("hh:nn:ss mm/dd"), now);
}

// Both times are milliseconds on the same scale; FormCloseQuery passes the time since the epoch,
// so the login time must be counted that way too.
QString LoginDurationText(int64_t nowMs, int64_t loginMs)
{
    return FormatElapsed(nowMs - loginMs);
}

TForm_KyrMain::TForm_KyrMain(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("Form_KyrMain"));
    setWindowTitle(QStringLiteral("KYR"));
    // The application buttons are one group of their own panel, apart from
    // the screen tools' groups of the window.
    Panel_AppSelect = new TPanel(this);
    Panel_AppSelect->setObjectName(QStringLiteral("Panel_AppSelect"));
    Panel_AppSelect->setGeometry(0, 0, 256, 170);
    striplayout::UseApplicationButtonFont(Panel_AppSelect);
    SPB_StartupSp = new TKYRSpeedButton(Panel_AppSelect);
    SPB_StartupSp->setObjectName(QStringLiteral("SPB_StartupSp"));
    SPB_StartupSp->setGroupIndex(1);
    SPB_StartupSp->OnClick = [this](QObject* s) { SPB_StartupSpClick(s); };

    resize(256, 1024);
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPixelSize(16);
    setFont(font);
    setNoBorderIcons();
    SPB_StartupSp->setCaption(QStringLiteral("Startup"));
    SPB_StartupSp->setGeometry(4, 40, 60, 60);
    SPB_Image = new TKYRSpeedButton(Panel_AppSelect);
    SPB_Image->setObjectName(QStringLiteral("SPB_Image"));
    SPB_Image->setGroupIndex(1);
    SPB_Image->setCaption(QStringLiteral("Large View"));
    SPB_Image->setGeometry(4, 102, 60, 60);
    SPB_Image->OnClick = [this](QObject* s) { SPB_ImageClick(s); };

    CreateScreenTools(this);
    CreateZoomAndConditionTools(this);
    CreateStripHandlers();
    InstallBeamSwitch();
    CreateDetectorControls();
    createLoginControls();
    createStatusPage();
    CreateClockPanels();
    CreateDefectPage();

    GpBox_DispInfo = new TGroupBox(this);
    GpBox_DispInfo->setObjectName(QStringLiteral("GpBox_DispInfo"));
    GpBox_DispInfo->setCaption(QStringLiteral("Display Information "));
    GpBox_DispInfo->setToolTip(QStringLiteral("Image Area Display Select"));
    GpBox_DispInfo->setGeometry(4, 800, 248, 130);
    OnLeftClick(GpBox_DispInfo, [this] { GpBox_DispInfoClick(GpBox_DispInfo); });
    // Holds the addresses of the members, so that the loop can store each new box in its own
    // member.
    TCheckBox** boxes[] = { &CkBox_MicronBar, &CkBox_Coordinate, &CkBox_Optics, &CkBox_DateTime, &CkBox_UserName,
        &CkBox_Title, &CkBox_Memo, &CkBox_CrossMark };
    for (int i = 0; i < 8; ++i) {
        auto* box = new TCheckBox(GpBox_DispInfo);
        box->setObjectName(QLatin1String(kDispSwitches[i].name));
        box->setText(QLatin1String(kDispSwitches[i].caption));
        // Two columns of four rows: for i = 5, the Title box, x is 8 + 1 * 120 = 128 and y is 22 +
        // 2 * 26 = 74.
        box->setGeometry(8 + (i % 2) * 120, 22 + (i / 2) * 26, 118, 22);
        *boxes[i] = box;
    }
    // The window is not the main window yet, so the set is chosen here.
    for (int mode = 1; mode <= 3; ++mode) {
        QStringList& list = mode == 1 ? MagList1 : mode == 2 ? MagList2 : MagList3;
        if (ModelTableB)
            MakeMagListB(list, mode);
        else
            MakeMagListA(list, mode);
    }
    MagListMode = 1;
    CbBox_Mag->setItems(MagList1);
    CbBox_Mag->setItemIndex(5);
    RdGroup_MouseAction->setItems(MakeMouseActionItems());
    SPB_Speed1->setDown(true);
    QStringList angles = CbBox_ScanRotAngle->Items();
    // Fills a short list with blank entries until the indexes 0 to 9 exist; a longer list is not
    // cut.
    while (angles.size() < 10)
        angles << QString();
    CbBox_ScanRotAngle->setItems(angles);
    CreateAppSelectControls();
    CreateMenus();
    LayOutStrip();
    AttachStripPopups();
}

const QStringList& TForm_KyrMain::MagListOf(int mode) const
{
    // Any mode other than 1 or 2 gives the third list, so a value out of range goes unnoticed.
    return mode == 1 ? MagList1 : mode == 2 ? MagList2 : MagList3;
}

TForm_KyrMain::~TForm_KyrMain()
{
    // The receiver set in FormCreate captures this window, so it is cleared before anything else
    // is taken down.
    ClearOleMessageReceiver(this);
    delete ScanOperation;
    // FormDestroy deletes Option and AccessCtrl as well. Each place sets the pointers to null
    // afterwards, so whichever runs second deletes nothing.
    delete Option;
    Option = nullptr;
    delete AccessCtrl;
    AccessCtrl = nullptr;
}

void TForm_KyrMain::FormCreate(QObject*)
{
    // Comes first because the debug settings, Option and AccessCtrl below are all given the home
    // path it supplies. An object that already exists is kept.
    if (!KyrSysInfo) {
        KyrSysInfo = new TKyrSysInfo();
        InstallSysInfoPaths();
    }
    LoadDebugSettings(KyrSysInfo->GetHomePath());
    if (!KyrHard)
        KyrHard = new TKyrHard();

    // The strip lies right of the start-up screen's 1024 x 1024 area; on one
    // monitor too narrow for both strips beside their screens, at its left
    // edge, the side panel standing at its right one.
    StartupFinished = false;
    appsel::PlaceAndLock(this, MainStripGeometry(Monitors()), MoveLocked, SizeLocked);

    LoadCursorTable();
    RegisterDatabaseAlias();
    AppForm = nullptr;
    AppScanControl = nullptr;
    AppDragLine = nullptr;
    AppDispInfo = nullptr;
    AppScratchPad = nullptr;
    AppImageInfo = nullptr;
    ModelTableB = true;
    Option = new TOption(KyrSysInfo->GetHomePath());
    AccessCtrl = new TAccessCtrl(KyrSysInfo->GetHomePath());
    // The position memory is the main window's own: it goes with the window.
    PmForm = new TPmForm();
    // The Qt::Window flag keeps the form a window of its own, although this window is now its
    // parent and destroys it as a child.
    PmForm->setParent(this, PmForm->windowFlags() | Qt::Window);
    PmForm->DoCreate();

    CoverPanel = new TPanel(this);
    CoverPanel->setObjectName(QStringLiteral("CoverPanel"));
    // Takes the window's size of this moment, so it has to follow PlaceAndLock, which places the
    // window.
    CoverPanel->setGeometry(0, 0, width(), height());
    CoverPanel->raise();

    // The servers' posted message reaches the window inside this process.
    SetOleMessageReceiver(this, [this](int32_t code) { AppWndProc(code); });

    FollowKeyState();
    InstallKeyPreview();
    CreateStageServices();
}

void TForm_KyrMain::InstallKeyPreview()
{
    static KeyPreview* preview = nullptr;
    // One filter serves the whole process, however often a main window is created. A second one
    // would queue a second Enter for controls that take the key first, and the focus would move
    // two steps. Without an application object nothing is stored, so a later call can still
    // install it.
    if (!preview && QCoreApplication::instance()) {
        preview = new KeyPreview(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(preview);
    }
}

void TForm_KyrMain::FormDestroy(QObject*)
{
    // Hands a changed emission offset back to the system information.
    delete KyrHard;
    KyrHard = nullptr;
    delete Option;
    Option = nullptr;
    delete AccessCtrl;
    AccessCtrl = nullptr;
    // Deleted here only while this window is still the parent; a form that has been given another
    // parent is left to that one.
    if (PmForm && PmForm->parentWidget() == this)
        delete PmForm;
}

void TForm_KyrMain::RegisterDatabaseAlias()
{
    RegisterKyrDataBaseAlias();
}

void TForm_KyrMain::DeleteDatabaseAlias()
{
    DeleteKyrDataBaseAlias();
}

void TForm_KyrMain::FormCloseQuery(QObject*, bool& CanClose)
{
    // Refused before the logout below, so the session stays as it was when the window remains
    // open.
    if (IsAltF4Close(closeSpontaneous_)) {
        CanClose = false;
        return;
    }
    // With nobody logged in there is nothing to record, and CanClose keeps the value the caller
    // gave it.
    if (!StartupForm || !StartupForm->LoggedIn)
        return;
    // Taken once, so the logout time and the duration describe the same moment.
    const QDateTime now = Now();
    const QString logoutTime = LogoutTimeText(now);
    if (KyrSysInfo)
        KyrSysInfo->Logout();
    const QString duration = LoginDurationText(now.toMSecsSinceEpoch(), StartupForm->LoginTime);
    // The side panel may have recorded it first.
    RecordLogoutOnce(logoutTime, duration);
}

// Makes Enter move the focus to the next control, as Tab does. The zeroed Key tells KeyPreview
// that the key is used up; other characters are left as they are.
void TForm_KyrMain::FormKeyPress(QObject*, char& Key)
{
    if (Key != '\r')
        return;
    focusNextPrevChild(true);
    Key = 0;
}

QWidget* TForm_KyrMain::GetApplicationForm(uint8_t Index) const
{
    static const char* const names[] = { "StartupForm", "FormLinkageApp", "FactoryForm", "ViewForm", "MainteForm",
        "Form_Service", "MeasureForm" };
    // Indexes 0 to 6 pick a name by position, and anything higher falls back to the start-up form:
    // 9 gives "StartupForm".
    const char* name = Index < 7 ? names[Index] : names[0];
    // The search goes by object name among the top-level windows that exist now. A form not yet
    // created, or one embedded in another widget, is not found, so callers must expect null.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name))
            return w;
    return nullptr;
}

void TForm_KyrMain::HostScanControl(QWidget* Placeholder, TAxScanForm*& Control)
{
    // Control refers to the caller's own pointer. Once it is set, further calls do nothing, so a
    // placeholder can be offered repeatedly without getting a second display.
    if (Control || !Placeholder || !Placeholder->parentWidget())
        return;
    QWidget* host = Placeholder->parentWidget();
    Control = new TAxScanForm(host);
    // Works on a copy, because each setParent below takes an entry out of the placeholder's own
    // list of children.
    const QObjectList children = Placeholder->children();
    for (QObject* child : children)
        if (auto* w = qobject_cast<QWidget*>(child))
            w->setParent(Control);
    // Decided once, from the sizes at this moment: a placeholder that fills its host now is
    // treated as aligned from then on, even if it is made smaller later.
    if (Placeholder->geometry() == host->rect()) {
        // Aligned to the client area: it follows the host's size.
        Control->setGeometry(host->rect());
        host->installEventFilter(new ResizeFollower(Control));
    } else {
        // A display on part of a page stays on its placeholder's rectangle,
        // clear of the controls beside it.
        Control->setGeometry(Placeholder->geometry());
        // The pointer needs no keeping: the follower makes itself a child of Control and installs
        // its own filter.
        new PlaceholderFollower(Placeholder, Control);
    }
    Control->OnSearchComplete = [this](double score, double level) { ScanSearchComplete(score, level); };
    Control->show();
}

// Each display set up by HostScanControl reports here. The sender is not passed on, so the forms
// that exist all get the same score and level, whichever display ran the search.
void TForm_KyrMain::ScanSearchComplete(double Score, double Level)
{
    if (MeasureForm)
        MeasureForm->AxGen_MeasureSearchComplete(Score, Level);
    if (FactoryForm)
        FactoryForm->AxGenA_Factory_orgSearchComplete(Score, Level);
    if (FormLinkageApp)
        FormLinkageApp->AxGen_orgSearchComplete(Score, Level);
}

void TForm_KyrMain::WMWindowPosChanging(unsigned& flags) const
{
    // The same two locks that FormCreate gives to PlaceAndLock decide here which flags are added
    // to a pending change of position or size.
    appsel::AddPositionLockFlags(flags, MoveLocked, SizeLocked);
}

void TForm_KyrMain::LoadDisplaySettings()
{
    const IniFile ini(DispInfoFile(HomePath()));
    const QString s = QLatin1String(kDispInfoSection);
    TCheckBox* boxes[] = { CkBox_MicronBar, CkBox_Coordinate, CkBox_Optics, CkBox_DateTime, CkBox_UserName,
        CkBox_Title, CkBox_Memo, CkBox_CrossMark };
    const auto value = [&ini, &s](const char* key) { return ReadSetting(ini, kDispInfoFile, s, QLatin1String(key)); };
    for (int i = 0; i < 8; ++i)
        boxes[i]->setChecked(value(kDispSwitches[i].key).on);
    ProcLineStyle = value("PROC_LINE_STYLE").integer;
    // No colour chosen (missing, refused, or 0: black text is none): every
    // overlay setting starts afresh with its default.
    const SettingValue color = value("DISP_INFO_COLOR");
    // The check boxes and the line style read above are kept; only the colours, paint switches and
    // grid are reset. A file with DISP_INFO_COLOR=0 and DISP_GRID_SIZE=7 therefore ends up with a
    // grid size of 2. Testing for presence matters because the declared default, 65280, is not
    // zero.
    if (!color.present || color.refused || color.integer == 0) {
        DispInfoColor = 0x00FF00;
        DispBackColor = 0xFFFFFF;
        DispPaintInfoBack = false;
        DispMicronBarColor = 0x000000;
        DispMicronBarBackColor = 0xFFFFFF;
        DispPaintMicronBarBack = true;
        DispGridSize = 2;
        DispGridPenWidth = 2;
        return;
    }
    DispInfoColor = static_cast<uint32_t>(color.integer);
    DispBackColor = static_cast<uint32_t>(value("DISP_BACK_COLOR").integer);
    DispPaintInfoBack = value("DISP_PAINT_INFO").on;
    DispMicronBarColor = static_cast<uint32_t>(value("DISP_MICRONBAR_COLOR").integer);
    DispMicronBarBackColor = static_cast<uint32_t>(value("DISP_MICRONBAR_BACK_COLOR").integer);
    DispPaintMicronBarBack = value("DISP_PAINT_MICRONBAR").on;
    DispGridSize = value("DISP_GRID_SIZE").integer;
    DispGridPenWidth = value("DISP_GRID_WIDTH").integer;
}

void TForm_KyrMain::SaveDisplaySwitches()
{
    IniFile ini(DispInfoFile(HomePath()));
    const TCheckBox* boxes[] = { CkBox_MicronBar, CkBox_Coordinate, CkBox_Optics, CkBox_DateTime, CkBox_UserName,
        CkBox_Title, CkBox_Memo, CkBox_CrossMark };
    std::vector<std::pair<QString, QString>> values;
    for (int i = 0; i < 8; ++i)
        values.emplace_back(QLatin1String(kDispSwitches[i].key),
            boxes[i]->Checked() ? QStringLiteral("1") : QStringLiteral("0"));
    // All eight switches go out in one call. A failed write is only logged, and the boxes keep
    // their ticks on the screen.
    if (!ini.WriteStrings(QLatin1String(kDispInfoSection), values))
        qCWarning(lcMainForm) << "the display switches could not be written to" << ini.FileName();
}

void TForm_KyrMain::SaveProcLineStyle()
{
    IniFile ini(DispInfoFile(HomePath()));
    if (!ini.WriteInteger(QLatin1String(kDispInfoSection), QStringLiteral("PROC_LINE_STYLE"), ProcLineStyle))
        qCWarning(lcMainForm) << "the line style could not be written to" << ini.FileName();
}

void TForm_KyrMain::GpBox_DispInfoClick(QObject*)
{
    // Below debug mode 2 a click on the group does nothing.
    if (GetDebugMode() < 2)
        return;
    TColorDialog dialog;
    dialog.Name = QStringLiteral("ColorDialog_DispInfo");
    // The dialog opens on the current colour, and cancelling it leaves DispInfoColor unchanged.
    dialog.Color = DispInfoColor;
    if (!dialog.Execute(this))
        return;
    DispInfoColor = dialog.Color;
    // The overlay repaints itself with its new colour.
    if (AppDispInfo)
        AppDispInfo->SetInfoColor(ColorToQColor(DispInfoColor));
}

void TForm_KyrMain::closeEvent(QCloseEvent* event)
{
    // Qt calls an event spontaneous when it comes from the window system and not from the
    // program's own close(). FormCloseQuery does not get the event, so the answer is stored before
    // the base class handles it and cleared afterwards, so that it cannot affect a later query.
    closeSpontaneous_ = event->spontaneous();
    TForm::closeEvent(event);
    closeSpontaneous_ = false;
}

