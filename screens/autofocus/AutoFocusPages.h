#pragma once
// The two auto-focus pages ("Auto Focus Param." and "AF Expert Param") that
// both editors of an auto-focus record carry: the scan-condition dialog and
// the "Auto Focus Settings" windows. The pages hold the record and a snapshot
// of it; every control writes its field when the operator leaves it, values
// outside the limits turn into the nearest limit, OK saves the record to its
// file and Cancel returns to the snapshot.

#include <array>

#include <QObject>
#include <QString>

#include "screens/autofocus/AutoFocusParams.h"

class QKeyEvent;
class QRadioButton;
class QWidget;
class TButton;
class TCheckBox;
class TGroupBox;
class TLabel;
class TNumEdit;
class TPanel;
class TSpeedButton;

class TAutoFocusPages : public QObject
{
    Q_OBJECT
public:
    // Builds the controls on the two pages; owned by `owner`.
    TAutoFocusPages(QWidget* paramPage, QWidget* expertPage, QObject* owner);

    TAutoFocusParams Params;
    TAutoFocusParams Snapshot;
    QString FileName = QStringLiteral("AutoFocus2.ini");
    int BeamFlag = kAutoFocusIon;

    // Page "Auto Focus Param."
    TGroupBox* GroupBox_ScanSpeed;
    std::array<TSpeedButton*, 5> SPB_Speed {}; // SPB_Speed1 .. SPB_Speed5
    TNumEdit* ReSearchStep;
    TNumEdit* ReSearchRange;
    QRadioButton* RadioBtnAFMovingAvg;
    TNumEdit* IeSearchIntervalMA;
    TNumEdit* ReMoveAvg;
    TCheckBox* CbReduceScan;
    TButton* ButtonRead;
    TPanel* Panel_FrameAccum; // the frame-accumulation boxes
    QRadioButton* RadioBtnAFAccum;
    TNumEdit* IeSearchIntervalAvg;
    TNumEdit* IEOLdelayTime;
    TNumEdit* IEAccumTimes;
    TLabel* Label_AFreduceX; // "Left"
    TLabel* Label_AFreduceY; // "Top"
    TLabel* Label_AFreduceW; // "Width"
    TLabel* Label_AFreduceH; // "Height"
    TNumEdit* IeAFreduceX;
    TNumEdit* IeAFreduceY;
    TNumEdit* IeAFreduceW;
    TNumEdit* IeAFreduceH;
    // Page "AF Expert Param": radio buttons whose Tag is their field's value.
    TGroupBox* GroupBox_Shrink;
    TGroupBox* GroupBox_DotAddSize;
    TGroupBox* GroupBox_CalcType;
    TGroupBox* GroupBox_PreSmooth;

    // Reads the file (writing missing keys), takes the snapshot and shows it.
    void Load();
    // Writes the record (without AllowFrameAvg); the record becomes the
    // snapshot. False when the file could not be written.
    bool Save();
    // Cancel: the snapshot back into the record and the controls.
    void Restore();
    // The record in the controls.
    void ShowParams();

    // Takes a numeric box's text into its field (clamped) and shows the
    // stored value; a text that is no number shows the field again.
    void NumBoxExit(TNumEdit* box);
    void SpeedClick(int index);
    void ModeClick(bool movingAverage);
    void CbReduceScanClick();
    void ExpertClick(QRadioButton* button);
    // "Read": the reduced area from the main screen's scan area.
    void ButtonReadClick();
    // Shows or hides the frame-accumulation boxes and moves the area boxes.
    void SetFrameAccumPanelVisible(bool visible);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] TAutoFocusField fieldOf(const TNumEdit* box) const;
    void showBox(TNumEdit* box);
    TNumEdit* makeBox(QWidget* parent, const char* name, const QString& caption, const QString& unit, int x, int y,
        TLabel** label = nullptr);
    TGroupBox* makeExpertGroup(QWidget* parent, const char* name, const QString& caption,
        const QStringList& captions, const QList<int>& tags, int x, int y, int w, int h, int columns);
    void checkTag(TGroupBox* group, int tag);
    std::array<TNumEdit*, 11> boxes_ {};
};
