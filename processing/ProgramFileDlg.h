#pragma once
// "Program Type Properties": the settings of the processing view's open
// program file (pre- and post-scan, drift correction file, gas injector
// switches, tilt view angle) and its list of programs. It works on the
// view's program file object itself: OK writes the file, Cancel reads it
// again into the same object. While it is open the view's program lists stay
// disabled.

#include "platform/vcl/Forms.h"

class TButton;
class TCheckBox;
class TComboBox;
class TKyrLabel;
class TLabel;
class TProgramFile;
class TSpeedButton;
class TStringGrid;

class TKYRPropertyDlg_ProgramFile : public TForm
{
    Q_OBJECT
public:
    explicit TKYRPropertyDlg_ProgramFile(QWidget* parent = nullptr);

    TComboBox* CbBox_ProgramFileName;
    TKyrLabel* KyrLabel_ProgramType;
    TKyrLabel* KyrLabel_Author;
    TKyrLabel* KyrLabel_Date;
    TKyrLabel* KyrLabel_Comment;
    TCheckBox* CkBox_PreScan;
    TComboBox* CbBox_PreScanName;
    TComboBox* CbBox_PreScanSpeed;
    TCheckBox* CkBox_PostScan;
    TComboBox* CbBox_PostScanName;
    TComboBox* CbBox_PostScanSpeed;
    TSpeedButton* SPB_DriftFile;
    TLabel* Label_DriftData;
    TCheckBox* CkBox_GunOnTimeCtrl;
    TCheckBox* CkBox_AutoGunDown;
    TComboBox* CbBox_TiltViewAngle;
    TStringGrid* StringGrid_ProgramDataList;
    TSpeedButton* SPB_DataAdd;
    TSpeedButton* SPB_DataRemove;
    TSpeedButton* SPB_CreateNewFile;
    TButton* Btn_OK;
    TButton* Btn_Cancel;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormClose(QObject* Sender, TCloseAction& Action) override;
    void Btn_OKClick(QObject* Sender);
    void Btn_CancelClick(QObject* Sender);
    void CbBox_ProgramFileNameChange(QObject* Sender);
    // The check boxes and lists of the settings (the sender tells which).
    void SettingChange(QObject* Sender);
    void CbBox_TiltViewAngleChange(QObject* Sender);
    void SPB_DataAddClick(QObject* Sender);
    void SPB_DataRemoveClick(QObject* Sender);
    void SPB_DriftFileClick(QObject* Sender);
    void SPB_CreateNewFileClick(QObject* Sender);
    // The program list grid from the file's names.
    void RefreshProgramList();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    [[nodiscard]] static TProgramFile* file();
    // The drift file's name in both labels.
    void showDriftName(const QString& path);
};

extern TKYRPropertyDlg_ProgramFile* KYRPropertyDlg_ProgramFile;
