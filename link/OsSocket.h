#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// The operating system's socket calls, in one place so that a Windows variant is a local
// change. Every function returns a negative errno-style code on failure.
namespace korva::os {

// Non-blocking TCP socket, or -errno. Keepalive probes end a connection whose peer has
// vanished without closing it (a controller that lost power): after kKeepAliveIdleSeconds of
// silence, kKeepAliveProbes unanswered probes kKeepAliveIntervalSeconds apart.
inline constexpr int kKeepAliveIdleSeconds = 10;
inline constexpr int kKeepAliveIntervalSeconds = 5;
inline constexpr int kKeepAliveProbes = 3;
int tcpSocket();
bool keepAliveSettings(int fd, int* idle, int* interval, int* probes); // for tests
int connectTo(int fd, quint32 ipv4, quint16 port);                     // 0, -EINPROGRESS, or -errno
int pendingError(int fd);                                // SO_ERROR of a connecting socket
int bytesAvailable(int fd);                              // bytes waiting, or -errno
int peekOne(int fd);                                     // 1 data, 0 orderly close, or -errno
qint64 receive(int fd, char* buffer, qint64 size);       // bytes, or -errno
qint64 sendBytes(int fd, const char* data, qint64 size); // never raises SIGPIPE
void closeSocket(int fd);

int udpSocket(); // blocking UDP socket, or -errno
int setBroadcast(int fd, bool on);
int sendDatagram(int fd, quint32 ipv4, quint16 port, const QByteArray& data);
int waitReadable(int fd, int timeoutMs); // 1 readable, 0 timed out, or -errno
// Takes one datagram. Returns its full length (which may exceed size; the rest is lost),
// or -errno.
qint64 receiveDatagram(int fd, char* buffer, qint64 size);
quint16 localPort(int fd);

int resolveIpv4(const QString& host, quint32* ipv4); // 0, or -errno when not an IPv4 address
QString errorText(int code);                         // the system's text for an error code
bool wouldBlock(int code);

} // namespace korva::os
