/*
 * Drives one TCP connection to a named host through a small state machine and an attempt counter.
 * startAttempt starts an asynchronous lookup and arms the connect timer. lookedUp takes the first
 * IPv4 address, connectNow starts a non-blocking connect watched for writability, writable checks
 * the pending error and switches to a read notifier, and readable tells data, an orderly close and
 * an error apart. Failures go through attemptFailed before a connection exists, or
 * connectionFailed once it does; both close the socket and notify, then throw an Error. abandon
 * and finishClose bump m_attempt, so a lookup answer that belongs to an older attempt is ignored.
 */
#include "link/ClientSocket.h"

#include "core/Errors.h"
#include "core/ExceptionGuard.h"
#include "link/OsSocket.h"

#include <QHostAddress>
#include <QHostInfo>
#include <cerrno>

namespace korva {

namespace {
// Builds the message for a failed send or receive: the system's text for the positive code, the
// code itself, and the name of the failed call.
QString windowsSocketError(int code, const char* api) {
    return QStringLiteral("Windows socket error: %1 (%2), on API '%3'")
        .arg(os::errorText(code))
        .arg(code)
        .arg(QLatin1String(api));
}
} // namespace

ClientSocket::ClientSocket(const QString& host, quint16 port, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_port(port) {
    // The timer covers the whole attempt, lookup included. On expiry it fails the attempt with
    // ETIMEDOUT, which attemptFailed ignores unless a lookup or connect is still under way.
    m_connectTimer.setSingleShot(true);
    connect(&m_connectTimer, &QTimer::timeout, this,
            [this] { runGuarded(this, [this] { attemptFailed(ETIMEDOUT); }); });
}

ClientSocket::~ClientSocket() {
    // Aborts a pending lookup and closes the socket; no notification runs from the destructor.
    if (m_lookupId >= 0)
        QHostInfo::abortHostLookup(m_lookupId);
    closeSocket();
}

void ClientSocket::setHost(const QString& host) {
    // The same host is accepted even while connected, so Ping can set the controller host again
    // without throwing.
    if (host.compare(m_host, Qt::CaseInsensitive) == 0)
        return;
    if (active())
        throw Error(QStringLiteral("Can't change value while socket is active"));
    m_host = host;
}

void ClientSocket::setActive(bool activate) {
    if (!activate) {
        abandon();
        return;
    }
    // Closing means a disconnect notification is running, and activating from inside it is
    // ignored. An attempt under way is abandoned below and started afresh.
    if (active() || m_state == State::Closing)
        return;
    abandon();
    startAttempt();
}

void ClientSocket::closeSocket() {
    m_connectTimer.stop();
    // Both notifiers are cleared the same way; QPointer is already null for a notifier that has
    // been deleted.
    for (QPointer<QSocketNotifier>* n : {&m_readNotifier, &m_writeNotifier}) {
        if (*n) {
            (*n)->setEnabled(false);
            // A notifier may be closing itself from inside its own signal.
            (*n)->deleteLater();
        }
        *n = nullptr;
    }
    os::closeSocket(m_fd);
    m_fd = -1;
}

// Drops a lookup or attempt under way, or an established connection, without notifications.
void ClientSocket::abandon() {
    // Bumping the counter makes any lookup answer already queued for the old attempt fail the
    // comparison in lookedUp.
    ++m_attempt;
    if (m_lookupId >= 0) {
        QHostInfo::abortHostLookup(m_lookupId);
        m_lookupId = -1;
    }
    closeSocket();
    m_state = State::Idle;
}

void ClientSocket::startAttempt() {
    m_state = State::LookingUp;
    m_farewellSent = false;
    m_farewellError.clear();
    const quint64 attempt = m_attempt;
    m_connectTimer.start(m_connectTimeoutMs);
    // The id is kept so that abandon and the destructor can abort the lookup.
    m_lookupId = QHostInfo::lookupHost(m_host, this, [this, attempt](const QHostInfo& info) {
        runGuarded(this, [&] { lookedUp(info, attempt); });
    });
}

void ClientSocket::lookedUp(const QHostInfo& info, quint64 attempt) {
    if (attempt != m_attempt || m_state != State::LookingUp)
        return; // an abandoned attempt
    m_lookupId = -1;
    quint32 ipv4 = 0;
    for (const QHostAddress& a : info.addresses()) {
        bool ok = false;
        ipv4 = a.toIPv4Address(&ok);
        if (ok)
            break;
        ipv4 = 0;
    }
    if (info.error() != QHostInfo::NoError || ipv4 == 0) {
        m_connectTimer.stop();
        m_state = State::Idle;
        // The code is QHostInfo's error number, or EADDRNOTAVAIL when the lookup succeeded without
        // any IPv4 address. The timer is stopped and the state set to Idle before the
        // notifications run.
        int code = info.error() != QHostInfo::NoError ? int(info.error()) : EADDRNOTAVAIL;
        if (onError)
            onError(ErrorEvent::Lookup, code);
        if (onDisconnect)
            onDisconnect();
        throw Error(QStringLiteral("Windows socket error: %1 (%2), on API 'ASync Lookup'")
                        .arg(info.errorString().isEmpty() ? os::errorText(EADDRNOTAVAIL)
                                                          : info.errorString())
                        .arg(code));
    }
    connectNow(ipv4);
}

void ClientSocket::connectNow(quint32 ipv4) {
    m_state = State::Connecting;
    const int fd = os::tcpSocket();
    if (fd < 0) {
        // tcpSocket returns -errno, so negating it gives a positive code.
        attemptFailed(-fd);
        return;
    }
    m_fd = fd;
    const int rc = os::connectTo(fd, ipv4, m_port);
    // EINPROGRESS is the normal answer of a non-blocking connect, and completion is signalled by
    // writability. An immediate success (rc 0) also waits for the write notifier.
    if (rc < 0 && rc != -EINPROGRESS) {
        attemptFailed(-rc);
        return;
    }
    m_writeNotifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Write, this);
    connect(m_writeNotifier, &QSocketNotifier::activated, this,
            [this] { runGuarded(this, [this] { writable(); }); });
}

void ClientSocket::writable() {
    if (m_state != State::Connecting)
        return;
    // pendingError returns the negated SO_ERROR, so 0 means connected and -error is the positive
    // code.
    const int error = os::pendingError(m_fd);
    if (error != 0) {
        attemptFailed(-error);
        return;
    }
    m_connectTimer.stop();
    // A connected socket stays writable, so the write notifier is retired and a read notifier
    // takes its place.
    m_writeNotifier->setEnabled(false);
    m_writeNotifier->deleteLater();
    m_writeNotifier = nullptr;
    m_readNotifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this,
            [this] { runGuarded(this, [this] { readable(); }); });
    // The state is set before onConnect so that active() is true inside it and its send goes out.
    m_state = State::Connected;
    if (onConnect)
        onConnect();
}

void ClientSocket::attemptFailed(int code) {
    // A timer expiry or a late writability that arrives after the attempt has ended does nothing.
    if (!attemptUnderWay())
        return;
    // The socket is closed and the state set to Idle before onError. A failed attempt never calls
    // onDisconnect.
    abandon();
    if (onError)
        onError(ErrorEvent::Connect, code);
    throw Error(QStringLiteral("Asynchronous socket error %1").arg(code));
}

void ClientSocket::readable() {
    if (m_state != State::Connected)
        return;
    // Peeking leaves the data in place for onRead to take with readAll; 0 means the peer closed in
    // an orderly way.
    const int peek = os::peekOne(m_fd);
    if (peek == 0) {
        closedByPeer();
        return;
    }
    if (peek < 0) {
        // An error that comes with the connection's own notification (a reset by the
        // controller, a keepalive probe unanswered) is reported as such, not as a failed call.
        if (!os::wouldBlock(peek))
            connectionFailed(ErrorEvent::Disconnect, -peek,
                             QStringLiteral("Asynchronous socket error %1").arg(-peek));
        return;
    }
    if (onRead)
        onRead();
}

QByteArray ClientSocket::readAll() {
    if (m_state != State::Connected)
        return {};
    const int waiting = os::bytesAvailable(m_fd);
    // connectionFailed always throws, so only a non-negative count reaches the lines below; 0
    // waiting gives an empty result.
    if (waiting < 0)
        connectionFailed(ErrorEvent::Receive, -waiting, windowsSocketError(-waiting, "recv"));
    if (waiting <= 0)
        return {};
    // The buffer is not initialised and is cut to the count that recv actually took.
    QByteArray bytes(waiting, Qt::Uninitialized);
    const qint64 n = os::receive(m_fd, bytes.data(), bytes.size());
    if (n < 0) {
        if (os::wouldBlock(int(n)))
            return {};
        connectionFailed(ErrorEvent::Receive, int(-n), windowsSocketError(int(-n), "recv"));
    }
    bytes.truncate(n);
    return bytes;
}

void ClientSocket::send(const QByteArray& bytes) {
    if (m_fd < 0 || bytes.isEmpty())
        return;
    // Closing is the state inside a disconnect notification. The first send goes out and any later
    // one is dropped. A real error is kept for finishClose to throw after the socket is closed.
    if (m_state == State::Closing) {
        // The farewell on a closing connection: once, and a failure only reported.
        if (m_farewellSent)
            return;
        m_farewellSent = true;
        const qint64 n = os::sendBytes(m_fd, bytes.constData(), bytes.size());
        if (n < 0 && !os::wouldBlock(int(n)))
            m_farewellError = windowsSocketError(int(-n), "send");
        return;
    }
    if (m_state != State::Connected)
        return;
    // A short count is not retried; only an error other than would-block ends the connection.
    const qint64 n = os::sendBytes(m_fd, bytes.constData(), bytes.size());
    if (n < 0 && !os::wouldBlock(int(n)))
        connectionFailed(ErrorEvent::Send, int(-n), windowsSocketError(int(-n), "send"));
}

// The peer closed in an orderly way: Active false, the disconnect notification on the still
// open connection, then our end is closed.
void ClientSocket::closedByPeer() {
    // In the Closing state active() is already false, while the descriptor stays open for a
    // farewell send.
    m_state = State::Closing;
    try {
        if (onDisconnect)
            onDisconnect();
    } catch (...) {
        // The socket is closed even if the handler throws. If a farewell error is pending, the
        // Error from finishClose leaves instead of the handler's exception.
        finishClose();
        throw;
    }
    finishClose();
}

void ClientSocket::finishClose() {
    // Bumping the counter invalidates any asynchronous answer still queued.
    ++m_attempt;
    closeSocket();
    m_state = State::Idle;
    if (!m_farewellError.isEmpty()) {
        // The stored error is cleared before it is thrown, so it is reported only once.
        const QString message = std::exchange(m_farewellError, QString());
        throw Error(message);
    }
}

// A send or receive failed on the established connection, or an error came with its
// notification: it is over.
void ClientSocket::connectionFailed(ErrorEvent event, int code, const QString& message) {
    // Outside an established connection nothing is notified; the failure is only thrown.
    if (m_state != State::Connected)
        throw Error(message);
    m_state = State::Closing;
    try {
        if (onError)
            onError(event, code);
        if (onDisconnect)
            onDisconnect();
    } catch (...) {
        finishClose();
        throw;
    }
    m_farewellError.clear(); // the connection is broken; the failure below says it all
    finishClose();
    // The failure is thrown only after the socket is closed and the state is Idle.
    throw Error(message);
}

} // namespace korva
