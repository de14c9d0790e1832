/*
 * Runs a modal holder choice and turns its result into stage-limit switches. FormShow binds the
 * grid to the maintenance window's holder table, so the selected row, the model's current row and
 * the picture follow one shared position. The buttons and Escape end the modal loop with mrOk,
 * kNoHolder or mrCancel. SelectHolderFor then switches limit sources according to who asked, while
 * AskMultiStageHolder only reports the answer. The global window must exist before either function
 * can ask anything.
 */
#include "shell/toolwin/SelectHolderTypeII.h"
#include "foundation/windows/ShellTools.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QPixmap>
#include <QTableView>

#include "foundation/windows/MaintenanceSettings.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Table.h"
#include "platform/db/TableModel.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "stage/StageLimit.h"

TFormSelectHolderTypeII* FormSelectHolderTypeII = nullptr;

namespace
{
Q_LOGGING_CATEGORY(lcHolderDlg, "kyr.shell.holder")

constexpr int kNoHolder = 3;
// Source arguments for the stage limits: 0 is passed where all limits go off, 5 where only the
// holder's own source is switched.
constexpr uint8_t kAllSources = 0;
constexpr uint8_t kHolderSource = 5;

QFont arialBold(int pixels)
{
    QFont f(QStringLiteral("Arial"));
    f.setBold(true);
    f.setPixelSize(pixels);
    return f;
}
} // namespace

TFormSelectHolderTypeII::TFormSelectHolderTypeII(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormSelectHolderTypeII"));
    setWindowTitle(QStringLiteral("Select Holder Type"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setStayOnTop(true);
    Position = TPosition::poScreenCenter;
    setFixedSize(533, 289);
    setFont(arialBold(16));

    KyrLabelMessage = new TLabel(this);
    KyrLabelMessage->setObjectName(QStringLiteral("KyrLabelMessage"));
    KyrLabelMessage->setCaption(QStringLiteral("Please select Holder (Limit) Type. "));
    KyrLabelMessage->setFont(arialBold(19));
    KyrLabelMessage->setGeometry(16, 12, 501, 28);

    DBGridMultiStageLimit = new QTableView(this);
    DBGridMultiStageLimit->setObjectName(QStringLiteral("DBGridMultiStageLimit"));
    DBGridMultiStageLimit->setGeometry(16, 52, 281, 172);
    DBGridMultiStageLimit->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridMultiStageLimit->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridMultiStageLimit->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridMultiStageLimit->setShowGrid(true);
    DBGridMultiStageLimit->horizontalHeader()->setFont(arialBold(19));
    DBGridMultiStageLimit->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    DBGridMultiStageLimit->verticalHeader()->setVisible(false);
    // The row must be set in the model before the picture is drawn, because ShowHolderPicture asks
    // the maintenance window for the current holder. With no model bound the cast gives null and
    // only the picture is refreshed.
    connect(DBGridMultiStageLimit, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (auto* model = qobject_cast<TableModel*>(DBGridMultiStageLimit->model()))
            model->SetCurrentRow(index.row());
        ShowHolderPicture();
    });

    PanelHolderView = new TPanel(this);
    PanelHolderView->setObjectName(QStringLiteral("PanelHolderView"));
    PanelHolderView->setGeometry(309, 52, 208, 158);
    PanelHolderView->setBevelOuter(TPanelBevel::bvLowered);
    PanelHolderView->setStyleSheet(QStringLiteral("background-color: white;"));
    PanelHolderView->setAutoFillBackground(true);
    DBImageHolderView = new QLabel(PanelHolderView);
    DBImageHolderView->setObjectName(QStringLiteral("DBImageHolderView"));
    DBImageHolderView->setGeometry(2, 2, 204, 154);
    DBImageHolderView->setScaledContents(true);

    // The handler is a pointer to member called on this form. Buttons 120 wide at 40, 206 and 372
    // leave 46 pixels between neighbours.
    const auto button = [this](const char* name, const QString& caption, int left, auto handler) {
        auto* b = new TButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setCaption(caption);
        b->setGeometry(left, 240, 120, 34);
        b->OnClick = [this, handler](QObject* sender) { (this->*handler)(sender); };
        return b;
    };
    BtnOK = button("BtnOK", QStringLiteral("OK"), 40, &TFormSelectHolderTypeII::BtnOKClick);
    BtnAbort = button("BtnAbort", QStringLiteral("No Holder "), 206, &TFormSelectHolderTypeII::BtnAbortClick);
    BtnCancel = button("BtnCancel", QStringLiteral("Cancel"), 372, &TFormSelectHolderTypeII::BtnCancelClick);
    // Stays hidden until SelectHolderFor shows it for the stage-limit button.
    BtnCancel->hide();
}

void TFormSelectHolderTypeII::FormShow(QObject*)
{
    TableModel* source = maintewindow::HolderTableModel();
    // Connecting only when the model changes keeps a second showing from adding the same
    // connection again.
    if (DBGridMultiStageLimit->model() != source) {
        DBGridMultiStageLimit->setModel(source);
        if (source)
            connect(source, &TableModel::currentRowChanged, this, [this](int row) {
                DBGridMultiStageLimit->selectRow(row);
                ShowHolderPicture();
            });
    }
    if (source) {
        DBGridMultiStageLimit->setColumnWidth(0, 258);
        const int row = source->CurrentRow();
        // A negative row means that the table has no current row to select.
        if (row >= 0)
            DBGridMultiStageLimit->selectRow(row);
    }
    BtnOK->setEnabled(maintewindow::HasHolders());
    ShowHolderPicture();
}

void TFormSelectHolderTypeII::ShowHolderPicture()
{
    // Stays null when there is no holder or its bytes are empty or unreadable; setting a null
    // pixmap clears the picture of the previous row.
    QPixmap picture;
    if (maintewindow::HasHolders()) {
        const QByteArray bytes = maintewindow::CurrentHolderPicture();
        if (!bytes.isEmpty() && !picture.loadFromData(bytes))
            qCInfo(lcHolderDlg) << "the holder's picture cannot be read";
    }
    DBImageHolderView->setPixmap(picture);
}

void TFormSelectHolderTypeII::FormHide(QObject*)
{
    BtnCancel->hide();
}

void TFormSelectHolderTypeII::FormClose(QObject*, TCloseAction&)
{
    BtnCancel->hide();
}

void TFormSelectHolderTypeII::BtnOKClick(QObject*)
{
    // The button's state dates from FormShow, so the table is checked again at the click; if it is
    // empty the dialog stays open.
    if (!maintewindow::HasHolders())
        return;
    // Comes before the limits are applied. If applying fails, the dialog stays open with this step
    // already done.
    maintewindow::ShowCurrentHolder();
    // Result 1 makes every caller enable the holder limits: only when the
    // holder's limits really reached the stage limits.
    if (!maintewindow::ApplyHolderStageLimit()) {
        qCWarning(lcHolderDlg) << "the chosen holder's limits could not be applied";
        return;
    }
    EndModal(this, mrOk);
}

void TFormSelectHolderTypeII::BtnAbortClick(QObject*)
{
    EndModal(this, kNoHolder);
}

void TFormSelectHolderTypeII::BtnCancelClick(QObject*)
{
    EndModal(this, mrCancel);
}

void TFormSelectHolderTypeII::keyPressEvent(QKeyEvent* event)
{
    // Escape is the system menu's close: Cancel, even when the button is hidden.
    if (event->key() == Qt::Key_Escape) {
        EndModal(this, mrCancel);
        return;
    }
    TForm::keyPressEvent(event);
}

int SelectHolderFor(THolderAsker asker)
{
    // Done ahead of the window check, so a reload leaves the limits off even when no dialog can be
    // shown.
    if (asker == THolderAsker::LimitReload && StageLimit)
        StageLimit->DisableLimit(kAllSources);
    if (!FormSelectHolderTypeII) {
        qCWarning(lcHolderDlg) << "no holder selection window";
        return mrCancel;
    }
    // Must happen before ShowModal, which blocks until there is a result. Hiding the button right
    // afterwards keeps the next asker from inheriting it.
    if (asker == THolderAsker::StageLimitButton)
        FormSelectHolderTypeII->BtnCancel->show();
    const int result = FormSelectHolderTypeII->ShowModal();
    FormSelectHolderTypeII->BtnCancel->hide();
    if (!StageLimit)
        return result;
    // Result 3 from the stage-limit button drops the holder source only, and its result 2 changes
    // nothing; either result from the start-up screen or a reload drops all sources.
    if (result == mrOk)
        StageLimit->EnableLimit(kHolderSource);
    else if (asker == THolderAsker::StageLimitButton) {
        if (result == kNoHolder)
            StageLimit->DisableLimit(kHolderSource);
    } else {
        StageLimit->DisableLimit(kAllSources);
    }
    return result;
}

std::optional<bool> AskMultiStageHolder()
{
    // An empty optional means there was no window to ask with, which differs from false, an answer
    // other than OK.
    if (!FormSelectHolderTypeII)
        return std::nullopt;
    return FormSelectHolderTypeII->ShowModal() == mrOk;
}
