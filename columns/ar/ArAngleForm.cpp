/*
 * Turns a wanted argon beam angle into a stage rotation from a registered home position, and
 * drives the stage there. On the auto page CalcAuto solves for the rotation; on the manual page
 * CalcManual takes rotation and tilt offsets and yields the angle. Both refresh the SEM angle and
 * write into the other page's fields, so the pages share ArAngle, DeltaRotation, DeltaTilt and
 * BackSide. FormCreate loads the home before the first computation because both solutions depend
 * on HomeTilt. Both move buttons first pass homeChecked, and Go also needs a valid target.
 */
#include "columns/ar/ArAngleForm.h"

#include <cmath>

#include <QFileInfo>
#include <QKeyEvent>
#include <QLoggingCategory>

#include "columns/ColumnFile.h"
#include "columns/ar/ArAdjForm.h"
#include "columns/ar/ArData.h"
#include "columns/fib/AdjustControls.h"
#include "foundation/config/InstalledOptions.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/eds/EDSMessage.h"
#include "screens/manager/ScreenManager.h"
#include "stage/StageRotInputDlg.h"

Q_LOGGING_CATEGORY(lcArAngle, "kyr.columns.arangle")

TFormArAngle* FormArAngle = nullptr;

namespace arangleform
{

const QString kSection = QStringLiteral("Ar_Angle");
// LoadSettings and SaveHome share this index order: X, Y, Z, rotation, tilt. Reordering the keys
// alone would load a rotation as a tilt.
const char* const kHomeKeys[] = { "Ar_HomeX", "Ar_HomeY", "Ar_HomeZ", "Ar_HomeT", "Ar_HomeR" };

double Rad(double degrees) { return degrees * M_PI / 180.0; }
double Deg(double radians) { return radians * 180.0 / M_PI; }

// The value is set before the caller attaches OnExit, so building the window starts no
// computation.
TNumEdit* Edit(QWidget* parent, const char* name, QRect r, double min, double max, double value)
{
    auto* e = new TNumEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(r);
    e->setMinValue(min);
    e->setMaxValue(max);
    e->setNumFormat(QStringLiteral("%7.2f"));
    e->setDoubleValue(value);
    return e;
}

// The stage in millimetres and degrees.
struct StageAt {
    // Tilt comes before rotation, as in the arguments of GetStagePosition and MoveStageAxes. The
    // home arrays in LoadSettings and SaveHome have rotation first.
    double X, Y, Z, T, R;
};

// KyrCom must not be null here; the click handlers test it beforehand. The link reports
// thousandths, so a raw X of 25400 becomes 25.4 mm and a raw rotation of 90000 becomes 90 degrees.
StageAt ReadStage()
{
    float x = 0, y = 0, z = 0, t = 0, r = 0;
    KyrCom->GetStagePosition(x, y, z, t, r);
    return { x / 1000.0, y / 1000.0, z / 1000.0, t / 1000.0, r / 1000.0 };
}

// The installed options the main window read.
bool ArGunInstalled()
{
    return MainHasOption("Ar Ion Gun");
}

} // namespace arangleform

TFormArAngle::TFormArAngle(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormArAngle"));
    setWindowTitle(QStringLiteral("Ar Angle"));
    setStayOnTop(true);
    setNoBorderIcons();
    setFixedSize(246, 481);
    setFont(QFont(QStringLiteral("Arial")));
    // Controls get only fixed starting values here; the settings and the first computation follow
    // in FormCreate.
    buildControls();
}

TFormArAngle::~TFormArAngle() = default;

void TFormArAngle::buildControls()
{
    using adjustcontrols::KyrButton;
    using adjustcontrols::Label;
    PageControl_ArAngle = new TPageControl(this);
    PageControl_ArAngle->setObjectName(QStringLiteral("PageControl_ArAngle"));
    PageControl_ArAngle->setGeometry(8, 8, 230, 300);
    TabSheet_Auto = new TTabSheet(PageControl_ArAngle, QStringLiteral("Auto"));
    TabSheet_Manual = new TTabSheet(PageControl_ArAngle, QStringLiteral("Manual"));

    Label(TabSheet_Auto, nullptr, QStringLiteral("Ar Angle (deg)"), 8, 12);
    // The field holds the size of the angle, 0 to 30. The side is kept apart in BackSide and
    // becomes the sign of ArAngle.
    NumEdit_ArAngle = arangleform::Edit(TabSheet_Auto, "NumEdit_ArAngle", QRect(120, 8, 90, 22), 0, 30, 10.0);
    NumEdit_ArAngle->OnExit = [this](QObject* s) { NumEdit_ArAngleExit(s); };
    CheckBox_BothSide = new TCheckBox(TabSheet_Auto);
    CheckBox_BothSide->setObjectName(QStringLiteral("CheckBox_BothSide"));
    CheckBox_BothSide->setText(QStringLiteral("Observe Both Side"));
    CheckBox_BothSide->setGeometry(8, 38, 200, 20);
    CheckBox_BothSide->OnClick = [this](QObject* s) { CheckBox_BothSideClick(s); };
    RadioGroup_SideSelect = new TRadioGroup(TabSheet_Auto);
    RadioGroup_SideSelect->setObjectName(QStringLiteral("RadioGroup_SideSelect"));
    RadioGroup_SideSelect->setItems({ QStringLiteral("Frontside"), QStringLiteral("Backside") });
    RadioGroup_SideSelect->setColumns(2);
    // Selected before OnClick is attached, so this cannot start CalcAuto while labels it writes to
    // are still unbuilt.
    RadioGroup_SideSelect->setItemIndex(0);
    RadioGroup_SideSelect->setGeometry(8, 62, 206, 44);
    RadioGroup_SideSelect->OnClick = [this](QObject* s) { RadioGroup_SideSelectClick(s); };
    Label(TabSheet_Auto, nullptr, QStringLiteral("Delta Rotation"), 8, 116);
    Label_DeltaRotValue = Label(TabSheet_Auto, "Label_DeltaRotValue", QString(), 120, 116);
    Label(TabSheet_Auto, nullptr, QStringLiteral("Delta Tilt"), 8, 136);
    Label_DeltaTiltValue = Label(TabSheet_Auto, "Label_DeltaTiltValue", QString(), 120, 136);
    KyrBtn_GoHome = KyrButton(TabSheet_Auto, "KyrBtn_GoHome", QStringLiteral("Go Home"), QRect(8, 236, 96, 26));
    KyrBtn_GoHome->OnClick = [this](QObject* s) { KyrBtn_GoHomeClick(s); };

    Label(TabSheet_Manual, nullptr, QStringLiteral("Delta Rotation"), 8, 12);
    // The range spans what CalcAuto can produce: -asin gives -90 to 90, and asin plus half a turn
    // gives 90 to 270.
    NumEdit_ManualRot = arangleform::Edit(TabSheet_Manual, "NumEdit_ManualRot", QRect(120, 8, 90, 22), -90, 270, 0.0);
    NumEdit_ManualRot->OnExit = [this](QObject* s) { NumEdit_ManualRotExit(s); };
    Label(TabSheet_Manual, nullptr, QStringLiteral("Delta Tilt"), 8, 40);
    NumEdit_ManualTilt = arangleform::Edit(TabSheet_Manual, "NumEdit_ManualTilt", QRect(120, 36, 90, 22), -3, 60, 0.0);
    NumEdit_ManualTilt->OnExit = [this](QObject* s) { NumEdit_ManualTiltExit(s); };
    Label(TabSheet_Manual, nullptr, QStringLiteral("Ar Angle"), 8, 116);
    Label_ManualArAngleValue = Label(TabSheet_Manual, "Label_ManualArAngleValue", QString(), 120, 116);
    Label(TabSheet_Manual, nullptr, QStringLiteral("Ar Side"), 8, 136);
    Label_ManualArSideValue = Label(TabSheet_Manual, "Label_ManualArSideValue", QString(), 120, 136);

    // Moved onto whichever page is shown, so both pages have them.
    Label_SEMAngle = Label(TabSheet_Auto, "Label_SEMAngle", QStringLiteral("SEM Angle"), 8, 170);
    Label_SEMAngleValue = Label(TabSheet_Auto, "Label_SEMAngleValue", QString(), 120, 170);
    Label_SEMSide = Label(TabSheet_Auto, "Label_SEMSide", QStringLiteral("SEM Side"), 8, 190);
    Label_SEMSideValue = Label(TabSheet_Auto, "Label_SEMSideValue", QString(), 120, 190);
    KyrBtn_Go = KyrButton(TabSheet_Auto, "KyrBtn_Go", QStringLiteral("Go"), QRect(114, 236, 96, 26));
    KyrBtn_Go->OnClick = [this](QObject* s) { KyrBtn_GoClick(s); };
    PageControl_ArAngle->setActivePage(TabSheet_Auto);
    PageControl_ArAngle->OnChange = [this](QObject* s) { PageControl_ArAngleChange(s); };

    PageControl_ArAdjust = new TPageControl(this);
    PageControl_ArAdjust->setObjectName(QStringLiteral("PageControl_ArAdjust"));
    PageControl_ArAdjust->setGeometry(8, 316, 230, 156);
    TabSheet_HomePosition = new TTabSheet(PageControl_ArAdjust, QStringLiteral("Home Position"));
    Label(TabSheet_HomePosition, nullptr, QStringLiteral("Rotation"), 8, 12);
    Label_HomeRotationValue = Label(TabSheet_HomePosition, "Label_HomeRotationValue", QString(), 100, 12);
    Label(TabSheet_HomePosition, nullptr, QStringLiteral("Tilt"), 8, 32);
    Label_HomeTiltValue = Label(TabSheet_HomePosition, "Label_HomeTiltValue", QString(), 100, 32);
    KyrBtn_RegPosition
        = KyrButton(TabSheet_HomePosition, "KyrBtn_RegPosition", QStringLiteral("Reg. Home"), QRect(8, 56, 96, 26));
    KyrBtn_RegPosition->OnClick = [this](QObject* s) { KyrBtn_RegPositionClick(s); };
    Label_ArElevation = Label(TabSheet_HomePosition, "Label_ArElevation", QStringLiteral("Ar Elevation"), 8, 96);
    // ArElevation still has its initial 55 at this point; FormCreate replaces the shown value once
    // it has looked up the gun angle.
    NumEdit_ArElevation
        = arangleform::Edit(TabSheet_HomePosition, "NumEdit_ArElevation", QRect(100, 92, 90, 22), 0, 60, ArElevation);
    NumEdit_ArElevation->OnExit = [this](QObject* s) { NumEdit_ArElevationExit(s); };
}

void TFormArAngle::keyPressEvent(QKeyEvent* event)
{
    // Return and keypad Enter move the focus on, so that leaving the field runs its OnExit handler
    // and the typed value is taken over.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        event->accept();
        return;
    }
    TForm::keyPressEvent(event);
}

// ---------------------------------------------------------------- life cycle

void TFormArAngle::FormCreate(QObject*)
{
    // The elevation is the complement of the gun angle: the fallback of 35 gives 55. The SEM
    // column angle is turned into its complement the same way, 55 giving 35.
    ArElevation = 90.0 - (FormArAdj ? FormArAdj->ArGunAngle : 35.0);
    Label_ArElevation->setVisible(false);
    NumEdit_ArElevation->setVisible(false);
    const double semColumn = ScreenManager && ScreenManager->BeamCtrl ? ScreenManager->BeamCtrl->ColumnAngle : 55.0;
    SEMComplement = 90.0 - semColumn;
    NumEdit_ArElevation->setDoubleValue(ArElevation);
    HomeRegistered = false;
    BackSide = false;
    BothSides = false;
    DeltaTilt = 0.0;
    ArAngle = 10.0;
    // Must follow the assignments above, since LoadSettings uses the current field values as
    // defaults for its keys.
    LoadSettings();
    NumEdit_ArAngle->setDoubleValue(ArAngle);
    // NumEdit_ArAngleExit does nothing unless the auto page is shown, so the page is chosen first.
    // That call computes the first target and also writes the angle back to the settings.
    PageControl_ArAngle->setActivePage(TabSheet_Auto);
    NumEdit_ArAngleExit(NumEdit_ArAngle);
}

void TFormArAngle::FormShow(QObject*)
{
    placeResultControls();
    showHome();
}

void TFormArAngle::PageControl_ArAngleChange(QObject*)
{
    placeResultControls();
}

void TFormArAngle::placeResultControls()
{
    QWidget* page = PageControl_ArAngle->ActivePage();
    if (!page)
        return;
    // The five result controls exist once and move to the page on show. Qt's setParent hides a
    // widget and puts it at the page's origin, hence the saved position and the explicit show().
    for (QWidget* w : std::initializer_list<QWidget*> {
             Label_SEMAngle, Label_SEMAngleValue, Label_SEMSide, Label_SEMSideValue, KyrBtn_Go }) {
        if (w->parentWidget() != page) {
            const QPoint at = w->pos();
            w->setParent(page);
            w->move(at);
            w->show();
        }
    }
}

void TFormArAngle::showHome()
{
    Label_HomeRotationValue->setCaption(Format(QStringLiteral("%7.3f"), { HomeRotation }));
    Label_HomeTiltValue->setCaption(Format(QStringLiteral("%7.3f"), { HomeTilt }));
}

bool TFormArAngle::autoShown() const
{
    // The input handlers ask autoShown or manualShown before acting. Each computation writes into
    // fields of the other page, and without this test a change signalled from there could start
    // the opposite computation and overwrite the input.
    return PageControl_ArAngle->ActivePage() == TabSheet_Auto;
}

bool TFormArAngle::manualShown() const
{
    return PageControl_ArAngle->ActivePage() == TabSheet_Manual;
}

// ---------------------------------------------------------------- settings

void TFormArAngle::LoadSettings()
{
    // A missing file or section is normal and leaves the defaults without a message.
    // HomeRegistered is not set here, so a home taken from the file has to be confirmed by the
    // operator in homeChecked before the first move.
    const QString path = TArData::SettingsFile();
    if (!QFileInfo::exists(ResolvePath(path)) || !IniFile(path).SectionExists(arangleform::kSection))
        return;
    try {
        const ColumnFileReader f(path, arangleform::kSection);
        // All values go into locals first. If one is refused, the exception skips the assignments
        // below and the previous angle and home stay whole, not half replaced.
        const double angle = f.Number(QStringLiteral("Ar_AutoAngle"), ArAngle);
        double home[5] { HomeX, HomeY, HomeZ, HomeRotation, HomeTilt };
        for (int i = 0; i < 5; ++i)
            home[i] = f.Number(QLatin1String(arangleform::kHomeKeys[i]), home[i]);
        ArAngle = angle;
        HomeX = home[0];
        HomeY = home[1];
        HomeZ = home[2];
        HomeRotation = home[3];
        HomeTilt = home[4];
    } catch (const EColumnFileError& e) {
        qCWarning(lcArAngle).noquote() << "settings refused:" << e.Message();
        MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
    }
}

void TFormArAngle::SaveAutoAngle()
{
    // ArAngle stays in use when the write fails; the operator is told that the file does not hold
    // it.
    IniFile ini(TArData::SettingsFile());
    if (!ini.WriteString(arangleform::kSection, QStringLiteral("Ar_AutoAngle"), FloatToStr(ArAngle)))
        MessageDlg(QStringLiteral("%1: the Ar angle could not be written.").arg(ini.FileName()), TMsgDlgType::mtError, mbOK);
}

void TFormArAngle::SaveHome()
{
    IniFile ini(TArData::SettingsFile());
    // "Ar_HomeT" holds the rotation and "Ar_HomeR" the tilt, as the files have them.
    const double values[] = { HomeX, HomeY, HomeZ, HomeRotation, HomeTilt };
    // Stops at the first failed key, so the operator gets one message and not up to five.
    for (int i = 0; i < 5; ++i) {
        if (!ini.WriteString(arangleform::kSection, QLatin1String(arangleform::kHomeKeys[i]), FloatToStr(values[i]))) {
            MessageDlg(QStringLiteral("%1: the home position could not be written.").arg(ini.FileName()),
                TMsgDlgType::mtError, mbOK);
            return;
        }
    }
}

void TFormArAngle::ClearHome()
{
    // Zeros are saved as well, so a restart does not bring the old home back. With X and Y both
    // below 1, homeChecked then refuses both moves until a new home is registered, which also
    // recomputes the target.
    if (!arangleform::ArGunInstalled())
        return;
    HomeRegistered = false;
    HomeX = HomeY = HomeZ = HomeRotation = HomeTilt = 0.0;
    SaveHome();
    showHome();
}

// ---------------------------------------------------------------- computations

void TFormArAngle::refuseAngle()
{
    // Called by CalcAuto when it finds no solution, and by Go when the operator tries to move
    // without a target. The message shows the angle without its sign, because the sign only tells
    // the side.
    targetValid_ = false;
    qCWarning(lcArAngle) << "no rotation gives the Ar angle" << ArAngle;
    MessageDlg(Format(QStringLiteral("No stage rotation gives an Ar angle of %.2f deg at this elevation and tilt."),
                   { std::fabs(ArAngle) }),
        TMsgDlgType::mtError, mbOK);
}

void TFormArAngle::CalcAuto()
{
    using arangleform::Deg;
    using arangleform::Rad;
    // Solves for the sine s of the rotation at which the beam meets the surface at ArAngle, given
    // the elevation and the home tilt. With tilt 0 the terms k2, k3 and w vanish and s is
    // sin(a)/cos(e). For 10 degrees at elevation 55 that is 0.1736/0.5736 = 0.303, so
    // DeltaRotation becomes about -17.6.
    const double a = Rad(ArAngle);
    const double e = Rad(ArElevation);
    const double t = Rad(HomeTilt);
    const double k1 = std::cos(e) / std::cos(t);
    const double k2 = -std::sin(t) * std::cos(e) * std::sin(e);
    const double k3 = std::tan(t) * std::sin(e);
    const double k4 = 2.0 * std::sin(t) * std::cos(t) * std::sin(e);
    const double k5 = std::pow(std::cos(t), 2) * std::pow(std::cos(e), 2);
    const double k6 = std::pow(std::cos(e), 2) + std::pow(std::sin(t), 2) * std::pow(std::sin(e), 2);
    // With tilt 0 this is cos²(e) - sin²(a), negative once the angle exceeds 90 minus the
    // elevation. At elevation 55 the limit is 35 degrees. The square root below is then NaN, which
    // is harmless as root is tested before s is used.
    const double root = k5 + k4 * std::sin(a) - std::pow(std::sin(a), 2);
    const double w = k3 * std::sqrt(root);
    // The other solution is taken only when both sides are to be observed and the back is
    // selected. BothSides alone changes nothing for the front.
    const bool otherSide = BothSides && BackSide;
    const double s = (k1 * std::sin(a) + k2 + (otherSide ? -w : w)) / k6;
    // An angle no rotation reaches: a negative root or a sine beyond 1.
    if (root < 0.0 || !std::isfinite(s) || std::fabs(s) > 1.0) {
        // Returns before any label or field is written, so the shown values still belong to the
        // last solution that worked.
        refuseAngle();
        return;
    }
    // Two rotations share the same sine. At elevation 55, tilt 0 and ArAngle -10, s is -0.303: the
    // plain solution is +17.6, the other one 180 - 17.6 = 162.4. The second lies between 90 and
    // 270, so CalcSEMAngle reports the back side for it.
    DeltaRotation = otherSide ? Deg(std::asin(s) + M_PI) : -Deg(std::asin(s));
    targetValid_ = true;
    Label_DeltaRotValue->setCaption(Format(QStringLiteral("%7.3f"), { DeltaRotation }));
    Label_DeltaTiltValue->setCaption(Format(QStringLiteral("%7.3f"), { DeltaTilt }));
    // Hands the solution to the manual page, so that editing there starts from the current target.
    NumEdit_ManualRot->setDoubleValue(DeltaRotation);
    NumEdit_ManualTilt->setDoubleValue(DeltaTilt);
    Label_ManualArAngleValue->setCaption(Format(QStringLiteral("%7.3f"), { std::fabs(ArAngle) }));
    Label_ManualArSideValue->setCaption(BackSide ? QStringLiteral("Back") : QStringLiteral("Front"));
    CalcSEMAngle();
}

void TFormArAngle::CalcSEMAngle()
{
    using arangleform::Deg;
    using arangleform::Rad;
    // Needs DeltaRotation to be set already, so both computations call it after their own result.
    // With tilt 0 and a complement of 35, c is cos(r)·cos(35): rotation 0 gives a SEM angle of 55,
    // and -17.6 gives about 51.3.
    const double r = Rad(DeltaRotation);
    const double t = Rad(HomeTilt);
    const double s = Rad(SEMComplement);
    // Rounding can push the sum slightly past 1 or -1, where acos would return NaN; the clamp
    // prevents that.
    const double c = std::clamp(std::cos(r) * std::cos(t + s) * std::cos(t) + std::sin(t + s) * std::sin(t), -1.0, 1.0);
    SEMAngle = 90.0 - Deg(std::acos(c));
    Label_SEMAngleValue->setCaption(Format(QStringLiteral("%7.3f"), { SEMAngle }));
    // Exactly 90 and 270 count as front.
    Label_SEMSideValue->setCaption(
        DeltaRotation > 90.0 && DeltaRotation < 270.0 ? QStringLiteral("Back") : QStringLiteral("Front"));
}

void TFormArAngle::CalcManual()
{
    using arangleform::Deg;
    using arangleform::Rad;
    // The reverse of CalcAuto: from the rotation and tilt offsets to the signed angle. v is the
    // sine of that angle, and 90 minus its arc cosine equals its arc sine. At elevation 55 and
    // home tilt 0, a rotation of -17.6 gives v = 0.174 and an angle of 10, while rotation 0 with a
    // tilt offset of 10 gives v = -0.142 and about -8.2, the back side.
    const double r = Rad(DeltaRotation);
    const double dt = Rad(DeltaTilt);
    const double e = Rad(ArElevation);
    const double t = Rad(HomeTilt);
    const double v = -std::cos(e) * std::cos(t) * std::sin(r)
        + std::sin(e) * (std::sin(t) * std::cos(dt) - std::cos(r) * std::cos(t) * std::sin(dt));
    ArAngle = 90.0 - Deg(std::acos(std::clamp(v, -1.0, 1.0)));
    // Any pair of offsets has an angle, so there is nothing to refuse here, and Go is released
    // again after an earlier refusal by CalcAuto.
    targetValid_ = true;
    Label_ManualArAngleValue->setCaption(Format(QStringLiteral("%7.3f"), { std::fabs(ArAngle) }));
    // An angle of exactly 0 counts as back.
    BackSide = ArAngle <= 0.0;
    Label_ManualArSideValue->setCaption(BackSide ? QStringLiteral("Back") : QStringLiteral("Front"));
    // Keeps the auto page in step. If the control signals this as a click,
    // RadioGroup_SideSelectClick ignores it because the manual page is shown.
    RadioGroup_SideSelect->setItemIndex(BackSide ? 1 : 0);
    CalcSEMAngle();
    NumEdit_ArAngle->setDoubleValue(std::fabs(ArAngle));
}

// ---------------------------------------------------------------- inputs

void TFormArAngle::NumEdit_ArAngleExit(QObject*)
{
    if (!autoShown())
        return;
    // The field has no sign, so the side supplies it: 10 with the back selected becomes -10. The
    // angle is saved before it is solved, so one that CalcAuto refuses is in the settings too.
    ArAngle = BackSide ? -NumEdit_ArAngle->DoubleValue() : NumEdit_ArAngle->DoubleValue();
    SaveAutoAngle();
    CalcAuto();
}

void TFormArAngle::RadioGroup_SideSelectClick(QObject*)
{
    if (!autoShown())
        return;
    // BackSide is updated first because the sign of ArAngle is taken from it. Unlike leaving the
    // angle field, choosing a side does not write the settings.
    BackSide = RadioGroup_SideSelect->ItemIndex() == 1;
    ArAngle = BackSide ? -NumEdit_ArAngle->DoubleValue() : NumEdit_ArAngle->DoubleValue();
    CalcAuto();
}

void TFormArAngle::CheckBox_BothSideClick(QObject*)
{
    if (!autoShown())
        return;
    BothSides = CheckBox_BothSide->Checked();
    CalcAuto();
}

void TFormArAngle::NumEdit_ArElevationExit(QObject*)
{
    if (!autoShown())
        return;
    ArElevation = NumEdit_ArElevation->DoubleValue();
    ArAngle = BackSide ? -NumEdit_ArAngle->DoubleValue() : NumEdit_ArAngle->DoubleValue();
    CalcAuto();
}

void TFormArAngle::NumEdit_ManualRotExit(QObject*)
{
    if (!manualShown())
        return;
    DeltaRotation = NumEdit_ManualRot->DoubleValue();
    // A rotation typed by hand already fixes the side, so the choice between two solutions is
    // dropped. BothSides is cleared directly because the check box handler does nothing while the
    // manual page is shown.
    BothSides = false;
    CheckBox_BothSide->setChecked(false);
    CalcManual();
}

void TFormArAngle::NumEdit_ManualTiltExit(QObject*)
{
    if (!manualShown())
        return;
    DeltaTilt = NumEdit_ManualTilt->DoubleValue();
    BothSides = false;
    CheckBox_BothSide->setChecked(false);
    CalcManual();
}

// ---------------------------------------------------------------- stage

void TFormArAngle::KyrBtn_RegPositionClick(QObject*)
{
    if (!KyrCom)
        return;
    // The stage is read before any field changes, so a read that throws leaves the old home in
    // place.
    adjustcontrols::Guarded([&] {
        const arangleform::StageAt at = arangleform::ReadStage();
        HomeX = at.X;
        HomeY = at.Y;
        HomeZ = at.Z;
        HomeRotation = at.R;
        HomeTilt = at.T;
        // A failed write only brings up a message; the home still counts as registered for this
        // run.
        SaveHome();
        HomeRegistered = true;
        showHome();
        // The solution depends on HomeTilt, so the target is computed anew from the current
        // ArAngle, whichever page is shown.
        CalcAuto();
    });
}

bool TFormArAngle::homeChecked(const QString& question)
{
    // Gate for both moves. A home registered or confirmed in this run passes at once. X and Y both
    // below 1 mm, such as the zeros left by ClearHome, mean there is no home and are refused
    // without a question. Otherwise the coordinates come from the settings and the operator
    // decides.
    if (HomeRegistered)
        return true;
    if (HomeX < 1.0 && HomeY < 1.0) {
        MessageDlg(QStringLiteral("Home Position Not Registered."), TMsgDlgType::mtError, mbOK);
        return false;
    }
    if (MessageDlg(question, TMsgDlgType::mtWarning, mbYes | mbNo) != mrYes)
        return false;
    // The consent holds for both buttons, so the question is not repeated until ClearHome
    // withdraws it.
    HomeRegistered = true;
    return true;
}

void TFormArAngle::KyrBtn_GoHomeClick(QObject*)
{
    if (!KyrCom || !homeChecked(QStringLiteral("Home Position Not Registered. Continue Go Home ?")))
        return;
    adjustcontrols::Guarded([&] {
        if (Form_EDSMessage)
            Form_EDSMessage->BeginStageMove();
        // Back to the link's thousandths, the reverse of ReadStage. Tilt goes before rotation.
        KyrCom->MoveStageAxes(HomeX * 1000.0, HomeY * 1000.0, HomeZ * 1000.0, HomeTilt * 1000.0, HomeRotation * 1000.0,
            0, 0, 0, 0, 0);
    });
}

void TFormArAngle::KyrBtn_GoClick(QObject*)
{
    if (!KyrCom || !homeChecked(QStringLiteral("Invalid Home Position. Continue Go To Target Position ?")))
        return;
    // Reached after a refused angle. Without it the stage would go to the older DeltaRotation,
    // which does not belong to the angle now chosen.
    if (!targetValid_) {
        refuseAngle();
        return;
    }
    adjustcontrols::Guarded([&] {
        // The question comes before BeginStageMove, so declining leaves the stage and the message
        // window untouched.
        if (IsFarFromHome()
            && MessageDlg(QStringLiteral("Far From Home Position. Continue Go To Target Position ?"),
                   TMsgDlgType::mtWarning, mbYes | mbNo)
                != mrYes)
            return;
        // Brought into 0 up to but not including 360: home 10 with an offset of -17.6 gives -7.6,
        // which becomes 352.4.
        double rotation = HomeRotation + DeltaRotation;
        while (rotation < 0.0)
            rotation += 360.0;
        while (rotation >= 360.0)
            rotation -= 360.0;
        const double tilt = std::clamp(HomeTilt + DeltaTilt, -2.0, 55.0);
        double x = 0.0;
        double y = 0.0;
        double dz = 0.0;
        // Turning the stage carries the home point along, so X, Y and Z are corrected for the new
        // rotation, always starting from the registered home and not from the present position.
        TStageRotInputDlg::CalcRotatedPos(x, y, dz, HomeX, HomeY, HomeRotation, rotation);
        if (Form_EDSMessage)
            Form_EDSMessage->BeginStageMove();
        // The tilt axis stays where it is (selector 2).
        KyrCom->MoveStageAxes(x * 1000.0, y * 1000.0, (HomeZ + dz) * 1000.0, tilt * 1000.0, rotation * 1000.0, 0, 0, 0,
            2, 0);
    });
}

bool TFormArAngle::IsFarFromHome()
{
    // Needs a non-null KyrCom. The millimetre differences are scaled by 1000 to micrometres: more
    // than 100 in Z or 200 in X or Y is far. A stage at Z 10.15 with home at 10.00 is 150 away and
    // therefore far.
    const arangleform::StageAt at = arangleform::ReadStage();
    if (std::fabs(at.Z - HomeZ) * 1000.0 > 100.0)
        return true;
    double hx = HomeX;
    double hy = HomeY;
    // After an earlier Go the stage stands rotated, and its X and Y rightly differ from home. From
    // 0.005 degrees on, the comparison therefore uses the place where the home point lies at the
    // present rotation.
    if (std::fabs(at.R - HomeRotation) * 1000.0 >= 5.0) {
        double dz = 0.0;
        TStageRotInputDlg::CalcRotatedPos(hx, hy, dz, HomeX, HomeY, HomeRotation, at.R);
    }
    return std::fabs(at.X - hx) * 1000.0 > 200.0 || std::fabs(at.Y - hy) * 1000.0 > 200.0;
}
