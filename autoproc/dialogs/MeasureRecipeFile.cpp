#include "autoproc/dialogs/MeasureRecipeFile.h"

#include <QDir>
#include <QLoggingCategory>
#include <QFileInfo>
#include <QImage>

#include "measure/MeasureArea.h"
#include "measure/MeasureLineControl.h"
#include "measure/MeasureMainForm.h"
#include "measure/MeasureRecipeDlg.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Paths.h"
#include "foundation/controls/KyrLabel.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"

Q_LOGGING_CATEGORY(lcMeasureRecipeFile, "kyr.autoproc.measurerecipe")

TKYRPropertyDlg_MeasureFile* KYRPropertyDlg_MeasureFile = nullptr;

TKYRPropertyDlg_MeasureFile::TKYRPropertyDlg_MeasureFile(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("KYRPropertyDlg_MeasureFile"));
    setWindowTitle(QStringLiteral("Recipe Select"));
    setStayOnTop(true);
    setFixedSize(429, 259);
}

bool TKYRPropertyDlg_MeasureFile::LoadMeasureRecipe(const QString& folder)
{
    TMeasureForm* view = MeasureForm;
    const QString dir = MapWindowsPath(folder);
    if (!view || !QFileInfo::exists(ResolvePath(JoinPath(dir, QStringLiteral("MesureRecipe.mri")))))
        return false;
    view->MeasureRecipe.RecipePath = dir;
    view->MeasureRecipe.RecipeName = QFileInfo(QDir::cleanPath(dir)).fileName();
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
    QImage bitmap;
    if (!QFileInfo::exists(reference))
        view->Status = 1;
    else if (!bitmap.load(reference))
        qCWarning(lcMeasureRecipeFile) << "the reference image" << reference << "could not be read";
    view->SetRefImage(bitmap);
    area.update();
    view->Replay = false;
    return true;
}
