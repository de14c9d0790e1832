// The "Option" tab: the installed-options list ("Option.ini") that a
// service engineer switches after the password dialog; the main window
// re-applies the options when editing ends.
#include "maintenance/service/ServiceMain.h"

#include <QHeaderView>

#include "foundation/config/InstalledOptions.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/MainStrip.h"
#include "platform/base/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"
#include "foundation/windows/ShellTools.h"
#include "foundation/windows/StartupScreen.h"

namespace serviceoptions
{
// Runs the option list behind a password check, with the edit button's Down state as the one
// switch that the handlers share. OptionPageChanged presses the button in code and calls its click
// handler, which asks for the password and shows the panel or lets the button up again. While the
// button is down, selecting a state cell flips that option in the TOption object and recolours its
// row. Releasing the button calls ApplyMainOptionLayout.
const QString kEnableText = QStringLiteral("Enable");
const QString kDisableText = QStringLiteral("Disable");

// Gives null as long as there is no main strip window, so each caller tests the result before
// using it.
TOption* mainOptions()
{
    return MainStripWindow() ? KyrOption : nullptr;
}
} // namespace serviceoptions

void TForm_Service::buildOptionPage()
{
    PanelOption = new TPanel(TabSheetOption);
    PanelOption->setObjectName(QStringLiteral("PanelOption"));
    PanelOption->setGeometry(8, 60, 520, 820);
    PanelOption->setVisible(false);
    KyrLabelOption = new TLabel(QStringLiteral("KYR Options"), TabSheetOption);
    KyrLabelOption->setObjectName(QStringLiteral("KyrLabelOption"));
    KyrLabelOption->move(8, 16);
    KyrBtnEditOption = new TKyrBtn(TabSheetOption);
    KyrBtnEditOption->setObjectName(QStringLiteral("KyrBtnEditOption"));
    KyrBtnEditOption->setGeometry(380, 8, 140, 40);
    KyrBtnEditOption->setCaption(QStringLiteral("Edit Status"));
    // A group of its own together with AllowAllUp makes the button a toggle: a second press
    // releases it, which is how editing ends.
    KyrBtnEditOption->setGroupIndex(1);
    KyrBtnEditOption->setAllowAllUp(true);
    KyrBtnEditOption->OnClick = [this](QObject* s) { KyrBtnEditOptionClick(s); };
    GridOption = new TStringGrid(PanelOption);
    GridOption->setObjectName(QStringLiteral("GridOption"));
    GridOption->setGeometry(4, 4, 512, 812);
    GridOption->setColCount(2);
    GridOption->setFixedCols(0);
    GridOption->setFixedRows(0);
    GridOption->setColumnWidth(0, 353);
    GridOption->setColumnWidth(1, 132);
    GridOption->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridOption->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridOption->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    GridOption->setStyleSheet(QStringLiteral("QTableView { gridline-color: silver; }"));
    GridOption->OnSelectCell = [this](QObject* s, int c, int r, bool& can) { GridOptionSelectCell(s, c, r, can); };
}

// The option count sets the number of rows; value(r) yields an empty string where a list is
// shorter. The state goes into column 1 before paintOptionRow, which takes the colour from that
// text.
void TForm_Service::FillOptionGrid()
{
    using namespace serviceoptions;
    TOption* options = mainOptions();
    if (!options)
        return;
    QStringList names, states;
    options->GetOptionNames(names);
    options->GetOptionStates(states);
    GridOption->setRowCount(options->GetOptionCount());
    for (int r = 0; r < GridOption->RowCount(); ++r) {
        GridOption->setCells(0, r, names.value(r));
        GridOption->setCells(1, r, states.value(r));
        paintOptionRow(r);
    }
}

void TForm_Service::paintOptionRow(int row)
{
    using namespace serviceoptions;
    // Both cells of a row share its colour: lime for an installed option.
    const QColor colour = GridOption->Cells(1, row) == kEnableText ? QColor(0x00, 0xFF, 0x00) : QColor(Qt::white);
    for (int c = 0; c < 2; ++c) {
        if (QTableWidgetItem* item = GridOption->item(row, c))
            item->setBackground(colour);
    }
}

// Runs after the button has changed, so Down() already tells the new state: up means editing has
// just ended, down means it is being asked for.
void TForm_Service::KyrBtnEditOptionClick(QObject*)
{
    using namespace serviceoptions;
    if (!KyrBtnEditOption->Down()) {
        // Editing ends: the main window lays itself and the others out anew.
        ApplyMainOptionLayout();
        return;
    }
    const std::optional<uint8_t> accepted = AskLoginPassword();
    if (!accepted) {
        KyrBtnEditOption->setDown(false);
        return;
    }
    // A level from the startup login takes precedence; the level accepted in the dialog counts
    // only when there is none.
    const uint8_t level = StartupLoginLevel().value_or(*accepted);
    if (level < kOptionEditLevel) {
        KyrBtnEditOption->setDown(false);
        return;
    }
    PanelOption->setVisible(true);
}

// Selection is always allowed; the switching is a side effect of it. Column 0 only selects, and
// nothing is switched while the button is up, even if the panel is still visible.
void TForm_Service::GridOptionSelectCell(QObject*, int ACol, int ARow, bool& CanSelect)
{
    using namespace serviceoptions;
    CanSelect = true;
    TOption* options = mainOptions();
    if (!options || !KyrBtnEditOption->Down() || ARow < 0 || ARow >= GridOption->RowCount() || ACol <= 0)
        return;
    const QString name = GridOption->Cells(0, ARow);
    // A row without a name has no key to write: it keeps showing its state.
    if (name.isEmpty())
        return;
    const bool installed = !options->IsOption(name);
    options->SetOption(name, installed);
    GridOption->setCells(1, ARow, installed ? kEnableText : kDisableText);
    paintOptionRow(ARow);
}

// Hides the list before looking at the tab, so it reappears only through the password check. The
// button must be down before the handler is called, or the handler would take the call for the end
// of editing.
void TForm_Service::OptionPageChanged()
{
    PanelOption->setVisible(false);
    if (shownTab() != TabSheetOption)
        return;
    KyrBtnEditOption->setDown(true);
    KyrBtnEditOptionClick(KyrBtnEditOption);
}
