#include "board/BoardImage.h"

#include "board/Exposed.h"
#include "core/ExceptionGuard.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace korva {

BoardImage::BoardImage(QWidget* parent, ImageMode mode)
    : QWidget(parent)
    , m_mode(mode) {}

QRect BoardImage::fitCentred(QSize picture, QSize box) {
    int w = picture.width();
    int h = picture.height();
    if (w <= 0 || h <= 0 || box.isEmpty())
        return {};
    if (w > box.width() || h > box.height()) {
        // Integer arithmetic so that the truncation is exact.
        if (qint64(w) * box.height() >= qint64(h) * box.width()) {
            h = int(qint64(h) * box.width() / w);
            w = box.width();
        } else {
            w = int(qint64(w) * box.height() / h);
            h = box.height();
        }
    }
    return QRect((box.width() - w) / 2, (box.height() - h) / 2, w, h);
}

void BoardImage::setPicture(const QImage& picture) {
    m_picture = picture;
    if (m_mode == ImageMode::BoxTakesPictureSize && !picture.isNull())
        resize(picture.size());
    prepare();
    update();
}

void BoardImage::clearPicture() {
    if (m_picture.isNull())
        return;
    m_picture = QImage();
    prepare();
    update();
}

void BoardImage::resizeEvent(QResizeEvent*) {
    prepare();
}

void BoardImage::prepare() {
    fit();
    // A picture without transparency that fills the element hides whatever lies below it, so
    // Qt need not paint the panels and window under the board's background at each change.
    setAttribute(Qt::WA_OpaquePaintEvent,
                 !m_drawn.isNull() && !m_drawn.hasAlphaChannel() && m_target.contains(rect()));
}

void BoardImage::fit() {
    m_drawn = QImage();
    m_target = QRect();
    if (m_picture.isNull())
        return;
    if (m_mode == ImageMode::NativeCropped || m_mode == ImageMode::BoxTakesPictureSize) {
        m_drawn = m_picture;
        m_target = QRect(QPoint(0, 0), m_picture.size());
        return;
    }
    m_target = fitCentred(m_picture.size(), size());
    if (m_target.isEmpty())
        return;
    QImage source = m_picture;
    if (m_mode == ImageMode::CentreShrinkKeyWhite) {
        // Key pure white out before scaling, so that the smooth scaling blends the edge with
        // transparency and not with white.
        source = m_picture.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < source.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(source.scanLine(y));
            for (int x = 0; x < source.width(); ++x)
                if ((line[x] & 0x00FFFFFF) == 0x00FFFFFF)
                    line[x] = 0;
        }
        source = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    m_drawn = source.size() == m_target.size()
                  ? source
                  : source.scaled(m_target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void BoardImage::paintEvent(QPaintEvent* e) {
    if (m_drawn.isNull())
        return;
    QPainter p(this);
    // Only the part that needs it is drawn.
    paintExposed(p, e->region(), [&](const QRect& r) {
        const QRect area = r & m_target;
        if (!area.isEmpty())
            p.drawImage(area.topLeft(), m_drawn, area.translated(-m_target.topLeft()));
    });
}

// Clicks follow the original platform: a click on release, a double click on the second
// press, and no second click for the release that ends a double click.
void BoardImage::mousePressEvent(QMouseEvent* e) {
    m_pressed = e->button() == Qt::LeftButton;
    m_afterDoubleClick = false;
}

void BoardImage::mouseReleaseEvent(QMouseEvent* e) {
    const bool click = m_pressed && !m_afterDoubleClick && e->button() == Qt::LeftButton &&
                       rect().contains(e->position().toPoint());
    m_pressed = false;
    m_afterDoubleClick = false;
    if (click && onClick)
        runGuarded(this, onClick);
}

void BoardImage::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    m_afterDoubleClick = true;
    if (onDoubleClick)
        runGuarded(this, onDoubleClick);
}

} // namespace korva
