// The main window's shell: the clock tick, the exception sink and the timers it owns.

#include "TestSettings.h"
#include "board/TfrmPrincipal.h"
#include "core/Clock.h"
#include "core/Errors.h"
#include "core/ExceptionGuard.h"
#include "data/TDM.h"

#include <QLocale>
#include <QTest>

using namespace korva;

namespace {

// A clock that moves on by one millisecond at every reading, so a test can start it just
// before midnight and see which reading comes first.
class SteppingClock : public Clock {
public:
    explicit SteppingClock(QDateTime start)
        : m_now(start) {}
    QDate currentDate() const override { return step().date(); }
    QTime currentTime() const override { return step().time(); }

private:
    // Returns the current reading and then moves on by 1 ms, so the first call sees the start
    // value. m_now is mutable because the Clock readers are const.
    QDateTime step() const {
        const QDateTime now = m_now;
        m_now = m_now.addMSecs(1);
        return now;
    }
    mutable QDateTime m_now;
};

} // namespace

class TestTfrmPrincipal : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void separatorsComeFromTheLocale_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("C") << "C"
                           << "14/03/24 | 13:07";
        QTest::newRow("German") << "de_DE"
                                << "14.03.24 | 13:07";
        QTest::newRow("US, still 24-hour") << "en_US"
                                           << "14/03/24 | 13:07";
        QTest::newRow("Swedish") << "sv_SE"
                                 << "14-03-24 | 13:07";
    }

    void separatorsComeFromTheLocale() {
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        // The date is always shown as day, month, two-digit year with the locale's date separator,
        // and the time stays 24-hour even for en_US.
        QLocale::setDefault(QLocale(locale));
        Settings settings = test::loopbackSettings();
        TDM dm(settings);
        TfrmPrincipal w(dm, settings);
        SteppingClock clock(QDateTime(QDate(2024, 3, 14), QTime(13, 7)));
        w.setClock(&clock);
        w.tmrHoraTimer();
        QCOMPARE(w.board.lblHora->text(), expected);
    }

    void clockReadsTheDateFirstAndSeparately() {
        Settings settings = test::loopbackSettings();
        TDM dm(settings);
        TfrmPrincipal w(dm, settings);
        // The date is read at 23:59:59.999 on New Year's Eve, the time a millisecond later.
        SteppingClock clock(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999)));
        w.setClock(&clock);
        // The first reading, 23:59:59.999 on 31 December, gives the date, and the second, 00:00 on
        // 1 January, gives the time. Reading the time first would give "01/01/25 | 23:59".
        w.tmrHoraTimer();
        QCOMPARE(w.board.lblHora->text(), QStringLiteral("31/12/24 | 00:00"));
    }

    void clockTicksFromItsTimer() {
        Settings settings = test::loopbackSettings();
        settings.clockMs = 10;
        TDM dm(settings);
        TfrmPrincipal w(dm, settings);
        // Before the first tick the label holds its design text with " - ". The wait for " | "
        // shows that the 10 ms clock timer has fired.
        QCOMPARE(w.board.lblHora->text(), QStringLiteral("30/04/22 - 16:47")); // design text
        QTRY_VERIFY(w.board.lblHora->text().contains(QStringLiteral(" | ")));
    }

    void exceptionSinkAppendsTheMessageUnchanged_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("plain") << "Can't change value while socket is active"
                               << QStringList{"Can't change value while socket is active"};
        QTest::newRow("empty") << "" << QStringList{""};
        QTest::newRow("line break") << "Socket Error # 10040\nMessage too long"
                                    << QStringList{"Socket Error # 10040", "Message too long"};
        QTest::newRow("CRLF") << "a\r\nb" << QStringList{"a", "b"};
        QTest::newRow("accents") << "'João' is not a valid integer value"
                                 << QStringList{"'João' is not a valid integer value"};
    }

    void exceptionSinkAppendsTheMessageUnchanged() {
        QFETCH(QString, message);
        QFETCH(QStringList, lines);
        Settings settings = test::loopbackSettings();
        TDM dm(settings);
        TfrmPrincipal w(dm, settings);
        w.installExceptionSink();
        runGuarded(&w, [&] { throw Error(message); });
        // mLog starts with the single line "mLog". The message is split on "\n" and "\r\n", and an
        // empty message still appends one empty line.
        QCOMPARE(w.mLog.lines(), QStringList{"mLog"} + lines);
    }

    void exceptionSinkTakesAnyException() {
        Settings settings = test::loopbackSettings();
        TDM dm(settings);
        TfrmPrincipal w(dm, settings);
        w.installExceptionSink();
        runGuarded(&w, [] { throw std::runtime_error("library said no"); });
        runGuarded(&w, [] { throw 42; });
        // A std::exception contributes its what() text, and anything else is logged as "Unknown
        // exception". Memo1 keeps only its initial line.
        QCOMPARE(w.mLog.lines(), (QStringList{"mLog", "library said no", "Unknown exception"}));
        QCOMPARE(w.Memo1.lines(), QStringList{"Memo1"});
    }

    void windowTimers_data() {
        QTest::addColumn<QString>("timer");
        QTest::addColumn<int>("fixedMs");
        QTest::addColumn<int>("fromSettingsMs"); // with the short periods set below
        QTest::addColumn<bool>("runningWhenCreated");
        QTest::newRow("TimerErro") << "TimerErro" << 3000 << 31 << true;
        QTest::newRow("tmrIntervalo") << "tmrIntervalo" << 60000 << 41 << true;
        // tmrResult is created stopped. Its period from settings is carouselEmptyMs (7), not
        // carouselMs (5000).
        QTest::newRow("tmrResult") << "tmrResult" << 100 << 7 << false;
        QTest::newRow("tmrHora") << "tmrHora" << 1000 << 11 << true;
    }

    void windowTimers() {
        QFETCH(QString, timer);
        QFETCH(int, fixedMs);
        QFETCH(int, fromSettingsMs);
        QFETCH(bool, runningWhenCreated);
        {
            // The fixed values come from the settings' defaults, the host overrides aside.
            Settings settings = test::loopbackSettings();
            TDM dm(settings);
            TfrmPrincipal w(dm, settings);
            Timer* t = w.findChild<Timer*>(timer);
            QVERIFY(t);
            QCOMPARE(t->interval(), fixedMs);
            QCOMPARE(t->enabled(), runningWhenCreated);
            QCOMPARE(t->isCounting(), runningWhenCreated);
        }
        // Each period is its own setting, and every timer repeats: it is still counting after
        // its second tick. The handlers are replaced so that only the ticks are counted.
        Settings settings = test::loopbackSettings();
        settings.retryMs = 31;
        settings.idleMs = 41;
        settings.carouselEmptyMs = 7;
        settings.carouselMs = 5000;
        settings.clockMs = 11;
        TDM dm(settings);
        TfrmPrincipal w(dm, settings);
        // Every timer's handler is replaced so that firings of the other timers cannot change the
        // window while the ticks are counted.
        for (Timer* other : w.findChildren<Timer*>())
            other->setHandler([] {});
        Timer* t = w.findChild<Timer*>(timer);
        QCOMPARE(t->interval(), fromSettingsMs);
        int ticks = 0;
        t->setHandler([&] { ++ticks; });
        t->start();
        // A second tick proves the timer repeats rather than firing once and stopping.
        QTRY_VERIFY(ticks >= 2);
        QVERIFY(t->enabled());
        QVERIFY(t->isCounting());
    }
};

QTEST_MAIN(TestTfrmPrincipal)
#include "test_tfrm_principal.moc"
