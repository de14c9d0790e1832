#include "foundation/link/InstrumentLink.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "stage/PmemPanel.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QDir>
#include <QLoggingCategory>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MainStrip.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/PictureScale.h"
#include "screens/ImageInfo.h"
#include "screens/ScreenCtrl.h"
#include "screens/eds/EDSMessage.h"
#include "screens/manager/Monitors.h"
#include "screens/manager/ScreenManager.h"
#include "stage/posmem.h"

Q_LOGGING_CATEGORY(lcPosMem, "kyr.stage.posmem")

TPmForm* PmForm = nullptr;

namespace
{
constexpr const char* kTableName = "posmem.tab";
constexpr const char* kMemoFolder = "PosiMemo";
constexpr int kThumbnailSide = 200;
constexpr int kRowGap = 22;
constexpr double kSameWithin = 10.0;
constexpr int kPmemMoveMode = 4;

QString withSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString homePath()
{
    return KyrSysInfo ? KyrSysInfo->GetHomePath() : JoinPath(KyrRoot(), QStringLiteral("Data"));
}

// The placeholder: a grey square crossed out.
QImage placeholderPicture()
{
    QImage image(kThumbnailSide, kThumbnailSide, QImage::Format_RGB32);
    image.fill(QColor(192, 192, 192));
    QPainter p(&image);
    p.setPen(QPen(QColor(128, 0, 0), 6));
    p.drawLine(30, 30, kThumbnailSide - 30, kThumbnailSide - 30);
    p.drawLine(kThumbnailSide - 30, 30, 30, kThumbnailSide - 30);
    return image;
}

TKyrBtn* topButton(QWidget* parent, const char* name, const char* caption, const char* hint, int x, int w)
{
    auto* b = new TKyrBtn(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setCaption(QString::fromLatin1(caption));
    if (hint)
        b->setToolTip(QString::fromLatin1(hint));
    b->setGeometry(x, 6, w, 30);
    return b;
}
} // namespace

TPmForm::TPmForm(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("PmForm"));
    setWindowTitle(QStringLiteral("Position Memory"));
    setStayOnTop(true);
    resize(650, 500);
    pekeImage = placeholderPicture();
    Folder = withSlash(MapWindowsPath(QStringLiteral("C:\\Temp\\")));

    PanelTop = new TPanel(this);
    PanelTop->setObjectName(QStringLiteral("PanelTop"));
    PanelTop->setGeometry(0, 0, 650, 60);
    BtnRegister = topButton(PanelTop, "BtnRegister", "Save Position", "Save Current Position", 6, 110);
    BtnRegister->OnClick = [this](QObject* s) { BtnRegisterClick(s); };
    MovePos = topButton(PanelTop, "MovePos", "Move Stage", "Go to Select Position (Double Click Image)", 120, 100);
    MovePos->OnClick = [this](QObject* s) { MovePosClick(s); };
    KyrBtn_PosDelete
        = topButton(PanelTop, "KyrBtn_PosDelete", "Delete Position", "Delete Selected Position Data", 224, 110);
    KyrBtn_PosDelete->OnClick = [this](QObject* s) { KyrBtn_PosDeleteClick(s); };
    KyrBtnSubScreen = topButton(PanelTop, "KyrBtnSubScreen", "Sub", nullptr, 340, 50);
    KyrBtnMainScreen = topButton(PanelTop, "KyrBtnMainScreen", "Main", nullptr, 392, 50);
    for (TKyrBtn* b : { KyrBtnSubScreen, KyrBtnMainScreen }) {
        b->setGroupIndex(1);
        b->OnClick = [this](QObject* s) { ScreenButtonClick(s); };
    }
    KyrBtnMainScreen->setDown(true);
    GroupBoxLocation = new TGroupBox(QStringLiteral("Data Location"), PanelTop);
    GroupBoxLocation->setObjectName(QStringLiteral("GroupBoxLocation"));
    GroupBoxLocation->setGeometry(450, 2, 190, 54);
    RadioButtonUser = new QRadioButton(QStringLiteral("Personal"), GroupBoxLocation);
    RadioButtonUser->setObjectName(QStringLiteral("RadioButtonUser"));
    RadioButtonUser->setGeometry(10, 22, 80, 22);
    RadioButtonUser->setChecked(true);
    RadioButtonCommon = new QRadioButton(QStringLiteral("Common"), GroupBoxLocation);
    RadioButtonCommon->setObjectName(QStringLiteral("RadioButtonCommon"));
    RadioButtonCommon->setGeometry(100, 22, 80, 22);
    connect(RadioButtonUser, &QRadioButton::clicked, this, [this] { RadioButtonUserClick(); });
    connect(RadioButtonCommon, &QRadioButton::clicked, this, [this] { RadioButtonCommonClick(); });

    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox->verticalScrollBar()->setSingleStep(48);
    ScrollContent = new QWidget();
    ScrollContent->setObjectName(QStringLiteral("ScrollContent"));
    ScrollBox->setWidget(ScrollContent);
    ScrollBox->setGeometry(0, 60, 650, 440);
    connect(ScrollBox->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { BuildVisible(); });

    PopupMenu = new QMenu(this);
    for (int size : { 80, 120, 160, 200 })
        connect(PopupMenu->addAction(QStringLiteral("%1x%1").arg(size)), &QAction::triggered, this,
            [this, size] { sizeClick(size); });
    connect(PopupMenu->addAction(QStringLiteral("Clear All")), &QAction::triggered, this, [this] { ClearAllMem1Click(); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& at) { PopupMenu->popup(mapToGlobal(at)); });
}

TPmForm::~TPmForm()
{
    if (PmForm == this)
        PmForm = nullptr;
}

QString TPmForm::PersonalFolder() const
{
    QString path = homePath();
    maintewindow::GetUserDataPath(KyrSysInfo ? KyrSysInfo->UserId : -1, path);
    return withSlash(JoinPath(path, QString::fromLatin1(kMemoFolder)));
}

QString TPmForm::CommonFolder() const
{
    return withSlash(JoinPath(homePath(), QString::fromLatin1(kMemoFolder)));
}

void TPmForm::freeEntries()
{
    for (Tposmem* e : Entries)
        delete e;
    Entries.clear();
    Selected = nullptr;
}

// ---- the table

void TPmForm::LoadFolder(const QString& folder)
{
    freeEntries();
    Folder = withSlash(folder);
    QDir().mkpath(Folder);
    const QString path = Folder + QString::fromLatin1(kTableName);
    QFile file(path);
    if (!file.exists()) {
        (void)SaveTable(false);
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        (void)MessageDlg(QStringLiteral("Cannot open ") + path, TMsgDlgType::mtWarning, mbOK);
        return;
    }
    posmemtable::Decoded decoded;
    if (!posmemtable::Decode(file.readAll(), decoded)) {
        (void)MessageDlg(path + QStringLiteral(" is damaged: it holds no record count. No positions were read."),
            TMsgDlgType::mtWarning, mbOK);
        return;
    }
    if (decoded.Short)
        (void)MessageDlg(Format(QStringLiteral("%s lists %d positions but holds only %d; the others are lost."),
                             { path, decoded.DeclaredCount, static_cast<int>(decoded.Records.size()) }),
            TMsgDlgType::mtWarning, mbOK);
    if (decoded.Records.empty())
        return;
    for (const TPosMemRecord& r : decoded.Records)
        (void)AddEntry(r);
    setimgsize(100);
}

bool TPmForm::SaveTable(bool withThumbnails)
{
    const QString path = Folder + QString::fromLatin1(kTableName);
    std::vector<TPosMemRecord> records;
    QStringList replaced;
    for (Tposmem* e : Entries) {
        if (withThumbnails)
            (void)e->SaveThumbnail(Folder);
        records.push_back(e->Record);
        if (e->CommentReplaced)
            replaced << e->Record.Comment;
    }
    const QByteArray bytes = posmemtable::Encode(records);
    QDir().mkpath(Folder);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        (void)MessageDlg(QStringLiteral("Cannot open ") + path, TMsgDlgType::mtWarning, mbOK);
        return false;
    }
    if (!replaced.isEmpty()) {
        // The table holds ANSI text only, as the instrument's own tables do.
        for (Tposmem* e : Entries)
            e->CommentReplaced = false;
        qCWarning(lcPosMem) << "comments with characters outside ANSI saved with '?':" << replaced;
        (void)MessageDlg(QStringLiteral("Characters that a position comment cannot hold were saved as '?':\r\n")
                             + replaced.join(QStringLiteral("\r\n")),
            TMsgDlgType::mtWarning, mbOK);
    }
    return true;
}

Tposmem* TPmForm::AddEntry(const TPosMemRecord& record)
{
    // The tile's controls and thumbnail come when it scrolls into view
    // (BuildVisible).
    auto* entry = new Tposmem(this, ScrollContent);
    entry->setwSize(imgsize_);
    entry->SetEntry(record.FileName, record.Comment, record.X, record.Y, record.Z, record.T, record.R);
    entry->Record.FileNameBytes = record.FileNameBytes;
    entry->Record.CommentBytes = record.CommentBytes;
    Entries.push_back(entry);
    return entry;
}

Tposmem* TPmForm::AddEntryAndSave(const TPosMemRecord& record)
{
    Tposmem* entry = AddEntry(record);
    (void)SaveTable(true);
    entry->Select();
    Relayout();
    return entry;
}

void TPmForm::RemoveEntry(Tposmem* entry)
{
    const auto it = std::find(Entries.begin(), Entries.end(), entry);
    if (it == Entries.end())
        return;
    Entries.erase(it);
    entry->DeleteThumbnail(Folder);
    (void)SaveTable(true);
    Relayout();
}

void TPmForm::DeleteEntry(Tposmem* entry)
{
    RemoveEntry(entry);
    if (Selected == entry)
        Selected = nullptr;
    entry->hide();
    entry->deleteLater();
}

// ---- layout

void TPmForm::setimgsize(int size)
{
    if (size <= 0)
        return;
    layingOut_ = true;
    const int columns = std::max(1, width() / size);
    int top = 8;
    int column = 0;
    for (size_t i = 0; i < Entries.size(); ++i) {
        Tposmem* e = Entries[i];
        if (e->wSize() != size)
            e->setwSize(size);
        e->move(column * size + 2, top);
        if (++column == columns && i + 1 < Entries.size()) {
            column = 0;
            top += size + kRowGap;
        }
        if (i + 1 == Entries.size())
            imgsize_ = size;
    }
    ScrollContent->resize(std::max(1, width() - 20), Entries.empty() ? 1 : top + size + kRowGap);
    layingOut_ = false;
    if (Selected)
        ScrollBox->ensureWidgetVisible(Selected);
    BuildVisible();
}

void TPmForm::BuildVisible()
{
    if (Entries.empty())
        return;
    // The rows the scroll box shows, found from the tiles' grid (a tile's
    // place follows from its index, as setimgsize lays them out), and a row
    // on either side.
    const int size = std::max(1, imgsize_);
    const int rowPitch = size + kRowGap;
    const int columns = std::max(1, width() / size);
    const int top = ScrollBox->verticalScrollBar()->value();
    const int firstRow = std::max(0, (top - 8) / rowPitch - 1);
    const int lastRow = std::max(0, (top + ScrollBox->height() - 8) / rowPitch + 1);
    const size_t first = static_cast<size_t>(firstRow) * static_cast<size_t>(columns);
    const size_t last = std::min(Entries.size(), static_cast<size_t>(lastRow + 1) * static_cast<size_t>(columns));
    for (size_t i = first; i < last; ++i)
        Entries[i]->Build(Folder);
}

void TPmForm::resizeEvent(QResizeEvent* event)
{
    TForm::resizeEvent(event);
    PanelTop->resize(width(), PanelTop->height());
    ScrollBox->setGeometry(0, PanelTop->height(), width(), std::max(1, height() - PanelTop->height()));
    if (!layingOut_)
        Relayout();
}

// ---- registering

bool TPmForm::ReadPositionForImage(TPosMemRecord& record)
{
    if (!KyrCom || !ScreenManager)
        return false;
    float x = 0, y = 0, z = 0, t = 0, r = 0;
    KyrCom->GetStagePosition(x, y, z, t, r);
    const TImageInfo* info = ScreenManager->GetImageInfo(SelectedScreen == stMain ? 1 : 0);
    if (!info)
        return false;
    const std::array<double, 5> stage { x, y, z, t, r };
    const std::array<double, 5> image { info->PosiX * 1000.0, info->PosiY * 1000.0, info->PosiZ * 1000.0,
        info->PosiT * 1000.0, info->PosiR * 1000.0 };
    bool differs = false;
    for (size_t i = 0; i < stage.size(); ++i)
        differs = differs || std::fabs(image[i] - stage[i]) >= kSameWithin;
    const std::array<double, 5>* chosen = &image;
    if (differs) {
        const int answer = MessageDlgPos(QStringLiteral("Image position and current stage position are Not same.\r"
                                                        "Do you save the image position ?\r"
                                                        "If you choose NO, the current stage position is saved."),
            TMsgDlgType::mtWarning, mbYes | mbNo | mbAbort, 0, 400, 400);
        if (answer == mrNo)
            chosen = &stage;
        else if (answer != mrYes)
            return false;
    }
    record.X = static_cast<int32_t>(Round((*chosen)[0]));
    record.Y = static_cast<int32_t>(Round((*chosen)[1]));
    record.Z = static_cast<int32_t>(Round((*chosen)[2]));
    record.T = static_cast<int32_t>(Round((*chosen)[3]));
    record.R = static_cast<int32_t>(Round((*chosen)[4]));
    return true;
}

QString TPmForm::NewThumbnailName() const
{
    const QString stamp = FormatDateTime(QStringLiteral("yymmdd-hhnnss"), Now());
    auto taken = [this](const QString& name) {
        if (QFile::exists(Folder + name))
            return true;
        return std::any_of(Entries.begin(), Entries.end(), [&](const Tposmem* e) { return e->FileName == name; });
    };
    const int start = static_cast<int>(QRandomGenerator::global()->bounded(1000));
    for (int k = 0; k < 1000; ++k) {
        const QString name = stamp + QStringLiteral("-%1.bmp").arg((start + k) % 1000);
        if (!taken(name))
            return name;
    }
    return {};
}

void TPmForm::SaveThumbnailImage(const QString& fileName, int sourceWidth, int sourceHeight)
{
    if (!ScreenManager)
        return;
    if (TAxScanForm* scan = ScreenManager->GetScanControl(SelectedScreen == stMain ? 1 : 0))
        (void)scan->SaveThumbnail(Folder + fileName, 0, 0, sourceWidth, sourceHeight, kThumbnailSide, kThumbnailSide);
}

Tposmem* TPmForm::RegisterPosition(TScreenType screen, int, int, int sourceWidth, int sourceHeight)
{
    SelectedScreen = screen;
    (screen == stMain ? KyrBtnMainScreen : KyrBtnSubScreen)->setDown(true);
    TPosMemRecord record;
    try {
        if (!ReadPositionForImage(record))
            return nullptr;
    } catch (const Exception& e) {
        HandleException(e);
        return nullptr;
    }
    record.FileName = NewThumbnailName();
    if (record.FileName.isEmpty()) {
        (void)MessageDlg(QStringLiteral("No free thumbnail name is left for this second. Please retry."),
            TMsgDlgType::mtWarning, mbOK);
        return nullptr;
    }
    record.Comment = FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn"), Now());
    QDir().mkpath(Folder);
    SaveThumbnailImage(record.FileName, sourceWidth, sourceHeight);
    return AddEntryAndSave(record);
}

void TPmForm::BtnRegisterClick(QObject*)
{
    BtnRegister->hide();
    PanelTop->hide();
    int w = 0, h = 0;
    if (ScreenManager)
        if (TAxScanForm* scan = ScreenManager->GetScanControl(SelectedScreen == stMain ? 1 : 0)) {
            w = PictureSizeOf(scan).width();
            h = PictureSizeOf(scan).height();
        }
    (void)RegisterPosition(SelectedScreen, 0, 0, w, h);
    BtnRegister->show();
    PanelTop->show();
}

// ---- moving and deleting

void TPmForm::MoveToPosition(int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t R)
{
    ShowMainPopupIRView();
    if (!maintewindow::RestoreStageTilt(true))
        return;
    if (!KyrCom)
        return;
    try {
        if (Form_EDSMessage)
            Form_EDSMessage->BeginStageMove();
        KyrCom->MoveStageAll(X, Y, Z, T, R, kPmemMoveMode);
    } catch (const Exception& e) {
        HandleException(e);
    }
}

void TPmForm::MovePosClick(QObject*)
{
    if (Selected)
        MoveToPosition(Selected->Record.X, Selected->Record.Y, Selected->Record.Z, Selected->Record.T, Selected->Record.R);
}

void TPmForm::KyrBtn_PosDeleteClick(QObject*)
{
    if (!Selected)
        return;
    if (MessageDlg(QStringLiteral("Position Data Delete O.K.?"), TMsgDlgType::mtConfirmation, mbYes | mbNo) == mrYes)
        DeleteEntry(Selected);
}

void TPmForm::ClearAllMem1Click()
{
    if (MessageDlg(QStringLiteral("Really Clear All Position ?"), TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    for (Tposmem* e : Entries)
        e->DeleteThumbnail(Folder);
    freeEntries();
    Relayout();
}

void TPmForm::sizeClick(int size)
{
    setimgsize(size);
}

void TPmForm::ScreenButtonClick(QObject*)
{
    SelectedScreen = KyrBtnSubScreen->Down() ? stSub : stMain;
}

// ---- locations

void TPmForm::RadioButtonUserClick()
{
    if (RadioButtonUser->isChecked())
        LoadFolder(PersonalFolder());
}

void TPmForm::RadioButtonCommonClick()
{
    if (RadioButtonCommon->isChecked())
        LoadFolder(CommonFolder());
}

void TPmForm::ApplyUserLevel()
{
    SelectPersonal();
}

void TPmForm::SelectPersonal()
{
    if (RadioButtonUser->isChecked()) {
        RadioButtonUserClick();
        return;
    }
    RadioButtonUser->setChecked(true);
    RadioButtonUserClick();
}

void TPmForm::FormShow(QObject*)
{
    // Centred on the desktop, whole on every monitor layout and clear of
    // the strips at its edges, in front of the pictures it stands over.
    QRect desktop;
    for (const QRect& m : Monitors())
        desktop |= m;
    QRect frame = frameGeometry();
    frame.moveCenter(desktop.center());
    move(frame.topLeft());
    raise();
    QString userPath = homePath();
    maintewindow::GetUserDataPath(KyrSysInfo ? KyrSysInfo->UserId : -1, userPath);
    if (QDir::cleanPath(userPath) == QDir::cleanPath(homePath())) {
        RadioButtonUser->setEnabled(false);
        RadioButtonCommon->setEnabled(false);
        RadioButtonCommon->setChecked(true);
        RadioButtonCommonClick();
    } else {
        RadioButtonUser->setEnabled(true);
        RadioButtonCommon->setEnabled(true);
        (RadioButtonUser->isChecked() ? RadioButtonUser : RadioButtonCommon)->setFocus();
    }
    const QList<QRect> monitors = Monitors();
    const bool wide = monitors.size() >= 2 || (!monitors.isEmpty() && monitors.first().width() > 1280);
    KyrBtnSubScreen->setVisible(wide);
    KyrBtnMainScreen->setVisible(wide);
    if (wide && ScreenManager && ScreenManager->GetActiveScreenCtrl())
        SelectedScreen = ScreenManager->GetActiveScreenCtrl()->ScreenNo == 0 ? stSub : stMain;
    else if (!wide)
        SelectedScreen = stMain;
    (SelectedScreen == stMain ? KyrBtnMainScreen : KyrBtnSubScreen)->setDown(true);
}

void TPmForm::FormClose(QObject*, TCloseAction&)
{
    (void)SaveTable(false);
}

void TPmForm::FormHide(QObject*)
{
    if (RadioButtonCommon->isChecked()) {
        RadioButtonUser->setChecked(true);
        RadioButtonUserClick();
    }
}
