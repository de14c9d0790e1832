#include "maintenance/mainte/MainteApp.h"
#include "columns/fib/FocusStigmaChecker.h"
#include "foundation/config/HomeFolder.h"
#include "screens/ImageInfo.h"

#include "maintenance/mainte/ApTableReader.h"
#include "maintenance/mainte/MainteApOptics.h"
#include "autoproc/window/AutoProcPara.h"
#include "maintenance/utility/OpticsIniFile.h"
#include "platform/ftp/FtpClient.h"

#include "columns/tfe/TFEData.h"
#include "transfer/gas/mgs/MGSThreads.h"

#include <QLoggingCategory>

#include "foundation/config/KyrSysInfo.h"
#include "platform/base/Paths.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/db/TableModel.h"
#include "platform/vcl/ExtCtrls.h"
#include "stage/StageZSettings.h"
#include "screens/semcond/SemButtons.h"
#include "transfer/gas/FormMGSCtrl.h"
#include "transfer/gas/GasGunCtrl.h"
#include "transfer/gas/GasService.h"
#include "transfer/gas/MGSCtrl.h"

Q_LOGGING_CATEGORY(lcMainte, "kyr.maintenance")

TMainteForm* MainteForm = nullptr;

namespace maintefame
{
// Places the flowed controls of the window's pages and lets the fullest pages
// scroll (the window's frame source).
void arrangePages(QWidget* window);
} // namespace maintefame

namespace
{
const QString kAppApNo = QStringLiteral("AP-No");

void defineApTable(Table& t)
{
    TFieldDefs& f = t.FieldDefs();
    f.Clear();
    f.Add(kAppApNo, TFieldType::ftInteger, 0, true);
    for (const char* name : { "ProbeCurrent", "Beam Size", "ShiftX", "ShiftY" })
        f.Add(QLatin1String(name), TFieldType::ftFloat);
    f.Add(QStringLiteral("AP-X address"), TFieldType::ftInteger);
    f.Add(QStringLiteral("AP-Y address"), TFieldType::ftInteger);
    f.Add(QStringLiteral("Contrast"), TFieldType::ftFloat);
    f.Add(QStringLiteral("Brightness"), TFieldType::ftFloat);
    for (const QString& name : ApOpticsFieldNames())
        f.Add(name, TFieldType::ftFloat);
    t.IndexDefs().Clear();
    t.IndexDefs().Add(QString(), kAppApNo, ixPrimary | ixUnique);
}

// An aperture table without rows gets one row per aperture of the initial
// data file (drive addresses, nominal probe current, beam size), so that the
// conditions read the currents of the column's apertures rather than the
// readers' fallback. A table that holds rows is the staff's and stays as it
// is; the defaults that stand in for a missing file seed nothing.
void seedApTable(Table& t, const TOpticsInitData* init)
{
    if (!init || !init->FromFile() || t.RecordCount() > 0)
        return;
    TableBatch batch(t);
    for (int i = 0; i < init->Count(); ++i) {
        const TApertureInitData* ap = init->GetItem(i);
        if (!ap)
            continue;
        t.Append();
        t.FieldByName(kAppApNo).SetAsInteger(ap->ApNo);
        t.FieldByName(QStringLiteral("ProbeCurrent")).SetAsFloat(ap->Probe);
        t.FieldByName(QStringLiteral("Beam Size")).SetAsFloat(ap->Diameter);
        t.FieldByName(QStringLiteral("AP-X address")).SetAsInteger(ap->XPosition);
        t.FieldByName(QStringLiteral("AP-Y address")).SetAsInteger(ap->YPosition);
        t.Post();
    }
    batch.Commit();
}
} // namespace

TMainteForm::TMainteForm(QWidget* parent)
    : TForm(parent)
    , apReader_(std::make_unique<ApTableReader>())
{
    setObjectName(QStringLiteral("MainteForm"));
    setWindowTitle(QStringLiteral("Maintenance"));
    resize(1024, 700);
    createStageLimitGroup();
    createEShowerControls();
    createASEMControls();
    createLightButtons();
    createFileNamePanel();
    createArFileNamePanel();
    CreateSemConditionButtons(this, this);
    CreateHolderLimitControls();
    CreateEquipStateControls();
    CreateMGSPage();
    CreateSEMSourceControls();
    CreateTFEStartControls();
    buildFrame();
    CreateGMFControls();
    CreateCorrectionMapBoxes();
    CreateSettingLabels();
    wirePageFunctions();
    maintefame::arrangePages(this);
    AttachStageZSettings();
}

TMainteForm::~TMainteForm()
{
    stagezsettings::Detach(this);
    // The user and login-log grids' models follow their tables: they go before the tables.
    delete userModel_;
    userModel_ = nullptr;
    delete loginLogModel_;
    loginLogModel_ = nullptr;
    // The image information is the window's own, not one of its children.
    delete ImageInfo;
    // A borrowed checker panel goes back before this window's children go.
    if (FocusStigCheckDlg && Panel_FocusStigManual && FocusStigCheckDlg->Panel_DialogMain
        && FocusStigCheckDlg->Panel_DialogMain->parentWidget() == Panel_FocusStigManual)
        FocusStigCheckDlg->HostPanel(nullptr);
}

void TMainteForm::CreateApInitData()
{
    const QString home = KyrHomeFolder();
    ApInitData = std::make_unique<TOpticsInitData>(this, JoinPath(home, QStringLiteral("KYRApInitial.INI")));
    if (ApInitData->Count() == 15) {
        AdjustApNoA = 7;
        AdjustApNoB = 8;
    }
}

void TMainteForm::startGasService()
{
    GasSystem = std::make_unique<TGasService>(this);
    GasSystem->Start();
    EtchGasGun = GasSystem->EtchGasGun.get();
    DepoGasGun = GasSystem->DepoGasGun.get();
    MGSCtrl = GasSystem->MGSCtrl.get();
}

QString TMainteForm::ApTableName(uint8_t accIndex)
{
    switch (accIndex) {
    case 0:
        return QStringLiteral("ApCtrl5kV");
    case 1:
        return QStringLiteral("ApCtrl10kV");
    case 2:
        return QStringLiteral("ApCtrl15kV");
    case 3:
        return QStringLiteral("ApCtrl20kV");
    case 4:
        return QStringLiteral("ApCtrl25kV");
    case 6:
        return QStringLiteral("ApCtrl_1kV");
    case 7:
        return QStringLiteral("ApCtrl_2kV");
    case 8:
        return QStringLiteral("ApCtrl_3kV");
    default:
        return QStringLiteral("ApOpticsCtrl");
    }
}

void TMainteForm::SelectApTable(uint8_t accIndex)
{
    auto t = std::make_unique<Table>(QLatin1String(kKyrDataBaseAlias), ApTableName(accIndex));
    try {
        if (!t->Exists()) {
            // A file of that name the reader still holds (removed behind
            // it) would keep the new one from being made.
            apReader_->Forget();
            defineApTable(*t);
            t->CreateTable();
        }
        t->Open();
        seedApTable(*t, ApInitData.get());
    } catch (const Exception& e) {
        ApTableFault = e.Message();
        qCWarning(lcMainte) << "aperture table" << ApTableName(accIndex) << "cannot be opened:" << e.Message();
        return;
    }
    ApTableFault.clear();
    Table_ApData = std::move(t);
    ApTableAccIndex = accIndex;
}

double TMainteForm::readApValue(uint8_t accIndex, int32_t apNo, const QString& field)
{
    // Read through a table object of its own, so the selected table's cursor
    // stays where it is; it stays open, as a processing run asks ten times a
    // second.
    try {
        return apReader_->Read(ApTableName(accIndex), apNo, field).value_or(1.0);
    } catch (const Exception& e) {
        qCWarning(lcMainte) << "aperture table" << ApTableName(accIndex) << "cannot be read:" << e.Message();
        return 1.0;
    }
}

double TMainteForm::GetApProbeCurrent(const TScanData*, uint8_t accIndex, int32_t apNo)
{
    return readApValue(accIndex, apNo, QStringLiteral("ProbeCurrent"));
}

double TMainteForm::GetApBeamSize(const TScanData*, uint8_t accIndex, int32_t apNo)
{
    return readApValue(accIndex, apNo, QStringLiteral("Beam Size"));
}

bool TMainteForm::SetApBeamSize(const TScanData*, uint8_t accIndex, int32_t apNo, double size)
{
    return writeApValues(accIndex, apNo, { { QStringLiteral("Beam Size"), size } });
}

bool TMainteForm::writeApValues(uint8_t accIndex, int32_t apNo, const std::vector<std::pair<QString, double>>& values)
{
    // A table of its own, as for reading; the selected table then shows the change.
    Table t(QLatin1String(kKyrDataBaseAlias), ApTableName(accIndex));
    try {
        if (!t.Exists())
            return false;
        t.Open();
        if (!t.Locate(kAppApNo, apNo))
            return false;
        t.Edit();
        for (const auto& [field, value] : values)
            t.FieldByName(field).SetAsFloat(value);
        t.Post();
    } catch (const Exception& e) {
        qCWarning(lcMainte) << "aperture table" << ApTableName(accIndex) << "cannot be written:" << e.Message();
        return false;
    }
    if (Table_ApData && ApTableAccIndex == accIndex)
        Table_ApData->Refresh();
    return true;
}

bool TMainteForm::GetApContrastBrightness(uint8_t accIndex, int32_t apNo, double& contrast, double& brightness)
{
    Table t(QLatin1String(kKyrDataBaseAlias), ApTableName(accIndex));
    try {
        if (!t.Exists())
            return false;
        t.Open();
        if (!t.Locate(kAppApNo, apNo))
            return false;
        // A row seeded from the initial data keeps no levels until they are stored.
        const TField& c = t.FieldByName(QStringLiteral("Contrast"));
        const TField& b = t.FieldByName(QStringLiteral("Brightness"));
        if (c.IsNull() || b.IsNull())
            return false;
        contrast = c.AsFloat();
        brightness = b.AsFloat();
        return true;
    } catch (const Exception& e) {
        qCWarning(lcMainte) << "aperture table" << ApTableName(accIndex) << "cannot be read:" << e.Message();
        return false;
    }
}

bool TMainteForm::SetApContrastBrightness(uint8_t accIndex, int32_t apNo, double contrast, double brightness)
{
    return writeApValues(
        accIndex, apNo, { { QStringLiteral("Contrast"), contrast }, { QStringLiteral("Brightness"), brightness } });
}
