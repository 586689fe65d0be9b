#include "core/LogFile.h"

#include <QDateTime>
#include <QDir>

namespace korva {

LogFile::LogFile(const QString& folder, const QString& name, qint64 maxBytes, int keptFiles)
    : m_file(QDir(folder).filePath(name + QStringLiteral(".log")))
    , m_maxBytes(maxBytes)
    , m_keptFiles(keptFiles) {}

bool LogFile::ensureOpen() {
    if (m_file.isOpen())
        return true;
    QDir().mkpath(QFileInfo(m_file.fileName()).absolutePath());
    if (m_file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        m_failureReported = false;
        return true;
    }
    if (!m_failureReported) {
        m_failureReported = true;
        qWarning("KORVA - Lumeca: cannot write the log file %s: %s",
                 qUtf8Printable(m_file.fileName()), qUtf8Printable(m_file.errorString()));
    }
    return false;
}

void LogFile::rotate() {
    m_file.close();
    const QString base = m_file.fileName();
    QFile::remove(base + QLatin1Char('.') + QString::number(m_keptFiles));
    for (int i = m_keptFiles - 1; i >= 1; --i)
        QFile::rename(base + QLatin1Char('.') + QString::number(i),
                      base + QLatin1Char('.') + QString::number(i + 1));
    QFile::rename(base, base + QStringLiteral(".1"));
}

void LogFile::writeLine(const QString& line) {
    if (!ensureOpen())
        return;
    QByteArray bytes =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz  ")).toUtf8();
    bytes += line.toUtf8();
    bytes += '\n';
    if (m_file.write(bytes) != bytes.size() || !m_file.flush()) {
        if (!m_failureReported) {
            m_failureReported = true;
            qWarning("KORVA - Lumeca: cannot write the log file %s: %s",
                     qUtf8Printable(m_file.fileName()), qUtf8Printable(m_file.errorString()));
        }
        m_file.close();
        return;
    }
    if (m_file.size() >= m_maxBytes)
        rotate();
}

} // namespace korva
