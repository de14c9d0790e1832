// Field types, value conversions and the stored structure of a table.

#include <cmath>
#include <cstdint>

#include <sqlite3.h>

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>

#include "platform/base/SysUtils.h"
#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "platform/db/TableImpl.h"

// A variant holding nullptr is valid and null at once, which sets a blank field apart from a
// default-constructed QVariant that holds nothing at all.
QVariant NullVariant()
{
    return QVariant::fromValue(nullptr);
}

// The isValid test matters: a default-constructed QVariant also reports isNull, but it is not a
// database null and gives false here.
bool VarIsNull(const QVariant& v)
{
    return v.isValid() && v.isNull();
}

// The size is stored as given; DeclaredType is where a missing length of a sized type becomes 1.
void TFieldDefs::Add(const QString& name, TFieldType type, int size, bool required)
{
    CheckFieldName(name);
    if (IndexOf(name) >= 0)
        throw EDatabaseError("Duplicate field name '" + name + "'");
    defs.push_back(TFieldDef { name, type, size, required });
}

// Ignores case because SQLite does so for column names: "Name" and "NAME" could not stand in one
// table. Gives -1 when nothing matches.
int TFieldDefs::IndexOf(const QString& name) const
{
    for (size_t i = 0; i < defs.size(); ++i) {
        if (defs[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// An index without a name is the table's key and gets ixPrimary whatever options were passed.
// ReadStructure lists the key it finds under an empty name as well.
void TIndexDefs::Add(const QString& name, const QString& fields, TIndexOptions options)
{
    if (!name.isEmpty())
        CheckFieldName(name);
    else
        options |= ixPrimary;
    // The empty name is compared too, so a second unnamed index is refused as a duplicate of the
    // first.
    if (IndexOf(name) >= 0)
        throw EDatabaseError("Duplicate index name '" + name + "'");
    defs.push_back(TIndexDef { name, fields, options });
}

int TIndexDefs::IndexOf(const QString& name) const
{
    for (size_t i = 0; i < defs.size(); ++i) {
        if (defs[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

namespace kyrdb
{
namespace
{

// Ties a field type to its name in CREATE TABLE. SQLite stores a column by what its declared name
// contains, so WORD_INT and AUTOINC_INT act as integers and CURRENCY_FLOAT as a real, while the
// full name still tells the field types apart when read back. INT rather than INTEGER also
// matters: a lone INTEGER primary key would become the rowid itself.
struct TypeName {
    TFieldType type;
    const char* declared;
    // True when a length in brackets belongs to the declaration, as in VARCHAR(30); for the other
    // names a length is neither written nor kept.
    bool sized;
};
// The first entry of a type is what is written; parsing also knows the rest.
constexpr TypeName kTypes[] = {
    { TFieldType::ftString, "VARCHAR", true },
    { TFieldType::ftSmallint, "SMALLINT", false },
    { TFieldType::ftInteger, "INT", false },
    { TFieldType::ftWord, "WORD_INT", false },
    { TFieldType::ftLargeint, "BIGINT", false },
    { TFieldType::ftAutoInc, "AUTOINC_INT", false },
    { TFieldType::ftBoolean, "BOOLEAN", false },
    { TFieldType::ftFloat, "FLOAT", false },
    { TFieldType::ftCurrency, "CURRENCY_FLOAT", false },
    { TFieldType::ftDate, "DATE", false },
    { TFieldType::ftTime, "TIME", false },
    { TFieldType::ftDateTime, "DATETIME", false },
    { TFieldType::ftBytes, "BYTES_BLOB", true },
    { TFieldType::ftBlob, "BLOB", false },
    { TFieldType::ftMemo, "MEMO_TEXT", false },
    { TFieldType::ftGraphic, "GRAPHIC_BLOB", false },
    // Written by other tools.
    { TFieldType::ftInteger, "INTEGER", false },
    { TFieldType::ftString, "TEXT", false },
    { TFieldType::ftFloat, "REAL", false },
    { TFieldType::ftFloat, "DOUBLE", false },
};

// Every part has a fixed width and the largest unit comes first, so stored texts sort and compare
// in time order inside SQL.
const QString kDateTimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");
const QString kTimeFormat = QStringLiteral("HH:mm:ss.zzz");

// Tries the storage format first, then the slashed forms from the most to the least detailed, then
// ISO. A format must match the whole text, so "2024/03/05" fails the forms with a time and is
// taken by the last slashed one, as midnight of that day.
QDateTime textToDateTime(const QString& text)
{
    for (const QString& f : { kDateTimeFormat, QStringLiteral("yyyy/MM/dd HH:mm:ss"),
             QStringLiteral("yyyy/MM/dd H:mm:ss"), QStringLiteral("yyyy/MM/dd HH:mm"), QStringLiteral("yyyy/MM/dd") }) {
        const QDateTime dt = QDateTime::fromString(text.trimmed(), f);
        if (dt.isValid())
            return dt;
    }
    const QDateTime iso = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    if (iso.isValid())
        return iso;
    throw EConvertError("'" + text + "' is not a valid date and time");
}

} // namespace

// Guards the widths SQLite does not enforce, since it would keep 70000 in a WORD_INT column
// without complaint. Here ftWord allows 0 to 65535, so 70000 throws. Types without a case,
// ftLargeint among them, keep the full 64-bit range.
void CheckIntegerRange(const TFieldDef& def, int64_t v)
{
    int64_t low = INT64_MIN;
    int64_t high = INT64_MAX;
    switch (def.DataType) {
    case TFieldType::ftSmallint:
        low = INT16_MIN;
        high = INT16_MAX;
        break;
    case TFieldType::ftWord:
        low = 0;
        high = UINT16_MAX;
        break;
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
        low = INT32_MIN;
        high = INT32_MAX;
        break;
    default:
        break;
    }
    // The four texts go in through one arg call, so a percent sign in a field name is not taken
    // for a placeholder.
    if (v < low || v > high)
        throw EConvertError(QStringLiteral("%1 is out of range for field '%2' (%3 to %4)")
                .arg(QString::number(v), def.Name, QString::number(low), QString::number(high)));
}

// Takes the first entry of the type, so ftInteger gives INT and not INTEGER. A string of size 30
// gives VARCHAR(30) and one of size 0 gives VARCHAR(1). A type that is not in the list, such as
// ftUnknown, throws.
QString DeclaredType(const TFieldDef& def)
{
    for (const TypeName& t : kTypes) {
        if (t.type == def.DataType) {
            QString s = QString::fromLatin1(t.declared);
            if (t.sized)
                s += '(' + QString::number(def.Size > 0 ? def.Size : 1) + ')';
            return s;
        }
    }
    throw EDatabaseError("Field '" + def.Name + "' has no storable type");
}

// Reverse of DeclaredType, and more lenient: "varchar(30)" becomes a string of size 30, while
// "DECIMAL(10,2)" does not fit the pattern and stays ftUnknown instead of failing. Such a field
// passes through Normalize unconverted, but CreateStatements cannot declare it.
TFieldDef FieldFromDeclared(const QString& name, const QString& declared, bool notNull)
{
    static const QRegularExpression sized(QStringLiteral("^\\s*([A-Z_]+)\\s*(?:\\(\\s*(\\d+)\\s*\\))?\\s*$"));
    const auto m = sized.match(declared.toUpper());
    TFieldDef def { name, TFieldType::ftUnknown, 0, notNull };
    if (!m.hasMatch())
        return def;
    for (const TypeName& t : kTypes) {
        if (m.captured(1) == QLatin1String(t.declared)) {
            def.DataType = t.type;
            // Without brackets the capture is empty and the size becomes 0, which Normalize reads
            // as no limit on the length.
            if (t.sized)
                def.Size = m.captured(2).toInt();
            break;
        }
    }
    return def;
}

// ftBytes is left out although it is binary too: it has a declared size, and these three have
// none.
bool IsBlobType(TFieldType type)
{
    return type == TFieldType::ftBlob || type == TFieldType::ftMemo || type == TFieldType::ftGraphic;
}

// Normalize and FromStorage ask this before their switch, so a new integer type has to be added
// here or it falls through to their defaults.
bool IsIntegerType(TFieldType type)
{
    return type == TFieldType::ftSmallint || type == TFieldType::ftInteger || type == TFieldType::ftWord
        || type == TFieldType::ftLargeint || type == TFieldType::ftAutoInc;
}

// Brings a value set by the program into the one form its field type uses, and throws
// EConvertError for text that does not convert. ToStorage then gives the form for the file.
// Invalid and null variants both end as NullVariant.
QVariant Normalize(const TFieldDef& def, const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return NullVariant();
    const bool isText = value.typeId() == QMetaType::QString;
    const QString text = isText ? value.toString() : QString();
    if (IsIntegerType(def.DataType)) {
        int64_t v = 0;
        if (isText) {
            if (!TryStrToInt64(text, v))
                throw EConvertError("'" + text + "' is not a valid integer value");
        } else if (value.typeId() == QMetaType::Double) {
            const double x = value.toDouble();
            // Past 2^63 (or no number at all) the rounding has no integer to give.
            if (!(std::fabs(x) < 9.2e18))
                throw EConvertError(QStringLiteral("%1 is out of range for field '%2'").arg(FloatToStr(x), def.Name));
            v = Round(x);
        } else {
            v = value.toLongLong();
        }
        // Checked after the conversion, so text, floating point and integer input all meet the
        // same limits.
        CheckIntegerRange(def, v);
        return QVariant::fromValue<qlonglong>(v);
    }
    switch (def.DataType) {
    case TFieldType::ftString: {
        QString s = value.toString();
        if (value.typeId() == QMetaType::Double)
            s = FloatToStr(value.toDouble());
        // Longer text is cut without an error: with size 5, "Gearbox" is kept as "Gearb". The
        // count is in UTF-16 units. The test for blank comes after the cut.
        if (def.Size > 0)
            s = s.left(def.Size);
        // As in the tables this replaces, an empty text is a blank field.
        return s.isEmpty() ? NullVariant() : QVariant(s);
    }
    case TFieldType::ftMemo: {
        // Raw bytes go through DecodeText, because toString on a byte array would simply assume
        // UTF-8.
        const QString s = value.typeId() == QMetaType::QByteArray ? DecodeText(value.toByteArray()) : value.toString();
        return s.isEmpty() ? NullVariant() : QVariant(s);
    }
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency: {
        if (isText) {
            double v = 0;
            if (!TryStrToFloat(text, v))
                throw EConvertError("'" + text + "' is not a valid floating point value");
            return v;
        }
        return value.toDouble();
    }
    case TFieldType::ftBoolean:
        // Text has to be True or False in any case; "1" throws, although the number 1 is accepted
        // below and gives true.
        if (isText) {
            if (text.compare("True", Qt::CaseInsensitive) == 0)
                return true;
            if (text.compare("False", Qt::CaseInsensitive) == 0)
                return false;
            throw EConvertError("'" + text + "' is not a valid boolean value");
        }
        return value.toBool();
    case TFieldType::ftDate:
        // The text may carry a time of day, which is dropped: "2024/03/05 07:08:09" gives 5 March
        // 2024.
        if (isText)
            return textToDateTime(text).date();
        return value.typeId() == QMetaType::QDateTime ? value.toDateTime().date() : value.toDate();
    case TFieldType::ftTime:
        if (isText) {
            const QTime t = QTime::fromString(text.trimmed(), Qt::ISODateWithMs);
            if (!t.isValid())
                throw EConvertError("'" + text + "' is not a valid time");
            return t;
        }
        return value.typeId() == QMetaType::QDateTime ? value.toDateTime().time() : value.toTime();
    case TFieldType::ftDateTime:
        if (isText)
            return textToDateTime(text);
        // A bare date has no time of its own and is set to midnight.
        if (value.typeId() == QMetaType::QDate)
            return QDateTime(value.toDate(), QTime(0, 0));
        return value.toDateTime();
    case TFieldType::ftBytes: {
        QByteArray b = value.toByteArray();
        // Cut to the size like a string, but an empty array is not turned into a null as empty
        // text is.
        return def.Size > 0 ? b.left(def.Size) : b;
    }
    case TFieldType::ftBlob:
    case TFieldType::ftGraphic:
        return value.toByteArray();
    default: // ftUnknown; the integer types are converted above
        break;
    }
    return value;
}

// Gives the form written to the file for types SQLite has no kind for: booleans as 1 or 0, dates
// and times as text, for example "2024-03-05T07:08:09.010". It expects a value already through
// Normalize, as nothing is checked here.
QVariant ToStorage(TFieldType type, const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return NullVariant();
    switch (type) {
    case TFieldType::ftBoolean:
        return value.toBool() ? 1 : 0;
    case TFieldType::ftDate:
        return value.toDate().toString(Qt::ISODate);
    case TFieldType::ftTime:
        return value.toTime().toString(kTimeFormat);
    case TFieldType::ftDateTime:
        return value.toDateTime().toString(kDateTimeFormat);
    default:
        return value;
    }
}

// Undoes ToStorage for a value read back. It does not throw on text it cannot parse: a bad date
// comes out as an invalid QDate, and integers are not held against the field's range again.
QVariant FromStorage(TFieldType type, const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return NullVariant();
    if (IsIntegerType(type))
        return QVariant::fromValue<qlonglong>(value.toLongLong());
    switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftMemo:
        return value.toString();
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
        return value.toDouble();
    case TFieldType::ftBoolean:
        return value.toLongLong() != 0;
    case TFieldType::ftDate:
        return QDate::fromString(value.toString(), Qt::ISODate);
    case TFieldType::ftTime: {
        const QTime t = QTime::fromString(value.toString(), kTimeFormat);
        // Times written without milliseconds, such as "07:08:09", do not fit kTimeFormat and are
        // read as ISO; dates with times below do the same.
        return t.isValid() ? t : QTime::fromString(value.toString(), Qt::ISODate);
    }
    case TFieldType::ftDateTime: {
        const QDateTime dt = QDateTime::fromString(value.toString(), kDateTimeFormat);
        return dt.isValid() ? dt : QDateTime::fromString(value.toString(), Qt::ISODate);
    }
    case TFieldType::ftBytes:
    case TFieldType::ftBlob:
    case TFieldType::ftGraphic:
        return value.toByteArray();
    default: // ftUnknown; the integer types are converted above
        break;
    }
    return value;
}

namespace
{
QVariant columnValueOfKind(sqlite3_stmt* statement, int column, TFieldType type, int kind);
} // namespace

// Same result as ColumnValue, but out is reused when it can be. A null, or a change of kind
// between rows, replaces the whole variant, and later rows of the same kind are again written in
// place.
void ReadColumn(sqlite3_stmt* statement, int column, TFieldType type, QVariant& out)
{
    // A number into a value that already holds one of its kind is written in
    // place: a read of a whole table goes through here once a field.
    const int kind = sqlite3_column_type(statement, column);
    // All three must agree: what the row holds, what the field wants and what out has now. A whole
    // number in a float field therefore takes the general way, where it is turned into a double.
    if (kind == SQLITE_FLOAT && (type == TFieldType::ftFloat || type == TFieldType::ftCurrency)
        && out.typeId() == QMetaType::Double) {
        out.setValue(sqlite3_column_double(statement, column));
        return;
    }
    if (kind == SQLITE_INTEGER && out.typeId() == QMetaType::LongLong && IsIntegerType(type)) {
        out.setValue(static_cast<qlonglong>(sqlite3_column_int64(statement, column)));
        return;
    }
    // The kind asked for above is handed on, because SQLite no longer defines sqlite3_column_type
    // once a value has been converted.
    out = columnValueOfKind(statement, column, type, kind);
}

QVariant ColumnValue(sqlite3_stmt* statement, int column, TFieldType type)
{
    return columnValueOfKind(statement, column, type, sqlite3_column_type(statement, column));
}

namespace
{
// The value of a column whose kind the engine has told (sqlite3_column_type).
QVariant columnValueOfKind(sqlite3_stmt* statement, int column, TFieldType type, int kind)
{
    // Each kind as the driver reads it (a whole number as a 64-bit integer,
    // a text from its UTF-16 form), then as FromStorage turns it into the
    // field's value; the common pairs are made at once.
    switch (kind) {
    case SQLITE_NULL:
        return NullVariant();
    case SQLITE_INTEGER: {
        // A number may stand in a field of another type: a boolean kept as 1 goes through
        // FromStorage and comes out as true.
        const qlonglong n = sqlite3_column_int64(statement, column);
        if (IsIntegerType(type))
            return QVariant::fromValue<qlonglong>(n);
        return FromStorage(type, QVariant::fromValue<qlonglong>(n));
    }
    case SQLITE_FLOAT: {
        const double x = sqlite3_column_double(statement, column);
        if (type == TFieldType::ftFloat || type == TFieldType::ftCurrency)
            return x;
        return FromStorage(type, x);
    }
    case SQLITE_TEXT: {
        // Plain ASCII is taken from the bytes the file keeps; any other
        // text from the engine's UTF-16, as the driver reads it.
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        // Asked after sqlite3_column_text, so that it counts the bytes of the UTF-8 form just
        // fetched.
        const int size = sqlite3_column_bytes(statement, column);
        unsigned char all = 0;
        // One OR over all bytes replaces a test per byte: the top bit stays clear only if each
        // byte is ASCII. An "é" is C3 A9 in UTF-8 and sets it. Empty text leaves 0 and takes the
        // short way.
        for (int k = 0; k < size; ++k)
            all |= static_cast<unsigned char>(bytes[k]);
        if (bytes && all < 0x80) {
            const QString text = QString::fromLatin1(bytes, size);
            if (type == TFieldType::ftString || type == TFieldType::ftMemo)
                return text;
            return FromStorage(type, text);
        }
        // This call may convert the value and so invalidate the bytes pointer, which must not be
        // used after it.
        const auto* chars = static_cast<const QChar*>(sqlite3_column_text16(statement, column));
        // The engine counts bytes and QString counts units: "añb" has 6 bytes in UTF-16, so 3
        // units.
        const QString text(chars, sqlite3_column_bytes16(statement, column) / static_cast<int>(sizeof(QChar)));
        if (type == TFieldType::ftString || type == TFieldType::ftMemo)
            return text;
        return FromStorage(type, text);
    }
    default: {
        // Copied into the array, since the engine's memory lasts only until the statement steps on
        // or the column is converted.
        const QByteArray bytes(static_cast<const char*>(sqlite3_column_blob(statement, column)),
            sqlite3_column_bytes(statement, column));
        return FromStorage(type, bytes);
    }
    }
}
} // namespace

// Gives the table's name as spelled in the file, which may differ in case from the file name:
// STOCK.db holding Stock gives "Stock". The NotATable error is one of the two kinds on which
// OpenOrMakeTable moves a file aside.
QString StoredTableName(const QSqlDatabase& db, const QString& filePath)
{
    const QString base = QFileInfo(filePath).completeBaseName();
    QSqlQuery q
        = Exec(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = :n COLLATE NOCASE"),
            { { "n", base } });
    if (q.next())
        return q.value(0).toString();
    throw EDBEngineError(
        EDBEngineError::Kind::NotATable, "Not a valid table file: " + filePath + " (no table \"" + base + "\" in it)");
}

// Rebuilds the definitions from what SQLite reports: fields and key first, then the named indexes,
// then those still waiting to be made. CreateStatements is the other direction, and both must
// agree on the "ix_" prefix and on how options are written.
Structure ReadStructure(const QSqlDatabase& db, const QString& sqlName)
{
    Structure s;
    const QString quoted = QuoteTableName(sqlName);
    std::vector<std::pair<int, QString>> primary;
    {
        QSqlQuery q = Exec(db, "PRAGMA table_info(" + quoted + ")");
        while (q.next()) {
            const QString name = q.value(1).toString();
            s.fields.defs.push_back(FieldFromDeclared(name, q.value(2).toString(), q.value(3).toInt() != 0));
            // Column 5 is the field's place in the primary key, counted from 1, and 0 for a field
            // outside it.
            if (q.value(5).toInt() > 0)
                primary.emplace_back(q.value(5).toInt(), name);
        }
    }
    if (!primary.empty()) {
        // Fields arrive in table order but the key has its own. For fields A and B with the key
        // (B, A) the pairs (2, A) and (1, B) sort into "B;A".
        std::sort(primary.begin(), primary.end());
        QStringList names;
        for (const auto& p : primary)
            names << p.second;
        s.indexes.defs.push_back(TIndexDef { QString(), names.join(';'), ixPrimary | ixUnique });
    }
    QStringList indexNames;
    std::vector<bool> unique;
    {
        QSqlQuery q = Exec(db, "PRAGMA index_list(" + quoted + ")");
        while (q.next()) {
            const QString name = q.value(1).toString();
            // Origin "c" marks indexes made by CREATE INDEX. Those SQLite makes itself for a key
            // or a UNIQUE constraint are passed over, so the key is not listed twice.
            if (q.value(3).toString() == QLatin1String("c") && name.startsWith(QLatin1String("ix_"))) {
                indexNames << name;
                unique.push_back(q.value(2).toInt() != 0);
            }
        }
    }
    for (int i = 0; i < indexNames.size(); ++i) {
        CheckFieldName(indexNames[i]);
        QSqlQuery q = Exec(db, "PRAGMA index_xinfo(" + QuoteFieldName(indexNames[i]) + ")");
        QStringList names;
        TIndexOptions options = unique[static_cast<size_t>(i)] ? TIndexOptions { ixUnique } : TIndexOptions { 0 };
        while (q.next()) {
            // SQLite appends the rowid to an index's columns, and that entry would otherwise show
            // up as a field of the index.
            if (q.value(5).toInt() == 0) // not a key column
                continue;
            names << q.value(2).toString();
            // Options hold for the whole index, so one descending column marks all of it. That
            // fits CreateStatements, which gives each key field the same options.
            if (q.value(3).toInt() != 0)
                options |= ixDescending;
            if (q.value(4).toString().compare("NOCASE", Qt::CaseInsensitive) == 0)
                options |= ixCaseInsensitive;
        }
        // Drops the "ix_" that CreateStatements puts in front: ix_ByName is listed as ByName.
        s.indexes.defs.push_back(TIndexDef { indexNames[i].mid(3), names.join(';'), options });
    }
    // The indexes a bulk append left to be made: listed as the table's own.
    QSqlQuery has = Exec(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = :n"),
        { { "n", QString::fromLatin1(kPendingIndexTable) } });
    if (has.next()) {
        QSqlQuery q = Exec(db,
            QStringLiteral("SELECT name, sql, fields, options FROM %1 WHERE tbl = :t COLLATE NOCASE ORDER BY rowid")
                .arg(QString::fromLatin1(kPendingIndexTable)),
            { { "t", sqlName } });
        while (q.next()) {
            const QString name = q.value(0).toString();
            if (!name.startsWith(QLatin1String("ix_")) || indexNames.contains(name, Qt::CaseInsensitive))
                continue; // made since, or not one of the table's named indexes
            CheckFieldName(name);
            const TIndexDef def { name.mid(3), q.value(2).toString(), static_cast<TIndexOptions>(q.value(3).toUInt()) };
            s.indexes.defs.push_back(def);
            // Listed twice on purpose: among the indexes for users of the structure, and here with
            // its full name and its SQL so that it can still be made.
            s.pending.push_back(PendingIndex { name, q.value(1).toString(), def });
        }
    }
    return s;
}

// Entry 0 is the CREATE TABLE statement, and the named indexes follow in the order of their
// definitions. AddIndex relies on this when it takes entry 1. The key is part of entry 0 and has
// no statement of its own.
QStringList CreateStatements(const QString& sqlName, const TFieldDefs& fields, const TIndexDefs& indexes)
{
    if (fields.Count() == 0)
        throw EDatabaseError("A table needs at least one field: " + sqlName);
    const QString table = QuoteTableName(sqlName);
    QStringList columns;
    for (const TFieldDef& f : fields.defs)
        columns << QuoteFieldName(f.Name) + ' ' + DeclaredType(f) + (f.Required ? " NOT NULL" : "");
    // Turns "Name; City" into a quoted column list and applies the options to each field, so a
    // descending index gives Name DESC, City DESC. A field the table lacks, or a list with no
    // fields, throws.
    auto keyList = [&](const TIndexDef& ix, bool withOptions) {
        QStringList keys;
        for (const QString& raw : ix.Fields.split(';', Qt::SkipEmptyParts)) {
            const QString name = raw.trimmed();
            if (fields.IndexOf(name) < 0)
                throw EDatabaseError("Index '" + ix.Name + "': field '" + name + "' not found");
            QString k = QuoteFieldName(name);
            if (withOptions && (ix.Options & ixCaseInsensitive))
                k += " COLLATE NOCASE";
            if (withOptions && (ix.Options & ixDescending))
                k += " DESC";
            keys << k;
        }
        if (keys.isEmpty())
            throw EDatabaseError("Index '" + ix.Name + "' has no fields");
        return keys.join(", ");
    };
    QStringList out;
    QStringList secondary;
    QString primaryKeys;
    // The key is worked out in a pass of its own, because an index listed before it has to be
    // compared with it as well.
    for (const TIndexDef& ix : indexes.defs)
        if (IsPrimaryIndex(ix))
            primaryKeys = keyList(ix, false);
    for (const TIndexDef& ix : indexes.defs) {
        if (IsPrimaryIndex(ix)) {
            columns << "PRIMARY KEY (" + primaryKeys + ")";
            continue;
        }
        const QString keys = keyList(ix, true);
        // An index on just the key's fields in the key's order would hold
        // every entry of the key's own index again, one more page written at
        // every change: it keeps its name (so the table lists the index as
        // it was defined) but holds no entry, and the key's index gives its
        // order.
        const bool sameAsKey = keys == primaryKeys;
        secondary << QString("CREATE %1INDEX %2 ON %3 (%4)%5")
                         .arg((ix.Options & ixUnique) ? "UNIQUE " : "", QuoteFieldName("ix_" + ix.Name), table, keys,
                             sameAsKey ? " WHERE 0" : "");
    }
    out << "CREATE TABLE " + table + " (" + columns.join(", ") + ")";
    out << secondary;
    return out;
}

} // namespace kyrdb
