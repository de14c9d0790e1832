#pragma once
// The image store ("Image Index"): the folder table "ImageFolder.db" under the
// alias "KyrDataBase" (one row per image folder and user, with the folder's
// export and display options) and one image table per folder, a table file
// in any directory holding each stored image with its thumbnail, the
// conditions it was taken under, the full picture and its annotations.
//
// This unit holds the tables, their layouts and upgrades, the registration
// of images (ImageIndexStore.cpp, ImageIndexRecord.cpp) and the folder
// commands (ImageIndexFolders.cpp). The browser of the images is built on it.
//
// A folder whose table file cannot be found (a drive not mounted, a network
// path away) keeps its row: it is shown as missing and skipped when a folder
// is chosen, so that its registrations come back with the drive.

#include <cstdint>
#include <functional>
#include <memory>
#include <random>

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include "platform/vcl/Forms.h"
#include "screens/browser/ImageSelection.h"

class QAction;
class QImage;
class TStretchedPicture;
class QMenu;
class QPainter;
class QTableView;
class Table;
class TableModel;
namespace imagestore
{
class SideWorker;
}
class TButton;
class TGroupBox;
class TImageThumbGrid;
class TKYRDispInfo;
class TLabel;
class TPageControl;
class TPanel;
class TTabSheet;
class TDBFieldCtrl;
class TImageInfo;
class TOpenDialog;
class TSaveDialog;
class TScratchPad;
class TStringGrid;
class TableModel;

// The layouts, shared with the tools and tests that build tables.
namespace imagestore
{
inline constexpr const char* kFolderTableName = "ImageFolder.db";
inline constexpr const char* kDefaultFolderName = "ImageDataFolder.db";
inline constexpr int kThumbnailSize = 200;
// Characters of a title an image table keeps.
inline constexpr int kTitleWidth = 32;
inline constexpr int kJpegQuality = 100;
// StoreImageType: how the full picture is kept.
inline constexpr int kStoreBitmap = 0;
inline constexpr int kStoreJpeg = 2;

void DefineFolderTable(Table& table);
void DefineImageTable(Table& table);
// A picture as a graphic field holds it (a bitmap file's bytes), and back.
[[nodiscard]] QByteArray GraphicBytes(const QImage& picture);
[[nodiscard]] QImage PictureOfGraphic(const QByteArray& bytes);
// The 200 × 200 thumbnail: the whole picture stretched, the aspect not kept.
[[nodiscard]] QImage MakeThumbnail(const QImage& picture);
// The picture as 8-bit grey (a grey palette counts as grey already).
[[nodiscard]] QImage ToGray8(const QImage& picture);
// Whether compacting a table is worth it and safe: at least 2 MiB of file
// per row (the space of deleted pictures), and more than three times the
// file's size free on the file system that holds it.
[[nodiscard]] bool OptimizeWanted(int64_t rows, int64_t fileBytes, int64_t freeBytes);
// A folder name the operator typed is a plain file name: no folder part, not
// "." or "..", no characters a file name cannot hold. ".db" is added when the
// name does not end in exactly ".db". Empty when refused.
[[nodiscard]] QString FolderFileName(const QString& typed);
} // namespace imagestore

// What a stored row holds of a picture, read in the store's precedence.
struct TStoredPicture {
    QImage Picture;
    enum class Source { None, Bitmap, Jpeg, Image } From = Source::None;
    // Why the stored picture was refused (cut short, damaged, too large); empty
    // when it was read or there is none.
    QString Refused;
};

class TFormImageIndex : public TForm
{
    Q_OBJECT
public:
    explicit TFormImageIndex(QWidget* parent = nullptr);
    ~TFormImageIndex() override;

    // --- Tables ---
    std::unique_ptr<Table> TableImageFolder;
    std::unique_ptr<Table> TableImageIndex;
    std::unique_ptr<TDBFieldCtrl> FieldCtrl;
    std::unique_ptr<TImageInfo> ImageInfo;
    // The data sources every data-aware control of the store's windows is
    // bound to: one cursor per table, so a record moved to in one window is
    // the current record in all of them. Folder grid: Name, DirPath, ImgCnt.
    std::unique_ptr<TableModel> DataSourceImageFolder;
    std::unique_ptr<TableModel> DataSourceImageIndex;
    // The record number of the current folder row; -1 after a failed open.
    int FolderRecNo = -1;
    QString SortIndexName = QStringLiteral("DateTime");

    // --- Folder page ---
    TStringGrid* DBGridImageFolder; // Name, Directory Path, Image; missing folders marked
    TButton* BtnNew;
    TButton* BtnAdd;
    TButton* BtnCopy;
    TButton* BtnRename;
    TButton* BtnDelete;
    std::unique_ptr<TSaveDialog> NewDlg;
    std::unique_ptr<TOpenDialog> AddDlg;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormHide(QObject* Sender) override;

    // --- The store (ImageIndexStore.cpp) ---
    void OpenStore();
    void CloseStore();
    void CreateFolderTable();
    void CreateImageTable(Table& table);
    void UpgradeImageTable();
    void AddFolderIndexes();
    void ConvertOldFolderTable();
    void SetUserFilter();
    void ClearUserFilter();
    [[nodiscard]] int32_t NewFolderId();
    [[nodiscard]] bool FolderIdUnused(int32_t id);
    [[nodiscard]] QString DefaultFolderDir();
    [[nodiscard]] bool TitleExists(const QString& title);
    // Characters of a title the open image table keeps (kTitleWidth when none
    // is open); longer titles are cut to it when stored.
    [[nodiscard]] int TitleWidth();
    void RefreshImageTable();
    // Appends a folder row for the logged-in user with the new-row values.
    void AppendFolderRow(const QString& name, const QString& dirPath, int32_t imageCount);

    // --- Registration (ImageIndexRecord.cpp) ---
    // Stores one picture in the open folder. With Ask the title dialog runs
    // (a title already stored is refused with a numbered proposal that keeps
    // its counter within the stored width) and the wait window shows. From
    // debug mode 10 on the picture is the work file "TempImg.bmp" of the
    // common data location, or an empty picture when there is none. False
    // when nothing was stored: no folder, the dialog cancelled, or the row
    // could not be written (then "Cannot save the image." was shown and the
    // table holds no part of the row).
    bool RegisterImage(QString Title, const QString& DateTime, const QString& User, const QImage& Bitmap,
        const QString& Beam, const QString& Detector, int32_t Pixel, int32_t ApNo, double Scale, double ACC, double CL,
        double OL, double Current, double StageX, double StageY, double StageZ, double StageT, double StageR,
        const QString& LotID, const QString& WaferID, const QString& LayerID, int32_t DefectID, int32_t Class,
        QString Memo, TScratchPad* ScratchPad, bool Ask);
    // Appends the row with its thumbnail, full picture and annotations in one
    // transaction, then selects the new row in the browser and shows it.
    // Raises on failure, leaving no row. An empty (null) picture is stored
    // as a blank thumbnail with no full picture.
    void RecordImage(const QString& Title, const QString& DateTime, const QString& User, const QImage& Bitmap,
        const QString& Beam, const QString& Detector, int32_t Pixel, int32_t ApNo, double Scale, double ACC, double CL,
        double OL, double Current, double StageX, double StageY, double StageZ, double StageT, double StageR,
        const QString& LotID, const QString& WaferID, const QString& LayerID, int32_t DefectID, int32_t Class,
        const QString& Memo, TScratchPad* ScratchPad);
    // The picture of the current image row: BmpImage, else the JPEG stream,
    // else Image; and its annotations onto the pad when one is given.
    [[nodiscard]] TStoredPicture ReadCurrentPicture(TScratchPad* pad = nullptr);
    // Annotations (as the Scribble field holds them) onto the pad, over a picture of the size.
    static void LoadScratch(TScratchPad* pad, const QByteArray& scribble, const QSize& size);
    void LoadImageInfoFromRecord();
    // Picture file to 8-bit grey bitmap file (Source and Dest may be one file).
    bool ConvertToGray8(const QString& Source, const QString& Dest);

    // --- Folders (ImageIndexFolders.cpp) ---
    void OpenCurrentFolder();
    void GoToCurrentFolder();
    bool LocateCurrentFolderRow();
    [[nodiscard]] bool FolderFileExists();
    [[nodiscard]] bool FolderRegistered(const QString& path);
    // With the user filter off: whether any user's row names the table.
    [[nodiscard]] bool FolderRegisteredByAnyone(const QString& path);
    bool ListSharingUsers(const QString& path, QStringList& list);
    bool ReselectFolder();
    [[nodiscard]] bool FolderNeedsOptimize();
    void OptimizeFolder();
    void RefreshFolderGrid();
    // The folder jobs of the window's buttons and folder grid, also asked of
    // it by the folder list: a new empty folder chosen and registered, an
    // existing folder file registered, the current folder deleted through the
    // delete-condition dialog, the folder row at a record number opened.
    void CreateImageFolder();
    void AddImageFolder();
    void DeleteImageFolder();
    void OpenFolderAtRow(int row);
    void BtnNewClick(QObject* Sender);
    void BtnAddClick(QObject* Sender);
    void BtnCopyClick(QObject* Sender);
    void BtnRenameClick(QObject* Sender);
    void BtnDeleteClick(QObject* Sender);
    void MenuOptimizeImageFolderClick(QObject* Sender);
    void DBGridImageFolderCellClick(int row);
    // DirPath + "\" + Name of the current folder row, as this machine names it.
    [[nodiscard]] QString CurrentFolderPath();
    // Whether the folder row at a record number names the current folder.
    [[nodiscard]] bool IsCurrentFolderRow(int recNo);
    // Whether the folder row at a record number names a file that is there.
    [[nodiscard]] bool FolderRowFileExists(int recNo);

    // --- Maintenance and folder options (ImageIndexMaintenance.cpp) ---
    // Gives every row of the folder's table a thumbnail made from its Image.
    void MenuUpdateImageDataClick(QObject* Sender);
    // Rewrites old date texts of the folder's table as "yyyy/mm/dd hh:nn:ss".
    void MenuConvertDateTimeClick(QObject* Sender);
    [[nodiscard]] static QString NormalizeOldDateTime(const QString& Text);
    // Posts a pending edit of the folder row (the folder options).
    void UpdateImageFolderData(QObject* Sender);
    // Picks the export directory and stores it in the folder row (also asked
    // by the folder-option page).
    void SelectExportPath();
    void KyrBtnSelectExportPathClick(QObject* Sender);
    // Shows the folder list; the current image row is selected afterwards
    // (also asked by the extra view).
    void ChangeImageFolder();
    void KyrBtnChangeImageFolderClick(QObject* Sender);
    // What the browser window does around the windows built on this one
    // (selection, loading to and saving from the image windows, the overlay
    // of the shown picture). Installed by that window; an empty call is skipped.
    struct BrowserCalls {
        std::function<void()> ClearImageSelection;
        std::function<void()> SelectCurrentImage;
        std::function<void(QObject* Sender)> ThumbnailClick;
        std::function<void(QObject* Sender)> TitleClick;
        std::function<void(QObject* Sender)> ExportSelected;
        std::function<void(QObject* Sender)> DeleteSelected;
        std::function<bool(int recNo)> IsSelected;
        std::function<void(int screen)> LoadToScreen;
        std::function<void(int screen)> SaveFromScreen;
        std::function<void()> RedrawOverlay;
    } Browser;

    // --- The window: picture, information, thumbnails (ImageIndexWindow.cpp) ---
    TPanel* PanelDispImg;
    TStretchedPicture* DisplayImage; // the selected picture, stretched to 500 x 500
    TStretchedPicture* DisplayInfo; // the information overlay over it
    QImage DisplayPicture; // what DisplayImage shows, at its own size
    QImage DisplayInfoPicture; // the overlay, transparent where nothing is drawn
    QRect DisplayInfoDrawn; // where the overlay may hold drawing (the rest is transparent)
    TPanel* PanelCtrl;
    TButton* BtnSave;
    TButton* BtnLoad;
    // The screen whose strip opened the store (0 the side panel's, 1 the main
    // window's): its Save and Load act on that screen.
    int TargetScreen = 1;
    TButton* KyrBtnChangeImageFolder;
    TLabel* DBTextImageFolderName;
    TPageControl* PageControlImageInfo;
    TTabSheet* TabSheetImageInfo;
    TTabSheet* TabSheetFolderOption; // the folder's export and display options
    TLabel* KyrLabelInfoTitle;
    TLabel* KyrLabelInfoUser;
    TLabel* KyrLabelInfoDateTime;
    TLabel* KyrLabelInfoAcc;
    TLabel* KyrLabelInfoApNo;
    TLabel* KyrLabelInfoCurrent;
    TLabel* KyrLabelInfoScale;
    TLabel* KyrLabelInfoPixel;
    TLabel* KyrLabelInfoBeam;
    TLabel* KyrLabelInfoTilt;
    TLabel* KyrLabelInfoDetector;
    TLabel* KyrLabelInfoDefectID;
    TLabel* KyrLabelInfoClassCode;
    TPageControl* PageControlImageIndex;
    TTabSheet* TabSheetImage;
    TTabSheet* TabSheetText;
    TTabSheet* TabSheetFolder;
    TImageThumbGrid* DBCtrlGridImgIndex;
    QTableView* DBGridText;
    TButton* KyrBtnExportImage;
    TButton* KyrBtnDeleteImage;
    TButton* BtnUp;
    TButton* BtnDown;
    QMenu* PopupMenuImageDisp;
    QMenu* PopupMenuImageIndex;
    QMenu* PopupMenuImageFolder;
    // The one view of the image table every grid of the store shares, so a
    // row made current in one shows as current in all.
    TableModel* ImageIndexModel;
    // Worker objects: they only draw onto the overlay and exported pictures.
    TKYRDispInfo* InfoOverlay;
    TScratchPad* ScratchPad;
    std::unique_ptr<TOpenDialog> OpenImageDialog;

    // Record number of the row last selected; -1 when nothing is.
    int SelectedRecNo = -1;
    ImageSelection SelectionList;

    // With two or more monitors or a screen at least 1281 pixels wide, the
    // extra view mirrors the 13 texts (empty ones when the selection clears).
    [[nodiscard]] static bool ExtraViewWanted();
    std::function<void(const QStringList& texts)> ExtraViewInfo;
    // The 13 value labels in their order (Title .. Class Code).
    [[nodiscard]] QList<TLabel*> InfoValueLabels() const;
    // The 13 texts of the current image row, in the labels' order.
    [[nodiscard]] QStringList CurrentInfoTexts();
    // The row just stored, as RecordImage knows it: the picture it was made
    // from and its annotations, so that showing it reads nothing back.
    struct JustStored {
        QImage Picture;
        QByteArray Scribble;
    };
    void SelectCurrentImage(Qt::KeyboardModifiers keys, const JustStored* known = nullptr);
    void ShowSelectedImage(const JustStored* known = nullptr);
    void ClearSelection();
    void ClearInfoOverlay();
    // The overlay of the shown picture drawn again (a folder option changed).
    void RedrawInfoOverlay();
    // Draws the overlay the folder's switches ask for; returns the part of
    // the canvas it may have drawn on.
    QRect DrawInfoOverlay(QPainter& canvas, const QRect& rect);
    // The thumbnails, the list and the folder name follow the tables.
    void RefreshBrowser();
    void LoadToMainWindow();
    void LoadToSubWindow();
    void SaveFromMainWindow();
    void SaveFromSubWindow();
    // Clicks on a thumbnail (record number in the table's order) or a list row.
    void DBCtrlGridImgIndexClick(int recNo, Qt::KeyboardModifiers keys);
    void DBGridTextCellClick(int row, Qt::KeyboardModifiers keys);
    void DBGridTextTitleClick(int column);
    void DBTextTitleClick(int recNo);
    void BtnUpClick(QObject* Sender);
    void BtnDownClick(QObject* Sender);
    void BtnSaveClick(QObject* Sender);
    void BtnLoadClick(QObject* Sender);
    void SubMenuToLargeClick();
    void SubMenuToFactoryClick();
    void SubMenuToMeasureClick();
    void ToMeasureWindowForDebugClick();
    void MeasureAllClick();
    void MeasureCrossAllClick();
    // Every row of the folder in title order, each with its own picture, to
    // the measurement engine (a new result page before the 1st, 11th, ...
    // row), measured by line or by cross; the count measured.
    int MeasureAllImages(bool cross);
    // The picture to the measurement engine through a private temporary
    // bitmap file; false without an engine or when it was not taken.
    bool HandToMeasureEngine(const QImage& picture);
    void PopupMenuImageDispPopup();
    void PopupMenuImageFolderPopup();
    void PageControlImageIndexChange(QObject* Sender);
    void KyrLabelInfoMouseMove(TLabel* label);
    void MenuDeleteSelectedImageClick(QObject* Sender);
    void MenuDeleteAllImageClick(QObject* Sender);
    // Export and import of pictures files.
    void ExportSelectedImages();
    void ExportAllImages();
    void AutoExport();
    void ExportImagesTo(const QString& Directory);
    void ImportImageClick();
    // The export directory and type (index of "BITMAP", "TIFF", "JPEG"; -1
    // none) and whether exports follow each stored picture, of the folder row.
    [[nodiscard]] QString ExportDirectory();
    [[nodiscard]] int ExportTypeIndex();
    [[nodiscard]] bool AutoExportEnabled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildWindow();
    void InstallBrowserCalls();
    void PostFolderImageCount();
    std::mt19937 random_;
    // Makes a registration's thumbnail while the calling thread encodes.
    std::unique_ptr<imagestore::SideWorker> sideWork_;
};

extern TFormImageIndex* FormImageIndex;
