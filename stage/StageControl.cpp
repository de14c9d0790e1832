/*
 * Shows where the stage is, as numbers and as a marker on a map, and drives it from typed
 * addresses or a click on the map. Typed text goes through parseBox into AxisTargets, AxisAbsolute
 * and a bit in EnteredAxes. BtnGoClick starts a timer and sends one move for the entered axes; the
 * timer compares the position with AxisTargets until the stage has arrived. Releasing the button
 * or arriving empties the boxes and clears EnteredAxes. Positions and targets are in thousandths,
 * while the map works in millimetres.
 */
#include "foundation/link/InstrumentLink.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "foundation/windows/ServiceConstants.h"
#include "platform/vcl/FrontWindow.h"
#include "stage/StageControl.h"

#include <algorithm>
#include <cmath>

#include <QAction>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MainStrip.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Placement.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/eds/EDSMessage.h"
#include "screens/manager/ScreenManager.h"
#include "stage/StageAddress.h"
#include "stage/StageEuCalc.h"
#include "stage/StageLimit.h"
#include "stage/StageSearch.h"
#include "stage/StageUpConfirm2.h"
#include "stage/StageZSettings.h"

TFormStageControl* FormStageControl = nullptr;

namespace
{

constexpr const char* kPresetSection = "STAGE_PRESET";
constexpr std::array<const char*, TFormStageControl::kPresetRows> kPresetRowNames { "X", "Y", "Z", "T", "R",
    "SCAN_R" };
// In thousandths, so an axis counts as arrived within 0.005 mm or 0.005 degrees of its target.
constexpr float kArrivedWithin = 5.0f;
constexpr float kFullTurn = 360000.0f;
// What MoveStageAxes is told for an axis: the value is a position, the value is a distance, or the
// axis takes no part in this move.
constexpr uint8_t kAbsolute = 0, kRelative = 1, kLeave = 2;
constexpr int kOwnerWaits = 10;
constexpr int kOwnerWaitMs = 100;
constexpr TColor kTextPanelColor = clBtnFace;

QString presetFile()
{
    const QString home = KyrSysInfo ? KyrSysInfo->GetHomePath() : JoinPath(KyrRoot(), QStringLiteral("Data"));
    return JoinPath(home, QStringLiteral("KYRInitData.INI"));
}

// Brings an angle into the range from 0 up to but not including 360000: -90000 becomes 270000. The
// second loop has to follow the first, since in float a tiny negative plus a full turn rounds to
// exactly 360000, which it turns into 0.
float foldTurn(float r)
{
    while (r < 0.0f)
        r += kFullTurn;
    while (r >= kFullTurn)
        r -= kFullTurn;
    return r;
}

} // namespace

// ---- TPosiMarker

TPosiMarker::TPosiMarker(TFormStageControl* owner, QWidget* parent)
    : TPaintBox(parent)
    , owner_(owner)
{
    setObjectName(QStringLiteral("Marker"));
    // Starts just outside the top left corner of the panel, so that no cross shows on the map
    // before MoveTo gives it a place.
    setGeometry(-16, -16, 16, 16);
    OnPaint = [this](QPainter& canvas) { Paint(canvas); };
    OnMouseUp = [this](Qt::MouseButton button, int x, int y) {
        // The marker covers part of the map, so a click on it is passed on; adding its own offset
        // gives the panel coordinates the handler expects.
        owner_->PaintBoxMapAreaMouseUp(button, x + Left(), y + Top());
    };
}

void TPosiMarker::MoveTo(int X, int Y)
{
    show();
    move(X - width() / 2, Y - height() / 2);
}

void TPosiMarker::Paint(QPainter& canvas)
{
    canvas.setPen(QPen(QColor(0, 255, 0), 3, Qt::SolidLine));
    canvas.drawLine(0, 0, width(), height());
    canvas.drawLine(width(), 0, 0, height());
}

// ---- TFormStageControl

TFormStageControl::TFormStageControl(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormStageControl"));
    setWindowTitle(QStringLiteral("Stage Controller"));
    // No Close button of its own: Escape hides it; a move it started goes on.
    CloseOnEscape(this);
    resize(404, 185);
    QFont bold(QStringLiteral("Arial"));
    bold.setBold(true);
    setFont(bold);

    PanelMapArea = new TPanel(this);
    PanelMapArea->setObjectName(QStringLiteral("PanelMapArea"));
    PanelMapArea->setGeometry(6, 6, 173, 173);
    PanelMapArea->setColor(clBlack);
    PanelMapArea->setBevelOuter(TPanelBevel::bvNone);
    ShapeWafer = new TShape(PanelMapArea);
    ShapeWafer->setObjectName(QStringLiteral("ShapeWafer"));
    ShapeWafer->setShape(TShapeType::stCircle);
    ShapeWafer->setBrushStyle(TBrushStyle::bsClear);
    ShapeWafer->setPenColor(clWhite);
    ShapeWafer->setGeometry(0, 0, 173, 173);
    ShapeStageLimit = new TShape(PanelMapArea);
    ShapeStageLimit->setObjectName(QStringLiteral("ShapeStageLimit"));
    ShapeStageLimit->setBrushStyle(TBrushStyle::bsClear);
    ShapeStageLimit->setPenColor(clYellow);
    ShapeStageLimit->hide();
    PaintBoxMapArea = new TPaintBox(PanelMapArea);
    PaintBoxMapArea->setObjectName(QStringLiteral("PaintBoxMapArea"));
    PaintBoxMapArea->setGeometry(0, 0, 173, 173);
    PaintBoxMapArea->OnPaint = [this](QPainter& canvas) { PaintBoxMapAreaPaint(canvas); };
    PaintBoxMapArea->OnMouseUp = [this](Qt::MouseButton button, int x, int y) {
        PaintBoxMapAreaMouseUp(button, x + PaintBoxMapArea->Left(), y + PaintBoxMapArea->Top());
    };

    PanelText = new TPanel(this);
    PanelText->setObjectName(QStringLiteral("PanelText"));
    PanelText->setGeometry(184, 6, 214, 140);
    PanelText->setColor(kTextPanelColor);
    static constexpr std::array<const char*, kAxes> units { "X(mm)", "Y(mm)", "Z(mm)", "T(deg)", "R(deg)" };
    static constexpr std::array<const char*, kAxes> labelNames { "LabelX1", "LabelY1", "LabelZ1", "LabelT1",
        "LabelR1" };
    static constexpr std::array<const char*, kAxes> boxNames { "CbBox_Xaddr", "CbBox_Yaddr", "CbBox_Zaddr",
        "CbBox_Taddr", "CbBox_Raddr" };
    for (int i = 0; i < kAxes; ++i) {
        auto* unit = new TLabel(QString::fromLatin1(units[i]), PanelText);
        unit->move(6, 8 + i * 26);
        auto* label = new TLabel(QStringLiteral("*******"), PanelText);
        label->setObjectName(QString::fromLatin1(labelNames[i]));
        label->setAutoSize(false);
        label->setGeometry(56, 6 + i * 26, 64, 20);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setColor(kTextPanelColor);
        PositionLabels[i] = label;
        auto* box = new TComboBox(PanelText);
        box->setObjectName(QString::fromLatin1(boxNames[i]));
        box->setStyle(TComboBoxStyle::csDropDown);
        box->setMaxVisibleItems(10);
        box->setGeometry(126, 4 + i * 26, 84, 22);
        ClearAddressBox(box);
        box->installEventFilter(this);
        AddressBoxes[i] = box;
    }
    LabelX1 = PositionLabels[AxisX];
    LabelY1 = PositionLabels[AxisY];
    LabelZ1 = PositionLabels[AxisZ];
    LabelT1 = PositionLabels[AxisT];
    LabelR1 = PositionLabels[AxisR];
    CbBox_Xaddr = AddressBoxes[AxisX];
    CbBox_Yaddr = AddressBoxes[AxisY];
    CbBox_Zaddr = AddressBoxes[AxisZ];
    CbBox_Taddr = AddressBoxes[AxisT];
    CbBox_Raddr = AddressBoxes[AxisR];

    Btn_StageGo = new TKyrBtn(this);
    Btn_StageGo->setObjectName(QStringLiteral("Btn_StageGo"));
    Btn_StageGo->setCaption(QStringLiteral("Go"));
    // Group index and AllowAllUp make the button latch: one press leaves it down while the stage
    // moves, the next lets it up. BtnGoClick tells the two apart by Down().
    Btn_StageGo->setGroupIndex(1);
    Btn_StageGo->setAllowAllUp(true);
    Btn_StageGo->setGeometry(310, 150, 88, 30);
    Btn_StageGo->OnClick = [this](QObject* sender) { BtnGoClick(sender); };
    // Pressing Go while a box has the focus first takes the focus away, so
    // that the box is parsed.
    Btn_StageGo->OnMouseDown = [this](QObject*, TMouseButton, Qt::KeyboardModifiers, int, int) { setFocus(); };

    PopupMenuStage = new QMenu(this);
    PopupMenuStage->setObjectName(QStringLiteral("PopupMenuStage"));
    MenuEucentric = PopupMenuStage->addAction(QStringLiteral("Eucentric Calculation"));
    MenuGoFCup = PopupMenuStage->addAction(QStringLiteral("Go To Faraday Cup"));
    MenuSaveFCup = PopupMenuStage->addAction(QStringLiteral("Save Faraday Cup Address"));
    MenuInitStage = PopupMenuStage->addAction(QStringLiteral("Initialize Stage All-Axis."));
    MenuSearch = PopupMenuStage->addAction(QStringLiteral("Search"));
    connect(PopupMenuStage, &QMenu::aboutToShow, this, [this] { PopupMenuStagePopup(); });
    connect(MenuEucentric, &QAction::triggered, this, [] {
        if (FormEuCalc)
            ShowInFront(FormEuCalc);
    });
    connect(MenuGoFCup, &QAction::triggered, this, [] {
        maintewindow::SyncStagePosition();
    });
    connect(MenuSaveFCup, &QAction::triggered, this, [this] { MenuSaveFCupClick(); });
    connect(MenuInitStage, &QAction::triggered, this, [] {
        StartMainStageInitialize();
    });
    connect(MenuSearch, &QAction::triggered, this, [] {
        if (Form_Search)
            ShowInFront(Form_Search);
    });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& at) { PopupMenuStage->popup(mapToGlobal(at)); });

    Timer_StageMoveCheck = new TTimer(this);
    Timer_StageMoveCheck->setInterval(500);
    Timer_StageMoveCheck->OnTimer = [this] { Timer_StageMoveCheckTimer(); };

    Marker = new TPosiMarker(this, PanelMapArea);
}

void TFormStageControl::FormCreate(QObject*)
{
    setStayOnTop(true);
    move(4, 1019 - height());
    // The range is the travel in millimetres that the full map stands for. StageToMap and
    // MapToStage both scale by it, so the marker and a click on the map agree.
    switch (GetMachineType()) {
    case 1:
    case 2:
        MapRangeX = 55.0;
        MapRangeY = 50.0;
        ShapeWafer->hide();
        break;
    case 3:
        MapRangeX = MapRangeY = 305.0;
        break;
    case 5:
        MapRangeX = MapRangeY = 327.0;
        break;
    default:
        MapRangeX = MapRangeY = 205.0;
        break;
    }
    Timer_StageMoveCheck->setEnabled(false);
    // The empty items give the history its places, so that a new address inserted at the top
    // pushes out a history item and leaves the presets at their index.
    for (TComboBox* box : AddressBoxes)
        FillAddressItems(box);
    resetBoxes();
    LoadPresets();
}

void TFormStageControl::FormShow(QObject*)
{
    // In front of the windows it stands over (the start-up screen, the
    // pictures): staying on top asks a window manager, which the operator's
    // machine may not run.
    raise();
    UpdateStage();
}

TKyrCom* TFormStageControl::link()
{
    return KyrCom;
}

bool TFormStageControl::ParseStageAddress(const QString& Text, QString& Display, float& Value, bool& IsAbsolute)
{
    return ParseStageAddressText(Text, Display, Value, IsAbsolute);
}

// ---- presets

void TFormStageControl::GetPresetAddress(uint8_t Row, int Index, QString& Text) const
{
    Text.clear();
    if (Row < kPresetRows && Index >= 0 && Index < kPresets)
        Text = PresetAddresses[Row][Index];
}

// Keeps a preset in its display form and mirrors it into the drop-down list of its axis. Text that
// does not parse, an empty one included, leaves the old preset in place. Row 5 (SCAN_R) has no
// address box and is kept in the array alone.
void TFormStageControl::SetPresetAddress(uint8_t Row, int Index, const QString& Text)
{
    if (Row >= kPresetRows || Index < 0 || Index >= kPresets)
        return;
    QString display;
    float value = 0;
    bool absolute = false;
    if (!ParseStageAddress(Text, display, value, absolute))
        return;
    PresetAddresses[Row][Index] = display;
    if (Row < kAxes) {
        TComboBox* box = AddressBoxes[Row];
        const QString shown = box->Text();
        QStringList items = box->Items();
        while (items.size() < 10)
            items << QString();
        items[kPresets + Index] = display;
        box->setItems(items);
        box->setText(shown);
    }
}

void TFormStageControl::LoadPresets()
{
    const IniFile ini(presetFile());
    for (int index = 0; index < kPresets; ++index)
        for (int row = 0; row < kPresetRows; ++row) {
            // Keys look like X[0] or SCAN_R[0]; SavePresets builds them in the same way, and the
            // two have to stay alike.
            const QString key = QString::fromLatin1(kPresetRowNames[row]) + Format(QStringLiteral("[%1d]"), { index });
            SetPresetAddress(
                static_cast<uint8_t>(row), index, ReadTextSetting(ini, QString::fromLatin1(kPresetSection), key));
        }
}

void TFormStageControl::SavePresets()
{
    std::vector<std::pair<QString, QString>> values;
    for (int row = 0; row < kPresetRows; ++row)
        for (int index = 0; index < kPresets; ++index)
            values.emplace_back(QString::fromLatin1(kPresetRowNames[row]) + Format(QStringLiteral("[%1d]"), { index }),
                PresetAddresses[row][index]);
    IniFile ini(presetFile());
    if (!ini.WriteStrings(QString::fromLatin1(kPresetSection), values))
        ShowMessage(QStringLiteral("Cannot write ") + presetFile());
}

// ---- address boxes

bool TFormStageControl::parseBox(Axis axis, QString* conversionError)
{
    TComboBox* box = AddressBoxes[axis];
    QString display;
    float value = 0;
    bool absolute = false;
    if (!ParseStageAddressText(box->Text(), display, value, absolute, conversionError))
        return false;
    // Stored only after the text has parsed. For a relative address this is the distance to go,
    // until BtnGoClick turns it into a position.
    AxisTargets[axis] = value;
    AxisAbsolute[axis] = absolute;
    EnteredAxes |= static_cast<uint8_t>(1u << axis);
    UpdateAddressHistory(box, display);
    return true;
}

void TFormStageControl::CbBox_addrSet(QObject* Sender)
{
    // The error text is not asked for here: leaving a box with a bad number stays silent, and Go,
    // which parses the boxes again, reports it.
    for (int i = AxisY; i < kAxes; ++i)
        if (Sender == AddressBoxes[i])
            (void)parseBox(static_cast<Axis>(i));
}

bool TFormStageControl::eventFilter(QObject* watched, QEvent* event)
{
    const auto found = std::find(AddressBoxes.begin(), AddressBoxes.end(), watched);
    if (found != AddressBoxes.end()) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Moving the focus on brings this box to the FocusOut branch below, so Enter also
                // takes in the address; the X box is left for Go to parse. The key is consumed
                // here.
                focusNextChild();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut && watched != CbBox_Xaddr) {
            CbBox_addrSet(watched);
        }
    }
    return TForm::eventFilter(watched, event);
}

void TFormStageControl::resetBoxes()
{
    for (int i = 0; i < kAxes; ++i) {
        ClearAddressBox(AddressBoxes[i]);
        PositionLabels[i]->setColor(kTextPanelColor);
    }
    // The old values in AxisTargets can stay: without its bit an axis is sent as kLeave and is not
    // compared for arrival.
    EnteredAxes = 0;
}

// ---- Go

void TFormStageControl::stopMoveCheck()
{
    // Ends the watching, not the move: no stop is sent to the stage. The boxes are emptied for the
    // next entry.
    Timer_StageMoveCheck->setEnabled(false);
    Btn_StageGo->StopBlink();
    resetBoxes();
}

void TFormStageControl::ReleaseGo()
{
    // BtnGoClick is called with the button already up, so it takes the branch that ends the check.
    Btn_StageGo->setDown(false);
    BtnGoClick(Btn_StageGo);
}

void TFormStageControl::BtnGoClick(QObject*)
{
    if (!Btn_StageGo->Down()) {
        stopMoveCheck();
        return;
    }
    TKyrCom* com = link();
    if (!com)
        return;
    QString conversionError;
    // Stops at the first box whose number does not convert. An empty box gives no error text, so
    // the loop goes on past it.
    for (int i = 0; i < kAxes && conversionError.isEmpty(); ++i)
        (void)parseBox(static_cast<Axis>(i), &conversionError);
    if (!conversionError.isEmpty()) {
        // A number typed that cannot be a position ("1e38", "1x") stops the
        // whole Go: moving the other axes alone is not what was asked.
        Btn_StageGo->setDown(false);
        MessageDlg(conversionError, TMsgDlgType::mtError, mbOK);
        return;
    }
    if (EnteredAxes == 0) {
        // Nothing to go to: the button comes back up and the operator is told,
        // rather than a move check that waits on no axis.
        Btn_StageGo->setDown(false);
        stopMoveCheck();
        MessageDlg(QStringLiteral("No Address Entered. Please Input X, Y, Z, T or R Address."), TMsgDlgType::mtWarning,
            mbOK);
        return;
    }
    try {
        com->ClearStageBusy();
        Timer_StageMoveCheck->setInterval(200);
        Timer_StageMoveCheck->setEnabled(true);
        Btn_StageGo->StartBlink();

        float x = 0, y = 0, z = 0, t = 0, r = 0;
        com->GetStagePosition(x, y, z, t, r);
        const std::array<float, kAxes> present { x, y, z, t, r };
        std::array<uint8_t, kAxes> selectors { kLeave, kLeave, kLeave, kLeave, kLeave };
        // For absolute axes these are positions already; the loop adds the present position to the
        // distances of relative X to T. AxisTargets itself keeps the distances, because
        // MoveStageAxes is given them together with kRelative.
        std::array<float, kAxes> absoluteTargets = AxisTargets;
        for (int i = AxisX; i <= AxisT; ++i) {
            if (!IsEntered(static_cast<Axis>(i)))
                continue;
            selectors[i] = AxisAbsolute[i] ? kAbsolute : kRelative;
            if (!AxisAbsolute[i])
                absoluteTargets[i] = present[i] + AxisTargets[i];
        }
        if (IsEntered(AxisZ) && stagezsettings::ZWarning()) {
            const double zTarget = absoluteTargets[AxisZ];
            // Asks for an upward move that ends above the warning height. With a height of 10,
            // going from 8000 to 12000 asks, while lowering from 15000 to 12000 does not.
            if (zTarget > com->GetZWarningHeight() * 1000.0 && zTarget > present[AxisZ]) {
                // Cancel is the starting answer, so without the confirmation window the move does
                // not go ahead.
                int answer = mrCancel;
                if (Form_StageUpConfirm2) {
                    Form_StageUpConfirm2->TargetZ = static_cast<int32_t>(Round(zTarget));
                    answer = Form_StageUpConfirm2->ShowModal();
                }
                if (answer != mrOk) {
                    Btn_StageGo->setDown(false);
                    BtnGoClick(Btn_StageGo);
                    return;
                }
            }
        }
        if (IsEntered(AxisT)) {
            // Kept for recoverAfterTilt: where X and Y stood before the tilt, and the size of the
            // tilt without its sign. From 2000 to an absolute -3000 the change is 5000.
            TiltStartX = x;
            TiltStartY = y;
            TiltChange = AxisAbsolute[AxisT] ? std::fabs(AxisTargets[AxisT] - t) : std::fabs(AxisTargets[AxisT]);
        }
        if (IsEntered(AxisR)) {
            // Rotation is sent as a position in either case, since the sum is folded into one
            // turn: at 350000 a relative +20000 gives 370000, folded to 10000.
            selectors[AxisR] = kAbsolute;
            float target = AxisAbsolute[AxisR] ? AxisTargets[AxisR] : r + AxisTargets[AxisR];
            AxisTargets[AxisR] = foldTurn(target);
        }
        if (Form_EDSMessage)
            Form_EDSMessage->BeginStageMove();
        com->MoveStageAxes(AxisTargets[AxisX], AxisTargets[AxisY], AxisTargets[AxisZ], AxisTargets[AxisT],
            AxisTargets[AxisR], selectors[AxisX], selectors[AxisY], selectors[AxisZ], selectors[AxisT],
            selectors[AxisR]);
        ShowMainPopupIRView();
        // The timer compares the present position with these values, so a distance has to give way
        // to the position it leads to. R was replaced before the move.
        for (int i = AxisX; i <= AxisT; ++i)
            if (selectors[i] == kRelative)
                AxisTargets[i] = absoluteTargets[i];
    } catch (const Exception& e) {
        HandleException(e);
    }
}

void TFormStageControl::Timer_StageMoveCheckTimer()
{
    TKyrCom* com = link();
    if (!com)
        return;
    // The read-outs and the marker follow the stage on its way.
    UpdateStage();
    try {
        float x = 0, y = 0, z = 0, t = 0, r = 0;
        com->GetStagePosition(x, y, z, t, r);
        const std::array<float, kAxes> present { x, y, z, t, r };
        bool anyBusy = false;
        for (int i = 0; i < kAxes; ++i) {
            bool busy = com->IsStageAxisMoving(i);
            if (IsEntered(static_cast<Axis>(i))) {
                float diff = present[i] - AxisTargets[i];
                if (i == AxisR) {
                    // Takes the short way round the circle: at 1 with a target of 359999 the
                    // difference is -359998, which becomes 2 and counts as arrived.
                    while (diff > kFullTurn / 2)
                        diff -= kFullTurn;
                    while (diff < -kFullTurn / 2)
                        diff += kFullTurn;
                }
                // An entered axis is done when the link no longer reports it moving and it is
                // within 5 of its target. An axis that was not entered is judged by the link
                // alone.
                busy = busy || std::fabs(diff) > kArrivedWithin;
            }
            // Overrides the colour UpdateStage has just set from the moving flag, so an entered
            // axis that stands still short of its target is shown green.
            PositionLabels[i]->setColor(busy ? clGreen : kTextPanelColor);
            anyBusy = anyBusy || busy;
        }
        if (anyBusy)
            return;
        // The tilt has arrived at this point. The correction has to come before stopMoveCheck,
        // which clears the T bit tested here.
        if (IsEntered(AxisT))
            recoverAfterTilt();
    } catch (const Exception& e) {
        HandleException(e);
    }
    // Also reached after a caught error, so a failed read ends the check and releases the button.
    Btn_StageGo->setDown(false);
    stopMoveCheck();
}

// Moves X and Y back to where they stood before the tilt, if the service settings ask for it and
// the tilt was large enough. The caller has already checked the link. These moves are sent but not
// watched, as the caller ends the check right after.
void TFormStageControl::recoverAfterTilt()
{
    const auto settings = servicewindow::TiltRecoverySettings();
    if (!settings)
        return;
    const bool recoverX = settings->X;
    const bool recoverY = settings->Y;
    if (!recoverX && !recoverY)
        return;
    TKyrCom* com = link();
    // Waits at most 10 times 100 ms for the owner key to drop below 1, then goes on either way; an
    // axis that is still busy is skipped below.
    for (int i = 0; i < kOwnerWaits && com->GetStageOwnerKey() >= 1; ++i)
        WaitWithMessages(kOwnerWaitMs);
    // TiltChange is in thousandths: with a Requirement of 5, a tilt of 3000 is left alone and one
    // of 5000 is corrected.
    if (settings->Requirement * 1000.0 > TiltChange)
        return;
    if (recoverX && !com->IsStageAxisBusy(AxisX))
        com->MoveStageAxis(AxisX, TiltStartX);
    if (recoverY && !com->IsStageAxisBusy(AxisY))
        com->MoveStageAxis(AxisY, TiltStartY);
}

// ---- map

QPoint TFormStageControl::StageToMap(double X, double Y) const
{
    // Takes millimetres and gives a pixel in the panel. Screen y grows downwards, so Y is counted
    // up from the lower edge: on a map of 173 pixels with a range of 205, 102.5 on both axes gives
    // x 87 and y 86.
    const QRect m = PaintBoxMapArea->geometry();
    const int x = m.left() + static_cast<int>(Round(m.width() * X / MapRangeX + 0.5));
    const int y = m.top() + m.height() - static_cast<int>(Round(m.height() * Y / MapRangeY + 0.5));
    return { x, y };
}

void TFormStageControl::MapToStage(int x, int y, double& X, double& Y) const
{
    const QRect m = PaintBoxMapArea->geometry();
    // The result is in millimetres. Y is turned over as in StageToMap: the top edge gives the full
    // MapRangeY, the lower edge 0.
    X = MapRangeX * (x - m.left()) / m.width();
    Y = MapRangeY * (m.top() + m.height() - y) / m.height();
}

void TFormStageControl::UpdateStage()
{
    UpdatePositionLabels();
    UpdateMarker();
}

void TFormStageControl::UpdatePositionLabels()
{
    TKyrCom* com = link();
    if (!com)
        return;
    try {
        float x = 0, y = 0, z = 0, t = 0, r = 0;
        com->GetStagePosition(x, y, z, t, r);
        const std::array<float, kAxes> present { x, y, z, t, r };
        for (int i = 0; i < kAxes; ++i) {
            PositionLabels[i]->setCaption(Format(QStringLiteral("%7.3f"), { present[i] / 1000.0 }));
            PositionLabels[i]->setColor(com->IsStageAxisMoving(i) ? clGreen : kTextPanelColor);
        }
    } catch (const Exception&) {
        // The read-outs keep their last values while the stage cannot be read.
    }
}

void TFormStageControl::UpdateMarker()
{
    TKyrCom* com = link();
    if (com) {
        try {
            // The map wants millimetres and the link gives thousandths. If the read fails, the
            // marker stays where it was.
            const QPoint p = StageToMap(com->GetStageAxisPosition(0) / 1000.0, com->GetStageAxisPosition(1) / 1000.0);
            Marker->MoveTo(p.x(), p.y());
        } catch (const Exception&) {
        }
    }
    // Outside the link test, because the limits come from StageLimit and can be drawn without a
    // position.
    UpdateLimitShape();
}

void TFormStageControl::UpdateLimitShape()
{
    if (!StageLimit || !StageLimit->IsLimitEnabled(0)) {
        ShapeStageLimit->hide();
        return;
    }
    // The largest Y belongs to the top edge, as the map's y runs the other way. The 1 added to
    // both sizes makes the rectangle include the pixel of its far corner.
    const QPoint topLeft = StageToMap(StageLimit->GetLimMinX(), StageLimit->GetLimMaxY());
    const QPoint bottomRight = StageToMap(StageLimit->GetLimMaxX(), StageLimit->GetLimMinY());
    ShapeStageLimit->setGeometry(
        topLeft.x(), topLeft.y(), bottomRight.x() - topLeft.x() + 1, bottomRight.y() - topLeft.y() + 1);
    ShapeStageLimit->show();
}

void TFormStageControl::PaintBoxMapAreaPaint(QPainter& canvas)
{
    const uint8_t type = GetMachineType();
    if (type != 1 && type != 2)
        return;
    const int w = PaintBoxMapArea->width();
    const int h = PaintBoxMapArea->height();
    canvas.setPen(QPen(Qt::white, 1, Qt::DotLine));
    // The middle pixel of an odd size: 173 gives 86. FormCreate hides the wafer circle for these
    // machine types, and this cross marks the centre of the map.
    canvas.drawLine(0, (h - 1) / 2, w, (h - 1) / 2);
    canvas.drawLine((w - 1) / 2, 0, (w - 1) / 2, h);
}

void TFormStageControl::PaintBoxMapAreaMouseUp(Qt::MouseButton Button, int X, int Y)
{
    if (Button != Qt::LeftButton)
        return;
    TKyrCom* com = link();
    if (!com)
        return;
    double sx = 0, sy = 0;
    MapToStage(X, Y, sx, sy);
    try {
        if (Form_EDSMessage)
            Form_EDSMessage->BeginStageMove();
        // From the map's millimetres to micrometres. This move does not go through the boxes,
        // EnteredAxes or the timer; the position is refreshed once below.
        com->MoveStageXY(static_cast<float>(sx * 1000.0), static_cast<float>(sy * 1000.0));
        ShowMainPopupIRView();
    } catch (const Exception& e) {
        HandleException(e);
    }
    PaintBoxMapAreaClick();
}

void TFormStageControl::PaintBoxMapAreaClick()
{
    UpdateStage();
}

// ---- pop-up menu

void TFormStageControl::PopupMenuStagePopup()
{
    bool imageInfo = false;
    if (ScreenManager)
        imageInfo = ScreenManager->GetImageInfoOfForm(ScreenManager->GetActiveImageForm()) != nullptr;
    MenuSearch->setEnabled(imageInfo);
    // Hidden for user level 1; with no KyrSysInfo there is no level to ask for and the item is
    // shown.
    MenuSaveFCup->setVisible(!(KyrSysInfo && KyrSysInfo->GetUserLevel() == 1));
}

void TFormStageControl::MenuSaveFCupClick()
{
    if (MessageDlg(QStringLiteral("Save F.Cup Position ?"), TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    if (TKyrCom* com = link()) {
        try {
            com->RegisterFCupPosition();
        } catch (const Exception& e) {
            HandleException(e);
        }
    }
}
