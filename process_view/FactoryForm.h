#pragma once
// The processing view. So far it holds what other windows read of it: its
// Start button, down while processing runs; its area-edit button, down while
// the area editor is open; the measuring drag line over its image and the
// processing-area control, on which the double cursor draws; and the
// gas-injector down button, down while a gas injector is lowered; and the
// gas the processing uses, chosen in its gas selector from the maintenance
// window's two gas lists.

#include <cstdint>
#include <memory>

#include <QStringList>

#include "platform/db/Table.h"
#include "platform/vcl/Forms.h"

class TComboBox;
class TGasGunCtrl;
class TGasGunData;
class TKyrBtn;
class TKYRDragLine;
class TKYRProcArea;
class TLabel;
class TProgramData;
class TProgramFile;
class QImage;
class TImageInfo;
struct ProcessViewAccess;

class TFactoryForm : public TForm
{
    Q_OBJECT
public:
    explicit TFactoryForm(QWidget* parent = nullptr);
    ~TFactoryForm() override;

    TKyrBtn* SPB_Start;
    TKyrBtn* SPB_EditOnOff;
    TKYRDragLine* DragLine;
    TKYRProcArea* ProcArea;

    // The program file whose data names the view offers, and the view's own
    // program data.
    std::unique_ptr<TProgramFile> FProgramFile;
    std::unique_ptr<TProgramData> FProgramData;

    // A length in scan-DAC steps as micrometres at the magnification and
    // beam of the view's screen (the field-of-view factor per image pixel
    // over the DAC step of one pixel).
    [[nodiscard]] double PixelsToUm(double value) const;
    // The information of the image the view's screen shows.
    [[nodiscard]] TImageInfo* ImageInfo() const;

    // The area editor follows the edit button: the areas take the mouse
    // only while it is down.
    void SPB_EditOnOffClick(QObject* Sender);
    bool AreaEditorOpen = false;
    TKyrBtn* SPB_GGDown;
    TKyrBtn* SPB_GGUp;
    // Lower or raise the processing's current gas injector. The pre-scan
    // sets the tag the injector monitor reads (1 down, 2 up).
    void SPB_GGDownClick(QObject* Sender);
    void SPB_GGUpClick(QObject* Sender);
    int GasGunMonitorTag = 0;

    // The gas of the processing (nullptr when none) and its selector: the
    // etching list's gas names, then the deposition list's.
    TComboBox* CbBox_GasSelect;
    TGasGunData* CurrentGas = nullptr;
    // Fills the selector and chooses the current gas: the gas whose nozzle
    // is down (on the multi-gas system the gas of its active line), else
    // the one already current while the selector still holds its name, else
    // the first gas of the lists.
    void RefreshGasSelection();
    // The selected name becomes the current gas, from the list its index
    // falls in.
    void CbBox_GasSelectChange(QObject* Sender);

    // Hands this window's start button, edit button and its click handler
    // and whether it is shown, and its current gas (chosen on first need),
    // to the other windows' seam (ProcessViewAccess); the window installs it
    // when made and takes it back when it goes.
    void InstallAccess();

    // What the screens' scan start reads and leaves here: the scan offsets
    // (DAC units) added to every start while the view shows a screen, and the
    // ion condition the live scan ran with (16: not the ion beam).
    // --- the program lists: the open program file and its programs ---
    // The program type dialog and the program template editor disable both
    // lists while they are open.
    TComboBox* CbBox_ProgramFile;
    TComboBox* CbBox_ProgramData;
    TLabel* Label_DriftData;
    // The names of the program files of the program folder and the index of
    // the open one (-1 none).
    QStringList ProgramFileNames;
    int ProgramFileIndex = -1;
    void RefreshProgramFileNames();
    // Loads the program file chosen in its list and refills the program list.
    void CbBox_ProgramFileChange(QObject* Sender);
    // Makes the program chosen in its list the file's current program, reads
    // it from its file and shows it: the areas of an area program, the
    // layout of a section program.
    void CbBox_ProgramDataChange(QObject* Sender);
    // Builds the areas of the current program on the area control.
    void BuildProgramAreas(QObject* Sender);

    int ScanOffsetX = 0;
    int ScanOffsetY = 0;
    uint8_t ScanConditionIndex = 16;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The maintenance window's etching (first) and deposition gas lists;
    // nullptr without the window or the list.
    static TGasGunCtrl* gasListA();
    static TGasGunCtrl* gasListB();
    void selectGasName();
    // Chooses the gas again when there is none or its list lost it.
    void RefreshGasSelectionIfStale();

public:
    // --- process templates, the auto bitmap generator and the array window ---
    // The table of process templates and its opening (made when missing).
    std::unique_ptr<Table> TableProcData;
    bool OpenProcDataTable();
    // The view's areas to and from a program file of areas.
    void SaveProgramData(const QString& fileName);
    void LoadProgramData(const QString& fileName);
    // The area and drift files of the template at record recNo, each when
    // the file exists, and its reference frames in the template image window.
    void LoadTemplateFiles(int recNo);
    void ShowTemplateFrames(int recNo);
    // The current area's part of the image as a grey bitmap; false (after
    // "Process data is not exist.") when there is no current area.
    bool CopyAreaImage(QImage& bitmap);
    // Fills the auto bitmap generator's histogram from the grey bitmap, takes
    // its threshold (with "Auto", the one that best splits the histogram,
    // written back) and turns the bitmap into the pattern: 255 where the beam
    // works (the brighter side, the darker one reversed), else 0.
    void MakeBitmapPattern(QImage& bitmap);
    // The index of the area being processed (-1 none).
    int CurrentProcIndex = -1;
    // The array preview over the image, painted by the view.
    QWidget* PaintBoxArray = nullptr;
    // Hands these to the other windows' seam; InstallAccess calls it.
    void InstallTemplateAccess(ProcessViewAccess& access);
};

extern TFactoryForm* FactoryForm;
