#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <vector>

namespace korva {

// Appends to list the pieces of text cut at every occurrence of separator, in order, and
// returns the list. n separators give n + 1 pieces; empty pieces are kept, and an empty text
// gives one empty piece.
QByteArrayList& SeparaTexto(const QByteArray& text, const QByteArray& separator,
                            QByteArrayList& list);

// The same pieces, cut at a one-byte separator, as views into the texts' own shared buffers:
// a 10 MB read of tiny messages is listed without a copy of any of them. Several texts can be
// listed one after the other. Reading the pieces in order costs one scan in all.
class PieceList {
public:
    PieceList() = default;
    PieceList(const QByteArray& text, char separator) { append(text, separator); }

    // Lists text[from, from + size) cut at separator, after the pieces already listed.
    void append(const QByteArray& text, char separator) { append(text, 0, text.size(), separator); }
    void append(const QByteArray& text, qsizetype from, qsizetype size, char separator);
    void clear();

    // A piece with the text it was cut from, which it keeps alive.
    struct Piece {
        QByteArray text;
        qsizetype from, size;
    };

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    QByteArrayView at(qsizetype index) const;
    Piece piece(qsizetype index) const;
    QByteArrayView last() const { return at(m_size - 1); }
    QByteArrayList toList() const;

private:
    struct Text {
        QByteArray bytes;
        qsizetype from, end;
        qsizetype first; // the index of its first piece
        char separator;
    };
    // Finds a piece: its text, and where it starts and ends in that text's bytes.
    const Text& locate(qsizetype index, qsizetype* from, qsizetype* end) const;

    std::vector<Text> m_texts;
    qsizetype m_size = 0;
    // Where the last piece read starts, so that the next one is found from there.
    mutable qsizetype m_cursorIndex = -1;
    mutable qsizetype m_cursorFrom = 0;
    mutable size_t m_cursorText = 0;
};

} // namespace korva
