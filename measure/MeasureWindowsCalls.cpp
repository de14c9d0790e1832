// The measurement window's operations that lower units call (declared in
// foundation/windows/MeasureWindows.h).
#include "foundation/windows/MeasureWindows.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QWidget>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/controls/PressAndClick.h"
#include "measure/MeasureArea.h"
#include "measure/MeasureLineControl.h"
#include "measure/MeasureMainForm.h"
#include "measure/MeasureRecipeDlg.h"
#include "measure/engine/LineCalc.h"
#include "measure/engine/MeasureLog.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Paths.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/Spin.h"

bool MeasureEditing()
{
    // The form is tested before its button, so a caller may ask before the window exists and
    // simply gets false.
    return MeasureForm && MeasureForm->SPB_EditOnOff && MeasureForm->SPB_EditOnOff->Down();
}

TKYRDispInfo* MeasureDispInfo()
{
    return MeasureForm ? MeasureForm->DispInfo : nullptr;
}

bool MeasureEditingRecipe()
{
    return MeasureForm && MeasureForm->KyrBtn_EditRecipe && MeasureForm->KyrBtn_EditRecipe->Down();
}

void MeasureShowLineNumber(int value)
{
    if (MeasureForm && MeasureForm->SpinEdit_LineID)
        MeasureForm->SpinEdit_LineID->setValue(value);
}

void MeasureShowLineNumber(int value, int count)
{
    if (!MeasureForm || !MeasureForm->SpinEdit_LineID)
        return;
    // The maximum goes in before the value. Going from 5 lines to 8, a value of 8 set first would
    // still meet the old maximum of 5.
    MeasureForm->SpinEdit_LineID->setMaxValue(count);
    MeasureForm->SpinEdit_LineID->setValue(value);
}

void MeasureRunMatching()
{
    if (MeasureForm && MeasureForm->KyrBtn_Matching)
        MeasureForm->KyrBtn_Matching->Click();
}

void MeasureStartMeasurement()
{
    if (!MeasureForm || !MeasureForm->KyrBtn_MeasureStart)
        return;
    PressAndClick(*MeasureForm->KyrBtn_MeasureStart);
}

// The start button's down state serves as the running flag. This reads it and MeasureReleaseStart
// lowers it, so no second flag has to be kept in step.
bool MeasureRunning()
{
    return MeasureForm && MeasureForm->KyrBtn_MeasureStart && MeasureForm->KyrBtn_MeasureStart->Down();
}

void MeasureReleaseStart()
{
    if (MeasureForm && MeasureForm->KyrBtn_MeasureStart)
        MeasureForm->KyrBtn_MeasureStart->setDown(false);
}

void MeasureShowMeasurePage()
{
    if (MeasureForm && MeasureForm->PageControl_Measure)
        MeasureForm->PageControl_Measure->setActivePage(MeasureForm->TabSheet_Measure);
}

void MeasureSetCrossMode(bool cross)
{
    if (!MeasureForm)
        return;
    // The recipe flag and the caption change together, so the label always tells which mode this
    // call last set.
    MeasureForm->MeasureRecipe.IsCrossMode = cross;
    MeasureForm->KyrLabel_CrossSurface->setCaption(
        cross ? QStringLiteral("for CrossSection") : QStringLiteral("for Surface"));
}

// An empty result means there is no window or image panel, which a caller can tell apart from an
// ordinary cursor.
std::optional<QCursor> MeasureImageCursor()
{
    if (MeasureForm && MeasureForm->Panel_ImageArea)
        return MeasureForm->Panel_ImageArea->cursor();
    return std::nullopt;
}

void MeasureSetImageCursor(const QCursor& cursor)
{
    if (MeasureForm && MeasureForm->Panel_ImageArea)
        MeasureForm->Panel_ImageArea->setCursor(cursor);
}

void MeasureShowProfile()
{
    // The handler is called directly with a null sender, not through the button's Click as in
    // MeasureRunMatching.
    if (MeasureForm)
        MeasureForm->KyrBtn_ProfileClick(nullptr);
}

void MeasureClearLengthForm()
{
    if (MeasureEngine)
        MeasureEngine->ClearLengthForm();
}

bool MeasureEngineExists()
{
    return MeasureEngine != nullptr;
}

bool MeasureEngineLoadImageFile(const QString& fileName)
{
    // False covers both a missing engine and a failed load; MeasureEngineExists tells the two
    // apart.
    return MeasureEngine && MeasureEngine->LoadImageFile(fileName);
}

bool MeasureEngineMeasureAll(bool cross)
{
    if (!MeasureEngine)
        return false;
    return cross ? MeasureEngine->MeasureCrossAll() : MeasureEngine->MeasureAll();
}

void MeasureClearRecipe()
{
    // Only the recipe's name, path and caption are emptied here. Lines and procedures already in
    // the measure area stay until something else clears them.
    if (TMeasureForm* view = MeasureForm) {
        view->MeasureRecipe.RecipeName.clear();
        view->MeasureRecipe.RecipePath.clear();
        view->KyrLabel_RecipeName->setCaption(QString());
    }
}

namespace
{
QString measureHome()
{
    return KyrSysInfo ? KyrSysInfo->GetHomePath() : QString();
}
} // namespace

QString MeasureRecipeStoredName(const QString& folder)
{
    QString stored = ToBaseRelative(folder, measureHome());
    // A folder outside the data location is kept as it is; a name in it
    // takes the backslashes of the short forms the recipes held.
    if (stored != folder)
        stored.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return stored;
}

QString MeasureRecipeFolder(const QString& stored)
{
    return FromBaseRelative(stored, measureHome());
}

// Loads a recipe folder's line, procedure and reference files into the
// window, as choosing the recipe in its file dialog does.
bool MeasureLoadRecipe(const QString& folder)
{
    TMeasureForm* view = MeasureForm;
    const QString dir = MeasureRecipeFolder(folder);
    // This test comes before any change, so a folder without its recipe file leaves the window
    // showing what it had.
    if (!view || !QFileInfo::exists(ResolvePath(JoinPath(dir, QStringLiteral("MesureRecipe.mri")))))
        return false;
    view->MeasureRecipe.RecipePath = dir;
    // cleanPath drops a trailing slash first. Without it, fileName of "recipes/A/" would be empty;
    // with it the name is "A".
    view->MeasureRecipe.RecipeName = QFileInfo(QDir::cleanPath(dir)).fileName();
    // The dialog does the reading of the recipe file, so it is created here if nobody has opened
    // it yet, without being shown.
    if (!KYRPropertyDlg_MeasureRecipe)
        CreateForm(KYRPropertyDlg_MeasureRecipe);
    try {
        KYRPropertyDlg_MeasureRecipe->ReadRecipeFile(ResolvePath(JoinPath(dir, QStringLiteral("MesureRecipe.mri"))));
    } catch (const Exception& e) {
        MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
        return false;
    }
    view->SetMeasureIDs();
    view->KyrLabel_RecipeName->setCaption(view->MeasureRecipe.RecipeName);
    view->ShowFOV();
    TMeasureArea& area = *view->MeasureArea;
    try {
        // The old lines go and the line number returns to 0 before the new file is read, so the
        // number never refers to a line of the previous recipe. The scale follows once the lines
        // are loaded, and the line display is refreshed last.
        area.ClearLines();
        view->SpinEdit_LineID->setValue(0);
        area.LineCtrl->LoadFromFile(ResolvePath(JoinPath(dir, QStringLiteral("MesureLine.mli"))));
        area.SetScale(view->MeasureRecipe.Pitch);
        view->RefreshLineInfo();
        area.ProcedureCtrl->Clear();
        area.ProcedureCtrl->LoadFromFile(ResolvePath(JoinPath(dir, QStringLiteral("MesureProcedure.mpi"))));
        view->RefreshProcedureGrid();
    } catch (const Exception& e) {
        MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
        return false;
    }
    view->CkBox_CSVFile->setChecked(view->UseCsvFile);
    view->CkBox_Printer->setChecked(view->UsePrintout);
    view->CkBox_OutputImage->setChecked(view->AddImage);
    const QString reference = ResolvePath(JoinPath(dir, QStringLiteral("MesureRefImage.bmp")));
    // The bitmap stays null when the reference file is missing or unreadable, and it is still
    // handed to SetRefImage, so the former recipe's picture is not passed on as this one's. A
    // missing file sets Status to 1, an unreadable one only logs a warning, and neither makes the
    // load fail.
    QImage bitmap;
    if (!QFileInfo::exists(reference))
        view->Status = 1;
    else if (!bitmap.load(reference))
        qCWarning(lcMeasure) << "the reference image" << reference << "could not be read";
    view->SetRefImage(bitmap);
    area.update();
    view->Replay = false;
    return true;
}
