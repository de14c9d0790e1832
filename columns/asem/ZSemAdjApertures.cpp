// The A-type SEM adjustment window's Aperture and Stigma Balance pages (the
// two grids of the per-aperture tables, saving them, blanking, the stigma
// balance bars) and the lens wobbler's page.
#include <algorithm>
#include <vector>

#include "columns/ColumnFile.h"
#include "columns/asem/ZSemAdjForm.h"
#include "columns/can/ZSEMCanIF.h"
#include "columns/fib/AdjustControls.h"
#include "foundation/controls/KyrBtn.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"

namespace zsemadjapertures
{
// The raw value shown as 100 % and the upper end of the balance bars, so bar positions and column
// values share one scale.
constexpr int kBalanceFull = 4095;
// Indexed by aperture number minus one: aperture 2 is 7.5 um. The order is not by size, so do not
// sort it.
const char* const kApertureSizes[TZSEMData::kApertures] = { " 30.0", " 7.5", " 10.0", " 20.0", " 60.0", " 120.0" };

// The cells are addressed by column, then row. Column 0 holds the titles, and rows 0 and 1 hold
// the aperture number and size, so rows must be the number of titles plus 2.
TStringGrid* apertureGrid(QWidget* parent, const char* name, int rows, const QStringList& titles, QRect r)
{
    auto* g = new TStringGrid(parent);
    g->setObjectName(QLatin1String(name));
    g->setGeometry(r);
    g->setColCount(TZSEMData::kApertures + 1);
    g->setRowCount(rows);
    g->setFixedCols(1);
    g->setFixedRows(1);
    g->setDefaultRowHeight(18);
    g->setDefaultColWidth(80);
    g->setColWidths(0, 105);
    g->setCells(0, 0, QStringLiteral("Aperture #"));
    g->setCells(0, 1, QStringLiteral("Size(um)"));
    for (int n = 1; n <= TZSEMData::kApertures; ++n) {
        g->setCells(n, 0, QStringLiteral("  %1").arg(n));
        g->setCells(n, 1, QLatin1String(kApertureSizes[n - 1]));
    }
    // The titles start at row 2, the same row where fillGrid starts its values; the two must move
    // together.
    for (int i = 0; i < titles.size(); ++i)
        g->setCells(0, i + 2, titles[i]);
    return g;
}

// Turns a raw balance into a percentage of full scale: 2048 * 100 / 4095 gives 50.01%, and 4095
// gives 100.00%.
QString balanceText(int32_t value)
{
    return Format(QStringLiteral("%5.2f%%"), { value * 100.0 / kBalanceFull });
}

QString apText(int32_t value)
{
    return Format(QStringLiteral("%5d"), { value });
}
// Fills columns 1 to 6 from row 2 down with each aperture's values, the
// normal mode's above the high-current mode's.
template <class Text, class Values>
void fillGrid(TZSEMData& d, TStringGrid& grid, Text text, Values values)
{
    // The row starts again at 2 for each aperture but runs on across the two modes. With eight
    // values per mode, the normal mode fills rows 2 to 9 and the high-current mode rows 10 to 17.
    // The table must hold an entry for each mode and aperture, as the result of Aperture() is used
    // without a null check.
    for (int n = 1; n <= TZSEMData::kApertures; ++n) {
        int row = 2;
        for (int mode : { TZSEMData::kNormalMode, TZSEMData::kHighCurrentMode })
            for (int32_t v : values(*d.Aperture(mode, n)))
                grid.setCells(n, row++, text(v));
    }
}
} // namespace zsemadjapertures

void TFormZSemAdj::buildApertureAndWobblerPages()
{
    namespace a = zsemadjapertures;
    // Aperture page.
    QStringList apTitles;
    // Two prefixes times eight names give 16 titles, which with the two header rows make the 18
    // rows asked for below. Their order must match the values listed in RefreshApDataGrid, since
    // only the position links a title to its number.
    for (const char* prefix : { "", "(H)" })
        for (const char* what : { "Gun Align At X", "Gun Align At Y", "Gun Align X", "Gun Align Y", "Ap Align At X",
                 "Ap Align At Y", "Ap Align X", "Ap Align Y" })
            apTitles << QLatin1String(prefix) + QLatin1String(what);
    StringGrid_ApData = a::apertureGrid(TabSheet_Aperture, "StringGrid_ApData", 18, apTitles, QRect(4, 4, 620, 340));
    KyrBtn_ApSave = makeButton(TabSheet_Aperture, "KyrBtn_ApSave", QStringLiteral("Save"), QRect(4, 352, 90, 26));
    KyrBtn_ApSave->OnClick = [this](QObject* s) { KyrBtn_ApSaveClick(s); };
    KyrBtn_BlankingON
        = makeButton(TabSheet_Aperture, "KyrBtn_BlankingON", QStringLiteral("Blanking"), QRect(104, 352, 90, 26), true);
    KyrBtn_BlankingON->OnClick = [this](QObject* s) { KyrBtn_BlankingONClick(s); };

    // Stigma Balance page.
    QStringList balanceTitles;
    // The grid runs X, X-, Y, Y-, as RefreshStigBalanceGrid lists its values, while the bars below
    // run X, Y, X-, Y-. Eight titles plus two header rows make 10 rows.
    for (const char* prefix : { "", "(H)" })
        for (const char* what : { "Stig Gain X", "Stig Gain X-", "Stig Gain Y", "Stig Gain Y-" })
            balanceTitles << QLatin1String(prefix) + QLatin1String(what);
    StringGrid_StigmaBalance = a::apertureGrid(
        TabSheet_StigBalance, "StringGrid_StigmaBalance", 10, balanceTitles, QRect(4, 4, 620, 190));
    // The table holds the addresses of the form's members, so the loop can store each new bar and
    // label where the refresh and scroll code looks for them.
    const struct {
        TScrollBar** bar;
        const char* barName;
        TLabel** value;
        const char* valueName;
        const char* caption;
    } bars[] = {
        { &ScrollBar_StigmaBalanceXP, "ScrollBar_StigmaBalanceXP", &Label_StigmaBalanceXPValue,
            "Label_StigmaBalanceXPValue", "X   : " },
        { &ScrollBar_StigmaBalanceYP, "ScrollBar_StigmaBalanceYP", &Label_StigmaBalanceYPValue,
            "Label_StigmaBalanceYPValue", "Y   : " },
        { &ScrollBar_StigmaBalanceXM, "ScrollBar_StigmaBalanceXM", &Label_StigmaBalanceXMValue,
            "Label_StigmaBalanceXMValue", "X-  : " },
        { &ScrollBar_StigmaBalanceYM, "ScrollBar_StigmaBalanceYM", &Label_StigmaBalanceYMValue,
            "Label_StigmaBalanceYMValue", "Y-  : " },
    };
    int y = 206;
    for (const auto& b : bars) {
        adjustcontrols::Label(TabSheet_StigBalance, nullptr, QLatin1String(b.caption), 8, y + 2);
        TScrollBar* bar = makeBar(TabSheet_StigBalance, b.barName, QRect(60, y, 400, 16), 0, a::kBalanceFull, 100);
        // The position is set before OnScroll is assigned, so building the page cannot send a
        // balance to the column.
        bar->setPosition(2048);
        // The event that ends a scroll is skipped, because the moves before it have already sent
        // their positions.
        bar->OnScroll = [this](QObject* s, TScrollCode code, int& pos) {
            if (code != TScrollCode::scEndScroll)
                StigBalanceBarScroll(s, pos);
        };
        *b.bar = bar;
        *b.value = makeValue(TabSheet_StigBalance, b.valueName, QString(), 470, y + 2);
        y += 28;
    }
    // After four rows of 28 pixels from 206, y is 318, so the button lands at 326. Another bar in
    // the table moves it down by itself.
    KyrBtn_StigBalanceSave
        = makeButton(TabSheet_StigBalance, "KyrBtn_StigBalanceSave", QStringLiteral("Save"), QRect(8, y + 8, 90, 26));
    KyrBtn_StigBalanceSave->OnClick = [this](QObject* s) { KyrBtn_StigBalanceSaveClick(s); };

    // Wobbler page.
    KyrBtn_WobblerOL = makeButton(TabSheet_Wobbler, "KyrBtn_WobblerOL", QStringLiteral("ON"), QRect(8, 8, 60, 28), true);
    KyrBtn_WobblerOL->OnClick = [this](QObject* s) { KyrBtn_WobblerOLClick(s); };
    RadioGroup_WobItem = new TRadioGroup(TabSheet_Wobbler);
    RadioGroup_WobItem->setObjectName(QStringLiteral("RadioGroup_WobItem"));
    RadioGroup_WobItem->setGeometry(80, 4, 300, 150);
    RadioGroup_WobItem->setColumns(2);
    // The order is part of what is sent: the wobbler gets the item's index plus 1, so Focus Coarse
    // is 1 and Focus Fine is 10. Putting an item in the middle would shift the codes after it.
    RadioGroup_WobItem->setItems({ QStringLiteral("Focus Coarse"), QStringLiteral("Stigma X"),
        QStringLiteral("Stigma Y"), QStringLiteral("Gun Align X"), QStringLiteral("Gun Align Y"), QStringLiteral("CL1"),
        QStringLiteral("CL2"), QStringLiteral("Ap Align X"), QStringLiteral("Ap Align Y"),
        QStringLiteral("Focus Fine") });
    RadioGroup_WobItem->setItemIndex(0);
    // These ranges are the only bounds this form puts on the numbers handed to SetWobbler.
    const struct {
        TSpinEdit** field;
        const char* name;
        const char* caption;
        int min, max, value;
    } spins[] = {
        { &SpinEdit_WobCycle, "SpinEdit_WobCycle", "Cycle (msec)", 10, 5000, 30 },
        { &SpinEdit_WobAmp, "SpinEdit_WobAmp", "Amp", 0, 4095, 500 },
        { &SpinEdit_WobSteAmp, "SpinEdit_WobSteAmp", "Step Amp", 0, 2047, 10 },
    };
    y = 8;
    for (const auto& s : spins) {
        adjustcontrols::Label(TabSheet_Wobbler, nullptr, QLatin1String(s.caption), 400, y + 3);
        auto* e = new TSpinEdit(TabSheet_Wobbler);
        e->setObjectName(QLatin1String(s.name));
        e->setGeometry(490, y, 80, 22);
        // The range is set before the value, so that a start value such as 500 already lies inside
        // it.
        e->setMinValue(s.min);
        e->setMaxValue(s.max);
        e->setSingleStep(10);
        e->setValue(s.value);
        *s.field = e;
        y += 30;
    }
}

// ---------------------------------------------------------------- grids

void TFormZSemAdj::RefreshApDataGrid()
{
    namespace a = zsemadjapertures;
    if (ZSEMData)
        a::fillGrid(*ZSEMData, *StringGrid_ApData, a::apText, [](const TZSEMApData& ap) {
            // Keep this order in step with the titles built for the Aperture page; fillGrid writes
            // the values downward without looking at the titles.
            return std::vector<int32_t> { ap.GunAlignAtX, ap.GunAlignAtY, ap.GunAlignX, ap.GunAlignY, ap.ApAlignAtX,
                ap.ApAlignAtY, ap.ApAlignX, ap.ApAlignY };
        });
}

void TFormZSemAdj::RefreshStigBalanceGrid()
{
    namespace a = zsemadjapertures;
    // The grid shows the stored tables of both modes for every aperture, while the bars on the
    // same page show the link's present values. The two can therefore differ until the balance is
    // saved.
    if (ZSEMData)
        a::fillGrid(*ZSEMData, *StringGrid_StigmaBalance, a::balanceText, [](const TZSEMApData& ap) {
            return std::vector<int32_t> { ap.StigBalXP, ap.StigBalXM, ap.StigBalYP, ap.StigBalYM };
        });
}

void TFormZSemAdj::RefreshStigBalancePage()
{
    namespace a = zsemadjapertures;
    if (!CANCom)
        return;
    const TCANCom& c = *CANCom;
    // The two arrays are matched by index, so a control and its value must stand at the same place
    // in both.
    const std::pair<TScrollBar*, TLabel*> controls[] = {
        { ScrollBar_StigmaBalanceXP, Label_StigmaBalanceXPValue },
        { ScrollBar_StigmaBalanceYP, Label_StigmaBalanceYPValue },
        { ScrollBar_StigmaBalanceXM, Label_StigmaBalanceXMValue },
        { ScrollBar_StigmaBalanceYM, Label_StigmaBalanceYMValue },
    };
    const int32_t values[] = { c.StigBalXP, c.StigBalYP, c.StigBalXM, c.StigBalYM };
    for (size_t i = 0; i < std::size(controls); ++i) {
        // The label takes the link's value directly, while the bar goes through
        // setBarUnlessOperated, so the two may differ for a moment.
        controls[i].second->setCaption(a::balanceText(values[i]));
        setBarUnlessOperated(controls[i].first, values[i]);
    }
}

// ---------------------------------------------------------------- handlers

void TFormZSemAdj::KyrBtn_ApSaveClick(QObject*)
{
    if (!ZSEMData)
        return;
    // The base file is written first. If that save throws, the last-used file is not written in
    // this press.
    adjustcontrols::Guarded([this] {
        ZSEMData->SaveBaseAPData(JoinPath(ColumnsHomePath(), TZSEMData::kBaseAPFile));
        ZSEMData->SaveLastAPData(JoinPath(ColumnsHomePath(), TZSEMData::kLastAPFile));
    });
}

void TFormZSemAdj::KyrBtn_BlankingONClick(QObject*)
{
    if (!CANCom)
        return;
    // The button's state after the click is the wanted state: down blanks the beam, up releases
    // it.
    if (KyrBtn_BlankingON->Down())
        CANCom->BeamBlankOn();
    else
        CANCom->BeamBlankOff();
}

// One handler serves all four bars and tells them apart by pointer. The position is sent as it is,
// from 0 to 4095. The percentage label is not touched here; it changes when RefreshStigBalancePage
// next reads the link.
void TFormZSemAdj::StigBalanceBarScroll(QObject* Sender, int Position)
{
    if (!CANCom)
        return;
    TCANCom& c = *CANCom;
    if (Sender == ScrollBar_StigmaBalanceXP)
        c.SetStigBalanceXP(Position);
    else if (Sender == ScrollBar_StigmaBalanceYP)
        c.SetStigBalanceYP(Position);
    else if (Sender == ScrollBar_StigmaBalanceXM)
        c.SetStigBalanceXM(Position);
    else if (Sender == ScrollBar_StigmaBalanceYM)
        c.SetStigBalanceYM(Position);
}

void TFormZSemAdj::KyrBtn_StigBalanceSaveClick(QObject*)
{
    if (!ZSEMData)
        return;
    // This writes to the same base file as the Aperture page's Save. The grid is filled again
    // afterwards, so it shows the tables as they stand after the save.
    adjustcontrols::Guarded([this] { ZSEMData->SaveStigmaBalance(JoinPath(ColumnsHomePath(), TZSEMData::kBaseAPFile)); });
    RefreshStigBalanceGrid();
}

void TFormZSemAdj::KyrBtn_WobblerOLClick(QObject*)
{
    if (!CANCom)
        return;
    // The item and the values chosen while on take effect at the next press.
    if (KyrBtn_WobblerOL->Down())
        CANCom->SetWobbler(true, static_cast<uint8_t>(RadioGroup_WobItem->ItemIndex() + 1), SpinEdit_WobCycle->Value(),
            SpinEdit_WobAmp->Value(), SpinEdit_WobSteAmp->Value());
    else
        CANCom->SetWobblerOn(false);
}
