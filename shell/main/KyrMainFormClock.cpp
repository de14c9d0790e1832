// The clock of both title strips and the slide show of stored images on
// screen 1.

#include <QLoggingCategory>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"
#include "platform/instrument/OleError.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/store/ImageIndexForm.h"
#include "shell/main/KyrMainForm.h"
#include "shell/strips/KyrMainFormSub.h"

// Each clock tick asks the instrument whether a stage axis moves and sets both title strips to
// match. While one moves, the title and clock panels are hidden, so that the "Stage Moving" panel
// beneath them shows and blinks; at rest the clock gets the current time and covers it again. The
// same tick then gives the slide show its turn, which steps the image table's cursor and shows
// that image every few seconds. The main window's timer serves both strips, and it is created
// disabled, so it must be enabled before any of this runs.
Q_LOGGING_CATEGORY(lcClock, "kyr.shell.clock")

namespace
{
constexpr TColor kBlinkYellow = 0x00FFFF;
constexpr TColor kBlinkWhite = 0xFFFFFF;
constexpr int kClockStageAxes = 5;
constexpr int kSlideSeconds = 4;

// The title strip: "Stage Moving" underneath, the clock over its lower half.
void createPanels(QWidget* owner, TPanel*& version, TPanel*& time, TLabel*& pause)
{
    version = new TPanel(owner);
    version->setObjectName(QStringLiteral("Panel_Version"));
    version->setCaption(QStringLiteral("Stage Moving"));
    version->setGeometry(0, 0, 256, 40);
    pause = new TLabel(version);
    pause->setObjectName(QStringLiteral("KyrLabel_PauseDisp"));
    pause->setCaption(QStringLiteral("(Stop [Pause])"));
    pause->move(70, 22);
    pause->setVisible(false);
    // Created after the version panel and therefore stacked above it: hiding this one uncovers the
    // lower half, pause label included.
    time = new TPanel(owner);
    time->setObjectName(QStringLiteral("Panel_Time"));
    time->setGeometry(0, 20, 256, 20);
}

// The side panel's title, found by its name.
QWidget* sidePanelType()
{
    return Form_KyrMainSub ? Form_KyrMainSub->findChild<QWidget*>(QStringLiteral("Panel_Type")) : nullptr;
}

// Any colour but yellow turns yellow, so the first flip needs no starting state.
void flipBlink(TPanel* version)
{
    if (version)
        version->setFontColor(version->FontColor() == kBlinkYellow ? kBlinkWhite : kBlinkYellow);
}
} // namespace

void TForm_KyrMain::CreateClockPanels()
{
    if (Panel_Version)
        return;
    createPanels(this, Panel_Version, Panel_Time, KyrLabel_PauseDisp);
    // New child widgets lie above their older siblings, so without this the new panels would cover
    // the title.
    if (Panel_Type)
        Panel_Type->raise();
    Timer_NowTime = new TTimer(this);
    Timer_NowTime->setObjectName(QStringLiteral("Timer_NowTime"));
    Timer_NowTime->setInterval(1000);
    Timer_NowTime->setEnabled(false);
    Timer_NowTime->OnTimer = [this] { Timer_NowTimeTimer(Timer_NowTime); };
}

void TForm_KyrMainSub::CreateClockPanels()
{
    if (Panel_Version)
        return;
    createPanels(this, Panel_Version, Panel_Time, KyrLabel_PauseDisp);
}

void TForm_KyrMain::Timer_NowTimeTimer(QObject*)
{
    bool busy = false;
    if (KyrCom) {
        try {
            for (int axis = 0; axis < kClockStageAxes && !busy; ++axis)
                busy = KyrCom->IsStageAxisMoving(axis);
        } catch (const EOleError& e) {
            // A failed read leaves busy false, and the strips show the clock as if the stage stood
            // still.
            qCWarning(lcClock) << "stage state not read:" << e.message();
        }
    }
    // Above debug level 2 the pressed button plays a moving stage without any motion.
    if (GetDebugMode() > 2 && SPB_MovingAVG && SPB_MovingAVG->Down())
        busy = true;
    TForm_KyrMainSub* sub = Form_KyrMainSub;
    // The side window may appear after the timer has started, so its panels are made here; once
    // they exist the call returns at once.
    if (sub)
        sub->CreateClockPanels();
    QList<QWidget*> titles { Panel_Type, Panel_Time };
    if (sub)
        titles << sidePanelType() << sub->Panel_Time;
    if (busy) {
        for (QWidget* w : titles)
            if (w)
                w->setVisible(false);
        flipBlink(Panel_Version);
        if (sub)
            flipBlink(sub->Panel_Version);
    } else {
        const QString text = FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn"), Now());
        if (Panel_Time)
            Panel_Time->setCaption(text);
        if (sub && sub->Panel_Time)
            sub->Panel_Time->setCaption(text);
        for (QWidget* w : titles)
            if (w)
                w->setVisible(true);
    }
    SlideShowStep();
}

// Each refusal releases the photo-scan button before its message, so the
// clock ticks that run while the message is open find it up and open no
// second one.
void TForm_KyrMain::SlideShowStep()
{
    TKyrBtn* photo = SPB_PhotoScanA;
    if (GetHardState() == 0 || GetGenesis() != 0 || !AppScanControl || !photo || !photo->Down())
        return;
    if (!KyrSysInfo || KyrSysInfo->GetUserLevel() >= 3)
        return;
    TFormImageIndex* store = FormImageIndex;
    if (!store || store->FolderRecNo < 1) {
        photo->setDown(false);
        ShowMessage(QStringLiteral("Please Select Image Folder"));
        return;
    }
    Table* t = store->TableImageIndex.get();
    try {
        if (t && !t->Active())
            t->Open();
    } catch (const Exception& e) {
        qCWarning(lcClock) << "image table not opened:" << e.Message();
    }
    // A missing table and one that failed to open end here too. At least two records are needed,
    // so a folder with a single image is refused like an empty one.
    if (!t || !t->Active() || t->RecordCount() <= 1) {
        photo->setDown(false);
        ShowMessage(QStringLiteral("No Image Selected Folder"));
        return;
    }
    const QDateTime now = Now();
    // With ticks a second apart, one that comes 3 seconds after the last slide is skipped and one
    // at 4 seconds goes on. The first slide has no earlier time and comes at once.
    if (LastSlideTime.isValid() && LastSlideTime.secsTo(now) < kSlideSeconds)
        return;
    LastSlideTime = now;
    // Wraps around: of 5 records, 3 leads to 4 and 5 leads back to 1.
    if (t->RecNo() >= t->RecordCount())
        t->First();
    else
        t->Next();
    store->SelectCurrentImage(Qt::NoModifier);
    (void)ShowStoredImage();
}
