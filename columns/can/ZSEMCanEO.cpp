// The CAN link's EO node: lenses, alignment, stigmators, scan and wobbler.

#include <numbers>

#include "columns/can/ZSEMCanIF.h"
#include "platform/can/CanFrame.h"

namespace
{
// Gun-alignment values travel negated, as 16-bit two's complement.
int16_t negated(int32_t v)
{
    // The value is cut to 16 bits, negated as an int and cut again: 100 becomes -100. -32768 has
    // no positive counterpart in 16 bits and stays -32768. Applying the function twice gives the
    // 16-bit value back, so PollGunAlign uses it for reading as well.
    return static_cast<int16_t>(-static_cast<int16_t>(v));
}
} // namespace

// ---------------------------------------------------------------- scan and lenses

void TCANCom::SetMag(int32_t n)
{
    Magnification = n;
    TCanObject f = CanFrame(0x509, 4);
    // The magnification takes the full 32 bits, unlike most settings of this node, which travel as
    // 16-bit words.
    CanPut32(f, 0, n);
    Send(f);
}

void TCANCom::SetWD(int32_t wd)
{
    WD = wd;
    TCanObject f = CanFrame(0x554, 4);
    CanPut32(f, 0, wd);
    Send(f);
}

void TCANCom::SetScanRotation(int32_t rotation)
{
    ScanRotation = rotation;
    TCanObject f = CanFrame(0x50B, 2);
    CanPut16(f, 0, rotation);
    Send(f);
}

void TCANCom::SetRotateMode(int32_t mode)
{
    RotateMode = mode;
    Send(CanFrame(0x539, 1, { static_cast<uint8_t>(mode) }));
}

void TCANCom::SetCLMode(int32_t mode)
{
    CLMode = mode;
    Send(CanFrame(0x50C, 2, { static_cast<uint8_t>(mode), 0 }));
}

// Coarse and fine share one frame, the coarse value in bytes 0 to 3 and the fine one in bytes 4
// and 5. A change of either therefore has to send the other again.
void TCANCom::SendOL(int32_t coarse, int16_t fine)
{
    TCanObject f = CanFrame(0x505, 6);
    CanPut32(f, 0, coarse);
    CanPut16(f, 4, fine);
    Send(f);
}

void TCANCom::SetOL(int32_t coarse)
{
    OL = coarse;
    // The fine half comes from its cell rather than from the member OLFine, so the frame carries
    // the value the cell holds now.
    SendOL(coarse, static_cast<int16_t>(ReadCell(Cell::OLFine)));
    // GetOL falls back to this cell when the column does not reply, so it has to follow each new
    // value.
    CacheAndMirror(Cell::OL, coarse);
}

void TCANCom::SetOLFine(int16_t fine)
{
    OLFine = fine;
    SendOL(ReadCell(Cell::OL), fine);
    CacheAndMirror(Cell::OLFine, fine);
}

void TCANCom::SendStigma(int16_t x, int16_t y)
{
    SendPair(0x50A, x, y);
}

void TCANCom::SetStigmaX(int16_t x)
{
    StigmaX = x;
    // The frame holds both axes; the one that does not change is taken from its cell, as for the
    // lens.
    SendStigma(x, static_cast<int16_t>(ReadCell(Cell::StigmaY)));
    CacheAndMirror(Cell::StigmaX, x);
}

void TCANCom::SetStigmaY(int16_t y)
{
    StigmaY = y;
    SendStigma(static_cast<int16_t>(ReadCell(Cell::StigmaX)), y);
    CacheAndMirror(Cell::StigmaY, y);
}

// Sends both axes in one frame, so the column does not pass through a mix of new X and old Y as it
// would with two separate calls.
void TCANCom::SetStigmaXY(int16_t x, int16_t y)
{
    StigmaX = x;
    StigmaY = y;
    SendStigma(x, y);
    CacheAndMirror(Cell::StigmaX, x);
    CacheAndMirror(Cell::StigmaY, y);
}

// ---------------------------------------------------------------- aperture alignment

void TCANCom::SendApAlign(int16_t x, int16_t y, int32_t n)
{
    TCanObject f = CanFrame(0x502, 6);
    CanPut16(f, 0, x);
    CanPut16(f, 2, y);
    // The aperture number takes a single byte, after the two 16-bit positions.
    CanPutU8(f, 4, static_cast<uint32_t>(n));
    Send(f);
}

void TCANCom::SetApAlignX(int16_t x)
{
    ApAlignX = x;
    SendApAlign(x, static_cast<int16_t>(ReadCell(Cell::ApAlignY)), ReadCell(Cell::ApNo));
    CacheAndMirror(Cell::ApAlignX, x);
}

void TCANCom::SetApAlignY(int16_t y)
{
    ApAlignY = y;
    SendApAlign(static_cast<int16_t>(ReadCell(Cell::ApAlignX)), y, ReadCell(Cell::ApNo));
    CacheAndMirror(Cell::ApAlignY, y);
}

void TCANCom::SetApNo(int32_t n)
{
    ApNo = n;
    // Both positions go out again with the new number, since the frame has no form for the number
    // alone.
    SendApAlign(static_cast<int16_t>(ReadCell(Cell::ApAlignX)), static_cast<int16_t>(ReadCell(Cell::ApAlignY)), n);
    WriteCell(Cell::ApNo, n);
}

// The number comes first here but last in SendApAlign. All three are integers, so the compiler
// would not notice a swap.
void TCANCom::SetApAlign(int32_t n, int16_t x, int16_t y)
{
    ApNo = n;
    ApAlignX = x;
    ApAlignY = y;
    SendApAlign(x, y, n);
    CacheAndMirror(Cell::ApAlignX, x);
    CacheAndMirror(Cell::ApAlignY, y);
    WriteCell(Cell::ApNo, n);
}

// ---------------------------------------------------------------- gun alignment and blanking

void TCANCom::SendGunAlignOut()
{
    // The Out pair is what the column is told to hold; the sign changes only on the way to the
    // frame, and the members keep the operator's sense.
    SendPair(0x501, negated(GunAlignOutX), negated(GunAlignOutY));
}

void TCANCom::SetGunAlignX(int16_t x)
{
    GunAlignX = x;
    // While blanked, the new position is only remembered. Sending it would move the beam away from
    // the blanking position; BeamBlankOff sends it later.
    if (Blanked)
        return;
    // Both axes are copied, not just X, because the Out pair may still hold the blanking position
    // or values set directly.
    GunAlignOutX = GunAlignX;
    GunAlignOutY = GunAlignY;
    SendGunAlignOut();
}

void TCANCom::SetGunAlignY(int16_t y)
{
    GunAlignY = y;
    if (Blanked)
        return;
    GunAlignOutX = GunAlignX;
    GunAlignOutY = GunAlignY;
    SendGunAlignOut();
}

void TCANCom::SetGunAlignXY(int16_t x, int16_t y)
{
    // X is only stored here; SetGunAlignY then copies and sends both axes, so one frame is enough.
    GunAlignX = x;
    SetGunAlignY(y);
}

// Moves the output without touching GunAlignX and GunAlignY and without looking at Blanked. This
// lets blanking use it and still find the operator's position afterwards.
void TCANCom::SendGunAlign(int16_t x, int16_t y)
{
    GunAlignOutX = x;
    GunAlignOutY = y;
    SendGunAlignOut();
}

void TCANCom::SetGunAlignOutX(int16_t x)
{
    SendGunAlign(x, GunAlignOutY);
}
void TCANCom::SetGunAlignOutY(int16_t y)
{
    SendGunAlign(GunAlignOutX, y);
}

void TCANCom::BeamBlankOn()
{
    Blanked = true;
    // With the alignment at 100, 50, the Out pair becomes BlankX, BlankY while GunAlignX and
    // GunAlignY stay 100 and 50 for the return.
    SendGunAlign(BlankX, BlankY);
}

void TCANCom::BeamBlankOff()
{
    // While the lock is set, the request is dropped, not postponed: the beam stays blanked until
    // this is called again with the lock clear.
    if (BlankLock)
        return;
    // Must come before the next call, which would otherwise take the beam as blanked and send
    // nothing.
    Blanked = false;
    SetGunAlignXY(GunAlignX, GunAlignY);
}

// ---------------------------------------------------------------- shift, scan, wobbler

void TCANCom::SendBeamShift()
{
    // The pair comes from the members, so a setter has to store its axis before calling this.
    SendPair(0x50F, BeamShiftX, BeamShiftY);
}

void TCANCom::SetBeamShiftX(int16_t x)
{
    BeamShiftX = x;
    SendBeamShift();
}

void TCANCom::SetBeamShiftY(int16_t y)
{
    BeamShiftY = y;
    SendBeamShift();
}

void TCANCom::SetBeamShiftXY(int16_t x, int16_t y)
{
    BeamShiftX = x;
    BeamShiftY = y;
    SendBeamShift();
}

void TCANCom::SendEmiScan()
{
    TCanObject f = CanFrame(0x503, 4, { EmiScanOn ? uint8_t(1) : uint8_t(0), 0 });
    // The amplitude goes along even when the scan is off, so either setter sends the complete
    // state.
    CanPut16(f, 2, EmiScanAmp);
    Send(f);
}

void TCANCom::SetEmiScanOn(bool on)
{
    EmiScanOn = on;
    SendEmiScan();
}

void TCANCom::SetEmiScanAmp(int32_t amp)
{
    EmiScanAmp = amp;
    SendEmiScan();
}

void TCANCom::SendDynFocus()
{
    TCanObject f = CanFrame(0x506, 4, { DynFocusOn ? uint8_t(1) : uint8_t(0), 0 });
    CanPut16(f, 2, DynFocusAmp);
    Send(f);
}

void TCANCom::SetDynFocusOn(bool on)
{
    DynFocusOn = on;
    SendDynFocus();
}

void TCANCom::SetDynFocusAmp(int16_t amp)
{
    DynFocusAmp = amp;
    SendDynFocus();
}

void TCANCom::SendWobbler()
{
    // Item and switch fill bytes 0 and 1; cycle, amplitude and step amplitude follow as words at
    // 2, 4 and 6.
    TCanObject f = CanFrame(0x507, 8, { WobblerItem, WobblerOn ? uint8_t(1) : uint8_t(0) });
    CanPut16(f, 2, WobblerCycle);
    CanPut16(f, 4, WobblerAmp);
    CanPut16(f, 6, WobblerStepAmp);
    Send(f);
}

void TCANCom::SetWobbler(bool on, uint8_t item, int32_t cycle, int32_t amp, int32_t stepAmp)
{
    WobblerOn = on;
    WobblerItem = item;
    WobblerCycle = cycle;
    WobblerAmp = amp;
    WobblerStepAmp = stepAmp;
    // Sent once after all five members are stored, so the column gets the settings as one set.
    SendWobbler();
}

void TCANCom::SetWobblerOn(bool on)
{
    // Turns the wobbler on or off with the item, cycle and amplitudes last stored.
    WobblerOn = on;
    SendWobbler();
}

// ---------------------------------------------------------------- calibration values

void TCANCom::SendStigBalance()
{
    TCanObject f = CanFrame(0x52E, 8);
    // The frame's order is XP, XM, YP, YM.
    CanPut16(f, 0, StigBalXP);
    CanPut16(f, 2, StigBalXM);
    CanPut16(f, 4, StigBalYP);
    CanPut16(f, 6, StigBalYM);
    Send(f);
}

// The parameters are ordered by sign, the frame by axis: SetStigBalance(1, 2, 3, 4) sends the
// words 1, 3, 2, 4.
void TCANCom::SetStigBalance(int32_t xp, int32_t yp, int32_t xm, int32_t ym)
{
    StigBalXP = xp;
    StigBalYP = yp;
    StigBalXM = xm;
    StigBalYM = ym;
    SendStigBalance();
}

void TCANCom::SetStigBalanceXP(int32_t v)
{
    StigBalXP = v;
    SendStigBalance();
}
void TCANCom::SetStigBalanceXM(int32_t v)
{
    StigBalXM = v;
    SendStigBalance();
}
void TCANCom::SetStigBalanceYP(int32_t v)
{
    StigBalYP = v;
    SendStigBalance();
}
void TCANCom::SetStigBalanceYM(int32_t v)
{
    StigBalYM = v;
    SendStigBalance();
}

void TCANCom::SendOrthogonal()
{
    // Both values share the frame, so changing the angle sends the orthogonal value again, and the
    // other way round.
    SendPair(0x517, Orthogonal, StageAngle);
}
void TCANCom::SetOrthogonal(int32_t o)
{
    Orthogonal = o;
    SendOrthogonal();
}
void TCANCom::SetStageAngle(int32_t s)
{
    StageAngle = s;
    SendOrthogonal();
}

void TCANCom::SendOrthogonalSet()
{
    TCanObject f = CanFrame(0x544, 8);
    CanPut16(f, 0, OrthogonalCoarse);
    CanPut16(f, 2, OrthogonalMedium);
    CanPut16(f, 4, OrthogonalFine);
    // StageAngleNew belongs to this frame of four; it is separate from StageAngle, which travels
    // with Orthogonal.
    CanPut16(f, 6, StageAngleNew);
    Send(f);
}

void TCANCom::SetOrthogonalCoarse(int32_t v)
{
    OrthogonalCoarse = v;
    SendOrthogonalSet();
}
void TCANCom::SetOrthogonalMedium(int32_t v)
{
    OrthogonalMedium = v;
    SendOrthogonalSet();
}
void TCANCom::SetOrthogonalFine(int32_t v)
{
    OrthogonalFine = v;
    SendOrthogonalSet();
}
void TCANCom::SetStageAngleNew(int32_t v)
{
    StageAngleNew = v;
    SendOrthogonalSet();
}

void TCANCom::SetXYRatio(int32_t r)
{
    XYRatio = r;
    SendPair(0x518, r, 0);
}

void TCANCom::SetMagAdjustCoarseX(int32_t v)
{
    MagAdjCX = v;
    // The adjust, offset and gain setters below follow one pattern: store one axis, then send
    // both. The frame's id selects the range and falls by one from coarse to medium to fine, here
    // 0x534, 0x533 and 0x532.
    SendPair(0x534, MagAdjCX, MagAdjCY);
}
void TCANCom::SetMagAdjustCoarseY(int32_t v)
{
    MagAdjCY = v;
    SendPair(0x534, MagAdjCX, MagAdjCY);
}
void TCANCom::SetMagAdjustMediumX(int32_t v)
{
    MagAdjMX = v;
    SendPair(0x533, MagAdjMX, MagAdjMY);
}
void TCANCom::SetMagAdjustMediumY(int32_t v)
{
    MagAdjMY = v;
    SendPair(0x533, MagAdjMX, MagAdjMY);
}
void TCANCom::SetMagAdjustFineX(int32_t v)
{
    MagAdjFX = v;
    SendPair(0x532, MagAdjFX, MagAdjFY);
}
void TCANCom::SetMagAdjustFineY(int32_t v)
{
    MagAdjFY = v;
    SendPair(0x532, MagAdjFX, MagAdjFY);
}
void TCANCom::SetMagOffsetCoarseX(int16_t v)
{
    MagOfsCX = v;
    // The offsets use 0x51E, 0x51D and 0x51C for coarse, medium and fine.
    SendPair(0x51E, MagOfsCX, MagOfsCY);
}
void TCANCom::SetMagOffsetCoarseY(int16_t v)
{
    MagOfsCY = v;
    SendPair(0x51E, MagOfsCX, MagOfsCY);
}
void TCANCom::SetMagOffsetMediumX(int16_t v)
{
    MagOfsMX = v;
    SendPair(0x51D, MagOfsMX, MagOfsMY);
}
void TCANCom::SetMagOffsetMediumY(int16_t v)
{
    MagOfsMY = v;
    SendPair(0x51D, MagOfsMX, MagOfsMY);
}
void TCANCom::SetMagOffsetFineX(int16_t v)
{
    MagOfsFX = v;
    SendPair(0x51C, MagOfsFX, MagOfsFY);
}
void TCANCom::SetMagOffsetFineY(int16_t v)
{
    MagOfsFY = v;
    SendPair(0x51C, MagOfsFX, MagOfsFY);
}
void TCANCom::SetMagGainCoarseX(int16_t v)
{
    MagGainCX = v;
    // The gains use 0x521, 0x520 and 0x51F in the same order.
    SendPair(0x521, MagGainCX, MagGainCY);
}
void TCANCom::SetMagGainCoarseY(int16_t v)
{
    MagGainCY = v;
    SendPair(0x521, MagGainCX, MagGainCY);
}
void TCANCom::SetMagGainMediumX(int16_t v)
{
    MagGainMX = v;
    SendPair(0x520, MagGainMX, MagGainMY);
}
void TCANCom::SetMagGainMediumY(int16_t v)
{
    MagGainMY = v;
    SendPair(0x520, MagGainMX, MagGainMY);
}
void TCANCom::SetMagGainFineX(int16_t v)
{
    MagGainFX = v;
    SendPair(0x51F, MagGainFX, MagGainFY);
}
void TCANCom::SetMagGainFineY(int16_t v)
{
    MagGainFY = v;
    SendPair(0x51F, MagGainFX, MagGainFY);
}

void TCANCom::SendInitWord(int32_t v)
{
    ScanCalibValue = v;
    TCanObject f = CanFrame(0x530, 2);
    CanPut16(f, 0, v);
    Send(f);
}

void TCANCom::SetCLReverse(uint8_t v)
{
    // No member keeps this value, nor the water and power states below; a caller that needs them
    // later has to remember them.
    Send(CanFrame(0x547, 2, { v, 0 }));
}
void TCANCom::SetWaterFlowState(bool ok)
{
    Send(CanFrame(0x53D, 1, { ok ? uint8_t(1) : uint8_t(0) }));
}
void TCANCom::SetPowerState(bool on)
{
    Send(CanFrame(0x53E, 1, { on ? uint8_t(1) : uint8_t(0) }));
}

void TCANCom::SendEHTValueToEO(int32_t volts)
{
    // With the EHT off the EO node is told nothing. SetEHTOn does not call this, so a voltage set
    // beforehand is not passed on by the switching itself.
    if (EHTOn)
        SendPair(0x52C, volts, 0);
}

// ---------------------------------------------------------------- read-backs

int32_t TCANCom::GetMag()
{
    TCanObject f;
    // Without a reply the last known magnification is returned, so the caller cannot tell an old
    // value from a fresh one.
    if (Poll(0x191, f))
        Magnification = CanI32(f, 0);
    return Magnification;
}

int32_t TCANCom::GetWD()
{
    TCanObject f;
    if (Poll(0x180, f))
        WD = CanI32(f, 0);
    return WD;
}

int32_t TCANCom::GetScanRotation()
{
    TCanObject f;
    if (Poll(0x190, f))
        ScanRotation = CanU16(f, 0);
    return ScanRotation;
}

int32_t TCANCom::GetOL()
{
    TCanObject f;
    if (Poll(0x18D, f)) {
        OL = CanI32(f, 0);
        OLFine = CanI16(f, 4);
        // A reply brings both halves, so both cells are refreshed even though only the coarse
        // value is returned.
        CacheAndMirror(Cell::OL, OL);
        CacheAndMirror(Cell::OLFine, OLFine);
        return OL;
    }
    // Without a reply the cell decides, not the member, and the member is brought into line with
    // it.
    OL = ReadCell(Cell::OL);
    return OL;
}

int16_t TCANCom::GetOLFine()
{
    TCanObject f;
    if (Poll(0x18D, f)) {
        OL = CanI32(f, 0);
        OLFine = CanI16(f, 4);
        CacheAndMirror(Cell::OL, OL);
        CacheAndMirror(Cell::OLFine, OLFine);
        return OLFine;
    }
    // The cell is read as a wider integer and cut back to the 16 bits of the fine value.
    OLFine = static_cast<int16_t>(ReadCell(Cell::OLFine));
    return OLFine;
}

int16_t TCANCom::GetStigmaX()
{
    TCanObject f;
    // One reply carries both axes; without it, only the axis asked for is reloaded from its cell.
    if (Poll(0x18E, f)) {
        StigmaX = CanI16(f, 0);
        StigmaY = CanI16(f, 2);
        CacheAndMirror(Cell::StigmaX, StigmaX);
        CacheAndMirror(Cell::StigmaY, StigmaY);
        return StigmaX;
    }
    StigmaX = static_cast<int16_t>(ReadCell(Cell::StigmaX));
    return StigmaX;
}

int16_t TCANCom::GetStigmaY()
{
    TCanObject f;
    if (Poll(0x18E, f)) {
        StigmaX = CanI16(f, 0);
        StigmaY = CanI16(f, 2);
        CacheAndMirror(Cell::StigmaX, StigmaX);
        CacheAndMirror(Cell::StigmaY, StigmaY);
        return StigmaY;
    }
    StigmaY = static_cast<int16_t>(ReadCell(Cell::StigmaY));
    return StigmaY;
}

int16_t TCANCom::GetApAlignX()
{
    TCanObject f;
    // The reply is used for the two positions only; ApNo is not updated here.
    if (Poll(0x192, f)) {
        ApAlignX = CanI16(f, 0);
        ApAlignY = CanI16(f, 2);
        CacheAndMirror(Cell::ApAlignX, ApAlignX);
        CacheAndMirror(Cell::ApAlignY, ApAlignY);
        return ApAlignX;
    }
    ApAlignX = static_cast<int16_t>(ReadCell(Cell::ApAlignX));
    return ApAlignX;
}

int16_t TCANCom::GetApAlignY()
{
    TCanObject f;
    if (Poll(0x192, f)) {
        ApAlignX = CanI16(f, 0);
        ApAlignY = CanI16(f, 2);
        CacheAndMirror(Cell::ApAlignX, ApAlignX);
        CacheAndMirror(Cell::ApAlignY, ApAlignY);
        return ApAlignY;
    }
    ApAlignY = static_cast<int16_t>(ReadCell(Cell::ApAlignY));
    return ApAlignY;
}

int16_t TCANCom::GetBeamShiftX()
{
    TCanObject f;
    // The beam shift has no cell in these methods, so without a reply the member itself is the
    // fallback.
    if (Poll(0x18F, f)) {
        BeamShiftX = CanI16(f, 0);
        BeamShiftY = CanI16(f, 2);
    }
    return BeamShiftX;
}

int16_t TCANCom::GetBeamShiftY()
{
    TCanObject f;
    if (Poll(0x18F, f)) {
        BeamShiftX = CanI16(f, 0);
        BeamShiftY = CanI16(f, 2);
    }
    return BeamShiftY;
}

void TCANCom::PollGunAlign()
{
    TCanObject f;
    if (!Poll(0x193, f))
        return;
    // Undoes the sign change made on sending: a reply of -100 is stored as 100.
    GunAlignOutX = negated(CanI16(f, 0));
    GunAlignOutY = negated(CanI16(f, 2));
    // While blanked the column holds the blanking position, not the operator's.
    if (!Blanked) {
        GunAlignX = GunAlignOutX;
        GunAlignY = GunAlignOutY;
    }
}

int16_t TCANCom::GetGunAlignX()
{
    // While blanked, the poll leaves GunAlignX alone, so this still returns the operator's
    // position.
    PollGunAlign();
    return GunAlignX;
}

int16_t TCANCom::GetGunAlignY()
{
    PollGunAlign();
    return GunAlignY;
}

int16_t TCANCom::GetGunAlignOutX()
{
    // Returns what the column holds, which is the blanking position while the beam is blanked.
    PollGunAlign();
    return GunAlignOutX;
}

int16_t TCANCom::GetGunAlignOutY()
{
    PollGunAlign();
    return GunAlignOutY;
}

void TCANCom::PollAlpha()
{
    TCanObject f;
    if (!Poll(0x195, f))
        return;
    AlphaX = CanU16(f, 0);
    AlphaY = CanU16(f, 2);
    // Set on each reply, even when the angles have not changed; nothing here clears it.
    AlphaNew = true;
}

double TCANCom::GetAlphaXRad() const
{
    // The angle is kept in tenths of a degree: 450 is 45.0 degrees, or about 0.785 rad. No poll is
    // made, so PollAlpha has to run first for a current value.
    return (AlphaX / 10.0) * std::numbers::pi / 180.0;
}
double TCANCom::GetAlphaYRad() const
{
    return (AlphaY / 10.0) * std::numbers::pi / 180.0;
}

double TCANCom::GetTemperature()
{
    TCanObject f;
    // The reply counts in tenths: 253 gives 25.3.
    if (Poll(0x18B, f))
        Temperature = CanU16(f, 0) * 0.1;
    return Temperature;
}

void TCANCom::PollEOVersion()
{
    TCanObject f;
    if (!Poll(0x19C, f))
        return;
    const auto num = [&](int at) { return QString::number(CanU8(f, at)); };
    // Byte 0 tells which version the frame carries, and the numbers sit in every second byte. Kind
    // 1 with 1, 4 and 2 in bytes 2, 4 and 6 gives "1.4.2"; kind 2 uses two numbers. Any other kind
    // changes neither text.
    switch (CanU8(f, 0)) {
    case 2:
        EOHardVersion = num(2) + '.' + num(4);
        break;
    case 1:
        EOFirmVersion = num(2) + '.' + num(4) + '.' + num(6);
        break;
    default:
        break;
    }
}

QString TCANCom::GetEOHardVersion()
{
    // The reply may carry the firmware version instead; the hardware text then stays as an earlier
    // poll left it.
    PollEOVersion();
    return EOHardVersion;
}

QString TCANCom::GetEOFirmVersion()
{
    PollEOVersion();
    return EOFirmVersion;
}
