#pragma once

// Peers of the streaming overlay for tests and benchmarks, on loopback: a free port for it to
// listen on, and a WebSocket viewer on a plain socket, so that it can read on a thread of its
// own (as a browser in another process would) or misbehave by never reading.

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace korva::test {

// A loopback port nobody listens on now (the system's pick, released at once).
inline quint16 freeLoopbackPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Completes the WebSocket handshake on /board, then reads and counts whole frames, noting when
// each one was complete. A viewer that does not read keeps a tiny receive window and never
// takes anything from it.
class OverlayViewer {
public:
    explicit OverlayViewer(quint16 port, bool reads = true) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (!reads) {
            const int small = 2048;
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        }
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
            return;
        const QByteArray handshake =
            "GET /board HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: "
            "websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: "
            "dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
        m_connected =
            ::send(m_fd, handshake.constData(), size_t(handshake.size()), 0) == handshake.size();
        if (m_connected && reads)
            m_thread = std::thread([this] { run(); });
    }
    ~OverlayViewer() {
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_fd);
    }
    bool connected() const { return m_connected; }
    int frames() const { return m_frames; }
    std::chrono::steady_clock::time_point lastFrame() const {
        return std::chrono::steady_clock::time_point(
            std::chrono::steady_clock::duration(m_lastFrame.load()));
    }

private:
    void run() {
        QByteArray in;
        bool upgraded = false;
        char buffer[65536];
        while (!m_stop) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            in.append(buffer, qsizetype(n));
            if (!upgraded) {
                const qsizetype end = in.indexOf("\r\n\r\n");
                if (end < 0)
                    continue;
                in.remove(0, end + 4);
                upgraded = true;
            }
            // Server frames are unmasked: two bytes, then a 16- or 64-bit length if flagged.
            while (in.size() >= 2) {
                const auto* b = reinterpret_cast<const uchar*>(in.constData());
                quint64 length = b[1] & 0x7F;
                qsizetype header = 2;
                if (length == 126) {
                    if (in.size() < 4)
                        break;
                    length = quint64(b[2]) << 8 | b[3];
                    header = 4;
                } else if (length == 127) {
                    if (in.size() < 10)
                        break;
                    length = 0;
                    for (int i = 2; i < 10; ++i)
                        length = length << 8 | b[i];
                    header = 10;
                }
                if (quint64(in.size()) < quint64(header) + length)
                    break;
                const bool final = b[0] & 0x80;
                in.remove(0, header + qsizetype(length));
                if (final) {
                    m_lastFrame = std::chrono::steady_clock::now().time_since_epoch().count();
                    ++m_frames;
                }
            }
        }
    }

    int m_fd = -1;
    bool m_connected = false;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_frames{0};
    std::atomic<std::chrono::steady_clock::rep> m_lastFrame{0};
};

} // namespace korva::test
