// The window both program editors are made of.
#include "processing/ProgramEditorBase.h"

#include <cmath>

#include <QKeyEvent>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/numeric/CheckedNumber.h"
#include "foundation/windows/GasGuns.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "processing/EditorControls.h"
#include "processing/ProcControl.h"
#include "processing/ProcessPages.h"
#include "screens/manager/ViewTables.h"
#include "transfer/gas/GasGunCtrl.h"

namespace programeditorbase
{
// Without an etching injector the list is empty, and the callers then select index -1, which means
// no material.
QStringList etchMaterials()
{
    return gasguns::Etch() ? gasguns::Etch()->GetMaterialNames() : QStringList();
}

// Both window lists get these texts. They are later searched for the program's window as text and
// parsed back into a number by CbBox_WindowChange, so each entry has to be a plain number to take
// effect.
QStringList windowItems()
{
    QStringList items;
    MakeMagList(items, 2);
    return items;
}
} // namespace programeditorbase

// Decides between the two faces of the editor: these three types use the General and beam pages,
// all others the process grid.
bool IsSectionType(uint8_t progType)
{
    return progType == progtype::Cross || progType == progtype::Tem || progType == progtype::RadIdu;
}

// Guards the index before the file is asked for its data. With three programs, index 2 gives the
// last one, while 3 or -1 gives null, as do a null file and an empty one. Callers therefore test
// only the pointer.
TProgramData* CurrentProgramOfFile(TProgramFile* file)
{
    if (!file || file->GetDataCount() == 0 || file->CurrentIndex < 0 || file->CurrentIndex >= file->GetDataCount())
        return nullptr;
    return file->GetCurrentData();
}

// Builds the controls of both kinds of page at once, whatever the program type;
// applyRightsAndLayout and showProcessPageOnly later choose what is visible. No list except the
// angles is filled here, as FormCreate does that. The flag templateEditor changes the process
// tab's title, the way the angle is taken and whether the process window can be changed.
TProgramEditorBase::TProgramEditorBase(bool templateEditor, QWidget* parent)
    : TForm(parent)
    , templateEditor_(templateEditor)
{
    setStayOnTop(true);
    setNoBorderIcons();
    Position = TPosition::poScreenCenter;
    resize(620, 470);

    Panel_Header = NamedControl(new TPanel(this), QStringLiteral("Panel_Header"));
    Panel_Header->setGeometry(0, 0, 620, 44);
    KyrLabel_ProgramType = NamedControl(new TKyrLabel(Panel_Header), QStringLiteral("KyrLabel_ProgramType"));
    KyrLabel_ProgramType->setFontColor(clYellow);
    KyrLabel_ProgramType->setColor(clNavy);
    KyrLabel_ProgramType->setTransparent(false);
    KyrLabel_ProgramType->setCaption(QStringLiteral("CROSS"));
    KyrLabel_ProgramType->move(8, 12);

    PageControl_ProgramData = NamedControl(new TPageControl(this), QStringLiteral("PageControl_ProgramData"));
    PageControl_ProgramData->setGeometry(4, 48, 612, 374);
    TabSheet_CrossSection = NamedControl(new TTabSheet(PageControl_ProgramData, QStringLiteral("General")),
        QStringLiteral("TabSheet_CrossSection"));
    Pages = new TProcessPages(PageControl_ProgramData, templateEditor_, this);
    // Program() is virtual and the derived override is not reached while this constructor runs, so
    // the callback is only stored here and must not be called before construction ends.
    Pages->Program = [this] { return Program(); };
    // Reads the size from the field itself, so the pages see what the field holds even when there
    // is no program.
    Pages->GeneralSize = [this] { return NumEdit_SizeCross->DoubleValue(); };
    TabSheet_ProgramNormal = NamedControl(new TTabSheet(PageControl_ProgramData,
                                       templateEditor_ ? QStringLiteral("Process ") : QStringLiteral("Process")),
        QStringLiteral("TabSheet_ProgramNormal"));

    // --- General page ---
    TTabSheet* g = TabSheet_CrossSection;
    // Holds the caption made by the latest call of edit, which returns only the number field. It
    // lets Label_Leave be picked up further down.
    TLabel* lastCaption = nullptr;
    // Makes one row of the General page: the caption sits 4 pixels below the top of its field, so
    // y 92 puts the caption at 96. The inner lambda copies this and the handler, because it is
    // called long after the constructor's locals are gone.
    const auto edit = [&](const QString& name, const QString& text, double min, double max, const QString& format,
                          int y, void (TProgramEditorBase::*handler)(QObject*)) {
        lastCaption = PlaceCaption(g, text, 8, y + 4);
        TNumEdit* e = PlaceNumEdit(g, name, min, max, true, format, QRect(120, y, 100, 22),
            [this, handler](QObject* s) { (this->*handler)(s); });
        e->setFieldCaption(text);
        return e;
    };
    const QString f83 = QStringLiteral("%8.3f");
    NumEdit_XPosCross
        = edit(QStringLiteral("NumEdit_XPosCross"), QStringLiteral("X Pos (um)"), -1000, 1000, f83, 8, &TProgramEditorBase::NumEdit_XPosCrossExit);
    NumEdit_YPosCross
        = edit(QStringLiteral("NumEdit_YPosCross"), QStringLiteral("Y Pos (um)"), -1000, 1000, f83, 36, &TProgramEditorBase::NumEdit_YPosCrossExit);
    PlaceCaption(g, QStringLiteral("Window (um)"), 8, 68);
    CbBox_Window = NamedControl(new TComboBox(g), QStringLiteral("CbBox_Window"));
    CbBox_Window->setStyle(TComboBoxStyle::csDropDownList);
    CbBox_Window->setGeometry(120, 64, 100, 22);
    CbBox_Window->OnChange = [this](QObject* s) { CbBox_WindowChange(s); };
    NumEdit_SizeCross
        = edit(QStringLiteral("NumEdit_SizeCross"), QStringLiteral("Size (um)"), 0, 1000, f83, 92, &TProgramEditorBase::NumEdit_SizeCrossExit);
    Label_Angle = NamedControl(PlaceCaption(g, QStringLiteral("Angle (Deg)"), 8, 124), QStringLiteral("Label_Angle"));
    CbBox_Angle = NamedControl(new TComboBox(g), QStringLiteral("CbBox_Angle"));
    // This style leaves the text editable, so angles other than the three offered can be typed;
    // CbBox_AngleChange checks them.
    CbBox_Angle->setStyle(TComboBoxStyle::csDropDown);
    CbBox_Angle->setItems({ QStringLiteral("30"), QStringLiteral("45"), QStringLiteral("60") });
    CbBox_Angle->setGeometry(120, 120, 100, 22);
    if (templateEditor_) {
        // The template editor takes the angle when the list is left.
        connect(CbBox_Angle, &QComboBox::activated, this, [this] { CbBox_AngleChange(CbBox_Angle); });
        // Picking an entry arrives through activated and typed text through this callback, so both
        // ways of entering an angle reach the same check.
        CbBox_Angle->OnEditingFinished([this] { CbBox_AngleChange(CbBox_Angle); });
    } else {
        CbBox_Angle->OnChange = [this](QObject* s) { CbBox_AngleChange(s); };
    }
    NumEdit_ParameterCross = edit(QStringLiteral("NumEdit_ParameterCross"), QStringLiteral("Depth (um)"), 0, 100, f83,
        148, &TProgramEditorBase::NumEdit_ParameterCrossExit);
    PlaceCaption(g, QStringLiteral("Direction"), 8, 180);
    CbBox_ScanDirec = NamedControl(new TComboBox(g), QStringLiteral("CbBox_ScanDirec"));
    CbBox_ScanDirec->setStyle(TComboBoxStyle::csDropDownList);
    CbBox_ScanDirec->setGeometry(120, 176, 100, 22);
    CbBox_ScanDirec->OnChange = [this](QObject* s) { CbBox_ScanDirecChange(s); };
    PlaceCaption(g, QStringLiteral("Material"), 8, 208);
    CbBox_Material = NamedControl(new TComboBox(g), QStringLiteral("CbBox_Material"));
    CbBox_Material->setStyle(TComboBoxStyle::csDropDownList);
    CbBox_Material->setGeometry(120, 204, 100, 22);
    CbBox_Material->OnChange = [this](QObject* s) { CbBox_MaterialChange(s); };
    NumEdit_Leave = edit(QStringLiteral("NumEdit_Leave"), QStringLiteral("Leave (um)"), 0, 10, f83, 232,
        &TProgramEditorBase::NumEdit_LeaveExit);
    // Must follow the call of edit for NumEdit_Leave with no other call of edit between them, or
    // the label would belong to another field.
    Label_Leave = lastCaption;
    Label_Leave->setObjectName(QStringLiteral("Label_Leave"));
    // Leave applies to TEM programs only, so it stays hidden until applyRightsAndLayout swaps it
    // with the angle.
    Label_Leave->setVisible(false);
    NumEdit_Leave->setVisible(false);
    CkBox_FastCross = NamedControl(new TCheckBox(QStringLiteral("Fast Cross"), g), QStringLiteral("CkBox_FastCross"));
    CkBox_FastCross->setGeometry(8, 262, 200, 20);
    CkBox_FastCross->OnClick = [this](QObject* s) { CkBox_FastCrossClick(s); };
    GrBox_FastCross = NamedControl(new TGroupBox(QStringLiteral("Fast Cross Parameter"), g), QStringLiteral("GrBox_FastCross"));
    GrBox_FastCross->setGeometry(8, 284, 260, 62);
    GrBox_FastCross->setVisible(false);
    // Works like edit but inside the Fast Cross group, and also shows a starting value, 80 for the
    // peak and 5 for the tail, which ShowProgramData replaces with the program's own.
    const auto thresh = [&](const QString& name, const QString& text, double min, double max, double value, int y,
                            void (TProgramEditorBase::*handler)(QObject*)) {
        PlaceCaption(GrBox_FastCross, text, 8, y + 4);
        TNumEdit* e = PlaceNumEdit(GrBox_FastCross, name, min, max, true, QStringLiteral("%7.3f"),
            QRect(150, y, 100, 20), [this, handler](QObject* s) { (this->*handler)(s); });
        e->setFieldCaption(text);
        ShowNumEdit(e, value);
        return e;
    };
    NumEdit_PeakThresh = thresh(QStringLiteral("NumEdit_PeakThresh"), QStringLiteral("Peak Threshold"), 0.001, 199.9, 80,
        16, &TProgramEditorBase::NumEdit_PeakThreshExit);
    NumEdit_TailThresh = thresh(QStringLiteral("NumEdit_TailThresh"), QStringLiteral("Tail Threshold"), 0.001, 100, 5,
        38, &TProgramEditorBase::NumEdit_TailThreshExit);

    GrBox_Process = NamedControl(new TGroupBox(QStringLiteral("Process"), g), QStringLiteral("GrBox_Process"));
    GrBox_Process->setGeometry(300, 4, 296, 190);
    // All process boxes share one handler, which tells them apart by the sender. A box made here
    // must also be listed in ProcessBoxClick, or clicking it changes nothing in the program.
    const auto box = [&](const QString& name, const QString& text, int x, int y) {
        auto* c = NamedControl(new TCheckBox(text, GrBox_Process), name);
        c->setGeometry(x, y, x == 8 ? 130 : 140, 20);
        c->OnClick = [this](QObject* s) { ProcessBoxClick(s); };
        return c;
    };
    CkBox_Mark = box(QStringLiteral("CkBox_Mark"), QStringLiteral("Mark"), 8, 20);
    CkBox_Depo = box(QStringLiteral("CkBox_Depo"), QStringLiteral("Depo"), 8, 44);
    CkBox_Rough = box(QStringLiteral("CkBox_Rough"), QStringLiteral("Rough"), 8, 68);
    CkBox_Finish = box(QStringLiteral("CkBox_Finish"), QStringLiteral("Finish"), 8, 92);
    CkBox_Slice = box(QStringLiteral("CkBox_Slice"), QStringLiteral("Slice"), 8, 116);
    CkBox_Extra1 = box(QStringLiteral("CkBox_Extra1"), QStringLiteral("Extra 1"), 150, 20);
    CkBox_Extra2 = box(QStringLiteral("CkBox_Extra2"), QStringLiteral("Extra 2"), 150, 44);
    CkBox_Extra3 = box(QStringLiteral("CkBox_Extra3"), QStringLiteral("Extra 3"), 150, 68);
    CkBox_CutButtom = box(QStringLiteral("CkBox_CutButtom"), QStringLiteral("Bottom Cut"), 150, 92);
    CkBox_CutSide = box(QStringLiteral("CkBox_CutSide"), QStringLiteral("Side Cut"), 150, 116);
    CkBox_Line = box(QStringLiteral("CkBox_Line"), QStringLiteral("S.D.C. (Self-active Drift Correction)"), 8, 156);
    // The helper gives boxes at x 8 a width of 130, too narrow for this long caption, so the box
    // is widened across both columns.
    CkBox_Line->setGeometry(8, 156, 280, 20);

    // --- Process page ---
    TTabSheet* p = TabSheet_ProgramNormal;
    PlaceCaption(p, QStringLiteral("Window (um)"), 8, 12);
    CbBox_ProcessWindow = NamedControl(new TComboBox(p), QStringLiteral("CbBox_ProcessWindow"));
    CbBox_ProcessWindow->setStyle(TComboBoxStyle::csDropDownList);
    CbBox_ProcessWindow->setGeometry(120, 8, 100, 22);
    // The process window can be changed in the template editor only. There it shares
    // CbBox_WindowChange with the General page's list, which works because that handler reads the
    // list that sent the event.
    CbBox_ProcessWindow->setEnabled(templateEditor_);
    if (templateEditor_)
        CbBox_ProcessWindow->OnChange = [this](QObject* s) { CbBox_WindowChange(s); };
    StringGrid_ProcessList = NamedControl(new TStringGrid(p), QStringLiteral("StringGrid_ProcessList"));
    StringGrid_ProcessList->setGeometry(8, 40, 590, 296);
    // The count must agree with the five headings set in FormCreate and with the columns that
    // fillProcessGrid blanks.
    StringGrid_ProcessList->setColCount(5);
    StringGrid_ProcessList->setFixedCols(0);
    StringGrid_ProcessList->setRowCount(8);

    Panel_Buttons = NamedControl(new TPanel(this), QStringLiteral("Panel_Buttons"));
    Panel_Buttons->setGeometry(0, 426, 620, 44);
    Btn_OK = NamedControl(new TButton(Panel_Buttons), QStringLiteral("Btn_OK"));
    Btn_OK->setCaption(QStringLiteral("OK"));
    Btn_OK->setGeometry(8, 8, 90, 28);
    Btn_Cancel = NamedControl(new TButton(Panel_Buttons), QStringLiteral("Btn_Cancel"));
    Btn_Cancel->setCaption(QStringLiteral("Cancel"));
    Btn_Cancel->setGeometry(106, 8, 90, 28);
}

TProgramEditorBase::~TProgramEditorBase() = default;

// Creates the backup object and fills the lists once, before a program's values are shown. It must
// run before anything assigns to FBackupData. The selections made here are only defaults that the
// show steps replace.
void TProgramEditorBase::FormCreate(QObject*)
{
    FBackupData = std::make_unique<TProgramData>();
    CbBox_ScanDirec->setItems(MakeDirectionItems());
    CbBox_ScanDirec->setItemIndex(1);
    Pages->FillBeamLists({ TBeamPage::Rough, TBeamPage::Finish, TBeamPage::Extra1, TBeamPage::Extra2,
        TBeamPage::Extra3, TBeamPage::Slice, TBeamPage::Depo, TBeamPage::Mark, TBeamPage::BCut, TBeamPage::SCut });
    const QStringList materials = programeditorbase::etchMaterials();
    CbBox_Material->setItems(materials);
    CbBox_Material->setItemIndex(materials.isEmpty() ? -1 : 0);
    Pages->FillGasLists();
    const QStringList windows = programeditorbase::windowItems();
    CbBox_Window->setItems(windows);
    CbBox_ProcessWindow->setItems(windows);
    // Preselects the twelfth entry, and only if there is one: a list of 12 gives index 11, a list
    // of 11 gives -1 and so no selection.
    CbBox_Window->setItemIndex(windows.size() > 11 ? 11 : -1);
    CbBox_ProcessWindow->setItemIndex(windows.size() > 11 ? 11 : -1);
    CkBox_FastCross->setChecked(true);
    Pages->CkBox_SlopeTem->setChecked(true);
    // The slope box stays hidden until applyTemRoughType shows it for a TEM program.
    Pages->CkBox_SlopeTem->setVisible(false);
    // These names are the starting set; applyTemRoughType swaps them for the etch type names, so
    // the meaning of an index in this group depends on the program type.
    Pages->RdGroup_SlopeTypeFCRough->setItems(GetSliceCutNames());
    Pages->RdGroup_SlopeTypeFCRough->setItemIndex(0);
    for (const TExtraPage& e : Pages->Extra)
        e.Type->setItems(GetEtchTypeNames());
    Pages->FillLineConditionList();
    // Row 0 holds the headings, which is why areas start at row 1. The last heading is rewritten
    // on each fill.
    StringGrid_ProcessList->setCells(0, 0, QStringLiteral("#"));
    StringGrid_ProcessList->setCells(1, 0, QStringLiteral("Process"));
    StringGrid_ProcessList->setCells(2, 0, QStringLiteral("Width"));
    StringGrid_ProcessList->setCells(3, 0, QStringLiteral("Height"));
    StringGrid_ProcessList->setCells(4, 0, QStringLiteral("Depth"));
}

// Drops the backup copy. Showing the form and cancelling use it without a null test, so neither
// may happen after this.
void TProgramEditorBase::FormDestroy(QObject*)
{
    FBackupData.reset();
}

// Keys that EnterMovesFocus reports as handled stop here; the form gets the rest.
void TProgramEditorBase::keyPressEvent(QKeyEvent* event)
{
    if (!EnterMovesFocus(this, event))
        TForm::keyPressEvent(event);
}

// Level 1 is the read-only level for applyRightsAndLayout and applyReadOnlyLevel; they treat any
// other number as the right to edit.
uint8_t TProgramEditorBase::userLevel()
{
    // Without a login nobody has editing rights.
    return KyrSysInfo ? KyrSysInfo->GetUserLevel() : 1;
}

// The name is empty when there is no system information object.
QString TProgramEditorBase::userName()
{
    return KyrSysInfo ? KyrSysInfo->UserName : QString();
}

// --- layout ---

void TProgramEditorBase::applyRightsAndLayout(uint8_t type)
{
    // Stored first and for all types, because CkBox_FastCrossClick takes the header caption from
    // it, even when no program is present.
    layoutType_ = type;
    TProcessPages& pg = *Pages;
    // The same twelve pages that applyReadOnlyLevel hides. A new editing page has to be added to
    // both lists, or it would stay open to read-only users or stay hidden after the level changes.
    const std::initializer_list<TTabSheet*> editing = { pg.TabSheet_Depo, pg.TabSheet_Mark, pg.TabSheet_Rough,
        pg.TabSheet_Finish, pg.TabSheet_FCRough, pg.TabSheet_FCFinish, pg.TabSheet_Extra[0], pg.TabSheet_Extra[1],
        pg.TabSheet_Extra[2], pg.TabSheet_BCut, pg.TabSheet_SCut, pg.TabSheet_Slice };
    // Undoes what an earlier show at level 1 may have hidden. It opens more than a type needs; the
    // steps below and CkBox_FastCrossClick then close the pages that do not fit.
    if (userLevel() != 1) {
        setEditButtonsVisible(true);
        for (TTabSheet* s : editing)
            s->setTabVisible(true);
        CkBox_FastCross->setEnabled(true);
        GrBox_FastCross->setVisible(true);
    }
    // The remaining types have no section pages to arrange, so only the apply control is hidden
    // here and the caller goes on to show the process page.
    if (!IsSectionType(type)) {
        setApplyVisible(false);
        return;
    }
    const bool tem = type == progtype::Tem;
    const bool radIdu = type == progtype::RadIdu;
    setApplyVisible(true);
    CkBox_FastCross->setCaption(tem ? QStringLiteral("Fast TEM") : QStringLiteral("Fast Cross"));
    // The program's Direc is an index into whichever of the two lists is loaded, so the right one
    // must be in place before ShowProgramData selects from it. Index 1 holds until then.
    CbBox_ScanDirec->setItems(tem ? MakeOrientationItems() : MakeDirectionItems());
    CbBox_ScanDirec->setItemIndex(1);
    Label_Angle->setVisible(!tem);
    CbBox_Angle->setVisible(!tem);
    Label_Leave->setVisible(tem);
    NumEdit_Leave->setVisible(tem);
    // TEM has no angle, so Leave moves into the free row: its label goes to 8, 124 and its field
    // to 120, 120, the places of the angle's label and list.
    if (tem) {
        Label_Leave->move(Label_Angle->pos());
        NumEdit_Leave->move(CbBox_Angle->pos());
    }
    TabSheet_ProgramNormal->setTabVisible(false);
    TabSheet_CrossSection->setTabVisible(true);
    PageControl_ProgramData->setActivePage(TabSheet_CrossSection);
    // Made visible whatever the user level is, so applyReadOnlyLevel has to run after this to
    // close the page again at level 1.
    pg.TabSheet_Depo->setTabVisible(true);
    pg.TabSheet_Mark->setTabVisible(!radIdu);
    CkBox_Mark->setVisible(!radIdu);
    for (TTabSheet* s : { pg.TabSheet_Extra[0], pg.TabSheet_Extra[1], pg.TabSheet_Extra[2], pg.TabSheet_BCut, pg.TabSheet_SCut })
        s->setTabVisible(tem);
    for (TCheckBox* c : { CkBox_Extra1, CkBox_Extra2, CkBox_Extra3, CkBox_CutButtom, CkBox_CutSide })
        c->setVisible(tem);
    // This page is not among the twelve editing pages, so it remains visible to read-only users as
    // well.
    pg.TabSheet_LineMark->setTabVisible(true);
    pg.TabSheet_Slice->setTabVisible(radIdu);
    CkBox_Slice->setVisible(radIdu);
    if (radIdu)
        CkBox_Slice->move(8, 83);
}

// Has to come last when the form is shown, because both applyRightsAndLayout and
// CkBox_FastCrossClick turn pages and the Fast Cross group on without asking for the user level.
// For other levels it changes nothing.
void TProgramEditorBase::applyReadOnlyLevel()
{
    if (userLevel() != 1)
        return;
    setEditButtonsVisible(false);
    TProcessPages& pg = *Pages;
    for (TTabSheet* s : { pg.TabSheet_Depo, pg.TabSheet_Mark, pg.TabSheet_Rough, pg.TabSheet_Finish,
             pg.TabSheet_FCRough, pg.TabSheet_FCFinish, pg.TabSheet_Extra[0], pg.TabSheet_Extra[1],
             pg.TabSheet_Extra[2], pg.TabSheet_BCut, pg.TabSheet_SCut, pg.TabSheet_Slice })
        s->setTabVisible(false);
    CkBox_FastCross->setEnabled(false);
    GrBox_FastCross->setVisible(false);
}

// Sets the box from the stored type, 0 for normal and 1 for fast; any other value leaves the box
// as it stands. The handler is then called directly so that pages and caption follow even if the
// box did not change. It also writes 0 or 1 back, so a type of 2 with the box ticked becomes 1.
void TProgramEditorBase::applyCrossType(uint8_t crossType)
{
    if (crossType == 0)
        CkBox_FastCross->setChecked(false);
    else if (crossType == 1)
        CkBox_FastCross->setChecked(true);
    CkBox_FastCrossClick(CkBox_FastCross);
}

// Turns the shared slope group into the rough type choice of a TEM program. The click handler is
// called at the end so the pages match the box even when its state was already right.
void TProgramEditorBase::applyTemRoughType(const TProgramData& program)
{
    Pages->RdGroup_SlopeTypeFCRough->setCaption(QStringLiteral("Rough Type"));
    Pages->RdGroup_SlopeTypeFCRough->setItems(GetEtchTypeNames());
    Pages->CkBox_SlopeTem->setVisible(true);
    Pages->CkBox_SlopeTem->setChecked(program.Rough.SlopeCube);
    Pages->CkBox_SlopeTemClick(Pages->CkBox_SlopeTem);
}

// Reloads what can differ from one show to the next. Only Cut&See programs have the Slice page, so
// only they reload its list. The material falls back to the first entry, so ShowProgramData must
// run afterwards to select the program's own.
void TProgramEditorBase::refillLists(uint8_t type)
{
    if (type == progtype::RadIdu)
        Pages->FillBeamLists({ TBeamPage::Rough, TBeamPage::Finish, TBeamPage::Depo, TBeamPage::Mark, TBeamPage::Slice });
    else
        Pages->FillBeamLists({ TBeamPage::Rough, TBeamPage::Finish, TBeamPage::Depo, TBeamPage::Mark });
    const QStringList materials = programeditorbase::etchMaterials();
    CbBox_Material->setItems(materials);
    CbBox_Material->setItemIndex(materials.isEmpty() ? -1 : 0);
    Pages->FillGasLists();
}

// Cross and Cut&See programs have no slope box, yet its handler still runs so that the pages
// follow its hidden state. For a TEM program the slope box is left as applyTemRoughType set it.
void TProgramEditorBase::applySlopeAndTilt(uint8_t type, bool uncheckCrossSlope)
{
    TProcessPages& pg = *Pages;
    if (type == progtype::Cross || type == progtype::RadIdu) {
        if (uncheckCrossSlope && type == progtype::Cross)
            pg.CkBox_SlopeTem->setChecked(false);
        pg.CkBox_SlopeTem->setVisible(false);
        pg.CkBox_SlopeTemClick(pg.CkBox_SlopeTem);
    }
    const bool radIdu = type == progtype::RadIdu;
    pg.Label_DepoWidth->setVisible(!radIdu);
    pg.NumEdit_DepoWidth->setVisible(!radIdu);
    pg.CkBox_GetSEMRef->setChecked(false);
    pg.CkBox_GetSEMRef->setVisible(false);
    // Tilt and down step on the Finish page are offered to TEM and Cut&See programs, not to Cross.
    const bool tilt = type != progtype::Cross;
    const TBeamPanel& finish = pg.BeamOf(TBeamPage::Finish);
    for (QWidget* w : std::initializer_list<QWidget*> { finish.CkBox_TiltOn, finish.NumEdit_TiltOffset,
             finish.SpinEdit_DownStep })
        w->setVisible(tilt);
    // The two captions are looked up by object name within the Finish panel; one that is not found
    // is skipped, so renaming a label there would leave it visible for Cross.
    for (const char* name : { "Label_TiltOffset", "Label_DownStepFinish" })
        if (auto* l = finish.Panel->findChild<QWidget*>(QLatin1String(name)))
            l->setVisible(tilt);
}

// Leaves one tab visible, makes it the active page and then fills it through the virtual
// ShowProcessList, so each editor supplies its own areas.
void TProgramEditorBase::showProcessPageOnly(bool mps)
{
    for (int i = 0; i < PageControl_ProgramData->PageCount(); ++i)
        PageControl_ProgramData->Pages(i)->setTabVisible(PageControl_ProgramData->Pages(i) == TabSheet_ProgramNormal);
    PageControl_ProgramData->setActivePage(TabSheet_ProgramNormal);
    KyrLabel_ProgramType->setCaption(mps ? QStringLiteral("MPS") : QStringLiteral("NORMAL"));
    ShowProcessList();
}

// --- fills ---

void TProgramEditorBase::ShowProgramData()
{
    TProgramData* prog = Program();
    // The derived editor can stop the fill by returning false from showHeader; the fields then
    // keep their former contents.
    if (!prog || !showHeader(*prog))
        return;
    ShowNumEdit(NumEdit_XPosCross, prog->XPos);
    ShowNumEdit(NumEdit_YPosCross, prog->YPos);
    ShowNumEdit(NumEdit_SizeCross, prog->Size);
    ShowNumEdit(NumEdit_ParameterCross, prog->Depth);
    // The window is found by its exact text, so a number that is missing from the list, or written
    // differently there, leaves no entry selected.
    CbBox_Window->setItemIndex(CbBox_Window->Items().indexOf(ProgNumberText(prog->Window)));
    CbBox_Angle->setText(ProgNumberText(prog->Angle));
    // A direction beyond the loaded list selects nothing: with two entries, a Direc of 2 gives -1.
    // The stored value is kept until the user picks another.
    CbBox_ScanDirec->setItemIndex(prog->Direc < CbBox_ScanDirec->count() ? prog->Direc : -1);
    const int material = CbBox_Material->Items().indexOf(prog->Material);
    if (material >= 0) {
        CbBox_Material->setItemIndex(material);
    } else if (CbBox_Material->count() > 0) {
        // A material the etching injector does not offer becomes the first it does.
        CbBox_Material->setItemIndex(0);
        // Showing a program can therefore change it, which is why the backup is taken before the
        // fill. With an empty list the stored name stays as it is.
        prog->Material = CbBox_Material->Text();
    }
    CkBox_Mark->setChecked(prog->MarkOn);
    CkBox_Depo->setChecked(prog->DepoOn);
    CkBox_Rough->setChecked(prog->RoughOn);
    CkBox_Finish->setChecked(prog->FinishOn);
    // The Extra 1 box belongs to the flag Finish2On; ProcessBoxClick uses the same pairing, and
    // the two must stay alike.
    CkBox_Extra1->setChecked(prog->Finish2On);
    CkBox_Extra2->setChecked(prog->Extra2On);
    CkBox_Extra3->setChecked(prog->Extra3On);
    CkBox_Slice->setChecked(prog->SliceOn);
    CkBox_CutButtom->setChecked(prog->BottomCutOn);
    CkBox_CutSide->setChecked(prog->SideCutOn);
    CkBox_Line->setChecked(prog->LineMarkOn);
    ShowNumEdit(NumEdit_PeakThresh, prog->PeakThresh);
    ShowNumEdit(NumEdit_TailThresh, prog->TailThresh);
    ShowNumEdit(NumEdit_Leave, prog->Leave);
    Pages->ShowPages(*prog);
}

// Writes one row per area below the heading and blanks the rest. With minRows at 10, three areas
// give 10 rows, of which 4 to 9 are blanked, while twelve areas give 13 rows and none to blank.
void TProgramEditorBase::fillProcessGrid(const std::vector<TProcParam>& areas, int minRows)
{
    // The area's Kind is the index into this list, so the names must stay in the numeric order of
    // the kinds.
    static const QStringList kinds = { QStringLiteral("ETCH"), QStringLiteral("DEPO"), QStringLiteral("TRIM"),
        QStringLiteral("SLOPE") };
    TStringGrid* grid = StringGrid_ProcessList;
    const int n = static_cast<int>(areas.size());
    grid->setRowCount(std::max(minRows, n + 1));
    // Reset on each fill, since an earlier program may have left the heading as Depth/R.
    grid->setCells(4, 0, QStringLiteral("Depth"));
    for (int i = 0; i < n; ++i) {
        const TProcParam& a = areas[static_cast<size_t>(i)];
        const int row = i + 1;
        grid->setCells(0, row, QString::number(row));
        if (a.Kind < kinds.size())
            grid->setCells(1, row, kinds[a.Kind]);
        grid->setCells(2, row, ProgNumberText(a.Width));
        grid->setCells(3, row, ProgNumberText(a.Height));
        // A deposition set by SheetR shows that value in ohm instead of its depth. A single such
        // area changes the heading of the whole column, while the other rows still show depths.
        if (a.Kind == pkDepo && a.SheetRSelect) {
            grid->setCells(4, 0, QStringLiteral("Depth/R"));
            grid->setCells(4, row, ProgNumberText(a.SheetR) + QStringLiteral("(ohm)"));
        } else {
            grid->setCells(4, row, ProgNumberText(a.Depth));
        }
    }
    // Clears rows left over from a longer list shown before.
    for (int row = n + 1; row < grid->RowCount(); ++row)
        for (int col = 0; col < 5; ++col)
            grid->setCells(col, row, QString());
}

// --- handlers ---

void TProgramEditorBase::CkBox_FastCrossClick(QObject*)
{
    const bool fast = CkBox_FastCross->Checked();
    // Stored at once, also when applyCrossType calls this. Without a program the pages and caption
    // are still switched.
    if (TProgramData* prog = Program())
        prog->CrossType = fast ? 1 : 0;
    TProcessPages& pg = *Pages;
    // The normal and fast versions of Rough and Finish are separate pages, and exactly one pair is
    // shown at a time.
    pg.TabSheet_Rough->setTabVisible(!fast);
    pg.TabSheet_Finish->setTabVisible(!fast);
    pg.TabSheet_FCRough->setTabVisible(fast);
    pg.TabSheet_FCFinish->setTabVisible(fast);
    GrBox_FastCross->setVisible(fast);
    pg.MoveToFastCross(fast);
    QString label;
    // Goes by the type last laid out. Cut&See has one caption for both states, and any type other
    // than Cross and Cut&See is labelled as TEM.
    if (layoutType_ == progtype::Cross)
        label = fast ? QStringLiteral("F.CROSS") : QStringLiteral("CROSS");
    else if (layoutType_ == progtype::RadIdu)
        label = QStringLiteral("Cut&See");
    else
        label = fast ? QStringLiteral("F.TEM") : QStringLiteral("TEM");
    KyrLabel_ProgramType->setCaption(label);
}

void TProgramEditorBase::CkBox_SlopeTemClick(QObject* Sender)
{
    Pages->CkBox_SlopeTemClick(Sender);
}

namespace programeditorbase
{
// The field is committed before its value is read, and also when there is no program to take it.
// The member pointer names the target, so one routine serves all General fields that need no check
// against another field.
void takeEdit(TProgramData* prog, TNumEdit* edit, double TProgramData::*field)
{
    CommitNumEdit(edit);
    if (prog)
        prog->*field = edit->DoubleValue();
}
} // namespace programeditorbase

void TProgramEditorBase::NumEdit_XPosCrossExit(QObject*)
{
    programeditorbase::takeEdit(Program(), NumEdit_XPosCross, &TProgramData::XPos);
}

void TProgramEditorBase::NumEdit_YPosCrossExit(QObject*)
{
    programeditorbase::takeEdit(Program(), NumEdit_YPosCross, &TProgramData::YPos);
}

void TProgramEditorBase::NumEdit_SizeCrossExit(QObject*)
{
    programeditorbase::takeEdit(Program(), NumEdit_SizeCross, &TProgramData::Size);
}

// The value goes to the program's Depth, as the field's caption says.
void TProgramEditorBase::NumEdit_ParameterCrossExit(QObject*)
{
    programeditorbase::takeEdit(Program(), NumEdit_ParameterCross, &TProgramData::Depth);
}

void TProgramEditorBase::NumEdit_LeaveExit(QObject*)
{
    programeditorbase::takeEdit(Program(), NumEdit_Leave, &TProgramData::Leave);
}

// Keeps the peak threshold from falling below the tail: with a tail of 5, an entry of 3 is shown
// and stored as 5. Equal values are allowed.
void TProgramEditorBase::NumEdit_PeakThreshExit(QObject*)
{
    CommitNumEdit(NumEdit_PeakThresh);
    TProgramData* prog = Program();
    if (!prog)
        return;
    if (NumEdit_PeakThresh->DoubleValue() < prog->TailThresh)
        ShowNumEdit(NumEdit_PeakThresh, prog->TailThresh);
    prog->PeakThresh = NumEdit_PeakThresh->DoubleValue();
}

// The counterpart of the peak check: with a peak of 80, an entry of 90 becomes 80, although the
// field itself accepts up to 100. To raise both beyond the present peak, the peak has to be
// entered first.
void TProgramEditorBase::NumEdit_TailThreshExit(QObject*)
{
    CommitNumEdit(NumEdit_TailThresh);
    TProgramData* prog = Program();
    if (!prog)
        return;
    if (NumEdit_TailThresh->DoubleValue() > prog->PeakThresh)
        ShowNumEdit(NumEdit_TailThresh, prog->PeakThresh);
    prog->TailThresh = NumEdit_TailThresh->DoubleValue();
}

// Serves two lists, so the text is read from the sender. Text that is not a number leaves the
// program's window unchanged.
void TProgramEditorBase::CbBox_WindowChange(QObject* Sender)
{
    TProgramData* prog = Program();
    auto* list = qobject_cast<TComboBox*>(Sender);
    if (!prog || !list)
        return;
    double v = 0;
    if (TryStrToCheckedFloat(list->Text(), v))
        prog->Window = v;
}

void TProgramEditorBase::CbBox_AngleChange(QObject*)
{
    TProgramData* prog = Program();
    if (!prog)
        return;
    // The angle is the tilt the section is viewed at, 0 to the stage's 60
    // degrees; at 90 the view of the depth would divide by zero.
    double v = 0;
    QString refused;
    // An accepted angle is stored and ends the handler. For a refused one, such as 75, the reason
    // lands in refused for the message below.
    if (TryFieldValue(QStringLiteral("Angle (Deg)"), CbBox_Angle->Text().trimmed(), 0, 60, v, refused)) {
        prog->Angle = v;
        return;
    }
    // The stored angle is put back before the message opens, so if the message takes the focus and
    // the list reports its text again, the refused entry is no longer there to be refused twice.
    CbBox_Angle->setText(ProgNumberText(prog->Angle));
    Beep();
    MessageDlg(refused, TMsgDlgType::mtError, mbOK);
}

void TProgramEditorBase::CbBox_ScanDirecChange(QObject*)
{
    // No selection is index -1, which would become 255 in the unsigned field, so it is stored as
    // 0.
    if (TProgramData* prog = Program())
        prog->Direc = static_cast<uint8_t>(std::max(0, CbBox_ScanDirec->ItemIndex()));
}

void TProgramEditorBase::CbBox_MaterialChange(QObject*)
{
    // The name is stored rather than the index, since the injector's list can change;
    // ShowProgramData looks it up again by text.
    if (TProgramData* prog = Program())
        prog->Material = CbBox_Material->Text();
}

void TProgramEditorBase::ProcessBoxClick(QObject* Sender)
{
    TProgramData* prog = Program();
    auto* box = qobject_cast<TCheckBox*>(Sender);
    if (!prog || !box)
        return;
    // Pairs each box with its flag in the program, the reverse of the assignments in
    // ShowProgramData. A sender that is not listed changes nothing.
    const std::pair<TCheckBox*, bool TProgramData::*> switches[] = { { CkBox_Mark, &TProgramData::MarkOn },
        { CkBox_Depo, &TProgramData::DepoOn }, { CkBox_Rough, &TProgramData::RoughOn },
        { CkBox_Finish, &TProgramData::FinishOn }, { CkBox_Extra1, &TProgramData::Finish2On },
        { CkBox_Extra2, &TProgramData::Extra2On }, { CkBox_Extra3, &TProgramData::Extra3On },
        { CkBox_Slice, &TProgramData::SliceOn }, { CkBox_CutButtom, &TProgramData::BottomCutOn },
        { CkBox_CutSide, &TProgramData::SideCutOn }, { CkBox_Line, &TProgramData::LineMarkOn } };
    for (const auto& [control, field] : switches)
        if (control == box)
            prog->*field = box->Checked();
}
