/*
 * Draws every board picture in code with QPainter, on first request, and keeps each one for the
 * life of the process. picture() looks the requested Picture up in a static map and, on a miss,
 * calls draw(), which picks one of the drawing helpers below. The backgrounds start from fuchsia
 * and the lamps and marks from pure white, and all are RGB32, so none carries an alpha channel.
 * The returned reference stays valid because inserting into a std::map never moves existing
 * elements.
 */
#include "board/Artwork.h"

#include "board/Fonts.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <map>

namespace korva {

namespace {

// Inclusive pixel bounds, as the artwork is described.
QRect span(int x0, int y0, int x1, int y1) {
    // Both corners are included, so span(7, 7, 395, 62) is 389 x 56 pixels.
    return QRect(QPoint(x0, y0), QPoint(x1, y1));
}

// RGB32 has no alpha, so the fill colour shows wherever nothing else is drawn.
QImage canvas(int w, int h, const QColor& fill) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(fill);
    return img;
}

// The text size is set in pixels, so the lettering keeps the same height inside the plate whatever
// the screen's resolution.
void logoPlate(QPainter& p, const QRect& r, int textPixels) {
    p.fillRect(r, colours::darkBlue);
    // Only the outline: a brush left over from earlier drawing would fill the plate.
    p.setBrush(Qt::NoBrush);
    p.setPen(QColor(90, 140, 220));
    // Without antialiasing, a 1-px outline of a rectangle covers one pixel beyond its right and
    // bottom edges, so shrinking by one keeps the outline inside r.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    QFont f = fontFor(TextStyle::T21b);
    f.setPixelSize(textPixels);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    p.setFont(f);
    p.setPen(colours::white);
    p.drawText(r, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("KORVA"));
}

// A flat drawing of a helmeted pilot inside a photo frame.
void pilotDrawing(QPainter& p, const QRect& frame, const QColor& suit) {
    p.fillRect(frame, colours::darkGrey);
    // save and restore keep the clip, antialiasing, pen and brush from leaking into what the
    // caller draws next, since boardBackground goes on drawing with the same painter.
    p.save();
    p.setClipRect(frame);
    p.setRenderHint(QPainter::Antialiasing, true);
    // For span(396, 7, 512, 112) the centre x is 454, and adding 0.5 puts c at 454.5, the middle
    // of the 117-px-wide frame.
    const QPointF c(frame.center().x() + 0.5, frame.top());
    // Shoulders and suit.
    p.setPen(Qt::NoPen);
    p.setBrush(suit);
    // The ellipse reaches 46 px below the frame and is clipped there, so only its upper arc shows
    // as shoulders.
    p.drawEllipse(QRectF(c.x() - 50, frame.bottom() - 34, 100, 80));
    p.setBrush(suit.lighter(150));
    p.drawRect(QRectF(c.x() - 4, frame.bottom() - 32, 8, 40));
    // Helmet shell with a stripe, and the dark visor.
    const QRectF helmet(c.x() - 30, c.y() + 10, 60, 62);
    p.setBrush(QColor(235, 235, 235));
    p.setPen(QPen(QColor(20, 20, 20), 2));
    p.drawEllipse(helmet);
    p.setPen(Qt::NoPen);
    p.setBrush(suit);
    p.drawRect(QRectF(c.x() - 5, helmet.top() + 1, 10, 18));
    p.setBrush(QColor(25, 30, 40));
    p.drawRoundedRect(QRectF(c.x() - 24, helmet.top() + 24, 48, 18), 8, 8);
    p.setBrush(QColor(120, 150, 190, 120));
    p.drawRoundedRect(QRectF(c.x() - 18, helmet.top() + 27, 20, 5), 2, 2);
    p.restore();
}

QImage boardBackground() {
    QImage img = canvas(1320, 600, colours::fuchsia);
    QPainter p(&img);
    // Left: name plate, category plate, photo frame.
    p.fillRect(span(7, 7, 395, 62), colours::steelBlue);
    p.fillRect(span(7, 65, 370, 90), colours::steelBlue);
    pilotDrawing(p, span(396, 7, 512, 112), QColor(20, 70, 190));
    // Centre box with two faint lamp sockets and the logo plate between them.
    p.fillRect(span(516, 7, 803, 62), colours::darkGrey);
    // Antialiasing is on only for the round sockets and is switched off again, so the logo plate's
    // straight edges land on whole pixels.
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(72, 72, 72), 2));
    p.setBrush(QColor(58, 58, 58));
    p.drawEllipse(QRectF(539, 15, 40, 40));
    p.drawEllipse(QRectF(741, 15, 40, 40));
    p.setRenderHint(QPainter::Antialiasing, false);
    logoPlate(p, span(601, 10, 718, 59), 22);
    // Right, mirrored: photo frame, name plate, category plate.
    pilotDrawing(p, span(807, 7, 923, 112), QColor(20, 140, 60));
    p.fillRect(span(924, 7, 1312, 62), colours::steelBlue);
    p.fillRect(span(949, 65, 1312, 90), colours::steelBlue);
    return img;
}

QImage rankingBackground() {
    QImage img = canvas(1320, 600, colours::fuchsia);
    QPainter p(&img);
    p.fillRect(span(7, 11, 240, 41), colours::darkBlue);
    QFont number = fontFor(TextStyle::T17);
    number.setWeight(QFont::Bold);
    number.setPixelSize(15);
    p.setFont(number);
    // Ten rows of about 30 px between y 42 and y 338, a 1-px dark line between two rows.
    constexpr int top = 42, height = 297;
    for (int row = 0; row < 10; ++row) {
        // Rows split 297 px in integer steps: row 0 covers 42..70 (29 px), row 1 covers 71..100
        // (30 px), and row 9 ends at 338.
        const int y0 = top + height * row / 10;
        const int y1 = top + height * (row + 1) / 10 - 1;
        p.fillRect(span(7, y0, 239, y1), QColor(20, 20, 20));
        // Every row but the first starts its cells one pixel lower, leaving the dark fill above as
        // the line between rows.
        const int body = row == 0 ? y0 : y0 + 1;
        p.fillRect(span(8, body, 32, y1), QColor(110, 110, 110));
        p.fillRect(span(33, body, 35, y1), QColor(0, 90, 200));
        p.fillRect(span(36, body, 239, y1), row % 2 ? QColor(40, 40, 40) : QColor(62, 62, 62));
        p.setPen(colours::white);
        p.drawText(span(8, body, 32, y1), Qt::AlignCenter, QString::number(row + 1));
    }
    logoPlate(p, span(7, 343, 182, 399), 30);
    return img;
}

QImage plate(bool left) {
    QImage img = canvas(173, 27, colours::darkGrey);
    QPainter p(&img);
    // Per-channel average, truncated: steel blue and dark grey give (51, 76, 102).
    const QColor blend((colours::steelBlue.red() + colours::darkGrey.red()) / 2,
                       (colours::steelBlue.green() + colours::darkGrey.green()) / 2,
                       (colours::steelBlue.blue() + colours::darkGrey.blue()) / 2);
    if (left) {
        p.fillRect(span(0, 0, 77, 26), colours::steelBlue);
        p.fillRect(span(78, 0, 78, 26), blend);
    } else {
        p.fillRect(span(94, 0, 94, 26), blend);
        p.fillRect(span(95, 0, 172, 26), colours::steelBlue);
    }
    return img;
}

// Lamps are drawn without antialiasing on their outer edge: the board keys pure white out and
// then scales the picture down smoothly, which gives a clean edge without a white fringe.
QImage disc(int size, const QColor& light, const QColor& dark, const QColor& ring, int ringWidth) {
    QImage img = canvas(size, size, colours::white);
    QPainter p(&img);
    const QRectF all(0, 0, size, size);
    // For a 179-px disc the highlight sits about 27 px up and left of the centre, and the gradient
    // reaches dark about 107 px out.
    QRadialGradient g(all.center() - QPointF(size * 0.15, size * 0.15), size * 0.6);
    g.setColorAt(0, light);
    g.setColorAt(1, dark);
    p.setPen(Qt::NoPen);
    p.setBrush(ring);
    p.drawEllipse(all);
    p.setBrush(g);
    // The gradient disc is inset by ringWidth, so the ring colour drawn first shows as a band of
    // that width.
    p.drawEllipse(all.adjusted(ringWidth, ringWidth, -ringWidth, -ringWidth));
    return img;
}

QImage halfDisc(bool upper) {
    constexpr int size = 185;
    QImage img = canvas(size, size, colours::white);
    QPainter p(&img);
    const int middle = size / 2 + 1; // rows 0..92 upper, 93..184 lower
    // Only one half is painted and the other stays white; the gradient spans the full height, so
    // each half shows its own part of it.
    p.setClipRect(upper ? QRect(0, 0, size, middle) : QRect(0, middle, size, size - middle));
    const QRectF all(0, 0, size, size);
    QLinearGradient g(0, 0, 0, size);
    g.setColorAt(0, QColor(150, 200, 255));
    g.setColorAt(1, QColor(0, 50, 190));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(45, 45, 45));
    p.drawEllipse(all);
    p.setBrush(g);
    p.drawEllipse(all.adjusted(5, 5, -5, -5));
    return img;
}

QImage winner() {
    constexpr int size = 179;
    QImage img = canvas(size, size, colours::white);
    QPainter p(&img);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, size, size));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 30, 30));
    p.drawPath(circle);
    QPainterPath inner;
    inner.addEllipse(QRectF(3, 3, size - 6, size - 6));
    // The clip keeps the squares inside a 3-px dark rim.
    p.setClipPath(inner);
    // A waving chequered flag: each square's corners follow a sine wave.
    const QColor slate(47, 79, 79), light(211, 211, 211);
    constexpr int cells = 8;
    const double cell = double(size) / cells;
    auto wave = [&](double x, double y) {
        // y shifts by up to 9 px, one full sine period across the picture's width.
        return QPointF(x, y + 9.0 * std::sin(x / size * 2 * M_PI));
    };
    p.fillRect(QRect(0, 0, size, size), light);
    // One extra row above and below covers the gaps that the shifted top and bottom edges would
    // otherwise leave inside the circle.
    for (int cy = -1; cy <= cells; ++cy) {
        for (int cx = 0; cx < cells; ++cx) {
            const double x0 = cx * cell, x1 = x0 + cell, y0 = cy * cell, y1 = y0 + cell;
            QPolygonF quad;
            quad << wave(x0, y0) << wave(x1, y0) << wave(x1, y1) << wave(x0, y1);
            p.setBrush(((cx + cy) & 1) ? light : slate);
            p.drawPolygon(quad);
        }
    }
    return img;
}

QImage draw(Picture which) {
    switch (which) {
    case Picture::None:
        return {};
    case Picture::BoardBackground:
        return boardBackground();
    case Picture::RankingBackground:
        return rankingBackground();
    case Picture::LeftPlate:
        return plate(true);
    case Picture::RightPlate:
        return plate(false);
    case Picture::PreStage:
        return halfDisc(true);
    case Picture::Stage:
        return halfDisc(false);
    case Picture::Green:
        return disc(179, QColor(170, 255, 170), QColor(0, 130, 0), QColor(30, 30, 30), 3);
    case Picture::Disqualified:
        return disc(179, QColor(255, 245, 90), QColor(235, 110, 0), QColor(30, 30, 30), 3);
    case Picture::RedLight:
        return disc(364, QColor(255, 130, 130), QColor(180, 0, 0), QColor(60, 60, 60), 40);
    case Picture::Winner:
        return winner();
    }
    // Reached only for a value outside the enum, giving a null image.
    return {};
}

} // namespace

// None is also cached, as a null image.
const QImage& picture(Picture which) {
    static std::map<Picture, QImage> cache;
    auto it = cache.find(which);
    if (it == cache.end())
        it = cache.emplace(which, draw(which)).first;
    return it->second;
}

} // namespace korva
