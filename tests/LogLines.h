#pragma once

// The lines of a hidden log's file, without their time stamps.

#include <QFile>
#include <QStringList>

namespace korva::test {

inline QStringList readLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.isEmpty())
            out << QString::fromUtf8(line).mid(25); // after the time stamp
    return out;
}

} // namespace korva::test
