// The process-data dialog: its window and controls.
#include "processing/ProcDataDlg.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>

#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/controls/NumEdit.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "processing/EditorControls.h"
#include "processing/ProcessPages.h"

// Creates the dialog's controls in code, at fixed pixel positions, and ties their events to
// handler methods of the class. The constructor sets up the form, then the header, the page
// control with its tab sheets, and last the three bottom buttons. Controls repeated across the
// four record pages go into Pages, and their handlers mostly receive the page as an argument; the
// rest go into named members. The etch and deposition condition lists ask the dialog at paint time
// how a row should look. The global pointer starts null and the constructor does not set it, so
// whoever creates the dialog has to.
TKYRPropertyDlg_ProcessData* KYRPropertyDlg_ProcessData = nullptr;

namespace procdatadlg
{
// Draws the etch or deposition condition list: usable conditions bold in the
// normal colours, the others grey and not bold.
class ConditionDelegate : public QStyledItemDelegate
{
public:
    // The parent passed in is the condition list itself, so Qt deletes the delegate together with
    // that list. The dialog pointer is not owned and must stay valid for as long as the list can
    // paint.
    ConditionDelegate(TKYRPropertyDlg_ProcessData* dialog, TProcDataPage page, QObject* parent)
        : QStyledItemDelegate(parent)
        , dialog_(dialog)
        , page_(page)
    {
    }
    // Paints the whole item without calling the base class, so background, font, colour and text
    // all have to be handled here. The look is asked for on every paint by row number, so rows
    // must stay in the order ConditionLook expects, and a changed result shows at the next
    // repaint.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        // The background goes first because the text is drawn straight over it; without this fill,
        // a row that loses its selection would keep the old highlight.
        painter->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
        const auto look = dialog_->ConditionLook(page_, index.row());
        QColor pen = selected ? option.palette.highlightedText().color() : option.palette.text().color();
        // Grey is applied after the selection colour and replaces it, so a grey condition stays
        // recognisable even while it is the highlighted row.
        if (look.Grey)
            pen = QColor(0x80, 0x80, 0x80);
        QFont font = option.font;
        // Called for both true and false, so the weight comes from the look alone and not from
        // whatever weight the option's font already had.
        font.setBold(look.Bold);
        painter->setFont(font);
        painter->setPen(pen);
        // Only the left edge moves, by 2 pixels, to keep the text off the border; the right edge
        // stays where it was.
        painter->drawText(option.rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
    }

private:
    TKYRPropertyDlg_ProcessData* dialog_;
    TProcDataPage page_;
};

// Makes the overlap boxes of the record pages and the one for beam size slicing, so a limit
// changed here applies to all of them. Values are percentages held below 100, and negative ones
// are allowed. The arrows move by 10. No handler is attached; the callers connect editingFinished
// themselves.
TSpinEdit* overlapSpin(QWidget* parent, const QString& name, const QRect& geometry)
{
    auto* s = NamedControl(new TSpinEdit(parent), name);
    s->setMinValue(-990);
    s->setMaxValue(90);
    s->setSingleStep(10);
    s->setGeometry(geometry);
    return s;
}

// Makes a drop-down whose user can only pick from the items, unless editable is true, which also
// allows typing. The list comes back empty and without a handler; the caller adds what it needs.
TComboBox* listBox(QWidget* parent, const QString& name, const QRect& geometry, bool editable = false)
{
    auto* c = NamedControl(new TComboBox(parent), name);
    c->setStyle(editable ? TComboBoxStyle::csDropDown : TComboBoxStyle::csDropDownList);
    c->setGeometry(geometry);
    return c;
}

TCheckBox* checkBox(QWidget* parent, const QString& name, const QString& caption, const QRect& geometry)
{
    auto* c = NamedControl(new TCheckBox(caption, parent), name);
    c->setGeometry(geometry);
    return c;
}

// The order of items fixes the index that stands for each choice, so inserting one in the middle
// shifts the meaning of those after it. An empty list is accepted, as the slope type group shows.
TRadioGroup* radioGroup(QWidget* parent, const QString& name, const QString& caption, const QStringList& items,
    const QRect& geometry)
{
    auto* g = NamedControl(new TRadioGroup(parent), name);
    g->setCaption(caption);
    g->setItems(items);
    g->setGeometry(geometry);
    return g;
}

// Shared by the etch finish line, the deposition finish line and the slope direction lists. A
// position means the same side in all three, for example 2 is Right, so a reordering would change
// all of them at once.
const QStringList kFinishLines { QStringLiteral("Left"), QStringLiteral("Top"), QStringLiteral("Right"),
    QStringLiteral("Bottom") };
} // namespace procdatadlg

// The order matters: the page control must exist before the page builders run, because they create
// their sheets inside it. Each extra page is built right after the record page it belongs to, so
// the sheets are created as Etch, Ex. Etch, Depo, Ex. Depo, Slope, Ex. Slope, Trim, Array/Shrink.
TKYRPropertyDlg_ProcessData::TKYRPropertyDlg_ProcessData(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("KYRPropertyDlg_ProcessData"));
    setWindowTitle(QStringLiteral("Process Data Properties"));
    setStayOnTop(true);
    Position = TPosition::poScreenCenter;
    QFont bold(QStringLiteral("Arial"));
    // A size in pixels rather than points keeps the text in proportion to the fixed pixel
    // rectangles, whatever the screen's resolution setting.
    bold.setPixelSize(13);
    bold.setBold(true);
    setFont(bold);
    resize(660, 640);
    buildHeader();
    PageControl_ProcData = NamedControl(new TPageControl(this), QStringLiteral("PageControl_ProcData"));
    PageControl_ProcData->setGeometry(4, 150, 652, 440);
    // The first string is the tab's title and the second is the suffix put into the object names
    // of the page's controls. They are equal here but serve different ends: a title may change
    // freely, a suffix changes names such as CbBox_DwellEtch.
    buildRecordPage(TProcDataPage::Etch, QStringLiteral("Etch"), QStringLiteral("Etch"));
    buildExEtch();
    buildRecordPage(TProcDataPage::Depo, QStringLiteral("Depo"), QStringLiteral("Depo"));
    buildExDepo();
    buildRecordPage(TProcDataPage::Slope, QStringLiteral("Slope"), QStringLiteral("Slope"));
    buildExSlope();
    buildRecordPage(TProcDataPage::Trim, QStringLiteral("Trim"), QStringLiteral("Trim"));
    buildArray();
    // Places the bottom row: each button is 100 wide and the x values are 108 apart, which leaves
    // gaps of 8. The last one starts at 552 and ends at 652, level with the right edge of the page
    // control (4 + 652 = 656) to within 4 pixels.
    const auto button = [this](const QString& name, const QString& caption, int x) {
        auto* b = NamedControl(new TButton(this), name);
        b->setCaption(caption);
        b->setGeometry(x, 600, 100, 30);
        return b;
    };
    Btn_OK = button(QStringLiteral("Btn_OK"), QStringLiteral("OK"), 336);
    Btn_Cancel = button(QStringLiteral("Btn_Cancel"), QStringLiteral("Cancel"), 444);
    Btn_Apply = button(QStringLiteral("Btn_Apply"), QStringLiteral("Apply"), 552);
    // These three use Qt's clicked signal directly and pass the button along, so the handlers get
    // the same Sender argument as those called through OnClick.
    connect(Btn_OK, &QPushButton::clicked, this, [this] { Btn_OKClick(Btn_OK); });
    connect(Btn_Cancel, &QPushButton::clicked, this, [this] { Btn_CancelClick(Btn_Cancel); });
    connect(Btn_Apply, &QPushButton::clicked, this, [this] { Btn_ApplyClick(Btn_Apply); });
}

// Builds the part that stays visible whichever page is open: process number, status, shape,
// position and size. The size fields also feed the slicing controls on Ex. Etch through a shared
// handler.
void TKYRPropertyDlg_ProcessData::buildHeader()
{
    auto* panel = NamedControl(new TPanel(this), QStringLiteral("Panel_Upper"));
    panel->setGeometry(4, 4, 652, 140);
    PlaceCaption(panel, QStringLiteral("Process #"), 8, 12);
    SpinEdit_ProcessID = NamedControl(new TSpinEdit(panel), QStringLiteral("SpinEdit_ProcessID"));
    SpinEdit_ProcessID->setGeometry(90, 8, 70, 24);
    SpinEdit_ProcessID->OnChange = [this](QObject* s) { SpinEdit_ProcessIDChange(s); };
    PlaceCaption(panel, QStringLiteral("Status"), 180, 12);
    CbBox_ProcStatus = procdatadlg::listBox(panel, QStringLiteral("CbBox_ProcStatus"), QRect(240, 8, 120, 24));
    RdBtn_Rect = NamedControl(new TRadioButton(QStringLiteral("Rect"), panel), QStringLiteral("RdBtn_Rect"));
    RdBtn_Rect->setGeometry(8, 44, 80, 22);
    // Both shape buttons are disabled, so they show the area's shape but the operator cannot
    // change it here.
    RdBtn_Rect->setEnabled(false);
    RdBtn_Bitmap = NamedControl(new TRadioButton(QStringLiteral("Bitmap"), panel), QStringLiteral("RdBtn_Bitmap"));
    RdBtn_Bitmap->setGeometry(90, 44, 90, 22);
    RdBtn_Bitmap->setEnabled(false);
    KyrLabel_BitmapName = NamedControl(new TKyrLabel(panel), QStringLiteral("KyrLabel_BitmapName"));
    KyrLabel_BitmapName->setGeometry(190, 44, 450, 22);
    // Places a caption and, 60 pixels to its right, its number field. A max of 0 stands for no
    // limits: max > 0 is passed as the flag after the limits, so Left and Top get 0, 0, false,
    // while Width and Height get 0, 1000, true. The hint doubles as tooltip and as field caption.
    const auto pos = [&](const QString& name, const QString& caption, const QString& hint, double max,
                         const QString& format, int x, int y) {
        PlaceCaption(panel, caption, x, y + 4);
        TNumEdit* e = PlaceNumEdit(panel, name, 0, max, max > 0, format, QRect(x + 60, y, 110, 24), nullptr);
        e->setToolTip(hint);
        e->setFieldCaption(hint);
        return e;
    };
    // Positions show five decimals of a micrometre, which is 0.01 nm, and sizes three, which is 1
    // nm.
    const QString fPos = QStringLiteral("%10.5f");
    const QString fSize = QStringLiteral("%8.3f");
    NumEdit_XPos = pos(QStringLiteral("NumEdit_XPos"), QStringLiteral("Left"), QStringLiteral("Left Position (um)"), 0, fPos, 8, 76);
    NumEdit_YPos = pos(QStringLiteral("NumEdit_YPos"), QStringLiteral("Top"), QStringLiteral("Top Position (um)"), 0, fPos, 8, 106);
    NumEdit_XSize = pos(QStringLiteral("NumEdit_XSize"), QStringLiteral("Width"), QStringLiteral("Width (um)"), 1000.0, fSize, 200, 76);
    NumEdit_YSize = pos(QStringLiteral("NumEdit_YSize"), QStringLiteral("Height"), QStringLiteral("Height (um)"), 1000.0, fSize, 200, 106);
    // A size edit has two effects at different times: SizeChange is tied to the change event, and
    // SliceFeedExit, the handler of the slice feed field, to leaving the field.
    for (TNumEdit* e : { NumEdit_XSize, NumEdit_YSize }) {
        e->OnExit = [this](QObject* s) { SliceFeedExit(s); };
        e->OnChange = [this](QObject* s) { SizeChange(s); };
    }
}

// Builds one record page from a common layout and stores the pointers in Pages. Condition, dwell,
// scan mode, overlap, correction, depth and dose exist on all four pages; other controls depend on
// the page, and their pointers stay null elsewhere. Code that works on any page must therefore
// test pointers such as FIBEB, OverlapY, Material or Ad before using them.
void TKYRPropertyDlg_ProcessData::buildRecordPage(TProcDataPage page, const QString& title, const QString& sfx)
{
    using namespace procdatadlg;
    // The enum value is the array index, so the order of TProcDataPage and the size kProcDataPages
    // must stay in step.
    TProcDataPageControls& p = Pages[static_cast<size_t>(page)];
    p.Sheet = NamedControl(new TTabSheet(PageControl_ProcData, title), QStringLiteral("TabSheet_") + sfx);
    QWidget* s = p.Sheet;
    const bool etch = page == TProcDataPage::Etch;
    const bool depo = page == TProcDataPage::Depo;
    const bool slope = page == TProcDataPage::Slope;
    const bool trim = page == TProcDataPage::Trim;

    PlaceCaption(s, QStringLiteral("Beam Condition"), 8, 12);
    p.CondName = listBox(s, QStringLiteral("CbBox_CondName") + sfx, QRect(130, 8, 170, 24));
    // The page is captured by value because the handler runs long after this method has returned;
    // the same holds for the other handlers below.
    p.CondName->OnChange = [this, page](QObject*) { CondNameChange(page); };
    if (etch || depo) {
        // The list is given as the delegate's parent because setItemDelegate does not take
        // ownership; the parent is what gets it deleted.
        p.CondName->view()->setItemDelegate(new ConditionDelegate(this, page, p.CondName));
        p.FIBEB = radioGroup(s, QStringLiteral("RdGroup_FIBEB") + sfx, QString(),
            { QStringLiteral("FIB"), QStringLiteral("EB") }, QRect(310, 0, 120, 40));
        p.FIBEB->setColumns(2);
        p.FIBEB->OnClick = [this, page](QObject*) { FIBEBClick(page); };
    }
    PlaceCaption(s, QStringLiteral("Dwell Time (usec)"), 8, 44);
    // The one list built with editable set to true, so a dwell time can be typed as well as
    // picked. Its handler is tied to the end of editing, so half-typed numbers are not processed.
    p.Dwell = listBox(s, QStringLiteral("CbBox_Dwell") + sfx, QRect(130, 40, 100, 24), true);
    p.Dwell->OnEditingFinished([this, page] { DwellExit(page); });
    p.Label_ScanMode = NamedControl(PlaceCaption(s, QStringLiteral("Scan Mode"), 8, 76), QStringLiteral("Label_ScanMode") + sfx);
    p.ScanMode = listBox(s, QStringLiteral("CbBox_ScanMode") + sfx, QRect(130, 72, 100, 24));
    p.ScanMode->OnChange = [this, page](QObject*) { ScanModeChange(page); };
    p.Overlap = overlapSpin(s, QStringLiteral("SpinEdit_Overlap") + sfx, QRect(240, 72, 64, 24));
    // The pointer is copied into the lambda under the name o, since p is a local reference.
    // Passing the box as Sender lets the single OverlapExit handler tell the X and Y boxes of the
    // different pages apart.
    connect(p.Overlap, &QAbstractSpinBox::editingFinished, this, [this, o = p.Overlap] { OverlapExit(o); });
    // Trim has a single overlap value, so its OverlapY stays null.
    if (!trim) {
        p.OverlapY = overlapSpin(s, QStringLiteral("SpinEdit_Overlap") + sfx + QStringLiteral("Y"), QRect(310, 72, 64, 24));
        connect(p.OverlapY, &QAbstractSpinBox::editingFinished, this, [this, o = p.OverlapY] { OverlapExit(o); });
    }
    if (etch || depo) {
        // Built through a local pointer so both pages share the setup; the result is then stored
        // in the etch or the deposition member. The item order fixes the indexes, with 0 for Left
        // to Right and 3 for Right to Left.
        auto* dir = listBox(s, QStringLiteral("CbBox_ScanDirec") + sfx, QRect(130, 104, 130, 24));
        dir->setItems({ QStringLiteral("Left to Right"), QStringLiteral("Top to Bottom"), QStringLiteral("Bottom to Top"),
            QStringLiteral("Right to Left") });
        dir->setVisible(false);
        dir->setEnabled(false);
        (etch ? CbBox_ScanDirecEtch : CbBox_ScanDirecDepo) = dir;
    }
    p.Correction = checkBox(s, QStringLiteral("CkBox_Correction") + sfx, QStringLiteral("Correction"), QRect(8, 136, 110, 22));
    p.Correction->OnClick = [this, page](QObject*) { CorrectionClick(page); };
    PlaceCaption(s, QStringLiteral("Interval (sec)"), 130, 140);
    // The interval is in whole seconds, from 0 up to 3600, one hour. The field starts disabled, in
    // line with a Correction box that starts unchecked.
    p.DriftInt = PlaceNumEdit(s, QStringLiteral("NumEditDriftInt") + sfx, 0, 3600, true, QStringLiteral("%4.0f"),
        QRect(240, 136, 64, 24), [this, page](QObject*) { DriftIntExit(page); });
    p.DriftInt->setEnabled(false);

    // Depth (thickness) or dose: which one is given.
    auto* amount = NamedControl(new TPanel(s), QStringLiteral("Panel_Amount") + sfx);
    amount->setBevelOuter(TPanelBevel::bvNone);
    amount->setGeometry(330, 104, 100, 60);
    // The suffix is added only in the second branch, since ThickDepo already contains it. Etch
    // gives DepthEtch and so NumEdit_DepthEtch, while deposition gives NumEdit_ThickDepo.
    const QString depthName = depo ? QStringLiteral("ThickDepo") : QStringLiteral("Depth") + sfx;
    // Qt makes radio buttons exclusive among those with the same parent. The borderless panel
    // gives Depth and Dose a parent of their own, so they form one pair and do not interact with
    // other radio buttons on the page.
    p.RdBtn_Depth = NamedControl(new TRadioButton(depo ? QStringLiteral("Thick") : QStringLiteral("Depth"), amount),
        QStringLiteral("RdBtn_") + depthName);
    p.RdBtn_Depth->setGeometry(0, 2, 100, 24);
    p.RdBtn_Depth->OnClick = [this, page](QObject*) { DepthSelectClick(page); };
    p.RdBtn_Dose = NamedControl(new TRadioButton(QStringLiteral("Dose"), amount), QStringLiteral("RdBtn_Dose") + sfx);
    p.RdBtn_Dose->setGeometry(0, 32, 100, 24);
    p.RdBtn_Dose->OnClick = [this, page](QObject*) { DoseSelectClick(page); };
    // Chooses the ranges: etch and deposition accept a depth up to 10000 um and a dose up to
    // 999999, slope and trim only up to 100 um and 9999.
    const bool big = etch || depo;
    p.Depth = PlaceNumEdit(s, QStringLiteral("NumEdit_") + depthName, 0, big ? 10000.0 : 100.0, true,
        QStringLiteral("%8.3f"), QRect(440, 106, 110, 24), [this, page](QObject*) { DepthExit(page); });
    p.Dose = PlaceNumEdit(s, QStringLiteral("NumEdit_Dose") + sfx, 0, big ? 999999.0 : 9999.0, true,
        QStringLiteral("%8.3f"), QRect(440, 136, 110, 24), [this, page](QObject*) { DoseExit(page); });
    // A depth or dose out of its range is refused by name, never made 0.
    p.Depth->setFieldCaption(depo ? QStringLiteral("Thick (um)") : QStringLiteral("Depth (um)"));
    p.Dose->setFieldCaption(QStringLiteral("Dose (x10^15)"));
    p.UnitDepth = NamedControl(PlaceCaption(s, QStringLiteral("um"), 556, 110), QStringLiteral("Label_UnitDepth") + sfx);
    p.UnitDose = NamedControl(PlaceCaption(s, QStringLiteral("x10^15"), 556, 140), QStringLiteral("Label_UnitDose") + sfx);
    // Dose is the starting choice; as the two buttons exclude each other, Depth is then unchecked.
    p.RdBtn_Dose->setChecked(true);

    // The same area of the page holds material and gas-assisted etch controls on three pages, but
    // gas and deposition setting on the deposition page. Material, GAE and GAEGas are therefore
    // null for deposition.
    if (!depo) {
        PlaceCaption(s, QStringLiteral("Material"), 330, 176);
        p.Material = listBox(s, QStringLiteral("CbBox_Material") + sfx, QRect(440, 172, 170, 24));
        p.Material->OnChange = [this, page](QObject*) { MaterialChange(page); };
        p.GAE = checkBox(s, QStringLiteral("CkBox_GAE") + sfx, QStringLiteral("G.A.E."), QRect(330, 206, 100, 22));
        p.GAE->OnClick = [this, page](QObject*) { GAEClick(page); };
        p.GAEGas = listBox(s, QStringLiteral("CbBox_GAE") + sfx, QRect(440, 204, 170, 24));
        // Starts disabled because the G.A.E. box beside it starts unchecked, so no assist gas is
        // in use yet.
        p.GAEGas->setEnabled(false);
        p.GAEGas->OnChange = [this, page](QObject*) { GAEGasChange(page); };
    } else {
        PlaceCaption(s, QStringLiteral("Gas"), 330, 176);
        CbBox_GasDepo = listBox(s, QStringLiteral("CbBox_GasDepo"), QRect(440, 172, 170, 24));
        CbBox_GasDepo->OnChange = [this](QObject* x) { CbBox_GasDepoChange(x); };
        PlaceCaption(s, QStringLiteral("Depo Setting"), 330, 208);
        CbBox_DepoSetting = listBox(s, QStringLiteral("CbBox_DepoSetting"), QRect(440, 204, 170, 24));
        CbBox_DepoSetting->OnChange = [this](QObject* x) { CbBox_DepoSettingChange(x); };
        // For deposition the frame time controls sit on the record page itself; for etch,
        // buildExEtch puts them on the extra page. Both fill the same two fields of Pages, so a
        // handler given the page need not know which sheet they are on.
        p.MinFrameTime = checkBox(s, QStringLiteral("CkBox_MinFrameTimeDepo"), QStringLiteral("Min Frame Time (msec)"),
            QRect(330, 238, 200, 22));
        p.MinFrameTime->OnClick = [this](QObject*) { MinFrameTimeClick(TProcDataPage::Depo); };
        p.MinFrameTimeEdit = PlaceNumEdit(s, QStringLiteral("NumEdit_MinFrameTimeDepo"), 0, 0, false,
            QStringLiteral("%8.2f"), QRect(530, 236, 80, 24), nullptr);
        // Disabled at first, matching its unchecked box.
        p.MinFrameTimeEdit->setEnabled(false);
    }
    if (slope) {
        NumEdit_StepSlope = PlaceNumEdit(s, QStringLiteral("NumEdit_StepSlope"), 1, 1000, true, QStringLiteral("%6.0f"),
            QRect(130, 172, 80, 24), nullptr);
        PlaceCaption(s, QStringLiteral("Scan Step"), 8, 176);
        PlaceCaption(s, QStringLiteral("Direction"), 8, 208);
        CbBox_SlopeDirec = listBox(s, QStringLiteral("CbBox_SlopeDirec"), QRect(130, 204, 100, 24));
        CbBox_SlopeDirec->setItems(kFinishLines);
    }
    if (etch || depo) {
        // The advanced grouping: the buttons only show the area's role.
        auto* group = NamedControl(new TGroupBox(QStringLiteral("Advanced"), s), QStringLiteral("GroupBox_Ad") + sfx);
        group->setGeometry(8, 250, 300, 90);
        // Each word serves as caption and as part of the object name, for example
        // RdButton_AdSoloEtch. The position is also the index in Ad, so 0 is None and 3 is Sub.
        const QStringList roles { QStringLiteral("None"), QStringLiteral("Solo"), QStringLiteral("Main"), QStringLiteral("Sub") };
        for (int i = 0; i < 4; ++i) {
            p.Ad[static_cast<size_t>(i)] = NamedControl(new TRadioButton(roles[i], group),
                QStringLiteral("RdButton_Ad") + roles[i] + sfx);
            // The buttons start at x = 8, 78, 148 and 218; the last ends at 286, inside the
            // 300-wide group box.
            p.Ad[static_cast<size_t>(i)]->setGeometry(8 + 70 * i, 22, 68, 22);
        }
        p.AdDetail = NamedControl(new TKyrBtn(group), QStringLiteral("KyrBtn_AdDetail") + sfx);
        p.AdDetail->setCaption(QStringLiteral("Detail"));
        p.AdDetail->setGeometry(8, 52, 80, 28);
        p.AdDetail->OnClick = [this](QObject* x) { KyrBtn_AdDetailClick(x); };
        // A "Sub" area's parameters belong to its main area: this panel covers them.
        p.Inavlidate = NamedControl(new TPanel(s), QStringLiteral("Panel_Inavlidate") + sfx);
        p.Inavlidate->setCaption(QStringLiteral("Inavlidate"));
        p.Inavlidate->setGeometry(0, 0, 644, 246);
        p.Inavlidate->setVisible(false);
    }
    if (etch) {
        // The click on this label is picked up by the dialog's eventFilter, which needs the filter
        // installed here; the labels of the other pages get none.
        p.Label_ScanMode->installEventFilter(this);
        CheckBox_LineAccum = checkBox(s, QStringLiteral("CheckBox_LineAccum"), QStringLiteral("Line Accum"), QRect(330, 250, 110, 22));
        SpinEdit_LineAccum = NamedControl(new TSpinEdit(s), QStringLiteral("SpinEdit_LineAccum"));
        // The count runs from 1 to 50 and starts at 5. Neither the box nor the check box has a
        // handler, so their state lives in the controls alone.
        SpinEdit_LineAccum->setMinValue(1);
        SpinEdit_LineAccum->setMaxValue(50);
        SpinEdit_LineAccum->setValue(5);
        SpinEdit_LineAccum->setGeometry(440, 248, 64, 24);
    }
}

// Builds the extra etch page: cut type, slicing values, minimum frame time and drift correction.
// It also completes the etch entry of Pages with the frame time controls, which buildRecordPage
// leaves out for etch.
void TKYRPropertyDlg_ProcessData::buildExEtch()
{
    using namespace procdatadlg;
    TabSheet_ExEtch = NamedControl(new TTabSheet(PageControl_ProcData, QStringLiteral("Ex. Etch")), QStringLiteral("TabSheet_ExEtch"));
    QWidget* e = TabSheet_ExEtch;
    RdGroup_EtchType = radioGroup(e, QStringLiteral("RdGroup_EtchType"), QStringLiteral("Etch Type"),
        { QStringLiteral("Normal (Raster Scan)"), QStringLiteral("Slicing Cut"), QStringLiteral("S.S. Cut"),
            QStringLiteral("Beam Size Slice") },
        QRect(8, 8, 220, 120));
    RdGroup_EtchType->OnClick = [this](QObject* s) { RdGroup_EtchTypeClick(s); };
    auto* slicing = NamedControl(new TGroupBox(QStringLiteral("Slicing Parameter"), e), QStringLiteral("GroupBox_Slicing"));
    slicing->setGeometry(236, 8, 400, 150);
    // Places a caption and its field 130 pixels to the right, with the limits switched on.
    // Capturing by reference is fine because the lambda is used only inside this method. A null
    // exit handler, as for the spread angle, means nothing runs when that field is left.
    const auto edit = [&](QWidget* parent, const QString& name, const QString& caption, double min, double max,
                          const QString& format, int x, int y, TNotifyEvent exit) {
        PlaceCaption(parent, caption, x, y + 4);
        return PlaceNumEdit(parent, name, min, max, true, format, QRect(x + 130, y, 70, 24), std::move(exit));
    };
    NumEdit_SpreadAngleEtch = edit(slicing, QStringLiteral("NumEdit_SpreadAngleEtch"), QStringLiteral("Spread Angle (deg)"),
        0, 45, QStringLiteral("%7.3f"), 8, 22, nullptr);
    PlaceCaption(slicing, QStringLiteral("Finish Line"), 8, 56);
    CbBox_SliceFinishLine = listBox(slicing, QStringLiteral("CbBox_SliceFinishLine"), QRect(138, 52, 90, 24));
    CbBox_SliceFinishLine->setItems(kFinishLines);
    // SliceFeedExit is reached from the finish line list, the feed field and the header's width
    // and height, so it cannot assume that Sender is a number field.
    CbBox_SliceFinishLine->OnChange = [this](QObject* s) { SliceFeedExit(s); };
    NumEdit_SliceScanStep = edit(slicing, QStringLiteral("NumEdit_SliceScanStep"), QStringLiteral("Scan Step"), 1, 1000,
        QStringLiteral("%6.0f"), 8, 84, [this](QObject* s) { SliceScanStepExit(s); });
    NumEdit_SliceFeed = edit(slicing, QStringLiteral("NumEdit_SliceFeed"), QStringLiteral("Feed (nm)"), 1, 1000,
        QStringLiteral("%6.0f"), 8, 114, [this](QObject* s) { SliceFeedExit(s); });
    CheckBoxThickMonit = checkBox(slicing, QStringLiteral("CheckBoxThickMonit"), QStringLiteral("Thickness Monitoring"),
        QRect(220, 86, 170, 22));
    PlaceCaption(e, QStringLiteral("B.S.S. Overlap(%)"), 8, 140);
    SpinEdit_SliceOverlapEtch = overlapSpin(e, QStringLiteral("SpinEdit_SliceOverlapEtch"), QRect(150, 136, 70, 24));
    // Starts disabled: this overlap belongs to beam size slicing, one of the four etch types.
    SpinEdit_SliceOverlapEtch->setEnabled(false);
    connect(SpinEdit_SliceOverlapEtch, &QAbstractSpinBox::editingFinished, this,
        [this] { SpinEdit_SliceOverlapEtchExit(SpinEdit_SliceOverlapEtch); });
    TProcDataPageControls& p = Pages[static_cast<size_t>(TProcDataPage::Etch)];
    p.MinFrameTime = checkBox(e, QStringLiteral("CkBox_MinFrameTimeEtch"), QStringLiteral("Min Frame Time (msec)"),
        QRect(8, 172, 200, 22));
    p.MinFrameTime->OnClick = [this](QObject*) { MinFrameTimeClick(TProcDataPage::Etch); };
    p.MinFrameTimeEdit = PlaceNumEdit(e, QStringLiteral("NumEdit_MinFrameTimeEtch"), 0, 0, false, QStringLiteral("%8.2f"),
        QRect(210, 170, 80, 24), nullptr);
    p.MinFrameTimeEdit->setEnabled(false);

    auto* sdc = NamedControl(new TPanel(e), QStringLiteral("Panel_SDC"));
    sdc->setGeometry(8, 206, 628, 130);
    CkBox_UseReference = checkBox(sdc, QStringLiteral("CkBox_UseReference"),
        QStringLiteral("S.D.C. (Self-active Drift Correction)"), QRect(8, 6, 320, 22));
    CkBox_UseReference->OnClick = [this](QObject* s) { CkBox_UseReferenceClick(s); };
    RdGroup_CorrectionType = radioGroup(sdc, QStringLiteral("RdGroup_CorrectionType"), QStringLiteral("Correction Type"),
        { QStringLiteral("Spot"), QStringLiteral("Line") }, QRect(8, 34, 200, 80));
    RdGroup_CorrectionType->OnClick = [this](QObject* s) { RdGroup_CorrectionTypeClick(s); };
    // Kept as a member so the options can be switched as a group; in Qt, disabling or hiding a
    // parent widget does the same to the children placed in it.
    GroupBox_Option = NamedControl(new TGroupBox(QStringLiteral("Option"), sdc), QStringLiteral("GroupBox_Option"));
    GroupBox_Option->setGeometry(220, 34, 260, 80);
    CheckBoxPositionConfirmSDC = checkBox(GroupBox_Option, QStringLiteral("CheckBoxPositionConfirmSDC"),
        QStringLiteral("Initial Correction"), QRect(8, 20, 200, 22));
    CheckBoxPositionConfirmSDC->OnClick = [this](QObject* s) { CheckBoxPositionConfirmSDCClick(s); };
    Label_ScanSpeedSDC = NamedControl(PlaceCaption(GroupBox_Option, QStringLiteral("Scan Speed:"), 8, 50), QStringLiteral("Label_ScanSpeedSDC"));
    ComboBoxScanSpeedSDC = listBox(GroupBox_Option, QStringLiteral("ComboBoxScanSpeedSDC"), QRect(100, 46, 60, 24));
    // The text is one more than the index: index 0 shows 1 and index 4 shows 5, so index and
    // displayed speed must not be mixed up.
    ComboBoxScanSpeedSDC->setItems({ QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
        QStringLiteral("5") });
    ComboBoxScanSpeedSDC->OnChange = [this](QObject* s) { ComboBoxScanSpeedSDCChange(s); };

    // Kept on the page but never shown: the monitoring values pass through.
    CkBox_MSEMEtch = checkBox(e, QStringLiteral("CkBox_MSEMEtch"), QStringLiteral("Monitoring SEM/SIM"), QRect(310, 172, 180, 22));
    // The slope page's box calls the same handler, and the Sender argument tells which one was
    // clicked.
    CkBox_MSEMEtch->OnClick = [this](QObject* s) { MSEMClick(s); };
    NumEdit_MSEMIntEtch = PlaceNumEdit(e, QStringLiteral("NumEdit_MSEMIntEtch"), 0, 10000, true, QStringLiteral("%6.0f"),
        QRect(500, 170, 70, 24), nullptr);
    CkBox_MSEMEtch->setVisible(false);
}

// Builds the extra deposition page. Unlike Ex. Etch it attaches no handlers, so an edit here has
// no immediate effect on other controls; the values have to be read from the controls when they
// are needed.
void TKYRPropertyDlg_ProcessData::buildExDepo()
{
    using namespace procdatadlg;
    TabSheet_ExDepo = NamedControl(new TTabSheet(PageControl_ProcData, QStringLiteral("Ex. Depo")), QStringLiteral("TabSheet_ExDepo"));
    QWidget* d = TabSheet_ExDepo;
    RdGroup_DepoType = radioGroup(d, QStringLiteral("RdGroup_DepoType"), QStringLiteral("Depo Type"),
        { QStringLiteral("Normal (Raster Scan)"), QStringLiteral("Narrowing Cut"), QStringLiteral("Wideing Cut") },
        QRect(8, 8, 220, 100));
    auto* slicing = NamedControl(new TGroupBox(QStringLiteral("Slicing Parameter"), d), QStringLiteral("GroupBox_SlicingDepo"));
    slicing->setGeometry(236, 8, 300, 120);
    PlaceCaption(slicing, QStringLiteral("Finish Line"), 8, 26);
    CbBox_SliceFinishLineDepo = listBox(slicing, QStringLiteral("CbBox_SliceFinishLineDepo"), QRect(130, 22, 90, 24));
    CbBox_SliceFinishLineDepo->setItems(kFinishLines);
    PlaceCaption(slicing, QStringLiteral("Scan Step"), 8, 58);
    NumEdit_SliceScanStepDepo = PlaceNumEdit(slicing, QStringLiteral("NumEdit_SliceScanStepDepo"), 1, 1000, true,
        QStringLiteral("%6.0f"), QRect(130, 54, 70, 24), nullptr);
    // Gives the scan step a visible starting value of 20, well inside its range of 1 to 1000.
    ShowNumEdit(NumEdit_SliceScanStepDepo, 20);
    PlaceCaption(slicing, QStringLiteral("Elaspse (%)"), 8, 90);
    SpinEdit_SliceElaspseDepo = NamedControl(new TSpinEdit(slicing), QStringLiteral("SpinEdit_SliceElaspseDepo"));
    SpinEdit_SliceElaspseDepo->setMinValue(0);
    // The ratio is a percentage that stops at 99, so the initial pass can never be set to the full
    // 100.
    SpinEdit_SliceElaspseDepo->setMaxValue(99);
    SpinEdit_SliceElaspseDepo->setSingleStep(10);
    SpinEdit_SliceElaspseDepo->setValue(20);
    SpinEdit_SliceElaspseDepo->setGeometry(130, 86, 70, 24);
    SpinEdit_SliceElaspseDepo->setToolTip(QStringLiteral("Initial Process Pass Ratio (%)"));
}

// Builds the extra slope page with slope type, spread angle and monitoring controls. Only the
// monitoring box has a handler, the one it shares with Ex. Etch.
void TKYRPropertyDlg_ProcessData::buildExSlope()
{
    using namespace procdatadlg;
    TabSheet_ExSlope = NamedControl(new TTabSheet(PageControl_ProcData, QStringLiteral("Ex. Slope")), QStringLiteral("TabSheet_ExSlope"));
    QWidget* s = TabSheet_ExSlope;
    // Created without choices, so an index has no meaning until the items have been set; code that
    // selects a slope type must fill them first.
    RdGroup_SlopeType = radioGroup(s, QStringLiteral("RdGroup_SlopeType"), QStringLiteral("Slope Type"), {}, QRect(8, 8, 220, 120));
    PlaceCaption(s, QStringLiteral("Spread Angle (deg)"), 240, 16);
    NumEdit_SpreadAngleSlope = PlaceNumEdit(s, QStringLiteral("NumEdit_SpreadAngleSlope"), 0, 45, true,
        QStringLiteral("%7.3f"), QRect(380, 12, 70, 24), nullptr);
    CkBox_MSEMSlope = checkBox(s, QStringLiteral("CkBox_MSEMSlope"), QStringLiteral("Monitoring SEM/SIM"), QRect(240, 50, 180, 22));
    CkBox_MSEMSlope->OnClick = [this](QObject* x) { MSEMClick(x); };
    NumEdit_MSEMIntSlope = PlaceNumEdit(s, QStringLiteral("NumEdit_MSEMIntSlope"), 0, 10000, true, QStringLiteral("%6.0f"),
        QRect(430, 48, 70, 24), nullptr);
    CkBox_MSEMSlope->setVisible(false);
}

// Builds the page for repeating the area in X and Y and for the shrink factor. Its number fields
// react to changes rather than to being left, unlike most number fields on the other pages.
void TKYRPropertyDlg_ProcessData::buildArray()
{
    using namespace procdatadlg;
    TabSheet_ArrayProc = NamedControl(new TTabSheet(PageControl_ProcData, QStringLiteral("Array/Shrink")), QStringLiteral("TabSheet_ArrayProc"));
    QWidget* a = TabSheet_ArrayProc;
    // Places a field with its limits switched off, so range checks are left to the handlers or to
    // later code. The change handler is attached only after PlaceNumEdit has returned, so it
    // cannot run while the field is being set up.
    const auto edit = [&](const QString& name, const QString& caption, const QString& format, int y, TNotifyEvent change) {
        PlaceCaption(a, caption, 8, y + 4);
        TNumEdit* e = PlaceNumEdit(a, name, 0, 0, false, format, QRect(100, y, 90, 24), nullptr);
        e->OnChange = std::move(change);
        return e;
    };
    // One handler serves both pitches and another both counts, each telling X from Y by Sender.
    // The formats differ to match: a pitch of 1.5 is shown as 1.500, a count of 3 as plain 3.
    const auto pitch = [this](QObject* s) { PitchChange(s); };
    const auto num = [this](QObject* s) { ArrayNumChange(s); };
    ReXPitch = edit(QStringLiteral("ReXPitch"), QStringLiteral("X Pitch"), QStringLiteral("%6.3f"), 12, pitch);
    ReYPitch = edit(QStringLiteral("ReYPitch"), QStringLiteral("Y pitch"), QStringLiteral("%6.3f"), 44, pitch);
    IeXNum = edit(QStringLiteral("IeXNum"), QStringLiteral("X Number"), QStringLiteral("%1.0f"), 76, num);
    IeYNum = edit(QStringLiteral("IeYNum"), QStringLiteral("Y Number"), QStringLiteral("%1.0f"), 108, num);
    CBarrayProc = checkBox(a, QStringLiteral("CBarrayProc"), QStringLiteral("Execute Array Process"), QRect(8, 142, 220, 22));
    CBarrayProc->OnClick = [this](QObject* s) { CBarrayProcClick(s); };
    Pane_shrink = NamedControl(new TPanel(a), QStringLiteral("Pane_shrink"));
    Pane_shrink->setGeometry(260, 8, 200, 60);
    PlaceCaption(Pane_shrink, QStringLiteral("Shrink"), 8, 20);
    CBoxShrink = listBox(Pane_shrink, QStringLiteral("CBoxShrink"), QRect(80, 16, 80, 24));
    // The factors are powers of two, so the item at index i is 2 to the power i: index 0 is 1,
    // index 3 is 8 and index 6 is 64. Another factor in the middle would break that relation.
    CBoxShrink->setItems({ QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("8"),
        QStringLiteral("16"), QStringLiteral("32"), QStringLiteral("64") });
    CBoxShrink->OnChange = [this](QObject* s) { CBoxShrinkChange(s); };
}

void TKYRPropertyDlg_ProcessData::keyPressEvent(QKeyEvent* event)
{
    // EnterMovesFocus gets the key first. When it returns true the key counts as used and the form
    // does not see it; all other keys get the form's normal treatment.
    if (!EnterMovesFocus(this, event))
        TForm::keyPressEvent(event);
}

bool TKYRPropertyDlg_ProcessData::eventFilter(QObject* watched, QEvent* event)
{
    // Reacts to the release of any mouse button over the etch page's scan mode label. Comparing
    // the object matters because a filter receives the events of whatever objects it has been
    // installed on.
    if (watched == PageOf(TProcDataPage::Etch).Label_ScanMode && event->type() == QEvent::MouseButtonRelease)
        Label_ScanModeEtchClick(watched);
    // The event goes on to the base class even after the click was handled, so the label still
    // receives it and the form's own filtering keeps working.
    return TForm::eventFilter(watched, event);
}
