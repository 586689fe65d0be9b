// The hidden logs: bounded in lines and characters, a repeated text shared, and their files.

#include "LogLines.h"
#include "core/HiddenLog.h"
#include "core/LogFile.h"
#include "core/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace korva;

namespace {

using test::readLines;

} // namespace

class TestHiddenLog : public QObject {
    Q_OBJECT

private slots:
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
        const QString batch = QString(100000, QLatin1Char('x')) + QStringLiteral("\nsecond");
        for (int i = 0; i < 300; ++i)
            log.append(batch);
        QCOMPARE(log.count(), 601);
        QCOMPARE(log.line(1).size(), 100000);
        for (int i = 3; i < log.count(); i += 2)
            QVERIFY(log.line(i).isSharedWith(log.line(1)));
    }

    void hiddenLogBoundsTheCharactersItHolds() {
        // Distinct long lines (garbage without separators) are dropped by size, shared ones
        // count once, and the newest line stays even when it alone is over the bound.
        HiddenLog log(QStringLiteral("Memo1"), 1000, {}, 1000);
        for (int i = 0; i < 10; ++i)
            log.append(QString(300, QLatin1Char('a' + i)));
        QCOMPARE(log.count(), 4); // the name and the last three
        QCOMPARE(log.line(3), QString(300, QLatin1Char('j')));
        QVERIFY(log.heldChars() <= 1000);
        const QString shared(400, QLatin1Char('s'));
        for (int i = 0; i < 50; ++i)
            log.append(shared);
        QCOMPARE(log.heldChars(), 5 + 300 + 400);
        QCOMPARE(log.count(), 1 + 1 + 50);
        log.append(QString(5000, QLatin1Char('z')));
        QCOMPARE(log.lines(), (QStringList{"Memo1", QString(5000, QLatin1Char('z'))}));
        QCOMPARE(log.heldChars(), 5 + 5000);
    }

    void hiddenLogWritesItsFile() {
        QTemporaryDir dir;
        {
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
            QCOMPARE(log.lines(), (QStringList{"mLog", QString(300, 'b'), QString(300, 'b')}));
        }
    }

    // The controller's bytes are kept as they came and decoded when read; a batch full of line
    // breaks logged once per message gives the same lines as text would, at the cost of one
    // buffer.
    void hiddenLogKeepsBytesAndDecodesThem() {
        QTemporaryDir dir;
        const TextCodec codec("windows-1252");
        QByteArray batch = "Jo\xe3o:1\r\nb:2\rc:3\n";
        for (int i = 0; i < 40; ++i)
            batch += "line " + QByteArray::number(i) + "\n";
        const QString text = codec.decode(batch);
        HiddenLog bytes(QStringLiteral("Memo1"), 8, dir.path());
        HiddenLog texts(QStringLiteral("Memo1"), 8);
        for (int i = 0; i < 3; ++i) {
            bytes.append(batch, codec);
            texts.append(text);
            QCOMPARE(bytes.lines(), texts.lines());
        }
        QCOMPARE(bytes.lines(), (QStringList{"Memo1", "line 34", "line 35", "line 36", "line 37",
                                             "line 38", "line 39", ""}));
        QCOMPARE(bytes.droppedLines(), 3 * 44 - 7);
        QCOMPARE(texts.droppedLines(), 3 * 44 - 7);
        QCOMPARE(bytes.heldChars(), 5 + batch.size());
        bytes.append(QByteArray("short\xe7"), codec);
        QCOMPARE(bytes.lines().last(), QStringLiteral("short\u00e7"));
        QCOMPARE(bytes.lines().at(5), QStringLiteral("line 39"));
        // The file has the first entry whole, decoded, and the repeats as a note.
        const QStringList file = readLines(dir.filePath("Memo1.log"));
        QCOMPARE(file.mid(0, 4), (QStringList{"Memo1", "Jo\u00e3o:1", "b:2", "c:3"}));
        QVERIFY(file.contains(
            QStringLiteral("(the previous entry again, %1 characters)").arg(batch.size())));
        QCOMPARE(file.last(), QStringLiteral("short\u00e7"));
    }

    void logFileRotatesAtItsCap() {
        QTemporaryDir dir;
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
        QFile blocker(dir.filePath("not-a-folder"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        HiddenLog log(QStringLiteral("mLog"), 10, dir.filePath("not-a-folder"));
        log.append(QStringLiteral("still kept in memory"));
        QCOMPARE(log.lines(), (QStringList{"mLog", "still kept in memory"}));
    }
};

QTEST_MAIN(TestHiddenLog)
#include "test_hidden_log.moc"
