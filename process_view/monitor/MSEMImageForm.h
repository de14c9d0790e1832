#pragma once
// The monitor review: between slices the SEM images the freshly cut face on
// screen 0 and every image is recorded as a numbered file set (bitmap, image
// information, raw data and its record) in a recording folder; the operator
// steps, plays and exports the recorded images. The window also holds the
// slice-imaging parameter record, kept in ".sip" files, and runs the
// slice-imaging sequence (Timer_MSEMSeq) that prepares the SEM and takes one
// image: beam condition, magnification, ACB, auto focus, and the focus and
// Y-position corrections that follow the receding cut face.

#include <cstdint>
#include <memory>

#include <QImage>
#include <QString>

#include "platform/vcl/Forms.h"

class QAction;
class QMenu;
class TCheckBox;
class TGroupBox;
class TImage;
class TImageInfo;
class TKyrBtn;
class TLabel;
class TPageControl;
class TPaintBox;
class TTimer;

// The slice-imaging parameters, in the order of their keys.
struct TSliceImagingParam {
    QString ImagePath;
    QString ImageName = QStringLiteral("MONITOR");
    bool UseFrameAccum = false;
    int32_t FrameAccumCount = 10;
    // 10..14 "SEM1".."SEM5", 15 "Extra", 16 "Stay" (keep the present condition).
    uint8_t ScanCondition = 16;
    uint8_t ScanSpeed = 2;
    uint8_t ScanSpeedSearch = 2;
    uint8_t ScanDensity = 0; // 0 x1, 1 x4, 2 x16
    double ScanRotation = 0.0; // degrees
    int32_t MagCode = 12;
    int32_t MagCodeSearch = 9;
    bool EnabledScanRotCtrl = false;
    bool UseAutoFocus = false;
    int32_t IntervalAutoFocus = 0;
    int32_t AfScanAreaLeft = 0;
    int32_t AfScanAreaTop = 0;
    int32_t AfScanAreaWidth = 0;
    int32_t AfScanAreaHeight = 0;
    bool UseOLLinkZ = false;
    double DeltaOLParZ = 0.0; // objective-lens percent per mm
    bool UseYShiftLinkZ = true;
    double AcbTarget = 50.0; // percent
    double AcbTargetForSearch = 50.0;
    bool UseSearchProc = false;
    bool UseContrastBrightness = false;
    double Brightness = 0.0; // percent
    double Contrast = 0.0;
    uint8_t SemAfcMode = 0; // 0 Surface, 1 Cross, 2 None

    bool operator==(const TSliceImagingParam&) const = default;
};

class TFormMSEMImage : public TForm
{
    Q_OBJECT
public:
    explicit TFormMSEMImage(QWidget* parent = nullptr);
    ~TFormMSEMImage() override;

    // ---------------------------------------------------------------- controls
    TPageControl* PageControl_MSEM = nullptr;
    QWidget* Image_SEMDisp = nullptr;
    TGroupBox* GrBox_ImageCtrl = nullptr;
    TLabel* KyrLabel_CurrentNo = nullptr;
    TKyrBtn* KyrBtn_First = nullptr;
    TKyrBtn* KyrBtn_Prev = nullptr;
    TKyrBtn* KyrBtn_Next = nullptr;
    TKyrBtn* KyrBtn_End = nullptr;
    TKyrBtn* KyrBtn_Play = nullptr;
    TKyrBtn* KyrBtn_Rec = nullptr;
    TKyrBtn* KyrBtn_Open = nullptr;
    TKyrBtn* KyrBtn_AllClear = nullptr;
    TCheckBox* CheckBox_ToLView = nullptr;
    QMenu* PopupMenu_MSEM = nullptr;
    QAction* Menu_ToLeftView = nullptr;
    QAction* Menu_ToRightView = nullptr;
    TTimer* Timer_MSEMSeq = nullptr;
    TTimer* Timer_MonitorSEMPlay = nullptr;

    // ---------------------------------------------------------------- state
    TSliceImagingParam Param;
    QString ReviewFolder;
    QString PreparedFolder;
    QString LastOpenedFolder;
    QString CurrentImageName;
    int32_t CurrentIndex = -1;
    int32_t ImageCount = 0;
    static constexpr int32_t kImageLimit = 10000;
    int32_t ImageLimit = kImageLimit;
    QString SliceParaFileName;
    // 0 running, 1 image scanned / folder ready, 2 SEM not ready in 60 s,
    // 3 auto focus over 180 s (the image still taken), 4 screen 0 still
    // scanning 180 s after the step, 5 the recording folder not made.
    uint8_t SeqResult = 0;
    int32_t AutoFocusCount = 0;
    // Slice feed since the last slice image, in pixels of the processing image.
    double SliceFeed = 0.0;
    int32_t SavedAcbTarget = 0;
    std::unique_ptr<TImageInfo> ImageInfo;
    // The image shown in Image_SEMDisp.
    QImage Shown;
    // Sequence times (ms of the screen manager's tick).
    int64_t SeqStartTime = 0;
    int64_t SeqStepTime = 0;

    // ---------------------------------------------------------------- parameter files
    // "<home>\Program\SLICE_IMAGE\SliceImageDefault.sip".
    [[nodiscard]] static QString DefaultParamFile();
    [[nodiscard]] static QString GetDefaultParamFileName() { return QString(); }
    // Reads the record ("" the default file; missing keys and files give
    // the defaults, nothing is written back) and enters live mode.
    void LoadMonitoringPara(const QString& fileName);
    // Writes the whole record; false when the file could not be written.
    bool SaveMonitoringPara(const QString& fileName);
    // Section SLICE_IMAGING_PARAMETER of a point's parameter file into the
    // window's record (missing keys give the defaults).
    void LoadSliceImagingParameters(const QString& fileName);
    // The record alone, for other windows that keep it in their own files.
    [[nodiscard]] static TSliceImagingParam ReadParamFile(const QString& fileName);
    [[nodiscard]] static bool WriteParamFile(const QString& fileName, const TSliceImagingParam& p);

    // ---------------------------------------------------------------- recording
    // "<folder>\<name><number><ext>", the number the index modulo the limit with at least three digits.
    [[nodiscard]] QString ImageFileName(int32_t index, const QString& extension) const;
    void ReadControlFile();
    bool WriteControlFile();
    // A new recording folder (the index as "_%03d" suffix when >= 0).
    void PrepareRecordFolder(int32_t index);
    // The images of an automatic point: "_%03d" of the point number after
    // the recording folder's name, the numbering started afresh (the
    // folders above made when missing).
    void StartPointImages(int32_t pointNo);
    // Deletes the recorded images of the recording's own name in the folder.
    void DeleteImageFiles(const QString& folder);
    void SelectRecordFolder();
    void ResetAutoFocusCount() { AutoFocusCount = 0; }
    // Records the image of the window's screen as the next slice image.
    void CaptureMonitorImage(QWidget* window);
    void ShowImage(int32_t index);
    void UpdateCounter();

    // ---------------------------------------------------------------- buttons
    void KyrBtn_FirstClick(QObject* Sender);
    void KyrBtn_PrevClick(QObject* Sender);
    void KyrBtn_NextClick(QObject* Sender);
    void KyrBtn_EndClick(QObject* Sender);
    void KyrBtn_PlayClick(QObject* Sender);
    void KyrBtn_RecClick(QObject* Sender);
    void KyrBtn_OpenClick(QObject* Sender);
    void KyrBtn_AllClearClick(QObject* Sender);
    void Timer_MonitorSEMPlayTimer();
    void Menu_ToLeftViewClick(QObject* Sender);
    void Menu_ToRightViewClick(QObject* Sender);
    // Opens a review folder chosen by the operator (tests call it with the folder).
    void OpenReviewFolder(const QString& folder);

    // ---------------------------------------------------------------- the slice-imaging sequence
    // The step is Timer_MSEMSeq's tag; 100 when over.
    void StartSequence();
    void Timer_MSEMSeqTimer();
    [[nodiscard]] bool IsMonitorConditionReady();
    // One SEM image scan on screen 0 with the record's density and accumulation.
    void StartMonitorScan();
    // The same scan with the accumulation dwell on the ion scan control and
    // no scan density set (ionDwell), as the Rad & Idu search takes it.
    void RunMonitorScan(bool ionDwell);
    // The focus shift of the slice feed (percent, or the fine code for the A-type column).
    [[nodiscard]] double CalcFocusShift(double tiltDeg, double pitch, uint8_t semType) const;
    // The image Y shift of the slice feed, by the SEM scan rotation.
    [[nodiscard]] double CalcYShift(double rotationDeg, double pitch) const;
    void ApplySliceFeedCorrections();
    [[nodiscard]] static double ColumnAngle();

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormClose(QObject* Sender, TCloseAction& Action) override;

private:
    void seqStep(int step);
    void endSequence(uint8_t result);
    [[nodiscard]] QWidget* screen0Window() const;
    void setShown(const QImage& image);
    void setButtons();
    void loadImageInto(int screen);
};

extern TFormMSEMImage* FormMSEMImage;
