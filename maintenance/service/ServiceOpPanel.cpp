// The operation panel's dial table: which column element each of the eight
// dials turns, over which range, with which gain. The grid is the program's
// one source of these settings; other windows re-assign dial 6 for a task
// and give it back through RestoreDials.
#include <algorithm>

#include <QApplication>
#include <QLoggingCategory>

#include "foundation/config/DebugSettings.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrGroupBox.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/ColumnWindows.h"
#include "maintenance/service/ServiceMain.h"
#include "maintenance/service/ServiceStageControls.h"
#include "platform/base/Clock.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"
#include "platform/instrument/OleError.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/KeyPress.h"
#include "platform/vcl/StdCtrls.h"

Q_LOGGING_CATEGORY(lcServiceOpPanel, "kyr.maintenance.service.oppanel")

namespace serviceoppanel
{
constexpr int64_t kAnswerPollMs = 10;

// The controller takes its commands in turn: its answer to a question asked
// after a dial's assignment tells that the assignment is in place, on the
// simulated instrument at once, on real hardware when the controller has
// dealt with it. A controller that does not answer is given the whole
// settle time, after which the work goes on as it always did.
void waitForAssignment(TKyrCom& com, int64_t settleMs)
{
    const int64_t start = GetTickCount();
    for (;;) {
        const int64_t waited = GetTickCount() - start;
        if (waited >= settleMs) {
            qCWarning(lcServiceOpPanel) << "the controller did not answer within" << settleMs
                                        << "ms of a dial assignment; the work goes on";
            return;
        }
        try {
            (void)com.GetControllerVersion();
            return;
        } catch (const EOleError&) {
            // No answer yet: asked again after a short pause.
        }
        Sleep(std::min(kAnswerPollMs, settleMs - waited));
    }
}

// Rows 1..7 of one column: pb, no, min, max, dir, k, step.
struct DialRow {
    int pb = 0, no = 0, min = 0, max = 0, dir = 0, k = 0, step = 0;
};

// Raises the conversion error of a cell that holds no integer.
DialRow readColumn(const TStringGrid& grid, int column)
{
    DialRow d;
    int* fields[] = { &d.pb, &d.no, &d.min, &d.max, &d.dir, &d.k, &d.step };
    for (int row = 1; row <= 7; ++row)
        *fields[row - 1] = StrToInt(grid.Cells(column, row).trimmed());
    return d;
}

// The range, direction, gain and step rules every send obeys.
bool rangeAccepted(DialRow& d)
{
    if (d.min < 0 || d.max > 4095)
        return false;
    d.dir = d.dir <= -1 ? -1 : 1;
    return d.k >= 1 && d.step >= 1 && d.step <= 4095;
}

constexpr int kTaskDialColumn = 7;
constexpr int kTaskDial = 6;
// The longest a grid column's assignment is given to take hold.
constexpr int64_t kDialSettleMs = 2000;
} // namespace serviceoppanel

void TForm_Service::buildOpPanelGrid(QWidget* page)
{
    GridOpPnl = new TStringGrid(page);
    GridOpPnl->setObjectName(QStringLiteral("GridOpPnl"));
    GridOpPnl->setGeometry(16, 16, 9 * 72 + 4, 8 * 28 + 4);
    GridOpPnl->setColCount(9);
    GridOpPnl->setRowCount(8);
    GridOpPnl->setFixedCols(1);
    GridOpPnl->setFixedRows(1);
    GridOpPnl->setDefaultColWidth(72);
    GridOpPnl->setDefaultRowHeight(28);
    GridOpPnl->setEditing(true);
    GridOpPnl->setTag(0);
    BtnTest = new TKyrBtn(page);
    BtnTest->setObjectName(QStringLiteral("BtnTest"));
    BtnTest->setGeometry(16, 260, 90, 36);
    BtnTest->setCaption(QStringLiteral("Test"));

    SetOnKeyPress(GridOpPnl, [this](char& key) { GridOpPnlKeyPress(key); });
    GridOpPnl->OnSelectCell = [this](QObject* s, int c, int r, bool& can) { GridOpPnlSelectCell(s, c, r, can); };
    // What is typed into a cell's editor never passes the grid's key
    // handling: a change the operator made marks the grid edited as well.
    connect(GridOpPnl, &QTableWidget::cellChanged, this, [this](int, int) {
        if (!fillingDialGrid_)
            GridOpPnl->setTag(1);
    });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        auto inGrid = [this](const QWidget* w) { return w && (w == GridOpPnl || GridOpPnl->isAncestorOf(w)); };
        if (inGrid(old) && !inGrid(now))
            GridOpPnlExit(GridOpPnl);
    });
}

void TForm_Service::InitOpPanelGrid()
{
    // The ranges of the position-based bars of "Optics(FIB)".
    const struct {
        TScrollBar* bar;
        int min, max;
    } ranges[] = { { ScrollBar_MagAdjustX, 700, 1300 }, { ScrollBar_MagAdjustY, 700, 1300 },
        { ScrollBar_AxisCorrectX, 0, 4095 }, { ScrollBar_AxisCorrectY, 0, 4095 }, { ScrollBar_BeamShiftX, 500, 1000 },
        { ScrollBar_BeamShiftY, 500, 1000 }, { ScrollBar_StigmaGainX1, 0, 4095 }, { ScrollBar_StigmaGainY1, 0, 4095 },
        { ScrollBar_StigmaGainX2, 0, 4095 }, { ScrollBar_StigmaGainY2, 0, 4095 } };
    for (const auto& r : ranges) {
        r.bar->setMin(r.min);
        r.bar->setMax(r.max);
        ShowBarPosition(r.bar, r.bar->Position());
    }
    fillingDialGrid_ = true;
    const char* titles[] = { "pb", "no", "min", "max", "dir", "k", "step" };
    for (int row = 1; row <= 7; ++row)
        GridOpPnl->setCells(0, row, QString::fromLatin1(titles[row - 1]));
    const char* elements[] = { "25", "24", "11", "12", "17", "-1", "7", "-1" };
    for (int dial = 0; dial < 8; ++dial) {
        const int c = dial + 1;
        GridOpPnl->setCells(c, 0, QStringLiteral("   %1").arg(dial));
        GridOpPnl->setCells(c, 1, QStringLiteral("3"));
        GridOpPnl->setCells(c, 2, QString::fromLatin1(elements[dial]));
        GridOpPnl->setCells(c, 3, QStringLiteral("0"));
        GridOpPnl->setCells(c, 4, QStringLiteral("4095"));
        GridOpPnl->setCells(c, 5, QStringLiteral("1"));
        GridOpPnl->setCells(c, 6, QStringLiteral("1"));
        GridOpPnl->setCells(c, 7, QStringLiteral("1"));
    }
    GridOpPnl->setCells(1, 5, QStringLiteral("-1"));
    GridOpPnl->setCells(2, 7, QStringLiteral("18"));
    GridOpPnl->setTag(0);
    fillingDialGrid_ = false;
}

void TForm_Service::SendDialColumn(int Column)
{
    using namespace serviceoppanel;
    // The wait below processes messages; a send the grid's own events start
    // meanwhile would send the same column twice.
    if (dialSending_)
        return;
    DialRow d = readColumn(*GridOpPnl, Column);
    if (d.pb == 0 || d.pb > 9 || d.no == -1 || !rangeAccepted(d))
        return;
    dialSending_ = true;
    try {
        link().ConfigHard3Dac(Column - 1, d.pb, d.no, d.min, d.max, d.dir, d.k, d.step);
    } catch (...) {
        dialSending_ = false;
        throw;
    }
    BtnTest->setCaption(QString::number(Column - 1));
    ProcessMessages();
    waitForAssignment(link(), kDialSettleMs);
    GridOpPnl->setTag(0);
    dialSending_ = false;
}

void TForm_Service::applyDial6(int element, bool argonPb, int waitMs)
{
    using namespace serviceoppanel;
    DialRow d = readColumn(*GridOpPnl, kTaskDialColumn);
    if (argonPb)
        d.pb = 9;
    if (!rangeAccepted(d))
        return;
    link().ConfigHard3Dac(kTaskDial, d.pb, element, d.min, d.max, d.dir, d.k, d.step);
    ProcessMessages();
    waitForAssignment(link(), waitMs);
    GridOpPnl->setTag(0);
}

void TForm_Service::SetArDial()
{
    applyDial6(ArGunOLDialFine() ? 7 : 6, true, 500);
}

void TForm_Service::SetWideViewDial()
{
    applyDial6(5, false, 200);
}

void TForm_Service::SetOLCoarseDial()
{
    applyDial6(6, false, 200);
}

void TForm_Service::RestoreDials()
{
    SendDialColumn(7);
    SendDialColumn(4);
}

void TForm_Service::GridOpPnlKeyPress(char& Key)
{
    if (Key != '\r') {
        GridOpPnl->setTag(1);
        return;
    }
    try {
        SendDialColumn(GridOpPnl->Col());
    } catch (const Exception& e) {
        HandleException(e);
    }
}

void TForm_Service::GridOpPnlSelectCell(QObject*, int, int, bool&)
{
    GridOpPnlExit(GridOpPnl);
}

void TForm_Service::GridOpPnlExit(QObject*)
{
    if (GridOpPnl->Tag() == 0 || GridOpPnl->Col() < 1)
        return;
    try {
        SendDialColumn(GridOpPnl->Col());
    } catch (const Exception& e) {
        HandleException(e);
    }
}

void TForm_Service::buildOpPanelTron(QWidget* page)
{
    using servicestage::button;
    using servicestage::place;
    using servicestage::text;
    struct GroupSpec {
        const char* name;
        const char* caption;
        const char* suffix;
        uint8_t column;
        uint8_t element;
        TKyrGroupBox** member;
    };
    const GroupSpec groups[] = {
        { "KyrGroupBox_DIAL_FIB_OL", "FIB OL", "FIB_OL", 0, 0, &KyrGroupBox_DIAL_FIB_OL },
        { "KyrGroupBox_DIAL_FIB_Stigma", "FIB Stigma", "FIB_Stigma", 0, 2, &KyrGroupBox_DIAL_FIB_Stigma },
        { "KyrGroupBox_DIAL_SEM_Stigma", "SEM Stigma", "SEM_Stigma", 1, 2, &KyrGroupBox_DIAL_SEM_Stigma },
    };
    struct EditSpec {
        const char* prefix;
        const char* caption;
        double min, max, value;
        const char* format;
        TNumEdit* TronDialGroup::*field;
    };
    const EditSpec edits[] = {
        { "NumEdit_BaseRate_", "Base Rate", 1, 20000, 3000, "%5.0f", &TronDialGroup::BaseRate },
        { "NumEdit_Coef_", "Coefficient", 0, 100, 1.0, "%6.2f", &TronDialGroup::Coef },
        { "NumEdit_MinRate_", "Min Rate", 1, 6000, 1, "%4.0f", &TronDialGroup::MinRate },
        { "NumEdit_MaxRate_", "Max Rate", 1, 6000, 3000, "%4.0f", &TronDialGroup::MaxRate },
        { "NumEdit_CoarseRatio_", "Coarse Ratio", 1, 100, 3, "%3.0f", &TronDialGroup::CoarseRatio },
    };
    for (size_t i = 0; i < std::size(groups); ++i) {
        const GroupSpec& gs = groups[i];
        TronDialGroup& g = TronDials[i];
        g.Column = gs.column;
        g.Element = gs.element;
        g.Group = place(new TKyrGroupBox(page), gs.name, 16 + static_cast<int>(i) * 300, 16, 290, 250);
        g.Group->setCaption(QString::fromLatin1(gs.caption));
        *gs.member = g.Group;
        int top = 28;
        for (const EditSpec& es : edits) {
            text(g.Group, nullptr, es.caption, 12, top + 4);
            const QByteArray name = QByteArray(es.prefix) + gs.suffix;
            auto* e = place(new TNumEdit(g.Group), name.constData(), 150, top, 120, 28);
            e->setMinValue(es.min);
            e->setMaxValue(es.max);
            e->setRangeCheck(true);
            e->setNumFormat(QString::fromLatin1(es.format));
            e->setDoubleValue(es.value);
            e->setModified(false);
            SetOnKeyPress(e, [this, e](char& key) { PendingEnterKeyPress(e, key); });
            g.*es.field = e;
            top += 36;
        }
        const QByteArray set = QByteArray("KyrBtn_Set_") + gs.suffix;
        g.Set = button(g.Group, set.constData(), "Set", 150, top + 4, 120);
    }
    TronDials[0].Set->OnClick = [this](QObject* s) { KyrBtn_Set_FIB_OLClick(s); };
    TronDials[1].Set->OnClick = [this](QObject* s) { KyrBtn_Set_FIB_StigmaClick(s); };
    TronDials[2].Set->OnClick = [this](QObject* s) { KyrBtn_Set_SEM_StigmaClick(s); };
}

void TForm_Service::FillTronDialRates()
{
    if (!IsHard3Tron())
        return;
    for (const TronDialGroup& g : TronDials) {
        int32_t base = 0;
        int32_t min = 0;
        int32_t max = 0;
        float coef = 0.0F;
        // A controller that does not carry the rates keeps the edits' own values.
        if (link().GetDialRates(g.Column, g.Element, base, min, max, coef)) {
            g.BaseRate->setDoubleValue(base);
            g.MinRate->setDoubleValue(min);
            g.MaxRate->setDoubleValue(max);
            g.Coef->setDoubleValue(coef);
        }
        g.CoarseRatio->setDoubleValue(link().GetDialCoarseRatio(g.Column, g.Element));
    }
}

void TForm_Service::sendTronDialRates(const TronDialGroup& g)
{
    if (!IsHard3Tron())
        return;
    const auto whole = [](const TNumEdit* e) { return static_cast<int32_t>(std::nearbyint(e->DoubleValue())); };
    link().SetDialRates(g.Column, g.Element, whole(g.BaseRate), whole(g.MinRate), whole(g.MaxRate),
        static_cast<float>(g.Coef->DoubleValue()));
    link().SetDialCoarseRatio(g.Column, g.Element, whole(g.CoarseRatio));
}

void TForm_Service::KyrBtn_Set_FIB_OLClick(QObject*) { sendTronDialRates(TronDials[0]); }

void TForm_Service::KyrBtn_Set_FIB_StigmaClick(QObject*) { sendTronDialRates(TronDials[1]); }

void TForm_Service::KyrBtn_Set_SEM_StigmaClick(QObject*) { sendTronDialRates(TronDials[2]); }
