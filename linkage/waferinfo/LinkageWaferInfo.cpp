// The linkage window's side of the wafer information: on showing, the store
// is opened, an empty one gets its first record, and the current record is
// loaded when it is not the one the window shows.

#include "linkage/window/LinkageForm.h"
#include "linkage/waferinfo/FormWaferInfo.h"
#include "platform/db/Table.h"

void TFormLinkageApp::FormShow(QObject*)
{
    if (!FormWaferInfo)
        return;
    FormWaferInfo->OpenWaferInfoTable();
    Table& t = *FormWaferInfo->TableWaferInfo;
    if (!t.Active())
        return;
    if (t.IsEmpty())
        (void)FormWaferInfo->NewWaferInfo(QStringLiteral("Default Wafer Info."));
    FormWaferInfo->LoadIfChanged();
}
