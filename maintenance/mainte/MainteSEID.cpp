// The maintenance window's side of the SE/SI and CPD detector ramps: the
// SEID page's set values and voltage labels, and the detector choice the
// SE/SI ramp follows.
#include "foundation/config/InstalledOptions.h"
#include "foundation/link/InstrumentLink.h"
#include "maintenance/mainte/MainteApp.h"

#include <QLoggingCategory>

#include "foundation/controls/RZNEdit.h"
#include "foundation/windows/MainStripScan.h"
#include "maintenance/utility/CPDctrl.h"
#include "maintenance/utility/SEIDctrl.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"
#include "foundation/config/ParamHandle.h"
#include "foundation/link/KyrCom.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"

// Carries the choice between electron and ion detection to whichever detector is installed.
// SetupDetectorRamps has to run first: it makes the hidden edits that hold the set values and the
// one controller that ramps, and without them the mode methods do nothing. FollowDetectorChoice
// hands a choice to the CPD or the SE/SI methods, while ApplySEIDSelection starts only the SE/SI
// ramp from the current selection. The members seidLevelsElectron_ and cpdModeElectron_ remember
// the side last applied, because levels and beam shift are moved by differences that must not add
// up.
Q_DECLARE_LOGGING_CATEGORY(lcMainte)

namespace mainteseid
{
// The form is passed as parent and so owns the edit. It stays hidden and serves as the store of
// one set value, read back through Value().
TRealEdit* makeSEIDEdit(TMainteForm* form, const char* name, double min, double max, double value, int top, int left)
{
    auto* e = new TRealEdit(form);
    e->setObjectName(QLatin1String(name));
    e->setMinValue(min);
    e->setMaxValue(max);
    e->setValue(value);
    e->setGeometry(left, top, 80, 24);
    e->hide();
    return e;
}

TLabel* makeSEIDLabel(TMainteForm* form, const char* name, int top)
{
    auto* l = new TLabel(form);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(200, top, 80, 24);
    l->hide();
    return l;
}
} // namespace mainteseid

void TMainteForm::SetupDetectorRamps()
{
    // ReSE_VC stands for the whole set of edits and labels, which are made together. A later call
    // therefore keeps the values already adjusted and goes on to the controller.
    if (!ReSE_VC) {
        // SE collects electrons at up to +2 kV, SI ions at down to -2 kV.
        ReSE_VC = mainteseid::makeSEIDEdit(this, "ReSE_VC", 0.0, 2.0, 0.0, 20, 20);
        ReSE_Rate = mainteseid::makeSEIDEdit(this, "ReSE_Rate", 0.01, 5.0, 5.0, 20, 110);
        ReSE_Cont = mainteseid::makeSEIDEdit(this, "ReSE_Cont", -10.0, 10.0, 4.5, 20, 290);
        ReSE_Bright = mainteseid::makeSEIDEdit(this, "ReSE_Bright", -10.0, 10.0, 0.0, 20, 380);
        ReSI_VC = mainteseid::makeSEIDEdit(this, "ReSI_VC", -2.0, 0.0, 0.0, 50, 20);
        ReSI_Rate = mainteseid::makeSEIDEdit(this, "ReSI_Rate", 0.01, 5.0, 4.0, 50, 110);
        ReSI_Cont = mainteseid::makeSEIDEdit(this, "ReSI_Cont", -10.0, 10.0, 5.0, 50, 290);
        ReSI_Bright = mainteseid::makeSEIDEdit(this, "ReSI_Bright", -10.0, 10.0, 0.0, 50, 380);
        KyrLabVC_SE = mainteseid::makeSEIDLabel(this, "KyrLabVC_SE", 20);
        KyrLabVC_SI = mainteseid::makeSEIDLabel(this, "KyrLabVC_SI", 50);
        // Needs both labels to exist; it gives them their first text, "0.00 kV".
        ShowSEIDVoltages(0, 0);
    }
    // One ramp only: the SE/SI detector when both options are installed.
    if (MainHasOption("SEID")) {
        // The controller is built on the link, so none is made while KyrCom is null. A later call
        // tries again, and the CPD is not taken as a substitute meanwhile.
        if (!SEIDctrl && KyrCom)
            SEIDctrl = new TSEIDctrl(this, KyrCom);
    } else if (MainHasOption("CPD")) {
        if (!CPDctrl)
            CPDctrl = new TCPDctrl(this);
    }
}

void TMainteForm::SetSEIDMode(bool se)
{
    if (!SEIDctrl || !ReSE_VC)
        return;
    if (se)
        SEIDctrl->StartSE(ReSE_VC->Value(), ReSE_Rate->Value());
    else
        SEIDctrl->StartSI(ReSI_VC->Value(), ReSI_Rate->Value());
}

// Returns 0 for electrons, 1 for ions and 2 for neither. A forced selection wins over the detector
// buttons, and electrons win if both are down.
uint8_t TMainteForm::GetSEIDSelection() const
{
    if (SEIDSelectionForced)
        return SEIDForcedSelection;
    if (MainElectronDetectorDown())
        return 0;
    if (MainIonDetectorDown())
        return 1;
    return 2;
}

void TMainteForm::ApplySEIDSelection()
{
    switch (GetSEIDSelection()) {
    case 0:
        SetSEIDMode(true);
        break;
    case 1:
        SetSEIDMode(false);
        break;
    // Neither side chosen, or a forced value other than 0 and 1, starts no ramp and leaves one
    // under way alone.
    default:
        break;
    }
}

void TMainteForm::ShowSEIDVoltages(double se, double si)
{
    if (KyrLabVC_SE)
        SetCaption(KyrLabVC_SE, QString::number(se, 'f', 2) + QStringLiteral(" kV"));
    if (KyrLabVC_SI)
        SetCaption(KyrLabVC_SI, QString::number(si, 'f', 2) + QStringLiteral(" kV"));
}

void TMainteForm::ShiftSEIDLevels(bool electron)
{
    // The move below is relative, so a repeated call for the same side has to end here or the
    // difference would be added again.
    if (!ReSE_Cont || !KyrCom || seidLevelsElectron_ == electron)
        return;
    // The page's values are the levels of each side: the move is the
    // difference, so what the operator adjusted on top stays.
    const double sign = electron ? 1.0 : -1.0;
    // With the first page values, 4.5 for SE and 5.0 for SI, a change to electrons moves the
    // contrast by -0.5 and a change to ions by +0.5.
    const double contrast = (ReSE_Cont->Value() - ReSI_Cont->Value()) * sign;
    const double brightness = (ReSE_Bright->Value() - ReSI_Bright->Value()) * sign;
    try {
        KyrCom->SetContrast(KyrCom->GetContrast() + contrast);
        KyrCom->SetBrightness(KyrCom->GetBrightness() + brightness);
        seidLevelsElectron_ = electron;
    } catch (const Exception& e) {
        qCWarning(lcMainte) << "the detector levels could not be moved:" << e.Message();
    }
}

double TMainteForm::DetectorParam(const QString& table, const QString& name)
{
    // A table that is not there yet is not made here: that asks the operator.
    if (!Table(QLatin1String(kKyrDataBaseAlias), table).Exists())
        return 0.0;
    TParamHandle params;
    params.SetDataBaseName(QLatin1String(kKyrDataBaseAlias));
    params.SetTableName(table);
    params.Open();
    const QVariant v = params.GetParam(name);
    params.Close();
    bool ok = false;
    // Blanks around the number are accepted. Empty or non-numeric text gives 0.0, as a missing
    // table does, so a caller cannot tell either from a stored zero.
    const double value = v.toString().trimmed().toDouble(&ok);
    return ok ? value : 0.0;
}

void TMainteForm::SetCPDMode(bool electron)
{
    if (!CPDctrl)
        return;
    const QString table = QStringLiteral("CPDpara.db");
    const QString side = electron ? QStringLiteral("E-") : QStringLiteral("I-");
    const QString other = electron ? QStringLiteral("I-") : QStringLiteral("E-");
    try {
        // The two MCP values are absolute set values, so they are sent again even when the side
        // has not changed. Only the beam shift below depends on a change.
        CPDctrl->RampMcpIn(DetectorParam(table, side + QStringLiteral("IN")));
        CPDctrl->RampMcpBias(DetectorParam(table, side + QStringLiteral("BIAS")));
        if (cpdModeElectron_ == electron)
            return;
        const auto diff = [&](const char* axis) {
            // New side minus old side, read from the table at each call. If E-SHIFT-X is 3 and
            // I-SHIFT-X is 1, going to electrons adds 2 and going back takes 2 away, so an offset
            // set by hand survives.
            return DetectorParam(table, side + QLatin1String(axis)) - DetectorParam(table, other + QLatin1String(axis));
        };
        const double x = CPDctrl->GetBeamShiftX() + diff("SHIFT-X");
        const double y = CPDctrl->GetBeamShiftY() + diff("SHIFT-Y");
        // Both or neither: a shift outside the field is refused before either goes out.
        TCPDctrl::CheckBeamShift("X", x);
        TCPDctrl::CheckBeamShift("Y", y);
        CPDctrl->SetBeamShiftX(x);
        CPDctrl->SetBeamShiftY(y);
        cpdModeElectron_ = electron;
    } catch (const Exception& e) {
        qCWarning(lcMainte) << "the CPD could not follow the detector choice:" << e.Message();
        MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
    }
}

void TMainteForm::FollowDetectorChoice(bool electron)
{
    // With both options installed SetupDetectorRamps makes no CPDctrl, so this call returns at its
    // null check and the SE/SI branch does the work.
    if (MainHasOption("CPD"))
        SetCPDMode(electron);
    if (MainHasOption("SEID")) {
        SetSEIDMode(electron);
        ShiftSEIDLevels(electron);
    }
}
