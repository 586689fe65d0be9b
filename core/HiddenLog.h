#pragma once

#include "core/LogFile.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <vector>

namespace korva {

class TextCodec;

// One of the two hidden logs (mLog, Memo1): a line store that the board never shows. It starts
// with a line holding its own name; lines are only appended. It is bounded: past maxLines the
// oldest lines after the name line are dropped. Appending the same text again (the framing
// logs a whole batch once per message) shares that text's buffer instead of copying it. The
// characters held are bounded too (each shared buffer counted once), so that garbage read as
// huge single messages cannot pin memory line by line; the newest line always stays. With a
// folder, every line is also written to <folder>/<name>.log as it is appended.
//
// The controller's bytes can be appended as they are, with the codec that decodes them: the
// log then holds the read's own buffer (no decoded copy, which would be twice its size) and
// decodes a line only when it is read or written to the file.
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
    // The same for 8-bit text that codec decodes; the codec must outlive the log.
    void append(const QByteArray& bytes, const TextCodec& codec);

    int count() const { return int(m_lines.size()); }
    QString line(int index) const;
    QStringList lines() const;
    qint64 droppedLines() const { return m_dropped; }
    // Characters held in memory (bytes for 8-bit lines), each shared buffer once.
    qsizetype heldChars() const { return m_chars; }
    const QString& name() const { return m_name; }

private:
    // A line: a text, or a piece of an 8-bit buffer that stays shared with the read.
    struct Line {
        QString text;
        QByteArray bytes;
        qsizetype from = 0;
        qsizetype size = 0;
        const TextCodec* codec = nullptr;

        const void* buffer() const;
        qsizetype bufferSize() const;
        QString decoded() const;
    };

    static Line textLine(const QString& text);
    void appendPieces(bool repeat, qsizetype size);
    void push(const Line& line);
    void dropOldest();
    void reportRepeats();

    QString m_name;
    int m_maxLines;
    qsizetype m_maxChars;
    qsizetype m_chars = 0;
    QHash<const void*, int> m_buffers; // lines per buffer
    std::deque<Line> m_lines;
    qint64 m_dropped = 0;
    // The last entry and its lines; a repeat of it reuses them.
    QString m_lastText;
    QByteArray m_lastBytes;
    std::vector<Line> m_lastPieces;
    // The last entry's own lines no longer all fit: everything after the name line is that
    // entry's tail, so a repeat of it leaves the log as it is.
    bool m_lastFilled = false;
    std::unique_ptr<LogFile> m_file;
    qint64 m_fileRepeats = 0; // repeats of the last long entry not yet told in the file
};

} // namespace korva
