#include "core/HiddenLog.h"

#include <QRegularExpression>

namespace korva {

namespace {
// Repeats of a text at least this long are written to the log file as a short note: a batch
// of a million tiny messages must not write the batch a million times.
constexpr qsizetype kLongRepeat = 256;
} // namespace

HiddenLog::HiddenLog(const QString& name, int maxLines, const QString& folder, qsizetype maxChars)
    : m_name(name)
    , m_maxLines(qMax(2, maxLines))
    , m_maxChars(maxChars) {
    if (!folder.isEmpty())
        m_file = std::make_unique<LogFile>(folder, name);
    push(name);
    if (m_file)
        m_file->writeLine(name);
}

void HiddenLog::push(const QString& line) {
    m_lines.push_back(line);
    if (m_buffers[line.constData()]++ == 0)
        m_chars += line.size();
    // The name line stays first for the life of the log, and the newest line stays.
    while (m_lines.size() > size_t(m_maxLines) || (m_chars > m_maxChars && m_lines.size() > 2))
        dropOldest();
}

void HiddenLog::dropOldest() {
    const auto oldest = m_lines.begin() + 1;
    const auto buffer = m_buffers.find(oldest->constData());
    if (--buffer.value() == 0) {
        m_chars -= oldest->size();
        m_buffers.erase(buffer);
    }
    m_lines.erase(oldest);
    ++m_dropped;
}

void HiddenLog::append(const QString& text) {
    const bool repeat = text.isSharedWith(m_lastText) && !text.isEmpty();
    if (!repeat) {
        static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
        m_lastText = text;
        m_lastPieces = text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))
                           ? text.split(lineBreak)
                           : QStringList{text};
    }
    for (const QString& piece : std::as_const(m_lastPieces))
        push(piece);

    if (!m_file)
        return;
    if (repeat && text.size() >= kLongRepeat) {
        // The first repeat says what it is; the rest of the run is counted, so that a batch of
        // a million messages costs the file three lines, not a million.
        if (m_fileRepeats++ == 0)
            m_file->writeLine(
                QStringLiteral("(the previous entry again, %1 characters)").arg(text.size()));
        return;
    }
    reportRepeats();
    for (const QString& piece : std::as_const(m_lastPieces))
        m_file->writeLine(piece);
}

HiddenLog::~HiddenLog() {
    if (m_file)
        reportRepeats();
}

void HiddenLog::reportRepeats() {
    if (m_fileRepeats > 1)
        m_file->writeLine(
            QStringLiteral("(the previous entry %1 more times)").arg(m_fileRepeats - 1));
    m_fileRepeats = 0;
}

QStringList HiddenLog::lines() const {
    QStringList out;
    out.reserve(qsizetype(m_lines.size()));
    for (const QString& l : m_lines)
        out.append(l);
    return out;
}

} // namespace korva
