#pragma once

#include <QString>

namespace korva {

// Converts a controller value to a 32-bit integer the way the board always has: leading blanks
// and a sign are accepted, nothing may follow the digits. Anything else (an empty value, a
// trailing character, a value outside 32 bits) throws "'<value>' is not a valid integer value".
qint32 toInteger32(const QString& value);

} // namespace korva
