#include "board/Fonts.h"

#include <QStringList>

namespace korva {

namespace {
QFont make(const QStringList& families, int pixels, bool bold) {
    QFont f;
    f.setFamilies(families);
    f.setPixelSize(pixels);
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    f.setStyleHint(QFont::SansSerif);
    return f;
}
} // namespace

QFont fontFor(TextStyle style) {
    // URW Gothic (Book and Demi) is a geometric sans with lowercase and accents: the nearest
    // face to Futura that Debian ships. DejaVu Sans stands in for Verdana.
    static const QStringList board{QStringLiteral("Futura Md BT"), QStringLiteral("URW Gothic")};
    static const QStringList window{QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans")};
    switch (style) {
    case TextStyle::T21b:
        return make(board, 21, true);
    case TextStyle::T21:
        return make(board, 21, false);
    case TextStyle::T19:
        return make(board, 19, false);
    case TextStyle::T17:
        return make(board, 17, false);
    case TextStyle::T11:
        return make(board, 11, false);
    case TextStyle::Window:
        return make(window, 11, false);
    }
    return make(window, 11, false);
}

} // namespace korva
