#include "screens/scanmode/ScanModeSetDlg.h"

#include <QKeyEvent>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/NumEdit.h"
#include "platform/base/Dialogs.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/manager/ScreenManager.h"

TScanModeSetDlg* ScanModeSetDlg = nullptr;

namespace
{
template <class T> T* named(T* w, const char* name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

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

TNumEdit* blankBox(QWidget* parent, const char* name, int y)
{
    auto* e = named(new TNumEdit(parent), name);
    e->setNumFormat(QStringLiteral("%8.2f"));
    e->setDoubleValue(1.0);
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
    // PENDING(TFactoryForm): KyrBtn_ConvBMPOneClick converts the processing view's current area
    // (SpinEdit_ProcessID) to a bitmap and into vectors; KyrBtn_ConvBMPAllClick the union of all areas.

    OKBtn = named(new TButton(QStringLiteral("OK"), this), "OKBtn");
    OKBtn->setGeometry(72, 262, 80, 28);
    OKBtn->OnClick = [this](QObject* s) { OKBtnClick(s); };
    CancelBtn = named(new TButton(QStringLiteral("Cancel"), this), "CancelBtn");
    CancelBtn->setGeometry(168, 262, 80, 28);
    CancelBtn->OnClick = [this](QObject* s) { CancelBtnClick(s); };
}

void TScanModeSetDlg::FormShow(QObject*)
{
    if (!shown_) {
        shown_ = true;
        const int maxInc = GetScanBoard() == 1 ? 80 : 5;
        SpinEdit_ScanIncXStretch->setMaxValue(maxInc);
        SpinEdit_ScanIncYStretch->setMaxValue(maxInc);
        if (ScreenManager) {
            SpinEdit_ScanIncXStretch->setValue(ScreenManager->DacStepX);
            SpinEdit_ScanIncYStretch->setValue(ScreenManager->DacStepY);
        }
    }
    incX_ = SpinEdit_ScanIncX->Value();
    incY_ = SpinEdit_ScanIncY->Value();
    incXStretch_ = SpinEdit_ScanIncXStretch->Value();
    incYStretch_ = SpinEdit_ScanIncYStretch->Value();
}

void TScanModeSetDlg::OKBtnClick(QObject*)
{
    Close();
}

void TScanModeSetDlg::CancelBtnClick(QObject*)
{
    SpinEdit_ScanIncX->setValue(incX_);
    SpinEdit_ScanIncY->setValue(incY_);
    SpinEdit_ScanIncXStretch->setValue(incXStretch_);
    SpinEdit_ScanIncYStretch->setValue(incYStretch_);
    Close();
}

void TScanModeSetDlg::AddScanDebugText(const QString& text)
{
    if (!isVisible() || !KyrSysInfo || KyrSysInfo->UserLevel != 3)
        return;
    Memo_ScanDebug->appendPlainText(text);
}

void TScanModeSetDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        event->accept();
        return;
    }
    TForm::keyPressEvent(event);
}
