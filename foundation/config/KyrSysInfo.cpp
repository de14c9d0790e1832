/*
 * Keeps the program's folders, the current user and a few application values in step with one
 * settings file. The constructor picks the start folder, adds missing keys and then loads; loading
 * fills the path fields and the AppValues block and exports the folders to the environment. The
 * appvalues functions read and change that block, in the shared instance or a given one, and write
 * only on a change. A new common location goes through SetHomePath, which also registers the
 * database folder again. The free functions depend on the global KyrSysInfo, which the constructor
 * does not set itself.
 */
#include "foundation/config/KyrSysInfo.h"

#include <algorithm>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include "foundation/blocks/KyrBlockData.h"
#include "foundation/config/AccessCtrl.h"
#include "foundation/config/EGunValues.h"
#include "foundation/config/HomeFolder.h"
#include "foundation/config/HomePath.h"
#include "foundation/config/ImageStoreValues.h"
#include "foundation/config/FormSysDataCopy.h"
#include "foundation/config/InstalledOptions.h"
#include "foundation/config/ShellCalls.h"
#include "foundation/config/WaferAlignValues.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/controls/OperationLog.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Database.h"

Q_LOGGING_CATEGORY(lcSysInfo, "kyr.foundation.sysinfo")

TKyrSysInfo* KyrSysInfo = nullptr;

// LoadPaths overwrites all these initial values before the constructor ends. A further stored
// value needs a member here, a declaration in kSysInfoFile, a default in the constructor, a read
// in LoadPaths and an entry in SaveAppInfo.
struct TKyrSysInfo::AppValues {
    QString ImageTable;
    double AlignAngle = 0;
    double EGunEmiOffset = 2.5;
    double OffsetX = 0;
    double OffsetY = 0;
    double OffsetZ = 0;
    double OffsetR = 0;
    int32_t StoreImageType = 2; // 0 BMP, 2 JPEG
};

// Throwing, instead of returning an empty path, keeps TOption's default constructor from opening
// Option.ini in some other folder.
QString SharedSysInfoHomePath()
{
    if (!KyrSysInfo)
        throw EInOutError(QStringLiteral("The system information is not created yet."));
    return KyrSysInfo->GetHomePath();
}

namespace
{

constexpr const char* kSysInfo = "SYS_INFO";
constexpr const char* kAppInfo = "APP_INFO";
constexpr const char* kUserLevelSwitch = "Process Data/Program Data Edit";

constexpr settings::Key SysInfoFolder(const char* key, const char* def)
{
    return { kSysInfo, key, settings::Type::Text, def, 0, 0, "", false, "" };
}
constexpr settings::Key SysInfoReal(const char* key, const char* def)
{
    return { kAppInfo, key, settings::Type::Float, def, settings::kAnyNumber.min, settings::kAnyNumber.max, "", false,
        "" };
}

// The folders are written when missing with the folders of this start (the
// program folder, its sibling "Data"); the defaults here are what a read
// gives when a key is missing all the same.
const settings::File kSysInfoFile {
    "KyrSysInfo.ini",
    "TKyrSysInfo",
    false,
    {
        SysInfoFolder("KyrExecPath", "C:\\Kyr\\Exec"),
        SysInfoFolder("KyrDataPath", "C:\\Kyr\\Data"),
        SysInfoFolder("KyrHomePath", "C:\\Kyr\\Data"),
        { kAppInfo, "ImageTable", settings::Type::Text, "ImageTable.db", 0, 0, "", false, "" },
        SysInfoReal("AlignAngle", "0"),
        SysInfoReal("EGunEmiOffset", "2.5"),
        SysInfoReal("OffsetX", "0"),
        SysInfoReal("OffsetY", "0"),
        SysInfoReal("OffsetZ", "0"),
        SysInfoReal("OffsetR", "0"),
        // 0 BMP, 2 JPEG.
        { kAppInfo, "StoreImageType", settings::Type::Integer, "2", settings::kAnyWholeNumber.min,
            settings::kAnyWholeNumber.max, "", false, "" },
    },
};
const settings::Declare kDeclareSysInfoFile(kSysInfoFile);

// A stored folder as this machine names it: a relative one lies under the
// root (never under the process's working folder).
QString nativeFolder(const QString& path)
{
    // cleanPath removes doubled separators and "." or ".." parts, so that SetHomePath can compare
    // two folders as plain text: "a//b" and "a/b" come out equal.
    return QDir::cleanPath(FromRootRelative(path));
}

// A stored file path: one with a folder lies under the root when relative;
// a bare name (the default "ImageTable.db") stays as it is.
QString storedFile(const QString& value)
{
    if (!value.contains(QLatin1Char('/')) && !value.contains(QLatin1Char('\\')))
        return value;
    return FromRootRelative(value);
}

void setEnv(const char* name, const QString& value)
{
    // The change reaches this process and children started afterwards; a child already running
    // keeps its own copy of the environment.
    qputenv(name, value.toLocal8Bit());
}

} // namespace

QString TKyrSysInfo::StartFolder()
{
    // A variable holding only blanks counts as unset. LoadPaths exports this same variable, so a
    // later call in this process, or in a child that inherits it, takes the first branch.
    const QString named = qEnvironmentVariable("KyrExecPath").trimmed();
    if (!named.isEmpty()) {
        const QString folder = nativeFolder(ResolvePath(named));
        // A wrong folder stops the start here, before the constructor creates a data folder or a
        // settings file beside it.
        if (!QFileInfo(folder).isDir())
            throw EInOutError(
                QStringLiteral("The program folder \"%1\" named by KyrExecPath does not exist.").arg(named));
        return folder;
    }
    const QString exe = QDir::cleanPath(ExeFolder());
    // With the root "/opt/kyr", an executable in "/opt/kyr/bin" has the root as its parent and its
    // folder is returned. One in "/build/out" has the parent "/build", so the result is
    // "/opt/kyr/bin".
    if (QDir::cleanPath(exe + QStringLiteral("/..")) == KyrRoot())
        return exe;
    // The executable runs from elsewhere (a build tree, a root given by
    // KYR_ROOT): the program folder is the root's "bin", made so that the
    // folder written to the settings and exported exists, and a later start
    // that follows the exported variable finds it.
    const QString bin = JoinPath(KyrRoot(), QStringLiteral("bin"));
    if (!QDir().mkpath(bin))
        throw EInOutError(QStringLiteral("The program folder \"%1\" cannot be created.").arg(bin));
    return bin;
}

TKyrSysInfo::TKyrSysInfo()
    : app_(std::make_unique<AppValues>())
{
    // Gives the user fields their logged-out values; UserName has no such value in its
    // declaration.
    Logout();
    const QString start = StartFolder();
    // The ".." step makes the data folder a sibling of the program folder: cleanPath turns
    // "/opt/kyr/bin/../Data" into "/opt/kyr/Data".
    const QString data = ResolvePath(QDir::cleanPath(start + QStringLiteral("/../Data")));
    if (!QDir().mkpath(data))
        throw EInOutError(QStringLiteral("The data folder \"%1\" cannot be created.").arg(data));
    // Both members must be set before LoadPaths runs, which falls back on them when a path key is
    // empty.
    startFolder_ = start;
    defaultData_ = data;
    // The settings file is opened in the "Data" folder beside the start folder. A different
    // KyrDataPath stored in it changes DataPath but not where this file is looked for.
    ini_ = std::make_unique<IniFile>(JoinPath(data, QStringLiteral("KyrSysInfo.ini")));

    struct Default {
        const char* section;
        const char* key;
        QString value;
    };
    // The local data folder and the common location start out as the same folder; they part only
    // when one of the stored values is changed later.
    const Default defaults[] = {
        // The folders under the root are stored relative to it, so that a
        // copied or moved root keeps to its own folders.
        { kSysInfo, "KyrExecPath", ToRootRelative(start) },
        { kSysInfo, "KyrDataPath", ToRootRelative(data) },
        { kSysInfo, "KyrHomePath", ToRootRelative(data) },
        { kAppInfo, "ImageTable", QStringLiteral("ImageTable.db") },
        { kAppInfo, "AlignAngle", QStringLiteral("0") },
        { kAppInfo, "EGunEmiOffset", QStringLiteral("2.5") },
        { kAppInfo, "OffsetX", QStringLiteral("0") },
        { kAppInfo, "OffsetY", QStringLiteral("0") },
        { kAppInfo, "OffsetZ", QStringLiteral("0") },
        { kAppInfo, "OffsetR", QStringLiteral("0") },
        { kAppInfo, "StoreImageType", QStringLiteral("2") },
    };
    // The values missing are added in one write of the file, not one each.
    std::vector<std::pair<QString, std::vector<std::pair<QString, QString>>>> missing;
    for (const Default& d : defaults) {
        if (ini_->ValueExists(d.section, d.key))
            continue;
        const QString section = QLatin1String(d.section);
        // Collects the keys by section in the shape WriteSections takes. With none of the keys
        // present, `missing` ends with two entries: SYS_INFO with 3 pairs and APP_INFO with 8.
        auto entry = std::find_if(missing.begin(), missing.end(), [&](const auto& m) { return m.first == section; });
        if (entry == missing.end())
            entry = missing.emplace(missing.end(), section, std::vector<std::pair<QString, QString>> {});
        entry->second.emplace_back(QLatin1String(d.key), d.value);
    }
    // A failed write ends the construction here, while the later saves in this class only log a
    // warning and carry on.
    if (!missing.empty() && !ini_->WriteSections(missing))
        throw EInOutError(QStringLiteral("The settings file \"%1\" cannot be written.").arg(ini_->FileName()));
    LoadPaths();
}

TKyrSysInfo::~TKyrSysInfo() = default;

QString TKyrSysInfo::SettingsFileName() const
{
    return ResolvePath(ini_->FileName());
}

// May be called again to take over the file's values, which replaces what the fields hold in
// memory. It does not register the database alias again; writeHomePath does that when the location
// moves.
void TKyrSysInfo::LoadPaths()
{
    // An empty path would otherwise become the process's working folder: the
    // settings, tables and hardware configuration would be looked for there.
    // It counts as unset, as if the key had been missing at the start.
    auto folder = [&](const char* key, const QString& unset) {
        // Trimming comes before the test, so a value of blanks also falls back to `unset`.
        const QString value = ReadTextSetting(*ini_, kSysInfoFile, QLatin1String(kSysInfo), QLatin1String(key)).trimmed();
        if (value.isEmpty()) {
            qCWarning(lcSysInfo) << key << "is empty in" << ini_->FileName() << "; using" << unset;
            return unset;
        }
        return nativeFolder(value);
    };
    ExecPath = folder("KyrExecPath", startFolder_);
    DataPath = folder("KyrDataPath", defaultData_);
    HomePath = folder("KyrHomePath", defaultData_);
    const QString app = QLatin1String(kAppInfo);
    const auto real = [&](const char* key) { return ReadFloatSetting(*ini_, kSysInfoFile, app, QLatin1String(key)); };
    AppValues& v = *app_;
    v.ImageTable = storedFile(ReadTextSetting(*ini_, kSysInfoFile, app, QStringLiteral("ImageTable")));
    v.AlignAngle = real("AlignAngle");
    v.EGunEmiOffset = real("EGunEmiOffset");
    v.OffsetX = real("OffsetX");
    v.OffsetY = real("OffsetY");
    v.OffsetZ = real("OffsetZ");
    v.OffsetR = real("OffsetR");
    v.StoreImageType = ReadIntegerSetting(*ini_, kSysInfoFile, app, QStringLiteral("StoreImageType"));
    // Exports the resolved folders, not the text of the file: with the root "/opt/kyr", a stored
    // "bin" is exported as "/opt/kyr/bin". The fields must therefore be filled first.
    setEnv("KyrExecPath", ExecPath);
    setEnv("KyrDataPath", DataPath);
    setEnv("KyrHomePath", HomePath);
}

void TKyrSysInfo::SaveAppInfo()
{
    // All eight values go out together, whichever of them changed. An image table with a forward
    // slash in it is made relative to the root again, undoing what storedFile did on loading; a
    // bare name is written as it is.
    const AppValues& v = *app_;
    const bool ok = ini_->WriteStrings(kAppInfo,
        {
            { QStringLiteral("ImageTable"),
                v.ImageTable.contains(QLatin1Char('/')) ? ToRootRelative(v.ImageTable) : v.ImageTable },
            { QStringLiteral("AlignAngle"), FloatToStr(v.AlignAngle) },
            { QStringLiteral("EGunEmiOffset"), FloatToStr(v.EGunEmiOffset) },
            { QStringLiteral("OffsetX"), FloatToStr(v.OffsetX) },
            { QStringLiteral("OffsetY"), FloatToStr(v.OffsetY) },
            { QStringLiteral("OffsetZ"), FloatToStr(v.OffsetZ) },
            { QStringLiteral("OffsetR"), FloatToStr(v.OffsetR) },
            { QStringLiteral("StoreImageType"), QString::number(v.StoreImageType) },
        });
    if (!ok)
        qCWarning(lcSysInfo) << "cannot write the application values to" << ini_->FileName();
}

void TKyrSysInfo::Login(const QString& name, int32_t id, uint8_t level)
{
    LoggedIn = true;
    UserName = name;
    UserId = id;
    UserLevel = level;
}

void TKyrSysInfo::Logout()
{
    LoggedIn = false;
    UserName = QStringLiteral("Non Name");
    UserId = -1;
    UserLevel = 0;
}

// The switch is asked on each call and the raw level stays untouched. Level 1 with the switch on
// gives 2; level 0 or 3 comes back unchanged, and so does level 1 while KyrAccessCtrl is null.
uint8_t TKyrSysInfo::GetUserLevel() const
{
    if (UserLevel == 1 && KyrAccessCtrl
        && KyrAccessCtrl->IsEnabled(QString::fromLatin1(kUserLevelSwitch)))
        return 2;
    return UserLevel;
}

// Touches the file only: the caller sets the matching AppValues member itself, as
// SetStoreImageType does before calling.
void TKyrSysInfo::SaveAppValue(const QString& key, const QString& text)
{
    if (!ini_->WriteString(QLatin1String(kAppInfo), key, text))
        qCWarning(lcSysInfo) << "cannot write" << key << "to" << ini_->FileName();
}

namespace appvalues
{
namespace
{

// Stores a value that differs from the stored one and saves the section.
template <typename T>
void storeAndSave(TKyrSysInfo& info, T TKyrSysInfo::AppValues::*field, const T& value)
{
    // The comparison is exact for the doubles too, so even a tiny difference rewrites the section,
    // while setting the same value again costs no file access.
    if (info.App().*field == value)
        return;
    info.App().*field = value;
    info.SaveAppInfo();
}

// `field` is a pointer to a member and picks the value to read: OffsetX() passes &V::OffsetX and
// gets 0.0 while there is no shared instance.
template <typename T>
T ofShared(T TKyrSysInfo::AppValues::*field, const T& none)
{
    return KyrSysInfo ? KyrSysInfo->App().*field : none;
}

// Finds the shared instance and leaves the rest to storeAndSave, so these setters and those taking
// an instance follow the same rule.
template <typename T>
void storeShared(T TKyrSysInfo::AppValues::*field, const T& value)
{
    if (KyrSysInfo)
        storeAndSave(*KyrSysInfo, field, value);
}

using V = TKyrSysInfo::AppValues;

} // namespace

// The numeric fallbacks in these getters (0.0, 2.5 and 2) repeat the initial values of AppValues;
// a changed default has to be changed in both places.
double AlignAngle() { return ofShared(&V::AlignAngle, 0.0); }
double OffsetX() { return ofShared(&V::OffsetX, 0.0); }
double OffsetY() { return ofShared(&V::OffsetY, 0.0); }
double OffsetZ() { return ofShared(&V::OffsetZ, 0.0); }
void SetAlignAngle(double value) { storeShared(&V::AlignAngle, value); }
void SetOffsetX(double value) { storeShared(&V::OffsetX, value); }
void SetOffsetY(double value) { storeShared(&V::OffsetY, value); }
void SetOffsetZ(double value) { storeShared(&V::OffsetZ, value); }
double AlignAngle(const TKyrSysInfo& info) { return info.App().AlignAngle; }
double OffsetX(const TKyrSysInfo& info) { return info.App().OffsetX; }
void SetAlignAngle(TKyrSysInfo& info, double value) { storeAndSave(info, &V::AlignAngle, value); }

double EGunEmiOffset() { return ofShared(&V::EGunEmiOffset, 2.5); }
void SetEGunEmiOffset(double value) { storeShared(&V::EGunEmiOffset, value); }
double EGunEmiOffset(const TKyrSysInfo& info) { return info.App().EGunEmiOffset; }

QString ImageTable() { return ofShared(&V::ImageTable, QString()); }
int32_t StoreImageType() { return ofShared(&V::StoreImageType, 2); }
void SetImageTable(const QString& name) { storeShared(&V::ImageTable, name); }
// Does not go through storeShared, which would save the whole section; the overload called here
// writes its one key.
void SetStoreImageType(int32_t kind)
{
    if (KyrSysInfo)
        SetStoreImageType(*KyrSysInfo, kind);
}
QString ImageTable(const TKyrSysInfo& info) { return info.App().ImageTable; }
int32_t StoreImageType(const TKyrSysInfo& info) { return info.App().StoreImageType; }
void SetImageTable(TKyrSysInfo& info, const QString& name) { storeAndSave(info, &V::ImageTable, name); }
void SetStoreImageType(TKyrSysInfo& info, int32_t kind)
{
    if (info.App().StoreImageType == kind)
        return;
    info.App().StoreImageType = kind;
    info.SaveAppValue(QStringLiteral("StoreImageType"), QString::number(kind));
}

} // namespace appvalues

// HomePath has to change first, because RegisterKyrDataBaseAlias builds its folder from the shared
// instance's home path. A failed write is only logged, and the new location then still holds for
// the running program.
void TKyrSysInfo::writeHomePath(const QString& location)
{
    HomePath = location;
    if (!ini_->WriteString(kSysInfo, "KyrHomePath", ToRootRelative(location)))
        qCWarning(lcSysInfo) << "cannot write KyrHomePath to" << ini_->FileName();
    setEnv("KyrHomePath", location);
    // The old folder is dropped before the new one is registered. Without a shared instance the
    // second call returns at once and no folder stays registered.
    DeleteKyrDataBaseAlias();
    RegisterKyrDataBaseAlias();
}

void TKyrSysInfo::SetHomePath(const QString& newLocation)
{
    const QString oldLocation = HomePath;
    // Brings the new location into the form LoadPaths gives HomePath, without which the comparison
    // below could miss an equal folder.
    const QString target = nativeFolder(newLocation);
    if (newLocation.trimmed().isEmpty() || target == oldLocation)
        return;

    // The answer decides only about the copying: any answer but mrYes still changes the location,
    // and the buttons offer no way to cancel.
    const int answer = MessageDlgPos(QStringLiteral("Copy Data to the New Common Location ?"),
        TMsgDlgType::mtConfirmation, mbYes | mbNo, 0, kMessageX, kMessageY);

    // Nobody may log in again on a half-moved location before the restart.
    if (ShellCalls().LockOutForRestart)
        ShellCalls().LockOutForRestart();

    // An existing form is used again, so both branches below set RestartOnly themselves instead of
    // relying on what the last use left.
    if (!FormSysDataCopy)
        CreateForm(FormSysDataCopy);
    if (answer == mrYes) {
        // The alias and the stored location follow only a complete copy, so
        // that a failed copy never leaves the program on a half-filled folder.
        const bool cursor = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
        // Override cursors belong to QApplication, and the cast gives null under a plain
        // QCoreApplication. The same flag guards the restore, which keeps the two calls paired.
        if (cursor)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        // The form takes its task from these three fields, so they are set before ShowModal, which
        // returns only when the dialog closes.
        FormSysDataCopy->RestartOnly = false;
        FormSysDataCopy->SourcePath = oldLocation;
        FormSysDataCopy->TargetPath = target;
        const int result = FormSysDataCopy->ShowModal();
        if (cursor)
            QApplication::restoreOverrideCursor();
        // With any other result the field, the stored key, the environment variable and the alias
        // all stay on the old location; the login lock requested above is not lifted here.
        if (result == mrOk)
            writeHomePath(target);
        return;
    }
    // The switch is made before the notice appears, so it holds however the dialog is closed; the
    // dialog's result is ignored.
    writeHomePath(target);
    FormSysDataCopy->RestartOnly = true;
    FormSysDataCopy->KyrLabelFileName->setVisible(false);
    FormSysDataCopy->KyrLabelMessage->setCaption(QStringLiteral("Changed Common Data Location. "));
    FormSysDataCopy->KyrLabelMessage->setFontColor(clLime);
    FormSysDataCopy->KyrLabelCopyFileTitle->setCaption(QStringLiteral("Please Restart KYR Application. "));
    FormSysDataCopy->KyrLabelCopyFileTitle->setFontColor(clYellow);
    (void)FormSysDataCopy->ShowModal();
}

// Leaves the registered folder as it is while there is no shared instance. mkpath also succeeds on
// a folder that exists, so repeated calls are fine.
void RegisterKyrDataBaseAlias()
{
    if (!KyrSysInfo)
        return;
    const QString folder = JoinPath(KyrSysInfo->GetHomePath(), QStringLiteral("DBase"));
    QDir().mkpath(folder);
    SetKyrDataBaseFolder(folder);
}

void DeleteKyrDataBaseAlias()
{
    SetKyrDataBaseFolder(QString());
}

void InstallSysInfoPaths()
{
    // The lambda looks at the global on each call, so a location changed later shows through. The
    // log folder below is worked out once, at this call, which is why the shared instance should
    // exist by then.
    SetScreensHomePathProvider([] { return KyrSysInfo ? KyrSysInfo->GetHomePath() : QString(); });
    SetOperationLogFolder(KyrSysInfo ? KyrSysInfo->GetDataPath() : QString());
}

// Worked out on each call, so the names built in HomeFileNames.cpp follow a moved location at
// once. Without a usable home path, the root "/opt/kyr" gives "/opt/kyr/Data".
QString KyrHomeFolder()
{
    if (KyrSysInfo && !KyrSysInfo->GetHomePath().isEmpty())
        return MapWindowsPath(KyrSysInfo->GetHomePath());
    return JoinPath(KyrRoot(), QStringLiteral("Data"));
}
