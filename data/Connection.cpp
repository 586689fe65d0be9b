#include "data/Connection.h"

#include "core/Errors.h"
#include "data/Query.h"

#include <algorithm>
#include <mysql.h>

namespace korva {

Connection::Connection(Account account)
    : m_account(std::move(account)) {}

Connection::~Connection() {
    disconnect();
}

void Connection::attach(Query* query) {
    m_queries.push_back(query);
}

void Connection::detach(Query* query) {
    m_queries.erase(std::remove(m_queries.begin(), m_queries.end(), query), m_queries.end());
}

void Connection::connect() {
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
    mysql_optionsv(db, MYSQL_SET_CHARSET_NAME, "utf8mb4");

    const QByteArray host = m_host.toUtf8();
    const QByteArray user = m_account.user.toUtf8();
    const QByteArray password = m_account.password.toUtf8();
    const QByteArray database = m_account.database.toUtf8();
    const bool ok = mysql_real_connect(db, host.isEmpty() ? nullptr : host.constData(),
                                       user.constData(), password.constData(), database.constData(),
                                       m_account.port, nullptr, 0) != nullptr &&
                    mysql_autocommit(db, 1) == 0 &&
                    mysql_query(db, "SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED") == 0;
    if (!ok) {
        const QString message = QString::fromUtf8(mysql_error(db));
        mysql_close(db);
        throw Error(message);
    }
    m_db = db;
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
