/*
 * Runs the installation checks for --check and turns each into a Line of pass flag and text. run
 * calls the private checks in a fixed order and collects their lines; format prints one per line
 * with an aligned "ok" or "FAIL" prefix. displayProblem is static so the start-up in
 * Application.cpp can test the display before Qt opens it. m_settings is held by reference, so a
 * Preflight must not outlive the Settings it was given.
 */
#include "app/Preflight.h"

#include "core/ExceptionGuard.h"
#include "board/PhotoFiles.h"
#include "data/TDM.h"
#include "overlay/OverlayServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontDatabase>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <xcb/xcb.h>

namespace korva {

Preflight::Preflight(const Settings& settings, const QString& settingsPath, const QString& platform)
    : m_settings(settings)
    , m_settingsPath(settingsPath)
    , m_platform(platform) {}

QList<Preflight::Line> Preflight::run(bool network) const {
    // Settings file first, then every problem the settings loader recorded, then the fixed checks;
    // the overlay line only when an overlay address is set, the probe only when network is asked
    // for.
    QList<Line> lines{settingsFile()};
    for (const QString& problem : m_settings.problems)
        lines << Line{false, QStringLiteral("settings: %1").arg(problem)};
    lines << photoFolder() << fonts() << display() << database();
    if (!m_settings.overlayListen.isEmpty())
        lines << overlay();
    if (network)
        lines << discovery();
    return lines;
}

QString Preflight::format(const QList<Line>& lines) {
    QString out;
    // Both prefixes are six characters wide, so the texts line up.
    for (const Line& l : lines)
        out += (l.ok ? QStringLiteral("ok    ") : QStringLiteral("FAIL  ")) + l.text +
               QLatin1Char('\n');
    return out;
}

// Mirrors the settings loader: a missing file is only a failure when KORVA_LUMECA_CONFIG named it;
// otherwise the built-in values are used and the line passes.
Preflight::Line Preflight::settingsFile() const {
    if (QFileInfo::exists(m_settingsPath))
        return {true, QStringLiteral("settings file %1").arg(m_settingsPath)};
    if (!qEnvironmentVariableIsEmpty("KORVA_LUMECA_CONFIG"))
        return {false, QStringLiteral("settings file %1 (KORVA_LUMECA_CONFIG) does not exist")
                           .arg(m_settingsPath)};
    return {true, QStringLiteral("no settings file at %1: the installation's fixed values are "
                                 "used (copy the example settings file there to change them)")
                      .arg(m_settingsPath)};
}

Preflight::Line Preflight::overlay() const {
    const QString problem = OverlayServer::listenProblem(m_settings.overlayListen);
    if (!problem.isEmpty())
        return {false, QStringLiteral("overlay/listen: %1; the display runs without the overlay")
                           .arg(problem)};
    return {true, QStringLiteral("overlay can listen on http://%1/").arg(m_settings.overlayListen)};
}

Preflight::Line Preflight::photoFolder() const {
    const QString problem = photoFolderProblem(m_settings.photoFolder);
    if (!problem.isEmpty())
        return {false, problem};
    return {true, QStringLiteral("photo folder %1 can be written").arg(m_settings.photoFolder)};
}

Preflight::Line Preflight::fonts() const {
    const QStringList families = QFontDatabase::families();
    // Families match by prefix, so "DejaVu Sans Mono" also satisfies "DejaVu Sans"; each
    // requirement is met by either of its two families.
    auto has = [&](const QString& name) {
        return std::any_of(families.cbegin(), families.cend(),
                           [&](const QString& f) { return f.startsWith(name); });
    };
    QStringList missing;
    if (!has(QStringLiteral("Futura Md BT")) && !has(QStringLiteral("URW Gothic")))
        missing << QStringLiteral("URW Gothic (package fonts-urw-base35)");
    if (!has(QStringLiteral("Verdana")) && !has(QStringLiteral("DejaVu Sans")))
        missing << QStringLiteral("DejaVu Sans (package fonts-dejavu-core)");
    if (!missing.isEmpty())
        return {false, QStringLiteral("fonts missing: %1; install them with apt-get")
                           .arg(missing.join(QStringLiteral(", ")))};
    return {true, QStringLiteral("fonts of the board and the check box are installed")};
}

QString Preflight::displayProblem(const QString& platform, const QByteArray& display) {
    // Only X11 is checked: a platform such as offscreen or wayland returns no problem, while an
    // empty platform counts as X11.
    if (!platform.isEmpty() && !platform.startsWith(QLatin1String("xcb")))
        return {};
    if (display.isEmpty())
        return QStringLiteral("cannot open a display: set DISPLAY or run under Xvfb");
    // Opens a real connection and closes it again at once; a connection that reports an error
    // counts as failed just like a null one.
    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    const bool ok = c && xcb_connection_has_error(c) == 0;
    if (c)
        xcb_disconnect(c);
    if (!ok)
        return QStringLiteral("cannot open the display %1: is the X server running, and may "
                              "this account use it (xhost, XAUTHORITY)?")
            .arg(QString::fromLocal8Bit(display));
    return {};
}

Preflight::Line Preflight::display() const {
    // Reads DISPLAY only, not a -display argument.
    const QByteArray name = qgetenv("DISPLAY");
    if (const QString problem = displayProblem(m_platform, name); !problem.isEmpty())
        return {false, problem};
    if (!m_platform.isEmpty() && !m_platform.startsWith(QLatin1String("xcb")))
        return {true, QStringLiteral("display: platform %1").arg(m_platform)};
    return {true, QStringLiteral("display %1 can be opened").arg(QString::fromLocal8Bit(name))};
}

QList<Preflight::Line> Preflight::database() const {
    const Settings& s = m_settings;
    // For example "korva@localhost:3306", or "default port" when the port is 0; the password never
    // appears in it.
    const QString where =
        QStringLiteral("%1@%2:%3")
            .arg(s.databaseUser, s.databaseHost)
            .arg(s.databasePort ? QString::number(s.databasePort) : QStringLiteral("default port"));
    // A fresh data module just for this check; any exception while opening the event data becomes
    // one failing line carrying the exception's message, and no further database lines follow.
    TDM dm(s);
    try {
        dm.AbreDadosEvento();
    } catch (...) {
        return {{false, QStringLiteral("database %1: %2. Check that MariaDB runs there and that "
                                       "[database] user and password in the settings file (or "
                                       "KORVA_LUMECA_DB_PASSWORD) name an account that may read "
                                       "the database korva")
                            .arg(where, currentExceptionMessage())}};
    }
    QList<Line> lines{{true, QStringLiteral("database %1 answers").arg(where)}};
    // Without an event record the categories cannot be checked, so the line names the open-event
    // code the organiser row holds and stops there.
    if (dm.qryEvento.recordCount() < 1) {
        lines << Line{false,
                      QStringLiteral("no open event: ORGANIZADOR.COD_EVENTO_ABERTO (%1) "
                                     "names no event with a championship; open the "
                                     "event in the timing software")
                          .arg(dm.qryOrganizador.asInteger(QStringLiteral("COD_EVENTO_ABERTO")))};
        return lines;
    }
    lines << Line{true, QStringLiteral("open event: %1 (%2)")
                            .arg(dm.qryEvento.asText(QStringLiteral("EVENTO")),
                                 dm.qryEvento.asText(QStringLiteral("CAMPEONATO")))};
    const int categories = dm.qryCateg.recordCount();
    if (categories < 1)
        lines << Line{false, QStringLiteral("the championship has no listed category: the "
                                            "ranking view will stay empty")};
    else
        lines << Line{true, QStringLiteral("%1 listed categories").arg(categories)};
    return lines;
}

Preflight::Line Preflight::discovery() const {
    const Settings& s = m_settings;
    QUdpSocket socket;
    // Binds an ephemeral IPv4 port so answers come back to this socket; writeDatagram returns the
    // bytes sent, and anything other than the four of "PING" is a failure.
    if (!socket.bind(QHostAddress::AnyIPv4, 0) ||
        socket.writeDatagram("PING", QHostAddress(s.discoveryAddress), s.discoveryPort) != 4)
        return {false, QStringLiteral("discovery probe to %1:%2 could not be sent: %3")
                           .arg(s.discoveryAddress)
                           .arg(s.discoveryPort)
                           .arg(socket.errorString())};
    QStringList answered;
    QElapsedTimer t;
    t.start();
    // Each wait gets only the time left: with discoveryWaitMs 2000 and a first answer after 300
    // ms, the next wait is about 1700 ms. The loop ends when the time is up or a wait returns
    // without data.
    while (t.elapsed() < s.discoveryWaitMs &&
           socket.waitForReadyRead(int(s.discoveryWaitMs - t.elapsed()))) {
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram d = socket.receiveDatagram();
            const QString who = d.senderAddress().toString();
            // A sender that answers several times is listed once.
            if (!answered.contains(who))
                answered << who;
        }
    }
    if (answered.isEmpty())
        return {false, QStringLiteral("discovery probe to %1:%2: no answer in %3 ms; is the "
                                      "controller on and on this network?")
                           .arg(s.discoveryAddress)
                           .arg(s.discoveryPort)
                           .arg(s.discoveryWaitMs)};
    return {true, QStringLiteral("discovery probe to %1:%2 answered by %3")
                      .arg(s.discoveryAddress)
                      .arg(s.discoveryPort)
                      .arg(answered.join(QStringLiteral(", ")))};
}

} // namespace korva
