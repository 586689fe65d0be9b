/*
 * Builds a Settings from an INI file: configPath picks the file from KORVA_LUMECA_CONFIG or next
 * to the executable, and fromFile starts from the default values and overwrites only keys the file
 * holds. Values are read through Reader, which records bad numbers in problems instead of failing;
 * the password from the environment and the default photo folder are applied last.
 */
#include "app/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace korva {

namespace {
// Holds references to the open file and the problem list, so it must not outlive either.
class Reader {
public:
    Reader(QSettings& ini, QStringList& problems)
        : m_ini(ini)
        , m_problems(problems) {}

    void text(const char* key, QString& target) {
        if (m_ini.contains(QLatin1String(key)))
            target = m_ini.value(QLatin1String(key)).toString();
    }

    void bytes(const char* key, QByteArray& target) {
        if (m_ini.contains(QLatin1String(key)))
            target = m_ini.value(QLatin1String(key)).toString().toLatin1();
    }

    // A missing key keeps the default silently; a value that is not a number or lies outside
    // min..max keeps it too and records a problem quoting the raw text. "timers/idle_ms = abc"
    // leaves idleMs as it was and says "using" that value.
    void integer(const char* key, int& target, int min, int max) {
        if (!m_ini.contains(QLatin1String(key)))
            return;
        const QString raw = m_ini.value(QLatin1String(key)).toString();
        bool ok = false;
        const int v = raw.trimmed().toInt(&ok);
        if (!ok || v < min || v > max) {
            m_problems << QStringLiteral("Setting %1: '%2' is not a whole number from %3 to %4; "
                                         "using %5")
                              .arg(QLatin1String(key), raw)
                              .arg(min)
                              .arg(max)
                              .arg(target);
            return;
        }
        target = v;
    }

    void port(const char* key, quint16& target) {
        // Goes through int so the 0..65535 check happens before the narrowing cast, which then
        // cannot wrap.
        int v = target;
        integer(key, v, 0, 65535);
        target = quint16(v);
    }

private:
    QSettings& m_ini;
    QStringList& m_problems;
};
} // namespace

QString Settings::configPath(const QString& executableDir) {
    const QString fromEnv = qEnvironmentVariable("KORVA_LUMECA_CONFIG");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QDir(executableDir).filePath(QStringLiteral("korva-lumeca.ini"));
}

Settings Settings::fromFile(const QString& path, const QString& executableDir) {
    Settings s;
    // No file: all defaults, silently unless the environment named it.
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        QSettings ini(path, QSettings::IniFormat);
        // A read error is recorded, but the keys are still read afterwards.
        if (ini.status() != QSettings::NoError)
            s.problems << QStringLiteral("Settings file %1 could not be read; using the defaults")
                              .arg(path);
        Reader r(ini, s.problems);
        r.text("controller/initial_host", s.controllerInitialHost);
        r.text("controller/host", s.controllerHost);
        r.port("controller/port", s.controllerPort);
        r.bytes("controller/encoding", s.controllerEncoding);
        r.text("discovery/address", s.discoveryAddress);
        r.port("discovery/port", s.discoveryPort);
        r.integer("discovery/wait_ms", s.discoveryWaitMs, 1, 600000);
        r.integer("discovery/max_ms", s.discoveryMaxMs, 1, 3600000);
        r.integer("controller/connect_timeout_ms", s.connectTimeoutMs, 100, 600000);
        r.text("database/host", s.databaseHost);
        r.port("database/port", s.databasePort);
        r.text("database/user", s.databaseUser);
        r.text("database/password", s.databasePassword);
        r.text("board/photo_folder", s.photoFolder);
        r.integer("timers/retry_ms", s.retryMs, 1, 86400000);
        r.integer("timers/idle_ms", s.idleMs, 1, 86400000);
        r.integer("timers/carousel_ms", s.carouselMs, 1, 86400000);
        r.integer("timers/carousel_empty_ms", s.carouselEmptyMs, 1, 86400000);
        r.integer("timers/clock_ms", s.clockMs, 1, 86400000);
        r.integer("logs/max_lines", s.logMaxLines, 2, 10000000);
        r.text("logs/folder", s.logFolder);
        r.integer("instance/warning_close_ms", s.warningCloseMs, 0, 86400000);
    } else if (!qEnvironmentVariableIsEmpty("KORVA_LUMECA_CONFIG")) {
        s.problems
            << QStringLiteral("Settings file %1 does not exist; using the defaults").arg(path);
    }
    // The password may stay out of the settings file altogether: the environment wins.
    if (const QString fromEnv = qEnvironmentVariable("KORVA_LUMECA_DB_PASSWORD");
        !fromEnv.isEmpty())
        s.databasePassword = fromEnv;
    // Applied after reading, so an empty photo_folder in the file also falls back to the folder
    // fotopilotos beside the executable.
    if (s.photoFolder.isEmpty())
        s.photoFolder = QDir(executableDir).filePath(QStringLiteral("fotopilotos"));
    return s;
}

Settings Settings::load(const QString& executableDir) {
    return fromFile(configPath(executableDir), executableDir);
}

} // namespace korva
