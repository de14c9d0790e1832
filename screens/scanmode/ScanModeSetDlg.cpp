/*
 * Builds a tabbed property window in code and keeps its settings in the controls themselves, with
 * no separate record behind them. Showing the window stores the four Dac Inc spin box values,
 * Cancel writes them back, and OK just closes, so whatever the controls then hold stays in force.
 * The debug page takes text lines from other code and can also draw processing areas as a black
 * and white picture. That picture goes to one shared file, which must be written before the bitmap
 * converter is run on it with the scale and dwell of one area.
 */
#include "screens/scanmode/ScanModeSetDlg.h"

#include <algorithm>

#include <QImage>
#include <QKeyEvent>
#include <QSaveFile>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/windows/ProcessView.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "processing/FormBvect.h"
#include "processing/KYRProcArea.h"
#include "screens/manager/ScreenManager.h"

TScanModeSetDlg* ScanModeSetDlg = nullptr;

namespace
{
// Returns the pointer it was given, so that creating, naming and storing a control fit in one
// expression. Names are read as Latin-1.
template <class T> T* named(T* w, const char* name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// Adds a captioned spin box at height y of a page. The label is not returned, because its parent
// owns it and nothing needs it later; it sits 3 pixels lower to line up with the text in the box.
TSpinEdit* spin(QWidget* parent, const char* name, const QString& caption, int lo, int hi, int value, int y)
{
    auto* l = new TLabel(caption, parent);
    l->move(16, y + 3);
    auto* s = named(new TSpinEdit(parent), name);
    s->setMinValue(lo);
    s->setMaxValue(hi);
    s->setValue(value);
    s->setGeometry(130, y, 70, 24);
    return s;
}

TCheckBox* check(QWidget* parent, const char* name, const QString& caption, int y)
{
    auto* c = named(new TCheckBox(caption, parent), name);
    c->setGeometry(16, y, 160, 20);
    return c;
}

// A one-bit picture, palette 0 black and 1 white, every pixel index.
QImage areaBitmap(int width, int height, uint index)
{
    QImage image(width, height, QImage::Format_Mono);
    // With this palette the pixel values are indexes, not colours: 0 is black, 1 is white. Callers
    // of fill and setPixel must pass an index.
    image.setColorTable({ qRgb(0, 0, 0), qRgb(255, 255, 255) });
    image.fill(index);
    return image;
}

// Saved through a temporary file so that a converter never reads half a picture.
bool saveAreaBitmap(const QImage& image, const QString& file)
{
    QSaveFile out(file);
    // The steps run in order and stop at the first failure. Without a successful commit the target
    // file keeps its earlier content. The format has to be named, since a device gives no file
    // extension to infer it from.
    return out.open(QIODevice::WriteOnly) && image.save(&out, "BMP") && out.commit();
}

TNumEdit* blankBox(QWidget* parent, const char* name, int y)
{
    auto* e = named(new TNumEdit(parent), name);
    e->setNumFormat(QStringLiteral("%8.2f"));
    e->setDoubleValue(1.0);
    // Clears the flag after the default is set, so that the starting 1.0 does not count as a
    // user's edit.
    e->setModified(false);
    e->setGeometry(180, y, 90, 22);
    return e;
}
} // namespace

TScanModeSetDlg::TScanModeSetDlg(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("ScanModeSetDlg"));
    setWindowTitle(QStringLiteral("Property"));
    setStayOnTop(true);
    setNoBorderIcons();
    setFixedSize(320, 300);
    PageControl_ScanMode = named(new TPageControl(this), "PageControl_ScanMode");
    PageControl_ScanMode->setGeometry(4, 4, 312, 248);

    TabSheet_OverlapSet = named(new TTabSheet(PageControl_ScanMode, QStringLiteral("Overlap Setting")), "TabSheet_OverlapSet");
    CheckBox_Manual = check(TabSheet_OverlapSet, "CheckBox_Manual", QStringLiteral("Manual DAC Mode"), 12);
    SpinEdit_ScanIncX = spin(TabSheet_OverlapSet, "SpinEdit_ScanIncX", QStringLiteral("Dac Inc X"), 1, 32, 4, 44);
    SpinEdit_ScanIncY = spin(TabSheet_OverlapSet, "SpinEdit_ScanIncY", QStringLiteral("Dac Inc Y"), 1, 32, 4, 76);

    TabSheet_StretchSetting =
        named(new TTabSheet(PageControl_ScanMode, QStringLiteral("Stretch Setting")), "TabSheet_StretchSetting");
    CheckBox_StretchDo = check(TabSheet_StretchSetting, "CheckBox_StretchDo", QStringLiteral("Strech Mode"), 12);
    // The upper limit of 5 is provisional; the first FormShow sets it again according to the scan
    // board.
    SpinEdit_ScanIncXStretch =
        spin(TabSheet_StretchSetting, "SpinEdit_ScanIncXStretch", QStringLiteral("Dac Inc X"), 1, 5, 4, 44);
    SpinEdit_ScanIncYStretch =
        spin(TabSheet_StretchSetting, "SpinEdit_ScanIncYStretch", QStringLiteral("Dac Inc Y"), 1, 5, 4, 76);

    TabSheet_SectionDisp = named(new TTabSheet(PageControl_ScanMode, QStringLiteral("Section Disp")), "TabSheet_SectionDisp");
    CkBox_SectionMode = check(TabSheet_SectionDisp, "CkBox_SectionMode", QStringLiteral("Section Mode"), 12);
    SpinEdit_SectionHeight =
        spin(TabSheet_SectionDisp, "SpinEdit_SectionHeight", QStringLiteral("Section Height"), 1, 100, 5, 44);

    TabSheet_BlankingSetting =
        named(new TTabSheet(PageControl_ScanMode, QStringLiteral("Blanking Setting")), "TabSheet_BlankingSetting");
    CkBox_FrameBlanking = check(TabSheet_BlankingSetting, "CkBox_FrameBlanking", QStringLiteral("F.Blk (usec)"), 14);
    NumEdit_FrameBlanking = blankBox(TabSheet_BlankingSetting, "NumEdit_FrameBlanking", 12);
    CkBox_LineBlanking = check(TabSheet_BlankingSetting, "CkBox_LineBlanking", QStringLiteral("L.Blk (usec)"), 46);
    NumEdit_LineBlanking = blankBox(TabSheet_BlankingSetting, "NumEdit_LineBlanking", 44);
    CkBox_B_WaitBlanking = check(TabSheet_BlankingSetting, "CkBox_B_WaitBlanking", QStringLiteral("B_Wait"), 78);
    NumEdit_B_WaitBlanking = blankBox(TabSheet_BlankingSetting, "NumEdit_B_WaitBlanking", 76);
    // The B_Wait pair is built but kept hidden, so its members still point to real controls.
    CkBox_B_WaitBlanking->setVisible(false);
    NumEdit_B_WaitBlanking->setVisible(false);

    TabSheet_ScanDebug = named(new TTabSheet(PageControl_ScanMode, QStringLiteral("Debug")), "TabSheet_ScanDebug");
    Memo_ScanDebug = named(new TMemo(TabSheet_ScanDebug), "Memo_ScanDebug");
    Memo_ScanDebug->setGeometry(4, 4, 300, 150);
    Memo_ScanDebug->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    KyrGroupBox_RectToBMP = named(new TGroupBox(QStringLiteral("Rect To BMP"), TabSheet_ScanDebug), "KyrGroupBox_RectToBMP");
    KyrGroupBox_RectToBMP->setGeometry(4, 160, 300, 54);
    KyrBtn_ConvBMPOne = named(new TKyrBtn(KyrGroupBox_RectToBMP), "KyrBtn_ConvBMPOne");
    KyrBtn_ConvBMPOne->setCaption(QStringLiteral("One"));
    KyrBtn_ConvBMPOne->setGeometry(12, 20, 80, 26);
    KyrBtn_ConvBMPAll = named(new TKyrBtn(KyrGroupBox_RectToBMP), "KyrBtn_ConvBMPAll");
    KyrBtn_ConvBMPAll->setCaption(QStringLiteral("All"));
    KyrBtn_ConvBMPAll->setGeometry(104, 20, 80, 26);
    KyrBtn_ConvBMPOne->OnClick = [this](QObject* s) { KyrBtn_ConvBMPOneClick(s); };
    KyrBtn_ConvBMPAll->OnClick = [this](QObject* s) { KyrBtn_ConvBMPAllClick(s); };

    OKBtn = named(new TButton(QStringLiteral("OK"), this), "OKBtn");
    OKBtn->setGeometry(72, 262, 80, 28);
    OKBtn->OnClick = [this](QObject* s) { OKBtnClick(s); };
    CancelBtn = named(new TButton(QStringLiteral("Cancel"), this), "CancelBtn");
    CancelBtn->setGeometry(168, 262, 80, 28);
    CancelBtn->OnClick = [this](QObject* s) { CancelBtnClick(s); };
}

// Loads the stretch steps from the screen manager on the first show only; later shows keep what
// was last left in the boxes. Each show then takes a fresh snapshot for Cancel.
void TScanModeSetDlg::FormShow(QObject*)
{
    if (!shown_) {
        shown_ = true;
        // The limit must be widened before the values go in: a step of 20 fits the range of board
        // 1, up to 80, but not the 1 to 5 range set by the constructor.
        const int maxInc = GetScanBoard() == 1 ? 80 : 5;
        SpinEdit_ScanIncXStretch->setMaxValue(maxInc);
        SpinEdit_ScanIncYStretch->setMaxValue(maxInc);
        if (ScreenManager) {
            SpinEdit_ScanIncXStretch->setValue(ScreenManager->DacStepX);
            SpinEdit_ScanIncYStretch->setValue(ScreenManager->DacStepY);
        }
    }
    // Taken after the first-time load, so Cancel returns to the loaded steps and not to the
    // constructor's defaults.
    incX_ = SpinEdit_ScanIncX->Value();
    incY_ = SpinEdit_ScanIncY->Value();
    incXStretch_ = SpinEdit_ScanIncXStretch->Value();
    incYStretch_ = SpinEdit_ScanIncYStretch->Value();
}

// Levels 1 and 2 see just the stretch and debug pages; any other value, including 0, shows the
// full set.
void TScanModeSetDlg::ShowPagesForLevel(int level)
{
    const bool all = level != 1 && level != 2;
    for (TTabSheet* page : { TabSheet_OverlapSet, TabSheet_SectionDisp, TabSheet_BlankingSetting })
        page->setTabVisible(all);
    TabSheet_StretchSetting->setTabVisible(true);
    TabSheet_ScanDebug->setTabVisible(true);
}

void TScanModeSetDlg::OKBtnClick(QObject*)
{
    Close();
}

// Restores the four step values from the latest show. The check boxes and blanking times are not
// part of the snapshot.
void TScanModeSetDlg::CancelBtnClick(QObject*)
{
    SpinEdit_ScanIncX->setValue(incX_);
    SpinEdit_ScanIncY->setValue(incY_);
    SpinEdit_ScanIncXStretch->setValue(incXStretch_);
    SpinEdit_ScanIncYStretch->setValue(incYStretch_);
    Close();
}

// Text is dropped, not queued, while the window is hidden or the user level is not 3, so the memo
// holds no record of those periods.
void TScanModeSetDlg::AddScanDebugText(const QString& text)
{
    if (!isVisible() || !KyrSysInfo || KyrSysInfo->UserLevel != 3)
        return;
    Memo_ScanDebug->appendPlainText(text);
}

void TScanModeSetDlg::keyPressEvent(QKeyEvent* event)
{
    // Enter moves to the next control, and accepting the event here keeps it from reaching the
    // form's own key handling.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        event->accept();
        return;
    }
    TForm::keyPressEvent(event);
}

// Both buttons write to this one file and ConvertAreaBitmap reads it, so each new picture replaces
// the last.
QString TScanModeSetDlg::AreaBitmapFile()
{
    return JoinPath(KyrSysInfo ? KyrSysInfo->GetHomePath() : QString(), QStringLiteral("BinBitmapTmp.bmp"));
}

// Draws the area chosen in the process view as a solid white rectangle of its own size, then
// converts it. Numbers shown to the user start at 1, list indexes at 0.
void TScanModeSetDlg::KyrBtn_ConvBMPOneClick(QObject*)
{
    const TSpinEdit* id = ProcessViewProcessID();
    const TKYRProcArea* control = ProcessViewProcArea();
    if (!id || !control)
        return;
    const int n = id->Value();
    // An area number past the last area names no area.
    if (n < 1 || n > control->KYRProc()->Count())
        return;
    const TKYRProcData* area = control->KYRProc()->GetItem(n - 1);
    // Both edges belong to the area: Left 10 and Right 19 give a width of 10. Reversed edges give
    // less than 1 and are turned away below.
    const int width = area->Right - area->Left + 1;
    const int height = area->Bottom - area->Top + 1;
    if (width < 1 || height < 1)
        return;
    if (!saveAreaBitmap(areaBitmap(width, height, 1), AreaBitmapFile())) {
        MessageDlg(QStringLiteral("Cannot write ") + AreaBitmapFile(), TMsgDlgType::mtError, mbOK);
        return;
    }
    ConvertAreaBitmap(n - 1);
}

// Draws every area into one picture covering their common bounding box, white on black, so gaps
// between areas stay black and overlaps are simply white.
void TScanModeSetDlg::KyrBtn_ConvBMPAllClick(QObject*)
{
    const TKYRProcArea* control = ProcessViewProcArea();
    if (!control || control->KYRProc()->Count() == 0)
        return;
    const TKYRProc& areas = *control->KYRProc();
    // These starting values also bound the box: its left and top never exceed 800, and its right
    // and bottom are never below 0.
    int minLeft = 800;
    int minTop = 800;
    int maxRight = 0;
    int maxBottom = 0;
    for (int i = 0; i < areas.Count(); ++i) {
        const TKYRProcData* a = areas[i];
        minLeft = std::min(minLeft, a->Left);
        minTop = std::min(minTop, a->Top);
        maxRight = std::max(maxRight, a->Right);
        maxBottom = std::max(maxBottom, a->Bottom);
    }
    // Areas spanning 10 to 19 and 30 to 39 give minLeft 10, maxRight 39 and a width of 30; the
    // second area then fills columns 20 to 29.
    const int width = maxRight - minLeft + 1;
    const int height = maxBottom - minTop + 1;
    if (width < 1 || height < 1)
        return;
    QImage image = areaBitmap(width, height, 0);
    for (int i = 0; i < areas.Count(); ++i) {
        const TKYRProcData* a = areas[i];
        // Area coordinates are shifted by the box's corner, and the limits keep setPixel inside
        // the image. An area with reversed edges draws nothing.
        for (int y = std::max(0, a->Top - minTop); y < std::min(height, a->Bottom - minTop + 1); ++y)
            for (int x = std::max(0, a->Left - minLeft); x < std::min(width, a->Right - minLeft + 1); ++x)
                image.setPixel(x, y, 1);
    }
    if (!saveAreaBitmap(image, AreaBitmapFile())) {
        MessageDlg(QStringLiteral("Cannot write ") + AreaBitmapFile(), TMsgDlgType::mtError, mbOK);
        return;
    }
    // The combined picture is converted with the shrink and dwell of the first area, whatever the
    // others hold.
    ConvertAreaBitmap(0);
}

// Expects the picture to be on disk already. The index k starts at 0 and is checked again here
// against the current list.
void TScanModeSetDlg::ConvertAreaBitmap(int k)
{
    TKYRProcArea* control = ProcessViewProcArea();
    if (!control || k < 0 || k >= control->KYRProc()->Count())
        return;
    TKYRProcData* area = control->KYRProc()->GetItem(k);
    // Cleared before the attempt, so the area is not left marked as loaded if the conversion
    // fails.
    area->VectorLoaded = false;
    QString vector;
    if (Bmp2Vec) {
        // Scale and beam time come from the area and must be set before the conversion call that
        // follows.
        Bmp2Vec->SetScaleFromShrink(area->Param.BitmapShrink);
        Bmp2Vec->SetBeamTime(area->Param.Dwell);
        vector = Bmp2Vec->ConvertBitmapToVector(AreaBitmapFile(), false);
    }
    // An empty result means failure; a missing converter ends here too, because the string was
    // never filled.
    if (vector.isEmpty())
        MessageDlg(QStringLiteral("Fail to convert Bitmap to Vector !!"), TMsgDlgType::mtError, mbOK);
}
