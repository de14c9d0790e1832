#pragma once
// Where things live and who is logged in. The three folders (program folder,
// local data folder, common data location) and a few application values are
// kept in "KyrSysInfo.ini" in the folder "Data" beside the program folder;
// every missing key is written back with its default, and the three folders
// are exported to the process environment ("KyrExecPath", "KyrDataPath",
// "KyrHomePath") for code and child processes that only see the environment.
//
// The folders are held as this machine names them: a Windows path in the file
// ("C:\Kyr\Data") is mapped under the program root when it is read. A folder
// under the root is written relative to it ("Data", "bin") and read under the
// root it is found in, so a copied or moved root uses its own folders.

#include <cstdint>
#include <memory>

#include <QString>

class IniFile;

class TKyrSysInfo
{
public:
    // Opens the settings file, writes the missing keys and loads everything.
    // Raises EInOutError when "KyrExecPath" in the environment names a folder
    // that does not exist, or when the data folder or the settings file
    // cannot be created.
    TKyrSysInfo();
    ~TKyrSysInfo();
    TKyrSysInfo(const TKyrSysInfo&) = delete;
    TKyrSysInfo& operator=(const TKyrSysInfo&) = delete;

    QString HomePath; // the common data location ("KyrHomePath")
    QString DataPath; // the local data folder ("KyrDataPath")
    QString ExecPath; // the program folder ("KyrExecPath")
    bool LoggedIn = false;
    QString UserName;
    int32_t UserId = -1;
    uint8_t UserLevel = 0; // the raw level given by the login

    // The application values of section "APP_INFO" (the image table, the
    // wafer alignment, the shower's emission offset, ...). Their users reach
    // them through the small headers that name them
    // (foundation/config/WaferAlignValues.h, ImageStoreValues.h,
    // EGunValues.h), so a value added there rebuilds its users only, not
    // every unit that asks for a path or the user.
    struct AppValues;
    [[nodiscard]] AppValues& App() { return *app_; }
    [[nodiscard]] const AppValues& App() const { return *app_; }

    // Reads every key into the fields and the application values and exports
    // the three folders.
    void LoadPaths();
    // Writes the "APP_INFO" values.
    void SaveAppInfo();
    // Writes one "APP_INFO" key alone.
    void SaveAppValue(const QString& key, const QString& text);

    [[nodiscard]] QString GetHomePath() const { return HomePath; }
    [[nodiscard]] QString GetDataPath() const { return DataPath; }
    [[nodiscard]] QString GetExecPath() const { return ExecPath; }

    void Login(const QString& name, int32_t id, uint8_t level);
    void Logout();
    // The effective level: 2 for a level-1 user while the access switch
    // "Process Data/Program Data Edit" of the main window is enabled.
    [[nodiscard]] uint8_t GetUserLevel() const;

    // Moves the common data location, asking whether to copy the data there.
    void SetHomePath(const QString& newLocation);

    // The settings file's full path.
    [[nodiscard]] QString SettingsFileName() const;
    // The program folder: "KyrExecPath" of the environment when set (it only
    // names the folder; the process stays where it is), else the folder of
    // the executable when the root is its parent, else "bin" under the root.
    [[nodiscard]] static QString StartFolder();

private:
    void writeHomePath(const QString& location);
    std::unique_ptr<IniFile> ini_;
    std::unique_ptr<AppValues> app_;
    // What a path key that is empty stands for: the start folder and its
    // sibling "Data", the values a missing key would have been given.
    QString startFolder_;
    QString defaultData_;
};

// The one shared instance, made by the main window while it is created.
extern TKyrSysInfo* KyrSysInfo;

// The shared instance's home folder; EInOutError while the instance is not
// made yet (the settings files that live there cannot be opened before).
QString SharedSysInfoHomePath();

// Points the neighbours that locate files through the system information
// (the screens' common data location, the operation log's folder) at the
// shared instance. The main window calls it right after creating it.
void InstallSysInfoPaths();
// The database alias "KyrDataBase": the folder "DBase" of the common data
// location (made when missing), or none.
void RegisterKyrDataBaseAlias();
void DeleteKyrDataBaseAlias();
