#pragma once

#include "board/BoardImage.h"
#include "board/BoardLabel.h"

#include <QCheckBox>
#include <QWidget>

namespace korva {

// Every element of the window, named after the element and built from the one table in
// BoardElements.def. Each widget's objectName is its element name, so tests find them too.
struct Board {
#define KORVA_PANEL(name, ...) QWidget* name = nullptr;
#define KORVA_IMAGE(name, ...) BoardImage* name = nullptr;
#define KORVA_LABEL(name, ...) BoardLabel* name = nullptr;
#define KORVA_CHECK(name, ...) QCheckBox* name = nullptr;
#include "board/BoardElements.def"
#undef KORVA_PANEL
#undef KORVA_IMAGE
#undef KORVA_LABEL
#undef KORVA_CHECK
};

// Creates every element as a child of the window, in stacking order, in its design state.
void buildBoard(QWidget* window, Board& board);

} // namespace korva
