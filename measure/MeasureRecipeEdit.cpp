// The measure view's editing: the lock and edit states, the image tools of
// the drag line, the recipe commands, the reference image, the line panel
// and the procedure grid.

#include <algorithm>
#include <functional>

#include <QAction>
#include <QBuffer>
#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPixmap>

#include "columns/fib/FocusStigmaChecker.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KYRSpeedButton.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/windows/AutoProcWindow.h"
#include "foundation/numeric/KyrGeometry.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/MainStripScan.h"
#include "foundation/windows/StripControls.h"
#include "measure/MeasureArea.h"
#include "measure/MeasureCorrectDlg.h"
#include "measure/MeasureLineControl.h"
#include "measure/MeasureLineDlg.h"
#include "measure/MeasureMainForm.h"
#include "measure/MeasureRecipeDlg.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/AtomicFile.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/FileDialogs.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/ImageInfo.h"
#include "screens/KYRDispInfo.h"
#include "screens/KYRDragLine.h"
#include "screens/manager/ScreenManager.h"
#include "screens/manager/ViewTables.h"
#include "foundation/windows/ShellTools.h"

namespace measurerecipeedit
{

// Presses or releases a latching button and runs its click, as the operator would.
void Press(TSpeedButton* button, bool down, const std::function<void(QObject*)>& click)
{
    // The state is set before the click because the handlers read Down() to decide which way to
    // go.
    button->setDown(down);
    click(button);
}

QString HomeFolder()
{
    // Empty while the system information does not exist; the recipe root is then built on an empty
    // home path.
    return KyrSysInfo ? KyrSysInfo->GetHomePath() : QString();
}

// A drag of fewer pixels than this on both axes is a click.
constexpr int kMovedPixels = 6;

// The recipe-header dialog, not modal, on its page of the identifiers or of the name.
void ShowHeaderDialog(bool identifiers)
{
    // Made at the first use and then kept, as are the other dialogs in this namespace.
    if (!KYRPropertyDlg_MeasureRecipe)
        CreateForm(KYRPropertyDlg_MeasureRecipe);
    TKYRPropertyDlg_MeasureRecipe& dialog = *KYRPropertyDlg_MeasureRecipe;
    // Set before the dialog is shown, since its FormShow picks the tab and the record to back up
    // from it.
    dialog.PageToShow = identifiers ? dialog.TabSheet_IDConfig : dialog.TabSheet_RecipeProperties;
    // Shown again, it takes its backup and fills its edits again.
    dialog.hide();
    dialog.show();
}

// Creates the dialog if need be, so it is for places that are about to show it; RefreshLineDialog
// is the one that leaves a missing dialog missing.
TKYRPropertyDlg_MeasureLine& LineDialog()
{
    if (!KYRPropertyDlg_MeasureLine)
        CreateForm(KYRPropertyDlg_MeasureLine);
    return *KYRPropertyDlg_MeasureLine;
}

void RefreshLineDialog()
{
    // Does nothing for a dialog not yet made or hidden, which lets the mouse handlers call it
    // freely; Panel_LineInfoClick fills the dialog when it is shown.
    if (KYRPropertyDlg_MeasureLine && KYRPropertyDlg_MeasureLine->isVisible())
        KYRPropertyDlg_MeasureLine->ShowLine();
}

TKYRPropertyDlg_MeasureRule& RuleDialog()
{
    if (!KYRPropertyDlg_MeasureRule)
        CreateForm(KYRPropertyDlg_MeasureRule);
    return *KYRPropertyDlg_MeasureRule;
}

// While the focus and stigma checker is showing, a release on the image is
// its pick and nothing else; true when it was.
bool PickForFocusChecker(TMeasureForm& view, int dx, int dy)
{
    // Both mouse-up handlers ask this first and return on true, so a pick neither zooms nor moves
    // anything.
    if (!FocusStigCheckDlg || !FocusStigCheckDlg->isVisible())
        return false;
    view.DispInfo->update();
    FocusStigCheckDlg->AdjustByDrag(dx, dy);
    return true;
}

} // namespace measurerecipeedit

// ---------------------------------------------------------------- editing state

void TMeasureForm::KyrBtn_EditRecipeClick(QObject*)
{
    using measurerecipeedit::Press;
    // Recipe editing and line editing are two buttons kept in step here: starting the first
    // presses the second, and stopping it releases the second. Line editing can still be switched
    // alone with its own button.
    const bool editing = KyrBtn_EditRecipe->Down();
    if (editing && !SPB_EditOnOff->Down())
        Press(SPB_EditOnOff, true, [this](QObject* s) { SPB_EditOnOffClick(s); });
    // From here to the buttons below everything follows the one flag; a new control that changes
    // the recipe should be enabled in the same place.
    MeasureArea->EditEnabled = editing;
    Panel_ProcedureCtrl->setEnabled(editing);
    KyrBtn_LineNew->setEnabled(editing);
    KyrBtn_Delete->setEnabled(editing);
    if (!editing && SPB_EditOnOff->Down())
        Press(SPB_EditOnOff, false, [this](QObject* s) { SPB_EditOnOffClick(s); });
}

void TMeasureForm::SPB_EditOnOffClick(QObject*)
{
    // Decides which of two widgets over the image gets the mouse: the measure area with its lines,
    // or the drag line of the image tools.
    const bool lineEditing = SPB_EditOnOff->Down();
    if (lineEditing) {
        DragLine->hide();
        MeasureArea->raise();
    } else {
        // A line left selected would otherwise stay marked while the image tools are in use.
        MeasureArea->DeselectAll();
        DragLine->raise();
        DragLine->show();
    }
    // The main mouse action is off while lines are edited, so the two do not answer to the same
    // drag.
    EnableMainMouseAction(!lineEditing);
}

void TMeasureForm::SPB_BackProcessViewClick(QObject*)
{
    SelectMainApplication(TMainApp::ProcessView);
}

// ---------------------------------------------------------------- image tools

void TMeasureForm::KYRDragLine_MeasureMouseMove(Qt::KeyboardModifiers, int X, int Y)
{
    // The read-out is measured from the picture's centre, with y growing upwards. In a widget 800
    // pixels wide, X = 500 is 100 pixels right of the centre, shown as 10.00 at a pitch of 0.1.
    const double pitch = DragLine->GetPitch();
    const int x = X - DragLine->width() / 2;
    const int y = DragLine->height() / 2 - Y;
    auto& panels = KYRStatusBar_Measure->Panels();
    panels[1].Text = Format(QStringLiteral("%.2f : %.2f"), { x * pitch, y * pitch });
    // Without a drawn line the panel keeps its last text.
    if (DragLine->LineShown())
        panels[2].Text = Format(QStringLiteral("  X: %.3f  Y: %.3f (um)   R: %.3f (deg)"),
            { DragLine->LengthX, DragLine->LengthY, DragLine->Angle });
    KYRStatusBar_Measure->update();
}

void TMeasureForm::KYRDragLine_MeasureMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers, int, int)
{
    // The tools act on the left button alone, and on its release, when both ends of the drag are
    // known.
    if (Button != Qt::LeftButton || !ScreenManager)
        return;
    ScreenManager->ActivateScreenOfForm(this);
    // Offsets from the picture's centre with y upwards, as the conversions in the cases below
    // show.
    const int sdx = DragLine->GetStartDX(), sdy = DragLine->GetStartDY();
    if (measurerecipeedit::PickForFocusChecker(*this, sdx, sdy))
        return;
    const int edx = DragLine->GetEndDX(), edy = DragLine->GetEndDY();
    // One axis is enough: a drag of 6 by 0 pixels counts as moved, one of 5 by 5 is still a click.
    const bool moved = std::abs(edx - sdx) >= measurerecipeedit::kMovedPixels
        || std::abs(edy - sdy) >= measurerecipeedit::kMovedPixels;
    // Only the low seven bits select the tool; the top bit of the byte is masked out. Tools that
    // need a direction or an area ignore a mere click, while the zoom and the spot beam use the
    // start point alone.
    switch (ScreenManager->GetMouseActionOfForm(this) & 0x7f) {
    case 1:
        if (moved)
            ShowMainStageRotationDialog(DragLine->Angle);
        break;
    case 2:
        if (moved)
            ScreenManager->AddScanRotAngleOfForm(this, DragLine->Angle);
        break;
    case 3:
        // Turns the centre offset into picture coordinates with y downwards: sdx = 100 and sdy =
        // 50 zoom at (500, 350). ImageInfo is then zoomed by the same factor so that the pitch and
        // the overlay keep to the picture.
        if (AxGen_Measure)
            AxGen_Measure->ZoomAt(400 + sdx, 400 - sdy, 2.0);
        ImageInfo->ZoomBy(2.0);
        DispInfo->update();
        break;
    case 4:
        if (moved)
            reducescan::TakeDraggedArea(this, sdx, sdy, edx, edy);
        break;
    case 6:
        // Pixels are scaled by the DAC step and moved to the DAC centre. With a step of 4 and a
        // centre of 2048, 10 pixels to the right give 2088 in x and 10 pixels up give 2008 in y.
        ScreenManager->SpotBeamOfForm(this, sdx * ScreenManager->DacStepX + ScreenManager->DacCentreX,
            ScreenManager->DacCentreY - sdy * ScreenManager->DacStepY, 0);
        break;
    default:
        break;
    }
}

void TMeasureForm::KYRImageAreaDblClick()
{
    CenterMainOnDragLine(DragLine);
}

void TMeasureForm::PopupMenu_ImageAreaPopup()
{
    // The marks are worked out each time the menu opens, because scanning and the display switches
    // can change elsewhere.
    MenuScan->setChecked(ScreenManager && ScreenManager->IsEyeDownOfForm(this));
    for (const auto& [item, which] : DispInfoItems()) {
        item->setEnabled(StripHasDispSwitch(1, which));
        item->setChecked(StripDispSwitchOn(1, which));
    }
    const bool lines = MeasureArea->LineCtrl->Count() > 0;
    // With no lines there is nothing to select and no properties to show.
    MenuSelectAll->setEnabled(lines);
    MenuLineProperties->setEnabled(lines);
    MenuAdjustFOV->setEnabled(KyrBtn_EditRecipe->Down());
    // User level 1 does not get to see the parameter and calibration entries; the procedure menu
    // follows the same rule.
    const bool expert = CheckUserLevel() != 1;
    MenuParameter->setVisible(expert);
    MenuCalibration->setVisible(expert);
}

std::vector<std::pair<QAction*, TDispSwitch>> TMeasureForm::DispInfoItems() const
{
    // The one list that ties menu items to display switches; an item added here gets its enabled
    // state and check mark in the popup handler without further code.
    return { { MenuCrossMark, TDispSwitch::CrossMark }, { MenuMicronBar, TDispSwitch::MicronBar },
        { MenuCoordinate, TDispSwitch::Coordinate }, { MenuOptics, TDispSwitch::Optics },
        { MenuDateTime, TDispSwitch::DateTime }, { MenuUserName, TDispSwitch::UserName },
        { MenuTitle, TDispSwitch::Title }, { MenuMemo, TDispSwitch::Memo } };
}

void TMeasureForm::MenuScanClick()
{
    if (!ScreenManager)
        return;
    // A toggle that asks the screen manager for the present state and does not trust the menu's
    // check mark, which is only brought up to date afterwards.
    if (ScreenManager->IsEyeDownOfForm(this)) {
        ScreenManager->StopImageScanOfForm(this);
        MenuScan->setChecked(false);
    } else {
        ScreenManager->StartScanOfForm(this, 1);
        MenuScan->setChecked(true);
    }
}

void TMeasureForm::MenuImportImageClick()
{
    TOpenDialog dialog;
    dialog.Filter = QStringLiteral("Bitmap (*.bmp)|*.bmp|TIFF (*.tif)|*.tif|JPEG (*.jpg)|*.jpg|All Files (*.*)|*.*");
    // The file dialog comes up even without a screen manager; the chosen file is then simply not
    // imported.
    if (dialog.Execute(this) && ScreenManager)
        ScreenManager->ImportImageOfForm(this, dialog.FileName);
}

// ---------------------------------------------------------------- recipe commands

QString TMeasureForm::RecipeRoot()
{
    // Builds the path only; the save command creates the folders.
    return JoinPath(measurerecipeedit::HomeFolder(), QStringLiteral("Measure_Recipe"));
}

void TMeasureForm::ShowFOV()
{
    QStringList fovs;
    MakeMagList(fovs, 2);
    // The field of view is that of 800 pixels: a pitch of 0.125 um gives 100 um, for which the
    // index into the magnification list is looked up.
    const int index = GetMagIndexFromFov(2, MeasureRecipe.Pitch * 800.0);
    // An index outside the list leaves the number blank, so the caption still appears.
    const QString fov = index >= 0 && index < fovs.size() ? fovs[index] : QString();
    KyrLabel_FOV->setCaption(QStringLiteral("FOV: ") + fov + QStringLiteral(" um"));
}

void TMeasureForm::KyrBtn_NewRecipeClick(QObject*)
{
    using measurerecipeedit::Press;
    // Pressed, it stops editing and opens the name page; released, it resumes editing, but only
    // when the record names a recipe folder. The release mostly comes from the header dialog
    // through ReleaseNewRecipeButton, after OK or Cancel.
    if (KyrBtn_NewRecipe->Down()) {
        Press(KyrBtn_EditRecipe, false, [this](QObject* s) { KyrBtn_EditRecipeClick(s); });
        measurerecipeedit::ShowHeaderDialog(false);
    } else if (!MeasureRecipe.RecipePath.isEmpty()) {
        Press(KyrBtn_EditRecipe, true, [this](QObject* s) { KyrBtn_EditRecipeClick(s); });
    }
}

void TMeasureForm::ReleaseNewRecipeButton()
{
    measurerecipeedit::Press(KyrBtn_NewRecipe, false, [this](QObject* s) { KyrBtn_NewRecipeClick(s); });
}

void TMeasureForm::CreateNewRecipe()
{
    // The new recipe's folder, made when it is first saved; editing starts on it at once.
    MeasureRecipe.RecipePath = JoinPath(RecipeRoot(), MeasureRecipe.RecipeName);
    // Must follow the line that sets the path: the release runs KyrBtn_NewRecipeClick, which
    // starts editing only if RecipePath is not empty.
    ReleaseNewRecipeButton();
}

void TMeasureForm::KyrBtn_IDConfigClick(QObject*)
{
    measurerecipeedit::ShowHeaderDialog(true);
}

void TMeasureForm::KyrBtn_RecipeSelectClick(QObject*)
{
    // A recipe just picked ends the replay state; cancelling the file dialog leaves it as it was.
    if (MeasureRecipeFileDialog(true) == mrOk)
        Replay = false;
}

void TMeasureForm::KyrBtn_DeleteRecipeClick(QObject*)
{
    (void)MeasureRecipeFileDialog(false);
}

// Checks the name, settles the pitch and scan rotation, writes the files and only then changes the
// recipe's path and leaves editing. Each early return leaves the edit mode on.
void TMeasureForm::KyrBtn_SaveRecipeClick(QObject*)
{
    if (MeasureRecipe.RecipeName.isEmpty()) {
        MessageDlg(QStringLiteral("No Recipe Name.\r\nPlease Click New Button to Input Recipe Name."),
            TMsgDlgType::mtWarning, mbOK);
        return;
    }
    // The name is checked again here because leaving the dialog's edit stores it in the record
    // without a check.
    if (const QString fault = RecipeNameFault(MeasureRecipe.RecipeName); !fault.isEmpty()) {
        MessageDlg(fault, TMsgDlgType::mtWarning, mbOK);
        return;
    }
    // Compared exactly below, with no tolerance, so the smallest difference in pitch brings up the
    // question.
    const double pitch = ImageInfo->GetDispPitch();
    // With a reference image, the recipe keeps the pitch and scan rotation the image was taken
    // with, even if the operator agrees to go on with a different picture. Without one, they are
    // taken from the picture now displayed.
    if (!RefBitmap.isNull()) {
        if (pitch != MeasureRecipe.Pitch
            && MessageDlg(QStringLiteral("Different Magnification from Reference Image. Continue?"),
                   TMsgDlgType::mtWarning, mbYes | mbNo)
                != mrYes)
            return;
        if (MeasureRecipe.ScanRot != ImageInfo->ScanR
            && MessageDlg(QStringLiteral("Different Scan Rotation from Reference Image. Continue?"),
                   TMsgDlgType::mtWarning, mbYes | mbNo)
                != mrYes)
            return;
    } else {
        MeasureRecipe.Pitch = pitch;
        MeasureRecipe.ScanRot = ImageInfo->ScanR;
    }
    ShowFOV();
    // The name becomes one folder below the recipe root, never a path out of it.
    const QString folder = ResolvePath(JoinPath(RecipeRoot(), MeasurePathComponent(MeasureRecipe.RecipeName)));
    // Also true when the folder is already there, so saving again under the same name goes
    // through.
    bool written = QDir().mkpath(folder);
    if (!KYRPropertyDlg_MeasureRecipe)
        CreateForm(KYRPropertyDlg_MeasureRecipe);
    // Each step runs only if those before it succeeded. The files are written one by one, so after
    // a failure those already written remain. The file names are spelt this way on disk and must
    // stay as they are for saved recipes to be found.
    written = written && KYRPropertyDlg_MeasureRecipe->WriteRecipeFile(JoinPath(folder, QStringLiteral("MesureRecipe.mri")));
    written = written && MeasureArea->LineCtrl->SaveToFile(JoinPath(folder, QStringLiteral("MesureLine.mli")));
    written = written && MeasureArea->ProcedureCtrl->SaveToFile(JoinPath(folder, QStringLiteral("MesureProcedure.mpi")));
    // The bitmap is encoded in memory first; if that fails, a reference image saved earlier is not
    // touched.
    if (written && !RefBitmap.isNull()) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        written = buffer.open(QIODevice::WriteOnly) && RefBitmap.save(&buffer, "BMP")
            && WriteFileAtomically(JoinPath(folder, QStringLiteral("MesureRefImage.bmp")), bytes);
    }
    if (!written) {
        MessageDlg(QStringLiteral("The recipe could not be saved in %1.").arg(folder), TMsgDlgType::mtError, mbOK);
        return;
    }
    // Set only after every file is written, so a failed save does not change which folder the
    // recipe points to.
    MeasureRecipe.RecipePath = folder;
    // Saving ends editing, and through that click line editing too.
    measurerecipeedit::Press(KyrBtn_EditRecipe, false, [this](QObject* s) { KyrBtn_EditRecipeClick(s); });
}

// ---------------------------------------------------------------- reference image

void TMeasureForm::SetRefImage(const QImage& bitmap)
{
    // Taken over even when null: a null RefBitmap is how the rest of this code knows that the
    // recipe has no reference image.
    RefBitmap = bitmap;
    // Takes the preview, the frame, the check mark and the matching button away together, since
    // matching needs an image to look for.
    if (bitmap.isNull()) {
        Image_RefImage->setPixmap(QPixmap());
        Image_RefImage->hide();
        Shape_RefImage->hide();
        CkBox_RefImage->setChecked(false);
        KyrBtn_Matching->setEnabled(false);
        return;
    }
    Image_RefImage->setPixmap(QPixmap::fromImage(bitmap));
    // Undoes the centre worked out in TakeRefImage, so the pattern position must be in the record
    // before this call. A frame at 50 with a width of 100 has its centre at 99.5; that rounds to
    // 100, and less 50 gives 50 again.
    Shape_RefImage->setGeometry(RoundHalfAway(MeasureRecipe.PatternPosX) - bitmap.width() / 2,
        RoundHalfAway(MeasureRecipe.PatternPosY) - bitmap.height() / 2, bitmap.width(), bitmap.height());
    Image_RefImage->show();
    Shape_RefImage->show();
    CkBox_RefImage->setChecked(true);
    KyrBtn_Matching->setEnabled(true);
}

void TMeasureForm::KyrBtn_RefImageClick(QObject*)
{
    // Pressing the button starts the choice of a frame; releasing it takes the picture inside the
    // frame. EndRefSelection releases it from the mouse.
    if (!KyrBtn_RefImage->Down()) {
        TakeRefImage();
        return;
    }
    // Line editing brings the measure area to the top, and it is that area's mouse handlers that
    // move the frame.
    if (!SPB_EditOnOff->Down())
        measurerecipeedit::Press(SPB_EditOnOff, true, [this](QObject* s) { SPB_EditOnOffClick(s); });
    // From now on MeasureAreaMouseMove moves the frame instead of handling lines, and the wheel
    // may resize it.
    refSelecting_ = true;
    Shape_RefImage->show();
    Shape_RefImage->raise();
    if (MeasureArea->isVisible()) {
        // The pointer starts at the centre of the area, so the frame is in view from its first
        // move.
        QCursor::setPos(MeasureArea->mapToGlobal(MeasureArea->rect().center()));
        // The pointer stays on the image while the frame follows it.
        if (!QWidget::mouseGrabber()) {
            // Taken only when no other widget holds the mouse; clipSaved_ remembers that it was,
            // so TakeRefImage knows whether there is a grab to give back.
            MeasureArea->grabMouse();
            clipSaved_ = true;
        }
    }
}

// Ends the frame's dragging, brings it back inside the area and then triggers the taking of the
// picture.
void TMeasureForm::EndRefSelection()
{
    refSelecting_ = false;
    const int w = MeasureArea->width(), h = MeasureArea->height();
    QRect frame = Shape_RefImage->geometry();
    // The frame stays inside the area with a margin of one pixel.
    frame.moveLeft(std::max(frame.left(), 1));
    frame.moveTop(std::max(frame.top(), 1));
    // Example: in an area 800 wide, a frame of 100 at 720 is moved to 699, so its last pixel is
    // 798 and column 799 stays free.
    if (frame.left() + frame.width() - 1 >= w - 1)
        frame.moveLeft(w - 1 - frame.width());
    if (frame.top() + frame.height() - 1 >= h - 1)
        frame.moveTop(h - 1 - frame.height());
    Shape_RefImage->setGeometry(frame);
    // The frame must have its final place by now, because this release runs TakeRefImage, which
    // reads its geometry.
    measurerecipeedit::Press(KyrBtn_RefImage, false, [this](QObject* s) { KyrBtn_RefImageClick(s); });
}

// Records the picture inside the frame together with the conditions it was taken under; the save
// command later compares the current picture with these.
void TMeasureForm::TakeRefImage()
{
    refSelecting_ = false;
    if (clipSaved_) {
        clipSaved_ = false;
        // The grab may have gone to another widget since, so it is released only if the measure
        // area still holds it.
        if (QWidget::mouseGrabber() == MeasureArea)
            MeasureArea->releaseMouse();
    }
    CkBox_RefImage->setChecked(true);
    const double pitch = ImageInfo->GetDispPitch();
    MeasureRecipe.Pitch = pitch;
    // The measure area gets the same pitch, so line lengths and the reference image share one
    // scale.
    MeasureArea->SetScale(pitch);
    MeasureRecipe.ScanRot = ImageInfo->ScanR;
    MeasureRecipe.TiltAngle = ImageInfo->PosiT;
    MeasureRecipe.BeamSource = ImageInfo->BeamSrc;
    MeasureRecipe.DetectSource = ImageInfo->DetectSrc;
    ShowFOV();
    MeasureRecipe.UsePattern = true;
    // Read once, so the stored position and the cut-out picture come from the same rectangle.
    const QRect frame = Shape_RefImage->geometry();
    // The centre of the frame's pixels, where the display control's search
    // reports a found model: a frame taken and found again in the same
    // picture gives no shift.
    MeasureRecipe.PatternPosX = frame.left() + (frame.width() - 1) / 2.0;
    MeasureRecipe.PatternPosY = frame.top() + (frame.height() - 1) / 2.0;
    QImage bitmap;
    // Decides where the pixels come from: the frame's part of the display control's picture, or
    // else a sample bitmap below the home folder, used whole if the file exists.
    const bool fromControl = AxGen_Measure && GetGenesis() == 0;
    intptr_t handle = 0;
    if (fromControl) {
        handle = AxGen_Measure->GetImageBitmap(frame.left(), frame.top(), frame.width(), frame.height());
        bitmap = AxGen_Measure->ImageOfHandle(handle);
    } else {
        const QString sample = ResolvePath(JoinPath(measurerecipeedit::HomeFolder(), QStringLiteral("ImageData/Sample.bmp")));
        if (QFileInfo::exists(sample))
            bitmap.load(sample);
    }
    if (!bitmap.isNull()) {
        RefBitmap = bitmap;
        Image_RefImage->setPixmap(QPixmap::fromImage(bitmap));
        Image_RefImage->show();
        KyrBtn_Matching->setEnabled(true);
    }
    // Given back last, after the picture has been used, and also when the handle yielded no
    // picture.
    if (fromControl)
        AxGen_Measure->ReleaseImageBitmap(handle);
}

void TMeasureForm::ResizeRefFrame(int wheelDelta)
{
    // The wheel changes the frame only while it is being placed.
    if (!refSelecting_)
        return;
    QRect frame = Shape_RefImage->geometry();
    // A delta of 0 counts as shrinking. The corner moves by 4 and the size changes by 8, which
    // keeps a square frame's centre in place; the height is taken from the width, so the frame is
    // square after any step.
    if (wheelDelta < 1) {
        // Tested before the step, so the width can end a little below 100: from 100 it goes to 92
        // and stops there.
        if (frame.width() < 100)
            return;
        frame.setRect(frame.left() + 4, frame.top() + 4, frame.width() - 8, frame.width() - 8);
    } else {
        // In the same way 500 still grows to 508, and no further.
        if (frame.width() >= 501)
            return;
        frame.setRect(frame.left() - 4, frame.top() - 4, frame.width() + 8, frame.width() + 8);
    }
    Shape_RefImage->setGeometry(frame);
}

// ---------------------------------------------------------------- lines

void TMeasureForm::ShowLineCount()
{
    const int count = MeasureArea->LineCtrl->Count();
    Label_TotalLine->setCaption(Format(QStringLiteral("(%3d)"), { count }));
    // The numbers shown count from 1 and the list from 0, so the highest number equals the count;
    // 0 stands for no line.
    SpinEdit_LineID->setMaxValue(count);
}

void TMeasureForm::KyrBtn_LineNewClick(QObject*)
{
    // Pressed, it adds an empty line for the next drag to fill; released, it removes that line
    // again if NewLineMode is still on.
    if (KyrBtn_LineNew->Down()) {
        if (!SPB_EditOnOff->Down())
            measurerecipeedit::Press(SPB_EditOnOff, true, [this](QObject* s) { SPB_EditOnOffClick(s); });
        // With a reference image the scale was set when that image was taken and has to stay;
        // without one it follows the picture now displayed.
        if (RefBitmap.isNull())
            MeasureArea->SetScale(ImageInfo->GetDispPitch());
        MeasureArea->DeselectAll();
        MeasureArea->LineCtrl->Add();
        DragLine->hide();
        MeasureArea->NewLineMode = true;
        MeasureArea->show();
    } else if (MeasureArea->NewLineMode) {
        // Nothing was drawn: the line made for it goes again.
        MeasureArea->NewLineMode = false;
        // The line was added at the end of the list, so the last one is the one to remove.
        MeasureArea->LineCtrl->Delete(MeasureArea->LineCtrl->Count() - 1);
        MeasureArea->update();
    }
}

void TMeasureForm::KyrBtn_DeleteClick(QObject*)
{
    MeasureArea->DeleteSelected();
    ShowLineCount();
    // An index of -1, no selection, becomes 0 in the edit.
    SpinEdit_LineID->setValue(MeasureArea->SelectedIndex + 1);
    RefreshLineInfo();
}

void TMeasureForm::SpinEdit_LineIDChange(QObject*)
{
    const int count = MeasureArea->LineCtrl->Count();
    int value = SpinEdit_LineID->Value();
    // Too high a number is set back to the last line; the change this causes does the rest of the
    // work.
    if (value > count) {
        SpinEdit_LineID->setValue(count);
        return; // the change of value comes back here
    }
    // Skipped when the line is already selected, as it is when the mouse handlers set the number
    // to follow a selection; otherwise that selection would be dropped and made anew.
    if (value - 1 != MeasureArea->SelectedIndex) {
        MeasureArea->DeselectAll();
        // Number 0 only deselects.
        if (value > 0)
            MeasureArea->SelectLine(value - 1);
    }
    RefreshLineInfo();
}

void TMeasureForm::Panel_LineInfoClick()
{
    if (MeasureArea->LineCtrl->Count() == 0)
        return;
    measurerecipeedit::LineDialog().show();
    measurerecipeedit::LineDialog().ShowLine();
}

bool TMeasureForm::eventFilter(QObject* watched, QEvent* event)
{
    // The event is passed on to the form as well, so the panel still handles its own release.
    if (watched == Panel_LineInfo && event->type() == QEvent::MouseButtonRelease)
        Panel_LineInfoClick();
    return TForm::eventFilter(watched, event);
}

void TMeasureForm::MeasureAreaMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    // The drag line follows the pointer too, without its length read-out
    // until the button comes up again.
    DragLine->SetLengthDisp(false);
    DragLine->MouseDown(Button, Shift, X, Y);
}

void TMeasureForm::MeasureAreaMouseMove(Qt::KeyboardModifiers, int X, int Y)
{
    // While a frame is being placed, moves belong to it alone and the line selection is not looked
    // at.
    if (refSelecting_) {
        // The nearest point inside the area. With the mouse grabbed, moves arrive from outside it
        // too, and the pointer is then put back to this point.
        const QPoint inside(std::clamp(X, 0, MeasureArea->width() - 1), std::clamp(Y, 0, MeasureArea->height() - 1));
        if (clipSaved_ && inside != QPoint(X, Y))
            QCursor::setPos(MeasureArea->mapToGlobal(inside));
        // The frame is centred on the pointer and may stick out over the edge for now;
        // EndRefSelection brings it back in.
        Shape_RefImage->move(X - Shape_RefImage->width() / 2, Y - Shape_RefImage->height() / 2);
        return;
    }
    // Follows a selection made while the button is held. The comparison keeps the edit and the
    // dialog from being refreshed at every mouse move, and a line still being drawn is left for
    // the release.
    if (MeasureArea->MouseIsDown && !MeasureArea->NewLineMode && SpinEdit_LineID->Value() - 1 != MeasureArea->SelectedIndex) {
        SpinEdit_LineID->setValue(MeasureArea->SelectedIndex + 1);
        RefreshLineInfo();
        measurerecipeedit::RefreshLineDialog();
    }
}

void TMeasureForm::MeasureAreaMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers, int, int)
{
    // Undoes the switch made in MeasureAreaMouseDown; it comes first so that it also happens when
    // the focus checker takes the release.
    DragLine->SetLengthDisp(true);
    if (Button == Qt::LeftButton && ScreenManager) {
        ScreenManager->ActivateScreenOfForm(this);
        if (measurerecipeedit::PickForFocusChecker(*this, DragLine->GetStartDX(), DragLine->GetStartDY()))
            return;
    }
    // A frame being placed goes before a new line, so one release completes only one of them.
    if (refSelecting_) {
        EndRefSelection();
    } else if (KyrBtn_LineNew->Down()) {
        // Runs before the count is shown, because that click removes the line again if nothing was
        // drawn.
        measurerecipeedit::Press(KyrBtn_LineNew, false, [this](QObject* s) { KyrBtn_LineNewClick(s); });
        ShowLineCount();
        SpinEdit_LineID->setValue(MeasureArea->SelectedIndex + 1);
        RefreshLineInfo();
    }
    // Done after any release that gets this far, since a click on the image may have changed or
    // cleared the selection.
    SpinEdit_LineID->setValue(MeasureArea->SelectedIndex + 1);
    measurerecipeedit::RefreshLineDialog();
}

// Four quarters of 90 degrees, each without its lower end and with its upper one: 45 is still
// "Bottom", 45.1 is "Right", and -45 is "Left". What is left over, such as 180 and -135, is "Top".
QString TMeasureForm::DirectionOfAngle(double angle)
{
    if (angle > -135 && angle <= -45)
        return QStringLiteral("Left");
    if (angle > -45 && angle <= 45)
        return QStringLiteral("Bottom");
    if (angle > 45 && angle <= 135)
        return QStringLiteral("Right");
    return QStringLiteral("Top");
}

void TMeasureForm::RefreshLineInfo()
{
    const TMLineCtrl& lines = *MeasureArea->LineCtrl;
    const int count = lines.Count();
    Label_TotalLine->setCaption(Format(QStringLiteral("(%3d)"), { count }));
    // The number is reset before the maximum is lowered, so the edit does not hold the number of a
    // line that is gone.
    if (SpinEdit_LineID->Value() > count)
        SpinEdit_LineID->setValue(0);
    SpinEdit_LineID->setMaxValue(count);
    const int value = SpinEdit_LineID->Value();
    // May be null when no line is selected, hence the test where it is used; the other lookup
    // below has had its index checked against the count.
    const TMLineData* selected = lines.GetItem(MeasureArea->SelectedIndex);
    if (value >= 1 && value <= count) {
        Label_Disp_Direction->setCaption(DirectionOfAngle(lines.GetItem(value - 1)->GetAngle()));
        Label_DispEdgeSlope->setCaption(selected && selected->EdgeType != 0 ? QStringLiteral("Down") : QStringLiteral("Up"));
    } else {
        Label_Disp_Direction->setCaption(QString());
        Label_DispEdgeSlope->setCaption(QString());
    }
}

void TMeasureForm::MenuLineStyleClick(QAction* item)
{
    // Makes the four items act as one choice, with exactly the clicked one marked.
    for (QAction* a : { MenuBoldLine, MenuFineLine, MenuDotLine, MenuNoLine })
        a->setChecked(a == item);
    MeasureArea->SetLineStyle(item == MenuFineLine ? TProcLineStyle::plsFineLine
            : item == MenuDotLine                  ? TProcLineStyle::plsDotLine
            : item == MenuNoLine                   ? TProcLineStyle::plsTransparent
                                                   : TProcLineStyle::plsBoldLine);
}

void TMeasureForm::MenuDeleteAllLineClick()
{
    if (MeasureArea->LineCtrl->Count() == 0)
        return;
    // The results shown were measured along these lines, so they are cleared as well.
    MeasureArea->ClearLines();
    RefreshLineInfo();
    ClearResults();
}

// ---------------------------------------------------------------- procedures

void TMeasureForm::KyrBtn_MakeProcedureClick(QObject*)
{
    // One dialog edits one procedure at a time; while it is open, neither this button nor the grid
    // may change the current procedure under it.
    if (KYRPropertyDlg_MeasureRule && KYRPropertyDlg_MeasureRule->isVisible())
        return;
    if (MeasureArea->LineCtrl->Count() < 2) {
        MessageDlg(QStringLiteral("Not Enough Line Data"), TMsgDlgType::mtWarning, mbOK);
        return;
    }
    TMProcedureCtrl& procedures = *MeasureArea->ProcedureCtrl;
    if (procedures.Count() > 0) {
        // A new procedure starts as a copy of the last one's type and lines, which saves entering
        // them again in a series of similar measurements.
        const TMProcedureData* last = procedures.GetItem(procedures.Count() - 1);
        procedures.AddProcedure(last->MeasureType, last->Lines);
    } else {
        procedures.Add();
    }
    // Made current before the grid is filled, because the grid marks the row of ItemIndex.
    procedures.ItemIndex = procedures.Count() - 1;
    RefreshProcedureGrid();
    TKYRPropertyDlg_MeasureRule& dialog = measurerecipeedit::RuleDialog();
    // The number is locked while a new procedure is set up; the double click on the grid opens the
    // same dialog with it unlocked.
    dialog.SpinEdit_ProcedureID->setEnabled(false);
    dialog.Panel_ProcPInfo->setEnabled(true);
    dialog.show();
}

void TMeasureForm::StringGrid_MeasureInfoClick(int row)
{
    if (KYRPropertyDlg_MeasureRule && KYRPropertyDlg_MeasureRule->isVisible())
        return;
    TMProcedureCtrl& procedures = *MeasureArea->ProcedureCtrl;
    // Row 0 holds the headings, so row 1 is procedure 0. A click on the headings or on an empty
    // row selects nothing.
    procedures.ItemIndex = row >= 1 && row <= procedures.Count() ? row - 1 : -1;
    ShowAllResults = false;
    PaintBox_EdgeMark->update();
}

void TMeasureForm::StringGrid_MeasureInfoDblClick()
{
    // Relies on the single click before it having set ItemIndex, so a double click on an empty row
    // does nothing.
    if ((KYRPropertyDlg_MeasureRule && KYRPropertyDlg_MeasureRule->isVisible()) || MeasureArea->ProcedureCtrl->ItemIndex < 0)
        return;
    TKYRPropertyDlg_MeasureRule& dialog = measurerecipeedit::RuleDialog();
    dialog.SpinEdit_ProcedureID->setEnabled(true);
    dialog.show();
}

void TMeasureForm::PopupMenu_ProcedurePopup()
{
    const bool editing = KyrBtn_EditRecipe->Down();
    // Deleting is part of editing the recipe, so these items follow the edit button.
    for (QAction* a : { MenuDeleteProcedure, MenuDeleteAllProcedure, MenuDeleteAllLine })
        a->setEnabled(editing);
    const bool expert = CheckUserLevel() != 1;
    MenuProcParameter->setVisible(expert);
    MenuProcCalibration->setVisible(expert);
}

void TMeasureForm::MenuDeleteProcedureClick(int row)
{
    TMProcedureCtrl& procedures = *MeasureArea->ProcedureCtrl;
    // Turns away the heading row and the empty rows that fill up the grid.
    if (row < 1 || row > procedures.Count())
        return;
    procedures.Delete(row - 1);
    RefreshProcedureGrid();
    // Results belong to the procedures as they were before, so they go with every deletion.
    ClearResults();
}

void TMeasureForm::MenuDeleteAllProcedureClick()
{
    if (MeasureArea->ProcedureCtrl->Count() == 0)
        return;
    MeasureArea->ProcedureCtrl->Clear();
    RefreshProcedureGrid();
    ClearResults();
}

void TMeasureForm::MenuParameterClick()
{
    if (!KYRPropertyDlg_MeasureParameter)
        CreateForm(KYRPropertyDlg_MeasureParameter);
    // Set before the dialog is shown, so that it opens on the defaults and not on what it last
    // edited.
    KYRPropertyDlg_MeasureParameter->EditDefaults = true;
    (void)KYRPropertyDlg_MeasureParameter->ShowParameters();
}

void TMeasureForm::MenuCalibrationClick()
{
    if (!FormMeasCorrect)
        CreateForm(FormMeasCorrect);
    FormMeasCorrect->ShowCalibration();
}

// Rebuilds the whole table from the procedure list; call it after the list changes, and after
// ItemIndex is set.
void TMeasureForm::RefreshProcedureGrid()
{
    TStringGrid& grid = *StringGrid_MeasureInfo;
    const TMProcedureCtrl& procedures = *MeasureArea->ProcedureCtrl;
    // Emptied while the old row count still holds, so no text of a deleted procedure is left in
    // the filler rows.
    for (int r = 1; r < grid.RowCount(); ++r)
        for (int c = 0; c < grid.ColCount(); ++c)
            grid.setCells(c, r, QString());
    const int count = procedures.Count();
    CkBox_MakeProcedure->setChecked(count > 0);
    // One heading row and at least six more: 0 to 6 procedures give 7 rows, 7 procedures give 8.
    grid.setRowCount(count < 7 ? 7 : count + 1);
    for (int i = 0; i < count; ++i) {
        const TMProcedureData& p = *procedures.GetItem(i);
        // Lines are stored counting from 0 and shown counting from 1, to agree with the line
        // number edit.
        const auto slot = [&p](int k) { return p.Lines[static_cast<size_t>(k)] + 1; };
        const auto one = [&](int k) { return QString::number(slot(k)); };
        const auto pair = [&](int k) { return Format(QStringLiteral("%dx%d"), { slot(k), slot(k + 1) }); };
        const auto four = [&](int k) {
            return Format(QStringLiteral("%dx%d-%dx%d"), { slot(k), slot(k + 1), slot(k + 2), slot(k + 3) });
        };
        QString first, second;
        switch (p.MeasureType) {
        case mkPointToPoint:
            first = pair(0);
            second = pair(2);
            break;
        case mkPointToLine:
            first = pair(0);
            second = one(2);
            break;
        case mkOffset:
            first = four(0);
            second = four(4);
            break;
        default:
            first = one(0);
            second = one(2);
            break;
        }
        const int row = i + 1;
        grid.setCells(0, row, QString::number(row));
        grid.setCells(1, row, p.ProcedureName);
        grid.setCells(2, row, TMProcedureData::TypeShortName(p.MeasureType));
        grid.setCells(3, row, first);
        grid.setCells(4, row, second);
        // An angle has no component and shows A; otherwise 0 is D, 1 is X and any other value Y.
        grid.setCells(5, row,
            p.MeasureType == mkAngle ? QStringLiteral("A")
                : p.Component == 0   ? QStringLiteral("D")
                : p.Component == 1   ? QStringLiteral("X")
                                     : QStringLiteral("Y"));
    }
    // With no current procedure the first row below the headings is marked.
    grid.setRow(procedures.ItemIndex >= 0 ? procedures.ItemIndex + 1 : 1);
}
