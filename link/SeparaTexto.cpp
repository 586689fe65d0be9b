#include "link/SeparaTexto.h"

#include <cstring>

namespace korva {

QByteArrayList& SeparaTexto(const QByteArray& text, const QByteArray& separator,
                            QByteArrayList& list) {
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
        from = at + separator.size();
    }
}

} // namespace korva

namespace korva {

void PieceList::append(const QByteArray& text, qsizetype from, qsizetype size, char separator) {
    const QByteArrayView span = QByteArrayView(text).sliced(from, size);
    m_texts.push_back(Text{text, from, from + size, m_size, separator});
    m_size += span.count(separator) + 1;
}

void PieceList::clear() {
    m_texts.clear();
    m_size = 0;
    m_cursorIndex = -1;
}

QByteArrayView PieceList::at(qsizetype index) const {
    Q_ASSERT(index >= 0 && index < m_size);
    // The text holding the piece: the cursor's, or the last one that starts at or before it.
    size_t t = m_cursorIndex >= 0 && m_cursorIndex <= index ? m_cursorText : 0;
    while (t + 1 < m_texts.size() && m_texts[t + 1].first <= index)
        ++t;
    const Text& text = m_texts[t];
    qsizetype piece = text.first;
    qsizetype from = text.from;
    if (m_cursorIndex >= 0 && m_cursorText == t && m_cursorIndex <= index) {
        piece = m_cursorIndex;
        from = m_cursorFrom;
    }
    const char* data = text.bytes.constData();
    for (; piece < index; ++piece) {
        const void* sep = std::memchr(data + from, text.separator, size_t(text.end - from));
        from = static_cast<const char*>(sep) - data + 1;
    }
    m_cursorText = t;
    m_cursorIndex = index;
    m_cursorFrom = from;
    const void* sep = std::memchr(data + from, text.separator, size_t(text.end - from));
    const qsizetype end = sep ? static_cast<const char*>(sep) - data : text.end;
    return QByteArrayView(data + from, end - from);
}

QByteArrayList PieceList::toList() const {
    QByteArrayList out;
    out.reserve(m_size);
    for (qsizetype i = 0; i < m_size; ++i)
        out.append(at(i).toByteArray());
    return out;
}

} // namespace korva
