// The link's operations on the shared blocks: the stage block (ownership
// token, positions and status words) and the monitor-block read-backs.
#include "foundation/link/KyrCom.h"

#include <array>

#include <QLoggingCategory>

#include "foundation/blocks/KyrBlockData.h"
#include "platform/db/Table.h"

// Most calls go straight to the stage or monitor block and hand its answer back unchanged. The
// exceptions decide something first: the condenser-lens limits come from a local table indexed by
// the reported type, and the gas and gun states depend on the operating mode. For the aperture
// currents the link owns an adapter that presents a database table to the monitor block, so the
// adapter's lifetime is tied to what that block holds.
Q_DECLARE_LOGGING_CATEGORY(lcBlocks)

namespace {

// The aperture table of the maintenance window as the monitor accessor asks it.
class TableApertureAdapter : public TApertureTable {
public:
    explicit TableApertureAdapter(Table& table) : table_(table) {}

    // Gives no value when no row carries the aperture number. Otherwise Locate has moved the table
    // to the matching row, and the field is read from there.
    std::optional<double> ProbeCurrent(int32_t apertureNumber) override
    {
        // A table its owner keeps open stays open; one opened here is closed
        // again, also when a field is missing and the lookup raises.
        const bool wasOpen = table_.Active();
        if (!wasOpen)
            table_.Open();
        // Built only after Open has returned, so an Open that raises triggers no Close. The return
        // value is computed before the destructor runs, so the field is still read from an open
        // table.
        struct CloseAfter {
            Table& t;
            bool close;
            ~CloseAfter()
            {
                if (close)
                    t.Close();
            }
        } closer{table_, !wasOpen};
        if (!table_.Locate(QStringLiteral("AP-No"), QVariant(apertureNumber)))
            return std::nullopt;
        return table_.FieldByName(QStringLiteral("ProbeCurrent")).AsFloat();
    }

private:
    // Borrowed, not owned: the table has to outlive this adapter.
    Table& table_;
};

// Condenser-lens range by type, volts.
constexpr std::array<double, 6> kCLLower = {0.0, -4000.0, -4400.0, 0.0, -8000.0, 0.0};
// Paired with kCLLower by index, so both tables must grow together; CLTypeIndex checks against the
// size of kCLLower alone.
constexpr std::array<double, 6> kCLUpper = {35000.0, 27500.0, 27500.0, 35000.0, 28000.0, 30000.0};
// The type the instrument reports after its start; a type beyond the table
// (a damaged or newer block) is read as this one.
constexpr int kDefaultCLType = 1;

// Types 0 to 5 come back unchanged; -1 or 6 logs a warning and gives 1, so the result is always a
// valid index into both tables.
int CLTypeIndex(int32_t type)
{
    if (type >= 0 && type < static_cast<int32_t>(kCLLower.size()))
        return type;
    qCWarning(lcBlocks) << "condenser-lens type" << type << "is not known; the range of type" << kDefaultCLType
                        << "is used";
    return kDefaultCLType;
}

}  // namespace

// ---------------------------------------------------------------- stage block

void TKyrCom::SetStageStatusWords(int32_t w0, int32_t w1, int32_t w2, int32_t w3, int32_t w4, int32_t w5,
                                  int32_t w6, int32_t w7, int32_t w8, int32_t w9)
{
    (void)stageData_->SetStatusWords({w0, w1, w2, w3, w4, w5, w6, w7, w8, w9});
}

void TKyrCom::GetStagePosition(float& x, float& y, float& z, float& t, float& r)
{
    (void)stageData_->GetPosition(x, y, z, t, r);
}

float TKyrCom::GetStageAxisPosition(int32_t axis) { return stageData_->GetAxisPosition(axis); }
bool TKyrCom::IsStageAxisInitialized(int32_t axis) { return stageData_->IsAxisInitialized(axis); }
bool TKyrCom::IsStageAxisMoving(int32_t axis) { return stageData_->IsAxisMoving(axis); }
bool TKyrCom::IsStageAxisLocked(int32_t axis) { return stageData_->IsAxisLocked(axis); }

void TKyrCom::GetStageAxisStatus(int32_t axis, bool& moving, bool& initialized, bool& signal0, bool& signal1)
{
    (void)stageData_->GetAxisStatus(axis, moving, initialized, signal0, signal1);
}

// The leading :: selects the free function that takes both blocks; without it the name would
// resolve to this member, which has no parameters.
void TKyrCom::RegisterFCupPosition()
{
    (void)::RegisterFCupPosition(*stageData_, *monitData_);
}

int32_t TKyrCom::AcquireStageOwner(const QString& name) { return stageData_->AcquireOwner(name); }
void TKyrCom::ReleaseStageOwner(int32_t key) { (void)stageData_->ReleaseOwner(key); }
void TKyrCom::GetStageOwnerName(QString& name) { name = stageData_->GetOwnerName(); }
int32_t TKyrCom::GetStageOwnerKey() { return stageData_->GetOwnerKey(); }
void TKyrCom::SetStageJogFast(bool fast) { (void)stageData_->SetJogFast(fast); }
int32_t TKyrCom::GetScanMode() { return monitData_->GetScanMode(); }

// ---------------------------------------------------------------- monitor block

int16_t TKyrCom::GetGammaOn() { return monitData_->GetGammaOn(); }
double TKyrCom::GetGammaValue() { return monitData_->GetGammaValue(); }
int16_t TKyrCom::GetNeutraliserFlag() { return monitData_->GetNeutraliserFlag(); }
int32_t TKyrCom::GetCLType() { return monitData_->GetCLType(); }
// The type is read again on each call, so the limit follows the instrument. Type 4 gives -8000 V /
// 1000 = -8.0 kV.
double TKyrCom::GetCLMinKV() { return kCLLower[CLTypeIndex(GetCLType())] / 1000.0; }
// An unknown type such as 6 falls back to type 1 and gives 27.5 kV.
double TKyrCom::GetCLMaxKV() { return kCLUpper[CLTypeIndex(GetCLType())] / 1000.0; }

int16_t TKyrCom::IsGasTempReady()
{
    // Under direct gas control the answer is always ready, and the monitor block's flag is not
    // read.
    if (GisCtrlMode)
        return kWordTrue;
    return monitData_->GetGasTempReady();
}

int16_t TKyrCom::GetMoveFlag() { return monitData_->GetMoveFlag(); }
void TKyrCom::SetMoveFlag(int16_t flag) { (void)monitData_->SetMoveFlag(flag); }

int16_t TKyrCom::GetGunState()
{
    // Mode 1 means the SEM is being served, so its own monitoring block supplies the blanking
    // state; other modes use the monitor block.
    if (GetBeamCtrlMode() == 1)
        return monitoringSEMData_->GetGunBlankState();
    return monitData_->GetGunState();
}

double TKyrCom::GetVacuumPressure() { return monitData_->GetVacuumPressure(); }
double TKyrCom::GetCLValue() { return monitData_->GetCLValue(); }
double TKyrCom::GetOLValue() { return monitData_->GetOLValue(); }
double TKyrCom::GetProbeCurrent() { return monitData_->GetProbeCurrent(); }
int16_t TKyrCom::GetSpotMode() { return monitData_->GetSpotMode(); }
int32_t TKyrCom::GetApNo() { return monitData_->GetApNo(); }
int32_t TKyrCom::GetApPositionX() { return monitData_->GetApPositionX(); }
int32_t TKyrCom::GetApPositionY() { return monitData_->GetApPositionY(); }
double TKyrCom::GetApProbeCurrent(int32_t apertureNumber) { return monitData_->GetApProbeCurrent(apertureNumber); }

void TKyrCom::SetApTable(Table* table)
{
    // The block must drop its pointer before reset destroys the adapter, or it would be left
    // pointing at freed memory. A null table stops after this, leaving no adapter set.
    monitData_->SetApTable(nullptr);
    apTable_.reset();
    if (!table)
        return;
    apTable_ = std::make_unique<TableApertureAdapter>(*table);
    // The block gets a plain pointer while apTable_ keeps ownership.
    monitData_->SetApTable(apTable_.get());
}

double TKyrCom::GetEShowerReadback() { return monitData_->GetEShowerReadback(); }
double TKyrCom::GetEShowerSetReadback() { return monitData_->GetEShowerSetReadback(); }
uint8_t TKyrCom::GetDetectorKind() { return monitData_->GetDetectorKind(); }
