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
        delete app_;
        if (ViewForm)
            ViewForm->Free();
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
        ScreenManagerTest::TearDown();
    }
    TFormLinkageApp* app_ = nullptr;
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

} // namespace linkageviewertest
