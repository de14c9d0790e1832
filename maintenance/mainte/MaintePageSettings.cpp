// Settings pages of the maintenance window that other windows lean on: the
// pattern-matching (GMF) parameters, the user's panel-dial tuning, and the
// stage correction maps' switches.

#include <utility>
#include <vector>

#include <QLoggingCategory>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/HomeFolder.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/numeric/CheckedNumber.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "stage/StageRMapDlg.h"
#include "stage/StageRZMapDlg.h"
#include "stage/StageZMapDlg.h"

// Moves settings between ini files, the controls of the maintenance window and the objects that
// act on them. One list of key names ties the matching parameters together: it names the edits
// when they are created, finds them again, and fills GmfParams, from which the scan control gets
// its acceptance. Saving gathers the texts, writes them and then loads the file again, so that
// file, map and page agree. Each dial table starts as the base table and gives way to the user's
// where that parses. The map switches mirror the correction windows, and a flag keeps a refresh
// from counting as a click.
Q_DECLARE_LOGGING_CATEGORY(lcMainte)

namespace maintepagesettings
{
// One spelling serves as ini key, label text, GmfParams key and the tail of the edit's object
// name: "Speed" gives "Edit_GMFSpeed". A key added here also needs its entry in kGmfParamFile,
// against which it is read.
struct GmfKey {
    const char* key;
};
// The keys of "GMFparam.ini" in the order the page shows them ("DatailLevel"
// and "WaitinFactor" spelled as the file has them).
const GmfKey kGmfKeys[] = { { "Accuracy" }, { "DatailLevel" }, { "Speed" }, { "Smoothness" }, { "Angle" },
    { "Scale" }, { "WaitinFactor" }, { "Acceptance" }, { "AcceptanceTgt" }, { "Certainty" }, { "CertaintyTgt" },
    { "Polarity" } };

// Builds one float entry of the section; the default is given as text, and every parameter shares
// the same bounds rather than a range of its own.
constexpr settings::Key GmfParam(const char* key, const char* def)
{
    return { "GMF_PARAM", key, settings::Type::Float, def, settings::kAnyNumber.min, settings::kAnyNumber.max };
}

// The parameters of the GMF pattern matching, shown on the GMF page, and
// which matching the page chooses (1 GMF, any other correlation).
const settings::File kGmfParamFile {
    "GMFparam.ini",
    "TMainteForm",
    false,
    {
        GmfParam("Accuracy", "1"),
        GmfParam("DatailLevel", "1"),
        GmfParam("Speed", "1"),
        GmfParam("Smoothness", "50"),
        GmfParam("Angle", "0"),
        GmfParam("Scale", "100"),
        GmfParam("WaitinFactor", "0"),
        GmfParam("Acceptance", "60"),
        GmfParam("AcceptanceTgt", "60"),
        GmfParam("Certainty", "90"),
        GmfParam("CertaintyTgt", "90"),
        GmfParam("Polarity", "0"),
        { "GMF_PARAM", "UseGMF", settings::Type::Bool, "0" },
        { "GMF_PARAM", "MatchingType", settings::Type::Integer, "0", settings::kAnyWholeNumber.min,
            settings::kAnyWholeNumber.max },
    },
};
// Has to stay below kGmfParamFile: objects at namespace scope in one source file are constructed
// from top to bottom, and this one takes the finished declaration.
const settings::Declare kDeclareGmfParamFile(kGmfParamFile);

// A user's dial-tuning tables, "TABLE0" to "TABLE3", each 32 whole numbers
// separated by commas; a table missing or malformed is the base table.
const settings::File kUserDataFile {
    "KyrUserData.ini",
    "TMainteForm",
    false,
    {
        { "DIAL_GAIN", "*", settings::Type::Text, "" },
    },
};
const settings::Declare kDeclareUserDataFile(kUserDataFile);


// "n0, n1, ..." of exactly 32 integers; false (and table untouched) otherwise.
bool parseDialTable(const QString& text, std::array<int32_t, 32>& table)
{
    // Empty pieces are kept, so a trailing comma after 32 numbers makes 33 parts and the text is
    // refused, while "1,,3" leaves an empty piece that fails the conversion below.
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 32)
        return false;
    // Filled aside and copied out at the end, so a bad entry halfway through does not leave the
    // caller with a mix of two tables.
    std::array<int32_t, 32> read {};
    for (int i = 0; i < 32; ++i) {
        bool ok = false;
        read[static_cast<size_t>(i)] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            return false;
    }
    table = read;
    return true;
}
} // namespace maintepagesettings

// Builds the page without values; LoadGMFParams fills it. The parameter edits have no member of
// their own, so their object names are the way back to them for loading and saving. The panel
// starts hidden, and ApplyMatchingSetting shows it once GMF matching is in use.
void TMainteForm::CreateGMFControls()
{
    using namespace maintepagesettings;
    PanelGMFParam = new TPanel(TabSheet_GMF);
    PanelGMFParam->setObjectName(QStringLiteral("PanelGMFParam"));
    PanelGMFParam->setGeometry(8, 48, 560, 520);
    PanelGMFParam->setVisible(false);
    registerControl(PanelGMFParam);
    int top = 8;
    for (const GmfKey& k : kGmfKeys) {
        auto* label = new TLabel(QLatin1String(k.key), PanelGMFParam);
        label->setGeometry(8, top, 200, 24);
        // The values are shown as loaded; this program keeps no editor for them.
        auto* edit = new TEdit(PanelGMFParam);
        edit->setObjectName(QStringLiteral("Edit_GMF%1").arg(QLatin1String(k.key)));
        edit->setGeometry(216, top, 110, 26);
        edit->setReadOnly(true);
        registerControl(edit);
        top += 32;
    }
    CkBox_UseGMF = new TCheckBox(QStringLiteral("Use GMF"), PanelGMFParam);
    CkBox_UseGMF->setObjectName(QStringLiteral("CkBox_UseGMF"));
    CkBox_UseGMF->setGeometry(340, 8, 200, 24);
    CkBox_UseGMF->setEnabled(false);
    registerControl(CkBox_UseGMF);
    RGSelectMatching = new TRadioGroup(TabSheet_GMF);
    RGSelectMatching->setObjectName(QStringLiteral("RGSelectMatching"));
    SetCaption(RGSelectMatching, QStringLiteral("Matching"));
    // The order is part of the file format: index 1 must remain GMF, because loading and saving
    // equate it with MatchingType 1.
    RGSelectMatching->setItems({ QStringLiteral("Correlation"), QStringLiteral("GMF") });
    RGSelectMatching->setGeometry(580, 48, 240, 90);
    RGSelectMatching->setItemIndex(0);
    registerControl(RGSelectMatching);
}

// Fills GmfParams and the page in one pass. The map is filled even where an edit is missing, so
// the parameters can be used without the controls.
void TMainteForm::LoadGMFParams()
{
    using namespace maintepagesettings;
    const IniFile ini(JoinPath(KyrHomeFolder(), QStringLiteral("GMFparam.ini")));
    const QString section = QStringLiteral("GMF_PARAM");
    for (const GmfKey& k : kGmfKeys) {
        const double v = ReadFloatSetting(ini, kGmfParamFile, section, QLatin1String(k.key));
        GmfParams[QLatin1String(k.key)] = v;
        if (auto* e = ControlAs<TEdit>(QStringLiteral("Edit_GMF%1").arg(QLatin1String(k.key)).toLatin1().constData()))
            e->setText(FloatToStr(v));
    }
    if (CkBox_UseGMF)
        CkBox_UseGMF->setChecked(ReadBoolSetting(ini, kGmfParamFile, section, QStringLiteral("UseGMF")));
    const int type = ReadIntegerSetting(ini, kGmfParamFile, section, QStringLiteral("MatchingType"));
    // Any stored type other than 1 selects Correlation, so a 2 in the file shows as item 0 and not
    // as an index the group lacks.
    if (RGSelectMatching)
        RGSelectMatching->setItemIndex(type == 1 ? 1 : 0);
}

namespace maintepagesettings
{
// The GMF page's values back into "GMFparam.ini": every parameter must be a
// number, else nothing is written and the message names the key.
void SaveGMFParams(TMainteForm& form)
{
    // Gathered in full before the file is touched: if the eighth key is no number, the seven good
    // ones before it are not written either.
    std::vector<std::pair<QString, double>> values;
    for (const GmfKey& k : kGmfKeys) {
        const QString key = QLatin1String(k.key);
        const auto* e = form.ControlAs<TEdit>(QStringLiteral("Edit_GMF%1").arg(key).toLatin1().constData());
        double v = 0.0;
        // A missing edit is treated like a bad text, because skipping it would save an incomplete
        // set.
        if (!e || !TryStrToCheckedFloat(e->text().trimmed(), v)) {
            MessageDlg(QStringLiteral("GMF parameter %1 must be a number.").arg(key), TMsgDlgType::mtError, mbOK);
            return;
        }
        values.emplace_back(key, v);
    }
    IniFile ini(JoinPath(KyrHomeFolder(), QStringLiteral("GMFparam.ini")));
    const QString section = QStringLiteral("GMF_PARAM");
    bool written = true;
    // The write stands left of the && so that it runs even after an earlier one has failed; the
    // other way round, the first failure would skip all later keys.
    for (const auto& [key, v] : values)
        written = ini.WriteString(section, key, FloatToStr(v)) && written;
    // Without the radio group the stored MatchingType is left as it is.
    if (form.RGSelectMatching)
        written = ini.WriteString(section, QStringLiteral("MatchingType"),
                      QString::number(form.RGSelectMatching->ItemIndex() == 1 ? 1 : 0))
            && written;
    if (!written) {
        MessageDlg(QStringLiteral("The GMF parameters cannot be written to ") + ini.FileName(), TMsgDlgType::mtError,
            mbOK);
        // Leaves before the reload, so GmfParams and the page keep what they held.
        return;
    }
    // Brings GmfParams into line with the saved values and shows the texts as FloatToStr writes
    // them.
    form.LoadGMFParams();
}
} // namespace maintepagesettings

// Gives 0 for an unknown key and also before the first load, which a caller cannot tell from a
// stored 0.
double TMainteForm::GmfParam(const QString& key) const
{
    return GmfParams.value(key, 0.0);
}

void TMainteForm::ApplyGmfParameters(TAxScanForm* Control)
{
    // Of the GMF parameters the scan control takes the acceptance: the score
    // a found model must reach.
    if (Control && GmfParams.contains(QStringLiteral("Acceptance")))
        Control->MatchingPassLevel = GmfParams.value(QStringLiteral("Acceptance"));
}

void TMainteForm::ApplyMatchingSetting()
{
    if (GetPatternMatch() == 1) {
        // Loads on first use; once the map holds values, this call does not read the file again.
        // Loading must come before the next step, which sets no pass level from an empty map.
        if (GmfParams.isEmpty())
            LoadGMFParams();
        ApplyGmfParameters(findChild<TAxScanForm*>(QStringLiteral("AxGen_Mainte")));
        if (PanelGMFParam)
            PanelGMFParam->setVisible(true);
    } else if (RGSelectMatching) {
        RGSelectMatching->setItemIndex(0);
    }
}

// Runs in two stages: all tables are read into DialTuneTables, then table 0 is handed to the ion
// scan control and sent. Without that control the tables are still loaded, but nothing is sent.
void TMainteForm::LoadUserDialTune()
{
    using namespace maintepagesettings;
    QString folder;
    GetUserDataPath(KyrSysInfo ? KyrSysInfo->UserId : -1, folder);
    const IniFile ini(JoinPath(folder, QStringLiteral("KyrUserData.ini")));
    for (int n = 0; n < kDialTuneTables; ++n) {
        auto& table = DialTuneTables[static_cast<size_t>(n)];
        // Set before parsing, since parseDialTable leaves its target alone on failure. An absent
        // table therefore keeps the base values silently, and a malformed one keeps them with a
        // warning.
        table = DialTuneBaseTable;
        const QString key = QStringLiteral("TABLE%1").arg(n);
        const QString text = ReadTextSetting(ini, kUserDataFile, QStringLiteral("DIAL_GAIN"), key).trimmed();
        if (!text.isEmpty() && !parseDialTable(text, table))
            qCWarning(lcMainte) << ini.FileName() << "DIAL_GAIN" << key
                                << "is not 32 integers; the base table is used";
    }
    // The ion focus table is dial 0's in and out of the wide view; the one
    // of the present view is sent.
    TScanCtrl* fib = ScreenManager && ScreenManager->BeamCtrl ? ScreenManager->GetFibScanCtrl() : nullptr;
    if (!fib)
        return;
    fib->DialTableNormal = DialTuneTables[0];
    fib->DialTableWide = DialTuneTables[0];
    SendDialTuneTable(0, fib->WideViewOn ? fib->DialTableWide : fib->DialTableNormal);
}

// Creates one row per map, 34 apart, and stores each box through the address of its member.
// ShowCorrectionMapSwitches uses those members unchecked when the map's window exists, so this has
// to run first.
void TMainteForm::CreateCorrectionMapBoxes()
{
    struct Box {
        TCheckBox** field;
        const char* name;
        const char* caption;
        const char* button;
        const char* buttonCaption;
        // The functions look up the window's global at the click, so the window may be created
        // after these buttons.
        void (*show)();
    };
    // Beside each switch the button that opens its map's window, loaded
    // from its file.
    const Box boxes[] = { { &CheckBoxZmap, "CheckBoxZmap", "Z Map Correction", "KyrBtn_Zmap", "Zmap",
                              [] {
                                  if (FormZmap)
                                      FormZmap->LoadAndShow();
                              } },
        { &CheckBoxRmap, "CheckBoxRmap", "R Map Correction", "KyrBtn_Rmap", "Rmap",
            [] {
                if (FormRmap)
                    FormRmap->LoadAndShow();
            } },
        { &CheckBoxRZmap, "CheckBoxRZmap", "RZ Map Correction", "KyrBtn_RZmap", "RZmap",
            [] {
                if (FormRZmap)
                    FormRZmap->LoadAndShow();
            } } };
    int top = 680;
    for (const Box& b : boxes) {
        auto* box = new TCheckBox(QLatin1String(b.caption), TabStgInit);
        box->setObjectName(QLatin1String(b.name));
        box->setGeometry(16, top, 240, 24);
        box->OnClick = [this](QObject* sender) { CheckBoxMapClick(sender); };
        registerControl(box);
        *b.field = box;
        auto* open = new TKyrBtn(TabStgInit);
        open->setObjectName(QLatin1String(b.button));
        open->setCaption(QLatin1String(b.buttonCaption));
        open->setGeometry(264, top - 4, 100, 30);
        // The function pointer is copied into the handler because the table of boxes is local and
        // gone by the time of a click.
        open->OnClick = [show = b.show](QObject*) { show(); };
        registerControl(open);
        top += 34;
    }
}

void TMainteForm::ShowCorrectionMapSwitches()
{
    // Raised while the boxes are set, so that a click handler set off by setChecked does not write
    // the value back to the map window.
    showingMapSwitches_ = true;
    if (FormZmap)
        CheckBoxZmap->setChecked(FormZmap->GetCorrectWhenMove());
    if (FormRmap)
        CheckBoxRmap->setChecked(FormRmap->GetCorrectWhenMove());
    if (FormRZmap)
        CheckBoxRZmap->setChecked(FormRZmap->GetCorrectWhenMove());
    showingMapSwitches_ = false;
}

void TMainteForm::CheckBoxMapClick(QObject* Sender)
{
    if (showingMapSwitches_)
        return;
    // The three boxes share this handler and are told apart by the sender's address. If the box's
    // window does not exist, the click changes no map setting.
    if (Sender == CheckBoxZmap && FormZmap)
        FormZmap->SetCorrectWhenMove(CheckBoxZmap->isChecked());
    else if (Sender == CheckBoxRmap && FormRmap)
        FormRmap->SetCorrectWhenMove(CheckBoxRmap->isChecked());
    else if (Sender == CheckBoxRZmap && FormRZmap)
        FormRZmap->SetCorrectWhenMove(CheckBoxRZmap->isChecked());
}
