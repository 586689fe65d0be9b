#pragma once

#include "board/BoardLayout.h"
#include "board/LaneState.h"

#include <QByteArray>
#include <QCheckBox>
#include <QString>

namespace korva {

class HiddenLog;
class Query;
class TextCodec;
class Timer;

// The race board's behaviour: the board reset (limpadados) that prepares the board for a new
// pair, and TrataMensagem, what the board does with one controller message. It owns nothing;
// it works on the main window's elements, lane state and pilot queries.
class RaceBoard {
public:
    struct Parts {
        Board& board;
        LaneState& lanes;
        QByteArray& flagMostraTempo;
        Query& qryDadosPilotoA;
        Query& qryDadosPilotoB;
        Timer& tmrIntervalo;
        HiddenLog& mLog;
        const TextCodec& codec;
        QString photoFolder;
    };

    explicit RaceBoard(Parts parts);

    void limpadados();
    void TrataMensagem(const QByteArray& key, const QByteArray& value);

private:
    struct TimingRow {
        BoardLabel* value;
        BoardLabel* caption;
        BoardImage* plate;
    };
    // Everything of one side of the board (A elements and E captions on the left, B and D on
    // the right).
    struct SideElements {
        BoardImage *descla, *ganhou, *que, *pre, *stage, *start;
        BoardLabel *piloto, *veiculo, *categ;
        TimingRow rt, p60, p100, pista, vel, fim;
    };

    SideElements elements(Side side) const;
    bool swapped() const { return m_p.board.ckCameraPos->isChecked(); }
    Side sideOf(Lane lane) const { return korva::sideOf(lane, swapped()); }
    void applyCoverFlag();
    void setCovers(bool shown);
    void setCaption(BoardLabel* label, const QByteArray& text);
    void loadPhoto(Lane lane, Query& query, BoardImage* target);
    void clearSide(Side side);
    void composeCards(bool mirrored, const QByteArray& vehicleSeparator);
    void showRow(const TimingRow& row, const QByteArray& time);
    void hideRow(const TimingRow& row);
    bool laneKey(const QByteArray& key, const QByteArray& value);
    void lamp(const QByteArray& key);
    void lampsOff();

    Parts m_p;
    // Whether the last board reset put each lane's photo on the other lane's side, and each
    // lane's photo as it reset it (its file and bytes; none when it showed no photo).
    bool m_photosMirrored = false;
    struct LanePhoto {
        QString path;
        QByteArray bytes;
    };
    LanePhoto m_photos[2];
};

} // namespace korva
