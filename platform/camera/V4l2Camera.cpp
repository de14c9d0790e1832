// The chamber camera on a Video4Linux2 capture device: memory-mapped
// streaming, each frame waited for at most the camera's wait time.
#include <algorithm>

#include <QDir>
#include <QLoggingCategory>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/camera/ChamberCamera.h"

namespace
{
Q_LOGGING_CATEGORY(lcCamera, "kyr.platform.camera")

int xioctl(int fd, unsigned long request, void* arg)
{
    int r;
    // A signal can break off the call with EINTR before the device has answered. Repeating it
    // keeps callers from taking that for a device failure.
    do {
        r = ioctl(fd, request, arg);
    } while (r == -1 && errno == EINTR);
    return r;
}

uint8_t clampByte(int v)
{
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}
} // namespace

// Lists the device nodes with QDir::System, since they are not regular files, and takes the first
// in name order, or an empty string when there are none. The order is that of text, so video10
// comes before video2.
QString FindVideoDevice()
{
    const QStringList names = QDir(QStringLiteral("/dev")).entryList({ QStringLiteral("video*") }, QDir::System, QDir::Name);
    return names.isEmpty() ? QString() : QStringLiteral("/dev/") + names.first();
}

V4l2ChamberCamera::V4l2ChamberCamera(QString device)
    : device_(std::move(device))
{
}

V4l2ChamberCamera::~V4l2ChamberCamera()
{
    Close();
}

// Agrees on a format, maps and queues the buffers and then starts the stream. A failure after the
// device is open goes through Close, which undoes whatever was done so far. A camera already open
// answers true and keeps its format.
bool V4l2ChamberCamera::Open()
{
    if (fd_ >= 0)
        return true;
    // O_NONBLOCK keeps the dequeue in Grab from blocking, so the time limit of its poll is the one
    // that counts.
    fd_ = ::open(device_.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        qCWarning(lcCamera) << "cannot open" << device_;
        return false;
    }
    v4l2_capability cap {};
    if (xioctl(fd_, VIDIOC_QUERYCAP, &cap) < 0 || !(cap.capabilities & V4L2_CAP_VIDEO_CAPTURE)
        || !(cap.capabilities & V4L2_CAP_STREAMING)) {
        qCWarning(lcCamera) << device_ << "is no streaming capture device";
        Close();
        return false;
    }
    v4l2_format fmt {};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = 640;
    fmt.fmt.pix.height = 480;
    fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
    fmt.fmt.pix.field = V4L2_FIELD_NONE;
    // The driver may change the request and writes back what it chose. The format is therefore
    // checked after the call, and size and line length are read from the answer rather than
    // assumed to be 640 x 480.
    if (xioctl(fd_, VIDIOC_S_FMT, &fmt) < 0
        || (fmt.fmt.pix.pixelformat != V4L2_PIX_FMT_YUYV && fmt.fmt.pix.pixelformat != V4L2_PIX_FMT_GREY)) {
        qCWarning(lcCamera) << device_ << "gives neither YUYV nor grey frames";
        Close();
        return false;
    }
    size_ = QSize(static_cast<int>(fmt.fmt.pix.width), static_cast<int>(fmt.fmt.pix.height));
    pixelFormat_ = fmt.fmt.pix.pixelformat;
    bytesPerLine_ = fmt.fmt.pix.bytesperline;

    v4l2_requestbuffers req {};
    req.count = 4;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    // The driver may grant another number of buffers than the four asked for. Fewer than two is a
    // failure, and of six granted the first four would be mapped and queued.
    if (xioctl(fd_, VIDIOC_REQBUFS, &req) < 0 || req.count < 2) {
        Close();
        return false;
    }
    bufferCount_ = static_cast<int>(std::min<unsigned>(req.count, 4));
    for (int i = 0; i < bufferCount_; ++i) {
        v4l2_buffer buf {};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        buf.index = static_cast<unsigned>(i);
        if (xioctl(fd_, VIDIOC_QUERYBUF, &buf) < 0) {
            Close();
            return false;
        }
        void* p = mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, buf.m.offset);
        if (p == MAP_FAILED) {
            Close();
            return false;
        }
        // Stored before the buffer is queued, so that Close can unmap it if queueing fails.
        buffers_[i] = { p, buf.length };
        // A buffer must be queued before the stream starts, or the driver has nowhere to put the
        // first frame.
        if (xioctl(fd_, VIDIOC_QBUF, &buf) < 0) {
            Close();
            return false;
        }
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(fd_, VIDIOC_STREAMON, &type) < 0) {
        Close();
        return false;
    }
    streaming_ = true;
    return true;
}

// Stops the stream before unmapping its buffers and closes the descriptor last. A second call
// returns at once because fd_ is then -1, so the destructor may follow an explicit Close.
void V4l2ChamberCamera::Close()
{
    if (fd_ < 0)
        return;
    if (streaming_) {
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        xioctl(fd_, VIDIOC_STREAMOFF, &type);
        streaming_ = false;
    }
    for (int i = 0; i < bufferCount_; ++i) {
        if (buffers_[i].start)
            munmap(buffers_[i].start, buffers_[i].length);
        buffers_[i] = {};
    }
    bufferCount_ = 0;
    ::close(fd_);
    fd_ = -1;
}

// Waits for one frame and copies its brightness into a new image. The image is null when the
// camera is not streaming, no frame comes in time, the dequeue fails or the frame is short.
QImage V4l2ChamberCamera::Grab()
{
    if (fd_ < 0 || !streaming_)
        return {};
    pollfd pfd { fd_, POLLIN, 0 };
    // A wait time of 0 or less becomes 1 ms; poll would take a negative one as a wait without
    // limit.
    if (poll(&pfd, 1, std::max(1, waitTime_)) <= 0)
        return {};
    v4l2_buffer buf {};
    buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buf.memory = V4L2_MEMORY_MMAP;
    if (xioctl(fd_, VIDIOC_DQBUF, &buf) < 0 || static_cast<int>(buf.index) >= bufferCount_)
        return {};
    const auto* src = static_cast<const uint8_t*>(buffers_[buf.index].start);
    const int w = size_.width();
    const int h = size_.height();
    QImage img(w, h, QImage::Format_Grayscale8);
    const size_t needed = static_cast<size_t>(bytesPerLine_) * static_cast<size_t>(h);
    // A full frame has bytesPerLine_ times height bytes, for example 1280 * 480 = 614400 for 640 x
    // 480 YUYV without padding. A shorter one is dropped whole, not shown with old rows at its
    // end.
    if (buf.bytesused >= needed) {
        for (int y = 0; y < h; ++y) {
            // Source rows are bytesPerLine_ apart, which may include padding, and QImage aligns
            // its own rows, so both row starts are worked out anew for each y.
            const uint8_t* line = src + static_cast<size_t>(y) * bytesPerLine_;
            uint8_t* out = img.scanLine(y);
            // YUYV carries the brightness in every other byte.
            for (int x = 0; x < w; ++x)
                out[x] = pixelFormat_ == V4L2_PIX_FMT_YUYV ? line[2 * x] : line[x];
        }
    } else {
        img = QImage();
    }
    // The buffer goes back after the copy, since the driver may then overwrite it. A short frame's
    // buffer goes back too, otherwise the driver would run out of buffers.
    xioctl(fd_, VIDIOC_QBUF, &buf);
    return img;
}

bool V4l2ChamberCamera::setControl(unsigned id, int value0to255)
{
    if (fd_ < 0)
        return false;
    v4l2_queryctrl q {};
    q.id = id;
    if (xioctl(fd_, VIDIOC_QUERYCTRL, &q) < 0 || (q.flags & V4L2_CTRL_FLAG_DISABLED))
        return false;
    v4l2_control c {};
    c.id = id;
    // Maps 0..255 onto the control's own range. With -64..64, 128 gives -64 + 128 * 128 / 255 = 0,
    // while 0 and 255 give the two ends. The 64-bit product keeps a wide range from overflowing.
    c.value = q.minimum + static_cast<int>((static_cast<int64_t>(q.maximum) - q.minimum) * clampByte(value0to255) / 255);
    return xioctl(fd_, VIDIOC_S_CTRL, &c) == 0;
}

// The base class gets the value first, then the device. The result of setControl is dropped, so a
// closed device or one without this control is no error; the three setters below work the same
// way.
void V4l2ChamberCamera::SetBrightness(int value)
{
    ChamberCamera::SetBrightness(value);
    setControl(V4L2_CID_BRIGHTNESS, value);
}

void V4l2ChamberCamera::SetContrast(int value)
{
    ChamberCamera::SetContrast(value);
    setControl(V4L2_CID_CONTRAST, value);
}

void V4l2ChamberCamera::SetHue(int value)
{
    ChamberCamera::SetHue(value);
    setControl(V4L2_CID_HUE, value);
}

void V4l2ChamberCamera::SetSaturation(int value)
{
    ChamberCamera::SetSaturation(value);
    setControl(V4L2_CID_SATURATION, value);
}
