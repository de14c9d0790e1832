// Milling a box on the shipped machine: the shipped beam conditions, aperture
// table, default process data and material rates; an area drawn with the
// mouse on the processing view's editor, its process data set in the
// process-data dialog, Start pressed, and the box seen afterwards.
#include <cmath>
#include <functional>
#include <utility>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/link/KyrCom.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/instrument/MagnificationSteps.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/instrument/specimen/SpecimenModel.h"
#include "platform/instrument/specimen/SpecimenRenderer.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "process_view/FactoryForm.h"
#include "process_view/tests/ProcessRunScreens.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcDataDlg.h"
#include "processing/ProcDefaultDlg.h"
#include "screens/ImageInfo.h"
#include "screens/manager/tests/ScreenManagerFixture.h"
#include "shell/tests/ShippedData.h"
#include "transfer/vacuum/FormVacuumLog.h"
#include "transfer/gas/GasGunCtrl.h"

namespace shippedmillingtest
{

constexpr int kImage = 800;
constexpr uint8_t kAcc30kV = 5;

// A press, a move and a release of the left button, as the mouse gives them.
void dragOn(QWidget* w, QPoint from, QPoint to)
{
    const auto send = [w](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

class ShippedMillingTest : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        const QString data = shippeddata::Folder();
        ASSERT_TRUE(QFileInfo(data).isDir()) << "no shipped data at " << data.toStdString();
        ASSERT_TRUE(shippeddata::CopyTo(data, testenv::root()));
        KyrSysInfo = new TKyrSysInfo();
        ScreenManagerTest::SetUp();
        QDir().mkpath(KyrDataBaseFolder());
        QDir().mkpath(QFileInfo(TFactoryForm::BmpScanDataFile()).absolutePath());
        CreateForm(FormVacuumLog);
        CreateForm(FormDriftCorrect);
        CreateForm(FactoryForm);
        MainteForm = new TMainteForm();
        MainteForm->CreateApInitData();
        etch.SetEtch(true);
        etch.LoadAll();
        depo.LoadAll();
        MainteForm->EtchGasGun = &etch;
        MainteForm->DepoGasGun = &depo;
        // As the login does: the aperture table of the ion beam's voltage.
        MainteForm->SelectApTable(kAcc30kV);
        CreateForm(KYRPropertyDlg_DefaultData);
        CreateForm(KYRPropertyDlg_ProcessData);
        screens = std::make_unique<ProcessRunScreens>(kImage);
        scan = screens->scan.get();
        // The view's picture: the ion beam zoomed to a step of about 0.2 um
        // a pixel (a 150 um field or so); the editor has not followed it yet.
        // The program's table of steps is the column's.
        const magsteps::MagTable table = sim().magTable();
        Form_KyrMain->ModelTableB = table == magsteps::MagTable::B;
        int step = 0;
        for (int i = 0; i < magsteps::StepCount(table); ++i)
            if (std::abs(magsteps::PixelPitchUm(table, i) - 0.2) < std::abs(magsteps::PixelPitchUm(table, step) - 0.2))
                step = i;
        KyrCom->SetMagIndex(step);
        sm().FibMagIndexCache = step;
        picture.Pitch = magsteps::PixelPitchUm(table, step);
        picture.ZoomRatio = 1.0;
        keptInfo = { std::exchange(Form_KyrMainSub->AppImageInfo, &picture),
            std::exchange(Form_KyrMain->AppImageInfo, &picture) };
        // The column's own current, that of the aperture in place.
        sim().setIonProbeCurrent(0.0);
        const cv::Rect2d square = specimen::SpecimenModel::Feature("Square30").rect;
        sim().setAxisPosition(0, square.x + square.width / 2);
        sim().setAxisPosition(1, square.y + square.height / 2);
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        view().Timer_ProcessMonit->setEnabled(false);
        scan->StopScanning();
        Form_KyrMainSub->AppImageInfo = keptInfo.first;
        Form_KyrMain->AppImageInfo = keptInfo.second;
        delete KYRPropertyDlg_ProcessData;
        KYRPropertyDlg_ProcessData = nullptr;
        delete KYRPropertyDlg_DefaultData;
        KYRPropertyDlg_DefaultData = nullptr;
        MainteForm->EtchGasGun = nullptr;
        MainteForm->DepoGasGun = nullptr;
        delete MainteForm;
        MainteForm = nullptr;
        delete FactoryForm;
        FactoryForm = nullptr;
        delete FormDriftCorrect;
        FormDriftCorrect = nullptr;
        delete FormVacuumLog;
        FormVacuumLog = nullptr;
        scan = nullptr;
        screens.reset();
        ScreenManagerTest::TearDown();
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
    }
    static SimInstrument& sim() { return SimInstrument::instance(); }
    static TFactoryForm& view() { return *FactoryForm; }
    static TKYRProcArea& editor() { return *view().ProcArea; }
    static TKYRPropertyDlg_ProcessData& dlg() { return *KYRPropertyDlg_ProcessData; }
    static const TProcDataPageControls& etchPage() { return dlg().PageOf(TProcDataPage::Etch); }
    static QStringList messages() { return testenv::dialogs().texts(); }
    // The editor's µm a pixel as the view's picture gives them.
    static double pitch()
    {
        const TImageInfo* info = view().ImageInfo();
        return info ? info->GetDispPitch() : 0.0;
    }

    // The operator's etch box: edit mode, the Etch button, a drag on the editor.
    TKYRProcData& drawBox(QPoint from, QPoint to)
    {
        view().SPB_EditOnOff->setDown(true);
        view().SPB_EditOnOffClick(view().SPB_EditOnOff);
        view().SPB_ETCH->setDown(true);
        view().SPB_ETCHClick(view().SPB_ETCH);
        dragOn(&editor(), from, to);
        EXPECT_EQ(editor().KYRProc()->Count(), 1);
        return *editor().KYRProc()->GetItem(editor().KYRProc()->Count() - 1);
    }
    // A box of about `um` a side around the editor's centre.
    TKYRProcData& drawCentredBox(double um)
    {
        const int half = static_cast<int>(std::lround(um / pitch() / 2.0));
        const QPoint c(editor().width() / 2, editor().height() / 2);
        return drawBox(c - QPoint(half, half), c + QPoint(half, half));
    }
    // The area's properties from the image menu; Depth typed and applied.
    void setDepth(const QString& depth)
    {
        view().MI_Property->trigger();
        ASSERT_TRUE(dlg().isVisible());
        etchPage().RdBtn_Depth->click();
        etchPage().Depth->setText(depth);
        etchPage().Depth->setModified(true);
        dlg().Btn_Apply->click();
    }
    // The run's end in simulated time (bounded).
    void runOut(int64_t limitMs)
    {
        const int64_t start = testenv::clock().tickCount();
        while (view().FProcState == 1 && testenv::clock().tickCount() - start < limitMs)
            testenv::clock().advance(200);
    }

    TGasGunCtrl etch;
    TGasGunCtrl depo;
    TImageInfo picture;
    std::pair<TImageInfo*, TImageInfo*> keptInfo { nullptr, nullptr };
    std::unique_ptr<ProcessRunScreens> screens;
    TAxScanForm* scan = nullptr;
};

} // namespace shippedmillingtest

using shippedmillingtest::ShippedMillingTest;

TEST_F(ShippedMillingTest, ADraggedBoxIsAsWideAsTheDragAndStaysWhereItWasDrawnAfterStart)
{
    const QPoint from(300, 340);
    TKYRProcData& area = drawBox(from, from + QPoint(120, 60));
    ASSERT_GT(pitch(), 0.0);
    EXPECT_DOUBLE_EQ(editor().ImageScale(), pitch());
    EXPECT_EQ(area.Status(), procstatus::Enable);
    EXPECT_NEAR(area.Param.Width, 120 * pitch(), 1e-9);
    EXPECT_NEAR(area.Param.Height, 60 * pitch(), 1e-9);
    EXPECT_EQ(area.Left, 300);
    EXPECT_EQ(area.Right, 420);
    const QRect drawn(QPoint(area.Left, area.Top), QPoint(area.Right, area.Bottom));
    const double width = area.Param.Width;

    // Start lays the areas out again at the picture's scale: the box stays.
    view().SPB_Start->setDown(true);
    view().SPB_StartClick(view().SPB_Start);
    EXPECT_EQ(view().FProcState, 1) << messages().join('|').toStdString();
    EXPECT_EQ(QRect(QPoint(area.Left, area.Top), QPoint(area.Right, area.Bottom)), drawn);
    EXPECT_DOUBLE_EQ(area.Param.Width, width);
    view().SPB_Start->setDown(false);
    view().SPB_StartClick(view().SPB_Start);
}

TEST_F(ShippedMillingTest, TheDefaultProcessDataGiveSiliconWithItsDepthAndNoRateErrorAtOpeningOrAConditionChange)
{
    TKYRProcData& area = drawCentredBox(10.0);
    EXPECT_EQ(area.Param.Material, QStringLiteral("Silicon"));
    view().MI_Property->trigger();
    ASSERT_TRUE(dlg().isVisible());
    EXPECT_EQ(etchPage().Material->Text(), QStringLiteral("Silicon"));
    EXPECT_TRUE(etchPage().RdBtn_Depth->isChecked());
    EXPECT_TRUE(etchPage().Depth->isEnabled());
    EXPECT_NEAR(etchPage().Depth->DoubleValue(), 1.0, 1e-9);
    EXPECT_GT(etchPage().Dose->DoubleValue(), 0.0);
    // Another condition, then back.
    TComboBox* cond = etchPage().CondName;
    for (const char* name : { "Mid", "Rough" }) {
        cond->setItemIndex(cond->Items().indexOf(QLatin1String(name)));
        ASSERT_GE(cond->ItemIndex(), 0) << name;
        cond->OnChange(cond);
    }
    EXPECT_FALSE(messages().contains(QStringLiteral("Etch Rate Error"))) << messages().join('|').toStdString();
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
}

TEST_F(ShippedMillingTest, ATenMicronBoxOneMicronDeepInSiliconAtRoughTakesMinutesAndAnotherConditionChangesIt)
{
    TKYRProcData& area = drawCentredBox(10.0);
    setDepth(QStringLiteral("1"));
    EXPECT_NEAR(area.Param.Depth, 1.0, 1e-9);
    EXPECT_NEAR(area.Param.Width, 10.0, pitch() * 1.01);
    EXPECT_EQ(area.Param.ScanCondName, QStringLiteral("Rough"));
    const double rough = area.EstimatedTime;
    EXPECT_GT(rough, 60e6) << "more than a minute";
    EXPECT_LT(rough, 15 * 60e6) << "minutes, not hours";
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();

    // Ultra Rough mills faster, Mid slower.
    TComboBox* cond = etchPage().CondName;
    for (const auto& [name, faster] : { std::pair { "URough", true }, std::pair { "Mid", false } }) {
        cond->setItemIndex(cond->Items().indexOf(QLatin1String(name)));
        cond->OnChange(cond);
        dlg().Btn_Apply->click();
        SCOPED_TRACE(name);
        EXPECT_EQ(area.Param.ScanCondName, QLatin1String(name));
        EXPECT_EQ(area.EstimatedTime < rough, faster) << area.EstimatedTime / 1e6 << " s against " << rough / 1e6;
    }
}

TEST_F(ShippedMillingTest, StartWithNothingToProcessSaysWhy)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* message;
    };
    const Case cases[] = {
        { "no area", [] {}, "Process data is not exist." },
        { "an area off the picture",
            [this] { drawBox(QPoint(2, 300), QPoint(60, 360)); },
            "Process area is out of the image.\r\n  Move the area into the image and start again." },
        { "no enabled area",
            [this] {
                drawCentredBox(10.0);
                editor().KYRProc()->GetItem(0)->SetStatus(procstatus::Disable);
            },
            "No process area to start.\r\n  Enable an area and give it a dose or a depth." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        editor().Clear();
        view().SPB_EditOnOff->setDown(false);
        view().SPB_EditOnOffClick(view().SPB_EditOnOff);
        c.arrange();
        testenv::dialogs().clear();
        view().SPB_Start->setDown(true);
        view().SPB_StartClick(view().SPB_Start);
        EXPECT_EQ(view().FProcState, 0);
        EXPECT_FALSE(view().SPB_Start->Down());
        EXPECT_EQ(messages(), QStringList { QLatin1String(c.message) });
    }
}

TEST_F(ShippedMillingTest, AMilledBoxShowsInAFreshIonPictureAndItsEdgeInTheTiltedElectronView)
{
    TKYRProcData& area = drawCentredBox(10.0);
    setDepth(QStringLiteral("1"));
    dlg().Btn_OK->click();
    const double shownUs = area.EstimatedTime;
    ASSERT_GT(shownUs, 0.0);
    const auto ionSource = sim().frameSource(specimen::Beam::Ion);
    const cv::Size size(shippedmillingtest::kImage, shippedmillingtest::kImage);
    const cv::Point2d centre((area.Left + area.Right) / 2.0, (area.Top + area.Bottom) / 2.0);
    const auto surfaceAtCentre = [&] {
        const specimen::ViewGeometry g(ionSource->View(10.0, size.width), size);
        return sim().specimen()->HeightAt(g.ToSpecimen(centre));
    };
    const double surfaceBefore = surfaceAtCentre();
    // The electron beam's tilted view of the place, before.
    const cv::Size semSize(shippedmillingtest::kImage, shippedmillingtest::kImage);
    const auto semPicture = [&] {
        const auto source = sim().frameSource(specimen::Beam::Electron);
        return source->Render(source->View(10.0, semSize.width), semSize, 7);
    };
    const cv::Mat semBefore = semPicture();
    ASSERT_FALSE(semBefore.empty());
    // The Rough aperture in place, as the area's start sets it.
    view().SPB_Start->setDown(true);
    view().SPB_StartClick(view().SPB_Start);
    ASSERT_EQ(view().FProcState, 1) << messages().join('|').toStdString();
    runOut(static_cast<int64_t>(shownUs / 1000.0) + 120000);
    ASSERT_EQ(view().FProcState, 3) << "abort code " << int(view().FAbortCode) << ": "
                                   << messages().join('|').toStdString();
    EXPECT_EQ(area.Status(), procstatus::Finished);
    // What the operator sees of the end: Start up again.
    EXPECT_FALSE(view().SPB_Start->Down());
    EXPECT_NEAR(sim().ionProbeCurrentPa(), 1300.0, 1e-9) << "Rough's aperture milled";

    // A fresh ion picture at the view's field: the box is darker than its
    // surroundings by 20 grey levels or more.
    const cv::Mat ion = ionSource->Render(ionSource->View(10.0, shippedmillingtest::kImage), size, 1);
    ASSERT_FALSE(ion.empty());
    const int inset = 3;
    const cv::Rect box(area.Left + inset, area.Top + inset, area.Right - area.Left - 2 * inset,
        area.Bottom - area.Top - 2 * inset);
    const int w = area.Right - area.Left;
    const cv::Rect ring = cv::Rect(area.Left - w / 2, area.Top - w / 2, 2 * w, 2 * w) & cv::Rect(cv::Point(), size);
    cv::Mat outside(ion.size(), CV_8U, cv::Scalar(0));
    outside(ring).setTo(255);
    outside(cv::Rect(area.Left - 3, area.Top - 3, w + 7, area.Bottom - area.Top + 7)).setTo(0);
    // As deep as the depth asked for.
    EXPECT_NEAR(surfaceBefore - surfaceAtCentre(), 1.0, 0.05);
    const double inBox = cv::mean(ion(box))[0];
    const double around = cv::mean(ion, outside)[0];
    EXPECT_GE(std::abs(around - inBox), 20.0) << "box " << inBox << ", around " << around;

    // The tilted electron view shows the box's edge: the same picture as
    // before (same noise) but for a band of pixels changed by 20 levels or more.
    const cv::Mat semAfter = semPicture();
    cv::Mat changed;
    cv::absdiff(semAfter, semBefore, changed);
    const int edgePixels = cv::countNonZero(changed >= 20);
    EXPECT_GT(edgePixels, 100) << "pixels changed by the box in the electron picture";
}
