#pragma once
// The result codes of the hardware-server calls and the platform's OLE
// error exception. Every server method answers an HRESULT; the caller checks
// it with OleCheck, which raises EOleError in the calling thread on failure.

#include <cstdint>
#include <stdexcept>

#include <QString>

#include "platform/base/Exceptions.h"

using HRESULT = std::int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = static_cast<HRESULT>(0x80080005u);
constexpr HRESULT RPC_E_TIMEOUT = static_cast<HRESULT>(0x8001011Fu);
constexpr HRESULT RPC_E_SERVERFAULT = static_cast<HRESULT>(0x80010105u);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);

[[nodiscard]] constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }
[[nodiscard]] constexpr bool Failed(HRESULT hr) { return hr < 0; }

// The exception a failing server call raises in its caller: the result code and
// the text the server (or the system) gives for it.
class EOleError : public Exception {
public:
    EOleError(HRESULT code, const QString& message);
    [[nodiscard]] HRESULT errorCode() const { return code_; }
    [[nodiscard]] const QString& message() const { return text; }

private:
    HRESULT code_;
};

// The system's text for a result code ("Unspecified error", ...), with the code
// in hexadecimal for codes it does not know.
[[nodiscard]] QString OleErrorText(HRESULT code);

// A server sets the description of the failure it is about to answer; the next
// OleCheck on the same thread takes it (the rich error information of COM).
void SetOleErrorInfo(const QString& description);
[[nodiscard]] QString TakeOleErrorInfo();

// Raises EOleError when hr is a failure code; passes success codes through.
HRESULT OleCheck(HRESULT hr);
