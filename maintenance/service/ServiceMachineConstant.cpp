// The ion column's machine constants: "KYRMachineConstant.Ini", the records
// MachineConstant and PrevMachineConstant, sending them to the controller
// and checking that it holds them; the high-voltage slow-up table kept in
// the same file.
#include <cmath>

#include "columns/ColumnFile.h"
#include "columns/fib/FibAdjForm.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/link/KyrCom.h"
#include "maintenance/service/ServiceMain.h"
#include "maintenance/utility/SectionValues.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "screens/manager/ScreenManager.h"
#include "foundation/windows/StartupScreen.h"

// LoadMachineConstant and SaveMachineConstant replace this record whole, as one of their last
// steps, and set machineConstantLoaded_ with it. The sends and SaveStigmaConstant read it
// directly, so a changed field takes effect with the next send.
TMachineConstant MachineConstant;
// Holds the generation before MachineConstant. A save fills its shared fields from what the file
// held until then, not from the record in memory, so edits that were not saved do not turn up as
// previous values.
TMachineConstant PrevMachineConstant;

namespace servicemachineconstant
{
constexpr const char* kServiceMachineConstantSection = "MACHINE_CONSTANT";
constexpr const char* kPrevSection = "MACHINE_CONSTANT(PREV)";
constexpr const char* kSlowUpSection = "SLOWUP_PARAMETER";

using MC = TMachineConstant;

// Ties a file key to a field of the record through a pointer to member. readCommon and
// commonValues walk the same tables, so a constant added as one row is both read and written under
// the same key.
struct DoubleKey {
    const char* key;
    double MC::*field;
    double def;
};
// Carries no default, unlike DoubleKey, because the integer defaults depend on the section being
// read and come in as arguments of readCommon.
struct IntKey {
    const char* key;
    int32_t MC::*field;
};

// The Doubles and integers both sections hold, in the order they are written.
constexpr DoubleKey kHeadDoubles[] = { { "MagX", &MC::MagX, 1.0 }, { "MagY", &MC::MagY, 1.0 },
    { "RatioX", &MC::RatioX, 1.0 }, { "RatioY", &MC::RatioY, 1.0 }, { "ShiftX", &MC::ShiftX, 1.0 },
    { "ShiftY", &MC::ShiftY, 1.0 } };
// AxisX and AxisY are sent to a controller whose IOS type is not 1, the Up and Lo values to one of
// type 1. The file keeps all six whichever type is connected.
constexpr IntKey kAxisInts[] = { { "AxisX", &MC::AxisX }, { "AxisY", &MC::AxisY }, { "AxisUpX", &MC::AxisUpX },
    { "AxisUpY", &MC::AxisUpY }, { "AxisLoX", &MC::AxisLoX }, { "AxisLoY", &MC::AxisLoY } };
// The stigma values without a voltage suffix belong to acceleration index 5. StigmaConstantFor
// also falls back on them when no adjusted set applies.
constexpr IntKey kStigmaInts[] = { { "StigmaX", &MC::StigmaX }, { "StigmaY", &MC::StigmaY },
    { "StigmaXM", &MC::StigmaXM }, { "StigmaYM", &MC::StigmaYM } };
constexpr DoubleKey kTailDoubles[] = { { "Align1_ShiftX_K", &MC::Align1ShiftXK, -1.0 },
    { "Align1_ShiftY_K", &MC::Align1ShiftYK, -1.0 }, { "Align1_TiltX_K", &MC::Align1TiltXK, -0.642 },
    { "Align1_TiltY_K", &MC::Align1TiltYK, -0.642 }, { "Align2_ShiftX_K", &MC::Align2ShiftXK, -0.435 },
    { "Align2_ShiftY_K", &MC::Align2ShiftYK, -0.435 }, { "Align2_TiltX_K", &MC::Align2TiltXK, -1.0 },
    { "Align2_TiltY_K", &MC::Align2TiltYK, -1.0 }, { "DEF_Vax", &MC::DefVax, 1.0 }, { "DEF_Vay", &MC::DefVay, 1.0 },
    { "DEF_Vbx", &MC::DefVbx, 1.0 }, { "DEF_Vby", &MC::DefVby, 1.0 }, { "DEF_Cax", &MC::DefCax, 0.0 },
    { "DEF_Cay", &MC::DefCay, 0.0 }, { "DEF_Cbx", &MC::DefCbx, 0.0 }, { "DEF_Cby", &MC::DefCby, 0.0 } };

// Key suffixes of the per-acceleration arrays (25 kV first).
constexpr const char* kKvSuffix[8] = { "25KV", "20KV", "15KV", "10KV", "05KV", "03KV", "02KV", "01KV" };
// The order is shared with the columns of KVStigma and with the arrays in SaveStigmaConstant and
// StigmaConstantFor. Changing it in one place would store a value under another axis's key.
constexpr const char* kStigmaAxis[4] = { "StigmaX", "StigmaY", "StigmaXM", "StigmaYM" };

// The slot of an acceleration index in the per-acceleration arrays; -1 for
// 30 kV and anything outside the table.
int kvSlot(int accIndex)
{
    // Index 4 is 25 kV in slot 0, index 0 is 5 kV in slot 4, and the low voltages at 8, 7 and 6
    // follow in slots 5 to 7. The slots must keep the order of kKvSuffix, because the same number
    // picks both the array entry and the key name.
    switch (accIndex) {
    case 4: return 0;
    case 3: return 1;
    case 2: return 2;
    case 1: return 3;
    case 0: return 4;
    case 8: return 5;
    case 7: return 6;
    case 6: return 7;
    default: return -1;
    }
}

// Slot 4 gives "Stigma_05KV_Adjusted". The slot must lie between 0 and 7, as the suffix table is
// indexed without a check; the -1 of kvSlot has to be caught before.
QString adjustedKey(int slot)
{
    return QStringLiteral("Stigma_%1_Adjusted").arg(QLatin1String(kKvSuffix[slot]));
}

// Axis 2 in slot 3 gives "StigmaXM_10KV". Loading and SaveStigmaConstant both build the key here,
// so the names agree.
QString kvKey(int axis, int slot)
{
    return QStringLiteral("%1_%2").arg(QLatin1String(kStigmaAxis[axis]), QLatin1String(kKvSuffix[slot]));
}

// The keys both sections share; stigmaDefault differs between them.
void readCommon(const SectionValues& s, MC& mc, int32_t axisDefault, int32_t stigmaDefault)
{
    // The four loops overwrite each field that the tables name. The per-acceleration fields are
    // not touched, so the caller reads them separately or keeps what the record already had.
    for (const DoubleKey& k : kHeadDoubles)
        mc.*k.field = s.number(k.key, k.def);
    for (const IntKey& k : kAxisInts)
        mc.*k.field = s.integer(QString::fromLatin1(k.key), axisDefault);
    for (const IntKey& k : kStigmaInts)
        mc.*k.field = s.integer(QString::fromLatin1(k.key), stigmaDefault);
    for (const DoubleKey& k : kTailDoubles)
        mc.*k.field = s.number(k.key, k.def);
}

using Values = std::vector<std::pair<QString, QString>>;

// The counterpart of readCommon. The date comes from the caller because the previous section takes
// over the old date text, while the current section gets the present time.
Values commonValues(const QString& date, const MC& mc)
{
    Values v;
    v.emplace_back(QStringLiteral("Date"), date);
    for (const DoubleKey& k : kHeadDoubles)
        v.emplace_back(QString::fromLatin1(k.key), ColumnNumberText(mc.*k.field));
    for (const IntKey& k : kAxisInts)
        v.emplace_back(QString::fromLatin1(k.key), QString::number(mc.*k.field));
    for (const IntKey& k : kStigmaInts)
        v.emplace_back(QString::fromLatin1(k.key), QString::number(mc.*k.field));
    for (const DoubleKey& k : kTailDoubles)
        v.emplace_back(QString::fromLatin1(k.key), ColumnNumberText(mc.*k.field));
    return v;
}

// Turns a failed write into an exception, so the lines after a call run only when the file was
// written. SaveMachineConstant relies on this to leave both records unchanged on failure.
void writeSections(const QString& path, std::vector<std::pair<QString, Values>> sections)
{
    IniFile ini(path);
    if (!ini.WriteSections(sections))
        throw EColumnFileError(QStringLiteral("%1: the file could not be written.").arg(path));
}

// Clears a flag when the scope ends, however it ends.
class BusyScope
{
public:
    // Sets the flag without testing it, and the destructor clears it rather than restoring its
    // former value. A second scope on the same flag would release it too early, so the caller
    // tests the flag first.
    explicit BusyScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~BusyScope() { flag_ = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& flag_;
};

void setStartupStatus(const QString& text, bool append)
{
    ShowStartupStatus(text, append);
}
} // namespace servicemachineconstant

QString TForm_Service::MachineConstantFile()
{
    return JoinPath(ColumnsHomePath(), QStringLiteral("KYRMachineConstant.Ini"));
}

void TForm_Service::LoadMachineConstant()
{
    using namespace servicemachineconstant;
    const QString path = MachineConstantFile();
    // Both records are read whole before either changes.
    MC current;
    {
        const SectionValues s(path, kServiceMachineConstantSection);
        // The axis default is 1 for both sections, but the stigma default is 2000 here and 1 for
        // the previous section.
        readCommon(s, current, 1, 2000);
        for (int slot = 0; slot < 8; ++slot) {
            // The flag is stored as a number: 0 means not adjusted, anything else adjusted.
            // StigmaConstantFor passes over the slots that are not adjusted.
            current.Adjusted[static_cast<size_t>(slot)] = s.integer(adjustedKey(slot), 0) != 0;
            for (int axis = 0; axis < 4; ++axis)
                current.KVStigma[static_cast<size_t>(slot)][static_cast<size_t>(axis)] = s.integer(kvKey(axis, slot), 2000);
        }
    }
    // Only the shared keys are read for the previous record, since a save writes no
    // per-acceleration keys into its section.
    MC previous;
    readCommon(SectionValues(path, kPrevSection), previous, 1, 1);
    MachineConstant = current;
    PrevMachineConstant = previous;
    machineConstantLoaded_ = true;
}

void TForm_Service::SaveMachineConstant()
{
    using namespace servicemachineconstant;
    const QString path = MachineConstantFile();
    // What the current section holds on disk is about to become the previous section, so it has to
    // be read before writeSections replaces it.
    const SectionValues old(path, kServiceMachineConstantSection);
    // Starting from the old previous record keeps its per-acceleration fields, which readCommon
    // leaves alone.
    MC previous = PrevMachineConstant;
    readCommon(old, previous, 1, 1);
    const QString previousDate = old.text("Date");

    TKyrCom& com = link();
    // Works on a copy. Fields that the branches below do not fetch keep their present values, for
    // example AxisX and AxisY with IOS type 1.
    MC mc = MachineConstant;
    mc.MagX = com.GetMagFactorX();
    mc.MagY = com.GetMagFactorY();
    if (com.GetIosType() == 1) {
        // Without the adjustment form or its data, the ratio, field size, axis and alignment
        // values stay as the record has them. The DEF values below still come from the controller.
        if (FormFibAdj && FormFibAdj->FIBData) {
            TFIBData& fib = *FormFibAdj->FIBData;
            mc.RatioX = fib.GetMagRatioXK();
            mc.RatioY = fib.GetMagRatioYK();
            // With IOS type 1 the Shift fields carry the field size factors, and
            // sendMachineConstantNow sends them back as such. With other types they carry
            // GetShiftX and GetShiftY.
            mc.ShiftX = fib.GetFieldSizeXK();
            mc.ShiftY = fib.GetFieldSizeYK();
            mc.AxisUpX = fib.GetAxisUpXK();
            mc.AxisUpY = fib.GetAxisUpYK();
            mc.AxisLoX = fib.GetAxisLoXK();
            mc.AxisLoY = fib.GetAxisLoYK();
            mc.Align1ShiftXK = fib.GetAlign1ShiftXK();
            mc.Align1ShiftYK = fib.GetAlign1ShiftYK();
            mc.Align1TiltXK = fib.GetAlign1TiltXK();
            mc.Align1TiltYK = fib.GetAlign1TiltYK();
            mc.Align2ShiftXK = fib.GetAlign2ShiftXK();
            mc.Align2ShiftYK = fib.GetAlign2ShiftYK();
            mc.Align2TiltXK = fib.GetAlign2TiltXK();
            mc.Align2TiltYK = fib.GetAlign2TiltYK();
        }
        mc.DefVax = com.GetFibDefVax();
        mc.DefVay = com.GetFibDefVay();
        mc.DefVbx = com.GetFibDefVbx();
        mc.DefVby = com.GetFibDefVby();
        mc.DefCax = com.GetFibDefCax();
        mc.DefCay = com.GetFibDefCay();
        mc.DefCbx = com.GetFibDefCbx();
        mc.DefCby = com.GetFibDefCby();
    } else {
        mc.ShiftX = com.GetShiftX();
        mc.ShiftY = com.GetShiftY();
        mc.AxisX = com.GetBeamConstant();
        mc.AxisY = com.GetAxisY();
    }
    // At another acceleration the controller may hold a per-acceleration stigma set, which must
    // not overwrite the base values of index 5.
    if (com.GetAccIndex() == 5) {
        mc.StigmaX = com.GetStigmaXConst();
        mc.StigmaY = com.GetStigmaYConst();
        mc.StigmaXM = com.GetStigmaXMConst();
        mc.StigmaYM = com.GetStigmaYMConst();
    }
    const QString date = FormatDateTime(QStringLiteral("yy/mm/dd hh:nn"), Now());
    // One rewrite of the file: both sections or neither.
    writeSections(path, { { QString::fromLatin1(kPrevSection), commonValues(previousDate, previous) },
                            { QString::fromLatin1(kServiceMachineConstantSection), commonValues(date, mc) } });
    // Reached only when the write did not throw, so memory follows the file and not the other way
    // round.
    PrevMachineConstant = previous;
    MachineConstant = mc;
    machineConstantLoaded_ = true;
}

// Writes the stigma values of one acceleration from MachineConstant as it stands. Nothing is
// fetched from the controller, so the caller has to put the new values into the record first.
void TForm_Service::SaveStigmaConstant(uint8_t accIndex)
{
    using namespace servicemachineconstant;
    Values v;
    if (accIndex == 5) {
        const int32_t values[4] = { MachineConstant.StigmaX, MachineConstant.StigmaY, MachineConstant.StigmaXM,
            MachineConstant.StigmaYM };
        for (int axis = 0; axis < 4; ++axis)
            v.emplace_back(QString::fromLatin1(kStigmaAxis[axis]), QString::number(values[axis]));
    } else {
        const int slot = kvSlot(accIndex);
        // An index outside the table, such as 9, has no keys, and the file is left untouched.
        if (slot < 0)
            return;
        const auto s = static_cast<size_t>(slot);
        v.emplace_back(adjustedKey(slot), MachineConstant.Adjusted[s] ? QStringLiteral("1") : QStringLiteral("0"));
        for (int axis = 0; axis < 4; ++axis)
            v.emplace_back(kvKey(axis, slot), QString::number(MachineConstant.KVStigma[s][static_cast<size_t>(axis)]));
    }
    writeSections(MachineConstantFile(), { { QString::fromLatin1(kServiceMachineConstantSection), v } });
}

std::array<int32_t, 4> TForm_Service::StigmaConstantFor(const TMachineConstant& mc, uint8_t accIndex)
{
    using namespace servicemachineconstant;
    // From the given acceleration upwards, the first adjusted one supplies
    // the values: 1, 2, 3, 5, 10, 15, 20, 25 kV.
    static constexpr int chain[8] = { 6, 7, 8, 0, 1, 2, 3, 4 };
    // For index 8 (3 kV) the search starts at position 2 and tries 3, 5, 10 kV and so on. If 10 kV
    // is the first one adjusted, slot 3 supplies all four values. Index 5 is not in the chain, so
    // from stays -1 and the base values are returned.
    int from = -1;
    for (int i = 0; i < 8; ++i)
        if (chain[i] == accIndex)
            from = i;
    if (from >= 0) {
        for (int i = from; i < 8; ++i) {
            const auto slot = static_cast<size_t>(kvSlot(chain[i]));
            if (mc.Adjusted[slot])
                return mc.KVStigma[slot];
        }
    }
    return { mc.StigmaX, mc.StigmaY, mc.StigmaXM, mc.StigmaYM };
}

void TForm_Service::SendStigmaConstant(uint8_t accIndex)
{
    // Zeroed constants must never reach the hardware.
    if (!machineConstantLoaded_)
        return;
    // The values come in the order X, Y, XM, YM. YM is sent last, and it is the one
    // VerifyMachineConstant reads back when the IOS type is not 1.
    const std::array<int32_t, 4> v = StigmaConstantFor(MachineConstant, accIndex);
    TKyrCom& com = link();
    com.SetStigmaXConst(v[0]);
    com.SetStigmaYConst(v[1]);
    com.SetStigmaXMConst(v[2]);
    com.SetStigmaYMConst(v[3]);
}

void TForm_Service::SendMachineConstant()
{
    // The waits below process messages: a second send from a handler that
    // runs meanwhile is refused, as is a record that holds no file's values.
    if (machineConstantBusy_ || !machineConstantLoaded_)
        return;
    servicemachineconstant::BusyScope busy(machineConstantBusy_);
    sendMachineConstantNow();
}

// Sends without testing the busy flag or the loaded state; both callers test them and take the
// flag first. VerifyMachineConstant needs this direct way, because SendMachineConstant would
// refuse while the flag is held.
void TForm_Service::sendMachineConstantNow()
{
    TKyrCom& com = link();
    if (GetDebugMode() > 0)
        servicemachineconstant::setStartupStatus(
            QStringLiteral("IOS2_Rev ") + QString::number(com.GetIos2Hardware()) + QStringLiteral("; "), false);
    if (GetHardState() != kHardVirtual) {
        // The controller answers its IOS2 revision once it is up (at most 30 s).
        for (int pass = 0; pass < kControllerWaitPasses; ++pass) {
            // A revision of -1 means no answer yet. The wait also ends when the vacuum is not
            // ready, and the sending goes on after either exit or after the last pass.
            if (com.IsVacuumNotReady() || com.GetIos2Hardware() != -1)
                break;
            ProcessMessages();
            Sleep(200);
        }
    }
    const TMachineConstant& mc = MachineConstant;
    com.SetMagFactorX(mc.MagX);
    com.SetMagFactorY(mc.MagY);
    // Setting the magnification index again makes the new factors take effect.
    auto reapplyMagnification = [this] {
        if (ScreenManager)
            ScreenManager->SetMagIndexOfForm(this, ScreenManager->GetMagIndexOfForm(this));
    };
    if (com.GetIosType() == 1) {
        com.SetFibMagRatioXK(mc.RatioX);
        com.SetFibMagRatioYK(mc.RatioY);
        com.SetFibAxisUpXK(mc.AxisUpX);
        com.SetFibAxisUpYK(mc.AxisUpY);
        com.SetFibAxisLoXK(mc.AxisLoX);
        com.SetFibAxisLoYK(mc.AxisLoY);
        com.SetFibFieldSizeXK(mc.ShiftX);
        com.SetFibFieldSizeYK(mc.ShiftY);
        com.SetFibAlign1ShiftXK(mc.Align1ShiftXK);
        com.SetFibAlign1ShiftYK(mc.Align1ShiftYK);
        com.SetFibAlign1TiltXK(mc.Align1TiltXK);
        com.SetFibAlign1TiltYK(mc.Align1TiltYK);
        com.SetFibAlign2ShiftXK(mc.Align2ShiftXK);
        com.SetFibAlign2ShiftYK(mc.Align2ShiftYK);
        com.SetFibAlign2TiltXK(mc.Align2TiltXK);
        com.SetFibAlign2TiltYK(mc.Align2TiltYK);
        com.SetFibDefVax(mc.DefVax);
        com.SetFibDefVay(mc.DefVay);
        com.SetFibDefVbx(mc.DefVbx);
        com.SetFibDefVby(mc.DefVby);
        com.SetFibDefCax(mc.DefCax);
        com.SetFibDefCay(mc.DefCay);
        com.SetFibDefCbx(mc.DefCbx);
        com.SetFibDefCby(mc.DefCby);
        reapplyMagnification();
    } else {
        reapplyMagnification();
        com.SetAxisX(mc.AxisX);
        com.SetAxisY(mc.AxisY);
        com.SetShiftX(mc.ShiftX);
        com.SetShiftY(mc.ShiftY);
    }
    // Uses the acceleration in force now, after the wait, so the stigma values match the voltage
    // the controller reports at this point.
    SendStigmaConstant(com.GetAccIndex());
}

void TForm_Service::VerifyMachineConstant()
{
    if (GetHardState() == kHardVirtual || machineConstantBusy_ || !machineConstantLoaded_)
        return;
    servicemachineconstant::BusyScope busy(machineConstantBusy_);
    TKyrCom& com = link();
    const TMachineConstant& mc = MachineConstant;
    int attempts = 0;
    for (;;) {
        if (com.IsVacuumNotReady())
            break;
        bool match = true;
        if (com.GetIosType() == 1) {
            // Five values stand for the whole set. A read-back of 1.0004 against 1.0 matches,
            // 1.002 does not, and a NaN counts as a mismatch because its comparison is false.
            const std::pair<double, double> pairs[] = { { com.GetMagFactorX(), mc.MagX },
                { com.GetMagFactorY(), mc.MagY }, { com.GetFibMagRatioXK(), mc.RatioX },
                { com.GetFibDefVax(), mc.DefVax }, { com.GetFibDefCby(), mc.DefCby } };
            for (const auto& [read, kept] : pairs)
                match = match && std::abs(read - kept) < 0.001;
        } else {
            // What the send put there at this acceleration, per-acceleration values included.
            match = com.GetStigmaYMConst() == StigmaConstantFor(mc, com.GetAccIndex())[3];
        }
        if (match)
            return;
        sendMachineConstantNow();
        Sleep(500);
        ProcessMessages();
        // The controller has stopped answering with a revision, so further attempts are given up
        // and the error is reported.
        if (com.GetIos2Hardware() == -1)
            break;
        if (++attempts >= kVerifyAttempts)
            break;
    }
    // The busy flag is still held while the message box is open, so a send started from a handler
    // meanwhile is refused.
    servicemachineconstant::setStartupStatus(Format(QStringLiteral("Retry Machine Constant Set (%d)"), { attempts + 1 }), true);
    (void)MessageDlg(QStringLiteral("Can Not Set Machine Constant. Please Restart KYR Application."),
        TMsgDlgType::mtError, mbOK);
}

void TForm_Service::LoadSlowUpParameter()
{
    using namespace servicemachineconstant;
    const SectionValues s(MachineConstantFile(), kSlowUpSection);
    // The row number is the index into SlowUpParam. SaveSlowUpParameter lists its prefixes in the
    // same order, and the two must stay in step.
    static constexpr struct {
        const char* limit;
        double limitDef;
        const char* time;
        double timeDef;
    } rows[4] = { { "FIB_CL_UPPER_LIMIT", 26.0, "FIB_CL_TIME_CONSTANT", 4.0 },
        { "FIB_OL_UPPER_LIMIT", 53.0, "FIB_OL_TIME_CONSTANT", 0.5 },
        { "SEM_CL1_UPPER_LIMIT", 15.0, "SEM_CL1_TIME_CONSTANT", 10.0 },
        { "SEM_CL2_UPPER_LIMIT", 6.0, "SEM_CL2_TIME_CONSTANT", 10.0 } };
    // Filled locally first, so SlowUpParam keeps its old values if reading throws halfway.
    std::array<TSlowUpParam, 4> table {};
    for (size_t i = 0; i < 4; ++i) {
        table[i].UpperLimit = s.number(rows[i].limit, rows[i].limitDef);
        table[i].TimeConstant = s.number(rows[i].time, rows[i].timeDef);
    }
    SlowUpParam = table;
}

void TForm_Service::SaveSlowUpParameter()
{
    using namespace servicemachineconstant;
    // Index 2 gives "SEM_CL1_UPPER_LIMIT" and "SEM_CL1_TIME_CONSTANT", the same names that
    // LoadSlowUpParameter spells out in full.
    static constexpr const char* prefixes[4] = { "FIB_CL", "FIB_OL", "SEM_CL1", "SEM_CL2" };
    Values v;
    for (size_t i = 0; i < 4; ++i) {
        v.emplace_back(QStringLiteral("%1_UPPER_LIMIT").arg(QLatin1String(prefixes[i])),
            ColumnNumberText(SlowUpParam[i].UpperLimit));
        v.emplace_back(QStringLiteral("%1_TIME_CONSTANT").arg(QLatin1String(prefixes[i])),
            ColumnNumberText(SlowUpParam[i].TimeConstant));
    }
    writeSections(MachineConstantFile(), { { QString::fromLatin1(kSlowUpSection), v } });
}
