// The "Adjust  Origin" sub-page of the stage controller: how far the T, Z,
// X, Y and R origins are off, corrected through the controller's limit
// offsets, and the stored Z positions with their objective-lens values.
#include <cmath>
#include <numbers>

#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "maintenance/mainte/MainteApp.h"
#include "maintenance/service/ServiceMain.h"
#include "maintenance/service/ServiceStageControls.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/FrontWindow.h"
#include "platform/vcl/PageControl.h"
#include "screens/KYRDragLine.h"
#include "stage/StageEuCalc.h"
#include "stage/StageUpConfirm2.h"

namespace servicestageorigin
{
// Builds the origin page and runs it: the buttons read the stage through the link into captions,
// and calculateOriginOffset turns those captions, the current position or the stored centre into
// new limit offsets. The captions and edits are themselves the store for saved positions, in
// millimetres, while the link works in thousandths. The usual order is Save or Go to Center first,
// then Calc., then Set, which writes the offset of the sheet shown. Calc. and Set meet in the
// NewOffset fields and originCalculated_. The coarse lens bar is shared between the operator's
// scrolling and MonitorOriginPage, with its Tag deciding who moves it.
constexpr int32_t kReadCommon = 4, kWriteCommon = 5, kLowerLimit = 4, kUpperLimit = 5, kLimitOffset = 8;
// The design positions of the R-axis measurement's two marks (mm).
constexpr double kRMark1X = 83.5, kRMark1Y = 57.5, kRMark2X = 121.5, kRMark2Y = 147.5;

// Reads one controller parameter of an axis as a whole number. StageParam hands the value back
// through its double reference, and llround takes the nearest integer, so 1999.9999 becomes 2000
// where a plain cast would give 1999.
int32_t commonParam(TKyrCom& com, int axis, int32_t index)
{
    double v = 0.0;
    com.StageParam(kReadCommon, static_cast<uint8_t>(axis), v, index, 0);
    return static_cast<int32_t>(std::llround(v));
}

// Reads a saved value back from a label or an edit. The trim is needed because mm() pads its text
// on the left to a fixed width.
double number(const QWidget* control)
{
    return StrToFloat(GetCaption(control).trimmed());
}

// Turns a stage value in thousandths of a millimetre into millimetre text: 83500 with "%9.3f"
// gives "   83.500". Callers that read the text back through number() multiply by 1000 again.
QString mm(double stageValue, const char* format)
{
    return Format(QString::fromLatin1(format), { stageValue / 1000.0 });
}
} // namespace servicestageorigin

// Creates the widgets and stores them in the form's members, which the handlers then use directly.
// The sheets and buttons must exist before a click is handled, since both are told apart by
// comparing pointers.
void TForm_Service::buildOriginPage(QWidget* page)
{
    using namespace servicestage;
    PageStgOrigin = place(new TPageControl(page), "PageStgOrigin", 4, 4, 468, 300);
    auto sheet = [this](const char* name, const char* caption) {
        auto* s = new TTabSheet(PageStgOrigin, QString::fromLatin1(caption));
        s->setObjectName(QString::fromLatin1(name));
        return s;
    };
    ShtOrgT = sheet("ShtOrgT", "T-Axis");
    ShtOrgZ = sheet("ShtOrgZ", "Z-Axis");
    ShtOrgXY = sheet("ShtOrgXY", "XY-Axis");
    ShtOrgR = sheet("ShtOrgR", "R-Axis");

    // The LOW and HIGH Z positions, each with its lens values.
    struct ZGroup {
        const char* name;
        const char* caption;
        // Also tells the two groups apart: the loop gives the buttons their LOW object names where
        // this is 4, so moving the LOW group means changing those tests too.
        int left;
        // The address of a form member, as are the pointers to pointers below; the loop fills the
        // members through them.
        std::array<TLabel*, 3>* lens;
        TLabel** x;
        TLabel** y;
        TLabel** z;
        TEdit** target;
        const char* targetDesign;
        TKyrBtn** save;
        TKyrBtn** go;
        // Object names in a fixed order that the loop indexes: 0 to 2 the lens labels, 3 to 5 X, Y
        // and Z, 6 the target edit.
        const char* names[7];
    };
    const ZGroup groups[] = {
        { "GroupZPosLow", "Z-Position(LOW) ", 4, &LblOLLow, &LblXPos2, &LblYPos2, &LblZPos2, &EditTarLZ, "0",
            &BtnZPosLSave, &BtnZPosLGo,
            { "LblOLSFLow", "LblOLFLow", "LblOLCLow", "LblXPos2", "LblYPos2", "LblZPos2", "EditTarLZ" } },
        { "GroupZPosHigh", "Z-Position(HIGH) ", 232, &LblOLHigh, &LblHXPos2, &LblHYPos2, &LblHZPos2, &EditTarHZ, "20",
            &BtnZPosHSave, &BtnZPosHGo,
            { "LblOLSFHigh", "LblOLFHigh", "LblOLCHigh", "LblHXPos2", "LblHYPos2", "LblHZPos2", "EditTarHZ" } },
    };
    // Starting lens values, in the order super fine, fine, coarse. BtnZPosClick relies on the same
    // order, and Go sends these values to the lenses if nothing has been saved over them.
    const char* lensDesign[] = { "5.000", "6.000", "9.567" };
    const char* lensTitles[] = { "OL S.Fine", "OL Fine", "OL Coarse" };
    // The groups' rows are 20 pixels apart: their texts take the stage
    // pages' face, whose lines fit them.
    const auto rowText = [](QWidget* parent, const char* name, const char* caption, int left, int top) {
        TLabel* l = text(parent, name, caption, left, top);
        usePageFont(l);
        // The face was changed after the label was made, so its size has to be taken again.
        l->adjustSize();
        return l;
    };
    for (const ZGroup& g : groups) {
        TGroupBox* box = group(ShtOrgT, g.name, g.caption, g.left, 4, 224, 196);
        for (int i = 0; i < 3; ++i) {
            rowText(box, nullptr, lensTitles[i], 8, 20 + 20 * i);
            (*g.lens)[static_cast<size_t>(i)] = rowText(box, g.names[i], lensDesign[i], 120, 20 + 20 * i);
        }
        const char* posTitles[] = { "X", "Y", "Z" };
        TLabel** pos[] = { g.x, g.y, g.z };
        for (int i = 0; i < 3; ++i) {
            rowText(box, nullptr, posTitles[i], 8, 84 + 20 * i);
            *pos[i] = rowText(box, g.names[3 + i], "", 60, 84 + 20 * i);
            // A reading comes later: its room is fixed, one row high.
            (*pos[i])->setAutoSize(false);
            (*pos[i])->setGeometry(60, 84 + 20 * i, 150, 18);
        }
        rowText(box, nullptr, "Target Z ", 8, 148);
        *g.target = place(new TEdit(box), g.names[6], 100, 144, 80, 22);
        (*g.target)->setText(QString::fromLatin1(g.targetDesign));
        *g.save = button(box, g.left == 4 ? "BtnZPosLSave" : "BtnZPosHSave", "Save", 8, 168, 100, 24);
        *g.go = button(box, g.left == 4 ? "BtnZPosLGo" : "BtnZPosHGo", "Go", 116, 168, 100, 24);
    }
    TGroupBox* olBox = group(ShtOrgT, "GroupOLCoarse", "OL Coarse  Adjust ", 4, 204, 452, 56);
    ScrollOL = place(new TScrollBar(olBox), "ScrollOL", 8, 24, 340, 20);
    ScrollOL->setMin(0);
    // 4096 steps stand for 10 V, so the last position, 4095, is about 9.998 V.
    ScrollOL->setMax(4095);
    ScrollOL->setLargeChange(10);
    ScrollOL->OnScroll = [this](QObject* s, TScrollCode c, int& p) { ScrollOLScroll(s, c, p); };
    LblOL = text(olBox, "LblOL", "", 356, 24);

    BtnFCup = button(ShtOrgZ, "BtnFCup", "Go to F.Cup", 8, 8, 160);
    BtnEUCalc = button(ShtOrgZ, "BtnEUCalc", "Eucentric Calc.", 8, 48, 160);
    text(ShtOrgZ, nullptr, "Z Base Height  ", 8, 96);
    EdtZheight = place(new TEdit(ShtOrgZ), "EdtZheight", 160, 92, 90, 22);
    EdtZheight->setText(QStringLiteral("21.000"));
    text(ShtOrgZ, nullptr, "mm", 256, 96);
    BtnXYStg = button(ShtOrgXY, "BtnXYStg", "Go to Center", 8, 8, 160);

    struct RGroup {
        const char* name;
        const char* caption;
        int top;
        TLabel** x;
        TLabel** y;
        const char* xName;
        const char* yName;
        double xDesign, yDesign;
        TKyrBtn** save;
        TKyrBtn** go;
        const char* saveName;
        const char* goName;
    };
    // The design positions serve as the first captions, so Go works before any Save. Calc. on
    // untouched captions compares the reference direction with itself and leaves the offset as it
    // is.
    const RGroup rGroups[] = {
        { "GroupOrgR1", "Position1 ", 4, &LblOrgRXPos, &LblOrgRYPos, "LblOrgRXPos", "LblOrgRYPos",
            servicestageorigin::kRMark1X, servicestageorigin::kRMark1Y, &BtnOrgRSave1, &BtnOrgRGo1, "BtnOrgRSave1",
            "BtnOrgRGo1" },
        { "GroupOrgR2", "Position2 ", 100, &LblOrgR2XPos, &LblOrgR2YPos, "LblOrgR2XPos", "LblOrgR2YPos",
            servicestageorigin::kRMark2X, servicestageorigin::kRMark2Y, &BtnOrgRSave2, &BtnOrgRGo2, "BtnOrgRSave2",
            "BtnOrgRGo2" },
    };
    for (const RGroup& g : rGroups) {
        TGroupBox* box = group(ShtOrgR, g.name, g.caption, 4, g.top, 452, 90);
        text(box, nullptr, "X", 8, 24);
        *g.x = text(box, g.xName, "", 30, 24);
        (*g.x)->setCaption(FloatToStr(g.xDesign));
        text(box, nullptr, "Y", 8, 52);
        *g.y = text(box, g.yName, "", 30, 52);
        (*g.y)->setCaption(FloatToStr(g.yDesign));
        *g.save = button(box, g.saveName, "Save", 200, 24, 100);
        *g.go = button(box, g.goName, "Go", 310, 24, 100);
    }

    BtnOrgCalc = button(page, "BtnOrgCalc", "Calc.", 4, 312, 100);
    LblTZeroPos = text(page, "LblTZeroPos", "", 112, 320);
    BtnOrgSet = button(page, "BtnOrgSet", "Set", 4, 350, 100);
    // Stays disabled until calculateOriginOffset has produced an offset to write.
    BtnOrgSet->setEnabled(false);
    LblTLmtOffset = text(page, "LblTLmtOffset", "", 112, 358);
    BtnStgRomSave2 = button(page, "BtnStgRomSave2", "Save  to Rom. ", 4, 392, 150);
    // Goes to a handler of its own and is therefore left out of the list that BtnZPosClick serves.
    BtnStgRomSave2->OnClick = [this](QObject* s) { BtnStgChangeClick(s); };
    RdoCentering = place(new TRadioGroup(page), "RdoCentering", 240, 392, 228, 96);
    RdoCentering->setCaption(QStringLiteral("Centering Mode "));
    RdoCentering->setItems({ QStringLiteral("Stage"), QStringLiteral("Beam Shift"), QStringLiteral("Both") });
    // Chosen before OnClick is assigned, so building the page does not run RdoCenteringClick and
    // leaves the drag line's centering type alone.
    RdoCentering->setItemIndex(2);
    RdoCentering->OnClick = [this](QObject* s) { RdoCenteringClick(s); };

    // One handler serves all these buttons and picks its branch by Sender. A button added here
    // does nothing of its own until BtnZPosClick has a branch for it.
    for (TKyrBtn* b : { BtnZPosLSave, BtnZPosLGo, BtnZPosHSave, BtnZPosHGo, BtnFCup, BtnEUCalc, BtnXYStg, BtnOrgRSave1,
             BtnOrgRGo1, BtnOrgRSave2, BtnOrgRGo2, BtnOrgCalc, BtnOrgSet })
        b->OnClick = [this](QObject* s) { BtnZPosClick(s); };
}

// The angle, in degrees, of the line through the two design marks: 90 mm in Y over 38 mm in X
// gives atan(2.368), about 67.11. The R calculation subtracts it from the measured angle.
double TForm_Service::ReferenceRDirection()
{
    using namespace servicestageorigin;
    return std::atan((kRMark2Y - kRMark1Y) / (kRMark2X - kRMark1X)) * 180.0 / std::numbers::pi;
}

// Gives the controller's axis number for the sheet in front, or -1 if it is none of the four. The
// XY sheet answers 0, which its callers take as X and Y together.
int TForm_Service::originAxisOfShownPage() const
{
    const TTabSheet* shown = PageStgOrigin->ActivePage();
    return shown == ShtOrgT ? 3 : shown == ShtOrgZ ? 2 : shown == ShtOrgXY ? 0 : shown == ShtOrgR ? 4 : -1;
}

void TForm_Service::BtnZPosClick(QObject* Sender)
{
    using namespace servicestageorigin;
    // Every button of the page measures with the stage alone.
    if (RdoCentering->ItemIndex() != 0)
        RdoCentering->setItemIndex(0);
    try {
        TKyrCom& com = link();
        // False for the buttons outside the LOW group, too; only the Save and Go branches use it.
        const bool low = Sender == BtnZPosLSave || Sender == BtnZPosLGo;
        const std::array<TLabel*, 3>& lens = low ? LblOLLow : LblOLHigh;
        if (Sender == BtnZPosLSave || Sender == BtnZPosHSave) {
            lens[0]->setCaption(Format(QStringLiteral("%6.3f"), { com.GetOLSFSet() }));
            lens[1]->setCaption(Format(QStringLiteral("%6.3f"), { com.GetOLFSet() }));
            lens[2]->setCaption(Format(QStringLiteral("%6.3f"), { com.GetOLCSet() }));
            (low ? LblXPos2 : LblHXPos2)->setCaption(mm(com.GetStageAxisPosition(0), "%9.3f"));
            (low ? LblYPos2 : LblHYPos2)->setCaption(mm(com.GetStageAxisPosition(1), "%9.3f"));
            TLabel* z = low ? LblZPos2 : LblHZPos2;
            // Z is kept in whole millimetres: 20400 is shown as 20, and the same text becomes the
            // target, so a later Go moves to 20000.
            z->setCaption(mm(com.GetStageAxisPosition(2), "%6.0f"));
            (low ? EditTarLZ : EditTarHZ)->setText(z->Caption());
        } else if (Sender == BtnZPosLGo || Sender == BtnZPosHGo) {
            // Every number is read before anything moves.
            const double target = number(low ? EditTarLZ : EditTarHZ) * 1000.0;
            const double sf = number(lens[0]), f = number(lens[1]), c = number(lens[2]);
            // Both sides are in thousandths of a millimetre; the warning height comes in
            // millimetres. A target equal to the height needs no confirmation.
            if (target > com.GetZWarningHeight() * 1000.0) {
                // Starts as a refusal, so without the confirmation form a move above the warning
                // height is not made.
                int answer = mrCancel;
                if (Form_StageUpConfirm2) {
                    Form_StageUpConfirm2->TargetZ = static_cast<int32_t>(Round(target));
                    answer = Form_StageUpConfirm2->ShowModal();
                }
                if (answer != mrOk)
                    return;
            }
            // The lenses are set before the stage moves. If one of these calls throws, the catch
            // below reports it and the Z move is skipped.
            com.SetOLSuperFine(sf);
            com.SetOLFine(f);
            com.SetOLCoarse(c);
            com.MoveStageAxis(2, static_cast<float>(target));
        } else if (Sender == BtnFCup) {
            if (MainteForm)
                MainteForm->SyncStagePosition();
        } else if (Sender == BtnEUCalc) {
            if (FormEuCalc)
                ShowInFront(FormEuCalc);
        } else if (Sender == BtnXYStg) {
            // The middle of each axis's travel, whatever its lower limit.
            CenterX = (commonParam(com, 0, kLowerLimit) + static_cast<double>(commonParam(com, 0, kUpperLimit))) / 2.0;
            // One limit is made a double before the addition, so the sum of two large int32 limits
            // cannot overflow. Limits of -1000 and 201000 give 100000. Calc. on the XY sheet
            // measures from this stored centre.
            CenterY = (commonParam(com, 1, kLowerLimit) + static_cast<double>(commonParam(com, 1, kUpperLimit))) / 2.0;
            com.MoveStageXY(static_cast<float>(CenterX), static_cast<float>(CenterY));
        } else if (Sender == BtnOrgRSave1 || Sender == BtnOrgRSave2) {
            const bool first = Sender == BtnOrgRSave1;
            (first ? LblOrgRXPos : LblOrgR2XPos)->setCaption(mm(com.GetStageAxisPosition(0), "%9.3f"));
            (first ? LblOrgRYPos : LblOrgR2YPos)->setCaption(mm(com.GetStageAxisPosition(1), "%9.3f"));
        } else if (Sender == BtnOrgRGo1 || Sender == BtnOrgRGo2) {
            const bool first = Sender == BtnOrgRGo1;
            const double x = number(first ? LblOrgRXPos : LblOrgR2XPos) * 1000.0;
            const double y = number(first ? LblOrgRYPos : LblOrgR2YPos) * 1000.0;
            com.MoveStageXY(static_cast<float>(x), static_cast<float>(y));
        } else if (Sender == BtnOrgCalc) {
            calculateOriginOffset();
        } else if (Sender == BtnOrgSet) {
            // The sheet in front now counts, which need not be the one where Calc. was pressed.
            const int axis = originAxisOfShownPage();
            if (axis < 0)
                return;
            // Set is one button for all sheets, so a calculation for Z also enables it while T is
            // shown. This flag keeps an offset that was not calculated from being written to the
            // axis.
            if (!originCalculated_[static_cast<size_t>(axis)]) {
                ShowMessage(QStringLiteral("No new limit offset has been calculated for this axis. Press Calc. first."));
                return;
            }
            const auto write = [&](int a, int32_t value) {
                // StageParam takes its value by reference to a double, hence the local copy.
                double v = value;
                com.StageParam(kWriteCommon, static_cast<uint8_t>(a), v, kLimitOffset, 0);
            };
            if (axis == 3)
                write(3, NewOffsetT);
            else if (axis == 2)
                write(2, NewOffsetZ);
            else if (axis == 0)
                write(0, NewOffsetX), write(1, NewOffsetY);
            else
                write(4, NewOffsetR);
            // Reached only when the writes did not throw; after a failure Set stays enabled and
            // can be pressed again.
            BtnOrgSet->setEnabled(false);
        }
    } catch (const Exception& e) {
        ShowMessage(e.text);
    }
}

// Works out the new limit offset for the sheet shown and keeps it in the matching NewOffset field;
// nothing is written to the controller here. The early returns leave the captions, the flag and
// Set as they were. Exceptions from the link or from number() go up to BtnZPosClick, which shows
// them.
void TForm_Service::calculateOriginOffset()
{
    using namespace servicestageorigin;
    TKyrCom& com = link();
    const int axis = originAxisOfShownPage();
    if (axis < 0)
        return;
    double result = 0.0;
    int32_t current = 0, offset = 0;
    if (axis == 3) {
        const double h = number(LblHZPos2);
        // The sideways shift between the saved LOW and HIGH positions. The tilt direction decides
        // the axis and the sign: X as HIGH minus LOW for 2, otherwise Y as LOW minus HIGH.
        const double d = com.GetTiltDirec() == 2 ? number(LblHXPos2) - number(LblXPos2)
                                                 : number(LblYPos2) - number(LblHYPos2);
        // The height is a divisor, so zero must not get past here.
        if (h <= 0.0)
            return;
        const double r = d / h;
        // A shift larger than the height, a tilt beyond 45 degrees, is not accepted as a
        // measurement.
        if (r < -1.0 || r > 1.0)
            return;
        // A shift of 0.1 mm over 20 mm gives atan(0.005), about 0.2865 degrees.
        result = std::atan(r) * 180.0 / std::numbers::pi;
        current = commonParam(com, 3, kLimitOffset);
        // T offsets count in thousandths of a degree, and here the error is added, while the other
        // axes subtract it. With 0.2865 degrees and a current offset of 100, floor gives 286 and
        // the new offset is 386.
        NewOffsetT = offset = static_cast<int32_t>(std::floor(result * 1000.0)) + current;
    } else if (axis == 2) {
        // The edit holds millimetres and the position thousandths: at 21050.4 with a base height
        // of 21.000 the result is 50.4, and the offset below drops by 50.
        result = com.GetStageAxisPosition(2) - number(EdtZheight) * 1000.0;
        current = commonParam(com, 2, kLimitOffset);
        NewOffsetZ = offset = current - static_cast<int32_t>(std::floor(result));
    } else if (axis == 0) {
        // Measured from the centre that Go to Center stored, so that button comes first, then the
        // move onto the true centre, then Calc.
        const double dx = com.GetStageAxisPosition(0) - CenterX;
        const double dy = com.GetStageAxisPosition(1) - CenterY;
        const int32_t curX = commonParam(com, 0, kLimitOffset);
        const int32_t curY = commonParam(com, 1, kLimitOffset);
        // floor rounds towards minus infinity, so a deviation of -0.5 counts as -1 and raises the
        // offset by 1.
        NewOffsetX = curX - static_cast<int32_t>(std::floor(dx));
        NewOffsetY = curY - static_cast<int32_t>(std::floor(dy));
        LblTZeroPos->setCaption(Format(QStringLiteral("Result:%6.3f,%6.3f "), { dx, dy }));
        LblTLmtOffset->setCaption(Format(QStringLiteral("Limit Offset Now:%d,%d  New:%d,%d"),
            { curX, curY, NewOffsetX, NewOffsetY }));
        // Index 0 stands for the X and Y pair, matching originAxisOfShownPage.
        originCalculated_[0] = true;
        BtnOrgSet->setEnabled(true);
        return;
    } else {
        const double dX = number(LblOrgR2XPos) - number(LblOrgRXPos);
        const double dY = number(LblOrgR2YPos) - number(LblOrgRYPos);
        // Two marks above each other give no direction to compare.
        if (dX == 0.0) {
            ShowMessage(QStringLiteral("Position1 and Position2 have the same X. The R-axis direction cannot be "
                                       "calculated."));
            return;
        }
        // atan of the quotient ignores which mark comes first, because swapping them changes both
        // signs. The result is the measured direction less the design direction, in degrees.
        result = std::atan(dY / dX) * 180.0 / std::numbers::pi - ReferenceRDirection();
        current = commonParam(com, 4, kLimitOffset);
        // Thousandths of a degree again: a result of 0.0228 with a current offset of 100 gives 100
        // - 22 = 78, while -0.0228 floors to -23 and gives 123.
        NewOffsetR = offset = current - static_cast<int32_t>(std::floor(result * 1000.0));
    }
    // The result is in degrees for T and R but in thousandths of a millimetre for Z.
    LblTZeroPos->setCaption(Format(QStringLiteral("Result:%6.3f"), { result }));
    LblTLmtOffset->setCaption(Format(QStringLiteral("Limit Offset Now:%d  New:%d"), { current, offset }));
    originCalculated_[static_cast<size_t>(axis)] = true;
    BtnOrgSet->setEnabled(true);
}

// Sends the bar's position to the coarse lens on every scroll event, the closing one included, so
// the lens follows the thumb during the drag.
void TForm_Service::ScrollOLScroll(QObject*, TScrollCode ScrollCode, int& ScrollPos)
{
    // While the thumb is dragged the monitor leaves the bar to the operator.
    ScrollOL->setTag(ScrollCode == TScrollCode::scEndScroll ? 0 : 1);
    try {
        // Position 2048 gives 5 V. MonitorOriginPage uses the inverse of this scale, so the two
        // must be changed together.
        link().SetOLCoarse(ScrollPos * 10.0 / 4096.0);
    } catch (const Exception& e) {
        ShowMessage(e.text);
    }
}

void TForm_Service::RdoCenteringClick(QObject*)
{
    // The choice has no effect while there is no drag line to receive it.
    if (!DragLine)
        return;
    switch (RdoCentering->ItemIndex()) {
    case 1:
        DragLine->CenteringType = TCenteringType::ctBeamOnly;
        break;
    case 2:
        DragLine->CenteringType = TCenteringType::ctStageBeamBoth;
        break;
    // Covers item 0 and also -1, no choice at all, so the stage alone is the fallback.
    default:
        DragLine->CenteringType = TCenteringType::ctStageOnly;
        break;
    }
}

// Refreshes the coarse lens reading and lets the bar follow it. It catches nothing itself, so an
// exception from the link reaches the caller.
void TForm_Service::MonitorOriginPage()
{
    const double coarse = link().GetOLCSet();
    LblOL->setCaption(Format(QStringLiteral("%6.3fV "), { coarse }));
    if (ScrollOL->Tag() == 0) {
        ScrollOL->setEnabled(false);
        // The inverse of the scale in ScrollOLScroll, rounded down: 9.567 V gives 3918.6 and so
        // position 3918.
        ScrollOL->setPosition(static_cast<int>(std::floor(coarse * 4096.0 / 10.0)));
        ScrollOL->setEnabled(true);
    }
}
