/*
 * Builds the data module: one connection from the settings' port, user and password, five queries
 * on it with fixed SQL and declared fields, and afterScroll links chaining categories to ranking
 * to vehicle. AbreDadosEvento reconnects, reads the organizer's open event, then reopens the event
 * and its championship's categories, which cascades through the links. reopenPilotQuery serves the
 * pilot queries built from pilotSql.
 */
#include "data/TDM.h"

#include "data/IntegerText.h"

namespace korva {

namespace {

using T = FieldType;

// The host is not taken here: AbreDadosEvento sets it before connecting, and the database keeps
// the Account default.
Connection::Account accountFrom(const Settings& s) {
    Connection::Account a;
    a.port = s.databasePort;
    a.user = s.databaseUser;
    a.password = s.databasePassword;
    return a;
}

const QStringList kOrganizador{QStringLiteral("select * from ORGANIZADOR")};

// At most one row, the latest-dated event with the given code.
const QStringList kEvento{
    QStringLiteral("select campeonato.campeonato, evento.codigo,  "
                   "evento.COMPRIMENTO_PISTA,evento.cod_campeonato, evento.evento, evento.data, "
                   "evento.local"),
    QStringLiteral("from evento"),
    QStringLiteral("   inner join campeonato on (evento.cod_campeonato = campeonato.codigo)"),
    QStringLiteral("where evento.codigo=:cod_evento"),
    QStringLiteral("order by evento.data desc"),
    QStringLiteral("limit 1"),
};

const QStringList kCateg{
    QStringLiteral("SELECT * FROM categoria"),
    QStringLiteral("where COD_CAMPEONATO=:COD_CAMPEONATO"),
    QStringLiteral("AND categoria.LISTA = 'N'"),
    QStringLiteral("AND categoria.MATA_MATA = 'N'"),
    QStringLiteral("AND categoria.SHARKTANK = 'N'"),
    QStringLiteral("order by CATEGORIA"),
    QString(),
};

// One row per vehicle with its best time, aliased "min" to match the declared field, fastest
// first, so the first row is the leader. Times of 0 or below, a status other than 'Valido' and
// BATERIA 'T' rows do not count.
const QStringList kListaPilotos{
    QStringLiteral("SELECT RESULTADOS.COD_VEICULO, min(tfinal) as min"),
    QStringLiteral("FROM RESULTADOS"),
    QStringLiteral("where COD_EVENTO=:cod_evento"),
    QStringLiteral("AND ( RESULTADOS.COD_CATEGORIA= :cod_categoria)"),
    QStringLiteral("AND ( RESULTADOS.BATERIA<> 'T')"),
    QStringLiteral("and tfinal>0"),
    QStringLiteral("and status='Valido'"),
    QStringLiteral("GROUP BY RESULTADOS.COD_VEICULO"),
    QStringLiteral("ORDER BY  min(tfinal) "),
};

// Same table as kDadosPiloto, but the parameter is named cod_veiculo; reopenPilotQuery sets only
// CODIGO.
const QStringList kDadosVeiculo{
    QStringLiteral("select * from VEICULO"),
    QStringLiteral("where codigo=:cod_veiculo"),
};

const QStringList kDadosPiloto{
    QStringLiteral("select * from veiculo"),
    QStringLiteral("where CODIGO=:CODIGO"),
};

std::vector<FieldDef> organizadorFields() {
    return {{"COD_EVENTO_ABERTO", T::Integer}};
}

std::vector<FieldDef> eventoFields() {
    return {{"CAMPEONATO", T::Text, 75},
            {"CODIGO", T::Integer, 0, true},
            {"COMPRIMENTO_PISTA", T::Integer},
            {"COD_CAMPEONATO", T::Integer},
            {"EVENTO", T::Text, 120},
            {"DATA", T::Date},
            {"LOCAL", T::Text, 50}};
}

std::vector<FieldDef> categFields() {
    return {{"CODIGO", T::Integer, 0, true}, {"SIGLA", T::Text, 5},
            {"CATEGORIA", T::Text, 50},      {"DESCRICAO", T::Text, 200},
            {"COD_CAMPEONATO", T::Integer},  {"WEB", T::Text, 1},
            {"TEMPO_MINIMO", T::Float},      {"RECORD_TEMPO", T::Float},
            {"RECORD_PILOTO", T::Text, 100}, {"DATA_RECORD", T::Date},
            {"MIN_PISTA_TOTAL", T::Text, 1}, {"TEMPO_MAX", T::Float},
            {"TXT_PAINEL", T::Text, 5},      {"SHARKTANK", T::Text, 1},
            {"TREE_MODE", T::Integer},       {"MATA_MATA", T::Text, 1},
            {"LISTA", T::Text, 1},           {"DIAL_AUTO", T::Text, 1},
            {"NA_MOSCA", T::Text, 1}};
}

std::vector<FieldDef> listaPilotosFields() {
    return {{"COD_VEICULO", T::Integer}, {"min", T::Float}};
}

std::vector<FieldDef> dadosVeiculoFields() {
    return {{"CODIGO", T::Integer, 0, true}, {"PLACA", T::Text, 8},
            {"VEICULO", T::Text, 60},        {"PILOTO", T::Text, 60},
            {"CIDADE", T::Text, 70},         {"DETALHES_VEICULO", T::Text, 250},
            {"EQUIPE", T::Text, 100},        {"EMAIL", T::Text, 75},
            {"CELULAR", T::Text, 15}};
}

} // namespace

QStringList TDM::pilotSql() {
    return kDadosPiloto;
}

std::vector<FieldDef> TDM::pilotFields() {
    return {{"CODIGO", T::Integer, 0, true},
            {"PLACA", T::Text, 8, true},
            {"VEICULO", T::Text, 60},
            {"PILOTO", T::Text, 60, true},
            {"CIDADE", T::Text, 70},
            {"DETALHES_VEICULO", T::Text, 250},
            {"EQUIPE", T::Text, 100},
            {"EMAIL", T::Text, 75},
            {"CELULAR", T::Text, 15},
            {"COD_CAMPEONATO", T::Integer},
            {"WEB", T::Text, 1},
            {"CPF", T::Text, 14},
            {"CNH", T::Text, 14},
            {"FOTO", T::Text, 200},
            {"TMP_DIAL", T::Float},
            {"NOSHARK", T::Text, 1},
            {"APELIDO", T::Text, 15},
            {"RG", T::Text, 12},
            {"TMP_DIAL_AUTO", T::Float},
            {"NOME_ARQ_FOTO", T::Text, 50},
            {"DT_HR_CAD", T::DateTime, 0, true},
            {"FOTO_PILOTO", T::Blob},
            {"DT_HR_ATUAL", T::DateTime},
            {"TMP_ALVO", T::Float}};
}

// The queries attach to Zconet in their constructors, which works because Zconet is declared
// before them in TDM and so is built first. m_settings is a reference, so the settings must
// outlive this object.
TDM::TDM(const Settings& settings, QObject* parent)
    : QObject(parent)
    , Zconet(accountFrom(settings))
    , qryOrganizador(Zconet, QStringLiteral("qryOrganizador"), kOrganizador, organizadorFields())
    , qryEvento(Zconet, QStringLiteral("qryEvento"), kEvento, eventoFields())
    , qryCateg(Zconet, QStringLiteral("qryCateg"), kCateg, categFields())
    , qryListaPilotos(Zconet, QStringLiteral("qryListaPilotos"), kListaPilotos,
                      listaPilotosFields())
    , qryDadosVeiculo(Zconet, QStringLiteral("qryDadosVeiculo"), kDadosVeiculo,
                      dadosVeiculoFields())
    , m_settings(settings) {
    setObjectName(QStringLiteral("DM"));
    qryCateg.afterScroll = [this] { qryCategAfterScroll(); };
    qryListaPilotos.afterScroll = [this] { qryListaPilotosAfterScroll(); };
}

void TDM::qryCategAfterScroll() {
    // Closed first because open does nothing on an open query; a closed or empty qryEvento gives
    // code 0.
    qryListaPilotos.close();
    qryListaPilotos.setParam(QStringLiteral("cod_categoria"),
                             qryCateg.asInteger(QStringLiteral("CODIGO")));
    qryListaPilotos.setParam(QStringLiteral("cod_evento"),
                             qryEvento.asInteger(QStringLiteral("CODIGO")));
    qryListaPilotos.open();
}

void TDM::qryListaPilotosAfterScroll() {
    qryDadosVeiculo.close();
    // Reads the ranking row under the cursor, which after next has passed the end is still the
    // last row.
    qryDadosVeiculo.setParam(QStringLiteral("cod_veiculo"),
                             qryListaPilotos.asInteger(QStringLiteral("COD_VEICULO")));
    qryDadosVeiculo.open();
}

void TDM::AbreDadosEvento() {
    // disconnect closes every query, so each open below runs afresh against the host from the
    // settings.
    Zconet.disconnect();
    Zconet.setHostName(m_settings.databaseHost);
    Zconet.connect();
    qryOrganizador.open();
    // These first opens use whatever parameters the queries hold; on the first call none are set,
    // NULL is bound and no row matches.
    qryEvento.open();
    qryCateg.open();
    qryEvento.close();
    // The organizer's open event code; with no organizer row it is 0.
    qryEvento.setParam(QStringLiteral("cod_evento"),
                       qryOrganizador.asInteger(QStringLiteral("COD_EVENTO_ABERTO")));
    qryEvento.open();
    qryCateg.close();
    qryCateg.setParam(QStringLiteral("COD_CAMPEONATO"),
                      qryEvento.asInteger(QStringLiteral("COD_CAMPEONATO")));
    // Raises afterScroll when there are categories, opening the first category's ranking and its
    // leader's vehicle.
    qryCateg.open();
    Zconet.clearLost();
}

// Closing comes first, so a value toInteger32 rejects, such as "42x", leaves the query closed and
// the exception passes on; " 42" reopens it for code 42.
void reopenPilotQuery(Query& query, const QString& value) {
    query.close();
    const qint32 code = toInteger32(value);
    query.setParam(QStringLiteral("CODIGO"), code);
    query.open();
}

} // namespace korva
