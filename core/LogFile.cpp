/*
 * Writes time-stamped lines to one file, capped in size and in rate. writeLine refills a byte
 * budget from the time since the last refill, then either charges the line or only counts it as
 * left out; the first charged line after a gap is preceded by a note giving that count. write
 * opens the file on demand, stamps, appends and flushes each line, and rotates once the file
 * reaches maxBytes. A write failure is warned about once, and again only after a later open has
 * succeeded.
 */
#include "core/LogFile.h"

#include <QDateTime>
#include <QDir>

namespace korva {

LogFile::LogFile(const QString& folder, const QString& name, qint64 maxBytes, int keptFiles,
                 qint64 burstBytes, qint64 refillBytesPerHour)
    : m_file(QDir(folder).filePath(name + QStringLiteral(".log")))
    , m_maxBytes(maxBytes)
    , m_keptFiles(keptFiles)
    , m_burstBytes(burstBytes)
    , m_refillBytesPerHour(refillBytesPerHour)
    , m_budget(double(burstBytes)) {
    // The budget starts full at burstBytes, and the first refill counts the time since
    // construction.
    m_sinceRefill.start();
}

LogFile::~LogFile() {
    // Counts still pending at shutdown reach the file. The note goes through write, not writeLine,
    // so it costs no budget.
    reportLeftOut();
}

bool LogFile::ensureOpen() {
    if (m_file.isOpen())
        return true;
    // The folder is created on first open. Its result is not checked: a failure shows up as the
    // open failing.
    QDir().mkpath(QFileInfo(m_file.fileName()).absolutePath());
    // Append keeps earlier lines across restarts.
    if (m_file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        // Cleared so that a later failure, after a recovery, is warned about again.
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
    // Closed before renaming; the next write reopens the base name through ensureOpen, which
    // starts a fresh file.
    m_file.close();
    const QString base = m_file.fileName();
    // The oldest file goes first so each rename has a free target. With keptFiles 3: remove .3,
    // then .2 to .3, .1 to .2, and base to .1.
    QFile::remove(base + QLatin1Char('.') + QString::number(m_keptFiles));
    for (int i = m_keptFiles - 1; i >= 1; --i)
        QFile::rename(base + QLatin1Char('.') + QString::number(i),
                      base + QLatin1Char('.') + QString::number(i + 1));
    QFile::rename(base, base + QStringLiteral(".1"));
}

void LogFile::refill() {
    const qint64 ms = m_sinceRefill.restart();
    // With the default of 1 MiB per hour, 36000 ms adds 1048576 × 36000 / 3600000 ≈ 10486 bytes,
    // and never beyond burstBytes.
    m_budget = qMin(double(m_burstBytes),
                    m_budget + double(ms) * double(m_refillBytesPerHour) / 3600000.0);
}

void LogFile::reportLeftOut() {
    if (m_leftOutLines == 0)
        return;
    const QString note = QStringLiteral("(%1 lines with %2 characters left out here: more than "
                                        "this log may write in a short while)")
                             .arg(m_leftOutLines)
                             .arg(m_leftOutChars);
    // Cleared before writing, so the counts are gone even if this write fails.
    m_leftOutLines = 0;
    m_leftOutChars = 0;
    write(note);
}

void LogFile::writeLine(const QString& line) {
    refill();
    // A line costs its characters with its time stamp; the notes are not counted.
    const qsizetype chars = qMin(line.size(), kMaxLineChars) + kStampChars;
    if (m_budget < double(chars)) {
        ++m_leftOutLines;
        // Left-out characters count the whole line, not the cut length.
        m_leftOutChars += line.size();
        return;
    }
    m_budget -= double(chars);
    // The note goes in before this line, so the file shows the gap where it happened.
    reportLeftOut();
    if (line.size() <= kMaxLineChars)
        write(line);
    else
        write(line.left(kMaxLineChars) +
              QStringLiteral(" (%1 more characters not written)").arg(line.size() - kMaxLineChars));
}

bool LogFile::write(const QString& line) {
    if (!ensureOpen())
        return false;
    // The stamp is 25 characters; with the newline that gives the 26 of kStampChars.
    QByteArray bytes =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz  ")).toUtf8();
    bytes += line.toUtf8();
    bytes += '\n';
    // Each line is flushed, so the file is current if the process ends abruptly.
    if (m_file.write(bytes) != bytes.size() || !m_file.flush()) {
        if (!m_failureReported) {
            m_failureReported = true;
            qWarning("KORVA - Lumeca: cannot write the log file %s: %s",
                     qUtf8Printable(m_file.fileName()), qUtf8Printable(m_file.errorString()));
        }
        // Closed so that the next write tries to open the file again.
        m_file.close();
        return false;
    }
    // The check comes after the write, so a file can pass maxBytes by up to one line before it is
    // rotated.
    if (m_file.size() >= m_maxBytes)
        rotate();
    return true;
}

} // namespace korva
