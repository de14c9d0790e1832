#pragma once
// The double cursor: two images of the same sample, the secondary view's
// ("left") and the processing view's ("right"), are linked by up to four
// pairs of alignment marks. A transform fitted to the pairs places a second
// cursor on one image at the point that matches the pointer on the other.
// The pairs can be kept in the table "DoubleCursorAlignData" and loaded again.

#include <array>
#include <cstdint>
#include <memory>

#include "platform/vcl/Forms.h"

class QTableView;
class Table;
class TableModel;
class TCheckBox;
class TKyrBtn;
class TKYRDragLine;
class TKyrGroupBox;
class TPageControl;
class TStageLinkNew;
class TTabSheet;

class TFormDoubleCursorManager : public TForm
{
    Q_OBJECT
public:
    explicit TFormDoubleCursorManager(QWidget* parent = nullptr);
    ~TFormDoubleCursorManager() override;

    static constexpr int kMaxPairs = 4;

    TPageControl* PageControlAlignOperation;
    TTabSheet* TabSheetAlignCtrl;
    TTabSheet* TabSheetAlignData;
    TKyrBtn* KyrBtnStartAlign;
    TKyrBtn* KyrBtnCalcAlign;
    TKyrBtn* KyrBtnSaveAP;
    TKyrBtn* KyrBtnLoadAP;
    TKyrGroupBox* GroupBoxLeftAP;
    TKyrBtn* KyrBtnClearAllLeft;
    TKyrBtn* KyrBtnOneBackLeft;
    TKyrGroupBox* GroupBoxRightAP;
    TKyrBtn* KyrBtnClearAllRight;
    TKyrBtn* KyrBtnOneBackRight;
    TCheckBox* CheckBoxDoubleCursor;
    TCheckBox* CheckBoxAlignPoint;
    QTableView* DBGridDoubleCursorAlignData;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormHide(QObject* Sender) override;
    void FormClose(QObject* Sender, TCloseAction& Action) override;
    void FormDestroy(QObject* Sender) override;

    void KyrBtnStartAlignClick(QObject* Sender);
    void KyrBtnCalcAlignClick(QObject* Sender);
    void KyrBtnSaveAPClick(QObject* Sender);
    void KyrBtnLoadAPClick(QObject* Sender);
    void KyrBtnClearAllLeftClick(QObject* Sender);
    void KyrBtnOneBackLeftClick(QObject* Sender);
    void KyrBtnClearAllRightClick(QObject* Sender);
    void KyrBtnOneBackRightClick(QObject* Sender);
    void CheckBoxDoubleCursorClick(QObject* Sender);
    void CheckBoxAlignPointClick(QObject* Sender);

    // Image pixels of the left image to those of the right one and back;
    // false when the link gives no result.
    bool LeftToRight(double& outX, double& outY, double x, double y);
    bool RightToLeft(double& outX, double& outY, double x, double y);
    bool AddAlignPair(double leftX, double leftY, double rightX, double rightY);
    // Creates the table when it does not exist and opens it; false, after a
    // message, when that failed.
    bool OpenAlignTable();
    void RebuildLink();

    [[nodiscard]] bool AlignMode() const { return FAlignMode; }
    [[nodiscard]] int PairCount() const { return FPairCount; }
    [[nodiscard]] TStageLinkNew& Link() { return *FLink; }
    // The stored pairs' table, opened first when it is not open yet.
    [[nodiscard]] Table* AlignTable();

    // The two drag lines and the processing view's area control; nullptr
    // while their window does not exist.
    [[nodiscard]] static TKYRDragLine* LeftDragLine();
    [[nodiscard]] static TKYRDragLine* RightDragLine();

private:
    std::unique_ptr<TStageLinkNew> FLink;
    bool FAlignMode = false;
    int32_t FPairCount = 0;
    std::array<double, kMaxPairs> FLeftX {};
    std::array<double, kMaxPairs> FLeftY {};
    std::array<double, kMaxPairs> FRightX {};
    std::array<double, kMaxPairs> FRightY {};

    std::unique_ptr<Table> table_;
    TableModel* model_ = nullptr;
};

extern TFormDoubleCursorManager* FormDoubleCursorManager;
