#pragma once
// The focus and stigma checker: the operator picks the sharpest part of a
// step-scan, dynamic-scan or spot image and the checker takes the focus or
// stigma that made it. So far it holds what the image windows hand a pick
// to: its adjusting flag, the three Adjusting buttons that tell which page
// waits, the ranges and centres the pages lay their values around, and the
// pick itself.

#include <cstdint>

#include "platform/vcl/Forms.h"

class TKyrBtn;

class TFocusStigCheckDlg : public TForm
{
    Q_OBJECT
public:
    explicit TFocusStigCheckDlg(QWidget* parent = nullptr);

    TKyrBtn* KyrBtn_StartStepScanFS;
    TKyrBtn* KyrBtn_AdjustStepScanFS;
    TKyrBtn* KyrBtn_AdjustDynamicFS;
    TKyrBtn* KyrBtn_AdjustSpot;

    // Pressed, the page waits for a pick on an image; released, it stops
    // waiting.
    void KyrBtn_AdjustStepScanFSClick(QObject* Sender);
    void KyrBtn_AdjustDynamicFSClick(QObject* Sender);
    void KyrBtn_AdjustSpotClick(QObject* Sender);
    void KyrBtn_StartStepScanFSClick(QObject* Sender);

    // A pick at DX, DY pixels from the image centre (right and up positive):
    // the focus or stigma at that place of the adjusting page's image.
    void AdjustByDrag(int DX, int DY);

    // The column's focus (objective-lens fine) and stigmator in optics
    // units, through the beam in use: the ion column, the A-type or the
    // J-type SEM.
    [[nodiscard]] double GetOpticsFocus() const;
    [[nodiscard]] double GetOpticsStigmaX() const;
    [[nodiscard]] double GetOpticsStigmaY() const;
    void SetOpticsFocus(double v) const;
    void SetOpticsStigmaX(double v) const;
    void SetOpticsStigmaY(double v) const;

    // True while a pick is awaited; the drag-line handlers test it.
    bool FAdjusting = false;
    // 0 ion, 1 SEM: the beam of the active window when a Start was pressed.
    uint8_t FBeamKind = 0;
    // Per page, 0 focus and 1 stigma.
    int32_t FStepMode = 0;
    int32_t FDynamicMode = 0;
    int32_t FSpotMode = 0;
    // Cells a side of the step scan and of the spots.
    int32_t FStepCount = 3;
    int32_t FSpotCount = 3;
    // The ranges the pages lay their n values over (optics units).
    double FFocusRange = 0.0;
    double FStigmaRange = 0.0;
    double FSpotFocusRange = 0.0;
    double FSpotStigmaRange = 0.0;
    double FDynamicFocusAmp = 1.0;
    double FDynamicStigmaAmp = 1.0;
    // The values the step scan and the spots are laid around.
    double FCenterFocus = 0.0;
    double FCenterStigmaX = 0.0;
    double FCenterStigmaY = 0.0;
    double FSpotCenterFocus = 0.0;
    double FSpotCenterStigmaX = 0.0;
    double FSpotCenterStigmaY = 0.0;
    // The last values picked on the spot page.
    double FPickedFocus = 0.0;
    double FPickedStigmaX = 0.0;
    double FPickedStigmaY = 0.0;

private:
    void adjustPage(TKyrBtn* button);
};

extern TFocusStigCheckDlg* FocusStigCheckDlg;

namespace fibcheckers
{
// A point picked on an image (pixels from its centre, right and up
// positive) goes to the focus and stigma checker while it waits for a pick,
// else to the aperture-position check while that waits; true when one took it.
bool TakePick(int dx, int dy);
} // namespace fibcheckers
