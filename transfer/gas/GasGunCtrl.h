#pragma once
// A list of the gases of one use, etching or deposition, with the rates that
// apply without any gas. Which gases the list holds stands in the section
// GASGUN_ETCH or GASGUN_DEPO of "KYRInitData.INI" (gas name = index); each gas
// in its own ".ggd" file; the rates without gas in ETCH_PROC_RATE or
// DEPO_PROC_RATE of "<home>/Program/NonGAE.ggd". The list also paces the
// commands that go to its gases' injectors (3 s apart).

#include <cstdint>
#include <memory>
#include <vector>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "transfer/gas/GasGunData.h"

class QObject;

class TGasGunCtrl
{
public:
    explicit TGasGunCtrl(QObject* owner = nullptr);
    ~TGasGunCtrl();
    TGasGunCtrl(const TGasGunCtrl&) = delete;
    TGasGunCtrl& operator=(const TGasGunCtrl&) = delete;

    [[nodiscard]] QObject* Owner() const { return owner_; }
    void SetEtch(bool etch) { Etch = etch; }
    [[nodiscard]] int Count() const { return static_cast<int>(gases_.size()); }

    TGasGunData* AddGas();
    bool DeleteGas(int index);
    [[nodiscard]] TGasGunData* GetGas(int index) const;
    void GetGasName(int index, QString& name) const;
    [[nodiscard]] QStringList GetGasNames() const;
    [[nodiscard]] int IndexOfGas(const QString& name) const;
    TGasGunData* SelectGas(const QString& name);
    void SetCurrentIndex(int index) { CurrentIndex = index; }
    [[nodiscard]] TGasGunData* GetCurrentGas() const { return GetGas(CurrentIndex); }
    [[nodiscard]] TGasGunData* FindGasByValveNo(int32_t no) const;

    // Materials.
    void AddMaterial(const QString& name, double rate);
    void RemoveMaterial(const QString& name);
    [[nodiscard]] QStringList GetMaterialNames() const;
    [[nodiscard]] QStringList& GetMaterialList() { return MaterialRates; }
    [[nodiscard]] double GetMaterialRate(const QString& gasName, const QString& material) const;
    void SetMaterialRate(const QString& gasName, const QString& material, const QString& valueText);
    [[nodiscard]] bool IsSheetRSelected(const QString& gasName) const;

    // Rate conversions; -1.0 for a gas not in the list or an unusable rate.
    [[nodiscard]] double CalcWithRate(const QString& gasName, const QString& key, double value) const;
    [[nodiscard]] double CalcPerRate(const QString& gasName, const QString& key, double value) const;
    [[nodiscard]] double CalcRateOver(const QString& gasName, const QString& settingName, double value) const;
    [[nodiscard]] double CalcRateOverChecked(const QString& gasName, const QString& settingName, double value) const;

    // Files.
    void LoadAll();
    bool SaveList();
    bool SaveAllGases();
    void LoadMaterialRates();
    bool SaveMaterialRates();
    [[nodiscard]] QString ListSection() const;
    [[nodiscard]] QString RateSection() const;
    [[nodiscard]] static QString InitDataPath();
    [[nodiscard]] static QString NonGasPath();

    QStringList NameIndex;
    int CurrentIndex = 0;
    bool Etch = false;
    QStringList MaterialRates; // "material=rate"
    QDateTime LastCommandTime; // null: no command yet
    int32_t ActiveValveNo = -1;

private:
    friend class TGasGunData;
    [[nodiscard]] TGasGunData* findGas(const QString& name) const;
    QObject* owner_;
    std::vector<std::unique_ptr<TGasGunData>> gases_;
};
