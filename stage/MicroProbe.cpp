/*
 * Runs the micro probing window, where the stage is read and driven through TKyrCom and the stored
 * positions are records of TableMesh. The stage counts in thousandths of a millimetre or degree
 * while the table and the labels hold whole units, so values are divided or multiplied by 1000
 * where they cross. A choice in the list or on the map moves the table's current record, and the
 * texts, the highlight and the stage move are then taken from that record. Successful changes to
 * the table end in RefreshMesh, which rebuilds points and list in record order. FormCreate opens
 * the table, FormShow starts the contact timer and FormHide stops it.
 */
#include "foundation/link/InstrumentLink.h"
#include "stage/MicroProbe.h"

#include <cmath>

#include <QChart>
#include <QChartView>
#include <QKeyEvent>
#include <QListWidget>
#include <QScatterSeries>
#include <QValueAxis>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/KeyPress.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "stage/StageLimit.h"
#include "stage/StageSpeedCodes.h"

TFormMPS* FormMPS = nullptr;

namespace
{
constexpr const char* kMeshTable = "MeshPosiData.db";
// Identifies this window's lock to StageLimit; EnableLimit and DisableLimit must be given the same
// number, or the lock would not be released.
constexpr uint8_t kLockSource = 3;
// In mm, added on both sides of the present X and Y, so a locked stage has a window 0.002 mm wide
// on each of the two axes.
constexpr double kLockMargin = 0.001;
// In mm. It equals one stage count, the finest step that a position read from the stage and
// divided by 1000 can show.
constexpr double kSamePoint = 0.001;
using stagespeed::kReadSpeed;
using stagespeed::kWriteSpeed;
constexpr int kMoveMode = 4;
// Milliseconds, compared with differences of GetTickCount: how long stepZ waits for a move to
// begin, for it to end, and between two looks at the axis.
constexpr int64_t kStartWaitMs = 3000, kMoveWaitMs = 120000, kPollMs = 100;
// The order is the stage's axis numbering: index 0 is X, 2 is Z, 4 is R. The names are also the
// column names of the table, so a reordering would store and send values for the wrong axis.
const QStringList kPositionFields { "Xmm", "Ymm", "Zmm", "Tdeg", "Rdeg" };
const QColor kPureGreen(0, 255, 0);
const QColor kRed(255, 0, 0);

// The button belongs to its parent widget, which deletes it; the pointers kept in the form do not
// own anything.
TKyrBtn* button(QWidget* parent, const char* name, const char* caption, QRect bounds)
{
    auto* b = new TKyrBtn(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setCaption(QString::fromLatin1(caption));
    b->setGeometry(bounds);
    return b;
}
} // namespace

// Builds the widgets and connects them, without touching the table or the stage; FormCreate and
// FormShow do that later. Handlers are connected as lambdas on this form, and the widgets are its
// children, so they go when it goes.
TFormMPS::TFormMPS(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormMPS"));
    setWindowTitle(QStringLiteral("Micro Probing System"));
    resize(kCompactWidth, 420);
    KyrBtnStretchForm = button(this, "KyrBtnStretchForm", ">", QRect(290, 4, 28, 24));
    KyrBtnStretchForm->OnClick = [this](QObject* s) { KyrBtnStretchFormClick(s); };
    auto* lockGroup = new TGroupBox(QStringLiteral("XY Stage Lock"), this);
    lockGroup->setGeometry(8, 30, 150, 60);
    KyrBtnLockON = button(lockGroup, "KyrBtnLockON", "ON", QRect(10, 20, 80, 30));
    // With a group number the button stays down after a click, and AllowAllUp lets a second click
    // release it. Down() is thereby the lock state that the move and hide handlers ask for.
    KyrBtnLockON->setGroupIndex(1);
    KyrBtnLockON->setAllowAllUp(true);
    KyrBtnLockON->OnClick = [this](QObject* s) { KyrBtnLockONClick(s); };
    auto* alarmGroup = new TGroupBox(QStringLiteral("Contact Alarm"), this);
    alarmGroup->setGeometry(166, 30, 150, 60);
    ShapeContactAlarm = new TShape(alarmGroup);
    ShapeContactAlarm->setObjectName(QStringLiteral("ShapeContactAlarm"));
    ShapeContactAlarm->setShape(TShapeType::stCircle);
    ShapeContactAlarm->setGeometry(56, 18, 36, 36);
    auto* zGroup = new TGroupBox(QStringLiteral("Z Axis"), this);
    zGroup->setGeometry(8, 96, 308, 130);
    LabelPosiZ = new TLabel(QStringLiteral("Z:"), zGroup);
    LabelPosiZ->setObjectName(QStringLiteral("LabelPosiZ"));
    LabelPosiZ->move(12, 22);
    auto* stepGroup = new TGroupBox(QStringLiteral("Step Move (mm)"), zGroup);
    stepGroup->setGeometry(8, 46, 292, 76);
    KyrBtnStepUp = button(stepGroup, "KyrBtnStepUp", "Up", QRect(10, 24, 80, 36));
    KyrBtnStepDown = button(stepGroup, "KyrBtnStepDown", "Down", QRect(100, 24, 80, 36));
    KyrBtnStepUp->OnClick = [this](QObject* s) { KyrBtnStepUpClick(s); };
    KyrBtnStepDown->OnClick = [this](QObject* s) { KyrBtnStepDownClick(s); };
    ComboBoxStepMoveLength = new TComboBox(stepGroup);
    ComboBoxStepMoveLength->setObjectName(QStringLiteral("ComboBoxStepMoveLength"));
    ComboBoxStepMoveLength->setStyle(TComboBoxStyle::csDropDownList);
    // Lengths in mm. stepZ converts the chosen text itself, so an entry added here needs no other
    // change as long as it is a plain number.
    ComboBoxStepMoveLength->setItems({ "0.1", "0.5", "1.0", "2.0" });
    ComboBoxStepMoveLength->setGeometry(190, 30, 90, 24);

    auto* meshGroup = new TGroupBox(QStringLiteral("Move to Mesh"), this);
    meshGroup->setGeometry(kCompactWidth, 4, kWideWidth - kCompactWidth - 8, 410);
    PageControlMesh = new TPageControl(meshGroup);
    PageControlMesh->setObjectName(QStringLiteral("PageControlMesh"));
    PageControlMesh->setGeometry(8, 18, 300, 384);
    TabSheetMap = new TTabSheet(PageControlMesh, QStringLiteral("Map"));
    TabSheetInfo = new TTabSheet(PageControlMesh, QStringLiteral("Info."));
    TabSheetEdit = new TTabSheet(PageControlMesh, QStringLiteral("Edit"));
    TabSheetOption = new TTabSheet(PageControlMesh, QStringLiteral("Option"));

    // The series has to be in the chart before createDefaultAxes, which makes axes for the series
    // it finds. The view takes ownership of the chart, and the chart of the series.
    auto* chart = new QChart();
    chart->legend()->hide();
    MeshPoints = new QScatterSeries();
    MeshPoints->setMarkerShape(QScatterSeries::MarkerShapeStar);
    MeshPoints->setMarkerSize(10);
    chart->addSeries(MeshPoints);
    chart->createDefaultAxes();
    MeshMap = new QChartView(chart, TabSheetMap);
    MeshMap->setObjectName(QStringLiteral("MeshMap"));
    MeshMap->setGeometry(0, 0, 292, 250);
    connect(MeshPoints, &QScatterSeries::clicked, this, [this](const QPointF& p) { MeshMapClickPointer(p); });
    LabelMapRecord = new TLabel(TabSheetMap);
    LabelMapRecord->setObjectName(QStringLiteral("LabelMapRecord"));
    LabelMapRecord->move(6, 256);
    // The Map, Info and Edit pages each get a button of their own with the same object name and
    // the same handler; a search by that name can therefore find any of the three.
    auto moveButton = [this](QWidget* page, int y) {
        TKyrBtn* b = button(page, "KyrBtnMoveStage", "Move", QRect(200, y, 80, 30));
        b->OnClick = [this](QObject* s) { KyrBtnMoveStageClick(s); };
    };
    moveButton(TabSheetMap, 320);
    LabelInfo = new TLabel(TabSheetInfo);
    LabelInfo->setObjectName(QStringLiteral("LabelInfo"));
    LabelInfo->move(6, 8);
    moveButton(TabSheetInfo, 320);
    new TLabel(QStringLiteral("Name:"), TabSheetEdit);
    DBEditTitle = new TEdit(TabSheetEdit);
    DBEditTitle->setObjectName(QStringLiteral("DBEditTitle"));
    DBEditTitle->setGeometry(50, 6, 230, 24);
    DBEditTitle->setMaxLength(128);
    DBEditTitle->installEventFilter(this);
    // Return is passed on to DBEditTitleKeyPress, which posts the title; other keys just edit the
    // text.
    SetOnKeyPress(DBEditTitle, [this](char& Key) {
        if (Key == 13)
            DBEditTitleKeyPress(Key);
    });
    DBEditTitle->OnEnter = [this](QObject*) { DBEditTitleEnter(); };
    KyrBtnSavePosi = button(TabSheetEdit, "KyrBtnSavePosi", "Save", QRect(6, 40, 80, 30));
    KyrBtnNewPosi = button(TabSheetEdit, "KyrBtnNewPosi", "New", QRect(96, 40, 80, 30));
    KyrBtnDeletePosi = button(TabSheetEdit, "KyrBtnDeletePosi", "Delete", QRect(186, 40, 80, 30));
    KyrBtnSavePosi->OnClick = [this](QObject* s) { KyrBtnSavePosiClick(s); };
    KyrBtnNewPosi->OnClick = [this](QObject* s) { KyrBtnNewPosiClick(s); };
    KyrBtnDeletePosi->OnClick = [this](QObject* s) { KyrBtnDeletePosiClick(s); };
    moveButton(TabSheetEdit, 320);
    auto* speedGroup = new TGroupBox(QStringLiteral("Preset Speed for Z (pps)"), TabSheetOption);
    speedGroup->setGeometry(6, 6, 280, 90);
    TrackBarSpeedZ = new TTrackBar(speedGroup);
    TrackBarSpeedZ->setObjectName(QStringLiteral("TrackBarSpeedZ"));
    TrackBarSpeedZ->setOrientation(Qt::Horizontal);
    TrackBarSpeedZ->setMin(100);
    TrackBarSpeedZ->setMax(1000);
    TrackBarSpeedZ->setFrequency(50);
    // The range is set first, so that 250 lies inside it. OnChange is connected after this,
    // because its handler writes to LabelSpeedZ, which is created further down with the matching
    // text " 250".
    TrackBarSpeedZ->setPosition(250);
    TrackBarSpeedZ->setGeometry(40, 24, 200, 30);
    TrackBarSpeedZ->OnChange = [this](QObject* s) { TrackBarSpeedZChange(s); };
    new TLabel(QStringLiteral("Slow"), speedGroup);
    (new TLabel(QStringLiteral("Fast"), speedGroup))->move(246, 0);
    LabelSpeedZ = new TLabel(QStringLiteral(" 250"), speedGroup);
    LabelSpeedZ->setObjectName(QStringLiteral("LabelSpeedZ"));
    LabelSpeedZ->move(120, 60);

    DBGridMeshPosiData = new QListWidget(meshGroup);
    DBGridMeshPosiData->setObjectName(QStringLiteral("DBGridMeshPosiData"));
    DBGridMeshPosiData->setGeometry(316, 18, 160, 384);
    // List rows count from 0 and table records from 1, so row 4 is record 5. Row -1 means that
    // nothing is selected. The comparison with RecNo skips the work when the table already stands
    // on that record.
    connect(DBGridMeshPosiData, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && tableUsable() && TableMesh->RecNo() != row + 1) {
            TableMesh->SetRecNo(row + 1);
            showRecord();
            HighlightCurrentMesh();
        }
    });
    // Passing nullptr is fine because KyrBtnMoveStageClick does not use its sender. The first
    // click of the pair has already made the row the current record.
    connect(DBGridMeshPosiData, &QListWidget::itemDoubleClicked, this, [this] { KyrBtnMoveStageClick(nullptr); });

    TimerMonitContactAlarm = new TTimer(this);
    TimerMonitContactAlarm->setInterval(100);
    TimerMonitContactAlarm->setEnabled(false);
    TimerMonitContactAlarm->OnTimer = [this] { TimerMonitContactAlarmTimer(); };
}

// Defined here, where Table is a complete type; the header merely declares it, and the unique_ptr
// could not delete it there.
TFormMPS::~TFormMPS() = default;

TKyrCom* TFormMPS::link()
{
    return KyrCom;
}

// True when the table object exists and is open. OpenMeshTable can fail and leave either condition
// unmet, so code that reaches for TableMesh asks this first.
bool TFormMPS::tableUsable() const
{
    return TableMesh && TableMesh->Active();
}

void TFormMPS::FormCreate(QObject*)
{
    resize(kCompactWidth, height());
    KyrBtnStretchForm->setCaption(QStringLiteral(">"));
    ShapeContactAlarm->setBrushColor(clGray);
    PageControlMesh->setActivePage(TabSheetMap);
    ApplyUserLevel();
    move(400, 400);
    // Index 2 is "1.0", so the first step is 1 mm unless the user picks another length.
    ComboBoxStepMoveLength->setItemIndex(2);
    OpenMeshTable();
}

void TFormMPS::ApplyUserLevel()
{
    // The window is created before anyone logs in: the level at creation
    // alone would hide the page from every user.
    const uint8_t level = KyrSysInfo ? KyrSysInfo->UserLevel : 0;
    // Without KyrSysInfo the level counts as 0 and the page stays hidden; level 2 hides it too,
    // level 3 shows it.
    TabSheetOption->setTabVisible(level >= 3);
}

// The table object is made once and reused by later calls. A failure to create or open is reported
// and the window goes on without data, since the other methods test tableUsable.
void TFormMPS::OpenMeshTable()
{
    try {
        if (!TableMesh)
            TableMesh = std::make_unique<Table>(QLatin1String(kKyrDataBaseAlias), QString::fromLatin1(kMeshTable));
        if (!TableMesh->Exists()) {
            // The structure for a new table. The widths matter to the writers: Owner holds 20
            // characters, which is why the user name is cut to 20 before it is stored.
            TFieldDefs& f = TableMesh->FieldDefs();
            f.Clear();
            f.Add(QStringLiteral("Title"), TFieldType::ftString, 128, true);
            f.Add(QStringLiteral("Owner"), TFieldType::ftString, 20, true);
            f.Add(QStringLiteral("DateTime"), TFieldType::ftDateTime, 0, true);
            for (const QString& name : kPositionFields)
                f.Add(name, TFieldType::ftFloat, 0, true);
            f.Add(QStringLiteral("MeshBase"), TFieldType::ftBoolean);
            TIndexDefs& ix = TableMesh->IndexDefs();
            ix.Clear();
            // The primary unique index on Title makes Post fail for a second record with the same
            // title. The duplicate check in DBEditTitleKeyPress rests on it.
            ix.Add(QString(), QStringLiteral("Title"), ixPrimary | ixUnique);
            TableMesh->CreateTable();
        }
        TableMesh->Open();
    } catch (const Exception& e) {
        HandleException(e);
    }
    // Runs after a failure as well; RefreshMesh then clears the map, the list and the texts
    // instead of leaving old ones.
    RefreshMesh();
}

void TFormMPS::FormShow(QObject*)
{
    TimerMonitContactAlarm->setEnabled(true);
    if (StageLimit) {
        // The default axes were made while the series was empty and do not follow points added
        // later. They are set to the full stage travel here, so that a point's place on the map
        // shows its place on the stage.
        auto axes = MeshMap->chart()->axes();
        for (QAbstractAxis* axis : axes) {
            auto* value = qobject_cast<QValueAxis*>(axis);
            if (!value)
                continue;
            value->setMin(0);
            value->setMax(axis->orientation() == Qt::Horizontal ? StageLimit->GetOrgMaxX() : StageLimit->GetOrgMaxY());
        }
    }
}

void TFormMPS::FormHide(QObject*)
{
    // The question below keeps handling events while it waits, so the timer is stopped before it.
    TimerMonitContactAlarm->setEnabled(false);
    if (KyrBtnLockON->Down()
        && MessageDlgPos(QStringLiteral("Unlock XY Stage ?"), TMsgDlgType::mtConfirmation, mbYes | mbNo, 0, 400, 400)
            == mrYes) {
        // The click handler decides by Down(), so the button has to be up before the call; the
        // handler then takes its DisableLimit branch. If the user answers No, the lock stays in
        // force while the window is hidden.
        KyrBtnLockON->setDown(false);
        KyrBtnLockONClick(KyrBtnLockON);
    }
}

void TFormMPS::TimerMonitContactAlarmTimer()
{
    // Off during the work and on again at the end, so a slow answer from the stage cannot let
    // ticks pile up; the 100 ms count from the end of one tick to the start of the next.
    TimerMonitContactAlarm->setEnabled(false);
    if (TKyrCom* com = link()) {
        try {
            ShapeContactAlarm->setBrushColor(com->IsProbeContact() ? clLime : clGray);
            LabelPosiZ->setCaption(Format(QStringLiteral("Z: %8.3f (mm)"), { com->GetStageAxisPosition(2) / 1000.0 }));
        } catch (const Exception&) {
            // The next tick tries again.
        }
    }
    TimerMonitContactAlarm->setEnabled(true);
}

void TFormMPS::KyrBtnStretchFormClick(QObject*)
{
    if (width() < kWideWidth) {
        resize(kWideWidth, height());
        KyrBtnStretchForm->setCaption(QStringLiteral("<"));
    } else {
        resize(kCompactWidth, height());
        KyrBtnStretchForm->setCaption(QStringLiteral(">"));
    }
}

// Follows the button's state: down reads the present X and Y and closes the limits round them, up
// drops this window's limit. Without StageLimit it does nothing.
void TFormMPS::KyrBtnLockONClick(QObject*)
{
    if (!StageLimit)
        return;
    if (!KyrBtnLockON->Down()) {
        StageLimit->DisableLimit(kLockSource);
        return;
    }
    TKyrCom* com = link();
    if (!com)
        return;
    try {
        // Both positions are read before any limit changes, so an error in reading leaves the
        // limits as they were. Example: 12500 counts give 12.5 mm and limits of 12.499 and 12.501.
        const double x = com->GetStageAxisPosition(0) / 1000.0;
        const double y = com->GetStageAxisPosition(1) / 1000.0;
        // Z, T and R get back the values they already have, so the lock narrows X and Y alone and
        // Z steps stay possible. The limits are set before they are enabled, so that an older
        // window cannot come into force in between.
        StageLimit->SetLimits(x - kLockMargin, y - kLockMargin, StageLimit->GetLimMinZ(), StageLimit->GetLimMinT(),
            StageLimit->GetLimMinR(), x + kLockMargin, y + kLockMargin, StageLimit->GetLimMaxZ(),
            StageLimit->GetLimMaxT(), StageLimit->GetLimMaxR());
        StageLimit->EnableLimit(kLockSource);
    } catch (const Exception& e) {
        HandleException(e);
    }
}

void TFormMPS::KyrBtnMoveStageClick(QObject*)
{
    // The refusal comes before the link and the table are looked at, so the user is told about the
    // lock even when there is no position to go to.
    if (KyrBtnLockON->Down()) {
        (void)MessageDlgPos(QStringLiteral("Aborted moving stage because XY stage is locked."), TMsgDlgType::mtWarning,
            mbOK, 0, 400, 400);
        return;
    }
    TKyrCom* com = link();
    if (!com || !tableUsable() || TableMesh->IsEmpty())
        return;
    try {
        // The five values are collected before the move starts, so a field that cannot be read
        // raises its exception while the stage still stands. 12.5 mm in the table becomes 12500
        // counts.
        double v[5];
        for (int i = 0; i < 5; ++i)
            v[i] = TableMesh->FieldByName(kPositionFields[i]).AsFloat() * 1000.0;
        com->MoveStageAll(v[0], v[1], v[2], v[3], v[4], kMoveMode);
    } catch (const Exception& e) {
        HandleException(e);
    }
}

void TFormMPS::setButtonsEnabled(bool on)
{
    KyrBtnLockON->setEnabled(on);
    KyrBtnStepUp->setEnabled(on);
    KyrBtnStepDown->setEnabled(on);
}

// Moves Z by the chosen step at the preset speed, waits for the end of the move and puts the
// earlier speed back. Z grows upward here: from 5000 counts, a step of 1.0 goes to 6000 for up and
// 4000 for down.
void TFormMPS::stepZ(bool up)
{
    TKyrCom* com = link();
    if (!com)
        return;
    // WaitWithMessages handles events during the waits, so a click could otherwise start a second
    // step, or change the lock, inside this one.
    setButtonsEnabled(false);
    double savedSpeed = 0.0;
    bool speedRead = false;
    try {
        // A text that is not a number gives a step of 0, and the target is then the present Z.
        const double step = StrToFloatDef(ComboBoxStepMoveLength->Text(), 0.0) * 1000.0;
        const double z = com->GetStageAxisPosition(2);
        const double target = up ? z + step : z - step;
        com->StageParam(kReadSpeed, 2, savedSpeed, 1, 0);
        // Marks savedSpeed as real. If the read fails, the restore below is skipped; otherwise it
        // would write the initial 0.0 as the axis speed.
        speedRead = true;
        // Moving up needs a Yes from the user, moving down starts at once. After a No the saved
        // speed is still written back, which changes nothing.
        const bool go = !up
            || MessageDlgPos(QStringLiteral("Move Stage Z Upward ?"), TMsgDlgType::mtConfirmation, mbYes | mbNo, 0, 400,
                   400)
                == mrYes;
        if (go) {
            double speed = TrackBarSpeedZ->Position();
            com->StageParam(kWriteSpeed, 2, speed, 1, 0);
            com->MoveStageAxis(2, static_cast<float>(target));
            if (up)
                WaitWithMessages(1000);
            // The axis may report that it stands still for a moment after the command, so the
            // start is awaited before the end. A move too short to be seen by a poll uses up the
            // full 3 s here, and the next loop then ends at once.
            const int64_t start = GetTickCount();
            while (!com->IsStageAxisMoving(2) && GetTickCount() - start < kStartWaitMs)
                WaitWithMessages(kPollMs);
            const int64_t moveStart = GetTickCount();
            while (com->IsStageAxisMoving(2) && GetTickCount() - moveStart < kMoveWaitMs)
                WaitWithMessages(kPollMs);
        }
    } catch (const Exception& e) {
        HandleException(e);
    }
    // Outside the first try block, so the old speed returns after an error in the move too. It has
    // to follow the waits, because the preset speed is meant for the whole travel.
    if (speedRead) {
        try {
            com->StageParam(kWriteSpeed, 2, savedSpeed, 1, 0);
        } catch (const Exception& e) {
            HandleException(e);
        }
    }
    setButtonsEnabled(true);
}

void TFormMPS::KyrBtnStepUpClick(QObject*)
{
    stepZ(true);
}

void TFormMPS::KyrBtnStepDownClick(QObject*)
{
    stepZ(false);
}

// Writes the present stage position into the current record, which the caller must have put into
// Append or Edit. Without a link, zeros are stored for the five axes.
void TFormMPS::fillFromStage()
{
    TKyrCom* com = link();
    for (int i = 0; i < 5; ++i)
        TableMesh->FieldByName(kPositionFields[i]).SetAsFloat(com ? com->GetStageAxisPosition(i) / 1000.0 : 0.0);
}

void TFormMPS::KyrBtnNewPosiClick(QObject*)
{
    if (!tableUsable())
        return;
    try {
        // One reading of the clock serves both the title and the DateTime field, so the two agree.
        const QDateTime now = Now();
        TableMesh->Append();
        TableMesh->FieldByName(QStringLiteral("Title"))
            .SetAsString(QStringLiteral("New ") + FormatDateTime(QStringLiteral("yyyy.mm.dd hh:nn:ss"), now));
        TableMesh->FieldByName(QStringLiteral("Owner")).SetAsString((KyrSysInfo ? KyrSysInfo->UserName : QString()).left(20));
        TableMesh->FieldByName(QStringLiteral("DateTime")).SetAsDateTime(now);
        fillFromStage();
        TableMesh->FieldByName(QStringLiteral("MeshBase")).SetAsBoolean(false);
        TableMesh->Post();
    } catch (const Exception& e) {
        // Drops the half-filled record; without this the table would stay in insert state.
        TableMesh->Cancel();
        HandleException(e);
    }
    // The list is rebuilt before the wait, so the new position is visible during that second.
    RefreshMesh();
    // Two new positions within one second would get the same title.
    WaitWithMessages(1000);
}

void TFormMPS::KyrBtnSavePosiClick(QObject*)
{
    if (!tableUsable() || TableMesh->IsEmpty())
        return;
    try {
        // Owner and time are renewed whatever the answer to the question; the five coordinates
        // change on Yes alone. The title is not taken from the edit box here: DBEditTitleKeyPress
        // stores it.
        TableMesh->Edit();
        TableMesh->FieldByName(QStringLiteral("Owner")).SetAsString((KyrSysInfo ? KyrSysInfo->UserName : QString()).left(20));
        TableMesh->FieldByName(QStringLiteral("DateTime")).SetAsDateTime(Now());
        if (MessageDlgPos(QStringLiteral("Exchange position to the current stage position ?"),
                TMsgDlgType::mtConfirmation, mbYes | mbNo, 0, 400, 400)
            == mrYes)
            fillFromStage();
        TableMesh->Post();
    } catch (const Exception& e) {
        TableMesh->Cancel();
        HandleException(e);
    }
    RefreshMesh();
}

void TFormMPS::KyrBtnDeletePosiClick(QObject*)
{
    if (!tableUsable() || TableMesh->IsEmpty())
        return;
    // Read before the question, because it names the record that Delete will remove.
    const QString title = TableMesh->FieldByName(QStringLiteral("Title")).AsString();
    if (MessageDlgPos(QStringLiteral("Delete \"%1\" ?").arg(title), TMsgDlgType::mtConfirmation, mbYes | mbNo, 0, 400,
            400)
        != mrYes)
        return;
    try {
        TableMesh->Delete();
    } catch (const Exception& e) {
        HandleException(e);
    }
    RefreshMesh();
}

// Puts the record into edit as soon as the user turns to the title box. The state is tested so
// that a record already being edited or added is left alone.
void TFormMPS::DBEditTitleEnter()
{
    if (tableUsable() && TableMesh->State() == TDataSetState::dsBrowse && !TableMesh->IsEmpty())
        TableMesh->Edit();
}

void TFormMPS::DBEditTitleKeyPress(char& Key)
{
    if (Key != '\n' && Key != '\r')
        return;
    // Key is a reference, so the zero reaches the caller and marks the key as used.
    Key = 0;
    if (!tableUsable())
        return;
    try {
        if (TableMesh->State() == TDataSetState::dsBrowse)
            TableMesh->Edit();
        TableMesh->FieldByName(QStringLiteral("Title")).SetAsString(DBEditTitle->Text());
        TableMesh->Post();
    } catch (const Exception&) {
        // The unique index refuses a title that exists; the record stays in edit.
        (void)MessageDlgPos(QStringLiteral("Existing same Title ! Please change Title."), TMsgDlgType::mtWarning, mbOK,
            0, 400, 400);
        return;
    }
    RefreshMesh();
}

bool TFormMPS::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == DBEditTitle) {
        // A click in a box that already has the focus brings no new enter event. After a title has
        // been posted, this is how the record gets back into edit; the event itself still goes on
        // to the box.
        if (event->type() == QEvent::MouseButtonPress)
            DBEditTitleEnter();
    }
    return TForm::eventFilter(watched, event);
}

void TFormMPS::MeshMapClickPointer(const QPointF& point)
{
    if (!tableUsable())
        return;
    const int x = TableMesh->FieldDefs().IndexOf(QStringLiteral("Xmm"));
    const int y = TableMesh->FieldDefs().IndexOf(QStringLiteral("Ymm"));
    // ValueAt takes a record number, so the scan leaves the current record alone until a match is
    // found. If several records lie on the same X and Y, the first one is selected.
    for (int rec = 1; rec <= TableMesh->RecordCount(); ++rec) {
        if (std::fabs(TableMesh->ValueAt(rec, x).toDouble() - point.x()) <= kSamePoint
            && std::fabs(TableMesh->ValueAt(rec, y).toDouble() - point.y()) <= kSamePoint) {
            TableMesh->SetRecNo(rec);
            break;
        }
    }
    RefreshMesh();
}

void TFormMPS::TrackBarSpeedZChange(QObject*)
{
    LabelSpeedZ->setCaption(Format(QStringLiteral("%4d"), { TrackBarSpeedZ->Position() }));
}

void TFormMPS::showRecord()
{
    if (!tableUsable() || TableMesh->IsEmpty()) {
        LabelMapRecord->setCaption(QString());
        LabelInfo->setCaption(QString());
        DBEditTitle->setText(QString());
        return;
    }
    // Filled in the order of kPositionFields, so values[0] is X and values[4] is R; 12.5 appears
    // as "12.500".
    QStringList values;
    for (const QString& name : kPositionFields)
        values << FormatFloat(QStringLiteral("##0.000"), TableMesh->FieldByName(name).AsFloat());
    LabelMapRecord->setCaption(QStringLiteral("X %1  Y %2  Z %3\nT %4  R %5")
            .arg(values[0], values[1], values[2], values[3], values[4]));
    LabelInfo->setCaption(TableMesh->FieldByName(QStringLiteral("Owner")).AsString() + QLatin1Char('\n')
        + FormatDateTime(QStringLiteral("yyyy.mm.dd   hh:nn:ss"),
            TableMesh->FieldByName(QStringLiteral("DateTime")).AsDateTime())
        + QLatin1Char('\n') + values.join(QLatin1Char(' ')));
    DBEditTitle->setText(TableMesh->FieldByName(QStringLiteral("Title")).AsString());
}

void TFormMPS::RefreshMesh()
{
    MeshPoints->clear();
    // Clearing the list and setting its row would otherwise fire currentRowChanged, whose handler
    // moves the table's record in the middle of the rebuild.
    DBGridMeshPosiData->blockSignals(true);
    DBGridMeshPosiData->clear();
    if (tableUsable()) {
        const int t = TableMesh->FieldDefs().IndexOf(QStringLiteral("Title"));
        const int x = TableMesh->FieldDefs().IndexOf(QStringLiteral("Xmm"));
        const int y = TableMesh->FieldDefs().IndexOf(QStringLiteral("Ymm"));
        for (int rec = 1; rec <= TableMesh->RecordCount(); ++rec) {
            MeshPoints->append(TableMesh->ValueAt(rec, x).toDouble(), TableMesh->ValueAt(rec, y).toDouble());
            DBGridMeshPosiData->addItem(TableMesh->ValueAt(rec, t).toString());
        }
        // RecNo counts from 1 and rows from 0. The row is set while signals are still blocked, and
        // showRecord and HighlightCurrentMesh are called below in place of the handler.
        DBGridMeshPosiData->setCurrentRow(TableMesh->RecNo() - 1);
    }
    DBGridMeshPosiData->blockSignals(false);
    showRecord();
    HighlightCurrentMesh();
}

void TFormMPS::HighlightCurrentMesh()
{
    // With more records than points the map is not in step with the table, so nothing is coloured.
    if (!tableUsable() || TableMesh->RecordCount() > MeshPoints->count() || TableMesh->IsEmpty())
        return;
    const double cx = TableMesh->FieldByName(QStringLiteral("Xmm")).AsFloat();
    const double cy = TableMesh->FieldByName(QStringLiteral("Ymm")).AsFloat();
    for (int i = 0; i < MeshPoints->count(); ++i) {
        const QPointF p = MeshPoints->at(i);
        // Points are compared by place and not by index, so records that share X and Y with the
        // current one turn green together with it.
        const bool here = std::fabs(p.x() - cx) <= kSamePoint && std::fabs(p.y() - cy) <= kSamePoint;
        MeshPoints->setPointConfiguration(
            i, QXYSeries::PointConfiguration::Color, here ? kPureGreen : kRed);
    }
    MeshMap->update();
}
