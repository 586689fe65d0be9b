#pragma once

#include "board/BoardLayout.h"

namespace korva {

struct LaneState;
struct Settings;
class TDM;
class Timer;

// After a minute without controller messages the board gives way to the championship's
// rankings, one category at a time. The carousel keeps no position of its own: where it
// stands is the cursor of the category query, and what it shows is what the query chain has
// loaded (category -> ranking -> vehicle). Once running, the rotation goes on through every
// category however often the idle timer fires, until a controller message or a retry tick
// stops it.
class RankingCarousel {
public:
    struct Parts {
        Board& board;
        LaneState& lanes;
        TDM& DM;
        Timer& tmrResult;
        const Settings& settings;
    };

    explicit RankingCarousel(Parts parts);

    void tmrIntervaloTimer();
    void tmrResultTimer();
    void limpadadosClass();

    // A best time as the ranking shows it: three decimals, the locale's decimal separator,
    // no thousands separator.
    static QString tempo(double seconds);

private:
    struct Row {
        BoardLabel* num;
        BoardLabel* pil;
        BoardLabel* tempo;
    };
    Row row(int n) const; // n from 1 to 10

    Parts m_p;
};

} // namespace korva
