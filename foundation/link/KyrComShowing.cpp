// What the main window asks of the instrument when it is first shown: the
// model name for its title and the image detector to press.
#include "foundation/link/KyrCom.h"

QString TKyrCom::GetModelName()
{
    QString name;
    OleCheck(sockSystem_->GetModelName(name));
    return name;
}

// The column reports its selected image detector in the low byte of 13.2:
// 0 the ion (SI) detector, anything else the electron (SE) detector.
bool TKyrCom::GetDetectorSE() { return GetDetectorKind() != 0; }

bool TKyrCom::IsElectronDetector() { return GetDetectorSE(); }

QString TKyrCom::VersionText() { return QStringLiteral(KYR_VERSION); }
