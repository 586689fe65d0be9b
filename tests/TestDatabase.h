#pragma once

// The project's private MariaDB server, as the ctest fixture started it (scripts/db.sh). A
// test that cannot reach it fails: it never skips.

#include "TestSettings.h"

#include <QFile>
#include <QString>
#include <QTest>
#include <mysql.h>

namespace korva::test {

inline QString dbDir() {
    return qEnvironmentVariable("KORVA_TEST_DB_DIR");
}

inline quint16 dbPort() {
    QFile f(dbDir() + QStringLiteral("/port"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return quint16(f.readAll().trimmed().toUInt());
}

// Settings that point the program at the private server with the display's own account.
inline Settings dbSettings() {
    Settings s = loopbackSettings();
    s.databasePort = dbPort();
    s.databaseUser = QStringLiteral("korva");
    s.databasePassword = qEnvironmentVariable("KORVA_DB_PASSWORD", QStringLiteral("korva-test"));
    return s;
}

// A connection with write rights, for fixture rows.
class Admin {
public:
    explicit Admin(quint16 port = dbPort()) {
        m_db = mysql_init(nullptr);
        mysql_optionsv(m_db, MYSQL_SET_CHARSET_NAME, "utf8mb4");
        const QByteArray password =
            qEnvironmentVariable("KORVA_DB_ADMIN_PASSWORD", QStringLiteral("korva-admin-test"))
                .toUtf8();
        if (!mysql_real_connect(m_db, "127.0.0.1", "korva_admin", password.constData(), "korva",
                                port, nullptr, 0)) {
            m_error = QString::fromUtf8(mysql_error(m_db));
            mysql_close(m_db);
            m_db = nullptr;
        }
    }
    ~Admin() {
        if (m_db)
            mysql_close(m_db);
    }
    bool ok() const { return m_db != nullptr; }
    QString error() const {
        return QStringLiteral("no test database (KORVA_TEST_DB_DIR=%1, port %2): %3; run the "
                              "tests through ctest, which starts it")
            .arg(dbDir())
            .arg(dbPort())
            .arg(m_error);
    }
    bool exec(const QString& sql) {
        const QByteArray s = sql.toUtf8();
        if (mysql_real_query(m_db, s.constData(), s.size()) == 0)
            return true;
        m_error = QString::fromUtf8(mysql_error(m_db)) + QStringLiteral(" in: ") + sql;
        return false;
    }
    QString lastError() const { return m_error; }

private:
    MYSQL* m_db = nullptr;
    QString m_error;
};

} // namespace korva::test

#define KORVA_REQUIRE_DB(admin) QVERIFY2((admin).ok(), qPrintable((admin).error()))
#define KORVA_EXEC(admin, sql) QVERIFY2((admin).exec(sql), qPrintable((admin).lastError()))
