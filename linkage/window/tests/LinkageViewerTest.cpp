// The linkage window's external picture handed to a live viewer: grey,
// stretched to the viewer's display, written back under its name and shown.
#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>

#include "foundation/config/KyrSysInfo.h"
#include "linkage/window/LinkageForm.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/imaging/PictureFile.h"
#include "screens/manager/tests/ScreenManagerFixture.h"
#include "screens/KYRDragLine.h"
#include "screens/ImageInfo.h"
#include "screens/view/ImageMainForm.h"

namespace linkageviewertest
{

class LinkageViewer : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        KyrSysInfo = new TKyrSysInfo();
        useMonitors(oneMonitor);
        debugsettings::Values v = debugsettings::Live();
        v.genesis = 0; // the real frame grabber, so the screen has its display
        debugsettings::SetLive(v);
        CreateForm(ViewForm);
        app_ = new TFormLinkageApp();
    }
    void TearDown() override
    {
        if (created_)
            app_->FormDestroy(nullptr);
        delete app_;
        if (ViewForm)
            ViewForm->Free();
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
        ScreenManagerTest::TearDown();
    }
    TFormLinkageApp& created()
    {
        app_->FormCreate(nullptr);
        created_ = true;
        return *app_;
    }
    // A drag on the alignment image's drag line with one button.
    static void drag(TKYRDragLine* line, Qt::MouseButton button, QPoint from, QPoint to)
    {
        line->MouseDown(button, {}, from.x(), from.y());
        line->MouseMove({}, to.x(), to.y());
        line->MouseUp(button, {}, to.x(), to.y());
    }
    TFormLinkageApp* app_ = nullptr;
    bool created_ = false;
};

TEST_F(LinkageViewer, APictureReachesTheMainViewerGreyAndStretchedToItsDisplay)
{
    TAxScanForm* display = sm().GetScanControlOfForm(ViewForm);
    ASSERT_NE(display, nullptr);
    QImage colour(40, 20, QImage::Format_RGB32);
    colour.fill(qRgb(200, 40, 40));
    const QString file = QDir(home).filePath(QStringLiteral("TempImg.bmp"));
    ASSERT_TRUE(colour.save(file, "BMP"));

    ASSERT_TRUE(app_->SendImageToViewer(1, file));
    QImage written;
    ASSERT_TRUE(ReadWholePicture(file, written));
    EXPECT_EQ(written.size(), display->size());
    EXPECT_TRUE(written.isGrayscale());
    EXPECT_EQ(QImageReader(file).format(), QByteArray("bmp"));

    // No display on the second viewer: nothing is written or shown.
    EXPECT_FALSE(app_->SendImageToViewer(0, file));
}

TEST_F(LinkageViewer, ADragOnTheAlignmentImageActsByTheScreensMouseMode)
{
    TFormLinkageApp& app = created();
    ASSERT_NE(app.DragLine, nullptr);
    // Digital zoom: only the left button, about the drag start.
    sm().SetMouseActionOfForm(&app, 3);
    drag(app.DragLine, Qt::RightButton, { 300, 300 }, { 320, 320 });
    EXPECT_DOUBLE_EQ(app.ImageInfo->ZoomRatio, 1.0);
    drag(app.DragLine, Qt::LeftButton, { 300, 300 }, { 320, 320 });
    EXPECT_DOUBLE_EQ(app.ImageInfo->ZoomRatio, 2.0);
    // Spot: the beam parks at the drag start in scan-DAC units.
    sm().SetMouseActionOfForm(&app, 6);
    drag(app.DragLine, Qt::LeftButton, { 350, 150 }, { 360, 160 });
    EXPECT_EQ(app.DragLine->GetStartDX(), 100);
    EXPECT_EQ(Form_KyrMain->SpotX, app.DragLine->GetStartDX() * sm().DacStepX + sm().DacCentreX);
    EXPECT_EQ(Form_KyrMain->SpotY, sm().DacCentreY - app.DragLine->GetStartDY() * sm().DacStepY);
}

} // namespace linkageviewertest
