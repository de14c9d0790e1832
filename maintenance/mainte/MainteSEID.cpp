// The maintenance window's side of the SE/SI and CPD detector ramps: the
// SEID page's set values and voltage labels, and the detector choice the
// SE/SI ramp follows.
#include "maintenance/mainte/MainteApp.h"

#include "foundation/controls/RZNEdit.h"
#include "maintenance/utility/CPDctrl.h"
#include "maintenance/utility/SEIDctrl.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/KyrMainForm.h"
#include "shell/StartupMainForm.h"

namespace mainteseid
{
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

bool buttonDown(const TSpeedButton* b)
{
    return b && b->Down();
}
} // namespace mainteseid

void TMainteForm::SetupDetectorRamps()
{
    if (!ReSE_VC) {
        // SE collects electrons at up to +2 kV, SI ions at down to -2 kV.
        ReSE_VC = mainteseid::makeSEIDEdit(this, "ReSE_VC", 0.0, 2.0, 1.0, 20, 20);
        ReSE_Rate = mainteseid::makeSEIDEdit(this, "ReSE_Rate", 0.01, 5.0, 0.5, 20, 110);
        ReSI_VC = mainteseid::makeSEIDEdit(this, "ReSI_VC", -2.0, 0.0, -1.0, 50, 20);
        ReSI_Rate = mainteseid::makeSEIDEdit(this, "ReSI_Rate", 0.01, 5.0, 0.5, 50, 110);
        KyrLabVC_SE = mainteseid::makeSEIDLabel(this, "KyrLabVC_SE", 20);
        KyrLabVC_SI = mainteseid::makeSEIDLabel(this, "KyrLabVC_SI", 50);
        ShowSEIDVoltages(0, 0);
    }
    // One ramp only: the SE/SI detector when both options are installed.
    if (MainHasOption("SEID")) {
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

uint8_t TMainteForm::GetSEIDSelection() const
{
    if (SEIDSelectionForced)
        return SEIDForcedSelection;
    if (Form_KyrMain && mainteseid::buttonDown(Form_KyrMain->BtnDetecElec))
        return 0;
    if (Form_KyrMain && mainteseid::buttonDown(Form_KyrMain->BtnDetecIon))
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
