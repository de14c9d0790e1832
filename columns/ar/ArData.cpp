/*
 * Holds the argon column's set-points and keeps them in step with the instrument controller. Each
 * setter stores its value and sends it on; on real hardware the getters read the controller back
 * and overwrite the stored value. Loading a condition file therefore drives the column through the
 * setters, and saving records what the controller reports. The magnification steps and beam shifts
 * go through the same setters, while the emission time is counted separately and kept in the
 * settings file.
 */
#include "columns/ar/ArData.h"

#include <algorithm>
#include <functional>
#include <vector>

#include <QLoggingCategory>

#include "columns/ColumnFile.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ViewTables.h"

Q_LOGGING_CATEGORY(lcArData, "kyr.columns.ardata")

namespace ardata
{

const QString kSection = QStringLiteral("Ar_OPTICS");
const QString kCreateTimeDefault = QStringLiteral("03/04/09 00:00:00");
const QString kTimeSection = QStringLiteral("__TIME_INFOMATION");
constexpr double kFullCode = 4095.0;
constexpr double kMsPerDay = 86'400'000.0;

bool realHardware()
{
    return KyrCom && GetHardState() == 0;
}

// The stored value, or on real hardware the controller's set-point read back
// and stored.
double readBack(double& field, double (TKyrCom::*get)())
{
    // Reading has a side effect: the stored value is replaced, so code that uses the field
    // directly, like GetBeamShiftX, sees the last value set or read.
    if (realHardware())
        field = (KyrCom->*get)();
    return field;
}

void send(void (TKyrCom::*set)(double), double value)
{
    // Sends whenever a link exists, without the hardware test of readBack. With no link the value
    // is merely stored by the caller.
    if (KyrCom)
        (KyrCom->*set)(value);
}

} // namespace ardata


TArData::TArData()
    : CreateTime(Now())
{
}

void TArData::Assign(const TArData& source)
{
    // Assigning to itself must not renew the author and creation time.
    if (&source == this)
        return;
    // The copy counts as a new condition, so it gets the current author and time. The values below
    // are copied straight into the fields and not through the setters, so nothing is sent to the
    // column.
    Author = ColumnFileAuthor();
    CreateTime = Now();
    Comment = source.Comment;
    Acc = source.Acc;
    VExt = source.VExt;
    VInt = source.VInt;
    Ip = source.Ip;
    CL = source.CL;
    OL = source.OL;
    CLF = source.CLF;
    OLF = source.OLF;
    MagX = source.MagX;
    MagY = source.MagY;
    DefX = source.DefX;
    DefY = source.DefY;
    DischargeSent = source.DischargeSent;
    Flow = source.Flow;
}

// ---------------------------------------------------------------- files

void TArData::LoadFromFile(const QString& name)
{
    const ColumnFileReader f(name, ardata::kSection);
    // Loading has two phases. Everything is read first and each assignment is queued; the queue
    // runs only when all reads have succeeded. If a read throws, neither this object nor the
    // column has changed.
    std::vector<std::function<void()>> apply;
    auto number = [&](const char* key, double def, void (TArData::*set)(double)) {
        const double v = f.Number(QLatin1String(key), def);
        // v is captured by value because it is gone by the time the queue runs.
        apply.push_back([this, set, v] { (this->*set)(v); });
    };
    const ColumnFileHeader header = f.Header(ardata::kCreateTimeDefault);
    // Without an acceleration the file is no condition: sending the other
    // defaults with a full-scale acceleration would be the worst guess.
    const double acc = f.Number(QStringLiteral("Ar_Acc"));
    // The queue runs in the order it was filled, so the acceleration is the first value to reach
    // the column.
    apply.push_back([this, acc] { SetAcc(acc); });
    number("Ar_VExt", 0.0, &TArData::SetVExt);
    number("Ar_VInt", 0.0, &TArData::SetVInt);
    const double ip = f.Number(QStringLiteral("Ar_Ip"), 0.0);
    // Ip has no setter and is only stored; nothing is sent for it.
    apply.push_back([this, ip] { Ip = ip; });
    number("Ar_CL", 0.0, &TArData::SetCL);
    number("Ar_OL", 0.0, &TArData::SetOL);
    number("Ar_CLF", 5.0, &TArData::SetCLF);
    number("Ar_OLF", 5.0, &TArData::SetOLF);
    number("Ar_DEF_X", 0.0, &TArData::SetDefX);
    number("Ar_DEF_Y", 0.0, &TArData::SetDefY);
    number("Ar_Discharge", 0.0, &TArData::SetDischarge);
    number("Ar_Flow", 0.0, &TArData::SetFlow);

    Author = header.Author;
    CreateTime = header.CreateTime;
    Comment = header.Comment;
    for (const auto& a : apply)
        a();
    // Set last, so a failed load keeps the name of the condition still in use.
    FileName = name;
}

void TArData::SaveToFile(const QString& name)
{
    ColumnFileWriter w(ardata::kSection);
    w.Header(ColumnFileAuthor(), Now(), Comment);
    // The getters refresh the fields on real hardware, so the file gets the controller's values.
    w.Number(QStringLiteral("Ar_Acc"), GetAcc());
    w.Number(QStringLiteral("Ar_VExt"), GetVExt());
    w.Number(QStringLiteral("Ar_VInt"), GetVInt());
    w.Number(QStringLiteral("Ar_Ip"), Ip);
    w.Number(QStringLiteral("Ar_CL"), GetCL());
    w.Number(QStringLiteral("Ar_OL"), GetOL());
    w.Number(QStringLiteral("Ar_CLF"), GetCLF());
    w.Number(QStringLiteral("Ar_OLF"), GetOLF());
    w.Number(QStringLiteral("Ar_DEF_X"), GetDefX());
    w.Number(QStringLiteral("Ar_DEF_Y"), GetDefY());
    // The requested discharge is written, not the one read back. While the discharge is switched
    // off the controller has been sent 0, and saving that would lose the operator's setting.
    w.Number(QStringLiteral("Ar_Discharge"), Discharge);
    w.Number(QStringLiteral("Ar_Flow"), GetFlow());
    w.Save(name);
    FileName = name;
}

// ---------------------------------------------------------------- set-points

void TArData::SetAcc(double value) { ardata::send(&TKyrCom::SetArAcc, Acc = value); }
void TArData::SetVExt(double value) { ardata::send(&TKyrCom::SetArVExt, VExt = value); }
void TArData::SetVInt(double value) { ardata::send(&TKyrCom::SetArVInt, VInt = value); }
void TArData::SetCL(double value) { ardata::send(&TKyrCom::SetArCL, CL = value); }
void TArData::SetCLF(double value) { ardata::send(&TKyrCom::SetArCLF, CLF = value); }
void TArData::SetOL(double value) { ardata::send(&TKyrCom::SetArOL, OL = value); }
void TArData::SetOLF(double value) { ardata::send(&TKyrCom::SetArOLF, OLF = value); }
void TArData::SetDefX(double value) { ardata::send(&TKyrCom::SetArDefX, DefX = value); }
void TArData::SetDefY(double value) { ardata::send(&TKyrCom::SetArDefY, DefY = value); }
void TArData::SetFlow(double value) { ardata::send(&TKyrCom::SetArFlow, Flow = value); }
// Limited to the full code before it is stored and sent, so the field and the controller get the
// same number.
void TArData::SetMagX(double value) { ardata::send(&TKyrCom::SetArMagGainX, MagX = std::min(value, ardata::kFullCode)); }
void TArData::SetMagY(double value) { ardata::send(&TKyrCom::SetArMagGainY, MagY = std::min(value, ardata::kFullCode)); }

void TArData::SetDischarge(double value)
{
    // While the discharge is off the new value is only remembered. With 3 set, switching off sends
    // 0; setting 4 then sends nothing, and switching on again sends 4.
    Discharge = value;
    if (DischargeOff)
        return;
    DischargeSent = value;
    ardata::send(&TKyrCom::SetArDischarge, value);
}

void TArData::SetDischargeOff(bool off)
{
    DischargeOff = off;
    ardata::send(&TKyrCom::SetArDischarge, off ? 0.0 : Discharge);
}

double TArData::GetAcc() { return ardata::readBack(Acc, &TKyrCom::GetArAcc); }
double TArData::GetVExt() { return ardata::readBack(VExt, &TKyrCom::GetArVExt); }
double TArData::GetVInt() { return ardata::readBack(VInt, &TKyrCom::GetArVInt); }
double TArData::GetCL() { return ardata::readBack(CL, &TKyrCom::GetArCL); }
double TArData::GetCLF() { return ardata::readBack(CLF, &TKyrCom::GetArCLF); }
double TArData::GetOL() { return ardata::readBack(OL, &TKyrCom::GetArOL); }
double TArData::GetOLF() { return ardata::readBack(OLF, &TKyrCom::GetArOLF); }
double TArData::GetDefX() { return ardata::readBack(DefX, &TKyrCom::GetArDefX); }
double TArData::GetDefY() { return ardata::readBack(DefY, &TKyrCom::GetArDefY); }
double TArData::GetFlow() { return ardata::readBack(Flow, &TKyrCom::GetArFlow); }
double TArData::GetMagX() { return ardata::readBack(MagX, &TKyrCom::GetArMagGainX); }
double TArData::GetMagY() { return ardata::readBack(MagY, &TKyrCom::GetArMagGainY); }
double TArData::GetDischarge() { return ardata::readBack(DischargeSent, &TKyrCom::GetArDischarge); }

void TArData::SetMagIndex(int32_t index)
{
    // Step 0 is the widest field and the reference for the others. The negated test also catches
    // NaN, and leaving early avoids a division by zero.
    const double widest = GetFovFactor(beamkind::Ar, 0);
    if (!(widest > 0.0)) {
        qCWarning(lcArData) << "no field width for the widest argon step: magnification left as it is";
        return;
    }
    // The code is proportional to the field width, so a narrower field gives a smaller code. With
    // half the widest field and a MagKX of 0.05 it is 65536 · 0.5 · 0.05 = 1638.4. The ratio is
    // capped at 1, so no step scans wider than step 0.
    const double r = std::min(GetFovFactor(beamkind::Ar, index) / widest, 1.0);
    SetMagX(65536.0 * r * MagKX);
    // On real hardware this checks the value the controller reports and not just the one sent.
    if (GetMagX() > ardata::kFullCode)
        SetMagX(ardata::kFullCode);
    SetMagY(65536.0 * r * MagKY);
    if (GetMagY() > ardata::kFullCode)
        SetMagY(ardata::kFullCode);
}

// ---------------------------------------------------------------- beam shift

double TArData::GetBeamShiftX() const { return DefKX == 0.0 ? 0.0 : DefX / DefKX; }
double TArData::GetBeamShiftY() const { return DefKY == 0.0 ? 0.0 : DefY / DefKY; }
void TArData::SetBeamShiftX(double shift) { SetDefX(shift * DefKX); }
void TArData::SetBeamShiftY(double shift) { SetDefY(shift * DefKY); }

// ---------------------------------------------------------------- emission time

QString TArData::SettingsFile()
{
    // TFormArAngle keeps its own section in this same file.
    return JoinPath(ColumnsHomePath(), QStringLiteral("KyrArIon.ini"));
}

double TArData::GetTotalTime() const
{
    if (!Counting)
        return TotalTime;
    // Times are in days: 12 hours are 43,200,000 ms and add 0.5. The running part is only added to
    // the result, so repeated calls do not count it twice.
    return TotalTime + static_cast<double>(StartTime.msecsTo(Now())) / ardata::kMsPerDay;
}

void TArData::SetTimeCount(bool on)
{
    if (on) {
        StartTime = Now();
        Counting = true;
        return;
    }
    // Switching off twice neither changes the total nor writes the file again.
    if (!Counting)
        return;
    // Must come before Counting is cleared, since GetTotalTime leaves out the running part once
    // counting has stopped.
    TotalTime = GetTotalTime();
    Counting = false;
    writeTimes(false);
}

void TArData::ResetTotalTime()
{
    TotalTime = 0.0;
    StartTime = Now();
    // A reset also stops the count; it resumes with the next SetTimeCount(true).
    Counting = false;
    writeTimes(true);
}

void TArData::writeTimes(bool withResetDate)
{
    IniFile ini(SettingsFile());
    bool written = true;
    if (withResetDate)
        written = ini.WriteString(ardata::kTimeSection, QStringLiteral("RESET_DATE"), FloatToStr(DateTimeToSerial(Now())));
    // The write stands on the left of && so that the total is still written when the reset date
    // has failed.
    written = ini.WriteString(ardata::kTimeSection, QStringLiteral("TOTAL_TIME"), FloatToStr(TotalTime)) && written;
    // The total in memory stays right for this run and the next write tries
    // again; the operator learns that the file no longer holds it.
    if (!written) {
        qCWarning(lcArData).noquote() << "emission time not written to" << SettingsFile();
        MessageDlg(QStringLiteral("%1: the emission time could not be written.").arg(SettingsFile()),
            TMsgDlgType::mtError, mbOK);
    }
}
