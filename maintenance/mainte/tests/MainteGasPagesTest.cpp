// The maintenance window's gas pages as an engineer works them: a gas added
// and edited through "Gas Injector Data", removed and its life count reset,
// the etching materials and the deposition settings; every change written
// to the gas's file and the list's section.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "maintenance/mainte/MainteApp.h"
#include "maintenance/mainte/tests/MainteFixture.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/testing/TestEnv.h"
#include "platform/testing/UserInput.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "transfer/gas/GasGunCtrl.h"
#include "transfer/gas/GasGunData.h"
#include "transfer/gas/KYRGasDataDlg.h"
#include "transfer/gas/MGSCtrl.h"

namespace
{

class MainteGasPages : public MainteWindowFixture
{
protected:
    // The modal handler goes first because the tests' handlers capture their locals by reference,
    // and those are gone by now. The dialog is freed here since freeWindow() does not know of it.
    void TearDown() override
    {
        userinput::ClearModal();
        delete KYRGasDataDlg;
        KYRGasDataDlg = nullptr;
        MainteWindowFixture::TearDown();
    }
    // The window shown to an engineer at the gas page of the list.
    TMainteForm& open(bool etch = true)
    {
        // The order matters: login() works on the window that make() has just put in MainteForm,
        // and the dialog must exist before a test clicks an add button. Tabs are clicked only once
        // the window is shown.
        TMainteForm& m = make();
        login(3);
        CreateForm(KYRGasDataDlg);
        m.Show();
        EXPECT_TRUE(userinput::ClickTab(m.PageMainte, QStringLiteral("Etch/Depo")));
        EXPECT_TRUE(userinput::ClickTab(w("PageControl_GasGunDepoEtch"), etch ? QStringLiteral("Etch") : QStringLiteral("Depo")));
        return m;
    }
    // The lists belong to the window, so these references are good only until freeWindow().
    static TGasGunCtrl& etch() { return *MainteForm->EtchGasGun; }
    static TGasGunCtrl& depo() { return *MainteForm->DepoGasGun; }
    // A gas of a list as if the list had been loaded with it.
    static TGasGunData* addGas(TGasGunCtrl& list, const QString& name)
    {
        // The name is set before saving because the gas file's path is built from it. Only the
        // list and its files change here; a test that then clicks in the grid calls
        // ShowEtchGasList() first.
        TGasGunData* gas = list.AddGas();
        EXPECT_TRUE(gas->SetGasName(name));
        EXPECT_TRUE(gas->SaveToFile());
        EXPECT_TRUE(list.SaveList());
        return gas;
    }
    static QStringList section(const char* name)
    {
        // Opens the file anew at each call, so a test compares what was written to disk and not
        // what the list holds in memory. Each entry reads "name=position", as in "Ar=0".
        return IniFile(TGasGunCtrl::InitDataPath()).ReadSectionValues(QLatin1String(name));
    }
    static QString gasKey(const QString& gas, const char* key)
    {
        // A missing key gives an empty string, so a comparison with a real value fails for it.
        return IniFile(TGasGunData::GasFilePath(gas)).ReadString(QStringLiteral("HEADER"), QLatin1String(key), QString());
    }
    // Gas files and the list's section, as a list was saved before.
    static void seed(const char* listSection, std::initializer_list<const char*> names)
    {
        // Positions count from 0 in the order given: { "Ar", "W" } writes Ar=0 and W=1. Call this
        // before open(), so that the window finds the files when it loads its lists.
        int i = 0;
        for (const char* n : names) {
            // The gas folder may not exist before a window has run, so it is made before the first
            // write.
            QDir().mkpath(QFileInfo(TGasGunData::GasFilePath(QLatin1String(n))).absolutePath());
            IniFile(TGasGunData::GasFilePath(QLatin1String(n)))
                .WriteString(QStringLiteral("HEADER"), QStringLiteral("GAS_NAME"), QLatin1String(n));
            IniFile(TGasGunCtrl::InitDataPath())
                .WriteString(QLatin1String(listSection), QLatin1String(n), QString::number(i++));
        }
    }
    static bool click(const char* name) { return userinput::Click(w(name)); }
    // A click on the row of a grid, where an operator would point.
    static bool clickRow(const char* grid, int row, int col = 1)
    {
        // The rectangle from visualRect() is in viewport coordinates, which is why the click goes
        // to the viewport and not to the grid. Row 0 is the heading, so row 1 stands for the gas
        // at index 0.
        auto* g = MainteForm->ControlAs<TStringGrid>(grid);
        const QRect cell = g->visualRect(g->model()->index(row, col));
        return userinput::ClickAt(g->viewport(), cell.center());
    }
    static bool doubleClickRow(const char* grid, int row)
    {
        // Column 1 holds the gas name in the gas lists.
        auto* g = MainteForm->ControlAs<TStringGrid>(grid);
        const QRect cell = g->visualRect(g->model()->index(row, 1));
        return userinput::DoubleClickAt(g->viewport(), cell.center());
    }
};

TEST_F(MainteGasPages, AddOpensGasInjectorDataAndOKWritesTheGasAndTheListsSection)
{
    open();
    QString title;
    // The handler is installed before the click, because the click opens a modal dialog and the
    // test goes on only after it has closed. The cast keeps the checks from running on any other
    // modal widget.
    userinput::OnModal([&](QWidget* dlg) {
        auto* d = qobject_cast<TKYRGasDataDlg*>(dlg);
        if (!d)
            return false;
        // Copied out for the check after the click; had the handler never met the dialog, the
        // title would still be empty and that check would fail.
        title = d->windowTitle();
        EXPECT_EQ(d->Edit_Name->text(), QStringLiteral("New Gas Data"));
        EXPECT_TRUE(userinput::Retype(d->Edit_Name, QStringLiteral("XeF2")));
        EXPECT_TRUE(userinput::Retype(d->NumEdit_LifeTime, QStringLiteral("250"), true));
        EXPECT_TRUE(userinput::Retype(d->NumEdit_DeltaX, QStringLiteral("1.5"), true));
        EXPECT_TRUE(userinput::Click(d->CheckBox_SEMEnable));
        return userinput::Click(d->Btn_OK);
    });
    ASSERT_TRUE(click("SPB_AddGasData"));
    EXPECT_EQ(title, QStringLiteral("Gas Injector Data"));
    ASSERT_EQ(etch().Count(), 1);
    const TGasGunData* gas = etch().GetGas(0);
    EXPECT_EQ(gas->GasName, QStringLiteral("XeF2"));
    EXPECT_DOUBLE_EQ(gas->LifeTime, 250.0);
    EXPECT_DOUBLE_EQ(gas->DeltaX, 1.5);
    EXPECT_TRUE(gas->SEMEnable);
    EXPECT_EQ(gas->GunPort, -1) << "Manual, as the dialog showed it";
    EXPECT_EQ(gasKey(QStringLiteral("XeF2"), "GAS_NAME"), QStringLiteral("XeF2"));
    EXPECT_EQ(gasKey(QStringLiteral("XeF2"), "LIFE_TIME"), QStringLiteral("250"));
    EXPECT_EQ(gasKey(QStringLiteral("XeF2"), "SEM_ENABLE"), QStringLiteral("1"));
    // The whole section is compared, so a stray second entry would fail as well. The first gas
    // gets position 0.
    EXPECT_EQ(section("GASGUN_ETCH"), QStringList { QStringLiteral("XeF2=0") });
    // Cells() takes the column first, then the row: this is the name column of the first gas row.
    EXPECT_EQ(MainteForm->ControlAs<TStringGrid>("StringGrid_EtchGasList")->Cells(1, 1), QStringLiteral("XeF2"));
    // Written whole: nothing but the files themselves is left beside them.
    for (const QString& f : QDir(QFileInfo(TGasGunData::GasFilePath(QStringLiteral("XeF2"))).absolutePath())
             .entryList(QDir::Files))
        EXPECT_TRUE(f.endsWith(QLatin1String(".ggd"))) << qPrintable(f);
}

// Three ways to end the dialog without a new gas: Cancel with a good name, and OK with a name that
// is a relative path or only blanks. Each round has its own window and dialog.
TEST_F(MainteGasPages, CancelOrARefusedNameAddsNothing)
{
    const struct {
        const char* what;
        const char* name;
        bool ok;
    } cases[] = { { "cancel", "Ar", false }, { "a path for a name", "..\\x", true }, { "no name", "  ", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open();
        // Cleared after open(), so that the count below covers only the messages of this add.
        testenv::dialogs().clear();
        userinput::OnModal([&](QWidget* dlg) {
            auto* d = qobject_cast<TKYRGasDataDlg*>(dlg);
            if (!d)
                return false;
            EXPECT_TRUE(userinput::Retype(d->Edit_Name, QLatin1String(c.name)));
            return userinput::Click(c.ok ? d->Btn_OK : d->Btn_Cancel);
        });
        ASSERT_TRUE(click("SPB_AddGasData"));
        EXPECT_EQ(etch().Count(), 0);
        EXPECT_TRUE(section("GASGUN_ETCH").isEmpty());
        // A refused name gives exactly one message, and Cancel gives none.
        EXPECT_EQ(testenv::dialogs().texts().size(), c.ok ? 1 : 0);
        if (c.ok)
            EXPECT_TRUE(testenv::dialogs().texts().value(0).startsWith(QStringLiteral("Gas Name : ")));
        // The handler refers to this round's case, so it is dropped before the next round. Window
        // and dialog are freed because open() would otherwise overwrite their globals.
        userinput::ClearModal();
        freeWindow();
        delete KYRGasDataDlg;
        KYRGasDataDlg = nullptr;
    }
}

TEST_F(MainteGasPages, ADeltaOutsideItsRangeIsRefusedByItsEditAndNeverClipped)
{
    open();
    userinput::OnModal([&](QWidget* dlg) {
        auto* d = qobject_cast<TKYRGasDataDlg*>(dlg);
        if (!d)
            return false;
        EXPECT_TRUE(userinput::Retype(d->NumEdit_DeltaY, QStringLiteral("12"), true));
        // Checked while the dialog is still open: the edit itself reports the value 12 as it is
        // entered, before OK is clicked. The message names the field.
        EXPECT_TRUE(testenv::dialogs().texts().join(QLatin1Char('\n')).contains(QStringLiteral("Delta Y (um)")));
        return userinput::Click(d->Btn_OK);
    });
    ASSERT_TRUE(click("SPB_AddGasData"));
    // The refused entry does not block OK: the gas is added under the name the dialog offered,
    // with Delta Y still at 0.
    ASSERT_EQ(etch().Count(), 1);
    EXPECT_DOUBLE_EQ(etch().GetGas(0)->DeltaY, 0.0) << "the edit kept its value, not the limit 10";
}

TEST_F(MainteGasPages, ADoubleClickOnAGasEditsItAndARenameMovesItsEntryInTheSection)
{
    open();
    addGas(etch(), QStringLiteral("Ar"));
    addGas(etch(), QStringLiteral("W"));
    // addGas() changed the list behind the grid's back; without this refresh there would be no row
    // 2 to double-click.
    MainteForm->ShowEtchGasList();
    userinput::OnModal([&](QWidget* dlg) {
        auto* d = qobject_cast<TKYRGasDataDlg*>(dlg);
        if (!d)
            return false;
        EXPECT_EQ(d->Edit_Name->text(), QStringLiteral("W"));
        EXPECT_TRUE(userinput::Retype(d->Edit_Name, QStringLiteral("Pt")));
        return userinput::Click(d->Btn_OK);
    });
    // Row 2 is index 1, the gas W, as the name check in the handler confirms.
    ASSERT_TRUE(doubleClickRow("StringGrid_EtchGasList", 2));
    EXPECT_EQ(etch().GetGas(1)->GasName, QStringLiteral("Pt"));
    // The renamed gas keeps its position: W=1 is replaced by Pt=1, with no entry left under the
    // old name.
    EXPECT_EQ(section("GASGUN_ETCH"), (QStringList { QStringLiteral("Ar=0"), QStringLiteral("Pt=1") }));
    EXPECT_EQ(gasKey(QStringLiteral("Pt"), "GAS_NAME"), QStringLiteral("Pt"));
}

TEST_F(MainteGasPages, ANameAnotherGasHasIsRefused)
{
    open();
    addGas(etch(), QStringLiteral("Ar"));
    addGas(etch(), QStringLiteral("W"));
    MainteForm->ShowEtchGasList();
    userinput::OnModal([&](QWidget* dlg) {
        auto* d = qobject_cast<TKYRGasDataDlg*>(dlg);
        // "ar" differs from the existing "Ar" only in case, so this shows that names are compared
        // without regard to case. The chain reports success only if the dialog was met, the name
        // typed and OK clicked.
        return d && userinput::Retype(d->Edit_Name, QStringLiteral("ar")) && userinput::Click(d->Btn_OK);
    });
    ASSERT_TRUE(doubleClickRow("StringGrid_EtchGasList", 2));
    // Neither the gas in memory nor the saved section takes the refused name.
    EXPECT_EQ(etch().GetGas(1)->GasName, QStringLiteral("W"));
    EXPECT_EQ(section("GASGUN_ETCH"), (QStringList { QStringLiteral("Ar=0"), QStringLiteral("W=1") }));
}

TEST_F(MainteGasPages, AMultiGasPortAndLineChosenPutTheGasOnItsLine)
{
    // Set before open(), because the window is made there and the multi-gas controller checked
    // below hangs on it.
    options({ "MGS" });
    open(false);
    userinput::OnModal([&](QWidget* dlg) {
        auto* d = qobject_cast<TKYRGasDataDlg*>(dlg);
        if (!d)
            return false;
        EXPECT_TRUE(userinput::Retype(d->Edit_Name, QStringLiteral("W(CO)6")));
        // End jumps to the last port of the box, which is the multi-gas one here and is stored as
        // GunPort 3.
        userinput::Key(d->CbBox_GunPort, Qt::Key_End);
        EXPECT_EQ(d->CbBox_GunPort->Text(), QStringLiteral("M.G.S."));
        userinput::Key(d->CbBox_MGSLine, Qt::Key_Down);
        userinput::Key(d->CbBox_MGSLine, Qt::Key_Down);
        EXPECT_EQ(d->CbBox_MGSLine->Text(), QStringLiteral("Line B"));
        // One step down in the input type is what sets SheetRSelect.
        userinput::Key(d->CbBox_InputType, Qt::Key_Down);
        return userinput::Click(d->Btn_OK);
    });
    ASSERT_TRUE(click("SPB_AddGasDataDepo"));
    ASSERT_EQ(depo().Count(), 1);
    TGasGunData* gas = depo().GetGas(0);
    EXPECT_EQ(gas->GunPort, 3);
    EXPECT_EQ(gas->MGSLine, 2);
    EXPECT_TRUE(gas->SheetRSelect);
    ASSERT_NE(MainteForm->MGSCtrl, nullptr);
    // Compares pointers: the line refers to the very gas object the deposition list holds, not to
    // a copy of it.
    EXPECT_EQ(MainteForm->MGSCtrl->GetLineGas(2), gas);
    EXPECT_EQ(gasKey(QStringLiteral("W(CO)6"), "MGS_LINE"), QStringLiteral("2"));
    EXPECT_EQ(section("GASGUN_DEPO"), QStringList { QStringLiteral("W(CO)6=0") });
}

TEST_F(MainteGasPages, RemoveTakesTheChosenGasOutOfTheListAndItsSection)
{
    seed("GASGUN_ETCH", { "Ar", "W", "Pt" });
    open();
    ASSERT_EQ(etch().Count(), 3);
    // Row 2 is W, at index 1. Choosing the middle gas shows that the ones after it close the gap.
    ASSERT_TRUE(clickRow("StringGrid_EtchGasList", 2));
    ASSERT_TRUE(click("SPB_RemoveEtch"));
    EXPECT_EQ(etch().GetGasNames(), (QStringList { QStringLiteral("Ar"), QStringLiteral("Pt") }));
    // Pt moves from position 2 to 1, so the section is renumbered and not merely shortened.
    EXPECT_EQ(section("GASGUN_ETCH"), (QStringList { QStringLiteral("Ar=0"), QStringLiteral("Pt=1") }));
    // Row 3 held Pt before the removal and must be blanked, or the grid would show it twice.
    EXPECT_EQ(MainteForm->ControlAs<TStringGrid>("StringGrid_EtchGasList")->Cells(1, 3), QString());
}

TEST_F(MainteGasPages, ResetStartsTheChosenGasLifeCountAfresh)
{
    seed("GASGUN_ETCH", { "Ar" });
    // Written after seed() and before open(), so the elapsed time is read in with the gas; the
    // check on 5 proves that it was loaded before the reset is tried.
    IniFile(TGasGunData::GasFilePath(QStringLiteral("Ar")))
        .WriteString(QStringLiteral("HEADER"), QStringLiteral("ELAPSE_TIME"), QStringLiteral("5"));
    open();
    ASSERT_DOUBLE_EQ(etch().GetGas(0)->ElapseTime, 5.0);
    ASSERT_TRUE(clickRow("StringGrid_EtchGasList", 1));
    ASSERT_TRUE(click("SPB_ResetEtch"));
    EXPECT_DOUBLE_EQ(etch().GetGas(0)->ElapseTime, 0.0);
    EXPECT_EQ(gasKey(QStringLiteral("Ar"), "ELAPSE_TIME"), QStringLiteral("0"));
    // Only the first ten characters, the date, are compared, so the seconds between the reset and
    // this check do not matter.
    EXPECT_EQ(gasKey(QStringLiteral("Ar"), "START_TIME").left(10), Now().toString(QStringLiteral("yyyy/MM/dd")));
}

TEST_F(MainteGasPages, AMaterialAddedGoesToTheListAndEveryGasAndRemoveTakesItOut)
{
    seed("GASGUN_ETCH", { "Ar", "W" });
    open();
    // The answers are used in the order the questions come: first the material's name, then its
    // rate.
    testenv::dialogs().answerInput(QStringLiteral("Si"));
    testenv::dialogs().answerInput(QStringLiteral("0.5"));
    ASSERT_TRUE(click("SPB_AddMaterial"));
    const IniFile rates(TGasGunCtrl::NonGasPath());
    EXPECT_EQ(rates.ReadString(QStringLiteral("ETCH_PROC_RATE"), QStringLiteral("Si"), QString()), QStringLiteral("0.5"));
    // The rate is written for each gas as well as for milling without gas, so both gas files start
    // from the same 0.5.
    for (const char* gas : { "Ar", "W" })
        EXPECT_EQ(IniFile(TGasGunData::GasFilePath(QLatin1String(gas)))
                      .ReadString(QStringLiteral("PROC_RATE"), QStringLiteral("Si"), QString()),
            QStringLiteral("0.5"))
            << gas;
    // Materials go down the rows and gases across the columns. Column 0 has the material names,
    // column 1 the rate without gas, and the gases begin at column 2, so Ar at index 0 is in
    // column 2.
    auto* grid = MainteForm->ControlAs<TStringGrid>("StringGrid_EtchRate");
    EXPECT_EQ(grid->Cells(1, 0), QStringLiteral("Non GAE"));
    EXPECT_EQ(grid->Cells(2, 0), QStringLiteral("Ar"));
    EXPECT_EQ(grid->Cells(0, 1), QStringLiteral("Si"));
    EXPECT_EQ(grid->Cells(1, 1), QStringLiteral("0.5"));
    // A name given twice is refused: its second line would never be read.
    testenv::dialogs().answerInput(QStringLiteral("si"));
    // Only a name is queued this time. "si" matches "Si" apart from case, and the list keeps its
    // single material.
    ASSERT_TRUE(click("SPB_AddMaterial"));
    EXPECT_EQ(etch().GetMaterialNames(), QStringList { QStringLiteral("Si") });

    ASSERT_TRUE(clickRow("StringGrid_EtchRate", 1));
    ASSERT_TRUE(click("SPB_RemoveMaterialEtch"));
    EXPECT_TRUE(etch().GetMaterialNames().isEmpty());
    // The default "-" tells a key that is gone from one left behind with an empty value, which an
    // empty default could not.
    EXPECT_EQ(IniFile(TGasGunCtrl::NonGasPath()).ReadString(QStringLiteral("ETCH_PROC_RATE"), QStringLiteral("Si"), QStringLiteral("-")),
        QStringLiteral("-"));
    EXPECT_EQ(grid->Cells(0, 1), QString());
}

TEST_F(MainteGasPages, SettingsAddedToTheCurrentDepositionGasAndRemoved)
{
    seed("GASGUN_DEPO", { "Pt" });
    open(false);
    testenv::dialogs().answerInput(QStringLiteral("Thin"));
    // The box stays ticked for both additions, so the two settings differ only in being first and
    // second.
    ASSERT_TRUE(userinput::Click(w("CheckBox_EBDepo")));
    ASSERT_TRUE(click("SPB_AddSettingDepo"));
    testenv::dialogs().answerInput(QStringLiteral("EB1"));
    ASSERT_TRUE(click("SPB_AddSettingDepo"));
    TGasGunData* gas = depo().GetGas(0);
    ASSERT_EQ(gas->SettingCount, 2);
    // "For EB DEPO" on the first setting still gives an ion-beam one.
    EXPECT_EQ(gas->Settings[0].BeamType, 0);
    EXPECT_EQ(gas->Settings[1].BeamType, 1);
    const IniFile file(TGasGunData::GasFilePath(QStringLiteral("Pt")));
    EXPECT_EQ(file.ReadString(QStringLiteral("SETTING_DATA_00"), QStringLiteral("SET_NAME"), QString()), QStringLiteral("Thin"));
    EXPECT_EQ(file.ReadString(QStringLiteral("SETTING_DATA_01"), QStringLiteral("BEAM_TYPE"), QString()), QStringLiteral("1"));
    auto* grid = MainteForm->ControlAs<TStringGrid>("StringGrid_DepoRate");
    // Each setting has a column, starting at 1: "Thin" at index 0 is in column 1 and "EB1" in
    // column 2. Row 0 has the names and row 1 the beam type.
    EXPECT_EQ(grid->Cells(1, 0), QStringLiteral("Thin"));
    EXPECT_EQ(grid->Cells(2, 1), QStringLiteral("   EB"));

    // Here the column picks the setting, so a click in row 3 of column 1 chooses "Thin".
    ASSERT_TRUE(clickRow("StringGrid_DepoRate", 3, 1));
    ASSERT_TRUE(click("SPB_RemoveSettingDepo"));
    ASSERT_EQ(gas->SettingCount, 1);
    // "EB1" moves from index 1 to 0, and its grid column moves with it, leaving column 2 blank.
    EXPECT_EQ(gas->Settings[0].SetName, QStringLiteral("EB1"));
    EXPECT_EQ(grid->Cells(1, 0), QStringLiteral("EB1"));
    EXPECT_EQ(grid->Cells(2, 0), QString());
}

TEST_F(MainteGasPages, AFullListTakesNoMoreGasesAndAnEmptyOneOffersNoRemove)
{
    // Five gases leave room for one more, so the sixth, added through the dialog, is the one that
    // fills the list.
    seed("GASGUN_ETCH", { "A1", "A2", "A3", "A4", "A5" });
    open();
    EXPECT_TRUE(enabled("SPB_RemoveEtch"));
    userinput::OnModal([&](QWidget* dlg) {
        auto* d = qobject_cast<TKYRGasDataDlg*>(dlg);
        return d && userinput::Retype(d->Edit_Name, QStringLiteral("A6")) && userinput::Click(d->Btn_OK);
    });
    ASSERT_TRUE(click("SPB_AddGasData"));
    EXPECT_EQ(etch().Count(), 6);
    // The button is switched off at six gases, so a full list is met by a disabled control and not
    // by a message.
    EXPECT_FALSE(enabled("SPB_AddGasData"));
    EXPECT_FALSE(enabled("SPB_RemoveDepo")) << "the deposition list is empty";
}

} // namespace
