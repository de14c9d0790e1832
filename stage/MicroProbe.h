#pragma once
// The "Micro Probing System" window: the probe's contact signal and the
// stage Z ten times a second, Z steps up and down at a chosen speed, an XY
// lock that narrows the stage limits around the present position, and named
// stage positions (mesh positions) in the table "MeshPosiData.db" (unique
// titles), shown as a list and as a point map, to which the stage can go.

#include <memory>

#include "platform/vcl/Forms.h"

class QChart;
class QChartView;
class QListWidget;
class QScatterSeries;
class Table;
class TComboBox;
class TEdit;
class TKyrBtn;
class TKyrCom;
class TLabel;
class TPageControl;
class TShape;
class TTabSheet;
class TTimer;
class TTrackBar;

class TFormMPS : public TForm
{
    Q_OBJECT
public:
    static constexpr int kCompactWidth = 324;
    static constexpr int kWideWidth = 814;

    explicit TFormMPS(QWidget* parent = nullptr);
    ~TFormMPS() override;

    TKyrBtn* KyrBtnStretchForm;
    TKyrBtn* KyrBtnLockON;
    TShape* ShapeContactAlarm;
    TLabel* LabelPosiZ;
    TKyrBtn* KyrBtnStepUp;
    TKyrBtn* KyrBtnStepDown;
    TComboBox* ComboBoxStepMoveLength;
    TPageControl* PageControlMesh;
    TTabSheet* TabSheetMap;
    TTabSheet* TabSheetInfo;
    TTabSheet* TabSheetEdit;
    TTabSheet* TabSheetOption;
    QChartView* MeshMap;
    QScatterSeries* MeshPoints;
    TLabel* LabelMapRecord;
    TLabel* LabelInfo;
    TEdit* DBEditTitle;
    TKyrBtn* KyrBtnSavePosi;
    TKyrBtn* KyrBtnNewPosi;
    TKyrBtn* KyrBtnDeletePosi;
    TTrackBar* TrackBarSpeedZ;
    TLabel* LabelSpeedZ;
    QListWidget* DBGridMeshPosiData;
    TTimer* TimerMonitContactAlarm;
    std::unique_ptr<Table> TableMesh;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormHide(QObject* Sender) override;
    // The "Option" page is for levels 3 and above; applied at creation and
    // at every login.
    void ApplyUserLevel();
    void TimerMonitContactAlarmTimer();
    void KyrBtnStretchFormClick(QObject* Sender);
    void KyrBtnLockONClick(QObject* Sender);
    void KyrBtnMoveStageClick(QObject* Sender);
    void KyrBtnStepUpClick(QObject* Sender);
    void KyrBtnStepDownClick(QObject* Sender);
    void KyrBtnNewPosiClick(QObject* Sender);
    void KyrBtnSavePosiClick(QObject* Sender);
    void KyrBtnDeletePosiClick(QObject* Sender);
    void DBEditTitleEnter();
    // Return or line feed posts the title; a title that exists is refused.
    void DBEditTitleKeyPress(char& Key);
    void MeshMapClickPointer(const QPointF& point);
    void TrackBarSpeedZChange(QObject* Sender);
    void HighlightCurrentMesh();
    // The map points, the list and the record texts from the table.
    void RefreshMesh();
    // Creates "MeshPosiData.db" when it is missing and opens it.
    void OpenMeshTable();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] static TKyrCom* link();
    void stepZ(bool up);
    void setButtonsEnabled(bool on);
    void showRecord();
    void fillFromStage();
    [[nodiscard]] bool tableUsable() const;
};

extern TFormMPS* FormMPS;
