// The clock text: date and time, two digits each, with the locale's separators.

#include "core/Clock.h"

#include <QLocale>
#include <QTest>

using namespace korva;

class TestClock : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test function and puts the default locale back to C, so no locale set during
    // one test carries into the next.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void clockText_data() {
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<QString>("dateSep");
        QTest::addColumn<QString>("timeSep");
        QTest::addColumn<QString>("expected");
        // Every row but the last shares this date, so only the time and the separators change
        // between them.
        const QDate d(2024, 3, 14);
        QTest::newRow("morning") << QDateTime(d, QTime(9, 5)) << "/"
                                 << ":"
                                 << "14/03/24 | 09:05";
        // Seconds are dropped, not rounded: 00:00:59 still shows as 00:00.
        QTest::newRow("midnight") << QDateTime(d, QTime(0, 0, 59)) << "/"
                                  << ":"
                                  << "14/03/24 | 00:00";
        // The hour uses the 24-hour clock, so 13:07 is not shown as 1:07.
        QTest::newRow("afternoon") << QDateTime(d, QTime(13, 7, 30)) << "/"
                                   << ":"
                                   << "14/03/24 | 13:07";
        QTest::newRow("dash and dot") << QDateTime(d, QTime(9, 5)) << "-"
                                      << "."
                                      << "14-03-24 | 09.05";
        // The year keeps only two digits (2000 gives 00), and day and month are zero-padded (2
        // January gives 02/01).
        QTest::newRow("year 2000") << QDateTime(QDate(2000, 1, 2), QTime(23, 59)) << "/"
                                   << ":"
                                   << "02/01/00 | 23:59";
    }

    void clockText() {
        QFETCH(QDateTime, at);
        QFETCH(QString, dateSep);
        QFETCH(QString, timeSep);
        QFETCH(QString, expected);
        // Only the first character of each separator column is passed, date separator first, and
        // the date and time come out joined by " | ".
        QCOMPARE(textoRelogio(at.date(), at.time(), {dateSep.at(0), timeSep.at(0)}), expected);
    }
};

QTEST_MAIN(TestClock)
#include "test_clock.moc"
