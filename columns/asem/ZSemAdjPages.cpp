// The A-type SEM adjustment window's controls, and its gun, detector-factor,
// vacuum and water-flow pages.
#include <cmath>

#include <QAbstractSpinBox>
#include <QFont>
#include <QLineEdit>

#include "columns/asem/ZSemAdjForm.h"
#include "columns/asem/ASEMControls.h"
#include "columns/can/ZSEMCanIF.h"
#include "columns/fib/AdjustControls.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/KeyPress.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"

namespace zsemadjpages
{
// Length of one wait in KyrBtn_GetParameterClick, in milliseconds. Two are made for each request,
// so the operator gets the result after about a second.
constexpr int kParameterWaitMs = 500;
// The gun start-up sequence's states.
constexpr int kGunStartFirst = 30;
// The last state still belongs to the sequence: KyrBtn_TFEStartClick tests both ends inclusively,
// so 30 and 36 both lead to the abort question.
constexpr int kGunStartLast = 36;
// Compared with the link's BakeState to refuse a start, whereas kBakeBreak is a command given to
// SetBake. The two are not values of one list to be swapped for each other.
constexpr uint8_t kBakeDisabled = 12;
// Goes through the same SetBake call as the baking modes, which are the radio group's indexes 0 to
// 2. A mode added to that group must not reach this number.
constexpr uint8_t kBakeBreak = 4;

// Creates a page and names it. The object name is separate from the caption, so the tab's text can
// change without affecting lookups by name.
TTabSheet* adjSheet(TPageControl* pc, const char* name, const QString& caption)
{
    auto* t = new TTabSheet(pc, caption);
    t->setObjectName(QLatin1String(name));
    return t;
}

// The panel belongs to its parent, which deletes it under Qt's ownership rule; callers keep the
// pointer only for access.
TPanel* adjPanel(QWidget* parent, const char* name, QRect r)
{
    auto* p = new TPanel(parent);
    p->setObjectName(QLatin1String(name));
    p->setGeometry(r);
    return p;
}

// Leaves the object name empty. A caller that wants to find the group later must set one itself,
// as buildControls does for GroupBox_Column.
TGroupBox* adjGroup(QWidget* parent, const QString& caption, QRect r)
{
    auto* g = new TGroupBox(caption, parent);
    g->setGeometry(r);
    return g;
}

// Rounds an edit's value to the whole number the supplies take, with halves going away from zero:
// 2.5 gives 3 and -2.5 gives -3. A plain cast would turn 2999.9999 into 2999.
int32_t nearest(double v)
{
    return static_cast<int32_t>(std::lround(v));
}
} // namespace zsemadjpages

// Makes a push button, or with toggle set one that stays down. Handlers of toggles read Down() to
// learn the state the press has led to.
TKyrBtn* TFormZSemAdj::makeButton(QWidget* parent, const char* name, const QString& caption, QRect r, bool toggle)
{
    TKyrBtn* b = adjustcontrols::KyrButton(parent, name, caption, r);
    if (toggle) {
        // Each toggle is its own group, so it stays down until pressed again.
        static int group = 100;
        // The counter is static, so it runs on across calls and the first toggle gets 101. Two
        // toggles sharing an index would release each other when pressed. Allowing all up is what
        // lets a lone button in a group be released again.
        b->setGroupIndex(++group);
        b->setAllowAllUp(true);
    }
    return b;
}

TNumEdit* TFormZSemAdj::makeEdit(
    QWidget* parent, const char* name, QRect r, double min, double max, double value, const char* format)
{
    return asemcontrols::RangeEdit(parent, QLatin1String(name), r, min, max, value, format);
}

// The name may be null: addPair passes null and sets a name built from the pair's text afterwards.
// The position is left alone, so a caller that needs a certain start value sets it after this
// call.
TScrollBar* TFormZSemAdj::makeBar(QWidget* parent, const char* name, QRect r, int min, int max, int large)
{
    auto* b = new TScrollBar(parent);
    if (name)
        b->setObjectName(QLatin1String(name));
    b->setGeometry(r);
    b->setMin(min);
    b->setMax(max);
    b->setLargeChange(large);
    return b;
}

// Returns the value label only. A caption, when given, becomes a separate unnamed label at x, and
// the value moves 64 to the right of it; without a caption the value sits at x itself.
TLabel* TFormZSemAdj::makeValue(QWidget* parent, const char* name, const QString& caption, int x, int y)
{
    if (!caption.isEmpty())
        adjustcontrols::Label(parent, nullptr, caption, x, y);
    TLabel* l = adjustcontrols::Label(parent, name, QString(), x + (caption.isEmpty() ? 0 : 64), y);
    // Auto-sizing is off so that the label keeps its 80 by 16 box when the text changes. Callers
    // needing another width resize it afterwards, as the monitor strip does.
    l->setAutoSize(false);
    l->resize(80, 16);
    return l;
}

// Builds the window from the outside in: frame, page controls, sheets, then the contents of each
// sheet. The sheets must exist before the build methods run, and the key hooks come after them
// because they look for edits that are already there.
void TFormZSemAdj::buildControls()
{
    namespace p = zsemadjpages;
    setStayOnTop(true);
    setNoBorderIcons();
    // The height is the sum of the stacked parts: file bar 64, strip 28, upper pages 560 and lower
    // pages 305 make 957. Changing one part means moving those below it and this total.
    setFixedSize(636, 957);
    setColor(clBtnFace);
    setFont(QFont(QStringLiteral("Arial")));

    // File bar.
    PnlAdj = p::adjPanel(this, "PnlAdj", QRect(0, 0, 636, 64));
    TGroupBox* optics = p::adjGroup(PnlAdj, QStringLiteral("Optics File"), QRect(4, 2, 312, 58));
    Shape_OpticsFileName = new TShape(optics);
    Shape_OpticsFileName->setObjectName(QStringLiteral("Shape_OpticsFileName"));
    Shape_OpticsFileName->setGeometry(8, 16, 296, 16);
    Shape_OpticsFileName->setBrushColor(clYellow);
    KyrLabel_OpticsFileName = new TKyrLabel(optics);
    KyrLabel_OpticsFileName->setObjectName(QStringLiteral("KyrLabel_OpticsFileName"));
    KyrLabel_OpticsFileName->setCaption(QStringLiteral("No File"));
    KyrLabel_OpticsFileName->move(12, 16);
    KyrBtn_Load = makeButton(optics, "KyrBtn_Load", QStringLiteral("Load"), QRect(8, 34, 90, 20));
    KyrBtn_Save = makeButton(optics, "KyrBtn_Save", QStringLiteral("Save"), QRect(110, 34, 90, 20));
    KyrBtn_SaveAs = makeButton(optics, "KyrBtn_SaveAs", QStringLiteral("Save As"), QRect(212, 34, 90, 20));
    TGroupBox* factor = p::adjGroup(PnlAdj, QStringLiteral("Factor File"), QRect(320, 2, 312, 58));
    Shape_FactorFileName = new TShape(factor);
    Shape_FactorFileName->setObjectName(QStringLiteral("Shape_FactorFileName"));
    Shape_FactorFileName->setGeometry(8, 16, 296, 16);
    Shape_FactorFileName->setBrushColor(clYellow);
    KyrLabel_FactorFileName = new TKyrLabel(factor);
    KyrLabel_FactorFileName->setObjectName(QStringLiteral("KyrLabel_FactorFileName"));
    KyrLabel_FactorFileName->setCaption(QStringLiteral("No File"));
    KyrLabel_FactorFileName->move(12, 16);
    KyrBtn_LoadFactor = makeButton(factor, "KyrBtn_LoadFactor", QStringLiteral("Load"), QRect(8, 34, 90, 20));
    KyrBtn_SaveFactor = makeButton(factor, "KyrBtn_SaveFactor", QStringLiteral("Save"), QRect(110, 34, 90, 20));
    KyrBtn_SaveAsFactor = makeButton(factor, "KyrBtn_SaveAsFactor", QStringLiteral("Save As"), QRect(212, 34, 90, 20));
    KyrBtn_Load->OnClick = [this](QObject* s) { KyrBtn_LoadClick(s); };
    KyrBtn_Save->OnClick = [this](QObject* s) { KyrBtn_SaveClick(s); };
    KyrBtn_SaveAs->OnClick = [this](QObject* s) { KyrBtn_SaveAsClick(s); };
    KyrBtn_LoadFactor->OnClick = [this](QObject* s) { KyrBtn_LoadFactorClick(s); };
    KyrBtn_SaveFactor->OnClick = [this](QObject* s) { KyrBtn_SaveFactorClick(s); };
    KyrBtn_SaveAsFactor->OnClick = [this](QObject* s) { KyrBtn_SaveAsFactorClick(s); };
    OpenDialog_SEMLoad.Name = QStringLiteral("OpenDialog_SEMLoad");
    SaveDialog_SEMSave.Name = QStringLiteral("SaveDialog_SEMSave");

    // Monitor strip.
    PnlHVBase = p::adjPanel(this, "PnlHVBase", QRect(0, 64, 636, 28));
    // A plain panel does not take the focus. With this policy a click on the strip draws the focus
    // out of an edit, and leaving the edit is what applies its value.
    PnlHVBase->setFocusPolicy(Qt::StrongFocus);
    const struct {
        TLabel** field;
        const char* name;
        const char* caption;
        // The value starts right after its caption's own width, which is why makeValue gets an
        // empty caption here. For EHT that is 4 + 30 = 34, and with a width of 72 it ends at 106,
        // just before the next caption at 108.
        int x, captionWidth;
    } strip[] = {
        { &Label_MonAccVValue, "Label_MonAccVValue", "EHT", 4, 30 },
        { &Label_MonExtVValue, "Label_MonExtVValue", "Ext", 108, 26 },
        { &Label_MonEmiAValue, "Label_MonEmiAValue", "Emi", 210, 28 },
        { &Label_MonValueFil, "Label_MonValueFil", "Fil", 314, 22 },
        { &Label_MonVIntValue, "Label_MonVIntValue", "VInt", 400, 30 },
        { &Label_WDValue, "Label_WDValue", "WD (mm)", 506, 58 },
    };
    for (const auto& p : strip) {
        adjustcontrols::Label(PnlHVBase, nullptr, QLatin1String(p.caption), p.x, 6);
        *p.field = makeValue(PnlHVBase, p.name, QString(), p.x + p.captionWidth, 6);
        (*p.field)->resize(72, 16);
    }

    PageControl_SEMMain = new TPageControl(this);
    PageControl_SEMMain->setObjectName(QStringLiteral("PageControl_SEMMain"));
    PageControl_SEMMain->setGeometry(0, 92, 636, 560);
    TabSheet_Column = p::adjSheet(PageControl_SEMMain, "TabSheet_Column", QStringLiteral("Column"));
    TabSheet_Coeffcient = p::adjSheet(PageControl_SEMMain, "TabSheet_Coeffcient", QStringLiteral("Coefficient"));
    TabSheet_EHT = p::adjSheet(PageControl_SEMMain, "TabSheet_EHT", QStringLiteral("EHT"));
    TabSheet_Detector = p::adjSheet(PageControl_SEMMain, "TabSheet_Detector", QStringLiteral("Detector"));
    TabSheet_Aperture = p::adjSheet(PageControl_SEMMain, "TabSheet_Aperture", QStringLiteral("Aperture"));
    TabSheet_StigBalance = p::adjSheet(PageControl_SEMMain, "TabSheet_StigBalance", QStringLiteral("Stigma Balance"));
    // Attached once the sheets are in place, so a page change caused by adding them cannot call
    // the handler while the pages are still empty.
    PageControl_SEMMain->OnChange = [this](QObject* s) { PageControl_SEMMainChange(s); };

    PageControl_SEMAdjust = new TPageControl(this);
    PageControl_SEMAdjust->setObjectName(QStringLiteral("PageControl_SEMAdjust"));
    PageControl_SEMAdjust->setGeometry(0, 652, 636, 305);
    TabSheet_Else = p::adjSheet(PageControl_SEMAdjust, "TabSheet_Else", QStringLiteral("Else"));
    TabSheet_EmissionDynamicFocus = p::adjSheet(PageControl_SEMAdjust, "TabSheet_EmissionDynamicFocus",
        QStringLiteral("Emi Mode/Dyn Focus"));
    TabSheet_Wobbler = p::adjSheet(PageControl_SEMAdjust, "TabSheet_Wobbler", QStringLiteral("Wobbler"));
    TabSheet_VAC = p::adjSheet(PageControl_SEMAdjust, "TabSheet_VAC", QStringLiteral("Vacuum"));
    TabSheet_WaterFlow = p::adjSheet(PageControl_SEMAdjust, "TabSheet_WaterFlow", QStringLiteral("Water Flow"));
    PageControl_SEMAdjust->OnChange = [this](QObject* s) { PageControl_SEMAdjustChange(s); };

    // Column page read-outs and choices.
    TGroupBox* column = p::adjGroup(TabSheet_Column, QStringLiteral("Column"), QRect(4, 4, 620, 520));
    // buildOpticsControls finds the group by this name to put the column bars in it, so the name
    // must stay the same in both places.
    column->setObjectName(QStringLiteral("GroupBox_Column"));
    const struct {
        TLabel** field;
        const char* name;
        const char* caption;
        int x, y;
    } readOuts[] = {
        { &Label_GunAlignXValue, "Label_GunAlignXValue", "Gun Align X", 8, 24 },
        { &Label_GunAlignYValue, "Label_GunAlignYValue", "Gun Align Y", 8, 44 },
        { &Label_ApAlignXValue, "Label_ApAlignXValue", "Ap Align X", 8, 64 },
        { &Label_ApAlignYValue, "Label_ApAlignYValue", "Ap Align Y", 8, 84 },
        { &Label_StigmaXValue, "Label_StigmaXValue", "Stigma X", 8, 104 },
        { &Label_StigmaYValue, "Label_StigmaYValue", "Stigma Y", 8, 124 },
        { &Label_FocusCValue, "Label_FocusCValue", "Focus C", 8, 144 },
        { &Label_FocusFValue, "Label_FocusFValue", "Focus F", 8, 164 },
        { &Label_GetWDVal, "Label_GetWDVal", "WD [mm]", 8, 184 },
        { &Label_ShiftXValue, "Label_ShiftXValue", "Shift X", 8, 204 },
        { &Label_ShiftYValue, "Label_ShiftYValue", "Shift Y", 8, 224 },
        { &Label_ScanRotationValue, "Label_ScanRotationValue", "Scan Rot", 8, 244 },
    };
    for (const auto& r : readOuts)
        *r.field = makeValue(column, r.name, QLatin1String(r.caption), r.x, r.y);
    RadioGroup_CLMode = new TRadioGroup(column);
    RadioGroup_CLMode->setObjectName(QStringLiteral("RadioGroup_CLMode"));
    RadioGroup_CLMode->setCaption(QStringLiteral("CL Mode : "));
    RadioGroup_CLMode->setGeometry(200, 20, 140, 84);
    RadioGroup_CLMode->setItems({ QStringLiteral("Off"), QStringLiteral("Normal"), QStringLiteral("High current") });
    // Selected before OnClick is attached, so choosing the initial item cannot send a CL mode.
    RadioGroup_CLMode->setItemIndex(1);
    RadioGroup_CLMode->OnClick = [this](QObject*) {
        // The item index itself is the mode number: 0 for Off, 1 for Normal and 2 for High
        // current. Reordering the items would change what is sent.
        if (ZSEMData)
            ZSEMData->SetCLMode(RadioGroup_CLMode->ItemIndex());
        RefreshApDataGrid();
    };
    RadioGroup_ApNo = new TRadioGroup(column);
    RadioGroup_ApNo->setObjectName(QStringLiteral("RadioGroup_ApNo"));
    RadioGroup_ApNo->setCaption(QStringLiteral("Aperture No"));
    RadioGroup_ApNo->setGeometry(350, 20, 200, 84);
    RadioGroup_ApNo->setColumns(3);
    RadioGroup_ApNo->setItems({ QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
        QStringLiteral("5"), QStringLiteral("6") });
    // Item 0 is shown first, again ahead of the handler, so this choice does not ask for an
    // aperture change.
    RadioGroup_ApNo->setItemIndex(0);
    RadioGroup_ApNo->OnClick = [this](QObject*) {
        // Apertures count from 1 and items from 0, so the third item asks for aperture 3. Nothing
        // is sent when that aperture is already current, which keeps a selection that merely
        // follows the present state from issuing the command again.
        if (ZSEMData && ZSEMData->GetApertureNo() != RadioGroup_ApNo->ItemIndex() + 1) {
            ZSEMData->SetApertureNo(RadioGroup_ApNo->ItemIndex() + 1);
            RefreshApDataGrid();
        }
    };

    // The builders fill sheets created above. buildOpticsControls also needs the named column
    // group, so none of these calls may move ahead of that part.
    buildEHTPage();
    buildDetectorPage();
    buildLowerPages();
    buildOpticsControls();
    buildColumnExtras();
    buildCoefficientExtras();
    buildApertureAndWobblerPages();
    buildDetectorExtras();

    // The window sees the keys of its edits first.
    for (QWidget* edit : findChildren<QLineEdit*>())
        SetOnKeyPress(edit, [this](char& key) { FormKeyPress(key); });
    // findChildren returns what exists at this moment. An edit created after these two loops would
    // not pass its keys to FormKeyPress, and Enter would not move on from it.
    for (QWidget* edit : findChildren<QAbstractSpinBox*>())
        SetOnKeyPress(edit, [this](char& key) { FormKeyPress(key); });

    Timer_Monitor = new TTimer(this);
    Timer_Monitor->setInterval(500);
    // Created switched off, so building the window does not start the polling; once enabled it
    // fires every half second.
    Timer_Monitor->setEnabled(false);
    Timer_Monitor->OnTimer = [this] { Timer_MonitorTimer(); };
}

// Builds the supply rows, the main EHT switch, the chip data and the parameter query. The edits
// and ON buttons of the rows work apart: an edit sets a value when it is left, a button switches
// the supply.
void TFormZSemAdj::buildEHTPage()
{
    namespace p = zsemadjpages;
    TTabSheet* page = TabSheet_EHT;
    const struct {
        const char* caption;
        TNumEdit** edit;
        const char* editName;
        // Upper limit of the edit; the lower one is 0 for every row. The limits are repeated in
        // the captions of all rows but the first, so change both together.
        double max;
        TKyrBtn** on;
        const char* onName;
        // May be null: the suppressor row has no status label, and the loop then skips creating
        // one.
        TLabel** state;
        const char* stateName;
        void (TFormZSemAdj::*exit)(QObject*);
    } rows[] = {
        { "EHT Volt (V)", &NumEdit_EHTVolt, "NumEdit_EHTVolt", 30000, &KyrBtn_EHTVoltOn, "KyrBtn_EHTVoltOn",
            &Label_EHTCondition, "Label_EHTCondition", &TFormZSemAdj::NumEdit_EHTVoltExit },
        { "Filament  (0~3000mA)", &NumEdit_FilCurrent, "NumEdit_FilCurrent", 3000, &KyrBtn_FilCurrentOn,
            "KyrBtn_FilCurrentOn", &Label_FilamentCondition, "Label_FilamentCondition",
            &TFormZSemAdj::NumEdit_FilCurrentExit },
        { "Liner Volt (0~10000V)", &NumEdit_LinerVolt, "NumEdit_LinerVolt", 10000, &KyrBtn_LinerVoltOn,
            "KyrBtn_LinerVoltOn", &Label_LinerCondition, "Label_LinerCondition", &TFormZSemAdj::NumEdit_LinerVoltExit },
        { "Supressor Volt (0~1000V)", &NumEdit_SupressorVolt, "NumEdit_SupressorVolt", 1000, &KyrBtn_SupressorVoltOn,
            "KyrBtn_SupressorVoltOn", nullptr, nullptr, &TFormZSemAdj::NumEdit_SupressorVoltExit },
        { "Ext Volt (0~10000V)", &NumEdit_ExtVolt, "NumEdit_ExtVolt", 10000, &KyrBtn_ExtVoltOn, "KyrBtn_ExtVoltOn",
            &Label_ExtCondition, "Label_ExtCondition", &TFormZSemAdj::NumEdit_ExtVoltExit },
    };
    int y = 12;
    // The exit handler is copied into each lambda as f. Capturing the row by reference would leave
    // a dangling reference, because the table is gone when this method returns.
    for (const auto& r : rows) {
        adjustcontrols::Label(page, nullptr, QLatin1String(r.caption), 8, y + 3);
        *r.edit = makeEdit(page, r.editName, QRect(170, y, 80, 20), 0, r.max, 0, "%0.0f");
        (*r.edit)->OnExit = [this, f = r.exit](QObject* s) { (this->*f)(s); };
        *r.on = makeButton(page, r.onName, QStringLiteral("ON"), QRect(260, y, 50, 20), true);
        (*r.on)->OnClick = [this](QObject* s) { SupplyOnClick(s); };
        if (r.state)
            *r.state = makeValue(page, r.stateName, QString(), 320, y + 3);
        // Five rows at a spacing of 28 take y from 12 to 152; the EHT button and the two groups
        // below are placed from that final value, so an added row pushes them down.
        y += 28;
    }
    KyrBtn_EHTOn = makeButton(page, "KyrBtn_EHTOn", QStringLiteral("EHT ON"), QRect(8, y + 4, 100, 28), true);
    KyrBtn_EHTOn->OnClick = [this](QObject* s) { KyrBtn_EHTOnClick(s); };

    TGroupBox* chip = p::adjGroup(page, QStringLiteral("TFE Chip Data"), QRect(4, y + 40, 400, 190));
    adjustcontrols::Label(chip, nullptr, QStringLiteral("Filament MAX (mA)"), 8, 22);
    NumEdit_FilMax = makeEdit(chip, "NumEdit_FilMax", QRect(170, 20, 80, 20), 1000, 3000, 3000, "%0.0f");
    // The maximum has its own exit handler because it goes to both TFEData and CANCom, while the
    // other four chip edits share TFEDataEditExit and change TFEData alone.
    NumEdit_FilMax->OnExit = [this](QObject* s) { NumEdit_FilMaxExit(s); };
    KyrBtn_FilMaxSet = makeButton(chip, "KyrBtn_FilMaxSet", QStringLiteral("Set"), QRect(260, 20, 50, 20));
    KyrBtn_FilMaxSet->OnClick = [this](QObject* s) { KyrBtn_FilMaxSetClick(s); };
    adjustcontrols::Label(chip, nullptr, QStringLiteral("Ext MAX (V)"), 8, 48);
    NumEdit_ExtMax = makeEdit(chip, "NumEdit_ExtMax", QRect(170, 46, 80, 20), 0, 10000, 10000, "%0.0f");
    adjustcontrols::Label(chip, nullptr, QStringLiteral("Filament  (0~3000mA)"), 8, 74);
    NumEdit_TFETargetFil = makeEdit(chip, "NumEdit_TFETargetFil", QRect(170, 72, 80, 20), 0, 3000, 0, "%0.0f");
    adjustcontrols::Label(chip, nullptr, QStringLiteral("Ext Volt (0~10000V)"), 8, 100);
    NumEdit_TFETargetExt = makeEdit(chip, "NumEdit_TFETargetExt", QRect(170, 98, 80, 20), 0, 10000, 0, "%0.0f");
    adjustcontrols::Label(chip, nullptr, QStringLiteral("Supressor (0~1000V)"), 8, 126);
    NumEdit_TFETargetSup = makeEdit(chip, "NumEdit_TFETargetSup", QRect(170, 124, 80, 20), 0, 1000, 300, "%0.0f");
    for (TNumEdit* e : { NumEdit_ExtMax, NumEdit_TFETargetFil, NumEdit_TFETargetExt, NumEdit_TFETargetSup })
        e->OnExit = [this](QObject* s) { TFEDataEditExit(s); };
    KyrBtn_SaveTFEData = makeButton(chip, "KyrBtn_SaveTFEData", QStringLiteral("Save"), QRect(260, 124, 60, 20));
    KyrBtn_SaveTFEData->OnClick = [this](QObject* s) { KyrBtn_SaveTFEDataClick(s); };
    // A toggle, so that one button both starts and stops the emission; KyrBtn_TFEStartClick
    // decides by its state after the press.
    KyrBtn_TFEStart
        = makeButton(chip, "KyrBtn_TFEStart", QStringLiteral("Emission Start"), QRect(8, 154, 120, 28), true);
    KyrBtn_TFEStart->OnClick = [this](QObject* s) { KyrBtn_TFEStartClick(s); };

    TGroupBox* para = p::adjGroup(page, QStringLiteral("Get Parameter"), QRect(410, y + 40, 210, 190));
    const struct {
        TSpinEdit** field;
        const char* name;
        const char* caption;
        // The limits keep each value within 0 to 255, because KyrBtn_GetParameterClick casts all
        // three to uint8_t.
        int min, max, value;
    } spins[] = {
        { &SpinEdit_ParaSupply, "SpinEdit_ParaSupply", "Supply", 0, 100, 72 },
        { &SpinEdit_ParaMember, "SpinEdit_ParaMember", "Member", 1, 14, 9 },
        { &SpinEdit_ParaIndex, "SpinEdit_ParaIndex", "Index", 0, 2, 0 },
    };
    int sy = 20;
    for (const auto& s : spins) {
        adjustcontrols::Label(para, nullptr, QLatin1String(s.caption), 8, sy + 3);
        auto* e = new TSpinEdit(para);
        e->setObjectName(QLatin1String(s.name));
        e->setGeometry(80, sy, 80, 22);
        e->setMinValue(s.min);
        e->setMaxValue(s.max);
        e->setValue(s.value);
        *s.field = e;
        sy += 28;
    }
    KyrBtn_GetParameter = makeButton(para, "KyrBtn_GetParameter", QStringLiteral("Get Parameter"), QRect(8, sy, 120, 24));
    KyrBtn_GetParameter->OnClick = [this](QObject* s) { KyrBtn_GetParameterClick(s); };
    Label_ParaData = makeValue(para, "Label_ParaData", QString(), 8, sy + 32);
}

void TFormZSemAdj::buildDetectorPage()
{
    namespace p = zsemadjpages;
    TGroupBox* g = p::adjGroup(TabSheet_Detector, QStringLiteral("SED Factor"), QRect(4, 300, 400, 120));
    const struct {
        TNumEdit** field;
        const char* name;
        const char* caption;
        double min, max, value;
        // K4 and A4 are shown but cannot be edited. SEDFactorEditExit still has setters for them,
        // so enabling a row here is enough to make it work.
        bool enabled;
    } rows[] = {
        { &NumEdit_SEDK_K1, "NumEdit_SEDK_K1", "K1(W)", 0, 5, 1.0, true },
        { &NumEdit_SEDK_K2, "NumEdit_SEDK_K2", "K2(R)", 0, 5, 1.0, true },
        { &NumEdit_SEDK_K3, "NumEdit_SEDK_K3", "K3(L)", 0, 5, 1.0, true },
        { &NumEdit_SEDK_K4, "NumEdit_SEDK_K4", "K4", 0, 5, 1.0, false },
        { &NumEdit_SEDK_A1, "NumEdit_SEDK_A1", "A1(W)", -10, 10, 0.0, true },
        { &NumEdit_SEDK_A2, "NumEdit_SEDK_A2", "A2(R)", -10, 10, 0.0, true },
        { &NumEdit_SEDK_A3, "NumEdit_SEDK_A3", "A3(L)", -10, 10, 0.0, true },
        { &NumEdit_SEDK_A4, "NumEdit_SEDK_A4", "A4", -10, 10, 0.0, false },
    };
    int i = 0;
    for (const auto& r : rows) {
        // Four edits to a line: K1 to K4 come first at y = 20, then A1 to A4 at y = 60. The order
        // of the table therefore decides which factor stands above which offset.
        const int x = 8 + (i % 4) * 96;
        const int y = 20 + (i / 4) * 40;
        adjustcontrols::Label(g, nullptr, QLatin1String(r.caption), x, y);
        *r.field = makeEdit(g, r.name, QRect(x, y + 16, 70, 20), r.min, r.max, r.value, "%0.2f");
        (*r.field)->setEnabled(r.enabled);
        (*r.field)->OnExit = [this](QObject* s) { SEDFactorEditExit(s); };
        ++i;
    }
    KyrBtn_SaveSEDFactor = makeButton(g, "KyrBtn_SaveSEDFactor", QStringLiteral("Save"), QRect(300, 96, 90, 20));
    KyrBtn_SaveSEDFactor->OnClick = [this](QObject* s) { KyrBtn_SaveSEDFactorClick(s); };
}

// Fills three sheets of the lower page control. The button tables hold member function pointers or
// share one handler, which then tells the buttons apart by the sender.
void TFormZSemAdj::buildLowerPages()
{
    // "Else".
    const struct {
        TKyrBtn** field;
        const char* name;
        const char* caption;
        void (TFormZSemAdj::*click)(QObject*);
    } buttons[] = {
        { &KyrBtn_ComLog, "KyrBtn_ComLog", "Com Log", &TFormZSemAdj::KyrBtn_ComLogClick },
        { &KyrBtn_HardwareMonitor, "KyrBtn_HardwareMonitor", "H/W Monitor",
            &TFormZSemAdj::KyrBtn_HardwareMonitorClick },
        { &KyrBtn_EOVersion, "KyrBtn_EOVersion", "EO Version", &TFormZSemAdj::KyrBtn_VersionClick },
        { &KyrBtn_EHTVersion, "KyrBtn_EHTVersion", "EHT Version", &TFormZSemAdj::KyrBtn_VersionClick },
        { &KyrBtn_VACVersion, "KyrBtn_VACVersion", "VAC Version", &TFormZSemAdj::KyrBtn_VersionClick },
        { &KyrBtn_AllUpdate, "KyrBtn_AllUpdate", "All update", &TFormZSemAdj::KyrBtn_AllUpdateClick },
        { &KyrBtn_TFEMonitor, "KyrBtn_TFEMonitor", "TFE Monitor", &TFormZSemAdj::KyrBtn_TFEMonitorClick },
        { &KyrBtn_ShowApAlignForm, "KyrBtn_ShowApAlignForm", "AP Align",
            &TFormZSemAdj::KyrBtn_ShowApAlignFormClick },
        { &KyrBtn_ShowCalibration, "KyrBtn_ShowCalibration", "Calibration",
            &TFormZSemAdj::KyrBtn_ShowCalibrationClick },
    };
    // Button n stands at 8 + 28 * n. The version labels below are placed to match: EO Version is
    // button 2 at y = 64 and its labels are at 68. A row inserted above it would break that
    // alignment.
    int y = 8;
    for (const auto& b : buttons) {
        *b.field = makeButton(TabSheet_Else, b.name, QLatin1String(b.caption), QRect(8, y, 110, 24));
        if (b.click)
            (*b.field)->OnClick = [this, f = b.click](QObject* s) { (this->*f)(s); };
        y += 28;
    }
    Label_EOFirmVersion = makeValue(TabSheet_Else, "Label_EOFirmVersion", QStringLiteral("EO Firm"), 140, 68);
    Label_EOHardVersion = makeValue(TabSheet_Else, "Label_EOHardVersion", QStringLiteral("EO Hard"), 300, 68);
    Label_EHTFirmVersion = makeValue(TabSheet_Else, "Label_EHTFirmVersion", QStringLiteral("EHT Firm"), 140, 96);
    Label_EHTHardVersion = makeValue(TabSheet_Else, "Label_EHTHardVersion", QStringLiteral("EHT Hard"), 300, 96);
    Label_VACFirmVersion = makeValue(TabSheet_Else, "Label_VACFirmVersion", QStringLiteral("VAC Firm"), 140, 124);
    // A placeholder until a version has been read, so an empty field is not mistaken for an
    // answer.
    for (TLabel* l : { Label_EOFirmVersion, Label_EOHardVersion, Label_EHTFirmVersion, Label_EHTHardVersion,
             Label_VACFirmVersion })
        l->setCaption(QStringLiteral("xxxxx"));

    // "Vacuum".
    KyrBtn_V3Open = makeButton(TabSheet_VAC, "KyrBtn_V3Open", QStringLiteral("V3 Open"), QRect(8, 8, 90, 28), true);
    KyrBtn_V3Open->OnClick = [this](QObject* s) { KyrBtn_V3OpenClick(s); };
    KyrBtn_V3Close = makeButton(TabSheet_VAC, "KyrBtn_V3Close", QStringLiteral("Close"), QRect(104, 8, 90, 28));
    KyrBtn_V3Close->OnClick = [this](QObject* s) { KyrBtn_V3CloseClick(s); };
    KyrBtn_EVAC = makeButton(TabSheet_VAC, "KyrBtn_EVAC", QStringLiteral("Evac"), QRect(8, 44, 90, 28));
    KyrBtn_EVAC->OnClick = [this](QObject* s) { KyrBtn_EVACClick(s); };
    KyrBtn_VENT = makeButton(TabSheet_VAC, "KyrBtn_VENT", QStringLiteral("VENT"), QRect(104, 44, 90, 28));
    KyrBtn_VENT->OnClick = [this](QObject* s) { KyrBtn_VENTClick(s); };
    RadioGroup_Baking = new TRadioGroup(TabSheet_VAC);
    RadioGroup_Baking->setObjectName(QStringLiteral("RadioGroup_Baking"));
    RadioGroup_Baking->setCaption(QStringLiteral("Baking Mode"));
    RadioGroup_Baking->setGeometry(220, 8, 150, 84);
    // The order counts: KyrBtn_BakeOnClick sends the chosen index as the baking mode, 0 for Over
    // Night, 1 for Weekend and 2 for Quick.
    RadioGroup_Baking->setItems({ QStringLiteral("Over Night"), QStringLiteral("Weekend"), QStringLiteral("Quick") });
    RadioGroup_Baking->setItemIndex(0);
    KyrBtn_BakeOn = makeButton(TabSheet_VAC, "KyrBtn_BakeOn", QStringLiteral("Baking"), QRect(380, 8, 110, 28), true);
    KyrBtn_BakeOn->OnClick = [this](QObject* s) { KyrBtn_BakeOnClick(s); };
    KyrBtn_BakeOff = makeButton(TabSheet_VAC, "KyrBtn_BakeOff", QStringLiteral("Baking Break"), QRect(380, 44, 110, 28));
    KyrBtn_BakeOff->OnClick = [this](QObject* s) { KyrBtn_BakeOffClick(s); };
    Label_BakeDetail = makeValue(TabSheet_VAC, "Label_BakeDetail", QString(), 220, 100);
    Label_BakeDetail->resize(300, 16);

    // "Water Flow": test signals to the column controller.
    const struct {
        TKyrBtn** field;
        const char* name;
        const char* caption;
    } water[] = {
        { &KyrBtn_WaterFlowFailure, "KyrBtn_WaterFlowFailure", "Water Flow Failure" },
        { &KyrBtn_WaterFlowOK, "KyrBtn_WaterFlowOK", "Water Flow OK" },
        { &KyrBtn_PowerOff, "KyrBtn_PowerOff", "Power OFF" },
        { &KyrBtn_PowerOn, "KyrBtn_PowerOn", "Power ON" },
    };
    y = 8;
    for (const auto& w : water) {
        *w.field = makeButton(TabSheet_WaterFlow, w.name, QLatin1String(w.caption), QRect(8, y, 140, 28));
        (*w.field)->OnClick = [this](QObject* s) { WaterFlowPageClick(s); };
        y += 34;
    }
}

void TFormZSemAdj::FormKeyPress(char& Key)
{
    // Enter goes on to the next control; leaving the edit applies its value.
    if (Key == '\r') {
        // A zero key marks the character as used up, following the VCL convention for key
        // handlers, so the edit does not process Enter as well.
        Key = 0;
        focusNextChild();
    }
}

// ---------------------------------------------------------------- EHT page

QString TFormZSemAdj::SupplyStatusText(int state)
{
    // Any state outside 0 to 3 falls to the default text, so an unexpected byte from the link
    // still gives a readable label.
    switch (state) {
    case 0:
        return QStringLiteral("Power Off");
    case 1:
        return QStringLiteral("Power On");
    case 2:
        return QStringLiteral("On Taget");
    case 3:
        return QStringLiteral("Ramping");
    default:
        return QStringLiteral("Else");
    }
}

// Sets the toggles from the link's own flags and not from the last press. A button whose command
// did not change the flag thus returns to the state the link reports.
void TFormZSemAdj::RefreshEHTButtons()
{
    if (!CANCom)
        return;
    const TCANCom& c = *CANCom;
    KyrBtn_EHTVoltOn->setDown(c.EHTOn);
    KyrBtn_FilCurrentOn->setDown(c.FilamentOn);
    KyrBtn_LinerVoltOn->setDown(c.LinerOn);
    KyrBtn_SupressorVoltOn->setDown(c.SuppressorOn);
    KyrBtn_ExtVoltOn->setDown(c.ExtractorOn);
    KyrBtn_ScinitillatorOn->setDown(c.ScintillatorOn);
    KyrBtn_CapVoltOn->setDown(c.CapOn);
    KyrBtn_GridVoltOn->setDown(c.GridOn);
}

// Brings four supply edits back to the link's set values. It stays away from an edit that has the
// focus, and from all of them while an exit handler is at work.
void TFormZSemAdj::RefreshEHTEdits()
{
    if (!CANCom || EHTEditBusy)
        return;
    const TCANCom& c = *CANCom;
    const std::pair<TNumEdit*, int32_t> edits[] = {
        { NumEdit_FilCurrent, c.FilSet },
        { NumEdit_LinerVolt, c.LinerSet },
        { NumEdit_SupressorVolt, c.SuppressorSet },
        { NumEdit_ExtVolt, c.ExtVSet },
    };
    // The comparison is made on rounded values, so an edit already showing the target is not
    // written again. For 2500.3 against 2500 nothing happens.
    for (const auto& [edit, target] : edits)
        if (!edit->hasFocus() && zsemadjpages::nearest(edit->DoubleValue()) != target)
            edit->setDoubleValue(target);
}

void TFormZSemAdj::RefreshSupplyStates()
{
    if (!CANCom)
        return;
    // The link's state bytes: EHT, filament, extractor, liner.
    const TCANCom& c = *CANCom;
    // The indexes follow the link's order, in which the extractor comes before the liner; the rows
    // on the page have them the other way round. The suppressor has no entry here, in line with
    // its missing label.
    Label_EHTCondition->setCaption(SupplyStatusText(c.SupplyState[0]));
    Label_FilamentCondition->setCaption(SupplyStatusText(c.SupplyState[1]));
    Label_ExtCondition->setCaption(SupplyStatusText(c.SupplyState[2]));
    Label_LinerCondition->setCaption(SupplyStatusText(c.SupplyState[3]));
}

// Runs an exit handler's work with the refresh of the edits held off. This matters while a
// confirmation is open: the edit has lost the focus, so RefreshEHTEdits would otherwise put the
// old set value back before the typed one is read.
void TFormZSemAdj::applyEHTEdit(const std::function<void()>& apply)
{
    EHTEditBusy = true;
    apply();
    EHTEditBusy = false;
}

void TFormZSemAdj::NumEdit_EHTVoltExit(QObject*)
{
    applyEHTEdit([this] {
        // Only stores the target. No supply command is issued here; switching is done by the row's
        // ON button or by the EHT button.
        if (CANCom)
            CANCom->TargetEHT = zsemadjpages::nearest(NumEdit_EHTVolt->DoubleValue());
    });
}

void TFormZSemAdj::NumEdit_FilCurrentExit(QObject*)
{
    applyEHTEdit([this] {
        if (!CANCom)
            return;
        // The typed value is read after the answer, not before the question, so it depends on the
        // edit staying untouched while the dialog is open. On Cancel the link's present set value
        // goes back into the edit, which then no longer shows a current that was never sent.
        if (MessageDlg(QStringLiteral("Filamet Change O.K ?"), TMsgDlgType::mtConfirmation, mbOKCancel) == mrOk)
            CANCom->SetFilamentCurrent(zsemadjpages::nearest(NumEdit_FilCurrent->DoubleValue()));
        else
            NumEdit_FilCurrent->setDoubleValue(CANCom->FilSet);
    });
}

void TFormZSemAdj::NumEdit_LinerVoltExit(QObject*)
{
    applyEHTEdit([this] {
        // Sent at once without a question, unlike the filament and the extractor, whose changes
        // must be confirmed.
        if (CANCom)
            CANCom->SetLinerVoltage(zsemadjpages::nearest(NumEdit_LinerVolt->DoubleValue()));
    });
}

void TFormZSemAdj::NumEdit_SupressorVoltExit(QObject*)
{
    applyEHTEdit([this] {
        if (CANCom)
            CANCom->SetSupressorVoltage(zsemadjpages::nearest(NumEdit_SupressorVolt->DoubleValue()));
    });
}

void TFormZSemAdj::NumEdit_ExtVoltExit(QObject*)
{
    applyEHTEdit([this] {
        if (!CANCom)
            return;
        // Same course as for the filament: OK sends the rounded voltage, Cancel restores ExtVSet.
        // Both outcomes happen inside applyEHTEdit, so no refresh comes between the answer and the
        // edit.
        if (MessageDlg(QStringLiteral("Ectractor Change O.K ?"), TMsgDlgType::mtConfirmation, mbOKCancel) == mrOk)
            CANCom->SetExtVoltage(zsemadjpages::nearest(NumEdit_ExtVolt->DoubleValue()));
        else
            NumEdit_ExtVolt->setDoubleValue(CANCom->ExtVSet);
    });
}

void TFormZSemAdj::SupplyOnClick(QObject* Sender)
{
    if (!CANCom)
        return;
    TCANCom& c = *CANCom;
    // An unchecked cast, so this handler may be attached to TKyrBtn controls only. Down() already
    // holds the state after the press, which is the state to be commanded.
    auto* b = static_cast<TKyrBtn*>(Sender);
    const bool on = b->Down();
    if (b == KyrBtn_EHTVoltOn)
        c.SetEHTOn(on);
    else if (b == KyrBtn_FilCurrentOn)
        c.SetFilamentOn(on);
    else if (b == KyrBtn_LinerVoltOn)
        c.SetLinerOn(on);
    else if (b == KyrBtn_SupressorVoltOn)
        c.SetSupressorOn(on);
    else if (b == KyrBtn_ExtVoltOn)
        c.SetExtOn(on);
}

void TFormZSemAdj::KyrBtn_EHTOnClick(QObject*)
{
    if (!ZSEMData)
        return;
    // The button's state after the press chooses the direction, so pressing it when it is down
    // stops the EHT.
    if (KyrBtn_EHTOn->Down())
        ZSEMData->StartEHT();
    else
        ZSEMData->StopEHT();
}

void TFormZSemAdj::NumEdit_FilMaxExit(QObject*)
{
    // One rounded value goes to both places, so the chip data and the link keep the same limit.
    // Either may be absent without hindering the other. SendFilamentMax is not called until the
    // Set button is pressed.
    const int32_t v = zsemadjpages::nearest(NumEdit_FilMax->DoubleValue());
    if (TFEData)
        TFEData->LimitFilA = v;
    if (CANCom)
        CANCom->FilamentMax = v;
}

void TFormZSemAdj::KyrBtn_FilMaxSetClick(QObject*)
{
    if (CANCom)
        CANCom->SendFilamentMax();
}

void TFormZSemAdj::TFEDataEditExit(QObject* Sender)
{
    if (!TFEData)
        return;
    // Only TNumEdit controls may use this handler, as the cast is not checked. The values change
    // in memory here; KyrBtn_SaveTFEDataClick is what asks TFEData to save them.
    auto* e = static_cast<TNumEdit*>(Sender);
    const int32_t v = zsemadjpages::nearest(e->DoubleValue());
    if (e == NumEdit_ExtMax)
        TFEData->LimitExtV = v;
    else if (e == NumEdit_TFETargetFil)
        TFEData->TargetFilA = v;
    else if (e == NumEdit_TFETargetExt)
        TFEData->TargetExtV = v;
    else if (e == NumEdit_TFETargetSup)
        TFEData->TargetSupV = v;
}

void TFormZSemAdj::KyrBtn_SaveTFEDataClick(QObject*)
{
    QString error;
    // The message appears only when saving reports a failure. With no TFEData the click does
    // nothing, and a successful save is silent.
    if (TFEData && !TFEData->SaveParameters(&error))
        MessageDlg(error, TMsgDlgType::mtError, mbOK);
}

// Starts the emission when the toggle goes down and stops it when it comes up. While the start-up
// sequence is still running, stopping needs a confirmation first; outside states 30 to 36 it
// happens at once.
void TFormZSemAdj::KyrBtn_TFEStartClick(QObject*)
{
    namespace p = zsemadjpages;
    if (!ZSEMData)
        return;
    TZSEMData& d = *ZSEMData;
    if (KyrBtn_TFEStart->Down()) {
        d.StartEmission();
        return;
    }
    if (d.SequenceState >= p::kGunStartFirst && d.SequenceState <= p::kGunStartLast) {
        if (MessageDlg(QStringLiteral("Abort Gun Startup Sequence O.K ?"), TMsgDlgType::mtConfirmation, mbOKCancel)
            != mrOk) {
            // The start-up goes on; the button shows it.
            KyrBtn_TFEStart->setDown(true);
            return;
        }
        // The sequence is taken out of its start-up states before the emission is stopped, so it
        // is no longer marked as starting when StopEmission runs.
        d.SequenceState = 0;
    }
    d.StopEmission();
}

void TFormZSemAdj::KyrBtn_GetParameterClick(QObject*)
{
    if (!CANCom)
        return;
    // Hides the previous result while the new request is waiting, so an old number cannot be taken
    // for the answer.
    Label_ParaData->setCaption(QStringLiteral("*******"));
    CANCom->RequestParameter(static_cast<uint8_t>(SpinEdit_ParaSupply->Value()),
        static_cast<uint8_t>(SpinEdit_ParaMember->Value()), static_cast<uint8_t>(SpinEdit_ParaIndex->Value()));
    // -1 stands for no reply. Both waits are always made and a later reply replaces an earlier
    // one: 120 followed by -1 shows 120, 120 followed by 130 shows 130, and two times -1 shows -1.
    int32_t reply = -1;
    for (int i = 0; i < 2; ++i) {
        WaitWithMessages(zsemadjpages::kParameterWaitMs);
        const int32_t r = CANCom->GetParameterReply();
        if (r != -1)
            reply = r;
    }
    Label_ParaData->setCaption(QString::number(reply));
}

void TFormZSemAdj::SEDFactorEditExit(QObject* Sender)
{
    if (!KyrCom)
        return;
    auto* e = static_cast<TNumEdit*>(Sender);
    const double v = e->DoubleValue();
    TKyrCom& k = *KyrCom;
    // Pairs each edit with its setter, so that one handler can serve all eight. An edit that is
    // missing here could be left without its factor being sent.
    const std::pair<TNumEdit*, void (TKyrCom::*)(double)> setters[] = {
        { NumEdit_SEDK_K1, &TKyrCom::SetSedK1 },
        { NumEdit_SEDK_K2, &TKyrCom::SetSedK2 },
        { NumEdit_SEDK_K3, &TKyrCom::SetSedK3 },
        { NumEdit_SEDK_K4, &TKyrCom::SetSedK4 },
        { NumEdit_SEDK_A1, &TKyrCom::SetSedA1 },
        { NumEdit_SEDK_A2, &TKyrCom::SetSedA2 },
        { NumEdit_SEDK_A3, &TKyrCom::SetSedA3 },
        { NumEdit_SEDK_A4, &TKyrCom::SetSedA4 },
    };
    // The setter is copied into the lambda under its own name because C++17 does not let a lambda
    // capture a structured binding directly.
    for (const auto& [edit, set] : setters)
        if (edit == e)
            adjustcontrols::Guarded([&k, set = set, v] { (k.*set)(v); });
    // Runs after the setter, so the contrast and brightness bars are reread with the new factor
    // already passed on.
    RefreshSEDScrollBars();
}

// ---------------------------------------------------------------- vacuum

void TFormZSemAdj::KyrBtn_V3OpenClick(QObject*)
{
    if (!CANCom)
        return;
    if (KyrBtn_V3Open->Down()) {
        CANCom->SetValveV3(true);
        return;
    }
    // The toggle has come up, which means close. It passes itself as the sender, so that a refusal
    // can press it down again.
    KyrBtn_V3CloseClick(KyrBtn_V3Open);
}

void TFormZSemAdj::KyrBtn_V3CloseClick(QObject* Sender)
{
    if (!CANCom)
        return;
    // The valve is not closed while the link reports the EHT as on. After a refusal the toggle is
    // set back only if it caused the call; the Close button has no lasting state to restore.
    if (CANCom->EHTOn) {
        MessageBox(QStringLiteral("Now EHT ON, Please EHT Shutdown and try again."), QString(), MB_OK);
        if (Sender == KyrBtn_V3Open)
            KyrBtn_V3Open->setDown(true);
        return;
    }
    CANCom->SetValveV3(false);
}

void TFormZSemAdj::KyrBtn_EVACClick(QObject*)
{
    // The link is tested first, so without one the operator is not asked a question that could
    // have no effect.
    if (CANCom
        && MessageDlg(QStringLiteral("EVAC SEM. Continue O.K. ?"), TMsgDlgType::mtConfirmation, mbOKCancel) == mrOk)
        CANCom->EvacSEM();
}

void TFormZSemAdj::KyrBtn_VENTClick(QObject*)
{
    if (CANCom
        && MessageDlg(QStringLiteral("VENT SEM. Continue O.K. ?"), TMsgDlgType::mtConfirmation, mbOKCancel) == mrOk)
        CANCom->VentSEM();
}

void TFormZSemAdj::KyrBtn_BakeOnClick(QObject*)
{
    namespace p = zsemadjpages;
    if (!CANCom)
        return;
    // The toggle has been released: the blinking ends and the break command goes out, the same one
    // the Baking Break button sends.
    if (!KyrBtn_BakeOn->Down()) {
        KyrBtn_BakeOn->StopBlink();
        CANCom->SetBake(p::kBakeBreak);
        return;
    }
    // Checked before the blinking starts and before anything is sent. The button is raised again,
    // so it does not look as if baking had begun.
    if (CANCom->BakeState == p::kBakeDisabled) {
        MessageDlg(QStringLiteral("Can not start Baking !! HT Connector Pluged in."), TMsgDlgType::mtError, mbOK);
        KyrBtn_BakeOn->setDown(false);
        return;
    }
    KyrBtn_BakeOn->StartBlink();
    // The index is read when the button is pressed; choosing another mode later has no effect on a
    // baking already requested.
    CANCom->SetBake(static_cast<uint8_t>(RadioGroup_Baking->ItemIndex()));
}

void TFormZSemAdj::KyrBtn_BakeOffClick(QObject*)
{
    if (CANCom)
        CANCom->SetBake(zsemadjpages::kBakeBreak);
}

void TFormZSemAdj::WaterFlowPageClick(QObject* Sender)
{
    if (!CANCom)
        return;
    // Each pair of buttons reports the two states of one signal through the same setter, false for
    // failure or power off and true for the normal state. These are plain buttons, so the page
    // does not show which was sent last.
    if (Sender == KyrBtn_WaterFlowFailure)
        CANCom->SetWaterFlowState(false);
    else if (Sender == KyrBtn_WaterFlowOK)
        CANCom->SetWaterFlowState(true);
    else if (Sender == KyrBtn_PowerOff)
        CANCom->SetPowerState(false);
    else if (Sender == KyrBtn_PowerOn)
        CANCom->SetPowerState(true);
}
