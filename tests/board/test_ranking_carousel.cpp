/*
 * Tests the ranking carousel of the main window against rows loaded into the test database. A
 * window built over TDM rotates through the categories of the open event and shows the best
 * results of each in numbered rows. Fixture swaps tmrResult's handler for one that runs the real
 * tick and then records the title and the timer's next period, so each test checks the sequence of
 * categories and delays. The retry and idle timers are stopped, so the tests call their handlers
 * by hand or start them on purpose. initTestCase loads the rows once, cleanupTestCase points the
 * organizer back at event 3, and cleanup restores the C locale.
 */
#include "TestDatabase.h"
#include "board/TfrmPrincipal.h"
#include "core/ExceptionGuard.h"
#include "data/TDM.h"

#include <QTest>

using namespace korva;
using namespace korva::test;

namespace {

// Championships from 930 up, each with one event of the same code:
// 930: Alfa, Bravo, Charlie with results; 931: Alfa, Bravo without results, Charlie;
// 932: Doze (twelve vehicles) and Tres (three); 933: fifteen categories with results.
// Vehicles 1000 to 1011, all named "AAA BBB CCC" but for their number.
QStringList fixture() {
    // The deletes run first so that a rerun after a failed run starts from the same rows; their
    // ranges cover every code inserted below (categories 930 to 975, vehicles 1000 to 1011).
    QStringList sql{
        "DELETE FROM RESULTADOS WHERE COD_EVENTO BETWEEN 930 AND 939",
        "DELETE FROM VEICULO WHERE CODIGO BETWEEN 1000 AND 1099",
        "DELETE FROM categoria WHERE CODIGO BETWEEN 930 AND 999",
        "DELETE FROM evento WHERE codigo BETWEEN 930 AND 939",
        "DELETE FROM campeonato WHERE codigo BETWEEN 930 AND 939",
    };
    // Championship c gets exactly one event, also coded c, which is why the tests pass a
    // championship number as the event to open.
    for (int c = 930; c <= 933; ++c) {
        sql << QStringLiteral("INSERT INTO campeonato VALUES (%1, 'Copa %1')").arg(c);
        sql << QStringLiteral("INSERT INTO evento VALUES (%1, %1, 201, 'Etapa', '2026-12-01', "
                              "'Pista')")
                   .arg(c);
    }
    // Vehicle 1000+v gets plate 200+v, and the plate is what the number column shows: vehicle 1011
    // appears as "211".
    for (int v = 0; v < 12; ++v)
        sql << QStringLiteral("INSERT INTO VEICULO (CODIGO, PLACA, PILOTO, DT_HR_CAD) VALUES "
                              "(%1, '%2', 'AAA BBB CCC', NOW())")
                   .arg(1000 + v)
                   .arg(200 + v);
    auto category = [&](int code, int championship, const QString& name) {
        sql << QStringLiteral("INSERT INTO categoria (CODIGO, CATEGORIA, COD_CAMPEONATO, LISTA, "
                              "MATA_MATA, SHARKTANK) VALUES (%1, '%2', %3, 'N', 'N', 'N')")
                   .arg(code)
                   .arg(name)
                   .arg(championship);
    };
    // The time goes into the SQL unquoted, so callers must pass a numeric literal such as "8.0".
    auto result = [&](int event, int categ, int vehicle, const QString& time) {
        sql << QStringLiteral("INSERT INTO RESULTADOS (COD_EVENTO, COD_CATEGORIA, COD_VEICULO, "
                              "BATERIA, tfinal, status) VALUES (%1, %2, %3, '1', %4, 'Valido')")
                   .arg(event)
                   .arg(categ)
                   .arg(vehicle)
                   .arg(time);
    };
    const char* abc[] = {"Alfa", "Bravo", "Charlie"};
    for (int i = 0; i < 3; ++i) {
        category(930 + i, 930, abc[i]);
        result(930, 930 + i, 1000 + i, "8.0");
        // Championship 931 repeats the three names under codes 940 to 942, but Bravo (i == 1) gets
        // no result, which is what the empty-category test relies on.
        category(940 + i, 931, abc[i]);
        if (i != 1)
            result(931, 940 + i, 1000 + i, "8.0");
    }
    category(950, 932, "Doze");
    category(951, 932, "Tres");
    // Twelve vehicles; 1011 is the fastest at 6.5 and 1000 the slowest at 12.0.
    for (int v = 0; v < 12; ++v)
        result(932, 950, 1000 + v, QString::number(12.0 - v * 0.5));
    for (int v = 0; v < 3; ++v)
        result(932, 951, 1000 + v, v == 0 ? "9.5" : QString::number(10 + v));
    for (int i = 1; i <= 15; ++i) {
        // Zero padding gives C01 to C15, so the names sort and compare in the same order as codes
        // 961 to 975.
        category(960 + i, 933, QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0')));
        result(933, 960 + i, 1000, "9.0");
    }
    return sql;
}

struct Fixture {
    Settings settings = dbSettings();
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TfrmPrincipal> w;
    QStringList shown; // lblClassCat after every carousel tick
    QList<int> nextPeriod;

    // With openData false, neither the open event nor the event's dataset is set up, so the window
    // works on a closed dataset. carouselEmptyMs is the delay used after a category with no
    // results.
    explicit Fixture(int event, bool openData = true, int carouselMs = 60) {
        settings.carouselMs = carouselMs;
        settings.carouselEmptyMs = 5;
        Admin admin;
        if (openData)
            admin.exec(QStringLiteral("UPDATE ORGANIZADOR SET COD_EVENTO_ABERTO=%1").arg(event));
        dm = std::make_unique<TDM>(settings);
        w = std::make_unique<TfrmPrincipal>(*dm, settings);
        w->installExceptionSink();
        // These two are stopped so that only the test decides when a retry or idle tick happens.
        w->TimerErro.stop();
        w->tmrIntervalo.stop();
        // The title and interval are read after the real tick, so nextPeriod holds the delay that
        // this tick chose for the next one. The lambda captures this, and w is declared after dm,
        // so w is destroyed first.
        w->tmrResult.setHandler([this] {
            w->tmrResultTimer();
            shown << w->board.lblClassCat->text();
            nextPeriod << w->tmrResult.interval();
        });
        if (openData)
            dm->AbreDadosEvento();
    }

    // Reads the number, pilot and time labels of row n by object name: n = 1 looks up
    // "lblClassNum01" and the matching pilot and time labels.
    QStringList row(int n) const {
        const QString nn = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
        return {w->findChild<BoardLabel*>("lblClassNum" + nn)->text(),
                w->findChild<BoardLabel*>("lblClassPil" + nn)->text(),
                w->findChild<BoardLabel*>("lblClassTempo" + nn)->text()};
    }
};

} // namespace

class TestCarousel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        Admin admin;
        KORVA_REQUIRE_DB(admin);
        for (const QString& sql : fixture())
            KORVA_EXEC(admin, sql);
    }
    void cleanupTestCase() {
        Admin admin;
        admin.exec(QStringLiteral("UPDATE ORGANIZADOR SET COD_EVENTO_ABERTO=3"));
    }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // The first idle firing swaps the race board for the ranking panel and starts the rotation.
    // With three categories the test expects Alfa, Bravo, Charlie, Charlie, then Alfa again.
    void rotationShowsTheLastCategoryTwice() {
        Fixture f(930);
        f.w->tmrIntervaloTimer();
        QVERIFY(!f.w->board.pnlClass->isHidden());
        QVERIFY(f.w->board.pnlTempos->isHidden());
        QTRY_VERIFY(f.shown.size() >= 7);
        QCOMPARE(f.shown.mid(0, 7),
                 (QStringList{"Alfa", "Bravo", "Charlie", "Charlie", "Alfa", "Bravo", "Charlie"}));
        QCOMPARE(f.nextPeriod.first(), 60);
        // Frozen by a retry tick, the view is emptied by the next idle firing and starts again
        // at the first category.
        f.w->tmrResult.stop();
        const qsizetype before = f.shown.size();
        // The idle firing clears the title and schedules the next tick after the short
        // carouselEmptyMs of 5, and that tick shows Alfa again.
        f.w->tmrIntervaloTimer();
        QCOMPARE(f.w->board.lblClassCat->text(), QString());
        QCOMPARE(f.w->tmrResult.interval(), 5);
        QTRY_VERIFY(f.shown.size() > before);
        QCOMPARE(f.shown.at(before), QStringLiteral("Alfa"));
    }

    void aCategoryWithoutResultsIsPassedAtOnce() {
        Fixture f(931);
        f.w->tmrIntervaloTimer();
        QTRY_VERIFY(f.shown.size() >= 6);
        // Bravo has no results, so its tick shows an empty title and picks the 5 ms delay instead
        // of 60: the periods read 60, 5, 60.
        QCOMPARE(f.shown.mid(0, 6), (QStringList{"Alfa", "", "Charlie", "Charlie", "Alfa", ""}));
        QCOMPARE(f.nextPeriod.mid(0, 3), (QList<int>{60, 5, 60}));
    }

    // Only ten rows are filled, so the two slowest of the twelve (plates 201 and 200) are left
    // out. Times carry three decimals, and the pilot reads "AAA" in rows 1 to 8 but the full name
    // in rows 9 and 10.
    void rowsShowTheBestTenInOrder() {
        Fixture f(932);
        f.w->tmrIntervaloTimer();
        QTRY_COMPARE(f.shown.size(), 1);
        f.w->tmrResult.stop();
        QCOMPARE(f.w->board.lblClassCat->text(), QStringLiteral("Doze"));
        QCOMPARE(f.row(1), (QStringList{"211", "AAA", "6.500"}));
        QCOMPARE(f.row(2), (QStringList{"210", "AAA", "7.000"}));
        QCOMPARE(f.row(8), (QStringList{"204", "AAA", "10.000"}));
        QCOMPARE(f.row(9), (QStringList{"203", "AAA BBB CCC", "10.500"}));
        QCOMPARE(f.row(10), (QStringList{"202", "AAA BBB CCC", "11.000"}));
        // Three vehicles fill three rows; the rest stay empty.
        f.w->tmrResultTimer();
        QCOMPARE(f.w->board.lblClassCat->text(), QStringLiteral("Tres"));
        QCOMPARE(f.row(1), (QStringList{"200", "AAA", "9.500"}));
        QCOMPARE(f.row(3), (QStringList{"202", "AAA", "12.000"}));
        QCOMPARE(f.row(4), (QStringList{"", "", ""}));
        QCOMPARE(f.row(10), (QStringList{"", "", ""}));
    }

    void timesUseTheLocalesDecimalSeparator_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("shown");
        QTest::newRow("point") << "C" << 9.5 << "9.500";
        QTest::newRow("comma") << "pt_BR" << 9.5 << "9,500";
        // No group separator is used, and the value is rounded to three decimals: 1234.5678
        // becomes "1234,568".
        QTest::newRow("no thousands separator") << "pt_BR" << 1234.5678 << "1234,568";
        QTest::newRow("US") << "en_US" << 12345.0 << "12345.000";
    }
    void timesUseTheLocalesDecimalSeparator() {
        QFETCH(QString, locale);
        QFETCH(double, seconds);
        QFETCH(QString, shown);
        QLocale::setDefault(QLocale(locale));
        QCOMPARE(RankingCarousel::tempo(seconds), shown);
    }

    void aControllerMessageBringsTheRaceBoardBack() {
        Fixture f(930);
        f.w->tmrIntervaloTimer();
        QTRY_VERIFY(f.shown.size() >= 2);
        // A controller message hides the ranking, stops the carousel and restarts the idle timer,
        // which Fixture had stopped. The wait then shows that no further ticks arrive.
        f.w->S_ClienteRead("RA:0.1");
        QVERIFY(f.w->board.pnlClass->isHidden());
        QVERIFY(!f.w->board.pnlTempos->isHidden());
        QVERIFY(!f.w->tmrResult.enabled());
        QVERIFY(f.w->tmrIntervalo.enabled());
        const qsizetype ticks = f.shown.size();
        QTest::qWait(300);
        QCOMPARE(f.shown.size(), ticks);
    }

    void aRetryTickFreezesTheRankingView() {
        Fixture f(930);
        f.w->tmrIntervaloTimer();
        QTRY_VERIFY(!f.shown.isEmpty());
        const QString category = f.w->board.lblClassCat->text();
        f.w->TimerErroTimer();
        // TimerErro is stopped after its handler runs, so no further retry tick fires during the
        // wait.
        f.w->TimerErro.stop();
        QVERIFY(!f.w->tmrResult.enabled());
        QVERIFY(!f.w->board.pnlClass->isHidden());
        QVERIFY(f.w->board.pnlTempos->isHidden());
        const qsizetype ticks = f.shown.size();
        QTest::qWait(300);
        QCOMPARE(f.shown.size(), ticks);
        QCOMPARE(f.w->board.lblClassCat->text(), category);
    }

    void withoutTheDatabaseTheRaceBoardStays() {
        Fixture f(0, false);
        f.w->laneState.reacaoA = "0.1";
        f.w->laneState.reacaoB = "0.2";
        // Here the idle timer really runs, every 50 ms, against the closed dataset.
        f.w->tmrIntervalo.setInterval(50);
        f.w->tmrIntervalo.start();
        // The first line of mLog is its initial text, so three lines means two firings. Each
        // firing logs instead of opening the ranking and clears both reaction fields.
        QTRY_VERIFY(f.w->mLog.count() >= 3); // two idle firings, one line each
        QVERIFY(f.w->mLog.line(1).contains(QStringLiteral("closed dataset")));
        QVERIFY(!f.w->board.pnlTempos->isHidden());
        QVERIFY(f.w->board.pnlClass->isHidden());
        QVERIFY(!f.w->tmrResult.enabled());
        QVERIFY(f.w->laneState.reacaoA.isEmpty() && f.w->laneState.reacaoB.isEmpty());
        QVERIFY(f.shown.isEmpty());
    }

    void everyCategoryIsShownWhileTheSilenceLasts() {
        // Fifteen categories, and the idle timer fires every six or seven ticks: the rotation
        // goes on through its firings instead of starting again at the first category.
        Fixture f(933, true, 60);
        // At 60 ms per tick, 15 categories take about 900 ms, while the idle timer fires every 400
        // ms. The expected list shows C15 twice before C01, as in the three-category rotation.
        f.w->tmrIntervalo.setInterval(400);
        f.w->tmrIntervaloTimer();
        f.w->tmrIntervalo.start();
        QTRY_VERIFY_WITH_TIMEOUT(f.shown.size() >= 17, 10000);
        QStringList expected;
        for (int i = 1; i <= 15; ++i)
            expected << QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0'));
        expected << QStringLiteral("C15") << QStringLiteral("C01");
        QCOMPARE(f.shown.mid(0, 17), expected);
        // A retry tick freezes the view; the next firing starts the rotation again.
        f.w->tmrResult.stop();
        f.shown.clear();
        QTRY_VERIFY(!f.shown.isEmpty());
        QCOMPARE(f.shown.first(), QStringLiteral("C01"));
    }

    void aFilledRankingViewOnScreen() {
        Fixture f(932);
        f.w->show();
        f.w->tmrIntervaloTimer();
        QTRY_COMPARE(f.shown.size(), 1);
        f.w->tmrResult.stop();
        const QImage img = f.w->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Counts the pixels in the area whose red, green and blue values are all above 200.
        auto white = [&](const QRect& area) {
            int n = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    n += qRed(img.pixel(x, y)) > 200 && qGreen(img.pixel(x, y)) > 200 &&
                         qBlue(img.pixel(x, y)) > 200;
            return n;
        };
        QVERIFY(white(QRect(9, 13, 228, 25)) > 0); // the title
        for (int n = 1; n <= 10; ++n) {
            // Rows are 30 pixels apart from y = 45, so row 10 starts at 315. The number, pilot and
            // time columns each need some white text.
            const int top = 45 + 30 * (n - 1);
            QVERIFY2(white(QRect(38, top, 37, 22)) > 0, qPrintable(QString::number(n)));
            QVERIFY2(white(QRect(80, top, 93, 22)) > 0, qPrintable(QString::number(n)));
            QVERIFY2(white(QRect(180, top, 55, 20)) > 0, qPrintable(QString::number(n)));
        }
        // Every 7th column across y = 500 to 630 must be exactly magenta (255, 0, 255), the colour
        // expected below the ranking rows.
        for (int y = 500; y < 631; ++y)
            for (int x = 0; x < 1320; x += 7)
                QCOMPARE(img.pixel(x, y), qRgb(255, 0, 255));
    }
};

QTEST_MAIN(TestCarousel)
#include "test_ranking_carousel.moc"
