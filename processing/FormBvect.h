#pragma once
// Bitmap-to-vector conversion: the conditions of one conversion
// (TVecterCondData, written as the converter's condition file) and the
// window "Bitmap Conversion Parameter" (TBmp2Vec) whose settings
// ("DataBmp2Vec.ini", section "Bvect") give the conditions of the scan-mode
// dialog's conversions and say whether bitmap areas are scanned as vectors.
//
// The converter is the program "bvect" beside this program. It is started
// with its three file names as arguments (never through a command
// interpreter, so blanks and shell characters stay part of the names), its
// standard output goes to "error.txt" beside the bitmap, and it is waited for
// up to the time limit of the settings. The vector file is replaced only when
// the converter completed it.

#include <cstdint>

#include <QString>
#include <QStringList>

#include "platform/vcl/Forms.h"

class TButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TIntegerEdit;
class TPanel;
class TRadioGroup;
class TRealEdit;
class TSpinEdit;

class TVecterCondData
{
public:
    // An empty name gives "cond3".
    explicit TVecterCondData(const QString& name = QString());

    QString Name;
    QString Folder = QStringLiteral("C:\\Temp");
    QString FileName; // Folder + "\" + Name + ".txt"
    int32_t Scale = 64;
    int32_t DotInterval = 64;
    int32_t PlacementX = -32768;
    int32_t PlacementY = 32767;
    bool AreaJump = false;
    bool SurfaceScan = false;
    uint8_t SurfaceScanDirection = 0; // 1 anticlockwise
    uint8_t SurfaceStart = 1; // 1 outside
    uint8_t PrimaryDirection = 0; // 0 +X, 1 -X, 2 +Y, 3 -Y
    uint8_t SecondaryDirection = 3;
    bool Serpentine = true;
    int32_t InterlaceNumber = 1;
    uint8_t InterlaceDirection = 1; // 1 opposite
    double DensityThreshold = 0.5;
    QString MaxFileSize = QStringLiteral("8M");
    int32_t VectorFieldSize = 65536;
    bool BlankBit = true;
    int32_t BlankingDistance = 10;
    double BeamTime = 1000.0; // us
    int32_t BWait = 0;
    int32_t SWait = 0;
    bool ProcessBit = true;
    bool InterlaceOn = true;
    uint8_t DirectionCode = 3;

    // 0: -Y then -X; 1: +X, +Y; 2: -Y, +X; 3: +X, -Y. Other codes only stored.
    void SetScanDirection(uint8_t code);
    // The condition file's lines ("KEY = value;").
    [[nodiscard]] QStringList ConditionLines() const;
    // Writes the lines to FileName (replacing it); false when it could not.
    [[nodiscard]] bool SaveToFile() const;
};

class TBmp2Vec : public TForm
{
    Q_OBJECT
public:
    explicit TBmp2Vec(QWidget* parent = nullptr);

    TPanel* PanelAutoPara; // hidden
    TIntegerEdit* IeScale;
    TIntegerEdit* DotItvl;
    TIntegerEdit* PlaceX;
    TIntegerEdit* PlaceY;
    TRadioGroup* RGrasterVector; // "Scan Method"
    TPanel* PanelLaster;
    TRadioGroup* RadioPrimaryDir;
    TRadioGroup* RadioSecondaryDir;
    TRadioGroup* RadioGroup_Serpentine;
    TSpinEdit* SpinEdit_InterlaseNumber;
    TCheckBox* CheckBox_InterlaseDirec; // "Opposit"
    TPanel* PanelVect;
    TRadioGroup* RadioSurfaceScan;
    TRadioGroup* RadioAreaJump;
    TRadioGroup* RadioSurfaceScanDir;
    TRadioGroup* RadioSurfaceStart;
    TPanel* PanelBlanking;
    TRadioGroup* RadioBlanking;
    TRealEdit* ReBlkDist; // um
    TIntegerEdit* IeBlkDist; // hidden, dots
    TRealEdit* ReDensThres; // hidden
    TIntegerEdit* IeBeamTime; // hidden
    TIntegerEdit* IeVecBwait;
    TIntegerEdit* IeVecSwait;
    TIntegerEdit* IeVecFwait;
    TRadioGroup* RadioProcessBit;
    TComboBox* ScanBoard; // hidden
    TEdit* EdDir; // hidden
    TButton* ButtonConvert; // "OK"
    TButton* Button1; // "Cancel"

    // The folder of "DataBmp2Vec.ini" and the folder of the converter.
    QString SettingsFolder = QStringLiteral("c:/");
    QString ConverterFolder;
    // The folder (with its last separator) and the name of the bitmap last converted.
    QString BitmapFolder = QStringLiteral("c:/");
    QString BitmapName = QStringLiteral("tos4000.bmp");
    QStringList ConditionList;
    // The item of the view's area-kind group that names bitmap areas.
    int FBmpItemIndex = 1;
    // How long the converter may run (ms), from the settings.
    int ConvertTimeLimitMs = 120000;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void LoadSettings();
    [[nodiscard]] bool SaveSettings();
    // The vector file of a bitmap (".bmp") or the name itself (".vec");
    // empty on failure, with the converter's text or the failure shown.
    [[nodiscard]] QString ConvertBitmapToVector(const QString& fileName, bool ownCondition);
    void SetScaleFromShrink(int32_t shrink);
    void SetBeamTime(double dwell);
    [[nodiscard]] bool WriteDialogConditionFile();
    void UpdateScanModeControls();

    void RadioSurfaceScanClick(QObject* Sender);
    void RadioPrimaryDirClick(QObject* Sender);
    void RGrasterVectorClick(QObject* Sender);
    void ButtonConvertClick(QObject* Sender);
    void Button1Click(QObject* Sender);

    // Runs the converter on the bitmap, condition and vector file of the
    // folder; false with a text saying why when it did not end well.
    [[nodiscard]] bool RunConverter(const QString& folder, const QString& bitmap, const QString& condition,
        const QString& vector, QString& failure);

private:
    [[nodiscard]] QString settingsFile() const;
};

extern TBmp2Vec* Bmp2Vec;
