#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

namespace korva {

// An image element of the board. How its picture is drawn is fixed at creation:
enum class ImageMode {
    NativeCropped,        // native size from the top-left corner, cropped to the box
    BoxTakesPictureSize,  // the box takes the picture's size
    CentreShrink,         // centred, shrunk to fit, never enlarged
    CentreShrinkKeyWhite, // the same, with pure white transparent
};

class BoardImage : public QWidget {
    Q_OBJECT
public:
    BoardImage(QWidget* parent, ImageMode mode);

    void setPicture(const QImage& picture);
    void clearPicture();
    bool hasPicture() const { return !m_picture.isNull(); }
    const QImage& picture() const { return m_picture; }

    // Where a picture of the given size is drawn in a box of the given size when centred and
    // shrunk to fit: the largest size that fits with the aspect ratio kept, truncated to whole
    // pixels, never enlarged; offsets are half the free space, remainder dropped.
    static QRect fitCentred(QSize picture, QSize box);

    // Where the current picture lands inside the element (empty without a picture).
    QRect drawnRect() const { return m_target; }

    std::function<void()> onClick;
    std::function<void()> onDoubleClick;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;

private:
    // The picture as painted and where, and whether it hides what lies below.
    void prepare();
    void fit();

    ImageMode m_mode;
    QImage m_picture;
    QImage m_drawn; // the picture as painted: keyed and scaled once, not at every paint
    QRect m_target;
    bool m_pressed = false;
    bool m_afterDoubleClick = false;
};

} // namespace korva
