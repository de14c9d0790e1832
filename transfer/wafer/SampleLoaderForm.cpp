/*
 * Draws the wafer transfer path as a picture and passes the operator's clicks on to the robot
 * commander, which runs the sequences. Load, Unload and Slot Scan press the commander's own
 * buttons, and a click on a source panel sets the commander's sample position. State comes back
 * two ways: the Show methods light the routes between stations when called, while a timer polls
 * the robot link and the vacuum readings and recolours the chambers and panels. The timer runs
 * only between FormShow and FormHide. The other windows are reached through global pointers, which
 * are tested before use because any of them may be null.
 */
#include "foundation/link/InstrumentLink.h"
#include "transfer/wafer/SampleLoaderForm.h"

#include <QEvent>

#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"
#include "transfer/wafer/RobotCommanderForm.h"
#include "transfer/wafer/RobotControllerForRorze.h"
#include "transfer/wafer/SlotMapGrid.h"

TFormSampleLoader* FormSampleLoader = nullptr;

namespace
{

// Clicks and double-clicks on the picture's parts.
class MouseFilter : public QObject
{
public:
    // The parent owns the filter, so it lives as long as the watched widget and needs no delete.
    MouseFilter(QObject* parent, QEvent::Type type, std::function<void()> f)
        : QObject(parent), type_(type), f_(std::move(f))
    {
    }
    // The callback runs before the watched widget gets the event. The base class then returns
    // false, so the event is not swallowed and the widget still handles it.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == type_)
            f_();
        return QObject::eventFilter(o, e);
    }

private:
    QEvent::Type type_;
    std::function<void()> f_;
};

void onRelease(QWidget* w, std::function<void()> f)
{
    w->installEventFilter(new MouseFilter(w, QEvent::MouseButtonRelease, std::move(f)));
}

void setLit(TShape* s, bool lit)
{
    s->setBrushColor(lit ? clLime : clWhite);
}

void setPanel(TPanel* p, bool lit)
{
    p->setColor(lit ? clLime : clBtnFace);
}

// Pen and brush get the same colour, so the shape shows no outline; setLit changes the brush alone
// and leaves the outline as it is.
void setShapeColour(TShape* s, TColor c)
{
    s->setBrushColor(c);
    s->setPenColor(c);
}

}  // namespace

TFormSampleLoader::TFormSampleLoader(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormSampleLoader"));
    setWindowTitle(QStringLiteral("Sample Loader"));
    setStayOnTop(true);
    Position = TPosition::poScreenCenter;
    setFixedSize(660, 470);

    PanelPicture = new TPanel(this);
    PanelPicture->setObjectName(QStringLiteral("PanelPicture"));
    PanelPicture->setGeometry(8, 8, 500, 380);
    // The filter sits on the background panel, while the source panels carry release filters of
    // their own.
    PanelPicture->installEventFilter(
        new MouseFilter(PanelPicture, QEvent::MouseButtonDblClick, [this] { PictureDblClick(); }));
    QWidget* pic = PanelPicture;
    // Coordinates are relative to PanelPicture, and the shapes are laid out to touch. The main
    // chamber ends at x = 10 + 130 = 140, where RouteMain starts; that ends at 140 + 40 = 180, the
    // left edge of the sub chamber. Moving one station means moving its routes too.
    auto shape = [pic](const char* name, QRect r, TColor c = clWhite) {
        auto* s = new TShape(pic);
        s->setObjectName(QLatin1String(name));
        s->setGeometry(r);
        s->setBrushColor(c);
        // Shapes let the mouse through, so a click on a selection marker or a holder bar reaches
        // the panel under it.
        s->setAttribute(Qt::WA_TransparentForMouseEvents);
        return s;
    };
    auto panel = [pic](const char* name, const QString& caption, QRect r) {
        auto* p = new TPanel(pic);
        p->setObjectName(QLatin1String(name));
        SetCaption(p, caption);
        p->setGeometry(r);
        return p;
    };
    // Chambers on the left, the atmosphere side on the right.
    ShapeMainChamber = shape("ShapeMainChamber", { 10, 130, 130, 120 }, clSilver);
    ShapeSubChamber = shape("ShapeSubChamber", { 180, 140, 100, 100 }, clSilver);
    RouteMain = shape("RouteMain", { 140, 185, 40, 10 });
    RouteVacRobo = shape("RouteVacRobo", { 180, 250, 100, 8 });
    RouteIOChamber = shape("RouteIOChamber", { 225, 90, 10, 50 });
    RouteAirRobo = shape("RouteAirRobo", { 280, 185, 60, 10 });
    RouteAligner = shape("RouteAligner", { 380, 130, 10, 40 });
    RouteOpenCassette = shape("RouteOpenCassette", { 340, 260, 50, 10 });
    RouteFoupCassette = shape("RouteFoupCassette", { 400, 260, 50, 10 });
    PanelMainChamber = panel("PanelMainChamber", QStringLiteral("Main Chamber"), { 25, 165, 100, 40 });
    PanelIOChamber = panel("PanelIOChamber", QStringLiteral("IO Chamber"), { 190, 165, 80, 40 });
    // Made after its panel because later siblings are stacked on top; created earlier, the bar
    // would be hidden behind the panel. The same order holds for the other holder bar and the
    // selection markers.
    ShapeHolderOnIOChamber = shape("ShapeHolderOnIOChamber", { 200, 210, 60, 10 }, clNavy);
    ShapeHolderOnIOChamber->hide();
    PanelHolderPort = panel("PanelHolderPort", QStringLiteral("Holder Port"), { 180, 20, 100, 60 });
    ShapeHolderOnHolderPort = shape("ShapeHolderOnHolderPort", { 200, 60, 60, 10 }, clNavy);
    ShapeHolderOnHolderPort->hide();
    SelectedHolderBase = shape("SelectedHolderBase", { 184, 24, 12, 12 }, clFuchsia);
    SelectedHolderBase->hide();
    PanelVacRobo = panel("PanelVacRobo", QStringLiteral("Vac-Robo"), { 190, 262, 80, 30 });
    PanelAirRobo = panel("PanelAirRobo", QStringLiteral("Air-Robo"), { 340, 170, 90, 40 });
    PanelAligner = panel("PanelAligner", QStringLiteral("Aligner"), { 340, 80, 90, 50 });
    PanelOpenCassette = panel("PanelOpenCassette", QStringLiteral("Open Cassette"), { 320, 280, 80, 80 });
    SelectedOpenCassette = shape("SelectedOpenCassette", { 324, 284, 12, 12 }, clFuchsia);
    PanelFoupCassette = panel("PanelFoupCassette", QStringLiteral("Foup Cassette"), { 410, 280, 80, 80 });
    SelectedFoupCassette = shape("SelectedFoupCassette", { 414, 284, 12, 12 }, clFuchsia);
    SelectedFoupCassette->hide();
    // The numbers 0, 1 and 2 are the source codes used throughout: open cassette, FOUP cassette,
    // holder port. ShowSampleSource and the pod methods expect the same ones.
    onRelease(PanelOpenCassette, [this] { SourceClick(0); });
    onRelease(PanelFoupCassette, [this] { SourceClick(1); });
    onRelease(PanelHolderPort, [this] { SourceClick(2); });

    auto button = [this](const char* name, const QString& caption, QRect r, int group) {
        auto* b = new TKyrBtn(this);
        b->setObjectName(QLatin1String(name));
        SetCaption(b, caption);
        b->setGeometry(r);
        // Load and Unload share group 1, so pressing one lets the other up; Slot Scan is alone in
        // group 2. With all-up allowed, a second press releases a button, which the click handlers
        // must expect.
        b->setGroupIndex(group);
        b->setAllowAllUp(true);
        return b;
    };
    BtnLoad = button("BtnLoad", QStringLiteral("Load"), { 8, 396, 100, 36 }, 1);
    BtnUnload = button("BtnUnload", QStringLiteral("Unload"), { 114, 396, 100, 36 }, 1);
    BtnSlotScan = button("BtnSlotScan", QStringLiteral("Slot Scan"), { 540, 396, 110, 36 }, 2);
    BtnLoad->OnClick = [this](QObject*) { BtnLoadClick(); };
    BtnUnload->OnClick = [this](QObject*) { BtnUnloadClick(); };
    BtnSlotScan->OnClick = [this](QObject*) { BtnSlotScanClick(); };
    RadioHolderCtrl = new TRadioGroup(this);
    RadioHolderCtrl->setObjectName(QStringLiteral("RadioHolderCtrl"));
    RadioHolderCtrl->setTitle(QStringLiteral("Holder Ctrl."));
    RadioHolderCtrl->setGeometry(222, 390, 300, 46);
    RadioHolderCtrl->setColumns(2);
    RadioHolderCtrl->setItems({ QStringLiteral("Stay on IO Chamber"), QStringLiteral("Back Home") });
    // Item order matters, since GetHolderControl returns the bare index: 0 stay on the IO chamber,
    // 1 back home, the default.
    RadioHolderCtrl->setItemIndex(1);
    auto* mapBox = new TGroupBox(QStringLiteral("Slot Map"), this);
    mapBox->setGeometry(540, 8, 110, 380);
    SlotMap = new TStringGrid(mapBox);
    SlotMap->setObjectName(QStringLiteral("SlotMap"));
    SlotMap->setGeometry(8, 20, 94, 352);
    // A picked slot is stored in the robot controller under the commander's current source, then
    // both windows redraw so that their maps agree.
    slotmap::Setup(SlotMap, clBtnFace, [this](int slot) {
        if (FormRobotControllerForRorze && FormRobotCommander)
            FormRobotControllerForRorze->SetSelectedSlot(FormRobotCommander->GetSamplePosition(), slot);
        DrawSlotMap();
        if (FormRobotCommander)
            FormRobotCommander->DrawSlotMap();
    });
    EditSeqState = new TEdit(this);
    EditSeqState->setObjectName(QStringLiteral("EditSeqState"));
    EditSeqState->setGeometry(8, 440, 644, 24);
    EditSeqState->setReadOnly(true);
    EditSeqState->setText(QStringLiteral("Sequence State"));
    TimerVacMonit = new TTimer(this);
    TimerVacMonit->setInterval(1000);
    // Stays off until FormShow, so a window that was never shown polls nothing and sends no robot
    // command.
    TimerVacMonit->setEnabled(false);
    TimerVacMonit->OnTimer = [this] { TimerVacMonitTimer(); };
    // The timer presses the commander's initialise button only while this is false, so a new
    // window does not start an initialisation by itself.
    Initialised = true;
}

// The global is cleared only when it points to this object, so destroying another instance leaves
// it valid.
TFormSampleLoader::~TFormSampleLoader()
{
    if (FormSampleLoader == this)
        FormSampleLoader = nullptr;
}

// Connects the links before the robots are homed, as homing needs them. Clearing SizeMatched makes
// the timer check the sample size once again for each showing.
void TFormSampleLoader::FormShow(QObject*)
{
    if (FormRobotControllerForRorze)
        FormRobotControllerForRorze->ConnectAll();
    if (FormRobotCommander)
        FormRobotCommander->HomeRobots();
    SizeMatched = false;
    TimerVacMonit->setEnabled(true);
}

void TFormSampleLoader::FormHide(QObject*)
{
    TimerVacMonit->setEnabled(false);
}

void TFormSampleLoader::ShowPodOpened(int source)
{
    // The aligner route goes dark first and is lit again only for a pod. Source 2, the holder
    // port, returns early and leaves it dark.
    setLit(RouteAligner, false);
    if (source == 0)
        setLit(RouteOpenCassette, true);
    else if (source == 1)
        setLit(RouteFoupCassette, true);
    else
        return;
    setLit(RouteAligner, true);
}

void TFormSampleLoader::ShowPodClosed(int source)
{
    setLit(RouteAligner, false);
    if (source == 0)
        setLit(RouteOpenCassette, false);
    else if (source == 1)
        setLit(RouteFoupCassette, false);
}

void TFormSampleLoader::ShowMainDoorOpened()
{
    setLit(RouteVacRobo, true);
    setLit(RouteMain, true);
}

void TFormSampleLoader::ShowMainDoorClosed()
{
    setLit(RouteVacRobo, false);
    setLit(RouteMain, false);
}

void TFormSampleLoader::ShowSubDoorOpened()
{
    setLit(RouteIOChamber, true);
}

void TFormSampleLoader::ShowSubDoorClosed()
{
    setLit(RouteIOChamber, false);
}

void TFormSampleLoader::ShowIODoorOpened()
{
    setLit(RouteAirRobo, true);
}

void TFormSampleLoader::ShowIODoorClosed()
{
    setLit(RouteAirRobo, false);
}

void TFormSampleLoader::ShowSampleSource(int source)
{
    SelectedOpenCassette->setVisible(source == 0);
    SelectedFoupCassette->setVisible(source == 1);
    SelectedHolderBase->setVisible(source == 2);
}

int TFormSampleLoader::GetHolderControl() const
{
    return RadioHolderCtrl->ItemIndex();
}

void TFormSampleLoader::DrawSlotMap()
{
    // Without a commander, 3 is passed, which is none of the three sources 0 to 2.
    slotmap::Draw(SlotMap, FormRobotCommander ? FormRobotCommander->GetSamplePosition() : 3);
}

// Puts both buttons back up once a transfer is over. The next timer tick then finds neither down
// and enables the source panels and Slot Scan again.
void TFormSampleLoader::ReleaseTransferButtons()
{
    for (TKyrBtn* b : { BtnLoad, BtnUnload }) {
        b->StopBlink();
        if (b->Down())
            b->setDown(false);
    }
}

void TFormSampleLoader::SlotScan()
{
    // The button must be down before Click, because BtnSlotScanClick returns at once when it finds
    // it up.
    BtnSlotScan->setDown(true);
    BtnSlotScan->Click();
}

void TFormSampleLoader::mirror(TKyrBtn* mine, TKyrBtn* commander)
{
    if (!FormRobotCommander)
        return;
    // The down state is copied before the click, so a press that lets this window's button up does
    // the same to the commander's.
    commander->setDown(mine->Down());
    commander->Click();
}

void TFormSampleLoader::BtnLoadClick()
{
    if (FormRobotCommander)
        mirror(BtnLoad, FormRobotCommander->BtnLoad);
}

void TFormSampleLoader::BtnUnloadClick()
{
    if (FormRobotCommander)
        mirror(BtnUnload, FormRobotCommander->BtnUnload);
}

void TFormSampleLoader::BtnSlotScanClick()
{
    if (!BtnSlotScan->Down())
        return;
    BtnSlotScan->StartBlink();
    if (FormRobotCommander)
        TFormRobotCommander::Press(FormRobotCommander->BtnOpenPod);
    // Reached after the commander's open-pod press has returned; the button then goes back up,
    // ready for the next scan.
    BtnSlotScan->StopBlink();
    BtnSlotScan->setDown(false);
}

void TFormSampleLoader::SourceClick(int source)
{
    // The event filter sees a release even on a disabled panel, so the state is tested here. One
    // panel stands for all three, because the timer enables and disables them together.
    if (!PanelOpenCassette->isEnabled())
        return;
    if (FormRobotCommander)
        FormRobotCommander->SetSamplePosition(source);
}

void TFormSampleLoader::PictureDblClick()
{
    if (FormRobotCommander)
        FormRobotCommander->show();
}

void TFormSampleLoader::TimerVacMonitTimer()
{
    // Stopped for the length of the tick: robot commands process messages while they wait, and a
    // running timer could enter this method again in the middle of one.
    TimerVacMonit->setEnabled(false);
    // Undoes the 200 ms interval that the blinking below may have set on the previous tick.
    TimerVacMonit->setInterval(1000);
    TFormRobotCommander* commander = FormRobotCommander;
    TFormRobotControllerForRorze* link = FormRobotControllerForRorze;
    // Robot commands wait for a later tick while one is under way or a
    // transfer runs: the transfer's next robot command would find the channel
    // busy, be dropped and abort the transfer.
    const bool busy = (link && link->IsBusy())
        || (commander && commander->Sequence && commander->Sequence->Running);
    if (!Initialised && !busy) {
        // Set before the press, so the request is used up even if the initialisation fails.
        Initialised = true;
        if (commander)
            TFormRobotCommander::Press(commander->BtnInitialize);
    }
    // While the link is down or busy the flag stays false and each tick tries again. Once the
    // check starts it is not repeated until the window is next shown.
    if (!SizeMatched && !busy && link && link->IsConnected() && commander) {
        SizeMatched = true;
        (void)commander->CheckSampleSize();
    }
    if (KyrCom) {
        const int main = KyrCom->GetMainChamberState();
        setShapeColour(ShapeMainChamber, main == 3 ? clAqua : main == 0 ? clGray : clSilver);
        const int sub = KyrCom->GetVacuumStatus(1);
        const bool vented = KyrCom->GetVacuumStatus(27) == 1 && KyrCom->GetValveState(18) == 1;
        if (sub == 3) {
            setShapeColour(ShapeSubChamber, clAqua);
        } else if (vented) {
            // From here the current brush colour serves as the blink state. With sub at 2 and no
            // venting, one tick paints silver and waits 1000 ms, the next paints aqua and waits
            // 200 ms, then silver again: short flashes of colour on silver.
            setShapeColour(ShapeSubChamber, clGray);
        } else if (ShapeSubChamber->BrushColor() != clSilver) {
            setShapeColour(ShapeSubChamber, clSilver);
        } else {
            setShapeColour(ShapeSubChamber, sub == 2 ? clAqua : clGray);
            TimerVacMonit->setInterval(200);
        }
    }
    if (link) {
        setPanel(PanelAligner, link->ClampAligner);
        setPanel(PanelAirRobo, link->ClampArm1 || link->ClampArm2);
    }
    if (commander && KyrCom) {
        setPanel(PanelMainChamber, commander->IsSampleInMainChamber());
        setPanel(PanelIOChamber, commander->IsSampleInIOChamber());
        ShapeHolderOnIOChamber->setVisible(commander->IsHolderInIOChamber());
    }
    const bool holderAtPort = link && link->HolderAtPort;
    ShapeHolderOnHolderPort->setVisible(holderAtPort);
    // Lit only when the holder port is also the chosen source; the bar above shows the holder's
    // presence whatever the source is.
    setPanel(PanelHolderPort, holderAtPort && commander && commander->GetSamplePosition() == 2);
    // With Load down, the sources, Slot Scan and Unload are disabled, while Load itself and the
    // holder choice stay usable. With Unload down, only Unload stays usable. The pressed button is
    // kept enabled so that it can be let up again.
    const bool idle = !BtnLoad->Down() && !BtnUnload->Down();
    for (QWidget* w : std::initializer_list<QWidget*>{ PanelOpenCassette, PanelFoupCassette, PanelHolderPort, BtnSlotScan })
        w->setEnabled(idle);
    RadioHolderCtrl->setEnabled(idle || BtnLoad->Down());
    BtnLoad->setEnabled(idle || BtnLoad->Down());
    BtnUnload->setEnabled(idle || BtnUnload->Down());
    // The window may have been hidden while a command above was processing messages; restarting
    // regardless would undo FormHide.
    if (isVisible())
        TimerVacMonit->setEnabled(true);
}
