#pragma once
// The platform's exceptions. They share one base that carries the
// message, so that a handler can catch every one of them at once, as the
// program's handlers catch Exception.

#include <stdexcept>

#include <QString>

class Exception : public std::runtime_error {
public:
    explicit Exception(const QString& message) : std::runtime_error(message.toStdString()), text(message) {}
    [[nodiscard]] const QString& Message() const { return text; }
    QString text;
};

// A text that is no number, or a format that does not fit its arguments.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// The run-time's input/output error: a file or folder that cannot be written.
class EInOutError : public Exception {
public:
    using Exception::Exception;
};

// A file that cannot be opened.
class EFOpenError : public Exception {
public:
    using Exception::Exception;
};

// A stream (or a shared block used as one) that cannot be read, written or released.
class EStreamError : public Exception {
public:
    using Exception::Exception;
};

// An operation a control cannot do in its state (for example a range whose
// lower end would pass its upper end).
class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};

// The data-edit error of the numeric edits ("Input Error").
class EDBEditError : public Exception {
public:
    using Exception::Exception;
};
