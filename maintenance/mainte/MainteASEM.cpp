// The maintenance window's A-type SEM controls: the table of the five SEM
// beam conditions (acceleration, aperture, high current) and the base
// condition's aperture and acceleration. The A-type optics record fills them
// from its files.
#include "maintenance/mainte/MainteApp.h"
#include "platform/vcl/StdCtrls.h"

namespace mainteasem
{
const QStringList kApItems { QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
    QStringLiteral("5"), QStringLiteral("6") };
const QStringList kAccItems { QStringLiteral("1000"), QStringLiteral("2000"), QStringLiteral("3000"),
    QStringLiteral("5000"), QStringLiteral("10000"), QStringLiteral("15000"), QStringLiteral("20000"),
    QStringLiteral("25000"), QStringLiteral("30000") };

TComboBox* makeCombo(QWidget* parent, const QString& name, const QStringList& items, int x, int y)
{
    auto* c = new TComboBox(parent);
    c->setObjectName(name);
    c->setItems(items);
    c->setGeometry(x, y, 72, 22);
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
        *ap[i] = makeCombo(this, QStringLiteral("CbBox_ApNoSEM%1A").arg(row), kApItems, 680, y);
        auto* c = new TCheckBox(QStringLiteral("High"), this);
        c->setObjectName(QStringLiteral("CkBox_HiCurrentSEM%1A").arg(row));
        c->setGeometry(760, y, 60, 22);
        c->hide();
        *high[i] = c;
    }
    CbBox_ASEM_BASEAcc = makeCombo(this, QStringLiteral("CbBox_ASEM_BASEAcc"), kAccItems, 600, 180);
    CbBox_ASEM_BASEApNo = makeCombo(this, QStringLiteral("CbBox_ASEM_BASEApNo"), kApItems, 680, 180);
}
