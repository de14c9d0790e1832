#pragma once
// How a failing comparison prints the Qt values the tests compare: as text,
// not as the bytes of the object. Every test source is compiled with this
// header included first (cmake/KyrTargets.cmake), so gtest's
// argument-dependent lookup finds these wherever a test compares.

#include <ostream>

#include <QByteArray>
#include <QColor>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '{';
    for (qsizetype i = 0; i < list.size(); ++i) {
        *os << (i ? ", " : " ");
        PrintTo(list[i], os);
    }
    *os << (list.isEmpty() ? "}" : " }");
}

inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << "QByteArray(" << bytes.size() << " bytes: \"" << bytes.toPercentEncoding(" !#$&'()*+,/:;=?@[]{}<>|^`~").toStdString() << "\")";
}

inline void PrintTo(const QPoint& p, std::ostream* os)
{
    *os << "QPoint(" << p.x() << ", " << p.y() << ')';
}

inline void PrintTo(const QSize& s, std::ostream* os)
{
    *os << "QSize(" << s.width() << " x " << s.height() << ')';
}

inline void PrintTo(const QRect& r, std::ostream* os)
{
    *os << "QRect(" << r.x() << ", " << r.y() << ' ' << r.width() << " x " << r.height() << ')';
}

inline void PrintTo(const QColor& c, std::ostream* os)
{
    *os << "QColor(" << c.name(QColor::HexArgb).toStdString() << ')';
}
