#pragma once
// "Edit Class Code": the class code of one defect; "Alignment Type": which
// alignment the wafer alignment uses.

#include "platform/vcl/Forms.h"

class TLabel;
class TEdit;
class TButton;
class TRadioButton;

class TFormEditClassCode : public TForm
{
    Q_OBJECT
public:
    explicit TFormEditClassCode(QWidget* parent = nullptr);
    TLabel* LabelDefectID;
    TEdit* EditClassCode;
    TButton* OKBtn;
    TButton* CancelBtn;
    void SetDefectID(int id);
    void SetClassCode(int code);
    // Raise EConvertError for a text that is not a whole number.
    [[nodiscard]] int GetDefectID() const;
    [[nodiscard]] int GetClassCode() const;
    void FormShow(QObject* Sender) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class TFormAlignType : public TForm
{
    Q_OBJECT
public:
    explicit TFormAlignType(QWidget* parent = nullptr);
    TRadioButton* RadioDieReference;
    TRadioButton* RadioDefects;
    TRadioButton* RadioOneDie;
    TButton* OKBtn;
    // 0 die reference, 1 defects, 2 one die; 0 when none is chosen.
    [[nodiscard]] int AlignType() const;
};

extern TFormEditClassCode* FormEditClassCode;
extern TFormAlignType* FormAlignType;
