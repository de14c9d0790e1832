/*
 * Shows the image store's records as a thumbnail grid with a control panel beside it, as a second
 * front for the store window. The grid and the folder page read the store's own models, and
 * showImageInfo follows the image cursor. Clicks and buttons mostly call function slots in the
 * store's Browser, tested first since a slot may be empty; a repaint follows where the selection
 * may have changed. Loading and saving go to the screen picked by the Sub and Main buttons. Layout
 * has an order: layoutGrid sizes the grid, then FormResize derives columns and rows from that
 * size.
 */
#include "screens/store/FormImageIndexExtraView.h"

#include <cmath>

#include <QGuiApplication>
#include <QMenu>
#include <QRadioButton>
#include <QScreen>

#include "foundation/config/ImageStoreValues.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrGroupBox.h"
#include "foundation/controls/KyrLabel.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"
#include "platform/db/TableModel.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "foundation/controls/LocaleFont.h"
#include "screens/ScreenCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/store/FolderOptionPage.h"
#include "screens/store/ImageIndexForm.h"
#include "screens/store/ThumbnailGrid.h"

TFormImageIndexExtraView* FormImageIndexExtraView = nullptr;

namespace
{

// Width kept for the control panel; its widest child, the page control, reaches from 4 to 368.
constexpr int kControlWidth = 372;

int64_t NowMs()
{
    return Now().toMSecsSinceEpoch();
}

TKyrGroupBox* Group(QWidget* parent, const char* name, const char* caption, int x, int y, int w, int h)
{
    auto* g = new TKyrGroupBox(parent);
    g->setObjectName(QLatin1String(name));
    g->setTitle(QLatin1String(caption));
    g->setGeometry(x, y, w, h);
    return g;
}

TKyrBtn* Button(QWidget* parent, const char* name, const char* caption, int x, int y, int w, int h = 40)
{
    auto* b = new TKyrBtn(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(QLatin1String(caption));
    b->setGeometry(x, y, w, h);
    return b;
}

QRadioButton* Radio(QWidget* parent, const char* name, const char* caption, int x, int y, int w)
{
    auto* r = new QRadioButton(QLatin1String(caption), parent);
    r->setObjectName(QLatin1String(name));
    r->setGeometry(x, y, w, 24);
    return r;
}

// Gives the image table only when the store window exists and the table is open, so callers need a
// single null test.
Table* ImageTable()
{
    Table* t = FormImageIndex ? FormImageIndex->TableImageIndex.get() : nullptr;
    return t && t->Active() ? t : nullptr;
}

// A column the table lacks and a null value both give an empty text. Floats go through FloatToStr
// instead of the field's own text conversion.
QString FieldText(Table& t, const char* name)
{
    const TField* f = t.FindField(QLatin1String(name));
    if (!f || f->IsNull())
        return {};
    if (f->DataType() == TFieldType::ftFloat)
        return FloatToStr(f->AsFloat());
    return f->AsString();
}

} // namespace

// Places the widgets and wires their callbacks, but binds no data; FormCreate does that. Grid and
// panel get their geometry from layoutGrid, while the children of the panel have fixed positions.
TFormImageIndexExtraView::TFormImageIndexExtraView(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormImageIndexExtraView"));
    setWindowTitle(QStringLiteral("Image Index Extra View"));
    setStayOnTop(true);
    resize(1280, 900);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(14);
    f.setBold(true);
    setFont(f);

    DBCtrlGridImageIndex = new TDBCtrlGrid(this);
    DBCtrlGridImageIndex->setObjectName(QStringLiteral("DBCtrlGridImageIndex"));
    DBCtrlGridImageIndex->SetColCount(5);
    DBCtrlGridImageIndex->SetRowCount(3);
    DBCtrlGridImageIndex->OnImageClick = [this] { DBImageIndexClick(this); };
    DBCtrlGridImageIndex->OnImageDblClick = [this] { DBImageIndexDblClick(this); };
    DBCtrlGridImageIndex->OnTitleClick = [this] { DBTextTitleClick(this); };
    DBCtrlGridImageIndex->OnGridClick = [this] { DBCtrlGridImageIndexClick(this); };
    DBCtrlGridImageIndex->OnMouseMove = [this](Qt::KeyboardModifiers, const QPoint&) { DBImageIndexMouseMove(this); };
    // Returns the text colour first and the background second. It asks the store on each call, so
    // a changed selection shows after a repaint; without a store window the title counts as not
    // selected.
    DBCtrlGridImageIndex->TitleColors = [](int recNo) {
        const bool selected
            = FormImageIndex && FormImageIndex->Browser.IsSelected && FormImageIndex->Browser.IsSelected(recNo);
        return selected ? std::pair<TColor, TColor> { clBlack, clLime } : std::pair<TColor, TColor> { clWhite, clNavy };
    };

    PanelCtrlArea = new TPanel(this);
    PanelCtrlArea->setObjectName(QStringLiteral("PanelCtrlArea"));
    QWidget* c = PanelCtrlArea;

    KyrGroupBoxImageCtrl = Group(c, "KyrGroupBoxImageCtrl", "Operation", 8, 4, 176, 72);
    KyrBtnExportImage = Button(KyrGroupBoxImageCtrl, "KyrBtnExportImage", "Export", 8, 24, 78);
    KyrBtnDeleteImage = Button(KyrGroupBoxImageCtrl, "KyrBtnDeleteImage", "Delete", 90, 24, 78);
    KyrBtnExportImage->OnClick = [this](QObject* s) { KyrBtnExportImageClick(s); };
    KyrBtnDeleteImage->OnClick = [this](QObject* s) { KyrBtnDeleteImageClick(s); };

    KyrGroupBoxIndexSize = Group(c, "KyrGroupBoxIndexSize", "Index Size", 188, 4, 176, 72);
    ComboBoxIndexSize = new TComboBox(KyrGroupBoxIndexSize);
    ComboBoxIndexSize->setObjectName(QStringLiteral("ComboBoxIndexSize"));
    ComboBoxIndexSize->setStyle(TComboBoxStyle::csDropDownList);
    ComboBoxIndexSize->setItems({ QStringLiteral("Small"), QStringLiteral("Middle"), QStringLiteral("Large") });
    ComboBoxIndexSize->setGeometry(8, 30, 160, 28);
    ComboBoxIndexSize->OnChange = [this](QObject* s) { ComboBoxIndexSizeChange(s); };

    KyrGroupBoxFolderCtrl = Group(c, "KyrGroupBoxFolderCtrl", "Image Folder", 8, 80, 356, 112);
    ShapeFolderName = new TShape(KyrGroupBoxFolderCtrl);
    ShapeFolderName->setObjectName(QStringLiteral("ShapeFolderName"));
    ShapeFolderName->setGeometry(8, 24, 340, 30);
    ShapeFolderName->setBrushColor(clNavy);
    ShapeFolderName->setPenColor(clWhite);
    DBTextImageFolderName = new TLabel(KyrGroupBoxFolderCtrl);
    DBTextImageFolderName->setObjectName(QStringLiteral("DBTextImageFolderName"));
    DBTextImageFolderName->setGeometry(14, 27, 328, 24);
    DBTextImageFolderName->setFontColor(clWhite);
    KyrBtnChangeImageFolder = Button(KyrGroupBoxFolderCtrl, "KyrBtnChangeImageFolder", "Select Image Folder", 8, 62, 340);
    KyrBtnChangeImageFolder->OnClick = [this](QObject* s) { KyrBtnChangeImageFolderClick(s); };

    KyrGroupBoxTargetMonitor = Group(c, "KyrGroupBoxTargetMonitor", "Target Monitor", 8, 196, 176, 72);
    KyrBtnSubScreen = Button(KyrGroupBoxTargetMonitor, "KyrBtnSubScreen", "Sub", 8, 24, 78);
    KyrBtnMainScreen = Button(KyrGroupBoxTargetMonitor, "KyrBtnMainScreen", "Main", 90, 24, 78);
    // The two share a group so that pressing one releases the other; TargetScreen reads only the
    // Sub button and depends on that.
    for (TKyrBtn* b : { KyrBtnSubScreen, KyrBtnMainScreen })
        b->setGroupIndex(1);
    KyrBtnMainScreen->setDown(true);

    KyrGroupBoxSavingImage = Group(c, "KyrGroupBoxSavingImage", "Saving Image", 188, 196, 176, 132);
    BtnSave = Button(KyrGroupBoxSavingImage, "BtnSave", "Save", 8, 24, 160);
    BtnSave->setToolTip(QStringLiteral("Save Image To Selected Folder"));
    BtnSave->OnClick = [this](QObject* s) { BtnSaveClick(s); };
    KyrGroupBoxImgType = Group(KyrGroupBoxSavingImage, "KyrGroupBoxImgType", "Type", 8, 68, 160, 56);
    RadioButtonJpeg = Radio(KyrGroupBoxImgType, "RadioButtonJpeg", "JPEG", 8, 24, 70);
    RadioButtonBmp = Radio(KyrGroupBoxImgType, "RadioButtonBmp", "Bitmap", 80, 24, 76);
    RadioButtonJpeg->setChecked(true);
    // The clicked signal comes from the user and not from setChecked, so setting the buttons from
    // the saved type in FormCreate does not write the setting again.
    QObject::connect(RadioButtonJpeg, &QRadioButton::clicked, this, [this] { RadioButtonJpegClick(this); });
    QObject::connect(RadioButtonBmp, &QRadioButton::clicked, this, [this] { RadioButtonBmpClick(this); });

    PageControlImageInfo = new TPageControl(c);
    PageControlImageInfo->setObjectName(QStringLiteral("PageControlImageInfo"));
    PageControlImageInfo->setGeometry(4, 336, 364, 420);
    TabSheetImageInfo = new TTabSheet(PageControlImageInfo, QStringLiteral("Image Info."));
    TabSheetImageInfo->setObjectName(QStringLiteral("TabSheetImageInfo"));
    TabSheetFolderInfo = new TTabSheet(PageControlImageInfo, QStringLiteral("Folder Option"));
    TabSheetFolderInfo->setObjectName(QStringLiteral("TabSheetFolderInfo"));
    TabSheetUtility = new TTabSheet(PageControlImageInfo, QStringLiteral("Utility"));
    TabSheetUtility->setObjectName(QStringLiteral("TabSheetUtility"));

    // Each row carries the address of the member that is to hold its value label, so one loop can
    // create the labels and fill the members.
    struct InfoRow {
        const char* caption;
        TKyrLabel** label;
        const char* name;
    };
    const InfoRow rows[] = {
        { "Title", &KyrLabelInfoTitle, "KyrLabelInfoTitle" },
        { "Date/Time", &KyrLabelInfoDateTime, "KyrLabelInfoDateTime" },
        { "Scale (um)", &KyrLabelInfoScale, "KyrLabelInfoScale" },
        { "Defect ID", &KyrLabelInfoDefectID, "KyrLabelInfoDefectID" },
        { "Tilt (deg)", &KyrLabelInfoTilt, "KyrLabelInfoTilt" },
        { "Class Code", &KyrLabelInfoClassCode, "KyrLabelInfoClassCode" },
        { "Beam Mode", &KyrLabelInfoBeam, "KyrLabelInfoBeam" },
        { "Pixel", &KyrLabelInfoPixel, "KyrLabelInfoPixel" },
        { "Image Src.", &KyrLabelInfoDetector, "KyrLabelInfoDetector" },
        { "Acc(KV)", &KyrLabelInfoAcc, "KyrLabelInfoAcc" },
        { "ApNo.", &KyrLabelInfoApNo, "KyrLabelInfoApNo" },
        { "User", &KyrLabelInfoUser, "KyrLabelInfoUser" },
        { "Current(pA)", &KyrLabelInfoCurrent, "KyrLabelInfoCurrent" },
    };
    int y = 8;
    for (const InfoRow& r : rows) {
        auto* caption = new TLabel(QLatin1String(r.caption), TabSheetImageInfo);
        caption->setGeometry(8, y, 110, 24);
        auto* value = new TKyrLabel(TabSheetImageInfo);
        value->setObjectName(QLatin1String(r.name));
        value->setGeometry(120, y, 230, 24);
        *r.label = value;
        // Rows are 28 apart: the thirteenth starts at 8 + 12 * 28 = 344 and ends at 368, within
        // the 420 high page control.
        y += 28;
    }

    FolderOption = new TFolderOptionPage(TabSheetFolderInfo);
    FolderOption->setGeometry(0, 0, 356, 390);

    auto* sorting = Group(TabSheetUtility, "KyrGroupBoxSorting", "Sorting Image", 8, 8, 340, 64);
    RadioButtonTitle = Radio(sorting, "RadioButtonTitle", "Image Title", 12, 28, 140);
    RadioButtonDateTime = Radio(sorting, "RadioButtonDateTime", "Date / Time", 170, 28, 140);
    RadioButtonDateTime->setChecked(true);
    for (QRadioButton* r : { RadioButtonTitle, RadioButtonDateTime })
        QObject::connect(r, &QRadioButton::clicked, this, [this] { RadioButtonDateTimeClick(this); });
    KyrBtnSwapDisplay = Button(TabSheetUtility, "KyrBtnSwapDisplay", "Swap Display", 8, 84, 160);
    KyrBtnSwapDisplay->setVisible(false);
    KyrBtnSwapDisplay->OnClick = [this](QObject* s) { KyrBtnSwapDisplayClick(s); };
    // Needed here because Qt holds back the resize event of a hidden widget until it is shown.
    layoutGrid();
}

void TFormImageIndexExtraView::FormCreate(QObject*)
{
    // Any type other than bitmap selects JPEG, so an unknown setting still leaves one button
    // checked.
    const bool jpeg = appvalues::StoreImageType() != imagestore::kStoreBitmap;
    (jpeg ? RadioButtonJpeg : RadioButtonBmp)->setChecked(true);
    move(0, 0);
    ComboBoxIndexSize->setItemIndex(1);
    for (QWidget* w : { static_cast<QWidget*>(KyrLabelInfoTitle), static_cast<QWidget*>(DBTextImageFolderName),
             static_cast<QWidget*>(FolderOption->DBEditExportDirPath), static_cast<QWidget*>(KyrLabelInfoUser) }) {
        QFont font = w->font();
        SetLocaleFont(font);
        w->setFont(font);
    }
    if (FormImageIndex) {
        // The thumbnails offer the store's own menu of the image list.
        DBCtrlGridImageIndex->setContextMenuPolicy(Qt::CustomContextMenu);
        // The position arrives in the grid's coordinates, while popup wants screen coordinates.
        QObject::connect(DBCtrlGridImageIndex, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
            if (FormImageIndex && FormImageIndex->PopupMenuImageIndex)
                FormImageIndex->PopupMenuImageIndex->popup(DBCtrlGridImageIndex->mapToGlobal(at));
        });
        DBCtrlGridImageIndex->SetDataSource(FormImageIndex->DataSourceImageIndex.get());
        FolderOption->SetDataSource(FormImageIndex->DataSourceImageFolder.get());
        TableModel* images = FormImageIndex->DataSourceImageIndex.get();
        QObject::connect(images, &TableModel::currentRowChanged, this, [this](int) { showImageInfo(); });
        QObject::connect(images, &QAbstractItemModel::modelReset, this, [this] { showImageInfo(); });
        TableModel* folders = FormImageIndex->DataSourceImageFolder.get();
        // Looks the folder table up at each signal rather than keeping a pointer, and shows an
        // empty name while the table is closed or empty.
        auto showName = [this] {
            Table* t = FormImageIndex ? FormImageIndex->TableImageFolder.get() : nullptr;
            DBTextImageFolderName->setText(
                t && t->Active() && !t->IsEmpty() ? t->FieldByName(QStringLiteral("Name")).AsString() : QString());
        };
        QObject::connect(folders, &TableModel::currentRowChanged, this, showName);
        QObject::connect(folders, &QAbstractItemModel::modelReset, this, showName);
    }
}

void TFormImageIndexExtraView::FormShow(QObject*)
{
    setWindowState(windowState() | Qt::WindowMaximized);
    FormResize(this);
    PageControlImageInfo->setActivePage(TabSheetImageInfo);
    FLastClickTime = NowMs();
    // -1 stands for no earlier click, so the first click after a show is not taken for the second
    // of a pair.
    FLastClickRecNo = -1;
    showImageInfo();
}

// Closing this view closes the store window as well; the close action is left as it came in.
void TFormImageIndexExtraView::FormClose(QObject*, TCloseAction&)
{
    if (FormImageIndex)
        FormImageIndex->Close();
}

// The order matters: FormResize reads the grid's size, which layoutGrid has just set.
void TFormImageIndexExtraView::resizeEvent(QResizeEvent* event)
{
    TForm::resizeEvent(event);
    layoutGrid();
    FormResize(this);
}

// The panel keeps its width and the grid takes the rest: a 1280 wide window leaves 908. In a
// window narrower than the panel the grid shrinks to 0 and the panel starts at the left edge.
void TFormImageIndexExtraView::layoutGrid()
{
    const int gridWidth = std::max(0, width() - kControlWidth);
    DBCtrlGridImageIndex->setGeometry(0, 0, gridWidth, height());
    PanelCtrlArea->setGeometry(gridWidth, 0, kControlWidth, height());
}

// Finds how many cells of about the chosen edge fit, as columns by rows. An index other than 0 or
// 2, -1 included, means the middle size.
QSize TFormImageIndexExtraView::GridSizeFor(int width, int height, int sizeIndex)
{
    int edge = 200;
    if (sizeIndex == 0)
        edge = 100;
    else if (sizeIndex == 2)
        edge = 400;
    // Rounds to the nearest count instead of down, and by default a half goes to the even number:
    // 908 by 900 at an edge of 200 gives 4.54 and 4.5, hence 5 columns and 4 rows.
    return { static_cast<int>(std::nearbyint(static_cast<double>(width) / edge)),
        static_cast<int>(std::nearbyint(static_cast<double>(height) / edge)) };
}

void TFormImageIndexExtraView::FormResize(QObject*)
{
    const QSize n
        = GridSizeFor(DBCtrlGridImageIndex->width(), DBCtrlGridImageIndex->height(), ComboBoxIndexSize->ItemIndex());
    DBCtrlGridImageIndex->SetColCount(n.width());
    DBCtrlGridImageIndex->SetRowCount(n.height());
}

void TFormImageIndexExtraView::ComboBoxIndexSizeChange(QObject* Sender)
{
    FormResize(Sender);
}

// The title colours come from the store's selection and not from the model's data, so a change of
// selection needs this repaint.
void TFormImageIndexExtraView::repaintGrid()
{
    DBCtrlGridImageIndex->update();
}

// Passes the click to the store, then treats a second click on the same record within a second as
// a request to load, which catches pairs too slow for the system's double click. The record number
// is read after the store's handler has run.
void TFormImageIndexExtraView::DBImageIndexClick(QObject*)
{
    if (FormImageIndex && FormImageIndex->Browser.ThumbnailClick)
        FormImageIndex->Browser.ThumbnailClick(this);
    repaintGrid();
    Table* t = ImageTable();
    const int recNo = t ? t->RecNo() : 0;
    // Each click renews the time: with quick loads, clicks on record 7 at 0, 800 and 1500 ms load
    // at the second and again at the third, 700 ms later. A click on another record in between
    // breaks the pair.
    if (NowMs() - FLastClickTime < 1000 && recNo == FLastClickRecNo)
        LoadToTarget();
    // Taken after the load, so the time spent loading does not use up the second allowed for the
    // next click.
    FLastClickTime = NowMs();
    FLastClickRecNo = recNo;
}

// A true double click loads without the time and record test, and leaves the remembered click as
// it was.
void TFormImageIndexExtraView::DBImageIndexDblClick(QObject*)
{
    if (FormImageIndex && FormImageIndex->Browser.ThumbnailClick)
        FormImageIndex->Browser.ThumbnailClick(this);
    repaintGrid();
    LoadToTarget();
}

void TFormImageIndexExtraView::DBTextTitleClick(QObject*)
{
    if (FormImageIndex && FormImageIndex->Browser.TitleClick)
        FormImageIndex->Browser.TitleClick(this);
    repaintGrid();
}

void TFormImageIndexExtraView::DBCtrlGridImageIndexClick(QObject*)
{
    if (FormImageIndex && FormImageIndex->Browser.ThumbnailClick)
        FormImageIndex->Browser.ThumbnailClick(this);
    repaintGrid();
}

void TFormImageIndexExtraView::DBImageIndexMouseMove(QObject*)
{
    if (FormImageIndex)
        FormImageIndex->UpdateImageFolderData(this);
}

// Stands in for a press of the button: the state is set, then the handler is called by hand if
// there is one. 0 means Sub, any other number Main.
void TFormImageIndexExtraView::SetTargetScreen(int screen)
{
    TKyrBtn* target = screen == 0 ? KyrBtnSubScreen : KyrBtnMainScreen;
    target->setDown(true);
    if (target->OnClick)
        target->OnClick(target);
}

int TFormImageIndexExtraView::TargetScreen() const
{
    return KyrBtnSubScreen->Down() ? 0 : 1;
}

// Hands the target screen to the store's load function. Without a screen manager, a record for
// that screen or its scan control, it ends silently.
void TFormImageIndexExtraView::LoadToTarget()
{
    const int screen = TargetScreen();
    const TScreenCtrl* target = ScreenManager ? ScreenManager->RecordOf(screen) : nullptr;
    if (!target || !target->ScanCtrl)
        return;
    // Refused only when both hold: the target is scanning and the beam kinds reported for 0 and 1
    // differ. With equal kinds a scanning target still goes on to the load.
    if (ScreenManager->IsScanning(screen) && ScreenManager->GetBeamKind(1) != ScreenManager->GetBeamKind(0)) {
        MessageDlgPos(QStringLiteral("Can Not load specified image because the beam is being operated."),
            TMsgDlgType::mtError, mbOK, 0, 400, 400);
        return;
    }
    if (FormImageIndex && FormImageIndex->Browser.LoadToScreen)
        FormImageIndex->Browser.LoadToScreen(screen);
}

// Needs the same target as a load, but a running scan does not stop it here.
void TFormImageIndexExtraView::BtnSaveClick(QObject*)
{
    const int screen = TargetScreen();
    const TScreenCtrl* target = ScreenManager ? ScreenManager->RecordOf(screen) : nullptr;
    if (!target || !target->ScanCtrl)
        return;
    if (FormImageIndex && FormImageIndex->Browser.SaveFromScreen)
        FormImageIndex->Browser.SaveFromScreen(screen);
}

void TFormImageIndexExtraView::KyrBtnChangeImageFolderClick(QObject*)
{
    if (FormImageIndex)
        FormImageIndex->ChangeImageFolder();
    repaintGrid();
}

void TFormImageIndexExtraView::KyrBtnExportImageClick(QObject*)
{
    if (FormImageIndex && FormImageIndex->Browser.ExportSelected)
        FormImageIndex->Browser.ExportSelected(this);
}

void TFormImageIndexExtraView::KyrBtnDeleteImageClick(QObject*)
{
    if (FormImageIndex && FormImageIndex->Browser.DeleteSelected)
        FormImageIndex->Browser.DeleteSelected(this);
    repaintGrid();
}

// Keeps the sort order in the store window, so it is noted even while the image table is closed,
// then applies it to the open table and goes to the first row.
void TFormImageIndexExtraView::RadioButtonDateTimeClick(QObject*)
{
    if (!FormImageIndex)
        return;
    if (RadioButtonDateTime->isChecked())
        FormImageIndex->SortIndexName = QStringLiteral("DateTime");
    else if (RadioButtonTitle->isChecked())
        FormImageIndex->SortIndexName = QStringLiteral("Title");
    if (Table* t = ImageTable()) {
        // If switching the index fails, the message is shown, the move to the first row is skipped
        // and the handler goes on.
        try {
            t->SetIndexName(FormImageIndex->SortIndexName);
            t->First();
        } catch (const Exception& e) {
            MessageDlgPos(e.Message(), TMsgDlgType::mtError, mbOK, 0, 400, 400);
        }
    }
    // The titles ask for the selection by record number, and a new order can put other images at
    // those numbers, so the marks are cleared.
    if (FormImageIndex->Browser.ClearImageSelection)
        FormImageIndex->Browser.ClearImageSelection();
    repaintGrid();
}

void TFormImageIndexExtraView::RadioButtonJpegClick(QObject*)
{
    if (RadioButtonJpeg->isChecked() && KyrSysInfo)
        appvalues::SetStoreImageType(imagestore::kStoreJpeg);
}

void TFormImageIndexExtraView::RadioButtonBmpClick(QObject*)
{
    if (RadioButtonBmp->isChecked() && KyrSysInfo)
        appvalues::SetStoreImageType(imagestore::kStoreBitmap);
}

// Moves a left edge to the monitor mirrored in the list, keeping its distance from that monitor's
// left edge. With lefts 0 and 1280, a window at 100 on monitor 0 goes to 100 - 0 + 1280 = 1380,
// and from monitor 1 back to 100. The middle one of three maps to itself, and an index outside the
// list, such as the -1 of a failed indexOf, leaves the position unchanged.
int TFormImageIndexExtraView::SwappedLeft(int left, const QList<int>& monitorLefts, int m)
{
    const int n = static_cast<int>(monitorLefts.size());
    if (m < 0 || m >= n)
        return left;
    return left - monitorLefts[m] + monitorLefts[n - 1 - m];
}

void TFormImageIndexExtraView::KyrBtnSwapDisplayClick(QObject*)
{
    const Qt::WindowStates state = windowState();
    // A maximized window is tied to its monitor, so it is set to normal for the move; the saved
    // state is put back afterwards.
    setWindowState(Qt::WindowNoState);
    const QList<QScreen*> screens = QGuiApplication::screens();
    QList<int> lefts;
    for (const QScreen* s : screens)
        lefts << s->geometry().left();
    const int m = static_cast<int>(screens.indexOf(screen()));
    move(SwappedLeft(x(), lefts, m), y());
    setWindowState(state);
}

// Fills the info labels from the record under the cursor. Runs on cursor moves, on model resets
// and on show.
void TFormImageIndexExtraView::showImageInfo()
{
    Table* t = ImageTable();
    // A record still being inserted is not shown; it blanks the labels just as an empty or closed
    // table does.
    const bool row = t && !t->IsEmpty() && t->State() != TDataSetState::dsInsert;
    auto put = [&](TKyrLabel* label, const char* field) { label->setText(row ? FieldText(*t, field) : QString()); };
    put(KyrLabelInfoTitle, "Title");
    put(KyrLabelInfoUser, "User");
    put(KyrLabelInfoDateTime, "DateTime");
    put(KyrLabelInfoAcc, "ACC");
    put(KyrLabelInfoApNo, "ApNo");
    put(KyrLabelInfoCurrent, "Current");
    put(KyrLabelInfoScale, "Scale");
    put(KyrLabelInfoPixel, "Pixel");
    put(KyrLabelInfoBeam, "Beam");
    put(KyrLabelInfoTilt, "StageT");
    put(KyrLabelInfoDetector, "Detector");
    put(KyrLabelInfoDefectID, "DefectID");
    put(KyrLabelInfoClassCode, "Class");
}
