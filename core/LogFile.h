#pragma once

#include <QFile>
#include <QString>

namespace korva {

// Appends the lines of one hidden log to a file as they happen, so that support staff can read
// what the board never shows. The file is size-capped and rotated (name.log -> name.log.1 ...),
// and a failure to write never reaches the program: it is reported once on stderr.
class LogFile {
public:
    LogFile(const QString& folder, const QString& name, qint64 maxBytes = 8 * 1024 * 1024,
            int keptFiles = 3);

    void writeLine(const QString& line);
    QString path() const { return m_file.fileName(); }

private:
    bool ensureOpen();
    void rotate();

    QFile m_file;
    qint64 m_maxBytes;
    int m_keptFiles;
    bool m_failureReported = false;
};

} // namespace korva
