#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QtGlobal>

// The ways other shops copy a seller's picture, as pictures made from an original, so
// tests, benchmarks and the sandbox marketplace plant copies alike. Every function
// leaves its input alone and is deterministic for the same arguments.
namespace planted {

// A busy made-up scene (shapes, lines, text, grain), different for every seed: an
// original or an unrelated picture with enough detail to be told apart.
QImage Scene(quint32 seed, QSize size);

// The picture's bytes in a format Qt writes ("JPEG", "PNG", "WEBP", "BMP"; not GIF);
// quality for the lossy ones (-1: the writer's default). Empty when it cannot be written.
QByteArray Encoded(const QImage& picture, const char* format, int quality = -1);

QImage Resized(const QImage& picture, double factor);
// The part of the picture in `part`, given in fractions of its width and height.
QImage Cropped(const QImage& picture, const QRectF& part);
QImage Mirrored(const QImage& picture);
// A border of `share` of the width on every side, with a caption in the bottom one.
QImage Framed(const QImage& picture, double share, const QColor& colour);
// Overlaid with a colour at `strength` (0-1) and brightened or darkened by `light` (-1 to 1).
QImage Tinted(const QImage& picture, const QColor& colour, double strength, double light = 0);
// Turned by `degrees` about its centre, cut back to the largest upright rectangle
// inside, so no empty corner shows.
QImage Rotated(const QImage& picture, double degrees);
// Another shop's name written large and half transparent across the middle.
QImage Stamped(const QImage& picture, const QString& shop);
// A price banner over the bottom `share` of the picture.
QImage PriceBanner(const QImage& picture, const QString& price, double share = 0.18);
// A 2 x 2 collage, the picture in cell `cell` (0-3), the other cells from `others`.
QImage Collage(const QImage& picture, const QList<QImage>& others, int cell);
// A phone screenshot of a shop page showing the picture at `share` of the screen's width.
QImage Screenshot(const QImage& picture, double share = 0.8);
// The seller's own mark in the bottom right corner (about 5 % of the picture's area):
// what every original of one seller carries.
QImage Marked(const QImage& picture, const QString& seller);
// The same mark centred at `centre` (fractions of the picture), `size` times as large as
// Marked draws it, turned by `degrees`: the mark put on a picture elsewhere than the
// originals carry it.
QImage MarkedAt(const QImage& picture, const QString& seller, QPointF centre, double size, double degrees);

// What a large flat area of a photograph shows.
enum class FlatKind {
    Sky,    // a smooth evening sky over a strip of land
    Studio, // a plain graded studio background with a small thing in the middle
    Water   // calm water with faint ripples under a strip of shore
};
// A picture most of which is flat or smoothly graded, its detail taken from `detail`
// (a piece of a photograph), different for every seed.
QImage FlatScene(quint32 seed, QSize size, FlatKind kind, const QImage& detail);
// `base` with a piece of `source` (`part`, in fractions of source) pasted at `where`
// (fractions of base), the piece kept at its own size in pixels.
QImage Pasted(const QImage& base, const QImage& source, const QRectF& part, QPointF where);

// Pictures whose detail lies along a few edges or lines, not spread over them.
enum class PlainKind {
    WavyEdge, // a flat two-tone illustration whose only detail is one wavy edge
    LowPoly,  // flat low-poly shapes: large facets of close shades
    Sky,      // a plain sky: a gradient and soft clouds
    LineGrid, // a flat wallpaper with a grid of thin lines, turned a little
    Lines     // a flat wallpaper of thin parallel lines, slanted
};
// Such a picture, different for every seed.
QImage PlainPicture(quint32 seed, QSize size, PlainKind kind);

} // namespace planted
