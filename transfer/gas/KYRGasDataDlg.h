#pragma once
// "Gas Injector Data": the modal dialog in which the maintenance window
// defines or edits a gas of its gas lists. The maintenance window fills the
// controls from the gas and takes them back after OK; the dialog offers the
// port and line choices by the installed options, enables the controls by
// the user level and moves the focus on with the Enter key.

#include <cstdint>

#include <QString>

#include "platform/vcl/Forms.h"

class TButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TLabel;
class TNumEdit;
class TPanel;

class TKYRGasDataDlg : public TForm
{
    Q_OBJECT
public:
    explicit TKYRGasDataDlg(QWidget* parent = nullptr);

    TPanel* Panel1;
    TEdit* Edit_Name;
    TComboBox* CbBox_InputType;
    TComboBox* CbBox_GunPort;
    TComboBox* CbBox_MGSLine;
    TCheckBox* CheckBox_SEMEnable;
    TCheckBox* CheckBox_WithEV1;
    TCheckBox* CheckBox_WithEV2;
    TNumEdit* NumEdit_LifeTime;
    TNumEdit* NumEdit_DeltaX;
    TNumEdit* NumEdit_DeltaY;
    TButton* Btn_OK;
    TButton* Btn_Cancel;

    // "Not MGS", "Line A" .. "Line E", "W Gas" (option "MGS") or "Reservoir".
    [[nodiscard]] static QString LineName(int line);

    // Fills the port and line lists by the installed options.
    void FormCreate(QObject* Sender) override;
    // Level 3 and above may edit the name, port, line, life and the three
    // check boxes; every lower level may not.
    void FormShow(QObject* Sender) override;
    // Enter moves the focus to the next control and is consumed.
    bool FormKeyPress(QObject* Sender, int key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

extern TKYRGasDataDlg* KYRGasDataDlg;
