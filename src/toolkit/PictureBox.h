#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPen>
#include <QPoint>
#include <optional>
#include <string>

#include "toolkit/WindowBase.h"

// Pen and brush styles, with the values of the classic drawing interface.
namespace PenStyle {
constexpr int Solid = 0;
constexpr int Dash = 1;
constexpr int Dot = 2;
constexpr int DashDot = 3;
constexpr int DashDotDot = 4;
constexpr int Null = 5;
}
namespace BrushStyle {
constexpr int Solid = 0;
constexpr int Null = 1;
constexpr int Hatched = 2;
}
namespace HatchStyle {
constexpr int Horizontal = 0;
constexpr int Vertical = 1;
constexpr int ForwardDiagonal = 2;
constexpr int BackwardDiagonal = 3;
constexpr int Cross = 4;
constexpr int DiagonalCross = 5;
}

// A small drawing surface. With AutoRedraw on, everything is drawn into a back
// buffer of the client size as well, and painting copies that buffer, so what was
// drawn survives covering and repainting. Without it, a drawing shows until the
// next repaint, as on a plain window.
//
// Coordinates are the widget's (logical pixels). The buffers have the screen's
// device pixels (client size times the device pixel ratio), so pictures and text
// stay sharp on a high-density screen.
//
// Interface thread only: drawing happens in images the widget shows, never from
// another thread.
class PictureBox : public WindowBase {
public:
    bool Create(QWidget* parent, int x, int y, int width = 200, int height = 100, int extraStyle = 0,
                int extendedStyle = 0);

    bool AutoRedraw() const { return autoRedraw_; }
    // On makes a back buffer (false when it could not be made); off drops it.
    bool AutoRedraw(bool on);

    // Fills a rectangle (the whole box by default) with the fill colour and moves
    // the current position to its top-left corner.
    void Clear(std::optional<int> x = {}, std::optional<int> y = {}, std::optional<int> width = {},
               std::optional<int> height = {});

    // Omitted parts keep those of the pen in use.
    bool SetPen(std::optional<int> style = {}, std::optional<int> width = {}, std::optional<QColor> colour = {});
    bool SetBrush(int style, std::optional<QColor> colour = {}, std::optional<int> hatch = {});

    // Fills (left, top) to (right, bottom), right column and bottom row excluded,
    // with the brush; a visible pen outlines it on its inner edge.
    void DrawRectangle(int left, int top, int right, int bottom);
    // Text with its top-left corner at (x, y); an omitted coordinate is the
    // current position's. The current position does not move.
    void DrawText(std::optional<int> x, std::optional<int> y, const std::string& text);
    void DrawText(const std::string& text) { DrawText({}, {}, text); }
    // The picture stretched to the rectangle (its own size when omitted), aspect
    // not kept, smoothed. A picture that already has the rectangle's device pixels
    // (PixelRatio() times its size) is drawn pixel for pixel. A null picture draws nothing.
    void DrawPicture(const QImage& picture, int x, int y, std::optional<int> width = {},
                     std::optional<int> height = {});
    void MoveTo(std::optional<int> x = {}, std::optional<int> y = {});

    QPoint CurrentPosition() const { return position_; }
    QColor FillColour() const { return fillColour_; }
    QFont Font() const { return font_; }
    // A copy of the back buffer (null without AutoRedraw), in device pixels with the
    // ratio it was made for.
    QImage BackBuffer() const { return buffer_; }
    // Device pixels per logical pixel of the screen the box is on (1 without a widget).
    qreal PixelRatio() const;
    // Grows by one at every Clear, so a caller can tell whether someone else has
    // wiped the box since it last looked.
    unsigned ClearCount() const { return clearCount_; }

    int OnPaint(QWidget* window) override;
    int OnSize(int width, int height) override;

protected:
    void ReleaseResources() override;

private:
    bool CreateBackBuffer();
    QSize ClientSize() const;
    // Runs draw on every drawing target and schedules a repaint.
    template <class Draw> void DrawOnTargets(Draw draw);

    bool autoRedraw_ = false;
    QImage buffer_;  // the back buffer while AutoRedraw is on
    QImage pending_; // drawings made without a buffer, shown by the next repaint only
    QColor fillColour_;
    QFont font_;
    QPen pen_{Qt::black, 1, Qt::SolidLine};
    QBrush brush_{Qt::white};
    QColor textColour_{Qt::black};
    std::optional<QColor> textBackground_; // none: transparent
    QPoint position_;
    unsigned clearCount_ = 0;
};
