#include "core/Errors.h"
#include "core/ExceptionGuard.h"
#include "core/Timer.h"

#include <QTest>
#include <QThread>

using namespace korva;

// The countdown checks leave wide margins: they tell "restarted" (almost the whole period
// left) from "running on" (at least the waited time gone), never how precise a tick is.
class TestTimer : public QObject {
    Q_OBJECT

    static constexpr int kLong = 10000;

private slots:
    void enablingARunningTimerChangesNothing() {
        Timer t(QStringLiteral("t"), kLong, true);
        QTest::qWait(500);
        t.setEnabled(true);
        QVERIFY2(t.remainingMs() <= kLong - 400, qPrintable(QString::number(t.remainingMs())));
    }

    void disableThenEnableStartsAFullPeriod() {
        Timer t(QStringLiteral("t"), kLong, true);
        QTest::qWait(500);
        t.setEnabled(false);
        QVERIFY(!t.isCounting());
        t.setEnabled(true);
        QVERIFY(t.remainingMs() >= kLong - 100);
    }

    void sameIntervalChangesNothingNewIntervalRestarts() {
        Timer t(QStringLiteral("t"), kLong, true);
        QTest::qWait(500);
        t.setInterval(kLong);
        QVERIFY(t.remainingMs() <= kLong - 400);
        t.setInterval(2 * kLong);
        QVERIFY(t.remainingMs() >= 2 * kLong - 100);
        QCOMPARE(t.interval(), 2 * kLong);
    }

    void newIntervalOnAStoppedTimerDoesNotStartIt() {
        Timer t(QStringLiteral("t"), 100, false);
        t.setInterval(5000);
        QVERIFY(!t.isCounting());
        t.start();
        QVERIFY(t.remainingMs() >= 4900);
    }

    void ticksDoNotPileUp() {
        Timer t(QStringLiteral("t"), 20, true);
        int ticks = 0;
        t.setHandler([&] { ++ticks; });
        QThread::msleep(300); // the thread is busy for many periods
        QCoreApplication::processEvents();
        QCOMPARE(ticks, 1);
    }

    // A held timer remembers a tick that fell due and runs it once on release, unless it was
    // stopped or restarted meanwhile; a tick that never fell due is not invented.
    void heldTicksRunOnceOnRelease_data() {
        QTest::addColumn<bool>("due");
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<int>("ticksOnRelease");
        QTest::newRow("due") << true << "" << 1;
        QTest::newRow("not due") << false << "" << 0;
        QTest::newRow("due, then stopped") << true << "stop" << 0;
        QTest::newRow("due, then a new period") << true << "interval" << 0;
    }
    void heldTicksRunOnceOnRelease() {
        QFETCH(bool, due);
        QFETCH(QString, meanwhile);
        QFETCH(int, ticksOnRelease);
        Timer t(QStringLiteral("t"), due ? 20 : kLong, true);
        int ticks = 0;
        t.setHandler([&] { ++ticks; });
        t.hold();
        QTest::qWait(200); // several periods fall due while held
        QCOMPARE(ticks, 0);
        if (meanwhile == QLatin1String("stop"))
            t.stop();
        if (meanwhile == QLatin1String("interval"))
            t.setInterval(kLong);
        t.release();
        QCOMPARE(ticks, ticksOnRelease);
        QVERIFY(!t.held());
    }

    void aFailingTickIsLoggedAndTheTimerRunsOn() {
        QStringList sink;
        installExceptionHandler([&](QObject*, const QString& m) { sink << m; });
        Timer t(QStringLiteral("t"), 10, true);
        int ticks = 0;
        t.setHandler([&] {
            ++ticks;
            throw Error(QStringLiteral("tick failed"));
        });
        QTRY_VERIFY(ticks >= 2);
        QVERIFY(t.enabled());
        QCOMPARE(sink.first(), QStringLiteral("tick failed"));

        // A handler that stops its timer before failing leaves it stopped.
        t.setHandler([&] {
            t.stop();
            throw Error(QStringLiteral("stopped then failed"));
        });
        QTRY_COMPARE(sink.last(), QStringLiteral("stopped then failed"));
        QVERIFY(!t.enabled());
        QVERIFY(!t.isCounting());
        removeExceptionHandler();
    }
};

QTEST_GUILESS_MAIN(TestTimer)
#include "test_timer.moc"
