#pragma once

#include <QByteArray>

namespace korva {

enum class Lane { A, B };
enum class Side { Left, Right };

// Which side of the board shows a lane. Cleared camera position: lane A left, lane B right;
// ticked (swapped): the reverse. Only the groups that follow the camera use it (cards, photos,
// reaction rows, tree lamps, red-light marks); callers read the check box at the moment of use.
constexpr Side sideOf(Lane lane, bool cameraSwapped) {
    const bool left = (lane == Lane::A) != cameraSwapped;
    return left ? Side::Left : Side::Right;
}

// The per-lane values kept between controller messages. Texts stay the controller's bytes;
// the empty text is the absent state.
struct LaneState {
    QByteArray numPilotoA, numPilotoB;
    QByteArray nomePilotoA, nomePilotoB;
    QByteArray apelidoA, apelidoB;
    QByteArray carroA, carroB;
    QByteArray categA, categB;
    QByteArray bateriaA, bateriaB;
    QByteArray reacaoA, reacaoB;

    // One lane's values, for code that treats both lanes alike.
    struct Values {
        QByteArray& numPiloto;
        QByteArray& nomePiloto;
        QByteArray& apelido;
        QByteArray& carro;
        QByteArray& categ;
        QByteArray& bateria;
        QByteArray& reacao;
    };
    Values lane(Lane l) {
        if (l == Lane::A)
            return {numPilotoA, nomePilotoA, apelidoA, carroA, categA, bateriaA, reacaoA};
        return {numPilotoB, nomePilotoB, apelidoB, carroB, categB, bateriaB, reacaoB};
    }
};

} // namespace korva
