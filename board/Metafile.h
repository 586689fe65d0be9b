#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace korva {

// Windows metafiles decoded by real decoders (libemf2svg for EMF, libwmf for WMF) into SVG,
// then drawn with Qt Svg at the size they are shown in a box of the given size (an invalid box:
// their own size). Both throw Error when the content cannot be decoded.
QImage renderEmf(const QByteArray& bytes, QSize box = QSize());
QImage renderWmf(const QByteArray& bytes, QSize box = QSize());

// Draws an SVG document at its own size, at most maxSide pixels on its longer side, or shrunk
// to fit the box when one is given.
QImage renderSvg(const QByteArray& svg, const char* what, QSize box = QSize());

} // namespace korva
