#pragma once
// The maintenance application. So far it holds what the user-entry dialog and
// the beam conditions need of it: the table of users that the user
// administration keeps open, and the aperture tables (one per acceleration
// voltage) with each aperture row's probe current and beam size; and the
// stage-limit group: the limit table (a view of the stage limits' own
// table), its edit toggle, the limit-on toggle, and the calls the stage
// limits make of this window (MainteStageLimit.cpp).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "platform/vcl/Forms.h"

class Table;
class TGasGunCtrl;
class TGasGunData;
class TGasService;
class TKyrBtn;
class TKyrLabel;
class TShape;
class TMGSCtrl;
class TKyrGroupBox;
class TScanCtrl;
class TScanData;
class TStringGrid;
class TCheckBox;
class TComboBox;
class TEdit;
class TNumEdit;
class TableModel;
class QAction;
class QMenu;
class QTableView;
class QLabel;
class TGroupBox;
class TPowerLabel;
class TPanel;
class TLabel;
class TMemo;
class TTFEData;
class TRealEdit;
class TCPDctrl;
class TOpticsInitData;
class TRadioGroup;
class TMGSThreadHandle;
class TMGSEvacThread;
class ApTableReader;
class QChartView;
class FtpClient;
class QListWidget;
class TStatusBar;
class TButton;
class TSpinEdit;
class TSpeedButton;
class TUpDown;
class QLineSeries;
class TStatusBar;
class TAutoProcPara;
class TKYRDispInfo;
class TKYRDragLine;
class TImageInfo;
class TPageControl;
class TTabSheet;
class TTimer;
class TVacuumFormX;
class TSequencer;
class TAxScanForm;

class TMainteForm : public TForm
{
    Q_OBJECT
public:
    explicit TMainteForm(QWidget* parent = nullptr);
    ~TMainteForm() override;

    // The users ("UserName", "Password", "UserLevel", ...), opened by
    // OpenUserTables; nullptr while it is not open.
    Table* UserTable = nullptr;

    // --- The user table and the login log (MainteUserTables.cpp) ---
    // "KyrUser.db" and "LoginLog.db" of the alias "KyrDataBase"; UserTable
    // points at TableUser while it is open.
    std::unique_ptr<Table> TableUser;
    std::unique_ptr<Table> TableLoginLog;
    static constexpr int kLoginLogRows = 1000;
    // Opens both tables, creating a missing one. A user table that exists
    // but cannot be opened stays closed, is reported by name with its reason
    // and is kept in UserTableFault. Passwords still stored in clear are
    // replaced by their salted hashes.
    void OpenUserTables();
    // Why the user table is not open ("" while it is): a table that cannot
    // be read is never taken for an empty one.
    QString UserTableFault;
    // Creates "KyrUser.db" afresh with its ten columns and indexes.
    void CreateUserTable();
    // Adds to an existing user table the indexes it lacks; those there stay.
    void AddUserIndexes();
    // Recreates the user table and carries each user's name, password and
    // level over, with a new identifier and the standard folders.
    void RebuildUserTable();
    // Program data: the common data location; position memos and images:
    // the user's folder; for every row.
    void FillUserDataPaths();
    // A random candidate user id from 0 to 2147483646.
    [[nodiscard]] int32_t NewUserID();
    // True when no row of the user table has this id.
    [[nodiscard]] bool IsUserIDUnused(int32_t id);
    // <common data location>/UserData/<name>, created when missing; empty
    // (and nothing made) for a name that would lead elsewhere.
    [[nodiscard]] QString MakeUserFolder(const QString& name);
    // "EGunCondition.db": one electron-shower beam shift per condition.
    std::unique_ptr<Table> TableEGunCondition;
    // The "UserID" of the user table's current record; -1 when the table is
    // closed or empty or the level is 3 or more.
    [[nodiscard]] int32_t GetUserID(uint8_t level) const;
    // Appends [name, login time], first removing the oldest rows while the
    // log holds 1000 or more.
    void RecordLogin(const QString& userName, const QString& loginTime);
    // Fills "LogoutTime" and "PassTime" of the last row; nothing on an empty log.
    void RecordLogout(const QString& logoutTime, const QString& passTime);
    // A user name that can name the user's folder: not empty, no path
    // separators, drive colons or control characters, no leading dot.
    [[nodiscard]] static bool IsSafeUserName(const QString& name);

    // The aperture table of the selected voltage, keyed by "AP-No"; nullptr
    // until one is selected.
    std::unique_ptr<Table> Table_ApData;
    uint8_t ApTableAccIndex = 5;

    // The table of an acc index: "ApCtrl5kV".."ApCtrl25kV" for 0..4,
    // "ApCtrl_1kV".."ApCtrl_3kV" for 6..8, "ApOpticsCtrl" for 30 kV and any
    // other index. The tables live in the alias "KyrDataBase".
    [[nodiscard]] static QString ApTableName(uint8_t accIndex);
    // Opens Table_ApData on the table of that voltage, creating the table
    // with its fields when it does not exist yet. A table that exists but
    // cannot be read is left as it is and the selection stays; ApTableFault
    // then holds why (empty after a selection that succeeded).
    void SelectApTable(uint8_t accIndex);
    QString ApTableFault;

    // "ProbeCurrent" (pA) and "Beam Size" of a row of the table of a voltage;
    // 1.0 when the table or the row is missing or cannot be read.
    [[nodiscard]] double GetApProbeCurrent(const TScanData* data, uint8_t accIndex, int32_t apNo);
    [[nodiscard]] double GetApBeamSize(const TScanData* data, uint8_t accIndex, int32_t apNo);
    // Writes "Beam Size" of the row; a missing row changes nothing. False
    // when nothing was written.
    bool SetApBeamSize(const TScanData* data, uint8_t accIndex, int32_t apNo, double size);
    // "Contrast" and "Brightness" of a row of the table of a voltage; false
    // when the table or the row is missing or cannot be read or written.
    bool GetApContrastBrightness(uint8_t accIndex, int32_t apNo, double& contrast, double& brightness);
    bool SetApContrastBrightness(uint8_t accIndex, int32_t apNo, double contrast, double brightness);

    TKyrGroupBox* KyrGroupBoxStageMovingLimit;
    // Columns 1..5 X, Y, Z, T, R; rows 1 OrgMin, 2 OrgMax, 3 LimMin, 4 LimMax.
    TStringGrid* StringGridStageMovingLimit;
    TKyrBtn* KyrBtnLimitON;
    TKyrBtn* KyrBtnEditStageMovingLimit;

    // The gas lists and the multi-gas state (nullptr without the option
    // "MGS" or "MGS2"), owned by the gas service this window starts.
    TGasGunCtrl* EtchGasGun = nullptr;
    TGasGunCtrl* DepoGasGun = nullptr;
    TMGSCtrl* MGSCtrl = nullptr;
    std::unique_ptr<TGasService> GasSystem;

    // Places the window at the top left, 1024 pixels square, and locks it
    // there; opens the stage limits' settings file, starts the gas service
    // and creates the multi-gas panel.
    void FormCreate(QObject* Sender) override;
    // Forbid moving and sizing while set (the shell's move lock); the main
    // window's placement clears LockPosition for the time it moves the window.
    bool LockPosition = false;
    bool LockSize = false;
    // The flags the window-position-changing handling adds: 2 forbids the
    // move, 1 the size change.
    void WMWindowPosChanging(unsigned& flags) const
    {
        if (LockPosition)
            flags |= 2;
        if (LockSize)
            flags |= 1;
    }
    // Closes every multi-gas line and saves the valve counters.
    void FormDestroy(QObject* Sender) override;

    // Pressed: limits on (source 0); released: everything off.
    void KyrBtnLimitONClick(QObject* Sender);
    // Pressed: the table may be edited. Released: an edit whose cells are
    // all numbers is taken over, saved and programmed; otherwise a message
    // names the cell and the table is shown as it was.
    void KyrBtnEditStageMovingLimitClick(QObject* Sender);
    // Shows the stage limits' table and toggle state.
    void ShowStageLimits();

    // Hands the selected holder's five lower and five upper limits, found by
    // its title in the holder table, to the stage limits as the moving
    // limits. False (nothing changes) when the table is closed or the title
    // is not found (MainteHolderLimit.cpp).
    bool ApplyHolderStageLimit();
    // The Z warning height (mm) through the instrument link.
    void SetZWarningHeight(double height);
    // Back to STAGE/Z_WARNING_HEIGHT of "KYRInitData.INI" (5.0 when missing).
    void RestoreZWarningHeight();
    // Whether the idle stage lies more than 0.001 outside the user limits;
    // when it does, the limit-safety sequence brings it inside.
    bool CheckStageInLimits();
    // The limit-safety sequence, stepped every 500 ms by
    // TimerStageLimitSafetyMove: the axes outside move to their nearest
    // limit in one move, the move's end is awaited, the position checked,
    // and a stage still outside (or a move not ended within
    // kLimitSafetyWaitMs) is reported.
    TSequencer* SeqStageLimitSafety = nullptr;
    void TimerStageLimitSafetyMoveTimer();
    [[nodiscard]] bool LimitSafetyRunning() const;
    static constexpr int64_t kLimitSafetyWaitMs = 120000;
    static inline const QString kLimitSafetyFailedText
        = QStringLiteral("The stage could not be brought inside the moving limits.");

    // Where a user's image folders live (MainteUserImage.cpp): the common data
    // location + "\MainteData" for level 3 and above and while the user table
    // is closed or empty; otherwise + "\UserData", or the user row's
    // "ImageDataPath" when the user has a row.
    void GetUserImageDataPath(int32_t userId, QString& path);
    // The user row's "UserImageTable" as a native path; empty without a row.
    void GetUserImageTable(int32_t userId, QString& name);
    // The user row's paths ("UserImageTable", "UserFolderPath",
    // "ProgDataPath", "PosiDataPath", "ImageDataPath") as the row keeps them:
    // relative to the root when they lie under it, so that a copied or moved
    // root uses its own folders and never the original's ("./Data" for a
    // folder right in the root); a path outside the root and a bare name stay
    // as they are.
    [[nodiscard]] static QString StoredUserPath(const QString& path);
    // The same for the field `field` of `users`: a stored form longer than
    // the field raises Exception naming the field, the length and the limit;
    // it is never cut.
    [[nodiscard]] static QString StoredUserPath(Table& users, const QString& field, const QString& path);
    // The native path of a stored one: a relative path lies under the current
    // root; an absolute one, as earlier runs stored it, is read as it is.
    [[nodiscard]] static QString NativeUserPath(const QString& stored);
    // Below level 3, the user row (when there is one) remembers the folder last opened.
    void SetUserImageTable(int32_t userId, int32_t folderId, const QString& table);

    // --- Aperture optics, panel dials and the chamber light (MainteApOptics.cpp) ---
    // The infrared light of the chamber: one of the two is down.
    TKyrBtn* KyrBtn_IRLightOFF;
    TKyrBtn* KyrBtn_IRLightON;
    static constexpr int kLightGroup = 301;
    // Switches the light as the button that is down says.
    void KyrBtn_IRLightClick(QObject* Sender);
    // "ShiftX" and "ShiftY" of a row of the table of a voltage; false (and
    // zeros) when the table or the row is missing or cannot be read.
    bool GetApShift(const TScanCtrl* ctrl, uint8_t accIndex, int32_t apNo, double& shiftX, double& shiftY);
    // The row's alignment values: alignment 1 shift X, shift Y, tilt X,
    // tilt Y, then alignment 2 in the same order; zeros for what is missing.
    bool GetApAlignValues(const TScanCtrl* ctrl, uint8_t accIndex, int32_t apNo, std::array<double, 8>& values);
    // Writes the present lens values (C.L., StigmaX, StigmaY, O.L.F,
    // O.L.S.F) into the selected table's row of the column's present
    // aperture. False when there is no such row or it could not be written.
    bool StoreApOptics();
    // Writes the present "C.L.", "O.L.C", "O.L.F", "O.L.S.F", "StigmaX",
    // "StigmaY", "ShiftX", "ShiftY", "Contrast", "Brightness", "AP-X address",
    // "AP-Y address" and aligner 1 (through the FIB condition record) into
    // the present aperture's row; nothing when the row is missing.
    bool StoreApOpticsFull();
    // The same but the shifts, into the wide view's row (AP-No 18).
    bool StoreWideViewOptics(QObject* Sender);
    static constexpr int32_t kWideViewApRow = 18;
    // Opens the table of the ion beam condition's voltage and writes the
    // present probe current into "ProbeCurrent" of the present aperture's row.
    bool StoreApProbeCurrent();
    // The file panel of the SEM-optics daily page: the FIB and SEM adjust
    // windows show the optics file they loaded or saved here (caption and
    // hint).
    TShape* Shape_FileName;
    TKyrLabel* KyrLabel_FileName;
    void ShowOpticsFileName(const QString& path);
    // The argon gun's file panel (MainteArgon.cpp): the argon adjust window
    // shows the ".ar" file it loaded or saved here.
    TShape* Shape_ArFileName = nullptr;
    TKyrLabel* KyrLabel_ArFileName = nullptr;
    void ShowArFileName(const QString& path);
    // Moves X, Y, Z and T to the argon Faraday cup of the argon adjust
    // window (R stays) unless the stage is within 0.01 mm or degree of it on
    // each axis; a minus-tilt state is left first, and refused leaves the
    // stage where it is.
    void MoveStageToArFCup();
    // The argon adjust window's high-voltage and select buttons mirrored here:
    // a click hands this button's state to the argon window's handler.
    TKyrBtn* KyrBtn_ArHVOnArAdjust = nullptr;
    TKyrBtn* KyrBtn_ArModeArAdjust = nullptr;
    // The window's electron-beam button: released while the argon beam is
    // selected on a machine with the monitoring SEM, pressed again after.
    TKyrBtn* KyrBtn_EB = nullptr;
    TKyrBtn* KyrBtn_FIB = nullptr;
    void KyrBtn_ArHVOnArAdjustClick(QObject* Sender);
    void KyrBtn_ArModeArAdjustClick(QObject* Sender);
    // Reads an operation-panel dial's 32-entry tune table from the column
    // controller; the table stays as it was when the read fails.
    void ReadDialTuneTable(int32_t dial, std::array<int32_t, 32>& table);
    // Sends a panel dial's 32-entry tune table to the column controller.
    void SendDialTuneTable(int32_t dial, const std::array<int32_t, 32>& table);
    // The base tune table of panel dial 0.
    static const std::array<int32_t, 32> DialTuneBaseTable;
    // The shared dial-tune tables the windows send for their dials (the
    // A-type window: number 0 for aperture alignment, 3 for stigma); each
    // starts as the base table.
    static constexpr int kDialTuneTables = 4;
    std::array<std::array<int32_t, 32>, kDialTuneTables> DialTuneTables = [] {
        std::array<std::array<int32_t, 32>, kDialTuneTables> t {};
        t.fill(DialTuneBaseTable);
        return t;
    }();

private:
    void startLimitSafetySequence();
    void endLimitSafetySequence(const QString& failure);
    bool limitSafetyRetry_ = false;
    bool limitSafetyFailed_ = false;
    int64_t limitSafetyStart_ = 0;
    // Adds the three data path columns an older user table lacks and fills them.
    void addUserPathColumns();
    void createStageLimitGroup();
    void startGasService();
    void createLightButtons();
    [[nodiscard]] double readApValue(uint8_t accIndex, int32_t apNo, const QString& field);
    // Keeps the aperture tables that values are read from open between reads.
    std::unique_ptr<ApTableReader> apReader_;
    // Writes fields of one aperture's row of the table of that voltage; false
    // when the table or row is missing or it could not be written.
    bool writeApValues(uint8_t accIndex, int32_t apNo, const std::vector<std::pair<QString, double>>& values);
    // Writes fields of one row of Table_ApData; false when the table is not
    // open, the row is missing or it could not be written.
    bool writeApRow(int32_t apNo, const std::vector<std::pair<QString, double>>& values, const char* what);
    // The present optics of the aperture-table columns, shifts included or not.
    [[nodiscard]] std::vector<std::pair<QString, double>> presentApOptics(bool withShift);
    void createFileNamePanel();
    void createArFileNamePanel();
public:
    // --- What the stage windows ask of this window (MainteStageMoves.cpp) ---
    // "Z Warnig Function": checked, the stage windows ask before Z rises
    // above the Z warning height and the search panel watches upward jogs.
    TCheckBox* CkBox_ZWarning = CreateZWarningBox(this);
    static TCheckBox* CreateZWarningBox(TMainteForm* owner);
    void CkBox_ZWarningClick(QObject* Sender);
    // This window owns the stage's Z settings (stage/StageZSettings.h): its
    // controls write them as they change and follow a value set there.
    void AttachStageZSettings();
    void FollowStageZSettings();
    // "Go To Faraday Cup": one absolute move of X, Y, Z, T to the cup with R
    // kept, when any of them is 0.002 or more away from it.
    void SyncStagePosition();
    // The J-type SEM's "Go To F.Cup": X, Y, Z to the Faraday cup with the
    // tilt at 55 degrees (R kept), unless the stage is within 0.002 mm and
    // degree of that already; a minus-tilt state is left first.
    void MoveStageToSemFCup();
    // The optics cells chosen for the six SEM conditions ("BEAM_CONDSETTING"
    // of "KYRInitData.INI") into the optics table's selections 10 to 15; an
    // "Extra" bound to a file (IP code -1) takes the file's name as its hint.
    void LoadSemBeamCondSetting();
    // Whether the stage may move: true unless the minus-tilt restriction is
    // on. Leaving that state is the tilt-safety sequence's work; until it is
    // built a restricted stage refuses the move (asking first when ask).
    [[nodiscard]] bool RestoreStageTilt(bool ask);
    // The user's data folder: "MainteData" of the common data location for
    // level 3 and above or without a usable user table, else "UserData", or
    // the user row's "PosiDataPath" when it has one.
    void GetUserDataPath(int32_t userId, QString& path);
    // The user's program-data folder: the user row's "ProgDataPath" for a
    // user below level 3 who has one, otherwise the common data location.
    [[nodiscard]] QString GetUserProgDataPath(int32_t userId);

public:
    // --- The charge neutraliser (MainteEShower.cpp) ---
    // The electron shower on for an ion probe current (pA), and off, through
    // the neutraliser's facade `KyrHard`.
    void EShowerOn(double probeCurrent);
    void EShowerOff();
    // The neutraliser's electron-gun supply follows the check box, and with
    // it ticked the shower's off also sets the filament to 0.
    TCheckBox* CheckBoxFialmentOnOff = nullptr;
    void CheckBoxFialmentOnOffClick(QObject* Sender);
    void createEShowerControls();
    // The neutraliser's curves, which the E-shower window samples and loads:
    // the filament curve on DBChartFilaData, modes A and B on DBChartEmiData.
    QChartView* DBChartFilaData = nullptr;
    QChartView* DBChartEmiData = nullptr;
    QLineSeries* FilaData = nullptr;
    QLineSeries* EmiDataA = nullptr;
    QLineSeries* EmiDataB = nullptr;
    // Repaints the emission chart, with a vertical line at value when show.
    void MarkEmissionSetValue(bool show, double value);
    [[nodiscard]] bool EmissionMarkShown() const;
    [[nodiscard]] double EmissionMarkValue() const { return emissionMark_; }
    // The neutraliser's samplings (a second press stops the one running) and
    // their ranges, edited in the "Graph Range Parameter" dialog.
    TButton* BtnFilaSampling = nullptr;
    TButton* BtnEmiSampling = nullptr;
    TButton* BtnFilaRange = nullptr;
    TButton* BtnEmiRange = nullptr;
    void BtnFilaSamplingClick(QObject* Sender);
    void BtnEmiSamplingClick(QObject* Sender);
    void BtnFilaRangeClick(QObject* Sender);
    void BtnEmiRangeClick(QObject* Sender);

private:
    QLineSeries* emissionMarkLine_ = nullptr;
    double emissionMark_ = 0.0;

public:
    // --- The A-type SEM's beam-condition table and base condition (MainteASEM.cpp) ---
    // Filled by the A-type optics record from "SEMBeamCond.ini" and "BaseAPData.ini".
    TComboBox *CbBox_AccSEM1A = nullptr, *CbBox_AccSEM2A = nullptr, *CbBox_AccSEM3A = nullptr,
              *CbBox_AccSEM4A = nullptr, *CbBox_AccSEM5A = nullptr;
    TComboBox *CbBox_ApNoSEM1A = nullptr, *CbBox_ApNoSEM2A = nullptr, *CbBox_ApNoSEM3A = nullptr,
              *CbBox_ApNoSEM4A = nullptr, *CbBox_ApNoSEM5A = nullptr;
    TCheckBox *CkBox_HiCurrentSEM1A = nullptr, *CkBox_HiCurrentSEM2A = nullptr, *CkBox_HiCurrentSEM3A = nullptr,
              *CkBox_HiCurrentSEM4A = nullptr, *CkBox_HiCurrentSEM5A = nullptr;
    TComboBox* CbBox_ASEM_BASEAcc = nullptr;
    TComboBox* CbBox_ASEM_BASEApNo = nullptr;
    void createASEMControls();
    // --- The holder stage-limit table and the scan-rotation jog (MainteHolderLimit.cpp) ---
    // "MultiStageLimitData": one row per sample holder with its title, limit
    // type, five lower and five upper limits and its picture; made when
    // missing and kept open for the run. The grid of this window and the
    // holder dialog share DataSourceMultiStageLimit, so its current row is
    // the holder the operator points at.
    std::unique_ptr<Table> TableMultiStageLimit;
    // Declared after the table: the grids' model lets go of the table first.
    std::unique_ptr<TableModel> HolderTableModel;
    TableModel* DataSourceMultiStageLimit = nullptr;
    QTableView* DBGridMultiStageLimit = nullptr;
    TEdit* EditMultiStageLimit = nullptr;
    // Columns 1..5 X, Y, Z, T, R; row 1 lower, row 2 upper limits.
    TStringGrid* StringGridMultiStageLimit = nullptr;
    // The title of the selected holder; empty while none is selected.
    QString MultiStageLimitTitle;
    // Opens the holder table, creating it when it does not exist, and shows
    // the selected holder's limits (OpenUserTables runs it). A table that
    // exists but cannot be read is left as it is, the operator is told which
    // and why, and no holder is offered until it is repaired.
    void OpenHolderTable();
    // Defines the table's fields and indexes on t.
    static void DefineHolderTable(Table& t);
    // With the table open and not empty, its current row becomes the
    // selected holder: title and limits shown here. Otherwise nothing.
    void DBGridMultiStageLimitCellClick(int Column);
    // The selected holder's title and limits ("%9.3f") into the edit and the
    // limit grid; an unknown title clears them.
    void ShowHolderLimit();
    // Whether the holder table is open and holds at least one holder.
    [[nodiscard]] bool HasHolders() const;
    // "Use S.Rot In Processing": for a level-3 user, the jog step (degrees)
    // and interval (seconds) of the scan-rotation arrows come from here.
    TCheckBox* CheckBox_SRotInProcs = nullptr;
    TNumEdit* NumEdit_SRotJogStep = nullptr;
    TNumEdit* NumEdit_SRotJogInterval = nullptr;
    void CreateHolderLimitControls();

public:
    // --- The equipment pictures and pressures (MainteEquip.cpp) ---
    // The start-up screen's equipment-state view hands its pictures and
    // pressures to these, so both windows show the same.
    TGroupBox* GroupBoxEquipState = nullptr;
    QLabel* ImageMainChamber = nullptr;
    QLabel* ImageStage = nullptr;
    QLabel* ImageGas = nullptr;
    QLabel* ImageEB = nullptr;
    QLabel* ImageFIB = nullptr;
    TPowerLabel* PowerLabelMainChamber = nullptr;
    TPowerLabel* PowerLabelColumnFIB = nullptr;
    TPowerLabel* PowerLabelColumnEB = nullptr;
    void CreateEquipStateControls();
    // The robot controllers' window, for the machines with the wafer robots
    // (types 4 and 5).
    TKyrGroupBox* KyrGroupBoxRobotController = nullptr;
    TKyrBtn* KyrBtnRobotController = nullptr;
    void KyrBtnRobotControllerClick(QObject* Sender);

public:
    // --- The multi-gas page (MainteMGS.cpp) ---
    TPanel* Panel_MGSBase = nullptr;
    std::array<TLabel*, 5> KyrLabel_LineStatus {};  // "KyrLabel_LineAStatus" .. E
    std::array<TLabel*, 5> KyrLabel_MGSFlow {};     // "KyrLabel_MGSFlowA" .. E
    TLabel* KyrLabel_MGSEvacValve = nullptr;
    TLabel* KyrLabel_MGSGasValve = nullptr;
    TLabel* KyrLabel_MGSGasNozzle = nullptr;
    std::array<TLabel*, 4> KyrLabel_GasValve_CH {};   // "KyrLabel_GasValve_CH1" .. 4
    std::array<TLabel*, 4> KyrLabel_EvacValve_CH {};  // "KyrLabel_EvacValve_CH1" .. 4
    TPowerLabel* PowerLabel_MGS_MainVac = nullptr;
    TLabel* KyrLabel_MGSTempError = nullptr;
    // "GIS Ctrl": down, the GUI thread's link drives the multi-gas valves
    // directly; the multi-gas panel's button follows.
    TKyrBtn* KyrBtn_SelectGIS = nullptr;
    static constexpr int kSelectGISGroup = 302;
    // The workers' step texts when the multi-gas panel is not installed.
    TMemo* Memo_MGS = nullptr;
    void CreateMGSPage();
    void KyrBtn_SelectGISClick(QObject* Sender);
    // The multi-gas state's counters, line buttons and degas times onto the
    // page, and the page's edits back into the state as they change.
    void SetupMGSPage();
    void ShowMGSState();
    // The page's buttons and the degas timer (MainteMGS.cpp).
    void KyrBtn_MGSEvacClick(QObject* Sender);
    void KyrBtn_MGSDegasClick(QObject* Sender);
    void KyrBtn_MGSLineOnClick(QObject* Sender);
    void KyrBtn_DegasTimeSaveClick(QObject* Sender);
    void KyrBtn_StartDegasClick(QObject* Sender);
    void Timer_DegasTimer();
    // The etching page's Degas for a gas of the multi-gas system.
    void StartReservoirDegas(TKyrBtn* button, int32_t channel);
    // Stops the workers the multi-gas page's buttons started (the page is
    // left).
    void StopMGSPageWorkers();
    // While the multi-gas page is on screen its monitor keeps the page's
    // line, valve, pressure, flow and heater labels current; it ends when the
    // page or the window is left.
    void FollowMGSMonitor();
    static constexpr int kMGSEvacGroup = 320;
    static constexpr int kMGSDegasGroup = 321;
    static constexpr int kMGSLineGroup = 322;
    static constexpr int kStartDegasGroup = 323;

private:
    void wireMGSPage();
    // Closes the ion-gun and SEM gun valves, stops the SEM source and
    // switches the column power off; true when the power was on.
    bool prepareMGSWork();
    // Starts a worker from a button: one multi-gas worker at a time.
    bool startMGSWorker(TKyrBtn* button, TMGSThreadHandle& handle, std::unique_ptr<TMGSEvacThread> thread);
    void mgsWorkerEnded(TKyrBtn* button);
    [[nodiscard]] bool mgsWorkerRunning() const;
    bool mgsPowerWasOn_ = false;
    bool showingMGSState_ = false;
    QPointer<TKyrBtn> mgsWorkerButton_;

public:

public:
    // --- The SEM source buttons (MainteSEMSource.cpp) ---
    // The start-up screen's "SEM Start" presses one of these by the SEM kind
    // and follows it.
    TKyrGroupBox* KyrGroupBox_SEMSource = nullptr;
    // "EHT ON" of the A-type column: pressed, the EHT start sequence runs;
    // released, the EHT stop. The sequence's end releases it on a failure.
    TKyrBtn* KyrBtn_EHTOn = nullptr;
    static constexpr int kEHTOnGroup = 303;
    void KyrBtn_EHTOnClick(QObject* Sender);
    // Starts or stops the A-type column's EHT; the "EHT On" button follows.
    // The start-up screen's SEM start calls it too.
    void SwitchEHT(bool on);
    void KyrBtn_ASEMGunStartClick(QObject* Sender);
    void KyrBtn_ApPosCallClick(QObject* Sender);
    void FormShow(QObject* Sender) override;
    // The charge-neutraliser page: the ratio group's double click shows the
    // E-shower window; each showing of the window sets the sampling emission.
    void GroupBox_EShowerRatioDblClick(QObject* Sender);
    void ShowEShowerPage();
    TGroupBox* GroupBox_EShowerRatio = nullptr;
    TSpinEdit* SpinEdit_CondenserA = nullptr;
    TSpinEdit* SpinEdit_CondenserB = nullptr;
    TEdit* Edit_EIRatio = nullptr;
    TUpDown* UpDown_EIRatio = nullptr;
    TSpeedButton* BtnFilaSave = nullptr;
    TSpeedButton* BtnEmiSave = nullptr;
    TSpeedButton* BtnEmiModeA = nullptr;
    TSpeedButton* BtnEmiModeB = nullptr;
    TNumEdit* NumEdit_SamplingEmission = nullptr;
    // The electron-gun parameters of the charge-neutraliser page: a value
    // typed here becomes a given set-point of EGunParams, which
    // TimerEGunPara sends. A value outside the range is refused with a
    // message naming it; false then, and the set-point stays.
    static constexpr int kEGunSetPoints = 4;
    static constexpr int kEGunParamsOnPage = 2;
    static constexpr double kEGunParamNotGiven = 1000.0;
    static constexpr double kEGunParamMin = -999.9;
    static constexpr double kEGunParamMax = 999.9;
    // A given set-point is sent when it lies this far or more from the value
    // last sent for it.
    static constexpr double kEGunParamStep = 0.1;
    [[nodiscard]] bool SetEGunParam(int index, double value);
    void TimerEGunParaTimer();
    TNumEdit* NumEdit_EGunParam1 = nullptr;
    TNumEdit* NumEdit_EGunParam2 = nullptr;
    // The Ar page's file commands: those of the Ar adjust window.
    TKyrBtn* KyrBtn_ArLoad = nullptr;
    TKyrBtn* KyrBtn_ArSave = nullptr;
    TKyrBtn* KyrBtn_ArSaveAs = nullptr;
    // The security page's user administration (MainteUsers.cpp): the user
    // table listed under "Entry User", a new user, the chosen user changed,
    // the chosen user removed (never the one logged in).
    void KyrBtnAddClick(QObject* Sender);
    void KyrBtnEditClick(QObject* Sender);
    void KyrBtnDelClick(QObject* Sender);
    void ShowUserGrid();
    // The "Login Log" grid over the login log, with its pop-up "All Clear".
    void ShowLoginLogGrid();
    void MenuAllClearClick(QObject* Sender);
    QMenu* PopupMenuLog = nullptr;
    QAction* MenuAllClear = nullptr;
    TKyrBtn* KyrBtnAdd = nullptr;
    TKyrBtn* KyrBtnEdit = nullptr;
    TKyrBtn* KyrBtnDel = nullptr;
    // The SEM daily page's J-type steps: pressed, the operator adjusts;
    // released, the step's values are kept in the present SEM condition.
    void SEMAdjustStepClick(QObject* Sender);
    void KyrBtn_Start_ASEMGunApAtAdjustClick(QObject* Sender);
    // "Acc ON" of the field-emission source driven through the monitoring-SEM
    // interface: pressed, the acceleration worker ramps to the source data's
    // targets (on the J type with CL1 powered and following); released, the
    // worker is stopped and the acceleration, CL1 power and the gun valve go
    // off. Refused while a source start runs.
    TKyrBtn* KyrBtn_TFEAccOn = nullptr;
    // The worker's progress.
    TLabel* KyrLabel_TFEAccStatus = nullptr;
    static constexpr int kTFEAccOnGroup = 304;
    void KyrBtn_TFEAccOnClick(QObject* Sender);
    // Switches the source's acceleration on (to the source data's targets, or
    // a J-type column's own values) or off; the "Acc On" button follows. The
    // start-up screen's SEM start and the J-type column data call it too.
    void SwitchTFEAcceleration(bool on);
    // Whether the acceleration is asked on (the "Acc On" button is down);
    // marking it asks without switching, for a caller that sets new targets
    // next and lets them switch.
    [[nodiscard]] bool TFEAccelerationAsked() const;
    void MarkTFEAccelerationAsked(bool on);
    // The source data, made when "Monitoring SEM" is installed without "ASEM".
    std::unique_ptr<TTFEData> TFEData;
    void CreateTFEData();
    // An acceleration worker runs.
    bool TFEAccRunning = false;
    std::unique_ptr<TMGSThreadHandle> TFEAccThread;
    // A source start worker; Acc ON is refused while it holds one.
    std::unique_ptr<TMGSThreadHandle> TFEStartThread;
    [[nodiscard]] bool TFEStarting() const;
    // A stopped worker is waited for this long.
    static constexpr int kTFEStopJoinMs = 2000;
    void CreateSEMSourceControls();

    // --- The field-emission source's start and shutdown (MainteTFEStart.cpp) ---
    // One worker at a time: a start, the shutdown or the acceleration.
    TKyrGroupBox* GrBox_TFEStart = nullptr;
    // The start sequence "Quick", "Normal" or "Initial" (a new tip).
    TRadioGroup* RadioGroup_TFEStartMode = nullptr;
    // "Emission Start": pressed, the chosen start runs and the source is
    // marked started; released, acceleration, extractor and suppressor go to
    // 0 and the shutdown brings the filament down (a start under way is
    // quit instead). Refused while the shutdown runs. A source that emits
    // already is started again only when the operator answers Yes to
    // kTFERestartQuestion.
    TKyrBtn* KyrBtn_TFEStart = nullptr;
    static constexpr const char* kTFERestartQuestion
        = "TFE is emitting now.\nThe start sequence takes the source to 0 and raises it again.\nStart it ?";
    // The source emits: marked started, or its emission (uA) above the
    // start-up screen's "SEM Beam On" threshold.
    static constexpr double kTFEEmittingUA = 0.5;
    [[nodiscard]] bool TFEEmitting() const;
    static constexpr int kTFEStartGroup = 305;
    void KyrBtn_TFEStartClick(QObject* Sender);
    // "Quit Sequence": ends a running start (its outputs go to 0) or the
    // shutdown (the filament goes to 0).
    TKyrBtn* KyrBtn_TFEQuitSequence = nullptr;
    void KyrBtn_TFEQuitSequenceClick(QObject* Sender);
    // The start and shutdown workers' progress.
    TLabel* KyrLabel_TFEStatus = nullptr;
    std::unique_ptr<TMGSThreadHandle> TFEShutDownThread;
    [[nodiscard]] bool TFEShuttingDown() const;
    // The source parameters: rows "Default" and "Target", columns
    // acceleration, filament, suppressor and extractor.
    TKyrGroupBox* GrBox_TFESetting = nullptr;
    TStringGrid* StringGrid_TFESet = nullptr;
    void ShowTFEData();
    void CreateTFEStartControls();

    // --- The SE/SI and CPD detector ramps (MainteSEID.cpp) ---
    // The SEID page's set values: kV (SI negative) and kV/s.
    TRealEdit* ReSE_VC = nullptr;
    TRealEdit* ReSE_Rate = nullptr;
    TRealEdit* ReSI_VC = nullptr;
    TRealEdit* ReSI_Rate = nullptr;
    // The instrument contrast and brightness that go with each detector.
    TRealEdit* ReSE_Cont = nullptr;
    TRealEdit* ReSE_Bright = nullptr;
    TRealEdit* ReSI_Cont = nullptr;
    TRealEdit* ReSI_Bright = nullptr;
    // The SE and SI voltages last sent, as "0.00 kV".
    TLabel* KyrLabVC_SE = nullptr;
    TLabel* KyrLabVC_SI = nullptr;
    // The SEID page may force the detector choice (0 SE, 1 SI) over the main
    // window's detector buttons.
    bool SEIDSelectionForced = false;
    uint8_t SEIDForcedSelection = 0;
    // Made with the window when "CPD" is installed and "SEID" is not; owned
    // by the window.
    TCPDctrl* CPDctrl = nullptr;
    // The SEID page's controls, and the one ramp the installed options call for.
    void SetupDetectorRamps();
    // Starts the SE ramp (true) or the SI ramp with the page's values;
    // nothing without an SE/SI ramp.
    void SetSEIDMode(bool se);
    // 0 SE, 1 SI, 2 neither (the camera, or no detector button down).
    [[nodiscard]] uint8_t GetSEIDSelection() const;
    void ApplySEIDSelection();
    void ShowSEIDVoltages(double se, double si);
    // Moves the instrument contrast and brightness by the SE/SI differences
    // of the SEID page, toward SE (true) or SI; a second move toward the same
    // side does nothing.
    void ShiftSEIDLevels(bool electron);
    // Ramps the CPD's MCP IN and BIAS to the electron ("E-...") or ion
    // ("I-...") values of "CPDpara.db" and moves its beam shift by their
    // difference, once per change of side; nothing without the CPD ramp.
    void SetCPDMode(bool electron);
    // What the main window's and the side panel's detector buttons ask: the
    // installed detector's ramps and levels follow the choice.
    void FollowDetectorChoice(bool electron);
    // The values of a detector parameter table ("CPDpara.db", "SEIDpara.db");
    // 0 for a name it lacks or a table that is not there.
    [[nodiscard]] static double DetectorParam(const QString& table, const QString& name);

    // --- The FIB apertures' initial data (OpticsIniFile) ---
    std::unique_ptr<TOpticsInitData> ApInitData;
    // The reference apertures of the ion-column adjustment sequences: 7 and
    // 8 on a column with 15 apertures, else 7 and 6.
    int32_t AdjustApNoA = 7;
    int32_t AdjustApNoB = 6;
    void CreateApInitData();

private:
    // The side the detector levels were last moved to; none yet.
    std::optional<bool> seidLevelsElectron_;
    std::optional<bool> cpdModeElectron_;
    void startTFEAcceleration(double accV, double cl1);
    void stopTFEAcceleration();
    void startTFESequence();
    void stopTFEEmission();
    // A start worker has ended: unfinished, the source is marked stopped and
    // Emission Start released; finished, Acc ON is enabled.
    void TFEStartEnded(bool finished);

public:
    // --- The frame: pages, sub-pages and their controls (MainteFrame.cpp) ---
    TStatusBar* StatusBar_Mainte = nullptr;
    TPanel* PnlMainteBase = nullptr;
    TPageControl* PageMainte = nullptr;
    TTabSheet *TabSecurity = nullptr, *TabIon = nullptr, *TabSheet_ElectronBeam = nullptr, *TabOptics = nullptr,
              *TabSheet_SEMOptics = nullptr, *TabStage = nullptr, *TabGusGunDepoEtch = nullptr, *TabSheet_MGS = nullptr,
              *TabCassette = nullptr, *TabSheet_AutoExec = nullptr, *TabSheet_GMF = nullptr;
    TPageControl* PageControlLog = nullptr;
    TTabSheet *TabSheetLoginLog = nullptr, *TabSheetAccessControl = nullptr, *TabSheetDataLocation = nullptr;
    TPageControl* PageStoredData = nullptr;
    TTabSheet *TabFtp = nullptr, *TabDataRead = nullptr, *TabAna = nullptr;

    // --- "Ion Beam": the ion-gun controller's history files ---
    std::unique_ptr<FtpClient> FTPIon;
    QListWidget* ListPc = nullptr;
    QListWidget* ListPc2 = nullptr;
    QListWidget* ListKyr = nullptr;
    TButton* BtnFtpCopy = nullptr;
    TButton* BtnDelete = nullptr;
    TButton* BtnFtpConnect = nullptr;
    TButton* BtnFtpQuit = nullptr;
    TStatusBar* StatusBarFtp = nullptr;
    TPageControl* PageDataAna = nullptr;
    TTabSheet *TabIonEventData = nullptr, *TabIonBeamOn = nullptr, *TabIonGraph = nullptr;
    QChartView* ChartIon = nullptr;
    TLabel *TextIonNo = nullptr, *TextStartTime = nullptr, *TextStopTime = nullptr, *TextLiveTime = nullptr;
    QString SelectedIonNo;
    QString SelectedIonDir;
    // The folders of the two file lists (the "IonData" folder at creation).
    QString IonFtpFolder;
    QString IonReadFolder;
    void SetupIonBeamPage();
    void BtnFtpConnectClick(QObject* Sender);
    void BtnFtpQuitClick(QObject* Sender);
    void FTPIonConnect();
    void FTPIonSuccess(int kind);
    void FTPIonFailure(int kind);
    void FTPIonListItem(const QString& line);
    void BtnFtpCopyClick(QObject* Sender);
    void BtnDeleteClick(QObject* Sender);
    void DirListPcChange(QObject* Sender);
    void DirListPc2Change(QObject* Sender);
    void IonSelect(int col, int row);
    void OnChangeTabPage(QObject* Sender);
    void LoadIonEvents();
    void LoadBeamOnList();
    void GetEventData2(int row);
    void GetBeamOnData2(int row);
    TPageControl* PageControl_TFECtrl = nullptr;
    TTabSheet *TabSheet_TFEStart = nullptr, *TabSheet_TFEService = nullptr, *TabSheet_ASEM_EHT = nullptr,
              *TabSheet_ASEM_EHTService = nullptr;
    TPageControl* PageOptics = nullptr;
    TTabSheet *TabOpticsAdjust = nullptr, *TabBaseAdjust = nullptr, *TabInitialAdjust = nullptr,
              *TabSheet_Defocus = nullptr, *TabOpticsEShower = nullptr, *TabOpticsCPD = nullptr,
              *TabSheet_OpticsList = nullptr, *TabOpticsSEID = nullptr, *TabSheet_ArAdjust = nullptr;
    TPageControl* PageControl_SEMOptics = nullptr;
    TTabSheet *TabSheet_SEMDaily = nullptr, *TabSheet_SEMBase = nullptr, *TabSheet_SEMBaseASEM = nullptr,
              *TabSheet_SEMInitial = nullptr;
    TPageControl* PageMainteStage = nullptr;
    TTabSheet *TabStgInit = nullptr, *TabStgStatus = nullptr, *TabSheetHolderSetting = nullptr;
    TPageControl* PageControl_GasGunDepoEtch = nullptr;
    TTabSheet *TabSheet_Etch = nullptr, *TabSheet_Depo = nullptr;
    // The step pages of the adjustment wizards.
    TPageControl *PageControl_AdjustItem = nullptr, *PageControl_InitAdjust = nullptr,
                 *PageControl_ArAdjustItem = nullptr, *PageControl_SEMAdjustItem = nullptr,
                 *PageControl_SEMAdjustItemASEM = nullptr;
    TTabSheet *TabSheet_FocusStigManual = nullptr, *TabSheet_FocusStigAuto = nullptr, *TabSheet_ApPosManual = nullptr,
              *TabSheet_ApPosAuto = nullptr, *TabSheet_BeamPosManual = nullptr, *TabSheet_BeamPosAuto = nullptr,
              *TabSheet_ProbeManual = nullptr, *TabSheet_ProbeAuto = nullptr, *TabSheet_AlignerManual = nullptr,
              *TabSheet_CLSetting = nullptr, *TabSheet_UserVIntOffset = nullptr;
    // The image display the optics pages share.
    QWidget* AxGen_Mainte_org = nullptr;
    // The vacuum panel of the vacuum and cassette page.
    TVacuumFormX* ActXVac = nullptr;
    // The window's timers. TimerMainte follows the field-emission readings,
    // TimerEGunPara sends the neutraliser's given electron-gun parameters,
    // Timer_Degas paces the multi-gas degas and TimerStageLimitSafetyMove
    // brings the stage inside its limits. The others run nothing: no page
    // of this program starts them (the destroy handler and the leave
    // routines only stop them).
    TTimer *TimerMainte = nullptr, *TimerSamp = nullptr, *TimerEGunPara = nullptr, *Timer_GasGunMoniter = nullptr,
           *Timer_ApPositionJog = nullptr, *Timer_SEMApPositionJog = nullptr, *Timer_OptAdjust = nullptr,
           *Timer_SEMOptAdjust = nullptr, *Timer_ArOptAdjust = nullptr, *Timer_AlignerJog = nullptr,
           *Timer_CLJog = nullptr, *Timer_OLCoarseJog = nullptr, *Timer_Degas = nullptr, *Timer_SEMFOVJog = nullptr,
           *Timer_SEMCLJog = nullptr, *TimerStageLimitSafetyMove = nullptr;
    // The A-type column's gun start and its tip type; the field-emission
    // targets the A-type window hands over.
    TKyrBtn* KyrBtn_ASEMGunStart = nullptr;
    TRadioGroup* RdGroup_TipType = nullptr;
    TNumEdit* NumEdit_TFETargetFil = nullptr;
    TNumEdit* NumEdit_TFETargetExt = nullptr;
    // The tooltip of a control laid out whose function this program lacks;
    // such a control stays disabled whatever the login allows.
    static const QString& UnavailableHint();
    [[nodiscard]] static bool IsUnavailable(const QWidget* control);
    // Enables a control unless it is one of those.
    static void EnableControl(QWidget* control, bool enabled);
    // A control of the window by its name; nullptr when there is none.
    [[nodiscard]] QWidget* Control(const QString& name) const;
    template <class T> [[nodiscard]] T* ControlAs(const char* name) const
    {
        return qobject_cast<T*>(Control(QLatin1String(name)));
    }
    // Every control of the window that the frame made or moved onto a page.
    [[nodiscard]] QStringList ControlNames() const;

    // --- Creation state (MainteCreate.cpp) ---
    bool IonAnalysisLoaded = false;
    bool StagePresetModified = false;
    int32_t FilaChartPoint = -1;
    bool FilaChartDragging = false;
    bool MinusTiltActive = false;
    double SavedAlign2ShiftX = 0.0;
    double SavedAlign2ShiftY = 0.0;
    uint8_t AdjustCondIndex = 0;
    bool ImageMarkStep = false;
    bool FIBSettingMode = false;
    bool SEMSettingMode = false;
    std::array<double, 8> EGunParams { 1000.0, 1000.0, 1000.0, 1000.0, 1000.0, 1000.0, 1000.0, 1000.0 };
    QStringList FtpFileList;
    std::unique_ptr<QImage> HolderPicture;
    TKYRDispInfo* DispInfo = nullptr;
    TKYRDragLine* DragLine = nullptr;
    TImageInfo* ImageInfo = nullptr;
    // The ion-gun controller reports a status word whose bit 0x10000 marks
    // the controller kind that keeps no FTP logs.
    static constexpr uint32_t kIonCtrlNoFtp = 0x10000;
    void ShowEtchGasList();
    void ShowDepoGasList();
    // Sets the gas buttons after the lists changed: 6 gases disable the add
    // button, none disable the operation buttons.
    void ApplyGasCountLimits();

    // --- The gas pages' list editing (MainteGasPages.cpp) ---
    // "Gas Injector Data" shown modally for a gas of a list, filled from the
    // gas; after OK the gas takes the dialog's values (a name or number the
    // dialog cannot give refused with a message, nothing taken), its file and
    // the list's section are written, and the multi-gas lines redistributed.
    // False on Cancel, a refusal or a failed write.
    bool EditGas(TGasGunCtrl* list, TGasGunData* gas);
    // "Add", "Remove" and "Reset" of the etch (true) or deposition page and
    // the double click on a gas's row, on the gas chosen in the page's list.
    void SPB_AddGasClick(bool etch);
    void SPB_RemoveGasClick(bool etch);
    void SPB_ResetGasClick(bool etch);
    void StringGrid_GasListDblClick(bool etch);
    // The etching materials and the deposition settings of the current gas.
    void SPB_AddMaterialClick(QObject* Sender);
    void SPB_RemoveMaterialEtchClick(QObject* Sender);
    void SPB_AddSettingDepoClick(QObject* Sender);
    void SPB_RemoveSettingDepoClick(QObject* Sender);
    // The rate grids: "Non GAE" and one column per etching gas, one row per
    // material; one column per setting of the deposition list's current gas.
    void ShowEtchRates();
    void ShowDepoRates();
    // Add and remove for engineers by the lists' counts (6 at most), the
    // gas operations where the gas controls are on and the list has a gas.
    void ApplyGasButtons();
    // A source the field-emission data mark as started is checked against
    // its set-points: all read back within 0.9 to 1.1 of them, they are sent
    // again (true); otherwise zero set-points are sent (false).
    bool CheckTFEState();
    // The source's set-points and its read-backs ("%8.3f", "----------"
    // where there is none); its serial number and exchange date.
    void ShowTFEValues();
    void ShowTFEInfo();
    // The image overlays of the optics pages.
    void createImageOverlays();

    // --- Configuration layout and login gating (MainteGating.cpp) ---
    void ApplyLoginSettings();
    void ApplyLogout();
    void EnableTFEControls(bool enabled);
    void EnableGasControls(bool enabled);
    // The configuration layout of creation: the multi-gas page, the SEM
    // beam-size editing, the SEM pages by kind, the ion page, the vacuum page
    // by machine type, the SEM gun valve row and the tilted second column.
    void ArrangeMGSPage();
    void ArrangeSEMPages();
    void ArrangeIonPage(uint32_t ionCtrlStatus);
    void ArrangeVacuumPage();
    void ArrangeForSecondFIB();
    void SetMovingLimitFixedRows(uint8_t level);
    // Release every start button of the ion-column (A-type SEM) adjustment
    // sequences that is down, except the sender, and run its click handler.
    void KyrBtn_AbortClick(QObject* Sender);
    // "System BackUp": the backup dialog prepared for the controller and the
    // common data location; this window and the main window wait disabled
    // until the dialog is closed.
    void KyrBtnBackUpClick(QObject* Sender);
    void KyrBtn_AbortASEMClick(QObject* Sender);
    void KyrBtn_OptAdjustSettingClick(QObject* Sender);
    // The objective-lens coarse adjustment: while its Start is down the
    // panel's dial 6 turns the coarse lens; released, the dials go back to
    // the service window's table.
    void KyrBtn_StartOLCoarseAdjustClick(QObject* Sender);
    void PageOpticsChange(QObject* Sender);
    // The focus and stigma step shows the checker's own panel while it is
    // the active step and gives it back when another step is chosen.
    void PageControl_AdjustItemChange(QObject* Sender);
    TPanel* Panel_FocusStigManual = nullptr;
    void PageControl_SEMOpticsChange(QObject* Sender);
    void ApplySEIDUserMode(uint8_t level);
    // The bellows warnings of the 4-channel injector, one per counter above 4750.
    void WarnBellowsCounters();
    static constexpr int32_t kBellowsLimit = 4750;

    // --- Grid and list layouts (MainteLayouts.cpp) ---
    void FillAccessGrid();
    void SetupIonGrids();
    void SetupStageGrids();
    // The ten limits of the HR holder, as the stage applies them, into
    // StringGridHRHolder ("%8.3f").
    void ShowHRHolderLimits();
    void SetupGasGrids();
    void SetupGasListGrids();
    void SetupStagePresetGrid();
    void SetupTFEGrids();
    void FillApertureLists();
    void FillAccLists();
    void FillDialTuneLists();
    void FillSEMLists();

    // --- The automatic-execution page (MainteAutoExec.cpp) ---
    // The automatic-processing parameters, opened at creation.
    std::unique_ptr<TAutoProcPara> AutoProcPara;
    void CreateAutoExecControls();
    // Every parameter but the die-position thresholds and the slot keys into
    // its control (floats "%5.1f", the slant offset "%7.3f").
    void ShowAutoProcParameters();
    // What automatic processing, the drift and the linkage windows read of
    // the page: the values as the page shows them (a text that is no number
    // reads as the stored value).
    // The evaluation value an ACB must reach ("ACB Evaluation Score").
    [[nodiscard]] double GetAcbAdmissionLevel() const;
    // The score a pattern match must reach ("Matching Evaluation Score"), rounded.
    [[nodiscard]] int32_t GetMatchingAdmissionLevel() const;
    // ACB targets as grey levels 0..255: the percentage x 255 / 100, rounded.
    [[nodiscard]] int32_t GetAcbTarget() const;
    [[nodiscard]] int32_t GetRelayPointAcbTargetSIM() const;
    [[nodiscard]] int32_t GetRelayPointAcbTargetSEM() const;
    [[nodiscard]] bool IsSkipError() const;
    [[nodiscard]] bool IsMatchingRecovery() const;
    [[nodiscard]] bool IsRelativeMoving() const;
    // The gas injector control of automatic processing is "On-time Control"
    // (the process view lowers the injector itself) rather than "Initial Down".
    [[nodiscard]] bool IsOnTimeCtrl() const;
    [[nodiscard]] bool IsUseBaseBrightness() const;
    // The shown brightness value x 10 / 100.
    [[nodiscard]] double GetBaseBrightness() const;
    [[nodiscard]] bool IsUseBaseHeight() const;
    // The base height as entered (mm), the stage Z origin of automatic processing.
    [[nodiscard]] double GetBaseHeight() const;
    // "BaseHeight.ini" of the common data location, section "BASE_HEIGHT",
    // key "HeightValue" ("  0.000" written when missing), into EditBaseHeightValue.
    void LoadBaseHeight();
    void ShowBaseHeight();

    // --- Shutdown (MainteShutdown.cpp) ---
    // Never refuses; asks the multi-gas workers to stop and waits for them.
    void FormCloseQuery(QObject* Sender, bool& CanClose) override;
    // Asks the multi-gas workers the gas pages started to stop and waits
    // (bounded) for each: the close, the destruction (before the valves are
    // closed and the gas state freed) and the program's exit run it.
    void StopGasWorkers();
    // Asks the field-emission source's workers (start, shutdown,
    // acceleration) to stop and waits (bounded) for each: the program's exit
    // runs it before anything they use is freed.
    void StopSourceWorkers();
    static constexpr int kGasWorkerJoinMs = 5000;
    // A multi-gas worker outlived the close: the gas lists and the
    // multi-gas state stay until the process ends.
    bool GasWorkersOutlived = false;
    // Closes every open valve and raises every lowered nozzle of both gas
    // lists (deposition first), then with "MGS" or "MGS2" saves the valve
    // counters and closes the lines.
    void ShutdownGas();

    // --- The window on the screens (MainteScreens.cpp) ---
    // Before a screen shows the window: the stage limits, the SEM condition,
    // the automatic-execution values and the source data are shown afresh.
    void EnterScreen(QWidget* Window);
    // The ion page's panel takes the start-up screen's ion-column control,
    // as the application selection gives it to the page shown.
    void HostIonColumn();
    // The operator's choice of a page: the ion page reached by its tab gets
    // the ion-column control, which goes back to the start-up screen when
    // the page is left; the electron-beam page shows the source as it reads
    // now.
    void PageMainteChange(QObject* Sender);
    // The 5 s status poll: while the window shows the electron-beam page,
    // the source's read-backs afresh; it stops once the page is not shown.
    void TimerMainteTimer();
    void followTFEReadings();
    // When a screen leaves the window: the adjustment sequences end as their
    // Abort buttons end them, and the alignment pages' jogs and runs stop.
    void LeaveScreenPage();
    void LeaveAlignPage();
    // The optics, SEM optics and stage pages show the chamber camera: when
    // one of them shows, the screen manager grabs a camera image for it.
    [[nodiscard]] bool ShowsCameraPage() const;
    void RefreshCameraPage();
    // Ends a running SEM acceleration worker and waits (bounded) for its end;
    // a SEM condition change runs it first.
    void TerminateSemWorker();
    // The SEM condition button of the electron beam's present condition goes
    // down, and the optics cells of the six conditions are shown.
    void ShowSemCondition();
    void ShowSemCondSelections();

    // --- Pattern matching, panel dials and correction maps (MaintePageSettings.cpp) ---
    // The GMF page: the parameters of "GMFparam.ini" (section "GMF_PARAM")
    // shown on PanelGMFParam, visible when the matching uses GMF; the
    // matching method in RGSelectMatching ("Correlation", "GMF").
    TPanel* PanelGMFParam = nullptr;
    TRadioGroup* RGSelectMatching = nullptr;
    TCheckBox* CkBox_UseGMF = nullptr;
    QHash<QString, double> GmfParams;
    void CreateGMFControls();
    // A value that is no number is reported and its default used.
    void LoadGMFParams();
    [[nodiscard]] double GmfParam(const QString& key) const;
    // The scan control takes the acceptance as the score a match must reach.
    void ApplyGmfParameters(TAxScanForm* Control);
    // With GMF matching configured: the parameters go to this window's scan
    // control and their panel shows; otherwise the method is Correlation.
    void ApplyMatchingSetting();
    // The logged-in user's "KyrUserData.ini" (in the user's data folder),
    // section "DIAL_GAIN": "TABLE0".."TABLE3" of 32 comma-separated gains
    // become the dial-tune tables (a missing or malformed key: the base
    // table); table 0 becomes the ion beam's dial-0 table in and out of the
    // wide view and the present view's is sent.
    void LoadUserDialTune();
    // The correction maps' "CorrectWhenMove" switches: ticked as the maps
    // say, and a click switches its map.
    TCheckBox* CheckBoxZmap = nullptr;
    TCheckBox* CheckBoxRmap = nullptr;
    TCheckBox* CheckBoxRZmap = nullptr;
    void CreateCorrectionMapBoxes();
    void ShowCorrectionMapSwitches();
    void CheckBoxMapClick(QObject* Sender);

    // --- Settings read at creation (MainteSettingsLoad.cpp) ---
    void CreateSettingLabels();
    // "STAGE" of "KYRInitData.INI": "Z_WARNING_ON" (both up-move
    // confirmations), "Z_WARNING_HEIGHT" (5.0), "Z_SPEED_FAST" (800) and
    // "Z_SPEED_SLOW" (8) go to the link; what the link then reports is shown.
    void LoadStageSettings();
    // The rotation centre ("%7.3fmm"), orientation flat, eucentric value
    // ("%4.0fum") and tilt direction the link reports.
    void ShowStageInitData();
    // "OPT_ADJUST": the view and user adjust switches, the mark's condition
    // and spot time, the ion-position and CL-setting aperture numbers.
    bool ViewAdjust = false;
    bool UserAdjust = false;
    double MarkSpotTime = 0.0;
    void LoadAdjustSettings();
    // The last dates of the twelve adjustment steps into their labels.
    void LoadDailyAdjustDates();
    // "OPT_CL_EXT": the extractor's previous value, its date and the difference.
    QString ExtPreviousDate;
    double ExtPrevious = 0.0;
    double ExtDifference = 0.0;
    void LoadExtractorHistory();
    // "SEM_HOWMANY_BUTTON" of "SEM_ADJUST" (1 to 6, else 5): the number of
    // SEM condition buttons the windows show.
    void LoadSEMAdjustSettings();

private:
    bool showingMapSwitches_ = false;
    void buildFrame();
    void buildPageControls();
    void buildPageContents();
    void moveBuiltControls();
    void createTimers();
    // Gives the page controls whose functions the program has their handlers
    // and lifts their "not available" state (MaintePageFunctions.cpp).
    void wirePageFunctions();
    void makeAvailable(const char* name, std::function<void(QObject*)> handler);
    void wireGasPages();
    [[nodiscard]] TGasGunCtrl* gasListOf(bool etch) const;
    // The gas of the row chosen in the page's gas list; nullptr without one.
    [[nodiscard]] TGasGunData* chosenGas(bool etch) const;
    // After a list changed: the lines, the grids and the page's buttons.
    void gasListsChanged();
    bool gasWritten_ = false;
    // The valve, elevator and arm-error buttons of the vacuum and
    // electron-beam pages and the SEM daily page's O.L. clear and setting
    // (MainteValves.cpp).
    void wireValveButtons();
    // The gate valve between sub and main chamber; opening is refused with a
    // message unless both chambers are ready.
    void OpenSubValveChecked(bool open);
    // The SEM gun valve (V3 of the A-type column).
    void OpenSemGunValve(bool open);
    void KyrBtn_SEMOLClearClick(QObject* Sender);
    void KyrBtn_SEMSettingClick(QObject* Sender);
    void abortSEMAdjustSteps();
    // The charge-neutraliser page's calibration controls (MainteEShower.cpp).
    void createEShowerCalibrationControls();
    void createEGunParamEdits();
    void createArFileButtons();
    void createUserButtons();
    // Makes the grid's row current in the user table; false without one.
    bool selectGridUser();
    TableModel* userModel_ = nullptr;
    TableModel* loginLogModel_ = nullptr;
    void showEShowerCalibration();
    bool eShowerShowing_ = false;
    // Sends one set-point; false when it did not reach the instrument.
    bool sendEGunParam(int index, double value);
    // One bit per set-point whose last send failed: a failure is reported
    // once, not at every tick that tries again.
    unsigned eGunParamFailing_ = 0;
    bool semStepAborting_ = false;
    QHash<QString, QWidget*> controls_;
    bool loadingAutoExec_ = false;
    void registerControl(QWidget* w);
public:
};

// The multi-gas workers last started from the maintenance window's gas pages.
extern TMGSThreadHandle MGSDegasThread;
extern TMGSThreadHandle MGSEvacThread;
extern TMGSThreadHandle MGSMonitorThread;
// The position in the acceleration lists of the ion optics pages of an
// acceleration index; -1 for none.
[[nodiscard]] int32_t AccIndexToListIndex(uint8_t accIndex, bool extraLow);

extern TMainteForm* MainteForm;
