#pragma once
// "Rad & Idu Utility": keeps the SEM image on a cross section milled slice
// by slice. It takes an SEM reference image before processing and an SEM
// progress image later, lets the scan control find the area that changed
// between the two (the milled region), and pans the SEM image so that this
// area sits centred horizontally with its upper edge a set distance above
// the centre. The work runs as steps of a sequencer driven by MonitSeq; the
// processing run starts the reference capture and the shift calculation and
// waits while IsBusy.

#include <cstdint>
#include <memory>

#include <QHash>
#include <QImage>
#include <QPoint>
#include <QString>

#include "platform/vcl/Forms.h"

class IniFile;
class TCheckBox;
class TEdit;
class TLabel;
class TPaintBox;
class TSequencer;
class TSpeedButton;
class TTimer;

class TFormCutSeeUtility : public TForm
{
    Q_OBJECT
public:
    explicit TFormCutSeeUtility(QWidget* parent = nullptr);
    ~TFormCutSeeUtility() override;

    TPaintBox* ImageDisplay = nullptr;
    TSpeedButton* BtnGetReferenceImage = nullptr;
    TSpeedButton* BtnGetProgressImage = nullptr;
    TSpeedButton* BtnCalculateDefference = nullptr;
    TEdit* EditOffsetFromUpperEdge = nullptr;
    TEdit* EditAreaRate = nullptr;
    TSpeedButton* SpeedButtonSavePara = nullptr;
    TCheckBox* DebugON = nullptr;
    TSequencer* Seq = nullptr;
    TTimer* MonitSeq = nullptr;

    bool Busy = false;
    uint8_t ImageKind = 0; // 0 reference, 1 progress
    bool Aborted = true;
    uint8_t Condition = 11;
    uint8_t SearchSpeed = 2;
    int32_t SearchMagCode = 12;
    int32_t Wait = 0; // ms
    int64_t StepTime = 0;
    double ShiftX = 0.0; // pixels
    double ShiftY = 0.0;
    double RegionWidth = 5.0; // um
    double RegionHeight = 5.0;
    int32_t SavedAcbTarget = 0;
    uint8_t Detector = 0; // 0 image 1, 1 image 2, 2 added
    // The last search: its count and corners (top left, top right, bottom right, bottom left).
    int FoundCount = 0;
    QPoint Corners[4];
    // The shown image with the search drawn on it.
    QImage Display;
    std::unique_ptr<IniFile> ParamFile;

    // "<home>\ReferenceImage.bmp" and "<home>\ProgressImage.bmp".
    [[nodiscard]] static QString ReferenceImageFile();
    [[nodiscard]] static QString ProgressImageFile();
    [[nodiscard]] static QString ParamFileName();

    [[nodiscard]] bool StartImageCapture(uint8_t kind);
    [[nodiscard]] bool StartReferenceCapture() { return StartImageCapture(0); }
    [[nodiscard]] bool StartShiftCalculation(bool withCapture, double width, double height);
    [[nodiscard]] bool StartShiftCalculationWithCapture(double width, double height)
    {
        return StartShiftCalculation(true, width, height);
    }
    [[nodiscard]] bool IsBusy() const { return Busy; }
    void AbortSequence();
    void MonitSeqTimer();
    // The search of the milled area on the two image files and its drawing; false when nothing was found.
    bool FindArea();
    void ApplyShift();
    // One accumulated monitor scan on screen 0 with the ion scan control's dwell.
    void StartAccumulatedScan();

    // The process frame ratio (percent) and the centering offset (um) of the edits.
    [[nodiscard]] double ProcessFrameRatio() const;
    [[nodiscard]] double CenteringOffset() const;
    void SpeedButtonSaveParaClick(QObject* Sender);
    void ImageDisplayDblClick();
    void ImageButtonClick(TSpeedButton* button);
    void BtnCalculateDefferenceClick(QObject* Sender);

    // The scan-stop wait gives up after this long (a live scan nobody stops):
    // the sequence is aborted and the operator shown why.
    static constexpr int64_t kScanStopLimitMs = 300000;

    void FormCreate(QObject* Sender) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void start(bool capture, bool shift);
    void addImagingSteps();
    void finish();
    void reformat(TEdit* edit);
    [[nodiscard]] QString captionOf(const TEdit* edit) const;
    // Each number edit's last text taken as a number.
    QHash<const TEdit*, QString> accepted_;
    int32_t waitScanStop();
    int64_t scanStopSince_ = -1;
};

extern TFormCutSeeUtility* FormCutSeeUtility;
