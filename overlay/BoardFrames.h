#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>

namespace korva {

class TfrmPrincipal;

// The board as the streaming overlay shows it: the main window's own widgets rendered into an
// image with alpha, where every fuchsia pixel becomes fully transparent except those of a
// photo on show, which belong to the pilot and not to the key. Nothing here is drawn by hand:
// what the window paints is what the overlay sends.
class BoardFrames {
public:
    static constexpr int kWidth = 1320;
    static constexpr int kHeight = 631;
    static constexpr int kHeaderBytes = 8;

    explicit BoardFrames(TfrmPrincipal& window)
        : m_window(window) {}

    // The window as it would paint now, keyed (premultiplied ARGB, kWidth x kHeight; rows below
    // a shrunk window stay transparent).
    QImage render() const;

    // The smallest rectangle holding every pixel that differs; empty when none does. Images of
    // different sizes differ everywhere.
    static QRect changedRect(const QImage& before, const QImage& after);

    // One update message: x, y, width and height as 16-bit big-endian numbers, then the PNG of
    // that part of the frame.
    static QByteArray message(const QImage& frame, const QRect& part);

    static QByteArray png(const QImage& image);

private:
    TfrmPrincipal& m_window;
};

} // namespace korva
