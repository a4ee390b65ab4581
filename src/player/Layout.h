#pragma once
// The main window's arithmetic, free of widgets: status line, slider and tooltip
// texts, and the docked place of the playlist window. Geometry is single precision.

#include <QPointF>
#include <QString>
#include <algorithm>
#include <cstdint>

namespace kes {

// "节目:..." and the last n characters of the path (15 after a resize, 16 per tick).
QString statusLine(const QString& mediaPath, int tailLength);

// 当前位置:<first 7 of position>/总长:<length>  已播放:<first 4 of percentage>%
// With no known length there is nothing to divide by: the percentage reads 0.
QString sliderToolTip(double position, double length);

// The status line and the slider stand on one row whose top the layout works out from the
// outer size. The outer size counts whatever frame the window manager draws, so on some
// desktops that top leaves the row partly below the client area: it is raised just enough
// to fit, and the picture, a native window that would cover the row, ends above it.
// Everything in client-area pixels.
struct BottomRow {
    int top = 0;           // the row's top
    int pictureHeight = 0; // the picture's height
};
inline BottomRow keepBottomRowVisible(int rowTop, int rowHeight, int clientHeight, int pictureTop,
                                      int pictureHeight) {
    BottomRow r;
    r.top = std::min(rowTop, clientHeight - rowHeight);
    r.pictureHeight = std::max(0, std::min(pictureHeight, r.top - pictureTop));
    return r;
}

// The playlist window's outer top-left while docked: level with the main window's
// top, against its outer right edge.
inline QPointF dockedPlace(float left, float top, float width) {
    return {left + width, top};
}

} // namespace kes
