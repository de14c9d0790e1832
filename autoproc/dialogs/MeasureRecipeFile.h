#pragma once
// "Recipe Select": the measurement-recipe folders under "Measure_Recipe".
// So far it holds the loader that puts a recipe folder into the measure view.

#include <QString>

#include "platform/vcl/Forms.h"

class TKYRPropertyDlg_MeasureFile : public TForm
{
    Q_OBJECT
public:
    explicit TKYRPropertyDlg_MeasureFile(QWidget* parent = nullptr);

    // Loads the recipe folder (one holding "MesureRecipe.mri") into the
    // measure view: its name, lines and procedures, its output switches, and
    // status 1 when it has no reference image. False, with nothing changed,
    // for a folder that is no recipe; false after a message when a file of
    // the recipe is refused.
    bool LoadMeasureRecipe(const QString& folder);
};

extern TKYRPropertyDlg_MeasureFile* KYRPropertyDlg_MeasureFile;
