#pragma once
// The platform's database exceptions. Usage faults (an unknown field, a
// write outside edit mode) raise EDatabaseError; faults that the storage
// reports (a missing or broken table file, a key violation) raise
// EDBEngineError with a kind that callers can tell apart.

#include <QString>

#include "platform/base/Exceptions.h"

class EDatabaseError : public Exception
{
public:
    using Exception::Exception;
};

class EDBEngineError : public EDatabaseError
{
public:
    enum class Kind {
        NoSuchTable, // the table file or the table in it does not exist
        NotATable, // the file exists but is not a readable table
        UnknownAlias, // a database name that is neither a registered alias nor a folder
        KeyViolation, // a unique index refused the record
        RequiredField, // a required field was left empty
        Busy, // another user holds the table (exclusive use)
        Other,
    };
    EDBEngineError(Kind kind, const QString& message)
        : EDatabaseError(message)
        , kind(kind)
    {
    }
    Kind kind;
};
