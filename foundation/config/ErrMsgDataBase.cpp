/*
 * Keeps the operator's hardware-error texts in a database table and answers look-ups by number.
 * Constructing the object runs Prepare, which opens or rebuilds the table, brings its rows into
 * line with the texts compiled in here and closes it again. After that GetMessage and SetMessage
 * open the table for one query through a Session, unless the caller already holds it open. Row
 * number n pairs with index n - 1 of the built-in list.
 */
#include "foundation/config/ErrMsgDataBase.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include "platform/base/AtomicFile.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"

Q_LOGGING_CATEGORY(lcErrMsg, "kyr.foundation.errmsg")

namespace
{
const QString kDestroyedText = QStringLiteral("DataBase is destroyed... ErrMessage.db");
}

namespace
{

// The position in the list is the error number, so the blocks must keep their order and length:
// vacuum 1 to 64, electronics 65 to 84, stage 85 to 104, ion 105 to 124, then the rest up to
// kMessageCount. The number printed in a text counts within its block: error 87 reads "Stage Error
// 03". Adding or removing an entry shifts the text of each later number.
QStringList makeMessages()
{
    QStringList m;
    const char* vacuum[] = { "Gas Pressure", "RP Alarm", "TMP1 Alarm", "TMP2 Alarm", "ION Pump Alarm",
        "Transfer Arm Position Error", "Sub Chamber Gate Valve Error", "ION  Chamber Vaccum interlock error.",
        "Main Chamber Vaccum interlock error.", "Sub Chamber EVAC Time Out", "Holder Position Error", "Dry Pump Error",
        "Elevator Error", "TMP2 Speed Error", "Sub Chamber interlock ON", "Air Pres. Error", "Ar Pres. Error",
        "RP Evac Time Out", "TMP1 Speed Error", "MGS Gas Leak Error", "SEM Vaccum interlock error.",
        "Transfer Arm Motor Error.", "Gas Up/Down Sensor Error.", "Door Open/Close Sensor Error.",
        "Cooling Water Leak Error.", "Sub Cham. Main Pump Upper Valve Error." };
    // Only 1 to 26 have an entry in the array, hence the test before indexing with i - 1. Number
    // 32 is named on its own, and the others in the block stay "Reserved" to hold their places.
    for (int i = 1; i <= 64; ++i) {
        QString what = QStringLiteral("Reserved");
        if (i <= 26)
            what = QString::fromLatin1(vacuum[i - 1]);
        else if (i == 32)
            what = QStringLiteral("Vacuum Shutdown.");
        m << QStringLiteral("Vacuum Error %1: %2").arg(i, 2, 10, QLatin1Char('0')).arg(what);
    }
    const char* electronics[] = { "VME Unit/Cabinet Fan Alarm", "Stage Unit Fan Alarm", "E-Gun Unit Fan Alarm",
        "C.L. OverLoad Alarm", "O.L. OverLoad Alarm", "SED OverLoad Alarm", "CPD OverLoad Alarm",
        "Gas Injector Sensor Alarm", "SEM O.L. Alarm", "SEM C.L.3 Alarm", "SEM Water Leak Alram",
        "SEM C.L.1 OverLoad Alarm", "SEM C.L.2 OverLoad Alarm", "SEM A.C.L OverLoad Alarm", "SEM VINT OverLoad Alarm",
        "SEM BIAS OverLoad Alarm", "SEM Power Unit Fan Alarm", "SEM Fan Alarm", "Reserved", "Reserved" };
    // The bound 20 must match the length of the electronics array, whose last two entries are
    // placeholders.
    for (int i = 1; i <= 20; ++i)
        m << QStringLiteral("Electronics Error %1: %2")
                 .arg(i, 2, 10, QLatin1Char('0'))
                 .arg(QString::fromLatin1(electronics[i - 1]));
    for (int i = 1; i <= 20; ++i) {
        QString what = QStringLiteral("Reserved");
        if (i == 1)
            what = QStringLiteral("Stage Not Initialize");
        else if (i == 2)
            what = QStringLiteral("Aperture Not Initialize");
        else if (i == 3)
            // The full-width exclamation mark of the Japanese code page.
            what = QStringLiteral("The specimen touched the SEM column") + QChar(0xFF01) + QStringLiteral("\r\n")
                + QString(16, QLatin1Char(' ')) + QStringLiteral("Please contact with the service person.");
        else if (i == 4)
            what = QStringLiteral("Driver Alarm");
        else if (i == 5)
            what = QStringLiteral("Laser Scale Alarm");
        m << QStringLiteral("Stage Error %1: %2").arg(i, 2, 10, QLatin1Char('0')).arg(what);
    }
    // Number 2 of this block, error 106, carries no number in its text; 1 and 3 to 6 end after the
    // colon with nothing behind it.
    for (int i = 1; i <= 20; ++i) {
        if (i == 2)
            m << QStringLiteral("Ion Error   : HV Hardware Alarm");
        else if (i <= 6)
            m << QStringLiteral("Ion Error %1: ").arg(i, 2, 10, QLatin1Char('0'));
        else
            m << QStringLiteral("Ion Error %1: Reserved").arg(i, 2, 10, QLatin1Char('0'));
    }
    // Fills up to kMessageCount so that texts[n - 1] is valid for each number the table holds.
    // Here the printed number is the overall one, beginning with "ERROR No.125".
    for (int n = 125; n <= TErrMsgDataBase::kMessageCount; ++n)
        m << Format(QStringLiteral("ERROR No.%03d: Unknown error."), { n });
    return m;
}

// An unreadable table file is renamed aside before the table is built again,
// so that nothing in it is lost.
void setDamagedTableAside(const QString& path)
{
    if (!QFileInfo::exists(path))
        return;
    QString target = path + QStringLiteral(".damaged");
    // Looks for a free name, so an earlier damaged copy is kept as well: ".damaged" first, then
    // ".damaged-1", ".damaged-2" and so on.
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".damaged-%1").arg(n);
    if (QFile::rename(path, target))
        qCWarning(lcErrMsg) << "the table" << path << "could not be read; kept as" << target;
    else
        qCWarning(lcErrMsg) << "the table" << path << "could not be read nor set aside";
}

} // namespace

// Scope guard for one query. It remembers whether the table was open on entry and closes it only
// if it opened it itself, so a caller that keeps the table open across several queries does not
// lose it.
class TErrMsgDataBase::Session
{
public:
    explicit Session(TErrMsgDataBase& t)
        : table_(t)
        , wasOpen_(t.Active())
    {
        if (!wasOpen_)
            table_.Open();
    }
    ~Session()
    {
        if (!wasOpen_)
            table_.Close();
    }

private:
    TErrMsgDataBase& table_;
    bool wasOpen_;
};

const QStringList& TErrMsgDataBase::BuiltInMessages()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QStringList messages = makeMessages();
    return messages;
}

TErrMsgDataBase::TErrMsgDataBase()
{
    // Errors other than a missing or unreadable table pass out of Prepare and so out of this
    // constructor; the object then does not come into being.
    Prepare();
}

QString TErrMsgDataBase::GetMessage(int32_t number)
{
    Session session(*this);
    if (!Locate(QStringLiteral("MSG_NO"), number))
        return QStringLiteral(" ");
    TField& title = FieldByName(QStringLiteral("TITLE"));
    if (title.IsNull() || title.AsString().isEmpty()) {
        MessageDlg(kDestroyedText, TMsgDlgType::mtInformation, mbOK);
        return QStringLiteral(" ");
    }
    // The returned string is made before the session's destructor closes the table, so the field
    // is still readable here.
    return title.AsString();
}

// A text set here lasts until the next Prepare, which puts the built-in one back.
void TErrMsgDataBase::SetMessage(int32_t number, const QString& text)
{
    Session session(*this);
    if (!Locate(QStringLiteral("MSG_NO"), number))
        return;
    Edit();
    FieldByName(QStringLiteral("TITLE")).SetAsString(text);
    Post();
}

// Expects the table name to be set and the table closed, and leaves it open with all rows written.
// The definitions are cleared first because they belong to the table object and could still hold
// entries from before.
void TErrMsgDataBase::createAndFill()
{
    FieldDefs().Clear();
    FieldDefs().Add(QStringLiteral("MSG_NO"), TFieldType::ftInteger, 0, true);
    FieldDefs().Add(QStringLiteral("TITLE"), TFieldType::ftString, 400);
    IndexDefs().Clear();
    // The unique primary key on MSG_NO allows one row per number, which is what lets Locate stand
    // for "the row of this number".
    IndexDefs().Add(QString(), QStringLiteral("MSG_NO"), ixPrimary | ixUnique);
    CreateTable();
    Open();
    const QStringList& texts = BuiltInMessages();
    for (int n = 1; n <= kMessageCount; ++n)
        AppendRecord({ n, texts[n - 1] });
}

void TErrMsgDataBase::Prepare()
{
    const QStringList& texts = BuiltInMessages();
    SetDatabaseName(QString::fromLatin1(kKyrDataBaseAlias));
    SetTableType(TTableType::ttParadox);
    SetTableName(QStringLiteral("ErrorMessage"));
    SetExclusive(false);
    SetReadOnly(false);

    // Programs starting together on a fresh data location would otherwise
    // build the table side by side; the later one finds it built.
    const FileLock building(FilePath());
    if (!building.held())
        qCWarning(lcErrMsg) << "preparing" << FilePath() << "without the lock beside it";

    // Set once the table has been built in this call. Such a table already holds the right rows,
    // so both the layout check and the row-by-row comparison are skipped.
    bool fresh = false;
    try {
        Open();
    } catch (const EDBEngineError& e) {
        // Only these two cases are cured by building anew. Any other error is passed on, so a
        // table that merely cannot be opened at the moment is not replaced.
        if (e.kind != EDBEngineError::Kind::NoSuchTable && e.kind != EDBEngineError::Kind::NotATable)
            throw;
        if (e.kind == EDBEngineError::Kind::NotATable)
            setDamagedTableAside(FilePath());
        createAndFill();
        fresh = true;
    }
    // A table with surplus rows or without the two needed columns is dropped and rebuilt rather
    // than repaired. Too few rows, or wrong numbers within the count, are left to the loops below.
    if (!fresh
        && (RecordCount() > kMessageCount || FieldNames().size() < 2 || !FindField(QStringLiteral("MSG_NO"))
            || !FindField(QStringLiteral("TITLE")))) {
        Close();
        DeleteTable();
        createAndFill();
        fresh = true;
    }
    if (!fresh) {
        // Rows whose numbers are not 1..count would collide with rows
        // appended by position, so each number is looked up on its own.
        for (int n = 1; n <= kMessageCount; ++n) {
            if (Locate(QStringLiteral("MSG_NO"), n)) {
                TField& title = FieldByName(QStringLiteral("TITLE"));
                // Reading the stored text as every query does: an empty one
                // tells the operator that the table was damaged.
                if (title.IsNull() || title.AsString().isEmpty())
                    MessageDlg(kDestroyedText, TMsgDlgType::mtInformation, mbOK);
                // Writes only when the text differs, so an intact table is read but not changed.
                if (title.IsNull() || title.AsString() != texts[n - 1]) {
                    Edit();
                    title.SetAsString(texts[n - 1]);
                    Post();
                }
            } else {
                AppendRecord({ n, texts[n - 1] });
            }
        }
        // Removes rows numbered outside the range after the missing ones were added. With 150 rows
        // where 7 is absent and 200 present, the loop above appends 7, making 151, and this one
        // deletes 200. Next is called only for a row that stays, since the loop counts on Delete
        // to bring up the following row.
        First();
        while (!Eof()) {
            const int n = FieldByName(QStringLiteral("MSG_NO")).AsInteger();
            if (n < 1 || n > kMessageCount || FieldByName(QStringLiteral("MSG_NO")).IsNull())
                Delete();
            else
                Next();
        }
    }
    Close();
}
