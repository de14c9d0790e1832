#pragma once
// The scan-and-capture control that sits in each window showing a live
// image: board and display selection, the scanning state, and the display
// processing of the shown image. This first share holds the members the
// screen state and the unsharp window call; scanning itself (starting scans,
// generating the specimen image) is still to come, so a fresh control is
// idle and shows what it is given through SetImage.
//
// The slot numbers of the control's interface are noted at each member.

#include <stdexcept>

#include <QImage>
#include <QString>
#include <QWidget>

#include "platform/base/Exceptions.h"

// A failing control call, as the safe-call check raises it.
class EAxScanError : public Exception
{
public:
    using Exception::Exception;
};

class TAxScanForm : public QWidget
{
    Q_OBJECT
public:
    explicit TAxScanForm(QWidget* parent = nullptr);
    ~TAxScanForm() override;

    // Board and display selection (properties).
    [[nodiscard]] int ActiveBoardId() const { return activeBoardId_; }
    // Boards 0 (ion, optical, argon) and 1 (electron) exist; others are refused.
    void SetActiveBoardId(int id);
    [[nodiscard]] int ActiveDispId() const { return activeDispId_; }
    void SetActiveDispId(int id) { activeDispId_ = id; }
    [[nodiscard]] int DisplayId() const { return displayId_; }
    void SetDisplayId(int id) { displayId_ = id; }

    // Slot 47: asks the scan to stop.
    virtual void StopScanning();
    // Slot 80: non-zero while scanning.
    [[nodiscard]] virtual int16_t IsScanning();

    // The shown image (8-bit grey).
    void SetImage(const QImage& image);
    [[nodiscard]] const QImage& Image() const { return image_; }

    // Slot 51: keeps the shown image as the base of the processing that
    // follows and of RestoreImage (mode 1).
    virtual int16_t PrepareFilter(int mode);
    // Slot 52: grey levels raised to the power gamma.
    int16_t ApplyGamma(int mode, double gamma);
    // Slots 58 and 114: edge emphasis over the rectangle (left, top, right, bottom).
    int16_t EdgeEmphasis(int mode, int left, int top, int right, int bottom);
    int16_t EdgeEmphasisHard(int mode, int left, int top, int right, int bottom);
    // Slot 59: digital zoom by the factor around (x, y); the factor is at least 1.
    int16_t ZoomAt(int x, int y, double factor);
    // Slot 60: repaints the shown image.
    int16_t RefreshDisplay();
    // Slot 269: back to the image kept by PrepareFilter.
    void RestoreImage();
    // Slot 267: unsharp mask over the rectangle: image + effect × (image −
    // Gaussian blur of the radius), where the difference exceeds the threshold.
    virtual void UnsharpMask(int left, int top, int right, int bottom, double radius, double effect, double threshold);

    // How often each slot was called (the windows' tests read them).
    int StopRequests = 0;
    int ScanningQueries = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool scanning_ = false;

private:
    [[nodiscard]] QRect Clipped(int left, int top, int right, int bottom) const;
    int16_t Sharpen(const int32_t* kernel, int left, int top, int right, int bottom);

    int activeBoardId_ = 0;
    int activeDispId_ = 0;
    int displayId_ = 0;
    QImage image_;
    QImage prepared_;
};
