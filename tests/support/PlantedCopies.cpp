/*
 * Makes the test pictures: made-up scenes drawn from a seed, and copies of an original built the
 * ways other shops alter it. Each generator (Scene, FlatScene, PlainPicture) draws every random
 * choice from one mt19937 seeded once, ending with AddGrain on the same generator, so the order of
 * draws fixes the picture. Each alteration paints onto an RGB32 image obtained from its input
 * through Rgb, or onto a new canvas, and returns that. Positions and sizes passed in are fractions
 * of the picture's width and height. Marked and MarkedAt share one drawing of the mark through
 * DrawMark and MarkCorner.
 */
#include "PlantedCopies.h"

#include <QBuffer>
#include <QFont>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QPolygonF>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace planted {

namespace {

QImage Rgb(const QImage& picture)
{
    // Painters and AddGrain's 32-bit QRgb scan lines then work on one layout, whatever format the
    // input has.
    return picture.convertToFormat(QImage::Format_RGB32);
}

QFont Font(int pixels, bool bold = true)
{
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    // A floor of 6 keeps sizes computed from small shapes usable, since setPixelSize needs a
    // positive size.
    font.setPixelSize(std::max(6, pixels));
    font.setBold(bold);
    return font;
}

// Grey noise of `deviation` added to every pixel, rounded or cut to whole levels.
void AddGrain(QImage& picture, std::mt19937& random, double deviation, bool rounded)
{
    // Each pixel gets one draw added to all three channels, so the noise is grey. A cast cuts
    // toward zero and lround rounds: a draw of -0.7 adds 0 when cut and -1 when rounded. The clamp
    // caps 250 + 9 at 255.
    std::normal_distribution<double> grain(0, deviation);
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const double g = grain(random);
            const int d = rounded ? static_cast<int>(std::lround(g)) : static_cast<int>(g);
            line[x] = qRgb(std::clamp(qRed(line[x]) + d, 0, 255), std::clamp(qGreen(line[x]) + d, 0, 255),
                           std::clamp(qBlue(line[x]) + d, 0, 255));
        }
    }
}

} // namespace

QImage Scene(quint32 seed, QSize size)
{
    std::mt19937 random(seed);
    // Each call makes a fresh distribution on the shared generator, so adding, removing or
    // reordering any draw changes every later shape and the grain.
    auto uniform = [&random](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    // The half-open ranges and the casts give hues 0 to 358, saturations 60 to 254 and values 40
    // to 254.
    auto colour = [&] { return QColor::fromHsv(static_cast<int>(uniform(0, 359)), static_cast<int>(uniform(60, 255)),
                                               static_cast<int>(uniform(40, 255))); };
    QImage picture(size, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, size.width(), size.height());
    background.setColorAt(0, colour());
    background.setColorAt(1, colour());
    painter.fillRect(picture.rect(), background);
    const double w = size.width(), h = size.height();
    // i % 4 cycles the four kinds, giving 23 ellipses, 23 polygons, 22 lines and 22 texts.
    for (int i = 0; i < 90; ++i) {
        painter.setPen(QPen(colour(), uniform(1, 6)));
        painter.setBrush(colour());
        const QPointF at(uniform(0, w), uniform(0, h));
        // Sizes follow the shorter side: 1% to 8% of it, so 4.8 to 38.4 px on a 640 x 480 picture.
        const double r = uniform(0.01, 0.08) * std::min(w, h);
        switch (i % 4) {
        case 0:
            painter.drawEllipse(at, r, r * uniform(0.4, 1.0));
            break;
        case 1: {
            QPolygonF shape;
            // Three to six corners, each jittered up to 0.4 rad in angle and 0.5 to 1.5 times r
            // out.
            const int corners = 3 + static_cast<int>(uniform(0, 4));
            for (int k = 0; k < corners; ++k) {
                const double a = 2 * std::numbers::pi * k / corners + uniform(-0.4, 0.4);
                shape << at + QPointF(std::cos(a), std::sin(a)) * r * uniform(0.5, 1.5);
            }
            painter.drawPolygon(shape);
            break;
        }
        case 2:
            painter.drawLine(at, at + QPointF(uniform(-3, 3) * r, uniform(-3, 3) * r));
            break;
        default:
            painter.setFont(Font(static_cast<int>(r * 0.8)));
            // A number below one million in base 36 has at most four digits.
            painter.drawText(at, QString::number(static_cast<int>(uniform(0, 1e6)), 36).toUpper());
            break;
        }
    }
    // The painter must be done before AddGrain writes the pixels directly.
    painter.end();
    // Grain, as a camera leaves it.
    AddGrain(picture, random, 6, false);
    return picture;
}

// QBuffer writes straight into bytes; a quality of -1 leaves the writer's own default.
QByteArray Encoded(const QImage& picture, const char* format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(picture);
    return bytes;
}

QImage Resized(const QImage& picture, double factor)
{
    // Each side is rounded on its own and kept at 1 or more: 1366 x 768 at 0.5 gives 683 x 384,
    // and a factor of 0.0001 still gives 1 x 1.
    return picture.scaled(std::max(1, qRound(picture.width() * factor)), std::max(1, qRound(picture.height() * factor)),
                          Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage Cropped(const QImage& picture, const QRectF& part)
{
    // Fractions become pixels: part (0.1, 0.2, 0.5, 0.5) of 800 x 600 is QRect(80, 120, 400, 300).
    const QRect rect(qRound(part.x() * picture.width()), qRound(part.y() * picture.height()),
                     qRound(part.width() * picture.width()), qRound(part.height() * picture.height()));
    return picture.copy(rect);
}

QImage Mirrored(const QImage& picture)
{
    // A left-right flip only.
    return picture.mirrored(true, false);
}

QImage Framed(const QImage& picture, double share, const QColor& colour)
{
    // The border width comes from the picture's width alone and is used on all four sides: 800
    // wide at 0.05 gives 40 px, so the result is 880 wide and 80 px taller.
    const int border = std::max(2, qRound(picture.width() * share));
    QImage framed(picture.width() + 2 * border, picture.height() + 2 * border, QImage::Format_RGB32);
    framed.fill(colour);
    QPainter painter(&framed);
    painter.drawImage(border, border, picture);
    // The caption's pen is black on light frames and white on dark ones.
    painter.setPen(colour.lightness() > 128 ? Qt::black : Qt::white);
    painter.setFont(Font(border * 2 / 3));
    painter.drawText(QRect(0, border + picture.height(), framed.width(), border), Qt::AlignCenter,
                     QStringLiteral("正品保证 假一赔十"));
    return framed;
}

QImage Tinted(const QImage& picture, const QColor& colour, double strength, double light)
{
    QImage tinted = Rgb(picture);
    QPainter painter(&tinted);
    // The colour goes on at `strength`, then white or black at |light|; a light of -0.3 lays 30%
    // black over it, and 0 skips that pass.
    painter.setOpacity(strength);
    painter.fillRect(tinted.rect(), colour);
    if (light != 0) {
        painter.setOpacity(std::abs(light));
        painter.fillRect(tinted.rect(), light > 0 ? Qt::white : Qt::black);
    }
    return tinted;
}

QImage Rotated(const QImage& picture, double degrees)
{
    const QImage turned = Rgb(picture).transformed(QTransform().rotate(degrees), Qt::SmoothTransformation);
    // The abs makes both turning directions give the same crop size.
    const double a = std::abs(degrees) * std::numbers::pi / 180;
    const double w = picture.width(), h = picture.height();
    // k scales the picture down so that, with its aspect kept, it fits inside the turned one. A
    // 100 x 100 picture at 45 degrees has both denominators 141.4, k 0.707, and an inner size of
    // 70 - 2 = 68 px square. The 2 px trim drops the antialiased edge.
    const double k = std::min(w / (w * std::cos(a) + h * std::sin(a)), h / (w * std::sin(a) + h * std::cos(a)));
    const QSize inner(static_cast<int>(w * k) - 2, static_cast<int>(h * k) - 2);
    return turned.copy(QRect(QPoint((turned.width() - inner.width()) / 2, (turned.height() - inner.height()) / 2), inner));
}

QImage Stamped(const QImage& picture, const QString& shop)
{
    QImage stamped = Rgb(picture);
    QPainter painter(&stamped);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawing about the centre turns the text about the picture's middle; -25 tilts it up to the
    // right on a y-down surface.
    painter.translate(stamped.width() / 2.0, stamped.height() / 2.0);
    painter.rotate(-25);
    painter.setOpacity(0.45);
    painter.setFont(Font(stamped.width() / 9));
    painter.setPen(Qt::white);
    // The area is twice the picture's width and half its height, centred on the origin, so a long
    // name turned stays centred and is not wrapped by the box.
    const QRect area(-stamped.width(), -stamped.height() / 4, 2 * stamped.width(), stamped.height() / 2);
    painter.drawText(area, Qt::AlignCenter, shop);
    return stamped;
}

QImage PriceBanner(const QImage& picture, const QString& price, double share)
{
    QImage bannered = Rgb(picture);
    QPainter painter(&bannered);
    // At the default 0.18 a 600 px tall picture gets a 108 px band and a 64 px font.
    const int high = qRound(bannered.height() * share);
    const QRect band(0, bannered.height() - high, bannered.width(), high);
    painter.fillRect(band, QColor(220, 20, 40));
    painter.setPen(Qt::white);
    painter.setFont(Font(high * 3 / 5));
    painter.drawText(band, Qt::AlignCenter, price);
    return bannered;
}

QImage Collage(const QImage& picture, const QList<QImage>& others, int cell)
{
    // Halving and doubling drop an odd pixel: 801 x 601 gives an 800 x 600 collage.
    const QSize half = picture.size() / 2;
    QImage collage(half * 2, QImage::Format_RGB32);
    collage.fill(Qt::white);
    QPainter painter(&collage);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    int next = 0;
    for (int c = 0; c < 4; ++c) {
        // Cells run 0 top left, 1 top right, 2 bottom left, 3 bottom right.
        const QRect target(QPoint((c % 2) * half.width(), (c / 2) * half.height()), half);
        // The other cells take `others` in turn, wrapping round; with no others every cell shows
        // the picture, and a cell outside 0 to 3 leaves the picture out.
        const QImage& shown = c == cell || others.isEmpty() ? picture : others[next++ % others.size()];
        // The 3 px inset leaves a white gutter; each image is scaled into its cell.
        painter.drawImage(target.adjusted(3, 3, -3, -3), shown);
    }
    return collage;
}

QImage Screenshot(const QImage& picture, double share)
{
    // A fixed phone canvas with a 48 px status bar; the picture sits 140 px from the top.
    const QSize screen(720, 1280);
    QImage shot(screen, QImage::Format_RGB32);
    shot.fill(QColor(245, 245, 245));
    QPainter painter(&shot);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(QRect(0, 0, screen.width(), 48), QColor(30, 30, 30));
    painter.setPen(Qt::white);
    painter.setFont(Font(22));
    painter.drawText(QRect(16, 0, screen.width() - 32, 48), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("12:30"));
    painter.drawText(QRect(16, 0, screen.width() - 32, 48), Qt::AlignVCenter | Qt::AlignRight, QStringLiteral("5G 88%"));
    const int wide = qRound(screen.width() * share);
    // The height keeps the picture's aspect: 800 x 600 at 0.8 shows as 576 x 432.
    const int high = qRound(static_cast<double>(picture.height()) * wide / picture.width());
    const QRect shown((screen.width() - wide) / 2, 140, wide, high);
    painter.drawImage(shown, picture);
    painter.setPen(QColor(220, 20, 40));
    painter.setFont(Font(44));
    // Price and description are placed 20 px and 90 px below the picture, so they follow its
    // height.
    painter.drawText(QRect(24, shown.bottom() + 20, screen.width() - 48, 60), Qt::AlignLeft, QStringLiteral("¥ 59.90"));
    painter.setPen(Qt::black);
    painter.setFont(Font(28, false));
    painter.drawText(QRect(24, shown.bottom() + 90, screen.width() - 48, 120), Qt::TextWordWrap,
                     QStringLiteral("新款热卖 官方旗舰店 七天无理由退换 顺丰包邮"));
    return shot;
}

namespace {

// The mark in a rectangle of its own: a light rounded plate, a round logo and the shop's name.
void DrawMark(QPainter& painter, const QRect& corner, const QString& seller)
{
    // The opacity, brush and pen stay set on the caller's painter; both callers draw nothing after
    // this.
    painter.setOpacity(0.85);
    painter.setBrush(QColor(250, 250, 250));
    painter.setPen(QPen(QColor(20, 60, 160), 3));
    painter.drawRoundedRect(corner, 12, 12);
    // The logo is three quarters of the plate's height, inset a sixth of itself from the left; the
    // name starts a third of the logo's size past it.
    const int logo = corner.height() * 3 / 4;
    painter.setBrush(QColor(20, 60, 160));
    painter.drawEllipse(QRect(corner.left() + logo / 6, corner.center().y() - logo / 2, logo, logo));
    painter.setPen(QColor(20, 60, 160));
    painter.setFont(Font(corner.height() / 2));
    painter.drawText(corner.adjusted(logo + logo / 3, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, seller);
}

QRect MarkCorner(QSize size)
{
    // The plate spans 66% to 98% of the width and 88% to 98% of the height, a 2% margin right and
    // below: 1000 x 800 gives QRect(660, 704, 320, 80).
    return QRect(qRound(size.width() * 0.66), qRound(size.height() * 0.88), qRound(size.width() * 0.32),
                 qRound(size.height() * 0.10));
}

} // namespace

QImage Marked(const QImage& picture, const QString& seller)
{
    QImage marked = Rgb(picture);
    QPainter painter(&marked);
    painter.setRenderHint(QPainter::Antialiasing);
    DrawMark(painter, MarkCorner(marked.size()), seller);
    return marked;
}

QImage MarkedAt(const QImage& picture, const QString& seller, QPointF centre, double size, double degrees)
{
    QImage marked = Rgb(picture);
    QPainter painter(&marked);
    painter.setRenderHint(QPainter::Antialiasing);
    // The corner's size is kept but its position dropped: moved to centre on the origin, it turns
    // and scales about its own middle.
    const QRect corner = MarkCorner(marked.size());
    // Translate, then rotate, then scale: the mark is scaled and turned in its own frame, then
    // placed at `centre`.
    painter.translate(centre.x() * marked.width(), centre.y() * marked.height());
    painter.rotate(degrees);
    painter.scale(size, size);
    DrawMark(painter, corner.translated(-corner.center()), seller);
    return marked;
}

QImage FlatScene(quint32 seed, QSize size, FlatKind kind, const QImage& detail)
{
    std::mt19937 random(seed);
    auto uniform = [&random](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    QImage picture(size, QImage::Format_RGB32);
    // The sky's and the water's antialiased edges blend with what lies under them: never
    // memory left by others, or one picture would differ from run to run.
    picture.fill(Qt::black);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double w = size.width(), h = size.height();
    // Drawn for every kind before the switch. Studio and Water don't use it but still consume the
    // draw, so moving it changes their pictures for the same seed.
    const double horizon = h * uniform(0.55, 0.78);
    switch (kind) {
    case FlatKind::Sky: {
        QLinearGradient sky(0, 0, 0, horizon);
        sky.setColorAt(0, QColor::fromHsv(static_cast<int>(uniform(200, 240)), static_cast<int>(uniform(80, 160)), static_cast<int>(uniform(90, 160))));
        sky.setColorAt(0.7, QColor::fromHsv(static_cast<int>(uniform(10, 40)), static_cast<int>(uniform(60, 140)), static_cast<int>(uniform(190, 250))));
        sky.setColorAt(1, QColor::fromHsv(static_cast<int>(uniform(20, 50)), static_cast<int>(uniform(80, 160)), static_cast<int>(uniform(220, 255))));
        painter.fillRect(QRectF(0, 0, w, horizon), sky);
        // The detail is stretched to fill the strip below the horizon.
        painter.drawImage(QRectF(0, horizon, w, h - horizon), detail);
        break;
    }
    case FlatKind::Studio: {
        // A radius of the larger side keeps the darker edge colour near the picture's far corners.
        QRadialGradient ground(QPointF(w * uniform(0.3, 0.7), h * uniform(0.2, 0.5)), std::max(w, h));
        const int grey = static_cast<int>(uniform(150, 240));
        ground.setColorAt(0, QColor(grey, grey, grey - 4));
        ground.setColorAt(1, QColor(grey * 2 / 3, grey * 2 / 3, grey * 2 / 3));
        painter.fillRect(picture.rect(), ground);
        const double side = std::min(w, h) * uniform(0.2, 0.32);
        // The thing is 20% to 32% of the shorter side wide, its height 0.8 to 1.2 times that,
        // stretched from `detail`.
        painter.drawImage(QRectF((w - side) / 2, (h - side) / 2, side, side * uniform(0.8, 1.2)), detail);
        break;
    }
    case FlatKind::Water: {
        const double shore = h * uniform(0.15, 0.3);
        // The shore strip takes the top 15% to 30%, the detail stretched into it.
        painter.drawImage(QRectF(0, 0, w, shore), detail);
        QLinearGradient water(0, shore, 0, h);
        water.setColorAt(0, QColor::fromHsv(static_cast<int>(uniform(180, 220)), static_cast<int>(uniform(60, 150)), static_cast<int>(uniform(120, 200))));
        water.setColorAt(1, QColor::fromHsv(static_cast<int>(uniform(190, 230)), static_cast<int>(uniform(100, 200)), static_cast<int>(uniform(50, 110))));
        painter.fillRect(QRectF(0, shore, w, h - shore), water);
        // Faint ripples, long and low.
        painter.setOpacity(0.08);
        // Ripples are 6 to 18 px apart, each 10% to 50% of the width long; starting up to 20% left
        // of the picture, some are cut at its edge.
        for (double y = shore + 4; y < h; y += uniform(6, 18)) {
            painter.setPen(QPen(Qt::white, uniform(1, 2.5)));
            const double x = uniform(-0.2, 0.8) * w;
            painter.drawLine(QPointF(x, y), QPointF(x + uniform(0.1, 0.5) * w, y));
        }
        break;
    }
    }
    painter.end();
    // The grain of a camera at a low sensitivity.
    AddGrain(picture, random, 1.5, true);
    return picture;
}

QImage Pasted(const QImage& base, const QImage& source, const QRectF& part, QPointF where)
{
    QImage pasted = Rgb(base);
    QPainter painter(&pasted);
    // The piece is drawn unscaled, so only its top-left corner follows `where`; whatever runs past
    // the base is clipped.
    painter.drawImage(QPointF(where.x() * base.width(), where.y() * base.height()), Cropped(source, part));
    return pasted;
}

QImage PlainPicture(quint32 seed, QSize size, PlainKind kind)
{
    std::mt19937 random(seed);
    auto uniform = [&random](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    auto hsv = [&](double h0, double h1, double s0, double s1, double v0, double v1) {
        return QColor::fromHsv(static_cast<int>(uniform(h0, h1)), static_cast<int>(uniform(s0, s1)), static_cast<int>(uniform(v0, v1)));
    };
    const double w = size.width(), h = size.height();
    QImage picture(size, QImage::Format_RGB32);
    // The line kinds get a blue ground; the others any hue.
    picture.fill(kind == PlainKind::LineGrid || kind == PlainKind::Lines ? hsv(200, 230, 120, 220, 120, 220) : hsv(0, 359, 40, 200, 90, 230));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (kind) {
    case PlainKind::WavyEdge: {
        // One curve across the picture, a few slow waves along it; the other side one flat colour.
        const bool across = uniform(0, 1) < 0.5;
        const double base = uniform(0.35, 0.65), amplitude = uniform(0.04, 0.12), waves = uniform(1.0, 3.0), phase = uniform(0, 6.28);
        QPainterPath path;
        const double length = across ? w : h, depth = across ? h : w;
        // Across, the path starts at the bottom-left corner, follows 201 curve points and closes
        // along the bottom, filling below the curve; down, it starts top right and fills right of
        // the curve.
        path.moveTo(across ? QPointF(0, depth) : QPointF(depth, 0));
        for (int k = 0; k <= 200; ++k) {
            const double t = k / 200.0;
            // The curve sits at 35% to 65% of the depth, swinging 4% to 12% of it over one to
            // three waves.
            const double d = depth * (base + amplitude * std::sin(phase + 2 * std::numbers::pi * waves * t));
            path.lineTo(across ? QPointF(t * length, d) : QPointF(d, t * length));
        }
        path.lineTo(across ? QPointF(length, depth) : QPointF(depth, length));
        path.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(hsv(0, 359, 60, 220, 40, 200));
        painter.drawPath(path);
        break;
    }
    case PlainKind::LowPoly: {
        // A jittered grid of 4 x 4 to 6 x 6 cells, each split into two triangles of close shades.
        const int cells = static_cast<int>(uniform(4, 7));
        const int hue = static_cast<int>(uniform(0, 359));
        std::vector<QPointF> points;
        for (int r = 0; r <= cells; ++r) {
            for (int c = 0; c <= cells; ++c) {
                // Border points stay on the edges so the facets cover the whole picture; inner
                // points move up to 0.3 of a cell.
                const bool inner = r > 0 && r < cells && c > 0 && c < cells;
                points.emplace_back(w * (c + (inner ? uniform(-0.3, 0.3) : 0)) / cells, h * (r + (inner ? uniform(-0.3, 0.3) : 0)) / cells);
            }
        }
        painter.setPen(Qt::NoPen);
        // Points are stored row by row, cells + 1 per row.
        auto at = [&](int r, int c) { return points[static_cast<std::size_t>(r * (cells + 1) + c)]; };
        for (int r = 0; r < cells; ++r) {
            for (int c = 0; c < cells; ++c) {
                painter.setBrush(QColor::fromHsv(hue, static_cast<int>(uniform(80, 140)), static_cast<int>(uniform(120, 200))));
                // Each cell splits along its top-left to bottom-right diagonal, both halves in the
                // hue, with their own saturation and value.
                painter.drawPolygon(QPolygonF{at(r, c), at(r, c + 1), at(r + 1, c + 1)});
                painter.setBrush(QColor::fromHsv(hue, static_cast<int>(uniform(80, 140)), static_cast<int>(uniform(120, 200))));
                painter.drawPolygon(QPolygonF{at(r, c), at(r + 1, c + 1), at(r + 1, c)});
            }
        }
        break;
    }
    case PlainKind::Sky: {
        QLinearGradient sky(0, 0, 0, h);
        sky.setColorAt(0, hsv(200, 230, 120, 200, 110, 170));
        sky.setColorAt(1, hsv(190, 220, 30, 90, 200, 250));
        painter.fillRect(picture.rect(), sky);
        painter.setPen(Qt::NoPen);
        for (int cloud = 0; cloud < 8; ++cloud) {
            QRadialGradient puff(QPointF(uniform(0, w), uniform(0, h)), uniform(0.1, 0.25) * w);
            puff.setColorAt(0, QColor(255, 255, 255, static_cast<int>(uniform(40, 90))));
            puff.setColorAt(1, QColor(255, 255, 255, 0));
            painter.setBrush(puff);
            // Each puff's brush fades to transparent, so filling the whole picture with it leaves
            // a soft cloud with no edge.
            painter.drawRect(picture.rect());
        }
        break;
    }
    case PlainKind::LineGrid:
    case PlainKind::Lines: {
        const bool grid = kind == PlainKind::LineGrid;
        painter.translate(w / 2, h / 2);
        // Grids turn by at most 12 degrees, plain lines by 20 to 70.
        painter.rotate(grid ? uniform(-12, 12) : uniform(20, 70));
        painter.setPen(QPen(hsv(190, 230, 20, 120, 200, 255), uniform(1, 2.5)));
        // Lines reach w + h from the centre, beyond the half diagonal, so turned lines still cover
        // every corner; spacing is 4% to 12% of the larger side, 40 to 120 px at 1000.
        const double spacing = uniform(0.04, 0.12) * std::max(w, h), reach = w + h;
        for (double at = -reach; at <= reach; at += spacing) {
            painter.drawLine(QPointF(at, -reach), QPointF(at, reach));
            if (grid)
                painter.drawLine(QPointF(-reach, at), QPointF(reach, at));
        }
        break;
    }
    }
    painter.end();
    // The faint grain of a rendered picture's export.
    AddGrain(picture, random, 0.6, true);
    return picture;
}

} // namespace planted
