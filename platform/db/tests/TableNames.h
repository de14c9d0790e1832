#pragma once
// For tests that check a table's order: setting the order, and reading the
// "Name" field (a null name reads "<null>") or the "No" field of the records
// in it.

#include <QList>
#include <QString>
#include <QStringList>

#include "platform/db/Table.h"

inline QStringList TableNames(Table& t)
{
    QStringList out;
    for (t.First(); !t.Eof(); t.Next())
        out << (t.FieldByName("Name").IsNull() ? QStringLiteral("<null>") : t.FieldByName("Name").AsString());
    return out;
}

inline QList<int> TableNumbers(Table& t)
{
    QList<int> out;
    for (t.First(); !t.Eof(); t.Next())
        out << t.FieldByName("No").AsInteger();
    return out;
}

// An order by index name or, with a ';' or no index of the name, by fields.
inline void SetTableOrder(Table& t, const QString& order)
{
    if (t.IndexDefs().IndexOf(order) >= 0)
        t.SetIndexName(order);
    else
        t.SetIndexFieldNames(order);
}
