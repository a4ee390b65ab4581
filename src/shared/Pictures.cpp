/*
 * Paints the logo and the window icon in code, each with a light triangle on green.
 */
#include "shared/Pictures.h"

#include <QLinearGradient>
#include <QPainter>

namespace kes {

QImage logoImage() {
    QImage img(227, 170, QImage::Format_RGB888);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, 170);
    g.setColorAt(0, QColor(0, 40, 0));
    g.setColorAt(1, QColor(0, 150, 60));
    // A new QImage holds undefined pixels, so the gradient covers it whole before the shapes go
    // on.
    p.fillRect(img.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(224, 255, 224));
    const QPointF play[3] = {{88, 45}, {88, 115}, {146, 80}};
    p.drawPolygon(play, 3);
    p.setPen(QColor(255, 255, 192));
    QFont f = p.font();
    f.setPixelSize(16);
    f.setBold(true);
    p.setFont(f);
    // The text band starts at 125, below the triangle's lowest point at 115.
    p.drawText(QRect(0, 125, 227, 30), Qt::AlignCenter, QStringLiteral("Kestrunedirodeze"));
    return img;
}

// QPixmap needs the application object to exist first.
QIcon programIcon() {
    QPixmap pm(32, 32);
    pm.fill(QColor(0, 128, 0));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(224, 255, 224));
    const QPointF play[3] = {{11, 7}, {11, 25}, {26, 16}};
    p.drawPolygon(play, 3);
    return QIcon(pm);
}

} // namespace kes
