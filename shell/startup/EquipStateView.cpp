// The equipment-state view of the KYR-DE's start-up screen: five pictures of
// the equipment, the vacuum pressures and the map of the sample route. The
// maintenance window carries the same pictures and pressures; this view keeps
// them equal. Pictures come from disk only when their state changes, so a
// once-a-second redraw costs no file access while nothing happens.

#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLoggingCategory>
#include <QPixmap>

#include "columns/can/ZSEMCanIF.h"
#include "foundation/config/InstalledOptions.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrGroupBox.h"
#include "foundation/controls/PowerLabel.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "foundation/windows/ProcessView.h"
#include "platform/base/Clock.h"
#include "platform/base/Paths.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Font.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/FactoryForm.h"
#include "shell/startup/StartupMainForm.h"
#include "transfer/gas/GasGunData.h"
#include "transfer/wafer/RobotCommanderForm.h"
#include "transfer/wafer/RobotControllerForRorze.h"

Q_LOGGING_CATEGORY(lcEquipView, "kyr.shell.equip")

namespace
{

// These numbers index EquipState and the label array in SetEquipState, and also go to the
// maintenance window as the picture's index. A new picture must take the same place in all of
// them.
constexpr int kMainChamber = 0;
constexpr int kStage = 1;
constexpr int kGas = 2;
constexpr int kEB = 3;
constexpr int kFIB = 4;

// The column controller's vacuum state of an evacuated SEM column.
constexpr int32_t kColumnEvacuated = 4;
// The chamber and ion-gun words: 0 vented, 3 high vacuum.
constexpr int32_t kVented = 0;
// Other words are treated differently: the chamber shows them as changing, the FIB column as
// vented.
constexpr int32_t kEvacuated = 3;

bool asem()
{
    return MainHasOption("ASEM");
}

// The parent owns the new widget, so callers may drop the pointer. The name becomes the object
// name, by which the widget can be found later.
template <class T> T* Place(QWidget* parent, const char* name, const QRect& r)
{
    auto* w = new T(parent);
    w->setObjectName(QLatin1String(name));
    w->setGeometry(r);
    return w;
}

QLabel* MakeImage(QWidget* parent, const char* name, const QRect& r)
{
    auto* image = Place<QLabel>(parent, name, r);
    // The bitmap is stretched to the label's fixed size, so a picture of another size does not
    // disturb the layout.
    image->setScaledContents(true);
    image->setFrameShape(QFrame::Box);
    return image;
}

TShape* MakeShape(QWidget* parent, const char* name, const QRect& r, TShapeType kind = TShapeType::stRectangle)
{
    auto* s = Place<TShape>(parent, name, r);
    s->setShape(kind);
    // Navy is also the colour that ShowSampleMap uses for an empty station, so a new station looks
    // empty until the first redraw.
    s->setBrushColor(clNavy);
    s->setPenColor(clSilver);
    s->setPenWidth(2);
    return s;
}

void MapLabel(QWidget* parent, const QRect& r, const QString& text)
{
    auto* l = Place<TLabel>(parent, "", r);
    // The face first: the label sizes itself to its caption in the face it has.
    QFont f = l->font();
    SetFontSize(f, 7);
    l->setFont(f);
    l->setCaption(text);
}

TPowerLabel* MakePressure(QWidget* parent, const char* name, int top, const QString& title)
{
    // The title sits two pixels lower than the value's box: for top 18 it starts at y 20. It ends
    // at x 46, just before the value at 48.
    MapLabel(parent, QRect(6, top + 2, 40, 15), title);
    auto* p = Place<TPowerLabel>(parent, name, QRect(48, top, 96, 20));
    p->setShowBorder(false);
    p->setVacData(0.0);
    return p;
}

} // namespace

QString TStartupForm::EquipStatePartsFolder()
{
    // Before the system information exists the pictures are looked for in Data under the program's
    // root. The folder is worked out anew at each load, so a later change of the data path is
    // followed.
    const QString data = KyrSysInfo ? MapWindowsPath(KyrSysInfo->GetDataPath()) : JoinPath(KyrRoot(), "Data");
    return JoinPath(data, QStringLiteral("EquipStateParts"));
}

// Must run before the first redraw, because the Show methods use most of these labels and shapes
// without a null check. The panel, the EB group and the timer must already exist.
void TStartupForm::CreateEquipStateView()
{
    // Pictures of the chamber, stage and gas injector on the left, the
    // pressures, then the route map; the EB column sits in its own group
    // (shown with the A-type SEM only), the FIB column beside it.
    ImageMainChamber = MakeImage(PanelRQ5, "ImageMainChamber", QRect(4, 8, 56, 80));
    ImageStage = MakeImage(PanelRQ5, "ImageStage", QRect(62, 8, 56, 80));
    ImageGas = MakeImage(PanelRQ5, "ImageGas", QRect(120, 8, 56, 80));

    // The places give the captions the room they take in the map's 7-point
    // face: each caption beside or above its station, the route between
    // the stations' edges.
    GroupBoxVacuumPressure = Place<TGroupBox>(PanelRQ5, "GroupBoxVacuumPressure", QRect(178, 4, 148, 88));
    GroupBoxVacuumPressure->setTitle(QStringLiteral("Vacuum Pressure"));
    PowerLabelMainChamber = MakePressure(GroupBoxVacuumPressure, "PowerLabelMainChamber", 18, QStringLiteral("Cham."));
    PowerLabelColumnFIB = MakePressure(GroupBoxVacuumPressure, "PowerLabelColumnFIB", 40, QStringLiteral("FIB"));
    PowerLabelColumnEB = MakePressure(GroupBoxVacuumPressure, "PowerLabelColumnEB", 62, QStringLiteral("EB"));

    PanelSampleMapBase = Place<TPanel>(PanelRQ5, "PanelSampleMapBase", QRect(328, 4, 252, 88));
    PanelSampleMapBase->setBevelOuter(TPanelBevel::bvLowered);
    QWidget* m = PanelSampleMapBase;
    // The route the samples travel, under the stations.
    MakeShape(m, "ShapeRouteCassette", QRect(57, 62, 22, 3))->setPenWidth(0);
    MakeShape(m, "ShapeRouteAligner", QRect(92, 31, 3, 14))->setPenWidth(0);
    // Starts at x 107, just past the Air-Robo's right edge at 80 + 26 = 106, and ends before the
    // IO chamber at 128. Whoever moves a station has to move its route as well.
    MakeShape(m, "ShapeRouteIOChamber", QRect(107, 60, 20, 3))->setPenWidth(0);
    MakeShape(m, "ShapeRouteVacRobo", QRect(177, 59, 8, 3))->setPenWidth(0);
    MakeShape(m, "ShapeRouteHolderPort", QRect(207, 54, 6, 3))->setPenWidth(0);
    // At this point the route pieces are the only shapes on the map. Run after the stations are
    // made, this loop would turn those silver too.
    for (TShape* route : PanelSampleMapBase->findChildren<TShape*>())
        route->setBrushColor(clSilver);

    MapLabel(m, QRect(4, 1, 70, 15), QStringLiteral("Open Cassette"));
    ShapeOpenCassette = MakeShape(m, "ShapeOpenCassette", QRect(6, 17, 50, 20));
    MapLabel(m, QRect(4, 41, 70, 15), QStringLiteral("Foup Cassette"));
    ShapeFoupCassette = MakeShape(m, "ShapeFoupCassette", QRect(6, 57, 50, 20));
    ShapeAligner = MakeShape(m, "ShapeAligner", QRect(80, 4, 26, 26), TShapeType::stCircle);
    MapLabel(m, QRect(108, 10, 44, 15), QStringLiteral("Aligner"));
    ShapeAirRobo = MakeShape(m, "ShapeAirRobo", QRect(80, 46, 26, 26), TShapeType::stCircle);
    MapLabel(m, QRect(66, 72, 56, 15), QStringLiteral("Air-Robo"));
    MapLabel(m, QRect(124, 30, 64, 15), QStringLiteral(" IO Chamber "));
    ShapeIOChamber = MakeShape(m, "ShapeIOChamber", QRect(128, 46, 48, 30));
    // Made after the chamber so that it lies on top of it: the bar covers y 68 to 73 inside a box
    // that ends at 76.
    ShapeHolderOnIoChamber = MakeShape(m, "ShapeHolderOnIoChamber", QRect(132, 68, 40, 5));
    ShapeHolderOnIoChamber->setBrushColor(clYellow);
    ShapeVacRobo = MakeShape(m, "ShapeVacRobo", QRect(186, 50, 20, 20), TShapeType::stCircle);
    MapLabel(m, QRect(176, 72, 56, 15), QStringLiteral("Vac-Robo"));
    MapLabel(m, QRect(170, 1, 78, 15), QStringLiteral(" Holder Port "));
    ShapeHolderPort = MakeShape(m, "ShapeHolderPort", QRect(214, 20, 32, 36));
    ShapeHolderOnHolderPort = MakeShape(m, "ShapeHolderOnHolderPort", QRect(217, 48, 26, 5));
    ShapeHolderOnHolderPort->setBrushColor(clYellow);
    // The holder bars keep their yellow for good; a redraw only shows or hides them. They stay
    // hidden until one finds a holder.
    ShapeHolderOnIoChamber->setVisible(false);
    ShapeHolderOnHolderPort->setVisible(false);

    ImageEB = MakeImage(KyrGroupBoxColumnEB, "ImageEB", QRect(36, 16, 60, 60));
    ImageFIB = MakeImage(PanelRQ5, "ImageFIB", QRect(722, 8, 60, 80));

    // This only attaches the handler; the timer is not started here.
    TimerEquipStateView->OnTimer = [this] { TimerEquipStateViewTimer(); };
}

void TStartupForm::TimerEquipStateViewTimer()
{
    // The timer is off while the six steps run, so no tick can start a second redraw inside the
    // first. It is switched on again at the end without a condition, so a step that stops it has
    // no lasting effect.
    TimerEquipStateView->setEnabled(false);
    ShowSampleMap();
    ShowMainChamberState();
    ShowStageState();
    ShowGasInjectorState();
    ShowEBColumnState();
    ShowFIBColumnState();
    TimerEquipStateView->setEnabled(true);
}

void TStartupForm::MarkSampleSource(uint8_t Source)
{
    // Source is an index into this list: 0 open cassette, 1 FOUP cassette, 2 holder port. Any
    // other value, such as 3, matches none and so clears the mark. Only the outline changes, so
    // the mark survives the redraws, which set the fill.
    TShape* sources[] = { ShapeOpenCassette, ShapeFoupCassette, ShapeHolderPort };
    for (int i = 0; i < 3; ++i)
        if (sources[i])
            sources[i]->setPenColor(i == Source ? clFuchsia : clSilver);
}

void TStartupForm::ShowSampleMap()
{
    // Without the link the map and the pressures keep what they last showed.
    if (!KyrCom)
        return;
    const bool eb = asem();
    const double chamber = KyrCom->GetVacuumPressure();
    const double fib = KyrCom->GetFibColumnVacuum();
    // The value is 0.0 without the A-type option or without a CAN link. In the second case the
    // label stays visible and shows that zero, since its visibility follows the option alone.
    const double column = eb && CANCom ? CANCom->GetIPSVacuum() * 100.0 : 0.0;
    PowerLabelMainChamber->setVacData(chamber);
    PowerLabelColumnFIB->setVacData(fib);
    PowerLabelColumnEB->setVacData(column);
    PowerLabelColumnEB->setVisible(eb);
    maintewindow::ShowVacuumLevels(chamber, fib, column, eb);

    auto fill = [](TShape* s, bool occupied) { s->setBrushColor(occupied ? clLime : clNavy); };
    TFormRobotControllerForRorze* robots = FormRobotControllerForRorze;
    fill(ShapeAligner, robots && robots->AlignerHasSample);
    fill(ShapeAirRobo, robots && robots->AirRobotHasSample);
    // No occupancy is read for these three, so they are drawn empty on each redraw.
    fill(ShapeOpenCassette, false);
    fill(ShapeFoupCassette, false);
    fill(ShapeVacRobo, false);
    TFormRobotCommander* commander = FormRobotCommander;
    fill(ShapeIOChamber, commander && commander->IsSampleInIOChamber());
    ShapeHolderOnIoChamber->setVisible(commander && commander->IsHolderInIOChamber());
    // The holder is reported by the robot controller and the sample's position by the commander.
    // The port turns lime only when both agree: position 2 with no holder at the port leaves it
    // navy.
    const bool holderAtPort = robots && robots->HolderAtPort;
    ShapeHolderOnHolderPort->setVisible(holderAtPort);
    fill(ShapeHolderPort, holderAtPort && commander && commander->GetSamplePosition() == 2);
}

void TStartupForm::SetEquipState(int Index, uint8_t State, const QString& FileName)
{
    // Pictures are told apart by State, not by file name, so each picture of one index needs its
    // own number. When the chamber goes from 3 to 4, one tick loads the new picture and the
    // following ones return here. The array's start value must be one that no Show method passes,
    // or that first picture would never load.
    if (EquipState[Index] == State)
        return;
    // The state is remembered even when its file is missing, so a missing
    // file is not looked for again every second.
    EquipState[Index] = State;
    QLabel* images[] = { ImageMainChamber, ImageStage, ImageGas, ImageEB, ImageFIB };
    QLabel* image = images[Index];
    // On failure both windows keep the previous picture. A file put in place later is read only
    // after the state has changed away and come back.
    if (!LoadStatePicture(image, FileName))
        return;
    // Passes on the bitmap already in memory, so the maintenance window needs no second read.
    maintewindow::ShowEquipStatePicture(Index, image->pixmap());
}

bool TStartupForm::LoadStatePicture(QLabel* Image, const QString& FileName)
{
    QString name = FileName;
    // The callers' names begin with a backslash; "\BlankState.bmp" becomes "BlankState.bmp" before
    // it is joined to the folder.
    while (name.startsWith(QLatin1Char('\\')) || name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    const QString path = ResolvePath(JoinPath(EquipStatePartsFolder(), name));
    // A missing file is passed over silently, while one that is there but cannot be read is logged
    // below.
    if (!QFileInfo(path).isFile())
        return false;
    // The pictures are bitmaps by name; the content decides how they are read.
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    const QImage picture = reader.read();
    if (picture.isNull()) {
        qCWarning(lcEquipView) << "the picture" << path << "could not be read:" << reader.errorString();
        return false;
    }
    Image->setPixmap(QPixmap::fromImage(picture));
    return true;
}

void TStartupForm::ShowMainChamberState()
{
    if (!KyrCom)
        return;
    // The light goes before the vacuum: while it is on, the chamber's vacuum state is not shown.
    if (KyrCom->IsLightOn()) {
        SetEquipState(kMainChamber, 1, QStringLiteral("\\MainChamberLightON.bmp"));
        return;
    }
    const int32_t state = KyrCom->GetMainChamberState();
    if (state == kEvacuated)
        SetEquipState(kMainChamber, 2, QStringLiteral("\\MainChamberEvac.bmp"));
    else if (state == kVented)
        SetEquipState(kMainChamber, 3, QStringLiteral("\\MainChamberVent.bmp"));
    else
        SetEquipState(kMainChamber, 4, QStringLiteral("\\MainChamberChanging.bmp"));
}

void TStartupForm::ShowStageState()
{
    if (!KyrCom)
        return;
    // Without a commander this is false, and picture 1 is shown. The chuck is asked only when it
    // is true, so a chuck that is on does not change picture 1.
    const bool sample = FormRobotCommander && FormRobotCommander->IsStageAtTransferPosition();
    if (!sample)
        SetEquipState(kStage, 1, QStringLiteral("\\SampleStage_SampleOFF_ChuckOFF.bmp"));
    else if (KyrCom->IsEChuckOn())
        SetEquipState(kStage, 3, QStringLiteral("\\SampleStage_SampleON_ChuckON.bmp"));
    else
        SetEquipState(kStage, 2, QStringLiteral("\\SampleStage_SampleON_ChuckOFF.bmp"));
}

void TStartupForm::ShowGasInjectorState()
{
    if (!FactoryForm)
        return;
    TGasGunData* gas = ProcessViewCurrentGas();
    // With no current gas the valve counts as closed.
    const bool open = gas && gas->IsValveOpen();
    // When the gun reports neither up nor down, no branch runs and the last picture stays.
    if (ProcessViewGasGunUp()) {
        if (open)
            SetEquipState(kGas, 2, QStringLiteral("\\GasInjectorNozleUpValveOpen.bmp"));
        else
            SetEquipState(kGas, 1, QStringLiteral("\\GasInjectorNozleUp.bmp"));
    } else if (ProcessViewGasGunDown()) {
        if (open)
            SetEquipState(kGas, 4, QStringLiteral("\\GasInjectorNozleDownValveOpen.bmp"));
        else
            SetEquipState(kGas, 3, QStringLiteral("\\GasInjectorNozleDown.bmp"));
    }
}

void TStartupForm::ShowEBColumnState()
{
    // The other views keep their old picture when their source is absent; this one changes to the
    // blank picture, which has its own number so that it loads once.
    if (!asem() || !CANCom) {
        SetEquipState(kEB, 7, QStringLiteral("\\BlankState.bmp"));
        return;
    }
    // The column controller's first vacuum state byte carries the column's
    // vacuum sequence state.
    if (CANCom->VacState1 != kColumnEvacuated) {
        SetEquipState(kEB, 1, QStringLiteral("\\ColumnEB_VENT.bmp"));
        return;
    }
    // The numbers count up from 3, plus 2 for the beam and 1 for the valve: beam on with the valve
    // open is 3 + 2 + 1 = 6, beam off with the valve open is 4. The FIB column uses the same
    // numbers.
    const bool beam = CANCom->EHTOn;
    const bool valve = CANCom->V3Open;
    if (beam)
        SetEquipState(kEB, valve ? 6 : 5,
            valve ? QStringLiteral("\\ColumnEB_BeamON_ValveOpen.bmp") : QStringLiteral("\\ColumnEB_BeamON_ValveClose.bmp"));
    else
        SetEquipState(kEB, valve ? 4 : 3,
            valve ? QStringLiteral("\\ColumnEB_BeamOFF_ValveOpen.bmp")
                  : QStringLiteral("\\ColumnEB_BeamOFF_ValveClose.bmp"));
}

void TStartupForm::ShowFIBColumnState()
{
    if (!KyrCom)
        return;
    // The ion-gun chamber's own vacuum word (the link's ion-gun state folds it
    // into ready or not).
    if (KyrCom->GetIonChamberState() != kEvacuated) {
        SetEquipState(kFIB, 1, QStringLiteral("\\ColumnFIB_VENT.bmp"));
        return;
    }
    // The beam state is taken from the operator's button, not from the link; without the button it
    // counts as off.
    const bool beam = KyrBtnBeamOn && KyrBtnBeamOn->Down();
    const bool valve = KyrCom->IsIGValveOpen();
    if (beam)
        SetEquipState(kFIB, valve ? 6 : 5,
            valve ? QStringLiteral("\\ColumnFIB_BeamON_ValveOpen.bmp")
                  : QStringLiteral("\\ColumnFIB_BeamON_ValveClose.bmp"));
    else
        SetEquipState(kFIB, valve ? 4 : 3,
            valve ? QStringLiteral("\\ColumnFIB_BeamOFF_ValveOpen.bmp")
                  : QStringLiteral("\\ColumnFIB_BeamOFF_ValveClose.bmp"));
}
