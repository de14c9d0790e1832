// The maintenance window's aperture optics: the rows' shifts and alignment
// values, the present lens values written into the present aperture's row,
// the panel-dial tables, and the chamber's infrared light buttons.
#include "foundation/link/InstrumentLink.h"
#include "maintenance/mainte/MainteApOptics.h"

#include <algorithm>

#include <QLoggingCategory>

#include "columns/fib/FibAdjForm.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/link/KyrCom.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Exceptions.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/vcl/ExtCtrls.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"

Q_DECLARE_LOGGING_CATEGORY(lcMainte)

namespace
{
const QString kApNo = QStringLiteral("AP-No");

// Reads fields of one row of the table of a voltage; a field the table does
// not have yet reads 0. False when the table or the row is missing or unreadable.
bool readRow(uint8_t accIndex, int32_t apNo, const QStringList& fields, std::vector<double>& values)
{
    // Sized and zeroed before anything can fail, so the callers may index or copy the values even
    // when the result is false.
    values.assign(fields.size(), 0.0);
    // A table object of its own lets any voltage be read without moving the cursor of Table_ApData
    // or changing which table is selected.
    Table t(QLatin1String(kKyrDataBaseAlias), TMainteForm::ApTableName(accIndex));
    try {
        if (!t.Exists())
            return false;
        t.Open();
        if (!t.Locate(kApNo, apNo))
            return false;
        for (int i = 0; i < fields.size(); ++i) {
            if (TField* f = t.FindField(fields[i]))
                values[i] = f->AsFloat();
        }
        return true;
    } catch (const Exception& e) {
        qCWarning(lcMainte) << "aperture table" << TMainteForm::ApTableName(accIndex) << "cannot be read:" << e.Message();
        return false;
    }
}
} // namespace

// The order is relied on: GetApAlignValues hands the values out in it, and presentApOptics takes
// the first four names for the Align1 values.
const QStringList& ApAlignFieldNames()
{
    static const QStringList names { QStringLiteral("Align1-ShiftX"), QStringLiteral("Align1-ShiftY"),
        QStringLiteral("Align1-TiltX"), QStringLiteral("Align1-TiltY"), QStringLiteral("Align2-ShiftX"),
        QStringLiteral("Align2-ShiftY"), QStringLiteral("Align2-TiltX"), QStringLiteral("Align2-TiltY") };
    return names;
}

// The six lens and stigma fields come first, then the eight alignment fields, 14 in all. The list
// is built once, at the first call.
const QStringList& ApOpticsFieldNames()
{
    static const QStringList names = QStringList { QStringLiteral("C.L."), QStringLiteral("O.L.C"),
                                         QStringLiteral("O.L.F"), QStringLiteral("O.L.S.F"), QStringLiteral("StigmaX"),
                                         QStringLiteral("StigmaY") }
        + ApAlignFieldNames();
    return names;
}

// Both shifts are set in every case: they are 0 when the result is false, and a column the table
// lacks reads 0 with the result still true.
bool TMainteForm::GetApShift(const TScanCtrl*, uint8_t accIndex, int32_t apNo, double& shiftX, double& shiftY)
{
    std::vector<double> v;
    const bool found = readRow(accIndex, apNo, { QStringLiteral("ShiftX"), QStringLiteral("ShiftY") }, v);
    shiftX = v[0];
    shiftY = v[1];
    return found;
}

bool TMainteForm::GetApAlignValues(const TScanCtrl*, uint8_t accIndex, int32_t apNo, std::array<double, 8>& values)
{
    std::vector<double> v;
    const bool found = readRow(accIndex, apNo, ApAlignFieldNames(), v);
    // Copies as many values as there are alignment names, so that list must not grow beyond the
    // eight places of the array.
    std::copy(v.begin(), v.end(), values.begin());
    return found;
}

// Writes into the table that is selected now, so SelectApTable must have run before; without a
// table or the row nothing is changed and the result is false. A column the table lacks is logged
// and skipped, while the other values are still stored and the result is true.
bool TMainteForm::writeApRow(int32_t apNo, const std::vector<std::pair<QString, double>>& values, const char* what)
{
    if (!Table_ApData)
        return false;
    try {
        Table& t = *Table_ApData;
        // The row must be found first, since Edit and Post work on the row the cursor stands on.
        if (!t.Locate(kApNo, apNo))
            return false;
        t.Edit();
        for (const auto& [name, value] : values) {
            if (TField* f = t.FindField(name))
                f->SetValue(value);
            else
                qCWarning(lcMainte) << "aperture table" << ApTableName(ApTableAccIndex) << "has no column" << name;
        }
        t.Post();
        return true;
    } catch (const Exception& e) {
        qCWarning(lcMainte) << what << "of aperture" << apNo << "were not stored:" << e.Message();
        return false;
    }
}

// Stores five lens values in the row of the aperture the link reports. O.L.C is not among them, so
// the row keeps the one it has; StoreApOpticsFull writes that too.
bool TMainteForm::StoreApOptics()
{
    if (!KyrCom)
        return false;
    try {
        const int32_t apNo = KyrCom->GetApNo();
        // The link is read while the arguments are built, before writeApRow starts. A failing read
        // therefore ends in the handler below with the row untouched.
        return writeApRow(apNo,
            { { QStringLiteral("C.L."), KyrCom->GetCLSet() }, { QStringLiteral("StigmaX"), KyrCom->GetStigmaXSet() },
                { QStringLiteral("StigmaY"), KyrCom->GetStigmaYSet() }, { QStringLiteral("O.L.F"), KyrCom->GetOLFSet() },
                { QStringLiteral("O.L.S.F"), KyrCom->GetOLSFSet() } },
            "the lens values");
    } catch (const Exception& e) {
        qCWarning(lcMainte) << "the lens values of the present aperture were not stored:" << e.Message();
        return false;
    }
}

// Collects column names and values for writeApRow. KyrCom must not be null, which the callers
// check, and a failing read is thrown on to them, so they never store a partial set.
std::vector<std::pair<QString, double>> TMainteForm::presentApOptics(bool withShift)
{
    std::vector<std::pair<QString, double>> v {
        { QStringLiteral("C.L."), KyrCom->GetCLSet() },
        { QStringLiteral("O.L.C"), KyrCom->GetOLCSet() },
        { QStringLiteral("O.L.F"), KyrCom->GetOLFSet() },
        { QStringLiteral("O.L.S.F"), KyrCom->GetOLSFSet() },
        { QStringLiteral("StigmaX"), KyrCom->GetStigmaXSet() },
        { QStringLiteral("StigmaY"), KyrCom->GetStigmaYSet() },
    };
    // The wide view is stored without the shift, so its row keeps the ShiftX and ShiftY it has.
    if (withShift) {
        v.emplace_back(QStringLiteral("ShiftX"), KyrCom->GetBeamShiftX());
        v.emplace_back(QStringLiteral("ShiftY"), KyrCom->GetBeamShiftY());
    }
    v.emplace_back(QStringLiteral("Contrast"), KyrCom->GetContrast());
    v.emplace_back(QStringLiteral("Brightness"), KyrCom->GetBrightness());
    v.emplace_back(QStringLiteral("AP-X address"), KyrCom->GetApPositionX());
    v.emplace_back(QStringLiteral("AP-Y address"), KyrCom->GetApPositionY());
    // The aligner values as the ion column's condition record has them.
    if (FormFibAdj && FormFibAdj->FIBData) {
        TFIBData& d = *FormFibAdj->FIBData;
        // Must follow the order of the first four names in ApAlignFieldNames, as the loop pairs
        // them by index. With these the list has 16 entries with the shift and 14 without.
        const double align[] = { d.GetAlign1ShiftX(), d.GetAlign1ShiftY(), d.GetAlign1TiltX(), d.GetAlign1TiltY() };
        for (int i = 0; i < 4; ++i)
            v.emplace_back(ApAlignFieldNames()[i], align[i]);
    }
    return v;
}

bool TMainteForm::StoreApOpticsFull()
{
    if (!KyrCom)
        return false;
    try {
        return writeApRow(KyrCom->GetApNo(), presentApOptics(true), "the optics");
    } catch (const Exception& e) {
        qCWarning(lcMainte) << "the optics of the present aperture were not stored:" << e.Message();
        return false;
    }
}

// Writes to the fixed row kWideViewApRow, whichever aperture is in place.
bool TMainteForm::StoreWideViewOptics(QObject*)
{
    if (!KyrCom)
        return false;
    try {
        return writeApRow(kWideViewApRow, presentApOptics(false), "the wide view's optics");
    } catch (const Exception& e) {
        qCWarning(lcMainte) << "the wide view's optics were not stored:" << e.Message();
        return false;
    }
}

bool TMainteForm::StoreApProbeCurrent()
{
    if (!KyrCom)
        return false;
    try {
        const TScanCtrl* fib = ScreenManager ? ScreenManager->GetFibScanCtrl() : nullptr;
        const TScanData* c = fib ? fib->GetCurrentCondition() : nullptr;
        // writeApRow writes to the selected table, so the table of the ion column's present
        // voltage is selected first; without a condition the last index is used again. The
        // selection stays changed afterwards.
        SelectApTable(c ? c->GetAccIndex() : ApTableAccIndex);
        return writeApRow(KyrCom->GetApNo(), { { QStringLiteral("ProbeCurrent"), KyrCom->GetProbeCurrent() } },
            "the probe current");
    } catch (const Exception& e) {
        qCWarning(lcMainte) << "the probe current of the present aperture was not stored:" << e.Message();
        return false;
    }
}

void TMainteForm::createFileNamePanel()
{
    // The shape is made before the label: of two sibling widgets the later one lies on top, and
    // the text would otherwise be hidden behind the yellow bar.
    Shape_FileName = new TShape(this);
    Shape_FileName->setObjectName(QStringLiteral("Shape_FileName"));
    Shape_FileName->setGeometry(8, 280, 320, 20);
    Shape_FileName->setBrushColor(clYellow);
    KyrLabel_FileName = new TKyrLabel(this);
    KyrLabel_FileName->setObjectName(QStringLiteral("KyrLabel_FileName"));
    KyrLabel_FileName->setCaption(QStringLiteral("No File"));
    KyrLabel_FileName->move(12, 282);
}

// createFileNamePanel must have run before. The tooltip repeats the path, so it can be read in
// full where the label has no room for it.
void TMainteForm::ShowOpticsFileName(const QString& path)
{
    KyrLabel_FileName->setCaption(path);
    Shape_FileName->setToolTip(path);
}

// All 32 steps start as 1, then the 14 values of head replace the first ones: indexes 0 to 5 hold
// 15, index 6 holds 13, index 13 holds 2, and 14 to 31 stay 1.
const std::array<int32_t, 32> TMainteForm::DialTuneBaseTable = [] {
    std::array<int32_t, 32> t {};
    t.fill(1);
    const int32_t head[] = { 15, 15, 15, 15, 15, 15, 13, 10, 6, 4, 2, 6, 4, 2 };
    std::copy(std::begin(head), std::end(head), t.begin());
    return t;
}();

void TMainteForm::SendDialTuneTable(int32_t dial, const std::array<int32_t, 32>& table)
{
    if (!KyrCom)
        return;
    try {
        KyrCom->SetDialTuneTable(dial, std::vector<int32_t>(table.begin(), table.end()));
    } catch (const Exception& e) {
        qCWarning(lcMainte) << "the tune table of dial" << dial << "was not sent:" << e.Message();
    }
}

void TMainteForm::createLightButtons()
{
    // Makes one button of the pair; both share the row, the size, the group and the click handler.
    // At 80 wide, the places 8 and 96 leave a gap of 8 between them.
    const auto button = [this](const char* name, const QString& caption, int left) {
        auto* b = new TKyrBtn(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setCaption(caption);
        b->setGeometry(left, 240, 80, 32);
        // One group for both, so pressing one button releases the other; the click handler depends
        // on that.
        b->setGroupIndex(kLightGroup);
        b->OnClick = [this](QObject* sender) { KyrBtn_IRLightClick(sender); };
        return b;
    };
    KyrBtn_IRLightOFF = button("KyrBtn_IRLightOFF", QStringLiteral("OFF"), 8);
    KyrBtn_IRLightON = button("KyrBtn_IRLightON", QStringLiteral("ON"), 96);
    // One of the pair is down from the start, so the group shows a definite state before the first
    // click.
    KyrBtn_IRLightOFF->setDown(true);
}

void TMainteForm::KyrBtn_IRLightClick(QObject*)
{
    if (!KyrCom)
        return;
    try {
        // Both buttons come here, and the state of ON alone decides: a click on OFF has released
        // ON, so kWordFalse is sent.
        KyrCom->SetIRLight(KyrBtn_IRLightON->Down() ? kWordTrue : kWordFalse);
    } catch (const Exception& e) {
        qCWarning(lcMainte) << "the infrared light was not switched:" << e.Message();
    }
}
