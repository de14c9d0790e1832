#pragma once
// What the tests of the program editors, the default data and the program
// type dialog share: the screen manager with its ion conditions, a logged-in
// user, the maintenance window's two gas lists with known rates and
// settings, the name dialog, and a processing view double installed on the
// view's seam that records what it was asked.

#include <vector>

#include <QDir>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/windows/ProcessView.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Dialogs.h"
#include "platform/testing/TestEnv.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcControl.h"
#include "screens/ImageInfo.h"
#include "screens/manager/tests/ScreenManagerFixture.h"
#include "screens/namedlg/NameCommentDlg.h"
#include "transfer/gas/GasGunCtrl.h"
#include "transfer/gas/GasGunData.h"

namespace programeditorfixture
{

// The processing view as the editors see it: its program, its program file
// (in the test's program folder), its area control and image, and a record
// of every request.
struct ViewDouble {
    TProgramFile file;
    TProgramData program;
    TKYRProcArea area;
    TImageInfo info;
    bool listsEnabled = true;
    QStringList programList;
    int programIndex = -1;
    int listChanges = 0;
    int builds = 0;
    // Times the view was asked to rebuild its area groups.
    int rebuilds = 0;
    QStringList fileNames { QStringLiteral("Section"), QStringLiteral("TEM") };
    int fileIndex = 0;
    std::vector<int> selectedFiles;
    QString driftLabel;

    explicit ViewDouble(const QString& folder)
    {
        file.SetFolder(folder);
        info.Width = 40.0;
        area.resize(1000, 1000);
    }

    void install()
    {
        ProcessViewAccess a;
        a.ProgramData = [this] { return &program; };
        a.ProgramFile = [this] { return &file; };
        a.ProcArea = [this] { return &area; };
        a.ImageInfo = [this] { return &info; };
        a.SetProgramListsEnabled = [this](bool on) { listsEnabled = on; };
        a.SetProgramList = [this](const QStringList& names, int index) {
            programList = names;
            programIndex = index;
        };
        // As the view does: the chosen program becomes the file's current
        // one, read from its file, and the program shown.
        a.ProgramListChange = [this] {
            ++listChanges;
            if (programIndex < 0 || programIndex >= file.GetDataCount())
                return;
            file.SetCurrentIndex(programIndex);
            TProgramData& header = *file.GetCurrentData();
            const QString name = file.DataNames[programIndex];
            if (file.ProgType >= 1 && file.ProgType <= 3)
                header.LoadFromFile(file.ProgType, name);
            else
                header.LoadMultiArea(name);
            program.Assign(header);
        };
        a.ProgramFileNames = [this] { return fileNames; };
        a.ProgramFileIndex = [this] { return fileIndex; };
        a.SelectProgramFile = [this](int index) {
            fileIndex = index;
            selectedFiles.push_back(index);
        };
        a.BuildProgramAreas = [this] { ++builds; };
        a.RebuildAreaGroups = [this] { ++rebuilds; };
        a.SetDriftDataLabel = [this](const QString& name) { driftLabel = name; };
        SetProcessViewAccess(std::move(a));
    }
};

class ProgramEditorTest : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        KyrSysInfo = new TKyrSysInfo();
        KyrSysInfo->HomePath = home;
        KyrSysInfo->DataPath = home;
        KyrSysInfo->UserName = QStringLiteral("tester");
        KyrSysInfo->UserLevel = 2;
        etch.SetEtch(true);
        depo.SetEtch(false);
        TGasGunData* xef2 = etch.AddGas();
        xef2->GasName = QStringLiteral("XeF2");
        etch.AddMaterial(QStringLiteral("Si"), 0.25);
        etch.AddMaterial(QStringLiteral("SiO2"), 0.5);
        addDepoGas(QStringLiteral("C"), { QStringLiteral("Fine"), QStringLiteral("Coarse") }, 0.5, false);
        addDepoGas(QStringLiteral("W"), { QStringLiteral("Thin") }, 2.0, true);
        MainteForm = new TMainteForm();
        MainteForm->EtchGasGun = &etch;
        MainteForm->DepoGasGun = &depo;
        CreateForm(NameCommentDlg);
        programFolder = QDir(home).filePath(QStringLiteral("Program"));
        view = std::make_unique<ViewDouble>(programFolder);
        view->install();
    }
    void TearDown() override
    {
        FreeForms();
        SetProcessViewAccess({});
        view.reset();
        MainteForm->EtchGasGun = nullptr;
        MainteForm->DepoGasGun = nullptr;
        delete MainteForm;
        MainteForm = nullptr;
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
        ScreenManagerTest::TearDown();
    }
    void addDepoGas(const QString& name, const QStringList& settings, double rate, bool sheetR)
    {
        TGasGunData* g = depo.AddGas();
        g->GasName = name;
        g->SheetRSelect = sheetR;
        for (const QString& s : settings) {
            const int32_t i = g->AddSetting(s, 0) - 1;
            TGasSetting setting;
            g->GetSetting(i, setting);
            setting.ThickRate = rate;
            setting.SheetRRate = rate * 10;
            g->SetSetting(i, setting);
        }
    }
    // Answers the next modal window with OK after the given filling.
    static void answerModal(std::function<void(QWidget*)> fill)
    {
        testenv::dialogs().onModal = [fill](QWidget* w) {
            fill(w);
            return static_cast<int>(mrOk);
        };
    }
    static QStringList messages() { return testenv::dialogs().texts(); }
    static TScanCtrl& fib() { return *ScreenManager->GetFibScanCtrl(); }

    TGasGunCtrl etch;
    TGasGunCtrl depo;
    QString programFolder;
    std::unique_ptr<ViewDouble> view;
};

} // namespace programeditorfixture
