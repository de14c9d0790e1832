#pragma once
// "Property": the scan settings the processing scans read while they build
// the scan of an area (fixed DAC increments of the overlap and stretch scans,
// the section display, frame and line blanking) and the debug page whose memo
// collects the scan builders' debug lines. The values live only in the
// controls for the run of the program.
//
// The two "Rect To BMP" buttons draw the processing view's current area, or
// the union of all its areas, white on black into "BinBitmapTmp.bmp" in the
// common data location and convert that bitmap into vectors with the
// bitmap conversion window's settings and the area's shrink and dwell.

#include <cstdint>

#include "platform/vcl/Forms.h"

class QKeyEvent;
class TButton;
class TCheckBox;
class TGroupBox;
class TKyrBtn;
class TMemo;
class TNumEdit;
class TPageControl;
class TSpinEdit;
class TTabSheet;

class TScanModeSetDlg : public TForm
{
    Q_OBJECT
public:
    explicit TScanModeSetDlg(QWidget* parent = nullptr);

    TPageControl* PageControl_ScanMode;
    TTabSheet* TabSheet_OverlapSet; // "Overlap Setting"
    TCheckBox* CheckBox_Manual;
    TSpinEdit* SpinEdit_ScanIncX;
    TSpinEdit* SpinEdit_ScanIncY;
    TTabSheet* TabSheet_StretchSetting; // "Stretch Setting"
    TCheckBox* CheckBox_StretchDo;
    TSpinEdit* SpinEdit_ScanIncXStretch;
    TSpinEdit* SpinEdit_ScanIncYStretch;
    TTabSheet* TabSheet_SectionDisp; // "Section Disp"
    TCheckBox* CkBox_SectionMode;
    TSpinEdit* SpinEdit_SectionHeight;
    TTabSheet* TabSheet_BlankingSetting; // "Blanking Setting"
    TCheckBox* CkBox_FrameBlanking;
    TNumEdit* NumEdit_FrameBlanking;
    TCheckBox* CkBox_LineBlanking;
    TNumEdit* NumEdit_LineBlanking;
    TCheckBox* CkBox_B_WaitBlanking; // hidden; nothing reads it
    TNumEdit* NumEdit_B_WaitBlanking;
    TTabSheet* TabSheet_ScanDebug; // "Debug"
    TMemo* Memo_ScanDebug;
    TGroupBox* KyrGroupBox_RectToBMP; // "Rect To BMP"
    TKyrBtn* KyrBtn_ConvBMPOne;
    TKyrBtn* KyrBtn_ConvBMPAll;
    TButton* OKBtn;
    TButton* CancelBtn;

    void FormShow(QObject* Sender) override;
    void OKBtnClick(QObject* Sender);
    // Puts the four increments back as they were at the last show.
    void CancelBtnClick(QObject* Sender);

    // Appends a debug line to Memo_ScanDebug while the dialog is shown and
    // the logged-in user is an engineer (level 3); otherwise nothing.
    void AddScanDebugText(const QString& text);

    void KyrBtn_ConvBMPOneClick(QObject* Sender);
    void KyrBtn_ConvBMPAllClick(QObject* Sender);
    // The pages a user of this level sees, set at every opening: operators
    // (levels 1 and 2) only "Stretch Setting" and "Debug", the others all.
    void ShowPagesForLevel(int level);
    // Converts the bitmap file with the shrink and dwell of area k (from 0).
    void ConvertAreaBitmap(int k);
    // "BinBitmapTmp.bmp" in the common data location.
    [[nodiscard]] static QString AreaBitmapFile();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool shown_ = false;
    int32_t incX_ = 4;
    int32_t incY_ = 4;
    int32_t incXStretch_ = 4;
    int32_t incYStretch_ = 4;
};

extern TScanModeSetDlg* ScanModeSetDlg;
