/*
 * Data-driven Qt tests for two text helpers: Query::parseParameters, which rewrites colon-named
 * parameters as positional question marks and lists the names in the order met, and toInteger32,
 * which turns text into a 32-bit int or throws an Error. Each _data slot fills a table, and the
 * slot of the same name fetches its rows one at a time and checks them.
 */
#include "core/Errors.h"
#include "data/IntegerText.h"
#include "data/Query.h"

#include <QTest>

using namespace korva;

class TestQueryText : public QObject {
    Q_OBJECT

private slots:
    void namedParameters_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("prepared");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("one") << "where evento.codigo=:cod_evento"
                             << "where evento.codigo=?" << QStringList{"cod_evento"};
        QTest::newRow("after a blank and two")
            << "where COD_EVENTO=:cod_evento\nAND ( RESULTADOS.COD_CATEGORIA= :cod_categoria)"
            << "where COD_EVENTO=?\nAND ( RESULTADOS.COD_CATEGORIA= ?)"
            << QStringList{"cod_evento", "cod_categoria"};
        // Colons inside single quotes, double quotes and backticks are left as written; only the
        // bare :v becomes a placeholder.
        QTest::newRow("inside quotes")
            << "where a = ':x' and b = \":y\" and `c:z` = :v"
            << "where a = ':x' and b = \":y\" and `c:z` = ?" << QStringList{"v"};
        // The backslash-escaped quote does not end the quoted text, so :x stays literal and only
        // :b is taken.
        QTest::newRow("escaped quote") << "where a = 'it\\'s :x' and b=:b"
                                       << "where a = 'it\\'s :x' and b=?" << QStringList{"b"};
        // A colon with no name after it is kept as it is and adds no parameter.
        QTest::newRow("lone colon") << "select ':' , 1 : 2"
                                    << "select ':' , 1 : 2" << QStringList{};
        // A repeated name is listed at each place it occurs, since each ? is bound by its
        // position.
        QTest::newRow("same name twice") << ":a+:a"
                                         << "?+?" << QStringList{"a", "a"};
    }
    void namedParameters() {
        QFETCH(QString, sql);
        QFETCH(QString, prepared);
        QFETCH(QStringList, names);
        const Query::Parsed p = Query::parseParameters(sql);
        QCOMPARE(p.sql, prepared);
        QCOMPARE(p.parameters, names);
    }

    void integerConversion_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("expected");
        QTest::newRow("12") << "12" << true << 12;
        QTest::newRow("leading blank and minus") << " -7" << true << -7;
        QTest::newRow("plus") << "+3" << true << 3;
        QTest::newRow("largest") << "2147483647" << true << 2147483647;
        // The minimum is built through a long long because 2147483648 does not fit an int before
        // the minus is applied.
        QTest::newRow("smallest") << "-2147483648" << true << int(-2147483648LL);
        QTest::newRow("leading zeros") << "007" << true << 7;
        QTest::newRow("trailing letter") << "12a" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("too big") << "99999999999" << false << 0;
        QTest::newRow("one past the largest") << "2147483648" << false << 0;
        // Leading spaces are accepted, but trailing blanks and a leading tab are not.
        QTest::newRow("trailing blank") << "12 " << false << 0;
        QTest::newRow("leading tab") << "\t5" << false << 0;
        QTest::newRow("sign alone") << "-" << false << 0;
        QTest::newRow("blanks alone") << "   " << false << 0;
        QTest::newRow("many digits") << QString(400, QLatin1Char('9')) << false << 0;
    }
    void integerConversion() {
        QFETCH(QString, value);
        QFETCH(bool, valid);
        QFETCH(int, expected);
        if (valid) {
            QCOMPARE(toInteger32(value), expected);
            return;
        }
        try {
            toInteger32(value);
            QFAIL("no error");
        } catch (const Error& e) {
            // Invalid input must throw an Error whose message quotes the input exactly as given,
            // blanks included.
            QCOMPARE(e.message(), QStringLiteral("'%1' is not a valid integer value").arg(value));
        }
    }
};

QTEST_GUILESS_MAIN(TestQueryText)
#include "test_query_text.moc"
