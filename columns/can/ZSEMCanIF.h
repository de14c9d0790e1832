#pragma once
// The CAN link to the A-type SEM column's three controller nodes: EO (lenses,
// alignment, stigmators, scan, wobbler; commands 0x501-0x554, replies
// 0x180-0x19C), EHT (high-voltage supplies; 0x600-0x60C, 0x142-0x14C) and VAC
// (gun vacuum, valves, bake-out, link test, grid; 0x401-0x408, 0x111-0x127).
//
// Every setter stores its value and sends one frame at once without waiting;
// every getter polls its reply identifier (one status query, one receive only
// when a new frame is there) and returns the last known value. Aperture
// alignment, OL, OL fine, stigmators and the aperture number are kept in the
// shared block "CanDialData", which is the truth for them: setting one value
// of a pair takes the other from the block. New values of these are also
// mirrored into the column registers of the GUI thread's instrument link, and
// column faults become system errors there (87 touch, 126 filament interlock,
// 127 EHT interlock, 128 gun ion pump).
//
// The GUI thread uses the link; the gas degassing workers also close valve V3
// through it, so sends are serialised and the valve and EHT flags are atomic.
// Without a loaded driver every send and query answers 3: setters only store,
// getters keep their cached values, and IsConnected() says so.

#include <atomic>
#include <cstdint>
#include <mutex>

#include <QString>

#include "platform/can/CanTypes.h"

class TKyrCom;
class TKyrCanDialData;

class TCANCom
{
public:
    // Opens the bus, asks the column for all values and versions and takes the
    // CanDialData block of the GUI thread's instrument link (none: the dial
    // cells read 0 and are not written, and nothing is mirrored).
    explicit TCANCom(TKyrCom* guiLink);
    ~TCANCom();
    TCANCom(const TCANCom&) = delete;
    TCANCom& operator=(const TCANCom&) = delete;

    // A driver is loaded and answering; the windows show "not connected" and
    // no live read-backs otherwise.
    [[nodiscard]] bool IsConnected() const;
    // The instrument link the column's faults are reported to (may be null).
    [[nodiscard]] TKyrCom* GuiLink() const { return guiLink_; }

    // ------------------------------------------------------------ requests
    void RequestAllUpdate();
    void RequestEOUpdateAll();
    void RequestEOUpdateInit();
    void RequestEOVersion1();
    void RequestEOVersion2();
    void RequestEHTAllUpdate();
    void RequestEHTHardVersion();
    void RequestEHTFirmVersion();
    void RequestVACVersion();
    void RequestVacStatus();
    void RequestParameter(uint8_t supply, uint8_t member, uint8_t index);
    void SendLinkTest();
    void SendInitBlockA();
    void SendInitBlockB();
    void SendVacInit();
    void SendEOInit();
    void SendInitFlag(uint8_t value);

    // ------------------------------------------------------------ EO node
    void SetMag(int32_t n);
    void SetWD(int32_t wd);
    void SetScanRotation(int32_t rotation);
    void SetRotateMode(int32_t mode);
    void SetCLMode(int32_t mode);
    void SetOL(int32_t coarse);
    void SetOLFine(int16_t fine);
    void SetStigmaX(int16_t x);
    void SetStigmaY(int16_t y);
    void SetStigmaXY(int16_t x, int16_t y);
    void SetApAlignX(int16_t x);
    void SetApAlignY(int16_t y);
    void SetApNo(int32_t n);
    void SetApAlign(int32_t n, int16_t x, int16_t y);
    void SetGunAlignX(int16_t x);
    void SetGunAlignY(int16_t y);
    void SetGunAlignXY(int16_t x, int16_t y);
    void SendGunAlign(int16_t x, int16_t y);
    void SetGunAlignOutX(int16_t x);
    void SetGunAlignOutY(int16_t y);
    void BeamBlankOn();
    void BeamBlankOff();
    void SetBeamShiftX(int16_t x);
    void SetBeamShiftY(int16_t y);
    void SetBeamShiftXY(int16_t x, int16_t y);
    void SetEmiScanOn(bool on);
    void SetEmiScanAmp(int32_t amp);
    void SetDynFocusOn(bool on);
    void SetDynFocusAmp(int16_t amp);
    void SetWobbler(bool on, uint8_t item, int32_t cycle, int32_t amp, int32_t stepAmp);
    void SetWobblerOn(bool on);
    void SetStigBalance(int32_t xp, int32_t yp, int32_t xm, int32_t ym);
    void SetStigBalanceXP(int32_t v);
    void SetStigBalanceXM(int32_t v);
    void SetStigBalanceYP(int32_t v);
    void SetStigBalanceYM(int32_t v);
    void SetOrthogonal(int32_t o);
    void SetStageAngle(int32_t s);
    void SetOrthogonalCoarse(int32_t v);
    void SetOrthogonalMedium(int32_t v);
    void SetOrthogonalFine(int32_t v);
    void SetStageAngleNew(int32_t v);
    void SetXYRatio(int32_t r);
    void SetMagAdjustCoarseX(int32_t v);
    void SetMagAdjustCoarseY(int32_t v);
    void SetMagAdjustMediumX(int32_t v);
    void SetMagAdjustMediumY(int32_t v);
    void SetMagAdjustFineX(int32_t v);
    void SetMagAdjustFineY(int32_t v);
    void SetMagOffsetCoarseX(int16_t v);
    void SetMagOffsetCoarseY(int16_t v);
    void SetMagOffsetMediumX(int16_t v);
    void SetMagOffsetMediumY(int16_t v);
    void SetMagOffsetFineX(int16_t v);
    void SetMagOffsetFineY(int16_t v);
    void SetMagGainCoarseX(int16_t v);
    void SetMagGainCoarseY(int16_t v);
    void SetMagGainMediumX(int16_t v);
    void SetMagGainMediumY(int16_t v);
    void SetMagGainFineX(int16_t v);
    void SetMagGainFineY(int16_t v);
    void SendInitWord(int32_t v);
    void SetCLReverse(uint8_t v);
    void SetWaterFlowState(bool ok);
    void SetPowerState(bool on);
    void SendEHTValueToEO(int32_t volts);

    int32_t GetMag();
    int32_t GetWD();
    int32_t GetScanRotation();
    int32_t GetOL();
    int16_t GetOLFine();
    int16_t GetStigmaX();
    int16_t GetStigmaY();
    int16_t GetApAlignX();
    int16_t GetApAlignY();
    int16_t GetBeamShiftX();
    int16_t GetBeamShiftY();
    int16_t GetGunAlignX();
    int16_t GetGunAlignY();
    int16_t GetGunAlignOutX();
    int16_t GetGunAlignOutY();
    void PollAlpha();
    [[nodiscard]] double GetAlphaXRad() const;
    [[nodiscard]] double GetAlphaYRad() const;
    double GetTemperature();
    QString GetEOHardVersion();
    QString GetEOFirmVersion();

    // ------------------------------------------------------------ EHT node
    void SetEHTOn(bool on);
    void SetExtOn(bool on);
    void SetFilamentOn(bool on);
    void SetLinerOn(bool on);
    void SetCollectorOn(bool on);
    void SetScintillatorOn(bool on);
    void SetSupressorOn(bool on);
    void SetCapVoltageOn(bool on);
    // The highest EHT set value the supply takes (V); a higher one is refused.
    static constexpr int32_t kMaxEHTVolts = 30000;
    void SetEHTVoltage(int32_t volts);
    void SetExtVoltage(int32_t volts);
    void SetFilamentCurrent(int32_t milliamps);
    void SetLinerVoltage(int32_t volts);
    void SetSupressorVoltage(int32_t volts);
    void SetCapVoltage(int32_t volts);
    void SetCollectorVoltage(int32_t volts);
    void SendFilamentMax();
    void SetEHTWobblerOn(bool on);
    void SetEHTWobblerAmp(int32_t amp);
    void SetEHTWobblerPeriod(int32_t period);
    void ResetEHT();
    // The supply-on bits, or -1 when no new status arrived.
    int32_t PollEHTPowerStatus();
    int32_t PollHVReadback143();
    int32_t PollHVReadback144();
    int32_t PollHVReadback145();
    int32_t PollHVReadback146();
    int32_t PollHVReadback147();
    QString GetEHTHardVersion();
    QString GetEHTFirmVersion();
    // The requested parameter, or -1 when no new reply arrived.
    int32_t GetParameterReply();

    // ------------------------------------------------------------ VAC node
    // Also called from worker threads.
    void SetValveV3(bool open);
    void EvacSEM();
    void VentSEM();
    void SetBake(uint8_t mode);
    void SetGridVoltage(int32_t volts);
    void SetGridVoltageOn(bool on);
    bool CheckLinkTest();
    void PollVacStatus();
    void PollLockStatus();
    double GetPVG();
    double GetHVG();
    double GetIPSVacuum();
    double GetSCA();
    QString GetVACFirmVersion();
    [[nodiscard]] static QString BakeStatusText(int code);

    // ------------------------------------------------------------ fields
    bool AlphaNew = false;
    int32_t FilamentMax = 2320;
    int32_t ExtractorLimit = 0;
    int32_t CollectorMin = 300;
    int16_t LinkTestValue = 0;
    QString EOHardVersion, EOFirmVersion, EHTHardVersion, EHTFirmVersion, VACFirmVersion;
    int32_t Magnification = 0;
    int32_t WD = 0;
    int16_t GunAlignX = 0, GunAlignY = 0;
    int16_t GunAlignOutX = 0, GunAlignOutY = 0;
    int16_t ApAlignX = 0, ApAlignY = 0;
    bool EmiScanOn = false;
    int32_t EmiScanAmp = 4095;
    bool DynFocusOn = false;
    int16_t DynFocusAmp = 0;
    int32_t OL = 0;
    int16_t OLFine = 0;
    int16_t StigmaX = 0, StigmaY = 0;
    int32_t ScanRotation = 0;
    bool WobblerOn = false;
    uint8_t WobblerItem = 0;
    int32_t WobblerCycle = 0, WobblerAmp = 0, WobblerStepAmp = 0;
    int32_t CLMode = 1;
    int32_t ApNo = 1;
    bool Blanked = false;
    bool BlankLock = false;
    int16_t BlankX = 0, BlankY = 0;
    int32_t RotateMode = 0;
    int16_t BeamShiftX = 0, BeamShiftY = 0;
    int32_t AlphaX = 0, AlphaY = 0;
    int32_t StigBalXP = 2048, StigBalYP = 2048, StigBalXM = 2048, StigBalYM = 2048;
    int32_t Orthogonal = 0, StageAngle = 0;
    int32_t OrthogonalCoarse = 1000, OrthogonalMedium = 1000, OrthogonalFine = 1000, StageAngleNew = 0;
    int32_t XYRatio = 1000;
    int32_t MagAdjCX = 1000, MagAdjCY = 1000, MagAdjMX = 1000, MagAdjMY = 1000, MagAdjFX = 1000, MagAdjFY = 1000;
    int16_t MagOfsCX = 0, MagOfsCY = 0, MagOfsMX = 0, MagOfsMY = 0, MagOfsFX = 0, MagOfsFY = 0;
    int16_t MagGainCX = 750, MagGainCY = 750, MagGainMX = 750, MagGainMY = 750, MagGainFX = 1000, MagGainFY = 1000;
    int32_t ScanCalibValue = 0;
    int32_t TargetEHT = 0;
    int32_t EHTSet = 0, EHTActual = 0, EHTMonit = 0;
    int32_t ExtVSet = 0, ExtVActual = 0, ExtVMonit = 0;
    int32_t ExtISet = 0, ExtIActual = 0, ExtIMonit = 0;
    int32_t FilSet = 0, FilActual = 0, FilMonit = 0;
    int32_t LinerSet = 0, LinerActual = 0, LinerMonit = 0;
    int32_t SuppressorSet = 0;
    int32_t CapSet = 0;
    int32_t CollectorSet = 0;
    int32_t GridVoltage = 0;
    bool EHTWobblerOn = false;
    int32_t EHTWobblerPeriod = 0, EHTWobblerAmp = 0;
    std::atomic<bool> EHTOn { false };
    bool LinerOn = false, CollectorOn = false, ScintillatorOn = false, FilamentOn = false, SuppressorOn = false,
         ExtractorOn = false, CapOn = false;
    uint8_t SupplyState[6] = {};
    uint8_t EHTStatus = 0;
    bool GridOn = false;
    std::atomic<bool> V3Open { false };
    bool Touch = false;
    int32_t WaterFlow = 1;
    int32_t VacState1 = 0, VacState2 = 0;
    uint8_t V3State = 0;
    int32_t VacState4 = 0;
    int32_t IPSState = 4;
    int32_t TouchState = 0;
    int32_t VacState7 = 0;
    uint8_t BakeState = 0;
    uint8_t SCILock = 3, FilamentLock = 3, EHTLock = 3;
    float PVGVacuum = 0, HVGVacuum = 0, IPSVacuum = 0;
    float SCACurrent = 0;
    double Temperature = -1.0;
    TKyrCanDialData* DialData = nullptr;

    // System error codes raised from column reports.
    static constexpr int32_t kErrTouch = 87;
    static constexpr int32_t kErrFilamentLock = 126;
    static constexpr int32_t kErrEHTLock = 127;
    static constexpr int32_t kErrIonPump = 128;

private:
    // The cached items, by their CanDialData cell.
    enum class Cell : int32_t { ApAlignX = 2, ApAlignY = 3, OL = 4, OLFine = 5, StigmaX = 6, StigmaY = 7, ApNo = 10 };

    void Send(const TCanObject& obj);
    // Fetches a new frame of the identifier into obj; false when none.
    bool Poll(uint16_t id, TCanObject& obj);
    [[nodiscard]] int32_t ReadCell(Cell cell);
    void WriteCell(Cell cell, int32_t value);
    // Caches the value in its cell and mirrors it into its register.
    void CacheAndMirror(Cell cell, int32_t value);
    void Mirror(Cell cell, int32_t value);
    void RaiseError(int32_t code);
    void ClearError(int32_t code);

    void SendOL(int32_t coarse, int16_t fine);
    void SendStigma(int16_t x, int16_t y);
    void SendApAlign(int16_t x, int16_t y, int32_t n);
    void SendGunAlignOut();
    void SendBeamShift();
    void SendEmiScan();
    void SendDynFocus();
    void SendWobbler();
    void SendStigBalance();
    void SendOrthogonal();
    void SendOrthogonalSet();
    void SendPair(uint16_t id, int32_t x, int32_t y);
    void SendSupplySwitch(char letter, bool on);
    // False (and nothing sent, the operator told) when the value does not
    // fit the frame's 16-bit field.
    bool SendSupplyValue(char letter, uint8_t kind, int32_t value);
    // Whether value lies in lo..hi; when not, a message names what, the
    // value and the limit.
    static bool SupplyValueFits(const QString& what, int64_t value, int64_t lo, int64_t hi);
    void PollGunAlign();
    void PollEOVersion();
    void PollEHTVersion();
    int32_t PollHVReadback(uint16_t id);
    double PollGauge(uint16_t id, float& field);

    TKyrCom* guiLink_ = nullptr;
    std::mutex sendMutex_;
};

// The program's one CAN link, made by the A-type column's owner.
extern TCANCom* CANCom;
