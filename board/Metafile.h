#pragma once

#include <QByteArray>
#include <QImage>

namespace korva {

// Windows metafiles decoded by real decoders (libemf2svg for EMF, libwmf for WMF) into SVG,
// then drawn with Qt Svg. Both throw Error when the content cannot be decoded.
QImage renderEmf(const QByteArray& bytes);
QImage renderWmf(const QByteArray& bytes);

// Draws an SVG document at its own size, at most maxSide pixels on its longer side.
QImage renderSvg(const QByteArray& svg, const char* what);

} // namespace korva
