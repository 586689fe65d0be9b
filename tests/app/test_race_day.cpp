// A compressed race day, end to end: the real program under Xvfb, the project's MariaDB (a
// private server started by scripts/db.sh), and a controller stand-in on loopback, with short
// timer settings. After each batch the window is grabbed from the X server and compared, spot
// by spot, with a reference board of this process drawn in the state the messages must leave:
// lamp spots, photos and the pilot captions. At the end the log files must hold the day.

#include "LogLines.h"
#include "LoopbackPeers.h"
#include "OwnServer.h"
#include "Pictures.h"
#include "RealProgram.h"
#include "TestDatabase.h"
#include "TestWindow.h"
#include "board/TfrmPrincipal.h"
#include "data/TDM.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTest>

using namespace korva;
using namespace korva::test;

namespace {

// A private X server on a display number it picks itself, exactly the board's size, so that
// the centred window covers the screen.
class XServer {
public:
    // -displayfd 1 makes Xvfb choose a free display and write its number on stdout. The screen is
    // exactly the board size, and TCP is off.
    bool start(QString* why) {
        m_process.setProgram(QStringLiteral("Xvfb"));
        m_process.setArguments(
            {"-displayfd", "1", "-screen", "0", "1320x631x24", "-nolisten", "tcp"});
        m_process.start();
        if (!m_process.waitForStarted(10000)) {
            *why = QStringLiteral("Xvfb did not start: ") + m_process.errorString();
            return false;
        }
        QElapsedTimer waited;
        waited.start();
        // Waits up to 20 s, in 500 ms steps, for the line with the display number. Without it
        // start fails with Xvfb's stderr as the reason.
        while (!m_process.canReadLine() && waited.elapsed() < 20000)
            m_process.waitForReadyRead(500);
        const QByteArray number = m_process.readLine().trimmed();
        if (number.isEmpty()) {
            *why = QStringLiteral("Xvfb gave no display number: ") +
                   QString::fromLocal8Bit(m_process.readAllStandardError());
            return false;
        }
        m_display = QStringLiteral(":") + QString::fromLatin1(number);
        return true;
    }
    // Asks Xvfb to exit and kills it when it has not done so within 5 s.
    ~XServer() {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
    // Only the two variables the program needs to reach this X server. withEnv merges them into
    // the system environment for the helper tools.
    QProcessEnvironment environment() const {
        QProcessEnvironment env;
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return env;
    }
    // Returns a null image when the screenshot tool fails or takes over 10 s. compare then reports
    // the size mismatch. RGB32 drops alpha for the comparison.
    QImage grab(const QString& file) const {
        QProcess shot;
        shot.setProcessEnvironment(withEnv());
        shot.start(QStringLiteral(KORVA_SCREENSHOT_EXE), {file});
        if (!shot.waitForFinished(10000) || shot.exitCode() != 0)
            return {};
        return QImage(file).convertToFormat(QImage::Format_RGB32);
    }
    // Moves the pointer and clicks button 1 on this X server. It is true only when xdotool exits
    // with 0 within 10 s.
    bool click(QPoint at) const {
        QProcess tool;
        tool.setProcessEnvironment(withEnv());
        tool.start(QStringLiteral("xdotool"),
                   {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
        return tool.waitForFinished(10000) && tool.exitCode() == 0;
    }

private:
    QProcessEnvironment withEnv() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(environment());
        return env;
    }
    QProcess m_process;
    QString m_display;
};

struct Pilot {
    int code;
    QByteArray placa, name, apelido, car, categ;
    QColor photo;
};

// Eight pilots, half without an apelido. The captions are checked both with and without the part
// in parentheses. Each photo is a plain colour, so the reference can redraw it.
const QList<Pilot> kPilots{
    {801, "11", "Ana Lima", "Foguete", "Gol", "Turbo", QColor(200, 30, 30)},
    {802, "22", "Bia Souza", "", "Uno", "Street", QColor(30, 160, 40)},
    {803, "33", "Caio Reis", "Raio", "Opala", "Turbo", QColor(40, 60, 200)},
    {804, "44", "Davi Costa", "", "Fusca", "Aspirado", QColor(220, 200, 20)},
    {805, "55", "Eva Prado", "Fada", "Chevette", "Street", QColor(20, 190, 200)},
    {806, "66", "Fabio Melo", "", "Passat", "Turbo", QColor(230, 120, 20)},
    {807, "77", "Gil Teles", "Gato", "Maverick", "Aspirado", QColor(120, 40, 160)},
    {808, "88", "Hugo Dias", "", "Santana", "Street", QColor(110, 110, 110)},
};

// A 160 x 120 JPEG of one colour. JPEG is lossy, which is one reason compare allows each channel
// to be 24 off.
QByteArray jpeg(const QColor& colour) {
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(colour);
    return encoded(image, "JPG", 95);
}

// What one side of the board must show.
struct Shown {
    QString piloto, veiculo, categ;
    // Left invalid, render clears the photo instead of drawing one.
    QColor photo; // invalid: no photo
};

// The state the board must be in: both sides' captions and photos, and the lamps and marks
// that are shown (element names; the stacking decides which one a viewer sees).
struct Expected {
    Shown left, right;
    // Element names such as "imgPreA" or "imgGanhouB". render shows exactly the lamps named here
    // and hides the rest.
    QSet<QString> lit;
};

// Holds the expected state and a reference window in this process. After each batch it renders
// that state and polls the real program's screen until the compared regions match.
class RaceDay {
public:
    RaceDay(FakeController& controller, const XServer& x, const QString& shots)
        : m_controller(controller)
        , m_x(x)
        , m_shots(shots)
        , m_reference(loopbackSettings()) {
        m_reference.w->limpadados();
    }

    Expected state;
    // Mirrors the camera box clicked in the real program. It swaps the sides in the expected state
    // and ticks the reference's box in render.
    bool ticked = false;
    // Index of the controller connection in use. It goes up by one after the controller drops the
    // program and the program reconnects.
    int connection = 0;
    // Failures are collected rather than ending the test, so one run reports every step that went
    // wrong.
    QStringList failures;

    // Sends a batch and waits until the grabbed window shows the expected state.
    bool send(const QByteArray& batch, const QString& step) {
        m_controller.send(connection, batch);
        return shows(step);
    }

    bool shows(const QString& step) {
        // With KORVA_RACE_DAY_STOP set, every step after the first failure is skipped, so the
        // saved failed.png and wanted.png belong to that failure.
        if (qEnvironmentVariableIsSet("KORVA_RACE_DAY_STOP") && !failures.isEmpty())
            return false;
        const QImage want = render();
        QStringList differences, first;
        QElapsedTimer waited;
        waited.start();
        int n = 0;
        do {
            // Two file names in turn, so a grab never overwrites the file it is reading. Grabs
            // repeat for up to 8 s.
            const QImage got = m_x.grab(m_shots + QStringLiteral("/shot%1.png").arg(n++ % 2));
            differences = compare(got, want);
            if (differences.isEmpty())
                return true;
            // Only the first mismatch of a step is saved and reported. Later ones may be the
            // program still drawing.
            if (n == 1) {
                first = differences;
                got.save(m_shots + QStringLiteral("/failed.png"));
                want.save(m_shots + QStringLiteral("/wanted.png"));
            }
        } while (waited.elapsed() < 8000);
        failures << step + QStringLiteral(": ") + first.join(QStringLiteral(", "));
        qWarning("%s", qPrintable(failures.last()));
        return false;
    }

    QImage grab(int n) const { return m_x.grab(m_shots + QStringLiteral("/idle%1.png").arg(n)); }

private:
    QImage render() {
        Board& b = m_reference.w->board;
        auto side = [&](const Shown& s, BoardLabel* piloto, BoardLabel* veiculo, BoardLabel* categ,
                        BoardImage* photo) {
            piloto->setText(s.piloto);
            veiculo->setText(s.veiculo);
            categ->setText(s.categ);
            if (s.photo.isValid()) {
                // Same size and colour as the JPEG in the database, so the reference draws the
                // photo as the program does.
                QImage image(160, 120, QImage::Format_RGB32);
                image.fill(s.photo);
                photo->setPicture(image);
            } else {
                photo->clearPicture();
            }
        };
        side(state.left, b.lblPilotoA, b.lblVeiculoA, b.lblCategA, b.fotoPilotoA);
        side(state.right, b.lblPilotoB, b.lblVeiculoB, b.lblCategB, b.fotoPilotoB);
        for (BoardImage* lamp : lamps())
            lamp->setVisible(state.lit.contains(lamp->objectName()));
        b.ckCameraPos->setChecked(ticked);
        // RGB32, like XServer::grab, so both images compare on colour alone.
        return m_reference.w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // Six lamps per side, in the same order for A and B.
    QList<BoardImage*> lamps() const {
        const Board& b = m_reference.w->board;
        return {b.imgPreA, b.imgStageA, b.imgStartA, b.imgDesclaA, b.imgQueA, b.imgGanhouA,
                b.imgPreB, b.imgStageB, b.imgStartB, b.imgDesclaB, b.imgQueB, b.imgGanhouB};
    }

    static QStringList compare(const QImage& got, const QImage& want) {
        // Any size other than the reference's, including the null image of a failed grab, is one
        // failure.
        if (got.size() != want.size())
            return {QStringLiteral("no screenshot of the board (%1x%2)")
                        .arg(got.width())
                        .arg(got.height())};
        // Only these regions are compared. The rest of the board, such as the clock and the times,
        // may differ.
        const QList<std::pair<const char*, QRect>> regions{
            {"left lamp spot", QRect(538, 14, 42, 40)}, {"right lamp spot", QRect(740, 14, 42, 40)},
            {"left photo", QRect(396, 7, 117, 105)},    {"right photo", QRect(808, 7, 115, 105)},
            {"left captions", QRect(11, 11, 380, 77)},  {"right captions", QRect(930, 8, 205, 82)},
        };
        QStringList out;
        for (const auto& [name, r] : regions) {
            int off = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x) {
                    const QRgb a = got.pixel(x, y), b = want.pixel(x, y);
                    // A pixel is off when any channel differs by more than 24. A region fails when
                    // over 1% of its pixels are off. For the left lamp spot, 42 x 40 = 1680
                    // pixels: 16 off passes (1600), 17 off fails (1700).
                    off += qAbs(qRed(a) - qRed(b)) > 24 || qAbs(qGreen(a) - qGreen(b)) > 24 ||
                           qAbs(qBlue(a) - qBlue(b)) > 24;
                }
            if (off * 100 > r.width() * r.height())
                out << QStringLiteral("%1 (%2 pixels differ)").arg(QLatin1String(name)).arg(off);
        }
        return out;
    }

    FakeController& m_controller;
    const XServer& m_x;
    QString m_shots;
    QuietWindow m_reference;
};

// For Ana in lane A, heat 1, this gives "cod_pilotoA:801@num_pilotoA:11@pilA:Ana
// Lima@apelidoA:Foguete@carA:Gol@catA:Turbo@BatA:1". badCode puts "x" in place of the code.
QByteArray lane(const Pilot& p, char l, int heat, bool badCode = false) {
    const QByteArray L(1, l);
    return "cod_piloto" + L + ':' + (badCode ? QByteArray("x") : QByteArray::number(p.code)) +
           "@num_piloto" + L + ':' + p.placa + "@pil" + L + ':' + p.name + "@apelido" + L + ':' +
           p.apelido + "@car" + L + ':' + p.car + "@cat" + L + ':' + p.categ + "@Bat" + L + ':' +
           QByteArray::number(heat);
}

// For Ana, heat 1, separator " | " the captions are "Ana Lima (Foguete)", "#11 | Gol" and "Turbo |
// B: 1". Bia, with no apelido, gets just "Bia Souza".
Shown card(const Pilot& p, int heat, const char* separator, bool photo = true) {
    Shown s;
    s.piloto = QString::fromLatin1(p.apelido.isEmpty() ? p.name : p.name + " (" + p.apelido + ')');
    s.veiculo = QString::fromLatin1('#' + p.placa + separator + p.car);
    s.categ = QString::fromLatin1(p.categ + " | B: " + QByteArray::number(heat));
    if (photo)
        s.photo = p.photo;
    return s;
}

} // namespace

class TestRaceDay : public QObject {
    Q_OBJECT

private slots:
    void aWholeRaceDay() {
        XServer x;
        QString why;
        // With no X server the test fails on CI and is skipped elsewhere.
        if (!x.start(&why)) {
            if (qEnvironmentVariable("CI") == QLatin1String("true"))
                QFAIL(qPrintable(why));
            QSKIP(qPrintable(QStringLiteral("no X server for the race day: ") + why));
        }
        QTemporaryDir dir;
        OwnServer server(dir.filePath(QStringLiteral("db")));
        QVERIFY(server.run(QStringLiteral("start")));
        {
            // The admin connection lives only in this block, so it is closed before the day
            // begins.
            Admin admin(server.port());
            KORVA_REQUIRE_DB(admin);
            for (const Pilot& p : kPilots)
                KORVA_EXEC(admin, QStringLiteral("INSERT INTO VEICULO (CODIGO, PLACA, PILOTO, "
                                                 "VEICULO, DT_HR_CAD, NOME_ARQ_FOTO, FOTO_PILOTO)"
                                                 " VALUES (%1, '%2', '%3', '%4', NOW(), "
                                                 "'piloto%1.jpg', X'%5')")
                                      .arg(p.code)
                                      .arg(QString::fromLatin1(p.placa),
                                           QString::fromLatin1(p.name), QString::fromLatin1(p.car),
                                           QString::fromLatin1(jpeg(p.photo).toHex())));
        }

        FakeController controller;
        DiscoveryResponder responder({{0, "here"}});
        Desktop desktop;
        const QString logs = desktop.path(QStringLiteral("logs"));
        // Short timers: 1.5 s idle before the ranking view, 350 ms per category. The photo and log
        // folders are on the desktop, so the log folder can be listed at the end.
        QVERIFY(desktop.writeConfig(
            QStringLiteral("[controller]\ninitial_host=127.0.0.1\nhost=127.0.0.1\nport=%1\n"
                           "[discovery]\naddress=127.0.0.1\nport=%2\nwait_ms=100\n"
                           "[database]\nport=%3\npassword=korva-test\n"
                           "[timers]\nretry_ms=300\nidle_ms=1500\ncarousel_ms=350\n"
                           "carousel_empty_ms=20\n"
                           "[board]\nphoto_folder=%4\n[logs]\nfolder=%5\n"
                           "[instance]\nwarning_close_ms=1500\n")
                .arg(controller.port())
                .arg(responder.port())
                .arg(server.port())
                .arg(desktop.path(QStringLiteral("fotos")), logs)
                .toUtf8()));
        Copy display(desktop, x.environment());
        QTRY_VERIFY_WITH_TIMEOUT(controller.received(0) == "Lumeca:Conectado", 30000);

        // KORVA_RACE_DAY_SHOTS keeps the screenshots (failed.png, wanted.png) for a look.
        RaceDay day(controller, x, qEnvironmentVariable("KORVA_RACE_DAY_SHOTS", dir.path()));
        QElapsedTimer clock;
        clock.start();
        for (int race = 0; race < 12; ++race) {
            // Pilots go in pairs 2r and 2r + 1 modulo 8, so races 5 to 8 repeat races 1 to 4.
            // Heats cycle 1, 2, 3.
            const Pilot& a = kPilots[(2 * race) % kPilots.size()];
            const Pilot& b = kPilots[(2 * race + 1) % kPilots.size()];
            const int heat = race % 3 + 1;
            const QString r = QStringLiteral("race %1").arg(race + 1);

            // Between races: the camera box ticked for races 3 and 4, the controller dropping
            // and coming back, the database restarted while the controller stays connected.
            if (race == 2 || race == 4) {
                // The same point is clicked twice: before race 3 it ticks the box, before race 5
                // it unticks it.
                QVERIFY(x.click(QPoint(552, 130)));
                day.ticked = race == 2;
            }
            if (race == 8) {
                // After the controller drops connection day.connection, the program must greet
                // again on the next one.
                controller.reset(day.connection);
                QTRY_VERIFY_WITH_TIMEOUT(
                    controller.received(day.connection + 1) == "Lumeca:Conectado", 30000);
                ++day.connection;
            }
            if (race == 9)
                QVERIFY(server.run(QStringLiteral("stop")) && server.run(QStringLiteral("start")));

            // The cards; in race 7 the controller sends a pilot code that is not a number, and
            // the rest of the batch must still be handled.
            const bool bad = race == 6;
            // In race 7, lane A's code is "x", so no photo is expected for it. Lane B and the rest
            // of the batch must still show.
            const Shown cardA = card(a, heat, " | ", !bad), cardB = card(b, heat, " | ");
            day.state.lit.clear();
            // With the box ticked the program shows lane A on the right and lane B on the left.
            // The lamp names swap in the same way below.
            day.state.left = day.ticked ? cardB : cardA;
            day.state.right = day.ticked ? cardA : cardB;
            day.send(lane(a, 'A', heat, bad) + '@' + lane(b, 'B', heat) +
                         "@mostraTempo:1@Alinhar:1",
                     r + QStringLiteral(" cards"));
            const QString A = QLatin1String(day.ticked ? "B" : "A");
            const QString B = QLatin1String(day.ticked ? "A" : "B");
            if (race == 10) {
                // A large batch, and right behind it a small one that undoes its last message:
                // read while the large one is walked, it must still come last.
                QByteArray large;
                // About 400 KiB of pre-stage messages. Once the controller has sent all of it, the
                // next batch switches the lamp off again, and the check expects it off.
                while (large.size() < 400 * 1024)
                    large += "APS-HIGH:1@";
                controller.send(day.connection, large);
                QTRY_VERIFY(controller.drained(day.connection));
                day.send("APS-LOW:1", r + QStringLiteral(" pre-stage undone after a large batch"));
            }
            day.state.lit << "imgPre" + A << "imgPre" + B;
            day.send("APS-HIGH:1@BPS-HIGH:1", r + QStringLiteral(" pre-stage"));
            day.state.lit << "imgStage" + A << "imgStage" + B;
            day.send("e_AA-HIGH:1@e_BA-HIGH:1", r + QStringLiteral(" stage"));
            if (race == 4) {
                // Race 5: lane A jumps the start (imgQue) while lane B gets green.
                day.state.lit << "imgQue" + A << "imgStart" + B;
                day.send("Largada:1@e_AB-HIGH:1@statusA:Queimou@sB_Verde:1",
                         r + QStringLiteral(" red light"));
            } else {
                day.state.lit << "imgStart" + A << "imgStart" + B;
                day.send("Largada:1@sA_Verde:1@sB_Verde:1", r + QStringLiteral(" green"));
            }
            // Times lie under the covers; the trailing "@" keeps the next batch's first message
            // whole when both come in one read.
            controller.send(day.connection, "RA:0.123@RB:0.234@PA:1.1@PB:1.2@FA:7.7@FB:8.8@");
            if (race == 5) {
                day.state.lit << "imgDesclaB"
                              << "imgGanhouA";
                day.send("DesclassB:1@GanhaA:1", r + QStringLiteral(" disqualification"));
            } else {
                day.state.lit << (race == 4 ? "imgGanhouB" : "imgGanhouA");
                day.send(race == 4 ? "GanhaB:1" : "GanhaA:1", r + QStringLiteral(" winner"));
            }
            // Lamps off; with the box ticked the cards go back to their own sides, and each
            // photo with its card.
            day.state.lit.clear();
            if (day.ticked) {
                // The separator turns from " | " to " - " here. Each card keeps the photo it had,
                // and the photos go back with the cards.
                day.state.left = card(a, heat, " - ", false);
                day.state.right = card(b, heat, " - ", false);
                day.state.left.photo = cardA.photo;
                day.state.right.photo = cardB.photo;
            }
            day.send("APS-LOW:1@BPS-LOW:1@e_AA-LOW:1@e_BA-LOW:1@DesligouLampadas:1",
                     r + QStringLiteral(" lamps off"));
            // The next race number clears every caption; the photos stay.
            day.state.left.piloto = day.state.left.veiculo = day.state.left.categ = QString();
            day.state.right.piloto = day.state.right.veiculo = day.state.right.categ = QString();
            day.send("Nova:" + QByteArray::number(race + 1), r + QStringLiteral(" next"));

            if (race == 3) {
                // Someone starts the program a second time: it must stay quiet.
                const int probes = responder.probes();
                Copy second(desktop, x.environment());
                QTRY_VERIFY_WITH_TIMEOUT(second.process().state() == QProcess::NotRunning, 30000);
                QTRY_VERIFY_WITH_TIMEOUT(display.err().contains("bringing this one forward"),
                                         10000);
                QVERIFY2(controller.accepted() == 1 && responder.probes() == probes + 1,
                         qPrintable(QStringLiteral("the second copy talked to the controller: "
                                                   "%1 connections, %2 probes")
                                        .arg(controller.accepted())
                                        .arg(responder.probes() - probes)));
            }
        }
        qInfo("twelve races in %lld ms", clock.elapsed());
        controller.send(day.connection, "DesligouLampadas:1"); // "Nova" stopped the countdown

        // Idle: after the idle period the ranking view rotates through every category.
        QSet<QByteArray> titles;
        QElapsedTimer idle;
        idle.start();
        for (int n = 0; idle.elapsed() < 9000; ++n) {
            const QImage shot = day.grab(n % 2);
            if (shot.isNull())
                continue;
            const QImage title = shot.copy(9, 13, 228, 25);
            bool empty = true;
            for (int y = 0; y < title.height() && empty; ++y)
                for (int xx = 0; xx < title.width() && empty; ++xx)
                    empty = title.pixel(xx, y) == title.pixel(0, 0);
            if (!empty)
                titles << QByteArray(reinterpret_cast<const char*>(title.constBits()),
                                     title.sizeInBytes());
        }
        qInfo("%lld ranking titles seen", qsizetype(titles.size()));
        // Too few titles is recorded as a failure, so the log checks below still run.
        if (titles.size() < 13)
            day.failures
                << QStringLiteral("the ranking view showed %1 categories of 15").arg(titles.size());
        // The next message brings the race board back.
        day.send("Nova:99", QStringLiteral("back from the ranking view"));

        // The program is stopped first, so its log files are complete when read.
        display.process().terminate();
        QVERIFY(display.process().waitForFinished(10000));
        const QStringList mlog = readLines(logs + QStringLiteral("/mLog.log"));
        const QStringList memo = readLines(logs + QStringLiteral("/Memo1.log"));
        auto has = [](const QStringList& lines, const QString& text) {
            return std::any_of(lines.cbegin(), lines.cend(),
                               [&](const QString& l) { return l.contains(text); });
        };
        // Each of these must appear somewhere in mLog: the ping, the dropped controller
        // connection, the non-numeric pilot code and the lost connection.
        for (const char* line : {": Ping", "Asynchronous socket error 104",
                                 "'x' is not a valid integer value", "Lost connection"})
            if (!has(mlog, QLatin1String(line)))
                day.failures << QStringLiteral("mLog.log lacks \"%1\"").arg(QLatin1String(line));
        for (const char* line : {"TimerErro", "S Erro", "Nova:12", "pilA:Ana Lima"})
            if (!has(memo, QLatin1String(line)))
                day.failures << QStringLiteral("Memo1.log lacks \"%1\"").arg(QLatin1String(line));
        if (!day.failures.isEmpty())
            qWarning("mLog.log:\n%s", qPrintable(mlog.join(QLatin1Char('\n'))));
        // The log folder must hold exactly these two files.
        QCOMPARE(QDir(logs).entryList(QDir::Files), (QStringList{"Memo1.log", "mLog.log"}));
        // Every failure of the day is reported together.
        QVERIFY2(day.failures.isEmpty(), qPrintable(day.failures.join(QLatin1String("\n"))));
        qInfo("the day in %lld ms", clock.elapsed());
    }
};

QTEST_MAIN(TestRaceDay)
#include "test_race_day.moc"
