/*
 * Wraps one UDP socket that is opened on first use: both broadcast and receive call ensureSocket,
 * so the first of them opens it and later calls reuse the same descriptor and local port until
 * destruction. Every failing system call becomes an Error through raise.
 */
#include "link/UdpClient.h"

#include "core/Errors.h"
#include "link/OsSocket.h"

#include <cerrno>

namespace korva {

namespace {
// Accepts a code of either sign and reports its magnitude, so -13 and 13 both give "Socket Error #
// 13".
[[noreturn]] void raise(int code) {
    const int errorCode = code < 0 ? -code : code;
    throw Error(
        QStringLiteral("Socket Error # %1\n%2").arg(errorCode).arg(os::errorText(errorCode)));
}
} // namespace

UdpClient::~UdpClient() {
    os::closeSocket(m_fd);
}

void UdpClient::ensureSocket() {
    if (m_fd >= 0)
        return;
    const int fd = os::udpSocket();
    if (fd < 0)
        raise(fd);
    m_fd = fd;
}

void UdpClient::broadcast(const QString& host, quint16 port, const QByteArray& data) {
    quint32 ip = 0;
    if (const int rc = os::resolveIpv4(host, &ip); rc < 0)
        raise(rc);
    // The host is resolved before the socket is made, so a bad name fails without opening one.
    ensureSocket();
    if (const int rc = os::setBroadcast(m_fd, true); rc < 0)
        raise(rc);
    const int rc = os::sendDatagram(m_fd, ip, port, data);
    // The broadcast flag is cleared before any send error is raised, so a failed send never leaves
    // it on.
    os::setBroadcast(m_fd, false);
    if (rc < 0)
        raise(rc);
}

QByteArray UdpClient::receive(int timeoutMs) {
    ensureSocket();
    const int wait = os::waitReadable(m_fd, timeoutMs < 0 ? m_timeoutMs : timeoutMs);
    if (wait < 0)
        raise(wait);
    if (wait == 0)
        return {};
    QByteArray buffer(kBufferSize, Qt::Uninitialized);
    const qint64 n = os::receiveDatagram(m_fd, buffer.data(), buffer.size());
    if (n < 0) {
        if (os::wouldBlock(int(n)))
            return {};
        raise(int(n));
    }
    // A length above the buffer means the datagram did not fit; it fails with EMSGSIZE rather than
    // returning a cut-off datagram.
    if (n > kBufferSize)
        raise(EMSGSIZE);
    buffer.truncate(n);
    return buffer;
}

quint16 UdpClient::localPort() const {
    return m_fd < 0 ? 0 : os::localPort(m_fd);
}

} // namespace korva
