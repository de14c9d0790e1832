#pragma once
// The SEM-1 Optics Controller window. So far it only holds the column's data
// (`SEMData`, created when the option "Monitoring SEM" is installed), which the
// beam conditions and the screen manager reach through `FormSemAdj`; its
// controls come with the column adjustment windows.

#include <memory>

#include "columns/sem/SEMData.h"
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

    // --- Parking the SEM condition around the charge neutraliser (SemAdjCondition.cpp) ---
    // "Temp.sem" in the folder "SEM" of the common data location.
    [[nodiscard]] static QString TempConditionFile();
    // Saves the column's condition to "Temp.sem"; skipped while the main
    // window runs a neutralize condition (LastNeutralizeCondition not 16).
    bool SaveTempCondition();
    // Loads "Temp.sem" back into the column.
    bool RestoreTempCondition();
    // Loads a condition file into the column. The condition holds the
    // column data's shifts; the optics pages come with the column adjustment
    // windows. KeepImageSettings: contrast and brightness stay.
    bool LoadConditionFile(const QString& file, bool KeepImageSettings);
    bool SaveConditionFile(const QString& file);
    // How many condition files were loaded (tests read it).
    int ConditionLoads = 0;
};

extern TFormSemAdj* FormSemAdj;
