// The J-type adjust window's factor edits: aligner coil, deflection,
// magnification and field-size factors, the "NEW SEM" aligners 2 and 3, the
// SED factors, the AFC factors, the scan rotation offset, the acceleration
// maxima and the eucentric and high-resolution values. They share the lens
// edits' Enter, exit and step handling; a change reaches the column at once
// and marks the record's factors changed, but nothing here writes a file.
#include <cmath>

#include "columns/fib/AdjustControls.h"
#include "columns/sem/JSemAdjForm.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"

namespace jsemadjfactors
{
// Makes a titled group that belongs to its parent, so Qt deletes it along with the parent. The
// object name is set apart from the caption, which is only the text on screen.
TGroupBox* factorGroup(QWidget* parent, const char* name, const char* caption, QRect r)
{
    auto* g = new TGroupBox(QString::fromLatin1(caption), parent);
    g->setObjectName(QLatin1String(name));
    g->setGeometry(r);
    return g;
}

// The eight coil-factor suffixes of an aligner with their labels.
struct CoilFactor {
    // Joined to a control prefix and an aligner prefix to make the object names: "A1" and "SXUK"
    // give NumEdit_A1SXUK and UpDown_A1SXUK.
    const char* suffix;
    const char* label;
};
// The order is a contract with the edit, up-down, setter and getter arrays in buildAlignerFactors,
// which are read with the same index. Swapping two rows here alone would put the wrong label on a
// factor and leave the arithmetic unchanged. The first four rows fill the left column of a group
// and the last four the right one.
constexpr CoilFactor kCoilFactors[] = {
    { "SXUK", "SXU-K" },
    { "SYUK", "SYU-K" },
    { "TXUK", "TXU-K" },
    { "TYUK", "TYU-K" },
    { "SXLK", "SXL-K" },
    { "SYLK", "SYL-K" },
    { "TXLK", "TXL-K" },
    { "TYLK", "TYL-K" },
};
} // namespace jsemadjfactors

using adjustcontrols::Guarded;

// Builds the factor edits by handing a LensSpec per value to addLens, which ties an edit and an
// optional up-down to a setter and a getter of the record. It must run before buildCommands,
// because groups created here receive buttons there. The pages and groups not created here, such
// as GroupBox_AL1, GroupBox_SEDK and GrBox_BeamShift, must already exist.
void TFormJSemAdj::buildFactorControls()
{
    buildAlignerFactors();
    buildDetectorAndAfcFactors();
    buildLowerFactors();
}

void TFormJSemAdj::buildAlignerFactors()
{
    using M = TJSemMapping;
    using jsemadjfactors::kCoilFactors;
    // setterOf and getterOf turn a member function of the record into the callable a LensSpec
    // stores, so plain setters and hand-written lambdas fit the same field.
    const auto set = setterOf;
    const auto get = getterOf;
    // The aligner and field-size factors move the beam shift: its bars follow.
    const std::function<void()> shiftBars = [this] { setShiftBars(); };

    // Coil factors of aligners 1, 3 and 4: -2..2 in thousandths.
    struct Coils {
        // One aligner's eight factors as parallel arrays: index i means the same coil factor in
        // every array and in kCoilFactors.
        QWidget* box;
        const char* prefix;
        std::array<TNumEdit**, 8> edits;
        std::array<TUpDown**, 8> ups;
        std::array<void (TJSEMData::*)(double), 8> setters;
        std::array<double (TJSEMData::*)() const, 8> getters;
        // True for aligners 1 and 4 and false for 3. It decides whether a change of the factor
        // also redraws the beam shift bars.
        bool movesShift;
        // Y of the first coil row inside the group, below the controls that are already there.
        int top;
    };
    // These two groups must be created before the table below, which copies the pointer of
    // GroupBox_AL3 when it is initialised. Set later, the row would hold the old pointer and its
    // controls would get the wrong parent.
    GroupBox_AL2 = jsemadjfactors::factorGroup(TabSheet_AlignerNew, "GroupBox_AL2", "Align 2", QRect(4, 36, 300, 80));
    GroupBox_AL3 = jsemadjfactors::factorGroup(TabSheet_AlignerNew, "GroupBox_AL3", "Align 3", QRect(308, 36, 304, 232));
    const Coils coils[] = {
        { GroupBox_AL1, "A1",
            { &NumEdit_A1SXUK, &NumEdit_A1SYUK, &NumEdit_A1TXUK, &NumEdit_A1TYUK, &NumEdit_A1SXLK, &NumEdit_A1SYLK,
                &NumEdit_A1TXLK, &NumEdit_A1TYLK },
            { &UpDown_A1SXUK, &UpDown_A1SYUK, &UpDown_A1TXUK, &UpDown_A1TYUK, &UpDown_A1SXLK, &UpDown_A1SYLK,
                &UpDown_A1TXLK, &UpDown_A1TYLK },
            { &TJSEMData::SetAlign1ShiftXUK, &TJSEMData::SetAlign1ShiftYUK, &TJSEMData::SetAlign1TiltXUK,
                &TJSEMData::SetAlign1TiltYUK, &TJSEMData::SetAlign1ShiftXLK, &TJSEMData::SetAlign1ShiftYLK,
                &TJSEMData::SetAlign1TiltXLK, &TJSEMData::SetAlign1TiltYLK },
            { &TJSEMData::GetAlign1ShiftXUK, &TJSEMData::GetAlign1ShiftYUK, &TJSEMData::GetAlign1TiltXUK,
                &TJSEMData::GetAlign1TiltYUK, &TJSEMData::GetAlign1ShiftXLK, &TJSEMData::GetAlign1ShiftYLK,
                &TJSEMData::GetAlign1TiltXLK, &TJSEMData::GetAlign1TiltYLK },
            true, 124 },
        { GroupBox_AL4, "A4",
            { &NumEdit_A4SXUK, &NumEdit_A4SYUK, &NumEdit_A4TXUK, &NumEdit_A4TYUK, &NumEdit_A4SXLK, &NumEdit_A4SYLK,
                &NumEdit_A4TXLK, &NumEdit_A4TYLK },
            { &UpDown_A4SXUK, &UpDown_A4SYUK, &UpDown_A4TXUK, &UpDown_A4TYUK, &UpDown_A4SXLK, &UpDown_A4SYLK,
                &UpDown_A4TXLK, &UpDown_A4TYLK },
            { &TJSEMData::SetAlign4ShiftXUK, &TJSEMData::SetAlign4ShiftYUK, &TJSEMData::SetAlign4TiltXUK,
                &TJSEMData::SetAlign4TiltYUK, &TJSEMData::SetAlign4ShiftXLK, &TJSEMData::SetAlign4ShiftYLK,
                &TJSEMData::SetAlign4TiltXLK, &TJSEMData::SetAlign4TiltYLK },
            { &TJSEMData::GetAlign4ShiftXUK, &TJSEMData::GetAlign4ShiftYUK, &TJSEMData::GetAlign4TiltXUK,
                &TJSEMData::GetAlign4TiltYUK, &TJSEMData::GetAlign4ShiftXLK, &TJSEMData::GetAlign4ShiftYLK,
                &TJSEMData::GetAlign4TiltXLK, &TJSEMData::GetAlign4TiltYLK },
            true, 124 },
        { GroupBox_AL3, "A3",
            { &NumEdit_A3SXUK, &NumEdit_A3SYUK, &NumEdit_A3TXUK, &NumEdit_A3TYUK, &NumEdit_A3SXLK, &NumEdit_A3SYLK,
                &NumEdit_A3TXLK, &NumEdit_A3TYLK },
            { &UpDown_A3SXUK, &UpDown_A3SYUK, &UpDown_A3TXUK, &UpDown_A3TYUK, &UpDown_A3SXLK, &UpDown_A3SYLK,
                &UpDown_A3TXLK, &UpDown_A3TYLK },
            { &TJSEMData::SetAlign3ShiftXUK, &TJSEMData::SetAlign3ShiftYUK, &TJSEMData::SetAlign3TiltXUK,
                &TJSEMData::SetAlign3TiltYUK, &TJSEMData::SetAlign3ShiftXLK, &TJSEMData::SetAlign3ShiftYLK,
                &TJSEMData::SetAlign3TiltXLK, &TJSEMData::SetAlign3TiltYLK },
            { &TJSEMData::GetAlign3ShiftXUK, &TJSEMData::GetAlign3ShiftYUK, &TJSEMData::GetAlign3TiltXUK,
                &TJSEMData::GetAlign3TiltYUK, &TJSEMData::GetAlign3ShiftXLK, &TJSEMData::GetAlign3ShiftYLK,
                &TJSEMData::GetAlign3TiltXLK, &TJSEMData::GetAlign3TiltYLK },
            false, 124 },
    };
    for (const Coils& c : coils) {
        for (int i = 0; i < 8; ++i) {
            // The joined names need variables of their own: constData() points into them and must
            // stay valid until addLens returns.
            const QByteArray edit = QByteArray("NumEdit_") + c.prefix + kCoilFactors[i].suffix;
            const QByteArray up = QByteArray("UpDown_") + c.prefix + kCoilFactors[i].suffix;
            // Entries 0 to 3 go to the left column at x 6 and 4 to 7 to the right one at 150. With
            // a top of 124 the rows lie at 124, 150, 176 and 202, so entry 5 stands at x 150, y
            // 150.
            const int x = i < 4 ? 6 : 150;
            const int y = c.top + (i % 4) * 26;
            adjustcontrols::Label(c.box, nullptr, QString::fromLatin1(kCoilFactors[i].label), x, y + 3);
            // The names live as long as the controls: Qt copies them.
            Lens& l = addLens(c.box,
                { edit.constData(), up.constData(), c.edits[i], c.ups[i], "%7.3f", -2.0, 2.0, -2000, 2000, 1,
                    M::Scale1000, set(c.setters[i]), get(c.getters[i]) },
                x + 44, y, 64);
            // Aligner 3 gets no follow-up, since its coil factors do not move the beam shift.
            if (c.movesShift)
                l.After = shiftBars;
            // A factor of 1.0 is the neutral start. Edit and up-down are set separately and must
            // agree: at Scale1000 the value 1.0 is position 1000, and the limits of -2 and 2 are
            // -2000 and 2000.
            l.Edit->setDoubleValue(1.0);
            l.Up->setPosition(1000);
        }
    }

    // Deflection and magnification factors.
    GroupBox_DEF = jsemadjfactors::factorGroup(TabSheet_Aligner, "GroupBox_DEF", "DEF", QRect(4, 238, 608, 100));
    // A label together with the full description of its edit, so the three tables below can be
    // laid out by short loops. The order of the rows is the order on the screen.
    struct Factor {
        const char* label;
        LensSpec spec;
    };
    const Factor def[] = {
        { "Vax", { "NumEdit_Vax", "UpDown_Vax", &NumEdit_Vax, &UpDown_Vax, "%7.3f", -2.0, 2.0, -2000, 2000, 1,
                     M::Scale1000, set(&TJSEMData::SetVax), get(&TJSEMData::GetVax) } },
        { "Vay", { "NumEdit_Vay", "UpDown_Vay", &NumEdit_Vay, &UpDown_Vay, "%7.3f", -2.0, 2.0, -2000, 2000, 1,
                     M::Scale1000, set(&TJSEMData::SetVay), get(&TJSEMData::GetVay) } },
        { "Vbx", { "NumEdit_Vbx", "UpDown_Vbx", &NumEdit_Vbx, &UpDown_Vbx, "%7.3f", -2.0, 2.0, -2000, 2000, 1,
                     M::Scale1000, set(&TJSEMData::SetVbx), get(&TJSEMData::GetVbx) } },
        { "Vby", { "NumEdit_Vby", "UpDown_Vby", &NumEdit_Vby, &UpDown_Vby, "%7.3f", -2.0, 2.0, -2000, 2000, 1,
                     M::Scale1000, set(&TJSEMData::SetVby), get(&TJSEMData::GetVby) } },
        { "Cax", { "NumEdit_Cax", "UpDown_Cax", &NumEdit_Cax, &UpDown_Cax, "%7.3f", -2.0, 2.0, -2000, 2000, 1,
                     M::Scale1000, set(&TJSEMData::SetCax), get(&TJSEMData::GetCax) } },
        { "Cay", { "NumEdit_Cay", "UpDown_Cay", &NumEdit_Cay, &UpDown_Cay, "%7.3f", -2.0, 2.0, -2000, 2000, 1,
                     M::Scale1000, set(&TJSEMData::SetCay), get(&TJSEMData::GetCay) } },
        { "Cbx", { "NumEdit_Cbx", "UpDown_Cbx", &NumEdit_Cbx, &UpDown_Cbx, "%7.3f", -2.0, 2.0, -2000, 2000, 1,
                     M::Scale1000, set(&TJSEMData::SetCbx), get(&TJSEMData::GetCbx) } },
        { "Cby", { "NumEdit_Cby", "UpDown_Cby", &NumEdit_Cby, &UpDown_Cby, "%7.3f", -2.0, 2.0, -2000, 2000, 1,
                     M::Scale1000, set(&TJSEMData::SetCby), get(&TJSEMData::GetCby) } },
        { "MAG X", { "NumEdit_MagAdjustX", "UpDown_MagAdjustX", &NumEdit_MagAdjustX, &UpDown_MagAdjustX, "%7.3f", -2.0,
                       2.0, -2000, 2000, 1, M::Scale1000, set(&TJSEMData::SetMagXK), get(&TJSEMData::GetMagXK) } },
        { "MAG Y", { "NumEdit_MagAdjustY", "UpDown_MagAdjustY", &NumEdit_MagAdjustY, &UpDown_MagAdjustY, "%7.3f", -2.0,
                       2.0, -2000, 2000, 1, M::Scale1000, set(&TJSEMData::SetMagYK), get(&TJSEMData::GetMagYK) } },
        { "Ratio X", { "NumEdit_MagRatioKx", "UpDown_MagRatioKx", &NumEdit_MagRatioKx, &UpDown_MagRatioKx, "%7.3f",
                         -2.0, 2.0, -2000, 2000, 1, M::Scale1000, set(&TJSEMData::SetMagRatioXK),
                         get(&TJSEMData::GetMagRatioXK) } },
        { "Ratio Y", { "NumEdit_MagRatioKy", "UpDown_MagRatioKy", &NumEdit_MagRatioKy, &UpDown_MagRatioKy, "%7.3f",
                         -2.0, 2.0, -2000, 2000, 1, M::Scale1000, set(&TJSEMData::SetMagRatioYK),
                         get(&TJSEMData::GetMagRatioYK) } },
    };
    // Counts the entries for the layout and is reset to 0 before the field-size and the "NEW SEM"
    // tables.
    int i = 0;
    for (const Factor& f : def) {
        // Four factors to a row, 150 pixels apart, rows 26 apart. Entry 5, "Cay", gets column 1
        // and row 1 and so x 156, y 44. The twelve entries fill three rows, the last at y 70; a
        // fourth would start at 96 and run out of the group, which is 100 high.
        const int x = 6 + (i % 4) * 150;
        const int y = 18 + (i / 4) * 26;
        adjustcontrols::Label(GroupBox_DEF, nullptr, QString::fromLatin1(f.label), x, y + 3);
        Lens& l = addLens(GroupBox_DEF, f.spec, x + 46, y, 64);
        l.Edit->setDoubleValue(1.0);
        l.Up->setPosition(1000);
        ++i;
    }

    // Field-size factors of the beam shift, in tenths.
    const Factor fs[] = {
        { "FS XX", { "NumEdit_FSXXK", "UpDown_FSXXK", &NumEdit_FSXXK, &UpDown_FSXXK, "%7.3f", -2000.0, 2000.0, -20000,
                       20000, 1, M::Scale10, set(&TJSEMData::SetFSXXK), get(&TJSEMData::GetFSXXK) } },
        { "FS XY", { "NumEdit_FSXYK", "UpDown_FSXYK", &NumEdit_FSXYK, &UpDown_FSXYK, "%7.3f", -2000.0, 2000.0, -20000,
                       20000, 1, M::Scale10, set(&TJSEMData::SetFSXYK), get(&TJSEMData::GetFSXYK) } },
        { "FS YX", { "NumEdit_FSYXK", "UpDown_FSYXK", &NumEdit_FSYXK, &UpDown_FSYXK, "%7.3f", -2000.0, 2000.0, -20000,
                       20000, 1, M::Scale10, set(&TJSEMData::SetFSYXK), get(&TJSEMData::GetFSYXK) } },
        { "FS YY", { "NumEdit_FSYYK", "UpDown_FSYYK", &NumEdit_FSYYK, &UpDown_FSYYK, "%7.3f", -2000.0, 2000.0, -20000,
                       20000, 1, M::Scale10, set(&TJSEMData::SetFSYYK), get(&TJSEMData::GetFSYYK) } },
    };
    i = 0;
    for (const Factor& f : fs) {
        const int x = 6 + i * 150;
        TLabel* label = adjustcontrols::Label(GrBox_BeamShift, nullptr, QString::fromLatin1(f.label), x, 77);
        Lens& l = addLens(GrBox_BeamShift, f.spec, x + 46, 74, 64);
        // These factors scale the beam shift, so a change has to move its bars too. The deflection
        // and magnification factors above need no such step.
        l.After = shiftBars;
        // The entry is recognised by the address of its edit field. FS XY is a cross term and
        // starts at 0.0; the others start at 1.0.
        const double initial = f.spec.editField == &NumEdit_FSXYK ? 0.0 : 1.0;
        l.Edit->setDoubleValue(initial);
        // At Scale10 the start value 1.0 is position 10 and 0.0 is position 0. The limits follow
        // the same rule: 2000.0 is position 20000.
        l.Up->setPosition(jsemmapping::PositionOf(M::Scale10, initial));
        // The cross term of Y on X is not adjusted on this column.
        if (f.spec.editField == &NumEdit_FSYXK) {
            // The controls are hidden, not left out, so NumEdit_FSYXK and UpDown_FSYXK still point
            // to real objects and the entry stays registered like its neighbours. The label is
            // hidden too, or it would stand alone in the row.
            label->hide();
            l.Edit->hide();
            l.Up->hide();
        }
        ++i;
    }

    // "NEW SEM" aligners 2 and 3, in hundredths.
    const Factor newAligners[] = {
        { "X", { "NumEdit_AL2X", "UpDown_AL2X", &NumEdit_AL2X, &UpDown_AL2X, "%7.3f", -100.0, 100.0, -10000, 10000, 1,
                   M::Scale100, set(&TJSEMData::SetAlign2X), get(&TJSEMData::GetAlign2X) } },
        { "Y", { "NumEdit_AL2Y", "UpDown_AL2Y", &NumEdit_AL2Y, &UpDown_AL2Y, "%7.3f", -100.0, 100.0, -10000, 10000, 1,
                   M::Scale100, set(&TJSEMData::SetAlign2Y), get(&TJSEMData::GetAlign2Y) } },
        { "Shift X", { "NumEdit_AL3ShiftX", "UpDown_AL3ShiftX", &NumEdit_AL3ShiftX, &UpDown_AL3ShiftX, "%7.3f", -100.0,
                         100.0, -10000, 10000, 1, M::Scale100, set(&TJSEMData::SetAlign3ShiftX),
                         get(&TJSEMData::GetAlign3ShiftX) } },
        { "Shift Y", { "NumEdit_AL3ShiftY", "UpDown_AL3ShiftY", &NumEdit_AL3ShiftY, &UpDown_AL3ShiftY, "%7.3f", -100.0,
                         100.0, -10000, 10000, 1, M::Scale100, set(&TJSEMData::SetAlign3ShiftY),
                         get(&TJSEMData::GetAlign3ShiftY) } },
        { "Tilt X", { "NumEdit_AL3TiltX", "UpDown_AL3TiltX", &NumEdit_AL3TiltX, &UpDown_AL3TiltX, "%7.3f", -150.0,
                        150.0, -15000, 15000, 1, M::Scale100, set(&TJSEMData::SetAlign3TiltX),
                        get(&TJSEMData::GetAlign3TiltX) } },
        { "Tilt Y", { "NumEdit_AL3TiltY", "UpDown_AL3TiltY", &NumEdit_AL3TiltY, &UpDown_AL3TiltY, "%7.3f", -150.0,
                        150.0, -15000, 15000, 1, M::Scale100, set(&TJSEMData::SetAlign3TiltY),
                        get(&TJSEMData::GetAlign3TiltY) } },
    };
    i = 0;
    for (const Factor& f : newAligners) {
        // The first two entries belong to aligner 2 and the other four to aligner 3, so the order
        // of the table decides the group. Rows count from 0 again in the second group: entry 2
        // stands at y 18 and entry 5 at y 96, which is above the coil factors that begin at 124.
        QWidget* box = i < 2 ? static_cast<QWidget*>(GroupBox_AL2) : GroupBox_AL3;
        const int y = 18 + (i < 2 ? i : i - 2) * 26;
        adjustcontrols::Label(box, nullptr, QString::fromLatin1(f.label), 6, y + 3);
        // At Scale100 the shift range of -100 to 100 is -10000 to 10000 positions. The two tilts
        // reach further, to 150 and so 15000. No start value is given here, unlike for the factors
        // above.
        addLens(box, f.spec, 70, y);
        ++i;
    }
}

void TFormJSemAdj::buildDetectorAndAfcFactors()
{
    using M = TJSemMapping;
    const auto set = setterOf;
    const auto get = getterOf;
    // Extends the aligner version with the start values and with whether the detector is fitted.
    struct Factor {
        const char* label;
        LensSpec spec;
        double initial;
        bool enabled;
        // Start position of the up-down, given by hand and not worked out from `initial`, because
        // the two do not agree in every row.
        int position;
    };
    // The up-downs of the unfitted detectors' A3 and A4 start at 100 like K3
    // and K4; they are disabled and never applied.
    const Factor sed[] = {
        { "K1(W)", { "NumEdit_SEDK_K1", "UpDown_SEDK_K1", &NumEdit_SEDK_K1, &UpDown_SEDK_K1, "%4.2f", 0, 5.0, 0, 500, 1,
                       M::Scale100, set(&TJSEMData::SetSedK1), get(&TJSEMData::GetSedK1) }, 1.0, true, 100 },
        { "K2(R)", { "NumEdit_SEDK_K2", "UpDown_SEDK_K2", &NumEdit_SEDK_K2, &UpDown_SEDK_K2, "%4.2f", 0, 5.0, 0, 500, 1,
                       M::Scale100, set(&TJSEMData::SetSedK2), get(&TJSEMData::GetSedK2) }, 1.0, true, 100 },
        { "A1(W)", { "NumEdit_SEDK_A1", "UpDown_SEDK_A1", &NumEdit_SEDK_A1, &UpDown_SEDK_A1, "%4.2f", -10.0, 10.0,
                       -1000, 1000, 1, M::Scale100, set(&TJSEMData::SetSedA1), get(&TJSEMData::GetSedA1) }, 0.0, true, 0 },
        { "A2(R)", { "NumEdit_SEDK_A2", "UpDown_SEDK_A2", &NumEdit_SEDK_A2, &UpDown_SEDK_A2, "%4.2f", -10.0, 10.0,
                       -1000, 1000, 1, M::Scale100, set(&TJSEMData::SetSedA2), get(&TJSEMData::GetSedA2) }, 0.0, true, 0 },
        { "K3", { "NumEdit_SEDK_K3", "UpDown_SEDK_K3", &NumEdit_SEDK_K3, &UpDown_SEDK_K3, "%4.2f", 0, 5.0, 0, 500, 1,
                    M::Scale100, set(&TJSEMData::SetSedK3), get(&TJSEMData::GetSedK3) }, 1.0, false, 100 },
        { "K4", { "NumEdit_SEDK_K4", "UpDown_SEDK_K4", &NumEdit_SEDK_K4, &UpDown_SEDK_K4, "%4.2f", 0, 5.0, 0, 500, 1,
                    M::Scale100, set(&TJSEMData::SetSedK4), get(&TJSEMData::GetSedK4) }, 1.0, false, 100 },
        { "A3", { "NumEdit_SEDK_A3", "UpDown_SEDK_A3", &NumEdit_SEDK_A3, &UpDown_SEDK_A3, "%4.2f", -10.0, 10.0, -200,
                    200, 1, M::Scale100, set(&TJSEMData::SetSedA3), get(&TJSEMData::GetSedA3) }, 0.0, false, 100 },
        { "A4", { "NumEdit_SEDK_A4", "UpDown_SEDK_A4", &NumEdit_SEDK_A4, &UpDown_SEDK_A4, "%4.2f", -10.0, 10.0, -200,
                    200, 1, M::Scale100, set(&TJSEMData::SetSedA4), get(&TJSEMData::GetSedA4) }, 0.0, false, 100 },
    };
    int i = 0;
    for (const Factor& f : sed) {
        // Two rows of four: the factors of the fitted detectors, K1, K2, A1 and A2, at y 18 and
        // the unfitted ones at y 44. The "Use" boxes that buildDetectorCommands adds to the same
        // group start at y 70, just below.
        const int x = 6 + (i % 4) * 150;
        const int y = 18 + (i / 4) * 26;
        TLabel* label = adjustcontrols::Label(GroupBox_SEDK, nullptr, QString::fromLatin1(f.label), x, y + 3);
        Lens& l = addLens(GroupBox_SEDK, f.spec, x + 44, y, 60);
        // A change of a gain or offset factor redraws the SED bars, as the mode buttons do in
        // their click handlers.
        l.After = [this] { RefreshSedScrollBars(); };
        // The page shows the factors of the two fitted detectors only.
        l.Refreshed = f.enabled;
        // Start values for display. Where the detector is fitted, 1.0 goes with position 100 and
        // 0.0 with position 0.
        l.Edit->setDoubleValue(f.initial);
        l.Up->setPosition(f.position);
        label->setEnabled(f.enabled);
        l.Edit->setEnabled(f.enabled);
        l.Up->setEnabled(f.enabled);
        ++i;
    }

    // AFC factors: no up-downs.
    QWidget* afc = TabSheet_AutoFocus;
    // The groups come before the table because its rows copy their pointers. buildDetectorCommands
    // later puts the "Dynamic Scan Mode" button into this one and the Surface, Cross, None and
    // Save buttons into GroupBox_AFCTiltCorrect.
    GroupBox_DynamicScan = jsemadjfactors::factorGroup(afc, "GroupBox_DynamicScan", "Dynamic Scan", QRect(4, 2, 300, 130));
    GroupBox_AFCK = jsemadjfactors::factorGroup(afc, "GroupBox_AFCK", "AFC Corection", QRect(308, 2, 304, 130));
    GroupBox_AFCTiltCorrect
        = jsemadjfactors::factorGroup(afc, "GroupBox_AFCTiltCorrect", "AFC Tilt Correct", QRect(4, 300, 608, 60));
    // A shorter form of LensSpec for edits without an up-down. The loop below fills in what the
    // entries have in common.
    struct Afc {
        QWidget* box;
        const char* label;
        const char* name;
        TNumEdit** field;
        const char* format;
        std::function<void(TJSEMData&, double)> set;
        // Empty for a value that is not read back from the record; the loop then turns the refresh
        // off for that edit.
        std::function<double(const TJSEMData&)> get;
        int x, y;
    };
    const Afc afcs[] = {
        { GroupBox_DynamicScan, "AFC Offset", "NumEdit_AFCOffset", &NumEdit_AFCOffset, "%5.1f",
            set(&TJSEMData::SetAfcOffset), nullptr, 6, 100 },
        { GroupBox_DynamicScan, "AFC Scan K", "NumEdit_AFCScanK", &NumEdit_AFCScanK, "%7.2f",
            set(&TJSEMData::SetAfcScanK), get(&TJSEMData::GetAfcScanK), 6, 50 },
        { GroupBox_DynamicScan, "AFC-OL K", "NumEdit_AFC_OL_K", &NumEdit_AFC_OL_K, "%7.3f",
            set(&TJSEMData::SetAfcOLRate), get(&TJSEMData::GetAfcOLRate), 6, 76 },
        { GroupBox_AFCK, "DEF X K", "NumEdit_AFCDEFXK", &NumEdit_AFCDEFXK, "%7.2f", set(&TJSEMData::SetAfcDefXK),
            get(&TJSEMData::GetAfcDefXK), 6, 20 },
        { GroupBox_AFCK, "DEF Y K", "NumEdit_AFCDEFYK", &NumEdit_AFCDEFYK, "%7.2f", set(&TJSEMData::SetAfcDefYK),
            get(&TJSEMData::GetAfcDefYK), 6, 46 },
        { GroupBox_AFCK, "Stig X K", "NumEdit_AFCStigXK", &NumEdit_AFCStigXK, "%7.2f", set(&TJSEMData::SetAfcStigXK),
            get(&TJSEMData::GetAfcStigXK), 6, 72 },
        { GroupBox_AFCK, "Stig Y K", "NumEdit_AFCStigYK", &NumEdit_AFCStigYK, "%7.2f", set(&TJSEMData::SetAfcStigYK),
            get(&TJSEMData::GetAfcStigYK), 6, 98 },
        // Stored for the tilt correction, never sent.
        { GroupBox_AFCTiltCorrect, "AFC Base Scan K ( /um at 55deg)", "NumEdit_AFCScanKBaseK", &NumEdit_AFCScanKBaseK,
            "%8.3f", [](TJSEMData& d, double v) { d.AfcTiltK = v; }, [](const TJSEMData& d) { return d.AfcTiltK; }, 6,
            24 },
    };
    for (const Afc& a : afcs) {
        TLabel* label = adjustcontrols::Label(a.box, nullptr, QString::fromLatin1(a.label), a.x, a.y + 3);
        // The label of the base scan factor is too long for the usual gap of 80 pixels, so its
        // edit starts at 200. The others start at 6 + 80 = 86.
        const int editX = a.field == &NumEdit_AFCScanKBaseK ? 200 : a.x + 80;
        // With no up-down name or field, the up-down limits stay 0 and the scale has nothing to
        // act on. The edits share the range -100 to 100.
        Lens& l = addLens(a.box,
            { a.name, nullptr, a.field, nullptr, a.format, -100.0, 100.0, 0, 0, 0, M::Scale100, a.set, a.get }, editX,
            a.y);
        // An empty std::function converts to false. The AFC offset has no getter, so it must be
        // left out of the refresh; calling an empty std::function would throw
        // std::bad_function_call.
        l.Refreshed = static_cast<bool>(a.get);
        // The offset edit is created and then hidden with its label, which keeps NumEdit_AFCOffset
        // a valid pointer.
        if (a.field == &NumEdit_AFCOffset) {
            label->hide();
            l.Edit->hide();
        }
    }
}

void TFormJSemAdj::buildLowerFactors()
{
    using M = TJSemMapping;
    // These edits take whole numbers: the value is rounded before it is used.
    auto whole = [](std::function<void(TJSEMData&, double)> f) {
        // Wraps a setter so that it receives the rounded value. In the default rounding mode
        // nearbyint takes halves to the even neighbour: 2.4 and 2.5 both give 2, and 3.5 gives 4.
        // The setter is captured by value because the wrapper outlives this call.
        return [f](TJSEMData& d, double v) { f(d, std::nearbyint(v)); };
    };
    // One row of the "Else" or "EU/HR" page: where it stands, how its value is applied and what it
    // shows at first.
    struct Value {
        QWidget* page;
        const char* label;
        LensSpec spec;
        double initial;
        int y;
        // Left at true by the rows that wrap their setter in `whole`. Rotation Offset alone turns
        // it off and keeps its fraction. The two must go together, or the edit would show a number
        // other than the one applied.
        bool wholeNumber = true;
    };
    // Units matter to the readers of these values: KyrBtn_HRClick takes HRDeltaZ in millimetres
    // and the tilt limits in degrees, and multiplies them by 1000 for the stage. "EU WD" sets the
    // same working distance that "Go HR" shortens and "Go Eucentric" lengthens again.
    const Value values[] = {
        { TabSheet_Else, "Rotation Offset",
            { "NumEdit_ScanRotOffset", "UpDown_ScanRotOffset", &NumEdit_ScanRotOffset, &UpDown_ScanRotOffset, "%8.3f",
                -180.0, 180.0, -18000, 18000, 1, M::Scale10, setterOf(&TJSEMData::SetScanRotOffset),
                getterOf(&TJSEMData::GetScanRotOffset) },
            0.0, 12, false },
        { TabSheet_Else, "Ue MAX",
            { "NumEdit_UeMax", nullptr, &NumEdit_UeMax, nullptr, "%4.1f", 0, 30.0, 0, 0, 0, M::Scale10,
                whole([](TJSEMData& d, double v) {
                    // The maximum goes straight to the link and not through a setter of the
                    // record, so the record's changed mark is set by hand. It comes second, so a
                    // send that throws leaves the record unmarked. "Ub MAX" below works the same
                    // way.
                    KyrCom->SetSemUeMax(v);
                    d.FactorChanged = true;
                }),
                nullptr },
            15.0, 64 },
        { TabSheet_Else, "Ub MAX",
            { "NumEdit_UbMax", nullptr, &NumEdit_UbMax, nullptr, "%4.1f", 0, 30.0, 0, 0, 0, M::Scale10,
                whole([](TJSEMData& d, double v) {
                    KyrCom->SetSemUbMax(v);
                    d.FactorChanged = true;
                }),
                nullptr },
            25.0, 90 },
        { TabSheet_Else, "Beam Size (nm)",
            { "NumEdit_BeamSize", nullptr, &NumEdit_BeamSize, nullptr, "%6.0f", 1, 10000, 0, 0, 0, M::Scale10,
                whole([](TJSEMData& d, double v) { d.BeamSize = v; }), nullptr },
            100.0, 116 },
        { TabSheet_HREU, "EU WD (mm)",
            { "NumEdit_EuWD", nullptr, &NumEdit_EuWD, nullptr, "%4.1f", 0, 10.0, 0, 0, 0, M::Scale10,
                whole(setterOf(&TJSEMData::SetWD)), nullptr },
            4.0, 12 },
        { TabSheet_HREU, "HR delta Z (mm)",
            { "NumEdit_HRdeltaZ", nullptr, &NumEdit_HRdeltaZ, nullptr, "%4.1f", 0, 10.0, 0, 0, 0, M::Scale10,
                whole([](TJSEMData& d, double v) { d.HRDeltaZ = v; }), nullptr },
            2.0, 38 },
        { TabSheet_HREU, "HR MIN Tilt (deg)",
            { "NumEdit_HRMinTilt", nullptr, &NumEdit_HRMinTilt, nullptr, "%4.1f", 0, 60.0, 0, 0, 0, M::Scale10,
                whole([](TJSEMData& d, double v) { d.HRMinTilt = v; }), nullptr },
            15.0, 64 },
        { TabSheet_HREU, "HR MAX Tilt (deg)",
            { "NumEdit_HRMaxTilt", nullptr, &NumEdit_HRMaxTilt, nullptr, "%4.1f", 0, 60.0, 0, 0, 0, M::Scale10,
                whole([](TJSEMData& d, double v) { d.HRMaxTilt = v; }), nullptr },
            55.0, 90 },
    };
    for (const Value& v : values) {
        adjustcontrols::Label(v.page, nullptr, QString::fromLatin1(v.label), 160, v.y + 3);
        Lens& l = addLens(v.page, v.spec, 280, v.y);
        // Not one of these edits is refreshed from the record, not even Rotation Offset, which has
        // a getter. Code that changes such a value elsewhere must therefore update the edit
        // itself, as the two scan rotation handlers do.
        l.Refreshed = false;
        // Fills the edit only; the setter is not called with the start value here.
        l.Edit->setDoubleValue(v.initial);
        if (v.wholeNumber) {
            // The edit shows the value that was applied, not the fraction typed.
            TNumEdit* edit = l.Edit;
            // Uses the same rounding as `whole`, so display and applied value agree: typing 2.4
            // applies 2 and then shows 2.0. The lambda captures the edit's pointer by value,
            // because the local variable is gone by the time it runs.
            l.After = [edit] { edit->setDoubleValue(std::nearbyint(edit->DoubleValue())); };
        }
    }
    // Any angle reaches the record, which brings it into -360..360.
    NumEdit_ScanRotOffset->setRangeCheck(false);
    // "Set" adds the present scan rotation to the offset and "Clear" puts the offset back to 0.
    // Both sit in the row of the offset's edit.
    KyrBtn_SRotSet = adjustcontrols::KyrButton(TabSheet_Else, "KyrBtn_SRotSet", QStringLiteral("Set"), QRect(380, 12, 50, 20));
    KyrBtn_SRotSet->OnClick = [this](QObject* s) { KyrBtn_SRotSetClick(s); };
    KyrBtn_SRotClear
        = adjustcontrols::KyrButton(TabSheet_Else, "KyrBtn_SRotClear", QStringLiteral("Clear"), QRect(434, 12, 50, 20));
    KyrBtn_SRotClear->OnClick = [this](QObject* s) { KyrBtn_SRotClearClick(s); };
}

void TFormJSemAdj::KyrBtn_SRotSetClick(QObject*)
{
    if (!JSEMData)
        return;
    Guarded([&] {
        // Asks for the electron beam's rotation by kind, whichever beam is selected. Without a
        // screen manager it counts as 0 and the offset is set to the value it already has.
        const double rotation = ScreenManager ? ScreenManager->GetScanRotAngleOfKind(beamkind::Eb) : 0.0;
        // The rotation is added to the offset already in force and does not replace it: an offset
        // of 10 and a rotation of 25 give 35.
        JSEMData->SetScanRotOffset(JSEMData->GetScanRotOffset() + rotation);
        // Read back from the record, since the record may have brought the sum into its own range.
        // Edit and up-down are both written here because this entry takes no part in the refresh.
        NumEdit_ScanRotOffset->setDoubleValue(JSEMData->GetScanRotOffset());
        UpDown_ScanRotOffset->setPosition(jsemmapping::PositionOf(TJSemMapping::Scale10, JSEMData->GetScanRotOffset()));
    });
}

void TFormJSemAdj::KyrBtn_SRotClearClick(QObject*)
{
    if (!JSEMData)
        return;
    Guarded([&] {
        JSEMData->SetScanRotOffset(0.0);
        // Position 0 is the offset 0.0 at any scale. The edit below shows what the record holds
        // after the set.
        UpDown_ScanRotOffset->setPosition(0);
        NumEdit_ScanRotOffset->setDoubleValue(JSEMData->GetScanRotOffset());
    });
}

void TFormJSemAdj::KyrBtn_EucentricClick(QObject*)
{
    // Before any "Go HR" there is no eucentric position to go back to.
    if (!JSEMData || !KyrCom || !AtHRPosition)
        return;
    Guarded([&] {
        // Returns Y and Z to where they stood before "Go HR". No tilt is given, so the stage keeps
        // the tilt it has, including one that "Go HR" brought within the limits.
        moveStageYZ(HRSavedY, HRSavedZ, std::nullopt);
        // The counterpart of the subtraction in KyrBtn_HRClick: 2 mm plus the delta of 2 mm gives
        // 4 mm again. It waits for the end of the move, so that the column is not focused for a
        // place the sample has not reached.
        JSEMData->SetWD(JSEMData->GetWD() + JSEMData->HRDeltaZ);
        // Cleared last, which allows the next "Go HR". If the move throws, the flag stays set, the
        // saved position remains in use and the button can be pressed again.
        AtHRPosition = false;
    });
}
