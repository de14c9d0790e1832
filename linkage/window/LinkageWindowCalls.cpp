// The linkage window's operations that lower units call (declared in
// foundation/windows/LinkageWindow.h).
#include "foundation/windows/LinkageWindow.h"

#include "linkage/FormImgTemplate.h"
#include "linkage/cad/SessionCtrl.h"
#include "linkage/map/DefectMap.h"
#include "linkage/window/LinkageForm.h"
#include "platform/base/Dialogs.h"

bool LinkageWindowExists()
{
    return FormLinkageApp != nullptr;
}

QString LinkageAppendImageFile()
{
    return FormLinkageApp ? FormLinkageApp->GetAppendImageFile() : QString();
}

void LinkageAppendImageToDefect(const QString& fileName)
{
    if (FormLinkageApp)
        FormLinkageApp->AppendImageToDefect(fileName);
}

bool LinkageStageToWafer(double x, double y, double& waferX, double& waferY)
{
    return FormLinkageApp && FormLinkageApp->StageLink.StageToWafer(x, y, waferX, waferY);
}

LinkageDiePitch LinkageMapDiePitch()
{
    const TDefectMap* map = FormLinkageApp ? FormLinkageApp->DefectMap : nullptr;
    if (!map)
        return {};
    return { map->DiePitchX(), map->DiePitchY(), map->SubDiePitchX(), map->SubDiePitchY() };
}

void ShowCadNavigation()
{
    if (FormSessionCtrl)
        FormSessionCtrl->Show();
}

bool ImgTemplateExists()
{
    return FormImgTemplate != nullptr;
}

int ImgTemplateRun(const QImage& picture, ImgTemplateChoice& choice)
{
    if (!FormImgTemplate)
        return mrCancel;
    TFormImgTemplate& w = *FormImgTemplate;
    w.SetPicture(picture);
    const int result = w.Execute();
    if (result == mrOk) {
        choice.coarse = w.FrameImage(w.CoarseFrame);
        choice.fine = w.FrameImage(w.FineFrame);
        choice.panel = w.PanelTempImg->size();
        choice.image = w.ImageTemplate->geometry();
        choice.coarseFrame = w.CoarseFrame->geometry();
        choice.fineFrame = w.FineFrame->geometry();
    }
    return result;
}

void ImgTemplateSetPosition(const TTemplatePosition& position)
{
    if (FormImgTemplate)
        FormImgTemplate->SetTemplatePosition(position);
}

QSize ImgTemplatePanelSize()
{
    return FormImgTemplate ? FormImgTemplate->PanelTempImg->size() : QSize();
}

QSize ImgTemplateImageSize()
{
    return FormImgTemplate ? FormImgTemplate->ImageTemplate->size() : QSize();
}

void ImgTemplateMoveImage(int x, int y)
{
    if (FormImgTemplate)
        FormImgTemplate->ImageTemplate->move(x, y);
}

void ImgTemplateSetCoarseFrame(const QRect& bounds)
{
    if (FormImgTemplate)
        FormImgTemplate->CoarseFrame->setBounds(bounds.x(), bounds.y(), bounds.width(), bounds.height());
}

void ImgTemplateSetFineFrame(const QRect& bounds)
{
    if (FormImgTemplate)
        FormImgTemplate->FineFrame->setBounds(bounds.x(), bounds.y(), bounds.width(), bounds.height());
}
