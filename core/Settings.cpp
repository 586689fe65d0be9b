/*
 * Turns the ini file into Settings, starting from the built-in defaults. IniFile parses the file
 * into a hash keyed "section/key" that keeps each key's line number, and collects the lines it
 * could not take. Reader then copies each requested key into its field, with type and range
 * checks, and remembers every key it was asked for. Only after all fields are read can
 * reportUnknown name the remaining keys, each with the nearest known one. fromFile then applies
 * the password from the environment and resolves the photo folder; installed() decides whether the
 * default paths are XDG folders or beside the executable.
 */
#include "core/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <climits>

namespace korva {

namespace {

// The settings file: "[section]" lines, "key = value" lines, and comment lines starting with
// ";" or "#". A value is taken as written, blanks around it trimmed: commas, blanks, "#" and
// ";" inside it are part of it. A value in double quotes keeps its blanks; inside the quotes a
// backslash makes the next character plain (a quote or a backslash).
struct IniFile {
    // The line number lets problems and unknown-key reports point into the file.
    struct Entry {
        QString value;
        int line = 0;
    };
    // A key written twice keeps the later value and line, because insert replaces.
    QHash<QString, Entry> entries; // "section/key"
    QStringList problems;

    static QString unquote(const QString& raw) {
        // A value is unquoted only when it both starts and ends with a quote; a lone quote of size
        // 1 stays as it is.
        if (raw.size() < 2 || !raw.startsWith(QLatin1Char('"')) || !raw.endsWith(QLatin1Char('"')))
            return raw;
        QString out;
        for (qsizetype i = 1; i + 1 < raw.size(); ++i) {
            // The escape applies only when the backslash is not the last character before the
            // closing quote: "a\"b" gives a"b, while "a\" gives a\.
            if (raw.at(i) == QLatin1Char('\\') && i + 2 < raw.size())
                ++i;
            out += raw.at(i);
        }
        return out;
    }

    explicit IniFile(const QString& path) {
        QFile f(path);
        // Text mode turns CRLF line ends into LF before the split.
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            problems << QStringLiteral(
                            "Settings file %1 could not be read (%2); using the defaults")
                            .arg(path, f.errorString());
            // With no entries at all, every setting keeps its default.
            return;
        }
        QString section;
        int number = 0;
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        for (const QString& raw : lines) {
            ++number;
            const QString line = raw.trimmed();
            // Only whole lines are comments; a ";" or "#" after a value stays part of it.
            if (line.isEmpty() || line.startsWith(QLatin1Char(';')) ||
                line.startsWith(QLatin1Char('#')))
                continue;
            // Keys before any header have an empty section and are stored without a slash.
            if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
                section = line.mid(1, line.size() - 2).trimmed();
                continue;
            }
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            // Rejects both a missing "=" (-1) and an empty key (0), as in "= 5".
            if (eq <= 0) {
                problems << QStringLiteral("Settings file %1, line %2: not \"key = value\"; "
                                           "ignored")
                                .arg(path)
                                .arg(number);
                continue;
            }
            // The split is at the first "=", so any later "=" belongs to the value.
            const QString key = line.left(eq).trimmed();
            entries.insert(section.isEmpty() ? key : section + QLatin1Char('/') + key,
                           {unquote(line.mid(eq + 1).trimmed()), number});
        }
    }
};

class Reader {
public:
    Reader(const IniFile& ini, QStringList& problems)
        : m_ini(ini)
        , m_problems(problems) {}

    void text(const char* key, QString& target) {
        if (const IniFile::Entry* e = find(key))
            target = e->value;
    }

    void bytes(const char* key, QByteArray& target) {
        if (const IniFile::Entry* e = find(key))
            target = e->value.toLatin1();
    }

    // A missing key leaves the default untouched. A bad value keeps the current value and names
    // it: retry_ms = 0 reports "using 3000".
    void integer(const char* key, int& target, int min, int max) {
        const IniFile::Entry* e = find(key);
        if (!e)
            return;
        bool ok = false;
        const int v = e->value.toInt(&ok);
        if (!ok || v < min || v > max) {
            m_problems << QStringLiteral("Setting %1: '%2' is not a whole number from %3 to %4; "
                                         "using %5")
                              .arg(QLatin1String(key), e->value)
                              .arg(min)
                              .arg(max)
                              .arg(target);
            return;
        }
        target = v;
    }

    void port(const char* key, quint16& target) {
        // The check goes through int, so 70000 is rejected instead of wrapping in quint16.
        int v = target;
        integer(key, v, 0, 65535);
        target = quint16(v);
    }

    // Every key of the file that no setting asked for, with the known key nearest to it.
    void reportUnknown() {
        QList<std::pair<int, QString>> unknown;
        for (auto it = m_ini.entries.cbegin(); it != m_ini.entries.cend(); ++it)
            if (!m_known.contains(it.key()))
                unknown << std::pair{it.value().line, it.key()};
        // Pairs sort by line number first, so unknown keys are reported in file order.
        std::sort(unknown.begin(), unknown.end());
        for (const auto& [line, key] : std::as_const(unknown))
            m_problems << QStringLiteral("Setting %1 (line %2) is not a known key; ignored. Did "
                                         "you mean %3?")
                              .arg(key)
                              .arg(line)
                              .arg(nearestKey(key, m_known));
    }

private:
    const IniFile::Entry* find(const char* key) {
        const QString k = QLatin1String(key);
        // A key is recorded even when the file lacks it, so every setting's key can serve as a
        // suggestion.
        m_known << k;
        const auto it = m_ini.entries.constFind(k);
        return it == m_ini.entries.cend() ? nullptr : &it.value();
    }

    const IniFile& m_ini;
    QStringList& m_problems;
    QStringList m_known;
};

} // namespace

// Uses a one-row Levenshtein distance. Ties go to the earliest key in known, since only a strictly
// smaller distance wins; an empty list gives an empty string.
QString nearestKey(const QString& key, const QStringList& known) {
    // Edit distance, without regard to case: a wrong case is as near as it gets.
    auto distance = [](const QString& a, const QString& b) {
        QList<int> row(b.size() + 1);
        for (qsizetype j = 0; j <= b.size(); ++j)
            row[j] = int(j);
        for (qsizetype i = 1; i <= a.size(); ++i) {
            // diagonal holds the previous row's value at j-1 before it is overwritten.
            int diagonal = row[0];
            row[0] = int(i);
            for (qsizetype j = 1; j <= b.size(); ++j) {
                const int up = row[j];
                const bool same = a.at(i - 1).toLower() == b.at(j - 1).toLower();
                // Deletion, insertion or substitution. "timers/retryms" is 1 from
                // "timers/retry_ms", and "Timers/Retry_ms" is 0.
                row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
                diagonal = up;
            }
        }
        return row[b.size()];
    };
    QString best;
    int bestDistance = INT_MAX;
    for (const QString& k : known) {
        const int d = distance(key, k);
        if (d < bestDistance) {
            best = k;
            bestDistance = d;
        }
    }
    return best;
}

namespace {
QString xdgHome(const char* variable, const char* fallback) {
    const QString set = qEnvironmentVariable(variable);
    // A relative or empty value is ignored, as the XDG rules require, and the home-based fallback
    // is used.
    return QDir::isAbsolutePath(set) ? set : QDir::homePath() + QLatin1String(fallback);
}
} // namespace

bool Settings::installed(const QString& executableDir) {
#ifdef KORVA_INSTALL_BINDIR
    // The build-time macro names the install folder; without it the program never counts as
    // installed.
    return QDir(executableDir) == QDir(QStringLiteral(KORVA_INSTALL_BINDIR));
#else
    Q_UNUSED(executableDir);
    return false;
#endif
}

QString Settings::configPath(const QString& executableDir) {
    // The environment variable wins even when its file does not exist; fromFile then reports that.
    const QString fromEnv = qEnvironmentVariable("KORVA_LUMECA_CONFIG");
    if (!fromEnv.isEmpty())
        return fromEnv;
    if (installed(executableDir))
        return xdgHome("XDG_CONFIG_HOME", "/.config") +
               QStringLiteral("/korva-lumeca/korva-lumeca.ini");
    return QDir(executableDir).filePath(QStringLiteral("korva-lumeca.ini"));
}

QString Settings::defaultPhotoFolder(const QString& executableDir) {
    if (installed(executableDir))
        return xdgHome("XDG_DATA_HOME", "/.local/share") +
               QStringLiteral("/korva-lumeca/fotopilotos");
    return QDir(executableDir).filePath(QStringLiteral("fotopilotos"));
}

QString Settings::defaultLogFolder(const QString& executableDir) {
    if (installed(executableDir))
        return xdgHome("XDG_STATE_HOME", "/.local/state") + QStringLiteral("/korva-lumeca/logs");
    return {};
}

Settings Settings::fromFile(const QString& path, const QString& executableDir) {
    Settings s;
    // Set before the file is read, so logs/folder can override it, even with an empty value.
    s.logFolder = defaultLogFolder(executableDir);
    // A missing file is silent unless the environment variable named it.
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        const IniFile ini(path);
        // Parse problems come first, then per-key problems in the order the keys are read.
        s.problems << ini.problems;
        Reader r(ini, s.problems);
        r.text("controller/initial_host", s.controllerInitialHost);
        r.text("controller/host", s.controllerHost);
        r.port("controller/port", s.controllerPort);
        r.bytes("controller/encoding", s.controllerEncoding);
        r.text("discovery/address", s.discoveryAddress);
        r.port("discovery/port", s.discoveryPort);
        // Limits are in milliseconds: 600000 is ten minutes, 3600000 an hour, and 86400000 (below)
        // a day.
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
        // At least 2, so the log's name line leaves room for one more line.
        r.integer("logs/max_lines", s.logMaxLines, 2, 10000000);
        r.text("logs/folder", s.logFolder);
        r.integer("instance/warning_close_ms", s.warningCloseMs, 0, 86400000);
        r.text("overlay/listen", s.overlayListen);
        // Must follow every read: keys never asked for count as unknown.
        r.reportUnknown();
    } else if (!qEnvironmentVariableIsEmpty("KORVA_LUMECA_CONFIG")) {
        s.problems
            << QStringLiteral("Settings file %1 does not exist; using the defaults").arg(path);
    }
    // The password may stay out of the settings file altogether: the environment wins.
    if (const QString fromEnv = qEnvironmentVariable("KORVA_LUMECA_DB_PASSWORD");
        !fromEnv.isEmpty())
        s.databasePassword = fromEnv;
    // Resolved last, so an absent or empty board/photo_folder falls back to the default.
    if (s.photoFolder.isEmpty())
        s.photoFolder = defaultPhotoFolder(executableDir);
    return s;
}

Settings Settings::load(const QString& executableDir) {
    return fromFile(configPath(executableDir), executableDir);
}

} // namespace korva
