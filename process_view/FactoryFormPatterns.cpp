// The processing view's bitmap, vector and array areas: the scan of a bitmap
// or vector pattern and of each copy of an array area, bitmaps turned into
// vector patterns by the converter, the merged groups of rectangles scanned
// as one vector pattern, the trim button that merges selected areas, and the
// menu items of the converter and the auto bitmap generator.
#include <algorithm>
#include <cmath>
#include <limits>
#include <functional>
#include <random>
#include <utility>

#include <QAction>
#include <QEvent>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QSaveFile>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KYRStatusBar.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/RZNEdit.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/DoubleClick.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/run/AreaScanTime.h"
#include "process_view/FactoryForm.h"
#include "processing/AreaScanCalc.h"
#include "processing/FormBvect.h"
#include "processing/KYRProcArea.h"
#include "processing/SkeletonProcManagerForm.h"
#include "screens/ProcBitmap.h"
#include "processing/VectorScanTime.h"
#include "screens/manager/ScreenManager.h"

namespace factoryformpatterns
{

const QString kConvertFailed = QStringLiteral("Fail to convert Bitmap to Vector !!");

// The common data location (with a trailing separator, as the converter
// window keeps its folders).
QString homeFolder()
{
    QString home = KyrSysInfo ? KyrSysInfo->GetHomePath() : QString();
    // Either kind of separator is accepted as it stands. The result is never empty, which
    // PrepareRectToVector relies on when it cuts off the last character.
    if (!home.endsWith(QLatin1Char('\\')) && !home.endsWith(QLatin1Char('/')))
        home += QLatin1Char('\\');
    return home;
}

// A grey picture written as a BMP file through a temporary file.
bool savePicture(const QImage& picture, const QString& path)
{
    // The target is replaced only by commit. If opening or writing fails, the temporary file is
    // dropped and an earlier picture at that path stays intact.
    QSaveFile out(MapWindowsPath(path));
    if (!out.open(QIODevice::WriteOnly) || !picture.save(&out, "BMP"))
        return false;
    return out.commit();
}

int32_t dacCentreX()
{
    return ScreenManager ? ScreenManager->DacCentreX : 2048;
}

int32_t dacCentreY()
{
    return ScreenManager ? ScreenManager->DacCentreY : 2048;
}

int32_t dacStep()
{
    // A missing or non-positive step falls back to 64, so that positions and the vector scale are
    // never multiplied by zero or a negative number.
    return ScreenManager && ScreenManager->DacStepX > 0 ? ScreenManager->DacStepX : 64;
}

// The copies of an array area (1 for an area processed once).
int32_t arrayCells(const TProcParam& p)
{
    // Each side counts as at least 1, so 3 by 0 gives 3 copies. Callers divide by the result and
    // depend on it never being 0.
    return p.ArrayProcFlag ? std::max(1, p.ArrayNumX) * std::max(1, p.ArrayNumY) : 1;
}

// A pattern the converter made is handed to the processing view's scan
// control with the converter's blank, settle and frame waits, then timed
// with the waits the control now holds (us a pass). handed tells whether
// the control took the data.
double handAndTime(TKYRProcData& area, const QString& vector, bool& handed)
{
    // A pattern that was not handed over still gets its time below. The caller then has to give
    // the file's path to StartVectorScan, where a handed one needs only an empty name.
    handed = SendVectorFile(vector) > 0.0;
    double firstDwell = 0.0;
    return GetVectorFileTime(&area, firstDwell, 1, vector);
}

} // namespace factoryformpatterns

// The number is padded to three digits: 12 gives RectToVec012. PrepareRectToVector passes the
// area's index plus one, so names begin at 001.
QString TFactoryForm::RectToVecName(int32_t Number)
{
    return Format(QStringLiteral("%s%0.3d"), { QStringLiteral("RectToVec"), Number });
}

// Returns an empty string on failure, a missing converter included, after showing the message
// itself; callers just return without a second one. The index must be valid, as it is not checked
// here.
QString TFactoryForm::convertToVector(int index, const QString& bitmap, bool areaConditions)
{
    using namespace factoryformpatterns;
    TKYRProcData& area = *ProcArea->KYRProc()->GetItem(index);
    QString vector;
    if (Bmp2Vec) {
        // ConvertBitmapToVector takes neither a scale nor a beam time as an argument, so the
        // area's values have to be in the converter before the call.
        Bmp2Vec->SetScaleFromShrink(area.Param.BitmapShrink);
        Bmp2Vec->SetBeamTime(area.Param.Dwell);
        vector = Bmp2Vec->ConvertBitmapToVector(bitmap, areaConditions);
    }
    if (vector.isEmpty())
        MessageDlg(kConvertFailed, TMsgDlgType::mtError, mbOK);
    return vector;
}

// RepeatCount goes in and out. At 0 or below, the area is being started: it is converted if needed
// and the copy to begin with is worked out. A positive value is the 1-based copy to scan and skips
// the conversion, so one converted pattern serves all copies of an array.
bool TFactoryForm::PrepareBitmapArea(int AreaIndex, int32_t& RepeatCount)
{
    using namespace factoryformpatterns;
    TKYRProc& areas = *ProcArea->KYRProc();
    if (AreaIndex < 0 || AreaIndex >= areas.Count())
        return false;
    TKYRProcData& area = *areas.GetItem(AreaIndex);
    const TProcParam& p = area.Param;
    const int32_t cells = arrayCells(p);
    CalcProcAreaScan(area);
    if (RepeatCount <= 0) {
        area.SetPatternReady(false);
        // Forgets the last conversion first. startPatternScan compares its index with this field,
        // so an area that is not converted now must not match an old result.
        FConvertedArea = -1;
        const bool convert = area.AreaStyle == procstyle::Bitmap && Bmp2Vec
            && Bmp2Vec->RGrasterVector->ItemIndex() == Bmp2Vec->FBmpItemIndex;
        if (convert) {
            // The converter takes the area white on black from the common data location.
            const QString bitmap = homeFolder() + QStringLiteral("BinBitmapTmp.bmp");
            QImage white = areatime::ScanMask(area).convertToFormat(QImage::Format_Grayscale8);
            if (white.isNull() || !savePicture(white, bitmap)) {
                MessageDlg(kConvertFailed, TMsgDlgType::mtError, mbOK);
                return false;
            }
            const QString vector = convertToVector(AreaIndex, bitmap, false);
            if (vector.isEmpty())
                return false;
            bool handed = false;
            const double patternUs = handAndTime(area, vector, handed);
            // A pattern that takes no time has nothing to scan, and would
            // divide the area's time by zero.
            if (!(patternUs > 0.0)) {
                MessageDlg(kConvertFailed, TMsgDlgType::mtError, mbOK);
                return false;
            }
            // The area's time is expressed in passes of the pattern, rounded to the nearest whole
            // number.
            int32_t frames = static_cast<int32_t>(std::trunc(area.EstimatedTime / patternUs + 0.5));
            // Cut down to a multiple of the copies so that each gets the same number, and at least
            // one each. With 4 copies, 33 passes become 32, or 8 a copy; 3 passes become 4.
            frames = std::max(cells, frames / cells * cells);
            // Has to come before the copy number and FArrayCellScans are worked out below, as both
            // use the total count.
            area.SetTotalCount(frames);
            area.SetPatternReady(true);
            FConvertedArea = AreaIndex;
            FConvertedVector = vector;
            // The picture's top-left pixel lies at the converter's placement;
            // the pattern belongs at the area's.
            FConvertedPos = QPoint(area.ScanLeft - dacCentreX() - Bmp2Vec->PlaceX->Value(),
                dacCentreY() - area.ScanTop - Bmp2Vec->PlaceY->Value());
            // Decides whether the first start names the file: if the control already has the data,
            // startPatternScan sends an empty name.
            area.VectorLoaded = handed;
        }
        RepeatCount = 1;
        // The copy follows from the share of scans done. With 6 copies, 60 scans in total and 25
        // done, 25 / 60 * 6 is 2.5, cut to 2, plus 1 gives copy 3, which stopped halfway through
        // its 10 scans.
        if (p.ArrayProcFlag) {
            RepeatCount = cells;
            // An interrupted array goes on with the copy it stopped in.
            if (area.TotalCount() > 0)
                RepeatCount = static_cast<int32_t>(std::trunc(double(area.DoneCount()) / area.TotalCount() * cells)) + 1;
            // When all scans are done the formula gives one more than the last copy, such as 7 of
            // 6; the clamp brings it back.
            RepeatCount = std::clamp(RepeatCount, 1, cells);
        }
    }
    FArrayCells = cells;
    FArrayCellScans = std::max(1, area.TotalCount() / cells);
    ScanTarget = area.TotalCount();
    ScanCount = area.DoneCount();
    StepTotal = cells;
    // Targets count from the start of the area, not of the copy. With 10 scans a copy, copy 3 ends
    // at 30, and the area's total is the upper limit.
    StepTarget = p.ArrayProcFlag ? std::min(ScanTarget, RepeatCount * FArrayCellScans) : ScanTarget;
    int32_t offX = 0;
    int32_t offY = 0;
    if (p.ArrayProcFlag) {
        // Copies run row by row. With 3 columns, copy 5 has k = 4, which is column 1 and row 1
        // counted from 0, so it lies one pitch across and one pitch down from the first.
        const int32_t k = RepeatCount - 1;
        // The same floor as in arrayCells; without it a column count of 0 would divide by zero
        // below.
        const int32_t nx = std::max(1, p.ArrayNumX);
        offX = static_cast<int32_t>(Round(UmToDacX((k % nx) * p.ArrayPitchX)));
        offY = static_cast<int32_t>(Round(UmToDacY((k / nx) * p.ArrayPitchY)));
    }
    return startPatternScan(AreaIndex, offX, offY, ScanCount, StepTarget);
}

// Offsets are in DAC units, and done and target are counts over the whole area. True means the
// request was dealt with, which outside the real frame grabber includes cases where no scan
// starts. False means a scan control was missing or comes from startBitmapScan.
bool TFactoryForm::startPatternScan(int index, int32_t offX, int32_t offY, int32_t done, int32_t target)
{
    TKYRProcData& area = *ProcArea->KYRProc()->GetItem(index);
    const TProcParam p = area.Param;
    // Only the area converted last qualifies. Its style is still Bitmap, yet it must be scanned as
    // a vector pattern.
    const bool converted = index == FConvertedArea;
    if (GetGenesis() != 0) {
        // Without the real frame grabber only the bitmap file is written.
        if (area.AreaStyle != procstyle::Bitmap || converted)
            return true;
        if (!SaveBmpScanMask(index)) {
            MessageDlg(QStringLiteral("Cant Make Sheared Memory"), TMsgDlgType::mtError, mbOK);
            return true;
        }
        if (GetDebugMode() == 3)
            KYRStatusBar_Factory->Panels()[2].Text = QStringLiteral("Bitmap Data O.K.");
        area.SetPatternReady(false);
        ProcArea->update();
        return true;
    }
    // Both controls must be there before either kind of scan, although the vector branch uses only
    // the second.
    TScanCtrl* ion = ScreenManager ? ScreenManager->GetFibScanCtrl() : nullptr;
    TAxScanForm* c = ScreenManager ? ScreenManager->GetStoppedScanControlOfForm(this) : nullptr;
    if (!ion || !c)
        return false;
    const int32_t dx = GetDriftDacX();
    const int32_t dy = GetDriftDacY();
    if (area.AreaStyle == procstyle::Vector || converted) {
        if (MainAcbDown())
            c->StopAcb();
        area.SetPatternReady(false);
        // The drift correction is kept apart from the pattern's position, which goes into the
        // VectorPos offsets below.
        c->VectorDAOffsetX = dx;
        c->VectorDAOffsetY = dy;
        // A converted bitmap uses the shift worked out in PrepareBitmapArea, a vector area the
        // position of its loaded pattern. Without a pattern the position is 0, 0.
        QPoint placed = converted ? FConvertedPos : (area.Pattern ? area.Pattern->DacPos() : QPoint());
        // Vector points count Y upward; the array's rows go down the image.
        c->VectorPosDAOffsetX = placed.x() + offX;
        // With a position of 500, a copy 100 units further down the image is placed at 400.
        c->VectorPosDAOffsetY = placed.y() - offY;
        // An empty name means the control already holds the data. Later copies of an array
        // therefore only move the offsets. The flag is read here before the next line sets it, so
        // the two lines must keep their order.
        const QString file = area.VectorLoaded ? QString() : MapWindowsPath(converted ? FConvertedVector : p.BitmapFile);
        area.VectorLoaded = true;
        c->StartVectorScan(0, 0, done, target, file);
        return true;
    }
    return startBitmapScan(index, offX, offY, done, target);
}

// Draws the rectangles of a group into one picture, writes the scan conditions beside it, has both
// turned into a vector pattern and starts it. AreaIndex is the group's head, whose settings apply
// to all its members. True also covers a pattern that was prepared without a real frame grabber to
// scan it.
bool TFactoryForm::PrepareRectToVector(int AreaIndex)
{
    using namespace factoryformpatterns;
    TKYRProc& areas = *ProcArea->KYRProc();
    if (AreaIndex < 0 || AreaIndex >= areas.Count())
        return false;
    TKYRProcData& head = *areas.GetItem(AreaIndex);
    head.SetPatternReady(false);
    const QString name = RectToVecName(AreaIndex + 1);

    // The group's rectangles white on black, in control pixels of their box.
    std::vector<TKYRProcData*> group { &head };
    // A head marked Main gathers the Sub areas with its id, wherever they stand in the list. Any
    // other area is drawn alone.
    if (head.Param.PvecMarge == procmarge::Main)
        for (int i = 0; i < areas.Count(); ++i) {
            TKYRProcData* m = areas.GetItem(i);
            if (i != AreaIndex && m->Param.PvecMarge == procmarge::Sub && m->Param.PvecMargeId == head.Param.PvecMargeId)
                group.push_back(m);
        }
    // Starts as a null rectangle, which a union ignores, so the box grows from the first area. The
    // corners are inclusive: Left 10 and Right 19 make 10 pixels.
    QRect box;
    for (const TKYRProcData* a : group)
        box |= QRect(QPoint(a->Left, a->Top), QPoint(a->Right, a->Bottom));
    if (box.isEmpty()) {
        MessageDlg(kConvertFailed, TMsgDlgType::mtError, mbOK);
        return false;
    }
    QImage picture(box.size(), QImage::Format_Grayscale8);
    picture.fill(0);
    {
        // Lives in its own block so that painting has ended before the picture is saved.
        // Overlapping rectangles just paint the same pixels white again, so the shared part
        // appears once in the pattern.
        QPainter painter(&picture);
        for (const TKYRProcData* a : group)
            painter.fillRect(QRect(QPoint(a->Left, a->Top), QPoint(a->Right, a->Bottom)).translated(-box.topLeft()),
                Qt::white);
    }
    const QString folder = homeFolder();
    const QString bitmap = folder + name + QStringLiteral(".bmp");
    if (!savePicture(picture, bitmap)) {
        MessageDlg(kConvertFailed, TMsgDlgType::mtError, mbOK);
        return false;
    }

    // The converter's conditions from the head's vector settings.
    if (head.Param.MinFrameTime < 1.0)
        head.Param.MinFrameTime = 1.0;
    // Runs after the frame time was raised to at least 1.0 and before ScanPitchX is read for the
    // dot interval. The raised value stays in the area's own settings.
    CalcProcAreaScan(head);
    const TProcParam& p = head.Param;
    TVecterCondData cond(name);
    // The folder is given without its trailing separator, while the file names are built on the
    // full one.
    cond.Folder = folder.left(folder.size() - 1);
    cond.FileName = folder + name + QStringLiteral(".txt");
    cond.Scale = dacStep();
    cond.DotInterval = std::max(1, head.ScanPitchX);
    // Converts a picture position to DAC units. With the fallback values and a box starting at 10,
    // this is 64 * 10 + 448 = 1088, and the placement from the centre is 1088 - 2048 = -960. For Y
    // the subtraction is turned round, as Y counts upward, and gives 960.
    const int32_t left = dacStep() * box.left() + (ScreenManager ? ScreenManager->DacSizeMiddle : 448);
    const int32_t top = dacStep() * box.top() + (ScreenManager ? ScreenManager->DacSizeMiddle : 448);
    cond.PlacementX = left - dacCentreX();
    cond.PlacementY = dacCentreY() - top;
    cond.SurfaceScan = false;
    cond.SetScanDirection(p.FinishLine);
    // Types 2 and 3 interlace and differ only in the serpentine path; they alone use the area's
    // interlace and blanking switches. Type 0 always blanks, and all remaining types never do.
    switch (p.PvecScanType) {
    case 0:
        cond.InterlaceOn = false;
        cond.Serpentine = false;
        cond.BlankBit = true;
        break;
    case 2:
    case 3:
        cond.InterlaceOn = true;
        cond.InterlaceNumber = std::max(1, p.PvecInterlaceNum);
        cond.InterlaceDirection = p.PvecInterlaceOpposite ? 1 : 0;
        cond.Serpentine = p.PvecScanType == 3;
        cond.BlankBit = p.PvecBlankOn;
        break;
    default:
        cond.InterlaceOn = false;
        cond.Serpentine = false;
        cond.BlankBit = false;
        break;
    }
    if (p.PvecBlankDistance > 0)
        cond.BlankingDistance = p.PvecBlankDistance;
    // The floor keeps the beam time positive when the area has no dwell time.
    cond.BeamTime = std::max(p.Dwell, 0.001);
    // The conditions are not an argument of the conversion below; they are only written out here,
    // so this must succeed first.
    if (!cond.SaveToFile()) {
        MessageDlg(kConvertFailed, TMsgDlgType::mtError, mbOK);
        return false;
    }
    // Calls the converter directly and not through convertToVector, which would set its scale and
    // beam time from the area. Here both are part of the saved conditions, and the flag is true.
    const QString vector = Bmp2Vec ? Bmp2Vec->ConvertBitmapToVector(bitmap, true) : QString();
    if (vector.isEmpty()) {
        MessageDlg(kConvertFailed, TMsgDlgType::mtError, mbOK);
        return false;
    }
    bool handed = false;
    const double passUs = handAndTime(head, vector, handed);
    // Written as a negated comparison so that a time that is not a number fails as well as zero or
    // less.
    if (!(passUs > 0.0)) {
        MessageDlg(kConvertFailed, TMsgDlgType::mtError, mbOK);
        return false;
    }
    head.SetPatternReady(true);
    ScanTarget = head.TotalCount();
    ScanCount = head.DoneCount();
    AddScanDebugText(Format(QStringLiteral("Target %d;IX %d;IY %d; Time %.0f"),
        { ScanTarget, head.ScanPitchX, head.ScanPitchY, passUs }));
    Label_DispTime->setCaption(FormatProcTime(passUs));
    // The pattern stays marked ready on this path; the mark is taken away only when a scan is
    // about to start.
    if (GetGenesis() != 0)
        return true;
    TAxScanForm* c = ScreenManager ? ScreenManager->GetStoppedScanControlOfForm(this) : nullptr;
    if (!c)
        return false;
    if (MainAcbDown())
        c->StopAcb();
    c->VectorDAOffsetX = GetDriftDacX();
    c->VectorDAOffsetY = GetDriftDacY();
    // The placement is already part of the conditions, so no shift is added. Setting 0 also clears
    // what an earlier array or converted pattern left in the control.
    c->VectorPosDAOffsetX = 0;
    c->VectorPosDAOffsetY = 0;
    head.VectorLoaded = true;
    head.SetPatternReady(false);
    c->StartVectorScan(0, 0, ScanCount, ScanTarget, handed ? QString() : MapWindowsPath(vector));
    return true;
}

// Makes the selected areas one group, with the last in list order as its head. With areas 1, 4 and
// 6 selected, 1 and 4 become Sub and 6 becomes Main, and PrepareRectToVector called for 6 gathers
// the others by their shared id.
void TFactoryForm::SPB_TRIMClick(QObject*)
{
    TKYRProc& areas = *ProcArea->KYRProc();
    std::mt19937 random(static_cast<uint32_t>(GetTickCount() ^ Now().toMSecsSinceEpoch()));
    // Drawn from 1 upward, so a group's id is never 0. A fresh one is drawn at each click, which
    // separates the new group from earlier ones.
    const int32_t id = std::uniform_int_distribution<int32_t>(1, std::numeric_limits<int32_t>::max())(random);
    int previous = -1;
    for (int i = 0; i < areas.Count(); ++i) {
        if (!areas.GetItem(i)->Select())
            continue;
        // An area followed by another selected one is a member of the group.
        if (previous >= 0) {
            TProcParam p;
            // The whole record is read, changed and written back, so the area's other settings are
            // kept.
            ProcArea->GetProcParam(previous, p);
            p.PvecMarge = procmarge::Sub;
            p.PvecMargeId = id;
            ProcArea->SetProcParam(previous, p);
        }
        previous = i;
    }
    if (previous < 0)
        return;
    int selected = 0;
    for (int i = 0; i < areas.Count(); ++i)
        selected += areas.GetItem(i)->Select() ? 1 : 0;
    TProcParam p;
    ProcArea->GetProcParam(previous, p);
    // A single selected area becomes Solo. It gets the new id too, so clicking with one area
    // selected takes it out of an earlier group.
    p.PvecMarge = selected > 1 ? procmarge::Main : procmarge::Solo;
    p.PvecMargeId = id;
    p.FrameTimeCtrl = false;
    ProcArea->SetProcParam(previous, p);
    ProcArea->update();
}

void TFactoryForm::LoadConversionSettings()
{
    if (!Bmp2Vec)
        return;
    // The folder has to be set first, because LoadSettings is called without a path.
    Bmp2Vec->SettingsFolder = factoryformpatterns::homeFolder();
    Bmp2Vec->LoadSettings();
    // The bitmap kind names the scan method the settings chose.
    QStringList kinds = RdGroup_RectBitmap->Items();
    if (FBmpItemIndex >= 0 && FBmpItemIndex < kinds.size()) {
        const QString caption = Bmp2Vec->RGrasterVector->ItemIndex() == FBmpItemIndex ? QStringLiteral("BMP Vector")
                                                                                        : QStringLiteral("BMP");
        // The list is set again only when the caption really changes, so the radio group is not
        // rebuilt for nothing.
        if (kinds[FBmpItemIndex] != caption) {
            kinds[FBmpItemIndex] = caption;
            RdGroup_RectBitmap->setItems(kinds);
        }
    }
}

void TFactoryForm::SetBMPToVectorClick(QObject*)
{
    if (!Bmp2Vec)
        return;
    // Loaded again at each opening, so the window starts from the stored settings and the bitmap
    // caption agrees with them.
    LoadConversionSettings();
    Bmp2Vec->show();
    Bmp2Vec->raise();
}

void TFactoryForm::MenuSkeletonProcManagerClick(QObject*)
{
    if (!FormSkeletonProcManager)
        return;
    FormSkeletonProcManager->show();
    FormSkeletonProcManager->raise();
}

void TFactoryForm::Panel_StartBaseDblClick(QObject* Sender)
{
    MenuSkeletonProcManagerClick(Sender);
}

// Needs the trim button, the image area's popup menu and the start panel to exist already. The two
// menu items are made here.
void TFactoryForm::createProcessingTools()
{
    SPB_TRIM->OnClick = [this](QObject* s) { SPB_TRIMClick(s); };
    SPB_TRIM->setToolTip(QStringLiteral("Create Triming Data"));
    SetBMPToVector = PopupMenu_ImageArea->addAction(QStringLiteral("Set BMP To Vector Converter"));
    SetBMPToVector->setObjectName(QStringLiteral("SetBMPToVector"));
    // The form passes itself as Sender in place of the action; the handlers behind both menu items
    // ignore that argument.
    connect(SetBMPToVector, &QAction::triggered, this, [this] { SetBMPToVectorClick(this); });
    MenuSkeletonProcManager = PopupMenu_ImageArea->addAction(QStringLiteral("Auto Bitmap Generator"));
    MenuSkeletonProcManager->setObjectName(QStringLiteral("MenuSkeletonProcManager"));
    connect(MenuSkeletonProcManager, &QAction::triggered, this, [this] { MenuSkeletonProcManagerClick(this); });
    // A second way to the window of the "Auto Bitmap Generator" menu item.
    OnDoubleClick(Panel_StartBase, [this] { Panel_StartBaseDblClick(Panel_StartBase); });
    createBreakTools();
}
