#pragma once

// A private MariaDB server of the test's own, started and stopped by the project's script
// (scripts/db.sh) in a folder of the test's, so that stopping it disturbs no other test. A
// restarted server comes back on the port it had.

#include <QFile>
#include <QProcess>
#include <QString>

namespace korva::test {

class OwnServer {
public:
    explicit OwnServer(const QString& dir)
        : m_dir(dir) {}
    ~OwnServer() { run(QStringLiteral("stop")); }
    bool run(const QString& command) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KORVA_SAMPLE_TOOL"), QStringLiteral(KORVA_SAMPLE_TOOL_PATH));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("bash"),
                {QStringLiteral(KORVA_SOURCE_DIR "/scripts/db.sh"), command, m_dir});
        const bool ok = p.waitForFinished(120000) && p.exitCode() == 0;
        if (!ok)
            qWarning("db.sh %s: %s", qPrintable(command), p.readAllStandardError().constData());
        return ok;
    }
    bool restart() { return run(QStringLiteral("stop")) && run(QStringLiteral("start")); }
    quint16 port() const {
        QFile f(m_dir + QStringLiteral("/port"));
        return f.open(QIODevice::ReadOnly) ? quint16(f.readAll().trimmed().toUInt()) : 0;
    }

private:
    QString m_dir;
};

} // namespace korva::test
