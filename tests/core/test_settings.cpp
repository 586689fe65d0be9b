// The settings: the fixed values as defaults, the file read as written, every key taken, and
// what cannot be used reported.

#include "TestSettings.h"
#include "core/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace korva;

// Each test builds Settings from a file it writes into a temporary folder, or from no file, then
// checks fields and the problems list; any test that sets KORVA_LUMECA_CONFIG or
// KORVA_LUMECA_DB_PASSWORD clears it again before it ends.
class TestSettingsFile : public QObject {
    Q_OBJECT

private slots:
    void settingsDefaultsAreTheFixedValues() {
        // An empty path reads no file; the second argument is the program folder, and the photo
        // folder default is built from it (/opt/korva gives /opt/korva/fotopilotos).
        const Settings s = Settings::fromFile(QString(), QStringLiteral("/opt/korva"));
        QCOMPARE(s.controllerInitialHost, QStringLiteral("192.168.0.211"));
        QCOMPARE(s.controllerHost, QStringLiteral("192.168.0.214"));
        QCOMPARE(s.controllerPort, quint16(3333));
        QCOMPARE(s.controllerEncoding, QByteArray("windows-1252"));
        QCOMPARE(s.discoveryAddress, QStringLiteral("255.255.255.255"));
        QCOMPARE(s.discoveryPort, quint16(3334));
        QCOMPARE(s.discoveryWaitMs, 5000);
        QCOMPARE(s.databaseHost, QStringLiteral("127.0.0.1"));
        // Zero is the default database port, and a port value that cannot be read falls back to
        // it.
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
        // With no file there is nothing to report, so the problems list must be empty.
        QVERIFY(s.problems.isEmpty());
    }

    void settingsFileOverridesAndReportsBadValues() {
        QTemporaryDir dir;
        const QString path = dir.filePath("korva-lumeca.ini");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Every value here is usable except port=seventy, which is not a number and must be the
        // only problem reported.
        f.write("[controller]\nhost=127.0.0.1\nport=40000\n"
                "[database]\npassword=s3cret-value\nport=seventy\n"
                "[timers]\nidle_ms=250\n[logs]\nfolder=/var/log/korva\n");
        f.close();
        // load reads the file named by this variable; it is emptied right after so later tests do
        // not pick up this file.
        qputenv("KORVA_LUMECA_CONFIG", path.toLocal8Bit());
        const Settings s = Settings::load(QStringLiteral("/opt/korva"));
        qputenv("KORVA_LUMECA_CONFIG", "");
        QCOMPARE(s.controllerHost, QStringLiteral("127.0.0.1"));
        QCOMPARE(s.controllerPort, quint16(40000));
        QCOMPARE(s.databasePassword, QStringLiteral("s3cret-value"));
        // The unreadable port keeps its default of 0.
        QCOMPARE(s.databasePort, quint16(0));
        QCOMPARE(s.idleMs, 250);
        QCOMPARE(s.logFolder, QStringLiteral("/var/log/korva"));
        QCOMPARE(s.problems.size(), 1);
        // A problem names its key as section/key.
        QVERIFY(s.problems.first().contains("database/port"));
        // No problem text repeats the password, though it sits in the same section as the bad
        // port.
        QVERIFY(!s.problems.join(' ').contains("s3cret"));
    }

    void everySettingsKeyIsTaken() {
        // Every key the program reads, each set to a value unlike its default, in the file
        // beside the executable. A key misspelt where it is read leaves its default and fails
        // here (for the discovery address that default is the track's broadcast).
        struct Key {
            // Written as section/key; QSettings in ini format turns the part before the slash into
            // the [section].
            const char* name;
            QString value;
            // Turns the field back into the text that was written (numbers through
            // QString::number, the encoding through Latin-1), so one string comparison covers
            // every field type.
            std::function<QString(const Settings&)> read;
        };
        const QList<Key> keys{
            {"controller/initial_host", "127.0.0.11",
             [](auto& s) { return s.controllerInitialHost; }},
            {"controller/host", "127.0.0.12", [](auto& s) { return s.controllerHost; }},
            {"controller/port", "40001", [](auto& s) { return QString::number(s.controllerPort); }},
            {"controller/encoding", "ISO-8859-15",
             [](auto& s) { return QString::fromLatin1(s.controllerEncoding); }},
            {"discovery/address", "127.0.0.13", [](auto& s) { return s.discoveryAddress; }},
            {"discovery/port", "40002", [](auto& s) { return QString::number(s.discoveryPort); }},
            {"discovery/wait_ms", "1234",
             [](auto& s) { return QString::number(s.discoveryWaitMs); }},
            {"discovery/max_ms", "2345", [](auto& s) { return QString::number(s.discoveryMaxMs); }},
            {"controller/connect_timeout_ms", "3456",
             [](auto& s) { return QString::number(s.connectTimeoutMs); }},
            {"database/host", "127.0.0.14", [](auto& s) { return s.databaseHost; }},
            {"database/port", "40003", [](auto& s) { return QString::number(s.databasePort); }},
            {"database/user", "korva_reader", [](auto& s) { return s.databaseUser; }},
            {"database/password", "not-the-default", [](auto& s) { return s.databasePassword; }},
            {"board/photo_folder", "/srv/korva/fotos", [](auto& s) { return s.photoFolder; }},
            {"timers/retry_ms", "31", [](auto& s) { return QString::number(s.retryMs); }},
            {"timers/idle_ms", "601", [](auto& s) { return QString::number(s.idleMs); }},
            {"timers/carousel_ms", "51", [](auto& s) { return QString::number(s.carouselMs); }},
            {"timers/carousel_empty_ms", "7",
             [](auto& s) { return QString::number(s.carouselEmptyMs); }},
            {"timers/clock_ms", "11", [](auto& s) { return QString::number(s.clockMs); }},
            {"logs/max_lines", "77", [](auto& s) { return QString::number(s.logMaxLines); }},
            {"logs/folder", "/srv/korva/logs", [](auto& s) { return s.logFolder; }},
            {"instance/warning_close_ms", "750",
             [](auto& s) { return QString::number(s.warningCloseMs); }},
        };
        QTemporaryDir dir;
        {
            // The inner block destroys the QSettings before load runs, and its destructor writes
            // the file to disk.
            QSettings ini(dir.filePath("korva-lumeca.ini"), QSettings::IniFormat);
            for (const Key& k : keys)
                ini.setValue(QLatin1String(k.name), k.value);
        }
        // An empty value makes load fall back to korva-lumeca.ini in the folder it is given, here
        // dir.path().
        qputenv("KORVA_LUMECA_CONFIG", "");
        // With the environment password gone, database/password can only come from the file.
        qunsetenv("KORVA_LUMECA_DB_PASSWORD");
        // The defaults are read with no file but the same folder, so the folder-based photo
        // default is the one load would start from.
        const Settings defaults = Settings::fromFile(QString(), dir.path());
        const Settings s = Settings::load(dir.path());
        // Every key is known and every value usable, so any problem here means a key is read under
        // another name.
        QVERIFY2(s.problems.isEmpty(), qPrintable(s.problems.join("; ")));
        for (const Key& k : keys) {
            // Each written value differs from its default, so a match below can only come from the
            // file.
            QVERIFY2(k.read(defaults) != k.value, k.name);
            QVERIFY2(k.read(s) == k.value,
                     qPrintable(QStringLiteral("%1: '%2' was not taken, got '%3'")
                                    .arg(QLatin1String(k.name), k.value, k.read(s))));
        }
    }

    void thePasswordMayComeFromTheEnvironment() {
        qputenv("KORVA_LUMECA_DB_PASSWORD", "from-the-environment");
        // With no file at all, the password is taken from KORVA_LUMECA_DB_PASSWORD; it is unset
        // straight after so other tests do not see it.
        const Settings s = Settings::fromFile(QString(), QStringLiteral("/opt/korva"));
        qunsetenv("KORVA_LUMECA_DB_PASSWORD");
        QCOMPARE(s.databasePassword, QStringLiteral("from-the-environment"));
    }

    void aMissingNamedSettingsFileIsReported() {
        // The named file does not exist: load keeps every default and reports exactly one problem.
        qputenv("KORVA_LUMECA_CONFIG", "/nonexistent/korva.ini");
        const Settings s = Settings::load(QStringLiteral("/opt/korva"));
        qputenv("KORVA_LUMECA_CONFIG", "");
        QCOMPARE(s.controllerHost, QStringLiteral("192.168.0.214"));
        QCOMPARE(s.problems.size(), 1);
    }

    // Values are read as written: commas, blanks, "#" and ";" inside a value are part of it;
    // double quotes keep blanks around it.
    void settingsValuesAreTakenAsWritten_data() {
        // Each line is written as-is into the [database] section of the file.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("password");
        QTest::newRow("comma") << QByteArray("password=ab,cd") << "ab,cd";
        // Blanks around the key and around the value are trimmed, blanks inside the value are
        // kept.
        QTest::newRow("blanks inside, trimmed around")
            << QByteArray("password =  a b  c ") << "a b  c";
        QTest::newRow("hash and semicolon") << QByteArray("password=x#y;z") << "x#y;z";
        // Inside double quotes the blanks at both ends are kept and the quotes themselves are
        // dropped.
        QTest::newRow("quoted, keeps its blanks") << QByteArray("password=\" ab \"") << " ab ";
        QTest::newRow("quoted, with a quote and a backslash")
            << QByteArray("password=\"a\\\"b\\\\c\"") << "a\"b\\c";
        // The key ends at the first equals sign; later ones belong to the value.
        QTest::newRow("equals sign inside") << QByteArray("password=a=b") << "a=b";
    }

    void settingsValuesAreTakenAsWritten() {
        QFETCH(QByteArray, line);
        QFETCH(QString, password);
        QTemporaryDir dir;
        QFile f(dir.filePath("korva-lumeca.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Lines starting with ; or # are skipped as comments, the password line ends in CRLF, and
        // the # and ; later in the photo_folder value do not start a comment.
        f.write("; a comment\n# another\n[database]\n" + line +
                "\r\n[board]\n"
                "photo_folder=/srv/fotos #1; pista\n");
        f.close();
        // Given a path, fromFile reads that file directly, without the environment variable.
        const Settings s = Settings::fromFile(f.fileName(), QStringLiteral("/opt/korva"));
        QCOMPARE(s.databasePassword, password);
        QCOMPARE(s.photoFolder, QStringLiteral("/srv/fotos #1; pista"));
        // Comment lines, CRLF and the odd values are all accepted without a problem.
        QVERIFY2(s.problems.isEmpty(), qPrintable(s.problems.join('|')));
    }

    // An unknown key is reported with the known key nearest to it; a bad value keeps the
    // default and says so.
    void unknownKeysAreReportedWithTheNearestKnownOne() {
        QTemporaryDir dir;
        QFile f(dir.filePath("korva-lumeca.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[discovery]\naddres=127.0.0.1\n[timers]\nIdle_ms=5\nretry_ms=-1\nnot a key\n");
        f.close();
        const Settings s = Settings::fromFile(f.fileName(), QStringLiteral("/opt/korva"));
        // The misspelt key is ignored, so the address stays at its broadcast default.
        QCOMPARE(s.discoveryAddress, QStringLiteral("255.255.255.255"));
        // -1 is rejected for retry_ms, which keeps its default of 3000.
        QCOMPARE(s.retryMs, 3000);
        const QString all = s.problems.join('|');
        QVERIFY2(all.contains("discovery/addres (line 2) is not a known key; ignored. Did you "
                              "mean discovery/address?"),
                 qPrintable(all));
        // Key names are case-sensitive: Idle_ms is unknown, and the nearest known key is still
        // suggested.
        QVERIFY2(all.contains("Did you mean timers/idle_ms?"), qPrintable(all));
        QVERIFY2(all.contains("timers/retry_ms: '-1'"), qPrintable(all));
        // A line without an equals sign is reported by its line number, since it has no key to
        // name.
        QVERIFY2(all.contains("line 6: not \"key = value\""), qPrintable(all));
    }
};

QTEST_MAIN(TestSettingsFile)
#include "test_settings.moc"
