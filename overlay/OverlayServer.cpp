/*
 * Serves the board over HTTP and WebSocket on the GUI thread. GET / returns the embedded page, GET
 * /board.png returns a freshly rendered full frame, and WebSocket clients receive update messages
 * built by BoardFrames. The first client installs an event filter on the window. Each update
 * request it sees arms a single-shot timer that keeps frames at least kMinFrameIntervalMs apart;
 * when the timer fires, the frame is rendered, compared with the last one sent, and the changed
 * rectangle is sent. Queued bytes per client are tracked through bytesWritten, and when the last
 * client leaves, the filter, timer and stored frame are dropped.
 */
#include "overlay/OverlayServer.h"

#include "board/TfrmPrincipal.h"
#include "core/HiddenLog.h"

#include <QEvent>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpServer>
#include <QWebSocket>

namespace korva {

namespace {

// The page: a canvas of the board's size, scaled to the source with its aspect kept, on a
// transparent background. It draws each update message's PNG at its place, in order, and
// reconnects when the display restarts. window.korvaFrames counts the messages drawn.
QByteArray page() {
    return QByteArrayLiteral(R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>KORVA - Lumeca overlay</title>
<style>
html, body { margin: 0; height: 100%; background: transparent; overflow: hidden; }
canvas { display: block; width: 100vw; height: 100vh; object-fit: contain; }
</style></head>
<body><canvas id="board" width="1320" height="631"></canvas>
<script>
"use strict";
const canvas = document.getElementById("board");
const g = canvas.getContext("2d");
window.korvaFrames = 0;
let queue = Promise.resolve();
function draw(data) {
  const v = new DataView(data);
  const x = v.getUint16(0), y = v.getUint16(2), w = v.getUint16(4), h = v.getUint16(6);
  return createImageBitmap(new Blob([data.slice(8)], { type: "image/png" })).then(bitmap => {
    g.clearRect(x, y, w, h);
    g.drawImage(bitmap, x, y);
    bitmap.close();
    window.korvaFrames++;
  });
}
function connect() {
  const ws = new WebSocket("ws://" + location.host + "/board");
  ws.binaryType = "arraybuffer";
  ws.onmessage = e => { queue = queue.then(() => draw(e.data)).catch(() => {}); };
  ws.onclose = () => setTimeout(connect, 1000);
}
connect();
</script></body></html>
)");
}

QString peerOf(const QWebSocket* s) {
    return QStringLiteral("%1:%2").arg(s->peerAddress().toString()).arg(s->peerPort());
}

} // namespace

OverlayServer::Address OverlayServer::parseListen(const QString& value) {
    Address a;
    const QString v = value.trimmed();
    // The last colon is used so that an IPv6 host keeps its own colons. For "[::1]:8080", host is
    // "[::1]" and the port text is "8080".
    const qsizetype colon = v.lastIndexOf(QLatin1Char(':'));
    // Catches both a missing colon (-1) and an empty host (":8080" gives 0).
    if (colon <= 0) {
        a.problem = QStringLiteral("'%1' is not ADDRESS:PORT").arg(value);
        return a;
    }
    QString host = v.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    const uint port = v.mid(colon + 1).toUInt(&ok);
    if (!ok || port < 1 || port > 65535) {
        a.problem =
            QStringLiteral("'%1': the port is not a whole number from 1 to 65535").arg(value);
        return a;
    }
    // setAddress takes only numeric addresses; a host name such as "localhost" is rejected here.
    if (!a.host.setAddress(host)) {
        a.problem = QStringLiteral("'%1': '%2' is not a numeric IP address").arg(value, host);
        return a;
    }
    a.port = quint16(port);
    return a;
}

QString OverlayServer::listenProblem(const QString& value) {
    const Address a = parseListen(value);
    if (!a.problem.isEmpty())
        return a.problem;
    // The probe actually binds and is released when it goes out of scope, so the answer reflects
    // whether the port is free right now.
    QTcpServer probe;
    if (!probe.listen(a.host, a.port))
        return QStringLiteral("cannot listen on %1: %2").arg(value, probe.errorString());
    return {};
}

OverlayServer::OverlayServer(TfrmPrincipal& window, HiddenLog& log, QObject* parent)
    : QAbstractHttpServer(parent)
    , m_window(window)
    , m_log(log)
    , m_frames(window) {
    // Single-shot: each frame is armed anew by scheduleFrame, so the timer never runs while
    // nothing changes.
    m_frameTimer.setSingleShot(true);
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_frameTimer, &QTimer::timeout, this, [this] { sendFrame(); });
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this,
            &OverlayServer::acceptClients);
}

OverlayServer::~OverlayServer() {
    // Removes the event filter and stops the timer before the sockets go away.
    watch(false);
    for (const Client& c : std::as_const(m_clients)) {
        // Disconnecting first keeps removeClient from running on a socket that is being deleted.
        QObject::disconnect(c.socket, nullptr, this, nullptr);
        delete c.socket;
    }
}

bool OverlayServer::start(const QString& listen) {
    const Address a = parseListen(listen);
    QString problem = a.problem;
    if (problem.isEmpty()) {
        m_listener = new QTcpServer(this);
        if (!m_listener->listen(a.host, a.port)) {
            problem =
                QStringLiteral("cannot listen on %1: %2").arg(listen, m_listener->errorString());
            delete m_listener;
            m_listener = nullptr;
        }
    }
    if (!problem.isEmpty()) {
        const QString line =
            QStringLiteral("Setting overlay/listen: %1; the overlay is off").arg(problem);
        qWarning("KORVA - Lumeca: %s", qUtf8Printable(line));
        m_log.append(line);
        return false;
    }
    // Only a listener that is actually listening is handed to the HTTP server.
    bind(m_listener);
    qInfo("KORVA - Lumeca: overlay on http://%s/", qUtf8Printable(listen.trimmed()));
    return true;
}

quint16 OverlayServer::port() const {
    return m_listener ? m_listener->serverPort() : 0;
}

bool OverlayServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    // Qt 6.4 shows a WebSocket upgrade here before it takes the connection over: an answer
    // written now would reach the client ahead of the handshake.
    if (request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0)
        return true;
    QHttpServerResponder responder = makeResponder(request, socket);
    // Read-only: nothing a request says can change the display.
    if (request.method() != QHttpServerRequest::Method::Get) {
        responder.write(QHttpServerResponder::StatusCode::MethodNotAllowed);
        return true;
    }
    const QString path = request.url().path();
    if (path == QLatin1String("/")) {
        responder.write(
            page(), {{"Content-Type", "text/html; charset=utf-8"}, {"Cache-Control", "no-store"}});
    } else if (path == QLatin1String("/board.png")) {
        // Rendered on each request, independent of the WebSocket clients and of m_lastSent.
        responder.write(BoardFrames::png(m_frames.render()),
                        {{"Content-Type", "image/png"}, {"Cache-Control", "no-store"}});
    } else {
        responder.write(QHttpServerResponder::StatusCode::NotFound);
    }
    return true;
}

void OverlayServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

void OverlayServer::acceptClients() {
    while (hasPendingWebSocketConnections()) {
        // release takes ownership from the server; the parent set below makes the socket die with
        // this object.
        QWebSocket* s = nextPendingWebSocketConnection().release();
        if (!s)
            return;
        s->setParent(this);
        // Extra connections are closed with a reason and freed later, and the loop goes on to
        // drain the rest of the queue.
        if (m_clients.size() >= kMaxClients) {
            m_log.append(QStringLiteral("Overlay: client %1 refused: already %2 clients")
                             .arg(peerOf(s))
                             .arg(kMaxClients));
            s->close(QWebSocketProtocol::CloseCodePolicyViolated,
                     QStringLiteral("too many clients"));
            s->deleteLater();
            continue;
        }
        m_clients << Client{s, 0, peerOf(s)};
        connect(s, &QWebSocket::disconnected, this, [this, s] { removeClient(s); });
        // Decreases the queued byte count by what the socket reports written, never below zero.
        connect(s, &QWebSocket::bytesWritten, this, [this, s](qint64 written) {
            for (Client& c : m_clients)
                if (c.socket == s)
                    c.unsent = std::max<qint64>(0, c.unsent - written);
        });
        // The page never talks; anything it sends is read and dropped.
        watch(true);
        // The newcomer gets the whole frame, while the existing clients get only what changed in
        // the same render.
        sendFrame(s);
    }
}

void OverlayServer::removeClient(QWebSocket* socket) {
    for (qsizetype i = 0; i < m_clients.size(); ++i) {
        if (m_clients.at(i).socket == socket) {
            m_clients.removeAt(i);
            QObject::disconnect(socket, nullptr, this, nullptr);
            socket->deleteLater();
            break;
        }
    }
    // With no clients left, watch(false) also clears m_lastSent, so the next client starts from a
    // full frame.
    if (m_clients.isEmpty())
        watch(false);
}

void OverlayServer::watch(bool on) {
    if (on == m_watching)
        return;
    m_watching = on;
    if (on) {
        m_window.installEventFilter(this);
    } else {
        m_window.removeEventFilter(this);
        m_frameTimer.stop();
        // Dropping the last frame makes the next sendFrame treat the whole frame as changed.
        m_lastSent = QImage();
    }
}

bool OverlayServer::eventFilter(QObject* watched, QEvent* event) {
    // Any widget of the window that needs painting asks the window for an update first.
    if (watched == &m_window && event->type() == QEvent::UpdateRequest)
        scheduleFrame();
    // Returning false lets the window go on to process the event and paint as usual.
    return false;
}

void OverlayServer::scheduleFrame() {
    // Requests arriving while a frame is already scheduled are folded into that frame.
    if (m_frameTimer.isActive())
        return;
    // Before the first frame, the elapsed time counts as a full interval, so the delay is 0. If 5
    // ms have passed since the last frame, the timer waits 12 ms.
    const qint64 since = m_sinceFrame.isValid() ? m_sinceFrame.elapsed() : kMinFrameIntervalMs;
    m_frameTimer.start(int(std::max<qint64>(0, kMinFrameIntervalMs - since)));
}

void OverlayServer::sendFrame(QWebSocket* newcomer) {
    if (m_clients.isEmpty())
        return;
    // The interval is measured from the start of each render.
    m_sinceFrame.start();
    const QImage frame = m_frames.render();
    const QRect changed =
        m_lastSent.isNull() ? frame.rect() : BoardFrames::changedRect(m_lastSent, frame);
    QByteArray update;
    if (!changed.isEmpty())
        update = BoardFrames::message(frame, changed);
    QByteArray whole;
    if (newcomer)
        whole = changed == frame.rect() ? update : BoardFrames::message(frame, frame.rect());
    m_lastSent = frame;
    // A copy: sending may drop a client, which changes the list.
    const QList<Client> clients = m_clients;
    for (const Client& c : clients) {
        const QByteArray& m = c.socket == newcomer ? whole : update;
        if (m.isEmpty())
            continue;
        // The live entry is looked up again because sendTo updates its unsent count, and an
        // earlier send may have removed clients from the list.
        for (Client& live : m_clients)
            if (live.socket == c.socket) {
                sendTo(live, m);
                break;
            }
    }
}

void OverlayServer::sendTo(Client& client, const QByteArray& message) {
    // For example, a client with 4,000,000 bytes queued, given a 300,000-byte message, passes
    // 4,194,304 and is dropped.
    if (client.unsent + message.size() > kMaxUnsentBytes) {
        m_log.append(QStringLiteral("Overlay: client %1 dropped: %2 bytes not yet sent to it")
                         .arg(client.peer)
                         .arg(client.unsent));
        // The socket is saved first because removeClient erases the entry that client refers to.
        QWebSocket* s = client.socket;
        s->abort();
        removeClient(s);
        return;
    }
    // sendBinaryMessage returns the number of bytes it queued; bytesWritten later subtracts them
    // again.
    client.unsent += client.socket->sendBinaryMessage(message);
}

} // namespace korva
