/*
 * The first copy takes a lock file and listens on a local socket, both named after the title in
 * the runtime folder or, failing that, the temporary folder; a later copy fails the lock and
 * instead connects to that socket and writes one request line. The first copy reads whole lines
 * from each connection and brings its window forward on a match.
 */
#include "app/SingleInstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QWidget>

namespace korva {

namespace {
const QByteArray kBringForward = "bring-forward\n";
}

SingleInstance::SingleInstance(const QString& title, const QString& runtimeDir, QObject* parent)
    : QObject(parent)
    , m_title(title)
    , m_dir(runtimeDir.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                                 : runtimeDir) {
    if (m_dir.isEmpty())
        m_dir = QDir::tempPath();
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
}

SingleInstance::~SingleInstance() {
    m_server.close();
    if (m_lock)
        m_lock->unlock();
}

QString SingleInstance::lockPath() const {
    return QDir(m_dir).filePath(m_title + QStringLiteral(".lock"));
}

QString SingleInstance::serverPath() const {
    return QDir(m_dir).filePath(m_title + QStringLiteral(".sock"));
}

bool SingleInstance::acquire() {
    QDir().mkpath(m_dir);
    m_lock = std::make_unique<QLockFile>(lockPath());
    // A lock left by a copy that died is recognised by its dead process id, never by age.
    m_lock->setStaleLockTime(0);
    // tryLock(0) does not wait; on failure m_lock is dropped so the destructor has nothing to
    // unlock.
    if (!m_lock->tryLock(0)) {
        m_lock.reset();
        return false;
    }
    // The lock is ours, so a socket file left behind belongs to a copy that has ended.
    QLocalServer::removeServer(serverPath());
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    // A failed listen is only logged: this copy still holds the lock and runs as the first.
    if (!m_server.listen(serverPath()))
        qWarning("KORVA - Lumeca: a second copy will not be able to bring this one forward: %s",
                 qUtf8Printable(m_server.errorString()));
    return true;
}

bool SingleInstance::bringFirstForward(int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(serverPath());
    // timeoutMs bounds the connect and the write separately.
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kBringForward);
    const bool sent = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return sent;
}

void SingleInstance::onNewConnection() {
    while (QLocalSocket* peer = m_server.nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
            // Only whole requests count; anything else on the socket is ignored.
            while (peer->canReadLine()) {
                // readLine keeps the newline, so the comparison is with the whole request;
                // m_window is a QPointer and null once the window is gone or was never set, and
                // then the request is ignored.
                if (peer->readLine(256) == kBringForward && m_window) {
                    qInfo("KORVA - Lumeca: another copy was started; bringing this one forward");
                    bringForward(m_window);
                }
            }
        });
    }
}

void SingleInstance::bringForward(QWidget* window) {
    if (!window)
        return;
    if (window->isMinimized()) {
        // Clears only the minimised bit, so a maximised or full-screen state comes back.
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
    } else {
        window->raise();
    }
    window->activateWindow();
}

} // namespace korva
