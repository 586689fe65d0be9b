// What the viewer sees, through the real executable on a real X server: the board painted from
// the moment the window maps, the background's colours, captions drawn whole, photos from any
// camera, the camera-position check box worked from the keyboard, and lamps-off bringing the
// photos back beside their own names.

#include "LoopbackPeers.h"
#include "Pictures.h"
#include "RealDisplay.h"
#include "TestDatabase.h"
#include "board/Artwork.h"
#include "board/Fonts.h"

#include <QTest>
#include <functional>

using namespace korva;
using namespace korva::test;

namespace {

constexpr int kVehicleA = 48001; // a 24-megapixel red photo
constexpr int kVehicleB = 48002; // a small blue photo
const QRgb kRed = qRgb(200, 30, 30);
const QRgb kBlue = qRgb(30, 30, 200);

QByteArray jpeg(QSize size, QRgb colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return encoded(image, "JPEG", 90);
}

bool near(QRgb a, QRgb b, int tolerance = 24) {
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
           qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

QString hex(QRgb c) {
    return QStringLiteral("#%1").arg(c & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

// Rows and columns of an area that hold white text over a plate.
struct Ink {
    QList<int> rows;
    int right = -1;
};
Ink inkIn(const QImage& img, const QRect& area) {
    Ink ink;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        bool any = false;
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qGray(img.pixel(x, y)) > 160) {
                any = true;
                ink.right = std::max(ink.right, x);
            }
        }
        if (any)
            ink.rows << y;
    }
    return ink;
}

QList<int> shifted(QList<int> rows, int by) {
    for (int& r : rows)
        r += by;
    return rows;
}

// Waits until the grabbed window satisfies the check; the last failure's reason otherwise.
QString waitForScreen(const DisplayProgram& d, const std::function<QString(const QImage&)>& check,
                      int timeoutMs = 10000) {
    return waitForImage([&d] { return d.grab(); },
                        [&check](const QImage& img) {
                            return img.isNull() ? QStringLiteral("no window on the screen")
                                                : check(img);
                        },
                        timeoutMs, QStringLiteral("on-air.png"));
}

} // namespace

class TestOnAir : public QObject {
    Q_OBJECT

    XServer m_x;

    void requireX() {
        QVERIFY2(m_x.ok(), "Xvfb did not start (install it with scripts/install-deps.sh)");
    }

private slots:
    // The window maps with the board painted, centred on the screen, before the retry tick that
    // fell due during start-up runs its discovery, which blocks the program for seconds.
    void boardIsOnScreenBeforeTheDueTicks_data() {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QColor>("colour");
        // The background as drawn at x 4: plates, photo frames, the centre box and its logo
        // plate and lamp sockets, and the key colour around them.
        QTest::newRow("left name plate") << QPoint(300, 20) << colours::steelBlue;
        QTest::newRow("left name plate, corner") << QPoint(11, 7) << colours::steelBlue;
        QTest::newRow("left category plate") << QPoint(250, 80) << colours::steelBlue;
        QTest::newRow("left photo frame") << QPoint(402, 9) << colours::darkGrey;
        QTest::newRow("centre box") << QPoint(525, 10) << colours::darkGrey;
        QTest::newRow("centre box between socket and plate")
            << QPoint(594, 30) << colours::darkGrey;
        QTest::newRow("left lamp socket") << QPoint(562, 35) << QColor(58, 58, 58);
        QTest::newRow("right lamp socket") << QPoint(764, 35) << QColor(58, 58, 58);
        QTest::newRow("logo plate, left part") << QPoint(610, 30) << colours::darkBlue;
        QTest::newRow("logo plate, right part") << QPoint(716, 40) << colours::darkBlue;
        QTest::newRow("right photo frame") << QPoint(925, 9) << colours::darkGrey;
        QTest::newRow("right name plate") << QPoint(1200, 20) << colours::steelBlue;
        QTest::newRow("right category plate") << QPoint(1200, 80) << colours::steelBlue;
        QTest::newRow("key left of the strip") << QPoint(5, 5) << colours::fuchsia;
        QTest::newRow("key between the plates") << QPoint(200, 63) << colours::fuchsia;
        QTest::newRow("key under the centre box") << QPoint(700, 80) << colours::fuchsia;
        QTest::newRow("key right of the board panel") << QPoint(1319, 20) << colours::fuchsia;
        QTest::newRow("key over the timing columns") << QPoint(100, 200) << colours::fuchsia;
        QTest::newRow("key below") << QPoint(700, 500) << colours::fuchsia;
    }
    void boardIsOnScreenBeforeTheDueTicks() {
        QFETCH(QPoint, at);
        QFETCH(QColor, colour);
        requireX();
        static QImage shot;
        static QRect geometry;
        static QString checkBox;
        if (shot.isNull()) {
            // Nobody answers discovery, and each discovery waits 4 s: the retry tick is due as
            // the window maps.
            DisplayProgram d(
                m_x, QStringLiteral(KORVA_LUMECA_EXE), QStringLiteral(KORVA_SCREENSHOT_EXE),
                {{QStringLiteral("controller/initial_host"), QStringLiteral("127.0.0.1")},
                 {QStringLiteral("controller/host"), QStringLiteral("127.0.0.1")},
                 {QStringLiteral("controller/port"), QString::number(kNobodyPort)},
                 {QStringLiteral("discovery/address"), QStringLiteral("127.0.0.1")},
                 {QStringLiteral("discovery/port"), QString::number(kNobodyPort)},
                 {QStringLiteral("discovery/wait_ms"), QStringLiteral("4000")},
                 {QStringLiteral("database/host"), QStringLiteral("127.0.0.1")},
                 {QStringLiteral("database/port"), QString::number(kNobodyPort)}});
            QVERIFY2(d.waitMapped(20000), d.output().constData());
            QTest::qWait(300);
            shot = d.grab();
            geometry = d.geometry();
            QVERIFY(!shot.isNull());
            // Before any key: no focus frame (the style draws it in its highlight blue).
            for (int y = 121; y < 140; ++y)
                for (int x = 543; x < 787; ++x) {
                    const QRgb c = shot.pixel(x, y);
                    if (qBlue(c) > qRed(c) + 40 && qBlue(c) > qGreen(c) + 40)
                        checkBox = QStringLiteral("%1 at %2,%3").arg(hex(c)).arg(x).arg(y);
                }
        }
        QCOMPARE(geometry.topLeft(), QPoint((XServer::kScreen.width() - 1320) / 2,
                                            (XServer::kScreen.height() - 631) / 2));
        QCOMPARE(geometry.size(), QSize(1320, 631));
        QVERIFY2(checkBox.isEmpty(), qPrintable(QStringLiteral("focus frame: ") + checkBox));
        QVERIFY2(
            shot.pixel(at) == colour.rgb(),
            qPrintable(
                QStringLiteral("%1 instead of %2").arg(hex(shot.pixel(at)), hex(colour.rgb()))));
    }

    // A race on air: captions whole and on the same rows on both sides, a 24-megapixel photo
    // shown, the camera swapped from the keyboard, and lamps-off bringing each photo back
    // beside its own name.
    void aRaceOnAir() {
        requireX();
        Admin admin;
        KORVA_REQUIRE_DB(admin);
        KORVA_EXEC(admin, QStringLiteral("DELETE FROM VEICULO WHERE CODIGO IN (%1, %2)")
                              .arg(kVehicleA)
                              .arg(kVehicleB));
        KORVA_EXEC(admin,
                   QStringLiteral("INSERT INTO VEICULO (CODIGO, PLACA, PILOTO, NOME_ARQ_FOTO, "
                                  "FOTO_PILOTO, DT_HR_CAD) VALUES (%1, '%1', 'Ana Lima', "
                                  "'CAMERA%1.JPG', X'%3', NOW()), (%2, '%2', 'Bia Souza', "
                                  "'CAMERA%2.jpeg', X'%4', NOW())")
                       .arg(kVehicleA)
                       .arg(kVehicleB)
                       .arg(QString::fromLatin1(jpeg({6000, 4000}, kRed).toHex()),
                            QString::fromLatin1(jpeg({1024, 768}, kBlue).toHex())));

        DiscoveryResponder responder({{0, "here"}});
        FakeController controller;
        const Settings db = dbSettings();
        DisplayProgram d(m_x, QStringLiteral(KORVA_LUMECA_EXE),
                         QStringLiteral(KORVA_SCREENSHOT_EXE),
                         {{QStringLiteral("controller/initial_host"), QStringLiteral("127.0.0.1")},
                          {QStringLiteral("controller/host"), QStringLiteral("127.0.0.1")},
                          {QStringLiteral("controller/port"), QString::number(controller.port())},
                          {QStringLiteral("discovery/address"), QStringLiteral("127.0.0.1")},
                          {QStringLiteral("discovery/port"), QString::number(responder.port())},
                          {QStringLiteral("discovery/wait_ms"), QStringLiteral("300")},
                          {QStringLiteral("database/host"), QStringLiteral("127.0.0.1")},
                          {QStringLiteral("database/port"), QString::number(db.databasePort)},
                          {QStringLiteral("database/user"), db.databaseUser},
                          {QStringLiteral("database/password"), db.databasePassword},
                          {QStringLiteral("timers/retry_ms"), QStringLiteral("500")},
                          {QStringLiteral("timers/idle_ms"), QStringLiteral("600000")}});
        QVERIFY2(d.waitMapped(20000), d.output().constData());
        QTRY_VERIFY_WITH_TIMEOUT(controller.received(0).startsWith("Lumeca:Conectado"), 20000);

        // Cp1252, as the controller writes: the same name with descenders and accented
        // capitals on both cards.
        const QByteArray name = "Gygjpq \xC7\xC3\xC9";
        controller.send(0, "cod_pilotoA:" + QByteArray::number(kVehicleA) + "@cod_pilotoB:" +
                               QByteArray::number(kVehicleB) + "@pilA:" + name + "@pilB:" + name +
                               "@catA:Pr\xF3 Gyp@catB:Pr\xF3 Gyp@BatA:2@BatB:2"
                               "@num_pilotoA:7@num_pilotoB:8@carA:Opala@carB:Maverick@Alinhar:1");
        const QPoint photoA(454, 59), photoB(865, 59);
        QString why = waitForScreen(d, [&](const QImage& img) -> QString {
            if (!near(img.pixel(photoA), kRed) || !near(img.pixel(photoB), kBlue))
                return QStringLiteral("photos %1 %2")
                    .arg(hex(img.pixel(photoA)), hex(img.pixel(photoB)));
            return {};
        });
        QVERIFY2(why.isEmpty(), qPrintable(why));
        const QImage cards = d.grab();

        // The fixed left pilot box and the right one that sizes itself show the same rows, all
        // inside the design box; the category captions, one pixel lower on the right by
        // design, likewise.
        const Ink pilotLeft = inkIn(cards, QRect(11, 7, 380, 30));
        const Ink pilotRight = inkIn(cards, QRect(933, 7, 380, 30));
        QVERIFY(!pilotLeft.rows.isEmpty());
        QCOMPARE(pilotLeft.rows, pilotRight.rows);
        QVERIFY2(pilotLeft.rows.first() >= 11 && pilotLeft.rows.last() <= 35,
                 qPrintable(QStringLiteral("rows %1 to %2")
                                .arg(pilotLeft.rows.first())
                                .arg(pilotLeft.rows.last())));
        const Ink categLeft = inkIn(cards, QRect(11, 65, 130, 26));
        const Ink categRight = inkIn(cards, QRect(956, 65, 300, 26));
        QVERIFY(!categLeft.rows.isEmpty());
        QCOMPARE(shifted(categLeft.rows, 1), categRight.rows);
        QVERIFY(categLeft.rows.first() >= 66 && categLeft.rows.last() <= 87);
        // The left vehicle caption's box is fixed: its whole line, descenders included ("p" of
        // "Opala"), lies inside it, as tall as the same text drawn unclipped.
        const Ink vehicleLeft = inkIn(cards, QRect(11, 36, 217, 27));
        const InkRows whole = inkRows(fontFor(TextStyle::T19), QStringLiteral("#7 | Opala"));
        QVERIFY(!vehicleLeft.rows.isEmpty());
        QVERIFY(vehicleLeft.rows.first() >= 38 && vehicleLeft.rows.last() <= 62);
        QVERIFY2(qAbs(vehicleLeft.rows.size() - (whole.last - whole.first + 1)) <= 1,
                 qPrintable(QStringLiteral("%1 rows drawn, %2 in the whole line")
                                .arg(vehicleLeft.rows.size())
                                .arg(whole.last - whole.first + 1)));
        QVERIFY2(!d.logText(QStringLiteral("mLog.log")).contains(QStringLiteral("not shown")),
                 qPrintable(d.logText(QStringLiteral("mLog.log"))));

        // Space toggles the check box, which has the keyboard from the start: the next pair
        // is mirrored, its lamp lit on the right spot.
        d.key(QStringLiteral("space"));
        controller.send(0, "pilA:Ana@pilB:Bernardo Gygjpq Pereira@Alinhar:1@APS-HIGH:1");
        const QPoint rightSpot(760, 22), leftSpot(559, 22);
        auto lit = [](QRgb c) { return qBlue(c) > 150 && qRed(c) < 120; };
        why = waitForScreen(d, [&](const QImage& img) -> QString {
            if (!lit(img.pixel(rightSpot)) || lit(img.pixel(leftSpot)))
                return QStringLiteral("lamps %1 %2")
                    .arg(hex(img.pixel(leftSpot)), hex(img.pixel(rightSpot)));
            if (!near(img.pixel(photoA), kBlue) || !near(img.pixel(photoB), kRed))
                return QStringLiteral("mirrored photos %1 %2")
                    .arg(hex(img.pixel(photoA)), hex(img.pixel(photoB)));
            if (inkIn(img, QRect(11, 7, 380, 30)).right < 150)
                return QStringLiteral("lane B's long name not on the left");
            return {};
        });
        QVERIFY2(why.isEmpty(), qPrintable(why));

        // Lamps off: lane A's card back on the left, and its photo with it.
        controller.send(0, "DesligouLampadas:1");
        why = waitForScreen(d, [&](const QImage& img) -> QString {
            if (lit(img.pixel(rightSpot)))
                return QStringLiteral("lamp still lit");
            const int leftName = inkIn(img, QRect(11, 7, 380, 30)).right;
            if (leftName < 0 || leftName > 100)
                return QStringLiteral("lane A's short name not on the left (ink to x %1)")
                    .arg(leftName);
            if (!near(img.pixel(photoA), kRed) || !near(img.pixel(photoB), kBlue))
                return QStringLiteral("photos stayed mirrored: %1 %2")
                    .arg(hex(img.pixel(photoA)), hex(img.pixel(photoB)));
            return {};
        });
        QVERIFY2(why.isEmpty(), qPrintable(why));
        KORVA_EXEC(admin, QStringLiteral("DELETE FROM VEICULO WHERE CODIGO IN (%1, %2)")
                              .arg(kVehicleA)
                              .arg(kVehicleB));
    }
};

QTEST_MAIN(TestOnAir)
#include "test_on_air.moc"
