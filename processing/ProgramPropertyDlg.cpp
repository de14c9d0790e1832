// The program property editor.
#include "processing/ProgramPropertyDlg.h"

#include "foundation/controls/KyrLabel.h"
#include "foundation/windows/ProcessView.h"
#include "platform/base/Dialogs.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcControl.h"
#include "processing/ProcessPages.h"
#include "screens/ImageInfo.h"
#include "foundation/controls/LocaleFont.h"
#include "screens/namedlg/NameCommentDlg.h"

// Edits the processing view's current program and rebuilds its areas on the image. For section
// types FormShow keeps a copy in FBackupData, and Btn_ApplyClick turns the program into areas. OK
// applies and closes; Cancel puts the copy back first and applies that. Save and New write through
// the file's current data object, read it back and renew the copy, so a later Cancel returns to
// that state. Other types are stored from the areas found on the image.
TKYRPropertyDlg_ProgProperty* KYRPropertyDlg_ProgProperty = nullptr;

TKYRPropertyDlg_ProgProperty::TKYRPropertyDlg_ProgProperty(QWidget* parent)
    : TProgramEditorBase(false, parent)
{
    setObjectName(QStringLiteral("KYRPropertyDlg_ProgProperty"));
    setWindowTitle(QStringLiteral("Program Properties"));
    auto* base = new TLabel(QStringLiteral("Base  : "), Panel_Header);
    base->move(150, 14);
    KyrLabel_DataName = new TKyrLabel(Panel_Header);
    KyrLabel_DataName->setObjectName(QStringLiteral("KyrLabel_DataName"));
    KyrLabel_DataName->move(206, 12);
    SPB_New = new TSpeedButton(Panel_Header);
    SPB_New->setObjectName(QStringLiteral("SPB_New"));
    SPB_New->setCaption(QStringLiteral("New"));
    SPB_New->setToolTip(QStringLiteral("Create New Program Data"));
    SPB_New->setGeometry(540, 8, 72, 28);
    SPB_New->OnClick = [this](QObject* s) { SPB_NewClick(s); };
    Btn_Apply = new TButton(Panel_Buttons);
    Btn_Apply->setObjectName(QStringLiteral("Btn_Apply"));
    Btn_Apply->setCaption(QStringLiteral("Apply"));
    Btn_Apply->setGeometry(204, 8, 90, 28);
    Btn_Save = new TButton(Panel_Buttons);
    Btn_Save->setObjectName(QStringLiteral("Btn_Save"));
    Btn_Save->setCaption(QStringLiteral("Save"));
    Btn_Save->setGeometry(522, 8, 90, 28);
    connect(Btn_OK, &QPushButton::clicked, this, [this] { Btn_OKClick(Btn_OK); });
    connect(Btn_Cancel, &QPushButton::clicked, this, [this] { Btn_CancelClick(Btn_Cancel); });
    connect(Btn_Apply, &QPushButton::clicked, this, [this] { Btn_ApplyClick(Btn_Apply); });
    connect(Btn_Save, &QPushButton::clicked, this, [this] { Btn_SaveClick(Btn_Save); });
}

TProgramData* TKYRPropertyDlg_ProgProperty::Program() const
{
    return ProcessViewProgramData();
}

// The type of the file's current data object, not of the program from Program(). Without a file it
// is Normal, so Apply does nothing and Cancel only closes.
uint8_t TKYRPropertyDlg_ProgProperty::headerType() const
{
    const TProgramFile* file = ProcessViewProgramFile();
    return file ? file->GetCurrentData()->ProgType : progtype::Normal;
}

double TKYRPropertyDlg_ProgProperty::displayWidth()
{
    const TImageInfo* info = ProcessViewImageInfo();
    return info ? info->GetDispWidth() : 0.0;
}

// Copies each area's parameters in index order; without a processing area the list is empty.
std::vector<TProcParam> TKYRPropertyDlg_ProgProperty::areasOnImage()
{
    std::vector<TProcParam> areas;
    if (const TKYRProcArea* area = ProcessViewProcArea())
        for (int i = 0; i < area->KYRProc()->Count(); ++i)
            areas.push_back(area->KYRProc()->GetItem(i)->Param);
    return areas;
}

void TKYRPropertyDlg_ProgProperty::setEditButtonsVisible(bool visible)
{
    SPB_New->setVisible(visible);
    Btn_Save->setVisible(visible);
}

void TKYRPropertyDlg_ProgProperty::setApplyVisible(bool visible)
{
    Btn_Apply->setVisible(visible);
}

void TKYRPropertyDlg_ProgProperty::FormCreate(QObject* Sender)
{
    // font() gives a copy, so the changed font has to be set on the label again.
    QFont font = KyrLabel_DataName->font();
    SetLocaleFont(font);
    KyrLabel_DataName->setFont(font);
    TProgramEditorBase::FormCreate(Sender);
}

// The order counts: layout by type first, then the program is brought up to date before it is
// copied, and the read-only narrowing comes last, over the finished controls.
void TKYRPropertyDlg_ProgProperty::FormShow(QObject*)
{
    TProgramData* prog = Program();
    const uint8_t type = prog ? prog->ProgType : progtype::Normal;
    applyRightsAndLayout(type);
    if (prog && IsSectionType(type)) {
        applyCrossType(prog->CrossType);
        if (type == progtype::Tem)
            applyTemRoughType(*prog);
        // Position and size are taken from the image before the backup is made, so Cancel returns
        // to the place the program had when the window opened.
        if (const TKYRProcArea* area = ProcessViewProcArea()) {
            prog->XPos = area->ProgramPosX;
            prog->YPos = area->ProgramPosY;
            prog->Size = area->ProgramSize;
        }
        FBackupData->Assign(*prog);
        refillLists(type);
        applySlopeAndTilt(type, false);
        ShowProgramData();
    } else {
        // No backup is taken here, as Cancel restores section types only.
        showProcessPageOnly(headerType() == progtype::Mps);
    }
    applyReadOnlyLevel();
}

bool TKYRPropertyDlg_ProgProperty::showHeader(TProgramData& program)
{
    const TKYRProcArea* area = ProcessViewProcArea();
    if (!area || !area->ProgramLayout)
        return false;
    KyrLabel_DataName->setCaption(program.Name);
    return true;
}

void TKYRPropertyDlg_ProgProperty::ShowProcessList()
{
    const TProgramFile* file = ProcessViewProgramFile();
    TProgramData* prog = Program();
    if (!file || file->GetDataCount() == 0 || !prog)
        return;
    KyrLabel_DataName->setCaption(prog->Name);
    // The program's window follows the present display width. A width whose text is not in the
    // list gives -1, so nothing is selected.
    prog->Window = displayWidth();
    CbBox_ProcessWindow->setItemIndex(CbBox_ProcessWindow->Items().indexOf(ProgNumberText(prog->Window)));
    fillProcessGrid(areasOnImage(), 8);
}

// Replaces the program areas on the image with ones built from the current program. OK, Cancel,
// Save and New run it too. Types other than sections return at once, as their areas are the source
// and not the result.
void TKYRPropertyDlg_ProgProperty::Btn_ApplyClick(QObject*)
{
    if (!IsSectionType(headerType()))
        return;
    TKYRProcArea* area = ProcessViewProcArea();
    if (area) {
        // The old areas are cleared before the build so that they do not remain beside the new
        // ones.
        area->SelectGroupHeads();
        area->ClearProgramAreas();
    }
    ProcessViewBuildProgramAreas();
    // An index into the old areas need not fit the new set, so none is current; the groups are
    // rebuilt last, over the new areas.
    if (area)
        area->CurrentIndex = -1;
    ProcessViewRebuildAreaGroups();
}

void TKYRPropertyDlg_ProgProperty::Btn_OKClick(QObject*)
{
    Btn_ApplyClick(Btn_OK);
    Close();
}

// The backup must be back in the program before Apply, which builds from the program; the other
// way round the image would keep the edited areas.
void TKYRPropertyDlg_ProgProperty::Btn_CancelClick(QObject*)
{
    if (IsSectionType(headerType())) {
        if (TProgramData* prog = Program())
            prog->Assign(*FBackupData);
        Btn_ApplyClick(Btn_Cancel);
    }
    Close();
}

void TKYRPropertyDlg_ProgProperty::Btn_SaveClick(QObject*)
{
    try {
        save();
    } catch (const EProcFileError& e) {
        HandleException(e);
    }
}

// Sends the program through the file's current data object to disk, then copies what was read back
// into program and backup. A file error skips those last copies, so the earlier undo point stays.
void TKYRPropertyDlg_ProgProperty::save()
{
    Btn_ApplyClick(Btn_Save);
    TProgramFile* file = ProcessViewProgramFile();
    TProgramData* prog = Program();
    if (!file || !prog)
        return;
    TProgramData& header = *file->GetCurrentData();
    header.Assign(*prog);
    header.Author = userName();
    if (IsSectionType(file->ProgType)) {
        header.SaveToFile(file->ProgType);
        header.LoadFromFile(file->ProgType, header.Name);
    } else {
        header.Window = displayWidth();
        // Areas already in the object are dropped first; otherwise those from the image would be
        // added to them.
        header.ClearAreas();
        for (const TProcParam& p : areasOnImage())
            header.AddArea(p);
        header.SaveMultiArea();
        header.LoadMultiArea(header.Name);
    }
    prog->Assign(header);
    FBackupData->Assign(header);
}

void TKYRPropertyDlg_ProgProperty::SPB_NewClick(QObject*)
{
    try {
        makeNew();
    } catch (const EProcFileError& e) {
        HandleException(e);
    }
}

// Asks for a name and comment, stores the program under that name and makes it the view's
// selection. Up to the overwrite question, leaving changes nothing in the list.
void TKYRPropertyDlg_ProgProperty::makeNew()
{
    TProgramFile* file = ProcessViewProgramFile();
    TProgramData* prog = Program();
    if (!file || !prog || !NameCommentDlg)
        return;
    NameCommentDlg->setCaption(QStringLiteral("Program Data"));
    NameCommentDlg->Edit_Name->clear();
    NameCommentDlg->Edit_Comment->clear();
    if (NameCommentDlg->ShowModal() != mrOk)
        return;
    const QString name = NameCommentDlg->Edit_Name->Text();
    const QString comment = NameCommentDlg->Edit_Comment->Text();
    // The name becomes a file of the program folder.
    if (!IsSafeDataName(name)) {
        MessageDlg(QStringLiteral("\"%1\" cannot be a program name: it may not hold path separators, \"..\", a "
                                  "leading dot or control characters.")
                       .arg(name),
            TMsgDlgType::mtError, mbOK);
        return;
    }
    // Case is ignored, so "abc" and "ABC" are the same program. The old entry goes and the typed
    // spelling is appended at the end.
    for (int i = 0; i < file->DataNames.size(); ++i) {
        if (file->DataNames[i].compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (MessageDlg(name + QStringLiteral(" Already Exist. Overwrite O.K.?"), TMsgDlgType::mtConfirmation,
                mbOKCancel)
            != mrOk)
            return;
        file->DataNames.removeAt(i);
        break;
    }
    file->DataNames.append(name);
    TProgramData& header = *file->GetCurrentData();
    if (IsSectionType(file->ProgType)) {
        header.Assign(*prog);
        header.Name = name;
        header.Comment = comment;
        header.Author = userName();
        header.ProgType = file->ProgType;
        header.SaveToFile(file->ProgType);
        header.LoadFromFile(file->ProgType, name);
    } else {
        // The edited program is not copied here: the areas come from the image, and a file type
        // other than MPS gives a Normal program.
        header.Name = name;
        header.Comment = comment;
        header.Author = userName();
        header.ProgType = file->ProgType == progtype::Mps ? progtype::Mps : progtype::Normal;
        header.Window = displayWidth();
        header.ClearAreas();
        for (const TProcParam& p : areasOnImage())
            header.AddArea(p);
        header.SaveMultiArea();
        header.LoadMultiArea(name);
    }
    KyrLabel_DataName->setCaption(header.Name);
    file->SaveToFile();
    // The new name stands last, so with 4 names index 3 is selected.
    ProcessViewSetProgramList(file->DataNames, static_cast<int>(file->DataNames.size()) - 1);
    ProcessViewProgramListChange();
    // Asked for again, as the list change may have brought another program; its copy is the new
    // undo point.
    if (TProgramData* current = Program())
        FBackupData->Assign(*current);
    Btn_ApplyClick(SPB_New);
}
