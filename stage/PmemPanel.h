#pragma once
// The "Position Memory" window: remembered stage positions, each with a
// thumbnail of the image on the screen when it was saved and a comment,
// shown as a grid of tiles; a double click drives the stage back. Each user
// has a personal list and there is one common list, each in its own
// "PosiMemo" folder as "posmem.tab" with one bitmap per thumbnail.

#include <cstdint>
#include <vector>

#include <QImage>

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

    std::vector<Tposmem*> Entries;
    QString Folder;
    TScreenType SelectedScreen = stMain;
    Tposmem* Selected = nullptr;

    [[nodiscard]] int imgsize() const { return imgsize_; }
    void setimgsize(int size);
    void Relayout() { setimgsize(imgsize_); }
    // Builds the tiles that are in view of the scroll box (and a row either
    // side) that are not built yet.
    void BuildVisible();

    Tposmem* RegisterPosition(TScreenType screen, int a, int b, int sourceWidth, int sourceHeight);
    void SelectPersonal();
    // After each login: the personal list of the user who logged in.
    void ApplyUserLevel();
    void LoadFolder(const QString& folder);
    // Writes "posmem.tab" (through a temporary file); with thumbnails each
    // entry's picture is saved first. False with a message when it cannot.
    bool SaveTable(bool withThumbnails);
    Tposmem* AddEntry(const TPosMemRecord& record);
    Tposmem* AddEntryAndSave(const TPosMemRecord& record);
    void RemoveEntry(Tposmem* entry);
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
    // Frees an entry whose pop-up "Delete" removed it.
    void DeleteEntry(Tposmem* entry);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void freeEntries();
    int imgsize_ = 100;
    bool layingOut_ = false;
};

extern TPmForm* PmForm;
