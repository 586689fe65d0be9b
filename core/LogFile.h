#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QString>

namespace korva {

// Appends the lines of one hidden log to a file as they happen, so that support staff can read
// what the board never shows. The file is size-capped and rotated (name.log -> name.log.1 ...),
// so the files of one log never hold more than (keptFiles + 1) x maxBytes. A failure to write
// never reaches the program: it is reported once on stderr.
//
// A flood must not rotate the day away: each log may write a burst of burstBytes at once and
// refillBytesPerHour more per hour after that. Lines past that budget are counted, not
// written, and one line says how many were left out as soon as writing resumes. A single
// line is cut at kMaxLineChars.
class LogFile {
public:
    static constexpr qint64 kDefaultMaxBytes = 8 * 1024 * 1024;
    static constexpr int kDefaultKeptFiles = 3;
    static constexpr qint64 kDefaultBurstBytes = 2 * 1024 * 1024;
    static constexpr qint64 kDefaultRefillBytesPerHour = 1024 * 1024;
    static constexpr qsizetype kMaxLineChars = 64 * 1024;
    static constexpr qsizetype kStampChars = 26; // "yyyy-MM-dd HH:mm:ss.zzz  " and the line end

    LogFile(const QString& folder, const QString& name, qint64 maxBytes = kDefaultMaxBytes,
            int keptFiles = kDefaultKeptFiles, qint64 burstBytes = kDefaultBurstBytes,
            qint64 refillBytesPerHour = kDefaultRefillBytesPerHour);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    void writeLine(const QString& line);
    QString path() const { return m_file.fileName(); }

private:
    bool ensureOpen();
    void rotate();
    bool write(const QString& line);
    void refill();
    void reportLeftOut();

    QFile m_file;
    qint64 m_maxBytes;
    int m_keptFiles;
    qint64 m_burstBytes;
    qint64 m_refillBytesPerHour;
    double m_budget;
    QElapsedTimer m_sinceRefill;
    qint64 m_leftOutLines = 0;
    qint64 m_leftOutChars = 0;
    bool m_failureReported = false;
};

} // namespace korva
