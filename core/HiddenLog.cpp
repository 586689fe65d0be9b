#include "core/HiddenLog.h"

#include "core/TextCodec.h"

namespace korva {

namespace {
// Repeats of a text at least this long are written to the log file as a short note: a batch
// of a million tiny messages must not write the batch a million times.
constexpr qsizetype kLongRepeat = 256;

// Calls piece(from, size) for every line of a text of n characters, cut at "\r\n", "\n" or "\r".
template <typename Char, typename Piece>
void forEachLine(const Char* text, qsizetype n, Piece piece) {
    qsizetype from = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (text[i] != Char('\n') && text[i] != Char('\r'))
            continue;
        piece(from, i - from);
        if (text[i] == Char('\r') && i + 1 < n && text[i + 1] == Char('\n'))
            ++i;
        from = i + 1;
    }
    piece(from, n - from);
}
} // namespace

HiddenLog::Line HiddenLog::textLine(const QString& text) {
    Line line;
    line.text = text;
    return line;
}

const void* HiddenLog::Line::buffer() const {
    return codec ? static_cast<const void*>(bytes.constData())
                 : static_cast<const void*>(text.constData());
}

qsizetype HiddenLog::Line::bufferSize() const {
    return codec ? bytes.size() : text.size();
}

QString HiddenLog::Line::decoded() const {
    return codec ? codec->decode(QByteArrayView(bytes).sliced(from, size)) : text;
}

HiddenLog::HiddenLog(const QString& name, int maxLines, const QString& folder, qsizetype maxChars)
    : m_name(name)
    , m_maxLines(qMax(2, maxLines))
    , m_maxChars(maxChars) {
    if (!folder.isEmpty())
        m_file = std::make_unique<LogFile>(folder, name);
    push(textLine(name));
    if (m_file)
        m_file->writeLine(name);
}

void HiddenLog::push(const Line& line) {
    m_lines.push_back(line);
    if (m_buffers[line.buffer()]++ == 0)
        m_chars += line.bufferSize();
    // The name line stays first for the life of the log, and the newest line stays.
    while (m_lines.size() > size_t(m_maxLines) || (m_chars > m_maxChars && m_lines.size() > 2))
        dropOldest();
}

void HiddenLog::dropOldest() {
    const auto oldest = m_lines.begin() + 1;
    const auto buffer = m_buffers.find(oldest->buffer());
    if (--buffer.value() == 0) {
        m_chars -= oldest->bufferSize();
        m_buffers.erase(buffer);
    }
    m_lines.erase(oldest);
    ++m_dropped;
}

void HiddenLog::append(const QString& text) {
    const bool repeat = text.isSharedWith(m_lastText) && !text.isEmpty();
    if (!repeat) {
        m_lastText = text;
        m_lastBytes = QByteArray();
        m_lastPieces.clear();
        // A text without line breaks is one piece that mid() shares, not copies.
        forEachLine(text.constData(), text.size(), [&](qsizetype from, qsizetype size) {
            m_lastPieces.push_back(textLine(text.mid(from, size)));
        });
    }
    appendPieces(repeat, text.size());
}

void HiddenLog::append(const QByteArray& bytes, const TextCodec& codec) {
    const bool repeat = bytes.isSharedWith(m_lastBytes) && !bytes.isEmpty();
    if (!repeat) {
        m_lastBytes = bytes;
        m_lastText = QString();
        m_lastPieces.clear();
        // Every line is a view into the one buffer: a flood of line breaks copies nothing.
        forEachLine(bytes.constData(), bytes.size(), [&](qsizetype from, qsizetype size) {
            m_lastPieces.push_back(Line{QString(), bytes, from, size, &codec});
        });
    }
    appendPieces(repeat, bytes.size());
}

void HiddenLog::appendPieces(bool repeat, qsizetype size) {
    if (repeat && m_lastFilled) {
        // The log already holds nothing but this entry's tail; pushing it again would give
        // the same lines back at the cost of a push per piece.
        m_dropped += qint64(m_lastPieces.size());
    } else {
        for (const Line& piece : m_lastPieces)
            push(piece);
        m_lastFilled = m_lines.size() - 1 < m_lastPieces.size();
    }

    if (!m_file)
        return;
    if (repeat && size >= kLongRepeat) {
        // The first repeat says what it is; the rest of the run is counted, so that a batch of
        // a million messages costs the file three lines, not a million.
        if (m_fileRepeats++ == 0)
            m_file->writeLine(
                QStringLiteral("(the previous entry again, %1 characters)").arg(size));
        return;
    }
    reportRepeats();
    for (const Line& piece : m_lastPieces)
        m_file->writeLine(piece.decoded());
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

QString HiddenLog::line(int index) const {
    return m_lines.at(size_t(index)).decoded();
}

QStringList HiddenLog::lines() const {
    QStringList out;
    out.reserve(qsizetype(m_lines.size()));
    // Runs of the same piece (a batch logged once per message) are decoded once and shared.
    const Line* previous = nullptr;
    for (const Line& l : m_lines) {
        if (previous && previous->codec && l.codec && l.bytes.isSharedWith(previous->bytes) &&
            l.from == previous->from && l.size == previous->size)
            out.append(out.last());
        else
            out.append(l.decoded());
        previous = &l;
    }
    return out;
}

} // namespace korva
