#pragma once
// The A-type SEM Optics Controller window, made by the service window when
// the option "ASEM" is installed. So far it holds the column's optics record
// (`ZSEMData`) and the gun record, which the beam conditions, the screen
// manager and the maintenance window reach through `FormZSemAdj`; its
// controls come with the column adjustment windows.

#include <memory>

#include "columns/asem/ASEMTFEData.h"
#include "columns/asem/ZSEMData.h"
#include "columns/asem/ZTFEMonitorForm.h"
#include "platform/vcl/Forms.h"

class TFormZSemAdj : public TForm
{
    Q_OBJECT
public:
    explicit TFormZSemAdj(QWidget* parent = nullptr);
    ~TFormZSemAdj() override;

    std::unique_ptr<TZSEMData> ZSEMData;
    // The gun record behind ASEMTFEData, made with ZSEMData.
    std::unique_ptr<TASEMTFEData> TFEData;
    // The gun monitor behind FormZTFEMonitor, sampling from start-up.
    std::unique_ptr<TFormZTFEMonitor> TFEMonitor;

    void FormCreate(QObject* Sender) override;
};

extern TFormZSemAdj* FormZSemAdj;
