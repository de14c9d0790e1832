#include "transfer/gas/GasGunCtrl.h"

#include <cmath>

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/SysUtils.h"
#include "transfer/TransferPaths.h"

Q_DECLARE_LOGGING_CATEGORY(lcGasData)

namespace
{
constexpr double kTinyRate = 1e-8;

QString nameOf(const QString& line)
{
    const int eq = static_cast<int>(line.indexOf(QLatin1Char('=')));
    return eq < 0 ? line : line.left(eq);
}

std::vector<std::pair<QString, QString>> pairsOf(const QStringList& lines)
{
    std::vector<std::pair<QString, QString>> out;
    for (const QString& line : lines) {
        const int eq = static_cast<int>(line.indexOf(QLatin1Char('=')));
        out.emplace_back(eq < 0 ? line : line.left(eq), eq < 0 ? QString() : line.mid(eq + 1));
    }
    return out;
}
} // namespace

TGasGunCtrl::TGasGunCtrl(QObject* owner)
    : owner_(owner)
{
}

TGasGunCtrl::~TGasGunCtrl() = default;

TGasGunData* TGasGunCtrl::AddGas()
{
    gases_.push_back(std::make_unique<TGasGunData>(this));
    NameIndex << gases_.back()->GasName;
    return gases_.back().get();
}

bool TGasGunCtrl::DeleteGas(int index)
{
    if (index < 0 || index >= Count())
        return false;
    if (index < NameIndex.size())
        NameIndex.removeAt(index);
    gases_.erase(gases_.begin() + index);
    return true;
}

TGasGunData* TGasGunCtrl::GetGas(int index) const
{
    return index >= 0 && index < Count() ? gases_[static_cast<size_t>(index)].get() : nullptr;
}

void TGasGunCtrl::GetGasName(int index, QString& name) const
{
    const TGasGunData* gas = GetGas(index);
    name = gas ? gas->GasName : QString();
}

QStringList TGasGunCtrl::GetGasNames() const
{
    QStringList names;
    for (const auto& gas : gases_)
        names << gas->GasName;
    return names;
}

int TGasGunCtrl::IndexOfGas(const QString& name) const
{
    for (int i = 0; i < Count(); ++i) {
        if (gases_[static_cast<size_t>(i)]->GasName.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

TGasGunData* TGasGunCtrl::SelectGas(const QString& name)
{
    CurrentIndex = IndexOfGas(name);
    return GetCurrentGas();
}

TGasGunData* TGasGunCtrl::FindGasByValveNo(int32_t no) const
{
    for (const auto& gas : gases_) {
        if (gas->MGSValveNo == no)
            return gas.get();
    }
    return nullptr;
}

TGasGunData* TGasGunCtrl::findGas(const QString& name) const
{
    return GetGas(IndexOfGas(name));
}

// ---------------------------------------------------------------- materials

void TGasGunCtrl::AddMaterial(const QString& name, double rate)
{
    const QString line = name + QLatin1Char('=') + FloatToStr(rate);
    MaterialRates << line;
    for (const auto& gas : gases_)
        gas->ProcRates << line;
}

void TGasGunCtrl::RemoveMaterial(const QString& name)
{
    const auto removeFirst = [&](QStringList& lines) {
        for (int i = 0; i < lines.size(); ++i) {
            if (nameOf(lines[i]).compare(name, Qt::CaseInsensitive) == 0) {
                lines.removeAt(i);
                return;
            }
        }
    };
    removeFirst(MaterialRates);
    for (const auto& gas : gases_)
        removeFirst(gas->ProcRates);
}

QStringList TGasGunCtrl::GetMaterialNames() const
{
    QStringList names;
    for (const QString& line : MaterialRates)
        names << nameOf(line);
    return names;
}

double TGasGunCtrl::GetMaterialRate(const QString& gasName, const QString& material) const
{
    if (Etch && gasName.isEmpty())
        return StrToFloatDef(ValueOfName(MaterialRates, material).trimmed(), 0.0);
    const TGasGunData* gas = findGas(gasName);
    return gas ? gas->GetProcRate(material) : 0.0;
}

void TGasGunCtrl::SetMaterialRate(const QString& gasName, const QString& material, const QString& valueText)
{
    if (valueText.isEmpty())
        return;
    if (Etch && gasName.isEmpty()) {
        SetValueOfName(MaterialRates, material, valueText);
        return;
    }
    if (TGasGunData* gas = findGas(gasName))
        SetValueOfName(gas->ProcRates, material, valueText);
}

bool TGasGunCtrl::IsSheetRSelected(const QString& gasName) const
{
    if (Etch || gasName.isEmpty())
        return false;
    const TGasGunData* gas = findGas(gasName);
    return gas && gas->SheetRSelect;
}

// ---------------------------------------------------------------- rate conversions

double TGasGunCtrl::CalcWithRate(const QString& gasName, const QString& key, double value) const
{
    if (!Etch) {
        const TGasGunData* gas = findGas(gasName);
        return gas ? value * gas->GetRate(key) : -1.0;
    }
    return value * GetMaterialRate(gasName, key);
}

double TGasGunCtrl::CalcPerRate(const QString& gasName, const QString& key, double value) const
{
    double rate = 0;
    if (!Etch) {
        const TGasGunData* gas = findGas(gasName);
        if (!gas)
            return -1.0;
        rate = gas->GetRate(key);
    } else {
        rate = GetMaterialRate(gasName, key);
    }
    return std::fabs(rate) < kTinyRate ? -1.0 : value / rate;
}

double TGasGunCtrl::CalcRateOver(const QString& gasName, const QString& settingName, double value) const
{
    const TGasGunData* gas = findGas(gasName);
    if (!gas)
        return -1.0;
    const double rate = gas->GetRate(settingName);
    if (std::fabs(rate) < kTinyRate || std::fabs(value) < kTinyRate)
        return -1.0;
    return rate / value;
}

double TGasGunCtrl::CalcRateOverChecked(const QString& gasName, const QString& settingName, double value) const
{
    return CalcRateOver(gasName, settingName, value);
}

// ---------------------------------------------------------------- files

QString TGasGunCtrl::ListSection() const
{
    return Etch ? QStringLiteral("GASGUN_ETCH") : QStringLiteral("GASGUN_DEPO");
}

QString TGasGunCtrl::RateSection() const
{
    return Etch ? QStringLiteral("ETCH_PROC_RATE") : QStringLiteral("DEPO_PROC_RATE");
}

QString TGasGunCtrl::InitDataPath()
{
    return QDir(TransferHomePath()).filePath(QStringLiteral("KYRInitData.INI"));
}

QString TGasGunCtrl::NonGasPath()
{
    return QDir(QDir(TransferHomePath()).filePath(QStringLiteral("Program"))).filePath(QStringLiteral("NonGAE.ggd"));
}

void TGasGunCtrl::LoadAll()
{
    gases_.clear();
    NameIndex.clear();
    const QStringList names = IniFile(InitDataPath()).ReadSection(ListSection());
    for (const QString& name : names) {
        // A name that cannot be a file name reaches no file; its gas is left out.
        if (!TGasGunData::IsValidGasName(name)) {
            qCWarning(lcGasData) << ListSection() << "names no usable gas file:" << name;
            MessageDlgPos(QStringLiteral("[%1] of %2: \"%3\" cannot be a gas name; the gas is not loaded.")
                              .arg(ListSection(), InitDataPath(), name),
                TMsgDlgType::mtError, mbOK, 0, kMessageX, kMessageY);
            continue;
        }
        AddGas()->LoadFromFile(name);
    }
    LoadMaterialRates();
}

bool TGasGunCtrl::SaveList()
{
    IniFile ini(InitDataPath());
    std::vector<std::pair<QString, QString>> lines;
    for (int i = 0; i < NameIndex.size(); ++i) {
        // Only names that can be keys go into the section; the others were refused when given.
        if (TGasGunData::IsValidGasName(NameIndex[i]))
            lines.emplace_back(NameIndex[i], QString::number(i));
    }
    const bool ok = ini.WriteSections({ { ListSection(), lines } }, { ListSection() });
    return SaveMaterialRates() && ok;
}

bool TGasGunCtrl::SaveAllGases()
{
    bool ok = true;
    for (const auto& gas : gases_)
        ok = gas->SaveToFile() && ok;
    return SaveMaterialRates() && ok;
}

void TGasGunCtrl::LoadMaterialRates()
{
    MaterialRates = IniFile(NonGasPath()).ReadSectionValues(RateSection());
}

bool TGasGunCtrl::SaveMaterialRates()
{
    QDir().mkpath(QFileInfo(NonGasPath()).absolutePath());
    IniFile ini(NonGasPath());
    return ini.WriteSections({ { RateSection(), pairsOf(MaterialRates) } }, { RateSection() });
}
