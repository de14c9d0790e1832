#pragma once
// The program's application object: the one place every event passes on its
// way to a handler. An exception that a handler lets escape does not end the
// program there: it is logged and shown as an error message (the message
// service's error dialog, OK), and the event loop goes on, as the
// platform's application shows an exception that reached it.

#include <exception>

#include <QApplication>
#include <QString>

class TKyrApplication : public QApplication {
public:
    TKyrApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The text shown for an exception that reached the event loop.
    [[nodiscard]] static QString EscapedExceptionText(const std::exception_ptr& error);
    // Logs the exception and shows its text as an error message.
    static void ReportEscapedException(const std::exception_ptr& error, const QObject* receiver);
};
