#include "LogLines.h"
#include "TestSettings.h"
#include "TestWindow.h"
#include "core/HiddenLog.h"
#include "core/LogFile.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace korva;
using namespace korva::test;

namespace {

bool anyContains(const QStringList& lines, const QString& text) {
    return std::any_of(lines.cbegin(), lines.cend(),
                       [&](const QString& l) { return l.contains(text); });
}

} // namespace

class TestLogs : public QObject {
    Q_OBJECT

private slots:
    // The morning's traffic and errors, then floods of every kind: a 10 MB batch of tiny
    // messages, thousands of distinct garbage batches, and an error per message of a huge
    // batch. The files keep the morning and stay small.
    void aFloodDoesNotEraseTheDay() {
        QTemporaryDir dir;
        Settings s = loopbackSettings();
        s.logFolder = dir.path();
        s.logMaxLines = 1000;
        {
            QuietWindow d(s);
            d.w->S_ClienteRead("pilA:Morning Pilot@Alinhar:1");
            d.w->S_ClienteRead("cod_pilotoA:morning");
            QByteArray tiny;
            while (tiny.size() < 10 * 1024 * 1024)
                tiny += "APS-HIGH:1@";
            d.w->S_ClienteRead(tiny);
            for (int i = 0; i < 3000; ++i)
                d.w->S_ClienteRead("garbage:" + QByteArray::number(i) + QByteArray(2000, 'g'));
            QByteArray errors;
            while (errors.size() < 4 * 1024 * 1024)
                errors += "cod_pilotoB:x@";
            d.w->S_ClienteRead(errors);
            d.w->S_ClienteRead("pilA:Evening Pilot@Alinhar:1");
            QCOMPARE(d.w->board.lblPilotoA->text(), QStringLiteral("Evening Pilot"));
        }
        const QStringList files = QDir(dir.path()).entryList(QDir::Files);
        QCOMPARE(files, (QStringList{"Memo1.log", "mLog.log"})); // nothing rotated away
        const QStringList memo = readLines(dir.filePath("Memo1.log"));
        const QStringList mlog = readLines(dir.filePath("mLog.log"));
        QVERIFY(memo.contains(QStringLiteral("pilA:Morning Pilot@Alinhar:1")));
        QVERIFY(mlog.contains(QStringLiteral("'morning' is not a valid integer value")));
        QVERIFY(anyContains(memo, QStringLiteral("more than this log may write")));
        QVERIFY(anyContains(mlog, QStringLiteral("more than this log may write")));
        QVERIFY(anyContains(memo, QStringLiteral("more times)")));
        for (const QString& f : files)
            QVERIFY2(QFileInfo(dir.filePath(f)).size() < 3 * 1024 * 1024, qPrintable(f));
    }

    void aLogWritesItsBurstThenWhatTheHourAllows() {
        QTemporaryDir dir;
        {
            // A burst of three lines of 30 characters with their time stamps, then as much again
            // per second.
            LogFile file(dir.path(), QStringLiteral("Memo1"), 1024 * 1024, 3, 3 * 56, 3600 * 168);
            for (int i = 0; i < 10; ++i)
                file.writeLine(QStringLiteral("line %1, thirty characters long").arg(i));
            QTest::qWait(600);
            file.writeLine(QStringLiteral("after the pause"));
            file.writeLine(QString(LogFile::kMaxLineChars + 5, QLatin1Char('x')));
        }
        const QStringList lines = readLines(dir.filePath("Memo1.log"));
        QCOMPARE(lines.mid(0, 5),
                 (QStringList{"line 0, thirty characters long", "line 1, thirty characters long",
                              "line 2, thirty characters long",
                              "(7 lines with 210 characters left out here: more than this log "
                              "may write in a short while)",
                              "after the pause"}));
        QCOMPARE(lines.size(), 6);
        // The long line waited for its budget or was left out; either way it is never whole.
        QVERIFY(!lines.last().startsWith(QString(LogFile::kMaxLineChars + 1, QLatin1Char('x'))));
    }
};

QTEST_MAIN(TestLogs)
#include "test_log_file.moc"
