// The maintenance window's SEM source buttons: the A-type column's EHT.

#include <QLoggingCategory>

#include "columns/ZSEMData.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrGroupBox.h"
#include "maintenance/MainteApp.h"
#include "screens/semcond/SemColumns.h"

Q_LOGGING_CATEGORY(lcMainteSemSource, "kyr.maintenance.semsource")

void TMainteForm::CreateSEMSourceControls()
{
    KyrGroupBox_SEMSource = new TKyrGroupBox(this);
    KyrGroupBox_SEMSource->setObjectName(QStringLiteral("KyrGroupBox_SEMSource"));
    KyrGroupBox_SEMSource->setTitle(QStringLiteral("SEM Source"));
    KyrGroupBox_SEMSource->setGeometry(784, 236, 232, 72);
    // The button is a child of the group box, so its geometry counts from the box: 12, 24 here is
    // 796, 260 in the window.
    KyrBtn_EHTOn = new TKyrBtn(KyrGroupBox_SEMSource);
    KyrBtn_EHTOn->setObjectName(QStringLiteral("KyrBtn_EHTOn"));
    KyrBtn_EHTOn->setCaption(QStringLiteral("EHT ON"));
    KyrBtn_EHTOn->setGeometry(12, 24, 100, 36);
    KyrBtn_EHTOn->setGroupIndex(kEHTOnGroup);
    // Lets a group's only button come up again on a second click, which the click handler takes as
    // the order to stop.
    KyrBtn_EHTOn->setAllowAllUp(true);
    KyrBtn_EHTOn->OnClick = [this](QObject* sender) { KyrBtn_EHTOnClick(sender); };
}

void TMainteForm::KyrBtn_EHTOnClick(QObject*)
{
    TZSEMData* z = semcolumns::ZSemData();
    if (!z) {
        qCWarning(lcMainteSemSource) << "no A-type column: the EHT is not switched";
        // With no column nothing was switched, so the button must not stay down.
        KyrBtn_EHTOn->setDown(false);
        return;
    }
    if (!KyrBtn_EHTOn->Down()) {
        z->StopEHT();
        return;
    }
    // A sequence already under way keeps its course and its own end.
    const bool idle = !z->SequenceRunning();
    // idle has to be read before this call: the button blinks only when this click began a
    // sequence, not when one was running before or none came of it.
    z->StartEHT();
    if (idle && z->SequenceRunning())
        KyrBtn_EHTOn->StartBlink();
}
