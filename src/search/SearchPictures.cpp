#include "search/SearchPictures.h"

#include <QPainter>

namespace kes {

namespace {

// The search window's own colours.
const QColor DarkGreen(0, 64, 0);
const QColor White(255, 255, 255);
const QColor PaleYellow(255, 255, 192);

} // namespace

QPixmap searchPicture(int kind) {
    QPixmap pm(32, 32);
    // A new pixmap holds undefined pixels until filled.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(White, 3));
    switch (kind) {
    case 0: // a magnifying glass
        p.drawEllipse(QRectF(4, 4, 17, 17));
        p.drawLine(QPointF(19, 19), QPointF(29, 29));
        break;
    case 1: // a list saved to disk
        p.drawRect(QRectF(5, 4, 22, 24));
        p.fillRect(QRectF(10, 4, 12, 8), White);
        p.drawLine(QPointF(10, 19), QPointF(22, 19));
        break;
    case 2: // a stack of media
        // Bars start at y 5, 13 and 21; each is 6 high, leaving 2 between their outlines' paths.
        for (int i = 0; i < 3; ++i)
            p.drawRoundedRect(QRectF(4, 5 + i * 8, 24, 6), 2, 2);
        break;
    default: // a film strip
        p.fillRect(QRectF(4, 2, 24, 28), DarkGreen);
        p.drawRect(QRectF(4, 2, 24, 28));
        p.setPen(QPen(PaleYellow, 2));
        // Five holes down each edge, at y 5, 11, 17, 23 and 29.
        for (int y = 5; y < 30; y += 6) {
            p.drawPoint(QPointF(7, y));
            p.drawPoint(QPointF(25, y));
        }
        p.fillRect(QRectF(11, 8, 10, 16), PaleYellow);
        break;
    }
    return pm;
}

} // namespace kes
