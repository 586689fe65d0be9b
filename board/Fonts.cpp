#include "board/Fonts.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <algorithm>
#include <array>
#include <climits>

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

// The smallest design box height among the labels that use the style, from the element table.
int smallestBox(TextStyle style) {
    int smallest = INT_MAX;
#define KORVA_PANEL(...)
#define KORVA_IMAGE(...)
#define KORVA_CHECK(...)
#define KORVA_LABEL(name, parent, x, y, w, h, labelStyle, ...)                                     \
    if (TextStyle::labelStyle == style)                                                            \
        smallest = std::min(smallest, h);
#include "board/BoardElements.def"
#undef KORVA_PANEL
#undef KORVA_IMAGE
#undef KORVA_CHECK
#undef KORVA_LABEL
    return smallest;
}

} // namespace

QString inkSample() {
    return QStringLiteral("Gygjpq \u00C7\u00C3\u00C9");
}

InkRows inkRows(const QFont& font, const QString& text) {
    const QFontMetrics fm(font);
    // Room above and below the line, so that ink outside it is seen too.
    const int pad = fm.height();
    QImage img(fm.horizontalAdvance(text) + 2 * pad, fm.height() + 2 * pad, QImage::Format_RGB32);
    img.fill(Qt::black);
    {
        QPainter p(&img);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRect(pad, pad, img.width() - 2 * pad, fm.height()),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
    }
    InkRows rows;
    bool found = false;
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        const bool ink =
            std::any_of(line, line + img.width(), [](QRgb c) { return qGray(c) > kInkThreshold; });
        if (!ink)
            continue;
        if (!found)
            rows.first = y - pad;
        found = true;
        rows.last = y - pad;
    }
    return rows;
}

QFont fontFor(TextStyle style) {
    // URW Gothic (Book and Demi) is a geometric sans with lowercase and accents: the nearest
    // face to Futura that Debian ships. DejaVu Sans stands in for Verdana.
    static const QStringList board{QStringLiteral("Futura Md BT"), QStringLiteral("URW Gothic")};
    static const QStringList window{QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans")};
    struct Nominal {
        int pixels;
        bool bold;
    };
    static constexpr std::array<Nominal, 5> nominal{
        {{21, true}, {21, false}, {19, false}, {17, false}, {11, false}}};
    if (style == TextStyle::Window)
        return make(window, 11, false);

    // The board was laid out for a face whose line fits every label's box at these heights.
    // A stand-in face with a taller line would cut descenders and accents in the fixed boxes,
    // so each style takes the largest height up to the nominal one whose whole line, accents
    // and descenders included, fits the smallest box that uses the style. Measured once.
    static std::array<int, 5> fitted{};
    const auto i = size_t(style);
    const Nominal n = nominal[i];
    if (fitted[i] == 0) {
        const int box = smallestBox(style);
        int pixels = n.pixels;
        for (; pixels > 6; --pixels) {
            const QFont f = make(board, pixels, n.bold);
            const InkRows ink = inkRows(f, inkSample());
            if (QFontMetrics(f).height() <= box && ink.any() && ink.first >= 0 && ink.last < box)
                break;
        }
        fitted[i] = pixels;
    }
    return make(board, fitted[i], n.bold);
}

} // namespace korva
