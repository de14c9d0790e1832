#include "autoproc/MeasureRecipeFile.h"

#include <QDir>
#include <QFileInfo>

#include "measure/MeasureArea.h"
#include "measure/MeasureLineControl.h"
#include "measure/MeasureMainForm.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Paths.h"
#include "platform/vcl/StdCtrls.h"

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
    // PENDING(TKYRPropertyDlg_MeasureRecipe): read "MesureRecipe.mri" into the view's recipe record, identifiers and output flags.
    view->SetMeasureIDs();
    // PENDING(TMeasureForm): show the name in KyrLabel_RecipeName and the field of view (ShowFOV).
    TMeasureArea& area = *view->MeasureArea;
    try {
        area.ClearLines();
        // PENDING(TMeasureForm): SpinEdit_LineID := 0.
        area.LineCtrl->LoadFromFile(ResolvePath(JoinPath(dir, QStringLiteral("MesureLine.mli"))));
        area.SetScale(view->MeasureRecipe.Pitch);
        // PENDING(TMeasureForm): RefreshLineInfo.
        area.ProcedureCtrl->Clear();
        area.ProcedureCtrl->LoadFromFile(ResolvePath(JoinPath(dir, QStringLiteral("MesureProcedure.mpi"))));
        // PENDING(TMeasureForm): RefreshProcedureGrid.
    } catch (const Exception& e) {
        MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
        return false;
    }
    view->CkBox_CSVFile->setChecked(view->UseCsvFile);
    view->CkBox_Printer->setChecked(view->UsePrintout);
    view->CkBox_OutputImage->setChecked(view->AddImage);
    if (!QFileInfo::exists(ResolvePath(JoinPath(dir, QStringLiteral("MesureRefImage.bmp")))))
        view->Status = 1;
    // PENDING(TMeasureForm): place and show the reference frame and thumbnail, tick CkBox_RefImage and enable
    // KyrBtn_Matching when the reference image exists; otherwise hide them, untick and disable.
    area.update();
    view->Replay = false;
    return true;
}
