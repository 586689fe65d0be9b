#pragma once

#include <QFont>

namespace korva {

// The board's text styles. Each asks for the board's face first and falls back to the nearest
// installed one at the same pixel height (the em height, without internal leading).
enum class TextStyle {
    T21b,   // pilot captions, timing values, ranking title
    T21,    // right vehicle caption, fixed timing captions
    T19,    // left vehicle caption, category captions
    T17,    // ranking rows
    T11,    // clock
    Window, // the window's default style, used only by the check box
};

QFont fontFor(TextStyle style);

} // namespace korva
