#pragma once
// The thirteen pages of process parameters that both program editors carry
// (the program property editor and the program template editor): Rough,
// Finish, F.Rough, F.Finish, Extra 1 to 3, Slice, Bottom Cut, Side Cut, Depo,
// Mark and S.D.C. The pages hold no values of their own: every handler writes
// the one field of the control that changed straight into the program the
// owning editor edits, and ShowPages fills every control from it. The owner
// says which program that is (Program) and whether it is the template editor,
// whose few differences (the Depo condition list drawn plainly, the Extra 3
// end-ratio range, the slice count text) are kept here too.

#include <array>
#include <cstdint>
#include <functional>

#include <QObject>
#include <QString>

class QWidget;
class TCheckBox;
class TComboBox;
class TGroupBox;
class TLabel;
class TNumEdit;
class TPageControl;
class TPanel;
class TProgramData;
class TRadioButton;
class TRadioGroup;
class TSpinEdit;
class TTabSheet;

// The pages that carry a beam panel, in the order of their suffixes.
enum class TBeamPage : uint8_t { Rough, Finish, Extra1, Extra2, Extra3, Slice, BCut, SCut, Depo, Mark };
inline constexpr int kBeamPageCount = 10;

// The controls of one page's beam panel (nullptr where the page has none).
struct TBeamPanel {
    TPanel* Panel = nullptr; // Panel_ImageCond<suffix>
    TComboBox* CbBox_CondName = nullptr;
    TComboBox* CbBox_Dwell = nullptr;
    TComboBox* CbBox_ScanMode = nullptr;
    TLabel* Label_Overlap = nullptr;
    TSpinEdit* SpinEdit_Overlap = nullptr;
    TCheckBox* CkBox_GAE = nullptr;
    TComboBox* CbBox_GAE = nullptr;
    TCheckBox* CkBox_DriftOnOff = nullptr;
    TNumEdit* NumEditDriftInt = nullptr;
    TCheckBox* CkBox_TiltOn = nullptr;
    TNumEdit* NumEdit_TiltOffset = nullptr;
    TSpinEdit* SpinEdit_DownStep = nullptr;
};

// One Extra page's own controls.
struct TExtraPage {
    TNumEdit* Width = nullptr;
    TNumEdit* Widen = nullptr;
    TNumEdit* DepthRatio = nullptr;
    TNumEdit* Leave = nullptr;
    TRadioGroup* Type = nullptr;
    TNumEdit* Step = nullptr;
    TNumEdit* Feed = nullptr;
    TCheckBox* ThickMonit1st = nullptr;
    TCheckBox* ThickMonit2nd = nullptr;
    TCheckBox* UsePER1st = nullptr;
    TCheckBox* UsePER2nd = nullptr;
    TNumEdit* ProcEndRatio1st = nullptr;
    TNumEdit* ProcEndRatio2nd = nullptr;
};

class TProcessPages : public QObject
{
    Q_OBJECT
public:
    // Appends the pages to the page control (after whatever it holds).
    TProcessPages(TPageControl* pages, bool templateEditor, QObject* owner);

    // The program the pages edit; nullptr makes every handler inert.
    std::function<TProgramData*()> Program;
    // The General page's Size edit, which the Depo condition rule reads.
    std::function<double()> GeneralSize;
    [[nodiscard]] bool TemplateEditor() const { return templateEditor_; }

    TTabSheet* TabSheet_Rough;
    TTabSheet* TabSheet_Finish;
    TTabSheet* TabSheet_FCRough;
    TTabSheet* TabSheet_FCFinish;
    std::array<TTabSheet*, 3> TabSheet_Extra {};
    TTabSheet* TabSheet_Slice;
    TTabSheet* TabSheet_BCut;
    TTabSheet* TabSheet_SCut;
    TTabSheet* TabSheet_Depo;
    TTabSheet* TabSheet_Mark;
    TTabSheet* TabSheet_LineMark;

    std::array<TBeamPanel, kBeamPageCount> Beam;
    [[nodiscard]] const TBeamPanel& BeamOf(TBeamPage page) const { return Beam[static_cast<size_t>(page)]; }

    // Rough / F.Rough
    TPanel* Panel_RoughSetting;
    TPanel* Panel_FCRoughSetting;
    TNumEdit* NumEdit_RoughMargin;
    TLabel* Label_RoughWiden;
    TNumEdit* NumEdit_RoughWiden;
    TLabel* Label_RoughDepthRatio;
    TNumEdit* NumEdit_RoughDepthRatio;
    TNumEdit* NumEdit_SpreadAngleSlope;
    TRadioGroup* RdGroup_SlopeTypeFCRough;
    TNumEdit* NumEdit_FCRoughStep;
    TCheckBox* CkBox_SlopeTem;
    // Finish / F.Finish
    TPanel* Panel_FinishSetting;
    TPanel* Panel_FCFinshSetting;
    TNumEdit* NumEdit_FinishWidth;
    TLabel* Label_FinishWiden;
    TNumEdit* NumEdit_FinishWiden;
    TLabel* Label_FinishDepthRatio;
    TNumEdit* NumEdit_FinishDepthRatio;
    TRadioGroup* RdGroup_SlopeTypeFCFinish;
    TNumEdit* NumEdit_FCFinishStep;
    // Extra 1 to 3
    std::array<TExtraPage, 3> Extra;
    // Slice
    TNumEdit* NumEdit_SliceHeight;
    TNumEdit* NumEdit_SliceFeed;
    TNumEdit* NumEdit_SliceWiden;
    TNumEdit* NumEdit_SliceDepthRatio;
    TLabel* Label_SliceCount;
    // Bottom Cut
    TNumEdit* NumEdit_BCutWidth;
    TNumEdit* NumEdit_BCutWiden;
    TNumEdit* NumEdit_BCutDepth;
    TNumEdit* NumEdit_BCutWallHeight;
    // Side Cut
    TNumEdit* NumEdit_SCutWidth;
    TNumEdit* NumEdit_SCutHeight;
    TNumEdit* NumEdit_SCutDepth;
    TNumEdit* NumEdit_SCutPosition;
    // Depo
    TLabel* Label_DepoWidth;
    TNumEdit* NumEdit_DepoWidth;
    TNumEdit* NumEdit_DepoWiden;
    TNumEdit* NumEdit_DepoThick;
    TComboBox* CbBox_GasDepo;
    TComboBox* CbBox_DepoSetting;
    TCheckBox* CkBox_GetSEMRef;
    // Mark
    TNumEdit* NumEdit_MarkDistance;
    TNumEdit* NumEdit_MarkSize;
    TNumEdit* NumEdit_MarkHeight;
    TNumEdit* NumEdit_MarkDepth;
    // S.D.C.
    TNumEdit* NumEdit_LineDistance;
    TNumEdit* NumEdit_LineOffset;
    TNumEdit* NumEdit_LineWidth;
    TNumEdit* NumEdit_LineProcTime;
    TRadioButton* RdButton_LinePosLeft;
    TRadioButton* RdButton_LinePosRight;
    TComboBox* CbBox_CondNameLine;
    TCheckBox* CheckBoxPositionConfirmSDC;
    TLabel* Label_ScanSpeedSDC;
    TComboBox* ComboBoxScanSpeedSDC;

    // --- lists ---
    // Beam conditions and dwell times of the ion scan control into the
    // listed pages (item 0 and item 4 selected), scan modes (item 0).
    void FillBeamLists(std::initializer_list<TBeamPage> pages);
    // The eight G.A.E. gas lists (no selection) and the Depo gas list (item 0).
    void FillGasLists();
    // The S.D.C. condition list (item 3).
    void FillLineConditionList();

    // --- Fast Cross: the Rough and Finish beam panels and their Widen and
    // Depth (%) controls move to the F.Rough and F.Finish pages and back ---
    void MoveToFastCross(bool fast);

    // Fills every page from the program; progType decides the ROUGH slope rule.
    void ShowPages(TProgramData& program);

    // --- page handlers (the changed control is the sender) ---
    void RoughChange(QObject* Sender);
    void FinishChange(QObject* Sender);
    void Extra1Change(QObject* Sender);
    void Extra2Change(QObject* Sender);
    void Extra3Change(QObject* Sender);
    void SliceChange(QObject* Sender);
    void DepoChange(QObject* Sender);
    void MarkChange(QObject* Sender);
    void LineMarkChange(QObject* Sender);
    void BottomCutChange(QObject* Sender);
    void SideCutChange(QObject* Sender);
    // Dwell check of one beam panel (on leaving its dwell list).
    void DwellExit(TBeamPage page);
    void RdGroup_SlopeTypeFCRoughClick(QObject* Sender);
    void RdGroup_SlopeTypeFCFinishClick(QObject* Sender);
    void ExtraTypeClick(int extra);
    void CkBox_SlopeTemClick(QObject* Sender);
    void LeaveExtraExit(int extra);
    void ThickParaChangeExtra(int extra, QObject* Sender);
    void CbBox_DepoSettingChange(QObject* Sender);
    void CheckBoxPositionConfirmSDCClick(QObject* Sender);
    void ComboBoxScanSpeedSDCChange(QObject* Sender);

    // The Depo condition rule of the program property editor: whether the
    // item at the index of the Depo condition list may be used now.
    [[nodiscard]] bool IsDepoConditionUsable(int index) const;

    // The selected item of a cut-type group for a stored pair; the pair of a
    // selected item (item -1: no selection).
    [[nodiscard]] static int CutTypeItem(uint8_t scanMethod, uint8_t finishType, int itemCount);
    [[nodiscard]] static std::pair<uint8_t, uint8_t> CutTypePair(int item);

private:
    void buildBeamPanel(TBeamPage page, QWidget* parent);
    void buildRough();
    void buildFinish();
    void buildExtra(int extra);
    void buildSlice();
    void buildBottomCut();
    void buildSideCut();
    void buildDepo();
    void buildMark();
    void buildLineMark();
    TNumEdit* numEdit(QWidget* parent, const QString& name, const QString& caption, double min, double max,
        const QString& format, int x, int y, TBeamPage page, TLabel** label = nullptr);
    void connectPage(QWidget* control, TBeamPage page);
    void beamChange(TBeamPage page, QObject* sender);
    void extraChange(int extra, QObject* sender);
    void showBeam(TBeamPage page, TProgramData& program);
    void showExtra(int extra, TProgramData& program);
    void showSliceCount(double width, double feed, int plus);
    void fillDepoSettings(const QString& gas);
    void updateThickEnables(int extra);

    bool templateEditor_;
    TPageControl* pages_;
};

// Number text of the editors' lists and grids: the general decimal form with
// at most 15 significant digits and no trailing zeros.
[[nodiscard]] QString ProgNumberText(double value);
// Takes a typed value into a numeric edit as leaving it would (the edit's
// range and its refusal by name); false when the typed text was refused, so
// the caller changes nothing more.
bool CommitNumEdit(TNumEdit* edit);
// Shows a value in a numeric edit without marking it changed by the operator.
void ShowNumEdit(TNumEdit* edit, double value);
// Takes a dwell list's text into the dwell: a text that is no number, or a
// dwell below 0.375 us, puts the stored dwell back, beeps and names the
// field, the text and the range once.
void TakeDwellText(TComboBox* box, double& dwell);
