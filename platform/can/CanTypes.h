#pragma once
// The two records exchanged with a CAN interface driver: one frame (an
// identifier, a data length and eight data bytes) and the status of one
// identifier's mailbox. Both keep the driver's packed byte layout.

#include <algorithm>
#include <cstdint>

#pragma pack(push, 1)
struct TCanObject {
    uint16_t Id = 0;
    uint8_t Dlc = 0; // 0..8 when well formed; readers clamp a larger value
    uint8_t Data[8] = {};
};

struct TCanStatus {
    uint16_t Id = 0;
    uint8_t Reserved = 0;
    uint8_t Flag = 0; // bit 0: a frame with this identifier arrived and was not read yet
};
#pragma pack(pop)

static_assert(sizeof(TCanObject) == 11);
static_assert(sizeof(TCanStatus) == 4);

// The column link calls the same records by these names.
using TCanObj = TCanObject;
using TCanIdStatus = TCanStatus;

inline constexpr int kCanMaxData = 8;

// The number of data bytes that may be read: a length field above 8 never
// leads past the frame.
[[nodiscard]] inline int CanDataLength(const TCanObject& obj)
{
    return std::min<int>(obj.Dlc, kCanMaxData);
}

// Status bytes of the driver calls. 0 is success; 3 is the binding's own
// answer when no driver is loaded; the others are the drivers' own.
inline constexpr uint8_t kCanOk = 0;
inline constexpr uint8_t kCanNoFrame = 1;
inline constexpr uint8_t kCanBusError = 2;
inline constexpr uint8_t kCanNotLoaded = 3;
