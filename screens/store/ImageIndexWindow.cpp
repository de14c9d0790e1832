// The image store's window: the picture of the selected image with its
// information overlay, the information labels, the thumbnails and the text
// list of the open folder, selecting, deleting, renaming, loading into and
// storing from the screens, and the export and import of picture files.
#include "screens/store/ImageIndexForm.h"

#include <cstdlib>
#include <cstring>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTableView>
#include <QTemporaryFile>
#include <QStyledItemDelegate>
#include <QToolTip>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KYRSpeedButton.h"
#include "foundation/controls/MessageWindows.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/MeasureWindows.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Paths.h"
#include "platform/db/Table.h"
#include "platform/db/TableModel.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/FileDialogs.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/Placement.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/ImageInfo.h"
#include "screens/KYRDispInfo.h"
#include "foundation/controls/LocaleFont.h"
#include "screens/annotation/KYRScratchPad.h"
#include "screens/browser/ImageExport.h"
#include "screens/browser/ImageImport.h"
#include "screens/manager/Monitors.h"
#include "screens/store/ImageThumbGrid.h"
#include "screens/store/StretchedPicture.h"
#include "foundation/windows/ScreenTools.h"
#include "foundation/windows/SideStrip.h"

// Builds the window and joins its views to one shared cursor of the image table. A click moves the
// cursor, updates SelectionList and ends in ShowSelectedImage, which loads the row's picture,
// annotations and texts and draws the overlay on a transparent image above the picture. Record
// numbers hold for one sort order, so whatever changes the order must clear or renew the
// selection. Loading, storing, measuring, exporting and importing all start from that cursor and
// selection, and deleting collects titles first, because they outlast a change of order.
Q_DECLARE_LOGGING_CATEGORY(lcImageStore)

namespace
{

// The side of the picture and overlay areas. With the 6 pixels left on both sides it fills the
// 512-pixel panel: 6 + 500 + 6.
constexpr int kPictureSize = 500;

const QString kSelectToDelete = QStringLiteral("Cannot find selected image. Please select image to delete.");
const QString kSelectToExport = QStringLiteral("Cannot find selected image. Please select image to export.");

// The caption and the field of each information label, in order.
struct InfoRow {
    // The caption is the text shown to the left of the value, the label is the object name of the
    // value's widget, and the field is the column of the image table it is read from.
    const char* caption;
    const char* label;
    const char* field;
};
// The order is shared with the values array in BuildWindow and with InfoValueLabels: text number i
// goes to label number i. A row added here has to be added there, and the count of 13 in
// BuildWindow and ClearSelection changed with it.
constexpr InfoRow kInfoRows[] = {
    { "Title", "KyrLabelInfoTitle", "Title" },
    { "User", "KyrLabelInfoUser", "User" },
    { "Date/Time", "KyrLabelInfoDateTime", "DateTime" },
    { "Acc(KV)", "KyrLabelInfoAcc", "ACC" },
    { "ApNo.", "KyrLabelInfoApNo", "ApNo" },
    { "Current(pA)", "KyrLabelInfoCurrent", "Current" },
    { "Scale (um)", "KyrLabelInfoScale", "Scale" },
    { "Pixel", "KyrLabelInfoPixel", "Pixel" },
    { "Beam Mode", "KyrLabelInfoBeam", "Beam" },
    { "Tilt (deg)", "KyrLabelInfoTilt", "StageT" },
    { "Image Src.", "KyrLabelInfoDetector", "Detector" },
    { "Defect ID", "KyrLabelInfoDefectID", "DefectID" },
    { "Class Code", "KyrLabelInfoClassCode", "Class" },
};

// Without user information the level is 0, which hides the menu entries for level 3 and refuses
// deletion from a shared folder.
int UserLevel()
{
    return KyrSysInfo ? KyrSysInfo->GetUserLevel() : 0;
}

void WarnAt400(const QString& text)
{
    MessageDlgPos(text, TMsgDlgType::mtWarning, mbOK, 0, 400, 400);
}

TButton* Button(QWidget* parent, const char* name, const char* caption, const QRect& at, const char* hint = nullptr)
{
    auto* b = new TButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(QLatin1String(caption));
    if (hint)
        b->setToolTip(QLatin1String(hint));
    b->setGeometry(at);
    return b;
}

TGroupBox* Group(QWidget* parent, const char* caption, const QRect& at)
{
    auto* g = new TGroupBox(parent);
    g->setTitle(QLatin1String(caption));
    g->setGeometry(at);
    return g;
}

// The object name is the handle by which the popup handlers find the entry again with findChild,
// so a name changed here has to be changed there too.
QAction* Item(QMenu* menu, const char* name, const char* caption)
{
    QAction* a = menu->addAction(QLatin1String(caption));
    a->setObjectName(QLatin1String(name));
    return a;
}

// The text list's cells: rows in the selection black on lime, the grid's own
// current cell in any other row white on navy.
class SelectionDelegate : public QStyledItemDelegate
{
public:
    // The selection is asked for through a function at each painting, so the delegate keeps no
    // copy that could grow stale; a changed selection needs just a repaint of the viewport.
    SelectionDelegate(std::function<bool(int recNo)> selected, QObject* parent)
        : QStyledItemDelegate(parent)
        , selected_(std::move(selected))
    {
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        // Model rows count from 0 and record numbers from 1, so row 4 of the view is record 5 of
        // the selection.
        const bool inSelection = selected_ && selected_(index.row() + 1);
        const bool current = o.state & QStyle::State_HasFocus;
        // The selection goes before the current cell: a cell that is both is painted in the
        // selection's colours. Cells that are neither fall through to the standard painting.
        if (inSelection || current) {
            p->fillRect(o.rect, inSelection ? QColor(0, 255, 0) : QColor(0, 0, 128));
            p->setPen(inSelection ? Qt::black : Qt::white);
            p->setFont(o.font);
            p->drawText(o.rect.adjusted(2, 0, -2, 0), o.displayAlignment | Qt::AlignVCenter, o.text);
            return;
        }
        QStyledItemDelegate::paint(p, option, index);
    }

private:
    std::function<bool(int)> selected_;
};

// Left clicks on the text list with the keys held at the click.
class ClickWithKeys : public QObject
{
public:
    // Being a child of the view, the object is deleted with it, so nobody has to keep the pointer.
    ClickWithKeys(QTableView* view, std::function<void(int row, Qt::KeyboardModifiers)> click)
        : QObject(view)
        , view_(view)
        , click_(std::move(click))
    {
        // The filter sits on the viewport, because an item view receives its mouse events there
        // and not on its own frame.
        view->viewport()->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        // Acts on the release of the button. The position is in viewport coordinates, as indexAt
        // expects, and a release below the last row gives an invalid index and is ignored.
        if (e->type() == QEvent::MouseButtonRelease) {
            auto* m = static_cast<QMouseEvent*>(e);
            const QModelIndex at = view_->indexAt(m->position().toPoint());
            if (m->button() == Qt::LeftButton && at.isValid())
                click_(at.row() + 1, m->modifiers());
        }
        // The event is not consumed, so the view still does its own handling, such as moving the
        // focus cell.
        return false;
    }

private:
    QTableView* view_;
    std::function<void(int, Qt::KeyboardModifiers)> click_;
};

// Makes overlay a clear overlay of a picture of the given size: transparent
// where nothing is drawn. An overlay of that size already held is cleared in
// place rather than made anew (a full picture's overlay is megabytes, fresh
// memory the system must hand out page by page), and only where the last
// drawing went (drawn): clearing all of it would cost more than drawing the
// few marks and texts it holds. drawn is empty afterwards. A new overlay is
// taken from memory the system hands out already zeroed (transparent), so
// only the pages the marks are drawn on are ever written.
void ClearOverlay(QImage& overlay, const QSize& size, QRect& drawn)
{
    // Without a picture the size is empty, and a QPainter cannot work on a null image, so the
    // overlay is then a single transparent pixel.
    const QSize wanted = size.isEmpty() ? QSize(1, 1) : size;
    if (overlay.size() != wanted || overlay.format() != QImage::Format_ARGB32_Premultiplied) {
        // Four bytes per pixel: an overlay of 1000 by 800 has lines of 4000 bytes and takes
        // 3200000 in all. The widening comes before the multiplication.
        const qsizetype line = static_cast<qsizetype>(wanted.width()) * 4;
        void* zeroed = std::calloc(static_cast<size_t>(wanted.height()), static_cast<size_t>(line));
        if (zeroed) {
            // This constructor does not copy the buffer, it uses it. The cleanup function frees it
            // when the last QImage sharing it goes, so free must not be called anywhere else.
            overlay = QImage(
                static_cast<uchar*>(zeroed), wanted.width(), wanted.height(), line, QImage::Format_ARGB32_Premultiplied,
                [](void* data) { std::free(data); }, zeroed);
        } else {
            // When calloc yields nothing, QImage allocates its own memory. That is not zeroed,
            // hence the explicit fill.
            overlay = QImage(wanted, QImage::Format_ARGB32_Premultiplied);
            overlay.fill(Qt::transparent);
        }
    } else {
        // Transparent is all bits zero in this format.
        const QRect dirty = drawn & overlay.rect();
        // bottom() is the last line inside the rectangle, hence the <=. For left 10 and width 50
        // each line is cleared from byte 40 on, over 200 bytes.
        for (int y = dirty.top(); y <= dirty.bottom() && !dirty.isEmpty(); ++y)
            std::memset(overlay.scanLine(y) + static_cast<size_t>(dirty.left()) * 4, 0,
                static_cast<size_t>(dirty.width()) * 4);
    }
    drawn = QRect();
}

} // namespace

// Builds everything the constructor has not made: panels, pages, both lists, menus, the overlay
// worker and the handlers. It relies on the window's font, the folder grid, its buttons, the image
// table and its model being there.
void TFormImageIndex::BuildWindow()
{
    // A single border with only the system menu: its close box, no minimise
    // or maximise; Escape closes it too.
    setWindowFlags((windowFlags() & ~Qt::WindowMinMaxButtonsHint) | Qt::Dialog | Qt::CustomizeWindowHint
        | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    CloseOnEscape(this);
    setToolTipDuration(-1);

    PanelDispImg = new TPanel(this);
    PanelDispImg->setObjectName(QStringLiteral("PanelDispImg"));
    PanelDispImg->setGeometry(0, 0, 512, 512);
    PanelDispImg->setBevelInner(TPanelBevel::bvLowered);
    // Two widgets of the same place and size. DisplayInfo is made second and therefore lies on
    // top; it shows the overlay and also receives the right click for the picture's menu.
    for (TStretchedPicture** picture : { &DisplayImage, &DisplayInfo }) {
        *picture = new TStretchedPicture(PanelDispImg);
        (*picture)->setGeometry(6, 6, kPictureSize, kPictureSize);
    }
    DisplayImage->setObjectName(QStringLiteral("DisplayImage"));
    DisplayImage->setStyleSheet(QStringLiteral("background: black"));
    DisplayInfo->setObjectName(QStringLiteral("DisplayInfo"));
    // Lets the picture below show through where the overlay is transparent.
    DisplayInfo->setAttribute(Qt::WA_TranslucentBackground);
    DisplayInfo->setContextMenuPolicy(Qt::CustomContextMenu);

    PanelCtrl = new TPanel(this);
    PanelCtrl->setObjectName(QStringLiteral("PanelCtrl"));
    PanelCtrl->setGeometry(514, 0, 356, 100);
    TGroupBox* image = Group(PanelCtrl, "Image", QRect(4, 2, 128, 94));
    BtnSave = Button(image, "BtnSave", "Save", QRect(8, 26, 54, 60), "Save Image To Selected Folder");
    BtnLoad = Button(image, "BtnLoad", "Load", QRect(66, 26, 54, 60), "Load Image");
    TGroupBox* folder = Group(PanelCtrl, "Image Folder", QRect(136, 2, 216, 94));
    KyrBtnChangeImageFolder = Button(folder, "KyrBtnChangeImageFolder", "Select Image Folder", QRect(8, 24, 200, 30));
    DBTextImageFolderName = new TLabel(folder);
    DBTextImageFolderName->setObjectName(QStringLiteral("DBTextImageFolderName"));
    DBTextImageFolderName->setAutoSize(false);
    DBTextImageFolderName->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    DBTextImageFolderName->setGeometry(8, 58, 200, 28);

    PageControlImageInfo = new TPageControl(this);
    PageControlImageInfo->setObjectName(QStringLiteral("PageControlImageInfo"));
    PageControlImageInfo->setGeometry(514, 102, 356, 410);
    PageControlImageInfo->setStyleSheet(QStringLiteral("QTabBar::tab { width: 150px; }"));
    TabSheetImageInfo = new TTabSheet(PageControlImageInfo, QStringLiteral("Image Info."));
    TabSheetImageInfo->setObjectName(QStringLiteral("TabSheetImageInfo"));
    TabSheetFolderOption = new TTabSheet(PageControlImageInfo, QStringLiteral("Folder Option"));
    TabSheetFolderOption->setObjectName(QStringLiteral("TabSheetFolderOption"));
    // The window's 21-pixel font leaves the captions of the narrow panels
    // cut; their controls take a smaller size of it.
    QFont small = font();
    small.setPixelSize(15);
    QFont valueFont = font();
    valueFont.setPixelSize(17);
    PanelCtrl->setFont(small);
    PageControlImageInfo->setFont(small);
    auto* heading = new TLabel(TabSheetImageInfo);
    heading->setFont(small);
    heading->setCaption(QStringLiteral("Image Infomation"));
    heading->move(8, 6);
    // The addresses of the members to fill, in the order of kInfoRows. The loop below makes one
    // value label for each and stores it through its pointer.
    TLabel** values[] = { &KyrLabelInfoTitle, &KyrLabelInfoUser, &KyrLabelInfoDateTime, &KyrLabelInfoAcc,
        &KyrLabelInfoApNo, &KyrLabelInfoCurrent, &KyrLabelInfoScale, &KyrLabelInfoPixel, &KyrLabelInfoBeam,
        &KyrLabelInfoTilt, &KyrLabelInfoDetector, &KyrLabelInfoDefectID, &KyrLabelInfoClassCode };
    for (int i = 0; i < 13; ++i) {
        // One line per 26 pixels from 34 down: the thirteenth value starts at 346 and ends at 370.
        const int y = 34 + i * 26;
        auto* caption = new TLabel(TabSheetImageInfo);
        caption->setFont(small);
        caption->setCaption(QLatin1String(kInfoRows[i].caption));
        caption->move(8, y + 3);
        auto* value = new TLabel(TabSheetImageInfo);
        value->setFont(valueFont);
        value->setLayout(TTextLayout::tlCenter);
        value->setObjectName(QLatin1String(kInfoRows[i].label));
        value->setAutoSize(false);
        value->setGeometry(120, y, 225, 24);
        value->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // Without tracking, move events arrive only while a button is held; the tooltip of a cut
        // text has to come on mere hovering. The event filter passes those moves to
        // KyrLabelInfoMouseMove.
        value->setMouseTracking(true);
        value->installEventFilter(this);
        *values[i] = value;
    }
    PageControlImageInfo->setActivePage(TabSheetImageInfo);

    PageControlImageIndex = new TPageControl(this);
    PageControlImageIndex->setObjectName(QStringLiteral("PageControlImageIndex"));
    PageControlImageIndex->setGeometry(0, 512, 870, 320);
    TabSheetImage = new TTabSheet(PageControlImageIndex, QStringLiteral("Image"));
    TabSheetImage->setObjectName(QStringLiteral("TabSheetImage"));
    TabSheetText = new TTabSheet(PageControlImageIndex, QStringLiteral("Text"));
    TabSheetText->setObjectName(QStringLiteral("TabSheetText"));
    TabSheetFolder = new TTabSheet(PageControlImageIndex, QStringLiteral("Folder"));
    TabSheetFolder->setObjectName(QStringLiteral("TabSheetFolder"));
    // The page exists but has no tab to click.
    TabSheetFolder->setTabVisible(false);

    // The store's own grids and the extra view share one cursor, so the row
    // made current in one is current in the other.
    ImageIndexModel = DataSourceImageIndex.get();
    // The order of these fields is the column order of the text list, and DBGridTextTitleClick
    // turns a column number into an index name by the same order.
    ImageIndexModel->SetFieldNames({ QStringLiteral("Title"), QStringLiteral("DateTime"), QStringLiteral("User") });
    ImageIndexModel->SetTitle(QStringLiteral("DateTime"), QStringLiteral("Date/Time"));

    DBCtrlGridImgIndex = new TImageThumbGrid(ImageIndexModel, TableImageIndex.get(), TabSheetImage);
    DBCtrlGridImgIndex->setObjectName(QStringLiteral("DBCtrlGridImgIndex"));
    // Room for six panels across and two down, twelve thumbnails at a time.
    DBCtrlGridImgIndex->setGeometry(2, 2, 6 * TImageThumbGrid::kPanelWidth, 2 * TImageThumbGrid::kPanelHeight);
    DBCtrlGridImgIndex->setContextMenuPolicy(Qt::CustomContextMenu);
    QFont titles = font();
    titles.setPixelSize(14);
    DBCtrlGridImgIndex->setFont(titles);
    // Thumbnails and text list both ask the one SelectionList, so the two pages cannot show
    // different selections.
    DBCtrlGridImgIndex->IsSelected = [this](int recNo) { return SelectionList.Contains(recNo); };
    DBCtrlGridImgIndex->OnPanelClick = [this](int recNo, Qt::KeyboardModifiers keys) {
        DBCtrlGridImgIndexClick(recNo, keys);
    };
    DBCtrlGridImgIndex->OnTitleClick = [this](int recNo) { DBTextTitleClick(recNo); };
    TGroupBox* imageGroup = Group(TabSheetImage, "Image", QRect(728, 0, 134, 132));
    KyrBtnExportImage = Button(imageGroup, "KyrBtnExportImage", "Export", QRect(10, 26, 114, 44));
    KyrBtnDeleteImage = Button(imageGroup, "KyrBtnDeleteImage", "Delete", QRect(10, 78, 114, 44));
    TGroupBox* roll = Group(TabSheetImage, "Roll Page", QRect(728, 138, 134, 140));
    BtnUp = Button(roll, "BtnUp", "Up", QRect(10, 26, 114, 48));
    BtnDown = Button(roll, "BtnDown", "Down", QRect(10, 82, 114, 48));

    DBGridText = new QTableView(TabSheetText);
    DBGridText->setObjectName(QStringLiteral("DBGridText"));
    DBGridText->setFont(valueFont);
    DBGridText->setGeometry(2, 2, 860, 276);
    DBGridText->setModel(ImageIndexModel);
    // Qt's own selection is off, because the selection is kept in SelectionList by record number
    // and painted by the delegate. Two selections side by side would drift apart.
    DBGridText->setSelectionMode(QAbstractItemView::NoSelection);
    DBGridText->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridText->setContextMenuPolicy(Qt::CustomContextMenu);
    DBGridText->setItemDelegate(
        new SelectionDelegate([this](int recNo) { return SelectionList.Contains(recNo); }, DBGridText));
    DBGridText->setColumnWidth(0, 360);
    DBGridText->setColumnWidth(1, 260);
    DBGridText->horizontalHeader()->setStretchLastSection(true);
    DBGridText->horizontalHeader()->setSectionsClickable(true);
    connect(DBGridText->horizontalHeader(), &QHeaderView::sectionClicked, this,
        [this](int column) { DBGridTextTitleClick(column); });
    new ClickWithKeys(DBGridText, [this](int row, Qt::KeyboardModifiers keys) { DBGridTextCellClick(row, keys); });

    // The folder grid and its buttons lie on the page whose tab is hidden.
    DBGridImageFolder->setParent(TabSheetFolder);
    DBGridImageFolder->setGeometry(2, 2, 740, 276);
    int y = 2;
    for (TButton* b : { BtnNew, BtnAdd, BtnCopy, BtnRename, BtnDelete }) {
        b->setParent(TabSheetFolder);
        b->move(752, y);
        y += 36;
    }
    DBGridImageFolder->setContextMenuPolicy(Qt::CustomContextMenu);

    PopupMenuImageDisp = new QMenu(this);
    PopupMenuImageDisp->setObjectName(QStringLiteral("PopupMenuImageDisp"));
    QMenu* load = PopupMenuImageDisp->addMenu(QStringLiteral("Load Image"));
    load->menuAction()->setObjectName(QStringLiteral("MenuLoadImage"));
    connect(Item(load, "SubMenuToLarge", "To Large View"), &QAction::triggered, this, [this] { SubMenuToLargeClick(); });
    connect(Item(load, "SubMenuToFactory", "To Process View"), &QAction::triggered, this,
        [this] { SubMenuToFactoryClick(); });
    connect(Item(load, "SubMenuToMeasure", "To Measure View"), &QAction::triggered, this,
        [this] { SubMenuToMeasureClick(); });
    connect(Item(load, "ToMeasureWindowForDebug", "To Measure Window"), &QAction::triggered, this,
        [this] { ToMeasureWindowForDebugClick(); });
    connect(Item(load, "MeasureAll", "Measure Line All"), &QAction::triggered, this, [this] { MeasureAllClick(); });
    connect(Item(load, "MeasureCrossAll", "Measure Cross All"), &QAction::triggered, this,
        [this] { MeasureCrossAllClick(); });
    connect(Item(PopupMenuImageDisp, "MenuExport", "Export"), &QAction::triggered, this,
        [this] { ExportSelectedImages(); });
    connect(Item(PopupMenuImageDisp, "MenuImport", "Import"), &QAction::triggered, this,
        [this] { ImportImageClick(); });
    // The visibility of the entries is settled each time the menu opens, so a user who logged in
    // meanwhile gets the entries of his level.
    connect(PopupMenuImageDisp, &QMenu::aboutToShow, this, [this] { PopupMenuImageDispPopup(); });
    connect(DisplayInfo, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& at) { PopupMenuImageDisp->popup(DisplayInfo->mapToGlobal(at)); });

    PopupMenuImageIndex = new QMenu(this);
    PopupMenuImageIndex->setObjectName(QStringLiteral("PopupMenuImageIndex"));
    connect(Item(PopupMenuImageIndex, "MenuExportSelectedImage", "Export Selected Image"), &QAction::triggered, this,
        [this] { ExportSelectedImages(); });
    connect(Item(PopupMenuImageIndex, "MenuExportAllImage", "Export All Image"), &QAction::triggered, this,
        [this] { ExportAllImages(); });
    connect(Item(PopupMenuImageIndex, "MenuDeleteSelectedImage", "Delete Selected Image"), &QAction::triggered, this,
        [this] { MenuDeleteSelectedImageClick(this); });
    connect(Item(PopupMenuImageIndex, "MenuDeleteAllImage", "Delete All Image"), &QAction::triggered, this,
        [this] { MenuDeleteAllImageClick(this); });
    QAction* convertDates = Item(PopupMenuImageIndex, "MenuConvertDateTime", "Convert Date/Time");
    // Hidden at the start; PageControlImageIndexChange shows it on the text page for level 3 and
    // up.
    convertDates->setVisible(false);
    connect(convertDates, &QAction::triggered, this, [this] { MenuConvertDateTimeClick(this); });
    QAction* updateData = Item(PopupMenuImageIndex, "MenuUpdateImageData", "Update Image Data");
    updateData->setVisible(false);
    connect(updateData, &QAction::triggered, this, [this] { MenuUpdateImageDataClick(this); });
    QMenu* printing = PopupMenuImageIndex->addMenu(QStringLiteral("Printing"));
    printing->menuAction()->setObjectName(QStringLiteral("MenuPrinting"));
    printing->menuAction()->setVisible(false);
    for (const char* caption : { "Select This Image", "Remove This Image", "Reset Selection", "Preview(Large Image)",
             "Preview(Small Image)" })
        printing->addAction(QLatin1String(caption));
    // One menu serves both lists. The widget is captured by value, as the position arrives in that
    // widget's coordinates and has to be mapped by the same one.
    for (QWidget* w : { static_cast<QWidget*>(DBCtrlGridImgIndex), static_cast<QWidget*>(DBGridText) })
        connect(w, &QWidget::customContextMenuRequested, this,
            [this, w](const QPoint& at) { PopupMenuImageIndex->popup(w->mapToGlobal(at)); });

    PopupMenuImageFolder = new QMenu(this);
    PopupMenuImageFolder->setObjectName(QStringLiteral("PopupMenuImageFolder"));
    connect(Item(PopupMenuImageFolder, "MenuOptimizeImageFolder", "Optimize Size for Image Folder"),
        &QAction::triggered, this, [this] { MenuOptimizeImageFolderClick(this); });
    connect(PopupMenuImageFolder, &QMenu::aboutToShow, this, [this] { PopupMenuImageFolderPopup(); });
    connect(DBGridImageFolder, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& at) { PopupMenuImageFolder->popup(DBGridImageFolder->mapToGlobal(at)); });

    BtnSave->OnClick = [this](QObject* s) { BtnSaveClick(s); };
    BtnLoad->OnClick = [this](QObject* s) { BtnLoadClick(s); };
    BtnUp->OnClick = [this](QObject* s) { BtnUpClick(s); };
    BtnDown->OnClick = [this](QObject* s) { BtnDownClick(s); };
    KyrBtnChangeImageFolder->OnClick = [this](QObject* s) { KyrBtnChangeImageFolderClick(s); };
    KyrBtnExportImage->OnClick = [this](QObject*) { ExportSelectedImages(); };
    KyrBtnDeleteImage->OnClick = [this](QObject* s) { MenuDeleteSelectedImageClick(s); };
    // The handler is set before the start page is chosen below, so that a change of page from here
    // on can reach it.
    PageControlImageIndex->OnChange = [this](QObject* s) { PageControlImageIndexChange(s); };
    PageControlImageIndex->setActivePage(TabSheetImage);

    // The overlay worker: every item off, lime on no background.
    InfoOverlay = new TKYRDispInfo(this);
    InfoOverlay->setObjectName(QStringLiteral("InfoOverlay"));
    InfoOverlay->setGeometry(764, 2, 105, 105);
    // The widget is never shown by this code: it serves for its settings and its Draw methods,
    // which paint on the overlay image.
    InfoOverlay->setVisible(false);
    // A list of pointers to member functions, each called with false. DrawInfoOverlay sets eight
    // of these again from the folder's row before each drawing; the grid is not among them.
    for (auto set : { &TKYRDispInfo::SetDispCrossMark, &TKYRDispInfo::SetDispGrid, &TKYRDispInfo::SetDispMicronBar,
             &TKYRDispInfo::SetDispCoordinate, &TKYRDispInfo::SetDispOptics, &TKYRDispInfo::SetDispDateTime,
             &TKYRDispInfo::SetDispUserName, &TKYRDispInfo::SetDispTitle, &TKYRDispInfo::SetDispMemo })
        (InfoOverlay->*set)(false);
    InfoOverlay->SetCrossMarkPenWidth(0);
    InfoOverlay->SetCrossMarkColor(QColor(0, 255, 0));
    InfoOverlay->SetGridPenWidth(0);
    InfoOverlay->SetGridColor(QColor(0, 128, 0));
    InfoOverlay->SetInfoColor(QColor(0, 255, 0));
    InfoOverlay->SetPaintInfoBack(false);
    InfoOverlay->SetMicronBarColor(QColor(0, 255, 0));
    InfoOverlay->SetMicronBarBackColor(QColor(0, 0, 0));
    InfoOverlay->SetPaintMicronBarBack(false);
    // The worker borrows the information object and does not own it. LoadImageInfoFromRecord has
    // to fill it before a drawing.
    InfoOverlay->ImageInfo = ImageInfo.get();
    // Invisible holder of the shown picture's annotations. ShowSelectedImage fills it, and the
    // overlay and the export draw from it.
    ScratchPad = new TScratchPad(this);
    ScratchPad->setObjectName(QStringLiteral("ScratchPad"));
    ScratchPad->setGeometry(0, 0, 1000, 1000);
    ScratchPad->setVisible(false);

    OpenImageDialog = std::make_unique<TOpenDialog>();
    OpenImageDialog->Name = QStringLiteral("OpenImageDialog");
    // The order bitmap, TIFF, JPEG equals the numbers of ExportTypeIndex plus one, which
    // ImportImageClick uses to preselect a filter.
    OpenImageDialog->Filter
        = QStringLiteral("Bitmap (*.bmp)|*.bmp|TIFF (*.tif)|*.tif|JPEG (*.jpg)|*.jpg|All Files (*.*)|*.*");

    // These widgets show text that users typed, such as names and titles, so their fonts go
    // through SetLocaleFont. The font is taken, changed and set back, which keeps size and weight
    // as set above.
    for (QWidget* w : { static_cast<QWidget*>(DBCtrlGridImgIndex), static_cast<QWidget*>(DBGridText),
             static_cast<QWidget*>(DBGridImageFolder), static_cast<QWidget*>(DBTextImageFolderName),
             static_cast<QWidget*>(KyrLabelInfoTitle), static_cast<QWidget*>(KyrLabelInfoUser) }) {
        QFont f = w->font();
        SetLocaleFont(f);
        w->setFont(f);
    }
    // Gives the overlay its first valid image, a single transparent pixel while no picture is
    // shown.
    ClearInfoOverlay();
    InstallBrowserCalls();
}

// Fills the table of functions through which the extra view acts on this window. They capture this
// window, so they are good for as long as it lives.
void TFormImageIndex::InstallBrowserCalls()
{
    // The extra view reaches the selection, the screens and the overlay
    // through these; its clicks have moved the shared cursor already.
    Browser.ClearImageSelection = [this] { ClearSelection(); };
    // Selects as a plain click would, with no keys held, and repaints the lists, since
    // SelectCurrentImage by itself does not.
    Browser.SelectCurrentImage = [this] {
        SelectCurrentImage(Qt::NoModifier);
        RefreshBrowser();
    };
    Browser.ThumbnailClick = [this](QObject*) {
        // The call hands over no keys, so they are read from the keyboard at this moment. Without
        // an open table 0 is passed, which the click handler refuses as being below the first
        // record.
        DBCtrlGridImgIndexClick(TableImageIndex->Active() ? TableImageIndex->RecNo() : 0,
            QGuiApplication::queryKeyboardModifiers());
    };
    Browser.TitleClick = [this](QObject*) { DBTextTitleClick(TableImageIndex->Active() ? TableImageIndex->RecNo() : 0); };
    Browser.ExportSelected = [this](QObject*) { ExportSelectedImages(); };
    Browser.DeleteSelected = [this](QObject* sender) { MenuDeleteSelectedImageClick(sender); };
    Browser.IsSelected = [this](int recNo) { return SelectionList.Contains(recNo); };
    // Screen 0 is the side screen and any other number the main one, the same reading as in the
    // saving call below and in TargetScreen.
    Browser.LoadToScreen = [this](int screen) {
        if (screen == 0)
            LoadToSubWindow();
        else
            LoadToMainWindow();
    };
    Browser.SaveFromScreen = [this](int screen) {
        if (screen == 0)
            SaveFromSubWindow();
        else
            SaveFromMainWindow();
    };
    Browser.RedrawOverlay = [this] { RedrawInfoOverlay(); };
}

// Draws the overlay again for the picture already shown, for use after a change of the switches or
// annotations. Neither the picture nor the row's information is read anew.
void TFormImageIndex::RedrawInfoOverlay()
{
    ClearInfoOverlay();
    // The clearing above stands even when there is nothing to draw, so no marks are left over from
    // an earlier picture.
    if (SelectedRecNo < 0 || DisplayPicture.isNull())
        return;
    DisplayInfo->ClearPicture(); // the overlay is drawn in place, not in a copy
    QPainter p(&DisplayInfoPicture);
    // The returned rectangle is kept for the next ClearOverlay, which wipes just that part.
    // Drawing without recording it would leave marks behind.
    DisplayInfoDrawn
        = DrawInfoOverlay(p, QRect(0, 0, DisplayInfoPicture.width() - 1, DisplayInfoPicture.height() - 1));
    // The painter is ended before the image is handed on, because the widget's copy shares the
    // same pixels and an active painter must not be working on them.
    p.end();
    DisplayInfo->SetPicture(DisplayInfoPicture);
}

// Watches the value labels for mouse moves and passes each event on to the base class, so the
// labels still behave as usual.
bool TFormImageIndex::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove)
        if (auto* label = qobject_cast<TLabel*>(watched); label && InfoValueLabels().contains(label))
            KyrLabelInfoMouseMove(label);
    return TForm::eventFilter(watched, event);
}

// Has to keep the order of kInfoRows: ShowSelectedImage sets label i from text i.
QList<TLabel*> TFormImageIndex::InfoValueLabels() const
{
    return { KyrLabelInfoTitle, KyrLabelInfoUser, KyrLabelInfoDateTime, KyrLabelInfoAcc, KyrLabelInfoApNo,
        KyrLabelInfoCurrent, KyrLabelInfoScale, KyrLabelInfoPixel, KyrLabelInfoBeam, KyrLabelInfoTilt,
        KyrLabelInfoDetector, KyrLabelInfoDefectID, KyrLabelInfoClassCode };
}

// The extra view is wanted with two or more monitors, or on a single one at least 1281 pixels
// wide: 1280 is not enough, 1920 is. With no monitor reported the answer is no.
bool TFormImageIndex::ExtraViewWanted()
{
    if (MonitorCount() >= 2)
        return true;
    const QList<QRect> monitors = Monitors();
    return !monitors.isEmpty() && monitors.first().width() >= 1281;
}

// Reads the texts of the row the cursor stands on, one for each entry of kInfoRows. A missing
// field or a null value gives an empty text and not a shorter list, so the positions stay in step
// with the labels.
QStringList TFormImageIndex::CurrentInfoTexts()
{
    QStringList texts;
    Table& t = *TableImageIndex;
    for (const InfoRow& row : kInfoRows) {
        TField* f = t.FindField(QLatin1String(row.field));
        QString text = f && !f->IsNull() ? f->AsString() : QString();
        // A negative aperture number is no real one and is shown as stars; null has been turned
        // into an empty text already.
        if (qstrcmp(row.field, "ApNo") == 0 && f && !f->IsNull() && f->AsInteger() < 0)
            text = QStringLiteral("***");
        texts << text;
    }
    return texts;
}

// --- Selecting and showing ---

void TFormImageIndex::SelectCurrentImage(Qt::KeyboardModifiers keys, const JustStored* known)
{
    // Makes the cursor's row the selected one. SelectionList.Click works the held keys into the
    // selection and tells whether the picture is to be shown. known, when given, carries a picture
    // just stored, so that it need not be read back.
    Table& t = *TableImageIndex;
    if (!t.Active() || t.IsEmpty())
        return;
    SelectedRecNo = t.RecNo();
    if (SelectionList.Click(SelectedRecNo, keys))
        ShowSelectedImage(known);
}

// Shows the cursor's row in full. Picture and information are loaded before the overlay, because
// the overlay takes its size from the one and its contents from the other. The caller has to have
// the cursor on the selected row.
void TFormImageIndex::ShowSelectedImage(const JustStored* known)
{
    Table& t = *TableImageIndex;
    if (SelectedRecNo < 0 || !t.Active() || t.IsEmpty())
        return;
    // Dropped first, so that a failed reading leaves an empty display and not the previous picture
    // under the new row's texts.
    DisplayPicture = QImage();
    // Older tables have no annotations; a null pad then tells ReadCurrentPicture not to load any.
    const bool scribble = t.FindField(QStringLiteral("Scribble")) != nullptr;
    QString refused;
    if (known) {
        DisplayPicture = known->Picture;
        if (scribble)
            LoadScratch(ScratchPad, known->Scribble, DisplayPicture.size());
    } else {
        try {
            const TStoredPicture stored = ReadCurrentPicture(scribble ? ScratchPad : nullptr);
            DisplayPicture = stored.Picture;
            refused = stored.Refused;
        } catch (const Exception& e) {
            qCWarning(lcImageStore) << "stored picture not shown:" << e.Message();
        }
    }
    DisplayImage->SetPicture(DisplayPicture);
    // Asked after the display has been emptied, so the message does not stand over a picture that
    // belongs to another row.
    if (!refused.isEmpty())
        MessageDlgPos(QStringLiteral("The stored picture of \"%1\" cannot be shown: it %2.")
                          .arg(t.FieldByName(QStringLiteral("Title")).AsString(), refused),
            TMsgDlgType::mtError, mbOK, 0, 400, 400);
    const QStringList texts = CurrentInfoTexts();
    const QList<TLabel*> labels = InfoValueLabels();
    for (int i = 0; i < labels.size(); ++i)
        labels[i]->setCaption(texts.value(i));
    // The extra view receives the same texts. Both the callback and a monitor setup that wants the
    // view are needed.
    if (ExtraViewInfo && ExtraViewWanted())
        ExtraViewInfo(texts);
    LoadImageInfoFromRecord();
    // The overlay starts clear and is shown once, drawn. The label lets go of
    // it first, so that it is cleared and drawn in place, not in a copy.
    DisplayInfo->ClearPicture();
    // Sized like the picture, so the marks are drawn in picture pixels and are stretched together
    // with it on the screen.
    ClearOverlay(DisplayInfoPicture, DisplayPicture.size(), DisplayInfoDrawn);
    QPainter p(&DisplayInfoPicture);
    DisplayInfoDrawn
        = DrawInfoOverlay(p, QRect(0, 0, DisplayInfoPicture.width() - 1, DisplayInfoPicture.height() - 1));
    p.end();
    DisplayInfo->SetPicture(DisplayInfoPicture);
}

// Empties selection, picture, texts and overlay, and repaints both lists. The table's cursor stays
// where it is.
void TFormImageIndex::ClearSelection()
{
    SelectedRecNo = -1;
    SelectionList.Clear();
    DisplayPicture = QImage();
    DisplayImage->ClearPicture();
    for (TLabel* label : InfoValueLabels())
        label->setCaption(QString());
    // Thirteen empty texts, one per information row, so that the extra view blanks each of its
    // fields.
    if (ExtraViewInfo && ExtraViewWanted())
        ExtraViewInfo(QStringList(13, QString()));
    // Called after DisplayPicture is dropped, which shrinks the overlay to one pixel and lets the
    // memory of a large one go.
    ClearInfoOverlay();
    DBCtrlGridImgIndex->update();
    DBGridText->viewport()->update();
    update();
}

void TFormImageIndex::ClearInfoOverlay()
{
    // Transparency is the overlay's own alpha, so no colour of the picture
    // is taken for the see-through one.
    DisplayInfo->ClearPicture();
    // The widget has let go of the image one line above. Were it still holding its copy, the first
    // write would make QImage copy all the pixels.
    ClearOverlay(DisplayInfoPicture, DisplayPicture.size(), DisplayInfoDrawn);
    DisplayInfo->SetPicture(DisplayInfoPicture);
}

// Draws the items switched on for the current folder and returns the rectangle that encloses them.
// ClearOverlay relies on it: whatever lies outside would survive the next clearing.
QRect TFormImageIndex::DrawInfoOverlay(QPainter& canvas, const QRect& rect)
{
    InfoOverlay->ImageInfo = ImageInfo.get();
    Table& f = *TableImageFolder;
    // A switch counts as on only with an open folder table, a current row and a field that exists,
    // is not null and is true. Older tables without the field thus draw nothing instead of
    // failing.
    auto on = [&f](const char* field) {
        if (!f.Active() || f.IsEmpty())
            return false;
        TField* x = f.FindField(QLatin1String(field));
        return x && !x->IsNull() && x->AsBoolean();
    };
    InfoOverlay->SetDispCrossMark(on("DispCrossMark"));
    InfoOverlay->SetDispMicronBar(on("DispMicronBar"));
    InfoOverlay->SetDispCoordinate(on("DispCoordinate"));
    InfoOverlay->SetDispOptics(on("DispOptics"));
    InfoOverlay->SetDispDateTime(on("DispDateTime"));
    InfoOverlay->SetDispUserName(on("DispUserName"));
    InfoOverlay->SetDispTitle(on("DispTitle"));
    InfoOverlay->SetDispMemo(on("DispMemo"));
    QFont font = InfoOverlay->font();
    SetLocaleFont(font);
    canvas.setFont(font);
    canvas.setPen(QPen(QColor(0, 255, 0), 1, Qt::SolidLine));
    // Starts empty and grows by union with what each Draw method reports. With no item switched on
    // it stays empty, and the next clearing has nothing to do.
    QRect drawn;
    if (InfoOverlay->DispCrossMark())
        drawn |= InfoOverlay->DrawCrossMark(canvas, rect);
    if (InfoOverlay->DispMicronBar())
        drawn |= InfoOverlay->DrawMicronBar(canvas, rect);
    if (InfoOverlay->DispCoordinate())
        drawn |= InfoOverlay->DrawCoordinate(canvas, rect);
    if (InfoOverlay->DispOptics())
        drawn |= InfoOverlay->DrawOptics(canvas, rect);
    if (InfoOverlay->DispDateTime())
        drawn |= InfoOverlay->DrawDateTime(canvas, rect);
    if (InfoOverlay->DispUserName())
        drawn |= InfoOverlay->DrawUserName(canvas, rect);
    if (InfoOverlay->DispTitle())
        drawn |= InfoOverlay->DrawTitle(canvas, rect);
    if (InfoOverlay->DispMemo() && ScratchPad->Items->Count() > 0) {
        // Annotations may lie anywhere on the picture.
        ScratchPad->DrawAllTo(canvas);
        // The whole image is reported here, since DrawAllTo does not tell where it drew. It
        // replaces the union, which lies within it as far as the image is concerned.
        if (const QPaintDevice* device = canvas.device())
            drawn = QRect(0, 0, device->width(), device->height());
    }
    return drawn;
}

// Sets the folder name and repaints the two lists; it reads no picture. Without a chosen folder
// the name is blank.
void TFormImageIndex::RefreshBrowser()
{
    Table& f = *TableImageFolder;
    DBTextImageFolderName->setCaption(
        f.Active() && !f.IsEmpty() && FolderRecNo > 0 ? f.FieldByName(QStringLiteral("Name")).AsString() : QString());
    DBCtrlGridImgIndex->update();
    DBGridText->viewport()->update();
}

// --- Clicks ---

void TFormImageIndex::DBCtrlGridImgIndexClick(int recNo, Qt::KeyboardModifiers keys)
{
    Table& t = *TableImageIndex;
    // Record numbers run from 1 to RecordCount. The 0 passed on for a closed table and a number
    // left over from a longer table are both refused here.
    if (!t.Active() || recNo < 1 || recNo > t.RecordCount())
        return;
    // The cursor moves first, because SelectCurrentImage takes the record number from it.
    t.SetRecNo(recNo);
    SelectCurrentImage(keys);
    DBCtrlGridImgIndex->update();
    DBGridText->viewport()->update();
}

void TFormImageIndex::DBGridTextCellClick(int row, Qt::KeyboardModifiers keys)
{
    // The row comes from ClickWithKeys and is already counted from 1, so it is passed on as a
    // record number.
    DBCtrlGridImgIndexClick(row, keys);
}

// A click on a column heading sorts by that column: 0 is the title, 1 the date and 2 the user, the
// order given to the model in BuildWindow.
void TFormImageIndex::DBGridTextTitleClick(int column)
{
    static const char* const kIndexes[] = { "Title", "DateTime", "User" };
    Table& t = *TableImageIndex;
    if (!t.Active() || column < 0 || column > 2)
        return;
    t.SetIndexName(QLatin1String(kIndexes[column]));
    t.First();
    // The record numbers of the selection belong to the old order.
    ClearSelection();
}

// Renames the clicked picture. The new title is asked for until it is free or the user cancels,
// and then written into the row and shown.
void TFormImageIndex::DBTextTitleClick(int recNo)
{
    Table& t = *TableImageIndex;
    if (!t.Active() || recNo < 1 || recNo > t.RecordCount())
        return;
    t.SetRecNo(recNo);
    // The row is marked, because the dialogs and the searches for equal titles come in between,
    // and Edit below works on whatever row the cursor stands on.
    const int64_t mark = t.Bookmark();
    QString title = t.FieldByName(QStringLiteral("Title")).AsString();
    if (!InputQuery(QStringLiteral("Image Title"), QStringLiteral("Please Enter Image Title"), title))
        return;
    // Each refusal proposes the entered title with the next counter.
    const QString base = title;
    for (int n = 1; TitleExists(title); ++n) {
        title = imageexport::NumberedTitle(base, n, TitleWidth());
        MessageBox(QStringLiteral("The same title image is already exists. Please change title."),
            QStringLiteral("Error"), MB_OK | MB_ICONERROR);
        if (!InputQuery(QStringLiteral("Image Title"), QStringLiteral("Please Enter Image Title"), title))
            return;
    }
    t.GotoBookmark(mark);
    t.Edit();
    try {
        t.FieldByName(QStringLiteral("Title")).SetAsString(title);
        t.Post();
    } catch (const Exception& e) {
        // Leaves the edit state, so that the row keeps its old title and the table can be used
        // again. The display is unchanged, since nothing was stored.
        t.Cancel();
        MessageDlgPos(e.Message(), TMsgDlgType::mtError, mbOK, 0, 400, 400);
        return;
    }
    // The title is in the order by title: the record numbers may have moved.
    if (SelectedRecNo >= 0)
        SelectedRecNo = t.RecNo();
    ShowSelectedImage();
}

void TFormImageIndex::BtnUpClick(QObject*)
{
    DBCtrlGridImgIndex->PageUp();
}

void TFormImageIndex::BtnDownClick(QObject*)
{
    DBCtrlGridImgIndex->PageDown();
}

// Shows the full text as a tooltip when it does not fit the label. The value labels are 225 pixels
// wide, so a text of 225 or more gets one, and the tooltip of a shorter text is cleared again.
void TFormImageIndex::KyrLabelInfoMouseMove(TLabel* label)
{
    label->setToolTip(label->Caption());
    const bool wide = label->fontMetrics().horizontalAdvance(label->Caption()) >= label->width();
    if (!wide)
        label->setToolTip(QString());
}

// Settles the entries that depend on page and user level: the date conversion needs the text page
// and level 3, the data update just the level. Turning to the folder page selects the current
// folder's row again.
void TFormImageIndex::PageControlImageIndexChange(QObject*)
{
    const int level = UserLevel();
    if (QAction* a = findChild<QAction*>(QStringLiteral("MenuConvertDateTime")))
        a->setVisible(PageControlImageIndex->ActivePage() == TabSheetText && level >= 3);
    if (QAction* a = findChild<QAction*>(QStringLiteral("MenuUpdateImageData")))
        a->setVisible(level >= 3);
    if (PageControlImageIndex->ActivePage() == TabSheetFolder)
        (void)ReselectFolder();
}

void TFormImageIndex::PopupMenuImageFolderPopup()
{
    // Tested when the menu opens, so the entry follows the level of the user logged in at that
    // moment.
    if (QAction* a = findChild<QAction*>(QStringLiteral("MenuOptimizeImageFolder")))
        a->setVisible(UserLevel() >= 3);
}

void TFormImageIndex::PopupMenuImageDispPopup()
{
    const bool level3 = UserLevel() == 3;
    findChild<QAction*>(QStringLiteral("SubMenuToMeasure"))->setVisible(true);
    // The debug and measuring entries show for level 3; the names have to match the object names
    // given in BuildWindow.
    for (const char* name : { "ToMeasureWindowForDebug", "MeasureAll", "MeasureCrossAll" })
        findChild<QAction*>(QLatin1String(name))->setVisible(level3);
}

// --- Deleting ---

void TFormImageIndex::PostFolderImageCount()
{
    // Writes the number of rows in the open image table into its folder's row.
    // LocateCurrentFolderRow puts the folder cursor there first; when it finds no such row nothing
    // is written, so another folder's count is not overwritten.
    Table& f = *TableImageFolder;
    if (!f.Active() || !LocateCurrentFolderRow())
        return;
    f.Edit();
    f.FieldByName(QStringLiteral("ImgCnt")).SetAsInteger(TableImageIndex->RecordCount());
    f.Post();
}

namespace
{
// Whether deleting from the open table may go on: refused below level 2 while
// other users share it, asked otherwise.
bool ConfirmDelete(TFormImageIndex& store, const QString& question)
{
    // ListSharingUsers fills in the names of the others who use the same folder. Then level 0 or 1
    // is refused with a message and level 2 and up is asked yes or no; a folder used by nobody
    // else gets the plain question.
    QStringList users;
    if (store.ListSharingUsers(store.CurrentFolderPath(), users)) {
        const QString head = QStringLiteral("Specified image data is shared by plural users ( ") + users.join(QLatin1Char(','));
        if (UserLevel() < 2) {
            MessageDlgPos(head + QStringLiteral(" ). \r\n\r\nCannot delete image data."), TMsgDlgType::mtConfirmation,
                mbOK, 0, 400, 400);
            return false;
        }
        return MessageDlgPos(head + QStringLiteral(" ). \r\n\r\nAre you continue ?"), TMsgDlgType::mtConfirmation,
                   mbYes | mbNo, 0, 400, 400)
            == mrYes;
    }
    // The two questions have different buttons, so the answer is compared with mrOk here and with
    // mrYes above.
    return MessageDlgPos(question, TMsgDlgType::mtConfirmation, mbOK | mbCancel, 0, 400, 400) == mrOk;
}
} // namespace

void TFormImageIndex::MenuDeleteSelectedImageClick(QObject*)
{
    Table& t = *TableImageIndex;
    if (!TableImageFolder->Active() || !t.Active() || t.IsEmpty())
        return;
    // Both are tested, as the list can be empty while a record number is still held, and the other
    // way round.
    if (SelectedRecNo < 0 || SelectionList.IsEmpty()) {
        WarnAt400(kSelectToDelete);
        return;
    }
    if (!ConfirmDelete(*this, QStringLiteral("Delete selected image data, Are you OK ?")))
        return;
    // Record numbers belong to the present order; the titles are collected
    // first, so each row is found by its key whatever the order after.
    QStringList titles;
    for (int recNo : SelectionList.Records) {
        // A number that no longer fits the table is passed over, so the remaining pictures are
        // still deleted.
        if (recNo < 1 || recNo > t.RecordCount())
            continue;
        t.SetRecNo(recNo);
        titles << t.FieldByName(QStringLiteral("Title")).AsString();
    }
    try {
        // The deletions are made as one batch, and Commit is reached when the last of them has
        // gone through.
        TableBatch batch(t);
        // The order by title serves Locate and changes the record numbers, so from here on the
        // numbers in SelectionList no longer point at the chosen pictures. A title that is not
        // found is passed over.
        t.SetIndexName(QStringLiteral("Title"));
        for (const QString& title : titles)
            if (t.Locate(QStringLiteral("Title"), title))
                t.Delete();
        batch.Commit();
    } catch (const Exception& e) {
        qCWarning(lcImageStore) << "images not deleted:" << e.Message();
        MessageDlgPos(e.Message(), TMsgDlgType::mtError, mbOK, 0, 400, 400);
    }
    // The browsing order is restored after a failed deletion too. If that fails it is just logged:
    // the list is then sorted differently but complete.
    try {
        t.SetIndexName(SortIndexName);
    } catch (const Exception& e) {
        qCInfo(lcImageStore) << "browsing order not set:" << e.Message();
    }
    // Runs after success and failure alike, because the count is read from the table and is right
    // in both cases. The selection is cleared next, as its numbers belong to the rows before the
    // deletion.
    PostFolderImageCount();
    ClearSelection();
    OptimizeFolder();
    // Hiding and showing has the panel painted anew, and ProcessMessages lets that happen before
    // the method returns.
    PanelDispImg->hide();
    PanelDispImg->show();
    ProcessMessages();
}

void TFormImageIndex::MenuDeleteAllImageClick(QObject*)
{
    Table& t = *TableImageIndex;
    if (!TableImageFolder->Active() || !t.Active() || t.IsEmpty())
        return;
    if (!ConfirmDelete(*this, QStringLiteral("Delete all image data, Are you OK ?")))
        return;
    // The wait message is taken down after the try block, so an error while emptying the table
    // does not leave it on the screen.
    ShowWaitMessage(true);
    try {
        // The table is closed for the emptying and opened again afterwards, and the browsing order
        // is then set anew.
        t.Close();
        t.EmptyTable();
        t.Open();
        t.SetIndexName(SortIndexName);
    } catch (const Exception& e) {
        qCWarning(lcImageStore) << "images not deleted:" << e.Message();
        // When the emptying failed, the table may still be closed. It is opened again, because the
        // folder count below is read from it.
        if (!t.Active())
            t.Open();
    }
    PostFolderImageCount();
    ShowWaitMessage(false);
    ClearSelection();
    OptimizeFolder();
}

// --- The screens ---

namespace
{
// The row's picture and annotations onto a screen (Load to main or side).
void LoadToScreen(TFormImageIndex& store, TScreenTools* screen, TButton* button)
{
    // Serves both screens: it takes the cursor's row, not the selection, and does nothing when
    // there is none. The button stays disabled during the load, so a second click cannot start
    // another one.
    Table& t = *store.TableImageIndex;
    if (!t.Active() || t.IsEmpty() || t.RecNo() > t.RecordCount())
        return;
    button->setEnabled(false);
    // Puts the row's information into ImageInfo before the screen is asked to show the picture.
    store.LoadImageInfoFromRecord();
    try {
        if (screen && screen->AppScratchPad && t.FindField(QStringLiteral("Scribble"))) {
            TScratchPad* pad = screen->AppScratchPad;
            // The pad is emptied before the row's annotations are read in, so those of the picture
            // shown before do not mix with them. This part is passed over without a screen, a pad
            // or a Scribble field.
            pad->ClearItems();
            pad->Items->LoadFromStream(t.FieldByName(QStringLiteral("Scribble")).AsString().toUtf8());
            pad->DeselectAll();
            pad->update();
        }
    } catch (const std::exception& e) {
        qCWarning(lcImageStore) << "annotations not loaded:" << e.what();
        MessageBox(QStringLiteral("Image information is not available"), QStringLiteral("Warning"),
            MB_OK | MB_ICONWARNING);
    }
    // From debug mode 10 up the left side is false, so ShowStoredImage is not even called and no
    // message appears. Below 10 a missing screen counts as a failed load.
    if (GetDebugMode() < 10 && (!screen || !screen->ShowStoredImage()))
        MessageBox(QStringLiteral("Load image failure! Please bring to front the target image frame."),
            QStringLiteral("Error"), MB_OK | MB_ICONERROR);
    button->setEnabled(true);
}
} // namespace

void TFormImageIndex::LoadToMainWindow()
{
    LoadToScreen(*this, MainStripTools(), BtnLoad);
}

void TFormImageIndex::LoadToSubWindow()
{
    LoadToScreen(*this, SideStripTools(), BtnLoad);
}

namespace
{
void SaveFromScreen(TFormImageIndex& store, TScreenTools* screen)
{
    // Has the screen store its picture, then exports it if the folder asks for that, and brings
    // the folder's count up to date. A screen that is missing or refuses ends it with a message,
    // before any of the later steps.
    try {
        if (!screen || !screen->RegisterScreenImage()) {
            MessageBox(QStringLiteral("Save image failure! Please bring to front the target image frame."),
                QStringLiteral("Error"), MB_OK | MB_ICONERROR);
            return;
        }
        if (store.AutoExportEnabled())
            store.AutoExport();
        Table& f = *store.TableImageFolder;
        // The folder cursor has to be on the open folder's row before Edit, or the count would go
        // to another folder.
        if (f.Active() && store.LocateCurrentFolderRow()) {
            f.Edit();
            f.FieldByName(QStringLiteral("ImgCnt")).SetAsInteger(store.TableImageIndex->RecordCount());
            f.Post();
        }
        store.RefreshBrowser();
    } catch (const std::exception& e) {
        // The picture is stored or reported by then; what follows is bookkeeping.
        qCWarning(lcImageStore) << "after storing a screen's picture:" << e.what();
    }
}
} // namespace

void TFormImageIndex::SaveFromMainWindow()
{
    SaveFromScreen(*this, MainStripTools());
}

void TFormImageIndex::SaveFromSubWindow()
{
    SaveFromScreen(*this, SideStripTools());
}

void TFormImageIndex::BtnSaveClick(QObject*)
{
    // TargetScreen 0 means the side screen; any other value means the main one. Loading below
    // reads it the same way.
    if (TargetScreen == 0)
        SaveFromSubWindow();
    else
        SaveFromMainWindow();
}

void TFormImageIndex::BtnLoadClick(QObject*)
{
    if (TargetScreen == 0)
        LoadToSubWindow();
    else
        LoadToMainWindow();
}

// The view is chosen before the load, because the load needs its target frame in front. The two
// methods after it do the same for the process and measure views.
void TFormImageIndex::SubMenuToLargeClick()
{
    SelectMainApp(TMainApp::Image);
    LoadToMainWindow();
}

void TFormImageIndex::SubMenuToFactoryClick()
{
    SelectMainApp(TMainApp::ProcessView);
    LoadToMainWindow();
}

void TFormImageIndex::SubMenuToMeasureClick()
{
    SelectMainApp(TMainApp::Measure);
    LoadToMainWindow();
}

// Passes a picture to the measure engine by way of a temporary bitmap. It returns false without an
// engine, without a picture or when the file cannot be written, and otherwise what the engine says
// of the load.
bool TFormImageIndex::HandToMeasureEngine(const QImage& picture)
{
    // The measure view makes the engine on its first need (InitMeasureEngine).
    if (!MeasureEngineExists())
        return false;
    if (picture.isNull())
        return false;
    // A file of this run alone, readable by its owner only, gone once read.
    QTemporaryFile file(QDir::temp().filePath(QStringLiteral("kyr-measure-XXXXXX.bmp")));
    if (!file.open()) {
        qCWarning(lcImageStore) << "no temporary file for the measurement:" << file.errorString();
        return false;
    }
    // The picture goes out as 8-bit grey. flush is part of the test, since a full disk may show
    // itself only when the buffered bytes are written.
    const bool written = imagestore::ToGray8(picture).save(&file, "BMP") && file.flush();
    // Closing does not delete the file; that happens when the object goes at the end of the
    // method. The engine can therefore open it by name, but has to be done with it when the call
    // below returns.
    file.close();
    if (!written) {
        qCWarning(lcImageStore) << "picture not written for the measurement:" << file.fileName();
        return false;
    }
    return MeasureEngineLoadImageFile(file.fileName());
}

void TFormImageIndex::ToMeasureWindowForDebugClick()
{
    (void)HandToMeasureEngine(DisplayPicture);
}

// Steps through the folder in title order, hands each picture to the engine and returns how many
// were measured. An error ends the stepping, and the count reached so far is still returned.
int TFormImageIndex::MeasureAllImages(bool cross)
{
    Table& t = *TableImageIndex;
    if (!t.Active() || t.IsEmpty())
        return 0;
    // The measure view makes the engine on its first need (InitMeasureEngine).
    if (!MeasureEngineExists())
        return 0;
    int measured = 0;
    try {
        t.SetIndexName(QStringLiteral("Title"));
        int row = 0;
        for (t.First(); !t.Eof(); t.Next(), ++row) {
            // Clears the length form before rows 0, 10, 20 and so on, so 25 pictures clear it
            // three times. Skipped rows count too, as the loop header raises the number even after
            // continue.
            if (row % 10 == 0)
                MeasureClearLengthForm();
            // Each row hands over its own picture: the one shown in the
            // window does not follow the stepping.
            if (!HandToMeasureEngine(ReadCurrentPicture().Picture))
                continue;
            if (MeasureEngineMeasureAll(cross))
                ++measured;
        }
    } catch (const Exception& e) {
        qCWarning(lcImageStore) << "measuring all images stopped:" << e.Message();
    }
    // Done after an error as well, so the lists return to the browsing order and do not stay
    // sorted by title.
    try {
        t.SetIndexName(SortIndexName);
    } catch (const Exception& e) {
        qCInfo(lcImageStore) << "browsing order not set:" << e.Message();
    }
    // The record numbers of the selection belong to the order left.
    ClearSelection();
    return measured;
}

void TFormImageIndex::MeasureAllClick()
{
    (void)MeasureAllImages(false);
}

void TFormImageIndex::MeasureCrossAllClick()
{
    (void)MeasureAllImages(true);
}

// --- Export and import ---

QString TFormImageIndex::ExportDirectory()
{
    // The export directory of the current folder row, with a Windows path mapped to one of this
    // system. Without a row or field it is empty.
    Table& f = *TableImageFolder;
    if (!f.Active() || f.IsEmpty())
        return {};
    TField* d = f.FindField(QStringLiteral("ExportDirPath"));
    return d ? MapWindowsPath(d->AsString()) : QString();
}

int TFormImageIndex::ExportTypeIndex()
{
    // Numbers the folder's export type: 0 for bitmap, 1 for TIFF, 2 for JPEG and -1 for anything
    // else or no folder. Blanks and case do not matter: " jpeg" is trimmed and raised to "JPEG"
    // and gives 2.
    Table& f = *TableImageFolder;
    if (!f.Active() || f.IsEmpty())
        return -1;
    TField* type = f.FindField(QStringLiteral("ExportImageType"));
    const QString name = type ? type->AsString().trimmed().toUpper() : QString();
    return name == QLatin1String("BITMAP") ? 0 : name == QLatin1String("TIFF") ? 1 : name == QLatin1String("JPEG") ? 2 : -1;
}

bool TFormImageIndex::AutoExportEnabled()
{
    // A missing field or a null value counts as off, so export after saving happens only where it
    // was switched on.
    Table& f = *TableImageFolder;
    if (!f.Active() || f.IsEmpty())
        return false;
    TField* e = f.FindField(QStringLiteral("ExportEnabled"));
    return e && !e->IsNull() && e->AsBoolean();
}

void TFormImageIndex::ExportSelectedImages()
{
    // Asks for a directory and exports the selection there. The picker starts in the folder's own
    // export directory; the choice holds for this export and is not written back to the folder.
    if (SelectedRecNo < 0 || SelectionList.IsEmpty()) {
        WarnAt400(kSelectToExport);
        return;
    }
    QFileDialog picker(this);
    picker.setObjectName(QStringLiteral("SelectExportDirectory"));
    // Qt's own dialog is used, not the system's, so that its accepted and rejected signals can be
    // tied to EndModal below.
    picker.setOption(QFileDialog::DontUseNativeDialog);
    picker.setFileMode(QFileDialog::Directory);
    picker.setOption(QFileDialog::ShowDirsOnly);
    picker.setDirectory(ExportDirectory());
    // The picker's own buttons give the dialog service its answer.
    QObject::connect(&picker, &QDialog::accepted, &picker, [&picker] { EndModal(&picker, mrOk); });
    QObject::connect(&picker, &QDialog::rejected, &picker, [&picker] { EndModal(&picker, mrCancel); });
    // Cancelling ends it without a message, and an accepted dialog must also have yielded a
    // directory, because first() must not be called on an empty list.
    if (::ShowModal(&picker) != mrOk || picker.selectedFiles().isEmpty())
        return;
    ExportImagesTo(picker.selectedFiles().first());
}

void TFormImageIndex::ExportAllImages()
{
    Table& t = *TableImageIndex;
    if (!t.Active() || t.IsEmpty())
        return;
    // Puts each record number from 1 to RecordCount into the selection and then takes the same way
    // as a selected export. The selection is cleared afterwards, also when the user cancels the
    // directory choice.
    SelectionList.Clear();
    t.First();
    // Needed beside the list, because ExportSelectedImages refuses while SelectedRecNo is below 0.
    SelectedRecNo = t.RecNo();
    for (int recNo = 1; recNo <= t.RecordCount(); ++recNo)
        SelectionList.Records << recNo;
    ExportSelectedImages();
    ClearSelection();
}

void TFormImageIndex::AutoExport()
{
    // Exports the present selection to the folder's own directory without asking. With nothing
    // selected it does nothing, and no message appears.
    Table& f = *TableImageFolder;
    if (!f.Active() || f.IsEmpty() || SelectedRecNo < 0 || SelectionList.IsEmpty())
        return;
    ExportImagesTo(ExportDirectory());
}

void TFormImageIndex::ExportImagesTo(const QString& Directory)
{
    // Feeds the exporter one picture at a time, so just one full picture is loaded however many
    // are selected. Each row is shown in the window on the way, since showing it is what loads it.
    Table& t = *TableImageIndex;
    if (!t.Active() || t.IsEmpty() || SelectedRecNo < 0 || SelectionList.IsEmpty())
        return;
    // A copy, so that entry i stays the same record throughout, whatever happens to the selection
    // while the export runs.
    const QList<int> entries = SelectionList.Records;
    const bool many = entries.size() >= 2;
    if (many)
        ShowWaitMessage(true);
    imageexport::ExportPictures(
        Directory, ExportTypeIndex(), static_cast<int>(entries.size()), [&](int i, QImage& picture, QString& title) {
            // The exporter asks for entry i and gets true with picture and title filled in, or
            // false for a record number out of range or a picture that could not be read.
            const int recNo = entries[i];
            if (recNo < 1 || recNo > t.RecordCount())
                return false;
            t.SetRecNo(recNo);
            SelectedRecNo = recNo;
            // Loads picture, information and annotations together. BurnInOverlay then draws from
            // InfoOverlay and ScratchPad, so both have to belong to this row by now.
            ShowSelectedImage();
            if (DisplayPicture.isNull())
                return false;
            picture = imageexport::BurnInOverlay(DisplayPicture, *InfoOverlay, ScratchPad);
            title = t.FieldByName(QStringLiteral("Title")).AsString();
            return true;
        });
    ShowWaitMessage(false);
    // After several pictures the window shows the last one exported, not what the user had chosen,
    // so the selection is dropped. A single picture stays selected.
    if (many)
        ClearSelection();
}

void TFormImageIndex::ImportImageClick()
{
    // Imports one picture file into the open folder; without an open image table there is nowhere
    // to put it.
    Table& t = *TableImageIndex;
    if (!t.Active())
        return;
    // The dialog counts its filters from 1: JPEG, type 2, preselects filter 3. An unknown type,
    // -1, would give 0 and is raised to 1, the bitmap filter.
    OpenImageDialog->FilterIndex = qMax(1, ExportTypeIndex() + 1);
    OpenImageDialog->InitialDir = ExportDirectory();
    if (!OpenImageDialog->Execute(this))
        return;
    // Saving is disabled and the picture and thumbnails are hidden while the import works on the
    // table, then all three are brought back and the lists repainted.
    BtnSave->setEnabled(false);
    DBCtrlGridImgIndex->hide();
    DisplayImage->hide();
    (void)ImportImageFile(*this, OpenImageDialog->FileName);
    DisplayImage->show();
    DBCtrlGridImgIndex->show();
    BtnSave->setEnabled(true);
    RefreshBrowser();
}
