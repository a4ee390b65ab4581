// Form1's layout and its 100 ms refresh tick.
#include "player/Form1.h"

#include "engine/MediaEngine.h"
#include "player/Layout.h"
#include "player/Player.h"
#include "player/SeekPreview.h"
#include "playlist/Form3.h"
#include "shared/Controls.h"
#include "shared/Failure.h"
#include "shared/Numeric.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>

namespace kes {

namespace {

// Twips setters that leave a control alone when nothing changes, so the tick
// triggers no relayout of its own.
void setTopTwips(QWidget* w, float twips) {
    const int y = twipsToPixels(twips);
    if (w->y() != y) w->move(w->x(), y);
}
void setLeftTwips(QWidget* w, float twips) {
    const int x = twipsToPixels(twips);
    if (w->x() != x) w->move(x, w->y());
}
void setWidthTwips(QWidget* w, float twips) {
    const int width = std::max(0, twipsToPixels(twips));
    if (w->width() != width) w->resize(width, w->height());
}
float widthTwips(const QWidget* w) {
    return float(pixelsToTwips(w->width()));
}
float heightTwips(const QWidget* w) {
    return float(pixelsToTwips(w->height()));
}

} // namespace

void Form1::setVideoOnly(bool on) {
    m_videoOnly = on;
    menuBar()->setVisible(!on);
    Slider1->setVisible(!on);
    Label1->setVisible(!on);
    if (on) fillWithVideo();
    // Back to the usual places at once: the window's own resize may not come.
    else
        Form_Resize();
}

void Form1::fillWithVideo() {
    mp1->setLeft(0);
    mp1->setTop(0);
    mp1->setWidth(float(pixelsToTwips(m_client->width())));
    mp1->setHeight(float(pixelsToTwips(m_client->height())));
}

void Form1::Form_Resize() {
    if (m_videoOnly) {
        fillWithVideo();
        return;
    }
    const float W = outerWidth();
    const float H = outerHeight();
    skipStep([&] { setCaption(Label1, statusLine(mp1->MediaPath(), 15)); });
    setTopTwips(Label1, H - 900);
    setTopTwips(Slider1, H - 900);
    setWidthTwips(Slider1, W / 3);
    setLeftTwips(Slider1, (W / 3) * 2 - 100);
    if (H > 930 && W > 100) {
        mp1->setWidth(W - 100);
        mp1->setHeight(H - 930);
        mp1->setLeft((W - mp1->width()) / 2);
        mp1->setTop((H - mp1->height()) / 2 - 450);
    }
    const float sliderWidth = widthTwips(Slider1);
    if (sliderWidth < W) setWidthTwips(Label1, W - sliderWidth);
    fitInClientArea(mp1->width(), mp1->height(), H > 930 && W > 100);
    m_laidOutSize = QSizeF(W, H);
}

void Form1::fitInClientArea(float pictureWidth, float pictureHeight, bool followRow) {
    QWidget* picture = mp1->surface();
    const int rowHeight = std::max(Label1->height(), Slider1->height());
    // Placed by the layout, the picture ends where the layout's row begins; wherever the
    // row goes, the picture's bottom goes with it.
    const int rowMoved =
        followRow ? m_client->height() - rowHeight - twipsToPixels(outerHeight() - 900) : 0;
    const QRect wanted = picture ? QRect(picture->x(), picture->y(), twipsToPixels(pictureWidth),
                                         twipsToPixels(pictureHeight) + rowMoved)
                                 : QRect();
    const ClientFit fit = fitInClient(rowHeight, m_client->size(), wanted);
    for (QWidget* w : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(Slider1)})
        if (w->y() != fit.rowTop) w->move(w->x(), fit.rowTop);
    if (!picture || picture->geometry() == fit.picture) return;
    if (picture->x() != fit.picture.x()) mp1->setLeft(float(pixelsToTwips(fit.picture.x())));
    if (picture->y() != fit.picture.y()) mp1->setTop(float(pixelsToTwips(fit.picture.y())));
    if (picture->width() != fit.picture.width())
        mp1->setWidth(float(pixelsToTwips(fit.picture.width())));
    if (picture->height() != fit.picture.height())
        mp1->setHeight(float(pixelsToTwips(fit.picture.height())));
}

void Form1::Timer1_Timer() {
    // Every step stands alone: a refused engine read skips that step and the tick
    // goes on, so the player keeps running whatever the engine does.
    const float W = outerWidth();
    const float H = outerHeight();
    // A window manager may frame the window after its first layout, which changes the
    // outer size without a resize of the window itself.
    if (!m_videoOnly && m_laidOutSize != QSizeF(W, H)) Form_Resize();
    if (m_videoOnly) {
        fillWithVideo();
    } else {
        const bool placesPicture = H > 930 && W > 100;
        if (placesPicture)
            fitInClientArea(W, H - 930, true);
        else
            fitInClientArea(mp1->width(), mp1->height(), false);
    }
    setTopTwips(Picture1, (H - heightTwips(Picture1)) / 2 - 400);
    setLeftTwips(Picture1, (W - widthTwips(Picture1)) / 2);
    skipStep([&] { setCaption(Label1, statusLine(mp1->MediaPath(), 16)); });
    skipStep([&] { Slider1->setMax(roundToInt32(mp1->ClipLength() + 3)); });
    Slider1->setMin(1);
    skipStep([&] { Slider1->setValue(roundToInt32(mp1->Position() + 2)); });
    skipStep([&] { Slider1->setToolTipText(sliderToolTip(mp1->Position(), mp1->ClipLength())); });
    skipStep([&] { m_preview->followItem(); }); // a finished item's pictures go at once

    if (checked(QStringLiteral("xifu")) && !m_videoOnly) {
        const QPointF p = dockedPlace(outerLeft(), outerTop(), W);
        Form3& playlist = m_playlist();
        QPoint at(twipsToPixels(p.x()), twipsToPixels(p.y()));
        if (const QScreen* s = screen())
            at = keepDockedOnScreen(at, playlist.frameGeometry().size(), s->availableGeometry(),
                                    geometry().top());
        playlist.setOuterLeftTop(float(pixelsToTwips(at.x())), float(pixelsToTwips(at.y())));
    }
    m_player->advance();
}

} // namespace kes
