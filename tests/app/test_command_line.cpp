// The programs as the person setting up a track PC meets them: the display's --version, --help,
// --check and refusals, and the controller simulator's options and log replay. Each runs as a
// real process; everything stays on loopback.

#include "TestDatabase.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

using namespace korva;
using namespace korva::test;

namespace {

// Result of one finished run: exitCode stays -1 unless the process ended normally, so a crash or a
// kill can never match an expected 0, 1 or 2.
struct Run {
    int exitCode = -1;
    QString out, err;
};

// Starts the program with the given environment and waits up to 60 s; one still running then is
// killed, and its exit status is then not NormalExit, so the result reports -1.
Run run(const QString& program, const QStringList& args,
        const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(60000))
        p.kill();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Returns the file's full path even when the write did not happen; callers pass it as
// KORVA_LUMECA_CONFIG.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& text) {
    QFile f(dir.filePath(name));
    if (f.open(QIODevice::WriteOnly))
        f.write(text);
    return f.fileName();
}

// Paths of the built executables, set as compile definitions by the build.
const QString kDisplay = QStringLiteral(KORVA_LUMECA_EXE);
const QString kSimulator = QStringLiteral(KORVA_SIM_EXE);

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

    // Settings that point everything at loopback, the database at the private server, and the
    // discovery at a port this test listens on, so that any probe would be seen.
    QByteArray settings(quint16 discoveryPort, const QString& photos,
                        const QString& password = dbSettings().databasePassword) {
        // The controller stays on port 9 (kNobodyPort) while discovery goes to the caller's port.
        // The two-argument arg fills %3 and %4 in one pass, so a '%' inside the password or the
        // path is not taken for a later placeholder.
        return QStringLiteral("[controller]\ninitial_host=127.0.0.1\nhost=127.0.0.1\nport=9\n"
                              "[discovery]\naddress=127.0.0.1\nport=%1\nwait_ms=500\n"
                              "[database]\nhost=127.0.0.1\nport=%2\nuser=korva\npassword=%3\n"
                              "[board]\nphoto_folder=%4\n")
            .arg(discoveryPort)
            .arg(dbPort())
            .arg(password, photos)
            .toUtf8();
    }

private slots:
    // --version and --help print and exit 0; an unknown argument prints the usage and exits
    // 2. None of them opens a window or sends a byte.
    void versionHelpAndUnknownArguments_data() {
        // out and err are substrings to find; an empty one always matches, since contains("") is
        // true.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("--version") << QStringList{"--version"} << 0
                                   << QString("korva-lumeca %1\n").arg(KORVA_VERSION) << "";
        QTest::newRow("--help") << QStringList{"--help"} << 0 << "--check --network"
                                << "";
        QTest::newRow("--bogus") << QStringList{"--bogus"} << 2 << ""
                                 << "korva-lumeca: unknown argument: --bogus";
        QTest::newRow("--network alone") << QStringList{"--network"} << 2 << ""
                                         << "--network goes with --check";
        QTest::newRow("Qt option without its value") << QStringList{"-platform"} << 2 << ""
                                                     << "option -platform needs a value";
    }
    // The settings point discovery at a socket bound here, so any probe the program sent would
    // arrive on it.
    void versionHelpAndUnknownArguments() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QTemporaryDir dir;
        QUdpSocket discovery;
        QVERIFY(discovery.bind(QHostAddress::LocalHost, 0));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KORVA_LUMECA_CONFIG",
                   writeFile(dir, "k.ini", settings(discovery.localPort(), dir.filePath("f"))));
        const Run r = run(kDisplay, args, env);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.out.contains(out), qPrintable(r.out));
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
        // Every refusal (exit 2) must also print the usage, whatever its first line says.
        if (exitCode == 2)
            QVERIFY2(r.err.contains("Usage: korva-lumeca"), qPrintable(r.err));
        // Gives a late datagram time to arrive before asserting that none came.
        QTest::qWait(200);
        QVERIFY(!discovery.hasPendingDatagrams());
    }

    // Without a display: one clear line and exit 1, never Qt's abort.
    void noDisplayIsOneLineAndExit1() {
        // With no display variables and no platform forced, the program has nothing to connect a
        // window to.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        const Run r = run(kDisplay, {}, env);
        QCOMPARE(r.exitCode, 1);
        // Compared whole: the single line must be all of stderr, with no Qt abort text around it.
        QCOMPARE(
            r.err,
            QStringLiteral("korva-lumeca: cannot open a display: set DISPLAY or run under Xvfb\n"));
    }

    // --check against the project's database: everything in place, then each kind of fault
    // reported on its own line with what to do, the password never shown.
    void checkReportsEachProblem_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("line");
        // "all in place" expects exit 0 and an "ok" line for the open event; the other rows each
        // expect exit 1 and one FAIL line.
        QTest::newRow("all in place") << "" << 0 << "ok    open event: ";
        QTest::newRow("wrong password") << "password" << 1 << "FAIL  database korva@127.0.0.1";
        QTest::newRow("photo folder cannot be made")
            << "folder" << 1 << "FAIL  Photo folder /nonexistent/korva/fotos does not exist";
        QTest::newRow("misspelt key") << "key" << 1
                                      << "FAIL  settings: Setting board/photo_foldr (line 16) is "
                                         "not a known key; ignored. Did you mean "
                                         "board/photo_folder?";
        // This fault points discovery at port 9, where nothing answers the probe.
        QTest::newRow("nobody answers discovery")
            << "network" << 1 << "FAIL  discovery probe to 127.0.0.1:";
    }
    void checkReportsEachProblem() {
        QFETCH(QString, fault);
        QFETCH(int, exitCode);
        QFETCH(QString, line);
        // Fails, rather than skips, when the private server is unreachable, since --check needs
        // it.
        Admin admin;
        KORVA_REQUIRE_DB(admin);
        QTemporaryDir dir;
        QUdpSocket controller;
        QVERIFY(controller.bind(QHostAddress::LocalHost, 0));
        // A distinctive wrong password, so that the later check that the output never contains the
        // password means something.
        const QString password = fault == "password" ? QStringLiteral("not-the-password-7Q")
                                                     : dbSettings().databasePassword;
        QByteArray ini = settings(fault == "network" ? kNobodyPort : controller.localPort(),
                                  fault == "folder" ? QStringLiteral("/nonexistent/korva/fotos")
                                                    : dir.filePath("fotos"),
                                  password);
        if (fault == "key")
            ini += "photo_foldr=/tmp\n";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KORVA_LUMECA_CONFIG", writeFile(dir, "k.ini", ini));
        // Offscreen, so --check runs without an X server.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(kDisplay, {"--check", "--network"});
        // The controller stand-in answers the probe.
        QElapsedTimer t;
        t.start();
        // For up to 30 s, answers each datagram with "here" to its sender's address and port, then
        // gives the process 10 ms to exit; stdout is read only once the loop ends.
        while (p.state() != QProcess::NotRunning && t.elapsed() < 30000) {
            if (controller.waitForReadyRead(50)) {
                const QNetworkDatagram d = controller.receiveDatagram();
                controller.writeDatagram("here", d.senderAddress(), quint16(d.senderPort()));
            }
            p.waitForFinished(10);
        }
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        QCOMPARE(p.exitCode(), exitCode);
        QVERIFY2(out.contains(line), qPrintable(out));
        QVERIFY2(!out.contains(password), qPrintable(out));
        // Exactly one FAIL per faulty run shows each fault is reported alone and does not cascade
        // into others.
        if (exitCode == 0)
            QVERIFY2(!out.contains("FAIL"), qPrintable(out));
        else
            QCOMPARE(out.count("FAIL"), 1);
    }

    // Every simulator option is checked: a bad value exits 2 with the reason.
    void simulatorRefusesBadValues_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("reason");
        QTest::newRow("address") << QStringList{"--bind", "1.2.3.999"}
                                 << "--bind: '1.2.3.999' is not an IP address";
        QTest::newRow("port") << QStringList{"--tcp-port", "abc"}
                              << "--tcp-port: 'abc' is not a whole number from 0 to 65535";
        // 70000 does not fit in a 16-bit port, so it is refused like a non-number.
        QTest::newRow("port out of range")
            << QStringList{"--udp-port", "70000"} << "--udp-port: '70000' is not a whole number";
        QTest::newRow("pace") << QStringList{"--pace", "0"} << "--pace: '0' is not a factor";
        QTest::newRow("unknown option") << QStringList{"--bogus"} << "Unknown option 'bogus'";
        QTest::newRow("two replays") << QStringList{"--replay", "a", "--replay-log", "b"}
                                     << "--replay and --replay-log cannot go together";
    }
    // The simulator gets the plain environment; each bad option must exit 2 before it does
    // anything else.
    void simulatorRefusesBadValues() {
        QFETCH(QStringList, args);
        QFETCH(QString, reason);
        const Run r = run(kSimulator, args);
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(reason), qPrintable(r.err));
    }

    // A day's traffic log played back: each batch once (the log holds it once per message
    // with a key), link events left out, in order and with its timing scaled by --speed.
    void simulatorReplaysADisplaysTrafficLog() {
        // Each log line has a 23-character time stamp and two spaces, so the message starts at
        // column 25. Memo1, TimerErro and S Erro are link events to be left out; the triple pilA
        // line must arrive once; the two APS-HIGH lines, half a second apart, must arrive twice.
        QTemporaryDir dir;
        const QString log =
            writeFile(dir, "Memo1.log",
                      "2026-05-01 10:00:00.000  Memo1\n"
                      "2026-05-01 10:00:01.000  TimerErro\n"
                      "2026-05-01 10:00:02.000  pilA:Jo\xC3\xA3o@pilB:Ana@Alinhar:1\n"
                      "2026-05-01 10:00:02.001  pilA:Jo\xC3\xA3o@pilB:Ana@Alinhar:1\n"
                      "2026-05-01 10:00:02.001  pilA:Jo\xC3\xA3o@pilB:Ana@Alinhar:1\n"
                      "2026-05-01 10:00:03.000  S Erro\n"
                      "2026-05-01 10:00:04.000  APS-HIGH:1\n"
                      "2026-05-01 10:00:04.500  APS-HIGH:1\n"
                      "2026-05-01 10:00:06.000  GanhaA:1@\n");
        QProcess sim;
        // Port 0 for both lets the system pick; the TCP port is learnt from the simulator's own
        // output.
        sim.start(kSimulator,
                  {"--udp-port", "0", "--tcp-port", "0", "--replay-log", log, "--speed", "10"});
        QVERIFY(sim.waitForReadyRead(10000));
        QString said;
        QRegularExpressionMatch m;
        QElapsedTimer t;
        t.start();
        while (!(m = QRegularExpression("tcp 127\\.0\\.0\\.1:(\\d+)").match(said)).hasMatch() &&
               t.elapsed() < 10000) {
            sim.waitForReadyRead(100);
            said += QString::fromUtf8(sim.readAllStandardOutput());
        }
        QVERIFY2(m.hasMatch(), qPrintable(said));
        QTcpSocket display;
        display.connectToHost(QHostAddress::LocalHost, quint16(m.captured(1).toUInt()));
        QVERIFY(display.waitForConnected(5000));
        QList<QByteArray> batches;
        QList<qint64> at;
        t.restart();
        // Each read is taken as one batch and stamped with its arrival time; four are expected.
        while (batches.size() < 4 && t.elapsed() < 10000) {
            if (display.waitForReadyRead(100)) {
                batches << display.readAll();
                at << t.elapsed();
            }
        }
        // Stopped before the checks, so a failing comparison does not leave the simulator running.
        sim.kill();
        sim.waitForFinished();
        // The name is UTF-8 in the log but expected on the wire as the single byte 0xE3, so the
        // replay sends it in Latin-1.
        QCOMPARE(batches, (QList<QByteArray>{"pilA:Jo\xE3o@pilB:Ana@Alinhar:1", "APS-HIGH:1",
                                             "APS-HIGH:1", "GanhaA:1@"}));
        // 2 s, 0.5 s and 1.5 s apart in the log; ten times faster here.
        QVERIFY2(
            at[1] - at[0] >= 150 && at[3] - at[2] >= 100,
            qPrintable(QStringLiteral("%1 %2 %3 %4").arg(at[0]).arg(at[1]).arg(at[2]).arg(at[3])));
    }
};

// Creates the application object and runs each private slot, with each _data row in turn.
QTEST_MAIN(TestCommandLine)
#include "test_command_line.moc"
