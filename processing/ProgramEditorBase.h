#pragma once
// What the two program editors share: the window with its General page, the
// process pages, the Process page, OK and Cancel, the layout chosen by
// program type and user level, the Fast Cross switch and the handlers of the
// General page. The program property editor edits the processing view's
// current program, the program template editor the current program of the
// view's program file; each says which (Program) and adds its own header and
// buttons.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/vcl/Forms.h"
#include "processing/ProcParam.h"

class QKeyEvent;
class TButton;
class TCheckBox;
class TComboBox;
class TGroupBox;
class TKyrLabel;
class TLabel;
class TNumEdit;
class TPageControl;
class TPanel;
class TProcessPages;
class TProgramData;
class TProgramFile;
class TStringGrid;
class TTabSheet;

class TProgramEditorBase : public TForm
{
    Q_OBJECT
public:
    TProgramEditorBase(bool templateEditor, QWidget* parent);
    ~TProgramEditorBase() override;

    // The program the window edits; nullptr makes every handler inert.
    [[nodiscard]] virtual TProgramData* Program() const = 0;

    TPanel* Panel_Header;
    TKyrLabel* KyrLabel_ProgramType;
    TPageControl* PageControl_ProgramData;
    TTabSheet* TabSheet_CrossSection;
    TProcessPages* Pages;
    TTabSheet* TabSheet_ProgramNormal;
    TPanel* Panel_Buttons;
    TButton* Btn_OK;
    TButton* Btn_Cancel;

    // General page
    TNumEdit* NumEdit_XPosCross;
    TNumEdit* NumEdit_YPosCross;
    TComboBox* CbBox_Window;
    TNumEdit* NumEdit_SizeCross;
    TLabel* Label_Angle;
    TComboBox* CbBox_Angle;
    TNumEdit* NumEdit_ParameterCross;
    TComboBox* CbBox_ScanDirec;
    TComboBox* CbBox_Material;
    TLabel* Label_Leave;
    TNumEdit* NumEdit_Leave;
    TCheckBox* CkBox_FastCross;
    TGroupBox* GrBox_FastCross;
    TNumEdit* NumEdit_PeakThresh;
    TNumEdit* NumEdit_TailThresh;
    TGroupBox* GrBox_Process;
    TCheckBox* CkBox_Mark;
    TCheckBox* CkBox_Depo;
    TCheckBox* CkBox_Rough;
    TCheckBox* CkBox_Finish;
    TCheckBox* CkBox_Extra1;
    TCheckBox* CkBox_Extra2;
    TCheckBox* CkBox_Extra3;
    TCheckBox* CkBox_Slice;
    TCheckBox* CkBox_CutButtom;
    TCheckBox* CkBox_CutSide;
    TCheckBox* CkBox_Line;
    // Process page
    TComboBox* CbBox_ProcessWindow;
    TStringGrid* StringGrid_ProcessList;

    // The undo point: a copy of the program taken at show (and after the
    // property editor's New and Save, or the template editor's choice of
    // another program).
    std::unique_ptr<TProgramData> FBackupData;

    void FormCreate(QObject* Sender) override;
    void FormDestroy(QObject* Sender) override;

    void CkBox_FastCrossClick(QObject* Sender);
    void CkBox_SlopeTemClick(QObject* Sender);
    void NumEdit_XPosCrossExit(QObject* Sender);
    void NumEdit_YPosCrossExit(QObject* Sender);
    void NumEdit_SizeCrossExit(QObject* Sender);
    void NumEdit_ParameterCrossExit(QObject* Sender);
    void NumEdit_LeaveExit(QObject* Sender);
    void NumEdit_PeakThreshExit(QObject* Sender);
    void NumEdit_TailThreshExit(QObject* Sender);
    // The property editor's Window list; the template editor's two window lists.
    void CbBox_WindowChange(QObject* Sender);
    void CbBox_AngleChange(QObject* Sender);
    void CbBox_ScanDirecChange(QObject* Sender);
    void CbBox_MaterialChange(QObject* Sender);
    // One handler for the eleven process boxes (the sender tells which).
    void ProcessBoxClick(QObject* Sender);

    // Fills the General page and the process pages from the program.
    void ShowProgramData();
    // Fills the Process page.
    virtual void ShowProcessList() = 0;

    // The type the last show laid the pages out for.
    [[nodiscard]] uint8_t LayoutType() const { return layoutType_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The editor's own part of the General page's fill (the header labels);
    // false when there is nothing to show.
    virtual bool showHeader(TProgramData& program) = 0;
    // Show steps shared by both editors: the rights and the layout by type
    // (steps 1 and 2), and the read-only narrowing (step 5).
    void applyRightsAndLayout(uint8_t type);
    void applyReadOnlyLevel();
    // Step 3's list refill of the editors.
    void refillLists(uint8_t type);
    // Step 3's slope and Depo/tilt settings by type.
    void applySlopeAndTilt(uint8_t type, bool uncheckCrossSlope);
    // TEM Sample: the F.Rough group as "Rough Type" with the finish types,
    // the Slope box shown with the program's SLOPECUBE, and its handler.
    void applyTemRoughType(const TProgramData& program);
    // The Fast Cross box from CROSSTYPE (0 off, 1 on, else unchanged), then its handler.
    void applyCrossType(uint8_t crossType);
    // The area records as Process page rows: at least minRows rows with the header.
    void fillProcessGrid(const std::vector<TProcParam>& areas, int minRows);
    // Types 0 and 4: the Process page only.
    void showProcessPageOnly(bool mps);
    [[nodiscard]] static uint8_t userLevel();
    [[nodiscard]] static QString userName();
    // The speed button and Save that only editing users see (none in the template editor).
    virtual void setEditButtonsVisible(bool) { }
    virtual void setApplyVisible(bool) { }

    bool templateEditor_;
    uint8_t layoutType_ = 1;
};

// Program types whose files are cross sections (CROSS, TEM, Rad & Idu).
[[nodiscard]] bool IsSectionType(uint8_t progType);
// The processing view's program file has a current program.
[[nodiscard]] TProgramData* CurrentProgramOfFile(TProgramFile* file);
