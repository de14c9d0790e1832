// The maintenance window's multi-gas page: the GIS Ctrl toggle, the step memo
// of the workers without the multi-gas panel, and the labels the status
// monitor keeps current (it finds them by name on the window it watches).
#include "foundation/link/InstrumentLink.h"
#include "maintenance/mainte/MainteApp.h"

#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/PowerLabel.h"
#include "foundation/link/KyrCom.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "foundation/windows/TransferWindows.h"

namespace
{

template <class T> T* make(QWidget* parent, const QString& name, const QRect& r)
{
    auto* w = new T(parent);
    w->setObjectName(name);
    w->setGeometry(r);
    return w;
}

TLabel* label(QWidget* parent, const QString& name, const QString& caption, const QRect& r)
{
    auto* l = make<TLabel>(parent, name, r);
    l->setAutoSize(false);
    l->setCaption(caption);
    return l;
}

} // namespace

void TMainteForm::CreateMGSPage()
{
    Panel_MGSBase = make<TPanel>(this, QStringLiteral("Panel_MGSBase"), QRect(8, 316, 540, 316));
    QWidget* p = Panel_MGSBase;
    const char* letters[] = { "A", "B", "C", "D", "E" };
    for (int i = 0; i < 5; ++i) {
        const QString x = QLatin1String(letters[i]);
        KyrLabel_LineStatus[static_cast<size_t>(i)]
            = label(p, QStringLiteral("KyrLabel_Line%1Status").arg(x), QStringLiteral("Line ") + x, QRect(8, 8 + i * 24, 80, 20));
        KyrLabel_MGSFlow[static_cast<size_t>(i)]
            = label(p, QStringLiteral("KyrLabel_MGSFlow") + x, QStringLiteral("Flow ") + x, QRect(92, 8 + i * 24, 80, 20));
    }
    KyrLabel_MGSEvacValve = label(p, QStringLiteral("KyrLabel_MGSEvacValve"), QStringLiteral("Evac Valve"), QRect(184, 8, 110, 20));
    KyrLabel_MGSGasValve = label(p, QStringLiteral("KyrLabel_MGSGasValve"), QStringLiteral("Gas Valve"), QRect(184, 32, 110, 20));
    KyrLabel_MGSGasNozzle = label(p, QStringLiteral("KyrLabel_MGSGasNozzle"), QStringLiteral("Nozzle"), QRect(184, 56, 110, 20));
    for (int n = 1; n <= 4; ++n) {
        const auto i = static_cast<size_t>(n - 1);
        KyrLabel_GasValve_CH[i] = label(p, QStringLiteral("KyrLabel_GasValve_CH%1").arg(n), QStringLiteral("Gas Valve"),
            QRect(300, 8 + (n - 1) * 24, 110, 20));
        KyrLabel_EvacValve_CH[i] = label(p, QStringLiteral("KyrLabel_EvacValve_CH%1").arg(n),
            QStringLiteral("Evac Valve"), QRect(414, 8 + (n - 1) * 24, 110, 20));
    }
    label(p, QString(), QStringLiteral("Main Chamber"), QRect(184, 84, 100, 20));
    PowerLabel_MGS_MainVac = make<TPowerLabel>(p, QStringLiteral("PowerLabel_MGS_MainVac"), QRect(290, 104, 120, 24));
    PowerLabel_MGS_MainVac->setUnitForm(QStringLiteral("%3.1e"));
    PowerLabel_MGS_MainVac->setUnitTitle(QStringLiteral("Pa"));
    KyrLabel_MGSTempError = label(p, QStringLiteral("KyrLabel_MGSTempError"),
        QStringLiteral("  Gas Injector Temperature Error  "), QRect(8, 132, 260, 20));
    KyrLabel_MGSTempError->setColor(clYellow);
    KyrLabel_MGSTempError->setFontColor(clRed);
    KyrLabel_MGSTempError->setVisible(false);

    KyrBtn_SelectGIS = make<TKyrBtn>(p, QStringLiteral("KyrBtn_SelectGIS"), QRect(440, 132, 90, 36));
    KyrBtn_SelectGIS->setCaption(QStringLiteral("GIS Ctrl"));
    KyrBtn_SelectGIS->setGroupIndex(kSelectGISGroup);
    KyrBtn_SelectGIS->setAllowAllUp(true);
    // Service users only; the level layout shows it.
    KyrBtn_SelectGIS->setVisible(false);
    KyrBtn_SelectGIS->OnClick = [this](QObject* s) { KyrBtn_SelectGISClick(s); };

    Memo_MGS = make<TMemo>(p, QStringLiteral("Memo_MGS"), QRect(8, 176, 524, 132));
    Memo_MGS->setReadOnly(true);
    Memo_MGS->setVisible(false);
}

void TMainteForm::KyrBtn_SelectGISClick(QObject*)
{
    const bool on = KyrBtn_SelectGIS->Down();
    if (KyrCom)
        KyrCom->GisCtrlMode = on;
    // The multi-gas panel's twin shows the same mode.
    ShowMgsGisCtrl(on);
}
