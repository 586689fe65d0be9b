/*
 * Integration tests of the TDM data module and its Query cursors against a test database.
 * initTestCase inserts fixture rows with codes from 900 up. Tests that call AbreDadosEvento first
 * use pointOrganizerAt to set the organizer's open event. From it the chain reads the event, its
 * championship's categories, the ranking of the current category and the data of the current
 * ranked vehicle. Other tests cover cursor moves, closed queries, connection failures, declared
 * columns and reopening a pilot query from text, and cleanupTestCase resets the open event at the
 * end.
 */
#include "TestDatabase.h"
#include "core/Errors.h"
#include "data/TDM.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>

using namespace korva;
using namespace korva::test;

namespace {

// Fixture rows, all with codes from 900 up: championship 900 with four listed categories
// (Alfa, Bravo without results, Charlie, Delta with a tie) and three that must never be
// listed; championship 910 without categories.
const char* const kFixture[] = {
    "DELETE FROM RESULTADOS WHERE COD_EVENTO >= 900",
    "DELETE FROM VEICULO WHERE CODIGO >= 900",
    "DELETE FROM categoria WHERE CODIGO >= 900",
    "DELETE FROM evento WHERE codigo >= 900",
    "DELETE FROM campeonato WHERE codigo >= 900",
    "INSERT INTO campeonato VALUES (900, 'Copa de Teste'), (910, 'Copa Vazia')",
    "INSERT INTO evento VALUES (900, 900, 201, 'Etapa de Teste', '2026-12-01', 'Pista'),"
    " (901, 900, 201, 'Etapa Anterior', '2026-11-01', 'Pista'),"
    " (910, 910, 201, 'Etapa Vazia', '2026-12-01', 'Pista')",
    "INSERT INTO categoria (CODIGO, CATEGORIA, COD_CAMPEONATO, LISTA, MATA_MATA, SHARKTANK) VALUES"
    " (903, 'Charlie', 900, 'N', 'N', 'N'), (901, 'Alfa', 900, 'N', 'N', 'N'),"
    " (907, 'Delta', 900, 'N', 'N', 'N'), (902, 'Bravo', 900, 'N', 'N', 'N'),"
    " (904, 'Aaa Lista', 900, 'S', 'N', 'N'), (905, 'Aab Mata', 900, 'N', NULL, 'N'),"
    " (906, 'Aac Shark', 900, 'N', 'N', 'S')",
    "INSERT INTO VEICULO (CODIGO, PLACA, VEICULO, PILOTO, APELIDO, DT_HR_CAD) VALUES"
    " (901, '901', 'Opala', 'Ângelo Brandão Falcão', 'Anjo', '2026-01-01 08:00:00'),"
    " (902, '902', 'Gol', 'Inês Simões', NULL, '2026-01-01 08:00:00'),"
    " (903, '903', 'Uno', 'Otávio Peixoto', NULL, '2026-01-01 08:00:00'),"
    " (904, '904', 'Fusca', 'Débora Lopes', NULL, '2026-01-01 08:00:00'),"
    " (905, '905', 'Passat', 'Cássio Sousa', NULL, '2026-01-01 08:00:00')",
    // Alfa: 902 best 8.1 (its 5.0 is a training run), 901 9.5, 903 10.0 (its 6.0 has no heat,
    // its 0 is no time); 904 has only runs to leave out; 905 ran at another event.
    "INSERT INTO RESULTADOS (COD_EVENTO, COD_CATEGORIA, COD_VEICULO, BATERIA, tfinal, status)"
    " VALUES (900, 901, 901, '1', 9.5, 'Valido'), (900, 901, 901, '2', 9.7, 'Valido'),"
    " (900, 901, 902, '1', 8.1, 'Valido'), (900, 901, 902, 'T', 5.0, 'Valido'),"
    " (900, 901, 903, '2', 10.0, 'Valido'), (900, 901, 903, NULL, 6.0, 'Valido'),"
    " (900, 901, 903, '3', 0, 'Valido'),"
    " (900, 901, 904, '1', -1, 'Valido'), (900, 901, 904, '2', NULL, 'Valido'),"
    " (900, 901, 904, '3', 4.0, 'Queimou'), (901, 901, 905, '1', 3.0, 'Valido'),"
    " (900, 903, 905, '1', 7.0, 'Valido'),"
    " (900, 907, 901, '1', 8.888, 'Valido'), (900, 907, 902, '2', 8.888, 'Valido'),"
    " (900, 904, 901, '1', 7.5, 'Valido'), (900, 905, 901, '1', 7.5, 'Valido'),"
    " (900, 906, 901, '1', 7.5, 'Valido')",
};

// Listens on port 0 so the system picks a free loopback port, then closes the listener and returns
// that number, so a connect to it finds nobody listening.
quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// Collects COD_VEICULO from the first row to eof and leaves the query at eof, so a caller that
// wants a row again moves back with first.
QList<qint32> rankingVehicles(Query& ranking) {
    QList<qint32> out;
    ranking.first();
    while (!ranking.eof()) {
        out << ranking.asInteger(QStringLiteral("COD_VEICULO"));
        ranking.next();
    }
    return out;
}

} // namespace

class TestData : public QObject {
    Q_OBJECT

    void pointOrganizerAt(int event) {
        // The update has no where clause, so every ORGANIZADOR row gets the given open event
        // through the admin connection.
        Admin admin;
        KORVA_REQUIRE_DB(admin);
        KORVA_EXEC(admin, QStringLiteral("UPDATE ORGANIZADOR SET COD_EVENTO_ABERTO=%1").arg(event));
    }

private slots:
    // The deletes run from results up to championships, children before parents, and clear an
    // earlier run's rows, so each run inserts into the same state.
    void initTestCase() {
        Admin admin;
        KORVA_REQUIRE_DB(admin);
        for (const char* sql : kFixture)
            KORVA_EXEC(admin, QString::fromUtf8(sql));
    }

    // Points the organizer back at event 3 once the suite ends, undoing the event changes the
    // tests made.
    void cleanupTestCase() { pointOrganizerAt(3); }

    void cursorRules_data() {
        QTest::addColumn<int>("championship");
        QTest::addColumn<QString>("moves");
        QTest::addColumn<int>("position");
        QTest::addColumn<bool>("eof");
        QTest::addColumn<int>("scrolls");
        // Championship 900 lists four categories; 999 lists none.
        const struct {
            // Space-separated moves. pos, scrolls and eof are what championship 900 must show
            // afterwards, and emptyScrolls is the afterScroll count for championship 999, where
            // position is always -1 and eof always true.
            const char* moves;
            int pos, scrolls;
            bool eof;
            int emptyScrolls;
        } rows[] = {
            {"open", 0, 1, false, 0},
            {"open first", 0, 2, false, 1},
            {"open last", 3, 2, true, 1},
            {"open next", 1, 2, false, 0},
            {"open last next", 3, 2, true, 1},
            {"open next next next", 3, 4, false, 0},
            {"open next next next next", 3, 5, true, 0},
            {"open next next next next next", 3, 5, true, 0},
            {"open last first", 0, 3, false, 2},
        };
        // Traces from the rows: open lands on row 0 and counts one scroll, and last sets eof on
        // row 3. Next at eof neither moves nor counts. The fourth next from row 0 stays on row 3,
        // sets eof and still counts, taking scrolls from 4 to 5, and a fifth next adds nothing. On
        // the empty query, open counts no scroll, but first and last count one each.
        for (const auto& r : rows) {
            QTest::addRow("%s", r.moves) << 900 << r.moves << r.pos << r.eof << r.scrolls;
            QTest::addRow("empty: %s", r.moves) << 999 << r.moves << -1 << true << r.emptyScrolls;
        }
    }
    void cursorRules() {
        QFETCH(int, championship);
        QFETCH(QString, moves);
        QFETCH(int, position);
        QFETCH(bool, eof);
        QFETCH(int, scrolls);
        const Settings settings = dbSettings();
        TDM dm(settings);
        // Queries opened directly need the host set here; AbreDadosEvento sets it on its own.
        dm.Zconet.setHostName(QStringLiteral("127.0.0.1"));
        int scrolled = 0;
        // Counts every afterScroll notification that the moves raise.
        dm.qryCateg.afterScroll = [&] { ++scrolled; };
        dm.qryCateg.setParam(QStringLiteral("COD_CAMPEONATO"), championship);
        for (const QString& move : moves.split(QLatin1Char(' '))) {
            if (move == QLatin1String("open"))
                dm.qryCateg.open();
            else if (move == QLatin1String("first"))
                dm.qryCateg.first();
            else if (move == QLatin1String("last"))
                dm.qryCateg.last();
            else
                dm.qryCateg.next();
        }
        QCOMPARE(dm.qryCateg.position(), position);
        QCOMPARE(dm.qryCateg.eof(), eof);
        QCOMPARE(scrolled, scrolls);
        // The record count does not depend on the moves: four listed categories or none.
        QCOMPARE(dm.qryCateg.recordCount(), championship == 900 ? 4 : 0);
    }

    void closedQueryFailsMovesAndReadsEmpty() {
        const Settings settings = dbSettings();
        TDM dm(settings);
        Query& q = dm.qryDadosVeiculo;
        // The second round checks that a query opened and then closed behaves like one that was
        // never opened.
        for (int round = 0; round < 2; ++round) {
            QVERIFY_THROWS_EXCEPTION(Error, q.first());
            QVERIFY_THROWS_EXCEPTION(Error, q.last());
            QVERIFY_THROWS_EXCEPTION(Error, q.next());
            QVERIFY_THROWS_EXCEPTION(Error, q.recordCount());
            // Reads of declared fields on a closed query give zero and empty text without
            // throwing, while moves and recordCount throw.
            QCOMPARE(q.asInteger(QStringLiteral("codigo")), 0);
            QCOMPARE(q.asText(QStringLiteral("PILOTO")), QString());
            QVERIFY(q.eof());
            // Opened once (which connects by itself) and closed again: the same.
            dm.Zconet.setHostName(QStringLiteral("127.0.0.1"));
            q.setParam(QStringLiteral("cod_veiculo"), 901);
            q.open();
            QCOMPARE(q.asText(QStringLiteral("piloto")), QStringLiteral("Ângelo Brandão Falcão"));
            q.close();
        }
        // An undeclared field name throws, even where declared fields read as empty.
        QVERIFY_THROWS_EXCEPTION(Error, q.asInteger(QStringLiteral("NOT_DECLARED")));
    }

    void chainFollowsCategoriesAndRanking() {
        pointOrganizerAt(900);
        const Settings settings = dbSettings();
        TDM dm(settings);
        dm.AbreDadosEvento();

        // Listed categories only, in name order; the open stands on the first.
        QCOMPARE(dm.qryEvento.asInteger(QStringLiteral("CODIGO")), 900);
        QCOMPARE(dm.qryCateg.asText(QStringLiteral("CATEGORIA")), QStringLiteral("Alfa"));
        QCOMPARE(dm.qryCateg.recordCount(), 4);

        // Alfa's ranking: best valid time per vehicle, ascending, runs to leave out left out.
        QCOMPARE(dm.qryListaPilotos.param(QStringLiteral("cod_categoria")), 901);
        QCOMPARE(dm.qryListaPilotos.param(QStringLiteral("cod_evento")), 900);
        // The vehicle query follows the ranking's current row, the first of which is vehicle 902.
        QCOMPARE(dm.qryDadosVeiculo.asInteger(QStringLiteral("CODIGO")), 902);
        // 902's 5.0 was run in heat 'T' and is not counted, which leaves 8.1.
        QCOMPARE(dm.qryListaPilotos.asFloat(QStringLiteral("min")), 8.1);
        // Traced from the fixture: 902 at 8.1; 901 at 9.5, the smaller of 9.5 and 9.7; 903 at
        // 10.0, with its NULL-heat 6.0 and zero time left out. 904 drops out with -1, NULL and a
        // 'Queimou' run, and 905 ran at event 901.
        QCOMPARE(rankingVehicles(dm.qryListaPilotos), (QList<qint32>{902, 901, 903}));
        // rankingVehicles left the ranking at eof; moving it to row 1 makes the vehicle query
        // re-read vehicle 901.
        dm.qryListaPilotos.first();
        dm.qryListaPilotos.next();
        QCOMPARE(dm.qryDadosVeiculo.asText(QStringLiteral("PILOTO")),
                 QStringLiteral("Ângelo Brandão Falcão"));
        QCOMPARE(dm.qryListaPilotos.asFloat(QStringLiteral("MIN")), 9.5);

        // Bravo: an empty ranking; its First still looks up vehicle 0, which is empty.
        dm.qryCateg.next();
        QCOMPARE(dm.qryCateg.asText(QStringLiteral("CATEGORIA")), QStringLiteral("Bravo"));
        QCOMPARE(dm.qryListaPilotos.recordCount(), 0);
        dm.qryListaPilotos.first();
        // With no ranking row the lookup key reads as 0, and the vehicle query is still opened,
        // with no row.
        QCOMPARE(dm.qryDadosVeiculo.param(QStringLiteral("cod_veiculo")), 0);
        QVERIFY(dm.qryDadosVeiculo.isOpen());
        QCOMPARE(dm.qryDadosVeiculo.asText(QStringLiteral("PLACA")), QString());

        dm.qryCateg.next();
        // Charlie holds only 905's 7.0 run at event 900.
        QCOMPARE(rankingVehicles(dm.qryListaPilotos), QList<qint32>{905});
        dm.qryCateg.next();
        QCOMPARE(dm.qryCateg.asText(QStringLiteral("CATEGORIA")), QStringLiteral("Delta"));
        QCOMPARE(dm.qryListaPilotos.recordCount(), 2); // a tie: both vehicles

        // Next on the last category loads its ranking once more.
        dm.qryListaPilotos.close();
        // The ranking was closed first, which shows that this next, although it ends at eof,
        // re-ran the ranking with Delta's code.
        dm.qryCateg.next();
        QVERIFY(dm.qryCateg.eof());
        QVERIFY(dm.qryListaPilotos.isOpen());
        QCOMPARE(dm.qryListaPilotos.param(QStringLiteral("cod_categoria")), 907);
        // At the end, Next does nothing at all.
        dm.qryListaPilotos.close();
        dm.qryCateg.next();
        QVERIFY(!dm.qryListaPilotos.isOpen());
    }

    // An empty category list still drives the ranking: first re-runs it with category code 0 and
    // the open event's code 910, and it gives no rows.
    void emptyChampionshipRerunsTheRankingWithCodeZero() {
        pointOrganizerAt(910);
        const Settings settings = dbSettings();
        TDM dm(settings);
        dm.AbreDadosEvento();
        QVERIFY(dm.qryCateg.isOpen());
        QCOMPARE(dm.qryCateg.recordCount(), 0);
        dm.qryCateg.first();
        QCOMPARE(dm.qryListaPilotos.param(QStringLiteral("cod_categoria")), 0);
        QCOMPARE(dm.qryListaPilotos.param(QStringLiteral("cod_evento")), 910);
        QCOMPARE(dm.qryListaPilotos.recordCount(), 0);
    }

    // An open event with no row leaves the event query empty, so the championship parameter passed
    // to categories is 0 and no categories come back.
    void missingOpenEventReadsAsZero() {
        pointOrganizerAt(123456);
        const Settings settings = dbSettings();
        TDM dm(settings);
        dm.AbreDadosEvento();
        QCOMPARE(dm.qryEvento.recordCount(), 0);
        QCOMPARE(dm.qryCateg.param(QStringLiteral("COD_CAMPEONATO")), 0);
        QCOMPARE(dm.qryCateg.recordCount(), 0);
    }

    // Reads vehicle 1 from the sample data below the fixture codes, once through the vehicle query
    // and once through a pilot query built from TDM::pilotSql, and expects the same accented name
    // from both.
    void bothTableNameSpellingsReachOneTableWithUtf8Text() {
        const Settings settings = dbSettings();
        TDM dm(settings);
        dm.Zconet.setHostName(QStringLiteral("127.0.0.1"));
        Query pilot(dm.Zconet, QStringLiteral("qryDadosPilotoA"), TDM::pilotSql(),
                    TDM::pilotFields());
        dm.qryDadosVeiculo.setParam(QStringLiteral("cod_veiculo"), 1);
        dm.qryDadosVeiculo.open();
        // reopenPilotQuery takes the vehicle code as text.
        reopenPilotQuery(pilot, QStringLiteral("1"));
        QCOMPARE(dm.qryDadosVeiculo.asText(QStringLiteral("PILOTO")),
                 QStringLiteral("João Conceição da Silva"));
        QCOMPARE(pilot.asText(QStringLiteral("PILOTO")), QStringLiteral("João Conceição da Silva"));
        QVERIFY(pilot.asBlob(QStringLiteral("FOTO_PILOTO")).startsWith("\xFF\xD8\xFF"));
        QCOMPARE(pilot.asText(QStringLiteral("NOME_ARQ_FOTO")), QStringLiteral("foto_1.jpg"));
        QCOMPARE(pilot.asDateTime(QStringLiteral("DT_HR_CAD")),
                 QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
        // Every eleventh sample pilot has no photo.
        reopenPilotQuery(pilot, QStringLiteral("11"));
        // A photo column holding NULL reports isNull and reads as a null byte array.
        QVERIFY(pilot.isNull(QStringLiteral("FOTO_PILOTO")));
        QVERIFY(pilot.asBlob(QStringLiteral("FOTO_PILOTO")).isNull());
    }

    void abreDadosEventoOnANeverConnectedProgram() {
        pointOrganizerAt(900);
        const Settings settings = dbSettings();
        TDM dm(settings);
        QVERIFY(!dm.Zconet.isConnected());
        QCOMPARE(dm.Zconet.hostName(), QString());
        dm.AbreDadosEvento();
        QVERIFY(dm.Zconet.isConnected());
        QCOMPARE(dm.Zconet.hostName(), QStringLiteral("127.0.0.1"));
        for (Query* q : {&dm.qryOrganizador, &dm.qryEvento, &dm.qryCateg, &dm.qryListaPilotos,
                         &dm.qryDadosVeiculo})
            QVERIFY2(q->isOpen(), qPrintable(q->name()));
    }

    void abreDadosEventoAgainClosesThePilotQueries() {
        pointOrganizerAt(900);
        const Settings settings = dbSettings();
        TDM dm(settings);
        Query pilotA(dm.Zconet, QStringLiteral("qryDadosPilotoA"), TDM::pilotSql(),
                     TDM::pilotFields());
        Query pilotB(dm.Zconet, QStringLiteral("qryDadosPilotoB"), TDM::pilotSql(),
                     TDM::pilotFields());
        dm.AbreDadosEvento();
        reopenPilotQuery(pilotA, QStringLiteral("901"));
        reopenPilotQuery(pilotB, QStringLiteral("902"));
        QVERIFY(pilotA.isOpen() && pilotB.isOpen());
        // A second AbreDadosEvento closes both pilot queries built on Zconet, after which their
        // reads are empty, while the chain is opened again.
        dm.AbreDadosEvento();
        QVERIFY(!pilotA.isOpen());
        QVERIFY(!pilotB.isOpen());
        QCOMPARE(pilotA.asText(QStringLiteral("PILOTO")), QString());
        QVERIFY(dm.qryCateg.isOpen());
    }

    // With nothing listening on the port, the error carries the database library's text but not
    // the password, and the connection and queries stay closed.
    void serverDownGivesTheLibraryError() {
        Settings settings = dbSettings();
        settings.databasePort = closedPort();
        TDM dm(settings);
        try {
            dm.AbreDadosEvento();
            QFAIL("no error");
        } catch (const Error& e) {
            QVERIFY2(e.message().contains(QStringLiteral("Can't connect")),
                     qPrintable(e.message()));
            QVERIFY(!e.message().contains(settings.databasePassword));
        }
        QVERIFY(!dm.Zconet.isConnected());
        QVERIFY(!dm.qryOrganizador.isOpen() && !dm.qryCateg.isOpen());
    }

    void silentServerGivesAnErrorInsteadOfAFreeze() {
        // A peer that accepts the connection and never says a word: the connect time-out ends
        // the wait with the library's error.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        Settings settings = dbSettings();
        settings.databasePort = silent.serverPort();
        TDM dm(settings);
        QElapsedTimer waited;
        waited.start();
        QVERIFY_THROWS_EXCEPTION(Error, dm.AbreDadosEvento());
        // The time taken is only logged, not checked.
        qInfo("gave up after %lld ms", waited.elapsed());
        QVERIFY(!dm.Zconet.isConnected());
    }

    void wrongPasswordIsRefused() {
        Settings settings = dbSettings();
        settings.databasePassword = QStringLiteral("not-the-password");
        TDM dm(settings);
        try {
            dm.AbreDadosEvento();
            QFAIL("no error");
        } catch (const Error& e) {
            QVERIFY2(e.message().contains(QStringLiteral("Access denied")),
                     qPrintable(e.message()));
            // The log at start says what to do about it.
            QVERIFY2(e.message().contains(QStringLiteral("check [database] user and password")),
                     qPrintable(e.message()));
            // The refusal must not echo the password that was tried.
            QVERIFY(!e.message().contains(QStringLiteral("not-the-password")));
        }
    }

    void declaredColumnMissingFailsTheOpen() {
        const Settings settings = dbSettings();
        TDM dm(settings);
        dm.Zconet.setHostName(QStringLiteral("127.0.0.1"));
        // Declares a PLACA column that the select does not return, so the open must fail, name the
        // query and the missing field, and leave the query closed.
        Query q(dm.Zconet, QStringLiteral("qryTeste"),
                {QStringLiteral("select CODIGO from VEICULO"), QStringLiteral("where CODIGO=:c")},
                {{QStringLiteral("CODIGO"), FieldType::Integer},
                 {QStringLiteral("PLACA"), FieldType::Text, 8}});
        q.setParam(QStringLiteral("c"), 1);
        try {
            q.open();
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(e.message(), QStringLiteral("qryTeste: Field 'PLACA' not found"));
        }
        QVERIFY(!q.isOpen());
    }

    void reopeningAPilotQueryFromAMessageValue_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<int>("codigo");
        QTest::newRow("12") << "12" << true << 12;
        // " -7" converts to -7, which matches no vehicle, so the query opens with no row and
        // CODIGO reads 0.
        QTest::newRow("leading blank, minus") << " -7" << true << 0; // no such vehicle
        QTest::newRow("plus") << "+3" << true << 3;
        QTest::newRow("12a") << "12a" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("too big") << "99999999999" << false << 0;
    }
    void reopeningAPilotQueryFromAMessageValue() {
        QFETCH(QString, value);
        QFETCH(bool, opens);
        QFETCH(int, codigo);
        const Settings settings = dbSettings();
        TDM dm(settings);
        dm.Zconet.setHostName(QStringLiteral("127.0.0.1"));
        Query pilot(dm.Zconet, QStringLiteral("qryDadosPilotoB"), TDM::pilotSql(),
                    TDM::pilotFields());
        // The query is opened first with code 5 so the failing rows can show that the old
        // parameter stays.
        reopenPilotQuery(pilot, QStringLiteral("5"));
        if (opens) {
            reopenPilotQuery(pilot, value);
            QVERIFY(pilot.isOpen());
            QCOMPARE(pilot.asInteger(QStringLiteral("CODIGO")), codigo);
            return;
        }
        // Text that is not a valid integer throws, and the query ends closed while keeping
        // parameter 5.
        QVERIFY_THROWS_EXCEPTION(Error, reopenPilotQuery(pilot, value));
        QVERIFY(!pilot.isOpen());
        QCOMPARE(pilot.param(QStringLiteral("CODIGO")), 5); // the old parameter stays
    }
};

QTEST_GUILESS_MAIN(TestData)
#include "test_tdm.moc"
