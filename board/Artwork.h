#pragma once

#include <QColor>
#include <QImage>

namespace korva {

// The board's pictures, drawn by our own code once and kept. All are opaque 24-bit images;
// lamps and marks are drawn on pure white, which the board treats as transparent.
enum class Picture {
    None,
    BoardBackground,   // 1320 x 600
    RankingBackground, // 1320 x 600
    LeftPlate,         // 173 x 27
    RightPlate,        // 173 x 27
    PreStage,          // 185 x 185, upper half disc
    Stage,             // 185 x 185, lower half disc
    Green,             // 179 x 179
    Disqualified,      // 179 x 179
    RedLight,          // 364 x 364
    Winner,            // 179 x 179
};

const QImage& picture(Picture which);

namespace colours {
inline const QColor fuchsia{255, 0, 255};
inline const QColor steelBlue{51, 102, 153};
inline const QColor darkGrey{51, 51, 51};
inline const QColor darkBlue{0, 51, 153};
inline const QColor white{255, 255, 255};
} // namespace colours

} // namespace korva
