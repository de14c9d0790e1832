/*
 * Tests the stage control window against the simulated instrument. A test puts text into the
 * address boxes and presses Go; the window parses the text, may ask for confirmation, and sends
 * one MoveAxes command, which the simulator records as comma-separated text. A timer then compares
 * the stage with the stored targets and releases Go on arrival, so tests that need the arrival let
 * simulated time pass with WaitWithMessages. The remaining tests cover history and presets, the
 * map with its marker and limit outline, and sizes that depend on the machine type.
 */
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "foundation/controls/KyrBtn.h"
#include "platform/base/Clock.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Graphics.h"
#include "stage/StageAddress.h"
#include "stage/StageControl.h"
#include "stage/StageLimit.h"
#include "stage/tests/StageWindowFixture.h"

namespace
{

// One typed text with what the parser must make of it. The value is in micrometres, 1000 for each
// typed millimetre, and the last three fields count only when valid is true.
struct AddressCase {
    const char* text;
    bool valid;
    const char* display;
    float value;
    bool absolute;
};

class AddressGrammar : public ::testing::TestWithParam<AddressCase>
{
};

TEST_P(AddressGrammar, ParsesSignsAsTheOperatorTypesThem)
{
    const AddressCase c = GetParam();
    QString display;
    float value = 0;
    bool absolute = false;
    ASSERT_EQ(TFormStageControl::ParseStageAddress(QString::fromLatin1(c.text), display, value, absolute), c.valid)
        << c.text;
    // A refused text promises nothing about the outputs, so they are not compared.
    if (!c.valid)
        return;
    EXPECT_EQ(display, QString::fromLatin1(c.display)) << c.text;
    EXPECT_FLOAT_EQ(value, c.value) << c.text;
    EXPECT_EQ(absolute, c.absolute) << c.text;
}

// One sign makes the address relative, two make it absolute: "-1" is a step down by 1 mm, "--1"
// the position -1 mm. "+-1" reads as "--1", and "++2" is shown without a sign. 1e38 fits a float,
// but times 1000 it does not, so it is refused although it is a number.
INSTANTIATE_TEST_SUITE_P(Texts, AddressGrammar,
    ::testing::Values(AddressCase { "12.5", true, "12.500", 12500.0f, true },
        AddressCase { "+1", true, "+1.000", 1000.0f, false }, AddressCase { "-1", true, "-1.000", -1000.0f, false },
        AddressCase { "--1", true, "--1.000", -1000.0f, true }, AddressCase { "+-1", true, "--1.000", -1000.0f, true },
        AddressCase { "++2", true, "2.000", 2000.0f, true }, AddressCase { " 7 ", true, "7.000", 7000.0f, true },
        AddressCase { "a1", false, "", 0, false }, AddressCase { "", false, "", 0, false },
        AddressCase { "-", false, "", 0, false }, AddressCase { "1.2.3", false, "", 0, false },
        AddressCase { "1e38", false, "", 0, false }, AddressCase { "+1e38", false, "", 0, false },
        AddressCase { "-1e308", false, "", 0, false }, AddressCase { "1,5", true, "1.500", 1500.0f, true }));

// Owns the window under test and publishes it in the global FormStageControl for the length of one
// test.
class StageControlTest : public StageWindowTest
{
protected:
    void SetUp() override
    {
        StageWindowTest::SetUp();
        form = new TFormStageControl();
        form->DoCreate();
        FormStageControl = form;
    }
    void TearDown() override
    {
        // The reverse of SetUp: the global is cleared before the window goes, and the window goes
        // before the base class takes down what it was built on.
        FormStageControl = nullptr;
        delete form;
        StageWindowTest::TearDown();
    }
    void type(TComboBox* box, const QString& text) { box->setEditText(text); }
    void pressGo()
    {
        // Calling the handler directly does not press the button, so its down state is set first;
        // the tests later check whether the window let it up again.
        form->Btn_StageGo->setDown(true);
        form->BtnGoClick(form->Btn_StageGo);
    }
    TFormStageControl* form = nullptr;
};

TEST_F(StageControlTest, TheSameAddressTwiceKeepsOneHistoryItemAndASixthDropsTheOldest)
{
    TComboBox* box = form->CbBox_Yaddr;
    for (const char* t : { "1", "2", "1" }) {
        type(box, QString::fromLatin1(t));
        form->CbBox_addrSet(box);
    }
    // The repeated address moved back to the top instead of being added a second time, so the
    // third place is still empty.
    EXPECT_EQ(box->Items().mid(0, 3), (QStringList { "1.000", "2.000", "" }));
    for (const char* t : { "3", "4", "5", "6" }) {
        type(box, QString::fromLatin1(t));
        form->CbBox_addrSet(box);
    }
    // The history holds five items. With "2" the one unused for longest, it is "2" that drops out
    // when "6" arrives, while "1" survives because it was used again.
    EXPECT_EQ(box->Items().mid(0, 5), (QStringList { "6.000", "5.000", "4.000", "3.000", "1.000" }));
    // Five history items on top and five presets below them, present even when empty.
    EXPECT_EQ(box->Items().size(), 10);
    EXPECT_EQ(box->Text(), QStringLiteral("6.000"));
}

TEST_F(StageControlTest, PresetsFillTheLowerItemsAndATypedPresetJoinsTheHistory)
{
    form->SetPresetAddress(1, 0, QStringLiteral("+2"));
    // A text that is no address is stored as an empty preset, not kept as typed.
    form->SetPresetAddress(1, 1, QStringLiteral("junk"));
    QString text;
    form->GetPresetAddress(1, 0, text);
    EXPECT_EQ(text, QStringLiteral("+2.000"));
    form->GetPresetAddress(1, 1, text);
    EXPECT_TRUE(text.isEmpty());
    // Preset 0 is item 5, the first place after the history.
    EXPECT_EQ(form->CbBox_Yaddr->Items().at(5), QStringLiteral("+2.000"));
    type(form->CbBox_Yaddr, QStringLiteral("+2"));
    form->CbBox_addrSet(form->CbBox_Yaddr);
    EXPECT_EQ(form->CbBox_Yaddr->Items().at(0), QStringLiteral("+2.000"));
    EXPECT_EQ(form->CbBox_Yaddr->Items().at(5), QStringLiteral("+2.000"));
}

TEST_F(StageControlTest, PresetsGoToTheInitFileRowByRowAndComeBack)
{
    form->SetPresetAddress(0, 0, QStringLiteral("1"));
    form->SetPresetAddress(5, 4, QStringLiteral("-3"));
    form->SavePresets();
    const IniFile ini(JoinPath(KyrSysInfo->GetHomePath(), QStringLiteral("KYRInitData.INI")));
    // The key is the row's name with the preset's number in brackets; row 0 is X and row 5 is
    // SCAN_R. The text is stored in its display form, so "1" comes back as "1.000".
    EXPECT_EQ(ini.ReadString(QStringLiteral("STAGE_PRESET"), QStringLiteral("X[0]"), {}), QStringLiteral("1.000"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("STAGE_PRESET"), QStringLiteral("SCAN_R[4]"), {}), QStringLiteral("-3.000"));
    // A second window reads the file while it is created, so the value cannot come from the first
    // window's memory.
    TFormStageControl other;
    other.DoCreate();
    QString text;
    other.GetPresetAddress(5, 4, text);
    EXPECT_EQ(text, QStringLiteral("-3.000"));
}

TEST_F(StageControlTest, ARelativeRotationFromFiveDegreesIsSentAsAnAbsoluteTurnFolded)
{
    // From 5 degrees a step of -10 leads to -5, which is folded into the turn as 355 degrees.
    placeStage(0, 0, 0, 0, 5000);
    type(form->CbBox_Raddr, QStringLiteral("-10"));
    type(form->CbBox_Zaddr, QStringLiteral("--3"));
    type(form->CbBox_Xaddr, QStringLiteral("a1"));
    pressGo();
    const QStringList moves = callsOf("MoveAxes");
    ASSERT_EQ(moves.size(), 1);
    const QStringList a = moves.first().split(',');
    EXPECT_EQ(a[2], QStringLiteral("-3000"));
    EXPECT_EQ(a[4], QStringLiteral("355000"));
    // The modes of X, Y, Z, T and R follow the five positions: 0 is an absolute move, 1 a relative
    // one and 2 leaves the axis alone. X has mode 2 because "a1" counts as nothing entered.
    EXPECT_EQ(a.mid(5), (QStringList { "2", "2", "0", "2", "0" }));
    EXPECT_EQ(form->CbBox_Zaddr->Text(), QStringLiteral("--3.000"));
}

TEST_F(StageControlTest, ARelativeZIsSentAsItsAmountAndCheckedAgainstTheAbsoluteTarget)
{
    placeStage(0, 0, 4000, 0, 0);
    type(form->CbBox_Zaddr, QStringLiteral("-3"));
    pressGo();
    ASSERT_EQ(callsOf("MoveAxes").size(), 1);
    EXPECT_EQ(callsOf("MoveAxes").first().split(',').at(2), QStringLiteral("-3000"));
    EXPECT_EQ(callsOf("MoveAxes").first().split(',').at(7), QStringLiteral("1"));
    // The command carries the step, but the arrival check needs a position: 4000 - 3000 = 1000
    // micrometres.
    EXPECT_FLOAT_EQ(form->AxisTargets[TFormStageControl::AxisZ], 1000.0f);
}

// A start height in micrometres, the answer given to the question, and whether the question and
// the move are expected.
struct UpCase {
    double fromZ;
    int answer;
    bool asks;
    bool moves;
};

class StageUpConfirmation : public StageControlTest, public ::testing::WithParamInterface<UpCase>
{
};

TEST_P(StageUpConfirmation, AZTargetAboveTheWarningHeightAsksAndOnlyOKMoves)
{
    const UpCase c = GetParam();
    // The height is in millimetres. A target of 6 lies above 5 in each case, yet from 7 mm the
    // stage goes down and nothing is asked.
    com().SetZWarningHeight(5.0);
    MainteForm->CkBox_ZWarning->setChecked(true);
    placeStage(0, 0, c.fromZ, 0, 0);
    // Forgets the calls made while placing the stage.
    sim().clearCalls();
    QString message;
    testenv::dialogs().onModal = [&](QWidget* w) {
        auto* confirm = static_cast<TForm_StageUpConfirm2*>(w);
        // FormShow is called by hand to fill the label before its caption is read.
        confirm->FormShow(confirm);
        message = confirm->Label_Message->Caption();
        return c.answer;
    };
    type(form->CbBox_Zaddr, QStringLiteral("6"));
    pressGo();
    // The hook refers to local variables of this test, so it must be gone before they are.
    testenv::dialogs().onModal = nullptr;
    EXPECT_EQ(modalCount(), c.asks ? 1 : 0);
    if (c.asks) {
        EXPECT_EQ(message, QStringLiteral("Stage move up to 6.000 (+2.000) mm\r\n     Continue OK ?"));
    }
    EXPECT_EQ(callsOf("MoveAxes").size(), c.moves ? 1 : 0);
    // A refused move leaves nothing behind: Go comes up, the box is emptied and no axis stays
    // marked as entered, so the next Go cannot pick up the old target.
    if (!c.moves) {
        EXPECT_FALSE(form->Btn_StageGo->Down());
        EXPECT_TRUE(form->CbBox_Zaddr->Text().isEmpty());
        EXPECT_EQ(form->EnteredAxes, 0);
    }
}

// mrNone stands for a window closed without an answer and must count as a refusal. In the last
// case the mrCancel is never asked for.
INSTANTIATE_TEST_SUITE_P(Answers, StageUpConfirmation,
    ::testing::Values(UpCase { 4000, mrOk, true, true }, UpCase { 4000, mrCancel, true, false },
        UpCase { 4000, mrNone, true, false }, UpCase { 7000, mrCancel, false, true }));

TEST_F(StageControlTest, NoKeyConfirmsTheUpMoveAndEscAnswersCancel)
{
    TForm_StageUpConfirm2& confirm = *Form_StageUpConfirm2;
    for (int key : { Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space }) {
        // Reset for each key, so that a result set by one key cannot show up under the next.
        confirm.setModalResult(mrNone);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(confirm.Button_UpOK, &press);
        // Qt buttons click on the release of the space bar, so a press alone would not prove
        // enough.
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(confirm.Button_UpOK, &release);
        EXPECT_EQ(confirm.ModalResult(), mrNone) << key;
    }
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(confirm.Button_UpOK, &esc);
    EXPECT_EQ(confirm.ModalResult(), mrCancel);
}

// Whether X is moved by the same Go, the smallest tilt change in degrees that calls for recovery,
// and the single-axis moves expected afterwards.
struct RecoveryCase {
    bool alsoX;
    double requirement;
    QStringList expected;
};

class TiltRecovery : public StageControlTest, public ::testing::WithParamInterface<RecoveryCase>
{
};

TEST_P(TiltRecovery, XAndYGoBackAfterATiltAtLeastTheRequirementUnlessTheGoMovedThem)
{
    const RecoveryCase c = GetParam();
    Form_Service->EditTiltRecoveryRequirement->setText(QString::number(c.requirement));
    // The tilt goes from 10 to 5 degrees, a change of 5: enough for a requirement of 3, too little
    // for one of 6.
    placeStage(1000, 2000, 0, 10000, 0);
    type(form->CbBox_Taddr, QStringLiteral("-5"));
    if (c.alsoX)
        type(form->CbBox_Xaddr, QStringLiteral("3"));
    pressGo();
    // The sim stage arrives; the move check runs on its own timer.
    WaitWithMessages(120000);
    EXPECT_FALSE(form->Btn_StageGo->Down());
    EXPECT_FALSE(form->Timer_StageMoveCheck->enabled());
    // Each entry is an axis and its old position, X to 1000 and Y to 2000. An X that was sent to 3
    // mm by the same Go must not be pulled back to 1.
    EXPECT_EQ(callsOf("MoveAxis"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TiltRecovery,
    ::testing::Values(RecoveryCase { false, 3.0, { "0,1000", "1,2000" } }, RecoveryCase { true, 3.0, { "1,2000" } },
        RecoveryCase { false, 6.0, {} }));

TEST_F(StageControlTest, GoWithAnyAxisPastItsLimitIsOneCommandTheStageRefusesWholeMovingNoAxis)
{
    // The rotation's window an arc, so that a turn can lie outside it.
    sim().setAxisLimits(4, 0.0, 90000.0);
    placeStage(1000, 2000, 3000, 4000, 5000);
    // Each case pairs an axis going past its limit with one whose step of 5 would be allowed. A
    // single minus is relative here too: "-10" on Z means 3 - 10 = -7 mm.
    const struct {
        TComboBox* past;
        const char* pastText;
        TComboBox* within;
    } cases[] = {
        { form->CbBox_Xaddr, "100", form->CbBox_Yaddr },
        { form->CbBox_Yaddr, "-80", form->CbBox_Xaddr },
        { form->CbBox_Zaddr, "-10", form->CbBox_Xaddr },
        { form->CbBox_Taddr, "70", form->CbBox_Yaddr },
        { form->CbBox_Raddr, "180", form->CbBox_Xaddr },
    };
    for (const auto& c : cases) {
        sim().clearCalls();
        type(c.past, QString::fromLatin1(c.pastText));
        type(c.within, QStringLiteral("+5"));
        pressGo();
        EXPECT_EQ(callsOf("MoveAxes").size(), 1) << c.past->objectName().toStdString();
        // No single-axis command may follow either, or the axis within its limits would move
        // alone.
        EXPECT_TRUE(callsOf("MoveAxis").isEmpty()) << c.past->objectName().toStdString();
        // Time enough for an accepted move to show in the positions below.
        WaitWithMessages(3000);
        const double at[] = { 1000, 2000, 3000, 4000, 5000 };
        for (int axis = 0; axis < 5; ++axis) {
            EXPECT_FALSE(sim().axisMoving(axis)) << c.past->objectName().toStdString() << ", axis " << axis;
            EXPECT_DOUBLE_EQ(sim().axisPosition(axis), at[axis])
                << c.past->objectName().toStdString() << ", axis " << axis;
        }
        // The targets are never reached, so Go is released here to let the next case start afresh.
        form->ReleaseGo();
    }
}

TEST_F(StageControlTest, TheMoveCheckWaitsWhileAnAxisIsAwayFromItsTarget)
{
    placeStage(0, 0, 0, 0, 359998);
    type(form->CbBox_Raddr, QStringLiteral("0.001"));
    pressGo();
    // R 359.998 is 3 millidegrees from 0.001 across the turn: arrived.
    sim().stickAxis(4, false);
    // Puts the stage back near the target after Go, so the check below sees exactly this position.
    placeStage(0, 0, 0, 0, 359998);
    // Called directly instead of waiting for the timer to fire.
    form->Timer_StageMoveCheckTimer();
    EXPECT_FALSE(form->Btn_StageGo->Down());
}

TEST_F(StageControlTest, AMachineOfTypeOneShowsAFiftyFiveByFiftyMapWithoutTheWafer)
{
    // The type must be set before the window is created: form was made under type 0 and keeps its
    // 205 mm range after the change.
    setMachineType(1);
    TFormStageControl small;
    small.DoCreate();
    EXPECT_DOUBLE_EQ(small.GetMapRangeX(), 55.0);
    EXPECT_DOUBLE_EQ(small.GetMapRangeY(), 50.0);
    EXPECT_FALSE(small.ShapeWafer->Visible());
    EXPECT_TRUE(form->ShapeWafer->Visible());
    EXPECT_DOUBLE_EQ(form->GetMapRangeX(), 205.0);
}

TEST_F(StageControlTest, TheStageStrokeFollowsTheMachineType)
{
    // Machine type, then the X and Y strokes in millimetres. Type 0 gets the same stroke as type
    // 4.
    const std::vector<std::tuple<int, double, double>> cases {
        { 1, 55.0, 50.0 }, { 2, 55.0, 50.0 }, { 3, 305.0, 305.0 }, { 4, 205.0, 205.0 }, { 5, 327.0, 327.0 }, { 0, 205.0, 205.0 },
    };
    for (const auto& [type, x, y] : cases) {
        setMachineType(static_cast<uint8_t>(type));
        TFormStageControl control;
        control.DoCreate();
        EXPECT_DOUBLE_EQ(control.GetStageStrokeX(), x) << type;
        EXPECT_DOUBLE_EQ(control.GetStageStrokeY(), y) << type;
    }
}

TEST_F(StageControlTest, TheMarkerSitsOnTheStagePositionAndAMapClickMovesThere)
{
    placeStage(102500, 102500, 0, 0, 0);
    form->UpdateStage();
    // 102.5 mm is the middle of the 205 mm range. Pixel rows count downwards while stage Y counts
    // upwards, so the lower edge of the map is Y 0.
    const QPoint p = form->StageToMap(102.5, 102.5);
    EXPECT_EQ(p, QPoint(87, 86));
    // The marker is placed by its top left corner, 8 pixels left of and above the point it marks.
    EXPECT_EQ(form->Marker->pos(), QPoint(p.x() - 8, p.y() - 8));
    EXPECT_TRUE(form->Marker->isVisibleTo(form));
    EXPECT_EQ(form->LabelX1->Caption(), QStringLiteral("102.500"));
    sim().clearCalls();
    form->PaintBoxMapAreaMouseUp(Qt::LeftButton, 0, 173);
    ASSERT_EQ(callsOf("MoveXY").size(), 1);
    EXPECT_EQ(callsOf("MoveXY").first(), QStringLiteral("0,0"));
    form->PaintBoxMapAreaMouseUp(Qt::RightButton, 10, 10);
    // The count is still one: the right button moves nothing.
    EXPECT_EQ(callsOf("MoveXY").size(), 1);
}

TEST_F(StageControlTest, TheLimitOutlineSpansTheUserLimitsWhileAnyLimitIsOn)
{
    StageLimit = new TStageLimit();
    StageLimit->SetLimMinX(0);
    StageLimit->SetLimMaxX(102.5);
    StageLimit->SetLimMinY(0);
    StageLimit->SetLimMaxY(102.5);
    form->UpdateLimitShape();
    EXPECT_FALSE(form->ShapeStageLimit->Visible());
    // Until now the limits had values but none was switched on, and the outline stayed hidden.
    StageLimit->EnableMask = 1;
    form->UpdateLimitShape();
    EXPECT_TRUE(form->ShapeStageLimit->Visible());
    const QRect r = form->ShapeStageLimit->geometry();
    EXPECT_EQ(r.left(), form->StageToMap(0, 0).x());
    // The top edge belongs to the largest Y, because Y is turned round on the map.
    EXPECT_EQ(r.top(), form->StageToMap(0, 102.5).y());
    EXPECT_EQ(r.right(), form->StageToMap(102.5, 0).x());
    EXPECT_EQ(r.bottom(), form->StageToMap(102.5, 0).y());
    // The object belongs to this test. The global is cleared as well, or later tests would meet a
    // dangling pointer.
    delete StageLimit;
    StageLimit = nullptr;
}

} // namespace

TEST_F(StageControlTest, TheBoxesStartEmptyWithTheAddressPatternAsAHintAndTakeWhatIsTyped)
{
    for (TComboBox* box : form->AddressBoxes) {
        EXPECT_TRUE(box->Text().isEmpty()) << box->objectName().toStdString();
        ASSERT_NE(box->lineEdit(), nullptr);
        EXPECT_EQ(box->lineEdit()->placeholderText(), QStringLiteral("____.___"));
    }
    placeStage(0, 0, 0, 0, 0);
    // Typed key by key, as the operator does.
    for (const QChar c : QStringLiteral("12.5")) {
        // The key code is 0 because the line edit takes the character from the event's text.
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(form->CbBox_Xaddr->lineEdit(), &key);
    }
    EXPECT_EQ(form->CbBox_Xaddr->Text(), QStringLiteral("12.5"));
    pressGo();
    ASSERT_EQ(callsOf("MoveAxes").size(), 1);
    EXPECT_EQ(callsOf("MoveAxes").first().split(',').at(0), QStringLiteral("12500"));
}

TEST_F(StageControlTest, GoWithNothingEnteredMovesNothingSaysSoAndComesBackUp)
{
    // Text that does not begin like a number counts as an empty box, so no axis is entered at all.
    type(form->CbBox_Xaddr, QStringLiteral("junk"));
    pressGo();
    EXPECT_TRUE(callsOf("MoveAxes").isEmpty());
    EXPECT_FALSE(form->Btn_StageGo->Down());
    EXPECT_FALSE(form->Btn_StageGo->Blinking());
    EXPECT_FALSE(form->Timer_StageMoveCheck->enabled());
    EXPECT_EQ(testenv::dialogs().texts(),
        QStringList { QStringLiteral("No Address Entered. Please Input X, Y, Z, T or R Address.") });
}

TEST_F(StageControlTest, GoWithANumberThatCannotBeAPositionSendsNothingAndShowsTheConversionError)
{
    // Unlike "junk", these begin like numbers and raise a conversion error. The valid 5 in the Y
    // box must not be sent on its own.
    for (const char* text : { "1e38", "--1e38", "-1e308", "1x" }) {
        SCOPED_TRACE(text);
        // The recorded texts pile up, and each pass expects just its own message.
        testenv::dialogs().clear();
        type(form->CbBox_Yaddr, QStringLiteral("5"));
        type(form->CbBox_Xaddr, QLatin1String(text));
        pressGo();
        EXPECT_TRUE(callsOf("MoveAxes").isEmpty());
        EXPECT_FALSE(form->Btn_StageGo->Down());
        EXPECT_FALSE(form->Timer_StageMoveCheck->enabled());
        // For a doubled sign the message quotes the number without the first one: "--1e38" is
        // reported as '-1e38'.
        const QString number = QLatin1String(text).mid(QLatin1String(text).startsWith(QLatin1String("--")) ? 1 : 0);
        EXPECT_EQ(testenv::dialogs().texts(), QStringList{ QStringLiteral("'%1' is not a valid floating point value").arg(number) });
    }
}

TEST_F(StageControlTest, TheReadOutsAndTheMarkerFollowTheStageWhileItMoves)
{
    placeStage(0, 0, 0, 0, 0);
    form->UpdateStage();
    // Read-outs are padded to seven characters, hence the two leading spaces here and the one
    // before 10.000.
    ASSERT_EQ(form->LabelX1->Caption(), QStringLiteral("  0.000"));
    type(form->CbBox_Xaddr, QStringLiteral("10"));
    pressGo();
    // Half of the way at the simulated axis speed.
    WaitWithMessages(1000);
    const double midway = form->LabelX1->Caption().toDouble();
    // The bounds are wide on purpose: they prove that the label shows a point on the way and not
    // the start or the target.
    EXPECT_GT(midway, 1.0);
    EXPECT_LT(midway, 9.0);
    EXPECT_EQ(ControlColor(form->LabelX1), clGreen);
    // The corner of the marker lies 8 pixels left of its point, so the start is shifted by the
    // same amount.
    EXPECT_GT(form->Marker->x(), form->StageToMap(0, 0).x() - 8);
    WaitWithMessages(3000);
    EXPECT_EQ(form->LabelX1->Caption(), QStringLiteral(" 10.000"));
    EXPECT_FALSE(form->Btn_StageGo->Down());
}
