#include "board/RankingCarousel.h"

#include "core/Settings.h"
#include "core/Timer.h"
#include "board/LaneState.h"
#include "board/NameFunctions.h"
#include "data/TDM.h"

#include <QLocale>

namespace korva {

RankingCarousel::RankingCarousel(Parts parts)
    : m_p(std::move(parts)) {}

QString RankingCarousel::tempo(double seconds) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(seconds, 'f', 3);
}

RankingCarousel::Row RankingCarousel::row(int n) const {
    const Board& b = m_p.board;
    const Row rows[] = {
        {b.lblClassNum01, b.lblClassPil01, b.lblClassTempo01},
        {b.lblClassNum02, b.lblClassPil02, b.lblClassTempo02},
        {b.lblClassNum03, b.lblClassPil03, b.lblClassTempo03},
        {b.lblClassNum04, b.lblClassPil04, b.lblClassTempo04},
        {b.lblClassNum05, b.lblClassPil05, b.lblClassTempo05},
        {b.lblClassNum06, b.lblClassPil06, b.lblClassTempo06},
        {b.lblClassNum07, b.lblClassPil07, b.lblClassTempo07},
        {b.lblClassNum08, b.lblClassPil08, b.lblClassTempo08},
        {b.lblClassNum09, b.lblClassPil09, b.lblClassTempo09},
        {b.lblClassNum10, b.lblClassPil10, b.lblClassTempo10},
    };
    return rows[n - 1];
}

void RankingCarousel::limpadadosClass() {
    m_p.board.lblClassCat->setText(QString());
    for (int n = 1; n <= 10; ++n)
        row(n).num->setText(QString());
    for (int n = 1; n <= 10; ++n)
        row(n).pil->setText(QString());
    for (int n = 1; n <= 10; ++n)
        row(n).tempo->setText(QString());
    m_p.lanes.reacaoA.clear();
    m_p.lanes.reacaoB.clear();
}

void RankingCarousel::tmrIntervaloTimer() {
    // A firing while the rotation runs leaves it where it is: restarting it every idle period
    // would never reach the categories past the first few. A frozen view starts afresh.
    if (!m_p.board.pnlClass->isHidden() && m_p.tmrResult.enabled())
        return;
    // After a lost database link the event, its categories and the rotation are opened again
    // first; while the server stays away this fails here, one line a firing.
    if (m_p.DM.Zconet.lost())
        m_p.DM.AbreDadosEvento();
    limpadadosClass();
    m_p.DM.qryCateg.last();
    m_p.board.pnlTempos->hide();
    m_p.board.pnlClass->show();
    m_p.tmrResult.setInterval(m_p.settings.carouselEmptyMs);
    m_p.tmrResult.start();
}

void RankingCarousel::tmrResultTimer() {
    Timer& timer = m_p.tmrResult;
    Query& categ = m_p.DM.qryCateg;
    Query& ranking = m_p.DM.qryListaPilotos;
    const Query& vehicle = m_p.DM.qryDadosVeiculo;

    timer.setInterval(m_p.settings.carouselMs);
    timer.stop();
    if (categ.eof())
        categ.first();
    else
        categ.next();
    limpadadosClass();
    ranking.first();
    if (ranking.recordCount() < 1) {
        // An empty category is passed within a moment.
        timer.setInterval(m_p.settings.carouselEmptyMs);
    } else {
        m_p.board.lblClassCat->setText(categ.asText(QStringLiteral("CATEGORIA")));
        for (int n = 1; n <= 10; ++n) {
            if (n > 1 && ranking.eof())
                break;
            const Row r = row(n);
            const QString piloto = vehicle.asText(QStringLiteral("PILOTO"));
            r.num->setText(vehicle.asText(QStringLiteral("PLACA")));
            // Rows 09 and 10 show the whole name, the others the first name.
            r.pil->setText(n <= 8 ? QString::fromUtf8(PrimeiroNome(piloto.toUtf8())) : piloto);
            r.tempo->setText(tempo(ranking.asFloat(QStringLiteral("min"))));
            if (n < 10)
                ranking.next();
        }
    }
    timer.start();
}

} // namespace korva
