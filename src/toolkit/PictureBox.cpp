#include "toolkit/PictureBox.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QThread>
#include <QWidget>

#include "base/TextCodec.h"

namespace {

Qt::PenStyle QtPenStyle(int style)
{
    switch (style) {
    case PenStyle::Dash:
        return Qt::DashLine;
    case PenStyle::Dot:
        return Qt::DotLine;
    case PenStyle::DashDot:
        return Qt::DashDotLine;
    case PenStyle::DashDotDot:
        return Qt::DashDotDotLine;
    case PenStyle::Null:
        return Qt::NoPen;
    default:
        return Qt::SolidLine;
    }
}

int PenStyleOf(const QPen& pen)
{
    switch (pen.style()) {
    case Qt::DashLine:
        return PenStyle::Dash;
    case Qt::DotLine:
        return PenStyle::Dot;
    case Qt::DashDotLine:
        return PenStyle::DashDot;
    case Qt::DashDotDotLine:
        return PenStyle::DashDotDot;
    case Qt::NoPen:
        return PenStyle::Null;
    default:
        return PenStyle::Solid;
    }
}

Qt::BrushStyle QtHatch(int hatch)
{
    switch (hatch) {
    case HatchStyle::Vertical:
        return Qt::VerPattern;
    case HatchStyle::ForwardDiagonal:
        return Qt::FDiagPattern;
    case HatchStyle::BackwardDiagonal:
        return Qt::BDiagPattern;
    case HatchStyle::Cross:
        return Qt::CrossPattern;
    case HatchStyle::DiagonalCross:
        return Qt::DiagCrossPattern;
    default:
        return Qt::HorPattern;
    }
}

bool OnInterfaceThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

bool PictureBox::Create(QWidget* parent, int x, int y, int width, int height, int, int)
{
    Q_ASSERT(OnInterfaceThread());
    auto* surface = new QWidget;
    surface->setObjectName(QStringLiteral("DrawSurface"));
    surface->setAccessibleName(QStringLiteral("DrawSurface"));
    // Painting always covers the whole box, from the buffer or the fill colour.
    surface->setAttribute(Qt::WA_OpaquePaintEvent);
    if (!CreateChild(parent, surface, x, y, width, height, NextChildId()))
        return false;
    fillColour_ = surface->palette().color(QPalette::Button);
    font_ = QApplication::font();
    position_ = {};
    return true;
}

QSize PictureBox::ClientSize() const
{
    const QWidget* w = GetHandle();
    return w ? w->size() : QSize();
}

bool PictureBox::AutoRedraw(bool on)
{
    autoRedraw_ = on;
    if (on)
        return CreateBackBuffer();
    buffer_ = QImage();
    return true;
}

qreal PictureBox::PixelRatio() const
{
    const QWidget* w = GetHandle();
    return w ? w->devicePixelRatioF() : 1.0;
}

namespace {
// An image covering `size` logical pixels at `ratio`.
QImage DeviceImage(QSize size, qreal ratio)
{
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    return image;
}
} // namespace

bool PictureBox::CreateBackBuffer()
{
    const QSize size = ClientSize();
    if (size.isEmpty())
        return false;
    const qreal ratio = PixelRatio();
    if (buffer_.deviceIndependentSize().toSize() == size && buffer_.devicePixelRatio() == ratio)
        return true;
    QImage fresh = DeviceImage(size, ratio);
    if (fresh.isNull())
        return false;
    fresh.fill(fillColour_);
    if (!buffer_.isNull()) {
        // A resized box keeps its old drawing in the top-left corner.
        QPainter p(&fresh);
        p.drawImage(0, 0, buffer_);
    }
    buffer_ = fresh;
    return true;
}

int PictureBox::OnSize(int, int)
{
    if (autoRedraw_)
        CreateBackBuffer();
    return 0;
}

int PictureBox::OnPaint(QWidget* window)
{
    QPainter p(window);
    if (autoRedraw_) {
        // Outside the buffer (it could not be made) the box stays as it was.
        if (!buffer_.isNull())
            p.drawImage(0, 0, buffer_);
        return 1;
    }
    p.fillRect(window->rect(), fillColour_);
    if (!pending_.isNull()) {
        p.drawImage(0, 0, pending_);
        pending_ = QImage();
    }
    return 1;
}

void PictureBox::ReleaseResources()
{
    buffer_ = QImage();
    pending_ = QImage();
    autoRedraw_ = false;
}

template <class Draw> void PictureBox::DrawOnTargets(Draw draw)
{
    Q_ASSERT(OnInterfaceThread());
    QWidget* w = GetHandle();
    if (!w)
        return;
    QImage* target = &buffer_;
    if (!autoRedraw_) {
        const QSize size = ClientSize();
        const qreal ratio = PixelRatio();
        if (pending_.deviceIndependentSize().toSize() != size || pending_.devicePixelRatio() != ratio) {
            pending_ = DeviceImage(size, ratio);
            pending_.fill(Qt::transparent);
        }
        target = &pending_;
    }
    if (target->isNull())
        return;
    {
        QPainter p(target);
        p.setFont(font_);
        draw(p);
    }
    w->update();
}

void PictureBox::Clear(std::optional<int> x, std::optional<int> y, std::optional<int> width,
                       std::optional<int> height)
{
    const QSize client = ClientSize();
    const QRect area(x.value_or(0), y.value_or(0), width.value_or(client.width()), height.value_or(client.height()));
    ++clearCount_;
    if (!autoRedraw_) {
        // Without a buffer the next repaint shows the fill colour anyway; wipe what waits for it.
        if (!pending_.isNull()) {
            QPainter p(&pending_);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(area, Qt::transparent);
        }
        if (QWidget* w = GetHandle())
            w->update(area);
    } else {
        DrawOnTargets([&](QPainter& p) { p.fillRect(area, fillColour_); });
    }
    MoveTo(area.x(), area.y());
}

bool PictureBox::SetPen(std::optional<int> style, std::optional<int> width, std::optional<QColor> colour)
{
    const int newStyle = style.value_or(PenStyleOf(pen_));
    const int newWidth = width.value_or(pen_.width());
    const QColor newColour = colour.value_or(pen_.color());
    pen_ = QPen(newColour, newWidth < 1 ? 1 : newWidth, QtPenStyle(newStyle));
    pen_.setJoinStyle(Qt::MiterJoin);
    return true;
}

bool PictureBox::SetBrush(int style, std::optional<QColor> colour, std::optional<int> hatch)
{
    const QColor c = colour.value_or(QColor(Qt::black));
    switch (style) {
    case BrushStyle::Solid:
        brush_ = QBrush(c);
        return true;
    case BrushStyle::Null:
        brush_ = QBrush(Qt::NoBrush);
        return true;
    case BrushStyle::Hatched:
        brush_ = QBrush(c, QtHatch(hatch.value_or(HatchStyle::Horizontal)));
        return true;
    default:
        return false;
    }
}

void PictureBox::DrawRectangle(int left, int top, int right, int bottom)
{
    const QRect area = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).normalized();
    if (area.isEmpty())
        return;
    DrawOnTargets([&](QPainter& p) {
        p.fillRect(area, brush_);
        if (pen_.style() == Qt::NoPen)
            return;
        // The outline lies on the inner edge of the area, as thick as the pen.
        const qreal half = pen_.widthF() / 2.0;
        p.setPen(pen_);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(area.x() + half, area.y() + half, area.width() - pen_.widthF(),
                          area.height() - pen_.widthF()));
    });
}

void PictureBox::DrawText(std::optional<int> x, std::optional<int> y, const std::string& text)
{
    const QPoint at(x.value_or(position_.x()), y.value_or(position_.y()));
    const QString qtext = ToQt(text);
    DrawOnTargets([&](QPainter& p) {
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip;
        const QRect room(at, QSize(1 << 15, 1 << 15));
        if (textBackground_)
            p.fillRect(p.boundingRect(room, flags, qtext), *textBackground_);
        p.setPen(textColour_);
        p.drawText(room, flags, qtext);
    });
}

void PictureBox::DrawPicture(const QImage& picture, int x, int y, std::optional<int> width,
                             std::optional<int> height)
{
    if (picture.isNull())
        return;
    const int w = width.value_or(picture.width());
    const int h = height.value_or(picture.height());
    if (w <= 0 || h <= 0)
        return;
    // Reduced once here, with area smoothing, to the device pixels it covers; repaints copy the buffer.
    const qreal ratio = autoRedraw_ && !buffer_.isNull() ? buffer_.devicePixelRatio() : PixelRatio();
    const QSize device = (QSizeF(w, h) * ratio).toSize();
    QImage fitted = picture.size() == device
        ? picture
        : picture.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    fitted.setDevicePixelRatio(ratio);
    DrawOnTargets([&](QPainter& p) { p.drawImage(QPoint(x, y), fitted); });
}

void PictureBox::MoveTo(std::optional<int> x, std::optional<int> y)
{
    position_ = QPoint(x.value_or(position_.x()), y.value_or(position_.y()));
}
