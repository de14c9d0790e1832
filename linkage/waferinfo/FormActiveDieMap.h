#pragma once
// The active die map window: a copy of the wafer's defect map on which the
// operator marks the active dies (their selected flag), and beside it the
// grid of one die's sub-dies, whose cells are switched on and off (sub-die
// editing) or clicked to drive the stage to that sub-die (navigation). The
// sub-die activity of every die is kept in SubDieMapList and saved with the
// wafer information as its ".sdi" file.

#include <cstdint>
#include <functional>

#include <QImage>
#include <QWidget>

#include "linkage/waferinfo/SubDieMap.h"
#include "platform/vcl/Forms.h"

class TButton;
class TDefectMap;
class TLabel;
class TPanel;
class TSpeedButton;

// The grid image of one die's sub-dies.
class TSubDieImage : public QWidget
{
    Q_OBJECT
public:
    explicit TSubDieImage(QWidget* parent = nullptr);
    QImage Picture;
    std::function<void(int x, int y)> OnPress;
    std::function<void(int x, int y)> OnHover;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};

class TFormActiveDieMap : public TForm
{
    Q_OBJECT
public:
    enum Mode : uint8_t { kEditDies = 0, kEditSubDies = 1, kNavigate = 2 };
    static constexpr int kNarrowWidth = 566;
    static constexpr int kWideWidth = 1124;

    explicit TFormActiveDieMap(QWidget* parent = nullptr);
    ~TFormActiveDieMap() override;

    TDefectMap* DefectMap;
    TPanel* PanelControl;
    TButton* BtnSelectAll;
    TButton* BtnReverse;
    TButton* BtnClearAll;
    TSpeedButton* BtnEditSubDie; // "Edit Sub Die Map"
    TButton* BtnSubSelectAll;
    TButton* BtnSubReverse;
    TButton* BtnSubClearAll;
    TButton* BtnCopyToAll; // "Copy to All Die"
    TButton* BtnOK;
    TButton* BtnClose;
    TLabel* LabelDieX;
    TLabel* LabelDieY;
    TLabel* LabelSubXY;
    TSubDieImage* ImageSubDie;

    TSubDieMapList SubDieMapList;
    // The sub-dies of the current die while they are edited.
    TSubDieMap Work;
    [[nodiscard]] int CurrentDie() const { return currentDie_; }
    [[nodiscard]] uint8_t GetMode() const { return mode_; }

    // The mode the next showing lays the window out by (0 dies, 1 sub-dies,
    // 2 navigation; any other shows as plain "Active Die Map" in mode 0).
    void SetMode(uint8_t mode) { mode_ = mode; }
    // Sizes the list to the map's dies of x by y cleared sub-dies (both at
    // least 1, else nothing).
    void InitSubDies(int countX, int countY);
    // The ".sdi" file; false (with a message) when it cannot be written or
    // is refused; a file that is missing or lacks a count leaves the list.
    bool SaveSubDieFile(const QString& fileName);
    bool LoadSubDieFile(const QString& fileName);

    // A press on the map at a wafer point (mm), as the mode takes it.
    void MapPressAt(double wx, double wy);
    // The cursor over the map (pixels): an enabled die under it is framed in
    // lime and numbered, unless sub-dies are being edited.
    void MapHoverAt(int x, int y);
    [[nodiscard]] int FramedDie() const { return framedDie_; }
    void BtnSelectAllClick(QObject* Sender);
    void BtnReverseClick(QObject* Sender);
    void BtnClearAllClick(QObject* Sender);
    void BtnEditSubDieClick(QObject* Sender);
    // A press on the sub-die grid at a pixel of its image.
    void SubDiePressAt(int px, int py);
    void SubDieHoverAt(int px, int py);
    void BtnCopyToAllClick(QObject* Sender);
    void BtnOKClick(QObject* Sender);
    // The cell of the grid under a pixel; false outside it.
    [[nodiscard]] bool CellAt(int px, int py, int& x, int& y) const;
    // The pixel rectangle of a cell (x from the left, y from the bottom).
    [[nodiscard]] QRect CellRect(int x, int y) const;
    void DrawSubDies();

    void FormShow(QObject* Sender) override;

private:
    void copyDieFlagsToMaps(bool toPlanning);
    void enterSubDieEditing();
    void leaveSubDieEditing();
    void chooseDie(int index);
    void chooseFirstDie();
    void storeWork();
    void showDieNumbers(int index);
    void fillCell(int x, int y);
    void moveToSubDie(int x, int y);

    uint8_t mode_ = kEditDies;
    int currentDie_ = -1;
    int navX_ = -1;
    int navY_ = -1;
    int hoverX_ = -1;
    int framedDie_ = -1;
    int hoverY_ = -1;
    QStringList lines_; // the line buffer of the ".sdi" file
};

extern TFormActiveDieMap* FormActiveDieMap;
