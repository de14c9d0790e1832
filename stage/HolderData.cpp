/*
 * Keeps the holder type and ten stage limits in memory and in an ini file, and lets the operator
 * choose the type in a small window. THolderData fills in missing keys when it is built, then
 * loads; after that each setter updates the member and the file together. The window owns one
 * THolderData, made in FormCreate, and passes every choice to it as soon as a radio button is
 * clicked.
 */
#include "stage/HolderData.h"

#include <QLabel>
#include <QRadioButton>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SettingsReader.h"
#include "platform/vcl/Buttons.h"

TFormSelectHolderType* FormSelectHolderType = nullptr;

namespace
{

const QString kHolderDataSection = QStringLiteral("Holder Data");
const QString kTypeKey = QStringLiteral("HolderType");
// The order is shared: an index here is also the index in limits_, in DefaultLimits and in the
// header's getters and setters. Lower limits take 0 to 4 and upper limits 5 to 9, so moving a key
// would attach its value to another axis.
const std::array<QString, 10> kKeys = { QStringLiteral("LowerX"), QStringLiteral("LowerY"), QStringLiteral("LowerZ"),
    QStringLiteral("LowerT"), QStringLiteral("LowerR"), QStringLiteral("UpperX"), QStringLiteral("UpperY"),
    QStringLiteral("UpperZ"), QStringLiteral("UpperT"), QStringLiteral("UpperR") };

// The holder on the stage (0 wafer holder, 1 HR holder; stored masked with
// 127) and the HR holder's stage limits. A limit missing is written with the
// machine type's value when the file is opened; the defaults here are what a
// key missing at a read gives.
constexpr settings::Key HolderLimitKey(const char* key, const char* def, const char* unit)
{
    return { "Holder Data", key, settings::Type::Float, def, settings::kAnyNumber.min, settings::kAnyNumber.max, unit,
        false, "" };
}
const settings::File kHolderDataFile {
    "HolderData.ini",
    "THolderData",
    false,
    {
        { "Holder Data", "HolderType", settings::Type::Integer, "0", 0, 127, "", false, "" },
        HolderLimitKey("LowerX", "0.0", "mm"),
        HolderLimitKey("LowerY", "0.0", "mm"),
        HolderLimitKey("LowerZ", "0.0", "mm"),
        HolderLimitKey("LowerT", "0.0", "deg"),
        HolderLimitKey("LowerR", "0.0", "deg"),
        HolderLimitKey("UpperX", "305.0", "mm"),
        HolderLimitKey("UpperY", "305.0", "mm"),
        HolderLimitKey("UpperZ", "5.0", "mm"),
        HolderLimitKey("UpperT", "60.0", "deg"),
        HolderLimitKey("UpperR", "360.0", "deg"),
    },
};
const settings::Declare kDeclareHolderDataFile(kHolderDataFile);

} // namespace

THolderData::THolderData()
{
    const QString home = KyrSysInfo ? KyrSysInfo->GetHomePath() : KyrRoot();
    ini_ = std::make_unique<IniFile>(JoinPath(home, QStringLiteral("HolderData.ini")));
    // Only missing keys are written, so values already in the file survive a restart.
    if (!ini_->ValueExists(kHolderDataSection, kTypeKey))
        ini_->WriteInteger(kHolderDataSection, kTypeKey, 0);
    const auto defaults = DefaultLimits(GetMachineType());
    for (size_t i = 0; i < kKeys.size(); ++i)
        if (!ini_->ValueExists(kHolderDataSection, kKeys[i]))
            ini_->WriteFloat(kHolderDataSection, kKeys[i], defaults[i]);
    // Loading comes after the missing keys are written, so a new file yields the machine type's
    // limits and not the declared defaults, such as 305.0 for UpperX.
    Load();
}

THolderData::~THolderData() = default;

QString THolderData::FileName() const
{
    return ini_->FileName();
}

std::array<double, 10> THolderData::DefaultLimits(uint8_t machineType)
{
    // Each row holds lower X, Y, Z, T, R and then upper X, Y, Z, T, R. Type 0 therefore allows X
    // from 50 to 150 and Z from 0 to 15; any type other than 0 and 3 gets the last row.
    switch (machineType) {
    case 0:
        return { 50, 90, 0, 0, -1, 150, 110, 15, 60, 1 };
    case 3:
        return { 100, 140, 0, 0, -1, 200, 160, 5, 60, 1 };
    default:
        return { 5, 15, 0, 0, -1, 45, 35, 10, 60, 1 };
    }
}

void THolderData::Load()
{
    holderType_ = static_cast<uint8_t>(ReadIntegerSetting(*ini_, kHolderDataFile, kHolderDataSection, kTypeKey));
    for (size_t i = 0; i < kKeys.size(); ++i)
        limits_[i] = ReadFloatSetting(*ini_, kHolderDataFile, kHolderDataSection, kKeys[i]);
}

void THolderData::SetHolderType(uint8_t value)
{
    // The mask keeps the value within the 0 to 127 declared for the key: 1 stays 1, while 129 also
    // becomes 1. The masked value is what goes to the file, so memory and file agree.
    holderType_ = value & 127;
    ini_->WriteInteger(kHolderDataSection, kTypeKey, holderType_);
}

void THolderData::setLimit(int index, double value)
{
    // The index is not checked here; callers must pass 0 to 9, as the header's setters do.
    limits_[index] = value;
    ini_->WriteFloat(kHolderDataSection, kKeys[index], value);
}

TFormSelectHolderType::TFormSelectHolderType(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormSelectHolderType"));
    setWindowTitle(QStringLiteral("Selecting Holder Type"));
    setStayOnTop(true);
    setNoBorderIcons();
    resize(250, 150);
    Label1 = new QLabel(QStringLiteral("Please Select Holder Type. "), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(24, 12, 200, 20);
    RadBtnWaferType = new QRadioButton(QStringLiteral("Wafer Holder"), this);
    RadBtnWaferType->setObjectName(QStringLiteral("RadBtnWaferType"));
    RadBtnWaferType->setGeometry(40, 40, 160, 20);
    RadBtnWaferType->setChecked(true);
    RadBtnHRType = new QRadioButton(QStringLiteral("  HR    Holder"), this);
    RadBtnHRType->setObjectName(QStringLiteral("RadBtnHRType"));
    RadBtnHRType->setGeometry(40, 66, 160, 20);
    BtnOK = new TButton(this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setCaption(QStringLiteral("OK"));
    BtnOK->setGeometry(85, 100, 80, 28);
    BtnOK->setDefault(true);
    BtnOK->setModalResult(mrOk);
    // The clicked signal comes from the operator's action and not from setChecked, so code that
    // checks a button must call RadBtnClick itself to store the choice.
    for (QRadioButton* button : { RadBtnWaferType, RadBtnHRType })
        connect(button, &QRadioButton::clicked, this, [this, button] { RadBtnClick(button); });
}

TFormSelectHolderType::~TFormSelectHolderType()
{
    delete HolderData;
}

void TFormSelectHolderType::FormCreate(QObject*)
{
    // A repeated call keeps the existing object, which the destructor deletes.
    if (!HolderData)
        HolderData = new THolderData();
}

void TFormSelectHolderType::FormShow(QObject*)
{
    // Checking this button also unchecks the other, since radio buttons with the same parent
    // exclude each other.
    RadBtnWaferType->setChecked(true);
    RadBtnClick(RadBtnWaferType);
}

void TFormSelectHolderType::RadBtnClick(QObject*)
{
    // The choice is read from the buttons, not from the sender; with neither checked it falls back
    // to the wafer holder.
    if (RadBtnWaferType->isChecked())
        SetHolderType(0);
    else if (RadBtnHRType->isChecked())
        SetHolderType(1);
    else
        SetHolderType(0);
}

uint8_t TFormSelectHolderType::GetHolderType() const
{
    // Before FormCreate has run there is no data object, and the answer is 0, the wafer holder.
    return HolderData ? HolderData->GetHolderType() : 0;
}

void TFormSelectHolderType::SetHolderType(uint8_t value)
{
    if (HolderData)
        HolderData->SetHolderType(value);
}
