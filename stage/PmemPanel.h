#pragma once
// The "Position Memory" window: remembered stage positions, each with a
// thumbnail of the image on the screen when it was saved and a comment,
// shown as a grid of tiles; a double click drives the stage back. Each user
// has a personal list and there is one common list, each in its own
// "PosiMemo" folder as "posmem.tab" with one bitmap per thumbnail.
//
// The positions are plain records; a tile (`Tposmem`) exists only for the
// positions in view of the scroll box (and a row either side), made as they
// scroll in, its thumbnail loaded then: a stage's memory of thousands of
// positions opens as fast as one of a few.

#include <cstdint>
#include <vector>

#include <QImage>
#include <QPixmap>
#include <QPoint>

#include "platform/vcl/Forms.h"
#include "stage/PosMemTable.h"

class QAction;
class QMenu;
class QRadioButton;
class QScrollArea;
class TGroupBox;
class TKyrBtn;
class TPanel;
class Tposmem;

enum TScreenType : uint8_t { stSub = 0, stMain = 1 };

// One remembered position of the list.
struct TPosMemEntry {
    TPosMemRecord Record;
    // The comment typed held characters the table cannot (they became '?');
    // the next save of the table says so once.
    bool CommentReplaced = false;
};

class TPmForm : public TForm
{
    Q_OBJECT
public:
    explicit TPmForm(QWidget* parent = nullptr);
    ~TPmForm() override;

    TPanel* PanelTop;
    TKyrBtn* BtnRegister;
    TKyrBtn* MovePos;
    TKyrBtn* KyrBtn_PosDelete;
    TKyrBtn* KyrBtnSubScreen;
    TKyrBtn* KyrBtnMainScreen;
    TGroupBox* GroupBoxLocation;
    QRadioButton* RadioButtonUser;
    QRadioButton* RadioButtonCommon;
    QMenu* PopupMenu;
    QScrollArea* ScrollBox;
    QWidget* ScrollContent;
    QImage pekeImage;

    std::vector<TPosMemEntry> Entries;
    QString Folder;
    TScreenType SelectedScreen = stMain;
    // The index of the selected position in Entries (-1: none).
    int SelectedIndex = -1;

    [[nodiscard]] int imgsize() const { return imgsize_; }
    void setimgsize(int size);
    void Relayout() { setimgsize(imgsize_); }
    // Gives a tile to each position in view of the scroll box (and a row
    // either side) that has none, taking the tiles of positions scrolled out
    // of view first.
    void BuildVisible();
    // The tile showing position `index`, or null when it is out of view.
    [[nodiscard]] Tposmem* Tile(int index) const;
    // The tiles made so far (shown or free).
    [[nodiscard]] const std::vector<Tposmem*>& Tiles() const { return tiles_; }
    // Where the tile of position `index` stands in the scroll box's content.
    [[nodiscard]] QPoint TilePosition(int index) const;
    // Scrolls the list so that position `index` is in view.
    void ScrollToEntry(int index);
    [[nodiscard]] const QPixmap& pekePixmap() const { return pekePixmap_; }

    // Returns the index of the new position, -1 when nothing was registered.
    int RegisterPosition(TScreenType screen, int a, int b, int sourceWidth, int sourceHeight);
    void SelectPersonal();
    // After each login: the personal list of the user who logged in.
    void ApplyUserLevel();
    void LoadFolder(const QString& folder);
    // Writes "posmem.tab" (through a temporary file); with thumbnails each
    // shown position's picture is saved first. False with a message when it
    // cannot.
    bool SaveTable(bool withThumbnails);
    int AddEntry(const TPosMemRecord& record);
    int AddEntryAndSave(const TPosMemRecord& record);
    void RemoveEntry(int index);
    // The selected position becomes `index`; its tile (when in view) is
    // highlighted and the one before loses its highlight.
    void SelectEntry(int index);
    // A comment typed into a tile, kept as the table can hold it.
    void SetEntryComment(int index, const QString& text);
    void MoveToPosition(int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t R);
    // The position to remember: the image's or the stage's (asking when they
    // differ by 10 or more on an axis). False when nothing is to be registered.
    bool ReadPositionForImage(TPosMemRecord& record);
    void SaveThumbnailImage(const QString& fileName, int sourceWidth, int sourceHeight);
    // "yymmdd-hhnnss-N.bmp" with N from 0 to 999 not used in the folder or the list.
    [[nodiscard]] QString NewThumbnailName() const;
    [[nodiscard]] QString PersonalFolder() const;
    [[nodiscard]] QString CommonFolder() const;

    void FormShow(QObject* Sender) override;
    void FormHide(QObject* Sender) override;
    void FormClose(QObject* Sender, TCloseAction& Action) override;
    void BtnRegisterClick(QObject* Sender);
    void MovePosClick(QObject* Sender);
    void KyrBtn_PosDeleteClick(QObject* Sender);
    void ScreenButtonClick(QObject* Sender);
    void RadioButtonUserClick();
    void RadioButtonCommonClick();
    void sizeClick(int size);
    void ClearAllMem1Click();
    // Removes a position as its pop-up "Delete" does, clearing the
    // selection when it was the selected one.
    void DeleteEntry(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void freeEntries();
    void deleteThumbnail(const TPosMemRecord& record) const;
    [[nodiscard]] int columns() const;
    std::vector<Tposmem*> tiles_;
    QPixmap pekePixmap_;
    int imgsize_ = 100;
    bool layingOut_ = false;
};

extern TPmForm* PmForm;
