#include <gtest/gtest.h>

#include <QLineSeries>

#include "columns/shower/GraphRangeParaForm.h"
#include "columns/shower/tests/EShowerFixture.h"
#include "platform/base/Clock.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"

namespace eshowermaintetest
{
// The range dialog as the operator fills it.
struct Typed {
    const char* min;
    const char* max;
    const char* points;
    int offsetTenths;
    int result;
};

std::function<int(QWidget*)> Answer(const Typed& t, QString* title = nullptr)
{
    return [t, title](QWidget* window) {
        auto* d = qobject_cast<TFormGraphRangePara*>(window);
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
    testenv::dialogs().onModal = Answer({ "1.4", "2,0", "30", 32, mrOk }, &title);
    MainteForm->BtnFilaRange->Click();
    EXPECT_EQ(title, QStringLiteral("Filament Range Parameter"));
    EXPECT_DOUBLE_EQ(w.FilamentMin, 1.4);
    EXPECT_DOUBLE_EQ(w.FilamentMax, 2.0);
    EXPECT_EQ(w.FilamentPoints, 30);
    EXPECT_EQ(w.FilamentCount, 0);
    EXPECT_EQ(MainteForm->FilaData->count(), 0);
    EXPECT_DOUBLE_EQ(KyrHard->EmiOffset(), 3.2);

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
