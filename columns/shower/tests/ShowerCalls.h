#pragma once
// The charge neutraliser's server calls the simulated instrument recorded,
// as "method(args)".

#include <QStringList>

#include "platform/instrument/SimInstrument.h"
#include "platform/instrument/SockServers.h"

namespace showercalls
{
inline QStringList Recorded()
{
    QStringList out;
    for (const SimCall& c : SimInstrument::instance().calls()) {
        if (c.server != SockServer::EShower98)
            continue;
        QStringList args;
        for (const QVariant& a : c.args)
            args << a.toString();
        out << c.method + QLatin1Char('(') + args.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return out;
}
} // namespace showercalls
