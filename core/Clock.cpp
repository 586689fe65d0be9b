/*
 * Derives the board clock's separators from a locale's short date and time formats, builds the
 * two-digit clock text from them, and formats a time in the long format with every 't' removed.
 */
#include "core/Clock.h"

namespace korva {

namespace {
// The first character of a format that is not part of a field or a quoted literal.
QChar firstSeparator(const QString& format, QChar fallback) {
    for (QChar c : format) {
        // Field letters, spaces and quote marks are skipped, so "dd/MM/yyyy" yields '/'.
        if (c.isLetter() || c.isSpace() || c == QLatin1Char('\''))
            continue;
        return c;
    }
    return fallback;
}

QString twoDigits(int n) {
    // n % 100 keeps the last two digits: year 2024 gives "24", day 5 gives "05".
    return QStringLiteral("%1").arg(n % 100, 2, 10, QLatin1Char('0'));
}
} // namespace

DateTimeSeparators separatorsOf(const QLocale& locale) {
    DateTimeSeparators s;
    s.date = firstSeparator(locale.dateFormat(QLocale::ShortFormat), s.date);
    s.time = firstSeparator(locale.timeFormat(QLocale::ShortFormat), s.time);
    return s;
}

QString longTimeText(QTime time, const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return locale.toString(time, format.trimmed());
}

QString textoRelogio(QDate date, QTime time, DateTimeSeparators sep) {
    return twoDigits(date.day()) + sep.date + twoDigits(date.month()) + sep.date +
           twoDigits(date.year()) + QStringLiteral(" | ") + twoDigits(time.hour()) + sep.time +
           twoDigits(time.minute());
}

} // namespace korva
