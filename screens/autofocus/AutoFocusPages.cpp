/*
 * Builds the controls of the two auto-focus pages and keeps them in step with one parameter
 * record. Data flows two ways: ShowParams copies the record into every control, and each control's
 * handler writes its own field back at once. Number boxes pass through NumBoxExit, which limits
 * the value and shows what was stored. Load and Save exchange the record with the file and renew
 * the snapshot that Restore returns to. FileName and BeamFlag must be set before Load, and
 * FileName before Save.
 */
#include "screens/autofocus/AutoFocusPages.h"

#include <QKeyEvent>
#include <QRadioButton>

#include "foundation/controls/NumEdit.h"
#include "foundation/numeric/CheckedNumber.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/PictureScale.h"
#include "screens/manager/ScreenManager.h"

namespace
{
// Auto-exclusion is off because Qt applies it only among buttons with the same parent, and the two
// mode buttons have different ones: the page and the frame-accumulation panel. ModeClick keeps
// that pair opposite; makeExpertGroup turns exclusion on again for its own buttons.
QRadioButton* makeRadio(QWidget* parent, const QString& name, const QString& caption, int x, int y, int w)
{
    auto* b = new QRadioButton(caption, parent);
    b->setObjectName(name);
    b->setAutoExclusive(false);
    b->setGeometry(x, y, w, 20);
    return b;
}

// The label sits 3 pixels below the given y to line up with its edit; SetFrameAccumPanelVisible
// repeats this offset.
TLabel* makeLabel(QWidget* parent, const QString& name, const QString& caption, int x, int y)
{
    auto* l = new TLabel(caption, parent);
    l->setObjectName(name);
    l->move(x, y + 3);
    return l;
}
} // namespace

TAutoFocusPages::TAutoFocusPages(QWidget* paramPage, QWidget* expertPage, QObject* owner)
    : QObject(owner)
    , Params(DefaultAutoFocusParams(kAutoFocusIon))
    , Snapshot(Params)
{
    setObjectName(QStringLiteral("AutoFocusPages"));
    QWidget* p = paramPage;
    GroupBox_ScanSpeed = new TGroupBox(QStringLiteral("Scan Speed"), p);
    GroupBox_ScanSpeed->setObjectName(QStringLiteral("GroupBox_ScanSpeed"));
    GroupBox_ScanSpeed->setGeometry(8, 6, 340, 50);
    // Captions count from 1 while SpeedClick and Params.Speed count from 0: button "3" stores 2.
    // The shared group index keeps a single button down.
    for (int i = 0; i < 5; ++i) {
        auto* b = new TSpeedButton(GroupBox_ScanSpeed);
        b->setObjectName(QStringLiteral("SPB_Speed%1").arg(i + 1));
        b->setCaption(QString::number(i + 1));
        b->setGroupIndex(1);
        b->setGeometry(12 + i * 64, 18, 60, 24);
        b->OnClick = [this, i](QObject*) { SpeedClick(i); };
        SPB_Speed[static_cast<size_t>(i)] = b;
    }
    ReSearchStep = makeBox(p, "ReSearchStep", QStringLiteral("Search  Step"), QStringLiteral("%"), 8, 64);
    ReSearchRange = makeBox(p, "ReSearchRange", QStringLiteral("Search  Range"), QStringLiteral("%"), 8, 92);
    RadioBtnAFMovingAvg = makeRadio(p, QStringLiteral("RadioBtnAFMovingAvg"), QStringLiteral("Moving Average"), 8, 124, 200);
    connect(RadioBtnAFMovingAvg, &QRadioButton::clicked, this, [this] { ModeClick(true); });
    IeSearchIntervalMA =
        makeBox(p, "IeSearchIntervalMA", QStringLiteral("Search  Interval"), QStringLiteral("msec"), 24, 148);
    ReMoveAvg = makeBox(p, "ReMoveAvg", QStringLiteral("Moving  Avg. Weight"), QString(), 24, 176);
    CbReduceScan = new TCheckBox(QStringLiteral("Reduce Scan"), p);
    CbReduceScan->setObjectName(QStringLiteral("CbReduceScan"));
    CbReduceScan->setGeometry(8, 206, 150, 22);
    CbReduceScan->OnClick = [this](QObject*) { CbReduceScanClick(); };
    ButtonRead = new TButton(QStringLiteral("Read"), p);
    ButtonRead->setObjectName(QStringLiteral("ButtonRead"));
    ButtonRead->setGeometry(250, 204, 90, 26);
    connect(ButtonRead, &QPushButton::clicked, this, [this] { ButtonReadClick(); });

    // The panel is the parent of its boxes, so hiding it hides them all; their positions count
    // from the panel's corner, which puts y 28 at 262 on the page.
    Panel_FrameAccum = new TPanel(p);
    Panel_FrameAccum->setObjectName(QStringLiteral("Panel_FrameAccum"));
    Panel_FrameAccum->setBevelOuter(TPanelBevel::bvNone);
    Panel_FrameAccum->setGeometry(0, 234, 356, 140);
    RadioBtnAFAccum = makeRadio(Panel_FrameAccum, QStringLiteral("RadioBtnAFAccum"),
        QStringLiteral("Frame Accumulation"), 8, 2, 200);
    connect(RadioBtnAFAccum, &QRadioButton::clicked, this, [this] { ModeClick(false); });
    IeSearchIntervalAvg = makeBox(Panel_FrameAccum, "IeSearchIntervalAvg", QStringLiteral("Search  Interval"),
        QStringLiteral("msec"), 24, 28);
    IEOLdelayTime = makeBox(Panel_FrameAccum, "IEOLdelayTime", QStringLiteral("OL Settling Time"),
        QStringLiteral("msec"), 24, 56);
    IEAccumTimes = makeBox(Panel_FrameAccum, "IEAccumTimes", QStringLiteral("Frame  Accumulation"),
        QStringLiteral("times"), 24, 84);

    // These boxes belong to the page, not the panel, because they stay visible when the panel is
    // hidden. Their labels are kept so that they can move along with the edits.
    IeAFreduceX = makeBox(p, "IeAFreduceX", QStringLiteral("Left"), QString(), 8, 383, &Label_AFreduceX);
    IeAFreduceW = makeBox(p, "IeAFreduceW", QStringLiteral("Width"), QString(), 180, 383, &Label_AFreduceW);
    IeAFreduceY = makeBox(p, "IeAFreduceY", QStringLiteral("Top"), QString(), 8, 415, &Label_AFreduceY);
    IeAFreduceH = makeBox(p, "IeAFreduceH", QStringLiteral("Height"), QString(), 180, 415, &Label_AFreduceH);
    // Narrow enough that the left column's edits end before the right
    // column's captions.
    for (TNumEdit* b : { IeAFreduceX, IeAFreduceW, IeAFreduceY, IeAFreduceH })
        b->setGeometry(b->x() - 60, b->y(), 60, b->height());

    // The order must be that of the TAutoFocusField enumerators, since fieldOf turns a position
    // here into a field. A swapped pair would show and store each other's values.
    boxes_ = { ReSearchStep, ReSearchRange, IeSearchIntervalAvg, IeSearchIntervalMA, IEOLdelayTime, IEAccumTimes,
        ReMoveAvg, IeAFreduceX, IeAFreduceY, IeAFreduceW, IeAFreduceH };

    QWidget* e = expertPage;
    GroupBox_Shrink = makeExpertGroup(e, "GroupBox_Shrink", QStringLiteral("Shrink Size"),
        { QStringLiteral("1/1"), QStringLiteral("1/2"), QStringLiteral("1/4"), QStringLiteral("1/8") },
        { 1, 2, 4, 8 }, 8, 8, 340, 56, 4);
    QStringList dots;
    QList<int> dotTags;
    for (int d = 1; d <= 15; d += 2) {
        dots << QString::number(d);
        dotTags << d;
    }
    GroupBox_DotAddSize =
        makeExpertGroup(e, "GroupBox_DotAddSize", QStringLiteral("Dot Add Size"), dots, dotTags, 8, 72, 340, 80, 4);
    GroupBox_CalcType = makeExpertGroup(e, "GroupBox_CalcType", QStringLiteral("Calculation  Type"),
        { QStringLiteral("Differential"), QStringLiteral("Differential 2") }, { 0, 1 }, 8, 160, 340, 56, 2);
    GroupBox_PreSmooth = makeExpertGroup(e, "GroupBox_PreSmooth", QStringLiteral("Pre Smoothing"),
        { QStringLiteral("OFF"), QStringLiteral("ON") }, { 0, 1 }, 8, 224, 340, 56, 2);
    // Comes last, because it touches every box, button and group created above.
    ShowParams();
}

// Places the caption at x, the edit at x + 170 and an optional unit at x + 266. Leaving the box
// and pressing Return in it both end in NumBoxExit, the first through OnExit, the second through
// the event filter. `label` receives the caption label for callers that move it later.
TNumEdit* TAutoFocusPages::makeBox(QWidget* parent, const char* name, const QString& caption, const QString& unit,
    int x, int y, TLabel** label)
{
    TLabel* l = makeLabel(parent, QStringLiteral("Label_%1").arg(QLatin1String(name)), caption, x, y);
    if (label)
        *label = l;
    auto* box = new TNumEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(x + 170, y, 90, 24);
    box->OnExit = [this, box](QObject*) { NumBoxExit(box); };
    box->installEventFilter(this);
    if (!unit.isEmpty())
        makeLabel(parent, QStringLiteral("Label_%1Unit").arg(QLatin1String(name)), unit, x + 266, y);
    return box;
}

// `captions` and `tags` run in parallel and must be equally long. Buttons fill the grid row by
// row: with w 340 and 4 columns a cell is 81 wide, so dot size 11 (i = 5) lands in column 1, row
// 1, at x 89, y 44.
TGroupBox* TAutoFocusPages::makeExpertGroup(QWidget* parent, const char* name, const QString& caption,
    const QStringList& captions, const QList<int>& tags, int x, int y, int w, int h, int columns)
{
    auto* g = new TGroupBox(caption, parent);
    g->setObjectName(QLatin1String(name));
    g->setGeometry(x, y, w, h);
    const int cw = (w - 16) / columns;
    for (int i = 0; i < captions.size(); ++i) {
        QRadioButton* b = makeRadio(g, QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(tags[i]), captions[i],
            8 + (i % columns) * cw, 20 + (i / columns) * 24, cw - 4);
        SetTag(b, tags[i]);
        b->setAutoExclusive(true);
        connect(b, &QRadioButton::clicked, this, [this, b] { ExpertClick(b); });
    }
    return g;
}

// A box outside boxes_ would be taken for SearchStep, so every box made by makeBox has to be
// listed there.
TAutoFocusField TAutoFocusPages::fieldOf(const TNumEdit* box) const
{
    for (size_t i = 0; i < boxes_.size(); ++i)
        if (boxes_[i] == box)
            return static_cast<TAutoFocusField>(i);
    return TAutoFocusField::SearchStep;
}

void TAutoFocusPages::showBox(TNumEdit* box)
{
    box->setDoubleValue(GetAutoFocusValue(Params, fieldOf(box)));
    box->setModified(false);
}

// Checks the button whose tag equals the value. A file may hold a value without a button, such as
// Shrink 3; the record then keeps it and Save writes it back unless the operator picks a button.
void TAutoFocusPages::checkTag(TGroupBox* group, int tag)
{
    for (QRadioButton* b : group->findChildren<QRadioButton*>()) {
        if (GetTag(b) == tag) {
            b->setChecked(true);
            return;
        }
    }
    // No button of that value: none is shown checked.
    for (QRadioButton* b : group->findChildren<QRadioButton*>()) {
        // Qt refuses to uncheck the checked button of an auto-exclusive group, so exclusion is
        // lifted for the moment.
        b->setAutoExclusive(false);
        b->setChecked(false);
        b->setAutoExclusive(true);
    }
}

void TAutoFocusPages::ShowParams()
{
    for (TNumEdit* b : boxes_)
        showBox(b);
    for (int i = 0; i < 5; ++i)
        if (Params.Speed == i)
            SPB_Speed[static_cast<size_t>(i)]->setDown(true);
    if (Params.Speed > 4) {
        for (TSpeedButton* b : SPB_Speed) {
            // A speed group normally insists on one pressed button; allowing all up for a moment
            // lets the last one be released.
            b->setAllowAllUp(true);
            b->setDown(false);
            b->setAllowAllUp(false);
        }
    }
    {
        const QSignalBlocker block(CbReduceScan);
        // With the handler moved out and signals blocked, setChecked cannot run CbReduceScanClick,
        // so showing the record does not write to it. The handler must go back afterwards, or
        // later clicks would be lost.
        auto handler = std::move(CbReduceScan->OnClick);
        CbReduceScan->setChecked(Params.Reduce != 0);
        CbReduceScan->OnClick = std::move(handler);
    }
    RadioBtnAFMovingAvg->setChecked(Params.MovingAvgMode != 0);
    RadioBtnAFAccum->setChecked(Params.MovingAvgMode == 0);
    checkTag(GroupBox_Shrink, Params.Shrink);
    checkTag(GroupBox_DotAddSize, Params.DotAddSize);
    checkTag(GroupBox_CalcType, Params.CalcType);
    checkTag(GroupBox_PreSmooth, Params.PreSmooth);
}

// Keeps AllowFrameAvg as the file gives it, unlike TForm_AutoFocus::LoadParams, which sets it to
// 1.
void TAutoFocusPages::Load()
{
    Params = LoadAutoFocusFile(FileName, BeamFlag);
    Snapshot = Params;
    ShowParams();
}

bool TAutoFocusPages::Save()
{
    const bool ok = SaveAutoFocusFile(FileName, Params);
    Snapshot = Params;
    return ok;
}

void TAutoFocusPages::Restore()
{
    Params = Snapshot;
    ShowParams();
}

// Text that parses is limited and stored, other text leaves the field alone; either way the box
// then shows the field. Typing 250 as the search range stores and shows 100.
void TAutoFocusPages::NumBoxExit(TNumEdit* box)
{
    double v = 0;
    if (TryStrToCheckedFloat(box->text(), v))
        SetAutoFocusValue(Params, fieldOf(box), v);
    showBox(box);
}

void TAutoFocusPages::SpeedClick(int index)
{
    Params.Speed = static_cast<uint8_t>(index);
}

// Without auto-exclusion a click on the mode already chosen would switch its button off, so both
// buttons are set again here. setChecked does not emit clicked, hence no recursion.
void TAutoFocusPages::ModeClick(bool movingAverage)
{
    Params.MovingAvgMode = movingAverage ? 1 : 0;
    RadioBtnAFMovingAvg->setChecked(movingAverage);
    RadioBtnAFAccum->setChecked(!movingAverage);
}

void TAutoFocusPages::CbReduceScanClick()
{
    Params.Reduce = CbReduceScan->Checked() ? 1 : 0;
}

// The parent group selects the field and the tag is the value itself, not a position: "1/4" stores
// 4 in Shrink.
void TAutoFocusPages::ExpertClick(QRadioButton* button)
{
    const auto tag = static_cast<int32_t>(GetTag(button));
    QWidget* g = button->parentWidget();
    if (g == GroupBox_Shrink)
        Params.Shrink = tag;
    else if (g == GroupBox_DotAddSize)
        Params.DotAddSize = tag;
    else if (g == GroupBox_CalcType)
        Params.CalcType = tag;
    else if (g == GroupBox_PreSmooth)
        Params.PreSmooth = tag;
}

void TAutoFocusPages::ButtonReadClick()
{
    if (!ScreenManager)
        return;
    TAxScanForm* scan = ScreenManager->GetScanControl(1);
    if (!scan)
        return;
    const QRect a = ScreenManager->GetScanAreaRect(1);
    // QRect's right and bottom are the last points inside the area, which is why ReadReducedArea
    // adds 1 to the differences. The picture width sets the bounds for both directions.
    ReadReducedArea(Params, PictureSizeOf(scan).width(), a.left(), a.top(), a.right(), a.bottom());
    ShowParams();
}

// The area rows move up into the space of the hidden panel, from 383 and 415 to 300 and 355, and
// back again. Only y changes.
void TAutoFocusPages::SetFrameAccumPanelVisible(bool visible)
{
    Panel_FrameAccum->setVisible(visible);
    const int upper = visible ? 383 : 300;
    const int lower = visible ? 415 : 355;
    for (QWidget* w : { static_cast<QWidget*>(Label_AFreduceX), static_cast<QWidget*>(IeAFreduceX),
             static_cast<QWidget*>(Label_AFreduceW), static_cast<QWidget*>(IeAFreduceW) })
        w->move(w->x(), upper + (qobject_cast<TLabel*>(w) ? 3 : 0));
    for (QWidget* w : { static_cast<QWidget*>(Label_AFreduceY), static_cast<QWidget*>(IeAFreduceY),
             static_cast<QWidget*>(Label_AFreduceH), static_cast<QWidget*>(IeAFreduceH) })
        w->move(w->x(), lower + (qobject_cast<TLabel*>(w) ? 3 : 0));
}

// Returning true consumes the key, so neither the box nor the window handles it and the value is
// taken without leaving the box. Other keys go on as usual.
bool TAutoFocusPages::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            auto* box = qobject_cast<TNumEdit*>(watched);
            if (box) {
                NumBoxExit(box);
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
