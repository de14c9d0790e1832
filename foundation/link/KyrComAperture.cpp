// The aperture server: drive positions, initialisation and selection.
#include "foundation/link/KyrCom.h"

// The coordinates go to sockAperture_ unchanged, with no range check here; as in the rest of this
// group, OleCheck examines the result so a failed call is not silently dropped.
void TKyrCom::SetApPosition(int32_t x, int32_t y) { OleCheck(sockAperture_->SetPosition(x, y)); }
void TKyrCom::SetApPositionX(int32_t x) { OleCheck(sockAperture_->SetPositionX(x)); }
void TKyrCom::SetApPositionY(int32_t y) { OleCheck(sockAperture_->SetPositionY(y)); }

void TKyrCom::MoveApertureAxis(int32_t position, int32_t axis)
{
    OleCheck(sockAperture_->MoveAxis(position, axis));
}

// Init takes a fixed 0, 0, so callers cannot choose its arguments.
void TKyrCom::InitAperture() { OleCheck(sockAperture_->Init(0, 0)); }
void TKyrCom::SelectAperture(int32_t apertureNumber) { OleCheck(sockAperture_->Select(apertureNumber)); }
void TKyrCom::MoveApertureBy(int32_t dx, int32_t dy) { OleCheck(sockAperture_->MoveBy(dx, dy)); }
