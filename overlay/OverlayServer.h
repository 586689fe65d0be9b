#pragma once

#include "overlay/BoardFrames.h"

#include <QAbstractHttpServer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QTimer>

class QWebSocket;

namespace korva {

class HiddenLog;
class TfrmPrincipal;

// The optional streaming output: a read-only web server on one configured address that
// serves a page showing the board with real transparency, the board as a PNG, and a WebSocket
// that follows the board live. It runs on the GUI thread's event loop like everything else.
//
// With no WebSocket client it does nothing at all between requests: no timer, no event
// filter. With clients it watches the window's update requests, renders at most 60 frames a
// second, and sends each client only the rectangle that changed since the last frame.
class OverlayServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    static constexpr int kMaxClients = 8;
    // A client whose unsent bytes pass this is dropped rather than buffered without bound:
    // about a dozen whole frames.
    static constexpr qint64 kMaxUnsentBytes = 4 * 1024 * 1024;
    static constexpr int kMinFrameIntervalMs = 17; // at most 60 updates a second

    struct Address {
        QHostAddress host;
        quint16 port = 0;
        QString problem; // empty when the value is usable
    };
    // "ADDRESS:PORT" with a numeric IPv4 address, or "[IPv6]:PORT"; port 1 to 65535.
    static Address parseListen(const QString& value);
    // What keeps the overlay from listening on the value (a bad value, a port in use); empty
    // when it can.
    static QString listenProblem(const QString& value);

    OverlayServer(TfrmPrincipal& window, HiddenLog& log, QObject* parent = nullptr);
    ~OverlayServer() override;

    // Listens on the configured value; false, with the reason in the log, when it cannot.
    bool start(const QString& listen);
    quint16 port() const;
    int clientCount() const { return int(m_clients.size()); }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Client {
        QWebSocket* socket = nullptr;
        qint64 unsent = 0;
        QString peer;
    };

    void acceptClients();
    void removeClient(QWebSocket* socket);
    void watch(bool on);
    void scheduleFrame();
    // Renders, and sends what changed to every client (the whole frame to a new one).
    void sendFrame(QWebSocket* newcomer = nullptr);
    void sendTo(Client& client, const QByteArray& message);

    TfrmPrincipal& m_window;
    HiddenLog& m_log;
    BoardFrames m_frames;
    QTcpServer* m_listener = nullptr;
    QList<Client> m_clients;
    QImage m_lastSent;
    QTimer m_frameTimer;
    QElapsedTimer m_sinceFrame;
    bool m_watching = false;
};

} // namespace korva
