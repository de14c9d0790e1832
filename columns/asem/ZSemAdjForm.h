#pragma once
// The A-type SEM Optics Controller window. So far it only holds the column's data
// (`ZSEMData`, created when the option "ASEM" is installed), which the
// beam conditions and the screen manager reach through `FormZSemAdj`; its
// controls come with the column adjustment windows.

#include <memory>

#include "columns/asem/ASEMTFEData.h"
#include "columns/asem/ZSEMData.h"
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

    void FormCreate(QObject* Sender) override;
};

extern TFormZSemAdj* FormZSemAdj;
