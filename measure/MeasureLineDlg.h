#pragma once
// The small windows that edit the lines and procedures of the recipe shown in
// the measure view: "Line Properties", "Line Parameter", "Procedure
// Properties" and "Line Offset". They work directly on the collections of the
// view's measure area and on the view's line selector.

#include <array>
#include <cstdint>

#include "measure/MeasureLineControl.h"
#include "platform/vcl/Forms.h"

class TButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TGroupBox;
class TIntegerEdit;
class TLabel;
class TNumEdit;
class TPageControl;
class TPanel;
class TRadioButton;
class TRadioGroup;
class TRealEdit;
class TSpinEdit;
class TTabSheet;

class TKYRPropertyDlg_MeasureLine : public TForm
{
    Q_OBJECT
public:
    explicit TKYRPropertyDlg_MeasureLine(QWidget* parent = nullptr);

    void FormShow(QObject* Sender) override;

    TSpinEdit* SpinEdit_LineID;
    TPanel* Panel_LinePInfo;
    TRadioButton* RadioButton_Up;
    TRadioButton* RadioButton_Down;
    TSpinEdit* SpinEdit_EdgePosition;
    TComboBox* ComboBox_EdgeSearch;
    TNumEdit* NumEdit_X;
    TNumEdit* NumEdit_Y;
    TNumEdit* NumEdit_LengthX;
    TNumEdit* NumEdit_LengthY;
    TEdit* Edit_Angle;
    TRadioButton* RadioButton_LockFree;
    TRadioButton* RadioButton_LockH;
    TRadioButton* RadioButton_LockV;
    TButton* Button_Parameter;
    TRadioGroup* RadioGroup_Mode;
    TCheckBox* CkBox_Repositioning;
    TGroupBox* GroupBox_BasePosition;
    TIntegerEdit* IntegerEdit_Base1;
    TIntegerEdit* IntegerEdit_Base2;
    TRealEdit* RealEdit_OffsetX;
    TRealEdit* RealEdit_OffsetY;
    TButton* Button_Close;
    TButton* Button_Apply;
    TButton* Button_Cancel;

    // Fills the dialog from the view's selected line (selecting line 1 when none is).
    void ShowLine();
    // The captions of the two search directions of a line of this angle, the
    // line's own direction first.
    [[nodiscard]] static std::array<QString, 2> SearchDirections(double angle);

    void ComboBox_EdgeSearchChange(QObject* Sender);
    void SpinEdit_LineIDChange(QObject* Sender);
    void SpinEdit_EdgePositionChange(QObject* Sender);
    void RadioButton_SlopeClick(QObject* Sender);
    void RadioButton_LockClick(QObject* Sender);
    void RadioGroup_ModeClick(QObject* Sender);
    void CkBox_RepositioningClick(QObject* Sender);
    void IntegerEdit_BaseChange(QObject* Sender);
    void RealEdit_OffsetChange(QObject* Sender);
    void Button_ApplyClick(QObject* Sender);
    void Button_CloseClick(QObject* Sender);
    void Button_ParameterClick(QObject* Sender);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] TMLineData* Line() const;
    void ShowDirection(const TMLineData& line);
    // The fields into the line of that index, which becomes the selected one.
    void Apply(int index);
    bool filling_ = false;
};

class TKYRPropertyDlg_MeasureParameter : public TForm
{
    Q_OBJECT
public:
    explicit TKYRPropertyDlg_MeasureParameter(QWidget* parent = nullptr);

    TPageControl* PageControl_Parameter;
    TTabSheet* TabSheet_Parameter;
    TRadioGroup* RadioGroup_Mode;
    // The record's fields in the order of the page.
    static constexpr int kFields = 15;
    std::array<TRealEdit*, kFields> Edits {};
    std::array<TLabel*, kFields> Labels {};
    TButton* Button_OK;
    TButton* Button_Cancel;

    TMLineParam Param; // the record on display
    TMLineParam NormalParam;
    TMLineParam VarianceParam;
    // Edits the line collection's two default records rather than one line's.
    bool EditDefaults = false;

    // Fills the dialog and shows it modally; the modal result.
    int ShowParameters();
    // The edit of a record field by its label ("Peak Threshold(%)").
    [[nodiscard]] TRealEdit* EditOf(const QString& label) const;

    void RadioGroup_ModeClick(QObject* Sender);
    void EditChange(int field);
    void Button_OKClick(QObject* Sender);
    void Button_CancelClick(QObject* Sender);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillEdits();
    [[nodiscard]] bool VarianceShown() const;
    bool filling_ = false;
};

// The offsets of one procedure's lines, as the procedure keeps them.
struct TLineOffsetGroup {
    int32_t OffsetNum = 0;
    std::array<int32_t, TMProcedureData::kMaxOffsets> OffsetLine {};
    std::array<double, TMProcedureData::kMaxOffsets> OffsetSt {};
    std::array<double, TMProcedureData::kMaxOffsets> OffsetEd {};

    [[nodiscard]] static TLineOffsetGroup Of(const TMProcedureData& procedure);
    void StoreInto(TMProcedureData& procedure) const;
};

class TFormLineOffset : public TForm
{
    Q_OBJECT
public:
    static constexpr int kRows = 4;
    explicit TFormLineOffset(QWidget* parent = nullptr);

    std::array<TIntegerEdit*, kRows> IntegerEdit_Line {};
    std::array<TRealEdit*, kRows> RealEdit_Offset {};
    TButton* Button_Close;

    uint8_t MeasureType = 0;
    std::array<int32_t, TMProcedureData::kSlots> LineNo {};
    TLineOffsetGroup Offsets;

    // Takes the lines that carry offsets for the type, each once, keeping
    // the offsets of those already there; then shows the rows.
    void RebuildOffsets();
    void ShowOffsets();
    void RealEdit_OffsetChange(int row);
    void Button_CloseClick(QObject* Sender);

private:
    bool filling_ = false;
};

class TKYRPropertyDlg_MeasureRule : public TForm
{
    Q_OBJECT
public:
    explicit TKYRPropertyDlg_MeasureRule(QWidget* parent = nullptr);

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormHide(QObject* Sender) override;

    TSpinEdit* SpinEdit_ProcedureID;
    TPanel* Panel_ProcPInfo;
    TEdit* Edit_Name;
    TComboBox* ComboBox_Type;
    TButton* Button_Offset;
    // A1 ... A4, B1 ... B4.
    std::array<TSpinEdit*, TMProcedureData::kSlots> SpinEdit_Line {};
    // The captions before A1, A3, B1 and B3.
    std::array<TLabel*, 4> Label_Operand {};
    // The "X" between the two lines of a point: A1 x A2, A3 x A4, B1 x B2, B3 x B4.
    std::array<TLabel*, 4> Label_Cross {};
    std::array<TLabel*, 2> Label_Dash {};
    TRadioGroup* RadioGroup_Component;
    TEdit* Edit_CalibFile;
    TButton* Button_OK;
    TButton* Button_Apply;
    TButton* Button_Cancel;

    // Shows the procedure ItemIndex of the view's collection.
    void ShowProcedure();
    // Which slot selectors a measure type shows, in the order A1 ... B4.
    [[nodiscard]] static std::array<bool, TMProcedureData::kSlots> VisibleSlots(uint8_t type);
    void SyncLineOffset();

    void SpinEdit_ProcedureIDChange(QObject* Sender);
    void ComboBox_TypeChange(QObject* Sender);
    void SpinEdit_LineChange(int slot);
    void Button_OffsetClick(QObject* Sender);
    void Button_ApplyClick(QObject* Sender);
    void Button_OKClick(QObject* Sender);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowLayout(uint8_t type);
    void Apply();
    bool filling_ = false;
};

extern TKYRPropertyDlg_MeasureLine* KYRPropertyDlg_MeasureLine;
extern TKYRPropertyDlg_MeasureParameter* KYRPropertyDlg_MeasureParameter;
extern TKYRPropertyDlg_MeasureRule* KYRPropertyDlg_MeasureRule;
extern TFormLineOffset* FormLineOffset;
