// The processing view's break of slice-wise milling: "Break" pauses the run,
// the arrows move the slice milling goes on from (shown as a yellow dashed
// line across the area with its counter), and releasing "Break" goes on from
// there; and the groups of areas made again after areas were loaded or edited.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <QPainter>
#include <QPen>

#include "foundation/controls/KyrBtn.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/FactoryForm.h"
#include "processing/AreaScanCalc.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcControl.h"
#include "processing/ProgramPropertyDlg.h"

namespace factoryformbreak
{

// The slices of a slice-wise area: its steps, at least one.
int32_t sliceCount(const TFactoryForm& view, int index)
{
    return std::max(1, view.CalcStepCount(index));
}

} // namespace factoryformbreak

void TFactoryForm::createBreakTools()
{
    KyrBtn_ProcBreak->setGroupIndex(90);
    KyrBtn_ProcBreak->setAllowAllUp(true);
    KyrBtn_ProcBreak->setToolTip(QStringLiteral("Process Break for Progress Control"));
    KyrBtn_ProcBreak->OnClick = [this](QObject* s) { KyrBtn_ProcBreakClick(s); };
    UpDown_NextLine = new TUpDown(Panel_ProcPos);
    UpDown_NextLine->setObjectName(QStringLiteral("UpDown_NextLine"));
    UpDown_NextLine->setGeometry(96, 124, 20, 32);
    UpDown_NextLine->setToolTip(QStringLiteral("Progress Control"));
    UpDown_NextLine->setMin(0);
    UpDown_NextLine->setMax(5);
    UpDown_NextLine->setEnabled(false);
    UpDown_NextLine->OnClick = [this](QObject* s, TUDBtnType b) { UpDown_NextLineClick(s, b); };
    auto* line = new TPaintBox(ProcArea->parentWidget());
    line->setObjectName(QStringLiteral("Shape_NextSliceLine"));
    line->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    line->OnPaint = [line](QPainter& p) {
        p.setPen(QPen(QColor(255, 255, 0), 1, Qt::DashLine));
        if (line->width() >= line->height())
            p.drawLine(0, 0, line->width() - 1, 0);
        else
            p.drawLine(0, 0, 0, line->height() - 1);
    };
    line->hide();
    Shape_NextSliceLine = line;
    Label_SliceCount->setCaption(QStringLiteral("***/***"));
}

bool TFactoryForm::sliceWise() const
{
    const TKYRProc& areas = *ProcArea->KYRProc();
    if (FCurAreaIndex < 0 || FCurAreaIndex >= areas.Count())
        return false;
    const uint8_t m = areas.GetItem(FCurAreaIndex)->Param.ScanMethod;
    return m == 1 || m == 2 || m == 6;
}

void TFactoryForm::KyrBtn_ProcBreakClick(QObject*)
{
    TKYRProc& areas = *ProcArea->KYRProc();
    if (FCurAreaIndex < 0 || FCurAreaIndex >= areas.Count()) {
        KyrBtn_ProcBreak->setDown(false);
        return;
    }
    TKYRProcData& area = *areas.GetItem(FCurAreaIndex);
    const bool slices = sliceWise();
    if (KyrBtn_ProcBreak->Down()) {
        // A monitoring cycle would resume the run under the operator's hands.
        Panel_StartBase->setEnabled(false);
        KyrBtn_MonitorStart->setEnabled(false);
        StartStopProcessing(true);
        if (slices) {
            const int32_t n = factoryformbreak::sliceCount(*this, FCurAreaIndex);
            FSliceLineMin = 0;
            FSliceLineMax = n - 1;
            FSliceLine = std::clamp(static_cast<int32_t>(std::trunc(area.ProgressRatio() * n)), 0, FSliceLineMax);
            UpDown_NextLine->setMin(FSliceLineMin);
            UpDown_NextLine->setMax(FSliceLineMax);
            UpDown_NextLine->setPosition(FSliceLine);
            UpDown_NextLine->setEnabled(true);
            ShowNextSliceLine(FSliceLine);
        }
        return;
    }
    if (slices) {
        // Milling goes on from the chosen slice.
        const int32_t n = factoryformbreak::sliceCount(*this, FCurAreaIndex);
        area.SetProgressRatio(static_cast<double>(FSliceLine) / n);
        area.RecalcDoneCount();
    }
    UpDown_NextLine->setEnabled(false);
    Shape_NextSliceLine->hide();
    Label_SliceCount->setCaption(QStringLiteral("***/***"));
    Panel_StartBase->setEnabled(true);
    KyrBtn_MonitorStart->setEnabled(true);
    StartStopProcessing(false);
}

void TFactoryForm::UpDown_NextLineClick(QObject*, TUDBtnType Button)
{
    if (Button == TUDBtnType::btNext)
        FSliceLine = std::min(FSliceLine + 1, FSliceLineMax);
    else
        FSliceLine = std::max(FSliceLine - 1, FSliceLineMin);
    UpDown_NextLine->setPosition(FSliceLine);
    ShowNextSliceLine(FSliceLine);
}

void TFactoryForm::ShowNextSliceLine(int32_t SliceNumber)
{
    if (!sliceWise())
        return;
    TKYRProcData& area = *ProcArea->KYRProc()->GetItem(FCurAreaIndex);
    CalcProcAreaScan(area);
    const int32_t n = factoryformbreak::sliceCount(*this, FCurAreaIndex);
    const double f = static_cast<double>(SliceNumber) / n;
    const int w = area.Right - area.Left + 1;
    const int h = area.Bottom - area.Top + 1;
    const QPoint at = ProcArea->pos();
    QRect line;
    switch (area.Param.ScanDirec) {
    case 0: // left to right: the slices are columns
        line = QRect(area.Left + static_cast<int>(w * f), area.Top, 1, h);
        break;
    case 3:
        line = QRect(area.Right - static_cast<int>(w * f), area.Top, 1, h);
        break;
    case 2:
        line = QRect(area.Left, area.Bottom - static_cast<int>(h * f), w, 1);
        break;
    default:
        line = QRect(area.Left, area.Top + static_cast<int>(h * f), w, 1);
        break;
    }
    Shape_NextSliceLine->setGeometry(line.translated(at));
    Shape_NextSliceLine->show();
    Shape_NextSliceLine->raise();
    Shape_NextSliceLine->update();
    Label_SliceCount->setCaption(Format(QStringLiteral("%3d/%3d"), { SliceNumber, n }));
}

void TFactoryForm::RebuildAreaGroups()
{
    TKYRProc& areas = *ProcArea->KYRProc();
    if (areas.Count() == 0)
        return;
    if (FProgramData && FProgramData->ProgType == progtype::Tem)
        takeRoughCutSizes();
    // What was already done of the locked areas stays with them.
    const std::vector<std::pair<uint8_t, double>> kept = lockedProgress();
    ProcArea->SelectGroupHeads();
    // The laid-out program stands where its window on the area control is
    // now, and its property window shows that place.
    if (ProcArea->ProgramLayout && FProgramData) {
        FProgramData->XPos = ProcArea->ProgramPosX;
        FProgramData->YPos = ProcArea->ProgramPosY;
        FProgramData->Size = ProcArea->ProgramSize;
        if (KYRPropertyDlg_ProgProperty && KYRPropertyDlg_ProgProperty->isVisible())
            KYRPropertyDlg_ProgProperty->ShowProgramData();
    }
    restoreLockedProgress(kept);
    ProcArea->CurrentIndex = -1;
    ProcArea->update();
}
