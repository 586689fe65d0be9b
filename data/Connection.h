#pragma once

#include "core/Errors.h"

#include <QElapsedTimer>
#include <QString>
#include <vector>

struct st_mysql;

namespace korva {

class Query;

// A failure reported by the client library, with its error number.
class DatabaseError : public Error {
public:
    DatabaseError(unsigned code, const QString& message)
        : Error(message)
        , m_code(code) {}
    unsigned code() const noexcept { return m_code; }

private:
    unsigned m_code;
};

// The connection to the event database, on MariaDB Connector/C. One per program; the queries
// that use it register themselves, so that disconnecting closes every one of them. It asks for
// utf8mb4 text, autocommit and read-committed isolation, and sets connect, read and write
// time-outs so that a server that stops answering gives an error instead of a frozen display.
//
// A failure that says the server is gone (it cannot be reached, it went away or shut down)
// leaves the connection not connected, with every query closed, so that the next use connects
// afresh instead of failing on a dead link for the rest of the day. The connection then counts
// as lost until the event's data has been opened again.
class Connection {
public:
    // Short: every connection attempt blocks the GUI thread.
    static constexpr unsigned kConnectTimeoutSeconds = 2;
    static constexpr unsigned kReadTimeoutSeconds = 30;
    static constexpr unsigned kWriteTimeoutSeconds = 30;

    struct Account {
        quint16 port = 0; // 0: the client library's default
        QString database = QStringLiteral("korva");
        QString user;
        QString password; // never logged
    };

    explicit Connection(Account account);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Empty as created: the client library's default host.
    const QString& hostName() const { return m_host; }
    void setHostName(const QString& host) { m_host = host; }

    bool isConnected() const { return m_db != nullptr; }
    // Throws Error with the client library's text when the server refuses or cannot be reached.
    void connect();
    // Closes every query on this connection first. Does nothing when not connected.
    void disconnect();

    // Whether a client library error number says that the link to the server is gone.
    static bool isLinkLost(unsigned code);
    // The link is gone: closes every query, marking those that were open (and the one whose
    // open failed) as closed by the loss, and forgets the dead handle.
    void linkLost(Query* failing = nullptr);
    // Lost since the event's data was last opened.
    bool lost() const { return m_lost; }
    void clearLost() { m_lost = false; }
    // A connection attempt failed within the last second: uses that connect only on the side
    // (a board reset's photo lookup) do not try again at once.
    bool attemptFailedRecently() const;

    st_mysql* handle() const { return m_db; }

    void attach(Query* query);
    void detach(Query* query);

private:
    Account m_account;
    QString m_host;
    st_mysql* m_db = nullptr;
    std::vector<Query*> m_queries;
    bool m_lost = false;
    QElapsedTimer m_failedAttempt;
};

} // namespace korva
