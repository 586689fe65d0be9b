/*
 * Holds one client handle for an account and the queries attached to it. connect opens lazily,
 * with timeouts, utf8mb4, autocommit and READ COMMITTED; on failure it throws DatabaseError with
 * the library's code, stamps the time of the failed attempt and may mark the link lost. linkLost
 * and disconnect close every attached query, walking a copy because a closing query may detach,
 * and then free the handle.
 */
#include "data/Connection.h"

#include "core/Errors.h"
#include "data/Query.h"

#include <algorithm>
#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

namespace korva {

Connection::Connection(Account account)
    : m_account(std::move(account)) {}

Connection::~Connection() {
    disconnect();
}

// Duplicates are not checked; detach removes every copy of the pointer.
void Connection::attach(Query* query) {
    m_queries.push_back(query);
}

void Connection::detach(Query* query) {
    m_queries.erase(std::remove(m_queries.begin(), m_queries.end(), query), m_queries.end());
}

void Connection::connect() {
    // Already connected: nothing to do, so callers may call this before each use.
    if (m_db)
        return;
    MYSQL* db = mysql_init(nullptr);
    if (!db)
        throw Error(QStringLiteral("Out of memory while connecting to the database"));
    const unsigned connectTimeout = kConnectTimeoutSeconds;
    const unsigned readTimeout = kReadTimeoutSeconds;
    const unsigned writeTimeout = kWriteTimeoutSeconds;
    mysql_optionsv(db, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
    mysql_optionsv(db, MYSQL_OPT_READ_TIMEOUT, &readTimeout);
    mysql_optionsv(db, MYSQL_OPT_WRITE_TIMEOUT, &writeTimeout);
    // The character set is chosen before connecting, so the session uses it from the start.
    mysql_optionsv(db, MYSQL_SET_CHARSET_NAME, "utf8mb4");

    const QByteArray host = m_host.toUtf8();
    const QByteArray user = m_account.user.toUtf8();
    const QByteArray password = m_account.password.toUtf8();
    const QByteArray database = m_account.database.toUtf8();
    // An empty host becomes nullptr, which the client library takes as the local host. The &&
    // chain stops at the first failing step, so the error read below is that step's.
    const bool ok = mysql_real_connect(db, host.isEmpty() ? nullptr : host.constData(),
                                       user.constData(), password.constData(), database.constData(),
                                       m_account.port, nullptr, 0) != nullptr &&
                    mysql_autocommit(db, 1) == 0 &&
                    mysql_query(db, "SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED") == 0;
    if (!ok) {
        const unsigned code = mysql_errno(db);
        QString message = QString::fromUtf8(mysql_error(db));
        // The library's words, and what the person at the track can do about them.
        if (code == ER_ACCESS_DENIED_ERROR || code == ER_DBACCESS_DENIED_ERROR)
            message += QStringLiteral(" - check [database] user and password in the settings "
                                      "file (or KORVA_LUMECA_DB_PASSWORD), and that the account "
                                      "may read the database korva");
        // The handle is freed and m_db stays null, so the next connect starts over.
        mysql_close(db);
        // Failure time for attemptFailedRecently; a success below clears it.
        m_failedAttempt.start();
        if (isLinkLost(code))
            m_lost = true;
        throw DatabaseError(code, message);
    }
    m_failedAttempt.invalidate();
    m_db = db;
}

bool Connection::isLinkLost(unsigned code) {
    // Codes meaning the server is unreachable or gone, as opposed to errors in a statement.
    switch (code) {
    case CR_CONNECTION_ERROR:  // 2002
    case CR_CONN_HOST_ERROR:   // 2003
    case CR_SERVER_GONE_ERROR: // 2006
    case CR_SERVER_LOST:       // 2013
    case ER_SERVER_SHUTDOWN:   // 1053
    case ER_CONNECTION_KILLED: // 1927, what a server that shuts down tells its clients
        return true;
    default:
        return false;
    }
}

void Connection::linkLost(Query* failing) {
    m_lost = true;
    const std::vector<Query*> queries = m_queries;
    for (Query* q : queries) {
        // The failing query is marked even if it has already closed itself.
        const bool wasOpen = q->isOpen() || q == failing;
        q->close();
        if (wasOpen)
            q->markClosedByLostLink();
    }
    // The handle may already be null when the link was lost while not connected.
    if (m_db)
        mysql_close(m_db);
    m_db = nullptr;
}

bool Connection::attemptFailedRecently() const {
    // A failure at t counts as recent at t + 999 ms, and no longer at t + 1000 ms.
    return m_failedAttempt.isValid() && m_failedAttempt.elapsed() < 1000;
}

void Connection::disconnect() {
    if (!m_db)
        return;
    // A query may detach while it closes; walk a copy.
    const std::vector<Query*> queries = m_queries;
    for (Query* q : queries)
        q->close();
    mysql_close(m_db);
    m_db = nullptr;
}

} // namespace korva
