/*
 * Carries a failure from a server method to its caller on the same thread. The server stores a
 * description and answers a failure code; OleCheck then takes the description, or the standard
 * text if there is none, and throws it with the code.
 */
#include "platform/instrument/OleError.h"

namespace {

// One slot per thread, so a failure on one thread cannot supply the text for another's. A later
// description replaces an earlier one.
thread_local QString t_errorInfo;

}  // namespace

EOleError::EOleError(HRESULT code, const QString& message)
    : Exception(message), code_(code)
{
}

QString OleErrorText(HRESULT code)
{
    switch (code) {
    case S_OK: return QStringLiteral("The operation completed successfully");
    case E_NOTIMPL: return QStringLiteral("Not implemented");
    case E_NOINTERFACE: return QStringLiteral("No such interface supported");
    case E_POINTER: return QStringLiteral("Invalid pointer");
    case E_FAIL: return QStringLiteral("Unspecified error");
    case E_UNEXPECTED: return QStringLiteral("Catastrophic failure");
    case E_INVALIDARG: return QStringLiteral("The parameter is incorrect");
    case REGDB_E_CLASSNOTREG: return QStringLiteral("Class not registered");
    case CO_E_SERVER_EXEC_FAILURE: return QStringLiteral("Server execution failed");
    case RPC_E_TIMEOUT: return QStringLiteral("This operation returned because the timeout period expired");
    case RPC_E_SERVERFAULT: return QStringLiteral("The server threw an exception");
    case DISP_E_TYPEMISMATCH: return QStringLiteral("Type mismatch");
    default:
        // The cast to unsigned keeps a negative code from printing with a minus sign; padding
        // gives eight digits, so S_FALSE reads "OLE error 00000001".
        return QStringLiteral("OLE error %1")
            .arg(QString::number(static_cast<quint32>(code), 16).toUpper().rightJustified(8, QLatin1Char('0')));
    }
}

void SetOleErrorInfo(const QString& description)
{
    t_errorInfo = description;
}

QString TakeOleErrorInfo()
{
    QString info;
    // Swapping with an empty string clears the slot, so a description is used once.
    info.swap(t_errorInfo);
    return info;
}

HRESULT OleCheck(HRESULT hr)
{
    // Any code that is not negative passes, S_FALSE included.
    if (Succeeded(hr)) {
        // Information left by an earlier failure on this thread must not leak into a later one.
        t_errorInfo.clear();
        return hr;
    }
    QString text = TakeOleErrorInfo();
    if (text.isEmpty())
        text = OleErrorText(hr);
    throw EOleError(hr, text);
}
