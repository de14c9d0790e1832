// Selecting the maintenance window as screen 1's application, and leaving it:
// the window's own entry, leave and camera routines run with the selection.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>

#include "autoproc/window/AutoProcPara.h"
#include "foundation/controls/KyrBtn.h"
#include "maintenance/mainte/MainteApp.h"
#include "maintenance/mainte/tests/MainteFixture.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/IniFile.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/semcond/SemButtons.h"
#include "shell/strips/AppSelect.h"

namespace mainteappselecttest
{

class MainteAppSelect : public MainteWindowFixture
{
protected:
    // The window as the program has it: made, with the scan control the
    // boards' set-up hosts in its image place; screen 1 shows the large view.
    TMainteForm& window()
    {
        TMainteForm& m = make();
        Form_KyrMain->HostScanControl(m.AxGen_Mainte_org, scan_);
        Form_KyrMain->AppIndex = appsel::kImage;
        return m;
    }
    // The main window's maintenance button: the window goes to screen 1's
    // monitor and becomes its application.
    static void selectMainte()
    {
        Form_KyrMain->SPB_Mainte->setDown(true);
        Form_KyrMain->SPB_MainteClick(Form_KyrMain->SPB_Mainte);
    }
    static QStringList vacuumCommands()
    {
        QStringList out;
        for (const SimCall& c : sim().callsTo(SockServer::Vacuum))
            if (c.method == QLatin1String("SendCommand"))
                out << c.args.value(0).toString();
        return out;
    }
    TAxScanForm* scan_ = nullptr;
};

} // namespace mainteappselecttest

using mainteappselecttest::MainteAppSelect;

TEST_F(MainteAppSelect, SelectingTheWindowShowsWhatOtherWindowsChangedMeanwhile)
{
    TMainteForm& m = window();
    // The auto execution window and the base-height file changed while the
    // window was away, and the SEM runs condition 13.
    TAutoProcPara().SetAcbEvaluationScore(75.0);
    ASSERT_TRUE(IniFile(QDir(home).filePath(QStringLiteral("BaseHeight.ini")))
            .WriteString(QStringLiteral("BASE_HEIGHT"), QStringLiteral("HeightValue"), QStringLiteral("  2.250")));
    ScreenManager->GetEbScanCtrl()->CurrentIndex = 13;
    selectMainte();
    EXPECT_EQ(m.ControlAs<TEdit>("Edit_AcbEvaluationScore")->text(), QStringLiteral(" 75.0"));
    EXPECT_DOUBLE_EQ(m.GetAcbAdmissionLevel(), 75.0);
    EXPECT_EQ(GetCaption(m.Control(QStringLiteral("EditBaseHeightValue"))), QStringLiteral("2.250"));
    EXPECT_TRUE(SemButton(&m, 4, false)->Down());
    EXPECT_TRUE(m.isVisible());
}

TEST_F(MainteAppSelect, LeavingTheWindowAbortsItsSequenceAndStopsItsJogs)
{
    TMainteForm& m = window();
    selectMainte();
    auto* start = m.ControlAs<TKyrBtn>("KyrBtn_Start_ASEMProbe");
    start->setDown(true);
    m.Timer_AlignerJog->setEnabled(true);
    m.ImageMarkStep = true;
    Form_KyrMain->SelectApplication(appsel::kImage);
    EXPECT_FALSE(start->Down());
    EXPECT_FALSE(m.Timer_AlignerJog->enabled());
    EXPECT_FALSE(m.ImageMarkStep);
}

TEST_F(MainteAppSelect, WithTheChamberCameraOnlyACameraPageStartsItsPictureWhenSelected)
{
    TMainteForm& m = window();
    ASSERT_NE(scan_, nullptr);
    Form_KyrMain->BtnDetecCam->setDown(true);
    const struct {
        TTabSheet* page;
        bool camera;
    } cases[] = { { m.TabSecurity, false }, { m.TabOptics, true } };
    for (const auto& c : cases) {
        m.PageMainte->setActivePage(c.page);
        Form_KyrMain->AppIndex = appsel::kImage;
        sim().clearCalls();
        selectMainte();
        EXPECT_EQ(vacuumCommands().contains(QStringLiteral("LIGHT_ON")), c.camera)
            << c.page->objectName().toStdString();
        EXPECT_EQ(scan_->IsScanning() != 0, c.camera) << c.page->objectName().toStdString();
        scan_->StopScanning();
    }
}

TEST_F(MainteAppSelect, TheImageDisplayLiesOnItsPlaceAndGoesWithItToEachOpticsPage)
{
    TMainteForm& m = window();
    ASSERT_NE(scan_, nullptr);
    // The display covers its square place only, not the page's controls beside it.
    EXPECT_EQ(scan_->parentWidget(), m.AxGen_Mainte_org->parentWidget());
    EXPECT_EQ(scan_->geometry(), m.AxGen_Mainte_org->geometry());
    EXPECT_FALSE(scan_->geometry().intersects(m.PageControl_AdjustItem->geometry()));
    m.show();
    m.PageMainte->setCurrentWidget(m.TabOptics);
    m.PageOptics->setCurrentWidget(m.TabBaseAdjust);
    QApplication::processEvents();
    EXPECT_EQ(m.AxGen_Mainte_org->parentWidget(), m.TabBaseAdjust);
    EXPECT_EQ(scan_->parentWidget(), m.TabBaseAdjust);
    EXPECT_EQ(scan_->geometry(), m.AxGen_Mainte_org->geometry());
    EXPECT_TRUE(scan_->isVisible());
    m.hide();
}
