#pragma once
// A call on the GUI thread's instrument link from a column panel or facade:
// nothing without the link, and a failing server call is logged under the
// caller's category while the window goes on, as the neutraliser and the
// column panels are aids the operator can repeat.

#include <QLoggingCategory>

#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "platform/instrument/OleError.h"

template <typename Call> void CallGuiLink(const QLoggingCategory& category, const char* what, Call call)
{
    if (!KyrCom)
        return;
    try {
        call(*KyrCom);
    } catch (const EOleError& e) {
        qCWarning(category) << what << e.Message();
    }
}
