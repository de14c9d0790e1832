// The stage tables and wafer orientation of the "Wafer Info. " page, and the
// tilt-recovery settings with "TiltRecoveringState.ini".
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QKeySequence>

#include "foundation/controls/KyrBtn.h"
#include "maintenance/service/tests/ServiceFixture.h"
#include "platform/base/IniFile.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/vcl/KeyPress.h"

namespace servicestagetablestest
{
// The tests use this path to look at the file itself, past the window's controls.
QString stateFile()
{
    return QDir(testenv::root()).filePath(QStringLiteral("Data/TiltRecoveringState.ini"));
}

// The operator's choice of an item in a drop-down list.
void choose(TComboBox* list, const QString& item)
{
    const int i = list->Items().indexOf(item);
    // A fatal assertion leaves only this helper, not the calling test, so after a missing item the
    // test goes on with the old choice.
    ASSERT_GE(i, 0) << item.toStdString();
    list->setItemIndex(i);
}

// Keys typed into a control, as the keyboard gives them.
void typeInto(QWidget* w, const QString& text)
{
    for (const QChar c : text) {
        // The key code is derived from the character, and the character is also passed as the
        // event's text, which is what a list uses to find an item by typing.
        QKeyEvent press(QEvent::KeyPress, QKeySequence(c)[0].key(), Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, QKeySequence(c)[0].key(), Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// Writes the first record through a table of its own, past the lists and checks of the window. It
// can therefore store texts the window would not offer; a restart is needed before the window
// shows them.
void storeOrientation(const QString& type, const QString& direction)
{
    Table data(QLatin1String(kKyrDataBaseAlias), QStringLiteral("StageData.db"));
    data.Open();
    data.First();
    data.Edit();
    data.FieldByName(QStringLiteral("OrientType")).SetAsString(type);
    data.FieldByName(QStringLiteral("OrientDirec")).SetAsString(direction);
    data.Post();
}

// Opens the table afresh, so the result is what was posted to the file and not what the window
// currently displays.
QString storedDirection()
{
    Table data(QLatin1String(kKyrDataBaseAlias), QStringLiteral("StageData.db"));
    data.Open();
    data.First();
    return data.FieldByName(QStringLiteral("OrientDirec")).AsString();
}

// Returns the raw text, so that padding such as the spaces before 0.500 can be checked. A file
// that cannot be opened gives an empty string, which fails any search for a setting.
QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
} // namespace servicestagetablestest

// Tests what the service window keeps in its tables and state file from one start to the next. No
// window is created up front, so a test can first put files in place and then call makeService.
// The window is reached through the global Form_Service, and restart replaces it while the files
// stay, which separates what was saved from what was only shown.
class ServiceStageTables : public ServiceWindowTest
{
protected:
    void restart()
    {
        delete Form_Service;
        // The pointer is cleared before the new window is built, so nothing run during its
        // creation can reach the deleted one.
        Form_Service = nullptr;
        makeService();
    }
};

TEST_F(ServiceStageTables, AFirstStartCreatesBothTablesWithTheirDefaultRecords)
{
    makeService();
    Table range(QLatin1String(kKyrDataBaseAlias), QStringLiteral("StageRange.db"));
    range.Open();
    QStringList axes;
    for (range.First(); !range.Eof(); range.Next()) {
        axes << range.FieldByName(QStringLiteral("Axis")).AsString();
        // The ranges start out as null, not zero, so an axis without a measured limit can be told
        // from one whose limit is 0.
        EXPECT_TRUE(range.FieldByName(QStringLiteral("MIN")).IsNull());
    }
    // Sorting makes the check independent of the order in which the axis records were added.
    axes.sort();
    EXPECT_EQ(axes, (QStringList { "R", "T", "X", "Y", "Z" }));
    Table data(QLatin1String(kKyrDataBaseAlias), QStringLiteral("StageData.db"));
    data.Open();
    ASSERT_EQ(data.RecordCount(), 1);
    EXPECT_EQ(data.FieldByName(QStringLiteral("RotCenterX")).AsFloat(), 100.0);
    EXPECT_EQ(data.FieldByName(QStringLiteral("RotCenterY")).AsFloat(), 100.0);
    EXPECT_EQ(data.FieldByName(QStringLiteral("OrientType")).AsString(), QStringLiteral("Flat"));
    EXPECT_EQ(data.FieldByName(QStringLiteral("OrientDirec")).AsString(), QStringLiteral("Top"));
    EXPECT_EQ(Form_Service->DBComboBoxOrientDirec->Text(), QStringLiteral("Top"));
    restart();
    // This table has been open since before the restart, so it has to be refreshed to see records
    // a second start might have added.
    range.Refresh();
    EXPECT_EQ(range.RecordCount(), 5) << "a second start adds nothing";
}

// Covers the conversion of a text to its code, then the same codes through the list, and last a
// stored record in lower case. Whatever matches none of the four directions, such as "Up" or an
// empty text, counts as Top, code 2.
TEST_F(ServiceStageTables, TheOrientationCodeFollowsTheDirectionTextWithoutCase)
{
    const std::pair<const char*, int> texts[] = { { "Bottom", 0 }, { "Right", 1 }, { "Top", 2 }, { "left", 3 },
        { "LEFT", 3 }, { "", 2 }, { "Up", 2 } };
    for (const auto& [text, code] : texts)
        EXPECT_EQ(TForm_Service::OrientDirectionCode(QLatin1String(text)), code) << text;

    makeService();
    TComboBox* direc = Form_Service->DBComboBoxOrientDirec;
    EXPECT_EQ(direc->Items(), (QStringList { "Left", "Top", "Right", "Bottom" }));
    EXPECT_EQ(Form_Service->DBComboBoxOrientType->Items(), (QStringList { "Flat", "Notch" }));
    const std::pair<const char*, int> items[] = { { "Bottom", 0 }, { "Right", 1 }, { "Top", 2 }, { "Left", 3 } };
    for (const auto& [item, code] : items) {
        servicestagetablestest::choose(direc, QLatin1String(item));
        EXPECT_EQ(Form_Service->GetOrientDirection(), code) << item;
    }
    direc->setItemIndex(-1);
    EXPECT_EQ(Form_Service->GetOrientDirection(), 2) << "no choice";
    // Left, code 3, is chosen first, so that the 2 read after the record is deleted can come only
    // from the fallback and not from the choice before it.
    servicestagetablestest::choose(direc, QStringLiteral("Left"));
    Form_Service->TableStageData->First();
    Form_Service->TableStageData->Delete();
    EXPECT_EQ(Form_Service->GetOrientDirection(), 2) << "an empty table";

    // A record written in another case is shown as its item.
    restart();
    servicestagetablestest::storeOrientation(QStringLiteral("notch"), QStringLiteral("left"));
    testenv::dialogs().clear();
    // The window reads the record when it is created, so only this second restart brings in the
    // lower-case texts.
    restart();
    EXPECT_EQ(Form_Service->DBComboBoxOrientDirec->Text(), QStringLiteral("Left"));
    EXPECT_EQ(Form_Service->DBComboBoxOrientType->Text(), QStringLiteral("Notch"));
    EXPECT_EQ(Form_Service->GetOrientDirection(), 3);
    // A difference in case alone is accepted without a message, unlike a text that matches no
    // item.
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
}

TEST_F(ServiceStageTables, SaveStoresTheChosenOrientationInTheFirstRecord)
{
    using servicestagetablestest::choose;
    makeService();
    choose(Form_Service->DBComboBoxOrientType, QStringLiteral("Notch"));
    choose(Form_Service->DBComboBoxOrientDirec, QStringLiteral("Left"));
    // Nothing was saved before this restart, so the default must return. The choice is then
    // repeated with Save, which shows that the button makes the difference.
    restart();
    EXPECT_EQ(Form_Service->DBComboBoxOrientDirec->Text(), QStringLiteral("Top")) << "a choice without Save is lost";
    choose(Form_Service->DBComboBoxOrientType, QStringLiteral("Notch"));
    choose(Form_Service->DBComboBoxOrientDirec, QStringLiteral("Left"));
    Form_Service->BtnSavePara->Click();
    restart();
    EXPECT_EQ(Form_Service->DBComboBoxOrientType->Text(), QStringLiteral("Notch"));
    EXPECT_EQ(Form_Service->GetOrientDirection(), 3);
}

TEST_F(ServiceStageTables, TypedTextCannotMakeAnUnknownDirection)
{
    makeService();
    TComboBox* direc = Form_Service->DBComboBoxOrientDirec;
    for (TComboBox* list : { Form_Service->DBComboBoxOrientType, direc }) {
        EXPECT_EQ(list->Style(), TComboBoxStyle::csDropDownList) << list->objectName().toStdString();
        // Without a line edit there is no field for free text, so keys can only select one of the
        // listed items.
        EXPECT_EQ(list->lineEdit(), nullptr) << list->objectName().toStdString();
    }
    // Typing picks the item it starts; the stray letter after it changes
    // nothing.
    servicestagetablestest::typeInto(direc, QStringLiteral("Bottomx"));
    EXPECT_EQ(direc->Text(), QStringLiteral("Bottom"));
    // Saving and restarting shows that the typed choice passes through the table like one made
    // with the mouse: Bottom is stored and read back as code 0.
    Form_Service->BtnSavePara->Click();
    EXPECT_EQ(servicestagetablestest::storedDirection(), QStringLiteral("Bottom"));
    restart();
    EXPECT_EQ(Form_Service->GetOrientDirection(), 0);
}

TEST_F(ServiceStageTables, AnUnknownStoredDirectionIsReportedAndNeverSavedEmpty)
{
    makeService();
    // The trailing space makes this text differ from the item "Bottom". Only case is forgiven, so
    // the record counts as unknown.
    servicestagetablestest::storeOrientation(QStringLiteral("Flat"), QStringLiteral("Bottom "));
    testenv::dialogs().clear();
    restart();
    ASSERT_EQ(testenv::dialogs().texts().size(), 1);
    const QString text = testenv::dialogs().texts().first();
    // The message has to name the table, the field, the stored text in quotes, which makes the
    // space visible, and the texts that are allowed.
    for (const char* part : { "StageData.db", "OrientDirec", "\"Bottom \"", "Left, Top, Right, Bottom" })
        EXPECT_TRUE(text.contains(QLatin1String(part))) << text.toStdString() << " lacks " << part;
    // The direction is left without a selection, while the valid type in the same record is still
    // shown.
    EXPECT_EQ(Form_Service->DBComboBoxOrientDirec->ItemIndex(), -1);
    EXPECT_EQ(Form_Service->DBComboBoxOrientType->Text(), QStringLiteral("Flat"));

    // The message from the start is removed, so that the one counted next can come only from Save.
    testenv::dialogs().clear();
    Form_Service->BtnSavePara->Click();
    ASSERT_EQ(testenv::dialogs().texts().size(), 1) << "Save without a direction is refused";
    EXPECT_TRUE(testenv::dialogs().texts().first().contains(QStringLiteral("Direction")));
    EXPECT_EQ(servicestagetablestest::storedDirection(), QStringLiteral("Bottom ")) << "the record is left as it is";

    // Once a listed direction is chosen, the same Save goes through and replaces the bad text.
    servicestagetablestest::choose(Form_Service->DBComboBoxOrientDirec, QStringLiteral("Bottom"));
    Form_Service->BtnSavePara->Click();
    EXPECT_EQ(servicestagetablestest::storedDirection(), QStringLiteral("Bottom"));
}

// A file that cannot be read as a table is kept under the added ending ".bad". A new table with
// one default record takes its place, so the window still starts and the direction is Top, code 2.
TEST_F(ServiceStageTables, ADamagedStageTableIsMovedAsideNotOverwritten)
{
    const QString path = QDir(home).filePath(QStringLiteral("DBase/StageData.db"));
    // The folder must exist before the window's first start, since the damaged file is placed
    // there ahead of it.
    QDir().mkpath(QFileInfo(path).path());
    testenv::writeFile(QStringLiteral("Data/DBase/StageData.db"), "not a table");
    makeService();
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral(".bad")));
    EXPECT_EQ(Form_Service->GetOrientDirection(), 2);
    EXPECT_EQ(Form_Service->TableStageData->RecordCount(), 1);
}

// The text is corrected only on leaving the field or on Enter, so until then the getter has to
// cope with raw input: "abc" reads as 0.5. The corrected text is padded to eight characters with
// three decimals.
TEST_F(ServiceStageTables, TheRequirementIsShownWithThreeDecimalsOnEnterOrLeaving)
{
    makeService();
    TEdit* edit = Form_Service->EditTiltRecoveryRequirement;
    edit->setText(QStringLiteral("abc"));
    EXPECT_EQ(Form_Service->GetTiltRecoveryRequirement(), 0.5) << "read as 0.5 before it is corrected";
    // The exit handler is called directly, so the test does not depend on moving the keyboard
    // focus.
    edit->OnExit(edit);
    EXPECT_EQ(edit->Text(), QStringLiteral("   0.500"));
    edit->setText(QStringLiteral("1"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(edit, &enter);
    EXPECT_EQ(edit->Text(), QStringLiteral("   1.000"));
    EXPECT_EQ(Form_Service->GetTiltRecoveryRequirement(), 1.0);
}

// With no file present, the start writes one from the initial state of the controls: three checked
// boxes as 1 and the requirement in its padded form.
TEST_F(ServiceStageTables, AMissingStateFileIsWrittenFromTheControls)
{
    using servicestagetablestest::stateFile;
    makeService();
    const IniFile ini(stateFile());
    for (const char* key : { "AvailableRecoverX", "AvailableRecoverY", "AvailableRecoverR" })
        EXPECT_EQ(ini.ReadString(QStringLiteral("Recovery Parameter"), QLatin1String(key), {}), QStringLiteral("1"))
            << key;
    EXPECT_TRUE(servicestagetablestest::readAll(stateFile()).contains(QStringLiteral("RecoveringRequirementTilt=   0.500")));
}

TEST_F(ServiceStageTables, TheStateFileIsReadAtStartAndWrittenOnlyBySave)
{
    using servicestagetablestest::stateFile;
    // The key for R is left out on purpose, and the requirement is written as a bare 2 to show
    // that it is reformatted on loading.
    testenv::writeFile(QStringLiteral("Data/TiltRecoveringState.ini"),
        "[Recovery Parameter]\r\nAvailableRecoverX=1\r\nAvailableRecoverY=0\r\nRecoveringRequirementTilt=2\r\n");
    makeService();
    EXPECT_TRUE(Form_Service->CheckBox_XRecoverAfterTilt->Checked());
    EXPECT_FALSE(Form_Service->CheckBox_YRecoverAfterTilt->Checked());
    EXPECT_TRUE(Form_Service->CheckBox_RRecoverAfterTilt->Checked()) << "a missing key reads as checked";
    EXPECT_EQ(Form_Service->EditTiltRecoveryRequirement->Text(), QStringLiteral("   2.000"));

    // The box is cleared twice, first without Save and then with it. Only the second change may
    // survive a restart.
    Form_Service->CheckBox_RRecoverAfterTilt->setChecked(false);
    restart();
    EXPECT_TRUE(Form_Service->CheckBox_RRecoverAfterTilt->Checked()) << "unchecked without Save is forgotten";

    Form_Service->CheckBox_RRecoverAfterTilt->setChecked(false);
    Form_Service->EditTiltRecoveryRequirement->setText(QStringLiteral("1"));
    Form_Service->KyrBtnTiltRecoveringPara->Click();
    // The file is read before the restart, so the new value must have been written by the button
    // and not by closing the window.
    EXPECT_TRUE(servicestagetablestest::readAll(stateFile()).contains(QStringLiteral("RecoveringRequirementTilt=   1.000")));
    restart();
    EXPECT_FALSE(Form_Service->CheckBox_RRecoverAfterTilt->Checked());
    EXPECT_EQ(Form_Service->GetTiltRecoveryRequirement(), 1.0);
}
