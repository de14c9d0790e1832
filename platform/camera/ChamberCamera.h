#pragma once
// The infrared camera that looks into the sample chamber. One interface with
// two back ends: a simulated camera that draws the chamber from the simulated
// instrument's stage, and a Video4Linux2 camera where a /dev/video device
// exists. The windows reach it only through the camera library's calls
// (ArtCam.h).

#include <memory>

#include <QImage>
#include <QSize>

class ChamberCamera
{
public:
    virtual ~ChamberCamera() = default;

    // False when there is no camera to open.
    [[nodiscard]] virtual bool Open() = 0;
    virtual void Close() { }
    [[nodiscard]] virtual QSize FrameSize() const = 0;
    // One frame; a null image when none came within the wait time.
    [[nodiscard]] virtual QImage Grab() = 0;

    // Picture settings, 0 … 255 (hue 0 … 255 as well); the colour mode and
    // the wait time (milliseconds per frame) as the library takes them.
    virtual void SetBrightness(int value) { brightness_ = value; }
    [[nodiscard]] virtual int Brightness() const { return brightness_; }
    virtual void SetContrast(int value) { contrast_ = value; }
    [[nodiscard]] int Contrast() const { return contrast_; }
    virtual void SetHue(int value) { hue_ = value; }
    [[nodiscard]] int Hue() const { return hue_; }
    virtual void SetSaturation(int value) { saturation_ = value; }
    [[nodiscard]] int Saturation() const { return saturation_; }
    void SetColorMode(int mode) { colorMode_ = mode; }
    [[nodiscard]] int ColorMode() const { return colorMode_; }
    void SetWaitTime(int ms) { waitTime_ = ms; }
    [[nodiscard]] int WaitTime() const { return waitTime_; }

protected:
    int brightness_ = 128;
    int contrast_ = 128;
    int hue_ = 0;
    int saturation_ = 128;
    int colorMode_ = 8;
    int waitTime_ = 200;
};

// Where the stage stands, as the chamber camera sees it: X, Y, Z in
// micrometres, tilt and rotation in degrees.
struct ChamberPose {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double tilt = 0.0;
    double rotation = 0.0;
};

// A side view of the chamber: the two column tips meeting over the stage, the
// stage block and the holder with its sample, at 30 pixels a millimetre for
// a 640 x 480 picture, the sample surface on row 206 at Z = 0; brightness
// and contrast as the camera's settings (128 neutral).
[[nodiscard]] QImage RenderChamberScene(const ChamberPose& pose, QSize size, int brightness, int contrast);

// The simulated camera: 640 x 480, the scene at the simulated instrument's
// stage position.
class SimChamberCamera : public ChamberCamera
{
public:
    [[nodiscard]] bool Open() override { return true; }
    [[nodiscard]] QSize FrameSize() const override { return { 640, 480 }; }
    [[nodiscard]] QImage Grab() override;
};

// A Video4Linux2 capture device (grey or YUYV frames).
class V4l2ChamberCamera : public ChamberCamera
{
public:
    explicit V4l2ChamberCamera(QString device);
    ~V4l2ChamberCamera() override;
    [[nodiscard]] bool Open() override;
    void Close() override;
    [[nodiscard]] QSize FrameSize() const override { return size_; }
    [[nodiscard]] QImage Grab() override;
    void SetBrightness(int value) override;
    void SetContrast(int value) override;
    void SetHue(int value) override;
    void SetSaturation(int value) override;

private:
    struct Buffer {
        void* start = nullptr;
        size_t length = 0;
    };
    bool setControl(unsigned id, int value0to255);
    QString device_;
    int fd_ = -1;
    QSize size_ { 640, 480 };
    unsigned pixelFormat_ = 0;
    unsigned bytesPerLine_ = 0;
    Buffer buffers_[4];
    int bufferCount_ = 0;
    bool streaming_ = false;
};

// The first /dev/video device, empty when there is none.
[[nodiscard]] QString FindVideoDevice();
