#pragma once

// Copies of the real program (KORVA_LUMECA_EXE) for tests that run it whole. A Desktop stands
// for one user's desktop: a private runtime folder, where copies meet, and a settings file.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace korva::test {

class Desktop {
public:
    Desktop() {
        QFile::setPermissions(m_runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    bool writeConfig(const QByteArray& ini) {
        QFile f(config());
        return f.open(QIODevice::WriteOnly) && f.write(ini) == ini.size();
    }
    QString runtimeDir() const { return m_runtime.path(); }
    QString config() const { return m_work.filePath(QStringLiteral("korva-lumeca.ini")); }
    QString path(const QString& name) const { return m_work.filePath(name); }

private:
    QTemporaryDir m_runtime;
    QTemporaryDir m_work;
};

// One copy, on the offscreen platform unless the environment given says otherwise; its
// stderr is collected. Killed if still running at the end.
class Copy {
public:
    explicit Copy(const Desktop& desktop, const QProcessEnvironment& extra = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), desktop.runtimeDir());
        env.insert(QStringLiteral("KORVA_LUMECA_CONFIG"), desktop.config());
        env.insert(extra);
        m_process.setProcessEnvironment(env);
        m_process.setProgram(QStringLiteral(KORVA_LUMECA_EXE));
        QObject::connect(&m_process, &QProcess::readyReadStandardError,
                         [this] { m_stderr += m_process.readAllStandardError(); });
        m_process.start();
    }
    ~Copy() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    QString err() const { return QString::fromUtf8(m_stderr); }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
    QByteArray m_stderr;
};

} // namespace korva::test
