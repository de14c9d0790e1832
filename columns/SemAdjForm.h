#pragma once
// The SEM-1 Optics Controller window. So far it only holds the column's data
// (`SEMData`, created when the option "Monitoring SEM" is installed), which the
// beam conditions and the screen manager reach through `FormSemAdj`; its
// controls come with the column adjustment windows.

#include <memory>

#include "columns/SEMData.h"
#include "platform/vcl/Forms.h"

class TFormSemAdj : public TForm
{
    Q_OBJECT
public:
    explicit TFormSemAdj(QWidget* parent = nullptr);
    ~TFormSemAdj() override;

    std::unique_ptr<TSEMData> SEMData;
    // The scan-rotation zero reference (degrees): the window's zero button
    // stores the present scan rotation here and in the beam conditions'
    // RotationOffset.
    double ScanRotZero = 0.0;

    void FormCreate(QObject* Sender) override;
};

extern TFormSemAdj* FormSemAdj;
