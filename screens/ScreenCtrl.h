#pragma once
// The state record of one image screen (1: the main window's, 0: the side
// window's): which application window and scan control show images there,
// their overlays and metadata, the beam, how it scans, the operator modes,
// and the reduced-area scan. The record owns none of the objects it names.

#include <cstdint>

#include <QPointer>

class TAxScanForm;
class TSpeedButton;
class QWidget;
class TImageInfo;
class TKYRDispInfo;
class TKYRDragLine;

struct TScanAreaRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
};

class TScreenCtrl
{
public:
    explicit TScreenCtrl(uint8_t screenNo);

    void SetPhotoCapture(bool on) { PhotoCapture = on; }
    void SetIntegration(bool on) { Integration = on; }
    void SetMovingAverage(bool on) { MovingAverage = on; }
    void SetPhotoScan(bool on) { PhotoScan = on; }
    void SetAreaScan(bool on) { AreaScan = on; }
    void SetAutoFocus(bool on) { AutoFocus = on; }
    void SetAcb(bool on) { Acb = on; }
    void SetEShower(bool on) { EShower = on; }
    void SetSpotMode(bool on) { SpotMode = on; }
    void SetBeamKind(uint8_t kind) { BeamKind = kind; }
    void SetScanSpeed(uint8_t speed) { ScanSpeed = speed; }

    // Selects the electron board for the electron beam, board 0 otherwise.
    void SelectBoard();
    // Stops a running scan (one request, then at most 499 polls 10 ms apart
    // while messages are processed) and selects the control's display. Ends
    // early when the scan control is cleared or destroyed meanwhile. True
    // when the control is still there and no longer scans.
    bool StopScanAndSelectDisplay();

    static constexpr int kStopPolls = 500;
    static constexpr int kStopPollMs = 10;

    uint8_t ScreenNo;
    TSpeedButton* EyeButton = nullptr; // the live-image button of its window; Down while live
    QWidget* ImageForm = nullptr; // the application window shown on the screen
    // Tracked so that a control destroyed while the record waits reads as cleared.
    QPointer<TAxScanForm> ScanCtrl;
    TKYRDragLine* DragLine = nullptr;
    TKYRDispInfo* DispInfo = nullptr;
    TImageInfo* ImageInfo = nullptr;
    bool MovingAverage = false;
    bool Integration = false;
    bool PhotoCapture = false;
    uint8_t ScanSpeed = 0; // 0 … 4 speed buttons, 5 and 6 photo scans
    uint8_t BeamKind = 0; // 0 ion, 1 electron, 2 optical camera, 3 argon; 4 none yet
    bool PhotoScan = false;
    bool AreaScan = false;
    bool AutoFocus = false;
    bool Acb = false;
    bool EShower = false;
    bool SpotMode = false;
    int32_t ActiveDispId = 0;
    uint8_t ActiveBoardId = 0;
    TScanAreaRect ScanArea;
    double AreaCenterX = 0.0;
    double AreaCenterY = 0.0;
    int32_t DacStepX = 64;
    int32_t DacStepY = 64;
    int32_t DacStartX = 0;
    int32_t DacStartY = 0;
};
