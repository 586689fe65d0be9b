#pragma once

// Loopback peers for the link tests: a discovery responder on its own thread (discovery blocks
// the GUI thread while it waits) and a fake controller on the GUI thread. Both bind to
// 127.0.0.1 on a port the system picks.

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <linux/sockios.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace korva::test {

// Answers each probe with the scripted datagrams: each after its delay from the probe.
class DiscoveryResponder {
public:
    struct Answer {
        int delayMs;
        QByteArray payload;
    };

    explicit DiscoveryResponder(QList<Answer> script)
        : m_script(std::move(script)) {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~DiscoveryResponder() {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    quint16 port() const { return m_port; }
    int probes() const { return m_probes; }
    QList<quint16> senderPorts() const {
        std::lock_guard lock(m_mutex);
        return m_senderPorts;
    }

private:
    void run() {
        char buffer[64];
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            sockaddr_in from{};
            socklen_t len = sizeof from;
            if (::recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from),
                           &len) != 4 ||
                std::memcmp(buffer, "PING", 4) != 0)
                continue;
            ++m_probes;
            {
                std::lock_guard lock(m_mutex);
                m_senderPorts << ntohs(from.sin_port);
            }
            const auto probe = std::chrono::steady_clock::now();
            for (const Answer& answer : m_script) {
                std::this_thread::sleep_until(probe + std::chrono::milliseconds(answer.delayMs));
                if (m_stop)
                    return;
                ::sendto(m_fd, answer.payload.constData(), size_t(answer.payload.size()), 0,
                         reinterpret_cast<sockaddr*>(&from), len);
            }
        }
    }

    QList<Answer> m_script;
    int m_fd = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_probes{0};
    mutable std::mutex m_mutex;
    QList<quint16> m_senderPorts;
    std::thread m_thread;
};

// Sends datagrams to a loopback port as fast as it can, from a thread of its own, until stopped.
class DatagramFlood {
public:
    explicit DatagramFlood(quint16 port) {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        m_thread = std::thread([this, to] {
            while (!m_stop) {
                ::sendto(m_fd, "here", 4, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
                ++m_sent;
            }
        });
    }
    ~DatagramFlood() { stop(); }
    void stop() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(std::exchange(m_fd, -1));
    }
    bool running() const { return !m_stop; }
    long sent() const { return m_sent; }

private:
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_sent{0};
    std::thread m_thread;
};

// A controller: accepts on loopback, records what each connection sends, and can half-close
// at once (so it still reads the farewell), reset a connection, or send text.
class FakeController : public QObject {
public:
    enum class Mode { Keep, CloseAtOnce };

    explicit FakeController(Mode mode = Mode::Keep)
        : m_mode(mode) {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                // Each send goes out at once, as the controller's own writes do.
                s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                countOverlaps();
                const int index = int(m_received.size());
                m_received << QByteArray();
                m_connections << s;
                ++m_open;
                m_maxOpen = std::max(m_maxOpen, m_open);
                QObject::connect(s, &QTcpSocket::readyRead, this,
                                 [this, s, index] { m_received[index] += s->readAll(); });
                QObject::connect(s, &QTcpSocket::disconnected, this, [this, s, index] {
                    if (s->isOpen())
                        m_received[index] += s->readAll();
                    --m_open;
                    m_ended << index;
                    s->deleteLater();
                });
                if (m_mode == Mode::CloseAtOnce)
                    ::shutdown(int(s->socketDescriptor()), SHUT_WR);
            }
        });
    }
    ~FakeController() override {
        // The sockets must not report to this object while its lists are going away.
        for (const QPointer<QTcpSocket>& s : std::as_const(m_connections)) {
            if (s) {
                QObject::disconnect(s, nullptr, this, nullptr);
                delete s;
            }
        }
    }
    quint16 port() const { return m_server.serverPort(); }
    int accepted() const { return int(m_received.size()); }
    int open() const { return m_open; }
    int maxOpen() const { return m_maxOpen; }
    // New connections that came while the display still held an earlier one open (it had not
    // closed its end). Unlike maxOpen, this does not depend on when this side's event loop
    // noticed the earlier close.
    int overlaps() const { return m_overlaps; }
    bool ended(int index) const { return m_ended.contains(index); }
    QByteArray received(int index) const { return m_received.value(index); }
    void send(int index, const QByteArray& bytes) {
        if (QTcpSocket* s = m_connections.value(index)) { // a closed connection takes nothing
            s->write(bytes);
            s->flush();
        }
    }
    // Everything sent on the connection has left this side and been acknowledged, so the next
    // send travels on its own and cannot share a segment with the tail of an earlier one.
    bool drained(int index) const {
        QTcpSocket* s = m_connections.value(index);
        int queued = 0;
        return s && s->bytesToWrite() == 0 &&
               ::ioctl(int(s->socketDescriptor()), SIOCOUTQ, &queued) == 0 && queued == 0;
    }
    // Closes with a reset, as a crashed controller's machine would.
    void reset(int index) {
        QTcpSocket* s = m_connections[index];
        if (!s)
            return;
        const linger l{1, 0};
        ::setsockopt(int(s->socketDescriptor()), SOL_SOCKET, SO_LINGER, &l, sizeof l);
        s->abort(); // its disconnected signal does the book-keeping
    }
    // Drops a connection without a word on the wire, as a controller's machine that lost power
    // would: in repair mode the kernel closes the socket without sending FIN or RST. Needs
    // CAP_NET_ADMIN; false without it.
    bool vanish(int index) {
        QTcpSocket* s = m_connections[index];
        const int on = 1;
        if (!s ||
            ::setsockopt(int(s->socketDescriptor()), IPPROTO_TCP, TCP_REPAIR, &on, sizeof on) != 0)
            return false;
        s->abort();
        return true;
    }
    void halfClose(int index) {
        m_connections[index]->flush();
        ::shutdown(int(m_connections[index]->socketDescriptor()), SHUT_WR);
    }

private:
    void countOverlaps() {
        for (const QPointer<QTcpSocket>& earlier : std::as_const(m_connections)) {
            if (!earlier || earlier->socketDescriptor() < 0)
                continue;
            pollfd p{int(earlier->socketDescriptor()), POLLRDHUP, 0};
            if (::poll(&p, 1, 0) >= 0 && !(p.revents & (POLLRDHUP | POLLHUP | POLLERR)))
                ++m_overlaps;
        }
    }

    Mode m_mode;
    QTcpServer m_server;
    QList<QByteArray> m_received;
    QList<QPointer<QTcpSocket>> m_connections;
    QList<int> m_ended;
    int m_open = 0;
    int m_maxOpen = 0;
    int m_overlaps = 0;
};

} // namespace korva::test
