// The point grids of the auto execution window: status colours and the
// status line, a click on a point, the point's files, review images and the
// 8-bit resize.

#include <algorithm>
#include <cstdint>

#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QTableView>

#include "autoproc/dialogs/MeasureRecipeFile.h"
#include "autoproc/dialogs/AutoProcInfoForm.h"
#include "autoproc/dialogs/AutoShiftDieNumberForm.h"
#include "autoproc/sequence/AutoProcSequence.h"
#include "autoproc/window/AutoProcLayout.h"
#include "autoproc/window/AutoProcPara.h"
#include "autoproc/window/FormAutoProc.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/HomeFileNames.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/WaferAlignValues.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/controls/MessageWindows.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/AutoProcWindow.h"
#include "foundation/windows/MainStripScan.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "foundation/windows/ProcessView.h"
#include "linkage/window/LinkageForm.h"
#include "measure/MeasureMainForm.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"
#include "platform/db/TableModel.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "process_view/FactoryForm.h"
#include "process_view/monitor/MSEMImageForm.h"
#include "process_view/endpoint/ThicknessAnalizerForm.h"
#include "process_view/endpoint/ThicknessRecipeForm.h"
#include "processing/KYRProcArea.h"
#include "screens/ImageInfo.h"
#include "screens/MilManage.h"
#include "screens/manager/ScreenManager.h"
#include "screens/store/FormImageFolderList.h"
#include "screens/store/ImageIndexForm.h"

namespace formautoprocgrid
{
// True means that there is a current record to read. The functions below test this before they
// touch a field.
bool hasPoints(const Table& t)
{
    return t.Active() && !t.IsEmpty();
}

QString pointText(Table& t, const char* field)
{
    return t.FieldByName(QLatin1String(field)).AsString();
}

// The local file a file field of the point names.
QString pointFile(Table& t, const char* field)
{
    return HomeFileOf(t.FieldByName(QLatin1String(field)));
}

double pointValue(Table& t, const char* field)
{
    return t.FieldByName(QLatin1String(field)).AsFloat();
}

// Empty or unreadable bytes give a null image, which callers must expect.
QImage pictureOf(Table& t, const char* field)
{
    QImage img;
    (void)img.loadFromData(t.FieldByName(QLatin1String(field)).AsBytes());
    return img;
}
} // namespace formautoprocgrid

// NoneExec has no case of its own and shares the default with unknown values. StatusTextColor
// follows the same cases, so a new status needs an entry in both.
QString TFormAutoProc::StatusText(int status)
{
    switch (status) {
    case autoproclayout::Finished:
        return QStringLiteral("Finished");
    case autoproclayout::Aborted:
        return QStringLiteral("Aborted");
    case autoproclayout::Disabled:
        return QStringLiteral("Disabled");
    case autoproclayout::Notice:
        return QStringLiteral("Notice");
    default:
        return QStringLiteral("None Exec");
    }
}

TColor TFormAutoProc::StatusTextColor(int status)
{
    switch (status) {
    case autoproclayout::Finished:
        return clLime;
    case autoproclayout::Aborted:
        return clRed;
    case autoproclayout::Disabled:
        return clGray;
    case autoproclayout::Notice:
        return clYellow;
    default:
        return clWhite;
    }
}

// The range test needs the status values to run without gaps from NoneExec to Notice. NoneExec
// lies inside it and gives white, while a value outside gives lime here but white in
// StatusTextColor.
TColor TFormAutoProc::StatusBackColor(int status)
{
    // A known status keeps its own colour behind the selection; an unknown one is lime.
    return status >= autoproclayout::NoneExec && status <= autoproclayout::Notice ? StatusTextColor(status) : clLime;
}

// Remembers the current point by its ProcID, which LocateSelectedPoint later searches for; a row
// number would not survive a change of order. The grids are repainted by hand because no data has
// changed that would make them do it.
void TFormAutoProc::SelectCurrentPoint()
{
    Table& t = *TableAutoProcData;
    if (!formautoprocgrid::hasPoints(t))
        return;
    SelectedProcID = t.FieldByName(QStringLiteral("ProcID")).AsInteger();
    for (QTableView* g : { DBGridPlanSeq, DBGridExeSeq, DBGridRevSeq })
        g->viewport()->update();
}

void TFormAutoProc::ShowPointStatus()
{
    Table& t = *TableAutoProcData;
    if (!formautoprocgrid::hasPoints(t) || !KyrLabelSeqID)
        return;
    const int status = t.FieldByName(QStringLiteral("Status")).AsInteger();
    // The number shown is the point's place in the table, not its ProcID.
    KyrLabelSeqID->setCaption(Format(QStringLiteral("%d"), { t.RecNo() }));
    KyrLabelProcStat->setCaption(StatusText(status));
    KyrLabelProcTime->setCaption(TFactoryForm::FormatProcTime(t.FieldByName(QStringLiteral("ProcTime")).AsFloat()));
    for (TLabel* l : { KyrLabelSeqID, KyrLabelProcStat, KyrLabelProcTime })
        l->setFontColor(StatusTextColor(status));
}

// Makes the clicked row the current point and brings the rest of the program into line with it:
// image scale, status, files, stage, review picture and screen 1. The order matters, since each
// step reads the record that SetCurrentRow has chosen and the later steps use the position worked
// out by the earlier ones. The stage moves just when the page's check box is set and the gas gun
// has been raised.
void TFormAutoProc::DBGridCellClick(QTableView* grid, int row)
{
    using formautoprocgrid::pointText;
    using formautoprocgrid::pointValue;
    Table& t = *TableAutoProcData;
    if (!formautoprocgrid::hasPoints(t) || row < 0)
        return;
    DataSourceAutoProcData->SetCurrentRow(row);
    Table& r = *TableAutoProcRecipe;
    const bool recipeReady = r.Active() && !r.IsEmpty();
    TImageInfo* info = ScreenManager ? ScreenManager->GetImageInfo(1) : nullptr;
    // 1. Image scale.
    if (info && info->PixelH > 0) {
        // Pitch is the image size divided by its pixel height: a size of 100 over 500 pixels gives
        // 0.2. The test above keeps a zero height out of the division.
        info->Pitch = pointValue(t, "ImgSize") / info->PixelH;
        if (TKYRProcArea* areas = ProcessViewProcArea())
            areas->SetImageScale(info->GetDispPitch());
    }
    // 2, 3, 4.
    SelectCurrentPoint();
    ShowPointStatus();
    LoadPointFiles();
    LoadThickCtrlRecipe();
    if (FactoryForm)
        FactoryForm->ShowRefArea(FormDriftCorrect && FormDriftCorrect->FRefExists);
    // 5. Target.
    double X = pointValue(t, "StgX");
    double Y = pointValue(t, "StgY");
    double Z = pointValue(t, "StgZ");
    const double T = pointValue(t, "StgT");
    double R = pointValue(t, "StgR");
    const QWidget* page = PageControlFace->ActivePage();
    // Page and grid both count, so a click counts as plan or review even when the other page is in
    // front.
    const bool plan = page == TabSheetPlan || grid == DBGridPlanSeq;
    const bool rev = page == TabSheetRev || grid == DBGridRevSeq;
    bool reviewMoved = false;
    // The box is tested first, so the gas gun is left alone when no move is wanted. If raising it
    // fails, the move is skipped but the pictures are still loaded.
    if (plan && CheckBoxMoveStagePlan->isChecked() && RaiseGasGunAndWait()) {
        // Points of recipe type 2 are given in wafer coordinates and have to be converted before
        // the stage can use them.
        if (recipeReady && r.FieldByName(QStringLiteral("RecipeType")).AsInteger() == 2) {
            double A = R;
            if (r.FieldByName(QStringLiteral("AutoMeasureEnabled")).AsBoolean()
                && pointText(r, "MeasureRotateAngleCase") == QLatin1String("Alignment Angle")) {
                // Both values change: A turns the conversion and R is the rotation the stage is
                // sent to, and the two must agree.
                A = R = appvalues::AlignAngle();
            }
            // The reference place is the recipe's at the point's rotation,
            // or the base height when it is in use.
            if (!AutoProcSeq->CalcWaferTarget(X, Y, Z, A)) {
                (void)MessageDlgPos(QStringLiteral("Cannot convert wafer coordinates to KYR stage coordinates."),
                    TMsgDlgType::mtError, mbOK, 0, 400, 400);
                // Without a valid target nothing may move. The status and the files loaded above
                // stay in place, but no picture is loaded.
                return;
            }
        }
        // The scan offset is scaled by 1/1000 to the unit of the stage values, corrected for
        // rotation and tilt, and then folded into the stage target. X takes it with a minus and Y
        // with a plus: a corrected offset of 0.02 and 0.01 turns X 10, Y 5 into 9.98 and 5.01.
        double sx = pointValue(t, "ScanX") / 1000.0;
        double sy = pointValue(t, "ScanY") / 1000.0;
        TScreenManager::RotateAndTiltCorrect(sx, sy, 0.0, info ? info->TiltDirec : 0, T);
        X -= sx;
        Y += sy;
        // The tilt must be restored before the stage may move; if that fails, the move is left
        // out. The factor 1000 brings the values to the link's unit, so 9.98 is sent as 9980.
        if (KyrCom && maintewindow::RestoreStageTilt(true))
            KyrCom->MoveStageAll(X * 1000.0, Y * 1000.0, Z * 1000.0, T * 1000.0, R * 1000.0, TAutoProcSequence::kAutoMoveKind);
        if (ScreenManager) {
            // The offset is now part of the stage position, so an old beam shift or panning would
            // displace the picture a second time.
            ScreenManager->ResetBeamShift();
            ScreenManager->ResetSemPanning();
        }
        double level = 0.0;
        if (recipeReady && r.FieldByName(QStringLiteral("RecipeType")).AsInteger() == 2
            && r.FieldByName(QStringLiteral("RotLevelingFlag")).AsBoolean())
            level = GetWaferRotation();
        // A levelled type 2 recipe adds the wafer's rotation to the point's own angle: 5 with a
        // level of 1.5 gives 6.5.
        SetScanRotation(pointValue(t, "ScanR") + level);
    }
    if (rev) {
        if (CheckBoxMoveStageRev->isChecked() && RaiseGasGunAndWait()) {
            // The review position was recorded as a stage position, so neither the wafer
            // conversion nor the scan offset is applied to it.
            X = pointValue(t, "RevPosiX");
            Y = pointValue(t, "RevPosiY");
            Z = pointValue(t, "RevPosiZ");
            R = pointValue(t, "RevPosiR");
            const double revT = pointValue(t, "RevPosiT");
            if (KyrCom && maintewindow::RestoreStageTilt(true))
                KyrCom->MoveStageAll(X * 1000.0, Y * 1000.0, Z * 1000.0, revT * 1000.0, R * 1000.0, TAutoProcSequence::kAutoMoveKind);
            if (ScreenManager) {
                ScreenManager->ResetBeamShift();
                ScreenManager->ResetSemPanning();
            }
            SetScanRotation(pointValue(t, "ScanR"));
            // Kept for the picture below, which then takes its coordinates from the review
            // position.
            reviewMoved = true;
        }
        LoadThickCtrlResult();
    }
    // 8. Review picture.
    const int status = t.FieldByName(QStringLiteral("Status")).AsInteger();
    const bool measure = recipeReady && r.FieldByName(QStringLiteral("AutoMeasureEnabled")).AsBoolean();
    TAxScanForm* scan = ScreenManager ? ScreenManager->GetScanControl(1) : nullptr;
    // The 198 by 198 size serves the grey placeholder when there is no screen to take a size from.
    const QSize shown = scan ? QSize(scan->width(), scan->height()) : QSize(198, 198);
    // The same rule as in DBImageRevClick: a point that shows a picture here can also be measured
    // again from it.
    if (status == autoproclayout::Finished || (measure && status == autoproclayout::Notice)) {
        DBImageRev->setPixmap(QPixmap::fromImage(formautoprocgrid::pictureOf(t, "RevImg")));
    } else {
        QPixmap grey(shown);
        grey.fill(QColor(128, 128, 128));
        DBImageRev->setPixmap(grey);
    }
    // 9. The main screen is left as it is.
    if ((rev && measure) || !scan || GetGenesis() == 1)
        return;
    // 10, 11. The point's image on screen 1.
    QImage image;
    if (rev) {
        image = formautoprocgrid::pictureOf(t, "RevImg");
        if (info) {
            // When the review move did not run, the coordinates are read again from the record,
            // because the plan branch may have changed X, Y, Z and R. T is constant and can be
            // used as it is.
            info->PosiX = reviewMoved ? X : pointValue(t, "StgX");
            info->PosiY = reviewMoved ? Y : pointValue(t, "StgY");
            info->PosiZ = reviewMoved ? Z : pointValue(t, "StgZ");
            info->PosiT = reviewMoved ? pointValue(t, "RevPosiT") : T;
            info->PosiR = reviewMoved ? R : pointValue(t, "StgR");
            info->ScanX = info->ScanY = 0.0;
        }
    } else {
        (void)image.load(formautoprocgrid::pointFile(t, "OrgImgFile"));
        LoadPlanImage();
    }
    const QString temp = JoinPath(AutoProcHomeFolder(), QStringLiteral("TempImg.bmp"));
    // With no picture, or none that could be written, the screen keeps what it shows; loading the
    // file regardless could bring up another point's image.
    if (image.isNull() || !image.save(temp, "BMP"))
        return;
    if (info) {
        // The width is set first, because the display width read in the next lines depends on it.
        // The height takes that same value.
        info->Width = pointValue(t, "ImgSize");
        info->Height = info->GetDispWidth();
        SetMainMagIndexFromFov(info->GetDispWidth());
        // Replaces the pitch set in step 1, now by the screen's own width: a display width of 100
        // over 800 pixels gives 0.125.
        if (scan->width() > 0)
            info->Pitch = info->GetDispWidth() / scan->width();
    }
    (void)scan->LoadImageFile(temp, 0, 0);
}

// An unreadable file has the same effect as a missing name: the view is cleared, so the picture of
// another point cannot stay behind.
void TFormAutoProc::LoadPlanImage()
{
    Table& t = *TableAutoProcData;
    if (!formautoprocgrid::hasPoints(t))
        return;
    // A point without a plan picture clears the view without asking the
    // file system for a file of no name.
    const QString file = formautoprocgrid::pointFile(t, "RefImgFile");
    const QImage img = file.isEmpty() ? QImage() : QImage(file);
    if (img.isNull())
        DBImagePlan->clear();
    else
        DBImagePlan->setPixmap(QPixmap::fromImage(img));
}

// Loads the files the current point names into the windows that use them. A window that does not
// exist is passed over, and one missing file does not hold up the others.
void TFormAutoProc::LoadPointFiles()
{
    using formautoprocgrid::pointText;
    Table& t = *TableAutoProcData;
    if (!formautoprocgrid::hasPoints(t))
        return;
    const auto exists = [](const QString& f) { return !f.isEmpty() && QFileInfo(f).isFile(); };
    // A point's program replaces the view's areas; without one the view has
    // no areas, so a point never runs the program of the point before it.
    const QString proc = formautoprocgrid::pointFile(t, "ProcFile");
    if (FactoryForm) {
        // The areas go before the file is tested, so that a missing program also leaves the view
        // empty.
        if (TKYRProcArea* areas = ProcessViewProcArea())
            areas->Clear();
        if (exists(proc))
            FactoryForm->LoadProgramData(proc);
    }
    const QString para = formautoprocgrid::pointFile(t, "DriftParaFile");
    // Unlike the program, a missing drift file leaves the present drift values untouched; the same
    // goes for the status file below.
    if (FormDriftCorrect && exists(para))
        FormDriftCorrect->LoadParameters(para);
    const QString stat = formautoprocgrid::pointFile(t, "DriftStatFile");
    if (FormDriftCorrect && exists(stat))
        FormDriftCorrect->LoadDriftStatus(stat);
    const QString msp = GetMspFileName(proc);
    // The program is tested as well as its .msp file, because an empty program name would turn
    // into the bare name ".msp".
    if (FormMSEMImage && exists(proc) && exists(msp))
        FormMSEMImage->LoadSliceImagingParameters(msp);
}

// Swaps the extension and keeps the dot: "a.prg" becomes "a.msp", and "a" without an extension
// becomes "a.msp" too. The file need not exist.
QString TFormAutoProc::GetMspFileName(const QString& fileName)
{
    const QFileInfo f(fileName);
    const QString suffix = f.suffix();
    if (suffix.isEmpty())
        return fileName + QStringLiteral(".msp");
    return fileName.left(fileName.size() - suffix.size()) + QStringLiteral("msp");
}

// Works out a path for the present lot and slot: lot "L1" and slot "3" give a folder "L1_3" below
// the given one. If the given folder does not exist, the MSEM folder under the auto process home
// takes its place.
QString TFormAutoProc::MakeMsemFolder(const QString& folder) const
{
    const QString base = QFileInfo(folder).isDir() ? folder : JoinPath(AutoProcHomeFolder(), QStringLiteral("MSEM"));
    const QString lot = AutoProcInfoLotID();
    const QString slot = AutoProcInfoSlotID();
    return JoinPath(base, lot + QLatin1Char('_') + slot);
}

namespace formautoprocgrid
{
// Common gate for loading the recipe and for reading and writing results. The recipe name has to
// lead to an existing folder, since the recipe and the point results both live there. The table is
// tested before its fields are read.
bool thickCtrlReady(TFormAutoProc& w)
{
    Table& r = *w.TableAutoProcRecipe;
    return r.Active() && !r.IsEmpty() && r.FieldByName(QStringLiteral("ThickCtrlEnabled")).AsBoolean()
        && QFileInfo(HomeFilePath(pointText(r, "ThickCtrlRecipeName"))).isDir();
}
} // namespace formautoprocgrid

void TFormAutoProc::LoadThickCtrlRecipe()
{
    if (formautoprocgrid::thickCtrlReady(*this) && FormThicknessRecipe)
        FormThicknessRecipe->LoadRecipe(
            HomeFilePath(formautoprocgrid::pointText(*TableAutoProcRecipe, "ThickCtrlRecipeName")));
}

namespace formautoprocgrid
{
// The point's thickness-control result: "<recipe folder>\<recipe name> No.<n>.csv",
// n the point's place in the recipe. Empty when a recipe name would reach
// outside the folder.
QString thickCtrlResultFile(TFormAutoProc& w)
{
    // Recipe "Cut" with its third point current gives "Cut No.3.csv". The number is the record's
    // place, so saving and loading find the same file as long as the order of the points stays the
    // same.
    const QString name = pointText(*w.TableAutoProcRecipe, "Name")
        + Format(QStringLiteral(" No.%d.csv"), { w.TableAutoProcData->RecNo() });
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return {};
    return JoinPath(HomeFilePath(pointText(*w.TableAutoProcRecipe, "ThickCtrlRecipeName")), name);
}
} // namespace formautoprocgrid

// The result belongs to the current recipe and point, so both tables must already stand on the
// right record.
void TFormAutoProc::LoadThickCtrlResult()
{
    if (!formautoprocgrid::thickCtrlReady(*this) || !formautoprocgrid::hasPoints(*TableAutoProcData)
        || !FormThicknessAnalizer)
        return;
    const QString file = formautoprocgrid::thickCtrlResultFile(*this);
    // A point not processed yet has no result: the analyser keeps what it shows.
    if (!file.isEmpty())
        (void)FormThicknessAnalizer->LoadResult(file);
}

void TFormAutoProc::SaveThickCtrlResult()
{
    if (!formautoprocgrid::thickCtrlReady(*this) || !formautoprocgrid::hasPoints(*TableAutoProcData)
        || !FormThicknessAnalizer)
        return;
    // Built by the same function as in LoadThickCtrlResult, so a later click on the point looks
    // for the file written here. An empty name counts as a failed save, and the log then names the
    // recipe instead of a file.
    const QString file = formautoprocgrid::thickCtrlResultFile(*this);
    // The run goes on without it, but its log says the result is missing.
    if ((file.isEmpty() || !FormThicknessAnalizer->SaveResult(file)) && AutoProcSeq)
        AutoProcSeq->WriteLog(TAutoProcSequence::kError,
            QStringLiteral("Cannot save thickness control result ")
                + (file.isEmpty() ? formautoprocgrid::pointText(*TableAutoProcRecipe, "Name") : file));
}

// Screens 0 and 1 get the same angle, so that both show the picture turned alike.
void TFormAutoProc::SetScanRotation(double angle)
{
    if (!ScreenManager)
        return;
    ScreenManager->SetScanRotAngle(0, angle);
    ScreenManager->SetScanRotAngle(1, angle);
}

// Takes the die and sub-die numbers of the current point from its name. It acts just while Start
// is down and the recipe is of type 2.
void TFormAutoProc::PrepareMeasurePoint()
{
    Table& r = *TableAutoProcRecipe;
    Table& t = *TableAutoProcData;
    if (!KyrBtnStart->Down() || !formautoprocgrid::hasPoints(t) || !r.Active() || r.IsEmpty()
        || r.FieldByName(QStringLiteral("RecipeType")).AsInteger() != 2)
        return;
    // The name is parsed into local values because ParsePointName may fill some of them before it
    // fails. The members therefore change together or not at all.
    int32_t a = 0, b = 0, c = 0, d = 0;
    if (ParsePointName(formautoprocgrid::pointText(t, "Name"), a, b, c, d)) {
        DieNoX = a;
        DieNoY = b;
        SubDieNoX = c;
        SubDieNoY = d;
    }
}

namespace formautoprocgrid
{
// The integer between two positions; leading blanks allowed. False when
// the text there is no integer.
bool intBetween(const QString& s, qsizetype from, qsizetype to, int32_t& out)
{
    // Both positions are the delimiters themselves and are left out: in "(12,3)" the positions 0
    // and 3 give "12".
    if (from < 0 || to <= from)
        return false;
    bool ok = false;
    const int v = s.mid(from + 1, to - from - 1).trimmed().toInt(&ok);
    // The output is written on success alone, so the caller's value survives text that is empty or
    // not a number.
    if (ok)
        out = v;
    return ok;
}
} // namespace formautoprocgrid

// Reads four integers from a name such as "(3,-2)-(1,4)", giving a = 3, b = -2, c = 1 and d = 4.
// Text before the first bracket is allowed if it holds no comma. On false, the outputs read before
// the fault have already been changed.
bool TFormAutoProc::ParsePointName(const QString& name, int32_t& a, int32_t& b, int32_t& c, int32_t& d)
{
    using formautoprocgrid::intBetween;
    const qsizetype p = name.indexOf(QLatin1Char('('));
    const qsizetype c1 = name.indexOf(QLatin1Char(','));
    if (p < 0 || c1 <= p || !intBetween(name, p, c1, a))
        return false;
    const qsizetype q = name.indexOf(QLatin1Char(')'));
    if (q <= c1 || !intBetween(name, c1, q, b))
        return false;
    // The minus sign is searched together with the bracket, so the sign of a negative number such
    // as the -2 in "(3,-2)" is not taken for the separator.
    const qsizetype dash = name.indexOf(QStringLiteral("-("));
    if (dash < 0)
        return false;
    // Positions now count from the separator: for "-(1,4)" the bracket is at 1, the comma at 3 and
    // the closing bracket at 5.
    const QString s = name.mid(dash);
    const qsizetype sp = s.indexOf(QLatin1Char('('));
    const qsizetype sc = s.indexOf(QLatin1Char(','));
    if (sc <= sp || !intBetween(s, sp, sc, c))
        return false;
    const qsizetype sq = s.indexOf(QLatin1Char(')'));
    return sq > sc && intBetween(s, sc, sq, d);
}

// Registers the review pictures of the selected recipes in the image index. The index form is
// opened first, so each way out from there, including an exception, has to hide it again.
void TFormAutoProc::KyrBtnSaveRevImgClick(QObject*)
{
    if (ListBoxRevRecipe->count() == 0 || ListBoxRevRecipe->selectedItems().isEmpty()) {
        (void)MessageDlgPos(QStringLiteral("None Selecting Target Recipe. Please Select Recipe for Saving Image"),
            TMsgDlgType::mtWarning, mbOK, 0, 400, 400);
        return;
    }
    if (!FormImageIndex)
        return;
    FormImageIndex->FormShow(this);
    // While the die shift runs, the folder question is skipped and saving begins at once.
    // Otherwise a missing or cancelled folder dialog ends the command.
    const bool dieShiftRuns = FormAutoShiftDieNumber && FormAutoShiftDieNumber->Running();
    if (!dieShiftRuns && (!FormImageFolderList || FormImageFolderList->ShowModal() != mrOk)) {
        FormImageIndex->FormHide(this);
        return;
    }
    ShowWaitMessage(true);
    Table& r = *TableAutoProcRecipe;
    Table& t = *TableAutoProcData;
    TAxScanForm* scan = ScreenManager ? ScreenManager->GetScanControl(1) : nullptr;
    try {
        for (int i = 0; i < ListBoxRevRecipe->count(); ++i) {
            // The list row is matched to its record by RecipeID, so the list and the table may
            // differ in order. A recipe no longer in the table is skipped.
            if (!ListBoxRevRecipe->item(i)->isSelected() || !r.Active()
                || !r.Locate(QStringLiteral("RecipeID"), ItemRecipeID(ListBoxRevRecipe->item(i))))
                continue;
            const bool measure = r.FieldByName(QStringLiteral("AutoMeasureEnabled")).AsBoolean();
            // The measure recipe is loaded before the points, because the measure form's pitch is
            // used for the size of each picture below.
            if (measure && KYRPropertyDlg_MeasureFile)
                (void)KYRPropertyDlg_MeasureFile->LoadMeasureRecipe(
                    formautoprocgrid::pointText(r, "MeasureRecipeName"));
            if (!formautoprocgrid::hasPoints(t))
                continue;
            int n = 0;
            for (t.First(); !t.Eof(); t.Next()) {
                // Counts skipped points as well, so the number in the image's name is the point's
                // place in the recipe: if points 1 and 3 are finished, they are saved as "1:" and
                // "3:".
                ++n;
                const int status = t.FieldByName(QStringLiteral("Status")).AsInteger();
                if (status != autoproclayout::Finished && !(measure && status == autoproclayout::Notice))
                    continue;
                QImage picture = formautoprocgrid::pictureOf(t, "RevImg");
                // The picture is stretched to the screen's size without keeping its proportions,
                // and the size registered below is counted in these new pixels.
                if (scan && !picture.isNull())
                    picture = picture.scaled(scan->width(), scan->height());
                if (picture.isNull() || picture.width() == 0)
                    continue;
                // One time text serves both as the end of the image's name and as its date, so the
                // two cannot differ.
                const QString now = FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), Now());
                // A measured point's picture is scaled as the measurement image was.
                const double field = measure && MeasureForm ? picture.width() * MeasureForm->ImagePitch()
                                                            : formautoprocgrid::pointValue(t, "ImgSize");
                using formautoprocgrid::pointValue;
                (void)FormImageIndex->RegisterImage(Format(QStringLiteral("%d:"), { n }) + now, now,
                    KyrSysInfo ? KyrSysInfo->UserName : QString(), picture, QStringLiteral("SIM"),
                    QStringLiteral("Secondary Electron"), picture.width(), 0, field, 0, 0, 0, 0,
                    pointValue(t, "RevPosiX"), pointValue(t, "RevPosiY"), pointValue(t, "RevPosiZ"),
                    pointValue(t, "RevPosiT"), pointValue(t, "RevPosiR"), QString(), QString(), QString(), 0, 0,
                    QString(), nullptr, false);
            }
        }
    } catch (...) {
        // The index form and the wait message are taken down before the exception goes on, or they
        // would stay on the screen.
        FormImageIndex->FormHide(this);
        ShowWaitMessage(false);
        throw;
    }
    FormImageIndex->FormHide(this);
    ShowWaitMessage(false);
}

// The destination is input as well as output: its size says what to scale to, so the caller must
// have allocated it. It comes back as 8-bit grey whatever its format was. If either image is null,
// nothing is changed.
void TFormAutoProc::ResizeBitmap(QImage& destination, const QImage& source)
{
    if (destination.isNull() || source.isNull())
        return;
    const QImage src = source.convertToFormat(QImage::Format_Grayscale8);
    if (destination.format() != QImage::Format_Grayscale8)
        destination = destination.convertToFormat(QImage::Format_Grayscale8);
    const int sw = src.width(), sh = src.height();
    const int dw = destination.width(), dh = destination.height();
    // The resize works on rows packed without gaps, while QImage pads each row to a multiple of
    // four bytes: 198 pixels take 200 bytes. The rows are therefore copied one by one and not as a
    // single block.
    std::vector<uint8_t> in(static_cast<size_t>(sw) * sh);
    std::vector<uint8_t> out(static_cast<size_t>(dw) * dh);
    for (int y = 0; y < sh; ++y)
        std::copy_n(src.constScanLine(y), sw, in.begin() + static_cast<ptrdiff_t>(y) * sw);
    MilAppAlloc();
    {
        // The inner scope destroys this object before MilAppRelease gives up the application it
        // works with.
        TMilManage mil(nullptr, 1, QStringLiteral("AutoProc"));
        // Mode 4: bilinear, filling the destination.
        mil.ResizeImage(4, in.data(), out.data(), sw, sh, dw, dh);
    }
    MilAppRelease();
    // The line's padding is cleared too: a picture file takes it with the
    // pixels, and the caller's fresh bitmap leaves it as the memory was.
    const ptrdiff_t line = destination.bytesPerLine();
    // Unpacks the result row by row into the padded lines: for a width of 198 the pixels fill
    // bytes 0 to 197, and bytes 198 and 199 are set to zero.
    for (int y = 0; y < dh; ++y) {
        uint8_t* to = destination.scanLine(y);
        std::copy_n(out.begin() + static_cast<ptrdiff_t>(y) * dw, dw, to);
        std::fill(to + dw, to + line, uint8_t { 0 });
    }
}
