#include "board/RaceBoard.h"

#include "board/NameFunctions.h"
#include "board/PhotoFiles.h"
#include "board/PilotCard.h"
#include "core/ExceptionGuard.h"
#include "core/HiddenLog.h"
#include "core/TextCodec.h"
#include "core/Timer.h"
#include "data/Connection.h"
#include "data/Query.h"
#include "data/TDM.h"

#include <QDir>

namespace korva {

RaceBoard::RaceBoard(Parts parts)
    : m_p(std::move(parts)) {}

void RaceBoard::setCaption(BoardLabel* label, const QByteArray& text) {
    label->setText(m_p.codec.decode(text));
}

void RaceBoard::setCovers(bool shown) {
    m_p.board.pnlEscondeA->setVisible(shown);
    m_p.board.pnlEscondeB->setVisible(shown);
}

// "S" lifts the toggled covers, "N" lays them; an empty flag leaves them alone.
void RaceBoard::applyCoverFlag() {
    if (m_p.flagMostraTempo == "S")
        setCovers(false);
    if (m_p.flagMostraTempo == "N")
        setCovers(true);
}

void RaceBoard::loadPhoto(Lane lane, Query& query, BoardImage* target) {
    const QString field = QStringLiteral("FOTO_PILOTO");
    m_photos[int(lane)] = {};
    // A pilot query that a lost database link closed is asked again, so that the pair comes
    // back with its photos when the server does; not right after an attempt that failed, so a
    // reset tries the server at most once.
    if (!query.isOpen() && query.closedByLostLink() &&
        !query.connection().attemptFailedRecently()) {
        try {
            query.open();
        } catch (...) {
            target->clearPicture();
            m_p.mLog.append(currentExceptionMessage());
            return;
        }
    }
    if (query.isNull(field)) {
        target->clearPicture();
        return;
    }
    // One lane's bad photo must not keep the previous pair on air: it is logged, that photo
    // stays empty and the reset goes on.
    try {
        const QByteArray bytes = query.asBlob(field);
        const QString path =
            writePhoto(m_p.photoFolder, query.asText(QStringLiteral("NOME_ARQ_FOTO")), bytes);
        target->setPicture(loadPicture(path, target->size()));
        m_photos[int(lane)] = {path, bytes};
    } catch (...) {
        target->clearPicture();
        m_p.mLog.append(QStringLiteral("Photo of lane %1 not shown: %2")
                            .arg(lane == Lane::A ? QLatin1Char('A') : QLatin1Char('B'))
                            .arg(currentExceptionMessage()));
    }
}

RaceBoard::SideElements RaceBoard::elements(Side side) const {
    const Board& b = m_p.board;
    if (side == Side::Left)
        return {b.imgDesclaA,
                b.imgGanhouA,
                b.imgQueA,
                b.imgPreA,
                b.imgStageA,
                b.imgStartA,
                b.lblPilotoA,
                b.lblVeiculoA,
                b.lblCategA,
                {b.lblReaA, b.lblERT, b.imgERT},
                {b.lbl60A, b.lblE60Pes, b.imgE60pes},
                {b.lbl100A, b.lblEParc02, b.imgEParc02},
                {b.lblTPistaA, b.lblEPista, b.imgEPista},
                {b.lblVelA, b.lblEkm, b.imgEKm},
                {b.lblTTotalA, b.lblEFim, b.imgEFim}};
    return {b.imgDesclaB,
            b.imgGanhouB,
            b.imgQueB,
            b.imgPreB,
            b.imgStageB,
            b.imgStartB,
            b.lblPilotoB,
            b.lblVeiculoB,
            b.lblCategB,
            {b.lblReaB, b.lblDRT, b.imgDRT},
            {b.lbl60B, b.lblD60pes, b.imgD60Pes},
            {b.lbl100B, b.lblDParc02, b.imgDParc02},
            {b.lblTPistaB, b.lblDPista, b.imgDPista},
            {b.lblVelB, b.lblDKm, b.imgDKm},
            {b.lblTTotalB, b.lblDFim, b.imgDFim}};
}

void RaceBoard::showRow(const TimingRow& row, const QByteArray& time) {
    setCaption(row.value, time);
    row.value->show();
    row.caption->show();
    row.plate->show();
}

void RaceBoard::hideRow(const TimingRow& row) {
    row.value->hide();
    row.caption->hide();
    row.plate->hide();
}

void RaceBoard::clearSide(Side side) {
    const SideElements e = elements(side);
    for (BoardImage* m : {e.descla, e.ganhou, e.que, e.pre, e.stage, e.start})
        m->hide();
    for (BoardLabel* l : {e.piloto, e.veiculo, e.categ})
        l->setText(QString());
    for (const TimingRow& r : {e.rt, e.p60, e.p100, e.pista, e.vel, e.fim}) {
        r.value->setText(QString());
        hideRow(r);
    }
}

void RaceBoard::composeCards(bool mirrored, const QByteArray& vehicleSeparator) {
    const PilotCard a = composeCard(m_p.lanes.lane(Lane::A), vehicleSeparator);
    const PilotCard b = composeCard(m_p.lanes.lane(Lane::B), vehicleSeparator);
    for (Side side : {Side::Left, Side::Right}) {
        const PilotCard& card = (side == Side::Left) != mirrored ? a : b;
        const SideElements e = elements(side);
        setCaption(e.piloto, card.piloto);
        setCaption(e.veiculo, card.veiculo);
        setCaption(e.categ, card.categ);
    }
}

void RaceBoard::limpadados() {
    Board& b = m_p.board;
    applyCoverFlag();
    b.fotoPilotoA->clearPicture();
    b.fotoPilotoB->clearPicture();
    // One level only; a folder that cannot be made shows up as a photo that cannot be written.
    QDir().mkdir(m_p.photoFolder);
    const bool mirrored = swapped();
    m_photosMirrored = mirrored;
    loadPhoto(Lane::A, m_p.qryDadosPilotoA, mirrored ? b.fotoPilotoB : b.fotoPilotoA);
    loadPhoto(Lane::B, m_p.qryDadosPilotoB, mirrored ? b.fotoPilotoA : b.fotoPilotoB);
    m_p.lanes.reacaoA.clear();
    m_p.lanes.reacaoB.clear();
    clearSide(Side::Left);
    clearSide(Side::Right);
    composeCards(mirrored, " | ");
}

// The start-tree lamps and red-light marks follow the camera position: each key names a lane,
// and the lane's side decides which element is switched.
void RaceBoard::lamp(const QByteArray& key) {
    enum Kind { Pre, Stage, Que, Start };
    struct Entry {
        const char* key;
        Lane lane;
        Kind kind;
        bool show;
    };
    static const Entry table[] = {
        {"APS-HIGH", Lane::A, Pre, true},    {"APS-LOW", Lane::A, Pre, false},
        {"e_AA-HIGH", Lane::A, Stage, true}, {"e_AA-LOW", Lane::A, Stage, false},
        {"e_AB-HIGH", Lane::A, Que, true},   {"e_AB-LOW", Lane::A, Que, false},
        {"BPS-HIGH", Lane::B, Pre, true},    {"BPS-LOW", Lane::B, Pre, false},
        {"e_BA-HIGH", Lane::B, Stage, true}, {"e_BA-LOW", Lane::B, Stage, false},
        {"e_BB-HIGH", Lane::B, Que, true},   {"e_BB-LOW", Lane::B, Que, false},
        {"sA_Verde", Lane::A, Start, true},  {"sB_Verde", Lane::B, Start, true},
    };
    for (const Entry& entry : table) {
        if (key != entry.key)
            continue;
        const SideElements e = elements(sideOf(entry.lane));
        BoardImage* const images[] = {e.pre, e.stage, e.que, e.start};
        images[entry.kind]->setVisible(entry.show);
        return;
    }
}

void RaceBoard::lampsOff() {
    for (Side side : {Side::Left, Side::Right}) {
        const SideElements e = elements(side);
        for (BoardImage* m : {e.descla, e.ganhou, e.que, e.pre, e.stage, e.start})
            m->hide();
    }
    if (!swapped())
        return;
    // With the camera swapped, the cards and reaction times go back to their own sides, and
    // the photos with them: a name never stands beside the other lane's photo.
    composeCards(false, " - ");
    if (m_photosMirrored) {
        m_photosMirrored = false;
        // Decoded again for the box each now goes to (the two boxes differ in width), from the
        // bytes of the last reset: the file may hold the other lane's photo by now.
        const Board& b = m_p.board;
        for (Lane lane : {Lane::A, Lane::B}) {
            BoardImage* target = lane == Lane::A ? b.fotoPilotoA : b.fotoPilotoB;
            const LanePhoto& photo = m_photos[int(lane)];
            target->clearPicture();
            if (photo.bytes.isNull())
                continue;
            try {
                target->setPicture(decodePicture(photo.bytes, photo.path, target->size()));
            } catch (...) {
                m_p.mLog.append(QStringLiteral("Photo of lane %1 not shown: %2")
                                    .arg(lane == Lane::A ? QLatin1Char('A') : QLatin1Char('B'))
                                    .arg(currentExceptionMessage()));
            }
        }
    }
    const SideElements left = elements(Side::Left), right = elements(Side::Right);
    hideRow(left.rt);
    hideRow(right.rt);
    if (!m_p.lanes.reacaoA.isEmpty())
        showRow(left.rt, m_p.lanes.reacaoA);
    if (!m_p.lanes.reacaoB.isEmpty())
        showRow(right.rt, m_p.lanes.reacaoB);
}

// The keys that end in the lane's letter. Stored values, reaction rows and red lights go by
// the lane; the later times and the winner and disqualification marks always use the lane's
// own elements (lane A's on the left).
bool RaceBoard::laneKey(const QByteArray& key, const QByteArray& value) {
    if (key.size() < 2 || (key.back() != 'A' && key.back() != 'B'))
        return false;
    const Lane lane = key.back() == 'A' ? Lane::A : Lane::B;
    const QByteArray base = key.chopped(1);
    LaneState::Values stored = m_p.lanes.lane(lane);
    const SideElements own = elements(lane == Lane::A ? Side::Left : Side::Right);

    if (base == "cod_piloto") {
        reopenPilotQuery(lane == Lane::A ? m_p.qryDadosPilotoA : m_p.qryDadosPilotoB,
                         m_p.codec.decode(value));
    } else if (base == "num_piloto") {
        stored.numPiloto = value;
    } else if (base == "cat") {
        stored.categ = value;
    } else if (base == "car") {
        stored.carro = value;
    } else if (base == "Bat") {
        stored.bateria = value;
    } else if (base == "pil") {
        stored.nomePiloto = shortName(value);
    } else if (base == "apelido") {
        stored.apelido = value;
    } else if (base == "R") {
        stored.reacao = value;
        showRow(elements(sideOf(lane)).rt, value);
    } else if (base == "status") {
        if (value == "Queimou")
            elements(sideOf(lane)).que->show();
    } else if (base == "P") {
        showRow(own.p60, value);
    } else if (base == "C") {
        showRow(own.p100, value);
    } else if (base == "V") {
        showRow(own.vel, value);
    } else if (base == "TP") {
        setCovers(false);
        showRow(own.pista, value);
        if (m_p.flagMostraTempo == "N")
            setCovers(true);
    } else if (base == "F") {
        showRow(own.fim, value);
        if (m_p.flagMostraTempo == "N")
            setCovers(true);
    } else if (base == "Ganha") {
        own.ganhou->show();
    } else if (base == "Desclass") {
        own.descla->show();
    } else {
        return false;
    }
    return true;
}

void RaceBoard::TrataMensagem(const QByteArray& key, const QByteArray& value) {
    Board& b = m_p.board;
    if (key == "Alinhar") {
        limpadados();
    } else if (key == "Nova") {
        m_p.tmrIntervalo.stop();
        for (BoardLabel* l :
             {b.lblPilotoA, b.lblVeiculoA, b.lblCategA, b.lblPilotoB, b.lblVeiculoB, b.lblCategB})
            l->setText(QString());
        applyCoverFlag();
    } else if (key == "Largada") {
        applyCoverFlag();
    } else if (laneKey(key, value)) {
        // handled there
    } else if (key == "mostraTempo") {
        m_p.flagMostraTempo = "S";
    } else if (key == "escondeTempo") {
        m_p.flagMostraTempo = "N";
    } else if (key == "DesligouLampadas") {
        lampsOff();
    } else {
        lamp(key);
    }
}

} // namespace korva
