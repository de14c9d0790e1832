/*
 * Prepares bitmaps for an external converter that turns them into vector files, and runs it.
 * TBmp2Vec is the parameter dialog: LoadSettings and SaveSettings move its controls from and to an
 * ini file, and ConvertBitmapToVector writes those controls out as a condition file, starts the
 * converter through RunConverter and gives back the path of the vector file. TVecterCondData holds
 * a set of conditions of its own and writes them in the same "KEY = value;" form, for conversions
 * that do not use the dialog's. The hidden controls matter too, since they carry values between
 * settings, calculation and condition file.
 */
#include "processing/FormBvect.h"

#include <cmath>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QSaveFile>

#include "foundation/controls/RZNEdit.h"
#include "foundation/windows/ProcessView.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"

Q_LOGGING_CATEGORY(lcBvect, "kyr.processing.bvect")

TBmp2Vec* Bmp2Vec = nullptr;

namespace
{

// LoadSettings looks the keys up under this section, so it must stay equal to the "Bvect" spelled
// out in the table of keys.
const QString kBvectSection = QStringLiteral("Bvect");

// The conversion's conditions; a radio group keeps its item index.
constexpr settings::Key BvectWhole(const char* key, const char* def, double min = settings::kAnyWholeNumber.min,
    double max = settings::kAnyWholeNumber.max, const char* unit = "")
{
    return { "Bvect", key, settings::Type::Integer, def, min, max, unit, false, "" };
}
// Defaults are given as text, since LoadSettings writes them unchanged into the ini file when a
// key is missing. The ranges of the radio groups follow their number of items: 0 to 1 for two, 0
// to 3 for the four directions. A new key also needs its line in LoadSettings and, if the dialog
// can change it, in SaveSettings.
const settings::File kBvectFile {
    "DataBmp2Vec.ini",
    "TBmp2Vec",
    false,
    {
        BvectWhole("SCALE", "64"),
        BvectWhole("DOT_INTERVAL", "64"),
        BvectWhole("PLACEMENT_X", "-32768"),
        BvectWhole("PLACEMENT_Y", "32767"),
        BvectWhole("AREA_JUMP_MODE", "0", 0, 1),
        BvectWhole("SURFACE_SCAN_MODE", "0", 0, 1),
        BvectWhole("SURFACE_SCAN_DIRECTION", "0", 0, 1),
        BvectWhole("SURFACE_START", "0", 0, 1),
        BvectWhole("PRIMARY_SCAN_DIRECTION", "0", 0, 3),
        BvectWhole("SECONDARY_SCAN_DIRECTION", "0", 0, 3),
        BvectWhole("SERPENTINE_MODE", "0", 0, 1),
        BvectWhole("INTERLACE_NUMBER", "1", 1, 64),
        BvectWhole("INTERLACE_DIRECTION", "0", 0, 1),
        { "Bvect", "DENSITY_THRESHOLD", settings::Type::Float, "0", 0, 1, "", false, "" },
        // Kept in the file, not applied.
        { "Bvect", "MAX_FILE_SIZE", settings::Type::Text, "8M", 0, 0, "", false, "" },
        { "Bvect", "VECTOR_FIELD_SIZE", settings::Type::Text, "65536", 0, 0, "", false, "" },
        BvectWhole("BLANK_BIT_MODE", "0", 0, 1),
        BvectWhole("BLANKING_ENABLE_DISTANCE", "10", settings::kAnyWholeNumber.min, settings::kAnyWholeNumber.max,
            "dots"),
        BvectWhole("BEAM_TIME", "10"),
        BvectWhole("B_WAIT", "20"),
        BvectWhole("S_WAIT", "1"),
        BvectWhole("PROCESS_BIT", "0", 0, 1),
        BvectWhole("RasterVector", "0", 0, 1),
        BvectWhole("F_WAIT", "1"),
        // A negative limit is taken as none (0).
        BvectWhole("CONVERT_TIME_LIMIT_MS", "120000", settings::kAnyWholeNumber.min, settings::kAnyWholeNumber.max,
            "ms"),
    },
};
// Stands after kBvectFile because statics of one source file are built in the order they are
// defined, and this one takes the other as its argument.
const settings::Declare kDeclareBvectFile(kBvectFile);

QString bvectDirectionText(uint8_t d)
{
    // The order is shared with the items of the direction radio groups, so one code means the same
    // direction in both. A code above 3 gives an empty text.
    static const char* const names[] = { "+X", "-X", "+Y", "-Y" };
    return d < 4 ? QLatin1String(names[d]) : QString();
}

QString bvectOnOff(bool on)
{
    return on ? QStringLiteral("ON") : QStringLiteral("OFF");
}

// One line of a condition file.
QString bvectLine(const char* key, const QString& value)
{
    // SCALE with 64 becomes "SCALE = 64;".
    return QLatin1String(key) + QStringLiteral(" = ") + value + QLatin1Char(';');
}

// Writes lines as a Windows text file, replacing it only when complete.
bool bvectWriteLines(const QString& file, const QStringList& lines)
{
    // The data goes to a temporary file first. Returning before commit() drops it, so an older
    // file of that name survives a failed write.
    QSaveFile out(MapWindowsPath(file));
    if (!out.open(QIODevice::WriteOnly))
        return false;
    for (const QString& line : lines) {
        // The line end is added by hand because the file is opened without the Text flag, which
        // would make it depend on the platform. A short write counts as a failure.
        const QByteArray bytes = (line + QStringLiteral("\r\n")).toUtf8();
        if (out.write(bytes) != bytes.size())
            return false;
    }
    return out.commit();
}

template <class T> T* bvectNamed(T* w, const char* name)
{
    // Handing the control back lets callers create, name and store it in one expression.
    w->setObjectName(QLatin1String(name));
    return w;
}

TRadioGroup* bvectRadio(QWidget* parent, const char* name, const QString& caption, const QStringList& items,
    const QRect& geometry, int columns = 1)
{
    auto* g = bvectNamed(new TRadioGroup(parent), name);
    g->setTitle(caption);
    g->setItems(items);
    g->setColumns(columns);
    // The first item is chosen before the caller attaches OnClick, so this selection runs no
    // handler.
    g->setItemIndex(0);
    g->setGeometry(geometry);
    return g;
}

TIntegerEdit* bvectIntEdit(QWidget* parent, const char* name, const QString& caption, int x, int y)
{
    auto* l = new TLabel(caption, parent);
    l->setGeometry(x, y + 3, 80, 16);
    auto* e = bvectNamed(new TIntegerEdit(parent), name);
    // The range is nearly all of a 32-bit integer; callers with a narrower one, such as the wait
    // times, set it afterwards.
    e->setMinValue(-2147483647);
    e->setMaxValue(2147483647);
    e->setGeometry(x + 82, y, 70, 22);
    return e;
}

TPanel* bvectPanel(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* p = bvectNamed(new TPanel(parent), name);
    p->setGeometry(geometry);
    p->setBevelOuter(TPanelBevel::bvLowered);
    return p;
}

} // namespace

// --- TVecterCondData ---

TVecterCondData::TVecterCondData(const QString& name)
    : Name(name.isEmpty() ? QStringLiteral("cond3") : name)
{
    // The path is put together once, here: the name "abc" gives a file ending in "\abc.txt", an
    // empty name one ending in "\cond3.txt". Assigning another Name later does not by itself
    // change it.
    FileName = Folder + QStringLiteral("\\") + Name + QStringLiteral(".txt");
}

// Each code from 0 to 3 picks a pair of directions on two different axes: 0 is -Y with -X, 1 is +X
// with +Y, 2 is -Y with +X and 3 is +X with -Y. Any other code is stored, but leaves the
// directions as they were.
void TVecterCondData::SetScanDirection(uint8_t code)
{
    DirectionCode = code;
    switch (code) {
    case 0:
        PrimaryDirection = 3;
        SecondaryDirection = 1;
        break;
    case 1:
        PrimaryDirection = 0;
        SecondaryDirection = 2;
        break;
    case 2:
        PrimaryDirection = 3;
        SecondaryDirection = 0;
        break;
    case 3:
        PrimaryDirection = 0;
        SecondaryDirection = 3;
        break;
    default:
        break;
    }
}

QStringList TVecterCondData::ConditionLines() const
{
    // Interlace that is switched off is written as 1, whatever number is stored.
    const int interlace = InterlaceOn ? InterlaceNumber : 1;
    // With interlace on, a blanking distance smaller than the interlace is raised to one above it:
    // interlace 16 with distance 10 gives 17, while interlace 4 keeps the 10.
    const int blanking = interlace > BlankingDistance ? InterlaceNumber + 1 : BlankingDistance;
    const auto line = bvectLine;
    QStringList lines;
    lines << line("SCALE", QString::number(Scale)) << line("DOT_INTERVAL", QString::number(DotInterval))
          << line("PLACEMENT_X", QString::number(PlacementX)) << line("PLACEMENT_Y", QString::number(PlacementY))
          << line("AREA_JUMP_MODE", bvectOnOff(AreaJump)) << line("SURFACE_SCAN_MODE", bvectOnOff(SurfaceScan))
          << line("SURFACE_SCAN_DIRECTION",
                 SurfaceScanDirection == 1 ? QStringLiteral("ANTICLOCKWISE") : QStringLiteral("CLOCKWISE"))
          << line("SURFACE_START", SurfaceStart == 1 ? QStringLiteral("OUTSIDE") : QStringLiteral("INSIDE"));
    // A direction outside 0 to 3 has no text, so its line is left out instead of being written
    // with an empty value.
    if (PrimaryDirection < 4)
        lines << line("PRIMARY_SCAN_DIRECTION", bvectDirectionText(PrimaryDirection));
    if (SecondaryDirection < 4)
        lines << line("SECONDARY_SCAN_DIRECTION", bvectDirectionText(SecondaryDirection));
    // The beam time is scaled by 1000 and rounded, so 0.5 is written as 500. TBmp2Vec::SetBeamTime
    // applies the same factor for the dialog.
    lines << line("SERPENTINE_MODE", bvectOnOff(Serpentine)) << line("INTERLACE_NUMBER", QString::number(interlace))
          << line("INTERLACE_DIRECTION", InterlaceDirection == 1 ? QStringLiteral("OPPOSITE") : QStringLiteral("SAME"))
          << line("DENSITY_THRESHOLD", FloatToStr(DensityThreshold)) << line("MAX_FILE_SIZE", MaxFileSize)
          << line("VECTOR_FIELD_SIZE", QString::number(VectorFieldSize)) << line("BLANK_BIT_MODE", bvectOnOff(BlankBit))
          << line("BLANKING_ENABLE_DISTANCE", QString::number(blanking))
          << line("BEAM_TIME", QString::number(Round(BeamTime * 1000.0))) << line("B_WAIT", QString::number(BWait))
          << line("S_WAIT", QString::number(SWait)) << line("PROCESS_BIT", bvectOnOff(ProcessBit));
    return lines;
}

bool TVecterCondData::SaveToFile() const
{
    // False means that the file could not be opened, written or put in place; the caller has to
    // report it, as nothing is shown or logged here.
    return bvectWriteLines(FileName, ConditionLines());
}

// --- TBmp2Vec ---

TBmp2Vec::TBmp2Vec(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("Bmp2Vec"));
    setWindowTitle(QStringLiteral("Bitmap Conversion Parameter"));
    // The controls sit at fixed positions, so the window is not allowed to change size.
    setFixedSize(440, 470);
    // RunConverter looks for the program in this folder and also uses it as the working directory.
    ConverterFolder = ExeFolder();
    // Order and wording both count. The ini file stores the item index, so 0 means ON, and
    // WriteDialogConditionFile writes the item's text as the value in the condition file.
    // Translating or reordering the items would change what the converter is given.
    const QStringList onOff { QStringLiteral("ON"), QStringLiteral("OFF") };
    // RadioPrimaryDirClick relies on this order: items 0 and 1 lie on X, 2 and 3 on Y, and a step
    // of 2 changes the axis but keeps the sign.
    const QStringList dirs { QStringLiteral("+X"), QStringLiteral("-X"), QStringLiteral("+Y"), QStringLiteral("-Y") };

    PanelAutoPara = bvectPanel(this, "PanelAutoPara", QRect(8, 8, 424, 64));
    IeScale = bvectIntEdit(PanelAutoPara, "IeScale", QStringLiteral("Scale"), 8, 6);
    DotItvl = bvectIntEdit(PanelAutoPara, "DotItvl", QStringLiteral("Dot Interval"), 212, 6);
    PlaceX = bvectIntEdit(PanelAutoPara, "PlaceX", QStringLiteral("Placement X"), 8, 34);
    PlaceY = bvectIntEdit(PanelAutoPara, "PlaceY", QStringLiteral("Placement Y"), 212, 34);
    // The panel shares its place with the scan method group and stays hidden. Its edits are still
    // in use: SetScaleFromShrink fills the scale and dot interval, and all four go into the
    // settings and the condition file.
    PanelAutoPara->setVisible(false);

    RGrasterVector = bvectRadio(this, "RGrasterVector", QStringLiteral("Scan Method"),
        { QStringLiteral("Raster"), QStringLiteral("Vector") }, QRect(8, 8, 424, 44), 2);
    RGrasterVector->OnClick = [this](QObject* s) { RGrasterVectorClick(s); };

    PanelLaster = bvectPanel(this, "PanelLaster", QRect(8, 58, 424, 150));
    RadioPrimaryDir = bvectRadio(PanelLaster, "RadioPrimaryDir", QStringLiteral("Primary"), dirs, QRect(6, 4, 100, 100));
    RadioSecondaryDir =
        bvectRadio(PanelLaster, "RadioSecondaryDir", QStringLiteral("Secondary"), dirs, QRect(112, 4, 100, 100));
    RadioPrimaryDir->OnClick = [this](QObject* s) { RadioPrimaryDirClick(s); };
    // Both groups use one handler, which tells them apart by the sender.
    RadioSecondaryDir->OnClick = [this](QObject* s) { RadioPrimaryDirClick(s); };
    RadioGroup_Serpentine =
        bvectRadio(PanelLaster, "RadioGroup_Serpentine", QStringLiteral("Serpentine"), onOff, QRect(218, 4, 96, 64));
    auto* interlace = new TLabel(QStringLiteral("Interlace"), PanelLaster);
    interlace->setGeometry(320, 8, 96, 16);
    SpinEdit_InterlaseNumber = bvectNamed(new TSpinEdit(PanelLaster), "SpinEdit_InterlaseNumber");
    // The same limits as INTERLACE_NUMBER has in kBvectFile; the two should be changed together.
    SpinEdit_InterlaseNumber->setMinValue(1);
    SpinEdit_InterlaseNumber->setMaxValue(64);
    SpinEdit_InterlaseNumber->setValue(1);
    SpinEdit_InterlaseNumber->setGeometry(320, 28, 70, 24);
    CheckBox_InterlaseDirec =
        bvectNamed(new TCheckBox(QStringLiteral("Opposit"), PanelLaster), "CheckBox_InterlaseDirec");
    CheckBox_InterlaseDirec->setGeometry(320, 60, 96, 20);

    PanelVect = bvectPanel(this, "PanelVect", QRect(8, 214, 424, 112));
    RadioSurfaceScan =
        bvectRadio(PanelVect, "RadioSurfaceScan", QStringLiteral("Surface Scan"), onOff, QRect(6, 4, 100, 64));
    RadioSurfaceScan->OnClick = [this](QObject* s) { RadioSurfaceScanClick(s); };
    RadioAreaJump = bvectRadio(PanelVect, "RadioAreaJump", QStringLiteral("Area Jump"), onOff, QRect(112, 4, 100, 64));
    RadioSurfaceScanDir = bvectRadio(PanelVect, "RadioSurfaceScanDir", QStringLiteral("Direction"),
        { QStringLiteral("CLOCKWISE"), QStringLiteral("ANTICLOCKWISE") }, QRect(218, 4, 130, 64));
    RadioSurfaceStart = bvectRadio(PanelVect, "RadioSurfaceStart", QStringLiteral("Start"),
        { QStringLiteral("INSIDE"), QStringLiteral("OUTSIDE") }, QRect(6, 70, 342, 38), 2);

    PanelBlanking = bvectPanel(this, "PanelBlanking", QRect(8, 332, 424, 92));
    RadioBlanking = bvectRadio(PanelBlanking, "RadioBlanking", QStringLiteral("Blanking"), onOff, QRect(6, 4, 100, 64));
    auto* blankCaption = new TLabel(QStringLiteral("Blanking ON Distance"), PanelBlanking);
    // Ends where the wait column's captions begin.
    blankCaption->setGeometry(112, 8, 120, 16);
    // The distance in um is what the user sees, but it is neither loaded nor saved. The hidden
    // IeBlkDist below holds the distance in dots that goes into the settings and the condition
    // file, and SetScaleFromShrink works it out from this one.
    ReBlkDist = bvectNamed(new TRealEdit(PanelBlanking), "ReBlkDist");
    ReBlkDist->setMinValue(0.0);
    ReBlkDist->setMaxValue(1000.0);
    ReBlkDist->setFormatString(QStringLiteral("%g"));
    ReBlkDist->setValue(0.01);
    ReBlkDist->setGeometry(112, 28, 80, 22);
    auto* um = new TLabel(QStringLiteral("um"), PanelBlanking);
    um->setGeometry(196, 31, 24, 16);
    IeBlkDist = bvectNamed(new TIntegerEdit(PanelBlanking), "IeBlkDist");
    IeBlkDist->setMinValue(0);
    IeBlkDist->setMaxValue(65536);
    IeBlkDist->setVisible(false);
    IeVecBwait = bvectIntEdit(PanelBlanking, "IeVecBwait", QStringLiteral("Bwait"), 232, 4);
    IeVecSwait = bvectIntEdit(PanelBlanking, "IeVecSwait", QStringLiteral("Swait"), 232, 32);
    IeVecFwait = bvectIntEdit(PanelBlanking, "IeVecFwait", QStringLiteral("Fwait"), 232, 60);
    // Narrows the wide range bvectIntEdit gave these edits to what fits an unsigned 16-bit number.
    for (TIntegerEdit* e : { IeVecBwait, IeVecSwait, IeVecFwait }) {
        e->setMinValue(0);
        e->setMaxValue(65535);
    }
    RadioProcessBit = bvectRadio(this, "RadioProcessBit", QStringLiteral("Process Bit"), onOff, QRect(8, 428, 180, 38), 2);

    // This edit and the beam time below are never laid out. They only hold values for
    // LoadSettings, SaveSettings, SetBeamTime and the condition file.
    ReDensThres = bvectNamed(new TRealEdit(this), "ReDensThres");
    ReDensThres->setMinValue(0.0);
    ReDensThres->setMaxValue(1.0);
    ReDensThres->setVisible(false);
    IeBeamTime = bvectNamed(new TIntegerEdit(this), "IeBeamTime");
    IeBeamTime->setMinValue(0);
    IeBeamTime->setMaxValue(2147483647);
    IeBeamTime->setVisible(false);
    ScanBoard = bvectNamed(new TComboBox(this), "ScanBoard");
    ScanBoard->setItems({ QStringLiteral("65535"), QStringLiteral("4096") });
    // The first item makes WriteDialogConditionFile write a vector field size of 65536, the other
    // one 4096.
    ScanBoard->setItemIndex(0);
    EdDir = bvectNamed(new TEdit(this), "EdDir");

    // The settings' defaults until they are loaded; the two directions start on two axes.
    IeScale->setValue(64);
    DotItvl->setValue(64);
    PlaceX->setValue(-32768);
    PlaceY->setValue(32767);
    RadioSecondaryDir->setItemIndex(3);
    IeBlkDist->setValue(10);
    IeBeamTime->setValue(10);
    IeVecBwait->setValue(20);
    IeVecSwait->setValue(1);
    IeVecFwait->setValue(1);

    ButtonConvert = bvectNamed(new TButton(QStringLiteral("OK"), this), "ButtonConvert");
    ButtonConvert->setGeometry(256, 436, 80, 26);
    ButtonConvert->OnClick = [this](QObject* s) { ButtonConvertClick(s); };
    Button1 = bvectNamed(new TButton(QStringLiteral("Cancel"), this), "Button1");
    Button1->setGeometry(344, 436, 80, 26);
    Button1->OnClick = [this](QObject* s) { Button1Click(s); };
}

void TBmp2Vec::FormCreate(QObject*)
{
    // Starting values only. SettingsFolder decides which ini file LoadSettings and SaveSettings
    // use, so it has to be set before they are called. The bitmap folder and name are replaced
    // when ConvertBitmapToVector splits its path.
    SettingsFolder = QStringLiteral("c:/");
    BitmapFolder = QStringLiteral("c:/");
    BitmapName = QStringLiteral("tos4000.bmp");
    ConditionList.clear();
    EdDir->setVisible(false);
    ScanBoard->setVisible(false);
}

void TBmp2Vec::FormShow(QObject*)
{
    // The selections can change while the window is hidden, for example through LoadSettings, so
    // the enabled states are brought into line at each showing.
    UpdateScanModeControls();
}

QString TBmp2Vec::settingsFile() const
{
    // Built afresh on each call, so a change of SettingsFolder takes effect with the next load or
    // save.
    return JoinPath(MapWindowsPath(SettingsFolder), QStringLiteral("DataBmp2Vec.ini"));
}

void TBmp2Vec::LoadSettings()
{
    IniFile ini(settingsFile());
    // A key that is missing is written with its default; one refused is
    // named in the settings' wording and its default used.
    const auto value = [&ini](const char* key) {
        // Reading a key can therefore also write to the file: after the first load it holds an
        // entry for each key read, unless writing fails, which is logged and does not stop the
        // load.
        const QString k = QLatin1String(key);
        const SettingValue v = ReadSetting(ini, kBvectFile, kBvectSection, k);
        if (!v.present && !ini.WriteString(kBvectSection, k, v.text))
            qCWarning(lcBvect) << "cannot write" << k << "to" << ini.FileName();
        return v;
    };
    const auto integer = [&value](const char* key) { return value(key).integer; };
    IeScale->setValue(integer("SCALE"));
    DotItvl->setValue(integer("DOT_INTERVAL"));
    PlaceX->setValue(integer("PLACEMENT_X"));
    PlaceY->setValue(integer("PLACEMENT_Y"));
    // Radio groups are stored by index, not by text; the ranges in kBvectFile match the number of
    // their items.
    RadioAreaJump->setItemIndex(integer("AREA_JUMP_MODE"));
    RadioSurfaceScan->setItemIndex(integer("SURFACE_SCAN_MODE"));
    RadioSurfaceScanDir->setItemIndex(integer("SURFACE_SCAN_DIRECTION"));
    RadioSurfaceStart->setItemIndex(integer("SURFACE_START"));
    RadioPrimaryDir->setItemIndex(integer("PRIMARY_SCAN_DIRECTION"));
    RadioSecondaryDir->setItemIndex(integer("SECONDARY_SCAN_DIRECTION"));
    RadioGroup_Serpentine->setItemIndex(integer("SERPENTINE_MODE"));
    SpinEdit_InterlaseNumber->setValue(integer("INTERLACE_NUMBER"));
    CheckBox_InterlaseDirec->setChecked(integer("INTERLACE_DIRECTION") == 1);
    // The two reads that follow throw their results away. They are made so that a missing
    // MAX_FILE_SIZE or VECTOR_FIELD_SIZE gets its default written into the file.
    ReDensThres->setValue(value("DENSITY_THRESHOLD").number);
    (void)value("MAX_FILE_SIZE");
    (void)value("VECTOR_FIELD_SIZE");
    RadioBlanking->setItemIndex(integer("BLANK_BIT_MODE"));
    IeBlkDist->setValue(integer("BLANKING_ENABLE_DISTANCE"));
    IeBeamTime->setValue(integer("BEAM_TIME"));
    IeVecBwait->setValue(integer("B_WAIT"));
    IeVecSwait->setValue(integer("S_WAIT"));
    RadioProcessBit->setItemIndex(integer("PROCESS_BIT"));
    RGrasterVector->setItemIndex(integer("RasterVector"));
    IeVecFwait->setValue(integer("F_WAIT"));
    // A converter that hangs must not hold the program: its time limit.
    ConvertTimeLimitMs = std::max(0, integer("CONVERT_TIME_LIMIT_MS"));
}

bool TBmp2Vec::SaveSettings()
{
    IniFile ini(settingsFile());
    bool ok = true;
    const auto put = [&](const char* key, const QString& value) {
        // WriteString stands before the && so that it runs for each key, even after an earlier one
        // has failed; the other way round the first failure would skip the rest.
        ok = ini.WriteString(kBvectSection, QLatin1String(key), value) && ok;
    };
    put("SCALE", QString::number(IeScale->Value()));
    put("DOT_INTERVAL", QString::number(DotItvl->Value()));
    put("PLACEMENT_X", QString::number(PlaceX->Value()));
    put("PLACEMENT_Y", QString::number(PlaceY->Value()));
    put("AREA_JUMP_MODE", QString::number(RadioAreaJump->ItemIndex()));
    put("SURFACE_SCAN_MODE", QString::number(RadioSurfaceScan->ItemIndex()));
    put("SURFACE_SCAN_DIRECTION", QString::number(RadioSurfaceScanDir->ItemIndex()));
    put("SURFACE_START", QString::number(RadioSurfaceStart->ItemIndex()));
    put("PRIMARY_SCAN_DIRECTION", QString::number(RadioPrimaryDir->ItemIndex()));
    put("SECONDARY_SCAN_DIRECTION", QString::number(RadioSecondaryDir->ItemIndex()));
    put("SERPENTINE_MODE", QString::number(RadioGroup_Serpentine->ItemIndex()));
    put("INTERLACE_NUMBER", QString::number(SpinEdit_InterlaseNumber->Value()));
    put("INTERLACE_DIRECTION", CheckBox_InterlaseDirec->Checked() ? QStringLiteral("1") : QStringLiteral("0"));
    // MAX_FILE_SIZE, VECTOR_FIELD_SIZE and CONVERT_TIME_LIMIT_MS are not written, so what the file
    // holds for them outlasts a save.
    put("DENSITY_THRESHOLD", FloatToStr(ReDensThres->Value()));
    put("BLANK_BIT_MODE", QString::number(RadioBlanking->ItemIndex()));
    put("BLANKING_ENABLE_DISTANCE", QString::number(IeBlkDist->Value()));
    put("BEAM_TIME", QString::number(IeBeamTime->Value()));
    put("B_WAIT", QString::number(IeVecBwait->Value()));
    put("S_WAIT", QString::number(IeVecSwait->Value()));
    put("PROCESS_BIT", QString::number(RadioProcessBit->ItemIndex()));
    put("RasterVector", QString::number(RGrasterVector->ItemIndex()));
    put("F_WAIT", QString::number(IeVecFwait->Value()));
    if (!ok)
        qCWarning(lcBvect) << "cannot write the settings" << ini.FileName();
    return ok;
}

void TBmp2Vec::UpdateScanModeControls()
{
    // Item 1 is OFF, so anything else counts as surface scanning. The direction, serpentine and
    // interlace controls belong to the other way of scanning, and exactly one of the two sets is
    // enabled.
    const bool surface = RadioSurfaceScan->ItemIndex() != 1;
    // Without surface scanning the area jump is forced to OFF and locked. Switching surface
    // scanning on again unlocks it but does not bring back the earlier choice.
    if (!surface)
        RadioAreaJump->setItemIndex(1);
    RadioAreaJump->setEnabled(surface);
    RadioSurfaceScanDir->setEnabled(surface);
    RadioSurfaceStart->setEnabled(surface);
    // The list type is spelled out because the controls have different classes, from which no
    // common element type could be deduced.
    for (QWidget* w : std::initializer_list<QWidget*> { RadioPrimaryDir, RadioSecondaryDir, RadioGroup_Serpentine,
             CheckBox_InterlaseDirec, SpinEdit_InterlaseNumber })
        w->setEnabled(!surface);
}

void TBmp2Vec::RadioSurfaceScanClick(QObject*)
{
    UpdateScanModeControls();
}

// Keeps the primary and secondary directions on different axes by moving the group that was not
// clicked. Choosing +Y as primary while the secondary is -Y (item 3) turns the secondary into -X
// (item 1).
void TBmp2Vec::RadioPrimaryDirClick(QObject* Sender)
{
    TRadioGroup* clicked = Sender == RadioSecondaryDir ? RadioSecondaryDir : RadioPrimaryDir;
    TRadioGroup* other = clicked == RadioPrimaryDir ? RadioSecondaryDir : RadioPrimaryDir;
    const int c = clicked->ItemIndex();
    const int o = other->ItemIndex();
    const bool clickedX = c == 0 || c == 1;
    const bool otherX = o == 0 || o == 1;
    // Nothing to do when a group has no selection or the axes already differ. The second case also
    // ends the matter at once if setting the other group calls this handler again.
    if (c < 0 || o < 0 || clickedX != otherX)
        return;
    // +X <-> +Y and -X <-> -Y keep the sign.
    other->setItemIndex(otherX ? o + 2 : o - 2);
}

void TBmp2Vec::RGrasterVectorClick(QObject*)
{
    TRadioGroup* kinds = ProcessViewRectBitmap();
    // The index must point at an existing item of the processing view's list; without the list or
    // with an index outside it the click changes nothing there.
    if (!kinds || FBmpItemIndex < 0 || FBmpItemIndex >= kinds->Items().size())
        return;
    // Works on a copy of the list, changes the one text and sets the whole list again.
    QStringList items = kinds->Items();
    items[FBmpItemIndex]
        = RGrasterVector->ItemIndex() == FBmpItemIndex ? QStringLiteral("BMPVec") : QStringLiteral("BMP");
    kinds->setItems(items);
}

void TBmp2Vec::ButtonConvertClick(QObject*)
{
    // OK stores the parameters and does not convert anything; that is left to
    // ConvertBitmapToVector. A failed save is reported, and the window closes all the same.
    if (!SaveSettings())
        MessageDlg(QStringLiteral("Cannot write ") + settingsFile(), TMsgDlgType::mtError, mbOK);
    hide();
}

void TBmp2Vec::Button1Click(QObject*)
{
    // Closes without calling SaveSettings, so the ini file stays as it was.
    hide();
}

void TBmp2Vec::SetScaleFromShrink(int32_t shrink)
{
    // Zero and positive values keep the full 64. A negative one divides it: -4 gives 16, and -100
    // would give 0 and is held at 1, as n is a divisor below.
    const int32_t n = shrink >= 0 ? 64 : std::max<int32_t>(1, 64 / std::abs(shrink));
    IeScale->setValue(n);
    DotItvl->setValue(n);
    // Converts the distance from um to DAC units and then to dots of n units, rounded to the
    // nearest: 650 units at n = 16 are 40.6 and become 41. When the view cannot convert, the
    // previous number of dots stays.
    if (const std::optional<double> d = ProcessViewUmToDacX(ReBlkDist->Value()))
        IeBlkDist->setValue(static_cast<int>(std::trunc(*d / n + 0.5)));
}

void TBmp2Vec::SetBeamTime(double dwell)
{
    // Scales by 1000 and rounds to a whole number, so a dwell of 0.25 is held as 250.
    IeBeamTime->setValue(static_cast<int>(std::trunc(dwell * 1000.0 + 0.5)));
}

bool TBmp2Vec::WriteDialogConditionFile()
{
    const auto item = [](const TRadioGroup* g) {
        // The text of the selected item is itself the keyword written to the file; a group without
        // a valid selection gives an empty value.
        const int i = g->ItemIndex();
        return i >= 0 && i < g->Items().size() ? g->Items()[i] : QString();
    };
    const auto line = bvectLine;
    // The list is a member, so it is emptied first; otherwise lines of an earlier conversion would
    // be written again.
    ConditionList.clear();
    ConditionList << line("SCALE", QString::number(IeScale->Value()))
                  << line("DOT_INTERVAL", QString::number(DotItvl->Value()))
                  << line("PLACEMENT_X", QString::number(PlaceX->Value()))
                  << line("PLACEMENT_Y", QString::number(PlaceY->Value()))
                  << line("AREA_JUMP_MODE", item(RadioAreaJump)) << line("SURFACE_SCAN_MODE", item(RadioSurfaceScan))
                  << line("SURFACE_SCAN_DIRECTION", item(RadioSurfaceScanDir))
                  << line("SURFACE_START", item(RadioSurfaceStart))
                  << line("PRIMARY_SCAN_DIRECTION", item(RadioPrimaryDir))
                  << line("SECONDARY_SCAN_DIRECTION", item(RadioSecondaryDir))
                  << line("SERPENTINE_MODE", item(RadioGroup_Serpentine))
                  << line("INTERLACE_NUMBER", QString::number(SpinEdit_InterlaseNumber->Value()))
                  << line("INTERLACE_DIRECTION",
                         CheckBox_InterlaseDirec->Checked() ? QStringLiteral("OPPOSITE") : QStringLiteral("SAME"))
                  << line("DENSITY_THRESHOLD", FloatToStr(ReDensThres->Value()))
                  << line("MAX_FILE_SIZE", QStringLiteral("8M"))
                  << line("VECTOR_FIELD_SIZE",
                         ScanBoard->ItemIndex() == 0 ? QStringLiteral("65536") : QStringLiteral("4096"))
                  << line("BLANK_BIT_MODE", item(RadioBlanking))
                  << line("BLANKING_ENABLE_DISTANCE", QString::number(IeBlkDist->Value()))
                  << line("BEAM_TIME", QString::number(IeBeamTime->Value()))
                  << line("B_WAIT", QString::number(IeVecBwait->Value()))
                  << line("S_WAIT", QString::number(IeVecSwait->Value()))
                  << line("PROCESS_BIT", item(RadioProcessBit));
    // BitmapFolder ends with its slash, so the name can simply be appended. The file lands beside
    // the bitmap, where RunConverter looks for it.
    return bvectWriteLines(BitmapFolder + QStringLiteral("cond2.txt"), ConditionList);
}

// Returns the path of the vector file, or an empty string when there is none. "c:\data\a.bmp" is
// split into the folder "c:\data\" and the name "a.bmp", and gives "c:\data\a.vec". A path that
// already names a vector file comes back unchanged, without a run.
QString TBmp2Vec::ConvertBitmapToVector(const QString& fileName, bool ownCondition)
{
    // Both kinds of slash are accepted, and the later one ends the folder. A bare file name
    // without a folder is refused.
    const qsizetype slash = std::max(fileName.lastIndexOf(QLatin1Char('\\')), fileName.lastIndexOf(QLatin1Char('/')));
    if (slash < 0)
        return QString();
    BitmapFolder = fileName.left(slash + 1);
    BitmapName = fileName.mid(slash + 1);
    const qsizetype dot = BitmapName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QString();
    const QString base = BitmapName.left(dot);
    // Upper case is used for the comparison only, so "a.Bmp" is accepted as a bitmap too.
    const QString ext = BitmapName.mid(dot).toUpper();
    if (ext == QLatin1String(".VEC"))
        return fileName;
    if (ext != QLatin1String(".BMP"))
        return QString();
    // With ownCondition the conditions come from a text file named after the bitmap, which must
    // already lie beside it. Otherwise the dialog's current values are written to cond2.txt and
    // used.
    QString condition = base + QStringLiteral(".txt");
    if (!ownCondition) {
        if (!WriteDialogConditionFile()) {
            MessageDlg(QStringLiteral("Cannot write ") + BitmapFolder + QStringLiteral("cond2.txt"),
                TMsgDlgType::mtInformation, mbOK);
            return QString();
        }
        condition = QStringLiteral("cond2.txt");
    }
    const QString vector = base + QStringLiteral(".vec");
    QString failure;
    const bool ran = RunConverter(BitmapFolder, base + QStringLiteral(".bmp"), condition, vector, failure);
    // What the converter printed says best what went wrong.
    QFile errors(MapWindowsPath(BitmapFolder + QStringLiteral("error.txt")));
    QString printed;
    // RunConverter sends the converter's standard output to this file. No more than 64 KB are
    // read, which bounds the size of the message.
    if (errors.open(QIODevice::ReadOnly))
        printed = QString::fromUtf8(errors.read(64 * 1024));
    QStringList lines = printed.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString& l : lines)
        l = l.trimmed();
    lines.removeAll(QString());
    // Any text that is not blank counts as a failure, even after an exit code of 0, and is shown
    // in place of the reason RunConverter gave. That reason appears only when nothing was printed.
    if (!lines.isEmpty()) {
        MessageDlg(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"), TMsgDlgType::mtInformation, mbOK);
        return QString();
    }
    if (!ran) {
        MessageDlg(failure, TMsgDlgType::mtInformation, mbOK);
        return QString();
    }
    // Built from the folder as the caller wrote it, not from the mapped path RunConverter works
    // with.
    return BitmapFolder + vector;
}

// Runs the converter and waits for it, blocking the calling thread. True means that it ended
// normally with exit code 0 and left a vector file; on each false return, failure holds the text
// to show.
bool TBmp2Vec::RunConverter(
    const QString& folder, const QString& bitmap, const QString& condition, const QString& vector, QString& failure)
{
    const QString dir = MapWindowsPath(folder);
    const QString errorFile = JoinPath(dir, QStringLiteral("error.txt"));
    // A stale error file would be taken for this run's.
    if (QFileInfo::exists(errorFile) && !QFile::remove(errorFile)) {
        failure = QStringLiteral("Cannot remove ") + errorFile;
        return false;
    }
    // A vector file left from an earlier conversion would be taken for this one's.
    const QString vectorFile = JoinPath(dir, vector);
    // Removing the old file is also what gives the existence check at the end its meaning.
    if (QFileInfo::exists(vectorFile) && !QFile::remove(vectorFile)) {
        failure = QStringLiteral("Cannot remove ") + vectorFile;
        return false;
    }
    const QString program = JoinPath(MapWindowsPath(ConverterFolder), QStringLiteral("bvect"));
    QProcess converter;
    converter.setProgram(program);
    // The arguments are passed as a list without a shell, so paths with spaces need no quotes.
    // Their order is bitmap, conditions, output.
    converter.setArguments({ JoinPath(dir, bitmap), JoinPath(dir, condition), JoinPath(dir, vector) });
    converter.setWorkingDirectory(MapWindowsPath(ConverterFolder));
    // Standard output becomes error.txt, which ConvertBitmapToVector reads after the run; standard
    // error is thrown away.
    converter.setStandardOutputFile(errorFile);
    converter.setStandardErrorFile(QProcess::nullDevice());
    converter.start();
    Beep();
    // Starting either works at once or fails at once; the limit is for the run.
    if (!converter.waitForStarted(30000)) {
        failure = QStringLiteral("Cannot start the converter ") + program;
        qCWarning(lcBvect) << failure << converter.errorString();
        return false;
    }
    if (!converter.waitForFinished(ConvertTimeLimitMs)) {
        // kill() does not wait for the process to end. The second wait gives it up to 5 seconds to
        // go before the QProcess object is destroyed.
        converter.kill();
        converter.waitForFinished(5000);
        failure = QStringLiteral("The converter did not finish within %1 ms").arg(ConvertTimeLimitMs);
        qCWarning(lcBvect) << failure << bitmap;
        return false;
    }
    // Tested before the exit code, which has a meaning only after a normal end.
    if (converter.exitStatus() != QProcess::NormalExit) {
        failure = QStringLiteral("The converter stopped abnormally");
        qCWarning(lcBvect) << failure << bitmap;
        return false;
    }
    if (converter.exitCode() != 0) {
        failure = QStringLiteral("The converter failed with exit code %1").arg(converter.exitCode());
        qCWarning(lcBvect) << failure << bitmap;
        return false;
    }
    // An exit code of 0 alone is not taken as success. As any older file was removed before the
    // start, a file found here was written since then.
    if (!QFileInfo::exists(vectorFile)) {
        failure = QStringLiteral("The converter wrote no vector file");
        return false;
    }
    return true;
}
