/*
 * Thin POSIX wrappers that turn every failure into a negative errno via fail(), so callers test
 * the sign and negate it for a positive code. TCP sockets are non-blocking, and every TCP receive
 * and send also passes MSG_DONTWAIT. The UDP socket is blocking and is paired with waitReadable
 * for timed reception. Addresses are host-order IPv4 numbers that address() converts to network
 * order.
 */
#include "link/OsSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korva::os {

namespace {
// It must run right after the failed call, before anything else can overwrite errno.
int fail() {
    return -errno;
}

sockaddr_in address(quint32 ipv4, quint16 port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(ipv4);
    return a;
}
} // namespace

int tcpSocket() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail();
    // The results of the option calls are ignored; keepAliveSettings reads back what actually took
    // effect.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &kKeepAliveIdleSeconds, sizeof(int));
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &kKeepAliveIntervalSeconds, sizeof(int));
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &kKeepAliveProbes, sizeof(int));
    return fd;
}

bool keepAliveSettings(int fd, int* idle, int* interval, int* probes) {
    int on = 0;
    socklen_t len = sizeof(int);
    // Short-circuits to false if keepalive is off or any read fails. len is reused because every
    // option is int-sized.
    return ::getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, &len) == 0 && on &&
           ::getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, idle, &len) == 0 &&
           ::getsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, interval, &len) == 0 &&
           ::getsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, probes, &len) == 0;
}

int connectTo(int fd, quint32 ipv4, quint16 port) {
    const sockaddr_in a = address(ipv4, port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0)
        return 0;
    return fail();
}

int pendingError(int fd) {
    int error = 0;
    socklen_t len = sizeof error;
    // A failed getsockopt gives -errno; otherwise the socket's error is negated, so 0 means no
    // error.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) < 0)
        return fail();
    return -error;
}

int bytesAvailable(int fd) {
    int n = 0;
    if (::ioctl(fd, FIONREAD, &n) < 0)
        return fail();
    return n;
}

int peekOne(int fd) {
    char c;
    // MSG_PEEK leaves the byte queued for receive. A result of 0 means an orderly shutdown by the
    // peer.
    const ssize_t n = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    return n < 0 ? fail() : int(n);
}

qint64 receive(int fd, char* buffer, qint64 size) {
    const ssize_t n = ::recv(fd, buffer, size_t(size), MSG_DONTWAIT);
    return n < 0 ? fail() : qint64(n);
}

qint64 sendBytes(int fd, const char* data, qint64 size) {
    // MSG_NOSIGNAL makes a send to a closed peer return -EPIPE instead of raising SIGPIPE.
    const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
    return n < 0 ? fail() : qint64(n);
}

void closeSocket(int fd) {
    if (fd >= 0)
        ::close(fd);
}

int udpSocket() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    return fd < 0 ? fail() : fd;
}

int setBroadcast(int fd, bool on) {
    const int v = on ? 1 : 0;
    return ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &v, sizeof v) < 0 ? fail() : 0;
}

int sendDatagram(int fd, quint32 ipv4, quint16 port, const QByteArray& data) {
    const sockaddr_in a = address(ipv4, port);
    const ssize_t n = ::sendto(fd, data.constData(), size_t(data.size()), MSG_NOSIGNAL,
                               reinterpret_cast<const sockaddr*>(&a), sizeof a);
    return n < 0 ? fail() : 0;
}

int waitReadable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    for (;;) {
        // A wait interrupted by a signal is restarted with the full timeout.
        const int n = ::poll(&p, 1, timeoutMs);
        if (n >= 0)
            return n > 0 ? 1 : 0;
        if (errno != EINTR)
            return fail();
    }
}

qint64 receiveDatagram(int fd, char* buffer, qint64 size) {
    // MSG_TRUNC makes recv return the datagram's real length, so a caller can tell it was cut by
    // comparing it with size.
    const ssize_t n = ::recv(fd, buffer, size_t(size), MSG_TRUNC | MSG_DONTWAIT);
    return n < 0 ? fail() : qint64(n);
}

quint16 localPort(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    // 0 stands for failure.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) < 0)
        return 0;
    return ntohs(a.sin_port);
}

int resolveIpv4(const QString& host, quint32* ipv4) {
    in_addr a{};
    if (::inet_pton(AF_INET, host.toLatin1().constData(), &a) != 1)
        return -EINVAL;
    *ipv4 = ntohl(a.s_addr);
    return 0;
}

QString errorText(int code) {
    // Either sign of code gives the same text.
    return QString::fromLocal8Bit(std::strerror(code < 0 ? -code : code));
}

bool wouldBlock(int code) {
    // EINPROGRESS is treated as would-block too.
    return code == -EAGAIN || code == -EWOULDBLOCK || code == -EINPROGRESS;
}

} // namespace korva::os
