/*
 * Tests of the board window's link on loopback sockets: the UDP discovery done by Ping, the TCP
 * client S_Cliente to the controller, and the TimerErro retry tick. They check what each leaves in
 * the mLog and Memo1 logs and on the board. DiscoveryResponder and FakeController play the two
 * peers. Lumeca builds settings, a TDM and a TfrmPrincipal with short waits and stops the retry
 * timer, so each test drives the ticks itself through TimerErroTimer, Ping, FormCreate or show.
 * FixedClock pins the time stamp on log lines, and withoutTimes masks the real one.
 */
#include "LoopbackPeers.h"
#include "TestDatabase.h"
#include "board/TfrmPrincipal.h"
#include "core/Clock.h"
#include "core/ExceptionGuard.h"
#include "data/TDM.h"
#include "link/OsSocket.h"

#include <QTest>
#include <QTimer>

using namespace korva;
using namespace korva::test;

namespace {

// A window on loopback: discovery goes to the responder (or to nobody), the controller is
// 127.0.0.1 at the given port, the database is the private server unless told otherwise.
struct Lumeca {
    // Declared before dm and w so it is destroyed after them. The window sees changes made after
    // construction: tests set controllerHost afterwards, and S_Cliente picks it up.
    Settings settings;
    std::unique_ptr<TDM> dm;
    // Destroyed first, before the TDM it was given.
    std::unique_ptr<TfrmPrincipal> w;

    explicit Lumeca(quint16 discoveryPort, quint16 controllerPort, bool databaseUp = true,
                    const std::function<void(Settings&)>& tweak = {}) {
        settings = dbSettings();
        // With databaseUp false the database port is kNobodyPort, so opening the data fails.
        if (!databaseUp)
            settings.databasePort = kNobodyPort;
        settings.discoveryPort = discoveryPort;
        // Discovery waits 300 ms and retries come every 200 ms, which keeps each test short.
        settings.discoveryWaitMs = 300;
        settings.controllerPort = controllerPort;
        settings.retryMs = 200;
        // tweak runs before the TDM and window are built, after the values above, so it can
        // override them.
        if (tweak)
            tweak(settings);
        dm = std::make_unique<TDM>(settings);
        w = std::make_unique<TfrmPrincipal>(*dm, settings);
        // Ticks only when a test asks for them.
        w->TimerErro.stop();
    }
    // Each log's lines start with the control's name, "mLog" or "Memo1", as the expected lists
    // show.
    QStringList mLog() const { return w->mLog.lines(); }
    QStringList memo() const { return w->Memo1.lines(); }
    bool mLogHas(const QString& text) const {
        const QStringList lines = w->mLog.lines();
        return std::any_of(lines.cbegin(), lines.cend(),
                           [&](const QString& l) { return l.contains(text); });
    }
};

// Always returns the same time, so the Ping line reads "09:05:07: Ping".
class FixedClock : public Clock {
public:
    explicit FixedClock(QTime time)
        : m_time(time) {}
    QTime currentTime() const override { return m_time; }

private:
    QTime m_time;
};

// Ping lines carry the real clock's time; each is swapped for "<time>: Ping" so the lists can be
// compared.
QStringList withoutTimes(QStringList lines) {
    for (QString& l : lines)
        if (l.endsWith(QLatin1String(": Ping")))
            l = QStringLiteral("<time>: Ping");
    return lines;
}

} // namespace

class TestLink : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        Admin admin;
        KORVA_REQUIRE_DB(admin);
    }

    // Each Answer is a delay in ms and a payload. Any non-empty payload within the wait counts,
    // but an empty datagram arriving first makes the discovery unanswered even though a later one
    // follows.
    void discovery_data() {
        QTest::addColumn<QList<DiscoveryResponder::Answer>>("answers");
        QTest::addColumn<bool>("answered");
        QTest::newRow("no answer") << QList<DiscoveryResponder::Answer>{} << false;
        QTest::newRow("one answer after a delay")
            << QList<DiscoveryResponder::Answer>{{150, "here"}} << true;
        QTest::newRow("two answers, any content")
            << QList<DiscoveryResponder::Answer>{{0, "1"}, {50, QByteArray("\x00\xff", 2)}} << true;
        QTest::newRow("an empty datagram first")
            << QList<DiscoveryResponder::Answer>{{0, ""}, {50, "late"}} << false;
    }
    // An answer sets servidorOk to "S", keeps the retry timer stopped, takes the controller host
    // from settings and opens the data. Without one, Ping logs SEM SERVIDOR, enables the timer and
    // keeps 127.0.0.1.
    void discovery() {
        QFETCH(QList<DiscoveryResponder::Answer>, answers);
        QFETCH(bool, answered);
        DiscoveryResponder responder(answers);
        const FixedClock clock(QTime(9, 5, 7));
        Lumeca d(responder.port(), kNobodyPort);
        // Set after construction; the window takes it up when the discovery is answered.
        d.settings.controllerHost = QStringLiteral("127.0.0.2");
        d.w->installExceptionSink();
        d.w->setClock(&clock);
        QLocale::setDefault(QLocale::c());
        runGuarded(d.w.get(), [&] { d.w->Ping(); });
        QCOMPARE(d.w->servidorOk, QByteArray(answered ? "S" : "N"));
        QCOMPARE(d.w->TimerErro.enabled(), !answered);
        QCOMPARE(d.w->S_Cliente.host(), QString::fromLatin1(answered ? "127.0.0.2" : "127.0.0.1"));
        QCOMPARE(d.dm->Zconet.isConnected(), answered);
        QCOMPARE(d.dm->qryCateg.isOpen(), answered);
        QStringList expected{"mLog", "09:05:07: Ping"};
        if (!answered)
            expected << "SEM SERVIDOR";
        QCOMPARE(d.mLog(), expected);
    }

    void anOversizedAnswerFailsTheReceive() {
        // A 9000-byte answer makes the receive fail: the error is logged, the timer stays off, the
        // host is unchanged and the database is not opened.
        DiscoveryResponder responder({{0, QByteArray(9000, 'x')}});
        Lumeca d(responder.port(), kNobodyPort);
        d.w->installExceptionSink();
        runGuarded(d.w.get(), [&] { d.w->Ping(); });
        QCOMPARE(withoutTimes(d.mLog()),
                 (QStringList{"mLog", "<time>: Ping", "Socket Error # 90", "Message too long"}));
        QVERIFY(!d.w->TimerErro.enabled());
        QCOMPARE(d.w->S_Cliente.host(), QStringLiteral("127.0.0.1"));
        QVERIFY(!d.dm->Zconet.isConnected());
    }

    void aLateAnswerCountsForTheNextDiscoveryFromTheSamePort() {
        // 450 ms is past the 300 ms wait, so the answer stays queued on the UDP socket. The same
        // socket and local port serve the second Ping, which reads the answer at once.
        DiscoveryResponder responder({{450, "late"}});
        Lumeca d(responder.port(), kNobodyPort);
        d.w->installExceptionSink();
        d.w->Ping();
        QCOMPARE(d.w->servidorOk, QByteArray("N"));
        d.w->TimerErro.stop(); // no retry tick may take the late answer
        QTest::qWait(300);     // the answer arrives after the wait and stays queued
        d.w->Ping();
        QCOMPARE(d.w->servidorOk, QByteArray("S"));
        QCOMPARE(responder.probes(), 2);
        const QList<quint16> ports = responder.senderPorts();
        QCOMPARE(ports.size(), 2);
        QCOMPARE(ports.at(0), ports.at(1));
        QCOMPARE(ports.at(0), d.w->UDPClient.localPort());
    }

    void answersThatNeverStopAreCapped() {
        QList<DiscoveryResponder::Answer> flood;
        // Two hundred answers 50 ms apart would last ten seconds; discoveryMaxMs of 800 ends the
        // discovery and logs why, with servidorOk still "S".
        for (int i = 0; i < 200; ++i)
            flood << DiscoveryResponder::Answer{i * 50, "again"};
        DiscoveryResponder responder(flood);
        Lumeca d(responder.port(), kNobodyPort);
        d.settings.discoveryMaxMs = 800;
        d.w->installExceptionSink();
        d.w->Ping();
        QCOMPARE(d.w->servidorOk, QByteArray("S"));
        QVERIFY2(d.mLogHas(QStringLiteral("Discovery stopped after 800 ms of answers")),
                 qPrintable(d.mLog().join(QLatin1Char('|'))));
    }

    void greetingOnConnect() {
        FakeController controller;
        Lumeca d(kNobodyPort, controller.port());
        d.w->installExceptionSink();
        // A tick with no discovery answer tries the controller at 127.0.0.1. Once connected, it
        // sends the greeting and stops the timer, and Memo1 records the tick as "TimerErro".
        d.w->TimerErroTimer();
        QTRY_COMPARE(controller.received(0), QByteArray("Lumeca:Conectado"));
        QTRY_VERIFY(d.w->S_Cliente.active());
        QVERIFY(!d.w->TimerErro.enabled());
        QCOMPARE(d.memo(), (QStringList{"Memo1", "TimerErro"}));
        // A controller that vanishes without closing is noticed by keepalive probes.
        int idle = 0, interval = 0, probes = 0;
        QVERIFY(os::keepAliveSettings(d.w->S_Cliente.descriptor(), &idle, &interval, &probes));
        QCOMPARE(idle, 10);
        QCOMPARE(interval, 5);
        QCOMPARE(probes, 3);

        // Text from the controller reaches the board.
        controller.send(0, "pilA:Ana Lima@Alinhar:1");
        // The name after "pilA:" and before '@' lands in lblPilotoA, and Memo1 takes the received
        // text whole.
        QTRY_COMPARE(d.w->board.lblPilotoA->text(), QStringLiteral("Ana Lima"));
        QCOMPARE(d.memo().last(), QStringLiteral("pilA:Ana Lima@Alinhar:1"));
    }

    // A large batch, and right behind it a small one that undoes its last message. The small
    // one is read while the large one is still being walked: it joins it and is handled after
    // it, so the lamp ends dark, and every message is handled exactly once.
    void aReadDuringABatchJoinsIt() {
        FakeController controller;
        // logMaxLines is raised so that all of the batch's more than 50,000 lines stay in Memo1 to
        // be counted.
        Lumeca d(kNobodyPort, controller.port(), true, [](Settings& s) { s.logMaxLines = 200000; });
        d.w->installExceptionSink();
        d.w->TimerErroTimer();
        QTRY_VERIFY(d.w->S_Cliente.active());
        const int filler = 50000;
        QByteArray large;
        for (int i = 0; i < filler; ++i)
            large += "k:1@";
        large += "APS-HIGH:1@";
        const QByteArray small = "APS-LOW:1";
        controller.send(0, large);
        // Sent the moment the display has started on the large batch.
        QTimer trigger;
        QObject::connect(&trigger, &QTimer::timeout, [&] {
            // Past its name and "TimerErro", and with the large batch all sent.
            if (d.w->Memo1.count() > 2 && controller.drained(0)) {
                trigger.stop();
                controller.send(0, small);
            }
        });
        trigger.start(0);
        QTRY_VERIFY_WITH_TIMEOUT(d.w->Memo1.lines().last() == QLatin1String(small), 30000);
        QTest::qWait(100);
        QVERIFY(d.w->board.imgPreA->isHidden());
        // Past the name and "TimerErro" lines there is one line per message: 50,000 "k:1", then
        // APS-HIGH and APS-LOW, each once.
        QCOMPARE(d.w->Memo1.count() - 2, filler + 2);
        QVERIFY(d.w->Memo1.line(d.w->Memo1.count() - 2).endsWith(QLatin1String("APS-HIGH:1@")));
        // ListBox1's last entry is the small batch, so it was handled after the large one.
        QCOMPARE(d.w->ListBox1.last().toByteArray(), small);
        QCOMPARE(d.w->mLog.count(), 3); // its name and the discovery without answer
    }

    void aControllerThatClosesAtOnceGetsTheFarewellAndIsTriedAgain() {
        // The controller closes each connection right after accepting it. The board sends its
        // farewell "PainelTV:Desconectou" after the greeting, re-enables the retry timer and
        // connects again, never holding two connections at once.
        FakeController controller(FakeController::Mode::CloseAtOnce);
        Lumeca d(kNobodyPort, controller.port());
        d.w->installExceptionSink();
        d.w->TimerErroTimer();
        QTRY_VERIFY(controller.ended(0));
        QCOMPARE(controller.received(0), QByteArray("Lumeca:ConectadoPainelTV:Desconectou"));
        QVERIFY(!d.w->S_Cliente.active());
        // The retry timer runs again: its tick rediscovers and reconnects.
        QVERIFY(d.w->TimerErro.enabled());
        QTRY_VERIFY(controller.accepted() >= 2);
        QCOMPARE(controller.maxOpen(), 1);
    }

    void aRefusedConnectionIsLoggedAndRetried_data() {
        QTest::addColumn<bool>("answered");
        QTest::newRow("discovery unanswered") << false;
        // Discovery leaves the retry timer stopped: only the error notification restarts it.
        QTest::newRow("discovery answered") << true;
    }
    // Either way the refusal reaches Memo1 as "S Erro" and mLog as error 111 and re-enables the
    // timer, whose next tick adds another "TimerErro".
    void aRefusedConnectionIsLoggedAndRetried() {
        QFETCH(bool, answered);
        DiscoveryResponder responder(answered ? QList<DiscoveryResponder::Answer>{{0, "here"}}
                                              : QList<DiscoveryResponder::Answer>{});
        Lumeca d(responder.port(), kNobodyPort);
        d.w->installExceptionSink();
        d.w->TimerErroTimer();
        QTRY_VERIFY(d.memo().contains(QStringLiteral("S Erro")));
        QCOMPARE(d.memo().mid(0, 3), (QStringList{"Memo1", "TimerErro", "S Erro"}));
        QStringList logged{"mLog", "<time>: Ping"};
        if (!answered)
            logged << "SEM SERVIDOR";
        logged << "Asynchronous socket error 111";
        QCOMPARE(withoutTimes(d.mLog()).mid(0, logged.size()), logged);
        QVERIFY(d.w->TimerErro.enabled());
        QTRY_VERIFY(d.memo().count(QStringLiteral("TimerErro")) >= 2);
    }

    // Each way the link fails, met on real loopback sockets, leaves its own lines in the logs.
    void socketFailuresAreLoggedInTheirForms_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QStringList>("mLogTail");
        QTest::addColumn<QStringList>("memo");
        const QStringList discovery{"mLog", "<time>: Ping", "SEM SERVIDOR"};
        QTest::newRow("refused") << "refused"
                                 << (discovery + QStringList{"Asynchronous socket error 111"})
                                 << QStringList{"Memo1", "TimerErro", "S Erro"};
        QTest::newRow("reset by the controller")
            << "reset" << (discovery + QStringList{"Asynchronous socket error 104"})
            << QStringList{"Memo1", "TimerErro", "S Erro"};
        // A half-close logs no socket error and adds no "S Erro"; the board only sends its
        // farewell.
        QTest::newRow("half-closed by the controller")
            << "half-closed" << discovery << QStringList{"Memo1", "TimerErro"};
        // An empty host fails inside the resolver, without a query leaving the machine.
        QTest::newRow("name lookup")
            << "lookup"
            << (discovery + QStringList{"Windows socket error: No host name given (1), on API "
                                        "'ASync Lookup'"})
            << QStringList{"Memo1", "TimerErro", "S Erro"};
    }
    void socketFailuresAreLoggedInTheirForms() {
        QFETCH(QString, failure);
        QFETCH(QStringList, mLogTail);
        QFETCH(QStringList, memo);
        FakeController controller;
        // Refused aims at kNobodyPort; the other failures use the fake controller, and lookup also
        // empties the initial host.
        Lumeca d(kNobodyPort, failure == QLatin1String("refused") ? kNobodyPort : controller.port(),
                 true, [&](Settings& s) {
                     s.retryMs = 600000; // one attempt only
                     if (failure == QLatin1String("lookup"))
                         s.controllerInitialHost.clear();
                 });
        d.w->installExceptionSink();
        d.w->TimerErroTimer();
        if (failure == QLatin1String("reset") || failure == QLatin1String("half-closed")) {
            QTRY_COMPARE(controller.received(0), QByteArray("Lumeca:Conectado"));
            if (failure == QLatin1String("reset"))
                controller.reset(0);
            else
                controller.halfClose(0);
            QTRY_VERIFY(!d.w->S_Cliente.active());
            if (failure == QLatin1String("half-closed"))
                QTRY_COMPARE(controller.received(0),
                             QByteArray("Lumeca:ConectadoPainelTV:Desconectou"));
        }
        // Waits until mLog has the expected length, then 100 ms more so that a late extra line
        // would still be caught.
        QTRY_COMPARE(d.mLog().size(), mLogTail.size());
        QTest::qWait(100);
        QCOMPARE(withoutTimes(d.mLog()), mLogTail);
        QCOMPARE(d.memo(), memo);
        QVERIFY(d.w->TimerErro.enabled());
        // Whatever the failure, the socket ends inactive with no attempt under way and the retry
        // timer on.
        QVERIFY(!d.w->S_Cliente.active() && !d.w->S_Cliente.attemptUnderWay());
    }

    void anErrorOnAnEstablishedConnectionEndsItAndTheLinkComesBack() {
        FakeController controller;
        Lumeca d(kNobodyPort, controller.port());
        d.w->installExceptionSink();
        d.w->TimerErroTimer();
        QTRY_VERIFY(d.w->S_Cliente.active());
        // A reset on a live connection logs error 104, and the link comes back with a second
        // accepted connection, never two open at once.
        controller.reset(0);
        QTRY_VERIFY(d.memo().contains(QStringLiteral("S Erro")));
        QTRY_VERIFY(d.mLogHas(QStringLiteral("Asynchronous socket error 104")));
        QTRY_VERIFY(controller.accepted() == 2 && d.w->S_Cliente.active());
        QCOMPARE(controller.maxOpen(), 1);
    }

    void closingTheProgramSendsNothing() {
        FakeController controller;
        {
            // Leaving this scope destroys the window while it is connected.
            Lumeca d(kNobodyPort, controller.port());
            d.w->installExceptionSink();
            d.w->TimerErroTimer();
            QTRY_VERIFY(d.w->S_Cliente.active());
        }
        // The controller sees the connection end with only the greeting, so closing sends no
        // farewell.
        QTRY_VERIFY(controller.ended(0));
        QCOMPARE(controller.received(0), QByteArray("Lumeca:Conectado"));
    }

    void repeatedActivationsMakeOneConnection() {
        FakeController controller;
        Lumeca d(kNobodyPort, controller.port());
        d.w->installExceptionSink();
        // Five activations before the connection is up and five after it still give a single
        // accepted connection and one greeting.
        for (int i = 0; i < 5; ++i)
            d.w->S_Cliente.setActive(true);
        QTRY_VERIFY(d.w->S_Cliente.active());
        for (int i = 0; i < 5; ++i)
            d.w->S_Cliente.setActive(true); // active: nothing happens
        QTest::qWait(200);
        QCOMPARE(controller.accepted(), 1);
        QCOMPARE(controller.maxOpen(), 1);
        QCOMPARE(controller.received(0), QByteArray("Lumeca:Conectado"));
    }

    void aHostChangeWhileActiveIsRefused() {
        FakeController controller;
        DiscoveryResponder responder({{0, "here"}});
        Lumeca d(responder.port(), controller.port());
        d.settings.controllerHost = QStringLiteral("127.0.0.2");
        d.w->installExceptionSink();
        d.w->S_Cliente.setActive(true);
        QTRY_VERIFY(d.w->S_Cliente.active());
        // An answered discovery while connected asks to change the host to 127.0.0.2. The socket
        // refuses, the error is the last mLog line, and the data is not opened.
        runGuarded(d.w.get(), [&] { d.w->Ping(); });
        QCOMPARE(d.mLog().last(), QStringLiteral("Can't change value while socket is active"));
        QCOMPARE(d.w->S_Cliente.host(), QStringLiteral("127.0.0.1"));
        QVERIFY(!d.dm->Zconet.isConnected());
    }

    void startUpWithoutAController() {
        Lumeca d(kNobodyPort, kNobodyPort);
        d.w->TimerErro.start();
        // With the database up, FormCreate runs a first discovery and clears the board. Vehicle
        // labels read "# | ", pilot labels are empty, the winner and hide images are hidden and
        // tmrIntervalo is off.
        d.w->FormCreate();
        QCOMPARE(withoutTimes(d.mLog()), (QStringList{"mLog", "<time>: Ping", "SEM SERVIDOR"}));
        QCOMPARE(d.w->board.lblVeiculoA->text(), QStringLiteral("# | "));
        QCOMPARE(d.w->board.lblPilotoB->text(), QString());
        QVERIFY(d.w->board.imgGanhouA->isHidden());
        QVERIFY(!d.w->tmrIntervalo.enabled());
        QVERIFY(d.w->board.pnlEscondeA->isHidden());
        // Right after the window is shown: a second discovery, then the first attempt.
        d.w->show();
        QTRY_VERIFY(d.memo().contains(QStringLiteral("S Erro")));
        QTRY_VERIFY(d.mLogHas(QStringLiteral("Asynchronous socket error 111")));
        // The refusal may be logged before or after the next tick's discovery.
        QCOMPARE(
            withoutTimes(d.mLog()).mid(0, 5),
            (QStringList{"mLog", "<time>: Ping", "SEM SERVIDOR", "<time>: Ping", "SEM SERVIDOR"}));
        QCOMPARE(d.memo().mid(0, 3), (QStringList{"Memo1", "TimerErro", "S Erro"}));
    }

    void startUpWithAControllerAndTheDatabaseDown() {
        FakeController controller;
        DiscoveryResponder responder({{0, "here"}});
        Lumeca d(responder.port(), controller.port(), false);
        d.w->TimerErro.start();
        // FormCreate returns even though the database is down, leaving the connection error in
        // mLog.
        d.w->FormCreate();
        // The board keeps its design texts and the idle countdown keeps running.
        QVERIFY2(d.mLogHas(QStringLiteral("Can't connect")), qPrintable(d.mLog().join('|')));
        QCOMPARE(d.w->board.lblPilotoA->text(), QStringLiteral("NOME"));
        QCOMPARE(d.w->board.lblVeiculoB->text(), QStringLiteral("# CARRO + OFICINA"));
        QCOMPARE(d.w->board.lblCategA->text(), QStringLiteral("CATEG |  BAT"));
        QCOMPARE(d.w->board.lbl60A->text(), QStringLiteral("00.000"));
        QVERIFY(d.w->tmrIntervalo.enabled());
        // The retry tick's discovery fails the same way, and the link still connects.
        d.w->show();
        QTRY_COMPARE(controller.received(0), QByteArray("Lumeca:Conectado"));
        QVERIFY(d.w->S_Cliente.active());
    }
};

// QTEST_MAIN rather than the GUI-less main used by the data tests, since the window is built and
// shown.
QTEST_MAIN(TestLink)
#include "test_controller_link.moc"
