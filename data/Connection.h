#pragma once

#include <QString>
#include <vector>

struct st_mysql;

namespace korva {

class Query;

// The connection to the event database, on MariaDB Connector/C. One per program; the queries
// that use it register themselves, so that disconnecting closes every one of them. It asks for
// utf8mb4 text, autocommit and read-committed isolation, and sets connect, read and write
// time-outs so that a server that stops answering gives an error instead of a frozen display.
class Connection {
public:
    static constexpr unsigned kConnectTimeoutSeconds = 5;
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

    st_mysql* handle() const { return m_db; }

    void attach(Query* query);
    void detach(Query* query);

private:
    Account m_account;
    QString m_host;
    st_mysql* m_db = nullptr;
    std::vector<Query*> m_queries;
};

} // namespace korva
