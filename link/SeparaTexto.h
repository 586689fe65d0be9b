#pragma once

#include <QByteArray>
#include <QByteArrayList>

namespace korva {

// Appends to list the pieces of text cut at every occurrence of separator, in order, and
// returns the list. n separators give n + 1 pieces; empty pieces are kept, and an empty text
// gives one empty piece.
QByteArrayList& SeparaTexto(const QByteArray& text, const QByteArray& separator,
                            QByteArrayList& list);

} // namespace korva
