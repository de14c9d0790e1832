// The process parameter pages: building, filling and their handlers.
#include "processing/ProcessPages.h"

#include <cmath>
#include <limits>

#include <QAbstractItemView>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>

#include "foundation/controls/NumEdit.h"
#include "foundation/numeric/CheckedNumber.h"
#include "foundation/windows/GasGuns.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "processing/EditorControls.h"
#include "processing/ProcControl.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "transfer/gas/GasGunCtrl.h"
#include "transfer/gas/GasGunData.h"

namespace processpages
{
// Indexed by the numeric value of TBeamPage, so the entries must stay in the order of the
// enumerators. buildBeamPanel appends the entry to the object names, for example Panel_ImageCond
// plus Slice, so changing a suffix renames the widgets of that page.
const char* const kSuffix[kBeamPageCount] = { "Rough", "Finish", "Extra1", "Extra2", "Extra3", "Slice", "BCut", "SCut",
    "Depo", "Mark" };

// Pointers to the beam-panel fields of one process record (nullptr where
// the record has no such field).
struct BeamRefs {
    QString* cond = nullptr;
    double* dwell = nullptr;
    uint8_t* scanMode = nullptr;
    double* overlap = nullptr;
    // gaeOn and gaeGas are set as a pair by refsOf. A test of gaeOn therefore also covers gaeGas.
    bool* gaeOn = nullptr;
    QString* gaeGas = nullptr;
    bool* driftOn = nullptr;
    int32_t* driftInt = nullptr;
    // The three tilt pointers are set together or stay null together, so a non-null downStep
    // guarantees a non-null tiltOn. beamChange relies on this for the Side Cut page.
    bool* tiltOn = nullptr;
    double* tiltAngle = nullptr;
    int32_t* downStep = nullptr;
};

// Lets one panel implementation serve records of different types. The first six fields must exist
// in each record type, otherwise this does not compile; the G.A.E. and tilt fields are looked up
// at compile time. The pointers lead into r itself, so they hold only while that record lives, and
// callers fetch them again for each event.
template <class R> BeamRefs refsOf(R& r)
{
    BeamRefs b;
    b.cond = &r.ScanCondName;
    b.dwell = &r.Dwell;
    b.scanMode = &r.ScanMode;
    b.overlap = &r.OverlapRatio;
    b.driftOn = &r.DriftOnOff;
    b.driftInt = &r.DriftInt;
    // Testing GaeOn stands for the whole group: a record that has it must also have GaeGas. For
    // other records both pointers stay null, and the G.A.E. branches of beamChange and showBeam
    // are skipped.
    if constexpr (requires { r.GaeOn; }) {
        b.gaeOn = &r.GaeOn;
        b.gaeGas = &r.GaeGas;
    }
    // TiltOnOff likewise stands for TiltAngle and TiltDownStep; a record with the flag but without
    // the other two would fail to compile.
    if constexpr (requires { r.TiltOnOff; }) {
        b.tiltOn = &r.TiltOnOff;
        b.tiltAngle = &r.TiltAngle;
        b.downStep = &r.TiltDownStep;
    }
    return b;
}

// The one place that ties a page to its record in the program. beamChange, showBeam and DwellExit
// all go through it, so showing and storing cannot end up on different records. A new page needs a
// case here, a suffix in kSuffix and a branch in connectPage.
BeamRefs recordOf(TProgramData& p, TBeamPage page)
{
    switch (page) {
    case TBeamPage::Rough:
        return refsOf(p.Rough);
    case TBeamPage::Finish:
        return refsOf(p.Finish);
    // The names differ here: the Extra1 page edits the record called Finish2. The Leave value
    // follows the same pairing, with LeaveFinish2 for the first extra page.
    case TBeamPage::Extra1:
        return refsOf(p.Finish2);
    case TBeamPage::Extra2:
        return refsOf(p.Extra2);
    case TBeamPage::Extra3:
        return refsOf(p.Extra3);
    case TBeamPage::Slice:
        return refsOf(p.Slice);
    case TBeamPage::BCut:
        return refsOf(p.BottomCut);
    case TBeamPage::SCut:
        return refsOf(p.SideCut);
    case TBeamPage::Depo:
        return refsOf(p.Depo);
    case TBeamPage::Mark:
        return refsOf(p.Mark);
    }
    // Reached only for a value that is none of the enumerators. All pointers are then null, and
    // the callers dereference cond, dwell and the drift pointers without a test, so page must be a
    // listed value.
    return {};
}

// Takes an index from 0 to 2 and depends on Extra1, Extra2 and Extra3 having consecutive values:
// index 2 gives Extra1 + 2, which is Extra3.
TBeamPage extraPage(int extra)
{
    return static_cast<TBeamPage>(static_cast<int>(TBeamPage::Extra1) + extra);
}

// Returns null while there is no screen manager. The list fillers then offer empty lists, and
// IsDepoConditionUsable greys nothing.
TScanCtrl* ionScan()
{
    return ScreenManager ? ScreenManager->GetFibScanCtrl() : nullptr;
}

TGasGunCtrl* etchGases()
{
    return gasguns::Etch();
}


// Greys the Depo conditions that the current Depo settings cannot use.
class DepoConditionDelegate : public QStyledItemDelegate
{
public:
    // The delegate keeps a plain pointer to the pages and does not own them. Its Qt parent is the
    // combo box passed by the constructor of TProcessPages, so the pages object has to be there
    // for as long as that box can still paint its list.
    DepoConditionDelegate(const TProcessPages* pages, QObject* parent)
        : QStyledItemDelegate(parent)
        , pages_(pages)
    {
    }
    // Usability is asked for at each paint and not cached. After a change of gas, height or widen,
    // a repaint of the list is therefore enough to bring the colours up to date; DepoChange does
    // exactly that.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        painter->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
        QColor pen = selected ? option.palette.highlightedText().color() : option.palette.text().color();
        // The row number is used as the condition index, so the list must keep the order in which
        // it was filled. Grey also replaces the highlight text colour. Only the drawing changes:
        // the entry is not disabled here and can still be picked.
        if (!pages_->IsDepoConditionUsable(index.row()))
            pen = QColor(128, 128, 128);
        QFont font = option.font;
        font.setBold(false);
        painter->setFont(font);
        painter->setPen(pen);
        painter->drawText(option.rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, index.data().toString());
    }

private:
    const TProcessPages* pages_;
};
} // namespace processpages

// Used for the dwell text both when a page is filled and when a refused entry is put back, so the
// same dwell reads the same in both cases.
QString ProgNumberText(double value)
{
    return FloatToStr(value);
}

// Validates the text only if the user has changed it. A validation error is reported here and does
// not travel on into the event code. The result tells whether the text was taken; the handlers in
// this file do not look at it and read the edit's value afterwards in either case.
bool CommitNumEdit(TNumEdit* edit)
{
    if (!edit->Modified())
        return true;
    bool taken = true;
    try {
        edit->ValidateEdit();
    } catch (const EDBEditError& e) {
        HandleException(e);
        taken = false;
    }
    // Cleared after a failure too, so leaving the same edit again does not validate and report the
    // same text a second time.
    edit->setModified(false);
    return taken;
}

// The way to put a program value into an edit. The modified flag is cleared last, so it ends false
// whatever the setter did to it, and a later exit without typing is not taken for an entry.
void ShowNumEdit(TNumEdit* edit, double value)
{
    edit->setDoubleValue(value);
    edit->setModified(false);
}

// --- building ---

TProcessPages::TProcessPages(TPageControl* pages, bool templateEditor, QObject* owner)
    : QObject(owner)
    , templateEditor_(templateEditor)
    , pages_(pages)
{
        // The sheets come first because the builders use them as parents. The builders leave the
        // beam, gas and line condition lists empty; FillBeamLists, FillGasLists and
        // FillLineConditionList supply them. ShowPages then selects entries in those lists, so
        // they should be filled before it runs. Afterwards each control writes its own change
        // straight into the record that the Program callback returns.
        setObjectName(QStringLiteral("ProcessPages"));
    TabSheet_Rough = NamedControl(new TTabSheet(pages, QStringLiteral("Rough")), QStringLiteral("TabSheet_Rough"));
    TabSheet_Finish = NamedControl(new TTabSheet(pages, QStringLiteral("Finish")), QStringLiteral("TabSheet_Finish"));
    TabSheet_FCRough = NamedControl(new TTabSheet(pages, QStringLiteral("F.Rough")), QStringLiteral("TabSheet_FCRough"));
    TabSheet_FCFinish = NamedControl(new TTabSheet(pages, QStringLiteral("F.Finish")), QStringLiteral("TabSheet_FCFinish"));
    // The index n runs from 0 to 2 while captions and object names count from 1, so
    // TabSheet_Extra[0] is the sheet named TabSheet_Extra1.
    for (int n = 0; n < 3; ++n)
        TabSheet_Extra[n] = NamedControl(new TTabSheet(pages, QStringLiteral("Extra %1").arg(n + 1)),
            QStringLiteral("TabSheet_Extra%1").arg(n + 1));
    TabSheet_Slice = NamedControl(new TTabSheet(pages, QStringLiteral("Slice")), QStringLiteral("TabSheet_Slice"));
    TabSheet_BCut = NamedControl(new TTabSheet(pages, QStringLiteral("Bottom Cut")), QStringLiteral("TabSheet_BCut"));
    TabSheet_SCut = NamedControl(new TTabSheet(pages, QStringLiteral("Side Cut")), QStringLiteral("TabSheet_SCut"));
    TabSheet_Depo = NamedControl(new TTabSheet(pages, QStringLiteral("Depo")), QStringLiteral("TabSheet_Depo"));
    TabSheet_Mark = NamedControl(new TTabSheet(pages, QStringLiteral("Mark")), QStringLiteral("TabSheet_Mark"));
    TabSheet_LineMark = NamedControl(new TTabSheet(pages, QStringLiteral("S.D.C.")), QStringLiteral("TabSheet_LineMark"));

    buildRough();
    buildFinish();
    for (int n = 0; n < 3; ++n)
        buildExtra(n);
    buildSlice();
    buildBottomCut();
    buildSideCut();
    buildDepo();
    buildMark();
    buildLineMark();
    // The greying is installed in the property editor only, and it needs the Depo combo box that
    // buildDepo has just made. DepoChange tests the same flag before it repaints the list.
    if (!templateEditor_) {
        TComboBox* depo = BeamOf(TBeamPage::Depo).CbBox_CondName;
        depo->view()->setItemDelegate(new processpages::DepoConditionDelegate(this, depo));
    }
}

// The control type decides which event is used. Numeric edits report on exit and spin edits when
// editing is finished, so intermediate values do not reach the program; check boxes and combo
// boxes report at once. The event slots hold one handler each, which is why a builder can assign
// another one later to take a control away from the page handler.
void TProcessPages::connectPage(QWidget* control, TBeamPage page)
{
    // Every control of a page reports to the page's handler; which handler
    // that is follows from the page.
    const auto handler = [this, page](QObject* s) {
        switch (page) {
        case TBeamPage::Rough:
            RoughChange(s);
            break;
        case TBeamPage::Finish:
            FinishChange(s);
            break;
        case TBeamPage::Extra1:
            Extra1Change(s);
            break;
        case TBeamPage::Extra2:
            Extra2Change(s);
            break;
        case TBeamPage::Extra3:
            Extra3Change(s);
            break;
        case TBeamPage::Slice:
            SliceChange(s);
            break;
        case TBeamPage::BCut:
            BottomCutChange(s);
            break;
        case TBeamPage::SCut:
            SideCutChange(s);
            break;
        case TBeamPage::Depo:
            DepoChange(s);
            break;
        case TBeamPage::Mark:
            MarkChange(s);
            break;
        }
    };
    // A widget of any other type falls through without a connection and without a message. A new
    // kind of control needs its own branch here.
    if (auto* e = qobject_cast<TNumEdit*>(control))
        e->OnExit = handler;
    else if (auto* c = qobject_cast<TCheckBox*>(control))
        c->OnClick = handler;
    else if (auto* b = qobject_cast<TComboBox*>(control))
        b->OnChange = handler;
    else if (auto* sp = qobject_cast<TSpinEdit*>(control))
        connect(sp, &QAbstractSpinBox::editingFinished, this, [handler, sp] { handler(sp); });
}

// Makes a caption and a range-checked edit in one row and connects the edit to the handler of the
// page. The label is handed back only on request, for callers that later move or name it. Callers
// that want a different exit handler overwrite OnExit on the returned edit.
TNumEdit* TProcessPages::numEdit(QWidget* parent, const QString& name, const QString& text, double min, double max,
    const QString& format, int x, int y, TBeamPage page, TLabel** label)
{
    TLabel* l = PlaceCaption(parent, text, x, y + 4);
    if (label)
        *label = l;
    auto* e = PlaceNumEdit(parent, name, min, max, true, format, QRect(x + 110, y, 80, 22), nullptr);
    e->setFieldCaption(text);
    connectPage(e, page);
    return e;
}

// Builds the panel that the ten beam pages have in common, leaving out rows that a page does not
// need. Controls left out must remain null in TBeamPanel, since the fill and show code tests those
// pointers. The variable y is the top of the next free row: on Rough the correction row lands at
// 62 + 56 + 28 = 146, on Slice at 62.
void TProcessPages::buildBeamPanel(TBeamPage page, QWidget* parent)
{
            const QString sfx = QLatin1String(processpages::kSuffix[static_cast<int>(page)]);
    TBeamPanel& b = Beam[static_cast<size_t>(page)];
    b.Panel = NamedControl(new TPanel(parent), QStringLiteral("Panel_ImageCond") + sfx);
    b.Panel->setBevelOuter(TPanelBevel::bvLowered);
    b.Panel->setGeometry(8, 8, 300, 262);
    TPanel* p = b.Panel;
    PlaceCaption(p, QStringLiteral("Beam Condition"), 8, 10);
    b.CbBox_CondName = NamedControl(new TComboBox(p), QStringLiteral("CbBox_CondName") + sfx);
    b.CbBox_CondName->setStyle(TComboBoxStyle::csDropDownList);
    b.CbBox_CondName->setToolTip(QStringLiteral("Beam Condition Name"));
    b.CbBox_CondName->setGeometry(128, 6, 164, 22);
    connectPage(b.CbBox_CondName, page);
    PlaceCaption(p, QStringLiteral("Dwell Time (usec)"), 8, 38);
    b.CbBox_Dwell = NamedControl(new TComboBox(p), QStringLiteral("CbBox_Dwell") + sfx);
    b.CbBox_Dwell->setStyle(TComboBoxStyle::csDropDown);
    b.CbBox_Dwell->setToolTip(QStringLiteral("Beam Dwell Time"));
    b.CbBox_Dwell->setGeometry(128, 34, 90, 22);
    // The dwell is free text, so it does not go through connectPage. DwellExit checks the whole
    // entry once editing is finished and can put the old value back.
    b.CbBox_Dwell->OnEditingFinished([this, page] { DwellExit(page); });
    int y = 62;
    // Slice gets no scan mode and no overlap. beamChange never matches them for a real sender on
    // that page, and showBeam skips them because the combo pointer is null.
    if (page != TBeamPage::Slice) {
        PlaceCaption(p, QStringLiteral("Scan Mode"), 8, y + 4);
        b.CbBox_ScanMode = NamedControl(new TComboBox(p), QStringLiteral("CbBox_ScanMode") + sfx);
        b.CbBox_ScanMode->setStyle(TComboBoxStyle::csDropDownList);
        b.CbBox_ScanMode->setGeometry(128, y, 90, 22);
        connectPage(b.CbBox_ScanMode, page);
        b.Label_Overlap = PlaceCaption(p, QStringLiteral("Overlap Ratio (%)"), 8, y + 32);
        b.SpinEdit_Overlap = NamedControl(new TSpinEdit(p), QStringLiteral("SpinEdit_Overlap") + sfx);
        b.SpinEdit_Overlap->setMinValue(-1000);
        b.SpinEdit_Overlap->setMaxValue(100);
        b.SpinEdit_Overlap->setSingleStep(10);
        b.SpinEdit_Overlap->setGeometry(128, y + 28, 70, 22);
        // The overlap row is hidden at first and appears only for scan mode 1. beamChange and
        // showBeam both apply that rule, so they must be changed together.
        b.Label_Overlap->setVisible(false);
        b.SpinEdit_Overlap->setVisible(false);
        connectPage(b.SpinEdit_Overlap, page);
        y += 56;
    }
    // Slice and Depo have no G.A.E. row, and the rows below move up by 28. FillGasLists finds the
    // remaining pages by testing the combo pointer.
    if (page != TBeamPage::Slice && page != TBeamPage::Depo) {
        b.CkBox_GAE = NamedControl(new TCheckBox(QStringLiteral("G.A.E."), p), QStringLiteral("CkBox_GAE") + sfx);
        b.CkBox_GAE->setGeometry(8, y + 2, 110, 20);
        b.CkBox_GAE->setToolTip(QStringLiteral("G.A.E. Setting"));
        connectPage(b.CkBox_GAE, page);
        b.CbBox_GAE = NamedControl(new TComboBox(p), QStringLiteral("CbBox_GAE") + sfx);
        b.CbBox_GAE->setStyle(TComboBoxStyle::csDropDownList);
        b.CbBox_GAE->setGeometry(128, y, 164, 22);
        // Disabled to match the unticked box next to it; beamChange enables it when the box is
        // ticked.
        b.CbBox_GAE->setEnabled(false);
        connectPage(b.CbBox_GAE, page);
        y += 28;
    }
    b.CkBox_DriftOnOff
        = NamedControl(new TCheckBox(QStringLiteral("Correction"), p), QStringLiteral("CkBox_DriftOnOff") + sfx);
    b.CkBox_DriftOnOff->setToolTip(QStringLiteral("Drift Correction On/Off"));
    b.CkBox_DriftOnOff->setGeometry(8, y + 2, 110, 20);
    connectPage(b.CkBox_DriftOnOff, page);
    PlaceCaption(p, QStringLiteral("Interval (sec)"), 128, y + 4);
    b.NumEditDriftInt = NamedControl(new TNumEdit(p), QStringLiteral("NumEditDriftInt") + sfx);
    b.NumEditDriftInt->setToolTip(QStringLiteral("Drift Correction Interval (sec)"));
    b.NumEditDriftInt->setGeometry(222, y, 70, 22);
    b.NumEditDriftInt->setMinValue(0);
    b.NumEditDriftInt->setMaxValue(3600);
    b.NumEditDriftInt->setRangeCheck(true);
    b.NumEditDriftInt->setNumFormat(QStringLiteral("%4.0f"));
    // The interval follows the Correction box in the same way and starts disabled.
    b.NumEditDriftInt->setEnabled(false);
    connectPage(b.NumEditDriftInt, page);
    y += 28;

    const bool finish = page == TBeamPage::Finish;
    const bool extra = page == TBeamPage::Extra1 || page == TBeamPage::Extra2 || page == TBeamPage::Extra3;
    if (finish || extra || page == TBeamPage::Slice) {
        // On the Finish page this box and the offset edit carry names without a suffix, while the
        // down step edit keeps its suffix. Code that finds widgets by object name has to allow for
        // that.
        b.CkBox_TiltOn = NamedControl(new TCheckBox(QStringLiteral("Tilt"), p),
            finish ? QStringLiteral("CkBox_TiltOn") : QStringLiteral("CkBox_TiltOn") + sfx);
        b.CkBox_TiltOn->setToolTip(QStringLiteral("Stage Tilt On/Off"));
        b.CkBox_TiltOn->setGeometry(8, y + 2, 110, 20);
        connectPage(b.CkBox_TiltOn, page);
    }
    // The tick box does not advance y, so the offset shares its row. Bottom Cut has the offset but
    // no tick box.
    if (finish || extra || page == TBeamPage::Slice || page == TBeamPage::BCut) {
        // The upper limit depends on the page: 45 degrees for Bottom Cut, 4 for the extra pages
        // and 3 for Finish and Slice.
        const double max = page == TBeamPage::BCut ? 45.0 : (extra ? 4.0 : 3.0);
        TLabel* l = PlaceCaption(
            p, page == TBeamPage::BCut ? QStringLiteral("Tilt Offset (deg)") : QStringLiteral("Offset (deg)"), 128, y + 4);
        if (finish)
            l->setObjectName(QStringLiteral("Label_TiltOffset"));
        b.NumEdit_TiltOffset = NamedControl(new TNumEdit(p),
            finish ? QStringLiteral("NumEdit_TiltOffset") : QStringLiteral("NumEdit_TiltOffset") + sfx);
        b.NumEdit_TiltOffset->setToolTip(QStringLiteral("Tilt Angle"));
        b.NumEdit_TiltOffset->setGeometry(222, y, 70, 22);
        b.NumEdit_TiltOffset->setMinValue(0);
        b.NumEdit_TiltOffset->setMaxValue(max);
        b.NumEdit_TiltOffset->setRangeCheck(true);
        b.NumEdit_TiltOffset->setNumFormat(QStringLiteral("  %5.3f"));
        connectPage(b.NumEdit_TiltOffset, page);
        y += 28;
    }
    // Side Cut appears here although it has neither a tilt box nor an offset. Its tilt flag is
    // derived from this number in beamChange.
    if (finish || extra || page == TBeamPage::Slice || page == TBeamPage::BCut || page == TBeamPage::SCut) {
        TLabel* l = PlaceCaption(p, QStringLiteral("Down Step"), 128, y + 4);
        if (finish)
            l->setObjectName(QStringLiteral("Label_DownStepFinish"));
        b.SpinEdit_DownStep = NamedControl(new TSpinEdit(p), QStringLiteral("SpinEdit_DownStep") + sfx);
        b.SpinEdit_DownStep->setToolTip(QStringLiteral("Mag Down Steps for Reference Serch ( Only Tilt On )"));
        b.SpinEdit_DownStep->setMinValue(0);
        b.SpinEdit_DownStep->setMaxValue(5);
        // A starting value for the widget only; showBeam replaces it with the stored number when a
        // program is shown.
        b.SpinEdit_DownStep->setValue(2);
        b.SpinEdit_DownStep->setGeometry(222, y, 70, 22);
        connectPage(b.SpinEdit_DownStep, page);
    }
}

// Fills two sheets that edit the same Rough record: the normal page and the fast page. The beam
// panel, Widen and Depth exist once and start on the normal sheet; MoveToFastCross carries them
// over, which is why their labels are kept in members.
void TProcessPages::buildRough()
{
        buildBeamPanel(TBeamPage::Rough, TabSheet_Rough);
    Panel_RoughSetting = NamedControl(new TPanel(TabSheet_Rough), QStringLiteral("Panel_RoughSetting"));
    Panel_RoughSetting->setGeometry(316, 8, 220, 262);
    const QString f = QStringLiteral("%7.3f");
    NumEdit_RoughMargin = numEdit(Panel_RoughSetting, QStringLiteral("NumEdit_RoughMargin"),
        QStringLiteral("Margin (um)"), 0, 10, f, 8, 8, TBeamPage::Rough);
    NumEdit_RoughWiden = numEdit(Panel_RoughSetting, QStringLiteral("NumEdit_RoughWiden"), QStringLiteral("Widen (um)"),
        0, 10, f, 8, 36, TBeamPage::Rough, &Label_RoughWiden);
    NumEdit_RoughDepthRatio = numEdit(Panel_RoughSetting, QStringLiteral("NumEdit_RoughDepthRatio"),
        QStringLiteral("Depth (%)"), 0, 999, f, 8, 64, TBeamPage::Rough, &Label_RoughDepthRatio);

    Panel_FCRoughSetting = NamedControl(new TPanel(TabSheet_FCRough), QStringLiteral("Panel_FCRoughSetting"));
    Panel_FCRoughSetting->setGeometry(316, 8, 220, 262);
    // Placed at 92 because the rows at 36 and 64 of this panel must stay free for the Widen and
    // Depth edits that MoveToFastCross brings here.
    NumEdit_SpreadAngleSlope = numEdit(Panel_FCRoughSetting, QStringLiteral("NumEdit_SpreadAngleSlope"),
        QStringLiteral("Spread  (deg)"), 0, 45, QStringLiteral("%8.3f"), 8, 92, TBeamPage::Rough);
    // No entries are set here. CkBox_SlopeTemClick supplies either the slice cut names or the etch
    // type names, depending on the Slope box.
    RdGroup_SlopeTypeFCRough = NamedControl(new TRadioGroup(Panel_FCRoughSetting), QStringLiteral("RdGroup_SlopeTypeFCRough"));
    RdGroup_SlopeTypeFCRough->setCaption(QStringLiteral("Slope Type"));
    RdGroup_SlopeTypeFCRough->setGeometry(8, 120, 204, 104);
    RdGroup_SlopeTypeFCRough->OnClick = [this](QObject* s) { RdGroup_SlopeTypeFCRoughClick(s); };
    // Starts just below the radio group, which ends at 120 + 104 = 224.
    NumEdit_FCRoughStep = numEdit(Panel_FCRoughSetting, QStringLiteral("NumEdit_FCRoughStep"),
        QStringLiteral("Scan Step"), 1, 1000, QStringLiteral("%4.0f"), 8, 230, TBeamPage::Rough);
    CkBox_SlopeTem = NamedControl(new TCheckBox(QStringLiteral("Slope"), Panel_FCRoughSetting), QStringLiteral("CkBox_SlopeTem"));
    CkBox_SlopeTem->setGeometry(8, 8, 100, 20);
    CkBox_SlopeTem->OnClick = [this](QObject* s) { CkBox_SlopeTemClick(s); };
}

// Laid out like the Rough pages: one Finish record, a normal sheet and a fast sheet, and shared
// controls that change parents.
void TProcessPages::buildFinish()
{
        buildBeamPanel(TBeamPage::Finish, TabSheet_Finish);
    Panel_FinishSetting = NamedControl(new TPanel(TabSheet_Finish), QStringLiteral("Panel_FinishSetting"));
    Panel_FinishSetting->setGeometry(316, 8, 220, 262);
    const QString f = QStringLiteral("%7.3f");
    // The caption says Height, but the edit stores to the Width field of the record. The extra,
    // Slice, Bottom Cut and Depo pages do the same.
    NumEdit_FinishWidth = numEdit(Panel_FinishSetting, QStringLiteral("NumEdit_FinishWidth"),
        QStringLiteral("Height (um)"), 0, 10, f, 8, 8, TBeamPage::Finish);
    NumEdit_FinishWiden = numEdit(Panel_FinishSetting, QStringLiteral("NumEdit_FinishWiden"),
        QStringLiteral("Widen (um)"), -20, 20, f, 8, 36, TBeamPage::Finish, &Label_FinishWiden);
    NumEdit_FinishDepthRatio = numEdit(Panel_FinishSetting, QStringLiteral("NumEdit_FinishDepthRatio"),
        QStringLiteral("Depth (%)"), 0, 999, f, 8, 64, TBeamPage::Finish, &Label_FinishDepthRatio);

    Panel_FCFinshSetting = NamedControl(new TPanel(TabSheet_FCFinish), QStringLiteral("Panel_FCFinshSetting"));
    Panel_FCFinshSetting->setGeometry(316, 8, 220, 262);
    RdGroup_SlopeTypeFCFinish
        = NamedControl(new TRadioGroup(Panel_FCFinshSetting), QStringLiteral("RdGroup_SlopeTypeFCFinish"));
    RdGroup_SlopeTypeFCFinish->setCaption(QStringLiteral("Slope Type"));
    RdGroup_SlopeTypeFCFinish->setGeometry(8, 120, 204, 104);
    // This list is fixed, unlike the one on the fast Rough page, so ShowPages always treats it as
    // having four entries.
    RdGroup_SlopeTypeFCFinish->setItems(GetSliceCutNames());
    RdGroup_SlopeTypeFCFinish->OnClick = [this](QObject* s) { RdGroup_SlopeTypeFCFinishClick(s); };
    NumEdit_FCFinishStep = numEdit(Panel_FCFinshSetting, QStringLiteral("NumEdit_FCFinishStep"),
        QStringLiteral("Scan Step"), 1, 1000, QStringLiteral("%4.0f"), 8, 230, TBeamPage::Finish);
}

// Expects n from 0 to 2. The three pages are alike except for the allowed range of the first end
// ratio, which is narrower on the third page of the template editor.
void TProcessPages::buildExtra(int n)
{
        const TBeamPage page = processpages::extraPage(n);
    TTabSheet* sheet = TabSheet_Extra[n];
    buildBeamPanel(page, sheet);
    const QString x = QStringLiteral("Extra%1").arg(n + 1);
    TExtraPage& e = Extra[n];
    auto* panel = NamedControl(new TPanel(sheet), QStringLiteral("Panel_%1Setting").arg(x));
    panel->setGeometry(316, 8, 260, 318);
    const QString f = QStringLiteral("%7.3f");
    e.Width = numEdit(panel, QStringLiteral("NumEdit_%1Width").arg(x), QStringLiteral("Height (um)"), 0, 10, f, 8, 4, page);
    e.Widen = numEdit(panel, QStringLiteral("NumEdit_%1Widen").arg(x), QStringLiteral("Widen (um)"), -20, 20, f, 8, 28, page);
    e.DepthRatio = numEdit(
        panel, QStringLiteral("NumEdit_%1DepthRatio").arg(x), QStringLiteral("Depth (%)"), 0, 999, f, 8, 52, page);
    e.Leave = numEdit(panel, QStringLiteral("NumEdit_Leave%1").arg(x), QStringLiteral("Leave (um)"), -10, 10, f, 8, 76, page);
    // Replaces the page handler that numEdit has just set. Leave is stored in the program itself
    // and not in the finish record, and a value that is not positive needs the user's consent.
    e.Leave->OnExit = [this, n](QObject*) { LeaveExtraExit(n); };
    e.Type = NamedControl(new TRadioGroup(panel), QStringLiteral("RdGroup_%1Type").arg(x));
    e.Type->setCaption(QStringLiteral("Finish Type"));
    e.Type->setGeometry(8, 100, 244, 78);
    e.Type->setItems(GetEtchTypeNames());
    e.Type->OnClick = [this, n](QObject*) { ExtraTypeClick(n); };
    e.Step = numEdit(
        panel, QStringLiteral("NumEdit_%1Step").arg(x), QStringLiteral("Scan Step"), 1, 1000, QStringLiteral("%6.0f"), 8, 182, page);
    e.Feed = numEdit(
        panel, QStringLiteral("NumEdit_%1Feed").arg(x), QStringLiteral("Feed (nm)"), 1, 10000, QStringLiteral("%6.0f"), 8, 206, page);
    // Start values are shown through ShowNumEdit so that they do not count as typed.
    // LeaveExtraExit in particular would otherwise treat an untouched 0.1 as a new entry.
    ShowNumEdit(e.Feed, 20);
    ShowNumEdit(e.Leave, 0.1);
    // One handler serves all four boxes and both ratio edits, because each change can alter which
    // of the others are enabled.
    const auto thick = [this, n](QObject* s) { ThickParaChangeExtra(n, s); };
    const auto box = [&](const QString& name, const QString& text, int left, int y) {
        auto* c = NamedControl(new TCheckBox(text, panel), name);
        // The width makes the boxes end at the same right edge: 8 + 242 and 24 + 226 both give
        // 250. The larger left value indents the custom ratio box under its monitoring box.
        c->setGeometry(left, y, 250 - left, 20);
        c->OnClick = thick;
        return c;
    };
    e.ThickMonit1st = box(QStringLiteral("CheckBoxThickMonit1st%1").arg(x), QStringLiteral("Thickness Monitoring 1st Proc."), 8, 232);
    e.UsePER1st = box(QStringLiteral("CheckBoxUsePER1st%1").arg(x), QStringLiteral("Custom Proc. End Ratio (%)"), 24, 252);
    e.ThickMonit2nd = box(QStringLiteral("CheckBoxThickMonit2nd%1").arg(x), QStringLiteral("Thickness Monitoring 2nd Proc."), 8, 274);
    e.UsePER2nd = box(QStringLiteral("CheckBoxUsePER2nd%1").arg(x), QStringLiteral("Custom Proc. End Ratio (%)"), 24, 294);
    // The template editor allows -10 to 10 on the third extra page; in the other cases the range
    // is -100 to 100.
    const double lowest = (templateEditor_ && n == 2) ? -10.0 : -100.0;
    const double highest = (templateEditor_ && n == 2) ? 10.0 : 100.0;
    const auto ratio = [&](const QString& name, int y) {
        // The ratio edits belong to the sheet and not to the settings panel. They sit below the
        // beam panel, which ends at 8 + 262 = 270.
        auto* r = NamedControl(new TNumEdit(sheet), name);
        r->setGeometry(8, y, 80, 22);
        r->setMinValue(lowest);
        r->setMaxValue(highest);
        r->setRangeCheck(true);
        r->setNumFormat(QStringLiteral("%7.1f"));
        ShowNumEdit(r, -20);
        r->OnExit = thick;
        return r;
    };
    // Only the first end-ratio edit takes the template editor's narrow range.
    e.ProcEndRatio1st = ratio(QStringLiteral("NumEditProcEndRatio1st%1").arg(x), 278);
    e.ProcEndRatio2nd = ratio(QStringLiteral("NumEditProcEndRatio2nd%1").arg(x), 306);
    // Undoes the narrow range that the helper may have applied, so the second ratio accepts -100
    // to 100 in both editors.
    e.ProcEndRatio2nd->setMinValue(-100);
    e.ProcEndRatio2nd->setMaxValue(100);
    PlaceCaption(sheet, QStringLiteral("1st (%)"), 96, 282);
    PlaceCaption(sheet, QStringLiteral("2nd (%)"), 96, 310);
    // Brings the enabled states in line with the boxes as created. It reads both ratio edits and
    // all four boxes, so it has to come after they exist.
    updateThickEnables(n);
}

// Height and Feed together give the number of slices, which is shown in a label and not stored by
// this class.
void TProcessPages::buildSlice()
{
        buildBeamPanel(TBeamPage::Slice, TabSheet_Slice);
    auto* panel = NamedControl(new TPanel(TabSheet_Slice), QStringLiteral("Panel_SliceSetting"));
    panel->setGeometry(316, 8, 220, 262);
    const QString f = QStringLiteral("%7.3f");
    NumEdit_SliceHeight = numEdit(panel, QStringLiteral("NumEdit_SliceHeight"), QStringLiteral("Height (um)"), 0, 40, f,
        8, 8, TBeamPage::Slice);
    NumEdit_SliceFeed = numEdit(panel, QStringLiteral("NumEdit_SliceFeed"), QStringLiteral("Feed (nm)"), 1, 10000,
        QStringLiteral("%6.0f"), 8, 36, TBeamPage::Slice);
    ShowNumEdit(NumEdit_SliceFeed, 20);
    NumEdit_SliceWiden = numEdit(panel, QStringLiteral("NumEdit_SliceWiden"), QStringLiteral("Widen (um)"), -5, 10, f,
        8, 64, TBeamPage::Slice);
    NumEdit_SliceDepthRatio = numEdit(panel, QStringLiteral("NumEdit_SliceDepthRatio"), QStringLiteral("Depth (%)"), 0,
        999, f, 8, 92, TBeamPage::Slice);
    Label_SliceCount = NamedControl(new TLabel(panel), QStringLiteral("Label_SliceCount"));
    Label_SliceCount->move(8, 124);
    // A placeholder until showSliceCount runs. The two editors differ by one space before the
    // bracket, and showSliceCount keeps that difference.
    Label_SliceCount->setCaption(templateEditor_ ? QStringLiteral("(   100 Slices )") : QStringLiteral("(   100 Slices)"));
}

// This page takes its depth in um, whereas Finish and the extra pages take theirs as a percentage.
// Wall Height carries its unit only in the tool tip.
void TProcessPages::buildBottomCut()
{
        buildBeamPanel(TBeamPage::BCut, TabSheet_BCut);
    auto* panel = NamedControl(new TPanel(TabSheet_BCut), QStringLiteral("Panel_BCutSetting"));
    panel->setGeometry(316, 8, 220, 262);
    const QString f = QStringLiteral("%7.3f");
    NumEdit_BCutWidth = numEdit(panel, QStringLiteral("NumEdit_BCutWidth"), QStringLiteral("Height (um)"), 0, 10, f, 8,
        8, TBeamPage::BCut);
    NumEdit_BCutWiden = numEdit(panel, QStringLiteral("NumEdit_BCutWiden"), QStringLiteral("Widen (um)"), -10, 10, f, 8,
        36, TBeamPage::BCut);
    NumEdit_BCutDepth = numEdit(panel, QStringLiteral("NumEdit_BCutDepth"), QStringLiteral("Depth (um)"), 0, 999, f, 8,
        64, TBeamPage::BCut);
    NumEdit_BCutWallHeight = numEdit(panel, QStringLiteral("NumEdit_BCutWallHeight"), QStringLiteral("Wall Height"), 0,
        999, f, 8, 92, TBeamPage::BCut);
    NumEdit_BCutWallHeight->setToolTip(QStringLiteral("TEM Sample Height (um)"));
}

// Here Width and Height are separate fields with matching captions, unlike the pages where Height
// stands for the Width field.
void TProcessPages::buildSideCut()
{
        buildBeamPanel(TBeamPage::SCut, TabSheet_SCut);
    auto* panel = NamedControl(new TPanel(TabSheet_SCut), QStringLiteral("Panel_SCutSetting"));
    panel->setGeometry(316, 8, 220, 262);
    const QString f = QStringLiteral("%7.3f");
    NumEdit_SCutWidth = numEdit(panel, QStringLiteral("NumEdit_SCutWidth"), QStringLiteral("Width (um)"), 0, 10, f, 8,
        8, TBeamPage::SCut);
    NumEdit_SCutHeight = numEdit(panel, QStringLiteral("NumEdit_SCutHeight"), QStringLiteral("Height (um)"), 0, 10, f,
        8, 36, TBeamPage::SCut);
    NumEdit_SCutDepth = numEdit(panel, QStringLiteral("NumEdit_SCutDepth"), QStringLiteral("Depth (um)"), 0, 999, f, 8,
        64, TBeamPage::SCut);
    NumEdit_SCutPosition = numEdit(panel, QStringLiteral("NumEdit_SCutPosition"), QStringLiteral("Position (um)"), 0,
        99, f, 8, 92, TBeamPage::SCut);
}

// Height, Widen and Gas also feed IsDepoConditionUsable, so these controls influence how the beam
// condition list on the same page is drawn.
void TProcessPages::buildDepo()
{
        buildBeamPanel(TBeamPage::Depo, TabSheet_Depo);
    auto* panel = NamedControl(new TPanel(TabSheet_Depo), QStringLiteral("Panel_DepoSetting"));
    panel->setGeometry(316, 8, 220, 262);
    const QString f = QStringLiteral("%7.3f");
    NumEdit_DepoWidth = numEdit(panel, QStringLiteral("NumEdit_DepoWidth"), QStringLiteral("Height (um)"), 0, 10, f, 8,
        8, TBeamPage::Depo, &Label_DepoWidth);
    Label_DepoWidth->setObjectName(QStringLiteral("Label_DepoWidth"));
    NumEdit_DepoWiden = numEdit(panel, QStringLiteral("NumEdit_DepoWiden"), QStringLiteral("Widen (um)"), 0, 10, f, 8,
        36, TBeamPage::Depo);
    NumEdit_DepoThick = numEdit(panel, QStringLiteral("NumEdit_DepoThick"), QStringLiteral("Thick (um)"), 0, 10, f, 8,
        64, TBeamPage::Depo);
    PlaceCaption(panel, QStringLiteral("Gas"), 8, 96);
    CbBox_GasDepo = NamedControl(new TComboBox(panel), QStringLiteral("CbBox_GasDepo"));
    CbBox_GasDepo->setStyle(TComboBoxStyle::csDropDownList);
    CbBox_GasDepo->setGeometry(118, 92, 94, 22);
    connectPage(CbBox_GasDepo, TBeamPage::Depo);
    PlaceCaption(panel, QStringLiteral("Depo Setting"), 8, 124);
    CbBox_DepoSetting = NamedControl(new TComboBox(panel), QStringLiteral("CbBox_DepoSetting"));
    CbBox_DepoSetting->setStyle(TComboBoxStyle::csDropDownList);
    CbBox_DepoSetting->setGeometry(118, 120, 94, 22);
    // Has a handler of its own because its entries depend on the chosen gas and are replaced by
    // fillDepoSettings.
    CbBox_DepoSetting->OnChange = [this](QObject* s) { CbBox_DepoSettingChange(s); };
    CkBox_GetSEMRef = NamedControl(new TCheckBox(QStringLiteral("Get SEM Reference"), panel), QStringLiteral("CkBox_GetSEMRef"));
    CkBox_GetSEMRef->setGeometry(8, 152, 200, 20);
    connectPage(CkBox_GetSEMRef, TBeamPage::Depo);
}

// The edits here store to the Mark record through MarkChange; the S.D.C. sheet has a record and a
// handler of its own.
void TProcessPages::buildMark()
{
        buildBeamPanel(TBeamPage::Mark, TabSheet_Mark);
    auto* panel = NamedControl(new TPanel(TabSheet_Mark), QStringLiteral("Panel_MarkSetting"));
    panel->setGeometry(316, 8, 220, 262);
    const QString f = QStringLiteral("%7.3f");
    NumEdit_MarkDistance = numEdit(panel, QStringLiteral("NumEdit_MarkDistance"), QStringLiteral("Distance (um)"), 0, 10,
        f, 8, 8, TBeamPage::Mark);
    NumEdit_MarkSize = numEdit(panel, QStringLiteral("NumEdit_MarkSize"), QStringLiteral("Width (um)"), 0, 10, f, 8, 36,
        TBeamPage::Mark);
    NumEdit_MarkHeight = numEdit(panel, QStringLiteral("NumEdit_MarkHeight"), QStringLiteral("Height (um)"), 0, 10, f,
        8, 64, TBeamPage::Mark);
    NumEdit_MarkDepth = numEdit(panel, QStringLiteral("NumEdit_MarkDepth"), QStringLiteral("Depth (um)"), 0, 999, f, 8,
        92, TBeamPage::Mark);
}

// This sheet has no TBeamPage value and no shared beam panel. It brings its own condition list and
// has no dwell or correction controls.
void TProcessPages::buildLineMark()
{
            TTabSheet* s = TabSheet_LineMark;
    // numEdit requires a page, so Mark is passed, but the exit handler is overwritten at once.
    // Without that line the values would go to MarkChange, which does not know these edits, and
    // would never be stored.
    const auto edit = [&](const QString& name, const QString& text, double min, double max, const QString& f, int y) {
        TNumEdit* e = numEdit(s, name, text, min, max, f, 8, y, TBeamPage::Mark);
        e->OnExit = [this](QObject* sender) { LineMarkChange(sender); };
        return e;
    };
    const QString f = QStringLiteral("%7.3f");
    NumEdit_LineDistance = edit(QStringLiteral("NumEdit_LineDistance"), QStringLiteral("Distance (um)"), 0, 10, f, 8);
    NumEdit_LineOffset = edit(QStringLiteral("NumEdit_LineOffset"), QStringLiteral("Offset (um)"), -40, 40, f, 36);
    NumEdit_LineWidth = edit(QStringLiteral("NumEdit_LineWidth"), QStringLiteral("Width (um)"), 0, 10, f, 64);
    NumEdit_LineProcTime
        = edit(QStringLiteral("NumEdit_LineProcTime"), QStringLiteral("Time (sec)"), 1, 1000, QStringLiteral("   %4.0f"), 92);
    ShowNumEdit(NumEdit_LineProcTime, 20);
    auto* pos = NamedControl(new TGroupBox(QStringLiteral("Position"), s), QStringLiteral("GrBox_LinePos"));
    pos->setGeometry(8, 124, 200, 76);
    RdButton_LinePosLeft = NamedControl(new TRadioButton(QStringLiteral("Left/Top"), pos), QStringLiteral("RdButton_LinePosLeft"));
    RdButton_LinePosLeft->setGeometry(12, 20, 180, 20);
    RdButton_LinePosRight
        = NamedControl(new TRadioButton(QStringLiteral("Right/Bottom"), pos), QStringLiteral("RdButton_LinePosRight"));
    RdButton_LinePosRight->setGeometry(12, 46, 180, 20);
    RdButton_LinePosLeft->OnClick = [this](QObject* sender) { LineMarkChange(sender); };
    RdButton_LinePosRight->OnClick = [this](QObject* sender) { LineMarkChange(sender); };
    PlaceCaption(s, QStringLiteral("Beam Condition"), 316, 12);
    CbBox_CondNameLine = NamedControl(new TComboBox(s), QStringLiteral("CbBox_CondNameLine"));
    CbBox_CondNameLine->setStyle(TComboBoxStyle::csDropDownList);
    CbBox_CondNameLine->setGeometry(420, 8, 150, 22);
    CbBox_CondNameLine->OnChange = [this](QObject* sender) { LineMarkChange(sender); };
    auto* option = NamedControl(new TGroupBox(QStringLiteral("Option"), s), QStringLiteral("GrBox_LineOption"));
    option->setGeometry(316, 44, 254, 80);
    CheckBoxPositionConfirmSDC
        = NamedControl(new TCheckBox(QStringLiteral("Initial Correction"), option), QStringLiteral("CheckBoxPositionConfirmSDC"));
    CheckBoxPositionConfirmSDC->setGeometry(12, 20, 200, 20);
    CheckBoxPositionConfirmSDC->OnClick = [this](QObject* sender) { CheckBoxPositionConfirmSDCClick(sender); };
    Label_ScanSpeedSDC = NamedControl(PlaceCaption(option, QStringLiteral("Scan Speed:"), 24, 50), QStringLiteral("Label_ScanSpeedSDC"));
    // The speed choice is usable only with Initial Correction ticked; label and list are switched
    // together in CheckBoxPositionConfirmSDCClick.
    Label_ScanSpeedSDC->setEnabled(false);
    ComboBoxScanSpeedSDC = NamedControl(new TComboBox(option), QStringLiteral("ComboBoxScanSpeedSDC"));
    ComboBoxScanSpeedSDC->setStyle(TComboBoxStyle::csDropDownList);
    // The index of the entry is stored, not its text. The order must therefore stay as it is, or
    // stored programs would show a different speed.
    ComboBoxScanSpeedSDC->setItems({ QStringLiteral("   1"), QStringLiteral("   2"), QStringLiteral("   3"),
        QStringLiteral("   4"), QStringLiteral("   5") });
    ComboBoxScanSpeedSDC->setGeometry(110, 46, 80, 22);
    ComboBoxScanSpeedSDC->setEnabled(false);
    ComboBoxScanSpeedSDC->OnChange = [this](QObject* sender) { ComboBoxScanSpeedSDCChange(sender); };
}

// --- lists ---

void TProcessPages::FillBeamLists(std::initializer_list<TBeamPage> pages)
{
    const TScanCtrl* fib = processpages::ionScan();
    const QStringList conditions = fib ? fib->GetConditionNames() : QStringList();
    const QStringList dwells = fib ? fib->ProcessDwellChoiceTexts : QStringList();
    for (TBeamPage page : pages) {
        const TBeamPanel& b = BeamOf(page);
        b.CbBox_CondName->setItems(conditions);
        b.CbBox_CondName->setItemIndex(conditions.isEmpty() ? -1 : 0);
        b.CbBox_Dwell->setItems(dwells);
        // The fifth choice is the default when there are at least five; with four or fewer nothing
        // is selected.
        b.CbBox_Dwell->setItemIndex(dwells.size() > 4 ? 4 : -1);
        if (b.CbBox_ScanMode) {
            b.CbBox_ScanMode->setItems(GetScanModeNames());
            b.CbBox_ScanMode->setItemIndex(0);
        }
    }
}

// The etch gases go to the G.A.E. lists and the deposition gases to the Depo page. Without the
// respective gas gun the list is emptied. The deposition settings are not filled here, as they
// depend on the selected gas.
void TProcessPages::FillGasLists()
{
    const TGasGunCtrl* etch = processpages::etchGases();
    const QStringList gases = etch ? etch->GetGasNames() : QStringList();
    for (const TBeamPanel& b : Beam)
        if (b.CbBox_GAE)
            b.CbBox_GAE->setItems(gases);
    const TGasGunCtrl* depo = gasguns::Depo();
    const QStringList depoNames = depo ? depo->GetGasNames() : QStringList();
    CbBox_GasDepo->setItems(depoNames);
    CbBox_GasDepo->setItemIndex(depoNames.isEmpty() ? -1 : 0);
}

void TProcessPages::FillLineConditionList()
{
    const TScanCtrl* fib = processpages::ionScan();
    const QStringList conditions = fib ? fib->GetConditionNames() : QStringList();
    CbBox_CondNameLine->setItems(conditions);
    // The fourth condition is the default, or none if there are fewer than four. ShowPages falls
    // back to the same entry when the stored name is not in the list.
    CbBox_CondNameLine->setItemIndex(conditions.size() > 3 ? 3 : -1);
}

// Moves the shared controls between the normal and the fast sheets. Nothing is duplicated, so
// handlers, values and target records stay the same on either sheet. Calling it again with the
// same value leaves everything in the same place.
void TProcessPages::MoveToFastCross(bool fast)
{
    TPanel* rough = BeamOf(TBeamPage::Rough).Panel;
    TPanel* finish = BeamOf(TBeamPage::Finish).Panel;
    rough->setParent(fast ? static_cast<QWidget*>(TabSheet_FCRough) : TabSheet_Rough);
    finish->setParent(fast ? static_cast<QWidget*>(TabSheet_FCFinish) : TabSheet_Finish);
    // In Qt a change of parent hides a widget, so each moved widget has to be shown again
    // explicitly.
    rough->show();
    finish->show();
    // Sets the row again and keeps the x position, because setParent places the widget at the
    // origin of its new parent unless it is moved; x is read back from the widget itself.
    const auto move = [](QWidget* w, QWidget* to, int y) {
        w->setParent(to);
        w->move(w->x(), y);
        w->show();
    };
    QWidget* roughTo = fast ? static_cast<QWidget*>(Panel_FCRoughSetting) : Panel_RoughSetting;
    QWidget* finishTo = fast ? static_cast<QWidget*>(Panel_FCFinshSetting) : Panel_FinishSetting;
    // They keep their rows: on the fast pages those lie above the slope controls.
    constexpr int widenY = 36;
    // These rows must agree with those used in buildRough and buildFinish. Captions sit 4 pixels
    // lower than their edits, as in numEdit.
    constexpr int depthY = 64;
    move(Label_RoughWiden, roughTo, widenY + 4);
    move(NumEdit_RoughWiden, roughTo, widenY);
    move(Label_RoughDepthRatio, roughTo, depthY + 4);
    move(NumEdit_RoughDepthRatio, roughTo, depthY);
    move(Label_FinishWiden, finishTo, widenY + 4);
    move(NumEdit_FinishWiden, finishTo, widenY);
    move(Label_FinishDepthRatio, finishTo, depthY + 4);
    move(NumEdit_FinishDepthRatio, finishTo, depthY);
}

// --- cut types ---

int TProcessPages::CutTypeItem(uint8_t scanMethod, uint8_t finishType, int itemCount)
{
    // Scan methods 1 and 2 decide the entry alone, and the finish type is ignored for them. For
    // other methods a list of four separates finish type 1, entry 2, from the rest, entry 3.
    if (scanMethod == 1)
        return 0;
    if (scanMethod == 2)
        return 1;
    if (itemCount == 4)
        return finishType == 1 ? 2 : 3;
    // A shorter list has a single entry for the remaining methods, so the pairs (0, 1) and (0, 0)
    // both show as entry 2.
    return 2;
}

// The reverse of CutTypeItem. In a list of four each entry survives the round trip: 3 gives (0,
// 0), which maps back to 3. In a list of three, choosing entry 2 stores (0, 1) even if (0, 0) was
// there before. Any other index, including -1 for no selection, yields (0, 0).
std::pair<uint8_t, uint8_t> TProcessPages::CutTypePair(int item)
{
    switch (item) {
    case 0:
        return { 1, 1 };
    case 1:
        return { 2, 1 };
    case 2:
        return { 0, 1 };
    default:
        return { 0, 0 };
    }
}

// --- handlers ---

void TProcessPages::beamChange(TBeamPage page, QObject* sender)
{
    // The program is asked for at each event and not kept, so the pages follow whatever program
    // the owner has current. A missing callback and a null result both mean that there is nothing
    // to store into.
    TProgramData* prog = Program ? Program() : nullptr;
    if (!prog)
        return;
    const processpages::BeamRefs r = processpages::recordOf(*prog, page);
    const TBeamPanel& b = BeamOf(page);
    // Stores the one field that belongs to the sender; a sender from the page's own settings panel
    // matches nothing and passes through. Names are cut to kShortNameLength before they are
    // stored, and a scan mode list without a selection is stored as mode 0.
    if (sender == b.CbBox_CondName) {
        *r.cond = b.CbBox_CondName->Text().left(kShortNameLength);
    } else if (sender == b.CbBox_ScanMode) {
        *r.scanMode = static_cast<uint8_t>(std::max(0, b.CbBox_ScanMode->ItemIndex()));
        // The stored overlap is kept while the row is hidden, so it returns unchanged when mode 1
        // is chosen again.
        b.SpinEdit_Overlap->setVisible(*r.scanMode == 1);
        b.Label_Overlap->setVisible(*r.scanMode == 1);
    } else if (sender == b.SpinEdit_Overlap) {
        *r.overlap = b.SpinEdit_Overlap->Value();
    } else if (sender == b.CkBox_GAE && r.gaeOn) {
        *r.gaeOn = b.CkBox_GAE->Checked();
        // Switching G.A.E. off leaves the stored gas name alone; only the list is disabled.
        b.CbBox_GAE->setEnabled(*r.gaeOn);
    } else if (sender == b.CbBox_GAE && r.gaeGas) {
        *r.gaeGas = b.CbBox_GAE->Text().left(kShortNameLength);
    } else if (sender == b.CkBox_DriftOnOff) {
        *r.driftOn = b.CkBox_DriftOnOff->Checked();
        b.NumEditDriftInt->setEnabled(*r.driftOn);
    } else if (sender == b.NumEditDriftInt) {
        // Committed before reading, so the value reflects the typed text. The fraction is then cut
        // and not rounded: 12.7 is stored as 12.
        CommitNumEdit(b.NumEditDriftInt);
        *r.driftInt = static_cast<int32_t>(std::trunc(b.NumEditDriftInt->DoubleValue()));
    } else if (sender == b.CkBox_TiltOn && r.tiltOn) {
        *r.tiltOn = b.CkBox_TiltOn->Checked();
        // Safe to dereference because buildBeamPanel gives each page with a tilt box an offset
        // edit as well.
        b.NumEdit_TiltOffset->setEnabled(*r.tiltOn);
    } else if (sender == b.NumEdit_TiltOffset && r.tiltAngle) {
        CommitNumEdit(b.NumEdit_TiltOffset);
        *r.tiltAngle = b.NumEdit_TiltOffset->DoubleValue();
    } else if (sender == b.SpinEdit_DownStep && r.downStep) {
        *r.downStep = b.SpinEdit_DownStep->Value();
        // Side Cut has no tilt box, so its flag follows the number: 0 turns tilt off, 1 to 5 turn
        // it on. On the other pages the number leaves the flag alone.
        if (page == TBeamPage::SCut)
            *r.tiltOn = *r.downStep > 0;
    }
}

namespace processpages
{
// Takes a numeric edit into a field when it is the sender; true when it was.
bool takeNum(QObject* sender, TNumEdit* edit, double& field)
{
    // Returning false for a foreign sender lets callers chain several calls with ||. The chain
    // stops at the first match, so one event commits one edit.
    if (sender != edit)
        return false;
    CommitNumEdit(edit);
    field = edit->DoubleValue();
    return true;
}
} // namespace processpages

// beamChange gets each event first and handles the shared panel. A sender belongs either to that
// panel or to the edits below, so running both parts stores a value once. The edits of the fast
// page end up in the same Rough record.
void TProcessPages::RoughChange(QObject* Sender)
{
    using processpages::takeNum;
    beamChange(TBeamPage::Rough, Sender);
    TProgramData* prog = Program ? Program() : nullptr;
    if (!prog)
        return;
    TRoughParam& r = prog->Rough;
    if (takeNum(Sender, NumEdit_RoughMargin, r.Mergin) || takeNum(Sender, NumEdit_RoughWiden, r.Widen)
        || takeNum(Sender, NumEdit_RoughDepthRatio, r.DepthFact)
        || takeNum(Sender, NumEdit_SpreadAngleSlope, r.SpreadAngle))
        return;
    if (Sender == NumEdit_FCRoughStep) {
        CommitNumEdit(NumEdit_FCRoughStep);
        // A step count has to be whole, so the entry is rounded here, not cut.
        r.StepCount = static_cast<int32_t>(Round(NumEdit_FCRoughStep->DoubleValue()));
    }
}

// Works like RoughChange on the Finish record, including the step count of the fast page.
void TProcessPages::FinishChange(QObject* Sender)
{
    using processpages::takeNum;
    beamChange(TBeamPage::Finish, Sender);
    TProgramData* prog = Program ? Program() : nullptr;
    if (!prog)
        return;
    TFinishParam& r = prog->Finish;
    if (takeNum(Sender, NumEdit_FinishWidth, r.Width) || takeNum(Sender, NumEdit_FinishWiden, r.Widen)
        || takeNum(Sender, NumEdit_FinishDepthRatio, r.DepthFact))
        return;
    if (Sender == NumEdit_FCFinishStep) {
        CommitNumEdit(NumEdit_FCFinishStep);
        r.StepCount = static_cast<int32_t>(Round(NumEdit_FCFinishStep->DoubleValue()));
    }
}

void TProcessPages::Extra1Change(QObject* Sender)
{
    extraChange(0, Sender);
}

void TProcessPages::Extra2Change(QObject* Sender)
{
    extraChange(1, Sender);
}

void TProcessPages::Extra3Change(QObject* Sender)
{
    extraChange(2, Sender);
}

// Height, Step and Feed are tied together: height in um times 1000 equals steps times feed in nm.
// Changing one recalculates another, and ShowNumEdit displays the result without marking it as
// typed. Here n counts from 0 while FinishOf is called with n + 1.
void TProcessPages::extraChange(int n, QObject* sender)
{
    using processpages::takeNum;
    beamChange(processpages::extraPage(n), sender);
    TProgramData* prog = Program ? Program() : nullptr;
    if (!prog)
        return;
    TFinishParam& r = prog->FinishOf(n + 1);
    const TExtraPage& e = Extra[n];
    if (takeNum(sender, e.Widen, r.Widen) || takeNum(sender, e.DepthRatio, r.DepthFact))
        return;
    // A new height keeps the feed and adjusts the steps: 2 um at 20 nm gives 2000 / 20 = 100
    // steps.
    if (sender == e.Width) {
        CommitNumEdit(e.Width);
        r.Width = e.Width->DoubleValue();
        // The feed is about to be a divisor, so a value of zero or less is first replaced with 1
        // nm.
        if (e.Feed->DoubleValue() <= 0)
            ShowNumEdit(e.Feed, 1.0);
        // Cut and not rounded, so a remainder shorter than one feed does not add a step: 0.05 um
        // at 20 nm gives 2.5 and is stored as 2.
        r.StepCount = static_cast<int32_t>(std::trunc(r.Width * 1000.0 / e.Feed->DoubleValue()));
        ShowNumEdit(e.Step, r.StepCount);
    } else if (sender == e.Step) {
        // A new step count keeps the height and adjusts the feed: 3 um in 100 steps gives 3000 /
        // 100 = 30 nm.
        CommitNumEdit(e.Step);
        if (e.Step->DoubleValue() <= 0)
            ShowNumEdit(e.Step, 1.0);
        r.StepCount = static_cast<int32_t>(Round(e.Step->DoubleValue()));
        r.SliceFeed = r.Width * 1000.0 / r.StepCount;
        ShowNumEdit(e.Feed, r.SliceFeed);
    } else if (sender == e.Feed) {
        // A new feed keeps the height and adjusts the steps: 1 um at 30 nm gives 33.3, stored as
        // 33. The typed feed is kept and not readjusted to fit the whole number of steps.
        CommitNumEdit(e.Feed);
        if (e.Feed->DoubleValue() <= 0)
            ShowNumEdit(e.Feed, 1.0);
        r.SliceFeed = e.Feed->DoubleValue();
        r.StepCount = static_cast<int32_t>(std::trunc(r.Width * 1000.0 / r.SliceFeed));
        ShowNumEdit(e.Step, r.StepCount);
    }
}

void TProcessPages::SliceChange(QObject* Sender)
{
    using processpages::takeNum;
    beamChange(TBeamPage::Slice, Sender);
    TProgramData* prog = Program ? Program() : nullptr;
    if (!prog)
        return;
    TSliceParam& r = prog->Slice;
    if (takeNum(Sender, NumEdit_SliceWiden, r.Widen) || takeNum(Sender, NumEdit_SliceDepthRatio, r.DepthFact))
        return;
    // Either value changes the number of slices, so both refresh the label. Widen and Depth have
    // no influence on it and have returned already.
    if (takeNum(Sender, NumEdit_SliceHeight, r.Width) || takeNum(Sender, NumEdit_SliceFeed, r.SliceFeed))
        showSliceCount(r.Width, r.SliceFeed, 0);
}

void TProcessPages::showSliceCount(double width, double feed, int plus)
{
    // The feed edit never goes below 1 nm; a stored feed below that counts as 1.
    const double f = feed < 1.0 ? 1.0 : feed;
    // Height in um times 1000 over the feed in nm, cut to whole slices, with plus added
    // afterwards: 2 um at 30 nm gives 66.7, so 66 plus the extra.
    const int count = static_cast<int>(std::trunc(width * 1000.0 / f)) + plus;
    Label_SliceCount->setCaption(
        Format(templateEditor_ ? QStringLiteral("(%6d Slices )") : QStringLiteral("(%6d Slices)"), { count }));
}

void TProcessPages::DepoChange(QObject* Sender)
{
    using processpages::takeNum;
    beamChange(TBeamPage::Depo, Sender);
    TProgramData* prog = Program ? Program() : nullptr;
    if (!prog)
        return;
    TDepoParam& r = prog->Depo;
    // Only the property editor has the delegate that greys conditions, so only there does the list
    // need redrawing.
    const auto repaintConditions = [this] {
        if (!templateEditor_)
            BeamOf(TBeamPage::Depo).CbBox_CondName->view()->viewport()->update();
    };
    // Height and Widen enter the area used by IsDepoConditionUsable, hence the repaint after
    // storing. Thickness does not, so it is handled separately without one.
    if (takeNum(Sender, NumEdit_DepoWidth, r.Width) || takeNum(Sender, NumEdit_DepoWiden, r.Widen)) {
        repaintConditions();
        return;
    }
    if (takeNum(Sender, NumEdit_DepoThick, r.Thickness))
        return;
    if (Sender == CbBox_GasDepo) {
        // The gas is stored first, then its settings are offered and the first is selected, or
        // none if there are none. The repaint follows because the density limit depends on the
        // gas.
        r.DepoGas = CbBox_GasDepo->Text().left(kShortNameLength);
        fillDepoSettings(r.DepoGas);
        CbBox_DepoSetting->setItemIndex(CbBox_DepoSetting->count() > 0 ? 0 : -1);
        repaintConditions();
    } else if (Sender == CkBox_GetSEMRef) {
        r.SemRefGetEnabled = CkBox_GetSEMRef->Checked();
    }
}

void TProcessPages::fillDepoSettings(const QString& gas)
{
    // A gas the deposition injector does not know has no settings to offer:
    // the list stays empty and the stored setting is kept as it is.
    CbBox_DepoSetting->setItems(DepoSettingNames(gas));
}

// Stores the visible text, cut like the other names. The setting is therefore found again by name
// and not by its position in the list.
void TProcessPages::CbBox_DepoSettingChange(QObject*)
{
    if (TProgramData* prog = Program ? Program() : nullptr)
        prog->Depo.Setting = CbBox_DepoSetting->Text().left(kShortNameLength);
}

void TProcessPages::MarkChange(QObject* Sender)
{
    using processpages::takeNum;
    beamChange(TBeamPage::Mark, Sender);
    TProgramData* prog = Program ? Program() : nullptr;
    if (!prog)
        return;
    // The result of the chain is of no interest here, because nothing follows it. It is used only
    // so that the search ends at the edit that sent the event.
    TMarkParam& r = prog->Mark;
    (void)(takeNum(Sender, NumEdit_MarkDistance, r.Distance) || takeNum(Sender, NumEdit_MarkSize, r.Size)
        || takeNum(Sender, NumEdit_MarkHeight, r.Height) || takeNum(Sender, NumEdit_MarkDepth, r.Depth));
}

// The beam part includes the tilt offset, which on this page can be entered without a tick box.
void TProcessPages::BottomCutChange(QObject* Sender)
{
    using processpages::takeNum;
    beamChange(TBeamPage::BCut, Sender);
    TProgramData* prog = Program ? Program() : nullptr;
    if (!prog)
        return;
    TBottomCutParam& r = prog->BottomCut;
    (void)(takeNum(Sender, NumEdit_BCutWidth, r.Width) || takeNum(Sender, NumEdit_BCutWiden, r.Widen)
        || takeNum(Sender, NumEdit_BCutDepth, r.Depth) || takeNum(Sender, NumEdit_BCutWallHeight, r.WallHeight));
}

// The down step arrives through beamChange, which also sets the tilt flag of this record from it.
void TProcessPages::SideCutChange(QObject* Sender)
{
    using processpages::takeNum;
    beamChange(TBeamPage::SCut, Sender);
    TProgramData* prog = Program ? Program() : nullptr;
    if (!prog)
        return;
    TSideCutParam& r = prog->SideCut;
    (void)(takeNum(Sender, NumEdit_SCutWidth, r.Width) || takeNum(Sender, NumEdit_SCutHeight, r.Height)
        || takeNum(Sender, NumEdit_SCutDepth, r.Depth) || takeNum(Sender, NumEdit_SCutPosition, r.Position));
}

// beamChange is not called, since the sheet has no shared beam panel; the condition name is stored
// here instead.
void TProcessPages::LineMarkChange(QObject* Sender)
{
    using processpages::takeNum;
    TProgramData* prog = Program ? Program() : nullptr;
    if (!prog)
        return;
    TLineMarkParam& r = prog->LineMark;
    if (takeNum(Sender, NumEdit_LineDistance, r.Distance) || takeNum(Sender, NumEdit_LineOffset, r.Offset)
        || takeNum(Sender, NumEdit_LineWidth, r.Width) || takeNum(Sender, NumEdit_LineProcTime, r.ProcTime))
        return;
    // Both buttons lead to the same question, whether Left/Top is checked. One flag is enough:
    // false means Right/Bottom, whichever button sent the event.
    if (Sender == RdButton_LinePosLeft || Sender == RdButton_LinePosRight)
        r.PosLeftTop = RdButton_LinePosLeft->Checked();
    else if (Sender == CbBox_CondNameLine)
        r.ScanCondName = CbBox_CondNameLine->Text().left(kShortNameLength);
}

void TProcessPages::CheckBoxPositionConfirmSDCClick(QObject*)
{
    // The enabled states follow the box even when there is no program to store into.
    const bool on = CheckBoxPositionConfirmSDC->Checked();
    Label_ScanSpeedSDC->setEnabled(on);
    ComboBoxScanSpeedSDC->setEnabled(on);
    if (TProgramData* prog = Program ? Program() : nullptr)
        prog->LineMark.ConfirmPosiEnabled = on;
}

void TProcessPages::ComboBoxScanSpeedSDCChange(QObject*)
{
    // What is stored is the position in the list, counted from 0: choosing the entry 3 stores 2.
    // ShowPages reads it back in the same way.
    if (TProgramData* prog = Program ? Program() : nullptr)
        prog->LineMark.ConfirmPosiScanSpeed = ComboBoxScanSpeedSDC->ItemIndex();
}

// Without a program there is no dwell to compare with or to put back, so the typed text is left as
// it is.
void TProcessPages::DwellExit(TBeamPage page)
{
    if (TProgramData* prog = Program ? Program() : nullptr)
        TakeDwellText(BeamOf(page).CbBox_Dwell, *processpages::recordOf(*prog, page).dwell);
}

void TakeDwellText(TComboBox* box, double& dwell)
{
    // The beam cannot dwell shorter than the scan board's shortest step; a
    // dwell below it is refused like a text that is no number, never raised
    // to it, so the dwell in force is always one the operator chose.
    double typed = 0;
    QString refused;
    // The upper limit is infinity, so only the lower bound of 0.375 restricts a number. With a
    // dwell of 1 in force, typing 0.2 brings back 1 and shows the reason.
    if (!TryFieldValue(QStringLiteral("Dwell Time (usec)"), box->Text().trimmed(), 0.375,
            std::numeric_limits<double>::infinity(), typed, refused)) {
        // The old text is put back before the message opens. If the dialog takes the focus and
        // editing ends once more, the box already holds a valid dwell and is not refused again.
        box->setText(ProgNumberText(dwell));
        Beep();
        MessageDlg(refused, TMsgDlgType::mtError, mbOK);
        return;
    }
    dwell = typed;
}

// Scan method and finish type are assigned as one pair, since only together do they describe an
// entry of the list.
void TProcessPages::RdGroup_SlopeTypeFCRoughClick(QObject*)
{
    if (TProgramData* prog = Program ? Program() : nullptr)
        std::tie(prog->Rough.ScanMethod, prog->Rough.FinishType) = CutTypePair(RdGroup_SlopeTypeFCRough->ItemIndex());
}

void TProcessPages::RdGroup_SlopeTypeFCFinishClick(QObject*)
{
    if (TProgramData* prog = Program ? Program() : nullptr)
        std::tie(prog->Finish.ScanMethod, prog->Finish.FinishType) = CutTypePair(RdGroup_SlopeTypeFCFinish->ItemIndex());
}

// These lists are shown as having three entries, so entry 2 stores scan method 0 with finish type
// 1.
void TProcessPages::ExtraTypeClick(int n)
{
    if (TProgramData* prog = Program ? Program() : nullptr) {
        TFinishParam& r = prog->FinishOf(n + 1);
        std::tie(r.ScanMethod, r.FinishType) = CutTypePair(Extra[n].Type->ItemIndex());
    }
}

// The Slope box chooses which list the fast Rough page offers. The handler stores the flag,
// changes the caption and entries, and then finds the stored pair again in the new list.
void TProcessPages::CkBox_SlopeTemClick(QObject*)
{
    const bool slope = CkBox_SlopeTem->Checked();
    if (TProgramData* prog = Program ? Program() : nullptr)
        prog->Rough.SlopeCube = slope;
    RdGroup_SlopeTypeFCRough->setCaption(slope ? QStringLiteral("Slope Type") : QStringLiteral("Rough Type"));
    // New items select nothing; the stored pair is shown again without being rewritten.
    const auto click = std::exchange(RdGroup_SlopeTypeFCRough->OnClick, nullptr);
    RdGroup_SlopeTypeFCRough->setItems(slope ? GetSliceCutNames() : GetEtchTypeNames());
    // The same pair can sit at different places: (0, 0) is entry 3 in the slope list and entry 2
    // in the other. The counts 4 and 3 must match the lists set just above.
    if (TProgramData* prog = Program ? Program() : nullptr)
        RdGroup_SlopeTypeFCRough->setItemIndex(
            CutTypeItem(prog->Rough.ScanMethod, prog->Rough.FinishType, slope ? 4 : 3));
    // Put back only after the selection is made. Until then a selection cannot reach the click
    // handler and overwrite the stored pair.
    RdGroup_SlopeTypeFCRough->OnClick = click;
}

// Stores the Leave value of one extra page after asking about values that are not positive. n
// picks one of three separate fields in the program.
void TProcessPages::LeaveExtraExit(int n)
{
    TNumEdit* edit = Extra[n].Leave;
    // Tested before CommitNumEdit, which clears the flag. Merely passing through an edit that
    // holds an accepted negative value does not ask again.
    if (!edit->Modified())
        return;
    CommitNumEdit(edit);
    TProgramData* prog = Program ? Program() : nullptr;
    if (!prog)
        return;
    double& leave = n == 0 ? prog->LeaveFinish2 : (n == 1 ? prog->LeaveExtra2 : prog->LeaveExtra3);
    const double v = edit->DoubleValue();
    // Positive values are taken without a question; zero also asks. If -0.5 is typed and
    // cancelled, leave stays as it was.
    if (v > 0
        || MessageDlg(QStringLiteral("Leave is Minus Quantity O.K.?"), TMsgDlgType::mtConfirmation, mbOKCancel) == mrOk)
        leave = v;
    // Shows what is in force now, either the new value or, after Cancel, the former one.
    ShowNumEdit(edit, leave);
}

// Stores the one value that belongs to the sender; the ratio edits come last because they have to
// be committed first.
void TProcessPages::ThickParaChangeExtra(int n, QObject* Sender)
{
    TProgramData* prog = Program ? Program() : nullptr;
    const TExtraPage& e = Extra[n];
    if (prog) {
        TFinishParam& r = prog->FinishOf(n + 1);
        if (Sender == e.ThickMonit1st)
            r.ThickMonit1st = e.ThickMonit1st->Checked();
        else if (Sender == e.ThickMonit2nd)
            r.ThickMonit2nd = e.ThickMonit2nd->Checked();
        else if (Sender == e.UsePER1st)
            r.UsePer1st = e.UsePER1st->Checked();
        else if (Sender == e.UsePER2nd)
            r.UsePer2nd = e.UsePER2nd->Checked();
        else
            (void)(processpages::takeNum(Sender, e.ProcEndRatio1st, r.ProcEndRatio1st)
                || processpages::takeNum(Sender, e.ProcEndRatio2nd, r.ProcEndRatio2nd));
    }
    // Runs without a program too, so the enabled states always agree with the boxes.
    updateThickEnables(n);
}

// A custom ratio needs two ticks: monitoring for that process and the custom box. With monitoring
// alone the custom box is enabled and the ratio stays grey. Only the enabled states change; ticks
// and numbers are kept.
void TProcessPages::updateThickEnables(int n)
{
    const TExtraPage& e = Extra[n];
    e.UsePER1st->setEnabled(e.ThickMonit1st->Checked());
    e.ProcEndRatio1st->setEnabled(e.ThickMonit1st->Checked() && e.UsePER1st->Checked());
    e.UsePER2nd->setEnabled(e.ThickMonit2nd->Checked());
    e.ProcEndRatio2nd->setEnabled(e.ThickMonit2nd->Checked() && e.UsePER2nd->Checked());
}

bool TProcessPages::IsDepoConditionUsable(int index) const
{
    const TScanCtrl* fib = processpages::ionScan();
    const TComboBox* list = BeamOf(TBeamPage::Depo).CbBox_CondName;
    const int conditions = fib ? static_cast<int>(fib->GetConditionNames().size()) : 0;
    // Without a scan controller the count is 0, so any row returns here. Past this point fib is
    // not null.
    if (index >= conditions)
        return true;
    const QString name = list->itemText(index);
    // This condition is offered regardless of gas and area.
    if (name == QLatin1String("Wide View"))
        return true;
    const TScanData* condition = fib->GetConditionByName(name);
    if (!condition)
        return true;
    const QString gas = CbBox_GasDepo->Text();
    const double size = GeneralSize ? GeneralSize() : 0.0;
    // Widen is added on both sides of the general size, and the sum is multiplied by the height:
    // widen 1, size 10 and height 2 give (2 + 10) * 2 = 24. The values come from the edits and not
    // from the record.
    const double area = (2.0 * NumEdit_DepoWiden->DoubleValue() + size) * NumEdit_DepoWidth->DoubleValue();
    // Without a gas or a positive area the condition counts as unusable, which also keeps the
    // division below defined.
    if (area <= 0 || gas.isEmpty())
        return false;
    const double density = condition->GetProbeCurrent() / area;
    // A gas name starting with C in either case allows a density up to 20, other names up to 10.
    const double limit = gas.startsWith(QLatin1Char('C'), Qt::CaseInsensitive) ? 20.0 : 10.0;
    // Both bounds are exclusive. A current of 240 over an area of 24 gives 10, which is usable
    // with a C gas and not with another.
    return density > 1.0 && density < limit;
}

// --- filling ---

void TProcessPages::showBeam(TBeamPage page, TProgramData& program)
{
    // The counterpart of beamChange: it reads the same record through the same pointers and must
    // be extended along with it.
    const processpages::BeamRefs r = processpages::recordOf(program, page);
    const TBeamPanel& b = BeamOf(page);
    SelectItemText(b.CbBox_CondName, *r.cond);
    b.CbBox_Dwell->setText(ProgNumberText(*r.dwell));
    if (b.CbBox_ScanMode) {
        // A stored mode beyond the end of the list shows no selection, as does any mode while the
        // list is still empty.
        b.CbBox_ScanMode->setItemIndex(*r.scanMode < b.CbBox_ScanMode->count() ? *r.scanMode : -1);
        // The spin edit holds whole numbers, so a stored fraction is rounded for display.
        b.SpinEdit_Overlap->setValue(static_cast<int>(Round(*r.overlap)));
        b.SpinEdit_Overlap->setVisible(*r.scanMode == 1);
        b.Label_Overlap->setVisible(*r.scanMode == 1);
    }
    if (b.CkBox_GAE && r.gaeOn) {
        b.CkBox_GAE->setChecked(*r.gaeOn);
        SelectItemText(b.CbBox_GAE, *r.gaeGas);
    }
    b.CkBox_DriftOnOff->setChecked(*r.driftOn);
    ShowNumEdit(b.NumEditDriftInt, *r.driftInt);
    if (b.CkBox_TiltOn && r.tiltOn) {
        b.CkBox_TiltOn->setChecked(*r.tiltOn);
        b.NumEdit_TiltOffset->setEnabled(*r.tiltOn);
    }
    // Separate from the tick box above because Bottom Cut has an offset without one.
    if (b.NumEdit_TiltOffset && r.tiltAngle)
        ShowNumEdit(b.NumEdit_TiltOffset, *r.tiltAngle);
    if (b.SpinEdit_DownStep && r.downStep)
        b.SpinEdit_DownStep->setValue(*r.downStep);
}

// Shows one finish record and also corrects it: feed and step count may be written back, which is
// why the program is not const.
void TProcessPages::showExtra(int n, TProgramData& program)
{
    TFinishParam& r = program.FinishOf(n + 1);
    const TExtraPage& e = Extra[n];
    ShowNumEdit(e.Width, r.Width);
    ShowNumEdit(e.Widen, r.Widen);
    ShowNumEdit(e.DepthRatio, r.DepthFact);
    ShowNumEdit(e.Leave, n == 0 ? program.LeaveFinish2 : (n == 1 ? program.LeaveExtra2 : program.LeaveExtra3));
    // The handler is taken off during the selection. Otherwise showing (0, 0), which appears as
    // entry 2, could store (0, 1) in its place.
    const auto click = std::exchange(e.Type->OnClick, nullptr);
    e.Type->setItemIndex(CutTypeItem(r.ScanMethod, r.FinishType, 3));
    e.Type->OnClick = click;
    ShowNumEdit(e.Feed, r.SliceFeed);
    // A feed of zero or less becomes 1 nm in the record itself, since the next step divides by it.
    if (r.SliceFeed <= 0)
        r.SliceFeed = 1.0;
    // The stored step count is not trusted but derived again from height and feed: 2 um at 20 nm
    // gives 100, whatever was there before.
    r.StepCount = static_cast<int32_t>(std::trunc(r.Width * 1000.0 / r.SliceFeed));
    ShowNumEdit(e.Step, r.StepCount);
    e.ThickMonit1st->setChecked(r.ThickMonit1st);
    e.ThickMonit2nd->setChecked(r.ThickMonit2nd);
    e.UsePER1st->setChecked(r.UsePer1st);
    e.UsePER2nd->setChecked(r.UsePer2nd);
    ShowNumEdit(e.ProcEndRatio1st, r.ProcEndRatio1st);
    ShowNumEdit(e.ProcEndRatio2nd, r.ProcEndRatio2nd);
    // Must come after the four boxes are set, because it reads them.
    updateThickEnables(n);
}

// Brings all pages in line with one program. This is not purely a display step: it may set the
// Slope flag, raise feeds and recalculate the step counts of the extra pages in the program it is
// given.
void TProcessPages::ShowPages(TProgramData& program)
{
    for (int i = 0; i < kBeamPageCount; ++i)
        showBeam(static_cast<TBeamPage>(i), program);

    TRoughParam& rough = program.Rough;
    // Program type 1 forces the Slope flag on in both editors, type 3 in the property editor only.
    // For other types the stored flag is kept.
    const bool slopeFirst = program.ProgType == 1 || (!templateEditor_ && program.ProgType == 3);
    if (slopeFirst)
        rough.SlopeCube = true;
    CkBox_SlopeTem->setChecked(rough.SlopeCube);
    const auto roughClick = std::exchange(RdGroup_SlopeTypeFCRough->OnClick, nullptr);
    // The count has to follow the Slope flag just settled above, so that the pair is looked up for
    // the right list.
    RdGroup_SlopeTypeFCRough->setItemIndex(CutTypeItem(rough.ScanMethod, rough.FinishType, rough.SlopeCube ? 4 : 3));
    RdGroup_SlopeTypeFCRough->OnClick = roughClick;
    ShowNumEdit(NumEdit_FCRoughStep, rough.StepCount);
    ShowNumEdit(NumEdit_RoughMargin, rough.Mergin);
    ShowNumEdit(NumEdit_RoughWiden, rough.Widen);
    ShowNumEdit(NumEdit_RoughDepthRatio, rough.DepthFact);
    ShowNumEdit(NumEdit_SpreadAngleSlope, rough.SpreadAngle);

    TFinishParam& finish = program.Finish;
    ShowNumEdit(NumEdit_FinishWidth, finish.Width);
    ShowNumEdit(NumEdit_FinishWiden, finish.Widen);
    ShowNumEdit(NumEdit_FinishDepthRatio, finish.DepthFact);
    // The click handler is detached here too, so selecting the entry cannot write to the Finish
    // record.
    const auto finishClick = std::exchange(RdGroup_SlopeTypeFCFinish->OnClick, nullptr);
    RdGroup_SlopeTypeFCFinish->setItemIndex(CutTypeItem(finish.ScanMethod, finish.FinishType, 4));
    RdGroup_SlopeTypeFCFinish->OnClick = finishClick;
    ShowNumEdit(NumEdit_FCFinishStep, finish.StepCount);

    for (int n = 0; n < 3; ++n)
        showExtra(n, program);

    TSliceParam& slice = program.Slice;
    ShowNumEdit(NumEdit_SliceHeight, slice.Width);
    ShowNumEdit(NumEdit_SliceWiden, slice.Widen);
    ShowNumEdit(NumEdit_SliceDepthRatio, slice.DepthFact);
    // Raised in the record before it is shown, so the edit, the slice count and the program agree
    // on a feed of at least 1 nm.
    if (slice.SliceFeed < 1.0)
        slice.SliceFeed = 1.0;
    ShowNumEdit(NumEdit_SliceFeed, slice.SliceFeed);
    showSliceCount(slice.Width, slice.SliceFeed, 1);

    const TBottomCutParam& bcut = program.BottomCut;
    ShowNumEdit(NumEdit_BCutWidth, bcut.Width);
    ShowNumEdit(NumEdit_BCutWiden, bcut.Widen);
    ShowNumEdit(NumEdit_BCutDepth, bcut.Depth);
    ShowNumEdit(NumEdit_BCutWallHeight, bcut.WallHeight);
    const TSideCutParam& scut = program.SideCut;
    ShowNumEdit(NumEdit_SCutWidth, scut.Width);
    ShowNumEdit(NumEdit_SCutHeight, scut.Height);
    ShowNumEdit(NumEdit_SCutDepth, scut.Depth);
    ShowNumEdit(NumEdit_SCutPosition, scut.Position);

    const TDepoParam& depo = program.Depo;
    ShowNumEdit(NumEdit_DepoWidth, depo.Width);
    ShowNumEdit(NumEdit_DepoWiden, depo.Widen);
    ShowNumEdit(NumEdit_DepoThick, depo.Thickness);
    SelectItemText(CbBox_GasDepo, depo.DepoGas);
    // The list has to be filled for the stored gas before the stored setting can be selected in
    // it.
    fillDepoSettings(depo.DepoGas);
    SelectItemText(CbBox_DepoSetting, depo.Setting);
    // The property editor shows the box unchecked; the template editor leaves it.
    if (!templateEditor_)
        CkBox_GetSEMRef->setChecked(false);

    const TMarkParam& mark = program.Mark;
    ShowNumEdit(NumEdit_MarkDistance, mark.Distance);
    ShowNumEdit(NumEdit_MarkSize, mark.Size);
    ShowNumEdit(NumEdit_MarkHeight, mark.Height);
    ShowNumEdit(NumEdit_MarkDepth, mark.Depth);

    const TLineMarkParam& line = program.LineMark;
    ShowNumEdit(NumEdit_LineDistance, line.Distance);
    ShowNumEdit(NumEdit_LineOffset, line.Offset);
    ShowNumEdit(NumEdit_LineWidth, line.Width);
    ShowNumEdit(NumEdit_LineProcTime, line.ProcTime);
    (line.PosLeftTop ? RdButton_LinePosLeft : RdButton_LinePosRight)->setChecked(true);
    const int cond = CbBox_CondNameLine->Items().indexOf(line.ScanCondName);
    // A condition name that is not in the list falls back to the fourth entry, or to none if there
    // are fewer than four.
    CbBox_CondNameLine->setItemIndex(cond >= 0 ? cond : (CbBox_CondNameLine->count() > 3 ? 3 : -1));
    CheckBoxPositionConfirmSDC->setChecked(line.ConfirmPosiEnabled);
    // A stored speed index past the last entry is shown as no selection.
    ComboBoxScanSpeedSDC->setItemIndex(
        line.ConfirmPosiScanSpeed < ComboBoxScanSpeedSDC->count() ? line.ConfirmPosiScanSpeed : -1);
}
