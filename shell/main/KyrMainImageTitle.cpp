// The main window's routines for the image windows' shared image information.
#include "foundation/windows/LinkageWindow.h"
#include "foundation/windows/ProcessView.h"
#include "screens/ImageInfo.h"
#include "screens/KYRDispInfo.h"
#include "screens/subview/ImageMainFormSub.h"
#include "screens/view/ImageMainForm.h"
#include "shell/main/KyrMainForm.h"

// Stores one title in the image information of the main view, the sub view and the process view,
// then passes it on to the linkage window. A window that does not exist is skipped without holding
// up the others, and an overlay is repainted only after its title is stored.
void TForm_KyrMain::SetImageTitle(const QString& Title)
{
    if (ViewForm && ViewForm->ImageInfo) {
        ViewForm->ImageInfo->Title = Title;
        if (ViewForm->DispInfo)
            ViewForm->DispInfo->update();
    }
    if (ViewFormSub && ViewFormSub->FImageInfo) {
        ViewFormSub->FImageInfo->Title = Title;
        if (ViewFormSub->FDispInfo)
            ViewFormSub->FDispInfo->update();
    }
    if (TImageInfo* info = ProcessViewImageInfo()) {
        info->Title = Title;
        if (TKYRDispInfo* overlay = ProcessViewDispInfo())
            overlay->update();
    }
    LinkageSetImageTitle(Title);
}
