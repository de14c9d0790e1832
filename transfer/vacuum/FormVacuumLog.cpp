#include "foundation/link/InstrumentLink.h"
#include "transfer/vacuum/FormVacuumLog.h"

#include <QAbstractTableModel>
#include <QDir>
#include <QHeaderView>
#include <QLoggingCategory>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>

#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/db/DbError.h"
#include "platform/db/TextTable.h"
#include "transfer/TransferPaths.h"

Q_LOGGING_CATEGORY(lcVacuumLog, "kyr.transfer.vacuumlog")

TFormVacuumLog* FormVacuumLog = nullptr;

namespace
{

constexpr int kTypeCodeColumn = 4;

QString logTypeText(int32_t code)
{
    switch (code) {
    case 1:
        return QStringLiteral("Timer");
    case 2:
        return QStringLiteral("Event");
    case 3:
        return QStringLiteral("Alarm");
    default:
        return QStringLiteral("-----");
    }
}

std::vector<TextField> logFields()
{
    return { TextField::Text(QStringLiteral("DateTime"), 24), TextField::Text(QStringLiteral("LogType"), 16),
        TextField::Text(QStringLiteral("LogMessage"), 48), TextField::Text(QStringLiteral("LogData"), 128),
        TextField::Integer(QStringLiteral("TypeCode")) };
}

} // namespace

// The month's records for the grid, read when the window shows them.
class VacuumLogModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setRecords(std::vector<QStringList> records)
    {
        beginResetModel();
        rows = std::move(records);
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 5; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || role != Qt::DisplayRole)
            return {};
        return rows[static_cast<size_t>(index.row())].value(index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QAbstractTableModel::headerData(section, orientation, role);
        static const char* const names[] = { "DateTime", "LogType", "LogMessage", "LogData", "TypeCode" };
        return section >= 0 && section < 5 ? QString::fromLatin1(names[section]) : QVariant();
    }
    [[nodiscard]] int32_t typeCodeOf(int row) const
    {
        return row >= 0 && row < static_cast<int>(rows.size())
            ? StrToIntDef(rows[static_cast<size_t>(row)].value(kTypeCodeColumn), 0)
            : 0;
    }

    std::vector<QStringList> rows;
};

namespace
{

// Paints each cell in its row's colours, then the text as usual.
class VacuumLogDelegate : public QStyledItemDelegate
{
public:
    VacuumLogDelegate(VacuumLogModel* model, QObject* parent)
        : QStyledItemDelegate(parent)
        , model(model)
    {
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        const auto colors = TFormVacuumLog::DBGridVacLogDrawColumnCell(model->typeCodeOf(index.row()), selected);
        painter->fillRect(option.rect, ColorToQColor(colors.Brush));
        QStyleOptionViewItem plain(option);
        plain.state &= ~QStyle::State_Selected;
        plain.palette.setColor(QPalette::Text, ColorToQColor(colors.Font));
        plain.backgroundBrush = QBrush(ColorToQColor(colors.Brush));
        QStyledItemDelegate::paint(painter, plain, index);
    }

private:
    VacuumLogModel* model;
};

} // namespace

TFormVacuumLog::TFormVacuumLog(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormVacuumLog"));
    setWindowTitle(QStringLiteral("FormVacuumLog"));
    resize(760, 420);
    model_ = new VacuumLogModel(this);
    DBGridVacLog = new QTableView(this);
    DBGridVacLog->setObjectName(QStringLiteral("DBGridVacLog"));
    DBGridVacLog->setGeometry(0, 0, 760, 420);
    DBGridVacLog->setModel(model_);
    DBGridVacLog->setItemDelegate(new VacuumLogDelegate(model_, DBGridVacLog));
    DBGridVacLog->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridVacLog->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridVacLog->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridVacLog->verticalHeader()->setDefaultSectionSize(18);
    DBGridVacLog->verticalHeader()->hide();
    DBGridVacLog->setColumnWidth(0, 150);
    DBGridVacLog->setColumnWidth(1, 60);
    DBGridVacLog->setColumnWidth(2, 170);
    DBGridVacLog->setColumnWidth(3, 260);
    DBGridVacLog->setColumnWidth(4, 70);
    VacuumLog = new TTimer(this);
    VacuumLog->setObjectName(QStringLiteral("VacuumLog"));
    VacuumLog->setEnabled(false);
    VacuumLog->setInterval(60000);
    VacuumLog->OnTimer = [this] { VacuumLogTimer(); };
}

TFormVacuumLog::~TFormVacuumLog() = default;

QString TFormVacuumLog::TableNameAt(const QDateTime& when)
{
    return QStringLiteral("VacuumLog") + FormatDateTime(QStringLiteral("yyyymm"), when) + QStringLiteral(".txt");
}

QString TFormVacuumLog::CurrentTableName()
{
    return TableNameAt(Now());
}

QString TFormVacuumLog::LogFolder()
{
    return TransferHomePath();
}

std::unique_ptr<TextTable> TFormVacuumLog::MakeTable(const QString& tableName)
{
    return std::make_unique<TextTable>(QDir(LogFolder()).filePath(tableName), logFields());
}

bool TFormVacuumLog::OpenLogTable()
{
    return openLogTableAt(Now());
}

bool TFormVacuumLog::openLogTableAt(const QDateTime& now)
{
    const QString name = TableNameAt(now);
    const QString path = QDir(LogFolder()).filePath(name);
    if (TableVacLog && tablePath_ == path) {
        if (TableVacLog->Active())
            return true;
        // The month's table closed while the window was hidden: open it again
        // as it is (opening checks it is still there and still this table).
        try {
            TableVacLog->Open();
            return true;
        } catch (const Exception& e) {
            qCWarning(lcVacuumLog) << "cannot reopen" << path << e.Message();
        }
    }
    // The month has changed (or the folder): the old month's table is done with.
    if (TableVacLog)
        TableVacLog->Close();
    TableVacLog = MakeTable(name);
    tablePath_ = path;
    try {
        if (!TableVacLog->Exists())
            TableVacLog->CreateTable();
    } catch (const Exception& e) {
        qCWarning(lcVacuumLog) << "cannot create" << path << e.Message();
        MessageDlgPos(QStringLiteral("Cannot create Vacuum Log Table!"), TMsgDlgType::mtError, mbOK, 0, 400, 400);
        return false;
    }
    try {
        TableVacLog->Open();
        return true;
    } catch (const Exception& e) {
        qCWarning(lcVacuumLog) << "cannot open" << path << e.Message();
    }
    try {
        // The entries of a table that cannot be opened stay in the file set aside.
        const QString aside
            = TableVacLog->MoveAside(QStringLiteral(".damaged-") + FormatDateTime(QStringLiteral("yyyymmddhhnnss"), Now()));
        qCWarning(lcVacuumLog) << "vacuum log set aside as" << aside;
        TableVacLog->CreateTable();
        TableVacLog->Open();
        return true;
    } catch (const Exception& e) {
        qCWarning(lcVacuumLog) << "cannot start" << path << "afresh:" << e.Message();
        MessageDlgPos(QStringLiteral("Cannot access Vacuum Log Table!"), TMsgDlgType::mtError, mbOK, 0, 400, 400);
        return false;
    }
}

bool TFormVacuumLog::AddLogEntry(int32_t typeCode, const QString& item, const QString& detail)
{
    // One reading of the clock names both the month's table and the entry's stamp.
    const QDateTime now = Now();
    if (!openLogTableAt(now))
        return false;
    bool ok = true;
    try {
        TableVacLog->AppendRecord({ FormatDateTime(QStringLiteral("yyyy/mm/dd-hh:nn:ss"), now), logTypeText(typeCode),
            item, detail, typeCode });
    } catch (const Exception& e) {
        qCWarning(lcVacuumLog) << "cannot append to the vacuum log:" << e.Message();
        ok = false;
    }
    if (isVisible())
        refreshGrid();
    else
        TableVacLog->Close();
    return ok;
}

void TFormVacuumLog::FormCreate(QObject*)
{
    VacuumLog->setInterval(60000);
    VacuumLog->setEnabled(true);
}

void TFormVacuumLog::FormShow(QObject*)
{
    OpenLogTable();
    refreshGrid();
}

void TFormVacuumLog::FormHide(QObject*)
{
    if (TableVacLog)
        TableVacLog->Close();
}

void TFormVacuumLog::FormDestroy(QObject*)
{
    VacuumLog->setEnabled(false);
}

void TFormVacuumLog::VacuumLogTimer()
{
    VacuumLog->setEnabled(false);
    double pressure = 0.0;
    bool read = false;
    if (KyrCom) {
        try {
            pressure = KyrCom->GetVacuumPressure();
            read = true;
        } catch (const Exception& e) {
            qCWarning(lcVacuumLog) << "no chamber pressure for the vacuum log:" << e.Message();
        }
    }
    if (read) {
        const double io = KyrCom->GetIOPressure();
        if (!AddLogEntry(1, QStringLiteral("Vacuum Pressure"),
                Format(QStringLiteral("Main: %1.3e   IO: %1.3e"), { pressure, io })))
            qCWarning(lcVacuumLog) << "the minute's pressure entry was not written";
    }
    // A lost entry (a full disk, a locked file) must not end the record of the
    // following minutes.
    VacuumLog->setEnabled(true);
}

TFormVacuumLog::CellColors TFormVacuumLog::DBGridVacLogDrawColumnCell(int32_t typeCode, bool selected)
{
    if (selected)
        return { clNavy, clWhite };
    switch (typeCode) {
    case 2:
        return { clLime, clBlack };
    case 3:
        return { clRed, clBlack };
    default:
        return { clWhite, clBlack };
    }
}

const std::vector<QStringList>& TFormVacuumLog::GridRecords() const
{
    return model_->rows;
}

void TFormVacuumLog::refreshGrid()
{
    std::vector<QStringList> records;
    if (TableVacLog && TableVacLog->Exists()) {
        try {
            records = TableVacLog->ReadRecords();
        } catch (const Exception& e) {
            qCWarning(lcVacuumLog) << "cannot read the vacuum log:" << e.Message();
        }
    }
    model_->setRecords(std::move(records));
    if (!model_->rows.empty())
        DBGridVacLog->scrollToBottom();
}
