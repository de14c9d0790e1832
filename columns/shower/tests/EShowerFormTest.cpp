/*
 * Exercises the window directly, without a sampling: curves are put into its arrays by hand or
 * loaded from tables, and the results are read from its fields, its captions and the recorded
 * calls. The central path runs from a wanted current, multiplied by EIRatio, through
 * FindEmissionSetting to an emission set-point and a condenser voltage, which ShowerOn sends. The
 * other tests cover how that calibration is saved and loaded, what empties it, and how the mouse
 * and the controls change it. Arrays kept per mode use index 1 for mode A and 2 for mode B.
 */
#include <cmath>

#include <gtest/gtest.h>

#include <QFile>
#include <QLineSeries>

#include "columns/shower/GraphRangeParaForm.h"
#include "columns/shower/tests/EShowerFixture.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"

namespace eshowerformtest
{
using Curve = std::vector<std::pair<double, double>>;

// Replaces one mode's curve by writing the count and that many points. Entries past the new count
// keep their old contents, so the count alone decides what is part of the curve; an empty list
// therefore clears it.
void SetCurve(TFormEShower& w, int mode, const Curve& points)
{
    w.EmissionCount[mode] = static_cast<int>(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        w.EmissionCurve[mode][i] = { points[i].first, points[i].second };
}
} // namespace eshowerformtest

using eshowerformtest::Curve;
using eshowerformtest::SetCurve;

TEST_F(EShowerTest, TheEmissionSettingIsInterpolatedAcrossBothModes)
{
    TFormEShower& w = makeWindow();
    // The index is the mode, so the first entry is filler. Two different voltages let each case
    // tell by the condenser which mode was chosen.
    w.Condenser = { 0.0, 350.0, 400.0 };
    struct Case {
        const char* what;
        Curve a, b;
        double target;
        double setValue;
        double condenser;
    };
    const Curve rising { { 1.0, 10.0 }, { 2.0, 20.0 }, { 3.0, 40.0 } };
    // Each case gives both curves, the wanted current, and the set-point and condenser expected.
    // For 30 on the rising curve the segment runs from 20 to 40, so the result is 2 + (30 - 20) /
    // (40 - 20) = 2.5. A target of 15 lies below mode A's first point of 20, so mode B answers
    // with 1.5 and 400 V. In doubles 10.01 - 10.0 comes out slightly under 0.01, so the case with
    // a rise of 0.01 would fail against a plain less-than test.
    const Case cases[] = {
        { "below every point: 0 with mode A", rising, rising, 5.0, 0.0, 350.0 },
        { "above the last point: its set-point", rising, {}, 55.0, 3.0, 350.0 },
        { "on the last point: its set-point", {}, rising, 40.0, 3.0, 400.0 },
        { "between points: interpolated", rising, {}, 30.0, 2.5, 350.0 },
        { "between points on a curve of mode B", { { 1.0, 20.0 }, { 2.0, 30.0 } }, rising, 15.0, 1.5, 400.0 },
        { "a rise under 0.01 gives 0 for that mode", { { 1.0, 10.0 }, { 2.0, 10.009 } }, {}, 10.005, 0.0, 350.0 },
        { "a rise of 0.01 interpolates", { { 1.0, 10.0 }, { 2.0, 10.01 } }, {}, 10.005, 1.5, 350.0 },
        { "a tie chooses mode A and its condenser", rising, rising, 30.0, 2.5, 350.0 },
        { "one point is no curve", { { 1.0, 10.0 } }, {}, 20.0, 0.0, 350.0 },
    };
    for (const Case& c : cases) {
        SetCurve(w, TFormEShower::kModeA, c.a);
        SetCurve(w, TFormEShower::kModeB, c.b);
        // Starts from values no case expects, so an output left unwritten cannot pass for a result
        // of 0. The call must return true even where the set-point is 0.
        double setValue = -1.0, condenser = -1.0;
        EXPECT_TRUE(w.FindEmissionSetting(c.target, setValue, condenser)) << c.what;
        EXPECT_NEAR(setValue, c.setValue, 1e-9) << c.what;
        EXPECT_DOUBLE_EQ(condenser, c.condenser) << c.what;
    }
}

TEST_F(EShowerTest, ShowerOnWithTheSupplyOffRefusesAndSendsNothing)
{
    TFormEShower& w = makeWindow();
    // The curve and the ratio are good for a target of 15, so the supply being off is the one
    // thing left that can make ShowerOn refuse.
    SetCurve(w, TFormEShower::kModeA, { { 1.0, 10.0 }, { 2.0, 20.0 } });
    w.EIRatio = 1.0;
    EXPECT_FALSE(w.ShowerOn(15.0));
    EXPECT_FALSE(w.ShowerIsOn);
    EXPECT_TRUE(sim().calls().empty());
    EXPECT_FALSE(MainteForm->EmissionMarkShown());
}

TEST_F(EShowerTest, ShowerOnSendsTheFoundEmissionWithTheOffsetAfterTheFacadesStartAndMarksIt)
{
    TFormEShower& w = makeWindow();
    w.PowerOn();
    w.FilamentSetValue = 1.75;
    w.EIRatio = 0.5;
    SetCurve(w, TFormEShower::kModeA, { { 0.0, 0.0 }, { 0.02, 2.0 } });
    // Switching the supply on may send calls of its own; clearing here leaves just the shower's
    // sequence to compare.
    sim().clearCalls();
    ASSERT_TRUE(w.ShowerOn(2.0)); // wants 1.0: 0.01 on mode A
    EXPECT_NEAR(w.EmissionSetValue, 0.01, 1e-12);
    // The first three calls are the facade's start, with its own emission of 5.0 plus the offset
    // of 2.5. The window then sends the condenser of the chosen mode as a negative voltage, the
    // filament again, and last the emission it found, 0.01 + 2.5 = 2.51. That order matters: sent
    // earlier, the found emission would be overwritten by the 7.5 of the start.
    EXPECT_EQ(showerCalls(), (QStringList { "SetMode(2)", "SetSetValue(7.5)", "SetParam3(1.75)", "SetEGunCL(-350)",
                                 "SetParam3(1.75)", "SetSetValue(2.51)" }));
    EXPECT_TRUE(w.ShowerIsOn);
    EXPECT_TRUE(MainteForm->EmissionMarkShown());
    EXPECT_DOUBLE_EQ(MainteForm->EmissionMarkValue(), w.EmissionSetValue);

    sim().clearCalls();
    w.ShowerOff();
    // Off is sent as a plain 0, without the offset of 2.5 that the other set-points carry.
    EXPECT_EQ(showerCalls(), (QStringList { "SetMode(2)", "SetSetValue(0)" }));
    EXPECT_FALSE(w.ShowerIsOn);
    EXPECT_FALSE(MainteForm->EmissionMarkShown());
}

TEST_F(EShowerTest, TheMaintenanceWindowSwitchesTheShowerThroughTheWindowAndItsSupplyFollowsTheFilamentBox)
{
    TFormEShower& w = makeWindow();
    w.EIRatio = 2.0;
    SetCurve(w, TFormEShower::kModeB, { { 4.0, 100.0 }, { 6.0, 300.0 } });
    // Curve and ratio are already in place, so this call stays silent for want of the supply
    // alone.
    MainteForm->EShowerOn(100.0);
    EXPECT_TRUE(showerCalls().isEmpty()) << "the supply is off";
    MainteForm->CheckBoxFialmentOnOff->setChecked(true);
    EXPECT_TRUE(w.PowerIsOn);
    sim().clearCalls();
    // Halfway between 100 and 300 lies 200, hence halfway between 4.0 and 6.0. Mode A has no
    // curve, so mode B's default condenser of 400 V goes out, and the last value is 5.0 plus the
    // offset of 2.5.
    MainteForm->EShowerOn(100.0); // wants 200: 5.0 on mode B
    EXPECT_DOUBLE_EQ(w.EmissionSetValue, 5.0);
    EXPECT_TRUE(showerCalls().contains(QStringLiteral("SetEGunCL(-400)")));
    EXPECT_EQ(showerCalls().last(), QStringLiteral("SetSetValue(7.5)"));
    MainteForm->EShowerOff();
    EXPECT_FALSE(w.ShowerIsOn);
    MainteForm->CheckBoxFialmentOnOff->setChecked(false);
    EXPECT_FALSE(w.PowerIsOn);
}

TEST_F(EShowerTest, TheFacadesShowerOnSendsTheFilamentTheWindowChose)
{
    TFormEShower& w = makeWindow();
    w.OnMouseUp(Qt::LeftButton, w.PixelOfFilament(1.8), 0);
    ASSERT_NEAR(w.FilamentSetValue, 1.8, 1e-9);
    // The test passes no filament value here; the facade has to take the one the mouse release
    // stored in the window.
    KyrHard->SetShowerOn(true);
    // The expected text is built from the stored value, because a value that came through a pixel
    // may differ from 1.8 in its last digits.
    EXPECT_EQ(showerCalls(), (QStringList { "SetMode(2)", "SetSetValue(7.5)",
                                 QStringLiteral("SetParam3(%1)").arg(QVariant(w.FilamentSetValue).toString()) }));
}

// Record 0 of each table holds settings and the curve points follow from record 1. The filament
// table stores the chosen filament in both columns; an emission table stores its condenser voltage
// and the ratio. Three points therefore make four records, and fila[2] is curve point 1, whose
// 10.12345 is stored as 10.123.
TEST_F(EShowerTest, TablesRoundTripWithTheSettingsInTheFirstRecordKeptToThreeDecimals)
{
    TFormEShower& w = makeWindow();
    w.FilamentSetValue = 1.73456;
    w.FilamentCount = 3;
    for (int i = 0; i < 3; ++i)
        w.FilamentCurve[i] = { 1.5 + 0.2 * i, 10.0 * i + 0.12345 };
    w.Condenser = { 0.0, 355.5, 410.25 };
    w.EIRatio = 2.5;
    SetCurve(w, TFormEShower::kModeA, { { 0.0, 1.0 }, { 5.0, 50.0 } });
    SetCurve(w, TFormEShower::kModeB, { { 0.0, 2.0 }, { 5.0, 60.0 }, { 10.0, 90.0 } });
    ASSERT_TRUE(w.OnFilamentSave());
    ASSERT_TRUE(w.OnEmissionSave());

    const auto fila = readTable("FilamentData.Db", "Filament");
    ASSERT_EQ(fila.size(), 4u);
    EXPECT_DOUBLE_EQ(fila[0][0].toDouble(), 1.735);
    EXPECT_DOUBLE_EQ(fila[0][1].toDouble(), 1.735);
    EXPECT_DOUBLE_EQ(fila[2][1].toDouble(), 10.123);
    const auto b = readTable("EmissionDataB.Db", "Emission");
    ASSERT_EQ(b.size(), 4u);
    EXPECT_DOUBLE_EQ(b[0][0].toDouble(), 410.25);
    EXPECT_DOUBLE_EQ(b[0][1].toDouble(), 2.5);

    // Only the tables survive this, so everything checked on the new window must have come from
    // disk during its creation.
    freeWindow();
    TFormEShower& again = makeWindow();
    EXPECT_DOUBLE_EQ(again.FilamentSetValue, 1.735);
    ASSERT_EQ(again.FilamentCount, 3);
    // Point 1 was 1.5 + 0.2 = 1.7, and the probe of point 2 was 20.12345 before rounding.
    EXPECT_DOUBLE_EQ(again.FilamentCurve[1].X, 1.7);
    EXPECT_DOUBLE_EQ(again.FilamentCurve[2].Probe, 20.123);
    EXPECT_EQ(again.EmissionCount[1], 2);
    EXPECT_EQ(again.EmissionCount[2], 3);
    EXPECT_DOUBLE_EQ(again.Condenser[1], 355.5);
    EXPECT_DOUBLE_EQ(again.Condenser[2], 410.25);
    EXPECT_DOUBLE_EQ(again.EmissionCurve[2][2].Probe, 90.0);
    EXPECT_EQ(MainteForm->FilaData->count(), 3) << "loaded curves go to the maintenance charts";
    EXPECT_EQ(MainteForm->EmiDataB->count(), 3);
    EXPECT_EQ(again.PanelCLB->Caption(), QStringLiteral("Condenser B(V) : 410"));
    EXPECT_EQ(again.PanelEIRatio->Caption(), QStringLiteral("E-Probe/I-Probe :  2.5"));
}

TEST_F(EShowerTest, AOneRecordTableLoadsNoPointsAndAnEmptyOneKeepsTheDefaults)
{
    // The tables must exist before makeWindow, since the window reads them while it is created. A
    // lone record is taken as settings and gives no curve point, whereas an empty table has no
    // settings to give.
    writeTable("FilamentData.Db", "Filament", { { 1.72, 1.72 } });
    writeTable("EmissionDataA.Db", "Emission", {});
    writeTable("EmissionDataB.Db", "Emission", { { 420.0, 1.5 } });
    TFormEShower& w = makeWindow();
    EXPECT_DOUBLE_EQ(w.FilamentSetValue, 1.72);
    EXPECT_EQ(w.FilamentCount, 0);
    EXPECT_DOUBLE_EQ(w.Condenser[1], 350.0) << "empty: the default";
    EXPECT_DOUBLE_EQ(w.Condenser[2], 420.0);
    EXPECT_EQ(w.EmissionCount[1], 0);
    EXPECT_EQ(w.EmissionCount[2], 0);
}

// Each emission table carries a ratio in its settings record, but the window has a single EIRatio,
// so the table loaded last decides it. Creation loads mode A and then mode B, leaving 3.0; loading
// mode A again by itself brings back its 2.0.
TEST_F(EShowerTest, ModeBLoadedAfterModeAKeepsItsRatio)
{
    writeTable("EmissionDataA.Db", "Emission", { { 350.0, 2.0 }, { 1.0, 5.0 }, { 2.0, 9.0 } });
    writeTable("EmissionDataB.Db", "Emission", { { 400.0, 3.0 }, { 1.0, 6.0 }, { 2.0, 8.0 } });
    TFormEShower& w = makeWindow();
    EXPECT_DOUBLE_EQ(w.EIRatio, 3.0);
    w.LoadEmissionData(false);
    EXPECT_DOUBLE_EQ(w.EIRatio, 2.0);
}

TEST_F(EShowerTest, AFailedSaveSaysSoAndLeavesThePreviousCalibrationWhole)
{
    TFormEShower& w = makeWindow();
    w.FilamentSetValue = 1.7;
    w.FilamentCount = 2;
    w.FilamentCurve[0] = { 1.5, 1.0 };
    w.FilamentCurve[1] = { 1.9, 90.0 };
    ASSERT_TRUE(w.OnFilamentSave());
    w.FilamentSetValue = 1.8;
    w.FilamentCount = 3;
    // The NaN makes the save fail. It sits behind the settings record and one good point, so a
    // save that overwrote the table in place would leave new and old data mixed.
    w.FilamentCurve[1] = { 1.7, std::nan("") };
    w.FilamentCurve[2] = { 1.9, 95.0 };
    EXPECT_FALSE(w.OnFilamentSave());
    ASSERT_EQ(testenv::dialogs().texts().size(), 1);
    EXPECT_TRUE(testenv::dialogs().texts().first().contains(QStringLiteral("FilamentData.Db")));
    const auto rows = readTable("FilamentData.Db", "Filament");
    // Still the settings record and the two points of the first save: 1.7 rather than 1.8, and 90
    // as the last probe value.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_DOUBLE_EQ(rows[0][0].toDouble(), 1.7);
    EXPECT_DOUBLE_EQ(rows[2][1].toDouble(), 90.0);
}

TEST_F(EShowerTest, ADamagedTableIsMovedAsideWithAMessageAndAFreshOneMade)
{
    // Written before the window exists, so the damage is met during the load at creation. The
    // original bytes must survive in the .bad file, and the final save shows that the new table
    // can be written.
    const QString path = testenv::writeFile(QStringLiteral("Data/DBase/EmissionDataA.Db"), "not a table at all");
    TFormEShower& w = makeWindow();
    EXPECT_EQ(w.EmissionCount[1], 0);
    EXPECT_TRUE(QFile::exists(path + QStringLiteral(".bad")));
    EXPECT_EQ(testenv::readFile(path + QStringLiteral(".bad")), QByteArray("not a table at all"));
    ASSERT_FALSE(testenv::dialogs().texts().isEmpty());
    EXPECT_TRUE(testenv::dialogs().texts().first().contains(QStringLiteral("moved aside")));
    EXPECT_TRUE(w.OnEmissionSave());
}

TEST_F(EShowerTest, ARangeOrCountChangeEmptiesTheAffectedCurvesOnly)
{
    TFormEShower& w = makeWindow();
    const auto fill = [&w] {
        w.FilamentCount = 2;
        SetCurve(w, 1, { { 0.0, 1.0 }, { 1.0, 2.0 } });
        SetCurve(w, 2, { { 0.0, 1.0 }, { 1.0, 2.0 } });
        MainteForm->FilaData->append(1.0, 1.0);
        MainteForm->EmiDataA->append(1.0, 1.0);
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        bool filamentEmptied;
        bool emissionEmptied;
    };
    // The cases share one window and each change stays in force for the next. The two that set an
    // unchanged value rely on the defaults of 1.5 and 50, so they must run before the cases that
    // alter those settings.
    const Case cases[] = {
        { "same filament minimum", [&w] { w.SetFilamentMin(1.5); }, false, false },
        { "filament minimum", [&w] { w.SetFilamentMin(1.4); }, true, false },
        { "filament maximum", [&w] { w.SetFilamentMax(2.0); }, true, false },
        { "filament points", [&w] { w.SetFilamentPoints(30); }, true, false },
        { "same emission points", [&w] { w.SetEmissionPoints(50); }, false, false },
        { "emission minimum", [&w] { w.SetEmissionMin(1.0); }, false, true },
        { "emission maximum", [&w] { w.SetEmissionMax(8.0); }, false, true },
        { "emission points", [&w] { w.SetEmissionPoints(40); }, false, true },
    };
    for (const Case& c : cases) {
        fill();
        c.change();
        EXPECT_EQ(w.FilamentCount == 0, c.filamentEmptied) << c.what;
        EXPECT_EQ(MainteForm->FilaData->count() == 0, c.filamentEmptied) << c.what;
        EXPECT_EQ(w.EmissionCount[1] == 0 && w.EmissionCount[2] == 0, c.emissionEmptied) << c.what;
        EXPECT_EQ(MainteForm->EmiDataA->count() == 0, c.emissionEmptied) << c.what;
        // Clears what a case without effect left in the charts, so that every case starts with one
        // point in each.
        MainteForm->FilaData->clear();
        MainteForm->EmiDataA->clear();
    }
}

TEST_F(EShowerTest, TheCursorMapsPixelsToFilamentAndAReleaseChoosesIt)
{
    TFormEShower& w = makeWindow();
    const int width = w.PaintBoxFilament->width();
    // The pixel numbers below hold for this width alone. The 820 pixels span 1.5 to 1.9 A, so
    // pixel 410 is 1.7 and pixel 615 is 1.5 + 0.4 * 615 / 820 = 1.8. The other way, 1.6002 gives
    // 205.41 and becomes 205.
    ASSERT_EQ(width, 820);
    EXPECT_DOUBLE_EQ(w.FilamentAtPixel(0), 1.5);
    EXPECT_DOUBLE_EQ(w.FilamentAtPixel(410), 1.7);
    EXPECT_DOUBLE_EQ(w.FilamentAtPixel(820), 1.9);
    EXPECT_EQ(w.PixelOfFilament(1.7), 410);
    EXPECT_EQ(w.PixelOfFilament(1.5), 0);
    EXPECT_EQ(w.PixelOfFilament(1.6002), 205) << "rounded to the nearest pixel";
    EXPECT_EQ(w.PixelOfFilament(w.FilamentAtPixel(333)), 333);

    w.FilamentSetValue = 1.6;
    // A move only previews the filament under the cursor; leaving puts the caption and the cursor
    // back to the chosen 1.6, which is pixel 205.
    w.OnMouseMove(615, 10);
    EXPECT_EQ(w.PanelFilament->Caption(), QStringLiteral("Filament:  1.800(A)"));
    EXPECT_EQ(w.CursorX, 615);
    w.OnMouseLeave();
    EXPECT_EQ(w.PanelFilament->Caption(), QStringLiteral("Filament:  1.600(A)"));
    EXPECT_EQ(w.CursorX, 205);
    w.OnMouseUp(Qt::RightButton, 615, 10);
    EXPECT_DOUBLE_EQ(w.FilamentSetValue, 1.6) << "only the left button chooses";
    w.OnMouseUp(Qt::LeftButton, 615, 10);
    EXPECT_DOUBLE_EQ(w.FilamentSetValue, 1.8);
}

TEST_F(EShowerTest, UpDownsAndFieldsFollowEachOtherAndTheButtonsSwitchPowerShowerAndMode)
{
    TFormEShower& w = makeWindow();
    w.UpDownCLA->Click(TUDBtnType::btNext);
    EXPECT_DOUBLE_EQ(w.Condenser[1], 351.0);
    EXPECT_EQ(w.PanelCLA->Caption(), QStringLiteral("Condenser A(V) : 351"));
    w.CondenserMax = 380.0;
    w.Condenser[2] = 450.0;
    w.UpdateCondenserB(true);
    EXPECT_EQ(w.UpDownCLB->Position(), 380) << "held within the condenser limits";
    // The up-down counts in tenths: 1.25 becomes 12.5 and is rounded to 12. The next click goes to
    // 13 and writes 1.3 back, so the finer value is lost once the control is used.
    w.EIRatio = 1.25;
    w.UpdateEIRatio(true);
    EXPECT_EQ(w.UpDownEIRatio->Position(), 12) << "ratio times ten, halves to even";
    w.UpDownEIRatio->Click(TUDBtnType::btNext);
    EXPECT_DOUBLE_EQ(w.EIRatio, 1.3);
    EXPECT_EQ(w.PanelEIRatio->Caption(), QStringLiteral("E-Probe/I-Probe :  1.3"));

    w.BtnModeB->setDown(true);
    w.BtnModeB->Click();
    EXPECT_TRUE(w.ModeB);
    EXPECT_FALSE(w.BtnModeA->Down());
    w.BtnModeA->Click();
    EXPECT_FALSE(w.ModeB);
    EXPECT_TRUE(w.BtnModeA->Down());

    // The button's Down state gives the direction, so it is set before each click: down switches
    // on, up switches off. Power comes first because the shower is refused without the supply.
    w.BtnPower->setDown(true);
    w.BtnPower->Click();
    EXPECT_TRUE(w.PowerIsOn);
    w.BtnShower->setDown(true);
    w.BtnShower->Click();
    EXPECT_TRUE(w.ShowerIsOn);
    w.BtnShower->setDown(false);
    w.BtnShower->Click();
    EXPECT_FALSE(w.ShowerIsOn);
    w.BtnPower->setDown(false);
    w.BtnPower->Click();
    EXPECT_FALSE(w.PowerIsOn);
    w.OnPowerOn(&w);
    EXPECT_FALSE(w.PowerIsOn) << "any other sender does nothing";
}

TEST_F(EShowerTest, TheRangeDialogClosesWithTheResultOfItsButton)
{
    CreateForm(FormGraphRangePara);
    TFormGraphRangePara& d = *FormGraphRangePara;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Graph Range Parameter"));
    // The position is the emission offset in tenths, and the edit shows that raw count, not the
    // offset itself.
    EXPECT_EQ(d.UpDownOffset->Position(), 10);
    EXPECT_EQ(d.EditOffset->Text(), QStringLiteral("10"));
    d.UpDownOffset->Click(TUDBtnType::btNext);
    EXPECT_EQ(d.EditOffset->Text(), QStringLiteral("11"));
    d.BtnOK->Click();
    EXPECT_EQ(d.ModalResult(), mrOk);
    // The dialog is not run modally here, so one instance can take both buttons in turn, each
    // overwriting the result of the other.
    d.BtnCancel->Click();
    EXPECT_EQ(d.ModalResult(), mrCancel);
    d.Free();
}
