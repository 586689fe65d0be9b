#pragma once

#include "core/Settings.h"
#include "data/Connection.h"
#include "data/Query.h"

#include <QObject>

namespace korva {

// The data module: the connection to the event database and five of its seven fixed queries
// (the two pilot queries belong to the main window and use this connection). Created once at
// start-up with everything closed; nothing connects until AbreDadosEvento or a query opens.
//
// The chain: every move of the category cursor reruns the ranking of the category under it,
// and every move of the ranking cursor looks up the vehicle of the ranking row under it.
class TDM : public QObject {
    Q_OBJECT
public:
    explicit TDM(const Settings& settings, QObject* parent = nullptr);

    // Re-points the connection at the local server and opens the organizer, the open event and
    // its categories. The first failing step ends it; what opened before stays open. Once it
    // has run through, the connection no longer counts as lost.
    void AbreDadosEvento();

    void qryCategAfterScroll();
    void qryListaPilotosAfterScroll();

    // The pilot queries' statement and fields, for the main window's qryDadosPilotoA/B.
    static QStringList pilotSql();
    static std::vector<FieldDef> pilotFields();

    Connection Zconet;
    Query qryOrganizador;
    Query qryEvento;
    Query qryCateg;
    Query qryListaPilotos;
    Query qryDadosVeiculo;

private:
    const Settings& m_settings;
};

// Reopens a pilot query for the vehicle code in a controller value: close, convert, set
// CODIGO, open. A value that is not an integer leaves the query closed.
void reopenPilotQuery(Query& query, const QString& value);

} // namespace korva
