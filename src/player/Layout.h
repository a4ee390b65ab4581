#pragma once
// The main window's arithmetic, free of widgets: status line, slider and tooltip
// texts, and the docked place of the playlist window. Geometry is single precision.

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>
#include <algorithm>
#include <cstdint>

namespace kes {

// "节目:..." and the last n characters of the path (15 after a resize, 16 per tick).
QString statusLine(const QString& mediaPath, int tailLength);

// 当前位置:<first 7 of position>/总长:<length>  已播放:<first 4 of percentage>%
// With no known length there is nothing to divide by: the percentage reads 0.
QString sliderToolTip(double position, double length);

// The status line and the slider stand on one row, the picture above it. The layout works
// them out from the outer size, which counts whatever frame the window manager draws,
// thicker or thinner than the layout assumes, or none: the row is put at the bottom of the
// client area, and the picture, a native window that would cover what it overlaps and
// paint outside the window, is cut to the client area above the row. Everything in
// client-area pixels.
struct ClientFit {
    int rowTop = 0;
    QRect picture;
};
inline ClientFit fitInClient(int rowHeight, QSize client, QRect picture) {
    ClientFit f;
    f.rowTop = client.height() - rowHeight;
    const int floor = std::max(0, f.rowTop);
    const int left = std::clamp(picture.x(), 0, client.width());
    const int top = std::clamp(picture.y(), 0, floor);
    const int right = std::clamp(picture.x() + picture.width(), left, client.width());
    const int bottom = std::clamp(picture.y() + picture.height(), top, floor);
    f.picture = QRect(left, top, right - left, bottom - top);
    return f;
}

// The playlist window's outer top-left while docked: level with the main window's
// top, against its outer right edge.
inline QPointF dockedPlace(float left, float top, float width) {
    return {left + width, top};
}

// Where the docked place would take the playlist window off the screen the main window is
// on (the main window maximised, or against the screen's right edge), the playlist window
// stays on that screen: against its edge, over the main window then, but below the main
// window's title bar (`belowTitleBar`), so none of its buttons is covered. Pixels; the
// screen's room less its panels.
inline QPoint keepDockedOnScreen(QPoint docked, QSize playlist, QRect screen, int belowTitleBar) {
    const int x = std::clamp(docked.x(), screen.left(),
                             std::max(screen.left(), screen.right() + 1 - playlist.width()));
    int y = std::clamp(docked.y(), screen.top(),
                       std::max(screen.top(), screen.bottom() + 1 - playlist.height()));
    if (x < docked.x()) y = std::max(y, belowTitleBar);
    return {x, y};
}

} // namespace kes
