/*
 * Builds a pilot card's three captions by joining a lane's stored bytes, adding the nickname and
 * heat parts only when those values are non-empty.
 */
#include "board/PilotCard.h"

namespace korva {

PilotCard composeCard(const LaneState::Values& lane, const QByteArray& vehicleSeparator) {
    PilotCard card;
    card.piloto =
        lane.apelido.isEmpty() ? lane.nomePiloto : lane.nomePiloto + " (" + lane.apelido + ')';
    card.veiculo = '#' + lane.numPiloto + vehicleSeparator + lane.carro;
    card.categ = lane.bateria.isEmpty() ? lane.categ : lane.categ + " | B: " + lane.bateria;
    return card;
}

} // namespace korva
