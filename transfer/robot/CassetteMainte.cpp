// The window and its manual step pages; the sequences are in
// CassetteSequence.cpp.
#include "foundation/link/InstrumentLink.h"
#include "transfer/robot/CassetteMainte.h"

#include <cmath>

#include <QTabBar>

#include "foundation/controls/KyrBtn.h"
#include "foundation/link/ChamberStates.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MainStrip.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/db/TextTable.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"

TFormCassetteMainte* FormCassetteMainte = nullptr;

namespace
{

TKyrBtn* button(QWidget* parent, const char* name, const QString& caption, int x, int y, int w = 150, int h = 36)
{
    auto* b = new TKyrBtn(parent);
    b->setObjectName(QLatin1String(name));
    SetCaption(b, caption);
    b->setGeometry(x, y, w, h);
    return b;
}

// An empty name leaves the label without an object name, as for fixed captions.
TLabel* label(QWidget* parent, const QString& name, const QString& text, int x, int y)
{
    auto* l = new TLabel(text, parent);
    if (!name.isEmpty())
        l->setObjectName(name);
    l->move(x, y);
    return l;
}

TGroupBox* group(QWidget* parent, const QString& caption, int x, int y, int w, int h)
{
    auto* g = new TGroupBox(caption, parent);
    g->setGeometry(x, y, w, h);
    return g;
}

// "Main :"/"Sub  :" pairs.
void pair(TGroupBox* g, const QString& a, const QString& b, const char* nameA, const char* nameB, TLabel*& la,
          TLabel*& lb)
{
    // The captions stay unnamed. The two value labels start with NONE and are handed back through
    // la and lb, for the refresh timer to fill.
    label(g, {}, a, 10, 22);
    la = label(g, QLatin1String(nameA), QStringLiteral("NONE"), 70, 22);
    label(g, {}, b, 10, 44);
    lb = label(g, QLatin1String(nameB), QStringLiteral("NONE"), 70, 44);
}

// Builds five rows 22 pixels apart, from X at 22 to R at 110. The value labels are named from
// prefix, axis and suffix, so LblInit and 2 give LblInitX2, and they are stored in the order X, Y,
// Z, T, R that showAxes uses.
void axisLabels(QWidget* parent, const char* prefix, const char* suffix, std::array<TLabel*, 5>& out, int x)
{
    static const char* axes[] = { "X", "Y", "Z", "T", "R" };
    for (int i = 0; i < 5; ++i) {
        label(parent, {}, QLatin1String(axes[i]) + QStringLiteral(":"), x - 20, 22 + 22 * i);
        out[i] = label(parent, QLatin1String(prefix) + QLatin1String(axes[i]) + QLatin1String(suffix),
                       QStringLiteral("---"), x, 22 + 22 * i);
    }
}

// Writes only a changed text, so the one-second refresh does not touch labels whose value stayed
// the same. A null label is skipped.
void setText(TLabel* l, const QString& text)
{
    if (l && GetCaption(l) != text)
        SetCaption(l, text);
}

// A state without a text leaves the last one standing instead of blanking the label.
void showChamber(TLabel* l, int32_t state)
{
    if (const QString text = ChamberStateText(state); !text.isEmpty())
        setText(l, text);
}

// Location 1 is the sub chamber and 3 the main chamber; at 0, 2 and 4 the cassette is in neither.
// Other values change nothing, so the last known place stays on show.
void showCassette(TLabel* main, TLabel* sub, int32_t location)
{
    if (location == 1) {
        setText(main, QStringLiteral("NONE"));
        setText(sub, QStringLiteral("EXIST"));
    } else if (location == 3) {
        setText(main, QStringLiteral("EXIST"));
        setText(sub, QStringLiteral("NONE"));
    } else if (location == 0 || location == 2 || location == 4) {
        setText(main, QStringLiteral("NONE"));
        setText(sub, QStringLiteral("NONE"));
    }
}

// Stage positions arrive in thousandths, so 12500 is shown as 12.500mm. The first three axes are
// lengths and the last two are angles.
void showAxes(TKyrCom* com, std::array<TLabel*, 5>& init, std::array<TLabel*, 5>& adrs)
{
    for (int a = 0; a < 5; ++a)
        setText(init[a], com->IsStageAxisInitialized(a) ? QStringLiteral("O.K.") : QStringLiteral("N.G."));
    float p[5];
    com->GetStagePosition(p[0], p[1], p[2], p[3], p[4]);
    for (int a = 0; a < 5; ++a)
        setText(adrs[a], Format(a < 3 ? QStringLiteral("%7.3fmm") : QStringLiteral("%7.3fdeg"), { p[a] / 1000.0 }));
}

} // namespace

// Builds the controls by hand and connects their handlers. Nothing runs yet: the four timers are
// created switched off, and the sequence state gets its start values in FormCreate.
TFormCassetteMainte::TFormCassetteMainte(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormCassetteMainte"));
    setWindowTitle(QStringLiteral("Cassette Transfer"));
    setStayOnTop(true);
    resize(689, 401);
    QFont f(QStringLiteral("Arial"));
    setFont(f);

    UpDownSeq = new TUpDown(this);
    UpDownSeq->setObjectName(QStringLiteral("UpDownSeq"));
    UpDownSeq->setGeometry(8, 8, 80, 30);
    UpDownSeq->setMin(0);
    // Positions 0 to 7 are the eight manual steps, four for loading and four for unloading.
    UpDownSeq->setMax(7);
    UpDownSeq->setPosition(0);
    UpDownSeq->OnClick = [this](QObject*, TUDBtnType) { UpDownSeqClick(); };
    MemoCasSeq = new TMemo(this);
    MemoCasSeq->setObjectName(QStringLiteral("MemoCasSeq"));
    MemoCasSeq->setGeometry(100, 4, 580, 60);
    MemoCasSeq->setLines({ QStringLiteral("Memo1"), {}, {}, {} });

    PageCassette = new TPageControl(this);
    PageCassette->setObjectName(QStringLiteral("PageCassette"));
    PageCassette->setGeometry(4, 70, 681, 327);
    ShtIn = new TTabSheet(PageCassette, QStringLiteral("Sample In."));
    ShtIn->setObjectName(QStringLiteral("ShtIn"));
    ShtPosition = new TTabSheet(PageCassette, QStringLiteral("Load Position"));
    ShtPosition->setObjectName(QStringLiteral("ShtPosition"));
    ShtVac = new TTabSheet(PageCassette, QStringLiteral("Vac Status"));
    ShtVac->setObjectName(QStringLiteral("ShtVac"));
    ShtArm = new TTabSheet(PageCassette, QStringLiteral("Load Sample"));
    ShtArm->setObjectName(QStringLiteral("ShtArm"));
    ShtSeq = new TTabSheet(PageCassette, QStringLiteral("Sequence"));
    ShtSeq->setObjectName(QStringLiteral("ShtSeq"));

    // Sample in / out.
    BtnVent = button(ShtIn, "BtnVent", QStringLiteral("Sub Chamber VENT"), 20, 20);
    BtnEvac = button(ShtIn, "BtnEvac", QStringLiteral("Sub Chamber EVAC"), 20, 70);
    BtnLight = button(ShtIn, "BtnLight", QStringLiteral("Light  OFF"), 20, 120);
    // The three buttons share one handler, which tells them apart by the sender.
    for (TKyrBtn* b : { BtnVent, BtnEvac, BtnLight })
        b->OnClick = [this](QObject* s) { BtnVentClick(s); };
    pair(group(ShtIn, QStringLiteral("Cassette Status"), 200, 20, 200, 80), QStringLiteral("Main :"),
         QStringLiteral("Sub  :"), "LblCSMain2", "LblCSSub2", LblCSMain2, LblCSSub2);
    pair(group(ShtIn, QStringLiteral("Vacuum Status"), 200, 110, 200, 80), QStringLiteral("Main :"),
         QStringLiteral("Sub  :"), "LblVac1Main2", "LblVac1Sub2", LblVac1Main2, LblVac1Sub2);

    // Positions.
    BtnStgInit = button(ShtPosition, "BtnStgInit", QStringLiteral("5-Axis Initialize."), 20, 20);
    BtnStgInit->OnClick = [this](QObject*) { BtnStgInitClick(); };
    BtnGoLoad = button(ShtPosition, "BtnGoLoad", QStringLiteral("Go to Load Position"), 20, 70);
    BtnGoLoad->OnClick = [this](QObject*) { BtnGoLoadClick(); };
    BtnUpdatePos = button(ShtPosition, "BtnUpdatePos", QStringLiteral("Update Load Position"), 20, 120);
    BtnUpdatePos->OnClick = [this](QObject*) { BtnUpdatePosClick(); };
    axisLabels(group(ShtPosition, QStringLiteral("Init. Status"), 190, 10, 120, 140), "LblInit", "2", LblInit, 40);
    axisLabels(group(ShtPosition, QStringLiteral("Address"), 320, 10, 170, 140), "LblAdrs", "2", LblAdrs, 40);
    axisLabels(group(ShtPosition, QStringLiteral("Target"), 500, 10, 170, 140), "LblTar", "2", LblTar, 40);

    // Vacuum.
    BtnV5 = button(ShtVac, "BtnV5", QStringLiteral("V5 Open"), 20, 20);
    BtnV5->OnClick = [this](QObject* s) { BtnV5CloseClick(s); };
    pair(group(ShtVac, QStringLiteral("Vacuum Status"), 200, 20, 200, 80), QStringLiteral("Main :"),
         QStringLiteral("Sub  :"), "LblVacMain2", "LblVacSub2", LblVacMain2, LblVacSub2);

    // Arm.
    BtnLoad1 = button(ShtArm, "BtnLoad1", QStringLiteral("Load In"), 20, 20);
    BtnLoad2 = button(ShtArm, "BtnLoad2", QStringLiteral("Release Cassette"), 20, 66);
    BtnLoad3 = button(ShtArm, "BtnLoad3", QStringLiteral("Unload Arm"), 20, 112);
    BtnLoad4 = button(ShtArm, "BtnLoad4", QStringLiteral("V5 Close"), 20, 158);
    BtnLoad1->OnClick = [this](QObject* s) { BtnLoad1Click(s); };
    BtnLoad3->OnClick = [this](QObject* s) { BtnLoad1Click(s); };
    // Releasing or holding the cassette is done by moving the stage, so this button uses the
    // handler of the position page. The step selected at that moment decides where the stage goes.
    BtnLoad2->OnClick = [this](QObject*) { BtnGoLoadClick(); };
    BtnLoad4->OnClick = [this](QObject* s) { BtnV5CloseClick(s); };
    BtnResetArmErr = button(ShtArm, "BtnResetArmErr", QStringLiteral("Reset Arm Error"), 20, 220);
    BtnResetArmErr->OnClick = [this](QObject*) { ResetArmErrClick(); };
    // Shown by TimerLoopTimer while the vacuum error code is 6.
    BtnResetArmErr->setVisible(false);
    pair(group(ShtArm, QStringLiteral("Cassette Status"), 200, 20, 200, 80), QStringLiteral("Main :"),
         QStringLiteral("Sub  :"), "LblCS2Main2", "LblCS2Sub2", LblCS2Main2, LblCS2Sub2);

    // Sequence.
    BtnNext = button(ShtSeq, "BtnNext", QStringLiteral("Next Sequence"), 20, 20);
    BtnNext->OnClick = [this](QObject*) { BtnNextClick(); };
    BtnNext->setEnabled(false);
    TxtSeq = label(ShtSeq, QStringLiteral("TxtSeq"), QString(), 20, 70);
    pair(group(ShtSeq, QStringLiteral("Cassette Status"), 20, 100, 160, 80), QStringLiteral("Main :"),
         QStringLiteral("Sub  :"), "LblCS3Main2", "LblCS3Sub2", LblCS3Main2, LblCS3Sub2);
    pair(group(ShtSeq, QStringLiteral("Vacuum Status"), 20, 190, 160, 80), QStringLiteral("Main :"),
         QStringLiteral("Sub  :"), "LblVac2Main2", "LblVac2Sub2", LblVac2Main2, LblVac2Sub2);
    axisLabels(group(ShtSeq, QStringLiteral("Init. Status"), 200, 100, 120, 140), "LblInit2", "2", LblInit2, 40);
    axisLabels(group(ShtSeq, QStringLiteral("Address"), 330, 100, 170, 140), "LblAdrs3", "2", LblAdrs3, 40);

    // Makes each timer switched off and owned by the form, so creating the form alone starts no
    // polling and no sequence.
    auto timer = [this](const char* name, int ms, auto handler) {
        auto* t = new TTimer(this);
        t->setObjectName(QLatin1String(name));
        t->setInterval(ms);
        t->setEnabled(false);
        t->OnTimer = handler;
        return t;
    };
    TimerLoop = timer("TimerLoop", 1000, [this] { TimerLoopTimer(); });
    TimerSeq = timer("TimerSeq", 1000, [this] { TimerSeqTimer(); });
    Timer_KyrDLoadSeq = timer("Timer_KyrDLoadSeq", 500, [this] { Timer_KyrDLoadSeqTimer(); });
    TimerRobotLoading = timer("TimerRobotLoading", 1000, [this] { TimerRobotLoadingTimer(); });
}

TFormCassetteMainte::~TFormCassetteMainte() = default;

void TFormCassetteMainte::FormCreate(QObject*)
{
    // Places the window by its lower right corner, at 1278, 1022. With the size of 689 by 401 set
    // above, it starts at 589, 621.
    move(1278 - width(), 1022 - height());
    // The index is the manual step. Unloading uses the same four pages again, from the position
    // page round to the sample page. ShowManualStep reads this table, so it has to be filled
    // first.
    FStepPages = { ShtIn, ShtPosition, ShtVac, ShtArm, ShtPosition, ShtVac, ShtArm, ShtIn };
    PageCassette->setActivePage(ShtIn);
    ShowManualStep(0);
    FDirection = 0;
    FAutoRun = 1;
    // -1 means that no sequence is running; FormClose relies on it.
    FSeqState = -1;
    FResult = 0;
    FLogSizeDone = 0;
}

void TFormCassetteMainte::FormShow(QObject*)
{
    TimerLoop->setEnabled(true);
    // Refreshes at once, so the window does not show old values for the first second.
    TimerLoopTimer();
}

void TFormCassetteMainte::FormClose(QObject*, TCloseAction&)
{
    TimerLoop->setEnabled(false);
    // Closing is the only way to end a running sequence early. It ends through
    // the error path, so whoever waits on FResult sees 2 instead of a run that
    // never finishes, and the log says how it ended.
    if (FSeqState != -1) {
        // Read before endWithError, to which it tells which kind of sequence is being ended. A
        // running Timer_KyrDLoadSeq is the sign for it.
        const bool kyrD = Timer_KyrDLoadSeq->enabled();
        // State 100 is already the error path, and the step that failed is then in FErrorState and
        // must not be overwritten. Closing in state 7, for example, records 7 and then goes to
        // 100.
        if (FSeqState != 100)
            FErrorState = FSeqState;
        FSeqState = 100;
        WriteLoadUnloadLog(1, FErrorState, QStringLiteral("Sequence Closed"));
        endWithError(kyrD);
    }
    FSeqState = -1;
}

void TFormCassetteMainte::UpDownSeqClick()
{
    ShowManualStep(UpDownSeq->Position());
}

// Shows the page of one manual step. Steps 0 to 3 load and 4 to 7 unload; both halves use the same
// four pages, so tabs and buttons get new captions to suit the direction. Step 5, for example,
// captions everything for unloading and leaves only the vacuum page visible.
void TFormCassetteMainte::ShowManualStep(int step)
{
    // A step outside the table is ignored and the window stays as it is.
    if (step < 0 || step > 7)
        return;
    // Puts the window into manual use: the step control works and the sequence page is hidden.
    UpDownSeq->setEnabled(true);
    ShtSeq->setTabVisible(false);
    const bool load = step < 4;
    // The caption belongs to the tab widget, not to the sheet, so a sheet without one is skipped.
    auto caption = [](TTabSheet* sheet, const char* text) {
        if (QTabWidget* tabs = sheet->PageControl())
            tabs->setTabText(tabs->indexOf(sheet), QLatin1String(text));
    };
    caption(ShtIn, load ? "Sample In." : "Sample Out.");
    caption(ShtPosition, load ? "Load Position" : "Unload Position");
    caption(ShtVac, "Vac Status");
    caption(ShtArm, load ? "Load Sample" : "Unload Sample");
    SetCaption(BtnGoLoad, load ? QStringLiteral("Go to Load Position") : QStringLiteral("Go to Unload Position"));
    SetCaption(BtnUpdatePos, load ? QStringLiteral("Update Load Position") : QStringLiteral("Update Unload Position"));
    SetCaption(BtnLoad1, load ? QStringLiteral("Load In") : QStringLiteral("Load Arm"));
    SetCaption(BtnLoad2, load ? QStringLiteral("Release Cassette") : QStringLiteral("Hold Cassette"));
    SetCaption(BtnLoad3, load ? QStringLiteral("Unload Arm") : QStringLiteral("Unload Out"));
    SetCaption(BtnLoad4, QStringLiteral("V5 Close"));
    const int first = load ? 0 : 4;
    // Within one half each page occurs once, so each is shown or hidden once. Going through all
    // eight steps would undo the choice: step 1 shows the position page, and the same page at
    // index 4 would hide it again.
    for (int s = first; s < first + 4; ++s)
        FStepPages[s]->setTabVisible(s == step);
    PageCassette->setActivePage(FStepPages[step]);
}

// One call serves both directions of the sub chamber: true evacuates it and false vents it. The
// light button has no state of its own and turns round what the instrument reports.
void TFormCassetteMainte::BtnVentClick(QObject* Sender)
{
    if (!KyrCom)
        return;
    if (Sender == BtnEvac)
        KyrCom->EvacSubChamber(true);
    else if (Sender == BtnVent)
        KyrCom->EvacSubChamber(false);
    else if (Sender == BtnLight)
        KyrCom->SetLight(!KyrCom->IsLightOn());
}

void TFormCassetteMainte::BtnStgInitClick()
{
    StartMainStageInitialize();
}

// Steps 1 and 6 go to position B, steps 3 and 4 to position A. In steps 1 and 4 the call comes
// from the position page, in 3 and 6 from the second arm button. In the other steps nothing moves.
void TFormCassetteMainte::BtnGoLoadClick()
{
    const int sel = UpDownSeq->Position();
    if (sel == 1 || sel == 6)
        moveToB();
    else if (sel == 3 || sel == 4)
        moveToA();
}

// Stores the present stage position as the new target for the selected step.
void TFormCassetteMainte::BtnUpdatePosClick()
{
    const int sel = UpDownSeq->Position();
    if (!KyrCom || !(sel == 1 || sel == 6 || sel == 3 || sel == 4))
        return;
    // The stage is read after the answer, so what is stored is where it stands once the user has
    // agreed.
    if (MessageDlg(QStringLiteral("Save Stage Position ?"), TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    float p[5];
    KyrCom->GetStagePosition(p[0], p[1], p[2], p[3], p[4]);
    // The same split of steps as in BtnGoLoadClick. The two must agree, or a position would be
    // saved under one name and approached under the other.
    if (sel == 1 || sel == 6) {
        // The stage reports thousandths and the targets are kept in whole units, so 41250 is
        // stored as 41.25.
        KyrCom->SetBPositionX(p[0] / 1000.0);
        KyrCom->SetBPositionY(p[1] / 1000.0);
        KyrCom->SetBPositionZ(p[2] / 1000.0);
        KyrCom->SetBPositionT(p[3] / 1000.0);
        KyrCom->SetBPositionR(p[4] / 1000.0);
    } else {
        KyrCom->SetAPositionX(p[0] / 1000.0);
        KyrCom->SetAPositionY(p[1] / 1000.0);
        KyrCom->SetAPositionZ(p[2] / 1000.0);
        KyrCom->SetAPositionT(p[3] / 1000.0);
        KyrCom->SetAPositionR(p[4] / 1000.0);
    }
}

// The valve is opened from the vacuum page and closed from the last button of the arm page.
void TFormCassetteMainte::BtnV5CloseClick(QObject* Sender)
{
    if (!KyrCom)
        return;
    if (Sender == BtnV5)
        KyrCom->OpenSubValve(true);
    else if (Sender == BtnLoad4)
        KyrCom->OpenSubValve(false);
}

// Both arm buttons end here: the first moves the arm in, the third moves it out. Step 3 uses the
// load arm; the arm page's other step, 6, uses the unload arm.
void TFormCassetteMainte::BtnLoad1Click(QObject* Sender)
{
    if (!KyrCom)
        return;
    const bool in = Sender == BtnLoad1;
    if (UpDownSeq->Position() == 3)
        KyrCom->MoveLoadArm(in);
    else
        KyrCom->MoveUnloadArm(in);
}

void TFormCassetteMainte::ResetArmErrClick()
{
    if (KyrCom)
        KyrCom->ResetArm();
}

void TFormCassetteMainte::BtnNextClick()
{
    // Lets the sequence timer run again. The button switches itself off, so one click gives one
    // continuation.
    TimerSeq->setEnabled(true);
    BtnNext->setEnabled(false);
}

// Enables the button at index and disables the other three. With allOff set the index does not
// count and all four go off. Buttons already in the wanted state are not touched.
void TFormCassetteMainte::SetArmButtons(int index, bool allOff)
{
    const std::array<TKyrBtn*, 4> buttons{ BtnLoad1, BtnLoad2, BtnLoad3, BtnLoad4 };
    for (int i = 0; i < 4; ++i) {
        const bool want = !allOff && i == index;
        if (buttons[i]->isEnabled() != want)
            buttons[i]->setEnabled(want);
    }
}

// Refreshes the page in front and leaves the hidden ones alone, so they catch up on the first tick
// after being shown. Without a link nothing is read. The order of checks on the arm page decides
// which single step the user may take next.
void TFormCassetteMainte::TimerLoopTimer()
{
    if (!KyrCom)
        return;
    TTabSheet* page = PageCassette->ActivePage();
    if (page == ShtIn) {
        const bool on = KyrCom->IsLightOn();
        // The caption itself serves as the stored state, so these texts must match the one given
        // in the constructor, down to the two blanks.
        const QString now = GetCaption(BtnLight);
        if (on && now == QLatin1String("Light  OFF"))
            SetCaption(BtnLight, QStringLiteral("Light  ON"));
        else if (!on && now == QLatin1String("Light  ON"))
            SetCaption(BtnLight, QStringLiteral("Light  OFF"));
        showCassette(LblCSMain2, LblCSSub2, KyrCom->GetVacuumStatus(3));
        showChamber(LblVac1Main2, KyrCom->GetVacuumStatus(0));
        showChamber(LblVac1Sub2, KyrCom->GetVacuumStatus(1));
    } else if (page == ShtPosition) {
        showAxes(KyrCom, LblInit, LblAdrs);
        bool ng = false;
        // Reads the labels that showAxes has just filled, so it has to come after that call. One
        // axis that is not initialized blocks both moving to the position and saving it.
        for (TLabel* l : LblInit)
            ng = ng || GetCaption(l) == QLatin1String("N.G.");
        BtnGoLoad->setEnabled(!ng);
        BtnUpdatePos->setEnabled(!ng);
        // This page belongs to steps 1 and 4; step 1 shows target B and step 4 target A.
        const bool b = UpDownSeq->Position() == 1;
        const double t[5] = { b ? KyrCom->GetBPositionX() : KyrCom->GetAPositionX(),
                              b ? KyrCom->GetBPositionY() : KyrCom->GetAPositionY(),
                              b ? KyrCom->GetBPositionZ() : KyrCom->GetAPositionZ(),
                              b ? KyrCom->GetBPositionT() : KyrCom->GetAPositionT(),
                              b ? KyrCom->GetBPositionR() : KyrCom->GetAPositionR() };
        // The targets are in whole units already, so they are not divided by 1000 as the stage
        // address is.
        for (int a = 0; a < 5; ++a)
            setText(LblTar[a], Format(a < 3 ? QStringLiteral("%7.3fmm") : QStringLiteral("%7.3fdeg"), { t[a] }));
    } else if (page == ShtVac) {
        showChamber(LblVacMain2, KyrCom->GetVacuumStatus(0));
        showChamber(LblVacSub2, KyrCom->GetVacuumStatus(1));
        // V5 may be opened only while both chambers read Ready. The test uses the labels, so a
        // state without a text counts as the last one shown.
        BtnV5->setEnabled(GetCaption(LblVacMain2) == QLatin1String("Ready")
                          && GetCaption(LblVacSub2) == QLatin1String("Ready"));
    } else if (page == ShtArm) {
        showCassette(LblCS2Main2, LblCS2Sub2, KyrCom->GetVacuumStatus(3));
        BtnResetArmErr->setVisible(KyrCom->GetVacuumErrorCode() == 6);
        // While this valve state is anything but 2, no arm button may be used and the position
        // checks are skipped.
        if (KyrCom->GetValveState(9) != 2) {
            SetArmButtons(-1, true);
            return;
        }
        const bool unload = UpDownSeq->Position() == 6;
        // The load half works from B, the unload half from A.
        const bool atFirst = unload ? IsAtPositionA() : IsAtPositionB();
        const bool atSecond = unload ? IsAtPositionB() : IsAtPositionA();
        // The arm reports 1 when it is out and 3 when it is in. With any other value, none of the
        // four cases below applies.
        const int32_t arm = KyrCom->GetVacuumStatus(7);
        const bool out = arm == 1;
        const bool in = arm == 3;
        // When loading, the cases follow each other like this: at B with the arm out, move it in;
        // at B with the arm in, release the cassette, which moves the stage to A; at A with the
        // arm in, move it out; at A with the arm out, close V5. Unloading goes through the same
        // four with A and B exchanged.
        int wanted = -1;
        if (atFirst && out)
            wanted = 0;
        if (atFirst && in)
            wanted = 1;
        if (atSecond && in)
            wanted = 2;
        if (atSecond && out)
            wanted = 3;
        // While the stage or the arm is between its end positions no case applies, and the buttons
        // stay as they were.
        if (wanted >= 0)
            SetArmButtons(wanted);
    } else if (page == ShtSeq) {
        refreshSeqPage();
    }
}

// Uses KyrCom without a check of its own; TimerLoopTimer has made sure of it before calling.
void TFormCassetteMainte::refreshSeqPage()
{
    showCassette(LblCS3Main2, LblCS3Sub2, KyrCom->GetVacuumStatus(3));
    showChamber(LblVac2Main2, KyrCom->GetVacuumStatus(0));
    showChamber(LblVac2Sub2, KyrCom->GetVacuumStatus(1));
    showAxes(KyrCom, LblInit2, LblAdrs3);
}
