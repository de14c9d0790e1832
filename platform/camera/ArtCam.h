#pragma once
// The chamber camera library's calls over a handle. Initialisation opens the
// camera the back-end factory gives (the Video4Linux2 device where one
// exists, else the simulated camera) and returns its handle, 0 when there is
// no camera; every other call on handle 0 or an unknown handle does nothing
// and gives 0 or false. The preview paints the camera's frames into a
// rectangle of the window by itself, one frame every wait time.

#include <cstdint>
#include <functional>
#include <memory>

#include <QImage>

class ChamberCamera;
class QWidget;

using ArtCamHandle = std::intptr_t;

[[nodiscard]] ArtCamHandle ArtCam_Initialize(QWidget* window);
[[nodiscard]] int ArtCam_Width(ArtCamHandle handle);
[[nodiscard]] int ArtCam_Height(ArtCamHandle handle);
void ArtCam_SetColorMode(ArtCamHandle handle, int mode);
void ArtCam_SetWaitTime(ArtCamHandle handle, int ms);
void ArtCam_SetBrightness(ArtCamHandle handle, int value);
[[nodiscard]] int ArtCam_GetBrightness(ArtCamHandle handle, int reserved = 0);
void ArtCam_SetContrast(ArtCamHandle handle, int value);
void ArtCam_SetHue(ArtCamHandle handle, int value);
void ArtCam_SetSaturation(ArtCamHandle handle, int value);
// The preview's rectangle in the window's client pixels.
void ArtCam_SetPreviewWindow(ArtCamHandle handle, QWidget* window, int x, int y, int w, int h);
[[nodiscard]] bool ArtCam_Preview(ArtCamHandle handle);
[[nodiscard]] bool ArtCam_StopPreview(ArtCamHandle handle);
void ArtCam_Close(ArtCamHandle handle);
void ArtCam_Release(ArtCamHandle handle);

// The preview surface of a handle (nullptr for none): tests and overlays
// read its last frame and place themselves above it.
[[nodiscard]] QWidget* ArtCam_PreviewWidget(ArtCamHandle handle);
[[nodiscard]] QImage ArtCam_LastFrame(ArtCamHandle handle);
// Grabs and shows one frame now, as the preview's timer does.
void ArtCam_PreviewTick(ArtCamHandle handle);

// Which camera initialisation opens; an empty function returns to the
// default choice. A factory may return nullptr: no camera.
using ChamberCameraFactory = std::function<std::unique_ptr<ChamberCamera>()>;
void SetChamberCameraFactory(ChamberCameraFactory factory);
