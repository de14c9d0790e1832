#include "foundation/link/InstrumentLink.h"
#include "transfer/vacuum/FormVacuumLog.h"

#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <vector>

#include <QAbstractTableModel>
#include <QDir>
#include <QFile>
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

// The month's lines for the grid, read when the window shows them. The
// lines are kept as the file holds them and split into fields only when the
// grid asks for a cell, so a month of half a million entries opens as fast
// as its bytes are read. A later reading of the same file takes only what
// was appended since; a file replaced, shortened or of another month is read
// whole.
class VacuumLogModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Brings the grid to the file's present content; false (the grid
    // emptied) when the file cannot be read.
    bool read(const TextTable& table)
    {
        const QString path = table.FilePath();
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly)) {
            clear();
            return false;
        }
        struct stat st {};
        if (::fstat(in.handle(), &st) != 0) {
            clear();
            return false;
        }
        const bool same = path == path_ && static_cast<uint64_t>(st.st_dev) == device_
            && static_cast<uint64_t>(st.st_ino) == inode_ && st.st_size >= bytes_.size();
        if (!same) {
            beginResetModel();
            bytes_ = in.readAll();
            starts_.clear();
            path_ = path;
            // A parser of its own: the window's table object is replaced at
            // a new month while the grid may still show the old one.
            parser_ = std::make_unique<TextTable>(path, table.Fields());
            device_ = static_cast<uint64_t>(st.st_dev);
            inode_ = static_cast<uint64_t>(st.st_ino);
            splitFrom(0);
            endResetModel();
            return in.error() == QFileDevice::NoError;
        }
        if (st.st_size == bytes_.size())
            return true;
        if (!in.seek(bytes_.size())) {
            clear();
            return false;
        }
        const QByteArray tail = in.readAll();
        if (tail.isEmpty())
            return true;
        const int before = rowCount();
        // A last line without its end (a write under way or one an
        // interruption left open) is read again with what follows it.
        const bool lastOpen = !bytes_.isEmpty() && !bytes_.endsWith('\n');
        qsizetype from = bytes_.size();
        if (lastOpen) {
            from = starts_.back();
            starts_.pop_back();
        }
        bytes_ += tail;
        splitFrom(from);
        const int after = rowCount();
        const int firstNew = lastOpen ? before - 1 : before;
        if (lastOpen && firstNew < after)
            emit dataChanged(index(firstNew, 0), index(firstNew, columnCount() - 1));
        if (after > before) {
            beginInsertRows({}, before, after - 1);
            endInsertRows();
        }
        return true;
    }
    void clear()
    {
        beginResetModel();
        bytes_.clear();
        starts_.clear();
        path_.clear();
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(starts_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 5; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || role != Qt::DisplayRole)
            return {};
        return record(index.row()).value(index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QAbstractTableModel::headerData(section, orientation, role);
        static const char* const names[] = { "DateTime", "LogType", "LogMessage", "LogData", "TypeCode" };
        return section >= 0 && section < 5 ? QString::fromLatin1(names[section]) : QVariant();
    }
    [[nodiscard]] int32_t typeCodeOf(int row) const { return StrToIntDef(record(row).value(kTypeCodeColumn), 0); }
    // The fields of one line; none for a row outside the grid.
    [[nodiscard]] QStringList record(int row) const
    {
        if (!parser_ || row < 0 || row >= rowCount())
            return {};
        const auto r = static_cast<size_t>(row);
        const qsizetype begin = starts_[r];
        qsizetype end = r + 1 < starts_.size() ? starts_[r + 1] - 1 : bytes_.size();
        if (end > begin && bytes_.at(end - 1) == '\n')
            --end;
        // The cells of one row are asked for one after the other: the row
        // split last serves them all.
        if (row != cachedRow_) {
            cached_ = parser_->ParseLine(QByteArray::fromRawData(bytes_.constData() + begin, end - begin));
            cachedRow_ = row;
        }
        return cached_;
    }

private:
    // Notes the start of every line from `from` on, as the table's reading
    // counts its records: each '\n' ends one, and text after the last is one more.
    void splitFrom(qsizetype from)
    {
        cachedRow_ = -1;
        const char* data = bytes_.constData();
        const qsizetype size = bytes_.size();
        qsizetype at = from;
        while (at < size) {
            starts_.push_back(at);
            const void* nl = std::memchr(data + at, '\n', static_cast<size_t>(size - at));
            if (!nl)
                break;
            at = static_cast<const char*>(nl) - data + 1;
        }
    }

    std::unique_ptr<TextTable> parser_;
    QByteArray bytes_;
    std::vector<qsizetype> starts_;
    QString path_;
    uint64_t device_ = 0;
    uint64_t inode_ = 0;
    mutable int cachedRow_ = -1;
    mutable QStringList cached_;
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

int TFormVacuumLog::GridRecordCount() const
{
    return model_->rowCount();
}

QStringList TFormVacuumLog::GridRecord(int row) const
{
    return model_->record(row);
}

void TFormVacuumLog::refreshGrid()
{
    if (TableVacLog && TableVacLog->Exists()) {
        if (!model_->read(*TableVacLog))
            qCWarning(lcVacuumLog) << "cannot read the vacuum log" << TableVacLog->FilePath();
    } else {
        model_->clear();
    }
    if (model_->rowCount() > 0)
        DBGridVacLog->scrollToBottom();
}
