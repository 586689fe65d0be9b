#pragma once

#include <QPainter>
#include <QRegion>

namespace korva {

// Paints an exposed region one rectangle at a time, each under its own rectangular clip: under
// a clip of several rectangles Qt's raster engine blends span by span and hands long runs of
// spans to worker threads, far slower than the plain blit a single rectangle allows. Only
// where the painter maps pixels one to one: under a scaling painter the rectangles' edges
// round apart, so the region is painted in one pass under the clip Qt set.
template <typename Draw> void paintExposed(QPainter& p, const QRegion& exposed, Draw draw) {
    if (p.deviceTransform().type() > QTransform::TxTranslate) {
        draw(exposed.boundingRect());
        return;
    }
    for (const QRect& r : exposed) {
        p.setClipRect(r);
        draw(r);
    }
}

} // namespace korva
