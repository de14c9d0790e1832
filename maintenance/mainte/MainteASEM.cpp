// The maintenance window's A-type SEM controls: the table of the five SEM
// beam conditions (acceleration, aperture, high current) and the base
// condition's aperture and acceleration. The A-type optics record fills them
// from its files.
#include "maintenance/mainte/MainteApp.h"
#include "platform/vcl/StdCtrls.h"

namespace mainteasem
{
// The A-type column's apertures with their diameters (um), and its
// accelerating voltages (V).
const QStringList kApItems { QStringLiteral("1 ( 30  )"), QStringLiteral("2 (  7.5)"), QStringLiteral("3 ( 10  )"),
    QStringLiteral("4 ( 20  )"), QStringLiteral("5 ( 60  )"), QStringLiteral("6 (120  )") };
QStringList accItems()
{
    QStringList items;
    for (int v = 500; v <= 900; v += 100)
        items << QString::number(v);
    for (int v = 1000; v <= 30000; v += 1000)
        items << QString::number(v);
    return items;
}
const QStringList kAccItems = accItems();

TComboBox* makeCombo(QWidget* parent, const QString& name, const QStringList& items, int x, int y, int width = 72)
{
    auto* c = new TComboBox(parent);
    c->setObjectName(name);
    c->setItems(items);
    c->setGeometry(x, y, width, 22);
    c->hide();
    return c;
}
} // namespace mainteasem

void TMainteForm::createASEMControls()
{
    using namespace mainteasem;
    TComboBox** acc[] = { &CbBox_AccSEM1A, &CbBox_AccSEM2A, &CbBox_AccSEM3A, &CbBox_AccSEM4A, &CbBox_AccSEM5A };
    TComboBox** ap[] = { &CbBox_ApNoSEM1A, &CbBox_ApNoSEM2A, &CbBox_ApNoSEM3A, &CbBox_ApNoSEM4A, &CbBox_ApNoSEM5A };
    TCheckBox** high[] = { &CkBox_HiCurrentSEM1A, &CkBox_HiCurrentSEM2A, &CkBox_HiCurrentSEM3A,
        &CkBox_HiCurrentSEM4A, &CkBox_HiCurrentSEM5A };
    for (int i = 0; i < 5; ++i) {
        const QString row = QString::number(i + 1);
        const int y = 40 + 26 * i;
        *acc[i] = makeCombo(this, QStringLiteral("CbBox_AccSEM%1A").arg(row), kAccItems, 600, y);
        *ap[i] = makeCombo(this, QStringLiteral("CbBox_ApNoSEM%1A").arg(row), kApItems, 680, y, 88);
        auto* c = new TCheckBox(QStringLiteral("High"), this);
        c->setObjectName(QStringLiteral("CkBox_HiCurrentSEM%1A").arg(row));
        c->setGeometry(776, y, 60, 22);
        c->hide();
        *high[i] = c;
    }
    CbBox_ASEM_BASEAcc = makeCombo(this, QStringLiteral("CbBox_ASEM_BASEAcc"), kAccItems, 600, 180);
    CbBox_ASEM_BASEApNo = makeCombo(this, QStringLiteral("CbBox_ASEM_BASEApNo"), kApItems, 680, 180, 88);
}
