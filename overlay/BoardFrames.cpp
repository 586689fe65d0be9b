/*
 * Turns the main window into overlay frames and update messages. render paints the window's
 * widgets into a transparent image and clears each fuchsia pixel outside a visible pilot photo.
 * changedRect finds the bounding box of differing pixels between two frames. message packs that
 * box as an 8-byte big-endian header followed by a PNG of that region.
 */
#include "overlay/BoardFrames.h"

#include "board/TfrmPrincipal.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtEndian>
#include <cstring>

namespace korva {

namespace {

// Its alpha is full, so its premultiplied form equals the plain value and pixels can be compared
// with it directly.
constexpr QRgb kFuchsia = 0xFFFF00FFu;

// The drawn picture of a photo element in window coordinates, when the viewer sees it.
QRect photoOnShow(const TfrmPrincipal& window, const BoardImage* photo) {
    if (!photo || !photo->hasPicture() || !photo->isVisibleTo(&window))
        return {};
    // The ranking view lies above the race board.
    if (window.board.pnlClass && window.board.pnlClass->isVisibleTo(&window))
        return {};
    // drawnRect is in the photo's own coordinates; the photo's origin mapped into the window moves
    // it to window coordinates.
    return photo->drawnRect().translated(photo->mapTo(&window, QPoint(0, 0)));
}

} // namespace

QImage BoardFrames::render() const {
    QImage frame(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    // Whatever the window does not paint, such as rows below a shrunk window, keeps this
    // transparent fill.
    frame.fill(Qt::transparent);
    m_window.render(&frame, QPoint(), QRegion(),
                    QWidget::DrawWindowBackground | QWidget::DrawChildren);
    const QRect photos[2] = {photoOnShow(m_window, m_window.board.fotoPilotoA),
                             photoOnShow(m_window, m_window.board.fotoPilotoB)};
    for (int y = 0; y < kHeight; ++y) {
        // The columns of this row that belong to a photo (empty ranges elsewhere).
        int keepFrom[2], keepTo[2];
        for (int i = 0; i < 2; ++i) {
            const bool inRow = y >= photos[i].top() && y <= photos[i].bottom();
            // From 1 to 0 is an empty range, so no x falls inside it on rows the photo does not
            // cross.
            keepFrom[i] = inRow ? photos[i].left() : 1;
            keepTo[i] = inRow ? photos[i].right() : 0;
        }
        auto* line = reinterpret_cast<QRgb*>(frame.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            if (line[x] == kFuchsia && !(x >= keepFrom[0] && x <= keepTo[0]) &&
                !(x >= keepFrom[1] && x <= keepTo[1]))
                line[x] = 0;
        }
    }
    return frame;
}

QRect BoardFrames::changedRect(const QImage& before, const QImage& after) {
    if (before.size() != after.size() || before.format() != after.format())
        return after.rect();
    const int width = after.width();
    const size_t rowBytes = size_t(width) * sizeof(QRgb);
    int top = -1, bottom = -1, left = width, right = -1;
    for (int y = 0; y < after.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(before.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(after.constScanLine(y));
        // Equal rows are skipped with one memcmp; only differing rows are scanned pixel by pixel.
        if (std::memcmp(a, b, rowBytes) == 0)
            continue;
        if (top < 0)
            top = y;
        bottom = y;
        int l = 0;
        // Both scans stop inside the row, because memcmp has just found at least one differing
        // pixel. A row differing only at columns 5 and 9 gives l = 5 and r = 9.
        while (a[l] == b[l])
            ++l;
        int r = width - 1;
        while (a[r] == b[r])
            --r;
        left = std::min(left, l);
        right = std::max(right, r);
    }
    if (top < 0)
        return {};
    // The two corners are inclusive, so a single changed pixel gives a 1x1 rectangle.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QByteArray BoardFrames::png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // Light compression: the frame must leave within a frame's time, and loopback or a LAN
    // carries the few extra kilobytes easily.
    writer.setQuality(80);
    // The frame is premultiplied; it is converted to plain ARGB before the PNG writer encodes it.
    writer.write(image.convertToFormat(QImage::Format_ARGB32));
    return bytes;
}

QByteArray BoardFrames::message(const QImage& frame, const QRect& part) {
    QByteArray bytes(kHeaderBytes, Qt::Uninitialized);
    // The casts keep each value within 16 bits, and the frame size of 1320x631 fits that range.
    const quint16 header[4] = {quint16(part.x()), quint16(part.y()), quint16(part.width()),
                               quint16(part.height())};
    for (int i = 0; i < 4; ++i)
        qToBigEndian(header[i], bytes.data() + 2 * i);
    return bytes + png(frame.copy(part));
}

} // namespace korva
