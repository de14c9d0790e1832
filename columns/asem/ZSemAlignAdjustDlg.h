#pragma once
// "Ap Align", the A-type SEM column's aperture and gun alignment dialog. The
// operator moves the aperture or gun alignment, as an offset or as its base,
// by clicking in a square pad or with two bars while the column shows its
// image; the focus wobbler, the emission scan, the condenser reverse switch,
// the high-current condenser mode and the rotation-offset switch help on the
// way. The values live in the optics record `TZSEMData` of `FormZSemAdj`,
// which sends them over CAN; the dialog keeps them per aperture and
// condenser mode in the record and, on Save, in the aperture-data files and
// the SEM beam conditions.
//
// Made hidden by the A-type SEM adjustment window. GUI thread.

#include <cstdint>

#include <QPoint>

#include "platform/vcl/Forms.h"

class TButton;
class TCheckBox;
class TKyrBtn;
class TLabel;
class TPageControl;
class TPaintBox;
class TPanel;
class TScrollBar;
class TTabSheet;
class TTimer;
class TZSEMData;

class TZSEMAlignDlg : public TForm
{
    Q_OBJECT
public:
    // The four things the pad and bars move.
    enum AlignMode : int { kApOffset = 0, kGunOffset = 1, kApBase = 2, kGunBase = 3 };
    // The bars' span; in the base modes it covers the whole 16-bit word.
    static constexpr int kBarLimit = 1000;
    static constexpr double kBaseScale = 32.767;
    // One pad pixel is this many bar steps; the pad is 201 pixels square.
    static constexpr int kPadStep = 10;
    static constexpr int kPadSize = 201;
    static constexpr int kMarkerRadius = 5;
    static constexpr int kMonitorMs = 200;
    static constexpr int kWobStartMs = 100;
    static constexpr int kWobFastPeriod = 639;
    static constexpr int kWobNormalPeriod = 1200;
    static constexpr double kEmiScanDwell = 1.3; // µs
    static constexpr int kEmiScanSpeed = 1;

    explicit TZSEMAlignDlg(QWidget* parent = nullptr);
    ~TZSEMAlignDlg() override;

    TPageControl* PageControl_ASEMAdjust;
    TTabSheet* TabSheet_ApAlign;
    TTabSheet* TabSheet_GunAlign;
    // "Ap Align" page.
    TKyrBtn* KyrBtn_ApAlignOffset;
    TKyrBtn* KyrBtn_ApAlignAt;
    TKyrBtn* KyrBtn_ApAlignSave;
    TKyrBtn* KyrBtn_Restore;
    TKyrBtn* KyrBtn_EFTWob;
    TScrollBar* ScrollBar_EHTWobAmp;
    TCheckBox* CheckBox_EHTWobFast;
    TCheckBox* CkBox_HiCurrent;
    TCheckBox* CkBox_RotationOffset;
    // "Gun Align" page.
    TKyrBtn* KyrBtn_GunAlignOffset;
    TKyrBtn* KyrBtn_GunAlignAt;
    TKyrBtn* KyrBtn_EmiScan;
    TKyrBtn* KyrBtn_CLReverse;
    TCheckBox* CkBox_LinkApAlign;
    // The pad and bars, moved to the page shown.
    TPanel* Panel_XYScrollBar;
    TPaintBox* PaintBox_ApAlign;
    TLabel* Label_XYScrollTitle;
    TScrollBar* ScrollBar_ApHorizon;
    TScrollBar* ScrollBar_ApVertival;
    TKyrBtn* KyrBtn_XRScrollReset;
    TLabel* Label_ApAlignXValue;
    TLabel* Label_ApAlignYValue;
    // Lower panel.
    TButton* Btn_OK;
    TButton* Btn_Cancel;
    TButton* Btn_Apply;
    TTimer* Timer_ApAlignMonitor;

    [[nodiscard]] int Mode() const { return mode_; }
    [[nodiscard]] double Scale() const { return scale_; }
    [[nodiscard]] QPoint PadCentre() const { return centre_; }
    // Where the marker was last drawn, in pad pixels.
    [[nodiscard]] QPoint Marker() const { return marker_; }
    // A position times a scale to the nearest whole number, halves to even.
    [[nodiscard]] static int32_t Scaled(double value);

    void StoreApAlignData(int apNo, int clMode);
    void RestoreApAlignData();
    void SetAlignMode(int mode);

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormClose(QObject* Sender, TCloseAction& Action) override;
    void FormKeyPress(char& Key);
    void Btn_OKClick(QObject* Sender);
    void PaintBox_ApAlignPaint(QPainter& canvas);
    void PaintBox_ApAlignMouseDown(int x, int y);
    void ScrollBar_ApHorizonScroll(int position);
    void ScrollBar_ApVertivalScroll(int position);
    void KyrBtn_ApAlignTypeClick(QObject* Sender);
    void KyrBtn_XRScrollResetClick(QObject* Sender);
    void KyrBtn_ApAlignSaveClick(QObject* Sender);
    void KyrBtn_RestoreClick(QObject* Sender);
    void KyrBtn_EFTWobClick(QObject* Sender);
    void ScrollBar_EHTWobAmpScroll(int position);
    void CheckBox_EHTWobFastClick(QObject* Sender);
    void CkBox_HiCurrentClick(QObject* Sender);
    void CkBox_RotationOffsetClick(QObject* Sender);
    void KyrBtn_EmiScanClick(QObject* Sender);
    void KyrBtn_CLReverseClick(QObject* Sender);
    void PageControl_ASEMAdjustChange(QObject* Sender);
    void Timer_ApAlignMonitorTimer();

private:
    void buildControls();
    // Moves one axis (0 X, 1 Y) to a bar value in the present mode.
    void moveAxis(int axis, int32_t value);
    void refreshApGrid();
    // Puts the rotation-offset switch back and stops a running wobbler.
    void restoreAids();
    [[nodiscard]] static TZSEMData* data();

    int mode_ = kApOffset;
    double scale_ = 1.0;
    QPoint centre_ { 101, 101 };
    QPoint marker_ { 101, 101 };
    // The dwell of the electron scan's speed 1 before the emission scan.
    double emiScanSavedDwell_ = 0.0;
};

extern TZSEMAlignDlg* ZSEMAlignDlg;
