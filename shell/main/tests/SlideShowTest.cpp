/*
 * Tests the slide show that the main window runs over the image store while its photo-scan button
 * is down. The fixture creates the forms, logs a user in and presses the button; images() then
 * fills the store. tick() moves the test clock and calls SlideShowStep by hand, so no real time
 * passes. The tests judge the result by the image table's record number, the button's state and
 * the texts of the dialogs.
 */
#include <gtest/gtest.h>

#include "foundation/config/InstalledOptions.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/MessageWindows.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Table.h"
#include "screens/manager/tests/ScreenManagerFixture.h"
#include "screens/store/FormDeleteDB.h"
#include "screens/store/FormSaveImage.h"
#include "screens/store/ImageIndexForm.h"

namespace
{
// Screen 1 on virtual hardware with a real frame grabber, "alice" (level 1)
// logged in, an image store and the photo-scan button down.
class SlideShow : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        KyrOption = new TOption(home);
        // The live settings are read, changed and written back, so the other values stay as they
        // were. The last test sets hardState to 0 and expects the show to stand still.
        debugsettings::Values v = debugsettings::Live();
        v.genesis = 0;
        v.hardState = 1;
        debugsettings::SetLive(v);
        KyrSysInfo = new TKyrSysInfo();
        KyrSysInfo->Login(QStringLiteral("alice"), 7, 1);
        CreateForm(FormWaitMessage);
        CreateForm(FormSaveImage);
        CreateForm(FormDeleteDB);
        CreateForm(FormImageIndex);
        scan = new TAxScanForm();
        Form_KyrMain->AppScanControl = scan;
        photo = Form_KyrMain->SPB_PhotoScanA;
        ASSERT_NE(photo, nullptr);
        photo->setDown(true);
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        // The main window lets go of the scan control before it is deleted, so it never holds a
        // dangling pointer while the forms are freed.
        Form_KyrMain->AppScanControl = nullptr;
        delete scan;
        FreeForms();
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
        testenv::dialogs().clear();
        ScreenManagerTest::TearDown();
    }
    void images(int n)
    {
        FormImageIndex->OpenStore();
        QImage p(64, 48, QImage::Format_Grayscale8);
        p.fill(100);
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(FormImageIndex->RegisterImage(QStringLiteral("I%1").arg(i), QStringLiteral("2026/12/12 10:00:00"),
                QStringLiteral("alice"), p, QStringLiteral("SEM"), QStringLiteral("Secondary Electron"), 64, 3, 12.8,
                5.0, 1.5, 2.5, 30.0, 1.0, 2.0, 3.0, 4.0, 5.0, QString(), QString(), QString(), 1, 2, QString(),
                nullptr, false));
        // Drops whatever registering the images may have reported, so that a test sees only the
        // dialogs of the show itself.
        testenv::dialogs().clear();
    }
    // Takes one step after the given time: tick(5) is a single step five seconds later, not five
    // steps.
    void tick(int seconds)
    {
        testenv::clock().advance(seconds * 1000);
        Form_KyrMain->SlideShowStep();
    }
    TAxScanForm* scan = nullptr;
    TKyrBtn* photo = nullptr;
};
} // namespace

TEST_F(SlideShow, ANewImageEveryFourSecondsWrappingToTheFirst)
{
    images(5);
    Table& t = *FormImageIndex->TableImageIndex;
    t.First();
    QList<int> shown;
    for (int second = 0; second < 24; ++second) {
        tick(1);
        // Only a change of record is noted. The steps fall on ticks 1, 5, 9, 13, 17 and 21, so 24
        // ticks give six entries.
        if (shown.isEmpty() || shown.last() != t.RecNo())
            shown << t.RecNo();
    }
    // The first step comes at once, then one every 4 s: 2, 3, 4, 5, 1, 2.
    EXPECT_EQ(shown, (QList<int> { 2, 3, 4, 5, 1, 2 }));
    EXPECT_EQ(FormImageIndex->SelectedRecNo, 2);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
}

TEST_F(SlideShow, AOneImageFolderStopsTheShowWithOneMessage)
{
    images(1);
    // A clock tick that comes while the message is open finds the button up.
    struct TickingAnswerer : DialogAnswerer {
        int message(const DialogRequest& request) override
        {
            const int r = DialogAnswerer::message(request);
            // The limit on requests keeps nested steps from recursing without end if each of them
            // opened a message again.
            if (requests.size() < 5)
                Form_KyrMain->SlideShowStep();
            return r;
        }
    } answerer;
    InstallDialogService(&answerer);
    tick(1);
    tick(1);
    // The shared dialog service comes back before the local answerer goes out of scope.
    InstallDialogService(&testenv::dialogs());
    EXPECT_FALSE(photo->Down());
    EXPECT_EQ(answerer.texts(), QStringList { QStringLiteral("No Image Selected Folder") });
}

TEST_F(SlideShow, RealHardwareNeverStartsAShow)
{
    images(3);
    debugsettings::Values v = debugsettings::Live();
    v.hardState = 0;
    debugsettings::SetLive(v);
    Table& t = *FormImageIndex->TableImageIndex;
    t.First();
    // Five seconds is longer than the four-second interval, so an unchanged record cannot be put
    // down to waiting.
    tick(5);
    EXPECT_EQ(t.RecNo(), 1);
    EXPECT_TRUE(photo->Down());
}
