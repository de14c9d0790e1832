#include "autoproc/planning/FormProcPlanning.h"

#include <QString>

#include "autoproc/window/FormAutoProc.h"
#include "foundation/controls/KyrBtn.h"
#include "linkage/map/DefectMap.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

TFormProcPlanning* FormProcPlanning = nullptr;

namespace procplanning
{
TEdit* makeEdit(QWidget* parent, const char* name, const char* text, int x, int y)
{
    auto* e = new TEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setText(QLatin1String(text));
    e->setGeometry(x, y, 80, 24);
    return e;
}

TRadioButton* makeRadio(QWidget* parent, const char* name, const char* caption, int y)
{
    auto* r = new TRadioButton(parent);
    r->setObjectName(QLatin1String(name));
    r->setText(QLatin1String(caption));
    r->setGeometry(16, y, 160, 24);
    return r;
}
} // namespace procplanning

TFormProcPlanning::TFormProcPlanning(QWidget* parent)
    : TForm(parent)
{
    using procplanning::makeEdit;
    using procplanning::makeRadio;
    setObjectName(QStringLiteral("FormProcPlanning"));
    setWindowTitle(QStringLiteral("Process Planning Dialog"));
    resize(800, 600);
    RadioButtonTem = makeRadio(this, "RadioButtonTem", "Each Position", 16);
    RadioButtonTem->setChecked(true);
    RadioButtonRowBar = makeRadio(this, "RadioButtonRowBar", "Step Repeat", 44);
    RadioButtonWaferMap = makeRadio(this, "RadioButtonWaferMap", "Wafer Map", 72);

    DBEditStepCntX = makeEdit(this, "DBEditStepCntX", "4", 200, 16);
    DBEditStepCntY = makeEdit(this, "DBEditStepCntY", "4", 290, 16);
    DBEditRefPosiX = makeEdit(this, "DBEditRefPosiX", "    0.000", 200, 48);
    DBEditRefPosiY = makeEdit(this, "DBEditRefPosiY", "    0.000", 290, 48);
    DBEditRefPosiZ = makeEdit(this, "DBEditRefPosiZ", "    0.000", 380, 48);
    EditRefPosiBX = makeEdit(this, "EditRefPosiBX", "    0.000", 200, 76);
    EditRefPosiBY = makeEdit(this, "EditRefPosiBY", "    0.000", 290, 76);
    EditRefPosiBZ = makeEdit(this, "EditRefPosiBZ", "    0.000", 380, 76);
    EditRefPosiCX = makeEdit(this, "EditRefPosiCX", "    0.000", 200, 104);
    EditRefPosiCY = makeEdit(this, "EditRefPosiCY", "    0.000", 290, 104);
    EditRefPosiCZ = makeEdit(this, "EditRefPosiCZ", "    0.000", 380, 104);
    DBEditStepPitchX = makeEdit(this, "DBEditStepPitchX", "0", 200, 140);
    DBEditStepPitchY = makeEdit(this, "DBEditStepPitchY", "0", 290, 140);
    DBEditDeltaZX = makeEdit(this, "DBEditDeltaZX", "0", 380, 140);
    DBEditStepDeltaX = makeEdit(this, "DBEditStepDeltaX", "0", 200, 168);
    DBEditStepDeltaY = makeEdit(this, "DBEditStepDeltaY", "0", 290, 168);
    DBEditDeltaZY = makeEdit(this, "DBEditDeltaZY", "0", 380, 168);

    KyrBtnCalcDieInfo = new TKyrBtn(this);
    KyrBtnCalcDieInfo->setObjectName(QStringLiteral("KyrBtnCalcDieInfo"));
    KyrBtnCalcDieInfo->setCaption(QStringLiteral("Calc. Step Pitch"));
    KyrBtnCalcDieInfo->setGeometry(480, 140, 120, 52);
    KyrBtnCalcDieInfo->OnClick = [this](QObject* s) { KyrBtnCalcDieInfoClick(s); };

    PanelDieMapBase = new TPanel(this);
    PanelDieMapBase->setObjectName(QStringLiteral("PanelDieMapBase"));
    PanelDieMapBase->setGeometry(16, 210, 360, 360);
    DieMap = new TDefectMap(PanelDieMapBase);
    DieMap->setObjectName(QStringLiteral("DieMap"));
    DieMap->setGeometry(0, 0, 360, 360);
    DieMap->SetWaferSize(200.0);
    DefectMap = new TDefectMap(this);
    DefectMap->setObjectName(QStringLiteral("DefectMap"));
    DefectMap->setGeometry(400, 210, 360, 360);
    DefectMap->setVisible(false);
}

void TFormProcPlanning::KyrBtnCalcDieInfoClick(QObject*)
{
    const int nx = StrToInt(DBEditStepCntX->text().trimmed());
    const int ny = StrToInt(DBEditStepCntY->text().trimmed());
    const auto num = [](const TEdit* e) { return StrToFloat(e->text().trimmed()); };
    const double xa = num(DBEditRefPosiX), ya = num(DBEditRefPosiY), za = num(DBEditRefPosiZ);
    const double xb = num(EditRefPosiBX), yb = num(EditRefPosiBY), zb = num(EditRefPosiBZ);
    const double xc = num(EditRefPosiCX), yc = num(EditRefPosiCY), zc = num(EditRefPosiCZ);
    const auto per = [](double from, double to, int n) { return n > 1 ? (to - from) / (n - 1) : 0.0; };
    const struct {
        TEdit* edit;
        const char* field;
        double value;
    } results[] = {
        { DBEditStepPitchX, "StepPitchX", per(xa, xb, nx) },
        { DBEditStepPitchY, "StepPitchY", per(ya, yb, nx) },
        { DBEditDeltaZX, "DeltaZX", per(za, zb, nx) },
        { DBEditStepDeltaX, "StepDeltaX", per(xb, xc, ny) },
        { DBEditStepDeltaY, "StepDeltaY", per(yb, yc, ny) },
        { DBEditDeltaZY, "DeltaZY", per(zb, zc, ny) },
    };
    for (const auto& r : results)
        r.edit->setText(QString::asprintf("%8.3f", r.value));
    // The edits stand for the recipe's fields: the recipe being planned
    // takes the values as they are shown.
    Table* recipe = FormAutoProc ? FormAutoProc->RecipeDataSet() : nullptr;
    if (!recipe || !recipe->Active() || recipe->IsEmpty())
        return;
    recipe->Edit();
    for (const auto& r : results)
        recipe->FieldByName(QLatin1String(r.field)).SetAsFloat(StrToFloat(r.edit->text().trimmed()));
    recipe->Post();
}
