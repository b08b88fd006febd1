#pragma once
// Image generator: every picture of the resource bundle is painted here at
// build time.  A subsystem adds its pictures with one source file in
// painters/ that registers a painter per file name:
//
//   TAVRIN_IMAGE("run_icon.png", 24, 24, paintRunIcon)
//
// where paintRunIcon(QPainter&, const QSizeF&) draws in logical pixels onto a
// transparent canvas of that size.  The generator writes each file into the
// build tree and lists it in a resource file under ":/images/images/".

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSizeF>
#include <functional>

namespace ImageKit {

using PaintFunction = std::function<void(QPainter&, const QSizeF&)>;

struct Entry {
    QString file;        // name below :/images/images/
    QSize size;          // pixel size of the written image
    PaintFunction paint;
    bool supersample;    // paint at 4x and scale down (icons); off for pixel-exact art
};

// Registered entries, in registration order.
QList<Entry>& registry();

struct Registrar {
    Registrar(const char* file, int width, int height, PaintFunction paint, bool supersample = true);
};

// The program's palette.
namespace Colour {
const QColor glyph(0xdd, 0xde, 0xe0);       // light glyphs on dark ground
const QColor glyphDim(0xa1, 0xa2, 0xa3);    // secondary text colour
const QColor ground(0x2e, 0x2f, 0x32);      // panels
const QColor groundDark(0x27, 0x28, 0x2a);
const QColor groundLight(0x3c, 0x3e, 0x42);
const QColor line(0x5c, 0x5f, 0x66);
const QColor accent(0x00, 0x90, 0xff);      // selection blue
const QColor accentLight(0x44, 0xae, 0xff);
const QColor accentDark(0x00, 0x64, 0xd2);
const QColor green(0x3f, 0xb9, 0x50);
const QColor red(0xe5, 0x53, 0x4b);
const QColor orange(0xf0, 0xa0, 0x30);
const QColor yellow(0xf5, 0xc8, 0x42);
} // namespace Colour

// A round-capped, round-joined pen of the given width.
QPen pen(const QColor& colour, qreal width);

// A button face for border images (3-pixel rounded corners that stay, the
// rest stretches): a vertical gradient, a one-pixel border and, when
// highlightAlpha is above 0, a light line under the top edge.
void paintButtonFace(QPainter& p, const QSizeF& size, const QColor& top, const QColor& bottom,
                     const QColor& border, int highlightAlpha = 0);

} // namespace ImageKit

#define TAVRIN_IMAGE_CAT2(a, b) a##b
#define TAVRIN_IMAGE_CAT(a, b) TAVRIN_IMAGE_CAT2(a, b)
// Registers a supersampled icon.
#define TAVRIN_IMAGE(file, w, h, fn) \
    static ImageKit::Registrar TAVRIN_IMAGE_CAT(s_image_, __LINE__)(file, w, h, fn, true);
// Registers pixel-exact art (border images with crisp one-pixel lines).
#define TAVRIN_IMAGE_EXACT(file, w, h, fn) \
    static ImageKit::Registrar TAVRIN_IMAGE_CAT(s_image_, __LINE__)(file, w, h, fn, false);
