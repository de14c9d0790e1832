#pragma once
// A fresh image store for each test: the system information with "alice"
// (id 7, level 1) logged in, the title and delete dialogs and the store
// window created, nothing opened yet.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QImage>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/MessageWindows.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/testing/TestEnv.h"
#include "screens/store/FormDeleteDB.h"
#include "screens/store/FormSaveImage.h"
#include "screens/store/ImageIndexForm.h"

namespace imagestorefixture
{
// The system information with "alice" (id 7, level 1) logged in and the
// store's windows; FreeForms and deleting KyrSysInfo undo it.
inline void CreateStoreWindows()
{
    KyrSysInfo = new TKyrSysInfo();
    KyrSysInfo->Login(QStringLiteral("alice"), 7, 1);
    CreateForm(FormWaitMessage);
    CreateForm(FormSaveImage);
    CreateForm(FormDeleteDB);
    CreateForm(FormImageIndex);
}
} // namespace imagestorefixture

class ImageStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        imagestorefixture::CreateStoreWindows();
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        testenv::dialogs().onModal = nullptr;
        FreeForms();
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
        for (const char* name : { "KyrExecPath", "KyrDataPath", "KyrHomePath" })
            qunsetenv(name);
        SetKyrDataBaseFolder({});
        testenv::dialogs().clear();
    }

    static TFormImageIndex& store() { return *FormImageIndex; }
    static Table& images() { return *FormImageIndex->TableImageIndex; }
    static Table& folders() { return *FormImageIndex->TableImageFolder; }
    static QString home() { return KyrSysInfo->GetHomePath(); }
    static QString defaultFolder()
    {
        return QDir(home()).filePath(QStringLiteral("MainteData/ImageData/ImageDataFolder.db"));
    }

    // A grey ramp picture, so that stretching and coding show in the pixels.
    static QImage picture(int w, int h)
    {
        QImage p(w, h, QImage::Format_Grayscale8);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                p.scanLine(y)[x] = static_cast<uchar>((x + 2 * y) & 0xFF);
        return p;
    }

    static bool record(const QString& title, const QImage& bitmap = picture(64, 48), bool ask = false,
        int32_t pixel = 64, const QString& beam = QStringLiteral("SEM"))
    {
        return store().RegisterImage(title, QStringLiteral("2026/12/12 10:00:00"), QStringLiteral("alice"), bitmap,
            beam, QStringLiteral("Secondary Electron"), pixel, 3, 12.8, 5.0, 1.5, 2.5, 30.0, 1.0, 2.0, 3.0, 4.0, 5.0,
            QStringLiteral("LOT"), QStringLiteral("W1"), QStringLiteral("L1"), 11, 22, QStringLiteral("memo"), nullptr,
            ask);
    }

    // Answers the next file dialog by choosing the path.
    static void chooseFile(const QString& path)
    {
        testenv::dialogs().onModal = [path](QWidget* w) {
            auto* d = qobject_cast<QFileDialog*>(w);
            if (!d)
                return static_cast<int>(mrCancel);
            d->selectFile(path);
            return static_cast<int>(mrOk);
        };
    }

    // A folder row of another user, written past the filter.
    static void addRowOf(int32_t userId, const QString& user, const QString& dir, const QString& name)
    {
        Table t(QStringLiteral("KyrDataBase"), QStringLiteral("ImageFolder.db"));
        t.Open();
        t.Append();
        t.FieldByName("FolderID").SetAsInteger(1000 + userId);
        t.FieldByName("Name").SetAsString(name);
        t.FieldByName("DirPath").SetAsString(dir);
        t.FieldByName("ImgCnt").SetAsInteger(0);
        t.FieldByName("UserID").SetAsInteger(userId);
        t.FieldByName("User").SetAsString(user);
        t.Post();
    }
};
