#pragma once

#include "core/LogFile.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>

namespace korva {

// One of the two hidden logs (mLog, Memo1): a line store that the board never shows. It starts
// with a line holding its own name; lines are only appended. It is bounded: past maxLines the
// oldest lines after the name line are dropped. Appending the same text again (the framing
// logs a whole batch once per message) shares that text's buffer instead of copying it. The
// characters held are bounded too (each shared buffer counted once), so that garbage read as
// huge single messages cannot pin memory line by line; the newest line always stays. With a
// folder, every line is also written to <folder>/<name>.log as it is appended.
class HiddenLog {
public:
    static constexpr qsizetype kDefaultMaxChars = 32 * 1024 * 1024;

    HiddenLog(const QString& name, int maxLines, const QString& folder = {},
              qsizetype maxChars = kDefaultMaxChars);
    ~HiddenLog();
    HiddenLog(const HiddenLog&) = delete;
    HiddenLog& operator=(const HiddenLog&) = delete;

    // Appends text as one entry; an empty text gives an empty line and a text with line
    // breaks gives one line per piece, as a multi-line text control would show it.
    void append(const QString& text);

    int count() const { return int(m_lines.size()); }
    const QString& line(int index) const { return m_lines.at(size_t(index)); }
    QStringList lines() const;
    qint64 droppedLines() const { return m_dropped; }
    // Characters held in memory, each shared buffer once.
    qsizetype heldChars() const { return m_chars; }
    const QString& name() const { return m_name; }

private:
    void push(const QString& line);
    void dropOldest();
    void reportRepeats();

    QString m_name;
    int m_maxLines;
    qsizetype m_maxChars;
    qsizetype m_chars = 0;
    QHash<const QChar*, int> m_buffers; // lines per buffer
    std::deque<QString> m_lines;
    qint64 m_dropped = 0;
    QString m_lastText;
    QStringList m_lastPieces;
    std::unique_ptr<LogFile> m_file;
    qint64 m_fileRepeats = 0; // repeats of the last long entry not yet told in the file
};

} // namespace korva
