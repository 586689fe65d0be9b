/*
 * Paints a label's white text and, in Auto sizing, resizes the widget to fit that text. place()
 * sets the design box first so that measure() keeps its left edge, or its right edge when
 * right-aligned. Measured sizes are cached per text and dropped when the font changes.
 */
#include "board/BoardLabel.h"

#include "board/Exposed.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

namespace korva {

namespace {
constexpr int kTextFlags = Qt::TextExpandTabs;
// When the cache is full it is emptied all at once instead of evicting single entries.
constexpr qsizetype kMeasuredTexts = 256;
const QString kBlank = QStringLiteral(" ");

Qt::Alignment toQt(Align a) {
    switch (a) {
    case Align::Left:
        return Qt::AlignLeft;
    case Align::Right:
        return Qt::AlignRight;
    case Align::Centre:
        return Qt::AlignHCenter;
    }
    return Qt::AlignLeft;
}
} // namespace

BoardLabel::BoardLabel(QWidget* parent, const QFont& font, Align align, Sizing sizing)
    : QWidget(parent)
    , m_align(align)
    , m_sizing(sizing) {
    setFont(font);
}

void BoardLabel::place(const QRect& designBox, const QString& text) {
    setGeometry(designBox);
    m_text = text;
    measure();
}

void BoardLabel::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    measure();
    update();
}

void BoardLabel::measure() {
    if (m_sizing != Sizing::Auto)
        return;
    // An empty text is measured as one blank, as the original labels do, so an empty label
    // keeps a line's height.
    const QString& text = m_text.isEmpty() ? kBlank : m_text;
    // On a miss value() returns a default QSize, which is invalid, so an invalid size means the
    // text has not been measured yet.
    QSize s = m_measured.value(text);
    if (!s.isValid()) {
        s = QFontMetrics(font()).size(kTextFlags, text);
        if (m_measured.size() >= kMeasuredTexts)
            m_measured.clear();
        m_measured.insert(text, s);
    }
    const int right = x() + width();
    // A right-aligned box at x 100, 200 wide, keeps its right edge at 300; an 80-px text then
    // starts at 220.
    const int left = m_align == Align::Right ? right - s.width() : x();
    setGeometry(left, y(), s.width(), s.height());
}

void BoardLabel::changeEvent(QEvent* e) {
    if (e->type() == QEvent::FontChange)
        m_measured.clear();
    QWidget::changeEvent(e);
}

void BoardLabel::paintEvent(QPaintEvent* e) {
    if (m_text.isEmpty())
        return;
    QPainter p(this);
    p.setPen(Qt::white);
    p.setFont(font());
    paintExposed(p, e->region(), [&](const QRect&) {
        p.drawText(rect(), int(toQt(m_align)) | Qt::AlignTop | kTextFlags, m_text);
    });
}

} // namespace korva
