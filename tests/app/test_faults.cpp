#include "LoopbackPeers.h"
#include "OwnServer.h"
#include "TestDatabase.h"
#include "TestWindow.h"
#include "board/TfrmPrincipal.h"
#include "core/ExceptionGuard.h"
#include "data/TDM.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace korva;
using namespace korva::test;

namespace {

int openDescriptors() {
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System).size());
}

} // namespace

class TestFaults : public QObject {
    Q_OBJECT

private slots:
    void aControllerThatDropsTheLinkAThousandTimes() {
        FakeController controller(FakeController::Mode::CloseAtOnce);
        Settings s = loopbackSettings();
        s.controllerPort = controller.port();
        s.discoveryWaitMs = 1;
        s.retryMs = 1;
        s.logMaxLines = 100;
        QuietWindow d(s);
        d.w->TimerErroTimer();
        QTRY_VERIFY(controller.accepted() >= 1);
        const int descriptors = openDescriptors();
        QTRY_VERIFY_WITH_TIMEOUT(controller.accepted() >= 1000, 120000);
        // Stopped between two attempts: every descriptor of the thousand is closed again.
        d.w->TimerErro.stop();
        d.w->S_Cliente.setActive(false);
        QTRY_COMPARE(controller.open(), 0);
        QVERIFY2(openDescriptors() <= descriptors,
                 qPrintable(QStringLiteral("%1 descriptors, %2 before")
                                .arg(openDescriptors())
                                .arg(descriptors)));
        QCOMPARE(d.w->Memo1.count(), 100);  // bounded
        QCOMPARE(controller.overlaps(), 0); // never two connections at once
        // The cycle is still alive.
        d.w->TimerErro.start();
        const int before = controller.accepted();
        QTRY_VERIFY(controller.accepted() > before);
        QCOMPARE(controller.received(before), QByteArray("Lumeca:ConectadoPainelTV:Desconectou"));
    }

    void garbageBinaryAndHugeBatches() {
        FakeController controller;
        Settings s = loopbackSettings();
        s.controllerPort = controller.port();
        QuietWindow d(s);
        d.w->S_Cliente.setActive(true);
        QTRY_VERIFY(d.w->S_Cliente.active());
        QRandomGenerator random(20261217);
        for (int i = 0; i < 300; ++i) {
            QByteArray junk(int(random.bounded(1, 2000)), Qt::Uninitialized);
            for (char& c : junk) {
                const quint32 r = random.bounded(16);
                c = r == 0 ? '@' : r == 1 ? ':' : char(random.bounded(256));
            }
            if (i % 2)
                d.w->S_ClienteRead(junk);
            else
                controller.send(0, junk);
        }
        // Ten megabytes of tiny keyed messages in one read.
        QByteArray huge;
        huge.reserve(10 * 1024 * 1024);
        while (huge.size() < 10 * 1024 * 1024)
            huge += "APS-HIGH:1@";
        d.w->S_ClienteRead(huge);
        QVERIFY(d.w->Memo1.count() <= s.logMaxLines);
        QVERIFY(d.w->mLog.count() <= s.logMaxLines);
        // The board still does its work, and the link is still up.
        controller.send(0, "pilA:Ana Lima@Alinhar:1@RA:0.123");
        QTRY_COMPARE(d.w->board.lblPilotoA->text(), QStringLiteral("Ana Lima"));
        QCOMPARE(d.w->board.lblReaA->text(), QStringLiteral("0.123"));
        QVERIFY(d.w->S_Cliente.active());
    }

    // The controller half-closes right after a batch (it still reads), or vanishes without a
    // word on the wire. Either way every message sent before is on the board, the display
    // notices, never holds two connections, and the next connection carries on.
    void aHalfOpenConnection_data() {
        QTest::addColumn<bool>("silent");
        QTest::newRow("half-closed after a batch") << false;
        QTest::newRow("vanished without FIN or RST") << true;
    }
    void aHalfOpenConnection() {
        QFETCH(bool, silent);
        FakeController controller;
        Settings s = loopbackSettings();
        s.controllerPort = controller.port();
        s.retryMs = 100;
        QuietWindow d(s);
        d.w->TimerErroTimer();
        QTRY_COMPARE(controller.received(0), QByteArray("Lumeca:Conectado"));

        controller.send(0, "pilA:Ana Lima@Alinhar:1@APS-HIGH:1@RA:0.123@GanhaA:1");
        if (silent) {
            QTRY_COMPARE(d.w->board.lblReaA->text(), QStringLiteral("0.123"));
            if (!controller.vanish(0)) {
                if (qEnvironmentVariable("CI") == QLatin1String("true"))
                    QFAIL("TCP_REPAIR needs CAP_NET_ADMIN, which this CI machine must grant");
                QSKIP("TCP_REPAIR needs CAP_NET_ADMIN: run as root to drop a peer silently");
            }
            // Nothing tells the display until its keepalive probe meets the restarted port.
            QVERIFY(d.w->S_Cliente.active());
        } else {
            controller.halfClose(0);
        }
        QTRY_VERIFY_WITH_TIMEOUT(controller.accepted() >= 2, 60000);
        if (silent) { // the probe met a reset: the loss is in the logs
            QVERIFY2(d.w->Memo1.lines().contains(QStringLiteral("S Erro")),
                     qPrintable(d.w->Memo1.lines().join(QLatin1Char('|'))));
            QVERIFY2(d.w->mLog.lines().contains(QStringLiteral("Asynchronous socket error 104")),
                     qPrintable(d.w->mLog.lines().join(QLatin1Char('|'))));
        } else {
            QCOMPARE(controller.received(0), QByteArray("Lumeca:ConectadoPainelTV:Desconectou"));
        }
        QTRY_COMPARE(controller.received(1), QByteArray("Lumeca:Conectado"));
        QCOMPARE(controller.overlaps(), 0);
        QCOMPARE(controller.accepted(), 2);

        // Nothing sent before the break was lost, and the board was not wiped by it.
        QCOMPARE(d.w->board.lblPilotoA->text(), QStringLiteral("Ana Lima"));
        QCOMPARE(d.w->board.lblReaA->text(), QStringLiteral("0.123"));
        QVERIFY(!d.w->board.imgPreA->isHidden());
        QVERIFY(!d.w->board.imgGanhouA->isHidden());
        controller.send(1, "DesligouLampadas:1@Nova:2@pilB:Bia@Alinhar:1");
        QTRY_COMPARE(d.w->board.lblPilotoB->text(), QStringLiteral("Bia"));
        QVERIFY(d.w->board.imgPreA->isHidden());
        QVERIFY(d.w->board.lblReaA->text().isEmpty());
    }

    // Datagrams without end on the discovery port: every discovery stops at the cap, the race
    // board meanwhile works over TCP, and the logs stay bounded.
    void aDiscoveryFlood() {
        FakeController controller;
        DiscoveryResponder responder({{0, "here"}});
        Settings s = loopbackSettings();
        s.controllerPort = controller.port();
        s.discoveryPort = responder.port();
        s.discoveryMaxMs = 300;
        s.logMaxLines = 50;
        QuietWindow d(s);
        d.w->TimerErroTimer();
        QTRY_COMPARE(controller.received(0), QByteArray("Lumeca:Conectado"));

        DatagramFlood flood(d.w->UDPClient.localPort());
        QTRY_VERIFY(flood.sent() > 1000);
        const QString capped = QStringLiteral("Discovery stopped after 300 ms of answers");
        for (int i = 0; i < 5; ++i) {
            runGuarded(d.w.get(), [&] { d.w->Ping(); });
            QVERIFY(flood.running());
            QCOMPARE(d.w->servidorOk, QByteArray("S"));
            QVERIFY2(d.w->mLog.lines().count(capped) == i + 1,
                     qPrintable(d.w->mLog.lines().join(QLatin1Char('|'))));
            controller.send(0, "pilA:Piloto " + QByteArray::number(i) + "@Alinhar:1");
            QTRY_COMPARE(d.w->board.lblPilotoA->text(), QStringLiteral("Piloto %1").arg(i));
        }
        flood.stop();
        QVERIFY(d.w->mLog.count() <= s.logMaxLines);
        QVERIFY(d.w->Memo1.count() <= s.logMaxLines);
        QVERIFY(d.w->S_Cliente.active());
        QCOMPARE(controller.accepted(), 1);
    }

    // The database server goes away while the display is connected to it (restarted, or
    // stopped for good). The first use after that fails on the dead link; the next use of the
    // same kind connects again by itself, or fails with one line when the server stays away.
    void theDatabaseComesBackByItself_data() {
        QTest::addColumn<QString>("use");
        QTest::addColumn<bool>("serverBack");
        for (const char* use : {"pilot query", "board reset", "idle switch"}) {
            QTest::addRow("%s, server restarted", use) << QString::fromLatin1(use) << true;
            QTest::addRow("%s, server stopped", use) << QString::fromLatin1(use) << false;
        }
    }
    void theDatabaseComesBackByItself() {
        QFETCH(QString, use);
        QFETCH(bool, serverBack);
        // One server for every row; each row starts it again where the previous one left it.
        static QTemporaryDir dir;
        static OwnServer server(dir.filePath(QStringLiteral("db")));
        QVERIFY(server.run(QStringLiteral("start")));
        Settings s = dbSettings();
        s.databasePort = server.port();
        s.photoFolder = dir.filePath(QStringLiteral("fotos"));
        QuietWindow d(s);
        d.dm->AbreDadosEvento();
        d.w->S_ClienteRead("cod_pilotoA:1@cod_pilotoB:2@Alinhar:1");
        QVERIFY(d.w->board.fotoPilotoA->hasPicture() && d.w->board.fotoPilotoB->hasPicture());
        QCOMPARE(d.w->mLog.lines(), QStringList{"mLog"});

        QVERIFY(server.run(QStringLiteral("stop")));
        if (serverBack)
            QVERIFY(server.run(QStringLiteral("start")));
        auto firstUse = [&] {
            if (use == QLatin1String("idle switch"))
                runGuarded(d.w.get(), [&] { d.w->tmrIntervaloTimer(); });
            else // the board reset's lookup follows a loss that something else met
                d.w->S_ClienteRead(use == QLatin1String("pilot query") ? "cod_pilotoA:1"
                                                                       : "cod_pilotoB:2");
        };
        auto nextUse = [&] {
            if (use == QLatin1String("idle switch"))
                runGuarded(d.w.get(), [&] { d.w->tmrIntervaloTimer(); });
            else
                d.w->S_ClienteRead(use == QLatin1String("pilot query") ? "cod_pilotoA:1"
                                                                       : "Alinhar:1");
        };
        firstUse();
        QCOMPARE(d.w->mLog.count(), 2);
        QVERIFY(!d.dm->Zconet.isConnected());
        QVERIFY(!d.dm->qryCateg.isOpen());

        nextUse();
        QCOMPARE(d.w->mLog.count(), serverBack ? 2 : 3);
        QCOMPARE(d.dm->Zconet.isConnected(), serverBack);
        if (use == QLatin1String("pilot query")) {
            QCOMPARE(d.w->qryDadosPilotoA.isOpen(), serverBack);
        } else if (use == QLatin1String("board reset")) {
            QCOMPARE(d.w->board.fotoPilotoA->hasPicture(), serverBack);
            QCOMPARE(d.w->board.fotoPilotoB->hasPicture(), serverBack);
        } else {
            QCOMPARE(d.w->board.pnlClass->isHidden(), !serverBack);
            QCOMPARE(d.w->tmrResult.enabled(), serverBack);
            QCOMPARE(d.dm->qryCateg.isOpen(), serverBack);
            QCOMPARE(d.dm->Zconet.lost(), !serverBack);
        }
        const QStringList lines = d.w->mLog.lines();
        if (!serverBack) { // a refused attempt, one line per use
            QVERIFY2(lines.last().contains(QStringLiteral("Can't connect")),
                     qPrintable(lines.last()));
            if (use == QLatin1String("board reset"))
                QTest::qWait(1100); // a reset right after a failed attempt does not try again
            nextUse();
            QCOMPARE(d.w->mLog.count(), 4);
        }
    }

    void theDatabaseKilledAndRestarted() {
        QTemporaryDir dir;
        OwnServer server(dir.filePath(QStringLiteral("db")));
        QVERIFY(server.run(QStringLiteral("start")));
        DiscoveryResponder responder({{0, "here"}});
        Settings s = dbSettings();
        s.databasePort = server.port();
        s.discoveryPort = responder.port();
        s.discoveryWaitMs = 100;
        s.photoFolder = dir.filePath(QStringLiteral("fotos"));
        QuietWindow d(s);
        d.w->Ping();
        QVERIFY(d.dm->qryCateg.isOpen());

        QVERIFY(server.run(QStringLiteral("stop")));
        // Meanwhile the race board goes on; what needs the database fails with a log line.
        const int lines = d.w->mLog.count();
        d.w->S_ClienteRead("pilA:Bia@num_pilotoA:7@Alinhar:1");
        QCOMPARE(d.w->board.lblPilotoA->text(), QStringLiteral("Bia"));
        // The failing pilot query takes nothing after it in the batch with it.
        d.w->S_ClienteRead("cod_pilotoA:1@GanhaA:1@cod_pilotoB:2@pilB:Ana@Alinhar:1");
        QVERIFY(d.w->board.imgGanhouA->isHidden()); // the reset came after the winner mark
        QCOMPARE(d.w->board.lblPilotoB->text(), QStringLiteral("Ana"));
        QCOMPARE(d.w->mLog.count(), lines + 2);
        runGuarded(d.w.get(), [&] { d.w->tmrIntervaloTimer(); });
        QVERIFY2(d.w->mLog.count() >= lines + 3, qPrintable(d.w->mLog.lines().join('|')));
        QVERIFY(!d.w->board.pnlTempos->isHidden());
        // A retry tick finds the controller, the server is back: the data opens again.
        QVERIFY(server.run(QStringLiteral("start")));
        QCOMPARE(server.port(), s.databasePort);
        d.w->TimerErroTimer();
        QVERIFY(d.dm->qryCateg.isOpen());
        QVERIFY(d.dm->qryCateg.recordCount() > 0);
        d.w->S_ClienteRead("cod_pilotoA:1@Alinhar:1");
        QVERIFY(d.w->board.fotoPilotoA->hasPicture());
        d.w->S_Cliente.setActive(false);
    }
};

QTEST_MAIN(TestFaults)
#include "test_faults.moc"
