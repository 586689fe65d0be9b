#pragma once

#include <QChar>
#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>

namespace korva {

// The system clock, behind a seam so that tests can set the date and time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDate currentDate() const { return QDate::currentDate(); }
    virtual QTime currentTime() const { return QTime::currentTime(); }
};

// The date and time separators of a locale's short formats, as the clock shows them.
struct DateTimeSeparators {
    QChar date = QLatin1Char('/');
    QChar time = QLatin1Char(':');
};
DateTimeSeparators separatorsOf(const QLocale& locale);

// The time of day in a locale's long time format, without a time zone: the discovery log line.
QString longTimeText(QTime time, const QLocale& locale);

// The board clock's text: "dd<sep>MM<sep>yy | hh<sep>mm", 24-hour clock, no seconds.
QString textoRelogio(QDate date, QTime time, DateTimeSeparators separators);

} // namespace korva
