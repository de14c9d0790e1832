#pragma once
// The extra view ("Image Index Extra View"): a large thumbnail browser of the
// current image folder for a second monitor. A second click on a thumbnail
// within a second, or a double click, loads that image into the target
// window (main or side); "Save" stores the target window's image. Every
// control is bound to the image store's cursors, so the record moved to here
// is current in the store's own window too.

#include <cstdint>

#include <QList>
#include <QSize>

#include "platform/vcl/Forms.h"

class QRadioButton;
class TComboBox;
class TDBCtrlGrid;
class TFolderOptionPage;
class TKyrBtn;
class TKyrGroupBox;
class TKyrLabel;
class TLabel;
class TPageControl;
class TPanel;
class TShape;
class TTabSheet;

class TFormImageIndexExtraView : public TForm
{
    Q_OBJECT
public:
    explicit TFormImageIndexExtraView(QWidget* parent = nullptr);

    TDBCtrlGrid* DBCtrlGridImageIndex;
    TPanel* PanelCtrlArea;
    TKyrGroupBox* KyrGroupBoxImageCtrl;
    TKyrBtn* KyrBtnExportImage;
    TKyrBtn* KyrBtnDeleteImage;
    TKyrGroupBox* KyrGroupBoxFolderCtrl;
    TShape* ShapeFolderName;
    TLabel* DBTextImageFolderName;
    TKyrBtn* KyrBtnChangeImageFolder;
    TKyrGroupBox* KyrGroupBoxIndexSize;
    TComboBox* ComboBoxIndexSize; // "Small", "Middle", "Large"
    TKyrGroupBox* KyrGroupBoxTargetMonitor;
    TKyrBtn* KyrBtnSubScreen;
    TKyrBtn* KyrBtnMainScreen;
    TKyrGroupBox* KyrGroupBoxSavingImage;
    TKyrBtn* BtnSave;
    TKyrGroupBox* KyrGroupBoxImgType;
    QRadioButton* RadioButtonJpeg;
    QRadioButton* RadioButtonBmp;
    TPageControl* PageControlImageInfo;
    TTabSheet* TabSheetImageInfo;
    TTabSheet* TabSheetFolderInfo;
    TTabSheet* TabSheetUtility;
    TKyrLabel* KyrLabelInfoTitle;
    TKyrLabel* KyrLabelInfoUser;
    TKyrLabel* KyrLabelInfoDateTime;
    TKyrLabel* KyrLabelInfoAcc;
    TKyrLabel* KyrLabelInfoApNo;
    TKyrLabel* KyrLabelInfoCurrent;
    TKyrLabel* KyrLabelInfoScale;
    TKyrLabel* KyrLabelInfoPixel;
    TKyrLabel* KyrLabelInfoBeam;
    TKyrLabel* KyrLabelInfoTilt;
    TKyrLabel* KyrLabelInfoDetector;
    TKyrLabel* KyrLabelInfoDefectID;
    TKyrLabel* KyrLabelInfoClassCode;
    TFolderOptionPage* FolderOption;
    QRadioButton* RadioButtonTitle;
    QRadioButton* RadioButtonDateTime;
    TKyrBtn* KyrBtnSwapDisplay;

    // The time (ms of the local date and time) and record number of the last
    // single click on a thumbnail; -1 when there was none since showing.
    int64_t FLastClickTime = 0;
    int32_t FLastClickRecNo = -1;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormClose(QObject* Sender, TCloseAction& Action) override;
    void FormResize(QObject* Sender);
    void ComboBoxIndexSizeChange(QObject* Sender);
    void DBImageIndexClick(QObject* Sender);
    void DBImageIndexDblClick(QObject* Sender);
    void DBTextTitleClick(QObject* Sender);
    void DBCtrlGridImageIndexClick(QObject* Sender);
    void DBImageIndexMouseMove(QObject* Sender);
    void KyrBtnChangeImageFolderClick(QObject* Sender);
    void KyrBtnExportImageClick(QObject* Sender);
    void KyrBtnDeleteImageClick(QObject* Sender);
    void BtnSaveClick(QObject* Sender);
    void RadioButtonDateTimeClick(QObject* Sender);
    void RadioButtonJpegClick(QObject* Sender);
    void RadioButtonBmpClick(QObject* Sender);
    void KyrBtnSwapDisplayClick(QObject* Sender);

    // The target window's screen: 0 (side window) with KyrBtnSubScreen down, else 1.
    [[nodiscard]] int TargetScreen() const;
    // The target screen chosen as its button does ("Sub" for 0, "Main" else).
    void SetTargetScreen(int screen);
    // Loads the current image into the target window (refused while that
    // screen scans a beam other than the other screen's).
    void LoadToTarget();
    // Columns and rows of panels for a grid area and an "Index Size" choice:
    // the area over the panel edge (100, 200, 400; 200 with no choice),
    // rounded half to even.
    [[nodiscard]] static QSize GridSizeFor(int width, int height, int sizeIndex);
    // The new left edge when the window on monitor m of monitors with these
    // left edges moves to the mirror monitor of the list.
    [[nodiscard]] static int SwappedLeft(int left, const QList<int>& monitorLefts, int m);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showImageInfo();
    void repaintGrid();
    void layoutGrid();
};

extern TFormImageIndexExtraView* FormImageIndexExtraView;
