// The measurement run of the measure view: every line becomes an edge
// segment of the engine, every procedure one value in the result grid, the
// result files and the result CSV.

#include <QDir>
#include <QPainter>
#include <QLoggingCategory>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/numeric/KyrGeometry.h"
#include "foundation/windows/AutoProcWindow.h"
#include "foundation/windows/MainStrip.h"
#include "measure/MeasureArea.h"
#include "measure/MeasureCorrectDlg.h"
#include "measure/MeasureLineControl.h"
#include "measure/MeasureMainForm.h"
#include "measure/ResultSave.h"
#include "measure/SetStandard.h"
#include "measure/engine/LineCalc.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Grids.h"
#include "screens/ImageInfo.h"

Q_LOGGING_CATEGORY(lcMeasureRun, "kyr.measure.run")

namespace measurerun
{

// Releases the measure button however the run ends.
class ButtonUp
{
public:
    // Holds a plain pointer and does not own the button, so the button must outlive this object.
    explicit ButtonUp(TKyrBtn* button)
        : button_(button)
    {
    }
    // Runs on a normal return, on the early returns inside MeasureRun and on an exception alike.
    // Copying is deleted so that one object stands for one release.
    ~ButtonUp() { button_->setDown(false); }
    ButtonUp(const ButtonUp&) = delete;
    ButtonUp& operator=(const ButtonUp&) = delete;

private:
    TKyrBtn* button_;
};

// The usedSlots each kind measures with, in the order their edge lines are found.
std::vector<int> SlotsOf(uint8_t type)
{
    // The numbers index TMProcedureData::Lines; kinds that join two whole lines use slots 0 and 2
    // and leave 1 and 3 alone. The position in the returned list is the edge index given to
    // StoreEdgePoints: for mkAngle, edge 0 belongs to slot 0 and edge 1 to slot 2.
    switch (type) {
    case mkMidToMid:
    case mkLineToLine:
    case mkAngle:
        return { 0, 2 };
    case mkPointToPoint:
        return { 0, 1, 2, 3 };
    case mkPointToLine:
        return { 0, 1, 2 };
    default:
        return {};
    }
}

} // namespace measurerun

void TMeasureForm::InitMeasureEngine()
{
    // Repeated calls keep the existing engine and its results.
    if (engine_)
        return;
    const QString home = KyrSysInfo ? KyrSysInfo->GetHomePath() : QString();
    engine_ = std::make_unique<TLineCalc>(home, GetGenesis() != 0);
    // MeasureEngine points at the object engine_ owns; it does not own it itself.
    MeasureEngine = engine_.get();
    engine_->ShowDiagnostics = measureMode_ != 2;
    if (engine_->LengthForm)
        engine_->LengthForm->RedrawLines();
    if (!FormMeasCorrect)
        CreateForm(FormMeasCorrect);
    // The order matters: the folder is set before the table is loaded, and the table is loaded
    // before the correction is applied.
    FormMeasCorrect->SetDataFolder(home);
    FormMeasCorrect->LoadTable();
    FormMeasCorrect->ApplyCorrection();
}

uint8_t TMeasureForm::ReleaseMeasureEngine()
{
    engine_.reset();
    return CheckUserLevel();
}

uint8_t TMeasureForm::CheckUserLevel() const
{
    // Without system information the level falls back to 0.
    return KyrSysInfo ? KyrSysInfo->GetUserLevel() : 0;
}

void TMeasureForm::ClearResults()
{
    if (!engine_ || !engine_->Results || engine_->Results->Count() == 0)
        return;
    // The result set is replaced, not emptied, so a raw pointer taken from Results earlier is no
    // longer valid. procedureItem_ holds indexes into the old set and has to go with it.
    engine_->Results = std::make_unique<TResultInfo>();
    procedureItem_.clear();
    PaintBox_EdgeMark->update();
}

void TMeasureForm::KyrBtn_ProfileClick(QObject*)
{
    if (engine_)
        engine_->ShowLengthForm();
    else
        InitMeasureEngine();
}

void TMeasureForm::KyrBtn_MeasureStartClick(QObject*)
{
    // The button belongs to a group that may be all up, so a click can also release it; that click
    // starts nothing.
    if (!KyrBtn_MeasureStart->Down())
        return;
    // Built outside the try block, so the button stays down while the error message is open and
    // comes up when the handler returns.
    measurerun::ButtonUp up(KyrBtn_MeasureStart);
    try {
        MeasureRun();
    } catch (const std::exception& e) {
        qCWarning(lcMeasureRun) << "measurement run ended:" << e.what();
        MessageDlg(QString::fromUtf8(e.what()), TMsgDlgType::mtError, mbOK);
    }
}

void TMeasureForm::MeasureRun()
{
    const bool realGrabber = GetGenesis() == 0;
    // A recipe that never took a reference image (nor was saved) has no
    // magnification to measure at: every line would give "Calc Error".
    if (!Replay && measureMode_ == 0 && !(MeasureRecipe.Pitch > 0.0)) {
        MessageDlg(QStringLiteral("The measurement recipe \"%1\" has no reference image, so its magnification is "
                                  "not known.\r\nTake one with \"Reference Image\" before measuring.")
                       .arg(MeasureRecipe.RecipeName),
            TMsgDlgType::mtError, mbOK);
        return;
    }
    // The pitches are compared for exact equality. Mode 0 asks the user, and any answer but Yes
    // ends the run; the other modes ask nothing and carry on with Status 2.
    if (!Replay && ImageInfo->GetDispPitch() != MeasureRecipe.Pitch) {
        if (measureMode_ == 0) {
            if (MessageDlg(QStringLiteral("Different Magnification. Continue?"), TMsgDlgType::mtWarning, mbYes | mbNo)
                != mrYes)
                return;
        } else {
            Status = 2;
        }
    }
    const bool automatic = measureMode_ == 1 || measureMode_ == 2;
    for (TLabel* label : { Label_WaferInfoTitle, Label_WaferInfo, Label_SeqTitle, Label_Sequence })
        label->setVisible(automatic);
    if (automatic) {
        Label_WaferInfo->setCaption(AutoProcPatternName());
        Label_Sequence->setCaption(AutoProcRecipeName());
    }
    // Must come before the image is saved, because the file name is built from MeasureIDs.
    SetMeasureIDs();
    // Lot A, slot 3, die 1,2 and sub die 0,0 give A_3_1_2_0_0.BMP before MeasurePathComponent is
    // applied. If the folder cannot be made the save is not tried; either failure is logged and
    // the measurement goes on.
    if (realGrabber && AddImage && AxGen_Measure) {
        const QString name = MeasurePathComponent(MeasureIDs.LotID + QLatin1Char('_') + MeasureIDs.SlotID + QLatin1Char('_')
            + Format(QStringLiteral("%d_%d_%d_%d"),
                { AutoProcDieNoX(), AutoProcDieNoY(), AutoProcSubDieNoX(), AutoProcSubDieNoY() })
            + QStringLiteral(".BMP"));
        if (!QDir().mkpath(ResultFolder) || !AxGen_Measure->SaveAreaImage(JoinPath(ResultFolder, name), 0, 0,
                AxGen_Measure->ImageWidth(), AxGen_Measure->ImageHeight()))
            qCWarning(lcMeasureRun) << "the measured image was not saved in" << ResultFolder;
    }

    TMProcedureCtrl& procedures = *MeasureArea->ProcedureCtrl;
    TStringGrid& grid = *StringGrid_MeasureResult;
    for (int r = 1; r < grid.RowCount(); ++r)
        for (int c = 0; c < 2; ++c)
            grid.setCells(c, r, QString());
    // Row 0 is the heading, so 25 rows hold 24 procedures; a 25th makes it 26 rows.
    grid.setRowCount(procedures.Count() >= 25 ? procedures.Count() + 1 : 25);

    // Has to run before engine_ is dereferenced. The results pointer below is taken after it and
    // must stay valid through the loop, so nothing in the loop may replace engine.Results.
    PrepareEngine(false);
    TLineCalc& engine = *engine_;
    const TMLineCtrl& lines = *MeasureArea->LineCtrl;
    const TResultInfo* results = engine.Results.get();
    if (Replay) {
        if (!LoadCalcFiles()) {
            Replay = false;
            return;
        }
        (void)ResultSave->ReadResultInfo();
        results = ResultSave->ResultInfo.get();
    } else {
        ResultSave->ClearCalc();
    }

    const int n = lines.Count();
    // Runs apart from i, because a procedure with a missing line or an unmeasured kind takes no
    // result item. With three procedures, the second lacking a line, procedureItem_ becomes 0, -1,
    // 1.
    int item = 0; // the result item of the next procedure the engine measures
    procedureItem_.assign(static_cast<size_t>(procedures.Count()), -1);
    TResultArea area {};
    for (int i = 0; i < procedures.Count(); ++i) {
        TMProcedureData& p = *procedures.GetItem(i);
        uint8_t status = 0;
        // The count is capped at kMaxOffsets to stay inside the offset arrays. Offsets go onto the
        // engine's lines before the measuring call below, and an index without a line is logged
        // and skipped.
        for (int k = 0; k < std::min<int32_t>(p.OffsetNum, TMProcedureData::kMaxOffsets); ++k) {
            TStdSegment* target = engine.Lines->Items(p.OffsetLine[static_cast<size_t>(k)]);
            if (!target) {
                qCWarning(lcMeasureRun) << "procedure" << i + 1 << "offsets a line that does not exist";
                continue;
            }
            target->OffsetStUm = p.OffsetSt[static_cast<size_t>(k)];
            target->OffsetEdUm = p.OffsetEd[static_cast<size_t>(k)];
        }
        bool success = false;
        // One record is read for every procedure, even one that is not measured, because the run
        // that wrote them stored one per procedure. Skipping a read would pair later procedures
        // with the wrong records.
        if (Replay)
            (void)ResultSave->ReadCalcRecord(area, success);
        const std::vector<int> usedSlots = measurerun::SlotsOf(p.MeasureType);
        const auto line = [&p](int slot) { return p.Lines[static_cast<size_t>(slot)]; };
        bool linesExist = true;
        for (const int slot : usedSlots)
            linesExist = linesExist && line(slot) >= 0 && line(slot) < n;
        if (usedSlots.empty()) {
            // An offset kind is not measured: its value stays missing.
            status = kNotMeasured;
        } else if (!linesExist) {
            status = 5;
        } else {
            if (!Replay) {
                TDistanceResult d;
                // Mid-to-mid and line-to-line share one engine call and differ in its last
                // argument. The default branch is the angle, the one kind left after the SlotsOf
                // test; a kind added to SlotsOf needs its own case here or it is measured as an
                // angle.
                switch (p.MeasureType) {
                case mkMidToMid:
                    success = engine.MeasureLineToLine(d, line(0), line(2), 0);
                    break;
                case mkPointToPoint:
                    success = engine.MeasurePointToPoint(d, line(0), line(1), line(2), line(3));
                    break;
                case mkPointToLine:
                    success = engine.MeasurePointToLine(d, line(0), line(1), line(2));
                    break;
                case mkLineToLine:
                    success = engine.MeasureLineToLine(d, line(0), line(2), 1);
                    break;
                default:
                    success = engine.MeasureAngle(area[0], line(0), line(2));
                    break;
                }
                // MeasureAngle has already written area[0]; copying the unused d would overwrite
                // the angle.
                if (p.MeasureType != mkAngle) {
                    area[0] = d.Distance;
                    area[1] = d.X;
                    area[2] = d.Y;
                }
            }
            if (success) {
                for (int k = 0; k < static_cast<int>(usedSlots.size()); ++k)
                    StoreEdgePoints(line(usedSlots[static_cast<size_t>(k)]), k, results, item);
                MeasureArea->update();
            } else {
                status = 4;
            }
            // A failed calculation takes an item number too, so the numbering counts every
            // procedure handed to the engine.
            procedureItem_[static_cast<size_t>(i)] = item;
            ++item;
        }
        p.ResultMissing = status;
        grid.setCells(0, i + 1, QString::number(i + 1));
        // The view's status is the last procedure's; each procedure's own
        // stays in its calculation record and in the result file's line.
        Status = status == kNotMeasured ? 0 : status;
        if (status == 5) {
            grid.setCells(1, i + 1, QStringLiteral("No Line"));
        } else if (status == 4) {
            grid.setCells(1, i + 1, QStringLiteral("Calc Error"));
        } else if (status == 0) {
            // Component 1 picks X, 2 picks Y and anything else the distance or angle. ResultValue
            // is written just here, so a procedure that fails keeps its earlier value and
            // ResultMissing tells the two apart.
            const double value = p.Component == 1 ? area[1] : p.Component == 2 ? area[2] : area[0];
            grid.setCells(1, i + 1,
                Format(p.MeasureType == mkAngle ? QStringLiteral("%8.3f deg") : QStringLiteral("%8.3f um"), { value }));
            p.ResultValue = value;
        }
        // Written for every status, which keeps the records in step with the procedure list for a
        // replay.
        if (!Replay)
            ResultSave->WriteCalcRecord(area, success, status);
    }
    if (!Replay)
        ResultSave->WriteResultInfo(*engine.Results);

    // Raised before the messages are processed, so the button is already up while the CSV file is
    // written and the screens are printed.
    KyrBtn_MeasureStart->setDown(false);
    ProcessMessages();
    if (!WriteResultCsv(false))
        MessageDlg(QStringLiteral("The result file %1 could not be written.").arg(JoinPath(ResultFolder, ResultFileName)),
            TMsgDlgType::mtError, mbOK);
    if (CkBox_Printer->Checked())
        PrintMainScreens(CkBox_PrintConfirm->Checked());
    ShowAllResults = true;
    PaintBox_EdgeMark->update();
}

void TMeasureForm::HostDisplayControl(TAxScanForm* control)
{
    AxGen_Measure = control;
    if (!control)
        return;
    control->setParent(Panel_ImageArea);
    control->setGeometry(0, 0, Panel_ImageArea->width(), Panel_ImageArea->height());
    control->lower();
    // QWidget::setParent hides a widget, so it has to be shown again; lower() first puts it behind
    // its siblings.
    control->show();
    control->SetDisplayId(259);
    control->SetBoardId(0);
    control->OnSearchComplete = [this](double score, double level) { AxGen_MeasureSearchComplete(score, level); };
}

void TMeasureForm::AxGen_MeasureSearchComplete(double score, double level)
{
    KYRStatusBar_Measure->Panels()[2].Text
        = QStringLiteral("Matching Score= ") + Format(QStringLiteral("%.2f"), { score }) + QStringLiteral("% (Level=")
        + Format(QStringLiteral("%.2f"), { level }) + QStringLiteral("%)");
    KYRStatusBar_Measure->update();
}

void TMeasureForm::PaintEdgeMarks(QPainter& canvas)
{
    if (!engine_)
        return;
    // A replay draws the stored results, a live run those of the engine.
    const TResultInfo* results = Replay ? ResultSave->ResultInfo.get() : engine_->Results.get();
    if (!results)
        return;
    std::vector<int> items;
    if (ShowAllResults) {
        for (int i = 0; i < results->Count(); ++i)
            items.push_back(i);
    } else {
        const int current = MeasureArea->ProcedureCtrl->ItemIndex;
        // procedureItem_ is empty before a run and after ClearResults, so the selected index is
        // checked against its size. An entry of -1 has no result item and draws nothing.
        if (current >= 0 && current < static_cast<int>(procedureItem_.size()) && procedureItem_[static_cast<size_t>(current)] >= 0)
            items.push_back(procedureItem_[static_cast<size_t>(current)]);
    }
    canvas.setPen(QPen(QColor(255, 0, 0), 1));
    canvas.setBrush(Qt::NoBrush);
    for (const int i : items) {
        const TResultInfoSub* sub = results->Items(i);
        if (!sub)
            continue;
        for (const TSegment& s : sub->Segments) {
            const QPoint a(RoundHalfAway(s.P1.X), RoundHalfAway(s.P1.Y)), b(RoundHalfAway(s.P2.X), RoundHalfAway(s.P2.Y));
            // Both corners belong to the rectangle: x = 100 gives 96 to 104, nine pixels with the
            // end point in the middle.
            for (const QPoint& p : { a, b })
                canvas.drawEllipse(QRect(QPoint(p.x() - 4, p.y() - 4), QPoint(p.x() + 4, p.y() + 4)));
            canvas.drawLine(a, b);
        }
    }
}

void TMeasureForm::StoreEdgePoints(int lineIndex, int k, const TResultInfo* results, int item)
{
    // Here k counts edge lines in the order of SlotsOf, not slots. If the item, the line or the
    // edge is missing, the line keeps its former points. A line shared by several procedures ends
    // up with the points of the last one stored.
    const TResultInfoSub* sub = results ? results->Items(item) : nullptr;
    TMLineData* line = MeasureArea->LineCtrl->GetItem(lineIndex);
    if (!sub || !line || static_cast<int>(sub->EdgeLines.size()) <= k)
        return;
    const TSegment& edge = sub->EdgeLines[static_cast<size_t>(k)];
    line->ResultPoint1 = MeasureArea->ControlToCentre({ RoundHalfAway(edge.P1.X), RoundHalfAway(edge.P1.Y) });
    line->ResultPoint2 = MeasureArea->ControlToCentre({ RoundHalfAway(edge.P2.X), RoundHalfAway(edge.P2.Y) });
    line->SetShowResult(true);
}
