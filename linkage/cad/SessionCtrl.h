#pragma once
// "Session Controller": the operator's small window for working with a CAD
// navigation program, and the object that carries out what the session
// window receives: stage moves, views, magnification steps, processing
// areas, map positions, overlays and screen copies. While "Sync. Field of
// View" is active, a monitor keeps the peer's view following the
// instrument's.

#include <functional>

#include <QPixmap>

#include "platform/vcl/Forms.h"

class QLabel;
class TGroupBox;
class TKyrBtn;
class TLabel;
class TSpeedButton;
class TTimer;

class TFormSessionCtrl : public TForm
{
    Q_OBJECT
public:
    static constexpr int kFovSteps = 24;
    static constexpr double kFovScale = 800.0;
    static constexpr int kFrames = 8;

    explicit TFormSessionCtrl(QWidget* parent = nullptr);
    ~TFormSessionCtrl() override;

    TGroupBox* GroupSync;
    TGroupBox* GroupRequest;
    TSpeedButton* BtnSyncView;
    TSpeedButton* BtnMatchView;
    TKyrBtn* KyrBtnViewPara;
    QLabel* ImageComStat;
    TLabel* LabelComStat;
    TTimer* MovePictTimer;
    TTimer* SyncMonit;

    // The last synchronised view: stage position of the shown image and its
    // displayed width (µm).
    double LastViewX = 0.0;
    double LastViewY = 0.0;
    double LastViewWidth = 2400.0;
    // Set by ORIGIN, cleared by GOTO; added to the Advantest frames (µm).
    double MatchOffsetX = 0.0;
    double MatchOffsetY = 0.0;
    // Set by DOSE: the depth of the following Advantest frames.
    double ProcessValue = 0.0;
    int FrameCounter = 0;

    void FormCreate(QObject* Sender) override;
    void FormDestroy(QObject* Sender) override;
    // An empty F.O.V table gets the 24 codes at their reference width.
    void InitFovTable();
    void SendCommand(const QString& text);
    // The narrowest of the 24 steps that still covers the width (µm).
    void SelectFovStep(double width);
    void NotifyScanState(int scanCode);
    void BtnSyncViewClick(QObject* Sender);
    void BtnMatchViewClick(QObject* Sender);
    void MovePictTimerTimer();
    void SyncMonitTimer();
    [[nodiscard]] QPixmap Frame(int index) const;

    // The handlers installed into the session window.
    void KniScanBeam(QObject* Sender, bool Enabled);
    void KniChangeView(QObject* Sender, int CoordType, double X0, double Y0, double X1, double Y1);
    void KniGetCoordinate(QObject* Sender, int CoordType);
    void KniMagnify(QObject* Sender, bool MagUp);
    void KniAbsoluteMoveStage(QObject* Sender, int CoordType, double X, double Y, double Z);
    void KniRelativeMoveStage(QObject* Sender, int CoordType, double X, double Y, double Z);
    void KniSendImage(QObject* Sender, int ImgFmt, const QString& FileName);
    void KniSetEtchFrame(QObject* Sender, int CoordType, double X0, double Y0, double X1, double Y1);
    void KniSetDepoFrame(QObject* Sender, int CoordType, double X0, double Y0, double X1, double Y1);
    void KniSetTrimFrame(QObject* Sender, int CoordType, double X0, double Y0, double X1, double Y1);
    void KniSyncView(QObject* Sender, int CoordType, bool Enabled);
    void AdtMoveStage(QObject* Sender, double X, double Y);
    void AdtSetAlignPosi(QObject* Sender, int ID, double X, double Y);
    void AdtSetOriginOffset(QObject* Sender, double X, double Y);
    void AdtSetProgPara(QObject* Sender, double ProgVal);
    void AdtSetFrame(uint8_t kind, double X, double Y, double W, double H);
    void AdtSetImageSize(QObject* Sender, double ImgSize);
    void AdtFitView(QObject* Sender, double X, double Y);
    void AdtRotate(QObject* Sender, double R);
    void AdtScanCtrl(QObject* Sender, int ScanCtrl);
    void AdtScreenCopy(QObject* Sender);

    // The beam-shift offset of the ion beam in the stage frame (µm) and the
    // view centre in stage coordinates (mm).
    static void BeamShiftOffset(double& ox, double& oy);
    static void ViewCentre(double& x, double& y);
    // The stage displacement d (mm) seen from the alignment angle, carried to
    // the current stage rotation.
    static void RotateDisplacement(double alignAngle, double dx, double dy, double r, double& ox, double& oy);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void installHandlers();
    // Runs a stage move; a target the link refuses is told in a message.
    static void moveTold(const std::function<void()>& move);
    void addKnightsFrame(uint8_t kind, int CoordType, double X0, double Y0, double X1, double Y1);
    // Adds an area to the processing view, unlocked; its index, -1 without one.
    int addArea(uint8_t kind, struct TProcParam& param);
    static bool waferToStage(double wx, double wy, double& sx, double& sy);
    static double stageR();
    void showFrame(int index);
    QWidget* activeWindow() const;
};

extern TFormSessionCtrl* FormSessionCtrl;
