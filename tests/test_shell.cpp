/*
 * Exercises the board window's clock label, the exception sink, the bounded HiddenLog with its
 * mirror file, LogFile rotation and Settings loading. Window tests build loopback Settings, a TDM
 * and a TfrmPrincipal, in that order. Clock tests inject a SteppingClock through setClock and call
 * tmrHoraTimer directly, so the result does not depend on real time. Tests that change the locale
 * or environment variables restore them: cleanup resets the locale after each test, and the
 * settings tests clear their variables right after loading.
 */
#include "LogLines.h"
#include "TestSettings.h"
#include "app/Clock.h"
#include "app/Errors.h"
#include "app/ExceptionGuard.h"
#include "app/HiddenLog.h"
#include "app/LogFile.h"
#include "app/Settings.h"
#include "board/TfrmPrincipal.h"
#include "data/TDM.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace korva;

namespace {

// A clock that moves on by one millisecond at every reading, so a test can start it just
// before midnight and see which reading comes first.
class SteppingClock : public Clock {
public:
    // The first reading returns start exactly; each later reading is one millisecond on.
    explicit SteppingClock(QDateTime start)
        : m_now(start) {}
    // Reading the date and then the time gives two instants one millisecond apart, which is what
    // the midnight test relies on.
    QDate currentDate() const override { return step().date(); }
    QTime currentTime() const override { return step().time(); }

private:
    // Returns the current instant, then advances it, so no two readings are equal.
    QDateTime step() const {
        const QDateTime now = m_now;
        m_now = m_now.addMSecs(1);
        return now;
    }
    // Mutable because the overridden readings are const but must still advance.
    mutable QDateTime m_now;
};

using test::readLines;

} // namespace

class TestShell : public QObject {
    Q_OBJECT

private slots:
    // separatorsComeFromTheLocale changes the default locale; without this reset, later tests
    // would format according to whichever locale ran last.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // Rows check that seconds are dropped (00:00:59 gives 00:00), that the year has two digits
    // (2000 gives 00) and that every field is zero-padded.
    void clockText_data() {
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<QString>("dateSep");
        QTest::addColumn<QString>("timeSep");
        QTest::addColumn<QString>("expected");
        const QDate d(2024, 3, 14);
        QTest::newRow("morning") << QDateTime(d, QTime(9, 5)) << "/"
                                 << ":"
                                 << "14/03/24 | 09:05";
        QTest::newRow("midnight") << QDateTime(d, QTime(0, 0, 59)) << "/"
                                  << ":"
                                  << "14/03/24 | 00:00";
        QTest::newRow("afternoon") << QDateTime(d, QTime(13, 7, 30)) << "/"
                                   << ":"
                                   << "14/03/24 | 13:07";
        QTest::newRow("dash and dot") << QDateTime(d, QTime(9, 5)) << "-"
                                      << "."
                                      << "14-03-24 | 09.05";
        QTest::newRow("year 2000") << QDateTime(QDate(2000, 1, 2), QTime(23, 59)) << "/"
                                   << ":"
                                   << "02/01/00 | 23:59";
    }
    void clockText() {
        QFETCH(QDateTime, at);
        QFETCH(QString, dateSep);
        QFETCH(QString, timeSep);
        QFETCH(QString, expected);
        // Only the first character of each separator column is used; e.g. "morning" with '/' and
        // ':' gives "14/03/24 | 09:05".
        QCOMPARE(textoRelogio(at.date(), at.time(), {dateSep.at(0), timeSep.at(0)}), expected);
    }

    // The day/month/year order and the 24-hour clock stay fixed; only the separator characters
    // follow the locale, even for en_US.
    void separatorsComeFromTheLocale_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("C") << "C"
                           << "14/03/24 | 13:07";
        QTest::newRow("German") << "de_DE"
                                << "14.03.24 | 13:07";
        QTest::newRow("US, still 24-hour") << "en_US"
                                           << "14/03/24 | 13:07";
        QTest::newRow("Swedish") << "sv_SE"
                                 << "14-03-24 | 13:07";
    }
    void separatorsComeFromTheLocale() {
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        // Set before the window is built, so both the window and the tick see the new locale.
        QLocale::setDefault(QLocale(locale));
        Settings settings = test::loopbackSettings();
        TDM dm(settings);
        TfrmPrincipal w(dm, settings);
        SteppingClock clock(QDateTime(QDate(2024, 3, 14), QTime(13, 7)));
        w.setClock(&clock);
        // One tick, called directly instead of waiting for the timer.
        w.tmrHoraTimer();
        QCOMPARE(w.board.lblHora->text(), expected);
    }

    // The date reading lands on 31 December and the time reading on 00:00 of the next day, so
    // "31/12/24 | 00:00" shows that the two parts come from separate readings with the date read
    // first.
    void clockReadsTheDateFirstAndSeparately() {
        Settings settings = test::loopbackSettings();
        TDM dm(settings);
        TfrmPrincipal w(dm, settings);
        // The date is read at 23:59:59.999 on New Year's Eve, the time a millisecond later.
        SteppingClock clock(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999)));
        w.setClock(&clock);
        w.tmrHoraTimer();
        QCOMPARE(w.board.lblHora->text(), QStringLiteral("31/12/24 | 00:00"));
    }

    // A 10 ms clock interval lets the real timer tick quickly; QTRY_VERIFY runs the event loop
    // until the tick's " | " separator replaces the " - " of the design text.
    void clockTicksFromItsTimer() {
        Settings settings = test::loopbackSettings();
        settings.clockMs = 10;
        TDM dm(settings);
        TfrmPrincipal w(dm, settings);
        QCOMPARE(w.board.lblHora->text(), QStringLiteral("30/04/22 - 16:47")); // design text
        QTRY_VERIFY(w.board.lblHora->text().contains(QStringLiteral(" | ")));
    }

    // Messages are split into log lines at "\n" and "\r\n"; an empty message still adds one empty
    // line, and accents pass through unchanged.
    void exceptionSinkAppendsTheMessageUnchanged_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("plain") << "Can't change value while socket is active"
                               << QStringList{"Can't change value while socket is active"};
        QTest::newRow("empty") << "" << QStringList{""};
        QTest::newRow("line break") << "Socket Error # 10040\nMessage too long"
                                    << QStringList{"Socket Error # 10040", "Message too long"};
        QTest::newRow("CRLF") << "a\r\nb" << QStringList{"a", "b"};
        QTest::newRow("accents") << "'João' is not a valid integer value"
                                 << QStringList{"'João' is not a valid integer value"};
    }
    void exceptionSinkAppendsTheMessageUnchanged() {
        QFETCH(QString, message);
        QFETCH(QStringList, lines);
        Settings settings = test::loopbackSettings();
        TDM dm(settings);
        TfrmPrincipal w(dm, settings);
        w.installExceptionSink();
        runGuarded(&w, [&] { throw Error(message); });
        // The log's first line is always its own name, followed by the message lines.
        QCOMPARE(w.mLog.lines(), QStringList{"mLog"} + lines);
    }

    // A std::exception contributes its what() text and any other thrown value becomes "Unknown
    // exception"; Memo1 keeping only its name shows the sink writes to mLog alone.
    void exceptionSinkTakesAnyException() {
        Settings settings = test::loopbackSettings();
        TDM dm(settings);
        TfrmPrincipal w(dm, settings);
        w.installExceptionSink();
        runGuarded(&w, [] { throw std::runtime_error("library said no"); });
        runGuarded(&w, [] { throw 42; });
        QCOMPARE(w.mLog.lines(), (QStringList{"mLog", "library said no", "Unknown exception"}));
        QCOMPARE(w.Memo1.lines(), QStringList{"Memo1"});
    }

    void beforeTheSinkIsInstalledExceptionsReachTheCaller() {
        // Clears any sink an earlier test installed, so the outcome does not depend on test order.
        removeExceptionHandler();
        QVERIFY_THROWS_EXCEPTION(Error, runGuarded(nullptr, [] { throw Error("early"); }));
    }

    void hiddenLogIsBoundedAndKeepsItsName() {
        HiddenLog log(QStringLiteral("Memo1"), 5);
        for (int i = 1; i <= 8; ++i)
            log.append(QString::number(i));
        QCOMPARE(log.lines(), (QStringList{"Memo1", "5", "6", "7", "8"}));
        QCOMPARE(log.droppedLines(), 4);
    }

    void hiddenLogSharesARepeatedText() {
        // The framing logs a whole batch once per message: a big batch must be stored once.
        HiddenLog log(QStringLiteral("Memo1"), 1000);
        // Each append splits into two lines, so 300 appends give 600 lines plus the name, 601.
        const QString batch = QString(100000, QLatin1Char('x')) + QStringLiteral("\nsecond");
        for (int i = 0; i < 300; ++i)
            log.append(batch);
        QCOMPARE(log.count(), 601);
        QCOMPARE(log.line(1).size(), 100000);
        // Odd indices 1, 3, 5… hold the big line; sharing proves that one copy is stored, not 300.
        for (int i = 3; i < log.count(); i += 2)
            QVERIFY(log.line(i).isSharedWith(log.line(1)));
    }

    void hiddenLogBoundsTheCharactersItHolds() {
        // Distinct long lines (garbage without separators) are dropped by size, shared ones
        // count once, and the newest line stays even when it alone is over the bound.
        HiddenLog log(QStringLiteral("Memo1"), 1000, {}, 1000);
        // The arguments are a line limit of 1000, no folder and a bound of 1000 characters. The
        // name costs 5, so three 300-character lines fit (905); a fourth would reach 1205.
        for (int i = 0; i < 10; ++i)
            log.append(QString(300, QLatin1Char('a' + i)));
        QCOMPARE(log.count(), 4); // the name and the last three
        QCOMPARE(log.line(3), QString(300, QLatin1Char('j')));
        QVERIFY(log.heldChars() <= 1000);
        // The first shared line brings the total to 1305, so the 'h' and 'i' lines are dropped
        // (705). The 49 copies after it add nothing, which leaves the name, 'j' and 50 shared
        // lines.
        const QString shared(400, QLatin1Char('s'));
        for (int i = 0; i < 50; ++i)
            log.append(shared);
        QCOMPARE(log.heldChars(), 5 + 300 + 400);
        QCOMPARE(log.count(), 1 + 1 + 50);
        // Over the bound on its own, this line still stays; everything else except the name goes,
        // giving 5 + 5000.
        log.append(QString(5000, QLatin1Char('z')));
        QCOMPARE(log.lines(), (QStringList{"Memo1", QString(5000, QLatin1Char('z'))}));
        QCOMPARE(log.heldChars(), 5 + 5000);
    }

    void hiddenLogWritesItsFile() {
        // The log lives in an inner scope, so it is destroyed before the temporary folder is
        // removed.
        QTemporaryDir dir;
        {
            // With a folder, the log writes <name>.log there, starting with the name line.
            HiddenLog log(QStringLiteral("mLog"), 3, dir.path());
            log.append(QStringLiteral("one"));
            log.append(QStringLiteral("two\nthree"));
            log.append(QStringLiteral("four"));
            const QString big(300, QLatin1Char('b'));
            log.append(big);
            log.append(big);
            // The file has every line as it happened, the store only the newest.
            QCOMPARE(readLines(dir.filePath("mLog.log")),
                     (QStringList{"mLog", "one", "two", "three", "four", QString(300, 'b'),
                                  "(the previous entry again, 300 characters)"}));
            // The store's limit of 3 keeps the name and the two newest entries, while the file
            // keeps all of them.
            QCOMPARE(log.lines(), (QStringList{"mLog", QString(300, 'b'), QString(300, 'b')}));
        }
    }

    void logFileRotatesAtItsCap() {
        QTemporaryDir dir;
        // A 200-byte cap with two rotated files; 30 lines of about 27 bytes pass the cap several
        // times, yet only .1 and .2 are kept beside the current file.
        LogFile file(dir.path(), QStringLiteral("Memo1"), 200, 2);
        for (int i = 0; i < 30; ++i)
            file.writeLine(QStringLiteral("line %1 of the traffic log").arg(i));
        QVERIFY(QFile::exists(dir.filePath("Memo1.log.1")));
        QVERIFY(QFile::exists(dir.filePath("Memo1.log.2")));
        QVERIFY(!QFile::exists(dir.filePath("Memo1.log.3")));
        QVERIFY(QFileInfo(dir.filePath("Memo1.log")).size() < 200);
        QVERIFY(readLines(dir.filePath("Memo1.log")).last().endsWith("29 of the traffic log"));
    }

    void logFileInAnUnwritableFolderNeverFails() {
        QTemporaryDir dir;
        // A plain file where the folder should be makes every file write fail.
        QFile blocker(dir.filePath("not-a-folder"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        HiddenLog log(QStringLiteral("mLog"), 10, dir.filePath("not-a-folder"));
        log.append(QStringLiteral("still kept in memory"));
        // Failed file writes do not throw and do not affect the lines kept in memory.
        QCOMPARE(log.lines(), (QStringList{"mLog", "still kept in memory"}));
    }

    void settingsDefaultsAreTheFixedValues() {
        // An empty file path gives pure defaults; the photo folder is derived from the base folder
        // passed here.
        const Settings s = Settings::fromFile(QString(), QStringLiteral("/opt/korva"));
        QCOMPARE(s.controllerInitialHost, QStringLiteral("192.168.0.211"));
        QCOMPARE(s.controllerHost, QStringLiteral("192.168.0.214"));
        QCOMPARE(s.controllerPort, quint16(3333));
        QCOMPARE(s.controllerEncoding, QByteArray("windows-1252"));
        QCOMPARE(s.discoveryAddress, QStringLiteral("255.255.255.255"));
        QCOMPARE(s.discoveryPort, quint16(3334));
        QCOMPARE(s.discoveryWaitMs, 5000);
        QCOMPARE(s.databaseHost, QStringLiteral("127.0.0.1"));
        QCOMPARE(s.databasePort, quint16(0));
        QCOMPARE(s.databaseUser, QStringLiteral("korva"));
        QCOMPARE(s.databasePassword, QString());
        QCOMPARE(s.photoFolder, QStringLiteral("/opt/korva/fotopilotos"));
        QCOMPARE(s.retryMs, 3000);
        QCOMPARE(s.idleMs, 60000);
        QCOMPARE(s.carouselMs, 5000);
        QCOMPARE(s.carouselEmptyMs, 100);
        QCOMPARE(s.clockMs, 1000);
        QCOMPARE(s.logFolder, QString());
        QCOMPARE(s.warningCloseMs, 0);
        QVERIFY(s.problems.isEmpty());
    }

    void settingsFileOverridesAndReportsBadValues() {
        QTemporaryDir dir;
        const QString path = dir.filePath("korva-lumeca.ini");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[controller]\nhost=127.0.0.1\nport=40000\n"
                "[database]\npassword=s3cret-value\nport=seventy\n"
                "[timers]\nidle_ms=250\n[logs]\nfolder=/var/log/korva\n");
        f.close();
        // The variable names the file that load() reads; it is emptied right after so later tests
        // read no file.
        qputenv("KORVA_LUMECA_CONFIG", path.toLocal8Bit());
        const Settings s = Settings::load(QStringLiteral("/opt/korva"));
        qputenv("KORVA_LUMECA_CONFIG", "");
        QCOMPARE(s.controllerHost, QStringLiteral("127.0.0.1"));
        QCOMPARE(s.controllerPort, quint16(40000));
        QCOMPARE(s.databasePassword, QStringLiteral("s3cret-value"));
        // A value that is not a number keeps the default and is reported under its section/key
        // name, without echoing the password value.
        QCOMPARE(s.databasePort, quint16(0));
        QCOMPARE(s.idleMs, 250);
        QCOMPARE(s.logFolder, QStringLiteral("/var/log/korva"));
        QCOMPARE(s.problems.size(), 1);
        QVERIFY(s.problems.first().contains("database/port"));
        QVERIFY(!s.problems.join(' ').contains("s3cret"));
    }

    void thePasswordMayComeFromTheEnvironment() {
        // Unset again before comparing, so no later test sees it.
        qputenv("KORVA_LUMECA_DB_PASSWORD", "from-the-environment");
        const Settings s = Settings::fromFile(QString(), QStringLiteral("/opt/korva"));
        qunsetenv("KORVA_LUMECA_DB_PASSWORD");
        QCOMPARE(s.databasePassword, QStringLiteral("from-the-environment"));
    }

    void aMissingNamedSettingsFileIsReported() {
        // A named file that does not exist leaves every default in place and adds one problem.
        qputenv("KORVA_LUMECA_CONFIG", "/nonexistent/korva.ini");
        const Settings s = Settings::load(QStringLiteral("/opt/korva"));
        qputenv("KORVA_LUMECA_CONFIG", "");
        QCOMPARE(s.controllerHost, QStringLiteral("192.168.0.214"));
        QCOMPARE(s.problems.size(), 1);
    }
};

// QTEST_MAIN builds the application and runs every private slot; the moc include is needed because
// Q_OBJECT sits in this source file.
QTEST_MAIN(TestShell)
#include "test_shell.moc"
