/*
 * Builds every board widget from the entries in BoardElements.def. Each entry expands through one
 * of four macros into a call to a maker, which creates the panel, image, label or check box, names
 * it after its Board field, sets its box and visibility, and stores it in that field of b. Parents
 * are found by name, so an entry can refer only to the window or to a panel assigned by an earlier
 * entry.
 */
#include "board/BoardLayout.h"

#include "board/Artwork.h"
#include "board/Fonts.h"

#include <QPalette>

namespace korva {

namespace {

enum class Fill { NoFill, Fuchsia };

QWidget* makePanel(QWidget* parent, const char* name, QRect box, Fill fill, bool visible) {
    auto* w = new QWidget(parent);
    w->setObjectName(QLatin1String(name));
    w->setGeometry(box);
    if (fill == Fill::Fuchsia) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, colours::fuchsia);
        w->setPalette(pal);
        // With autoFillBackground the palette's Window colour, here fuchsia, is painted behind the
        // panel's children.
        w->setAutoFillBackground(true);
    }
    w->setVisible(visible);
    return w;
}

BoardImage* makeImage(QWidget* parent, const char* name, QRect box, Picture pic, ImageMode mode,
                      bool visible) {
    auto* w = new BoardImage(parent, mode);
    w->setObjectName(QLatin1String(name));
    w->setGeometry(box);
    // Picture::None leaves the element empty until setPicture is called.
    if (pic != Picture::None)
        w->setPicture(picture(pic));
    w->setVisible(visible);
    return w;
}

BoardLabel* makeLabel(QWidget* parent, const char* name, QRect box, TextStyle style, Align align,
                      Sizing sizing, const char* text, bool visible) {
    auto* w = new BoardLabel(parent, fontFor(style), align, sizing);
    w->setObjectName(QLatin1String(name));
    w->place(box, QString::fromUtf8(text));
    w->setVisible(visible);
    return w;
}

QCheckBox* makeCheck(QWidget* parent, const char* name, QRect box, const char* caption,
                     bool visible) {
    auto* w = new QCheckBox(QString::fromUtf8(caption), parent);
    w->setObjectName(QLatin1String(name));
    w->setFont(fontFor(TextStyle::Window));
    w->setGeometry(box);
    w->setChecked(false);
    // A standard check box: it takes the keyboard focus when the window opens and Space toggles
    // it. The style draws a focus frame only after a key has moved the focus.
    w->setFocusPolicy(Qt::StrongFocus);
    w->setVisible(visible);
    return w;
}

} // namespace

void buildBoard(QWidget* window, Board& b) {
    QWidget* const Window = window;
    // Parents are resolved by name below: every parent is the window or a panel built earlier.
    auto parentOf = [&](const char* name) -> QWidget* {
        const QLatin1String n(name);
        if (n == QLatin1String("Window"))
            return Window;
        if (n == QLatin1String("pnlGeral"))
            return b.pnlGeral;
        if (n == QLatin1String("pnlTempos"))
            return b.pnlTempos;
        if (n == QLatin1String("pnlClass"))
            return b.pnlClass;
        // A name not listed here is undefined behaviour, so any new parent panel must be added to
        // this lambda.
        Q_UNREACHABLE();
    };
// #name stringises the field identifier, so the Qt object name always matches the Board field;
// Fill::fill, Picture::pic and the others paste the entry's word into an enum value.
#define KORVA_PANEL(name, parent, x, y, w, h, fill, visible)                                       \
    b.name = makePanel(parentOf(#parent), #name, QRect(x, y, w, h), Fill::fill, visible);
#define KORVA_IMAGE(name, parent, x, y, w, h, pic, mode, visible)                                  \
    b.name = makeImage(parentOf(#parent), #name, QRect(x, y, w, h), Picture::pic, ImageMode::mode, \
                       visible);
#define KORVA_LABEL(name, parent, x, y, w, h, style, align, sizing, text, visible)                 \
    b.name = makeLabel(parentOf(#parent), #name, QRect(x, y, w, h), TextStyle::style,              \
                       Align::align, Sizing::sizing, text, visible);
#define KORVA_CHECK(name, parent, x, y, w, h, caption, visible)                                    \
    b.name = makeCheck(parentOf(#parent), #name, QRect(x, y, w, h), caption, visible);
#include "board/BoardElements.def"
#undef KORVA_PANEL
#undef KORVA_IMAGE
#undef KORVA_LABEL
#undef KORVA_CHECK
}

} // namespace korva
