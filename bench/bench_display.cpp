// The display's own figures, one mode per run so that memory is measured in a fresh process:
//
//   handling   cost per message of a race day's batches, painted after each read, against the
//              floor Qt sets (one QLabel's setText and repaint, in DejaVu Sans and in the
//              board's own face), interleaved round by round
//   latency    a lamp message written on a loopback socket until the lamp is shown and painted,
//              against the floor of a loopback round trip and one paint of a 40 × 40 picture,
//              interleaved sample by sample
//   reset      a board reset with two photos from the database (a 200 KB JPEG and a
//              2-megapixel one; then two 24-megapixel ones), and the part of it that is
//              decoding
//   startup    the display program from its start until its board is painted, discovery's wait
//              excluded
//   memory     resident size after a million messages, then after one 10 MB batch
//   garbage    one read of 10 MB of random bytes on a fresh window: its GUI time, then how soon
//              a lamp message read after it is painted, and resident size
//   idle       CPU used over a minute while connected to a silent controller
//   profile    the handling alone, race after race, for perf or callgrind to watch
//   overlay    the streaming overlay: a lamp message written until a WebSocket client has the
//              whole update frame, beside the window's own paint in the same samples; and the
//              handling per message with the overlay off, on with no client, and one client
//
// Each prints "figure<TAB>value" lines for scripts/bench.sh. Loopback only; the platform is
// offscreen, so painting is Qt's raster engine without a display server.
#include "OverlayPeers.h"
#include "Pictures.h"
#include "TestDatabase.h"
#include "TestWindow.h"
#include "app/KorvaApplication.h"
#include "board/Fonts.h"
#include "board/PhotoFiles.h"
#include "board/TfrmPrincipal.h"
#include "data/TDM.h"
#include "overlay/OverlayServer.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QScreen>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace korva;

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

void figure(const char* name, const QString& value) {
    std::printf("%s\t%s\n", name, qPrintable(value));
    std::fflush(stdout);
}

QString number(double v, int decimals) {
    return QString::number(v, 'f', decimals);
}

long statusKb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

QString mb(long kb) {
    return number(double(kb) / 1024.0, 1) + QStringLiteral(" MB");
}

double cpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A listening socket on 127.0.0.1 at a port the system picks, standing for the controller.
int listenOnLoopback(quint16* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(fd, 1) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        std::perror("listen on loopback");
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

// One read of ten megabytes made of one tiny keyed message again and again.
QByteArray tenMegabytesOf(const char* message) {
    QByteArray batch;
    batch.reserve(10 * 1024 * 1024 + 16);
    while (batch.size() < 10 * 1024 * 1024)
        batch += message;
    return batch;
}

// A window as the program shows it, with its own timers quiet.
struct Display : test::QuietWindow {
    explicit Display(Settings s)
        : QuietWindow(std::move(s)) {
        w->show();
        QCoreApplication::processEvents();
    }
    // One read from the controller, and the paint that follows it.
    void read(const QByteArray& batch) {
        w->S_ClienteRead(batch);
        w->tmrIntervalo.stop();
        QCoreApplication::processEvents();
    }
};

// A race as the controller sends it, one read per step, without the database lookups (a reset
// with photos is measured on its own): names, lamps, times, the winner, the lamps off.
QList<QByteArray> raceReads(int race) {
    auto t = [race](int ms) { return QByteArray::number((ms + race % 97) / 1000.0, 'f', 3); };
    const QByteArray heat = QByteArray::number(race % 3 + 1);
    auto lane = [&](char l, const char* name, const char* car) {
        const QByteArray L(1, l);
        return "num_piloto" + L + ":" + QByteArray::number(100 + race % 50) + "@pil" + L + ":" +
               name + "@apelido" + L + ":" + name + "@car" + L + ":" + car + "@cat" + L +
               ":Turbo Dianteira@Bat" + L + ":" + heat;
    };
    return {
        lane('A', "Ana Lima", "Gol 1.8 Turbo") + '@' +
            lane('B', "Jo\xe3o Concei\xe7\xe3o", "Opala 4.1") + "@mostraTempo:1@Alinhar:1",
        "APS-HIGH:1@BPS-HIGH:1",
        "e_AA-HIGH:1@e_BA-HIGH:1",
        "Largada:1@sA_Verde:1@sB_Verde:1",
        "RA:" + t(212) + "@RB:" + t(187),
        "PA:" + t(1740) + "@PB:" + t(1811),
        "CA:" + t(4350) + "@CB:" + t(4529),
        "TPA:" + t(6770) + "@TPB:" + t(7044) + "@VA:" + QByteArray::number(180 + race % 40) +
            "@VB:" + QByteArray::number(170 + race % 40),
        "FA:" + t(9671) + "@FB:" + t(10063),
        race % 2 ? "GanhaA:1" : "GanhaB:1",
        "APS-LOW:1@BPS-LOW:1@e_AA-LOW:1@e_BA-LOW:1@DesligouLampadas:1",
        "Nova:" + QByteArray::number(race),
    };
}

int messagesIn(const QList<QByteArray>& reads) {
    int n = 0;
    for (const QByteArray& r : reads)
        n += int(r.count('@')) + 1;
    return n;
}

int handling() {
    Display d(test::loopbackSettings());
    // The floor in DejaVu Sans, and the same floor in the board's own face for times and names.
    // The stand-in for Futura is a CFF face, whose glyphs Qt blends gamma-corrected, pixel by
    // pixel through tables: the same text costs it several times what a TrueType face does.
    QLabel label, boardFace;
    label.setFont(QFont(QStringLiteral("DejaVu Sans"), 16));
    boardFace.setFont(fontFor(TextStyle::T21b));
    int top = 0;
    for (QLabel* l : {&label, &boardFace}) {
        l->setGeometry(0, top, 120, 30);
        l->show();
        top += 40;
    }
    QCoreApplication::processEvents();
    // Microseconds a message for the floor: one label's text set and repainted per message.
    auto floorUs = [](QLabel& l, int messages) {
        const QString texts[2] = {QStringLiteral("9.671"), QStringLiteral("10.063")};
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < messages; ++i) {
            l.setText(texts[i % 2]);
            l.repaint();
        }
        return double(t.nsecsElapsed()) / 1000.0 / messages;
    };

    // The same reads through the framing alone: each message's event turn, preamble, split
    // and log line, with the board's own handling left out. What is left of "ours" beyond
    // this is the board's visible work: the widgets each message shows, hides and repaints.
    PieceList messages, parts;
    const TextCodec codec(test::loopbackSettings().controllerEncoding);
    MessageReader framing({[&d] { d.w->preamble(); }, d.w->Memo1, messages, parts, codec,
                           [](const QByteArray&, const QByteArray&) {}});

    constexpr int kRounds = 15, kRaces = 100;
    std::vector<double> ours, floor, ratio, framed, faceFloor, faceRatio;
    int race = 0;
    for (int round = 0; round < kRounds; ++round) {
        int messages = 0;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < kRaces; ++i) {
            const QList<QByteArray> reads = raceReads(race++);
            messages += messagesIn(reads);
            for (const QByteArray& r : reads)
                d.read(r);
        }
        const double oursUs = double(t.nsecsElapsed()) / 1000.0 / messages;

        t.restart();
        for (int i = 0; i < kRaces; ++i)
            for (const QByteArray& r : raceReads(race - kRaces + i)) {
                framing.S_ClienteRead(r);
                QCoreApplication::processEvents();
            }
        framed.push_back(double(t.nsecsElapsed()) / 1000.0 / messages);

        const double bareUs = floorUs(label, messages);
        const double faceUs = floorUs(boardFace, messages);
        ours.push_back(oursUs);
        floor.push_back(bareUs);
        ratio.push_back(oursUs / bareUs);
        faceFloor.push_back(faceUs);
        faceRatio.push_back(oursUs / faceUs);
    }
    figure("handling_us", number(median(ours), 1) + QStringLiteral(" µs"));
    figure("floor_us", number(median(floor), 1) + QStringLiteral(" µs"));
    figure("handling_ratio", number(median(ratio), 1) + QStringLiteral(" ×"));
    figure("handling_messages", QString::number(messagesIn(raceReads(0))));
    figure("framing_us", number(median(framed), 1) + QStringLiteral(" µs"));
    figure("floor_face_us", number(median(faceFloor), 1) + QStringLiteral(" µs"));
    figure("handling_face_ratio", number(median(faceRatio), 1) + QStringLiteral(" ×"));
    return 0;
}

// The handling alone, for a profiler: race after race through one window, nothing else.
int profile(int races) {
    Display d(test::loopbackSettings());
    for (int i = 0; i < races; ++i)
        for (const QByteArray& r : raceReads(i))
            d.read(r);
    return 0;
}

// Runs the event loop until the condition holds or the time is up.
bool spinUntil(const std::function<bool()>& done, qint64 timeoutMs = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents();
        std::this_thread::yield();
    }
    return true;
}

// The display's settings pointed at a stand-in controller listening on 127.0.0.1: a plain
// socket the benchmark writes to as the controller would. *listener is -1 if it cannot listen.
Settings withController(int* listener) {
    quint16 port = 0;
    *listener = listenOnLoopback(&port);
    if (*listener >= 0)
        ::fcntl(*listener, F_SETFL, O_NONBLOCK);
    Settings s = test::loopbackSettings();
    s.controllerPort = port;
    return s;
}

// Lets the display connect to the stand-in controller: the controller's end of the connection,
// or -1 when the display did not connect within ten seconds.
int acceptController(Display& d, int listener) {
    int controller = -1;
    if (listener >= 0) {
        d.w->S_Cliente.setActive(true);
        spinUntil([&] { return (controller = ::accept(listener, nullptr, nullptr)) >= 0; }, 10000);
        spinUntil([&] { return d.w->S_Cliente.active(); }, 10000);
    }
    if (controller < 0)
        std::fprintf(stderr, "the display did not connect\n");
    return controller;
}

// Marks the moment the lamp gets its paint event; the loop's return after it is the moment the
// paint and its flush are done.
class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            painted = true;
            // Qt's own dispatcher goes on to wait once it has delivered the posted events
            // (the paint among them); woken, the loop returns right after the flush.
            QAbstractEventDispatcher::instance()->wakeUp();
        }
        return false;
    }
};

// The floor a lamp sample is set against: a plain widget showing one of two 40 × 40 pictures,
// switched by a short message on a loopback TCP connection of its own that the same event loop
// watches. A round trip and a paint, without any of the display's code between them.
class FloorPicture : public QWidget {
public:
    explicit FloorPicture(int receiver)
        : m_receiver(receiver)
        , m_notifier(receiver, QSocketNotifier::Read) {
        for (int i = 0; i < 2; ++i) {
            m_pictures[i] = QImage(40, 40, QImage::Format_RGB32);
            m_pictures[i].fill(i ? Qt::yellow : Qt::darkGray);
        }
        setFixedSize(40, 40);
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] {
            char bytes[64];
            while (::recv(m_receiver, bytes, sizeof bytes, 0) > 0) {
            }
            m_shown ^= 1;
            update();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, m_pictures[m_shown]); }

private:
    int m_receiver;
    QSocketNotifier m_notifier;
    QImage m_pictures[2];
    int m_shown = 0;
};

// Sends on the socket, then runs the event loop until the watch has seen a paint and the loop
// has returned after it; the milliseconds that took, or -1 after five seconds without a paint.
double sendUntilPainted(int fd, const QByteArray& message, PaintWatch& watch) {
    QCoreApplication::processEvents();
    watch.painted = false;
    QElapsedTimer t;
    t.start();
    ::send(fd, message.constData(), size_t(message.size()), 0);
    while (!watch.painted && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return watch.painted ? double(t.nsecsElapsed()) / 1e6 : -1;
}

int latency() {
    int listener = -1;
    Display d(withController(&listener));
    const int controller = acceptController(d, listener);
    if (controller < 0)
        return 1;

    // The floor's own connection: the listen queue completes it, so a blocking connect returns
    // at once; its receiving end is non-blocking, as the display's is.
    quint16 floorPort = 0;
    const int floorListener = listenOnLoopback(&floorPort);
    if (floorListener < 0)
        return 1;
    const int receiver = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(floorPort);
    if (receiver < 0 || ::connect(receiver, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        std::perror("connect on loopback");
        return 1;
    }
    const int sender = ::accept(floorListener, nullptr, nullptr);
    if (sender < 0) {
        std::perror("accept on loopback");
        return 1;
    }
    ::fcntl(receiver, F_SETFL, O_NONBLOCK);
    FloorPicture picture(receiver);
    // Away from the display's window, so that neither covers the other on an X server.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    picture.move(screen.right() - 50, screen.bottom() - 50);
    picture.show();
    if (!QTest::qWaitForWindowExposed(&picture)) {
        std::fprintf(stderr, "the floor's picture was not shown\n");
        return 1;
    }

    PaintWatch watch, floorWatch;
    BoardImage* lamp = d.w->board.imgPreA;
    lamp->installEventFilter(&watch);
    picture.installEventFilter(&floorWatch);
    // Sample by sample, ours first in one round and the floor's first in the next, so that the
    // machine's noise, and whatever the first leaves warm for the second, falls on both alike.
    std::vector<double> ms, floor;
    for (int i = 0; i < 1000; ++i) {
        // Off first, so that each sample is a change the board must paint.
        ::send(controller, "APS-LOW:1", 9, 0);
        QElapsedTimer t;
        t.start();
        while (!lamp->isHidden() && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        double ours = -1, bare = -1;
        for (int turn = 0; turn < 2; ++turn) {
            if ((i + turn) % 2 == 0)
                ours = sendUntilPainted(controller, "APS-HIGH:1", watch);
            else
                bare = sendUntilPainted(sender, "APS-HIGH:1", floorWatch);
        }
        if (ours < 0 || bare < 0) {
            std::fprintf(stderr, "%s was not painted within 5 s\n",
                         ours < 0 ? "the lamp" : "the floor's picture");
            return 1;
        }
        ms.push_back(ours);
        floor.push_back(bare);
    }
    for (const int fd : {controller, listener, sender, receiver, floorListener})
        ::close(fd);
    const double p99 = percentile(ms, 0.99), floorP99 = percentile(floor, 0.99);
    figure("latency_median_ms", number(median(ms), 3) + QStringLiteral(" ms"));
    figure("latency_p99_ms", number(p99, 3) + QStringLiteral(" ms"));
    figure("latency_frame_share", number(p99 / (1000.0 / 60.0) * 100, 1) + QStringLiteral(" %"));
    figure("latency_floor_median_ms", number(median(floor), 3) + QStringLiteral(" ms"));
    figure("latency_floor_p99_ms", number(floorP99, 3) + QStringLiteral(" ms"));
    figure("latency_floor_ratio", number(p99 / floorP99, 1) + QStringLiteral(" ×"));
    return 0;
}

// A photo-like picture (smooth light with grain), saved as JPEG at the quality that brings it
// nearest to the wanted size, or at 90 when no size is wanted.
QByteArray jpeg(int width, int height, qint64 wantedBytes) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(width * 31 + height);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int grain = int(random.bounded(48));
            line[x] = qRgb((x * 255 / width + grain) % 256, (y * 255 / height + grain) % 256,
                           (128 + grain * 2) % 256);
        }
    }
    auto encode = [&](int quality) { return test::encoded(image, "JPEG", quality); };
    if (wantedBytes <= 0)
        return encode(90);
    QByteArray best;
    for (int quality = 5; quality <= 100; quality += 5) {
        QByteArray bytes = encode(quality);
        if (best.isEmpty() || qAbs(bytes.size() - wantedBytes) < qAbs(best.size() - wantedBytes))
            best = std::move(bytes);
    }
    return best;
}

// One board reset case: two vehicles with these photos, reset fifteen times.
struct ResetCase {
    const char* prefix;
    QByteArray a, b;
};

bool resetCase(test::Admin& admin, const ResetCase& c) {
    const QStringList sql{
        QStringLiteral("DELETE FROM VEICULO WHERE CODIGO IN (49001, 49002)"),
        QStringLiteral("INSERT INTO VEICULO (CODIGO, PLACA, PILOTO, NOME_ARQ_FOTO, FOTO_PILOTO, "
                       "DT_HR_CAD) VALUES (49001, '49001', 'Ana Lima', 'FOTO49001.JPG', X'%1', "
                       "NOW()), (49002, '49002', 'Bia Souza', 'FOTO49002.JPG', X'%2', NOW())")
            .arg(QString::fromLatin1(c.a.toHex()), QString::fromLatin1(c.b.toHex())),
    };
    for (const QString& s : sql) {
        if (!admin.exec(s)) {
            std::fprintf(stderr, "%s\n", qPrintable(admin.lastError()));
            return false;
        }
    }
    QTemporaryDir folder;
    Settings s = test::dbSettings();
    s.photoFolder = folder.filePath(QStringLiteral("fotopilotos"));
    Display d(s);
    d.dm->AbreDadosEvento();

    std::vector<double> total, decode, share;
    for (int round = 0; round < 15; ++round) {
        d.read("Nova:1");
        QElapsedTimer t;
        t.start();
        d.read("cod_pilotoA:49001@cod_pilotoB:49002@Alinhar:1");
        const double resetMs = double(t.nsecsElapsed()) / 1e6;
        if (!d.w->board.fotoPilotoA->hasPicture() || !d.w->board.fotoPilotoB->hasPicture()) {
            std::fprintf(stderr, "a photo was not shown: %s\n",
                         qPrintable(d.w->mLog.lines().join(QLatin1Char('|'))));
            return false;
        }
        // The decoding alone, as the reset does it: each photo at the size of its box.
        t.restart();
        const QImage a = loadPicture(s.photoFolder + QStringLiteral("/FOTO49001.JPG"),
                                     d.w->board.fotoPilotoA->size());
        const QImage b = loadPicture(s.photoFolder + QStringLiteral("/FOTO49002.JPG"),
                                     d.w->board.fotoPilotoB->size());
        const double decodeMs = double(t.nsecsElapsed()) / 1e6;
        if (a.isNull() || b.isNull())
            return false;
        total.push_back(resetMs);
        decode.push_back(decodeMs);
        share.push_back(decodeMs / resetMs);
    }
    const QByteArray p(c.prefix);
    figure((p + "_ms").constData(), number(median(total), 1) + QStringLiteral(" ms"));
    figure((p + "_decode_ms").constData(), number(median(decode), 1) + QStringLiteral(" ms"));
    figure((p + "_decode_share").constData(),
           number(median(share) * 100, 0) + QStringLiteral(" %"));
    return true;
}

int reset() {
    test::Admin admin;
    if (!admin.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(admin.error()));
        return 1;
    }
    const QByteArray small = jpeg(1024, 768, 200 * 1024);
    const QByteArray large = jpeg(1920, 1080, 0);
    // Two photos as today's phones take them: 24 megapixels.
    const QByteArray camera = jpeg(6000, 4000, 0);
    const bool ok =
        resetCase(admin, {"reset", small, large}) && resetCase(admin, {"reset24", camera, camera});
    admin.exec(QStringLiteral("DELETE FROM VEICULO WHERE CODIGO IN (49001, 49002)"));
    if (!ok)
        return 1;
    figure("reset_photos", QStringLiteral("%1 KB 1024×768 + %2 KB 1920×1080")
                               .arg(small.size() / 1024)
                               .arg(large.size() / 1024));
    figure("reset24_photos", QStringLiteral("2 × %1 KB 6000×4000").arg(camera.size() / 1024));
    return 0;
}

int memory() {
    Display d(test::loopbackSettings());
    const long start = statusKb("VmRSS:");
    long messages = 0;
    for (int race = 0; messages < 1000000; ++race) {
        const QList<QByteArray> reads = raceReads(race);
        messages += messagesIn(reads);
        for (const QByteArray& r : reads)
            d.read(r);
    }
    const long afterMessages = statusKb("VmRSS:");
    d.read(tenMegabytesOf("APS-HIGH:1@"));
    const long afterBatch = statusKb("VmRSS:");
    const long batchPeak = statusKb("VmHWM:");
    // Three more, each different: what one batch leaves behind is replaced, not added to.
    for (const char* message : {"BPS-HIGH:1@", "e_AA-HIGH:1@", "e_BA-HIGH:1@"})
        d.read(tenMegabytesOf(message));
    const long afterBatches = statusKb("VmRSS:");
    figure("rss_start", mb(start));
    figure("rss_goal", mb(start + 20 * 1024)); // what one batch may add to the start: 20 MB
    figure("rss_messages", mb(afterMessages));
    figure("rss_batch", mb(afterBatch));
    figure("rss_batches", mb(afterBatches));
    figure("rss_batch_peak", mb(batchPeak));
    figure("rss_peak", mb(statusKb("VmHWM:")));
    figure("log_lines", QStringLiteral("%1 + %2").arg(d.w->mLog.count()).arg(d.w->Memo1.count()));
    return 0;
}

// The display program from its start until its board is painted, discovery's wait excluded
// (one discovery of 1 ms that nobody answers), with the database open.
int startup() {
    QTemporaryDir dir;
    const Settings db = test::dbSettings();
    QFile ini(dir.filePath(QStringLiteral("k.ini")));
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    ini.write(QStringLiteral("[controller]\ninitial_host=127.0.0.1\nhost=127.0.0.1\nport=9\n"
                             "[discovery]\naddress=127.0.0.1\nport=9\nwait_ms=1\n"
                             "[database]\nport=%1\nuser=korva\npassword=%2\n"
                             "[board]\nphoto_folder=%3\n")
                  .arg(db.databasePort)
                  .arg(db.databasePassword, dir.filePath(QStringLiteral("fotos")))
                  .toUtf8());
    ini.close();
    std::vector<double> ms;
    for (int round = 0; round < 10; ++round) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KORVA_LUMECA_CONFIG"), ini.fileName());
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer t;
        t.start();
        p.start(QStringLiteral(KORVA_LUMECA_EXE), {});
        QByteArray said;
        while (!said.contains("board painted") && t.elapsed() < 20000 &&
               p.state() != QProcess::NotRunning) {
            p.waitForReadyRead(20);
            said += p.readAll();
        }
        const double elapsed = double(t.nsecsElapsed()) / 1e6;
        p.kill();
        p.waitForFinished();
        if (!said.contains("board painted")) {
            std::fprintf(stderr, "the board was not painted: %s\n", said.constData());
            return 1;
        }
        ms.push_back(elapsed);
    }
    figure("startup_ms", number(median(ms), 0) + QStringLiteral(" ms"));
    return 0;
}

// Times the process's threads were woken (voluntary context switches), all threads together.
long wakeUps() {
    long total = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(task + QStringLiteral("/status")));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:"))
                total += line.mid(24).trimmed().toLong();
    }
    return total;
}

int idle(int seconds) {
    // Nobody accepts: the connection completes in the listen queue and stays silent.
    quint16 port = 0;
    const int listener = listenOnLoopback(&port);
    if (listener < 0)
        return 1;
    Settings s = test::dbSettings();
    s.controllerPort = port;
    Display d(s);
    d.dm->AbreDadosEvento();
    d.w->tmrIntervalo.start(); // the minute of silence starts now
    d.w->S_Cliente.setActive(true);
    QElapsedTimer t;
    t.start();
    const double cpu = cpuSeconds();
    const long woken = wakeUps();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double used = cpuSeconds() - cpu;
    const double minutes = double(t.elapsed()) / 60000.0;
    figure("idle_wakeups",
           number(double(wakeUps() - woken) / minutes, 0) + QStringLiteral(" a minute"));
    figure("idle_clock", number(60000.0 / s.clockMs, 0) + QStringLiteral(" a minute"));
    ::close(listener);
    figure("idle_cpu", number(used / (double(t.elapsed()) / 1000.0) * 100, 2) +
                           QStringLiteral(" % of one core"));
    return 0;
}

std::unique_ptr<OverlayServer> startOverlay(TfrmPrincipal& w) {
    auto server = std::make_unique<OverlayServer>(w, w.mLog);
    if (!server->start(QStringLiteral("127.0.0.1:%1").arg(test::freeLoopbackPort())))
        return nullptr;
    return server;
}

int overlay() {
    int listener = -1;
    Display d(withController(&listener));
    const int controller = acceptController(d, listener);
    if (controller < 0)
        return 1;
    d.read("Alinhar:1"); // the lamps of the design state off
    std::unique_ptr<OverlayServer> server = startOverlay(*d.w);
    if (!server)
        return 1;
    auto reader = std::make_unique<test::OverlayViewer>(server->port());
    if (!spinUntil([&] { return reader->frames() > 0; })) {
        std::fprintf(stderr, "no first frame from the overlay\n");
        return 1;
    }

    // Write to paint and write to frame, in the same samples. Each sample starts on a still
    // board: the lamp off, its frame sent, and the coalescing interval passed.
    PaintWatch watch;
    BoardImage* lamp = d.w->board.imgPreA;
    lamp->installEventFilter(&watch);
    std::vector<double> paint, frame;
    for (int i = 0; i < 300; ++i) {
        ::send(controller, "APS-LOW:1", 9, 0);
        if (!spinUntil([&] { return lamp->isHidden(); }))
            return 1;
        int frames = reader->frames();
        QElapsedTimer still;
        still.start();
        spinUntil([&] {
            if (reader->frames() != frames) {
                frames = reader->frames();
                still.restart();
            }
            return still.elapsed() >= 3 * OverlayServer::kMinFrameIntervalMs;
        });
        watch.painted = false;
        const auto t0 = std::chrono::steady_clock::now();
        QElapsedTimer t;
        t.start();
        ::send(controller, "APS-HIGH:1", 10, 0);
        double paintMs = -1;
        const bool got = spinUntil([&] {
            if (watch.painted && paintMs < 0)
                paintMs = double(t.nsecsElapsed()) / 1e6;
            return paintMs >= 0 && reader->frames() > frames;
        });
        if (!got) {
            std::fprintf(stderr, "no frame for the lamp within 5 s\n");
            return 1;
        }
        paint.push_back(paintMs);
        frame.push_back(
            std::chrono::duration<double, std::milli>(reader->lastFrame() - t0).count());
    }
    reader.reset();
    figure("overlay_paint_median_ms", number(median(paint), 2) + QStringLiteral(" ms"));
    figure("overlay_paint_p99_ms", number(percentile(paint, 0.99), 2) + QStringLiteral(" ms"));
    figure("overlay_frame_median_ms", number(median(frame), 2) + QStringLiteral(" ms"));
    figure("overlay_frame_p99_ms", number(percentile(frame, 0.99), 2) + QStringLiteral(" ms"));
    ::close(controller);
    ::close(listener);

    // Handling per message: overlay off, on without a client, on with one client; interleaved
    // round by round so that the machine's load falls on all three alike.
    d.w->S_Cliente.setActive(false);
    constexpr int kRounds = 9, kRaces = 60;
    std::vector<double> off, idle, watched;
    int race = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (int variant = 0; variant < 3; ++variant) {
            server.reset();
            std::unique_ptr<test::OverlayViewer> viewer;
            if (variant > 0)
                server = startOverlay(*d.w);
            if (variant == 2) {
                viewer = std::make_unique<test::OverlayViewer>(server->port());
                spinUntil([&] { return viewer->frames() > 0; });
            }
            int messages = 0;
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < kRaces; ++i) {
                const QList<QByteArray> reads = raceReads(race++);
                messages += messagesIn(reads);
                for (const QByteArray& r : reads)
                    d.read(r);
            }
            const double us = double(t.nsecsElapsed()) / 1000.0 / messages;
            (variant == 0 ? off : variant == 1 ? idle : watched).push_back(us);
        }
    }
    figure("overlay_handling_off_us", number(median(off), 1) + QStringLiteral(" µs"));
    figure("overlay_handling_idle_us", number(median(idle), 1) + QStringLiteral(" µs"));
    figure("overlay_handling_client_us", number(median(watched), 1) + QStringLiteral(" µs"));
    return 0;
}

// Ten megabytes of uniform random bytes from a fixed seed: '@' and ':' are each about one byte
// in 256, so the read cuts into some forty thousand pieces of every shape.
QByteArray tenMegabytesOfNoise() {
    QByteArray bytes(10 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator(15).fillRange(reinterpret_cast<quint32*>(bytes.data()),
                                   qsizetype(bytes.size() / sizeof(quint32)));
    return bytes;
}

// One read of noise on a fresh window, then a lamp message at once. Each figure is printed as
// soon as it is known, and nothing here gives up on a slow read: a read of minutes still ends
// in a full set of figures.
int garbage() {
    Display d(test::loopbackSettings());
    d.read("APS-LOW:1"); // the lamp off, so that the answer is a change the board must paint
    PaintWatch watch;
    BoardImage* lamp = d.w->board.imgPreA;
    lamp->installEventFilter(&watch);
    const long start = statusKb("VmRSS:");
    figure("garbage_rss_start", mb(start));
    {
        const QByteArray noise = tenMegabytesOfNoise();
        if (!noise.contains('@') || !noise.contains(':')) {
            std::fprintf(stderr, "the noise holds no '@' or no ':'\n");
            return 1;
        }
        figure("garbage_messages", QString::number(noise.count('@') + 1));
        QElapsedTimer t;
        t.start();
        d.read(noise);
        figure("garbage_s", number(double(t.nsecsElapsed()) / 1e9, 2) + QStringLiteral(" s"));
    }
    if (!lamp->isHidden()) {
        std::fprintf(stderr, "the noise turned the lamp on\n");
        return 1;
    }
    constexpr qint64 kAnswerMs = 60000;
    watch.painted = false;
    QElapsedTimer t;
    t.start();
    d.read("APS-HIGH:1");
    if (spinUntil([&] { return watch.painted; }, kAnswerMs))
        figure("garbage_answer_ms",
               number(double(t.nsecsElapsed()) / 1e6, 2) + QStringLiteral(" ms"));
    else
        figure("garbage_answer_ms", QStringLiteral("no paint within %1 s").arg(kAnswerMs / 1000));
    figure("garbage_rss_after", mb(statusKb("VmRSS:")));
    figure("garbage_rss_peak", mb(statusKb("VmHWM:")));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Offscreen unless told otherwise (scripts/bench.sh runs some modes on an X server).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program's own application object: the same event dispatcher as on air.
    KorvaApplication app(argc, argv);
    figure("platform", QGuiApplication::platformName());
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("handling"))
        return handling();
    if (mode == QLatin1String("latency"))
        return latency();
    if (mode == QLatin1String("reset"))
        return reset();
    if (mode == QLatin1String("memory"))
        return memory();
    if (mode == QLatin1String("startup"))
        return startup();
    if (mode == QLatin1String("overlay"))
        return overlay();
    if (mode == QLatin1String("garbage"))
        return garbage();
    if (mode == QLatin1String("idle"))
        return idle(argc > 2 ? std::atoi(argv[2]) : 60);
    if (mode == QLatin1String("profile"))
        return profile(argc > 2 ? std::atoi(argv[2]) : 3000);
    std::fprintf(stderr, "usage: bench_display handling|latency|reset|startup|memory|garbage|"
                         "overlay|idle [seconds]|profile [races]\n");
    return 2;
}
