#pragma once

#include "board/LaneState.h"

#include <QByteArray>

namespace korva {

// The three captions of a pilot card, in the controller's bytes.
struct PilotCard {
    QByteArray piloto;  // name, or name + " (" + nickname + ")"
    QByteArray veiculo; // "#" + number + separator + car
    QByteArray categ;   // category, or category + " | B: " + heat

    friend bool operator==(const PilotCard&, const PilotCard&) = default;
};

// Composes a lane's card from its stored values, used exactly as stored. The board reset
// separates number and car with " | ", the lamps-off message with " - ".
PilotCard composeCard(const LaneState::Values& lane, const QByteArray& vehicleSeparator);

} // namespace korva
