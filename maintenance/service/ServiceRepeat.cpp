// The two repeatability pages of the stage tab: the stage goes back and
// forth between recorded points ten times; after each arrival the engineer
// marks the feature on the live image and SET records its offset from the
// image centre. After the tenth cycle the pages show per point and axis the
// range (DIFF) and the standard deviation (SIGM) of the offsets.
#include <algorithm>
#include <cmath>

#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "maintenance/service/ServiceMain.h"
#include "maintenance/service/ServiceStageControls.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/PageControl.h"
#include "screens/ImageInfo.h"
#include "screens/KYRDragLine.h"

namespace servicerepeat
{
// Drives both pages from one step counter per test: an even step waits for START, an odd one for
// SET. Recording the last missing point puts the counter at 0; START moves the stage to the stop
// derived from the counter, SET stores the X and Y offsets for that stop, and each adds one when
// it succeeds. Cycle, stop, series and grid column are all computed from the counter, so it must
// change only in step with the buttons. With three points a cycle has 8 steps and the test ends at
// 80; with two it has 4 and ends at 40.
constexpr int kCycles = 10;
// Indexes into a TRepeatSeries, not grid rows: slots 1 to 10 hold the offsets of the cycles and
// these follow them. The results grid shows DIFF and SIGM in its own rows 11 and 12.
constexpr int kMaxRow = 11, kMinRow = 12, kDiffRow = 13, kMeanRow = 14, kSigmRow = 15;

// The stops of one cycle, as indexes of the points: A, B, C, B or A, B.
int stopPoint(const TForm_Service::TRepeatTest& test, int stop)
{
    static const int threePoints[] = { 0, 1, 2, 1 };
    return test.Points == 3 ? threePoints[stop] : stop;
}

// Three points need four stops because B is visited twice, once from A and once from C.
int stopsPerCycle(const TForm_Service::TRepeatTest& test)
{
    return test.Points == 3 ? 4 : 2;
}

// Counts from 0, so 0 gives A and 2 gives C.
QString pointLetter(int point)
{
    return QString(QChar(u'A' + point));
}

QString cell(double value)
{
    return Format(QStringLiteral("%7.3f"), { value });
}
} // namespace servicerepeat

// Step and Set must be filled in before buildRepeatPage, which places the existing SET button
// instead of creating one. Step points at the form's own counter, so the form and the shared
// handlers see the same value. The controls created are then copied to the form's named fields.
void TForm_Service::buildRepeatPages()
{
    Repeat3P.Points = 3;
    Repeat3P.Step = &RepeatStep;
    Repeat3P.Set = KyrBtn_RepeatSet;
    buildRepeatPage(Repeat3P, TabSheet_StagrRepeat, true);
    KyrBtn_RepeatStart = Repeat3P.Start;
    KyrBtn_RepeatReset = Repeat3P.Reset;
    KyrBtn_RepeatClear = Repeat3P.Clear;
    KyrLabel_RepeatMessage = Repeat3P.Message;
    CheckBox_RepeatZSafety = Repeat3P.ZSafety;
    RadioGroup_RepeatAxis = Repeat3P.MovingAxis;
    StringGrid_RepeatResults = Repeat3P.Results;
    StringGrid_RepeatTotal = Repeat3P.TotalGrid;

    Repeat2P.Points = 2;
    Repeat2P.Step = &RepeatStep2P;
    Repeat2P.Set = KyrBtn_RepeatSet_2P;
    buildRepeatPage(Repeat2P, TabSheet_StagrRepeat2P, false);
    KyrBtn_RepeatStart_2P = Repeat2P.Start;
    KyrBtn_RepeatReset_2P = Repeat2P.Reset;
    KyrBtn_RepeatClear_2P = Repeat2P.Clear;
    KyrLabel_RepeatMessage_2P = Repeat2P.Message;
    CheckBox_RepeatZSafety_2P = Repeat2P.ZSafety;
    StringGrid_RepeatResults_2P = Repeat2P.Results;
    StringGrid_RepeatTotal_2P = Repeat2P.TotalGrid;
}

// The click handlers keep a reference to test, so it must live as long as the page's controls.
// threePoints has to agree with test.Points, since the buttons follow one and the grids the other.
void TForm_Service::buildRepeatPage(TRepeatTest& test, TTabSheet* page, bool threePoints)
{
    using namespace servicestage;
    const QByteArray suffix = threePoints ? QByteArray() : QByteArrayLiteral("_2P");
    const auto name = [&](const char* base) { return QByteArray(base) + suffix; };
    for (int i = 0; i < test.Points; ++i) {
        const QByteArray n = name("KyrBtn_RepeatPoint") + servicerepeat::pointLetter(i).toLatin1();
        test.PointButtons[static_cast<size_t>(i)] = button(page, n.constData(), "", 520, 8 + 44 * i, 480, 36);
        test.PointButtons[static_cast<size_t>(i)]->OnClick = [this, &test, i](QObject*) { RepeatPointClick(test, i); };
    }
    test.Start = button(page, name("KyrBtn_RepeatStart").constData(), "START", 520, 144, 110, 36);
    test.Set->setParent(page);
    test.Set->setGeometry(636, 144, 110, 36);
    test.Set->setCaption(QStringLiteral("SET"));
    test.Reset = button(page, name("KyrBtn_RepeatReset").constData(), "RESET", 752, 144, 110, 36);
    test.Clear = button(page, name("KyrBtn_RepeatClear").constData(), "Clear", 868, 144, 110, 36);
    test.Start->OnClick = [this, &test](QObject*) { RepeatStartClick(test); };
    test.Set->OnClick = [this, &test](QObject*) { RepeatSetClick(test); };
    test.Reset->OnClick = [this, &test](QObject*) { RepeatResetClick(test); };
    test.Clear->OnClick = [this, &test](QObject*) { RepeatClearClick(test); };
    test.Message = text(page, name("KyrLabel_RepeatMessage").constData(), "", 520, 192);
    test.ZSafety = place(new TCheckBox(QStringLiteral("Use Z Safety Limit"), page),
        name("CheckBox_RepeatZSafety").constData(), 520, 226, 220, 24);
    test.ZSafety->setChecked(true);
    if (threePoints) {
        test.MovingAxis = place(new TRadioGroup(page), "RadioGroup_RepeatAxis", 760, 210, 230, 64);
        test.MovingAxis->setCaption(QStringLiteral("Moving Axis"));
        test.MovingAxis->setItems({ QStringLiteral("XY Axis"), QStringLiteral("All Axis") });
        test.MovingAxis->setColumns(2);
        test.MovingAxis->setItemIndex(0);
    }

    // One X and one Y column per stop plus the label column: 9 columns for three points, 5 for
    // two. The grid is then 60 + 72 * 8 + 4 = 640 wide, or 352.
    const int columns = 2 * (threePoints ? 4 : 2) + 1;
    test.Results = place(new TStringGrid(page),
        threePoints ? "StringGrid_RepeatResults" : "StringGrid_RepeatResults_2P", 8, 548, 60 + 72 * (columns - 1) + 4,
        13 * 24 + 4);
    test.Results->setColCount(columns);
    // A heading row, ten cycles, DIFF and SIGM.
    test.Results->setRowCount(13);
    test.Results->setDefaultRowHeight(24);
    const char* captions[] = { "   A    ", "  B (From A)  ", "   C    ", "  B (From C)  " };
    const char* twoPointCaptions[] = { "   A    ", "   B    " };
    // Each caption stands over its X/Y pair: 68 is the grid's left edge 8 plus the label column of
    // 60, and 144 is two columns of 72.
    for (int pair = 0; pair < (columns - 1) / 2; ++pair)
        text(page, nullptr, threePoints ? captions[pair] : twoPointCaptions[pair], 68 + 144 * pair, 526);
    // Created for two points as well and merely hidden there, so that filling and clearing the
    // grids needs no special case.
    test.TotalGrid = place(new TStringGrid(page),
        threePoints ? "StringGrid_RepeatTotal" : "StringGrid_RepeatTotal_2P", 700, 548, 226, 3 * 24 + 4);
    test.TotalGrid->setColCount(3);
    test.TotalGrid->setRowCount(3);
    test.TotalGrid->setDefaultRowHeight(24);
    if (threePoints)
        text(page, nullptr, " Total (B Point)", 700, 526);
    else
        test.TotalGrid->setVisible(false);
}

// Needs the grids from buildRepeatPages. Odd columns are X and even ones Y, matching the columns
// RepeatSetClick writes to.
void TForm_Service::InitRepeatGrids()
{
    for (TRepeatTest* test : { &Repeat3P, &Repeat2P }) {
        TStringGrid* g = test->Results;
        g->setColWidths(0, 60);
        for (int c = 1; c < g->ColCount(); ++c) {
            g->setColWidths(c, 72);
            g->setCells(c, 0, c % 2 == 1 ? QStringLiteral("    X") : QStringLiteral("    Y"));
        }
        for (int r = 1; r <= servicerepeat::kCycles; ++r)
            g->setCells(0, r, Format(QStringLiteral("%5d"), { r }));
        g->setCells(0, 11, QStringLiteral("DIFF"));
        g->setCells(0, 12, QStringLiteral("SIGM"));
        TStringGrid* t = test->TotalGrid;
        t->setColWidths(0, 60);
        t->setColWidths(1, 80);
        t->setColWidths(2, 80);
        t->setCells(1, 0, QStringLiteral("    X"));
        t->setCells(2, 0, QStringLiteral("    Y"));
        t->setCells(0, 1, QStringLiteral("DIFF"));
        t->setCells(0, 2, QStringLiteral("SIGM"));
    }
}

void TForm_Service::showRepeatPointCaptions(TRepeatTest& test)
{
    for (int i = 0; i < test.Points; ++i) {
        const QString letter = servicerepeat::pointLetter(i);
        test.PointButtons[static_cast<size_t>(i)]->setCaption(test.Points == 3
                ? letter + QStringLiteral(": ( ***.***, ***.***, **.***, **.***, ***.*** )")
                : letter + QStringLiteral(" Point ( ***.***, ***.***)"));
    }
}

// Empties the stored offsets and the cells, but keeps the recorded points. The loops start at 1 to
// spare the headings and row labels.
void TForm_Service::clearRepeatResults(TRepeatTest& test)
{
    for (TRepeatSeries& s : test.Series)
        s.fill(0.0);
    test.Total.fill(0.0);
    for (int c = 1; c < test.Results->ColCount(); ++c)
        for (int r = 1; r < test.Results->RowCount(); ++r)
            test.Results->setCells(c, r, QString());
    for (int c = 1; c < 3; ++c)
        for (int r = 1; r < 3; ++r)
            test.TotalGrid->setCells(c, r, QString());
}

// Step -1 means that points are still to be recorded, 0 that the test can start. The results and
// the counter are reset before the link is used, so a failure there is only reported in the status
// bar and the restart still holds.
void TForm_Service::restartRepeatTest(TRepeatTest& test, int step)
{
    clearRepeatResults(test);
    *test.Step = step;
    // The offsets are measured with the beam in the middle.
    try {
        link().SetBeamShiftX(0.0);
        link().SetBeamShiftY(0.0);
    } catch (const Exception& e) {
        StatusBarService->setSimpleText(e.text);
    }
}

// Starts from scratch: the points are forgotten and their buttons, which START had locked, work
// again. START, SET and Clear stay off until every point is recorded.
void TForm_Service::RepeatResetClick(TRepeatTest& test)
{
    for (int i = 0; i < test.Points; ++i) {
        test.Point[static_cast<size_t>(i)].Set = false;
        test.PointButtons[static_cast<size_t>(i)]->setEnabled(true);
    }
    showRepeatPointCaptions(test);
    restartRepeatTest(test, -1);
    test.Start->setEnabled(false);
    test.Set->setEnabled(false);
    test.Clear->setEnabled(false);
    test.Message->setCaption(QStringLiteral("Center A Point   "));
}

void TForm_Service::RepeatPointClick(TRepeatTest& test, int point)
{
    try {
        TKyrCom& com = link();
        TRepeatPoint& p = test.Point[static_cast<size_t>(point)];
        // Three points record all five axes, because the "All Axis" choice moves them all; two
        // points need only X and Y.
        const int axes = test.Points == 3 ? 5 : 2;
        for (int a = 0; a < axes; ++a)
            p.Axis[static_cast<size_t>(a)] = com.GetStageAxisPosition(a);
        const QString letter = servicerepeat::pointLetter(point);
        // Only the caption is divided by 1000, so 12345 reads 12.345. The stored value stays as it
        // was read and goes back to the stage unchanged.
        const auto v = [&](int a) { return p.Axis[static_cast<size_t>(a)] / 1000.0; };
        test.PointButtons[static_cast<size_t>(point)]->setCaption(test.Points == 3
                ? letter + Format(QStringLiteral(": (%8.3f,%8.3f,%7.3f,%7.3f,%8.3f )"), { v(0), v(1), v(2), v(3), v(4) })
                : letter + Format(QStringLiteral(" Point (%8.3f,%8.3f)"), { v(0), v(1) }));
        p.Set = true;
    } catch (const Exception& e) {
        ShowMessage(e.text);
        return;
    }
    // Looks only at the slots this test uses. The points can be recorded in any order, and
    // recording one again before the first START leaves the step at 0.
    if (std::all_of(test.Point.begin(), test.Point.begin() + test.Points, [](const TRepeatPoint& p) { return p.Set; })) {
        *test.Step = 0;
        test.Start->setEnabled(true);
        test.Clear->setEnabled(true);
    }
    if (point < test.Points - 1)
        test.Message->setCaption(Format(QStringLiteral("Center %s Point   "), { servicerepeat::pointLetter(point + 1) }));
}

// Works out the stop from the even step: with three points, step 12 gives (12 % 8) / 2 = 2, which
// is point C, and step 14 gives stop 3, which is B again.
void TForm_Service::RepeatStartClick(TRepeatTest& test)
{
    using namespace servicerepeat;
    const int stop = (*test.Step % (2 * stopsPerCycle(test))) / 2;
    const int point = stopPoint(test, stop);
    const TRepeatPoint& target = test.Point[static_cast<size_t>(point)];
    try {
        TKyrCom& com = link();
        com.SetBeamShiftX(0.0);
        com.SetBeamShiftY(0.0);
        // From the first START on the points are locked, so that all cycles aim at the same
        // positions. Only RESET unlocks them.
        for (int i = 0; i < test.Points; ++i)
            test.PointButtons[static_cast<size_t>(i)]->setEnabled(false);
        // The page's choice of Z safety applies to this move alone. The previous setting is put
        // back on success and on failure, and the rethrown error then reaches the outer handler
        // for display.
        const bool savedZSafety = com.GetZSafety();
        com.SetZSafety(test.ZSafety->Checked());
        try {
            // Two-point tests have no axis choice, hence the null test; they move in X and Y only.
            if (test.MovingAxis && test.MovingAxis->ItemIndex() == 1)
                com.MoveStageAll(target.Axis[0], target.Axis[1], target.Axis[2], target.Axis[3], target.Axis[4], 2);
            else
                com.MoveStageXY(target.Axis[0], target.Axis[1]);
        } catch (const Exception&) {
            com.SetZSafety(savedZSafety);
            throw;
        }
        com.SetZSafety(savedZSafety);
    } catch (const Exception& e) {
        ShowMessage(e.text);
        // Leaving before the step is raised keeps START enabled, so the same stop can be tried
        // again.
        return;
    }
    test.Start->setEnabled(false);
    test.Set->setEnabled(false);
    // The mark of the last point goes; the next one is the operator's.
    DragLine->SetActionStyle(TActionStyle::maDrag);
    DragLine->repaint();
    DragLine->SetActionStyle(TActionStyle::maSinglePoint);
    // The step turns odd, which is what RepeatSetClick accepts.
    ++*test.Step;
    test.Message->setCaption(Format(QStringLiteral("Enter %s Position "), { pointLetter(point) }));
}

// Expects all ten cycles in slots 1 to 10 and writes its results behind them in the same series.
void TForm_Service::RepeatStatistics(TRepeatSeries& s)
{
    using namespace servicerepeat;
    // The starting values suit offsets between -999.999 and 999.999.
    double maximum = -999.999, minimum = 999.999, sum = 0.0;
    for (int i = 1; i <= kCycles; ++i) {
        maximum = std::max(maximum, s[static_cast<size_t>(i)]);
        minimum = std::min(minimum, s[static_cast<size_t>(i)]);
        sum += s[static_cast<size_t>(i)];
    }
    const double mean = sum / kCycles;
    double squares = 0.0;
    for (int i = 1; i <= kCycles; ++i)
        squares += (s[static_cast<size_t>(i)] - mean) * (s[static_cast<size_t>(i)] - mean);
    s[kMaxRow] = maximum;
    s[kMinRow] = minimum;
    s[kDiffRow] = maximum - minimum;
    s[kMeanRow] = mean;
    // Divides by the full count of ten, not by nine. Five offsets of 1 and five of 3 give mean 2,
    // squares 10 and SIGM 1, with DIFF 2.
    s[kSigmRow] = std::sqrt(squares / kCycles);
}

// Decodes the odd step: with three points, step 13 gives cycle 13 / 8 + 1 = 2 and k = 13 % 8 - 1 =
// 4, so C's X and Y go to series 4 and 5.
void TForm_Service::RepeatSetClick(TRepeatTest& test)
{
    using namespace servicerepeat;
    const int period = 2 * stopsPerCycle(test);
    const int cycle = *test.Step / period + 1;
    const int k = *test.Step % period - 1;
    // Refuses a press that does not fit the step: -1 gives k = -2, step 2 gives the odd k = 1, and
    // step 80 gives cycle 11.
    if (cycle < 1 || cycle > kCycles || k < 0 || k % 2 != 0)
        return;
    const double pitch = ImageInfo ? ImageInfo->GetDispPitch() : 0.0;
    TRepeatSeries& xs = test.Series[static_cast<size_t>(k)];
    TRepeatSeries& ys = test.Series[static_cast<size_t>(k + 1)];
    xs[static_cast<size_t>(cycle)] = DragLine->GetStartDX() * pitch;
    ys[static_cast<size_t>(cycle)] = DragLine->GetStartDY() * pitch;
    // Column 0 holds the labels, so series k is shown in column k + 1.
    test.Results->setCells(k + 1, cycle, cell(xs[static_cast<size_t>(cycle)]));
    test.Results->setCells(k + 2, cycle, cell(ys[static_cast<size_t>(cycle)]));
    const bool lastCycle = cycle == kCycles;
    // Each stop gets its figures as soon as its own tenth offset is in: step 73 completes A while
    // the columns of the later stops still wait.
    if (lastCycle) {
        for (int c = 0; c < 2; ++c) {
            TRepeatSeries& s = test.Series[static_cast<size_t>(k + c)];
            RepeatStatistics(s);
            test.Results->setCells(k + 1 + c, 11, cell(s[kDiffRow]));
            test.Results->setCells(k + 1 + c, 12, cell(s[kSigmRow]));
        }
        // k = 6 is B reached from C, the last stop. B reached from A was completed at k = 2 of the
        // same cycle, so both series already hold their mean, maximum and minimum.
        if (test.Points == 3 && k == 6) {
            // B reached from A and from C together.
            for (int axis = 0; axis < 2; ++axis) {
                const TRepeatSeries& fromA = test.Series[static_cast<size_t>(2 + axis)];
                const TRepeatSeries& fromC = test.Series[static_cast<size_t>(6 + axis)];
                // Averaging the two means is exact because both series have ten offsets. The
                // deviation is then taken over all 20: with 1 throughout from A and 3 from C, each
                // series has SIGM 0, but the total has m = 2, squares 20, SIGM 1 and DIFF 2.
                const double m = (fromA[kMeanRow] + fromC[kMeanRow]) / 2.0;
                double squares = 0.0;
                for (int i = 1; i <= kCycles; ++i)
                    squares += (fromA[static_cast<size_t>(i)] - m) * (fromA[static_cast<size_t>(i)] - m)
                        + (fromC[static_cast<size_t>(i)] - m) * (fromC[static_cast<size_t>(i)] - m);
                const double diff = std::max(fromA[kMaxRow], fromC[kMaxRow]) - std::min(fromA[kMinRow], fromC[kMinRow]);
                const double sigm = std::sqrt(squares / (2 * kCycles));
                // Total holds DIFF and SIGM of X in slots 0 and 1, and those of Y in 2 and 3.
                test.Total[static_cast<size_t>(2 * axis)] = diff;
                test.Total[static_cast<size_t>(2 * axis + 1)] = sigm;
                test.TotalGrid->setCells(1 + axis, 1, cell(diff));
                test.TotalGrid->setCells(1 + axis, 2, cell(sigm));
            }
        }
    }
    // The last stop has k = 6 with three points and k = 2 with two. After it both buttons stay
    // off, and Clear or RESET begins a new test.
    if (lastCycle && k == period - 2) {
        test.Start->setEnabled(false);
        test.Set->setEnabled(false);
        test.Message->setCaption(QStringLiteral("End.        "));
    } else {
        test.Start->setEnabled(true);
        // SET goes off after each recording, so one arrival yields one offset per axis.
        test.Set->setEnabled(false);
    }
    ++*test.Step;
}

// Repeats the test with the points already recorded, whereas RESET has them recorded anew.
void TForm_Service::RepeatClearClick(TRepeatTest& test)
{
    restartRepeatTest(test, 0);
    test.Start->setEnabled(true);
    test.Set->setEnabled(false);
    test.Message->setCaption(QStringLiteral("Click Start"));
}
