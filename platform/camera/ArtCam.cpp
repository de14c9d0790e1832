/*
 * Keeps the open chamber cameras in a map by handle and runs their previews. Initialisation opens
 * a camera and stores it with a timer and, if a window is given, a hidden surface; the other
 * camera calls look the session up first. While a preview runs, the timer calls tick(), which
 * grabs a frame and has the surface repaint. Close stops this but keeps the session, and Release
 * removes it.
 */
#include "platform/camera/ArtCam.h"

#include <map>

#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include "platform/base/Clock.h"
#include "platform/camera/ChamberCamera.h"

namespace
{
Q_LOGGING_CATEGORY(lcArtCam, "kyr.platform.camera")

// The surface the preview paints on: the newest frame stretched over it.
class PreviewSurface : public QWidget
{
public:
    explicit PreviewSurface(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("CameraPreview"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Holds because paintEvent fills the whole rectangle with either black or the frame, so Qt
        // need not clear it first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    QImage frame;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (frame.isNull())
            p.fillRect(rect(), Qt::black);
        else
            p.drawImage(rect(), frame);
    }
};

struct Session {
    std::unique_ptr<ChamberCamera> camera;
    // The window owns the surface as its Qt parent and may destroy it first; this pointer then
    // turns null instead of dangling.
    QPointer<PreviewSurface> surface;
    std::unique_ptr<TTimer> timer;
    // Kept so that a surface made later, for another window, starts out shown or hidden to match.
    bool previewing = false;
};

std::map<ArtCamHandle, Session>& sessions()
{
    static std::map<ArtCamHandle, Session> s;
    return s;
}

ChamberCameraFactory& factory()
{
    // While this is empty, initialisation falls back to defaultCamera().
    static ChamberCameraFactory f;
    return f;
}

Session* find(ArtCamHandle handle)
{
    auto it = sessions().find(handle);
    return it == sessions().end() ? nullptr : &it->second;
}

std::unique_ptr<ChamberCamera> defaultCamera()
{
    const QString device = FindVideoDevice();
    if (!device.isEmpty())
        return std::make_unique<V4l2ChamberCamera>(device);
    return std::make_unique<SimChamberCamera>();
}

void tick(Session& s)
{
    if (!s.surface)
        return;
    // A null frame leaves the previous picture standing.
    const QImage frame = s.camera->Grab();
    if (frame.isNull())
        return;
    s.surface->frame = frame;
    s.surface->update();
}
} // namespace

void SetChamberCameraFactory(ChamberCameraFactory f)
{
    factory() = std::move(f);
}

ArtCamHandle ArtCam_Initialize(QWidget* window)
{
    static ArtCamHandle next = 0;
    std::unique_ptr<ChamberCamera> camera = factory() ? factory()() : defaultCamera();
    if (!camera || !camera->Open()) {
        qCWarning(lcArtCam) << "no chamber camera";
        return 0;
    }
    // Counting starts at 1, which keeps 0 free to mean failure, and a released handle is not given
    // out again.
    const ArtCamHandle handle = ++next;
    Session& s = sessions()[handle];
    s.camera = std::move(camera);
    if (window) {
        s.surface = new PreviewSurface(window);
        s.surface->hide();
    }
    s.timer = std::make_unique<TTimer>();
    s.timer->setEnabled(false);
    s.timer->setInterval(s.camera->WaitTime());
    // The timer holds the handle, not the session's address, so each tick looks the session up and
    // does nothing if it is gone.
    s.timer->OnTimer = [handle] {
        if (Session* s = find(handle))
            tick(*s);
    };
    return handle;
}

int ArtCam_Width(ArtCamHandle handle)
{
    Session* s = find(handle);
    return s ? s->camera->FrameSize().width() : 0;
}

int ArtCam_Height(ArtCamHandle handle)
{
    Session* s = find(handle);
    return s ? s->camera->FrameSize().height() : 0;
}

void ArtCam_SetColorMode(ArtCamHandle handle, int mode)
{
    if (Session* s = find(handle))
        s->camera->SetColorMode(mode);
}

void ArtCam_SetWaitTime(ArtCamHandle handle, int ms)
{
    if (Session* s = find(handle)) {
        s->camera->SetWaitTime(ms);
        // The timer gets at least 1 ms, even for a wait time of 0.
        s->timer->setInterval(std::max(1, ms));
    }
}

void ArtCam_SetBrightness(ArtCamHandle handle, int value)
{
    if (Session* s = find(handle))
        s->camera->SetBrightness(std::clamp(value, 0, 255));
}

int ArtCam_GetBrightness(ArtCamHandle handle, int)
{
    Session* s = find(handle);
    return s ? s->camera->Brightness() : 0;
}

void ArtCam_SetContrast(ArtCamHandle handle, int value)
{
    if (Session* s = find(handle))
        s->camera->SetContrast(std::clamp(value, 0, 255));
}

void ArtCam_SetHue(ArtCamHandle handle, int value)
{
    if (Session* s = find(handle))
        s->camera->SetHue(value);
}

void ArtCam_SetSaturation(ArtCamHandle handle, int value)
{
    if (Session* s = find(handle))
        s->camera->SetSaturation(std::clamp(value, 0, 255));
}

void ArtCam_SetPreviewWindow(ArtCamHandle handle, QWidget* window, int x, int y, int w, int h)
{
    Session* s = find(handle);
    if (!s || !window)
        return;
    if (!s->surface || s->surface->parentWidget() != window) {
        // Deleting null is harmless, so this also covers a first surface or one lost with its
        // window. The new surface is black until the next frame.
        delete s->surface.data();
        s->surface = new PreviewSurface(window);
        s->surface->setVisible(s->previewing);
    }
    s->surface->setGeometry(x, y, w, h);
}

bool ArtCam_Preview(ArtCamHandle handle)
{
    Session* s = find(handle);
    if (!s)
        return false;
    s->previewing = true;
    if (s->surface) {
        s->surface->show();
        // Goes beneath its sibling widgets, so overlays in the same window stay visible.
        s->surface->lower();
    }
    // Shows a first frame at once instead of after one wait time.
    tick(*s);
    s->timer->setEnabled(true);
    return true;
}

bool ArtCam_StopPreview(ArtCamHandle handle)
{
    Session* s = find(handle);
    if (!s)
        return false;
    // The surface is not hidden, so the last frame stays on view.
    s->previewing = false;
    s->timer->setEnabled(false);
    return true;
}

void ArtCam_Close(ArtCamHandle handle)
{
    if (Session* s = find(handle)) {
        s->timer->setEnabled(false);
        s->previewing = false;
        s->camera->Close();
    }
}

void ArtCam_Release(ArtCamHandle handle)
{
    auto it = sessions().find(handle);
    if (it == sessions().end())
        return;
    // Erasing the session would drop only the pointer and leave the surface in its window, so it
    // is deleted first.
    delete it->second.surface.data();
    sessions().erase(it);
}

QWidget* ArtCam_PreviewWidget(ArtCamHandle handle)
{
    Session* s = find(handle);
    return s ? s->surface.data() : nullptr;
}

QImage ArtCam_LastFrame(ArtCamHandle handle)
{
    Session* s = find(handle);
    return s && s->surface ? s->surface->frame : QImage();
}

void ArtCam_PreviewTick(ArtCamHandle handle)
{
    if (Session* s = find(handle))
        tick(*s);
}
