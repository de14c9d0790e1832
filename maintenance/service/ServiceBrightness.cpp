// The "Brightness" page of "Optics(FIB)": the corrections that make the
// images of the two ion detectors and of their sum look alike (one brightness
// offset per detector, two contrast differences against the sum). They live
// in the instrument link and the ion scan control, which apply them; this
// page measures them and keeps them in "KYRInitData.INI".
#include "columns/ColumnFile.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/link/KyrCom.h"
#include "foundation/numeric/CheckedNumber.h"
#include "maintenance/service/ServiceMain.h"
#include "maintenance/service/ServiceStageControls.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/KeyPress.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "foundation/windows/SideStrip.h"

namespace servicebrightness
{
const QString kBrightness = QStringLiteral("BRIGHTNESS");
const QString kContrast = QStringLiteral("CONTRAST");

// The SED-R contrast difference lives in this scan control, not in the link. The result is null
// without a screen manager, so callers test it first.
TScanCtrl* fibScan()
{
    return ScreenManager ? ScreenManager->GetFibScanCtrl() : nullptr;
}

QString volts(double v)
{
    return Format(QStringLiteral("%7.3f V"), { v });
}
} // namespace servicebrightness

void TForm_Service::buildBrightnessPage()
{
    using namespace servicestage;
    QWidget* p = TabSht_BrightnessAdjust;
    text(p, "Label_FibOnly", "(FIB Only)", 16, 8);
    const struct {
        TKyrBtn** button;
        const char* name;
        const char* caption;
    } detectors[] = { { &KyrBtn_DetecImage1, "KyrBtn_DetecImage1", "SED-W" },
        { &KyrBtn_DetecImage2, "KyrBtn_DetecImage2", "SED-R" }, { &KyrBtn_DetecImageAdd, "KyrBtn_DetecImageAdd", "Add" } };
    for (int i = 0; i < 3; ++i) {
        TKyrBtn* b = button(p, detectors[i].name, detectors[i].caption, 16 + 100 * i, 34, 94, 36);
        // The common group index ties the three buttons together, so pressing one releases the
        // other two; the handlers rely on this when they ask which button is down.
        b->setGroupIndex(41);
        b->OnClick = [this](QObject* s) { KyrBtn_DetecImageClick(s); };
        *detectors[i].button = b;
    }
    // Has to agree with the contrast SET buttons below: SED-W is pressed, so only its SET stays
    // enabled.
    KyrBtn_DetecImage1->setDown(true);

    TGroupBox* bright = group(p, "GroupBox_BrightnessOffset", "Brightness Offset", 16, 80, 470, 180);
    text(bright, nullptr, "SED-W", 10, 30);
    LblBrightValue = text(bright, "LblBrightValue", "", 80, 30);
    text(bright, nullptr, "Offset", 80, 56);
    Label_BrightnessOffsetValue = text(bright, "Label_BrightnessOffsetValue", "", 160, 56);
    text(bright, nullptr, "SED-R", 10, 90);
    LblBrightValueSEDR = text(bright, "LblBrightValueSEDR", "", 80, 90);
    text(bright, nullptr, "Offset", 80, 116);
    Label_BrightnessOffsetValueSEDR = text(bright, "Label_BrightnessOffsetValueSEDR", "", 160, 116);
    KyrBtn_SetBrightnessOffset = button(bright, "KyrBtn_SetBrightnessOffset", "SET", 300, 140, 76);
    KyrBtn_ClearBrightnessOffset = button(bright, "KyrBtn_ClearBrightnessOffset", "Clear", 384, 140, 76);
    KyrBtn_SetBrightnessOffset->OnClick = [this](QObject* s) { KyrBtn_SetBrightnessOffsetClick(s); };
    KyrBtn_ClearBrightnessOffset->OnClick = [this](QObject* s) { KyrBtn_ClearBrightnessOffsetClick(s); };

    TGroupBox* cont = group(p, "GroupBox_ContrastDifference", "Contrast Difference", 500, 8, 490, 220);
    const struct {
        const char* caption;
        TLabel** value;
        const char* valueName;
        TLabel** diff;
        const char* diffName;
        TKyrBtn** set;
        const char* setName;
    } rows[] = { { "SED-W", &Label_ContValueSEDW, "Label_ContValueSEDW", &Label_ContSEDWDiffValue,
                     "Label_ContSEDWDiffValue", &KyrBtn_SetConstDiffSEDW, "KyrBtn_SetConstDiffSEDW" },
        { "SED-R", &Label_ContValueSEDR, "Label_ContValueSEDR", &Label_ContSEDRDiffValue, "Label_ContSEDRDiffValue",
            &KyrBtn_SetConstDiffSEDR, "KyrBtn_SetConstDiffSEDR" },
        { "Add", &Label_ContValueSEDAdd, "Label_ContValueSEDAdd", nullptr, nullptr, &KyrBtn_SetConstDiffSEDAdd,
            "KyrBtn_SetConstDiffSEDAdd" } };
    for (int i = 0; i < 3; ++i) {
        const int top = 30 + 44 * i;
        text(cont, nullptr, rows[i].caption, 10, top + 6);
        *rows[i].value = text(cont, rows[i].valueName, "", 80, top + 6);
        // The Add row has no difference label, because the sum is the reference against which the
        // two detectors are compared.
        if (rows[i].diff)
            *rows[i].diff = text(cont, rows[i].diffName, "", 200, top + 6);
        *rows[i].set = button(cont, rows[i].setName, "SET", 320, top, 70);
        (*rows[i].set)->OnClick = [this](QObject* s) { KyrBtn_SetConstDiffClick(s); };
    }
    KyrBtn_SetConstDiffSEDR->setEnabled(false);
    KyrBtn_SetConstDiffSEDAdd->setEnabled(false);
    KyrBtn_ClearConstantDifference = button(cont, "KyrBtn_ClearConstantDifference", "Clear", 320, 170, 70);
    KyrBtn_SaveContrastDiff = button(cont, "KyrBtn_SaveContrastDiff", "Save", 400, 170, 70);
    KyrBtn_ClearConstantDifference->OnClick = [this](QObject* s) { KyrBtn_ClearConstantDifferenceClick(s); };
    KyrBtn_SaveContrastDiff->OnClick = [this](QObject* s) { KyrBtn_SaveContrastDiffClick(s); };

    text(p, nullptr, "Contrast", 500, 250);
    Label_NowContrastValue = text(p, "Label_NowContrastValue", "", 580, 250);
    NumEdit_ContrastInput = place(new TNumEdit(p), "NumEdit_ContrastInput", 700, 246, 100, 28);
    // Typed contrast is limited to 0 to 10. The start value of 1.0 is only shown: nothing is sent
    // here, and clearing the modified mark keeps it from counting as the operator's entry.
    NumEdit_ContrastInput->setMinValue(0.0);
    NumEdit_ContrastInput->setMaxValue(10.0);
    NumEdit_ContrastInput->setRangeCheck(true);
    NumEdit_ContrastInput->setNumFormat(QStringLiteral("%5.3f"));
    NumEdit_ContrastInput->setDoubleValue(1.0);
    NumEdit_ContrastInput->setModified(false);
    SetOnKeyPress(NumEdit_ContrastInput, [this](char& key) { NumEdit_ContrastInputKeyPress(NumEdit_ContrastInput, key); });
    Button_ContSet = button(p, "Button_ContSet", "Set", 810, 244, 70);
    Button_ContSet->OnClick = [this](QObject* s) { Button_ContSetClick(s); };
}

QString TForm_Service::BrightnessContrastFile()
{
    return JoinPath(ColumnsHomePath(), QStringLiteral("KYRInitData.INI"));
}

void TForm_Service::LoadBrightnessContrast()
{
    using namespace servicebrightness;
    const IniFile ini(BrightnessContrastFile());
    QStringList refused;
    // A value that is no number counts as 0.0 and the keys after it are still
    // read, so one damaged line does not leave the others at stale values.
    const auto read = [&](const QString& section, const char* key) {
        const SettingValue v = ReadSetting(ini, section, QLatin1String(key));
        if (v.refused)
            refused << v.refusal;
        return v.number;
    };
    TKyrCom& com = link();
    // The SED-W offset goes through the setter and is read back, so the field holds what the link
    // reports and not the raw file value. The SED-R offset is stored directly.
    com.SetBrightnessOffset(read(kBrightness, "BRIGHTNESS_OFFSET"));
    com.BrightnessOffset = com.GetBrightnessOffset();
    com.BrightnessOffsetSedR = read(kBrightness, "BRIGHTNESS_OFFSET_SEDR");
    com.ContrastDifferenceSedW = read(kContrast, "CONTRAST_DIFFERENCE_SEDW");
    // Read before the scan control is looked up, so a damaged SED-R value is reported even when
    // there is no scan control to receive it.
    const double diffR = read(kContrast, "CONTRAST_DIFFERENCE_SEDR");
    if (TScanCtrl* scan = fibScan())
        scan->ConstantDifference = diffR;
    if (!refused.isEmpty())
        MessageDlg(refused.join(QLatin1Char('\n')), TMsgDlgType::mtWarning, mbOK);
}

namespace servicebrightness
{
// Writes two keys of one section in a single call. A failure is shown to the operator but not
// passed on, so callers cannot tell whether the values were stored.
void write(const QString& section, const char* keyA, double a, const char* keyB, double b)
{
    IniFile ini(TForm_Service::BrightnessContrastFile());
    if (!ini.WriteStrings(section, { { QLatin1String(keyA), FloatToStr(a) }, { QLatin1String(keyB), FloatToStr(b) } }))
        MessageDlg(QStringLiteral("Cannot write ") + ini.FileName(), TMsgDlgType::mtError, mbOK);
}
} // namespace servicebrightness

void TForm_Service::SaveBrightnessOffset()
{
    // Both offsets are stored even if only one was changed, so the section holds the complete
    // pair.
    TKyrCom& com = link();
    servicebrightness::write(servicebrightness::kBrightness, "BRIGHTNESS_OFFSET", com.BrightnessOffset,
        "BRIGHTNESS_OFFSET_SEDR", com.BrightnessOffsetSedR);
}

void TForm_Service::SaveContrastDifference()
{
    // The two differences have different owners, the link for SED-W and the ion scan control for
    // SED-R, but are stored side by side.
    TScanCtrl* scan = servicebrightness::fibScan();
    servicebrightness::write(servicebrightness::kContrast, "CONTRAST_DIFFERENCE_SEDW", link().ContrastDifferenceSedW,
        "CONTRAST_DIFFERENCE_SEDR", scan ? scan->ConstantDifference : 0.0);
}

void TForm_Service::ShowBrightnessValues()
{
    using servicebrightness::volts;
    TKyrCom& com = link();
    const QString format = QStringLiteral("%7.3f V  (Real : %7.3f V)");
    // Both rows begin with the same overall brightness; the second number is the detector's own.
    // Detector number 2 belongs to SED-W and 0 to SED-R, unlike the select modes 0 and 1 that the
    // buttons use.
    LblBrightValue->setCaption(Format(format, { com.GetBrightness(), com.GetDetectorBrightness(2) }));
    LblBrightValueSEDR->setCaption(Format(format, { com.GetBrightness(), com.GetDetectorBrightness(0) }));
    Label_BrightnessOffsetValue->setCaption(volts(com.BrightnessOffset));
    Label_BrightnessOffsetValueSEDR->setCaption(volts(com.BrightnessOffsetSedR));
    Label_ContSEDWDiffValue->setCaption(volts(com.ContrastDifferenceSedW));
    TScanCtrl* scan = servicebrightness::fibScan();
    Label_ContSEDRDiffValue->setCaption(volts(scan ? scan->ConstantDifference : 0.0));
    Label_NowContrastValue->setCaption(volts(com.GetContrastHw()));
}

// Switches the detector in the link and brings the page in line. SED-W gives mode 0, SED-R mode 1
// and Add mode 2; a Sender that is neither SED-R nor Add counts as SED-W.
void TForm_Service::KyrBtn_DetecImageClick(QObject* Sender)
{
    // All three go off first and one comes back at the end, so a contrast can be stored only in
    // the row of the selected detector.
    KyrBtn_SetConstDiffSEDW->setEnabled(false);
    KyrBtn_SetConstDiffSEDR->setEnabled(false);
    KyrBtn_SetConstDiffSEDAdd->setEnabled(false);
    uint8_t mode = 0;
    TKyrBtn* set = KyrBtn_SetConstDiffSEDW;
    if (Sender == KyrBtn_DetecImage2) {
        mode = 1;
        set = KyrBtn_SetConstDiffSEDR;
    } else if (Sender == KyrBtn_DetecImageAdd) {
        mode = 2;
        set = KyrBtn_SetConstDiffSEDAdd;
    }
    link().SetDetectorSelect(mode);
    KyrBtn_SetBrightnessOffset->setEnabled(mode != 2);
    set->setEnabled(true);
    // The operator's detector buttons always show the detector chosen here.
    ShowSideFibDetector(mode);
}

// The passive counterpart of KyrBtn_DetecImageClick: it shows a detector and sends nothing to the
// link, so it can follow a change without causing another. A value above 1 counts as Add.
void TForm_Service::ShowDetectorButtons(uint8_t detector)
{
    TKyrBtn* down = detector == 0 ? KyrBtn_DetecImage1 : detector == 1 ? KyrBtn_DetecImage2 : KyrBtn_DetecImageAdd;
    down->setDown(true);
    KyrBtn_SetBrightnessOffset->setEnabled(detector <= 1);
    KyrBtn_SetConstDiffSEDW->setEnabled(detector == 0);
    KyrBtn_SetConstDiffSEDR->setEnabled(detector == 1);
    KyrBtn_SetConstDiffSEDAdd->setEnabled(detector > 1);
}

void TForm_Service::KyrBtn_SetBrightnessOffsetClick(QObject*)
{
    if (KyrBtn_DetecImageAdd->Down()) {
        MessageDlg(QStringLiteral("Can Not Set Brightness Offset. Please Select SED-W or SED-R."), TMsgDlgType::mtError,
            mbOK);
        return;
    }
    TKyrCom& com = link();
    // SED-R takes its detector's own brightness as the new offset, replacing the earlier one.
    if (KyrBtn_DetecImage2->Down()) {
        com.BrightnessOffsetSedR = com.GetDetectorBrightness(0);
    } else {
        // The new offset builds on the one in force: a brightness of 0.25 with an offset of 0.10
        // sends 0.35. The brightness alone would discard the earlier correction.
        com.SetBrightnessOffset(com.GetBrightness() + com.GetBrightnessOffset());
        // Read after the new offset has been sent; this reading, not the sum above, is what
        // SaveBrightnessOffset writes.
        com.BrightnessOffset = com.GetDetectorBrightness(2);
    }
    SaveBrightnessOffset();
}

// Clears one offset and leaves the other alone: SED-R's when its button is down, otherwise
// SED-W's. The result goes to the file at once.
void TForm_Service::KyrBtn_ClearBrightnessOffsetClick(QObject*)
{
    TKyrCom& com = link();
    if (KyrBtn_DetecImage2->Down()) {
        com.BrightnessOffsetSedR = 0.0;
    } else {
        // The setter and the field are separate, so both are zeroed; the field is what gets saved.
        com.SetBrightnessOffset(0.0);
        com.BrightnessOffset = 0.0;
    }
    SaveBrightnessOffset();
}

// Stores the contrast now in force as the reading of the pressed row and forms the differences
// that are already possible. The rows may be set in any order, since each press looks for its
// partner's reading. Nothing is written to the file here.
void TForm_Service::KyrBtn_SetConstDiffClick(QObject* Sender)
{
    using servicebrightness::volts;
    TKyrCom& com = link();
    TScanCtrl* scan = servicebrightness::fibScan();
    const double measured = com.GetContrastHw();
    const auto diffW = [&] {
        // An Add reading of 0.001 or less counts as not yet taken. Without this test a SED-W
        // reading of 2.5 would give a difference of 2.5 against nothing.
        if (ContrastAdd <= 0.001)
            return;
        com.ContrastDifferenceSedW = ContrastSEDW - ContrastAdd;
        Label_ContSEDWDiffValue->setCaption(volts(com.ContrastDifferenceSedW));
    };
    const auto diffR = [&] {
        if (ContrastAdd <= 0.001 || !scan)
            return;
        scan->ConstantDifference = ContrastSEDR - ContrastAdd;
        Label_ContSEDRDiffValue->setCaption(volts(scan->ConstantDifference));
    };
    if (Sender == KyrBtn_SetConstDiffSEDW) {
        ContrastSEDW = measured;
        Label_ContValueSEDW->setCaption(volts(ContrastSEDW));
        diffW();
    } else if (Sender == KyrBtn_SetConstDiffSEDR) {
        ContrastSEDR = measured;
        Label_ContValueSEDR->setCaption(volts(ContrastSEDR));
        diffR();
    } else if (Sender == KyrBtn_SetConstDiffSEDAdd) {
        // The SED-W difference in force is added to the reading: 2.0 measured with a difference of
        // 0.5 gives 2.5. This must happen before diffW runs, because diffW overwrites that same
        // difference.
        ContrastAdd = measured + com.ContrastDifferenceSedW;
        Label_ContValueSEDAdd->setCaption(volts(ContrastAdd));
        // Only detectors that have a reading are recomputed; a missing SED-W value of 0 would turn
        // an Add value of 2.5 into a difference of -2.5.
        if (ContrastSEDW > 0.001)
            diffW();
        if (ContrastSEDR > 0.001)
            diffR();
    }
}

void TForm_Service::KyrBtn_ClearConstantDifferenceClick(QObject*)
{
    using servicebrightness::volts;
    // Only the differences go to zero. The stored readings stay, so the next SET can form a
    // difference again, and the file keeps its old values until Save is pressed.
    link().ContrastDifferenceSedW = 0.0;
    if (TScanCtrl* scan = servicebrightness::fibScan())
        scan->ConstantDifference = 0.0;
    Label_ContSEDWDiffValue->setCaption(volts(0.0));
    Label_ContSEDRDiffValue->setCaption(volts(0.0));
}

void TForm_Service::KyrBtn_SaveContrastDiffClick(QObject*)
{
    SaveContrastDifference();
}

void TForm_Service::NumEdit_ContrastInputKeyPress(QObject* Sender, char& Key)
{
    auto* edit = qobject_cast<TNumEdit*>(Sender);
    double v = 0.0;
    // A text that is no number is left for the operator to correct.
    if (Key == 13 && edit && TryStrToCheckedFloat(edit->Text(), v))
        link().SetFibContrast(v);
}

void TForm_Service::Button_ContSetClick(QObject*)
{
    // Unlike the Enter key, the button sends a value in either case: when the text is no number,
    // the one the edit last held is used.
    link().SetFibContrast(StrToCheckedFloatDef(NumEdit_ContrastInput->Text(), NumEdit_ContrastInput->DoubleValue()));
}
