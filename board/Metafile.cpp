/*
 * Turns Windows metafile bytes into images in two stages: renderEmf and renderWmf each pass the
 * bytes to an external decoder that produces SVG text, and both hand that text to renderSvg, which
 * draws it with Qt Svg. renderSvg caps the size at kMaxSide per side, then shrinks it to the size
 * shown in the box. Each failure becomes an Error naming the format.
 */
#include "board/Metafile.h"

#include "core/Errors.h"
#include "board/BoardImage.h"

#include <QPainter>
#include <QSvgRenderer>
#include <cstdlib>
#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/svg.h>

namespace korva {

namespace {
// A photo is drawn at most 117 x 105; anything far larger only costs memory.
constexpr int kMaxSide = 2048;
} // namespace

QImage renderSvg(const QByteArray& svg, const char* what, QSize box) {
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        throw Error(QStringLiteral("the %1 picture could not be decoded").arg(QLatin1String(what)));
    QSize size = renderer.defaultSize();
    if (size.isEmpty())
        throw Error(QStringLiteral("the %1 picture has no size").arg(QLatin1String(what)));
    // Example: a default size of 4096 x 1024 becomes 2048 x 512, the aspect kept.
    if (size.width() > kMaxSide || size.height() > kMaxSide)
        size.scale(kMaxSide, kMaxSide, Qt::KeepAspectRatio);
    // Drawn straight at the size the box shows: sharper than a bitmap shrunk afterwards.
    if (box.isValid()) {
        const QSize shown = BoardImage::fitCentred(size, box).size();
        // An empty fitted size keeps the capped size rather than making an empty image.
        if (!shown.isEmpty())
            size = shown;
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // Areas the drawing leaves untouched come out white, not transparent.
    image.fill(Qt::white);
    QPainter p(&image);
    renderer.render(&p);
    return image;
}

QImage renderEmf(const QByteArray& bytes, QSize box) {
    generatorOptions options{};
    options.nameSpace = const_cast<char*>("svg");
    options.verbose = false;
    options.emfplus = true;
    options.svgDelimiter = true;
    char* out = nullptr;
    size_t length = 0;
    QByteArray copy = bytes; // the decoder takes a writable buffer
    const int ok = emf2svg(copy.data(), size_t(copy.size()), &out, &length, &options);
    // The SVG is copied out before the decoder's buffer is freed; a null buffer gives an empty
    // text, treated as failure below.
    const QByteArray svg = out ? QByteArray(out, qsizetype(length)) : QByteArray();
    std::free(out);
    if (ok != 1 || svg.isEmpty())
        throw Error(QStringLiteral("the EMF picture could not be decoded"));
    return renderSvg(svg, "EMF", box);
}

QImage renderWmf(const QByteArray& bytes, QSize box) {
    wmfAPI* api = nullptr;
    wmfAPI_Options options{};
    options.function = wmf_svg_function;
    const unsigned long flags =
        WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    // Creation can fail after an api was allocated, which is then destroyed before throwing.
    if (wmf_api_create(&api, flags, &options) != wmf_E_None) {
        if (api)
            wmf_api_destroy(api);
        throw Error(QStringLiteral("the WMF decoder could not start"));
    }
    QByteArray copy = bytes;
    QByteArray svg;
    wmfD_Rect bbox{};
    // The scan runs only when opening succeeded; it fills the bounding box that playing uses.
    bool ok = wmf_mem_open(api, reinterpret_cast<unsigned char*>(copy.data()), long(copy.size())) ==
                  wmf_E_None &&
              wmf_scan(api, 0, &bbox) == wmf_E_None;
    if (ok) {
        wmf_svg_t* device = WMF_SVG_GetData(api);
        unsigned int width = 0, height = 0;
        // Output size at 96 dots per inch; a zero width or height counts as failure.
        ok =
            wmf_display_size(api, &width, &height, 96, 96) == wmf_E_None && width > 0 && height > 0;
        if (ok) {
            device->out = wmf_stream_create(api, nullptr);
            device->Description = const_cast<char*>("photo");
            device->bbox = bbox;
            device->width = width;
            device->height = height;
            ok = wmf_play(api, 0, &bbox) == wmf_E_None;
            char* buffer = nullptr;
            unsigned long length = 0;
            wmf_stream_destroy(api, device->out, &buffer, &length);
            if (ok && buffer)
                svg = QByteArray(buffer, qsizetype(length));
            // The buffer belongs to the decoder's allocator and goes with it.
        }
    }
    // Destroyed on every path once created and before any throw, so the SVG must already be copied
    // out above.
    wmf_api_destroy(api);
    if (!ok || svg.isEmpty())
        throw Error(QStringLiteral("the WMF picture could not be decoded"));
    return renderSvg(svg, "WMF", box);
}

} // namespace korva
