/*
 * Splits a name held as raw bytes at blanks into its first and last words, and joins the two into
 * a short name.
 */
#include "board/NameFunctions.h"

namespace korva {

QByteArray PrimeiroNome(const QByteArray& text) {
    const qsizetype blank = text.indexOf(' ');
    const QByteArray part = blank < 0 ? text : text.left(blank);
    qsizetype begin = 0, end = part.size();
    while (begin < end && quint8(part.at(begin)) <= 32)
        ++begin;
    while (end > begin && quint8(part.at(end - 1)) <= 32)
        --end;
    return part.mid(begin, end - begin);
}

QByteArray UltimoNome(const QByteArray& text) {
    const qsizetype blank = text.lastIndexOf(' ');
    return blank < 0 ? text : text.mid(blank + 1);
}

QByteArray shortName(const QByteArray& text) {
    const QByteArray first = PrimeiroNome(text);
    const QByteArray last = UltimoNome(text);
    // Example: "Ana Maria Souza" gives "Ana Souza"; "Ana" gives "Ana", as both words are "Ana".
    return first == last ? first : first + ' ' + last;
}

} // namespace korva
