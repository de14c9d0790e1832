// The program template editor.
#include "processing/ProgramDataDlg.h"

#include "foundation/controls/KyrLabel.h"
#include "foundation/windows/ProcessView.h"
#include "platform/base/Dialogs.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "processing/ProcControl.h"
#include "processing/ProcessPages.h"
#include "processing/ProgramFileDlg.h"
#include "foundation/controls/LocaleFont.h"

// Edits the current program of the processing view's program file in place: the inherited controls
// write into that object as they are left or clicked, so OK has only to save it and Cancel has to
// copy the old state back. Program() looks the object up afresh at each call, and a null result
// skips the work that needs it. FormCreate must run before FormShow, because it creates the
// FBackupData object that FormShow fills. On show, a section program gets the General and beam
// pages, while other types get the process list alone.
TKYRPropertyDlg_ProgramData* KYRPropertyDlg_ProgramData = nullptr;

TKYRPropertyDlg_ProgramData::TKYRPropertyDlg_ProgramData(QWidget* parent)
    : TProgramEditorBase(true, parent)
{
    setObjectName(QStringLiteral("KYRPropertyDlg_ProgramData"));
    setWindowTitle(QStringLiteral("Program Template"));
    CbBox_ProgramName = new TComboBox(Panel_Header);
    CbBox_ProgramName->setObjectName(QStringLiteral("CbBox_ProgramName"));
    CbBox_ProgramName->setStyle(TComboBoxStyle::csDropDownList);
    CbBox_ProgramName->setGeometry(120, 10, 170, 24);
    CbBox_ProgramName->OnChange = [this](QObject* s) { CbBox_ProgramNameChange(s); };
    // Places a fixed caption and, 76 pixels to its right, the label that showHeader fills later:
    // with x at 300 the value starts at 376. Panel_Header is the parent of both and deletes them.
    const auto field = [this](const QString& text, const QString& name, int x, int y) {
        auto* c = new TLabel(text, Panel_Header);
        c->move(x, y);
        auto* l = new TKyrLabel(Panel_Header);
        l->setObjectName(name);
        l->move(x + 76, y);
        return l;
    };
    KyrLabel_Author = field(QStringLiteral("Author  : "), QStringLiteral("KyrLabel_Author"), 300, 4);
    KyrLabel_Date = field(QStringLiteral("Date     :  "), QStringLiteral("KyrLabel_Date"), 300, 24);
    KyrLabel_Comment = field(QStringLiteral("Comment : "), QStringLiteral("KyrLabel_Comment"), 460, 4);
    connect(Btn_OK, &QPushButton::clicked, this, [this] { Btn_OKClick(Btn_OK); });
    connect(Btn_Cancel, &QPushButton::clicked, this, [this] { Btn_CancelClick(Btn_Cancel); });
}

TProgramData* TKYRPropertyDlg_ProgramData::Program() const
{
    return CurrentProgramOfFile(ProcessViewProgramFile());
}

void TKYRPropertyDlg_ProgramData::FormCreate(QObject* Sender)
{
    for (QWidget* w : std::initializer_list<QWidget*> { KyrLabel_Author, KyrLabel_Comment, CbBox_ProgramName }) {
        QFont font = w->font();
        SetLocaleFont(font);
        w->setFont(font);
    }
    TProgramEditorBase::FormCreate(Sender);
    // The base has just ticked Fast Cross and the slope box as defaults, so the program's own
    // values must come after it.
    if (TProgramData* prog = Program()) {
        applyCrossType(prog->CrossType);
        Pages->CkBox_SlopeTem->setChecked(prog->Rough.SlopeCube);
        Pages->CkBox_SlopeTemClick(Pages->CkBox_SlopeTem);
    }
}

void TKYRPropertyDlg_ProgramData::FormShow(QObject*)
{
    TProgramData* prog = Program();
    if (!prog)
        return;
    // CurrentProgramOfFile yields a program only for a non-null file, so the pointer needs no test
    // of its own here.
    const TProgramFile* file = ProcessViewProgramFile();
    // The copy must precede the fill, since ShowProgramData may replace the program's material and
    // Cancel has to undo that too.
    FBackupData->Assign(*prog);
    ProcessViewSetProgramListsEnabled(false);
    CbBox_ProgramName->setItems(file->DataNames);
    CbBox_ProgramName->setItemIndex(file->CurrentIndex);
    const uint8_t type = prog->ProgType;
    // The order matters from here on: the layout type set here decides the caption that
    // applyCrossType writes, and refillLists resets selections that ShowProgramData then makes
    // from the program.
    applyRightsAndLayout(type);
    if (IsSectionType(type)) {
        applyCrossType(prog->CrossType);
        if (type == progtype::Tem)
            applyTemRoughType(*prog);
        refillLists(type);
        applySlopeAndTilt(type, true);
        ShowProgramData();
    } else {
        showProcessPageOnly(type == progtype::Mps);
    }
    applyReadOnlyLevel();
}

void TKYRPropertyDlg_ProgramData::FormClose(QObject*, TCloseAction&)
{
    // The program type dialog keeps the lists disabled while it is open.
    if (!KYRPropertyDlg_ProgramFile || !KYRPropertyDlg_ProgramFile->isVisible())
        ProcessViewSetProgramListsEnabled(true);
}

// The result true lets ShowProgramData go on to fill the pages; false would stop it there.
bool TKYRPropertyDlg_ProgramData::showHeader(TProgramData& program)
{
    KyrLabel_Author->setCaption(program.Author);
    KyrLabel_Date->setCaption(ProcDateText(program.CreateTime));
    KyrLabel_Comment->setCaption(program.Comment);
    return true;
}

void TKYRPropertyDlg_ProgramData::ShowProcessList()
{
    TProgramData* prog = Program();
    if (!prog)
        return;
    showHeader(*prog);
    CbBox_ProcessWindow->setItemIndex(CbBox_ProcessWindow->Items().indexOf(ProgNumberText(prog->Window)));
    fillProcessGrid(prog->Areas, 10);
}

void TKYRPropertyDlg_ProgramData::CbBox_ProgramNameChange(QObject*)
{
    TProgramFile* file = ProcessViewProgramFile();
    if (!file)
        return;
    // The view takes over the choice before Program() is asked, because Program() goes by the
    // file's current index.
    ProcessViewSetProgramList(file->DataNames, CbBox_ProgramName->ItemIndex());
    ProcessViewProgramListChange();
    ProcessViewRebuildAreaGroups();
    TProgramData* prog = Program();
    if (!prog)
        return;
    FBackupData->Assign(*prog);
    if (IsSectionType(prog->ProgType))
        ShowProgramData();
    else
        ShowProcessList();
}

void TKYRPropertyDlg_ProgramData::Btn_OKClick(QObject*)
{
    TProgramData* prog = Program();
    // Other program types close without being written.
    if (prog && IsSectionType(prog->ProgType)) {
        try {
            prog->SaveToFile(prog->ProgType);
        } catch (const EProcFileError& e) {
            // The edits stay in the open window rather than being lost.
            HandleException(e);
            return;
        }
    }
    Close();
}

void TKYRPropertyDlg_ProgramData::Btn_CancelClick(QObject*)
{
    if (TProgramData* prog = Program())
        prog->Assign(*FBackupData);
    Close();
}
