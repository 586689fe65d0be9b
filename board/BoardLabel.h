#pragma once

#include <QHash>
#include <QSize>
#include <QString>
#include <QWidget>

namespace korva {

enum class Align { Left, Right, Centre };
enum class Sizing {
    Fixed, // keeps its box and clips what does not fit
    Auto,  // takes its text's size at every change; keeps its left edge, or its right edge when
           // right-aligned
};

// A text element of the board: white text with no background of its own, so the elements
// below show around the glyphs.
class BoardLabel : public QWidget {
    Q_OBJECT
public:
    BoardLabel(QWidget* parent, const QFont& font, Align align, Sizing sizing);

    // Places the label at its design box and gives it its design text.
    void place(const QRect& designBox, const QString& text);

    const QString& text() const { return m_text; }
    void setText(const QString& text);

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent*) override;

private:
    void measure();

    QString m_text;
    // Sizes of texts this label has shown: the same pilots, blanks and captions come back race
    // after race, and laying a text out to measure it costs more than the rest of a change.
    QHash<QString, QSize> m_measured;
    Align m_align;
    Sizing m_sizing;
};

} // namespace korva
