/*
 * Parses a controller value into a 32-bit integer: leading spaces, one optional sign, then only
 * digits; anything else throws.
 */
#include "data/IntegerText.h"

#include "core/Errors.h"

namespace korva {

qint32 toInteger32(const QString& value) {
    qsizetype i = 0;
    while (i < value.size() && value.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < value.size() && (value.at(i) == QLatin1Char('+') || value.at(i) == QLatin1Char('-')))
        negative = value.at(i++) == QLatin1Char('-');
    const qsizetype digits = i;
    qint64 n = 0;
    for (; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // Once n passes 2^32 no further digit is taken, so n cannot overflow 64 bits and the
        // unread digit makes the value fail.
        if (c < QLatin1Char('0') || c > QLatin1Char('9') || n > (qint64(1) << 32))
            break;
        n = n * 10 + (c.unicode() - '0');
    }
    const qint64 signedValue = negative ? -n : n;
    if (i == digits || i != value.size() || signedValue < INT32_MIN || signedValue > INT32_MAX)
        throw Error(QStringLiteral("'%1' is not a valid integer value").arg(value));
    return qint32(signedValue);
}

} // namespace korva
