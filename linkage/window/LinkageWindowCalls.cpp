// The linkage window's operations that lower units call (declared in
// foundation/windows/LinkageWindow.h).
#include "foundation/windows/LinkageWindow.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include <QTableView>

#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/PressAndClick.h"
#include "linkage/FormImgTemplate.h"
#include "linkage/cad/SessionCtrl.h"
#include "linkage/map/DefectMap.h"
#include "linkage/waferinfo/FormSetWaferInfo.h"
#include "linkage/window/LinkageForm.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Table.h"
#include "platform/vcl/FrontWindow.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/Placement.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/ImageInfo.h"
#include "screens/KYRDispInfo.h"
#include "stage/StageTarget.h"

// Lets other code work the linkage window, the CAD navigation, the wafer info form and the image
// template form without handling the form objects itself. Calls that need a form look up its
// global pointer each time, and with no form they do nothing or give a neutral answer such as
// false, an empty text or mrCancel. Wafer settings travel as LinkageWaferValues: read from a table
// record, compared, worded for display, or written into the window's controls and applied there.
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

void LinkageEditClassCode()
{
    if (FormLinkageApp)
        FormLinkageApp->MenuEditClassCodeClick(FormLinkageApp);
}

void LinkageAppendDefectData()
{
    if (FormLinkageApp)
        FormLinkageApp->MenuAppendDefectDataClick(FormLinkageApp);
}

void LinkageExportKrfFile()
{
    if (FormLinkageApp)
        (void)FormLinkageApp->ExportKrfFile();
}

void LinkageOrderDefectsBy(const QString& fieldName)
{
    if (FormLinkageApp)
        FormLinkageApp->DBGridDefectDataTitleClick(fieldName);
}

void LinkageRepaintDefectGrid()
{
    // The table view paints its cells on its viewport, so the viewport is what must be updated.
    // The repaint is queued, not done before the return.
    if (FormLinkageApp && FormLinkageApp->DBGridDefectData)
        FormLinkageApp->DBGridDefectData->viewport()->update();
}

QString LinkageMapWaferID()
{
    return FormLinkageApp && FormLinkageApp->DefectMap ? FormLinkageApp->DefectMap->WaferID : QString();
}

void LinkageUpdateCursorPosition()
{
    if (FormLinkageApp)
        FormLinkageApp->UpdateCursorPosition();
}

void LinkageSetImageTitle(const QString& title)
{
    if (!FormLinkageApp || !FormLinkageApp->ImageInfo)
        return;
    // The title is stored even when there is no DispInfo to redraw.
    FormLinkageApp->ImageInfo->Title = title;
    if (FormLinkageApp->DispInfo)
        FormLinkageApp->DispInfo->update();
}

bool LinkageAutoFineAlignDown()
{
    return FormLinkageApp && FormLinkageApp->BtnFineStartAuto && FormLinkageApp->BtnFineStartAuto->Down();
}

// True while either start button, manual or automatic, is down. A button that does not exist
// counts as up.
bool LinkageFineAlignDown()
{
    return FormLinkageApp
        && ((FormLinkageApp->BtnFineStartManu && FormLinkageApp->BtnFineStartManu->Down())
            || LinkageAutoFineAlignDown());
}

// Brings up the fine alignment page and presses its automatic mode button, but does not start the
// run. LinkageStartAutoFineAlignment presses the start button as a separate step.
void LinkagePrepareAutoFineAlignment()
{
    if (!FormLinkageApp)
        return;
    TFormLinkageApp& app = *FormLinkageApp;
    app.PageCtrlLinkageApp->setActivePage(app.SheetFineAlign);
    // The change handler is called by hand after the page is set, so it runs with the fine
    // alignment page already active.
    app.PageCtrlLinkageAppChange(app.PageCtrlLinkageApp);
    if (app.BtnFineAuto)
        PressAndClick(*app.BtnFineAuto);
}

void LinkageStartAutoFineAlignment()
{
    if (!FormLinkageApp || !FormLinkageApp->BtnFineStartAuto)
        return;
    PressAndClick(*FormLinkageApp->BtnFineStartAuto);
}

void LinkageStopAlignment()
{
    if (FormLinkageApp)
        FormLinkageApp->StopAlignment();
}

void LinkageEnableFineNext(bool on)
{
    if (FormLinkageApp && FormLinkageApp->BtnFineNext)
        FormLinkageApp->BtnFineNext->setEnabled(on);
}

QString LinkageRefOffsetXText()
{
    return FormLinkageApp && FormLinkageApp->EditRefOffsetX ? FormLinkageApp->EditRefOffsetX->Text() : QString();
}

QString LinkageRefOffsetYText()
{
    return FormLinkageApp && FormLinkageApp->EditRefOffsetY ? FormLinkageApp->EditRefOffsetY->Text() : QString();
}

// Without a window this returns false and leaves waferX and waferY as they were. An unlinked
// origin, when there is one, is used ahead of StageLink.
bool LinkageStageToWafer(double x, double y, double& waferX, double& waferY)
{
    if (!FormLinkageApp)
        return false;
    // Before a fit the window's own moves put the wafer's origin at one
    // stage place: the way back counts from there too.
    if (const std::optional<stagetarget::Place> origin = FormLinkageApp->UnlinkedOrigin()) {
        // A plain shift with no rotation or scale: with the origin at stage (2, -3), stage (12, 7)
        // gives wafer (10, 10).
        waferX = x - origin->x;
        waferY = y - origin->y;
        return true;
    }
    return FormLinkageApp->StageLink.StageToWafer(x, y, waferX, waferY);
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
        ShowInFront(FormSessionCtrl);
}

void SetWaferInfoAccept(const QString& lotID, const QString& slotID)
{
    if (!FormSetWaferInfo)
        return;
    FormSetWaferInfo->ComboLotID->setText(lotID);
    FormSetWaferInfo->ComboSlotID->setText(slotID);
    // Both texts are set before the OK handler is called, so it runs with the given lot and slot
    // already in the form.
    FormSetWaferInfo->BtnOKClick(FormSetWaferInfo->BtnOK);
}

bool ImgTemplateExists()
{
    return FormImgTemplate != nullptr;
}

// Shows the template form and returns its result. Choice is filled only on mrOk; on any other
// result the caller's values stay untouched. The frames are read after Execute returns, so the
// form must still exist then.
int ImgTemplateRun(const QImage& picture, ImgTemplateChoice& choice, QWidget* opener)
{
    if (!FormImgTemplate)
        return mrCancel;
    TFormImgTemplate& w = *FormImgTemplate;
    // Beside the window whose button asked for it, whichever window the
    // operator last touched: the same place at every registration.
    SetOpener(&w, opener);
    w.SetPicture(picture);
    const int result = w.Execute();
    if (result == mrOk) {
        choice.coarse = w.FrameImage(w.CoarseFrame);
        choice.fine = w.FrameImage(w.FineFrame);
        choice.panel = w.PanelTempImg->size();
        // Qt gives geometry() relative to the parent widget, so these rectangles are not screen
        // positions.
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

// Without the form the size is QSize(), which is -1 x -1 and invalid, not 0 x 0.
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

// Reads the record the table stands on and does not move to another. A field the table lacks reads
// as 0, so a zero here can mean either a stored zero or a missing field.
LinkageWaferValues WaferValuesOfRecord(Table& t)
{
    const auto value = [&t](const char* name) {
        const TField* f = t.FindField(QLatin1String(name));
        return f ? f->AsFloat() : 0.0;
    };
    const auto integer = [&t](const char* name) {
        const TField* f = t.FindField(QLatin1String(name));
        return f ? f->AsInteger() : 0;
    };
    LinkageWaferValues v;
    v.orientType = integer("OrientType");
    v.orientDirec = integer("OrientDirec");
    v.waferSize = value("WaferSize");
    v.diePitchX = value("DiePitchX");
    v.diePitchY = value("DiePitchY");
    v.orgOffsetX = value("OrgOffsetX");
    v.orgOffsetY = value("OrgOffsetY");
    v.subDiePitchX = value("SubDiePitchX");
    v.subDiePitchY = value("SubDiePitchY");
    v.refOffsetX = value("RefOffsetX");
    v.refOffsetY = value("RefOffsetY");
    v.slotId = integer("SlotID");
    return v;
}

std::optional<LinkageWaferValues> LinkageLoadedWafer()
{
    Table* t = FormLinkageApp ? FormLinkageApp->TableWaferData.get() : nullptr;
    // The order matters: the table is asked whether it is empty only once it is known to exist and
    // be open. An empty optional keeps "no wafer" apart from a wafer whose values are all zero.
    if (!t || !t->Active() || t->IsEmpty())
        return std::nullopt;
    return WaferValuesOfRecord(*t);
}

bool SameWaferLayout(const LinkageWaferValues& a, const LinkageWaferValues& b)
{
    // Millimetres: a micrometre apart is the same die grid.
    const auto same = [](double x, double y) { return std::fabs(x - y) < 0.001; };
    // Slot and reference offsets are left out, so wafers differing only in those count as the same
    // layout. Pitches of 10.0000 and 10.0004 match, 10.0000 and 10.0020 do not.
    return a.orientType == b.orientType && a.orientDirec == b.orientDirec && same(a.waferSize, b.waferSize)
        && same(a.diePitchX, b.diePitchX) && same(a.diePitchY, b.diePitchY) && same(a.orgOffsetX, b.orgOffsetX)
        && same(a.orgOffsetY, b.orgOffsetY) && same(a.subDiePitchX, b.subDiePitchX)
        && same(a.subDiePitchY, b.subDiePitchY);
}

QString LinkageWaferText(const LinkageWaferValues& v)
{
    static const char* const types[] = { "FLAT", "NOTCH" };
    static const char* const directions[] = { "BOTTOM", "RIGHT", "TOP", "LEFT" };
    // The range check guards the array index; a code outside the list is shown as its number. Type
    // 1 with direction 2 reads "NOTCH TOP", type 7 reads "7".
    const QString type = v.orientType >= 0 && v.orientType < 2 ? QLatin1String(types[v.orientType])
                                                               : QString::number(v.orientType);
    const QString direc = v.orientDirec >= 0 && v.orientDirec < 4 ? QLatin1String(directions[v.orientDirec])
                                                                  : QString::number(v.orientDirec);
    // One arg() call with all the texts fills the places in a single pass, so a percent sign in an
    // inserted text is not taken for a place marker.
    return QStringLiteral("%1 %2, %3 mm, die pitch %4 x %5 mm, origin offset %6 x %7 mm")
        .arg(type, direc, QString::asprintf("%.3f", v.waferSize), QString::asprintf("%.5f", v.diePitchX),
            QString::asprintf("%.5f", v.diePitchY), QString::asprintf("%.5f", v.orgOffsetX),
            QString::asprintf("%.5f", v.orgOffsetY));
}

void LinkageShowWaferValues(const LinkageWaferValues& v)
{
    if (!FormLinkageApp)
        return;
    TFormLinkageApp& l = *FormLinkageApp;
    l.ComboOrientType->setItemIndex(v.orientType);
    l.ComboOrientDirec->setItemIndex(v.orientDirec);
    // The index is read back from the combo, and a negative one, as when nothing is selected,
    // becomes 0.
    l.OrientDirecIndex = std::max(0, l.ComboOrientDirec->ItemIndex());
    // The width pads with spaces on the left: 300 becomes " 300.000", eight characters.
    l.ComboWaferSize->setText(QString::asprintf("%8.3f", v.waferSize));
    const std::pair<TEdit*, double> edits[] = { { l.EditDiePitchX, v.diePitchX }, { l.EditDiePitchY, v.diePitchY },
        { l.EditOrgOffsetX, v.orgOffsetX }, { l.EditOrgOffsetY, v.orgOffsetY }, { l.EditSubDiePitchX, v.subDiePitchX },
        { l.EditSubDiePitchY, v.subDiePitchY }, { l.EditRefOffsetX, v.refOffsetX }, { l.EditRefOffsetY, v.refOffsetY } };
    for (const auto& [edit, value] : edits)
        edit->setText(QString::asprintf("%10.5f", value));
    l.TextSlotID->setCaption(QString::number(v.slotId));
    // Called last, once the controls and OrientDirecIndex hold the new values; earlier it would
    // run with a mix of old and new ones.
    l.ApplyWaferInfo();
    l.ShowRegistedSlantOffset();
}
