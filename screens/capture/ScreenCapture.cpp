// The screen manager's image capture and export: the last image of each
// screen kept as a raw image file, raw data with its description, colour-map
// conversions, the overlays drawn for printing and export, the display
// switches, and the cyclic capture of the scanning image to time-stamped
// files.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>

#include "foundation/config/DebugSettings.h"
#include "foundation/windows/MainStrip.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/AtomicFile.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Font.h"
#include "platform/vcl/StdCtrls.h"
#include "foundation/config/HomePath.h"
#include "screens/KYRDispInfo.h"
#include "screens/annotation/KYRScratchPad.h"
#include "screens/capture/DirectoryOutline.h"
#include "screens/manager/ScreenManager.h"
#include "foundation/windows/ScreenTools.h"
#include "foundation/windows/SideStrip.h"
#include "foundation/windows/StripControls.h"

Q_LOGGING_CATEGORY(lcScreenCapture, "kyr.screens.capture")

namespace
{

constexpr int kOutlineLeft = 7;
// Where the hidden service clicks keep screen 0's raw image data.
constexpr const char* kServiceRawDataFile = "C:\\TempRawImageData.raw";

QString HomePath()
{
    const QString home = ScreensHomePath();
    return home.isEmpty() ? JoinPath(KyrRoot(), QStringLiteral("Data")) : home;
}

// An 8-bit grey picture as a bitmap file holds it: with a grey palette.
// The paletted picture reads the grey rows where they are, holding a share
// of them while it lives: a copy of megabytes at every scan stop otherwise.
// The scan control's next change of its picture makes its own copy while a
// share is held, so what was taken here stays as it was.
QImage GreyPaletted(const QImage& picture)
{
    auto* grey = new QImage(picture.convertToFormat(QImage::Format_Grayscale8));
    if (grey->isNull()) {
        delete grey;
        return {};
    }
    QList<QRgb> ramp(256);
    for (int k = 0; k < 256; ++k)
        ramp[k] = qRgb(k, k, k);
    const QImage& rows = *grey;
    QImage out(
        rows.constBits(), rows.width(), rows.height(), rows.bytesPerLine(), QImage::Format_Indexed8,
        [](void* share) { delete static_cast<QImage*>(share); }, grey);
    out.setColorTable(ramp);
    return out;
}

// The scan control's picture as it is saved (a grey picture with a grey
// palette); null without a control or a picture.
QImage ScanPictureToSave(const TAxScanForm* scan)
{
    if (!scan || scan->Image().isNull())
        return {};
    const QImage& image = scan->Image();
    return image.format() == QImage::Format_Grayscale8 ? GreyPaletted(image) : image;
}

// Writes the bytes over the file's old content and cuts it to their length:
// a file rewritten at every scan stop keeps its place on the disk instead of
// being freed and made again each time.
bool OverwriteFile(const QString& file, const QByteArray& bytes)
{
    QFile out(file);
    if (!out.open(QIODevice::ReadWrite))
        return false;
    const bool written = out.write(bytes) == bytes.size() && out.flush() && out.resize(bytes.size());
    out.close();
    return written && out.error() == QFileDevice::NoError;
}

// The display-information boxes of both windows but the cross mark's.
void SwitchDispBoxes(int screen, TScreenTools* tools, bool show)
{
    if (!tools)
        return;
    for (std::size_t k = static_cast<std::size_t>(TDispSwitch::MicronBar); k < kDispSwitchCount; ++k) {
        const auto item = static_cast<TDispSwitch>(k);
        if (!StripHasDispSwitch(screen, item))
            continue;
        ShowStripDispSwitch(screen, item, show);
        if (tools->AppDispInfo && StripDispSwitchOn(screen, item))
            tools->AppDispInfo->SetDispSwitch(item, show);
    }
}

} // namespace

QString TScreenManager::GetRawImageFileName(int screen) const
{
    uint8_t kind = 4;
    int display = 0;
    if (screen == 0 || screen == 1) {
        const TScreenCtrl* r = RecordOf(screen);
        kind = r->BeamKind;
        display = r->ScanCtrl ? r->ScanCtrl->DisplayId() : 0;
    }
    const char* beam = kind == 0 ? "FIB" : kind == 1 ? "EB" : "xxx";
    return JoinPath(HomePath(), QStringLiteral("RawImage%1%2.bmp").arg(QLatin1String(beam)).arg(display));
}

bool TScreenManager::CanSaveRawImage(int screen) const
{
    return HasScanControl(screen);
}

bool TScreenManager::SaveRawImage(int screen)
{
    if (!CanSaveRawImage(screen))
        return false;
    const QString file = GetRawImageFileName(screen);
    // Encoded in memory and written in one piece: this runs at every stop of
    // a scan, several times for each point of a recipe. The buffer stays from
    // one stop to the next (emptied, its room kept): made afresh, a file of
    // megabytes was new memory to fault in and give back each time.
    thread_local QByteArray bytes;
    bytes.resize(0);
    QBuffer buffer(&bytes);
    const QImage picture = ScanPictureToSave(GetScanControl(screen == 0 ? 0 : 1));
    // Room for the whole file from the start (headers, a palette of 256
    // colours, rows of at most 3 bytes a pixel padded to 4): grown piece by
    // piece the buffer is made afresh and copied a dozen times.
    const qsizetype row = ((picture.depth() <= 8 ? 1 : 3) * qsizetype(picture.width()) + 3) & ~qsizetype(3);
    bytes.reserve(14 + 124 + 256 * 4 + row * picture.height());
    if (!picture.isNull() && buffer.open(QIODevice::WriteOnly)) {
        if (picture.save(&buffer, "BMP") && OverwriteFile(file, bytes))
            return true;
        qCWarning(lcScreenCapture) << "Screen image not written to" << file;
    }
    // No picture or a failed write leaves no file rather than an older picture.
    QFile::remove(file);
    return false;
}

void TScreenManager::LoadRawImage(int screen, QImage& bitmap)
{
    const QString file = GetRawImageFileName(screen);
    if (CanSaveRawImage(screen) && QFileInfo(file).isFile() && bitmap.load(file, "BMP"))
        return;
    DrawNoImage(bitmap);
}

bool TScreenManager::SaveScanImage(int screen, const QString& file)
{
    const QImage picture = ScanPictureToSave(GetScanControl(screen == 0 ? 0 : 1));
    if (picture.isNull())
        return false;
    const bool ok = picture.save(file, "BMP");
    if (!ok)
        qCWarning(lcScreenCapture) << "Screen image not written to" << file;
    return ok;
}

void TScreenManager::DrawNoImage(QImage& bitmap)
{
    bitmap = QImage(1000, 1000, QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    QPainter p(&bitmap);
    QFont f(QStringLiteral("Arial"));
    SetFontSize(f, 32);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::black);
    const QString text = QStringLiteral("None Image !");
    const QFontMetrics m(f);
    const int w = m.horizontalAdvance(text);
    const int h = m.height();
    p.drawText((1000 - w) / 2, (1000 - h) / 2 + m.ascent(), text);
}

QString TScreenManager::MakeSideFileName(const QString& file, const QString& extension)
{
    const QString mapped = MapWindowsPath(file);
    const QFileInfo info(mapped);
    const QString base = info.completeBaseName();
    const QString dir = mapped.contains(QLatin1Char('/')) ? info.path() : QString();
    return dir.isEmpty() ? base + extension : JoinPath(dir, base + extension);
}

bool TScreenManager::SaveScanImageSif(int screen, const QString& file)
{
    TAxScanForm* scan = GetScanControl(screen);
    if (!scan)
        return false;
    std::array<uint8_t, kAxImageRecordSize> record {};
    scan->GetImageRecord(record.data());
    const QString side = MakeSideFileName(file, QStringLiteral(".sif"));
    QString why;
    if (!WriteFileAtomically(
            side, QByteArray(reinterpret_cast<const char*>(record.data()), kAxImageRecordSize), &why)) {
        qCWarning(lcScreenCapture) << "Image description not written to" << side << why;
        return false;
    }
    return scan->SaveImageData(MapWindowsPath(file));
}

bool TScreenManager::LoadScanImageSif(int screen, const QString& file)
{
    TAxScanForm* scan = GetScanControl(screen);
    if (!scan)
        return false;
    QFile in(MakeSideFileName(file, QStringLiteral(".sif")));
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray record = in.read(kAxImageRecordSize);
    if (record.size() != kAxImageRecordSize)
        return false;
    try {
        scan->SetImageRecord(reinterpret_cast<const uint8_t*>(record.constData()));
    } catch (const EAxScanError& e) {
        qCWarning(lcScreenCapture) << "Image description refused:" << e.Message();
        return false;
    }
    if (!scan->LoadImageData(MapWindowsPath(file)))
        return false;
    scan->RedrawImage();
    return true;
}

void TScreenManager::ConvertBitmapTo24Bit(QImage& bitmap)
{
    QImage out = bitmap.convertToFormat(QImage::Format_RGB888);
    if (out.isNull() && !bitmap.isNull()) {
        if (GetDebugMode() != 0)
            MessageDlgPos(
                QStringLiteral("Cannot convert color map to 24-bits."), TMsgDlgType::mtError, mbOK, 0, 400, 400);
        return;
    }
    bitmap = std::move(out);
}

void TScreenManager::ConvertBitmapToGray8(QImage& bitmap)
{
    QImage out = bitmap.isNull() ? QImage() : GreyPaletted(bitmap);
    if (out.isNull() && !bitmap.isNull()) {
        if (GetDebugMode() != 0)
            MessageDlgPos(QStringLiteral("Cannot convert color map to 8-bits Grayscale."), TMsgDlgType::mtError, mbOK,
                0, 400, 400);
        return;
    }
    bitmap = std::move(out);
}

bool TScreenManager::CaptureImageToFile(const QWidget* window, const QString& file)
{
    return window && captureScreen(GetScanControlOfForm(window), file);
}

bool TScreenManager::captureScreen(TAxScanForm* scan, const QString& file)
{
    if (!scan)
        return false;
    const intptr_t handle = scan->GetImageHandle(0, 0, scan->ImageWidth(), scan->ImageHeight());
    QImage bitmap = scan->ImageOfHandle(handle);
    ConvertBitmapToGray8(bitmap);
    const bool ok = !bitmap.isNull() && bitmap.save(MapWindowsPath(file), "BMP");
    scan->ReleaseImageHandle(handle);
    RestoreCurrentDir();
    if (!ok)
        qCWarning(lcScreenCapture) << "Captured image not written to" << file;
    return ok;
}

void TScreenManager::DrawOverlaysOnBitmap(int screen, QPainter& canvas, const QRect& rect)
{
    if (screen != 0 && screen != 1)
        return;
    TScreenTools* w = ToolsOf(screen);
    if (!w || !w->AppDispInfo)
        return;
    TKYRDispInfo& info = *w->AppDispInfo;
    if (info.DispCrossMark())
        info.DrawCrossMark(canvas, rect);
    if (info.DispMicronBar())
        info.DrawMicronBar(canvas, rect);
    if (info.DispCoordinate())
        info.DrawCoordinate(canvas, rect);
    if (info.DispOptics())
        info.DrawOptics(canvas, rect);
    if (info.DispDateTime())
        info.DrawDateTime(canvas, rect);
    if (info.DispUserName())
        info.DrawUserName(canvas, rect);
    if (info.DispTitle())
        info.DrawTitle(canvas, rect);
    if (w->AppScratchPad && info.DispMemo())
        w->AppScratchPad->DrawAllTo(canvas);
}

void TScreenManager::ShowDispInfoSwitches()
{
    SwitchDispBoxes(1, MainStripTools(), true);
    SwitchDispBoxes(0, SideStripTools(), true);
}

void TScreenManager::HideDispInfoSwitches()
{
    SwitchDispBoxes(1, MainStripTools(), false);
    SwitchDispBoxes(0, SideStripTools(), false);
}

void TScreenManager::InstallCaptureControls()
{
    DirectoryOutline = new TDirectoryOutline(this);
    DirectoryOutline->setObjectName(QStringLiteral("DirectoryOutline"));
    DirectoryOutline->setGeometry(kOutlineLeft, height(), width() - 2 * kOutlineLeft, 200);
    // It shows only while "Show Folder List" lengthens the window to hold it.
    DirectoryOutline->hide();
    DirectoryOutline->OnChange = [this](QObject*) { EditStoringPath->setText(DirectoryOutline->Directory()); };
    TimerImageCapturing->setInterval(1000);
    TimerImageCapturing->OnTimer = [this] { TimerImageCapturingTimer(); };
    BtnStart->OnClick = [this](QObject* s) { BtnStartClick(s); };
    BtnImageCapture->OnClick = [this](QObject* s) { BtnImageCaptureClick(s); };
    BtnShowFolderList->OnClick = [this](QObject* s) { BtnShowFolderListClick(s); };
    LabelAdjustHeight->installEventFilter(this);
}

void TScreenManager::LabelAdjustHeightClick(QObject*)
{
    if (!SaveScanImageSif(0, QLatin1String(kServiceRawDataFile)))
        qCInfo(lcScreenCapture) << "screen 0's raw image data not saved to" << kServiceRawDataFile;
}

void TScreenManager::FormClick(QObject*)
{
    if (!LoadScanImageSif(0, QLatin1String(kServiceRawDataFile)))
        qCInfo(lcScreenCapture) << "no raw image data loaded onto screen 0 from" << kServiceRawDataFile;
}

bool TScreenManager::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == LabelAdjustHeight && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        LabelAdjustHeightClick(LabelAdjustHeight);
        return true;
    }
    return TForm::eventFilter(watched, event);
}

void TScreenManager::mousePressEvent(QMouseEvent* event)
{
    // Only the window's own background: a label or a group box passes its
    // clicks on to the window, and those are not the service click.
    if (event->button() == Qt::LeftButton && !childAt(event->position().toPoint())) {
        FormClick(this);
        event->accept();
        return;
    }
    TForm::mousePressEvent(event);
}

void TScreenManager::BtnStartClick(QObject*)
{
    const bool on = BtnStart->Down();
    EditStoringPath->setEnabled(!on);
    ComboBoxCycleTime->setEnabled(!on);
    if (on && BtnShowFolderList->Down()) {
        BtnShowFolderList->setDown(false);
        BtnShowFolderList->Click();
    }
    BtnShowFolderList->setEnabled(!on);
    TimerImageCapturing->setEnabled(on);
    if (on) {
        CaptureTick = GetTickMSec();
        BtnImageCapture->Click();
    }
}

void TScreenManager::TimerImageCapturingTimer()
{
    const int64_t cycle = static_cast<int64_t>(StrToIntDef(ComboBoxCycleTime->Text(), 30)) * 60000;
    if (GetElapsedMSec(CaptureTick) >= cycle) {
        BtnImageCapture->Click();
        CaptureTick = GetTickMSec();
    }
}

void TScreenManager::BtnImageCaptureClick(QObject*)
{
    const QString folder = MapWindowsPath(EditStoringPath->text());
    auto stop = [this] {
        if (BtnStart->Down()) {
            BtnStart->setDown(false);
            BtnStart->Click();
        }
    };
    if (folder.isEmpty() || !QFileInfo(ResolvePath(folder)).isDir()) {
        stop();
        return;
    }
    const QString file = JoinPath(
        ResolvePath(folder), FormatDateTime(QStringLiteral("yyyy_mm_dd hh-nn-ss"), Now()) + QStringLiteral(".bmp"));
    // Screen 1 first: with both scanning, the main window's image is taken.
    int screen = -1;
    if (IsScanning(1))
        screen = 1;
    else if (IsScanning(0))
        screen = 0;
    if (screen < 0) {
        stop();
        MessageDlgPos(QStringLiteral("Could not find the scanning frame."), TMsgDlgType::mtError, mbOK, 0, 400, 400);
        return;
    }
    captureScreen(GetScanControl(screen), file);
}

void TScreenManager::BtnShowFolderListClick(QObject*)
{
    const int step = DirectoryOutline->height() + kOutlineLeft;
    if (BtnShowFolderList->Down()) {
        DirectoryOutline->setDirectory(EditStoringPath->text());
        DirectoryOutline->setDrive(QLatin1Char('C'));
        if (DirectoryOutline->height() >= height()) {
            setFixedHeight(height() + step);
            DirectoryOutline->show();
        }
    } else if (DirectoryOutline->height() < height()) {
        DirectoryOutline->hide();
        setFixedHeight(height() - step);
    }
}
