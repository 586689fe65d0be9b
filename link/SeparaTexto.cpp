/*
 * Cuts byte strings at a separator, either copying the pieces into a QByteArrayList or, in
 * PieceList, recording each appended text with its range, its separator and the index of its first
 * piece. PieceList finds pieces on demand. locate keeps a cursor at the last piece found, so
 * reading the pieces in order scans each text only once.
 */
#include "link/SeparaTexto.h"

#include <cstring>

namespace korva {

QByteArrayList& SeparaTexto(const QByteArray& text, const QByteArray& separator,
                            QByteArrayList& list) {
    // With an empty separator the whole text is the one piece.
    if (separator.isEmpty()) {
        list.append(text);
        return list;
    }
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(separator, from);
        if (at < 0) {
            list.append(text.mid(from));
            return list;
        }
        list.append(text.mid(from, at - from));
        // For example, "a::b" cut at ":" gives "a", "", "b".
        from = at + separator.size();
    }
}

void PieceList::append(const QByteArray& text, qsizetype from, qsizetype size, char separator) {
    const QByteArrayView span = QByteArrayView(text).sliced(from, size);
    m_texts.push_back(Text{text, from, from + size, m_size, separator});
    // Pieces added = separators + 1: "k:v" adds 2, and an empty span adds 1.
    m_size += span.count(separator) + 1;
}

void PieceList::clear() {
    m_texts.clear();
    m_size = 0;
    // The cursor is reset because the texts it pointed into are gone.
    m_cursorIndex = -1;
}

const PieceList::Text& PieceList::locate(qsizetype index, qsizetype* from, qsizetype* end) const {
    Q_ASSERT(index >= 0 && index < m_size);
    // Pieces read in order go on from the cursor; any other starts from its text's beginning.
    const bool onward = m_cursorIndex >= 0 && m_cursorIndex <= index;
    size_t t = onward ? m_cursorText : 0;
    // Advances to the last text whose first piece index is at or below index.
    while (t + 1 < m_texts.size() && m_texts[t + 1].first <= index)
        ++t;
    const Text& text = m_texts[t];
    qsizetype piece = text.first;
    *from = text.from;
    // Resumes from the cursor only when it lies in the text that holds the piece.
    if (onward && m_cursorText == t) {
        piece = m_cursorIndex;
        *from = m_cursorFrom;
    }
    const char* data = text.bytes.constData();
    auto next = [&](qsizetype at) {
        const void* sep = std::memchr(data + at, text.separator, size_t(text.end - at));
        return sep ? static_cast<const char*>(sep) - data : text.end;
    };
    // Each step moves past the next separator; going from the cursor at piece 3 to piece 5 takes
    // two memchr scans.
    for (; piece < index; ++piece)
        *from = next(*from) + 1;
    // The cursor moves to the piece just found, even on a backward read.
    m_cursorText = t;
    m_cursorIndex = index;
    m_cursorFrom = *from;
    *end = next(*from);
    return text;
}

QByteArrayView PieceList::at(qsizetype index) const {
    qsizetype from, end;
    const Text& text = locate(index, &from, &end);
    return QByteArrayView(text.bytes).sliced(from, end - from);
}

PieceList::Piece PieceList::piece(qsizetype index) const {
    qsizetype from, end;
    const Text& text = locate(index, &from, &end);
    return {text.bytes, from, end - from};
}

QByteArrayList PieceList::toList() const {
    QByteArrayList out;
    out.reserve(m_size);
    for (qsizetype i = 0; i < m_size; ++i)
        out.append(at(i).toByteArray());
    return out;
}

} // namespace korva
