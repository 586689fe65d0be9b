#pragma once

#include <QFont>
#include <QString>

namespace korva {

// The board's text styles. Each asks for the board's face first and falls back to the nearest
// installed one, at the largest pixel height up to the design's whose line fits the labels'
// boxes.
enum class TextStyle {
    T21b,   // pilot captions, timing values, ranking title
    T21,    // right vehicle caption, fixed timing captions
    T19,    // left vehicle caption, category captions
    T17,    // ranking rows
    T11,    // clock
    Window, // the window's default style, used only by the check box
};

QFont fontFor(TextStyle style);

// A text with descenders and accented capitals, for checking that a line fits.
QString inkSample();

// The rows that hold ink when the text is drawn from the top of a line, relative to the line's
// top (first may be negative, last may reach below the line).
struct InkRows {
    int first = 0;
    int last = -1;
    bool any() const { return last >= first; }
};
// A pixel counts as ink when its grey level is above this, white text on black.
constexpr int kInkThreshold = 40;
InkRows inkRows(const QFont& font, const QString& text);

} // namespace korva
