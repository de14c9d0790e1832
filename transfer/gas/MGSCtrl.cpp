/*
 * Keeps track of the active multi-gas line and the gas behind each line, and opens and closes
 * lines over the instrument link. Opening starts with the gas valve and then the line; closing
 * goes the other way round, with pauses between. The active line, the degas times and the counts
 * are kept in an ini file whose keys and defaults are declared in one table. Values shown to the
 * user are written to the shared TMGSMainteState, followed by Notify. The line methods work on
 * ActiveLine, so it must be right before they are called.
 */
#include "foundation/link/InstrumentLink.h"
#include "transfer/gas/MGSCtrl.h"

#include <QDir>
#include <QLoggingCategory>

#include "foundation/controls/MessageWindows.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/IniFile.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"
#include "transfer/gas/GasGunData.h"
#include "transfer/gas/GasService.h"
#include "transfer/TransferPaths.h"
#include "transfer/gas/mgs/MGSValves.h"
#include "transfer/gas/mgs/MGSWaitWindow.h"

Q_DECLARE_LOGGING_CATEGORY(lcGasData)

namespace
{

const QString kMgsHeader = QStringLiteral("MGS_HEADER");
const QString kDegas0 = QStringLiteral("MGS_DEGAS0");
const QString kDegas1 = QStringLiteral("MGS_DEGAS1");
const QString kCounter = QStringLiteral("MGS_VALVE_COUNTER");

// The multi-gas system's state: the active line and the line of each valve
// (0 none, 1 to 5 the gas lines, 6 the W gas), the degas times of both
// degas kinds, and the nozzle's and valves' counts. The multi-gas line
// control (TMGS3Ctrl) shares the file with keys of its own.
constexpr settings::Key MgsWhole(const char* section, const char* key, const char* def, const char* unit = "",
    const char* owner = "")
{
    return { section, key, settings::Type::Integer, def, settings::kAnyWholeNumber.min, settings::kAnyWholeNumber.max,
        unit, false, owner };
}
constexpr settings::Key MgsLine(const char* key)
{
    return { "MGS_HEADER", key, settings::Type::Integer, "0", 0, 6, "", false, "" };
}
// Readers below pass only a section and a key together with this table, and no default of their
// own, so a new key needs its entry here. Entries with an owner name belong to TMGS3Ctrl and are
// not read by this class.
const settings::File kMgsFile {
    "KyrMGS.Ini",
    "TMGSCtrl",
    false,
    {
        MgsLine("ACTIVELINE"),
        MgsLine("ACTIVE_V1_LINE"),
        MgsLine("ACTIVE_V2_LINE"),
        MgsLine("ACTIVE_V3_LINE"),
        MgsLine("ACTIVE_V4_LINE"),
        MgsWhole("MGS_DEGAS0", "DEGAS_TIME", "60", "s"),
        // The line control reads 10 when it is missing.
        MgsWhole("MGS_DEGAS0", "EVAC_TIME", "120", "s"),
        MgsWhole("MGS_DEGAS0", "GI_EVAC_TIME", "10", "s", "TMGS3Ctrl"),
        MgsWhole("MGS_DEGAS0", "FLOW_TIME1", "10", "s", "TMGS3Ctrl"),
        { "MGS_DEGAS0", "FLOW_RATE", settings::Type::Float, "2.0", settings::kAnyNumber.min, settings::kAnyNumber.max,
            "", false, "TMGS3Ctrl" },
        MgsWhole("MGS_DEGAS0", "VG_WAIT_TIME", "30", "s", "TMGS3Ctrl"),
        MgsWhole("MGS_DEGAS0", "FLOW_TIME2", "60", "s", "TMGS3Ctrl"),
        MgsWhole("MGS_DEGAS1", "FLOW_TIME1", "60", "s"),
        // The maintenance window's edit text, kept as it is typed.
        { "MGS_DEGAS1", "FLOW_RATE", settings::Type::Text, "2.0", 0, 0, "", false, "" },
        MgsWhole("MGS_DEGAS1", "EVAC_TIME", "120", "s"),
        MgsWhole("MGS_DEGAS1", "FLOW_TIME2", "60", "s"),
        MgsWhole("MGS_VALVE_COUNTER", "UP_DOWN_COUNT", "0"),
        MgsWhole("MGS_VALVE_COUNTER", "V1_OPEN_COUNT", "0"),
        MgsWhole("MGS_VALVE_COUNTER", "V2_OPEN_COUNT", "0"),
        MgsWhole("MGS_VALVE_COUNTER", "V3_OPEN_COUNT", "0"),
        MgsWhole("MGS_VALVE_COUNTER", "V4_OPEN_COUNT", "0"),
    },
};
// Objects in one source file are initialised in the order they are defined, so this has to stay
// below kMgsFile.
const settings::Declare kDeclareMgsFile(kMgsFile);

int mgsInteger(const IniFile& ini, const QString& section, const QString& key)
{
    return ReadIntegerSetting(ini, kMgsFile, section, key);
}
// Used on both sides of the line command in OpenLine, which therefore spends 6 s in pauses when
// the link is there.
constexpr int64_t kLinePauseMs = 3000;

} // namespace

TMGSCtrl::TMGSCtrl(TMGSMainteState& mainte)
    : mainte_(mainte)
{
    LoadHeader();
    DetectActiveLine();
    if (ActiveLine == 0)
        LoadHeader();
    LoadCounters();
}

QString TMGSCtrl::FilePath()
{
    return QDir(TransferHomePath()).filePath(QStringLiteral("KyrMGS.Ini"));
}

// Line n sits in slot n - 1. The result is null for a number that is not a gas line as well as for
// a line without a gas, so callers test it.
TGasGunData* TMGSCtrl::GetLineGas(int line) const
{
    return mgs::IsGasLine(line) ? LineGas[static_cast<size_t>(line - 1)].Gas : nullptr;
}

// Drops the pointers only; the gases stay with their lists.
void TMGSCtrl::ClearLineGases()
{
    LineGas.fill(TMGSLineGas {});
}

// A number outside 1 to 6 is ignored, and a second gas for a line replaces the first. The record
// holds plain pointers, so it has to be renewed when a list drops a gas.
void TMGSCtrl::AssignLineGas(int line, TGasGunData* gas, TGasGunCtrl* list)
{
    if (line >= 1 && line <= 6)
        LineGas[static_cast<size_t>(line - 1)] = { gas != nullptr, gas, list };
}

uint8_t TMGSCtrl::DetectActiveLine()
{
    ActiveLine = 0;
    if (!KyrCom) {
        qCWarning(lcGasData) << "no instrument link: the open multi-gas line is not known";
        return ActiveLine;
    }
    try {
        for (int line = 1; line <= 5; ++line) {
            if (mgs::IsLineOpen(*KyrCom, line)) {
                ActiveLine = static_cast<uint8_t>(line);
                break;
            }
        }
    } catch (const Exception& e) {
        qCWarning(lcGasData) << "multi-gas lines not read:" << e.Message();
    }
    return ActiveLine;
}

// The same search as DetectActiveLine, but ActiveLine is left untouched, so it can be asked at any
// moment without changing what OpenLine and CloseLine act on.
uint8_t TMGSCtrl::GetOpenLine() const
{
    if (!KyrCom)
        return 0;
    try {
        for (int line = 1; line <= 5; ++line)
            if (mgs::IsLineOpen(*KyrCom, line))
                return static_cast<uint8_t>(line);
    } catch (const Exception& e) {
        qCWarning(lcGasData) << "multi-gas lines not read:" << e.Message();
    }
    return 0;
}

// The caller sets ActiveLine beforehand. A number that is not a gas line is refused silently, a
// line without a gas with a message, and in both cases no valve has moved and the header is not
// written.
bool TMGSCtrl::OpenLine()
{
    if (!mgs::IsGasLine(ActiveLine))
        return false;
    TGasGunData* gas = GetLineGas(ActiveLine);
    if (!gas) {
        // Opening a line with nothing behind it would flow an unknown gas.
        MessageDlgPos(QStringLiteral("No gas is assigned to M.G.S. Line %1.\r\nThe line is not opened.")
                          .arg(QChar(QLatin1Char('A').unicode() + ActiveLine - 1)),
            TMsgDlgType::mtError, mbOK, 0, kMessageX, kMessageY);
        return false;
    }
    mgs::WaitWindow wait(10, QStringLiteral("Please Wait ...\r\n Now M.G.S. Line Open"));
    OpenLineGasValve();
    // Written before the pauses and the line command, so the file already names this line if the
    // run ends in between; the constructor falls back on that entry.
    SaveHeader();
    if (mgs::IsGasLine(ActiveLine) && KyrCom) {
        WaitWithMessages(kLinePauseMs);
        gas->StampValveTime();
        mgs::OpenLine(*KyrCom, ActiveLine, true);
        // The flow comes from the gas assigned to this line, so it follows a change of gas at the
        // next opening.
        mgs::SetLineFlow(*KyrCom, ActiveLine, gas->FlowValue);
        WaitWithMessages(kLinePauseMs);
    }
    return true;
}

// ActiveLine keeps its value, so the same line can be opened again afterwards. A line without an
// assigned gas is still closed, only without the wait for the valve interval.
void TMGSCtrl::CloseLine()
{
    mgs::WaitWindow wait(10, QStringLiteral("Please Wait ...\r\n Now M.G.S. Line Close"));
    TGasGunData* gas = GetLineGas(ActiveLine);
    if (gas) {
        gas->WaitValveInterval();
        gas->StampValveTime();
    }
    if (mgs::IsGasLine(ActiveLine)) {
        if (KyrCom)
            mgs::OpenLine(*KyrCom, ActiveLine, false);
        mainte_.LineOnDown[static_cast<size_t>(ActiveLine - 1)] = false;
        mainte_.Notify();
    }
    // The line is shut first and its gas valve only after this pause, the reverse of OpenLine.
    WaitWithMessages(kLinePauseMs);
    CloseLineGasValve();
}

// Asks the instrument about each line instead of relying on ActiveLine, so a line opened by other
// means is closed too. Link exceptions are not caught here but go to the caller, as
// TGasService::Stop expects.
void TMGSCtrl::CloseAllLines()
{
    if (TGasGunData* gas = GetLineGas(ActiveLine)) {
        gas->WaitValveInterval();
        gas->StampValveTime();
    }
    if (KyrCom) {
        for (int line = 1; line <= 5; ++line) {
            if (mgs::IsLineOpen(*KyrCom, line))
                mgs::OpenLine(*KyrCom, line, false);
        }
    }
    CloseLineGasValve();
}

void TMGSCtrl::pacedMainGasValve(bool open)
{
    if (TGasGunData* wgas = LineGas[5].Gas) {
        wgas->WaitValveInterval();
        wgas->StampValveTime();
    }
    if (KyrCom)
        KyrCom->OpenMGSGas(open);
}

void TMGSCtrl::OpenLineGasValve()
{
    if (mgs::IsGasLine(ActiveLine)) {
        if (TGasGunData* gas = GetLineGas(ActiveLine))
            gas->SetValveOpen(true);
    } else if (ActiveLine == 0) {
        pacedMainGasValve(true);
    }
}

void TMGSCtrl::CloseLineGasValve()
{
    if (mgs::IsGasLine(ActiveLine)) {
        if (TGasGunData* gas = GetLineGas(ActiveLine))
            gas->SetValveOpen(false);
    } else if (ActiveLine == 0) {
        pacedMainGasValve(false);
    }
}

// Overwrites ActiveLine as well as the valve lines, so a detected line is lost if this runs after
// DetectActiveLine. The declared range 0 to 6 fits the narrow type.
void TMGSCtrl::LoadHeader()
{
    const IniFile ini(FilePath());
    ActiveLine = static_cast<uint8_t>(mgsInteger(ini, kMgsHeader, QStringLiteral("ACTIVELINE")));
    for (int v = 0; v < 4; ++v)
        ValveLine[static_cast<size_t>(v)]
            = static_cast<uint8_t>(mgsInteger(ini, kMgsHeader, QStringLiteral("ACTIVE_V%1_LINE").arg(v + 1)));
}

bool TMGSCtrl::SaveHeader()
{
    std::vector<std::pair<QString, QString>> keys { { QStringLiteral("ACTIVELINE"), QString::number(ActiveLine) } };
    for (int v = 0; v < 4; ++v)
        keys.emplace_back(QStringLiteral("ACTIVE_V%1_LINE").arg(v + 1), QString::number(ValveLine[static_cast<size_t>(v)]));
    return IniFile(FilePath()).WriteStrings(kMgsHeader, keys);
}

// Only the keys that the maintenance window edits are read. Notify comes once, after the last
// field, so that a window does not show old and new times mixed.
void TMGSCtrl::LoadDegasParams()
{
    const IniFile ini(FilePath());
    mainte_.SpinEdit_DegasTime = mgsInteger(ini, kDegas0, QStringLiteral("DEGAS_TIME"));
    mainte_.SpinEdit_EvacTime = mgsInteger(ini, kDegas0, QStringLiteral("EVAC_TIME"));
    mainte_.SpinEdit_NewDegasFlow1 = mgsInteger(ini, kDegas1, QStringLiteral("FLOW_TIME1"));
    mainte_.Edit_NewDegasFlowRate = ReadTextSetting(ini, kMgsFile, kDegas1, QStringLiteral("FLOW_RATE"));
    mainte_.SpinEdit_NewDegasEvacTime = mgsInteger(ini, kDegas1, QStringLiteral("EVAC_TIME"));
    mainte_.SpinEdit_NewDegasFlow2 = mgsInteger(ini, kDegas1, QStringLiteral("FLOW_TIME2"));
    mainte_.Notify();
}

bool TMGSCtrl::SaveDegasParams()
{
    IniFile ini(FilePath());
    const bool first = ini.WriteStrings(kDegas0,
        { { QStringLiteral("DEGAS_TIME"), QString::number(mainte_.SpinEdit_DegasTime) },
            { QStringLiteral("EVAC_TIME"), QString::number(mainte_.SpinEdit_EvacTime) } });
    // Both writes run before the results are combined, so a failure in the first section does not
    // keep the second from being written.
    const bool second = ini.WriteStrings(kDegas1,
        { { QStringLiteral("FLOW_TIME1"), QString::number(mainte_.SpinEdit_NewDegasFlow1) },
            { QStringLiteral("FLOW_RATE"), mainte_.Edit_NewDegasFlowRate },
            { QStringLiteral("EVAC_TIME"), QString::number(mainte_.SpinEdit_NewDegasEvacTime) },
            { QStringLiteral("FLOW_TIME2"), QString::number(mainte_.SpinEdit_NewDegasFlow2) } });
    return first && second;
}

// Goes through the setters so that each number and its label text stay in step.
void TMGSCtrl::LoadCounters()
{
    const IniFile ini(FilePath());
    SetNozzleCounter(mgsInteger(ini, kCounter, QStringLiteral("UP_DOWN_COUNT")));
    for (int v = 1; v <= 4; ++v)
        setValveCounter(v, mgsInteger(ini, kCounter, QStringLiteral("V%1_OPEN_COUNT").arg(v)));
}

// Writes the numeric counts, not the label texts. Array index 0 belongs to V1, hence the v + 1 in
// the key.
bool TMGSCtrl::SaveCounters()
{
    std::vector<std::pair<QString, QString>> keys { { QStringLiteral("UP_DOWN_COUNT"), QString::number(NozzleCount) } };
    for (int v = 0; v < 4; ++v)
        keys.emplace_back(QStringLiteral("V%1_OPEN_COUNT").arg(v + 1), QString::number(ValveCount[static_cast<size_t>(v)]));
    return IniFile(FilePath()).WriteStrings(kCounter, keys);
}

void TMGSCtrl::SetNozzleCounter(int32_t count)
{
    NozzleCount = count;
    mainte_.KyrLabel_NozzleCount = Format(QStringLiteral("Count: %d"), { count });
    mainte_.Notify();
}

// Valves are numbered from 1 here: valve 3 with count 12 sets element 2 and the text "Count: 12".
// A number outside 1 to 4 is ignored without a Notify.
void TMGSCtrl::setValveCounter(int valve, int32_t count)
{
    if (valve < 1 || valve > 4)
        return;
    ValveCount[static_cast<size_t>(valve - 1)] = count;
    mainte_.KyrLabel_MGSCount[static_cast<size_t>(valve - 1)] = Format(QStringLiteral("Count: %d"), { count });
    mainte_.Notify();
}
