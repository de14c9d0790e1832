#pragma once
// "Multi Slot Manager": runs the auto execution window's list unattended over
// the marked slots of one cassette. For each marked slot holding a sample the
// sample loader loads it, the auto execution window's Start runs the list, and
// the loader unloads it again. The marks live in the automatic-processing
// parameters ("Slot Map Info"), one cell per slot with the highest at the top.

#include <array>
#include <utility>

#include <QString>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"

class TKyrBtn;
class TPanel;
class TStringGrid;

class TFormMultiSlotsManager : public TForm
{
    Q_OBJECT
public:
    static constexpr int kMaxSlots = 25;
    // A loader button still down after this long ends the run.
    static constexpr int64_t kTransferBoundMs = 30LL * 60 * 1000;

    explicit TFormMultiSlotsManager(QWidget* parent = nullptr);
    ~TFormMultiSlotsManager() override;

    TPanel* PanelSlotCtrl;
    TKyrBtn* KyrBtnStartMulitiSlots;
    TPanel* PanelSlotDisplay;
    TStringGrid* StringGridSampleMap;

    bool StopRequested = false;
    std::array<bool, kMaxSlots> SlotMarked{};
    std::array<bool, kMaxSlots> SlotCurrent{};
    int CurrentSlotNo = -1;
    QString RunDate;

    void FormCreate(QObject* Sender) override;
    void LoadSlotMap();
    void SaveSlotMap();
    void StringGridSampleMapSelectCell(int column, int row);
    // The colours of a row's cell: background and text.
    [[nodiscard]] std::pair<TColor, TColor> CellColors(int row) const;
    void SetCurrentSlot(int index);
    void WaitMs(int64_t ms);
    void KyrBtnStartMulitiSlotsClick(QObject* Sender);

    // True while a run goes on (the auto execution window asks).
    [[nodiscard]] bool Running() const;

private:
    void runSlots();
    bool checkStart(int& pod);
    // Starts the loader's load or unload and waits while it runs; false (after
    // a message naming the slot) when it still runs after the bound.
    bool transfer(bool load, const char* what, int slot);
    [[nodiscard]] bool sampleOnRoute() const;
    void drawGrid();
    bool running_ = false;
};

extern TFormMultiSlotsManager* FormMultiSlotsManager;
