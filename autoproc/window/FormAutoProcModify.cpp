// The point popup of the plan grid: a planned point corrected without
// planning again (disabled and enabled, deleted with its files, its process
// data, template images or stage position exchanged for those of the
// processing view), and its monitoring parameters edited.

#include <exception>
#include <set>

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QTableView>

#include "autoproc/dialogs/SelectTemplateSourceForm.h"
#include "autoproc/sequence/AutoProcSequence.h"
#include "autoproc/window/AutoProcLayout.h"
#include "autoproc/window/AutoProcPara.h"
#include "autoproc/window/FormAutoProc.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/HomeFileNames.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/ProcessView.h"
#include "linkage/FormImgTemplate.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/AtomicFile.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Paths.h"
#include "platform/base/StopDialogs.h"
#include "platform/db/Table.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/FrontWindow.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "process_view/FactoryForm.h"
#include "process_view/monitor/MSEMImageForm.h"
#include "process_view/monitor/MonitoringPropertyForm.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcTemplateForm.h"
#include "screens/ImageInfo.h"
#include "screens/ScreenCtrl.h"
#include "screens/manager/ScreenManager.h"

namespace formautoprocmodify
{
// The files a point names; the first five (and the ".msp" of the first)
// are its own, the two template files stay with the template.
constexpr const char* kOwnFiles[] = { "ProcFile", "DriftParaFile", "DriftStatFile", "OrgImgFile", "RefImgFile" };
// ProcFile must stay first, because NamedPointFiles takes column 0 as the program whose .msp file
// is also in use. A field missing here would let removeUnnamedFiles delete a file that some point
// still names.
constexpr const char* kAllFiles[]
    = { "ProcFile", "DriftParaFile", "DriftStatFile", "OrgImgFile", "RefImgFile", "CoarseRefImgFile", "FineRefImgFile" };

// A file as the point table names it (kept name or older full path), as
// one local path.
QString canonical(const QString& file)
{
    // Both ways of naming a file must end in the same text, since the results are compared as
    // plain strings in a set. An empty name stays empty and is not resolved to a folder.
    return file.trimmed().isEmpty() ? QString() : QDir::cleanPath(ResolvePath(HomeFilePath(file)));
}

QString fileOf(Table& t, const char* field)
{
    return HomeFileOf(t.FieldByName(QLatin1String(field)));
}


bool confirmed(const QString& text)
{
    return MessageDlgPos(text, TMsgDlgType::mtConfirmation, mbOKCancel, 0, kMessageX, kMessageY) == mrOk;
}

double value(Table& t, const char* field)
{
    return t.FieldByName(QLatin1String(field)).AsFloat();
}

void setValue(Table& t, const char* field, double v)
{
    t.FieldByName(QLatin1String(field)).SetAsFloat(v);
}

void setInteger(Table& t, const char* field, int v)
{
    t.FieldByName(QLatin1String(field)).SetAsInteger(v);
}

// A bitmap file written whole or not at all.
bool saveBitmap(const QImage& image, const QString& file)
{
    // The picture is encoded in memory first, so a null image or a failed encoding returns false
    // before the target file is touched.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "BMP"))
        return false;
    return WriteFileAtomically(ResolvePath(file), bytes);
}

// RefImgFile without its extension + the suffix + ".bmp".
QString templateName(const QString& refImgFile, const char* suffix)
{
    const QFileInfo f(refImgFile);
    // Only the last extension is cut, together with its dot: P1.bmp with the suffix Coarse becomes
    // P1Coarse.bmp. A name without an extension is used whole.
    const QString base = f.suffix().isEmpty() ? refImgFile : refImgFile.left(refImgFile.size() - f.suffix().size() - 1);
    return base + QLatin1String(suffix) + QStringLiteral(".bmp");
}

// Raises EFileNameTooLong when a name does not fit its field.
void nameTemplateFiles(Table& t)
{
    // CoarseRefImgFile alone decides: once it is set, both names are kept. The caller must already
    // have put the record into edit state, and must cancel the edit if a name is too long.
    if (!t.FieldByName(QStringLiteral("CoarseRefImgFile")).IsNull())
        return;
    const QString ref = fileOf(t, "RefImgFile");
    SetHomeFileField(t.FieldByName(QStringLiteral("CoarseRefImgFile")), templateName(ref, "Coarse"));
    SetHomeFileField(t.FieldByName(QStringLiteral("FineRefImgFile")), templateName(ref, "Fine"));
}

// The offset of a frame's centre from the panel's centre, in the panel's
// pixels (integer halves truncated).
int frameOffset(int start, int extent, int panelExtent)
{
    // A frame starting at 200 with extent 100 in a panel of 640 gives 200 + 50 - 320 - 1 = -71, so
    // a negative result lies left of or above the centre.
    return start + extent / 2 - panelExtent / 2 - 1;
}
} // namespace formautoprocmodify

// ---------------------------------------------------------------- the menu

void TFormAutoProc::buildPointMenu()
{
    PopupMenuProcData = new QMenu(this);
    PopupMenuProcData->setObjectName(QStringLiteral("PopupMenuProcData"));
    SequenceModification = new QMenu(QStringLiteral("Sequence Modification"), PopupMenuProcData);
    SequenceModification->setObjectName(QStringLiteral("SequenceModification"));
    PopupMenuProcData->addMenu(SequenceModification);
    ExchangeStagePosition1 = SequenceModification->addAction(QStringLiteral("Stage Position"));
    ExchangeProcData = SequenceModification->addAction(QStringLiteral("Process Data"));
    ExchangeTemplateImg = SequenceModification->addAction(QStringLiteral("Template Image"));
    N1 = PopupMenuProcData->addSeparator();
    SeqStat = PopupMenuProcData->addAction(QStringLiteral("Disable Sequence"));
    N2 = PopupMenuProcData->addSeparator();
    DeleteSpecifiedSequence = PopupMenuProcData->addAction(QStringLiteral("Delete Specified Sequence"));
    ClearAllSequence = PopupMenuProcData->addAction(QStringLiteral("Clear All Sequence"));
    N3 = PopupMenuProcData->addSeparator();
    MonitoringProperty = PopupMenuProcData->addAction(QStringLiteral("Monitoring Property"));
    const std::pair<QAction*, void (TFormAutoProc::*)(QObject*)> handlers[] = {
        { ExchangeStagePosition1, &TFormAutoProc::ExchangeStagePositionClick },
        { ExchangeProcData, &TFormAutoProc::ExchangeProcDataClick },
        { ExchangeTemplateImg, &TFormAutoProc::ExchangeTemplateImgClick },
        { SeqStat, &TFormAutoProc::SeqStatClick },
        { DeleteSpecifiedSequence, &TFormAutoProc::DeleteSpecifiedSequenceClick },
        { ClearAllSequence, &TFormAutoProc::ClearAllSequenceClick },
        { MonitoringProperty, &TFormAutoProc::MonitoringPropertyClick },
    };
    // The lambdas run long after this loop has ended, so each keeps its own copy of the action and
    // the handler. The action is passed on as the sender.
    for (const auto& [action, handler] : handlers)
        connect(action, &QAction::triggered, this, [this, action = action, handler = handler] { (this->*handler)(action); });
    DBGridPlanSeq->setContextMenuPolicy(Qt::CustomContextMenu);
    // The items are shown, hidden and renamed before the menu opens. It opens only if something
    // other than a separator is visible, so an empty table brings up no blank menu. The position
    // arrives in viewport coordinates and is mapped from there.
    connect(DBGridPlanSeq, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PopupMenuProcDataPopup(PopupMenuProcData);
        for (QAction* a : PopupMenuProcData->actions())
            if (a->isVisible() && !a->isSeparator()) {
                PopupMenuProcData->popup(DBGridPlanSeq->viewport()->mapToGlobal(at));
                return;
            }
    });

    PopupMenuRecipe = new QMenu(this);
    PopupMenuRecipe->setObjectName(QStringLiteral("PopupMenuRecipe"));
    MenuDeleteSpecifiedRecipe = PopupMenuRecipe->addAction(QStringLiteral("Delete Specified Recipe"));
    MenuClearAllRecipe = PopupMenuRecipe->addAction(QStringLiteral("Clear All Recipe"));
    connect(MenuDeleteSpecifiedRecipe, &QAction::triggered, this,
        [this] { DeleteSpecifiedRecipeClick(MenuDeleteSpecifiedRecipe); });
    connect(MenuClearAllRecipe, &QAction::triggered, this, [this] { ClearAllRecipeClick(MenuClearAllRecipe); });
}

void TFormAutoProc::PopupMenuProcDataPopup(QObject*)
{
    Table& t = *TableAutoProcData;
    if (!t.Active() || t.IsEmpty()) {
        HidePointMenuItems();
        return;
    }
    ShowPointMenuItems();
    // The selected point is located before its Status is read, as the label must describe that
    // point. If there is none, the label keeps its last text.
    if (!LocateSelectedPoint())
        return;
    // The label names what a click will do, not the present state, and has to match the switch
    // made in SeqStatClick.
    SeqStat->setText(t.FieldByName(QStringLiteral("Status")).AsInteger() == autoproclayout::Disabled
            ? QStringLiteral("Enable Sequence")
            : QStringLiteral("Disable Sequence"));
    N3->setVisible(true);
    MonitoringProperty->setVisible(true);
}

// ---------------------------------------------------------------- disable, delete

void TFormAutoProc::SeqStatClick(QObject*)
{
    Table& t = *TableAutoProcData;
    if (!t.Active() || t.IsEmpty() || !LocateSelectedPoint())
        return;
    // An enabled point starts afresh, whatever it was before.
    const bool disabled = t.FieldByName(QStringLiteral("Status")).AsInteger() == autoproclayout::Disabled;
    t.Edit();
    // Every status other than Disabled is overwritten by Disabled and not remembered, so disabling
    // and enabling a point ends in NoneExec.
    formautoprocmodify::setInteger(t, "Status", disabled ? autoproclayout::NoneExec : autoproclayout::Disabled);
    t.Post();
    DBGridPlanSeq->viewport()->update();
}

void TFormAutoProc::DeleteSpecifiedSequenceClick(QObject*)
{
    Table& t = *TableAutoProcData;
    if (!t.Active() || t.IsEmpty() || !LocateSelectedPoint())
        return;
    // The point is located before the question is asked, so the name shown belongs to the record
    // that DeletePoint, which works on the current one, will remove.
    if (formautoprocmodify::confirmed(
            QStringLiteral("Delete Specified Sequence: ") + t.FieldByName(QStringLiteral("Name")).AsString()))
        DeletePoint();
}

void TFormAutoProc::ClearAllSequenceClick(QObject*)
{
    if (formautoprocmodify::confirmed(QStringLiteral("Clear All Sequence ?")))
        DeleteAllPoints();
}

// Reads the point table through a Table object of its own, which leaves the cursor of
// TableAutoProcData where it is. False means the names could not be read, and the caller must then
// not treat a file as free.
bool TFormAutoProc::NamedPointFiles(std::set<QString>& named)
{
    Table all(QString::fromLatin1(autoproclayout::kDatabase), QString::fromLatin1(autoproclayout::kPointTable));
    if (!all.Exists())
        return false;
    try {
        all.Open();
    } catch (const std::exception&) {
        return false;
    }
    QStringList fields;
    for (const char* f : formautoprocmodify::kAllFiles)
        fields << QLatin1String(f);
    for (const QVariantList& row : all.ReadRecords(fields)) {
        for (qsizetype i = 0; i < row.size(); ++i) {
            const QString file = row.value(i).toString();
            if (file.isEmpty())
                continue;
            named.insert(formautoprocmodify::canonical(file));
            // The .msp name is stored in no field; it is derived from the program's name here,
            // just as DeletePoint derives it.
            if (i == 0)
                named.insert(formautoprocmodify::canonical(GetMspFileName(HomeFilePath(file))));
        }
    }
    return true;
}

void TFormAutoProc::DeletePoint()
{
    Table& t = *TableAutoProcData;
    if (!t.Active() || t.IsEmpty())
        return;
    // The points of a Step Repeat or Wafer Map recipe name the same files,
    // and copied recipes may too: a file goes only once no point names it.
    QStringList files;
    // The names are collected while the record still exists; after Delete the table no longer
    // stands on this point.
    for (const char* f : formautoprocmodify::kOwnFiles)
        files << formautoprocmodify::fileOf(t, f);
    files << GetMspFileName(formautoprocmodify::fileOf(t, "ProcFile"));
    // The record has to go before the files are checked. Otherwise the point itself would still
    // name them and none would be removed.
    t.Delete();
    // While pendingFiles_ is set, names are only gathered and no file is removed here. Whoever set
    // it must pass the list on for removal.
    if (pendingFiles_)
        *pendingFiles_ << files;
    else
        removeUnnamedFiles(files);
}

void TFormAutoProc::removeUnnamedFiles(const QStringList& files)
{
    std::set<QString> named;
    // Without the table nothing is known to be free: everything stays.
    if (!NamedPointFiles(named))
        return;
    for (const QString& f : files) {
        const QString path = formautoprocmodify::canonical(f);
        if (path.isEmpty() || named.count(path) != 0)
            continue;
        // A removed path is added to the set so that a second entry for the same file in the list
        // is skipped. A file that cannot be removed is left behind without a message.
        named.insert(path);
        if (QFileInfo(path).isFile())
            (void)QFile::remove(path);
    }
}

// ---------------------------------------------------------------- monitoring

void TFormAutoProc::MonitoringPropertyClick(QObject*)
{
    Table& t = *TableAutoProcData;
    if (!t.Active() || t.IsEmpty()) {
        ErrorAtStopPosition(QStringLiteral("Planning sequence is nothing."));
        return;
    }
    if (!LocateSelectedPoint())
        return;
    // An open window is closed first, then the file name is changed, and only then is the window
    // shown again, so it is not left open on the previous point while the name changes under it.
    if (FormMonitoringProperty && FormMonitoringProperty->isVisible())
        FormMonitoringProperty->Close();
    // The monitoring-property window edits the monitoring SEM's parameter file.
    if (FormMSEMImage)
        FormMSEMImage->SliceParaFileName = GetMspFileName(formautoprocmodify::fileOf(t, "ProcFile"));
    if (FormMonitoringProperty)
        ShowInFront(FormMonitoringProperty);
}

// ---------------------------------------------------------------- process data

void TFormAutoProc::ExchangeProcDataClick(QObject*)
{
    (void)ExchangeProcessData();
}

// False means the exchange could not start: no process areas, no planned points or no selected
// point. True says only that the questions were put, so it is also returned when the user declines
// both or a file could not be written. ExchangeTemplateImage relies on this to carry on after a
// refusal.
bool TFormAutoProc::ExchangeProcessData()
{
    TKYRProcArea* view = ProcessViewProcArea();
    TKYRProc* areas = view ? view->KYRProc() : nullptr;
    if (!areas || areas->Count() == 0) {
        ErrorAtStopPosition(QStringLiteral("Process data is nothing."));
        return false;
    }
    Table& t = *TableAutoProcData;
    if (!t.Active() || t.IsEmpty()) {
        ErrorAtStopPosition(QStringLiteral("Planning sequence is nothing."));
        return false;
    }
    if (!LocateSelectedPoint())
        return false;
    if (ScreenManager && ScreenManager->IsEyeDown(1))
        (void)AutoProcSeq->StepStopScan();
    bool processWritten = formautoprocmodify::confirmed(QStringLiteral("Exchange Process Data. OK?"));
    if (processWritten) {
        try {
            FactoryForm->SaveProgramData(formautoprocmodify::fileOf(t, "ProcFile"));
        } catch (const Exception& e) {
            // The point keeps its program, and with it its time.
            ErrorAtStopPosition(e.Message());
            processWritten = false;
        }
    }
    // The drift question does not depend on the answer about process data, but is asked only if a
    // drift reference exists.
    if (FormDriftCorrect && FormDriftCorrect->FRefExists
        && formautoprocmodify::confirmed(QStringLiteral("Exchange Drift Correction Data. OK?"))) {
        // A drift file that cannot be written is reported as the program's is.
        try {
            // Both files share one try block: if the parameters cannot be written, the status file
            // is not attempted.
            FormDriftCorrect->SaveParameters(formautoprocmodify::fileOf(t, "DriftParaFile"));
            FormDriftCorrect->SaveDriftStatus(formautoprocmodify::fileOf(t, "DriftStatFile"));
        } catch (const Exception& e) {
            ErrorAtStopPosition(e.Message());
        }
    }
    // The time belongs to the program in the point's file: unchanged when
    // that was not written.
    if (!processWritten)
        return true;
    double sum = 0.0;
    // Areas with status 1 are left out. Times of 30, 20 and 45, the second with status 1, give 75.
    for (int i = 0; i < areas->Count(); ++i)
        if (areas->GetItem(i)->Status() != 1)
            sum += areas->GetItem(i)->Param.ProcTime;
    // Without a recipe record the type becomes -1, which matches neither branch below, so no time
    // is stored.
    Table& r = *RecipeDataSet();
    const int type = r.Active() && !r.IsEmpty() ? r.FieldByName(QStringLiteral("RecipeType")).AsInteger() : -1;
    if (type == 0) {
        t.Edit();
        formautoprocmodify::setValue(t, "ProcTime", sum);
        // Recipe type 0 changes the selected point only. In types 1 and 2 the points share the
        // program file just written, so the new time goes to each of them.
        t.Post();
    } else if (type == 1 || type == 2) {
        // The loop runs the cursor to the end of the table, so the selected point is remembered
        // and located again after the commit.
        const int32_t keep = SelectedProcID;
        TableBatch batch(t);
        for (t.First(); !t.Eof(); t.Next()) {
            t.Edit();
            formautoprocmodify::setValue(t, "ProcTime", sum);
            t.Post();
        }
        batch.Commit();
        t.Locate(QStringLiteral("ProcID"), keep);
    }
    return true;
}

// ---------------------------------------------------------------- template image

void TFormAutoProc::ExchangeTemplateImgClick(QObject*)
{
    if (!LocateSelectedPoint())
        return;
    if (ScreenManager && ScreenManager->IsEyeDown(1))
        (void)AutoProcSeq->StepStopScan();
    if (!FormSelectTemplateSource || FormSelectTemplateSource->ShowModal() != mrOk)
        return;
    const int source = FormSelectTemplateSource->Source();
    if (FactoryForm)
        (void)FactoryForm->OpenProcDataTable();
    if (source == 0) {
        if (!FormProcTemplate)
            return;
        // NormalMode is switched off just for this call and restored before the answer is
        // examined, so that cancelling does not leave the window in the other mode.
        FormProcTemplate->NormalMode = false;
        const int chosen = FormProcTemplate->ShowModal();
        FormProcTemplate->NormalMode = true;
        if (chosen != mrOk)
            return;
    }
    ExchangeTemplateImage(source);
}

// The steps run from what can be refused to what is stored: image check, process data, template
// window, picture files, then records. Source 0 takes the position from the template window's own
// dialog, other sources from the current image.
void TFormAutoProc::ExchangeTemplateImage(int source)
{
    using formautoprocmodify::setValue;
    Table& t = *TableAutoProcData;
    if (!t.Active() || t.IsEmpty()) {
        ErrorAtStopPosition(QStringLiteral("Planning sequence is nothing."));
        return;
    }
    const bool realGrabber = GetGenesis() == 0;
    // With the virtual grabber there is no board to take the picture from,
    // but screen 1's control still gives the size of the whole image.
    TAxScanForm* scan = !ScreenManager ? nullptr
        : realGrabber                  ? ScreenManager->GetScanControl(1)
                                       : ScreenManager->RecordOf(1)->ScanCtrl.data();
    // Only the real grabber needs an image in the scan control; the virtual one uses the control
    // for its size alone.
    if (!scan || (realGrabber && scan->Image().isNull()) || !FormImgTemplate) {
        ErrorAtStopPosition(QStringLiteral("Process view image is not ready."));
        return;
    }
    // Process data accepted here stays written even if the template window is cancelled
    // afterwards.
    if (!ExchangeProcessData())
        return;
    TFormImgTemplate& tpl = *FormImgTemplate;
    QImage whole;
    if (realGrabber) {
        // The image must be taken from the handle before the handle is released.
        const intptr_t handle = scan->GetImageRect(0, 0, scan->width(), scan->height());
        whole = scan->ImageOfHandle(handle);
        (void)scan->ReleaseImageRect(handle);
    } else {
        const QString sample = JoinPath(AutoProcHomeFolder(), QStringLiteral("Sample.bmp"));
        // The picture keeps its pixels: it is cut or widened (black) to the
        // whole image's size, never stretched, so the template frames cut
        // the sample at its own scale.
        if (QFileInfo(sample).isFile())
            whole = QImage(sample).convertToFormat(QImage::Format_RGB32).copy(0, 0, scan->width(), scan->height());
    }
    tpl.SetPicture(whole);
    int result = mrCancel;
    if (source == 0) {
        result = tpl.ShowTemplate();
    } else {
        if (const TImageInfo* info = FactoryForm ? FactoryForm->ImageInfo() : nullptr) {
            // The present position is read first and only the stage and scan values are replaced,
            // so its other members, such as the die reference offsets, survive.
            TTemplatePosition p = tpl.TemplatePosition();
            p.StgX = info->PosiX;
            p.StgY = info->PosiY;
            p.StgZ = info->PosiZ;
            p.StgT = info->PosiT;
            p.StgR = info->PosiR;
            p.ScanX = info->ScanX;
            p.ScanY = info->ScanY;
            p.ScanR = info->ScanR;
            tpl.SetTemplatePosition(p);
        }
        result = tpl.Execute();
    }
    const QImage coarse = tpl.FrameImage(tpl.CoarseFrame);
    const QImage fine = tpl.FrameImage(tpl.FineFrame);
    if (result != mrOk)
        return;

    // The point's image files.
    // The template names come first: a name that does not fit its field
    // leaves the point and its pictures as they were.
    if (t.FieldByName(QStringLiteral("CoarseRefImgFile")).IsNull()) {
        t.Edit();
        try {
            formautoprocmodify::nameTemplateFiles(t);
        } catch (const EFileNameTooLong& e) {
            // Cancel drops the half-made edit, so the record does not keep a coarse name without
            // its fine one.
            t.Cancel();
            ErrorAtStopPosition(e.Message());
            return;
        }
        t.Post();
    }
    bool written = formautoprocmodify::saveBitmap(tpl.Picture(), formautoprocmodify::fileOf(t, "OrgImgFile"));
    // The save call stands before the && so that the remaining files are still attempted after one
    // has failed. The coarse picture is stored twice, under RefImgFile and under CoarseRefImgFile.
    written = formautoprocmodify::saveBitmap(coarse, formautoprocmodify::fileOf(t, "RefImgFile")) && written;
    written = formautoprocmodify::saveBitmap(coarse, formautoprocmodify::fileOf(t, "CoarseRefImgFile")) && written;
    written = formautoprocmodify::saveBitmap(fine, formautoprocmodify::fileOf(t, "FineRefImgFile")) && written;
    // The records describe the pictures: they stay as they were when the
    // pictures could not be written.
    if (!written) {
        ErrorAtStopPosition(QStringLiteral("Cannot write the template images of the point."));
        return;
    }

    // The point records.
    const TImageInfo* info = FactoryForm ? FactoryForm->ImageInfo() : nullptr;
    const TTemplatePosition pos = tpl.TemplatePosition();
    const QRect cf = tpl.CoarseFrame->geometry();
    const QRect ff = tpl.FineFrame->geometry();
    const int pw = tpl.PanelTempImg->width();
    const int ph = tpl.PanelTempImg->height();
    const double bright = KyrCom ? KyrCom->GetBrightness() : 0.0;
    const double contrast = KyrCom ? KyrCom->GetContrast() : 0.0;
    // Fills the fields that all recipe types share, in whichever record the table stands on. That
    // record must be in edit state, and the call may throw EFileNameTooLong for a point whose
    // template names are only made now.
    const auto common = [&] {
        // Pitch times pixel height gives the image size: 0.5 and 480 store 240. Without image
        // information 0 is stored.
        setValue(t, "ImgSize", info ? info->GetDispPitch() * info->PixelH : 0.0);
        const std::pair<const char*, int> frames[] = { { "FineRefLeft", ff.left() }, { "FineRefTop", ff.top() },
            { "FineRefWidth", ff.width() }, { "FineRefHeight", ff.height() }, { "CoarseRefLeft", cf.left() },
            { "CoarseRefTop", cf.top() }, { "CoarseRefWidth", cf.width() }, { "CoarseRefHeight", cf.height() },
            { "CoarseImgOffsetX", formautoprocmodify::frameOffset(cf.left(), cf.width(), pw) },
            { "CoarseImgOffsetY", formautoprocmodify::frameOffset(cf.top(), cf.height(), ph) },
            { "FineImgOffsetX", formautoprocmodify::frameOffset(ff.left(), ff.width(), pw) },
            { "FineImgOffsetY", formautoprocmodify::frameOffset(ff.top(), ff.height(), ph) } };
        for (const auto& [field, v] : frames)
            t.FieldByName(QLatin1String(field)).SetValue(v);
        setValue(t, "Bright", bright);
        setValue(t, "Contrast", contrast);
        formautoprocmodify::nameTemplateFiles(t);
        formautoprocmodify::setInteger(t, "BeamType", info ? info->BeamSrc : 0);
    };
    Table& r = *RecipeDataSet();
    const int type = r.Active() && !r.IsEmpty() ? r.FieldByName(QStringLiteral("RecipeType")).AsInteger() : -1;
    // Every point's template names are checked as they are made; one that
    // does not fit leaves all the points as they were.
    try {
        if (type == 1 || type == 2) {
            r.Edit();
            // Only source 0 moves the recipe's reference position; with other sources the stored
            // one stays valid for the points.
            if (source == 0) {
                setValue(r, "RefPosiX", pos.StgX);
                setValue(r, "RefPosiY", pos.StgY);
                setValue(r, "RefPosiZ", pos.StgZ);
            }
            r.FieldByName(QStringLiteral("BrightCtrlEnabled")).SetAsBoolean(true);
            r.Post();
            const int32_t keep = t.FieldByName(QStringLiteral("ProcID")).AsInteger();
            TableBatch batch(t);
            for (t.First(); !t.Eof(); t.Next()) {
                t.Edit();
                // For type 2 the tilt, rotation, scan and die offsets are the same for all points
                // and are copied to each. StgX, StgY and StgZ are not touched here.
                if (type == 2 && source == 0) {
                    setValue(t, "StgT", pos.StgT);
                    setValue(t, "StgR", pos.StgR);
                    setValue(t, "ScanR", pos.ScanR);
                    setValue(t, "ScanX", pos.ScanX);
                    setValue(t, "ScanY", pos.ScanY);
                    setValue(t, "DieRefOffsetX", pos.DieRefOffsetX);
                    setValue(t, "DieRefOffsetY", pos.DieRefOffsetY);
                }
                common();
                t.Post();
            }
            // The commit comes after the last point. If a name is too long the exception leaves
            // the loop first, and the batch is destroyed without having been committed.
            batch.Commit();
            t.Locate(QStringLiteral("ProcID"), keep);
        } else {
            // Reached for type 0 and also when there is no recipe record: only the selected point
            // is changed.
            t.Edit();
            common();
            t.Post();
        }
    } catch (const EFileNameTooLong& e) {
        // The exception can arrive in the middle of an edit, which must be cancelled; in browse
        // state there is nothing to cancel.
        if (t.State() != TDataSetState::dsBrowse)
            t.Cancel();
        ErrorAtStopPosition(e.Message());
        return;
    }
    LoadPlanImage();
}

// ---------------------------------------------------------------- stage position

void TFormAutoProc::ExchangeStagePositionClick(QObject*)
{
    // The button is released first and its click handling run afterwards. The second check further
    // down stops the scan directly if the eye is still down.
    if (ScreenManager && ScreenManager->IsEyeDown(1)) {
        ScreenManager->SetEyeDown(1, false);
        ScreenManager->ClickEye(1);
    }
    if (!LocateSelectedPoint())
        return;
    if (ScreenManager && ScreenManager->IsEyeDown(1))
        (void)AutoProcSeq->StepStopScan();
    Table& r = *RecipeDataSet();
    if (r.Active() && !r.IsEmpty() && r.FieldByName(QStringLiteral("RecipeType")).AsInteger() == 2) {
        (void)MessageDlgPos(QStringLiteral("Not Available for Wafer Map Recipe."), TMsgDlgType::mtConfirmation, mbOK,
            0, kMessageX, kMessageY);
        return;
    }
    Table& t = *TableAutoProcData;
    if (!t.Active() || t.IsEmpty()) {
        ErrorAtStopPosition(QStringLiteral("Planning sequence is nothing."));
        return;
    }
    if (!formautoprocmodify::confirmed(QStringLiteral("Exchange Stage Position. OK?")))
        return;
    // The empty record must live as long as the reference below, which is bound to it when there
    // is no image information.
    const TImageInfo none;
    const TImageInfo& info = FactoryForm && FactoryForm->ImageInfo() ? *FactoryForm->ImageInfo() : none;
    // The image was taken with the beam shifted: the point is where the
    // shifted beam looked.
    const double maxShift = KyrCom ? KyrCom->GetMaxBeamShift() : 0.0;
    // The scan value is taken as a part of 20 of the largest shift, then divided by 1000: a
    // maximum of 100 and a ScanX of 10 give 0.05.
    double dx = maxShift * info.ScanX / 20.0 / 1000.0;
    double dy = maxShift * info.ScanY / 20.0 / 1000.0;
    TScreenManager::RotateAndTiltCorrect(dx, dy, 0.0, info.TiltDirec, info.PosiT);
    t.Edit();
    // X is reduced and Y increased by the corrected shift: with 0.05 for both, a stage position of
    // 12 and 8 becomes 11.95 and 8.05.
    formautoprocmodify::setValue(t, "StgX", info.PosiX - dx);
    formautoprocmodify::setValue(t, "StgY", info.PosiY + dy);
    formautoprocmodify::setValue(t, "StgZ", info.PosiZ);
    formautoprocmodify::setValue(t, "StgT", info.PosiT);
    formautoprocmodify::setValue(t, "StgR", info.PosiR);
    // The shift is now part of the stage position, so the stored scan offsets must be zero or it
    // would count twice. The scan rotation is not part of that sum and is kept.
    formautoprocmodify::setValue(t, "ScanX", 0.0);
    formautoprocmodify::setValue(t, "ScanY", 0.0);
    formautoprocmodify::setValue(t, "ScanR", info.ScanR);
    t.Post();
}
