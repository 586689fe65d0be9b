#pragma once

#include <QByteArray>

namespace korva {

// First word of a name: the part before the first blank (code 32), with every character of
// code 32 or less removed from both ends.
QByteArray PrimeiroNome(const QByteArray& text);

// Last word of a name: exactly what follows the last blank; the whole text when it has none.
QByteArray UltimoNome(const QByteArray& text);

// A pilot's short name: first and last word with one blank between, or the first word alone
// when both are the same.
QByteArray shortName(const QByteArray& text);

} // namespace korva
