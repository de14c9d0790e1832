#pragma once
// The SEM condition selection and the beam-shift geometry as the program
// runs them: the ion condition set-up (screen manager, maintenance window
// with its aperture tables, overlay, timed messages) plus the SEM column
// windows with their data, on the simulated instrument. The A-type column's
// CAN link runs without a driver, so its setters only store what they send.

#include <memory>

#include "columns/sem/JSemAdjForm.h"
#include "columns/sem/SEMOpTableForm.h"
#include "columns/sem/SemAdjForm.h"
#include "columns/asem/ZSemAdjForm.h"
#include "columns/can/ZSEMCanIF.h"
#include "foundation/config/InstalledOptions.h"
#include "screens/ioncondition/tests/IonConditionFixture.h"

class SemCondTest : public IonConditionTest
{
protected:
    void SetUp() override
    {
        IonConditionTest::SetUp();
        FormJSemAdj = new TFormJSemAdj();
        FormJSemAdj->JSEMData = std::make_unique<TJSEMData>();
        FormZSemAdj = new TFormZSemAdj();
        FormZSemAdj->ZSEMData = std::make_unique<TZSEMData>();
        FormSemAdj = new TFormSemAdj();
        FormSemAdj->SEMData = std::make_unique<TSEMData>();
        FormSEMOpTable = new TFormSEMOpTable();
        eb().Owner = &owner;
    }
    void TearDown() override
    {
        delete CANCom;
        CANCom = nullptr;
        for (QWidget* w : { static_cast<QWidget*>(FormSEMOpTable), static_cast<QWidget*>(FormSemAdj),
                 static_cast<QWidget*>(FormZSemAdj), static_cast<QWidget*>(FormJSemAdj) })
            delete w;
        FormSEMOpTable = nullptr;
        FormSemAdj = nullptr;
        FormZSemAdj = nullptr;
        FormJSemAdj = nullptr;
        IonConditionTest::TearDown();
    }

    // 1 J-type, 3 A-type, 0 monitoring SEM only; the option of the kind is installed.
    void useSem(int type)
    {
        com().SetSemConstInt(37, type);
        install(type == 3 ? "ASEM" : type == 1 ? "JSEM" : "Monitoring SEM");
        if (type == 3 && !CANCom)
            CANCom = new TCANCom(&com());
    }
    static void install(const char* option) { KyrOption->SetOption(QLatin1String(option), true); }

    TScanCtrl& eb() { return *sm().GetEbScanCtrl(); }
    TBeamCtrl& beams() { return *sm().BeamCtrl; }
    TJSEMData& jsem() { return *FormJSemAdj->JSEMData; }
    TZSEMData& zsem() { return *FormZSemAdj->ZSEMData; }
};
