#include "columns/ar/ArAdjForm.h"

#include <algorithm>
#include <cmath>

#include <QLoggingCategory>
#include <QStringList>

#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ViewTables.h"
#include "shell/StartupMainForm.h"

Q_LOGGING_CATEGORY(lcArAdj, "kyr.columns.argon")

TFormArAdj* FormArAdj = nullptr;

namespace
{
constexpr double kFullGainCode = 4095.0;

template <typename T> T* named(T* control, const char* name, int x, int y, int w, int h)
{
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(x, y, w, h);
    return control;
}
} // namespace

TFormArAdj::TFormArAdj(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormArAdj"));
    setWindowTitle(QStringLiteral("Ar Ion Source Control"));
    resize(260, 132);

    CbBox_ArMag = named(new TComboBox(this), "CbBox_ArMag", 8, 8, 120, 22);
    CbBox_ArMag->setStyle(TComboBoxStyle::csDropDownList);
    CbBox_ArMag->OnChange = [this](QObject*) { SetMagIndex(CbBox_ArMag->ItemIndex()); };

    KyrBtn_ArMode = named(new TKyrBtn(this), "KyrBtn_ArMode", 8, 40, 116, 28);
    KyrBtn_ArMode->setCaption(QStringLiteral("Ar Mode"));
    KyrBtn_ArMode->setGroupIndex(11);
    KyrBtn_ArMode->setAllowAllUp(true);

    KyrBtn_ScanStart = named(new TKyrBtn(this), "KyrBtn_ScanStart", 132, 40, 116, 28);
    KyrBtn_ScanStart->setCaption(QStringLiteral("Scan Start"));
    KyrBtn_ScanStart->setGroupIndex(12);
    KyrBtn_ScanStart->setAllowAllUp(true);
    KyrBtn_ScanStart->OnClick = [this](QObject* sender) { KyrBtn_ScanStartClick(sender); };

    Label_SourceTime = named(new TLabel(this), "Label_SourceTime", 8, 80, 240, 16);
    updateSourceTime();
}

void TFormArAdj::SetMagIndex(int32_t index)
{
    QStringList texts;
    MakeMagList(texts, 1);
    if (texts.isEmpty())
        return;
    index = std::clamp<int32_t>(index, 0, static_cast<int32_t>(texts.size()) - 1);
    magIndex_ = index;
    if (CbBox_ArMag->Items() != texts)
        CbBox_ArMag->setItems(texts);
    CbBox_ArMag->setItemIndex(index);

    const double widest = GetFovFactor(beamkind::Ar, 0);
    const double factor = GetFovFactor(beamkind::Ar, index);
    if (!(widest > 0.0)) {
        qCWarning(lcArAdj) << "no field width for the widest argon step: gains left as they are";
        return;
    }
    const double gain = std::round(kFullGainCode * std::clamp(factor / widest, 0.0, 1.0));
    if (!KyrCom) {
        qCWarning(lcArAdj) << "no instrument link: argon scan gains not set";
        return;
    }
    KyrCom->SetArMagGainX(gain);
    KyrCom->SetArMagGainY(gain);
}

void TFormArAdj::ArBeamOn()
{
    if (beamOn_)
        return;
    if (!KyrCom) {
        qCWarning(lcArAdj) << "no instrument link: argon beam not switched on";
        return;
    }
    KyrCom->SetArDischarge(DischargeValue);
    KyrCom->SetArScanOn();
    beamOn_ = true;
    onSinceMs_ = GetTickCount();
    updateSourceTime();
}

void TFormArAdj::ArBeamOff()
{
    if (KyrCom)
        KyrCom->SetArScanOff();
    else
        qCWarning(lcArAdj) << "no instrument link: argon beam not switched off";
    if (beamOn_) {
        sourceSeconds_ += static_cast<double>(GetTickCount() - onSinceMs_) / 1000.0;
        beamOn_ = false;
    }
    updateSourceTime();
}

double TFormArAdj::SourceTimeSeconds() const
{
    return sourceSeconds_ + (beamOn_ ? static_cast<double>(GetTickCount() - onSinceMs_) / 1000.0 : 0.0);
}

void TFormArAdj::KyrBtn_ScanStartClick(QObject*)
{
    if (KyrBtn_ScanStart->Down())
        ArBeamOn();
    else
        ArBeamOff();
}

void TFormArAdj::FormShow()
{
    if (KyrCom)
        SetMagIndex(KyrCom->GetMagIndex1());
    updateSourceTime();
}

void TFormArAdj::showEvent(QShowEvent* event)
{
    TForm::showEvent(event);
    FormShow();
}

void TFormArAdj::updateSourceTime()
{
    const auto seconds = static_cast<int64_t>(SourceTimeSeconds());
    Label_SourceTime->setCaption(QStringLiteral("Source Time : %1:%2:%3")
                                     .arg(seconds / 3600)
                                     .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
                                     .arg(seconds % 60, 2, 10, QLatin1Char('0')));
}
