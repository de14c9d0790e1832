// The program type dialog.
#include "processing/ProgramFileDlg.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/numeric/CheckedNumber.h"
#include "foundation/windows/ProcessView.h"
#include "foundation/windows/ProcessViewTools.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/FileDialogs.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"
#include "processing/EditorControls.h"
#include "processing/ProcControl.h"
#include "processing/ProgramDataDlg.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"

// Lets the user change the settings and the program list of the file the processing view has open.
// FormShow fills the controls from that TProgramFile, and the change handlers write straight back
// into the same object, so edits live in memory until they are saved. OK, or the choice of another
// file, saves the object; Cancel reads it from disk again. Names added or removed are passed to
// the view at once, so both show the same list. The view's lists are locked in FormShow and
// released in FormClose.
TKYRPropertyDlg_ProgramFile* KYRPropertyDlg_ProgramFile = nullptr;

namespace programfiledlg
{
TSpeedButton* button(QWidget* parent, const QString& name, const QString& text, int x, int y, int w)
{
    auto* b = NamedControl(new TSpeedButton(parent), name);
    b->setCaption(text);
    b->setGeometry(x, y, w, 26);
    return b;
}

QString quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// The program type's file kind for "Add Data": title and extension.
std::pair<QString, QString> dataKind(uint8_t progType)
{
    // Normal and MPS files share the extension spn and differ only in the title; a type outside
    // the list gets the Normal entry. The extension comes without a dot, as the caller builds the
    // filter from it.
    switch (progType) {
    case progtype::Cross:
        return { QStringLiteral("Program Data (Cross Section)"), QStringLiteral("spc") };
    case progtype::RadIdu:
        return { QStringLiteral("Program Data (Rad & Idu)"), QStringLiteral("sps") };
    case progtype::Tem:
        return { QStringLiteral("Program Data (TEM Sample)"), QStringLiteral("spt") };
    case progtype::Mps:
        return { QStringLiteral("Program Data (MPS)"), QStringLiteral("spn") };
    default:
        return { QStringLiteral("Program Data (Normal)"), QStringLiteral("spn") };
    }
}

// Turns a path into the bare name the program list uses. Backslashes are replaced first because
// QFileInfo splits only at slashes outside Windows. Just the last suffix is cut:
// C:\Data\Cut.v2.spc gives Cut.v2.
QString nameWithoutFolderAndExtension(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QFileInfo(p).completeBaseName();
}

// Shown when IsSafeDataName turns a name down; the rules listed here must be kept in step with
// that check.
QString refusedNameText(const QString& name)
{
    return QStringLiteral("\"%1\" cannot be a program name: it may not hold path separators, \"..\", a leading dot "
                          "or control characters.")
        .arg(name);
}
} // namespace programfiledlg

// Builds the controls and wires their handlers but reads no program file; the grid headings come
// in FormCreate and the values in FormShow.
TKYRPropertyDlg_ProgramFile::TKYRPropertyDlg_ProgramFile(QWidget* parent)
    : TForm(parent)
{
    using programfiledlg::button;
    setObjectName(QStringLiteral("KYRPropertyDlg_ProgramFile"));
    setWindowTitle(QStringLiteral("Program Type Properties"));
    setStayOnTop(true);
    setNoBorderIcons();
    Position = TPosition::poScreenCenter;
    resize(560, 500);

    PlaceCaption(this, QStringLiteral("Program File"), 8, 12);
    CbBox_ProgramFileName = NamedControl(new TComboBox(this), QStringLiteral("CbBox_ProgramFileName"));
    // A pure pick list: no name can be typed, so the text Btn_CancelClick hands to Reload is a
    // listed name or empty.
    CbBox_ProgramFileName->setStyle(TComboBoxStyle::csDropDownList);
    CbBox_ProgramFileName->setGeometry(110, 8, 200, 24);
    CbBox_ProgramFileName->OnChange = [this](QObject* s) { CbBox_ProgramFileNameChange(s); };
    KyrLabel_ProgramType = NamedControl(new TKyrLabel(this), QStringLiteral("KyrLabel_ProgramType"));
    KyrLabel_ProgramType->move(330, 12);
    const auto field = [this](const QString& text, const QString& name, int y) {
        PlaceCaption(this, text, 8, y);
        auto* l = NamedControl(new TKyrLabel(this), name);
        l->move(110, y);
        return l;
    };
    KyrLabel_Author = field(QStringLiteral("Author  : "), QStringLiteral("KyrLabel_Author"), 40);
    KyrLabel_Date = field(QStringLiteral("Date     :  "), QStringLiteral("KyrLabel_Date"), 60);
    KyrLabel_Comment = field(QStringLiteral("Comment : "), QStringLiteral("KyrLabel_Comment"), 80);

    // Builds one scan row. The pointers are taken by reference so that the controls land in the
    // members SettingChange compares the sender with. The suffix makes the object names: PreScan
    // gives CkBox_PreScan, CbBox_PreScanName and CbBox_PreScanSpeed.
    const auto scanRow = [this](TCheckBox*& box, TComboBox*& name, TComboBox*& speed, const QString& text,
                             const QString& suffix, int y) {
        box = NamedControl(new TCheckBox(text, this), QStringLiteral("CkBox_%1").arg(suffix));
        box->setGeometry(8, y, 100, 22);
        box->OnClick = [this](QObject* s) { SettingChange(s); };
        name = NamedControl(new TComboBox(this), QStringLiteral("CbBox_%1Name").arg(suffix));
        name->setStyle(TComboBoxStyle::csDropDownList);
        name->setGeometry(110, y, 200, 24);
        name->OnChange = [this](QObject* s) { SettingChange(s); };
        speed = NamedControl(new TComboBox(this), QStringLiteral("CbBox_%1Speed").arg(suffix));
        speed->setStyle(TComboBoxStyle::csDropDownList);
        speed->setGeometry(320, y, 110, 24);
        speed->OnChange = [this](QObject* s) { SettingChange(s); };
    };
    scanRow(CkBox_PreScan, CbBox_PreScanName, CbBox_PreScanSpeed, QStringLiteral("Pre Scan"), QStringLiteral("PreScan"), 108);
    scanRow(CkBox_PostScan, CbBox_PostScanName, CbBox_PostScanSpeed, QStringLiteral("Post Scan"), QStringLiteral("PostScan"), 138);

    PlaceCaption(this, QStringLiteral("Drift Correction"), 8, 174);
    SPB_DriftFile = button(this, QStringLiteral("SPB_DriftFile"), QStringLiteral("File"), 110, 168, 60);
    SPB_DriftFile->OnClick = [this](QObject* s) { SPB_DriftFileClick(s); };
    Label_DriftData = NamedControl(PlaceCaption(this, QString(), 180, 174), QStringLiteral("Label_DriftData"));
    CkBox_GunOnTimeCtrl = NamedControl(new TCheckBox(QStringLiteral("Gas Injector On Time Control"), this),
        QStringLiteral("CkBox_GunOnTimeCtrl"));
    CkBox_GunOnTimeCtrl->setGeometry(8, 202, 260, 22);
    CkBox_GunOnTimeCtrl->OnClick = [this](QObject* s) { SettingChange(s); };
    CkBox_AutoGunDown
        = NamedControl(new TCheckBox(QStringLiteral("Auto Gas Injector Down"), this), QStringLiteral("CkBox_AutoGunDown"));
    CkBox_AutoGunDown->setGeometry(280, 202, 260, 22);
    CkBox_AutoGunDown->OnClick = [this](QObject* s) { SettingChange(s); };
    PlaceCaption(this, QStringLiteral("Tilt View Angle (Deg)"), 8, 236);
    CbBox_TiltViewAngle = NamedControl(new TComboBox(this), QStringLiteral("CbBox_TiltViewAngle"));
    // Unlike the other lists this one accepts typed text, so angles besides 30, 45 and 60 can
    // arrive and CbBox_TiltViewAngleChange has to check the number.
    CbBox_TiltViewAngle->setStyle(TComboBoxStyle::csDropDown);
    CbBox_TiltViewAngle->setItems({ QStringLiteral("30"), QStringLiteral("45"), QStringLiteral("60") });
    CbBox_TiltViewAngle->setGeometry(160, 232, 80, 24);
    CbBox_TiltViewAngle->OnChange = [this](QObject* s) { CbBox_TiltViewAngleChange(s); };

    StringGrid_ProgramDataList = NamedControl(new TStringGrid(this), QStringLiteral("StringGrid_ProgramDataList"));
    StringGrid_ProgramDataList->setGeometry(8, 266, 544, 150);
    StringGrid_ProgramDataList->setColCount(6);
    StringGrid_ProgramDataList->setFixedCols(0);
    StringGrid_ProgramDataList->setRowCount(2);
    SPB_DataAdd = button(this, QStringLiteral("SPB_DataAdd"), QStringLiteral("Add Data"), 8, 422, 100);
    SPB_DataAdd->OnClick = [this](QObject* s) { SPB_DataAddClick(s); };
    SPB_DataRemove = button(this, QStringLiteral("SPB_DataRemove"), QStringLiteral("Remove"), 116, 422, 100);
    SPB_DataRemove->OnClick = [this](QObject* s) { SPB_DataRemoveClick(s); };
    SPB_CreateNewFile = button(this, QStringLiteral("SPB_CreateNewFile"), QStringLiteral("Make New Data"), 224, 422, 120);
    SPB_CreateNewFile->OnClick = [this](QObject* s) { SPB_CreateNewFileClick(s); };
    Btn_OK = NamedControl(new TButton(this), QStringLiteral("Btn_OK"));
    Btn_OK->setCaption(QStringLiteral("OK"));
    Btn_OK->setGeometry(360, 460, 90, 28);
    connect(Btn_OK, &QPushButton::clicked, this, [this] { Btn_OKClick(Btn_OK); });
    Btn_Cancel = NamedControl(new TButton(this), QStringLiteral("Btn_Cancel"));
    Btn_Cancel->setCaption(QStringLiteral("Cancel"));
    Btn_Cancel->setGeometry(460, 460, 90, 28);
    connect(Btn_Cancel, &QPushButton::clicked, this, [this] { Btn_CancelClick(Btn_Cancel); });
}

// Asks the view on each call instead of keeping a pointer, because a choice in this window can
// make the view switch files. The result can be null, so every caller tests it.
TProgramFile* TKYRPropertyDlg_ProgramFile::file()
{
    return ProcessViewProgramFile();
}

void TKYRPropertyDlg_ProgramFile::FormCreate(QObject*)
{
    const QStringList header = { QStringLiteral("Id"), QStringLiteral("Name"), QStringLiteral("Type"),
        QStringLiteral("Author"), QStringLiteral("Date"), QStringLiteral("Comment") };
    for (int c = 0; c < header.size(); ++c)
        StringGrid_ProgramDataList->setCells(c, 0, header[c]);
    // No entry is selected until FormShow has filled the lists.
    for (TComboBox* box : { CbBox_PreScanName, CbBox_PreScanSpeed, CbBox_PostScanName, CbBox_PostScanSpeed })
        box->setItemIndex(-1);
    KyrLabel_ProgramType->setVisible(false);
}

void TKYRPropertyDlg_ProgramFile::keyPressEvent(QKeyEvent* event)
{
    if (!EnterMovesFocus(this, event))
        TForm::keyPressEvent(event);
}

// Runs on opening and again after CbBox_ProgramFileNameChange has switched files. With no file
// open, the file list is still filled and the other controls keep what they had.
void TKYRPropertyDlg_ProgramFile::FormShow(QObject*)
{
    ProcessViewSetProgramListsEnabled(false);
    CbBox_ProgramFileName->setItems(ProcessViewProgramFileNames());
    CbBox_ProgramFileName->setItemIndex(ProcessViewProgramFileIndex());
    TProgramFile* f = file();
    if (!f)
        return;
    // The screen manager or its scan control may be absent; the condition lists are then empty and
    // show no selection.
    const TScanCtrl* fib = ScreenManager ? ScreenManager->GetFibScanCtrl() : nullptr;
    const QStringList conditions = fib ? fib->GetConditionNames() : QStringList();
    QStringList speeds = TScanCtrl::GetSpeedNames();
    // "Stay" is not offered as a scan speed. PreSpeedNo and PostSpeedNo are positions in the list
    // without it, both here and in SettingChange, so a change to this filter shifts the meaning of
    // stored numbers.
    speeds.removeAll(QStringLiteral("Stay"));
    for (TComboBox* box : { CbBox_PreScanName, CbBox_PostScanName })
        box->setItems(conditions);
    for (TComboBox* box : { CbBox_PreScanSpeed, CbBox_PostScanSpeed })
        box->setItems(speeds);
    KyrLabel_Author->setCaption(f->Author);
    // In this Delphi-style format "nn" stands for minutes, since "mm" is the month.
    KyrLabel_Date->setCaption(FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn"), f->CreateTime));
    KyrLabel_Comment->setCaption(f->Comment);
    // Indexed by ProgType, so the order must follow the type numbers 0 to 4; a higher number
    // leaves the caption as it was.
    static const QStringList typeNames = { QStringLiteral("NORMAL"), QStringLiteral("CROSS"), QStringLiteral("TEM"),
        QStringLiteral("Rad & Idu"), QStringLiteral("MPS") };
    if (f->ProgType < typeNames.size())
        KyrLabel_ProgramType->setCaption(typeNames[f->ProgType]);
    CkBox_PreScan->setChecked(f->PreScanOn);
    CbBox_PreScanName->setItemIndex(fib ? fib->IndexOfCondition(f->PreScanCondName) : -1);
    // A stored number past the end selects nothing: with 5 speeds, 4 picks the last one and 5
    // gives -1.
    CbBox_PreScanSpeed->setItemIndex(f->PreSpeedNo < CbBox_PreScanSpeed->count() ? f->PreSpeedNo : -1);
    CkBox_PostScan->setChecked(f->PostScanOn);
    CbBox_PostScanName->setItemIndex(fib ? fib->IndexOfCondition(f->PostScanCondName) : -1);
    CbBox_PostScanSpeed->setItemIndex(f->PostSpeedNo < CbBox_PostScanSpeed->count() ? f->PostSpeedNo : -1);
    DriftCorrectLoadParameters(f->DriftCorrCond);
    showDriftName(f->DriftCorrCond);
    CkBox_GunOnTimeCtrl->setChecked(f->GunOnTime);
    CkBox_AutoGunDown->setChecked(f->AutoGunOn);
    CbBox_TiltViewAngle->setText(FloatToStr(f->TiltAngle));
    RefreshProgramList();
}

void TKYRPropertyDlg_ProgramFile::FormClose(QObject*, TCloseAction&)
{
    // The template editor keeps the lists disabled while it is open.
    if (!KYRPropertyDlg_ProgramData || !KYRPropertyDlg_ProgramData->isVisible())
        ProcessViewSetProgramListsEnabled(true);
}

void TKYRPropertyDlg_ProgramFile::showDriftName(const QString& path)
{
    const QString name = programfiledlg::nameWithoutFolderAndExtension(path);
    Label_DriftData->setCaption(name);
    ProcessViewSetDriftDataLabel(name);
}

// Rebuilds the grid from DataNames. Name i stands in row i + 1, the relation SPB_DataRemoveClick
// uses in reverse; only Id and Name are filled.
void TKYRPropertyDlg_ProgramFile::RefreshProgramList()
{
    TStringGrid* grid = StringGrid_ProgramDataList;
    const TProgramFile* f = file();
    const QStringList names = f ? f->DataNames : QStringList();
    // One row always stays below the headings: no names give 2 rows, 5 names give 6.
    grid->setRowCount(std::max<int>(2, static_cast<int>(names.size()) + 1));
    // Emptied first, since row 1 remains when the list becomes empty and would otherwise still
    // show the removed program.
    for (int row = 1; row < grid->RowCount(); ++row)
        for (int col = 0; col < 6; ++col)
            grid->setCells(col, row, QString());
    for (int i = 0; i < names.size(); ++i) {
        grid->setCells(0, i + 1, QString::number(i + 1));
        grid->setCells(1, i + 1, names[i]);
    }
}

void TKYRPropertyDlg_ProgramFile::Btn_OKClick(QObject*)
{
    if (TProgramFile* f = file()) {
        try {
            f->SaveToFile();
        } catch (const EProcFileError& e) {
            // The settings stay in the open window rather than being lost.
            HandleException(e);
            return;
        }
        // Reached only after a successful save; the view selects the file index it already has
        // once more.
        ProcessViewSelectProgramFile(ProcessViewProgramFileIndex());
    }
    Close();
}

void TKYRPropertyDlg_ProgramFile::Btn_CancelClick(QObject*)
{
    // The file is read again into the same object: the view and the template
    // editor keep the program file and its current program they refer to.
    if (TProgramFile* f = file()) {
        try {
            f->Reload(CbBox_ProgramFileName->Text());
        } catch (const EProcFileError& e) {
            HandleException(e);
        }
        // Names added or removed here have already gone to the view, so its list is set again from
        // the file, with -1 when there is nothing to select. This happens after a failed read too.
        ProcessViewSetProgramList(f->DataNames, f->GetDataCount() > 0 ? f->CurrentIndex : -1);
    }
    Close();
}

void TKYRPropertyDlg_ProgramFile::CbBox_ProgramFileNameChange(QObject*)
{
    TProgramFile* f = file();
    if (!f)
        return;
    // The file being left is saved before the view switches, while file() still returns it. If the
    // save fails, the list goes back to the file the view still has and the switch is dropped.
    try {
        f->SaveToFile();
    } catch (const EProcFileError& e) {
        HandleException(e);
        CbBox_ProgramFileName->setItemIndex(ProcessViewProgramFileIndex());
        return;
    }
    ProcessViewSelectProgramFile(CbBox_ProgramFileName->ItemIndex());
    FormShow(this);
}

// Writes only the value of the control that fired. Conditions are kept by name, speeds by list
// position. An unknown sender returns before Modified is set.
void TKYRPropertyDlg_ProgramFile::SettingChange(QObject* Sender)
{
    TProgramFile* f = file();
    if (!f)
        return;
    if (Sender == CkBox_PreScan)
        f->PreScanOn = CkBox_PreScan->Checked();
    else if (Sender == CkBox_PostScan)
        f->PostScanOn = CkBox_PostScan->Checked();
    else if (Sender == CkBox_GunOnTimeCtrl)
        f->GunOnTime = CkBox_GunOnTimeCtrl->Checked();
    else if (Sender == CkBox_AutoGunDown)
        f->AutoGunOn = CkBox_AutoGunDown->Checked();
    else if (Sender == CbBox_PreScanName)
        f->PreScanCondName = CbBox_PreScanName->Text();
    else if (Sender == CbBox_PostScanName)
        f->PostScanCondName = CbBox_PostScanName->Text();
    else if (Sender == CbBox_PreScanSpeed)
        f->PreSpeedNo = CbBox_PreScanSpeed->ItemIndex();
    else if (Sender == CbBox_PostScanSpeed)
        f->PostSpeedNo = CbBox_PostScanSpeed->ItemIndex();
    else
        return;
    f->Modified = true;
}

// Checks the typed or picked angle against -5 to 60: 45 is stored, while 70 brings up the message
// and leaves TiltAngle and Modified untouched.
void TKYRPropertyDlg_ProgramFile::CbBox_TiltViewAngleChange(QObject*)
{
    TProgramFile* f = file();
    if (!f)
        return;
    // An angle outside what the program can tilt to is refused, not
    // clipped: the file keeps its angle.
    const QString text = CbBox_TiltViewAngle->Text().trimmed();
    double v = 0;
    QString message;
    if (!TryFieldValue(QStringLiteral("Tilt View Angle (Deg)"), text, -5.0, 60.0, v, message)) {
        MessageDlg(message, TMsgDlgType::mtError, mbOK);
        return;
    }
    f->TiltAngle = v;
    f->Modified = true;
}

// Enters an existing program by its name. Each check comes before the append, so a cancelled,
// refused or duplicate choice leaves the list as it was.
void TKYRPropertyDlg_ProgramFile::SPB_DataAddClick(QObject*)
{
    TProgramFile* f = file();
    if (!f)
        return;
    const auto [title, ext] = programfiledlg::dataKind(f->ProgType);
    TOpenDialog dialog;
    dialog.Name = QStringLiteral("OpenDialog_ProgramData");
    dialog.Title = title;
    dialog.DefaultExt = ext;
    // A cross section file gives "Program Datas (*.spc)|*.SPC": the part before the bar is the
    // text shown, the part after it the pattern.
    dialog.Filter = QStringLiteral("Program Datas (*.%1)|*.%2").arg(ext, ext.toUpper());
    dialog.InitialDir = MapWindowsPath(f->Folder);
    if (!dialog.Execute(this))
        return;
    const QString name = programfiledlg::nameWithoutFolderAndExtension(dialog.FileName);
    // The name becomes a file of the program folder.
    if (!IsSafeDataName(name)) {
        MessageDlg(programfiledlg::refusedNameText(name), TMsgDlgType::mtError, mbOK);
        return;
    }
    if (f->IndexOfDataName(name) >= 0) {
        MessageDlg(programfiledlg::quoted(name) + QStringLiteral(" Already Exist."), TMsgDlgType::mtWarning, mbOK);
        return;
    }
    f->DataNames.append(name);
    f->Modified = true;
    // The new name goes to the end, so the earlier positions hold and CurrentIndex can be passed
    // unchanged.
    ProcessViewSetProgramList(f->DataNames, f->CurrentIndex);
    RefreshProgramList();
}

// Takes the selected name out of the list and gives the view a matching selection; nothing here
// deletes the program's own file.
void TKYRPropertyDlg_ProgramFile::SPB_DataRemoveClick(QObject*)
{
    TProgramFile* f = file();
    if (!f)
        return;
    // Row 0 holds the headings, so grid row 3 means index 2. The range check also turns away the
    // blank row of an empty list.
    const int index = StringGrid_ProgramDataList->Row() - 1;
    if (index >= 0 && index < f->GetDataCount()) {
        f->DataNames.removeAt(index);
        f->Modified = true;
        // Keeps the same program selected when an earlier one goes: with CurrentIndex 3, removing
        // index 1 gives 2. Removing the current program moves to the one before it; at index 0
        // this gives -1, which is raised to 0 below.
        const int selected = index <= f->CurrentIndex ? f->CurrentIndex - 1 : f->CurrentIndex;
        // With no names left the view gets -1 for no selection, while the file's own index returns
        // to 0. Otherwise the view's list change is run after the new list is set, so that it acts
        // on the new selection.
        if (f->GetDataCount() == 0) {
            ProcessViewSetProgramList(f->DataNames, -1);
            f->SetCurrentIndex(0);
        } else {
            ProcessViewSetProgramList(f->DataNames, selected < 0 ? 0 : selected);
            ProcessViewProgramListChange();
        }
    }
    RefreshProgramList();
}

void TKYRPropertyDlg_ProgramFile::SPB_DriftFileClick(QObject*)
{
    TProgramFile* f = file();
    if (!f)
        return;
    const QString home = KyrSysInfo ? KyrSysInfo->GetHomePath() : QString();
    const QString folder = MapWindowsPath(home + QStringLiteral("\\Program\\Drift"));
    // Created if needed so that the dialog can open there; mkpath also succeeds when the folder
    // exists.
    QDir().mkpath(folder);
    TOpenDialog dialog;
    dialog.Name = QStringLiteral("OpenDialog_DriftFile");
    dialog.Title = QStringLiteral("Drift Correction Parameter Files");
    dialog.DefaultExt = QStringLiteral("dpf");
    dialog.Filter = QStringLiteral("Drift Parameter File|*.dpf");
    dialog.InitialDir = folder;
    if (!dialog.Execute(this))
        return;
    // The chosen parameters are loaded at once. The file keeps the full path, while the labels
    // show only the name.
    DriftCorrectLoadParameters(dialog.FileName);
    f->DriftCorrCond = dialog.FileName;
    showDriftName(dialog.FileName);
}

// Writes a program called "New" of the open file's type. Normal files are left out, and DataNames
// is not changed here.
void TKYRPropertyDlg_ProgramFile::SPB_CreateNewFileClick(QObject*)
{
    TProgramFile* f = file();
    if (!f || f->ProgType == progtype::Normal)
        return;
    const QString name = QStringLiteral("New");
    if (f->IndexOfDataName(name) >= 0) {
        MessageDlg(programfiledlg::quoted(name) + QStringLiteral(" Already Exist."), TMsgDlgType::mtWarning, mbOK);
        return;
    }
    try {
        TProgramData data(f);
        if (f->ProgType == progtype::Mps) {
            // The programs of an MPS file are area programs: a new one is an
            // empty ".spn", the kind "Add Data" offers for such a file.
            data.Name = name;
            data.ProgType = progtype::Mps;
            data.SaveMultiArea();
            return;
        }
        // Types 1 to 3 are read as themselves. Normal and MPS have already returned, so the
        // fallback serves only numbers above 4.
        const uint8_t readType = (f->ProgType >= 1 && f->ProgType <= 3) ? f->ProgType : progtype::RadIdu;
        data.LoadFromFile(readType, name);
        // Name and type are set between load and save, so that values read by the load cannot
        // replace them in the written file.
        data.Name = name;
        data.ProgType = f->ProgType;
        data.SaveToFile(f->ProgType);
    } catch (const EProcFileError& e) {
        HandleException(e);
    }
}
