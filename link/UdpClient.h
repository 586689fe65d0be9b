#pragma once

#include <QByteArray>
#include <QString>

namespace korva {

// The discovery socket: created at the first send, it keeps the local port the system gave it
// for the life of the program, so every probe leaves from the same port and late answers stay
// queued for the next discovery. Receiving blocks the calling thread up to the time-out.
// Failures throw "Socket Error # <code>", a line break and the system's text.
class UdpClient {
public:
    static constexpr int kBufferSize = 8192;

    UdpClient() = default;
    ~UdpClient();
    UdpClient(const UdpClient&) = delete;
    UdpClient& operator=(const UdpClient&) = delete;

    void setReceiveTimeout(int ms) { m_timeoutMs = ms; }

    // Sends one datagram with broadcasting permitted for this send only.
    void broadcast(const QString& host, quint16 port, const QByteArray& data);

    // One datagram, waiting at most timeoutMs (the receive time-out when negative); empty
    // when nothing came. A datagram longer than the buffer fails.
    QByteArray receive(int timeoutMs = -1);

    quint16 localPort() const;

private:
    void ensureSocket();

    int m_fd = -1;
    int m_timeoutMs = 0;
};

} // namespace korva
