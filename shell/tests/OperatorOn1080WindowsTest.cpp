// Windows an operator opens and puts away on one monitor of 1920 x 1080:
// Esc puts away each window that has no close box of its own, and opening
// an application window leaves the strips' settings as the operator set them.
#include <gtest/gtest.h>

#include <QApplication>

#include "autoproc/dialogs/AutoProcInfoForm.h"
#include "foundation/controls/KyrLabel.h"
#include "maintenance/mainte/MainteApp.h"
#include "maintenance/service/ServiceMain.h"
#include "platform/testing/UserInput.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/strips/KyrMainFormSub.h"
#include "screens/ImageInfo.h"
#include "screens/manager/ScreenManager.h"
#include "shell/tests/OperatorDayFixture.h"
#include "stage/StageControl.h"
#include "stage/StageSearch.h"

namespace
{
// The service engineer's word of a machine without registered users.
const QString kServiceEngineerWord = QStringLiteral("tavrok");

// Esc as a keyboard gives it: to the control of the window that has the
// focus, or to the window itself when none of its controls has it.
void escapeIn(QWidget* window)
{
    QWidget* focus = QApplication::focusWidget();
    userinput::Key(focus && focus->window() == window ? focus : window, Qt::Key_Escape);
}
} // namespace

class OperatorWindows : public OperatorDayOn1080
{
protected:
    static void loginAsServiceEngineer()
    {
        userinput::OnModal([](QWidget* w) {
            if (w->objectName() != QLatin1String("FormPassDlg"))
                return false;
            userinput::Type(userinput::Get(w, QStringLiteral("Password")), kServiceEngineerWord);
            userinput::Click(userinput::Get(w, QStringLiteral("OKBtn")));
            return true;
        });
        click(StartupForm, "BtnLogin");
        userinput::ClearModal();
        WaitWithMessages(1000);
    }
};

TEST_F(OperatorWindows, EscPutsAwayTheStageWindowsAndTheMaintenanceAndServiceWindows)
{
    loginAsServiceEngineer();
    // The stage controller (F5) after an address typed into it.
    userinput::Key(Form_KyrMain, Qt::Key_F5);
    ASSERT_TRUE(FormStageControl->isVisible());
    ASSERT_TRUE(userinput::Retype(FormStageControl->CbBox_Xaddr, QStringLiteral("1.000")));
    escapeIn(FormStageControl);
    EXPECT_FALSE(FormStageControl->isVisible()) << "stage controller";

    // The stage search window (F6) after a click on it.
    userinput::Key(Form_KyrMain, Qt::Key_F6);
    ASSERT_TRUE(Form_Search->isVisible());
    ASSERT_TRUE(userinput::Click(Form_Search));
    escapeIn(Form_Search);
    EXPECT_FALSE(Form_Search->isVisible()) << "stage search";

    // Maintenance and Service: no close box, Esc is their way out.
    const struct {
        const char* button;
        QWidget* window;
    } apps[] = { { "SPB_Mainte", MainteForm }, { "SPB_Service", Form_Service } };
    for (const auto& app : apps) {
        click(Form_KyrMain, app.button);
        WaitWithMessages(1000);
        ASSERT_TRUE(app.window->isVisible()) << app.button;
        ASSERT_TRUE(userinput::Click(app.window));
        escapeIn(app.window);
        EXPECT_FALSE(app.window->isVisible()) << app.button;
    }
}

TEST_F(OperatorWindows, OpeningAnApplicationWindowLeavesBothScreensMagnificationAsSet)
{
    loginAsServiceEngineer();
    powerOnAndStartBothBeams();
    liveImagesOnBothScreens();
    zoom(0, true, 2);
    zoom(1, true, 3);
    const int ion = ScreenManager->GetMagIndex(0);
    const int sem = ScreenManager->GetMagIndex(1);
    // Each application's Image Scale list gives the width its own picture
    // shows; the magnification it names stays the one the operator set.
    for (const char* button : { "SPB_Linkage", "SPB_Service", "SPB_Factory", "SPB_Measure", "SPB_Mainte" }) {
        click(Form_KyrMain, button);
        WaitWithMessages(1000);
        EXPECT_EQ(ScreenManager->GetMagIndex(0), ion) << button;
        EXPECT_EQ(ScreenManager->GetMagIndex(1), sem) << button;
        EXPECT_EQ(strip(1).CbBox_Mag->ItemIndex(), sem) << button;
    }
}

TEST_F(OperatorWindows, EachApplicationWindowShowsTheBeamsOpticsFromItsFirstShowing)
{
    loginAsServiceEngineer();
    powerOnAndStartBothBeams();
    liveImagesOnBothScreens();
    zoom(1, true, 3);
    TScreenTools& sem = strip(1);
    ASSERT_NE(sem.AppImageInfo, nullptr);
    const double acc = sem.AppImageInfo->Acc;
    const double width = sem.AppImageInfo->Width / sem.AppImageInfo->PixelV;
    ASSERT_GT(acc, 0.0);
    // Chosen on the SEM strip before any scan of theirs: the process view,
    // the measure view and the wafer map's alignment picture.
    for (const char* button : { "SPB_Factory", "SPB_Measure", "SPB_Linkage" }) {
        click(Form_KyrMain, button);
        ASSERT_NE(sem.AppImageInfo, nullptr) << button;
        EXPECT_DOUBLE_EQ(sem.AppImageInfo->Acc, acc) << button;
        EXPECT_DOUBLE_EQ(sem.AppImageInfo->Width / sem.AppImageInfo->PixelV, width) << button;
    }
}

// The automatic-processing information strip, shown by the Auto Execution
// button, stands in the room the screen leaves under the strips: it covers
// no strip's title and no window's controls, and nothing lies over its
// batch and slot labels.
TEST_F(OperatorWindows, TheInformationStripCoversNoWindowAndShowsItsBatchAndSlot)
{
    loginAsServiceEngineer();
    click(Form_KyrMain, "SPB_AutoProc");
    WaitWithMessages(1000);
    ASSERT_NE(FormAutoProcInfo, nullptr);
    TFormAutoProcInfo& bar = *FormAutoProcInfo;
    ASSERT_TRUE(bar.isVisible());
    bar.SetIdentifiers(QStringLiteral("LOT-0042"), QStringLiteral("7"));
    shot(QStringLiteral("small-01-information-strip"), { &bar });
    EXPECT_TRUE(QRect(0, 0, 1920, 1080).contains(bar.frameGeometry()));
    for (QWidget* other : QApplication::topLevelWidgets()) {
        if (other == &bar || !other->isVisible())
            continue;
        EXPECT_FALSE(bar.frameGeometry().intersects(other->frameGeometry())) << other->objectName().toStdString();
    }
    for (QWidget* label : std::initializer_list<QWidget*> { bar.LabelAdjustCaption, bar.LabelLotCaption,
             bar.KyrLabelLotID, bar.LabelSlotCaption, bar.KyrLabelSlotID }) {
        const QPoint centre = label->rect().center();
        EXPECT_EQ(userinput::WidgetAt(label, centre), label) << label->objectName().toStdString() << " is covered";
    }
}
