#pragma once
// "F.O.V.": the magnification table of machines whose magnification comes
// from the second model's table. The magnification boxes of both strips open
// it in place of their drop-down list; it shows the 50 field-of-view texts of
// the served window's table mode in 5 columns of 10, marks the steps the beam
// may use in the beam's colour (the others white), follows the present
// magnification every 200 ms and sets it when the operator clicks the
// selected cell again. One window serves screen 1 (main window) or screen 0
// (side panel) at a time.

#include <cstdint>

#include <QStringList>

#include "platform/vcl/Forms.h"

class TPanel;
class TStringGrid;
class TTimer;

class TScreenTools;

class TMagSelectDlg : public TForm
{
    Q_OBJECT
public:
    explicit TMagSelectDlg(QWidget* parent = nullptr);

    TPanel* Panel_DialogMain;
    TStringGrid* StringGrid_FOV;
    TTimer* Timer_FOVTable;

    bool MainScreen = true; // true: screen 1 (main window), false: screen 0 (side panel)
    uint8_t Kind = 0; // 1 electron beam, anything else the ion beam
    uint8_t TableMode = 0;
    int FirstIndex = 0;
    int LastIndex = 0;
    int SelectedIndex = 0;
    QStringList Texts;

    // Where a table index lies: the texts run down the columns.
    [[nodiscard]] int ColOfIndex(int index) const;
    [[nodiscard]] int RowOfIndex(int index) const;
    [[nodiscard]] int IndexOfCell(int col, int row) const;

    // Shows the window for screen 1 (true) or screen 0 (false).
    void ShowFor(bool mainScreen);
    // The scan controls' magnification limits while the window is visible.
    void SetFirstIndex(int index);
    void SetLastIndex(int index);

    void SetScreen(bool mainScreen);
    void SetKind(uint8_t kind);
    void SetTableMode(uint8_t mode);
    void SelectIndex(int index);
    void PaintBelowMin();
    void PaintAboveMax();

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormClose(QObject* Sender, TCloseAction& Action) override;
    void Timer_FOVTableTimer(QObject* Sender);
    // Draws every cell: the beam's colour for the selectable steps, white for the others.
    void StringGrid_FOVDrawCell();
    void StringGrid_FOVSelectCell(QObject* Sender, int ACol, int ARow, bool& CanSelect);
    // The mouse released over the cell (col, row).
    void StringGrid_FOVMouseUp(int col, int row);
    void StringGrid_FOVDblClick(QObject* Sender);

    // The beam colour of the selectable cells.
    [[nodiscard]] TColor GridColor() const { return gridColor_; }
    // The fill of the cell as last drawn.
    [[nodiscard]] TColor CellColor(int col, int row) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillCells();
    [[nodiscard]] uint8_t servedKind() const;
    // The strip whose screen the window serves.
    [[nodiscard]] TScreenTools* servedTools() const;
    [[nodiscard]] uint8_t servedListMode() const;
    TColor gridColor_ = 0xFFFF00;
};

extern TMagSelectDlg* MagSelectDlg;
