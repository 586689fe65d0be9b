#pragma once

// The real executable on a real X server: a private Xvfb, the display program started with a
// settings file of the test's own, and its window grabbed from the screen the way a viewer
// would see it. Everything stays on this machine: the caller's settings must point the
// controller, the discovery and the database at loopback.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <poll.h>
#include <unistd.h>

namespace korva::test {

// A private X server whose screen is larger than the board, so that centring can be seen.
class XServer {
public:
    static constexpr QSize kScreen{1600, 900};

    XServer() {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        m_process.setProgram(QStringLiteral("Xvfb"));
        m_process.setArguments(
            {QStringLiteral("-displayfd"), QString::number(fds[1]), QStringLiteral("-screen"),
             QStringLiteral("0"),
             QStringLiteral("%1x%2x24").arg(kScreen.width()).arg(kScreen.height()),
             // No reset when the last client leaves: a client that connects
             // during a reset is refused.
             QStringLiteral("-noreset"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setChildProcessModifier([r = fds[0]] { ::close(r); });
        m_process.start();
        ::close(fds[1]);
        // Xvfb writes its display number to the pipe once it accepts clients.
        QByteArray number;
        char c;
        pollfd p{fds[0], POLLIN, 0};
        while (::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (!number.isEmpty())
            m_display = QStringLiteral(":") + QString::fromLatin1(number);
    }
    ~XServer() {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    bool ok() const { return !m_display.isEmpty(); }
    const QString& display() const { return m_display; }

    // Runs an X client tool (xwininfo, xdotool) on this server; its standard output.
    QByteArray run(const QString& program, const QStringList& args) const {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        p.setProcessEnvironment(env);
        p.start(program, args);
        p.waitForFinished(10000);
        return p.readAllStandardOutput();
    }

private:
    QProcess m_process;
    QString m_display;
};

// The display program under test, on the given X server, with the given settings ("section/key"
// and value); its photos and log files go to a folder of its own.
class DisplayProgram {
public:
    static inline const QString kTitle = QStringLiteral("KORVA - Lumeca");
    using Setting = std::pair<QString, QString>;

    DisplayProgram(const XServer& x, const QString& executable, const QString& screenshotTool,
                   QList<Setting> settings)
        : m_x(x)
        , m_screenshotTool(screenshotTool) {
        settings << Setting{QStringLiteral("board/photo_folder"), m_dir.filePath("photos")}
                 << Setting{QStringLiteral("logs/folder"), m_dir.filePath("logs")};
        std::sort(settings.begin(), settings.end());
        QByteArray ini;
        QString section;
        for (const auto& [key, value] : std::as_const(settings)) {
            const QString s = key.section(QLatin1Char('/'), 0, 0);
            if (s != section)
                ini += '[' + s.toUtf8() + "]\n";
            section = s;
            ini += key.section(QLatin1Char('/'), 1).toUtf8() + '=' + value.toUtf8() + '\n';
        }
        QDir(m_dir.path()).mkpath(QStringLiteral("xdg"));
        QFile::setPermissions(m_dir.filePath(QStringLiteral("xdg")), QFileDevice::ReadOwner |
                                                                         QFileDevice::WriteOwner |
                                                                         QFileDevice::ExeOwner);
        QFile f(m_dir.filePath(QStringLiteral("display.ini")));
        if (f.open(QIODevice::WriteOnly))
            f.write(ini);
        f.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), x.display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("xdg")));
        env.insert(QStringLiteral("KORVA_LUMECA_CONFIG"), f.fileName());
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(executable, {});
    }
    ~DisplayProgram() {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    QString folder() const { return m_dir.path(); }
    QByteArray output() { return m_process.readAll(); }

    // The window's client area on the screen once it is mapped (empty until then).
    QRect geometry() const {
        const QString info = QString::fromLocal8Bit(
            m_x.run(QStringLiteral("xwininfo"), {QStringLiteral("-name"), kTitle}));
        if (!info.contains(QStringLiteral("IsViewable")))
            return {};
        auto value = [&](const char* label) {
            const QRegularExpression re(QLatin1String(label) + QStringLiteral(":\\s*(-?\\d+)"));
            return re.match(info).captured(1).toInt();
        };
        return {value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"),
                value("Height")};
    }
    bool waitMapped(int timeoutMs) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            if (!geometry().isEmpty())
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    // The window's client area as the X server holds it now.
    QImage grab() const {
        const QRect g = geometry();
        const QString file = m_dir.filePath(QStringLiteral("screen.png"));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_x.display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        p.setProcessEnvironment(env);
        p.start(m_screenshotTool, {file});
        p.waitForFinished(10000);
        if (g.isEmpty())
            return {};
        return QImage(file).copy(g).convertToFormat(QImage::Format_RGB32);
    }

    // Gives the window the keyboard and types one key (xdotool's key names).
    void key(const QString& name) const {
        const QByteArray id = m_x.run(QStringLiteral("xdotool"),
                                      {QStringLiteral("search"), QStringLiteral("--name"), kTitle})
                                  .split('\n')
                                  .value(0);
        m_x.run(QStringLiteral("xdotool"),
                {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(id)});
        m_x.run(QStringLiteral("xdotool"), {QStringLiteral("key"), name});
    }

    QString logText(const QString& name) const {
        QFile f(m_dir.filePath(QStringLiteral("logs/") + name));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    const XServer& m_x;
    QString m_screenshotTool;
    QTemporaryDir m_dir;
    QProcess m_process;
};

} // namespace korva::test
