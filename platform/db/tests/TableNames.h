#pragma once
// The "Name" field of a table's records in its current order, for tests that
// check an order; a null name reads "<null>".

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
