// Readable GoogleTest output for Qt values.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <ostream>

// When an assertion fails, GoogleTest prints values through a matching PrintTo overload. These
// print Qt values as readable text instead of raw bytes.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

inline void PrintTo(const QPoint& point, std::ostream* out)
{
    *out << '(' << point.x() << ", " << point.y() << ')';
}

inline void PrintTo(const QRect& rect, std::ostream* out)
{
    *out << rect.width() << 'x' << rect.height() << " at (" << rect.x() << ", " << rect.y() << ')';
}

// Lets a QRect be streamed into an assertion message with the same layout as PrintTo, for example
// "40x30 at (5, 6)".
inline std::ostream& operator<<(std::ostream& out, const QRect& rect)
{
    PrintTo(rect, &out);
    return out;
}
