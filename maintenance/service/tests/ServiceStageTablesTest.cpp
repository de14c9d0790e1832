// The stage tables and wafer orientation of the "Wafer Info. " page, and the
// tilt-recovery settings with "TiltRecoveringState.ini".
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>

#include "foundation/controls/KyrBtn.h"
#include "maintenance/service/tests/ServiceFixture.h"
#include "platform/base/IniFile.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/vcl/KeyPress.h"

namespace servicestagetablestest
{
QString stateFile()
{
    return QDir(testenv::root()).filePath(QStringLiteral("Data/TiltRecoveringState.ini"));
}

QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
} // namespace servicestagetablestest

class ServiceStageTables : public ServiceWindowTest
{
protected:
    void restart()
    {
        delete Form_Service;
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
        EXPECT_TRUE(range.FieldByName(QStringLiteral("MIN")).IsNull());
    }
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
    range.Refresh();
    EXPECT_EQ(range.RecordCount(), 5) << "a second start adds nothing";
}

TEST_F(ServiceStageTables, TheOrientationCodeFollowsTheDirectionTextWithoutCase)
{
    makeService();
    const std::pair<const char*, int> cases[] = { { "Bottom", 0 }, { "Right", 1 }, { "Top", 2 }, { "left", 3 },
        { "LEFT", 3 }, { "", 2 }, { "Up", 2 } };
    for (const auto& [text, code] : cases) {
        Form_Service->DBComboBoxOrientDirec->setText(QLatin1String(text));
        EXPECT_EQ(Form_Service->GetOrientDirection(), code) << text;
    }
    Form_Service->DBComboBoxOrientDirec->setText(QStringLiteral("Left"));
    Form_Service->TableStageData->First();
    Form_Service->TableStageData->Delete();
    EXPECT_EQ(Form_Service->GetOrientDirection(), 2) << "an empty table";
}

TEST_F(ServiceStageTables, SaveStoresTheChosenOrientationInTheFirstRecord)
{
    makeService();
    Form_Service->DBComboBoxOrientType->setText(QStringLiteral("Notch"));
    Form_Service->DBComboBoxOrientDirec->setText(QStringLiteral("Left"));
    restart();
    EXPECT_EQ(Form_Service->DBComboBoxOrientDirec->Text(), QStringLiteral("Top")) << "a choice without Save is lost";
    Form_Service->DBComboBoxOrientType->setText(QStringLiteral("Notch"));
    Form_Service->DBComboBoxOrientDirec->setText(QStringLiteral("Left"));
    Form_Service->BtnSavePara->Click();
    restart();
    EXPECT_EQ(Form_Service->DBComboBoxOrientType->Text(), QStringLiteral("Notch"));
    EXPECT_EQ(Form_Service->GetOrientDirection(), 3);
}

TEST_F(ServiceStageTables, ADamagedStageTableIsMovedAsideNotOverwritten)
{
    const QString path = QDir(home).filePath(QStringLiteral("DBase/StageData.db"));
    QDir().mkpath(QFileInfo(path).path());
    testenv::writeFile(QStringLiteral("Data/DBase/StageData.db"), "not a table");
    makeService();
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral(".bad")));
    EXPECT_EQ(Form_Service->GetOrientDirection(), 2);
    EXPECT_EQ(Form_Service->TableStageData->RecordCount(), 1);
}

TEST_F(ServiceStageTables, TheRequirementIsShownWithThreeDecimalsOnEnterOrLeaving)
{
    makeService();
    TEdit* edit = Form_Service->EditTiltRecoveryRequirement;
    edit->setText(QStringLiteral("abc"));
    EXPECT_EQ(Form_Service->GetTiltRecoveryRequirement(), 0.5) << "read as 0.5 before it is corrected";
    edit->OnExit(edit);
    EXPECT_EQ(edit->Text(), QStringLiteral("   0.500"));
    edit->setText(QStringLiteral("1"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(edit, &enter);
    EXPECT_EQ(edit->Text(), QStringLiteral("   1.000"));
    EXPECT_EQ(Form_Service->GetTiltRecoveryRequirement(), 1.0);
}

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
    testenv::writeFile(QStringLiteral("Data/TiltRecoveringState.ini"),
        "[Recovery Parameter]\r\nAvailableRecoverX=1\r\nAvailableRecoverY=0\r\nRecoveringRequirementTilt=2\r\n");
    makeService();
    EXPECT_TRUE(Form_Service->CheckBox_XRecoverAfterTilt->Checked());
    EXPECT_FALSE(Form_Service->CheckBox_YRecoverAfterTilt->Checked());
    EXPECT_TRUE(Form_Service->CheckBox_RRecoverAfterTilt->Checked()) << "a missing key reads as checked";
    EXPECT_EQ(Form_Service->EditTiltRecoveryRequirement->Text(), QStringLiteral("   2.000"));

    Form_Service->CheckBox_RRecoverAfterTilt->setChecked(false);
    restart();
    EXPECT_TRUE(Form_Service->CheckBox_RRecoverAfterTilt->Checked()) << "unchecked without Save is forgotten";

    Form_Service->CheckBox_RRecoverAfterTilt->setChecked(false);
    Form_Service->EditTiltRecoveryRequirement->setText(QStringLiteral("1"));
    Form_Service->KyrBtnTiltRecoveringPara->Click();
    EXPECT_TRUE(servicestagetablestest::readAll(stateFile()).contains(QStringLiteral("RecoveringRequirementTilt=   1.000")));
    restart();
    EXPECT_FALSE(Form_Service->CheckBox_RRecoverAfterTilt->Checked());
    EXPECT_EQ(Form_Service->GetTiltRecoveryRequirement(), 1.0);
}
