/*
 * Works the shower from the maintenance window's own buttons and fields and checks that the
 * changes arrive in the shower window, the facade and the tables. The range buttons open a modal
 * dialog, which Answer fills in through the onModal hook as the operator would. Samplings run to
 * their end inside the button's Click, on simulated time, so a press during one has to come from a
 * timer.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineSeries>
#include <QMouseEvent>

#include "columns/shower/GraphRangeParaForm.h"
#include "columns/shower/tests/EShowerFixture.h"
#include "foundation/controls/NumEdit.h"
#include "platform/base/Clock.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"

namespace eshowermaintetest
{
// The range dialog as the operator fills it.
struct Typed {
    // The fields are text so that a case can type something that is no number, or a decimal comma.
    const char* min;
    const char* max;
    const char* points;
    // A position of 32 stands for an offset of 3.2.
    int offsetTenths;
    int result;
};

// Returns a callback for onModal that types the values and gives back the chosen result. It copies
// the Typed, because the dialog opens after a temporary passed here is gone; title is kept as a
// pointer and must outlive the callback.
std::function<int(QWidget*)> Answer(const Typed& t, QString* title = nullptr)
{
    return [t, title](QWidget* window) {
        auto* d = qobject_cast<TFormGraphRangePara*>(window);
        // Any other modal window is cancelled, so an unexpected one cannot be confirmed by
        // mistake.
        if (!d)
            return static_cast<int>(mrCancel);
        if (title)
            *title = d->LabelTitle->Caption();
        d->EditMin->setText(QLatin1String(t.min));
        d->EditMax->setText(QLatin1String(t.max));
        d->EditPoint->setText(QLatin1String(t.points));
        d->UpDownOffset->setPosition(t.offsetTenths);
        return t.result;
    };
}
} // namespace eshowermaintetest

using eshowermaintetest::Answer;
using eshowermaintetest::Typed;

TEST_F(EShowerTest, TheMaintenanceRangeButtonsEditTheRangesAndTheOffsetThroughTheDialog)
{
    TFormEShower& w = makeWindow();
    CreateForm(FormGraphRangePara);
    w.FilamentCount = 2;
    MainteForm->FilaData->append(1.5, 1.0);
    QString title;
    // The comma in 2,0 is read as a decimal point, giving a maximum of 2.0. Changing the range
    // also empties the curve and its chart, whose points belong to the old range.
    testenv::dialogs().onModal = Answer({ "1.4", "2,0", "30", 32, mrOk }, &title);
    MainteForm->BtnFilaRange->Click();
    EXPECT_EQ(title, QStringLiteral("Filament Range Parameter"));
    EXPECT_DOUBLE_EQ(w.FilamentMin, 1.4);
    EXPECT_DOUBLE_EQ(w.FilamentMax, 2.0);
    EXPECT_EQ(w.FilamentPoints, 30);
    EXPECT_EQ(w.FilamentCount, 0);
    EXPECT_EQ(MainteForm->FilaData->count(), 0);
    EXPECT_DOUBLE_EQ(KyrHard->EmiOffset(), 3.2);

    // Both range dialogs write the same offset in the facade, so this 0.5 replaces the 3.2 and is
    // what the refused entries below must leave alone.
    testenv::dialogs().onModal = Answer({ "0", "8", "40", 5, mrOk }, &title);
    MainteForm->BtnEmiRange->Click();
    EXPECT_EQ(title, QStringLiteral("Emission Range Parameter"));
    EXPECT_DOUBLE_EQ(w.EmissionMax, 8.0);
    EXPECT_EQ(w.EmissionPoints, 40);
    EXPECT_DOUBLE_EQ(KyrHard->EmiOffset(), 0.5);

    struct Refused {
        Typed typed;
        bool message;
    };
    // Cancel changes nothing and says nothing. Confirmed entries are refused whole, with one
    // message, for text that is no number, for a count outside 2 to 100, and for a minimum above
    // the maximum. The typed offset of 2.0 must not get through either.
    const Refused refused[] = {
        { { "1.0", "3.0", "12", 20, mrCancel }, false },
        { { "x", "3.0", "12", 20, mrOk }, true },
        { { "1.0", "3.0", "1", 20, mrOk }, true },
        { { "1.0", "3.0", "101", 20, mrOk }, true },
        { { "3.0", "1.0", "12", 20, mrOk }, true },
    };
    for (const Refused& r : refused) {
        testenv::dialogs().clear();
        testenv::dialogs().onModal = Answer(r.typed);
        MainteForm->BtnFilaRange->Click();
        EXPECT_DOUBLE_EQ(w.FilamentMin, 1.4) << r.typed.min << " " << r.typed.points;
        EXPECT_EQ(w.FilamentPoints, 30);
        EXPECT_DOUBLE_EQ(KyrHard->EmiOffset(), 0.5);
        EXPECT_EQ(testenv::dialogs().texts().size(), r.message ? 1 : 0) << r.typed.min << " " << r.typed.points;
    }
    testenv::dialogs().onModal = nullptr;
    FormGraphRangePara->Free();
}

TEST_F(EShowerTest, TheMaintenanceSamplingButtonStartsASamplingAndAPressWhileItRunsStopsIt)
{
    TFormEShower& w = makeWindow();
    w.FilamentPoints = 2;
    MainteForm->BtnFilaSampling->Click();
    EXPECT_EQ(w.FilamentCount, 2);
    EXPECT_EQ(MainteForm->FilaData->count(), 2);

    TTimer press;
    // Fires 20 s of simulated time into the emission sampling, while its Click is still waiting.
    // The timer switches itself off first, since another press after the stop would start a new
    // sampling.
    press.setInterval(20000);
    press.OnTimer = [&press] {
        press.setEnabled(false);
        MainteForm->BtnEmiSampling->Click();
    };
    press.setEnabled(true);
    w.EmissionPoints = 10;
    MainteForm->BtnEmiSampling->Click();
    EXPECT_FALSE(w.Sampling());
    EXPECT_EQ(w.EmissionCount[1], 0) << "stopped";
    EXPECT_EQ(MainteForm->EmiDataA->count(), 0);
}

TEST_F(EShowerTest, TheRatioGroupsDoubleClickShowsTheShowerWindow)
{
    TFormEShower& w = makeWindow();
    ASSERT_NE(MainteForm->GroupBox_EShowerRatio, nullptr);
    EXPECT_FALSE(w.isVisible());
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(20, 20), QPointF(20, 20), Qt::LeftButton, Qt::LeftButton,
        Qt::NoModifier);
    // The event goes straight to the group box, as that is the control whose double click opens
    // the window.
    QApplication::sendEvent(MainteForm->GroupBox_EShowerRatio, &click);
    EXPECT_TRUE(w.isVisible());
}

TEST_F(EShowerTest, ThePagesCondenserRatioAndModeControlsSetTheCalibrationAndItsSaveButtonsKeepIt)
{
    TFormEShower& w = makeWindow();
    MainteForm->ShowEShowerPage();
    MainteForm->SpinEdit_CondenserA->setValue(300);
    MainteForm->SpinEdit_CondenserB->setValue(450);
    EXPECT_DOUBLE_EQ(w.Condenser[1], 300.0);
    EXPECT_DOUBLE_EQ(w.Condenser[2], 450.0);
    EXPECT_EQ(w.UpDownCLA->Position(), 300) << "the window follows";
    // The ratio starts at 0 and each click adds 0.1, so fifteen give 1.5.
    for (int i = 0; i < 15; ++i)
        MainteForm->UpDown_EIRatio->Click(TUDBtnType::btNext);
    EXPECT_DOUBLE_EQ(w.EIRatio, 1.5);
    EXPECT_EQ(MainteForm->Edit_EIRatio->Text(), QStringLiteral("1.5"));
    MainteForm->BtnEmiModeB->setDown(true);
    MainteForm->BtnEmiModeB->Click();
    EXPECT_TRUE(w.ModeB);
    MainteForm->BtnEmiModeA->setDown(true);
    MainteForm->BtnEmiModeA->Click();
    EXPECT_FALSE(w.ModeB);

    w.FilamentSetValue = 1.7;
    MainteForm->BtnFilaSave->Click();
    MainteForm->BtnEmiSave->Click();
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
    const std::vector<QVariantList> fila = readTable("FilamentData.Db", "Filament");
    ASSERT_FALSE(fila.empty());
    EXPECT_DOUBLE_EQ(fila[0][0].toDouble(), 1.7);
    // The one ratio is saved in the settings record of both emission tables, beside the condenser
    // of each mode.
    for (const char* table : { "EmissionDataA.Db", "EmissionDataB.Db" }) {
        const std::vector<QVariantList> emi = readTable(table, "Emission");
        ASSERT_FALSE(emi.empty()) << table;
        EXPECT_DOUBLE_EQ(emi[0][1].toDouble(), 1.5) << table;
    }

    // A fresh start reads them back: the shower no longer runs at ratio 0.
    freeWindow();
    TFormEShower& again = makeWindow();
    EXPECT_DOUBLE_EQ(again.EIRatio, 1.5);
    EXPECT_DOUBLE_EQ(again.Condenser[1], 300.0);
    EXPECT_DOUBLE_EQ(again.Condenser[2], 450.0);
    EXPECT_DOUBLE_EQ(again.FilamentSetValue, 1.7);
    // Showing the page copies the window's calibration into its controls, here the condenser value
    // loaded from disk.
    MainteForm->ShowEShowerPage();
    EXPECT_EQ(MainteForm->SpinEdit_CondenserA->Value(), 300);
}

TEST_F(EShowerTest, ShowingTheMaintenanceWindowSetsTheSamplingEmissionToFiveAndATypedValueIsSampledWith)
{
    TFormEShower& w = makeWindow();
    // Zero is set so that the 5.0 below can only have come from showing the maintenance window.
    w.SamplingEmission = 0.0;
    MainteForm->show();
    EXPECT_DOUBLE_EQ(w.SamplingEmission, 5.0);
    EXPECT_DOUBLE_EQ(MainteForm->NumEdit_SamplingEmission->DoubleValue(), 5.0);
    MainteForm->NumEdit_SamplingEmission->setDoubleValue(6.5);
    w.FilamentPoints = 2;
    // Starting the sampling takes the typed 6.5 over into the window. It lasts until the
    // maintenance window is next shown, which sets 5.0 again.
    MainteForm->BtnFilaSampling->Click();
    EXPECT_DOUBLE_EQ(w.SamplingEmission, 6.5);
    MainteForm->hide();
    MainteForm->show();
    EXPECT_DOUBLE_EQ(w.SamplingEmission, 5.0);
}
