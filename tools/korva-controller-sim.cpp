// korva-controller-sim: a stand-in for the timing controller, for rehearsing without it, for
// the demo and for tests. It answers discovery probes, accepts the display's connection, logs
// what the display sends, and plays race days (or a file of timed batches). Loopback by default.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringConverter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mysql.h>

namespace {

// Prefixes each line with the wall-clock time to the millisecond and flushes at once, so piped
// output appears as it happens.
void say(const QString& line) {
    std::printf("sim %s  %s\n", qPrintable(QTime::currentTime().toString("HH:mm:ss.zzz")),
                qPrintable(line));
    std::fflush(stdout);
}

// One vehicle with its pilot; the text fields are encoded per batch when a run is built.
struct Pilot {
    int code = 0;
    QString placa, piloto, apelido, carro, categoria;
};

// Pilots from the event database, or a few built-in ones when it is not given.
QList<Pilot> loadPilots(quint16 port, const QString& user, const QByteArray& password) {
    // Port 0 skips the database entirely.
    QList<Pilot> pilots;
    if (port != 0) {
        MYSQL* db = mysql_init(nullptr);
        // Rows arrive as UTF-8 so that fromUtf8 decodes them correctly.
        mysql_optionsv(db, MYSQL_SET_CHARSET_NAME, "utf8mb4");
        // One row per vehicle, ordered by code: null nickname and vehicle become empty text, and
        // the category is the first one found in the results, or 'Livre' when there is none.
        const char* sql =
            "SELECT v.CODIGO, v.PLACA, v.PILOTO, IFNULL(v.APELIDO, ''), IFNULL(v.VEICULO, ''), "
            "IFNULL((SELECT c.CATEGORIA FROM RESULTADOS r JOIN categoria c ON c.CODIGO = "
            "r.COD_CATEGORIA WHERE r.COD_VEICULO = v.CODIGO LIMIT 1), 'Livre') FROM VEICULO v "
            "ORDER BY v.CODIGO";
        // A failure of either the connection or the query falls to the else branch; the handle is
        // closed in both cases.
        if (mysql_real_connect(db, "127.0.0.1", user.toUtf8().constData(), password.constData(),
                               "korva", port, nullptr, 0) &&
            mysql_query(db, sql) == 0) {
            MYSQL_RES* res = mysql_store_result(db);
            // mysql_fetch_row returns null after the last row, which ends the loop.
            while (MYSQL_ROW row = mysql_fetch_row(res)) {
                Pilot p;
                p.code = QByteArray(row[0]).toInt();
                p.placa = QString::fromUtf8(row[1]);
                p.piloto = QString::fromUtf8(row[2]);
                p.apelido = QString::fromUtf8(row[3]);
                p.carro = QString::fromUtf8(row[4]);
                p.categoria = QString::fromUtf8(row[5]);
                pilots << p;
            }
            mysql_free_result(res);
            say(QStringLiteral("%1 vehicles from the database on port %2")
                    .arg(pilots.size())
                    .arg(port));
        } else {
            say(QStringLiteral("database not reachable (%1); using built-in pilots")
                    .arg(QString::fromUtf8(mysql_error(db))));
        }
        mysql_close(db);
    }
    // An empty table or a failed connection both leave the list empty, so the returned list always
    // has at least one pilot.
    if (pilots.isEmpty()) {
        pilots << Pilot{1, "127", "João Conceição da Silva", "Jota", "Opala SS", "Turbo"}
               << Pilot{2, "44", "Márcia Gonçalves", "Faísca", "Gol GTI", "Turbo"}
               << Pilot{3, "301", "André Falcão", "", "Fusca 1600", "Aspirado"}
               << Pilot{4, "12", "Inês Simões Peixoto", "Índio", "Maverick V8", "Aspirado"};
    }
    return pilots;
}

// Discovery probes come in on a UDP socket and displays connect to a TCP server. A single-shot
// timer plays a queue of steps: playFile or playLog fill it once and mark a replay, and otherwise
// refill generates one run at a time. start fires the first step after one second, and each step
// arms the timer with the next step's delay divided by the pace.
class Controller : public QObject {
public:
    Controller(const QHostAddress& bind, quint16 udpPort, quint16 tcpPort, QList<Pilot> pilots,
               double pace, int silenceEvery, int runs)
        : m_pilots(std::move(pilots))
        , m_pace(pace)
        , m_silenceEvery(silenceEvery)
        , m_runsLeft(runs)
        , m_encoder("windows-1252") {
        // If either socket cannot bind, exit(1) is posted to the event loop, since exit has no
        // effect before exec runs.
        if (!m_udp.bind(bind, udpPort) || !m_tcp.listen(bind, tcpPort)) {
            say(QStringLiteral("cannot listen on %1 (udp %2, tcp %3): %4 %5")
                    .arg(bind.toString())
                    .arg(udpPort)
                    .arg(tcpPort)
                    .arg(m_udp.errorString(), m_tcp.errorString()));
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(1); });
            return;
        }
        say(QStringLiteral("answering discovery on udp %1:%2, controller on tcp %1:%3")
                .arg(bind.toString())
                .arg(m_udp.localPort())
                .arg(m_tcp.serverPort()));
        connect(&m_udp, &QUdpSocket::readyRead, this, [this] { answerProbes(); });
        connect(&m_tcp, &QTcpServer::newConnection, this, [this] { accept(); });
        // Single-shot, so each step sets the interval to the next one.
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { step(); });
    }

    ~Controller() override {
        // The server deletes its connections after the lists their handlers touch are gone.
        for (const QPointer<QTcpSocket>& s : std::as_const(m_displays))
            if (s)
                s->disconnect(this);
    }

    // Each usable line is "delay batch"; e.g. "1500 Nova:3" queues a 1500 ms delay and the batch
    // "Nova:3", while "80000" alone queues a null batch that plays as silence. A delay that is not
    // a number reads as 0.
    void playFile(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            say(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()));
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(1); });
            return;
        }
        for (const QByteArray& raw : f.readAll().split('\n')) {
            // trimmed also strips the '\r' of CRLF files.
            const QByteArray line = raw.trimmed();
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            const qsizetype blank = line.indexOf(' ');
            // A line with a delay alone is a silence of that length.
            m_queue << Step{(blank < 0 ? line : line.left(blank)).toInt(),
                            blank < 0 ? QByteArray() : line.mid(blank + 1)};
        }
        // Stops refill from generating runs once the replay is used up.
        m_replay = true;
        say(QStringLiteral("replaying %1 batches from %2").arg(m_queue.size()).arg(path));
    }

    // Plays the traffic of a display's own log file (Memo1.log): each batch at its original
    // time, faster by the speed factor. The display logs a batch once per message with a key,
    // so that many identical lines in a row are one batch; lines without a ":" are the link's
    // own events, not traffic.
    bool playLog(const QString& path, double speed) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            say(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()));
            return false;
        }
        // A stamped line is a date-time to the millisecond, two blanks and the logged text.
        static const QRegularExpression stamp(
            QStringLiteral("^(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3})  (.*)$"));
        struct Entry {
            QDateTime at;
            QString text;
        };
        QList<Entry> entries;
        // An unstamped line continues the previous entry; blank lines and anything before the
        // first stamp are ignored.
        for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch m = stamp.match(line);
            if (m.hasMatch())
                entries << Entry{
                    QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
                    m.captured(2)};
            else if (!entries.isEmpty() && !line.isEmpty())
                entries.last().text += QLatin1Char('\n') + line; // a batch with a line break
        }
        QDateTime previous;
        for (qsizetype i = 0; i < entries.size();) {
            const Entry& e = entries.at(i);
            if (i == 0 || !e.text.contains(QLatin1Char(':'))) {
                ++i; // the log's name line, "TimerErro", "S Erro" and other link events
                continue;
            }
            // Counts the messages in the batch that carry a key; e.g. "PA:1.800@PB:2.000" gives 2,
            // so up to two identical lines in a row collapse into one step.
            qsizetype keyed = 0;
            for (const QString& message : e.text.split(QLatin1Char('@')))
                keyed += message.contains(QLatin1Char(':'));
            qsizetype same = 1;
            // A copy beyond that count starts a new batch, even when its text is the same.
            while (same < keyed && i + same < entries.size() && entries.at(i + same).text == e.text)
                ++same;
            // The first batch waits 1000 ms; later gaps are scaled by speed and clamped, e.g. 3000
            // ms at speed 2 gives 1500, and a clock going backwards gives 0.
            const qint64 gap = previous.isValid() ? previous.msecsTo(e.at) : 1000;
            m_queue << Step{int(std::clamp<qint64>(qint64(double(gap) / speed), 0, INT_MAX)),
                            text(e.text)};
            previous = e.at;
            // Skips the copies that were merged into this step.
            i += same;
        }
        m_replay = true;
        say(QStringLiteral("replaying %1 batches from the log %2").arg(m_queue.size()).arg(path));
        return true;
    }

    // The first step comes after one second; later steps are timed by the queue.
    void start() { m_timer.start(1000); }

private:
    // delayMs is the wait before this batch goes out; a null batch is a silence that sends
    // nothing.
    struct Step {
        int delayMs;
        QByteArray batch;
    };

    // Reads every pending datagram, so readyRead can fire again; only an exact "PING" gets an
    // answer, sent back to the sender's address and port.
    void answerProbes() {
        while (m_udp.hasPendingDatagrams()) {
            QHostAddress from;
            quint16 port = 0;
            QByteArray data(int(m_udp.pendingDatagramSize()), Qt::Uninitialized);
            m_udp.readDatagram(data.data(), data.size(), &from, &port);
            if (data == "PING") {
                m_udp.writeDatagram("KORVA", from, port);
                say(QStringLiteral("probe from %1:%2 answered").arg(from.toString()).arg(port));
            }
        }
    }

    // Each new socket is tracked for broadcasting; on disconnect it leaves the list and is deleted
    // later, not inside its own signal.
    void accept() {
        while (QTcpSocket* s = m_tcp.nextPendingConnection()) {
            say(QStringLiteral("display connected from %1:%2")
                    .arg(s->peerAddress().toString())
                    .arg(s->peerPort()));
            m_displays << s;
            connect(s, &QTcpSocket::readyRead, this, [s] {
                say(QStringLiteral("display sent \"%1\"").arg(QString::fromLatin1(s->readAll())));
            });
            connect(s, &QTcpSocket::disconnected, this, [this, s] {
                say(QStringLiteral("display disconnected"));
                m_displays.removeAll(s);
                s->deleteLater();
            });
        }
    }

    QByteArray text(const QString& s) { return m_encoder.encode(s); }

    // Both ends are included: bounded(n) yields 0…n-1, so rnd(80, 450) ranges from 80 to 450.
    int rnd(int from, int to) {
        return from + int(QRandomGenerator::global()->bounded(to - from + 1));
    }

    // Milliseconds as seconds with three decimals: 8123 gives "8.123" and -45 gives "-0.045".
    QByteArray time(int ms) { return QByteArray::number(ms / 1000.0, 'f', 3); }

    // One run of a pair, as the controller drives it.
    void queueRun() {
        // count is at least 1 because loadPilots never returns an empty list.
        const int count = int(m_pilots.size());
        const int ia = rnd(0, count - 1);
        int ib = rnd(0, count - 1);
        // A repeated pick moves to the next pilot, wrapping around; with only one pilot, both
        // lanes show it.
        if (ib == ia && count > 1)
            ib = (ia + 1) % count;
        const Pilot& a = m_pilots[ia];
        const Pilot& b = m_pilots[ib];
        ++m_run;
        // The heat number cycles 1, 2, 3: runs 1 and 4 give 1.
        const QByteArray heat = QByteArray::number((m_run - 1) % 3 + 1);
        // Builds one lane's key:value messages joined by '@', with the lane letter appended to
        // each key.
        auto lane = [&](const Pilot& p, char l) {
            const QByteArray L(1, l);
            return "cod_piloto" + L + ':' + QByteArray::number(p.code) + "@num_piloto" + L + ':' +
                   text(p.placa) + "@pil" + L + ':' + text(p.piloto) + "@apelido" + L + ':' +
                   text(p.apelido) + "@car" + L + ':' + text(p.carro) + "@cat" + L + ':' +
                   text(p.categoria) + "@Bat" + L + ':' + heat;
        };
        // A red light (1 in 8) gives lane A a negative reaction time and the win to B; a
        // disqualification (1 in 10) happens only without a red light.
        const bool redLight = rnd(1, 8) == 1;
        const bool disqualified = !redLight && rnd(1, 10) == 1;
        // Split times are 18, 45 and 70 percent of the total; e.g. a total of 10000 sends 1.800,
        // 4.500, 7.000 and finally 10.000.
        const int ra = rnd(80, 450), rb = rnd(80, 450);
        const int totalA = rnd(6500, 12500), totalB = rnd(6500, 12500);
        QList<Step> run{
            {3000, lane(a, 'A') + '@' + lane(b, 'B') + "@mostraTempo:1@Alinhar:1"},
            {2500, "APS-HIGH:1@BPS-HIGH:1"},
            {1500, "e_AA-HIGH:1@e_BA-HIGH:1"},
            {1500, redLight ? QByteArray("Largada:1@e_AB-HIGH:1@statusA:Queimou@sB_Verde:1")
                            : QByteArray("Largada:1@sA_Verde:1@sB_Verde:1")},
            {400, "RA:" + time(redLight ? -rnd(1, 90) : ra) + "@RB:" + time(rb)},
            {1500, "PA:" + time(totalA * 18 / 100) + "@PB:" + time(totalB * 18 / 100)},
            {1000, "CA:" + time(totalA * 45 / 100) + "@CB:" + time(totalB * 45 / 100)},
            {1200, "TPA:" + time(totalA * 70 / 100) + "@TPB:" + time(totalB * 70 / 100) +
                       "@VA:" + QByteArray::number(rnd(140, 260)) +
                       "@VB:" + QByteArray::number(rnd(140, 260))},
            {800, "FA:" + time(totalA) + "@FB:" + time(totalB)},
            {500, disqualified                    ? QByteArray("DesclassB:1@GanhaA:1")
                  : (redLight || totalB < totalA) ? QByteArray("GanhaB:1")
                                                  : QByteArray("GanhaA:1")},
            {5000, "APS-LOW:1@BPS-LOW:1@e_AA-LOW:1@e_BA-LOW:1@DesligouLampadas:1"},
        };
        // More than a minute of silence before "Nova", which would stop the idle countdown:
        // the display shows the ranking view meanwhile.
        if (m_silenceEvery > 0 && m_run % m_silenceEvery == 0)
            run << Step{80000, QByteArray()};
        // Each run ends with a batch carrying the run's number.
        run << Step{1500, "Nova:" + QByteArray::number(m_run)};
        m_queue += run;
    }

    // Queues the next run when the current one is over, so that its first batch keeps its own
    // delay: two writes back to back would reach the display as one read.
    bool refill() {
        // Only an empty queue triggers a new run, so one run's steps never interleave with the
        // next.
        if (!m_queue.isEmpty())
            return true;
        // A replay never generates runs, and a count of 0 ends the session.
        if (m_replay || m_runsLeft == 0)
            return false;
        // -1 is never decremented and so never reaches 0, which means unlimited runs.
        if (m_runsLeft > 0)
            --m_runsLeft;
        queueRun();
        return true;
    }

    void step() {
        // Nothing is played to nobody: the day starts when a display has connected.
        if (m_displays.isEmpty()) {
            // Polls every 200 ms; the queue is left untouched until a display is connected.
            m_timer.start(200);
            return;
        }
        // Once nothing is left, quit ends exec, and main returns its result.
        if (!refill()) {
            say(QStringLiteral("done"));
            QCoreApplication::quit();
            return;
        }
        // This step's delay has already been waited out.
        const Step s = m_queue.takeFirst();
        if (!s.batch.isNull()) {
            for (QTcpSocket* d : std::as_const(m_displays))
                d->write(s.batch);
            // Logs at most the first 100 bytes.
            if (!m_displays.isEmpty())
                say(QStringLiteral("sent %1").arg(QString::fromLatin1(s.batch.left(100))));
        } else {
            // Printed in whole seconds, rounded down.
            say(QStringLiteral("silent for %1 s").arg(s.delayMs / 1000));
        }
        // When nothing follows, the delay is 0, so the next step runs at once and quits. Otherwise
        // the delay is divided by the pace, e.g. 1500 ms at pace 2 gives 750 ms.
        const int next = refill() ? m_queue.first().delayMs : 0;
        m_timer.start(int(next / m_pace));
    }

    QUdpSocket m_udp;
    QTcpServer m_tcp;
    // QPointer lets the destructor skip sockets that were already deleted.
    QList<QPointer<QTcpSocket>> m_displays;
    QList<Pilot> m_pilots;
    QList<Step> m_queue;
    QTimer m_timer;
    double m_pace;
    int m_silenceEvery;
    // -1 for unlimited; otherwise counts down once per generated run.
    int m_runsLeft;
    // Number of runs queued so far; drives the heat number, the silences and the closing batch.
    int m_run = 0;
    bool m_replay = false;
    QStringEncoder m_encoder;
};

} // namespace

// Parses and checks the options, exiting with 2 on any bad value, then loads pilots, builds the
// controller, loads a replay if one is requested, and runs the event loop.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korva-controller-sim"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Stands in for the timing controller: answers the display's discovery "
                       "probe (\"PING\" over UDP), accepts its TCP connection, logs what it "
                       "sends, and plays race days: pairs from the event database, lamps, "
                       "reaction times, red lights and disqualifications now and then, times, "
                       "the winner, lamps off, \"Nova\", several messages per write, and now "
                       "and then more than a minute of silence. Listens on 127.0.0.1 unless "
                       "told otherwise.\n\nA replay file has one batch a line: the delay in "
                       "milliseconds since the previous line, a blank, and the batch text; "
                       "a line with a delay alone is a silence; lines starting with # are "
                       "comments."));
    parser.addHelpOption();
    const QCommandLineOption bind("bind", "Address to listen on.", "address", "127.0.0.1");
    const QCommandLineOption udp("udp-port", "Discovery port to answer (0: any free one).", "port",
                                 "3334");
    const QCommandLineOption tcp("tcp-port", "Controller port to serve (0: any free one).", "port",
                                 "3333");
    const QCommandLineOption dbPort(
        "db-port", "Event database port on 127.0.0.1 (0: built-in pilots).", "port", "0");
    const QCommandLineOption dbUser("db-user", "Database account.", "user", "korva");
    // The option names an environment variable rather than holding the password; an unset variable
    // gives an empty password.
    const QCommandLineOption dbPassword("db-password-env",
                                        "Environment variable holding the account's password.",
                                        "variable", "KORVA_DB_PASSWORD");
    const QCommandLineOption replay("replay", "Play this file of timed batches instead.", "file");
    const QCommandLineOption pace("pace", "Speed factor (2: twice as fast).", "factor", "1");
    const QCommandLineOption silence("silence-every",
                                     "Stay silent for more than a minute after every N runs "
                                     "(0: never).",
                                     "runs", "5");
    const QCommandLineOption runs("runs", "Stop after this many runs (-1: never).", "count", "-1");
    const QCommandLineOption replayLog(
        "replay-log",
        "Play back the traffic lines of a display's own traffic log file (Memo1.log) with "
        "their original timing.",
        "file");
    const QCommandLineOption speed("speed", "With --replay-log: play N times faster.", "N", "1");
    parser.addOptions({bind, udp, tcp, dbPort, dbUser, dbPassword, replay, replayLog, pace, speed,
                       silence, runs});
    // Exits with 2 immediately, before any socket is opened.
    auto refuse = [](const QString& why) {
        std::fprintf(stderr, "korva-controller-sim: %s\n", qPrintable(why));
        std::exit(2);
    };
    if (!parser.parse(app.arguments()))
        refuse(parser.errorText());
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (!parser.positionalArguments().isEmpty())
        refuse(QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().first()));
    QHostAddress address;
    if (!address.setAddress(parser.value(bind)))
        refuse(QStringLiteral("--bind: '%1' is not an IP address").arg(parser.value(bind)));
    // Accepts only whole numbers within the inclusive range, e.g. --udp-port 70000 is refused.
    auto number = [&](const QCommandLineOption& o, int min, int max) {
        bool ok = false;
        const int v = parser.value(o).toInt(&ok);
        if (!ok || v < min || v > max)
            refuse(QStringLiteral("--%1: '%2' is not a whole number from %3 to %4")
                       .arg(o.names().first(), parser.value(o))
                       .arg(min)
                       .arg(max));
        return v;
    };
    auto factor = [&](const QCommandLineOption& o) {
        bool ok = false;
        const double v = parser.value(o).toDouble(&ok);
        // Written as a negated range test so that NaN is rejected too.
        if (!ok || !(v >= 0.01 && v <= 1000))
            refuse(QStringLiteral("--%1: '%2' is not a factor from 0.01 to 1000")
                       .arg(o.names().first(), parser.value(o)));
        return v;
    };
    const int udpPort = number(udp, 0, 65535);
    const int tcpPort = number(tcp, 0, 65535);
    const int databasePort = number(dbPort, 0, 65535);
    const double paceFactor = factor(pace);
    const double speedFactor = factor(speed);
    const int silenceEvery = number(silence, 0, 1000000);
    const int runCount = number(runs, -1, 1000000);
    if (parser.isSet(replay) && parser.isSet(replayLog))
        refuse(QStringLiteral("--replay and --replay-log cannot go together"));

    // Pilots are loaded even for a replay, where they go unused.
    const QList<Pilot> pilots =
        loadPilots(quint16(databasePort), parser.value(dbUser),
                   qgetenv(parser.value(dbPassword).toLatin1().constData()));
    Controller controller(address, quint16(udpPort), quint16(tcpPort), pilots, paceFactor,
                          silenceEvery, runCount);
    // A file that cannot be read posts exit(1) to the event loop rather than returning an error.
    if (parser.isSet(replay))
        controller.playFile(parser.value(replay));
    // An unreadable log file ends the program with 1 before the event loop starts.
    if (parser.isSet(replayLog) && !controller.playLog(parser.value(replayLog), speedFactor))
        return 1;
    controller.start();
    // exec returns 0 after "done", or 1 after a failed bind or an unreadable replay file.
    return app.exec();
}
