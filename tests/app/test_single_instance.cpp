/*
 * Runs the program as separate processes on a shared Desktop and configuration to check that only
 * one copy stays up. A later copy logs a warning, asks the first copy to come forward and exits
 * with code 0, while the first keeps running; once the first copy dies, the next copy starts as a
 * first copy. A second process test checks that a waiting second copy opens no connection to a
 * fake controller. Two in-process tests drive SingleInstance directly in a temporary runtime
 * directory: one restores a minimised window, the other keeps copies with different titles apart.
 */
#include "LoopbackPeers.h"
#include "RealProgram.h"
#include "app/SingleInstance.h"

#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using namespace korva;

using namespace korva::test;

class TestSingleInstance : public QObject {
    Q_OBJECT

private slots:
    void secondCopyWarnsBringsTheFirstForwardAndExits() {
        Desktop desktop;
        // The second copy's warning box closes by itself; nothing here touches a network.
        QVERIFY(desktop.writeConfig("[instance]\nwarning_close_ms=300\n"
                                    "[controller]\ninitial_host=127.0.0.1\nhost=127.0.0.1\n"
                                    "[discovery]\naddress=127.0.0.1\nport=9\nwait_ms=200\n"));

        Copy first(desktop);
        // The second copy starts only after the first reports its window, so it is sure to find a
        // running first copy.
        QTRY_VERIFY_WITH_TIMEOUT(first.err().contains("window shown"), 30000);

        Copy second(desktop);
        // Waits up to a minute, because the second copy exits only after its warning box closes
        // itself.
        QVERIFY(second.process().waitForFinished(60000));
        QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.process().exitCode(), 0);
        QVERIFY2(second.err().contains("another copy is running"), qPrintable(second.err()));
        QVERIFY2(!second.err().contains("window shown"), qPrintable(second.err()));
        QTRY_VERIFY_WITH_TIMEOUT(first.err().contains("bringing this one forward"), 30000);
        // Being asked to come forward must not end the first copy.
        QCOMPARE(first.process().state(), QProcess::Running);

        // However the first copy ends, its lock goes with it: the next copy is a first copy.
        first.process().kill();
        // The kill is awaited before the third copy starts, so the third cannot find the dying
        // first copy still running.
        QVERIFY(first.process().waitForFinished(10000));
        Copy third(desktop);
        QTRY_VERIFY_WITH_TIMEOUT(third.err().contains("window shown"), 30000);
    }

    // While its warning box waits, a second copy's retry timer must not tick: it would find
    // the controller and connect to it, which then holds two connections.
    void aSecondCopyNeverTalksToTheController() {
        FakeController controller;
        DiscoveryResponder responder({{0, "here"}});
        Desktop desktop;
        QVERIFY(desktop.writeConfig(
            QStringLiteral("[instance]\nwarning_close_ms=1500\n"
                           "[controller]\ninitial_host=127.0.0.1\nhost=127.0.0.1\nport=%1\n"
                           "[discovery]\naddress=127.0.0.1\nport=%2\nwait_ms=50\n"
                           "[database]\nport=9\n[timers]\nretry_ms=50\n")
                .arg(controller.port())
                .arg(responder.port())
                .toLatin1()));
        Copy first(desktop);
        QTRY_VERIFY_WITH_TIMEOUT(controller.received(0) == "Lumeca:Conectado", 30000);
        // The probe count is read only after the first copy has connected and sent its first
        // message, so any later increase comes from the second copy.
        const int probes = responder.probes();

        Copy second(desktop);
        QTRY_VERIFY_WITH_TIMEOUT(second.process().state() == QProcess::NotRunning, 60000);
        QCOMPARE(second.process().exitCode(), 0);
        QVERIFY2(!second.err().contains("window shown"), qPrintable(second.err()));
        QTRY_VERIFY_WITH_TIMEOUT(first.err().contains("bringing this one forward"), 30000);
        // Gives the controller's event loop time to accept any connection the second copy opened
        // before it exited, so a late one would still be counted.
        QTest::qWait(200);
        QCOMPARE(controller.accepted(), 1);
        QCOMPARE(controller.received(0), QByteArray("Lumeca:Conectado"));
        // Its start-up still ran its one discovery.
        QCOMPARE(responder.probes(), probes + 1);
    }

    void minimisedFirstCopyIsRestored() {
        QTemporaryDir runtime;
        SingleInstance first(QStringLiteral("KORVA - Lumeca"), runtime.path());
        QVERIFY(first.acquire());
        QWidget window;
        window.showMinimized();
        QVERIFY(window.isMinimized());
        first.setWindow(&window);

        SingleInstance second(QStringLiteral("KORVA - Lumeca"), runtime.path());
        QVERIFY(!second.acquire());
        // QTRY_VERIFY keeps processing events while it polls, which gives the first object time to
        // act on the second's request within this one process.
        QVERIFY(second.bringFirstForward());
        QTRY_VERIFY(!window.isMinimized());
        QVERIFY(window.isVisible());
    }

    void copiesOfAnotherTitleDoNotMeet() {
        QTemporaryDir runtime;
        // Same runtime directory but different titles, and both acquire, so the title decides
        // which copies meet.
        SingleInstance a(QStringLiteral("KORVA - Lumeca"), runtime.path());
        SingleInstance b(QStringLiteral("KORVA - Other"), runtime.path());
        QVERIFY(a.acquire());
        QVERIFY(b.acquire());
    }
};

QTEST_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
