#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <functional>

class QHostInfo;

namespace korva {

// The asynchronous TCP client the display keeps to the controller, on a non-blocking OS socket
// watched by QSocketNotifier, with its notifications on the GUI thread:
// - Active is true from the moment a connection is established (set before the connect
//   notification) until its end is notified (set false before the disconnect notification);
//   while a lookup or an attempt is under way it is false.
// - Activating while active does nothing; activating while an attempt is under way abandons
//   and closes that attempt and starts afresh, so there is never more than one connection.
// - A host change is refused while active; the same host (without regard to case) is no change.
// - When the peer closes, the disconnect notification runs while the connection is still open,
//   so it can send a farewell; it may send once, and a failure of that send starts nothing.
// - An error on an established connection ends it: error notification, then disconnect
//   notification, then close. A failed attempt gives the error notification only.
// - After an error notification the failure is raised as an Error, so it reaches the exception
//   sink: "Asynchronous socket error %d" for a failed attempt and for an error that comes with
//   the connection's notification (a reset), the failed call's form for a failed send, receive
//   or name lookup. Destroying the socket closes it without notifications.
class ClientSocket : public QObject {
    Q_OBJECT
public:
    enum class ErrorEvent { General, Send, Receive, Connect, Disconnect, Accept, Lookup };

    explicit ClientSocket(const QString& host, quint16 port, QObject* parent = nullptr);
    ~ClientSocket() override;

    const QString& host() const { return m_host; }
    void setHost(const QString& host);
    quint16 port() const { return m_port; }
    void setPort(quint16 port) { m_port = port; }

    bool active() const { return m_state == State::Connected; }
    void setActive(bool active);
    bool attemptUnderWay() const {
        return m_state == State::LookingUp || m_state == State::Connecting;
    }

    // How long an attempt may take before it fails as timed out.
    void setConnectTimeout(int ms) { m_connectTimeoutMs = ms; }

    // Sends the bytes on the established connection; nothing without one. A send the system
    // cannot take at once is dropped.
    void send(const QByteArray& bytes);
    // Every byte waiting now; empty when none.
    QByteArray readAll();
    // The OS socket of the connection or attempt, -1 without one (tests).
    int descriptor() const { return m_fd; }

    std::function<void()> onConnect;
    std::function<void()> onDisconnect;
    std::function<void()> onRead;
    std::function<void(ErrorEvent event, int& code)> onError;

private:
    enum class State { Idle, LookingUp, Connecting, Connected, Closing };

    void startAttempt();
    void lookedUp(const QHostInfo& info, quint64 attempt);
    void connectNow(quint32 ipv4);
    void writable();
    void readable();
    void attemptFailed(int code);
    void connectionFailed(ErrorEvent event, int code, const QString& message);
    void closedByPeer();
    void finishClose();
    void abandon();
    void closeSocket();

    QString m_host;
    quint16 m_port;
    int m_connectTimeoutMs = 20000;
    State m_state = State::Idle;
    int m_fd = -1;
    quint64 m_attempt = 0;
    int m_lookupId = -1;
    bool m_farewellSent = false;
    QString m_farewellError;
    QPointer<QSocketNotifier> m_readNotifier;
    QPointer<QSocketNotifier> m_writeNotifier;
    QTimer m_connectTimer;
};

} // namespace korva
