// The streaming overlay through the real executable: the page in headless Chromium shows what
// the window shows with real transparency (lamps, photos with fuchsia of their own, the
// ranking view), and the server refuses what it must: writes, a ninth client, a client that
// does not read, a listen value it cannot use.

#include "HeadlessBrowser.h"
#include "LoopbackPeers.h"
#include "OverlayPeers.h"
#include "Pictures.h"
#include "RealDisplay.h"
#include "TestDatabase.h"
#include "board/Artwork.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QWebSocket>
#include <functional>
#include <memory>

using namespace korva;
using namespace korva::test;

namespace {

constexpr int kVehicle = 48101;
// Every screenshot and the window grab must have this size. waitForPage rejects any other size
// before its check runs, and the pixel-for-pixel loop walks exactly this area.
const QSize kBoard(1320, 631);
// The photo's fill colour. qRgb gives it full alpha, so it can be compared directly with a
// screenshot pixel of an opaque area.
const QRgb kGreen = qRgb(20, 120, 40);
// The photo (100 x 90, so drawn at its own size) with a fuchsia patch of its own, and where
// fotoPilotoA shows it: centred in its 117 x 105 box at 396, 7.
const QRect kPhotoOnBoard(404, 14, 100, 90);
// Inside the fuchsia patch. The patch covers photo pixels 35..64 by 30..59, and 453 - 404 = 49 and
// 58 - 14 = 44 fall in it. The page must show this point as opaque fuchsia, not as key.
const QPoint kPhotoFuchsia(453, 58);
// Outside the patch: 410 - 404 = 6 and 20 - 14 = 6 lie in the green margin. It proves the photo is
// drawn at all.
const QPoint kPhotoGreen(410, 20);
// The point tested for the lit lamp in the left lane. The race check wants it opaque and blue.
const QPoint kLeftLamp(559, 22);

// A 30 x 30 block of pure fuchsia inside an otherwise green 100 x 90 photo. BMP is lossless, so
// the patch reaches the board exactly as the key colour. The test then shows that this colour,
// inside a photo, is not made transparent.
QByteArray bmpWithFuchsiaPatch() {
    QImage photo(100, 90, QImage::Format_RGB32);
    photo.fill(kGreen);
    for (int y = 30; y < 60; ++y)
        for (int x = 35; x < 65; ++x)
            photo.setPixel(x, y, qRgb(255, 0, 255));
    return encoded(photo, "BMP");
}

// Eight hex digits, so alpha is included. An opaque and a transparent pixel with the same RGB
// print differently; for example 0xFFFF00FF prints as "#ffff00ff".
QString hex(QRgb c) {
    return QStringLiteral("#%1").arg(c, 8, 16, QLatin1Char('0'));
}

// Formats one pixel with its position, for failure messages.
QString at(const QImage& img, QPoint p) {
    return QStringLiteral("%1 at %2,%3").arg(hex(img.pixel(p))).arg(p.x()).arg(p.y());
}

// A camera picture of our own for the operator's guide: sky, stands, grass and a two-lane
// strip running to the horizon.
QImage cameraFrame(QSize size) {
    // Premultiplied ARGB, so the page's alpha composes over it as it would over a camera picture.
    // The sky above the horizon and the grass below it between them cover every pixel.
    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing);
    // Two fifths down. For the board's 631 rows the horizon is at row 252.
    const int horizon = size.height() * 2 / 5;
    QLinearGradient sky(0, 0, 0, horizon);
    sky.setColorAt(0, QColor(96, 150, 210));
    sky.setColorAt(1, QColor(196, 220, 240));
    p.fillRect(0, 0, size.width(), horizon, sky);
    // Twenty-four columns whose heights cycle through 40, 46 and 52 by i % 3. Their colours vary
    // with i, so neighbouring columns differ.
    for (int i = 0; i < 24; ++i) // stands, row after row of spectators
        p.fillRect(i * size.width() / 24, horizon - 40 - (i % 3) * 6, size.width() / 24 - 2,
                   40 + (i % 3) * 6, QColor(90 + (i * 37) % 80, 80 + (i * 53) % 70, 90));
    p.fillRect(0, horizon, size.width(), size.height() - horizon, QColor(70, 130, 60));
    // The track narrows from 90% of the width at the bottom edge to 60 pixels at a point 20 pixels
    // above the horizon. The polygon runs bottom-left, bottom-right, then the right and left ends
    // at the vanishing point.
    const QPointF vanish(size.width() / 2.0, horizon - 20);
    const QPolygonF track{{size.width() * 0.05, double(size.height())},
                          {size.width() * 0.95, double(size.height())},
                          vanish + QPointF(30, 0),
                          vanish - QPointF(30, 0)};
    p.setBrush(QColor(72, 72, 76));
    p.setPen(Qt::NoPen);
    p.drawPolygon(track);
    // A 6-pixel centre line from the bottom middle to the vanishing point. Then 3-pixel edge lines
    // along the polygon's sides, track[0] to track[3] and track[1] to track[2].
    p.setPen(QPen(QColor(235, 235, 235), 6));
    p.drawLine(QPointF(size.width() / 2.0, size.height()), vanish);
    p.setPen(QPen(QColor(235, 235, 235), 3));
    p.drawLine(track[0], track[3]);
    p.drawLine(track[1], track[2]);
    return frame;
}

// Polls screenshots until the check passes; the last reason otherwise.
QString waitForPage(HeadlessBrowser& b, const std::function<QString(const QImage&)>& check,
                    int timeoutMs = 15000) {
    // The size test comes first, so a screenshot of the wrong size yields a reason instead of
    // reading pixels at board coordinates. An empty string from the check means it passed. The
    // last failing image is saved as overlay.png.
    return waitForImage(
        [&b] { return b.screenshot(); },
        [&check](const QImage& img) {
            return img.size() != kBoard
                       ? QStringLiteral("screenshot of %1 x %2").arg(img.width()).arg(img.height())
                       : check(img);
        },
        timeoutMs, QStringLiteral("overlay.png"));
}

// Points the display at the loopback controller, discovery responder and test database, with short
// retry and discovery waits. idleMs decides when the ranking view replaces the race board. The
// overlay value is passed through unchanged, so badListenValue can hand over values the program
// must reject.
QList<DisplayProgram::Setting> loopbackDisplay(quint16 controllerPort, quint16 discoveryPort,
                                               const QString& overlay, const QString& idleMs) {
    const Settings db = dbSettings();
    return {{QStringLiteral("controller/initial_host"), QStringLiteral("127.0.0.1")},
            {QStringLiteral("controller/host"), QStringLiteral("127.0.0.1")},
            {QStringLiteral("controller/port"), QString::number(controllerPort)},
            {QStringLiteral("discovery/address"), QStringLiteral("127.0.0.1")},
            {QStringLiteral("discovery/port"), QString::number(discoveryPort)},
            {QStringLiteral("discovery/wait_ms"), QStringLiteral("300")},
            {QStringLiteral("database/host"), QStringLiteral("127.0.0.1")},
            {QStringLiteral("database/port"), QString::number(db.databasePort)},
            {QStringLiteral("database/user"), db.databaseUser},
            {QStringLiteral("database/password"), db.databasePassword},
            {QStringLiteral("timers/retry_ms"), QStringLiteral("500")},
            {QStringLiteral("timers/idle_ms"), idleMs},
            {QStringLiteral("overlay/listen"), overlay}};
}

// status stays 0 when the reply carries no HTTP status, for instance when no answer came before
// the timeout. That fails any comparison against a real status.
struct HttpAnswer {
    int status = 0;
    QByteArray body;
    QByteArray type;
};

// Non-GET requests carry a one-byte body, so POST and PUT are real writes. The proxy is off so the
// request goes straight to 127.0.0.1. A local event loop waits for the reply or 10 s, whichever
// comes first; the reply is read, then deleted before the manager goes out of scope.
HttpAnswer request(const QByteArray& method, const QString& url) {
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkReply* reply = manager.sendCustomRequest(QNetworkRequest(QUrl(url)), method,
                                                     method == "GET" ? QByteArray() : "x");
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    HttpAnswer a{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                 reply->readAll(), reply->header(QNetworkRequest::ContentTypeHeader).toByteArray()};
    delete reply;
    return a;
}

// A WebSocket client of the overlay that counts the update messages it got.
struct Viewer {
    QWebSocket socket;
    int messages = 0;
    explicit Viewer(quint16 port) {
        socket.setProxy(QNetworkProxy::NoProxy);
        QObject::connect(&socket, &QWebSocket::binaryMessageReceived,
                         [this](const QByteArray&) { ++messages; });
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/board").arg(port)));
    }
};

} // namespace

// All test functions share the one X server in m_x. Each display program the tests start runs on
// it.
class TestOverlay : public QObject {
    Q_OBJECT

    XServer m_x;

    // Fails with a hint when the X server did not start.
    void requireX() {
        QVERIFY2(m_x.ok(), "Xvfb did not start (install it with scripts/install-deps.sh)");
    }

private slots:
    // The page in a real browser over a race and into the ranking view: it shows the window's
    // pixels, with the key transparent and nothing else.
    void theBoardInABrowser() {
        requireX();
        Admin admin;
        KORVA_REQUIRE_DB(admin);
        // Deleting before inserting lets the insert succeed even when an earlier run stopped
        // before its own cleanup at the end.
        KORVA_EXEC(admin, QStringLiteral("DELETE FROM VEICULO WHERE CODIGO = %1").arg(kVehicle));
        // The photo goes into FOTO_PILOTO as a hex literal of the BMP bytes. NOME_ARQ_FOTO is
        // built from the same vehicle code.
        KORVA_EXEC(admin,
                   QStringLiteral("INSERT INTO VEICULO (CODIGO, PLACA, PILOTO, NOME_ARQ_FOTO, "
                                  "FOTO_PILOTO, DT_HR_CAD) VALUES (%1, '%1', 'Ana Lima', "
                                  "'FOTO%1.BMP', X'%2', NOW())")
                       .arg(kVehicle)
                       .arg(QString::fromLatin1(bmpWithFuchsiaPatch().toHex())));

        DiscoveryResponder responder({{0, "here"}});
        FakeController controller;
        const quint16 port = freeLoopbackPort();
        // Idle time 6000 ms: long enough for the race checks to pass first, short enough for the
        // ranking-view check below to see the switch within its 15 s.
        DisplayProgram d(
            m_x, QStringLiteral(KORVA_LUMECA_EXE), QStringLiteral(KORVA_SCREENSHOT_EXE),
            loopbackDisplay(controller.port(), responder.port(),
                            QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("6000")));
        QVERIFY2(d.waitMapped(20000), d.output().constData());
        // Waiting for the display's greeting on connection 0 makes sure the program is connected
        // before the race message below is sent.
        QTRY_VERIFY_WITH_TIMEOUT(controller.received(0).startsWith("Lumeca:Conectado"), 20000);

        // The browser viewport is the board size, so its screenshots can be compared pixel for
        // pixel with the window.
        HeadlessBrowser browser(kBoard);
        QVERIFY2(browser.ok(), qPrintable(browser.error()));
        QVERIFY2(browser.open(QStringLiteral("http://127.0.0.1:%1/").arg(port)),
                 qPrintable(browser.lastState()));
        // The page must have drawn at least one frame before the board is changed. Otherwise a
        // blank page and a page that missed an update look the same.
        QTRY_VERIFY_WITH_TIMEOUT(browser.evaluate(QStringLiteral("window.korvaFrames")).toInt() > 0,
                                 10000);

        // One message loads the vehicle's photo through its code, sets the left name and raises
        // APS-HIGH. APS-HIGH is what lights the left lamp checked below.
        controller.send(0, "cod_pilotoA:" + QByteArray::number(kVehicle) +
                               "@pilA:Ana@Alinhar:1@APS-HIGH:1");
        // Both lamp and photo must show in the same screenshot; until then the first missing one
        // is the reason.
        QString why = waitForPage(browser, [&](const QImage& img) -> QString {
            const QRgb lamp = img.pixel(kLeftLamp);
            if (qAlpha(lamp) != 255 || qBlue(lamp) < 150 || qRed(lamp) > 120)
                return QStringLiteral("lamp not lit: ") + at(img, kLeftLamp);
            if (img.pixel(kPhotoGreen) != (kGreen | 0xFF000000u))
                return QStringLiteral("photo not shown: ") + at(img, kPhotoGreen);
            return {};
        });
        QVERIFY2(why.isEmpty(), qPrintable(why));
        // All further checks use this one picture, so they all see the same frame.
        const QImage page = browser.screenshot();
        // Optional: when KORVA_TEST_SHOTS names a folder, the page is painted over cameraFrame by
        // its alpha and saved as composed.png.
        if (qEnvironmentVariableIsSet("KORVA_TEST_SHOTS")) {
            // The picture of the operator's guide: the page composed by its alpha.
            QImage composed = cameraFrame(kBoard);
            QPainter(&composed).drawImage(0, 0, page);
            composed.convertToFormat(QImage::Format_RGB32)
                .save(qEnvironmentVariable("KORVA_TEST_SHOTS") + QStringLiteral("/composed.png"));
        }
        // The photo's own fuchsia stays opaque fuchsia.
        QCOMPARE(hex(page.pixel(kPhotoFuchsia)), hex(0xFFFF00FFu));
        QCOMPARE(hex(page.pixel(300, 20)), hex(colours::steelBlue.rgb()));
        // Corners, middle and lower band must be fully transparent. (1319, 630) is the last pixel
        // of the board.
        for (const QPoint p :
             {QPoint(5, 5), QPoint(700, 80), QPoint(100, 200), QPoint(700, 500), QPoint(1319, 630)})
            QVERIFY2(qAlpha(page.pixel(p)) == 0, qPrintable(at(page, p)));

        // Pixel for pixel what the window shows: the key, and only the key, transparent. The
        // clock may tick between the two pictures.
        const QImage window = d.grab();
        QCOMPARE(window.size(), kBoard);
        // The clock area is skipped, since a second can pass between the window grab and the page
        // screenshot.
        const QRect clock(613, 48, 94, 14);
        int differ = 0;
        QString first;
        for (int y = 0; y < kBoard.height(); ++y)
            for (int x = 0; x < kBoard.width(); ++x) {
                if (clock.contains(x, y))
                    continue;
                // The window's alpha is forced opaque. A window pixel is key only when it is
                // fuchsia outside the photo. Key pixels must have alpha 0 on the page; every other
                // page pixel must equal the window pixel exactly. For example, window #ffff00ff at
                // kPhotoFuchsia is inside kPhotoOnBoard, so the page must show #ffff00ff there.
                const QRgb w = window.pixel(x, y) | 0xFF000000u;
                const bool key = w == 0xFFFF00FFu && !kPhotoOnBoard.contains(x, y);
                const QRgb expected = key ? 0u : w;
                const QRgb p = page.pixel(x, y);
                if ((key && qAlpha(p) != 0) || (!key && p != expected)) {
                    // Every differing pixel is counted, but only the first is described.
                    if (differ++ == 0)
                        first = QStringLiteral("window %1, page %2").arg(hex(w), at(page, {x, y}));
                }
            }
        QVERIFY2(differ == 0,
                 qPrintable(QStringLiteral("%1 pixels differ; first: %2").arg(differ).arg(first)));

        // After the idle time the ranking view comes through, and the band below it is key.
        why = waitForPage(browser, [&](const QImage& img) -> QString {
            const QRgb title = img.pixel(20, 25);
            if (title != colours::darkBlue.rgb())
                return QStringLiteral("no ranking title bar: ") + at(img, {20, 25});
            // The steel-blue spot of the race board, the band low on the board and the old photo
            // spot must all be key in the ranking view.
            for (const QPoint p : {QPoint(300, 20), QPoint(700, 550), kPhotoFuchsia})
                if (qAlpha(img.pixel(p)) != 0)
                    return QStringLiteral("not transparent: ") + at(img, p);
            return {};
        });
        QVERIFY2(why.isEmpty(), qPrintable(why));
        // "verlay" matches both "Overlay" and "overlay". mLog must hold no line about the overlay
        // after a run where it worked.
        QVERIFY2(!d.logText(QStringLiteral("mLog.log")).contains(QStringLiteral("verlay")),
                 qPrintable(d.logText(QStringLiteral("mLog.log"))));
        KORVA_EXEC(admin, QStringLiteral("DELETE FROM VEICULO WHERE CODIGO = %1").arg(kVehicle));
    }

    // Read-only: a page, a picture, nothing else, and nothing that writes.
    void requests_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("type");
        // type is a prefix of the Content-Type header, so "text/html" also accepts a charset
        // suffix. An empty type accepts any header, including none.
        QTest::newRow("the page") << QByteArray("GET") << "/" << 200 << QByteArray("text/html");
        QTest::newRow("the board")
            << QByteArray("GET") << "/board.png" << 200 << QByteArray("image/png");
        QTest::newRow("nothing else") << QByteArray("GET") << "/settings" << 404 << QByteArray();
        QTest::newRow("POST") << QByteArray("POST") << "/" << 405 << QByteArray();
        QTest::newRow("PUT") << QByteArray("PUT") << "/board.png" << 405 << QByteArray();
        QTest::newRow("DELETE") << QByteArray("DELETE") << "/board.png" << 405 << QByteArray();
    }
    void requests() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, type);
        requireX();
        // One display program serves every row. It starts on the first row and is kept in statics
        // between rows. The DELETE row is last in requests_data, and the end of requests stops
        // everything there. A row after it would start a fresh program, because d is null again.
        static std::unique_ptr<FakeController> controller;
        static std::unique_ptr<DiscoveryResponder> responder;
        static std::unique_ptr<DisplayProgram> d;
        static quint16 port = 0;
        if (!d) {
            controller = std::make_unique<FakeController>();
            responder = std::make_unique<DiscoveryResponder>(
                QList<DiscoveryResponder::Answer>{{0, "here"}});
            port = freeLoopbackPort();
            d = std::make_unique<DisplayProgram>(
                m_x, QStringLiteral(KORVA_LUMECA_EXE), QStringLiteral(KORVA_SCREENSHOT_EXE),
                loopbackDisplay(controller->port(), responder->port(),
                                QStringLiteral("127.0.0.1:%1").arg(port),
                                QStringLiteral("600000")));
            QVERIFY2(d->waitMapped(20000), d->output().constData());
        }
        const HttpAnswer a =
            request(method, QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path));
        QCOMPARE(a.status, status);
        QVERIFY2(a.type.startsWith(type), a.type.constData());
        // board.png must be the whole board with an alpha channel: the band low on the board is
        // transparent and the steel-blue spot opaque.
        if (path == QLatin1String("/board.png") && status == 200) {
            const QImage board = QImage::fromData(a.body, "PNG");
            QCOMPARE(board.size(), kBoard);
            QVERIFY(board.hasAlphaChannel());
            QCOMPARE(qAlpha(board.pixel(700, 500)), 0);
            QCOMPARE(board.pixel(300, 20), colours::steelBlue.rgb());
        }
        // Nothing asked changed the board.
        QVERIFY2(d->logText(QStringLiteral("mLog.log")).isEmpty() ||
                     !d->logText(QStringLiteral("mLog.log")).contains(QStringLiteral("verlay")),
                 qPrintable(d->logText(QStringLiteral("mLog.log"))));
        if (QByteArray(QTest::currentDataTag()) == "DELETE") {
            d.reset();
            controller.reset();
            responder.reset();
        }
    }

    // Eight viewers at most; a ninth is refused and logged. A viewer that stops reading is
    // dropped and logged while the others go on.
    void refusals() {
        requireX();
        DiscoveryResponder responder({{0, "here"}});
        FakeController controller;
        const quint16 port = freeLoopbackPort();
        // A short idle time: the board swaps between race board and ranking view at every
        // message, so whole frames keep coming.
        DisplayProgram d(
            m_x, QStringLiteral(KORVA_LUMECA_EXE), QStringLiteral(KORVA_SCREENSHOT_EXE),
            loopbackDisplay(controller.port(), responder.port(),
                            QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("150")));
        QVERIFY2(d.waitMapped(20000), d.output().constData());
        QTRY_VERIFY_WITH_TIMEOUT(controller.received(0).startsWith("Lumeca:Conectado"), 20000);

        // All eight viewers must have had a frame before the ninth connects, so each of them is
        // counted as a client by the server.
        std::vector<std::unique_ptr<Viewer>> viewers;
        for (int i = 0; i < 8; ++i)
            viewers.push_back(std::make_unique<Viewer>(port));
        for (const auto& v : viewers)
            QTRY_VERIFY_WITH_TIMEOUT(v->messages > 0, 10000);
        // The ninth must end up disconnected, without a single frame, and the log must give the
        // reason.
        Viewer ninth(port);
        QTRY_VERIFY_WITH_TIMEOUT(ninth.socket.state() == QAbstractSocket::UnconnectedState, 10000);
        QCOMPARE(ninth.messages, 0);
        QTRY_VERIFY_WITH_TIMEOUT(d.logText(QStringLiteral("mLog.log"))
                                     .contains(QStringLiteral("refused: already 8 clients")),
                                 5000);
        // Shrinking to one closes seven viewers. The remaining one shows that the others keep
        // receiving while the slow one is dropped.
        viewers.resize(1);

        // A client that completes the handshake with a tiny receive window and never reads.
        auto slow = std::make_unique<OverlayViewer>(port, false);
        QVERIFY(slow->connected());
        // Each message changes the board, so frames pile up at the client that never reads until
        // the server drops it. The loop stops on the log line or after 60 s; if it ran out, the
        // checks below fail.
        QElapsedTimer t;
        t.start();
        // Counted before the flood, so the remaining viewer must have received frames during it.
        const int before = viewers.front()->messages;
        while (!d.logText(QStringLiteral("mLog.log")).contains(QStringLiteral("dropped")) &&
               t.elapsed() < 60000) {
            controller.send(0, "APS-HIGH:1");
            QTest::qWait(250);
        }
        slow.reset();
        // The drop must be logged with its reason, and the reading viewer must still be connected.
        QVERIFY2(
            d.logText(QStringLiteral("mLog.log")).contains(QStringLiteral("bytes not yet sent")),
            qPrintable(d.logText(QStringLiteral("mLog.log"))));
        QCOMPARE(viewers.front()->socket.state(), QAbstractSocket::ConnectedState);
        QVERIFY(viewers.front()->messages > before);
    }

    // A listen value the overlay cannot use: --check says so, and the display says so in mLog
    // and runs on without the overlay.
    void badListenValue_data() {
        // reason is a fragment that both mLog and the --check output must contain.
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no port") << "127.0.0.1"
                                 << "not ADDRESS:PORT";
        QTest::newRow("port 0") << "127.0.0.1:0"
                                << "port is not a whole number";
        QTest::newRow("port too large") << "127.0.0.1:70000"
                                        << "port is not a whole number";
        QTest::newRow("a name, not an address") << "korva-tv:8090"
                                                << "not a numeric IP address";
        QTest::newRow("an address not on this machine") << "192.0.2.1:8090"
                                                        << "cannot listen";
        // IN-USE is replaced in badListenValue with the port of a listener that holds it for the
        // whole test.
        QTest::newRow("port in use") << "127.0.0.1:IN-USE"
                                     << "cannot listen";
    }
    void badListenValue() {
        QFETCH(QString, value);
        QFETCH(QString, reason);
        requireX();
        QTcpServer holder;
        // Port 0 lets the system pick a free port. holder keeps listening until the function ends,
        // so the display cannot bind it.
        QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
        value.replace(QStringLiteral("IN-USE"), QString::number(holder.serverPort()));

        DiscoveryResponder responder({{0, "here"}});
        FakeController controller;
        // Idle time 600000 ms, and the bad overlay value passed as it stands.
        DisplayProgram d(
            m_x, QStringLiteral(KORVA_LUMECA_EXE), QStringLiteral(KORVA_SCREENSHOT_EXE),
            loopbackDisplay(controller.port(), responder.port(), value, QStringLiteral("600000")));
        QVERIFY2(d.waitMapped(20000), d.output().constData());
        // Reaching the controller shows the program runs on despite the bad value. The log is read
        // only after that, so the overlay message is already there.
        QTRY_VERIFY_WITH_TIMEOUT(controller.received(0).startsWith("Lumeca:Conectado"), 20000);
        const QString log = d.logText(QStringLiteral("mLog.log"));
        QVERIFY2(log.contains(QStringLiteral("Setting overlay/listen: ")) && log.contains(reason) &&
                     log.contains(QStringLiteral("the overlay is off")),
                 qPrintable(log));

        // --check reads the same display.ini the running display uses. It must exit with code 1
        // and print a FAIL line for overlay/listen with the same reason.
        QProcess check;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KORVA_LUMECA_CONFIG"),
                   d.folder() + QStringLiteral("/display.ini"));
        env.insert(QStringLiteral("DISPLAY"), m_x.display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        check.setProcessEnvironment(env);
        check.start(QStringLiteral(KORVA_LUMECA_EXE), {QStringLiteral("--check")});
        QVERIFY(check.waitForFinished(30000));
        const QString out = QString::fromUtf8(check.readAllStandardOutput());
        QCOMPARE(check.exitCode(), 1);
        QVERIFY2(out.contains(QStringLiteral("FAIL  overlay/listen: ")) && out.contains(reason),
                 qPrintable(out));
    }
};

QTEST_MAIN(TestOverlay)
#include "test_overlay.moc"
