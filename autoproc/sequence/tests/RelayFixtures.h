#pragma once
// What the relay-point tests of the automatic sequence and of the alignment
// share: the program's screens and a plain grey picture for pattern images.

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QString>

#include "linkage/waferinfo/FormWaferInfo.h"
#include "platform/db/Table.h"
#include "platform/testing/TestEnv.h"
#include "foundation/config/HomePath.h"
#include "screens/manager/ScreenManager.h"
#include "shell/main/KyrMainForm.h"
#include "shell/strips/KyrMainFormSub.h"

namespace relayfixtures
{
// The main window, its side panel and the screen manager, made as the
// program makes them, for the steps that press their buttons.
struct ProgramScreens {
    ProgramScreens()
        : ProgramScreens(QDir(testenv::root()).filePath(QStringLiteral("Data")))
    {
    }
    // With the common data location in this folder (made when missing).
    explicit ProgramScreens(const QString& home)
    {
        QDir().mkpath(home);
        SetScreensHomePathProvider([home] { return home; });
        Form_KyrMain = new TForm_KyrMain();
        Form_KyrMainSub = new TForm_KyrMainSub();
        ScreenManager = new TScreenManager();
        ScreenManager->DoCreate();
    }
    ~ProgramScreens()
    {
        ScreenManager->Free();
        ScreenManager = nullptr;
        delete Form_KyrMainSub;
        Form_KyrMainSub = nullptr;
        delete Form_KyrMain;
        Form_KyrMain = nullptr;
        SetScreensHomePathProvider({});
    }
    ProgramScreens(const ProgramScreens&) = delete;
    ProgramScreens& operator=(const ProgramScreens&) = delete;
};

// A picture as bitmap file bytes.
inline QByteArray BmpBytes(const QImage& img)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "BMP");
    return bytes;
}

// A uniformly grey 8-bit picture as bitmap file bytes.
inline QByteArray GreyBmp(int width, int height)
{
    QImage img(width, height, QImage::Format_Grayscale8);
    img.fill(100);
    return BmpBytes(img);
}

// The wafer-information window made, its table holding one record whose
// pattern B is a 30 x 20 picture at magnification index 7 and whose tilted
// pattern B is 40 x 16 at index 9. False when the table is not open.
[[nodiscard]] inline bool OpenWaferInfoWithPatternB()
{
    FormWaferInfo = new TFormWaferInfo();
    Table& info = *FormWaferInfo->TableWaferInfo;
    if (!info.Active())
        return false;
    info.Append();
    info.FieldByName(QStringLiteral("WaferInfoID")).SetAsInteger(0);
    info.FieldByName(QStringLiteral("Pattern Name")).SetAsString(QStringLiteral("w"));
    info.FieldByName(QStringLiteral("ImgB")).SetAsBytes(GreyBmp(30, 20));
    info.FieldByName(QStringLiteral("MagB")).SetAsInteger(7);
    info.FieldByName(QStringLiteral("TiltImgB")).SetAsBytes(GreyBmp(40, 16));
    info.FieldByName(QStringLiteral("TiltMagB")).SetAsInteger(9);
    info.Post();
    return true;
}
} // namespace relayfixtures
