/*
 * Keeps the measure view's recipe record and result identifiers in step with a settings file and
 * with a two-page dialog. The records live in MeasureForm: ReadRecipeFile fills them,
 * WriteRecipeFile writes them out, and the dialog's handlers change them in place while the
 * operator types. FormShow has to run before OK or Cancel, since it takes the backup that Cancel
 * restores and fills the edits that OK reads back. PageToShow decides which of the two records is
 * backed up, checked and restored. Dates travel as fractional days from one fixed epoch, in the
 * file code and in the OK handler alike.
 */
#include "measure/MeasureRecipeDlg.h"

#include <cmath>
#include <memory>

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QRegularExpression>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/windows/MeasureWindows.h"
#include "measure/MeasureDialogParts.h"
#include "measure/MeasureMainForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "foundation/controls/LocaleFont.h"

// Null until the first caller in need of the dialog creates it; the same object is then kept and
// shown again, so its edits and backups outlive one showing.
TKYRPropertyDlg_MeasureRecipe* KYRPropertyDlg_MeasureRecipe = nullptr;

namespace measurerecipedlg
{

// Day zero of the recipe's dates. Both directions of the conversion and the creation stamp count
// from it in UTC, where every day has 86400000 ms; in local time a daylight-saving day of 23 or 25
// hours would shift the fraction.
const QDateTime& Epoch()
{
    // Wall-clock days: no time zone may shift the hours written.
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    // Built on the first call and kept, so the returned reference stays valid for the callers.
    return epoch;
}

QString Bool(bool v)
{
    // These are the two texts ReadRecipeFile gets back through ReadBool.
    return v ? QStringLiteral("1") : QStringLiteral("0");
}

// The ranges of the header's numbers. The reference pattern's centre lies on
// the measurement picture, which no reader takes wider than 8192 pixels; a
// pitch of 0 stands for the displayed picture's own pitch.
constexpr double kMaxPatternPos = 8192.0;
constexpr double kMaxPitch = 1000.0; // micrometres per pixel
// Taken with both signs, -90 to 90, as is the scan rotation below; the pitch alone has 0 as its
// lower limit.
constexpr double kMaxTilt = 90.0;
constexpr double kMaxScanRot = 360.0;

// Shared by Real and Byte, and never returns, so the callers need no branch after it. The message
// carries both limits, which count as allowed values themselves.
[[noreturn]] void OutOfRange(const IniFile& ini, const QString& section, const char* key, const QString& text,
    double lo, double hi)
{
    // All texts go into one arg call: a "%1" that happens to stand in the file's value or path is
    // then not taken for a placeholder.
    throw EConvertError(QStringLiteral("'%1' is outside %2 to %3 (%4, [%5] %6)")
                            .arg(text, FloatToStr(lo), FloatToStr(hi), ini.FileName(), section, QString::fromLatin1(key)));
}

// A real key as the platform reads it: a missing key gives the default,
// a text that is no number, or one outside lo..hi, a conversion error naming
// file and key.
double Real(const IniFile& ini, const QString& section, const char* key, const char* def, double lo, double hi)
{
    // The default is handed over as text and takes the same way as a value from the file, so it
    // must convert and lie within lo..hi too.
    const QString text = ini.ReadString(section, QString::fromLatin1(key), QString::fromLatin1(def));
    double value = 0;
    if (!TryStrToFloat(text, value))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value (%2, [%3] %4)")
                                .arg(text, ini.FileName(), section, QString::fromLatin1(key)));
    // Both ends are allowed: a tilt of 90 is taken, 90.5 raises the error.
    if (value < lo || value > hi)
        OutOfRange(ini, section, key, text, lo, hi);
    return value;
}

// A byte key (a beam or detector source): missing or empty gives the
// default; otherwise a whole number 0 to 255, never wrapped into the byte.
uint8_t Byte(const IniFile& ini, const QString& section, const char* key, int def)
{
    // The default asked for here is an empty text, which lets a missing key and an empty one share
    // the branch below.
    const QString text = ini.ReadString(section, QString::fromLatin1(key), QString());
    if (text.isEmpty())
        return static_cast<uint8_t>(def);
    int value = 0;
    if (!TryStrToInt(text, value))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value (%2, [%3] %4)")
                                .arg(text, ini.FileName(), section, QString::fromLatin1(key)));
    // Tested while the value is still an int; after the cast 256 would have become 0 and passed
    // unnoticed.
    if (value < 0 || value > 255)
        OutOfRange(ini, section, key, text, 0, 255);
    return static_cast<uint8_t>(value);
}

// The parent widget owns the new edit, so the dialog's pointers to its edits are not deleted by
// hand.
TEdit* Edit(QWidget* parent, const char* name, const char* hint, QRect where)
{
    auto* e = new TEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setToolTip(QString::fromLatin1(hint));
    e->setGeometry(where);
    // The font is changed in a copy and has to be set again for the edit to take it.
    QFont f = e->font();
    SetLocaleFont(f);
    e->setFont(f);
    return e;
}

TLabel* LabelAt(QWidget* parent, const char* caption, QRect where)
{
    return measuredialogparts::LabelAt(parent, QString::fromLatin1(caption), where);
}

} // namespace measurerecipedlg

// Gives the first fault found, in the order of the tests. An empty name has no fault here; both
// the OK handler and the save command test for that before they call.
QString RecipeNameFault(const QString& name)
{
    // Both separators are refused on every platform, because the name must stay a single folder in
    // Windows paths as well as in others.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return QStringLiteral("A recipe name cannot hold a path separator (\"/\" or \"\\\").");
    // Refused anywhere in the name, so "a..b" fails as well as "..".
    if (name.contains(QStringLiteral("..")))
        return QStringLiteral("A recipe name cannot hold \"..\".");
    if (name.startsWith(QLatin1Char('.')))
        return QStringLiteral("A recipe name cannot begin with a dot.");
    // Catches characters such as a tab or a line break, which can come in with pasted text.
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("A recipe name cannot hold a control character.");
    return QString();
}

QString RecipeDateText(double days)
{
    // Rounded to the nearest millisecond, because a fraction of a day is seldom exact in a double.
    // Half a day gives 43200000 ms, 12:00; a time that came out just below a full minute would, if
    // cut off, be written one minute early. The text stops at minutes, so seconds in CreateTime do
    // not survive a save and a load.
    const QDateTime t = measurerecipedlg::Epoch().addMSecs(static_cast<qint64>(std::llround(days * 86400000.0)));
    return FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn"), t);
}

// Leaves days untouched when it returns false, so the caller's old value stays.
bool RecipeDateFromText(const QString& text, double& days)
{
    // The whole text must match, apart from blanks at either end. The time may be missing
    // altogether, but once there it needs hours and minutes; only the seconds are optional within
    // it. The three date separators may be mixed.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*(\d{1,4})[/.\-](\d{1,2})[/.\-](\d{1,2})(?:\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?\s*$)"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return false;
    // Only one or two digits are moved: "00" becomes 2000 and "24" becomes 2024, while "999" stays
    // the year 999.
    int year = m.captured(1).toInt();
    // Two-digit years as the platform takes them: this century.
    if (m.captured(1).size() <= 2)
        year += 2000;
    const QDate date(year, m.captured(2).toInt(), m.captured(3).toInt());
    // A group that did not take part in the match is an empty text and converts to 0, so a date
    // alone means midnight.
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // The pattern checks digits only; a day such as 2023/02/30 or an hour of 25 is turned away
    // here.
    if (!date.isValid() || !time.isValid())
        return false;
    // Example: "2000/01/01 12:00" gives 36526.5, that is 36526 whole days after the epoch and half
    // a day.
    days = measurerecipedlg::Epoch().msecsTo(QDateTime(date, time, Qt::UTC)) / 86400000.0;
    return true;
}

// Builds both pages and connects the handlers. No recipe data is read here; FormShow fills the
// edits each time the dialog is shown.
TKYRPropertyDlg_MeasureRecipe::TKYRPropertyDlg_MeasureRecipe(QWidget* parent)
    : TForm(parent)
{
    using namespace measurerecipedlg;
    setObjectName(QStringLiteral("KYRPropertyDlg_MeasureRecipe"));
    setWindowTitle(QStringLiteral("Recipe Properties"));
    setNoBorderIcons();
    setStayOnTop(true);
    Position = TPosition::poScreenCenter;
    setFixedSize(361, 281);

    PageControl_Recipe = new TPageControl(this);
    PageControl_Recipe->setObjectName(QStringLiteral("PageControl_Recipe"));
    PageControl_Recipe->setGeometry(8, 8, 345, 225);
    TabSheet_RecipeProperties = new TTabSheet(PageControl_Recipe, QStringLiteral("Properties"));
    TabSheet_RecipeProperties->setObjectName(QStringLiteral("TabSheet_RecipeProperties"));
    TabSheet_IDConfig = new TTabSheet(PageControl_Recipe, QStringLiteral("ID Configuration"));
    TabSheet_IDConfig->setObjectName(QStringLiteral("TabSheet_IDConfig"));

    QWidget* p = TabSheet_RecipeProperties;
    LabelAt(p, "Recipe Name ", { 16, 24, 90, 16 });
    Edit_RecipeName = Edit(p, "Edit_RecipeName", "Enter Measure Recipe Name", { 112, 20, 209, 21 });
    CkBox_CrossSection = new TCheckBox(QStringLiteral("Cross Section"), p);
    CkBox_CrossSection->setObjectName(QStringLiteral("CkBox_CrossSection"));
    CkBox_CrossSection->setToolTip(QStringLiteral("Measure Cross Section/ Surface"));
    CkBox_CrossSection->setGeometry(112, 56, 150, 17);
    // Set while OnClick is still empty, so that this first tick cannot reach
    // CkBox_CrossSectionClick and switch the measure view's mode.
    CkBox_CrossSection->setChecked(true);

    QWidget* q = TabSheet_IDConfig;
    // One row for each identifier edit. The first column is the address of the member pointer, so
    // the loop can store the new edit in its member; a new identifier needs a row here, a field in
    // Edit_IDExit and lines in FormShow and both file methods.
    const struct {
        TEdit** edit;
        const char* name;
        const char* caption;
        const char* hint;
    } ids[] = {
        { &Edit_ProductID, "Edit_ProductID", "Product ID", "Enter Measure Product ID" },
        { &Edit_LotID, "Edit_LotID", "Lot ID", "Enter Measure Lot ID" },
        { &Edit_MeasureID, "Edit_MeasureID", "Measure ID", "Enter Measure Measure ID" },
        { &Edit_SlotID, "Edit_SlotID", "Slot ID", "Enter Measure Slot ID" },
        { &Edit_Comment, "Edit_Comment", "Comment", "Enter Measure Comment" },
        { &Edit_Output, "Edit_Output", "Output Folder", "Enter Output Folder" },
    };
    int y = 12;
    for (const auto& id : ids) {
        TLabel* label = LabelAt(q, id.caption, { 16, y + 4, 90, 16 });
        *id.edit = Edit(q, id.name, id.hint, { 112, y, 209, 21 });
        // The caption of the output folder is the one label kept, because a click on it opens the
        // folder dialog too.
        if (id.edit == &Edit_Output)
            Label_Output = label;
        // Rows are 30 pixels apart, so the six edits stand at 12, 42 and so on down to 162.
        y += 30;
    }
    // The folder is chosen in Edit_OutputClick and not typed, which is why this edit has no OnExit
    // handler below.
    Edit_Output->setReadOnly(true);
    Label_Output->setObjectName(QStringLiteral("Label_Output"));
    Label_Output->installEventFilter(this);
    Edit_Output->installEventFilter(this);

    Btn_OK = new TButton(QStringLiteral("OK"), this);
    Btn_OK->setObjectName(QStringLiteral("Btn_OK"));
    Btn_OK->setGeometry(184, 244, 75, 25);
    Btn_Cancel = new TButton(QStringLiteral("Cancel"), this);
    Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    Btn_Cancel->setGeometry(272, 244, 75, 25);

    // Leaving an edit writes its text to the measure view's record at once; Cancel depends on the
    // backup from FormShow to undo that.
    Edit_RecipeName->OnExit = [this](QObject* s) { Edit_RecipeNameExit(s); };
    for (TEdit* e : { Edit_ProductID, Edit_LotID, Edit_MeasureID, Edit_SlotID, Edit_Comment })
        e->OnExit = [this](QObject* s) { Edit_IDExit(s); };
    CkBox_CrossSection->OnClick = [this](QObject* s) { CkBox_CrossSectionClick(s); };
    Btn_OK->OnClick = [this](QObject* s) { Btn_OKClick(s); };
    Btn_Cancel->OnClick = [this](QObject* s) { Btn_CancelClick(s); };
    measuredialogparts::WatchEnterKey(this);
}

void TKYRPropertyDlg_MeasureRecipe::FormCreate(QObject*)
{
    // A starting value only; ShowHeaderDialog sets the page again before each showing.
    PageToShow = TabSheet_RecipeProperties;
}

bool TKYRPropertyDlg_MeasureRecipe::eventFilter(QObject* watched, QEvent* event)
{
    // A release of any mouse button counts. Returning true ends the event here, so the label or
    // edit does not handle the release itself.
    if ((watched == Label_Output || watched == Edit_Output) && event->type() == QEvent::MouseButtonRelease) {
        Edit_OutputClick();
        return true;
    }
    if (measuredialogparts::EnterMovesFocus(this, event))
        return true;
    return TForm::eventFilter(watched, event);
}

// Fills the measure view's records in place, field by field, and leaves RecipeName and RecipePath
// alone: whoever loads a recipe must set the name before the call, since the caption at the end
// shows it.
void TKYRPropertyDlg_MeasureRecipe::ReadRecipeFile(const QString& FileName)
{
    using measurerecipedlg::Real;
    TMeasureForm* view = MeasureForm;
    if (!view)
        return;
    const IniFile ini(FileName);
    TMeasureRecipe& r = view->MeasureRecipe;
    const QString recipe = QStringLiteral("MEASURE_RECIPE");
    r.Author = ini.ReadString(recipe, QStringLiteral("AUTHOR"), QString());
    // Without the key the date is 2000/01/01 00:00, as the two-digit year 00 is read as 2000.
    const QString created = ini.ReadString(recipe, QStringLiteral("CREATE_TIME"), QStringLiteral("00/01/01 00:00:00"));
    if (!RecipeDateFromText(created, r.CreateTime))
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time (%2, [%3] CREATE_TIME)").arg(created, FileName, recipe));
    r.IsCrossMode = ini.ReadBool(recipe, QStringLiteral("IS_CROSS_MODE"), true);
    r.UsePattern = ini.ReadBool(recipe, QStringLiteral("USE_PATTERN"), true);
    using measurerecipedlg::kMaxPatternPos;
    r.PatternPosX = Real(ini, recipe, "PATTERN_POSX", "0.0", -kMaxPatternPos, kMaxPatternPos);
    r.PatternPosY = Real(ini, recipe, "PATTERN_POSY", "0.0", -kMaxPatternPos, kMaxPatternPos);
    r.Pitch = Real(ini, recipe, "PITCH", "0.1", 0.0, measurerecipedlg::kMaxPitch);
    // The tilt and the scan rotation may be negative, hence the mirrored limits.
    r.TiltAngle = Real(ini, recipe, "TILT_ANGLE", "60.0", -measurerecipedlg::kMaxTilt, measurerecipedlg::kMaxTilt);
    r.ScanRot = Real(ini, recipe, "SCAN_ROT", "0.0", -measurerecipedlg::kMaxScanRot, measurerecipedlg::kMaxScanRot);
    r.BeamSource = measurerecipedlg::Byte(ini, recipe, "BEAM_SOURCE", 0);
    r.DetectSource = measurerecipedlg::Byte(ini, recipe, "DETECT_SOURCE", 1);
    TMeasureID& id = view->MeasureIDs;
    const QString ids = QStringLiteral("MEASURE_ID");
    id.ProductID = ini.ReadString(ids, QStringLiteral("PRODUCT_ID"), QStringLiteral("Product1"));
    id.LotID = ini.ReadString(ids, QStringLiteral("LOT_ID"), QStringLiteral("Lot11"));
    id.MeasureID = ini.ReadString(ids, QStringLiteral("MEASURE_ID"), QStringLiteral("PMeasure1"));
    id.SlotID = ini.ReadString(ids, QStringLiteral("SLOT_ID"), QStringLiteral("1"));
    id.Comment = ini.ReadString(ids, QStringLiteral("COMMENT"), QString());
    id.Output = ini.ReadString(ids, QStringLiteral("OUTPUT"), QString());
    const QString output = QStringLiteral("MEASURE_OUTPUT");
    view->UsePrintout = ini.ReadBool(output, QStringLiteral("USE_PRINTOUT"), false);
    view->UseCsvFile = ini.ReadBool(output, QStringLiteral("USE_CSVFILE"), true);
    view->AddPosition = ini.ReadBool(output, QStringLiteral("ADD_POSITION"), false);
    view->AddImage = ini.ReadBool(output, QStringLiteral("ADD_IMAGE"), false);
    CkBox_CrossSection->setChecked(r.IsCrossMode);
    // An empty folder is filled with one named after the product, so ProductID has to be read
    // first. Product1 gives "\Measure_Result\Product1" below the home path, with Windows
    // separators, which Edit_OutputClick maps before it uses the path.
    if (id.Output.isEmpty()) {
        const QString home = KyrSysInfo ? KyrSysInfo->GetHomePath() : QString();
        id.Output = home + QStringLiteral("\\Measure_Result\\") + id.ProductID;
    }
    view->KyrLabel_RecipeName->setCaption(r.RecipeName);
}

// Writes what the measure view's records hold and not what stands in the edits, so typed text must
// have reached the records first.
bool TKYRPropertyDlg_MeasureRecipe::WriteRecipeFile(const QString& FileName) const
{
    using measurerecipedlg::Bool;
    const TMeasureForm* view = MeasureForm;
    if (!view)
        return false;
    const TMeasureRecipe& r = view->MeasureRecipe;
    const TMeasureID& id = view->MeasureIDs;
    IniFile ini(FileName);
    // Everything goes out in one call, whose result is passed on. The section and key names must
    // match those in ReadRecipeFile: a key spelt differently would come back as its default
    // without an error. RECIPE_NAME is written but not read back there.
    return ini.WriteSections({
        { QStringLiteral("MEASURE_RECIPE"),
            {
                { QStringLiteral("RECIPE_NAME"), r.RecipeName },
                { QStringLiteral("AUTHOR"), r.Author },
                { QStringLiteral("CREATE_TIME"), RecipeDateText(r.CreateTime) },
                { QStringLiteral("IS_CROSS_MODE"), Bool(r.IsCrossMode) },
                { QStringLiteral("USE_PATTERN"), Bool(r.UsePattern) },
                { QStringLiteral("PATTERN_POSX"), FloatToStr(r.PatternPosX) },
                { QStringLiteral("PATTERN_POSY"), FloatToStr(r.PatternPosY) },
                { QStringLiteral("PITCH"), FloatToStr(r.Pitch) },
                { QStringLiteral("TILT_ANGLE"), FloatToStr(r.TiltAngle) },
                { QStringLiteral("SCAN_ROT"), FloatToStr(r.ScanRot) },
                { QStringLiteral("BEAM_SOURCE"), QString::number(r.BeamSource) },
                { QStringLiteral("DETECT_SOURCE"), QString::number(r.DetectSource) },
            } },
        { QStringLiteral("MEASURE_ID"),
            {
                { QStringLiteral("PRODUCT_ID"), id.ProductID },
                { QStringLiteral("LOT_ID"), id.LotID },
                { QStringLiteral("MEASURE_ID"), id.MeasureID },
                { QStringLiteral("SLOT_ID"), id.SlotID },
                { QStringLiteral("COMMENT"), id.Comment },
                { QStringLiteral("OUTPUT"), id.Output },
            } },
        { QStringLiteral("MEASURE_OUTPUT"),
            {
                { QStringLiteral("USE_PRINTOUT"), Bool(view->UsePrintout) },
                { QStringLiteral("USE_CSVFILE"), Bool(view->UseCsvFile) },
                { QStringLiteral("ADD_POSITION"), Bool(view->AddPosition) },
                { QStringLiteral("ADD_IMAGE"), Bool(view->AddImage) },
            } },
    });
}

void TKYRPropertyDlg_MeasureRecipe::FormShow(QObject*)
{
    TMeasureForm* view = MeasureForm;
    if (!view)
        return;
    // Anything but the ID page counts as the properties page, a null PageToShow included.
    const bool properties = PageToShow != TabSheet_IDConfig;
    // Only the record of the page shown is backed up, and Cancel restores that same one.
    if (properties)
        backupRecipe_ = view->MeasureRecipe;
    else
        backupIDs_ = view->MeasureIDs;
    TabSheet_RecipeProperties->setTabVisible(properties);
    TabSheet_IDConfig->setTabVisible(!properties);
    PageControl_Recipe->setActivePage(properties ? TabSheet_RecipeProperties : TabSheet_IDConfig);
    // The edits of both pages are filled, the hidden one's too, because OK copies all of them
    // back; old text left on the hidden page would overwrite the current record.
    Edit_RecipeName->setText(view->MeasureRecipe.RecipeName);
    CkBox_CrossSection->setChecked(view->MeasureRecipe.IsCrossMode);
    const TMeasureID& id = view->MeasureIDs;
    Edit_ProductID->setText(id.ProductID);
    Edit_LotID->setText(id.LotID);
    Edit_MeasureID->setText(id.MeasureID);
    Edit_SlotID->setText(id.SlotID);
    Edit_Comment->setText(id.Comment);
    Edit_Output->setText(id.Output);
    (properties ? Edit_RecipeName : Edit_ProductID)->setFocus();
}

void TKYRPropertyDlg_MeasureRecipe::Edit_RecipeNameExit(QObject*)
{
    // The name goes in unchecked; the OK handler and the save command test it before it becomes a
    // folder.
    if (MeasureForm)
        MeasureForm->MeasureRecipe.RecipeName = Edit_RecipeName->Text();
}

// Serves five edits and tells them apart by Sender. The OK handler calls it directly with each of
// them.
void TKYRPropertyDlg_MeasureRecipe::Edit_IDExit(QObject* Sender)
{
    if (!MeasureForm)
        return;
    TMeasureID& id = MeasureForm->MeasureIDs;
    const auto* edit = qobject_cast<TEdit*>(Sender);
    if (!edit)
        return;
    // An edit not listed gives null and nothing is written; Edit_Output belongs there, as its
    // record field is set in Edit_OutputClick.
    QString* field = edit == Edit_ProductID ? &id.ProductID
        : edit == Edit_LotID                 ? &id.LotID
        : edit == Edit_MeasureID             ? &id.MeasureID
        : edit == Edit_SlotID                ? &id.SlotID
        : edit == Edit_Comment               ? &id.Comment
                                             : nullptr;
    if (field)
        *field = edit->Text();
}

void TKYRPropertyDlg_MeasureRecipe::CkBox_CrossSectionClick(QObject*)
{
    // Takes effect at once, while the dialog is still open; the OK handler stores the choice in
    // the recipe record.
    MeasureSetCrossMode(CkBox_CrossSection->Checked());
}

void TKYRPropertyDlg_MeasureRecipe::Edit_OutputClick()
{
    if (!MeasureForm)
        return;
    // Freed on every way out of the method; a child deleted early also leaves its parent's list,
    // so the form does not delete it again.
    auto dialog = std::make_unique<QFileDialog>(this);
    dialog->setObjectName(QStringLiteral("OutputFolderDialog"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setDirectory(MapWindowsPath(MeasureForm->MeasureIDs.Output));
    // Turns Qt's own accept and reject signals into the modal results that ShowModal is compared
    // with below. The dialog is also the context object, so the captured pointer is not used after
    // it is gone.
    QObject::connect(dialog.get(), &QDialog::accepted, dialog.get(), [d = dialog.get()] { EndModal(d, mrOk); });
    QObject::connect(dialog.get(), &QDialog::rejected, dialog.get(), [d = dialog.get()] { EndModal(d, mrCancel); });
    if (::ShowModal(dialog.get()) != mrOk)
        return;
    const QStringList chosen = dialog->selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return;
    // Brings the path to one form without doubled separators or inner "..": "a//b/../c" becomes
    // "a/c".
    const QString folder = QDir::cleanPath(chosen.first());
    Edit_Output->setText(folder);
    // Stored before OK is pressed, like the typed identifiers; Cancel takes it back with
    // backupIDs_.
    MeasureForm->MeasureIDs.Output = folder;
}

// Copies the edits, checks the page shown and only then commits. A failed check leaves the dialog
// open with the typed values already in the records, and Cancel can still restore them.
void TKYRPropertyDlg_MeasureRecipe::Btn_OKClick(QObject*)
{
    TMeasureForm* view = MeasureForm;
    if (!view)
        return;
    // What is typed counts, whether or not the edit was left first.
    Edit_RecipeNameExit(Edit_RecipeName);
    for (TEdit* e : { Edit_ProductID, Edit_LotID, Edit_MeasureID, Edit_SlotID, Edit_Comment })
        Edit_IDExit(e);
    if (PageToShow != TabSheet_IDConfig) {
        TMeasureRecipe& r = view->MeasureRecipe;
        if (r.RecipeName.isEmpty()) {
            MessageDlg(QStringLiteral("Input Recipe Name"), TMsgDlgType::mtWarning, mbOK);
            return;
        }
        // Has to come before CreateNewRecipe, which joins the name to the recipe root.
        const QString fault = RecipeNameFault(r.RecipeName);
        if (!fault.isEmpty()) {
            MessageDlg(fault, TMsgDlgType::mtWarning, mbOK);
            return;
        }
        // Sets the new folder path and releases the New button, whose click then turns editing on.
        view->CreateNewRecipe();
        view->KyrLabel_RecipeName->setCaption(r.RecipeName);
        const QDateTime now = Now();
        // The local clock's date and time are labelled UTC and not converted, so the file shows
        // the hours the operator saw.
        r.CreateTime = measurerecipedlg::Epoch().msecsTo(QDateTime(now.date(), now.time(), Qt::UTC)) / 86400000.0;
        r.Author = KyrSysInfo ? KyrSysInfo->UserName : QString();
        r.IsCrossMode = CkBox_CrossSection->Checked();
    } else {
        if (view->MeasureIDs.ProductID.isEmpty()) {
            MessageDlg(QStringLiteral("Input Product ID"), TMsgDlgType::mtWarning, mbOK);
            return;
        }
        view->CkBox_DConfig->setChecked(true);
        view->SetMeasureIDs();
    }
    Close();
}

// Puts back the record of the page shown, including fields already changed by leaving an edit.
void TKYRPropertyDlg_MeasureRecipe::Btn_CancelClick(QObject*)
{
    TMeasureForm* view = MeasureForm;
    if (view) {
        if (PageToShow != TabSheet_IDConfig) {
            view->MeasureRecipe = backupRecipe_;
            CkBox_CrossSection->setChecked(backupRecipe_.IsCrossMode);
        } else {
            view->MeasureIDs = backupIDs_;
        }
        // The release runs the New button's click, which reads RecipePath from the record: with a
        // folder there editing is switched on, with an empty path it is left as it is.
        view->ReleaseNewRecipeButton();
    }
    Close();
}
