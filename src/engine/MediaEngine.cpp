/*
 * Keeps the picture widget's geometry in twips and turns balance and volume settings into factors.
 * The setters store each value and also move or resize the surface if there is one, so
 * createSurface() can apply what was set before it.
 */
#include "engine/MediaEngine.h"

#include "shared/Numeric.h"

#include <QWidget>
#include <algorithm>
#include <cmath>

namespace kes {

MediaEngine::~MediaEngine() = default;

QWidget* MediaEngine::createSurface(QWidget* parent) {
    m_surface = makeSurface(parent);
    m_surface->setObjectName(QStringLiteral("mp1"));
    m_surface->setGeometry(twipsToPixels(m_left), twipsToPixels(m_top), twipsToPixels(m_width),
                           twipsToPixels(m_height));
    return m_surface;
}

void MediaEngine::setLeft(float twips) {
    m_left = twips;
    if (m_surface) m_surface->move(twipsToPixels(twips), m_surface->y());
}
void MediaEngine::setTop(float twips) {
    m_top = twips;
    if (m_surface) m_surface->move(m_surface->x(), twipsToPixels(twips));
}
void MediaEngine::setWidth(float twips) {
    m_width = twips;
    if (m_surface) m_surface->resize(std::max(0, twipsToPixels(twips)), m_surface->height());
}
void MediaEngine::setHeight(float twips) {
    m_height = twips;
    if (m_surface) m_surface->resize(m_surface->width(), std::max(0, twipsToPixels(twips)));
}
// Read from the live widget, so whole pixels turned back to twips may differ slightly from what
// setLeft() was given.
float MediaEngine::left() const {
    return m_surface ? float(pixelsToTwips(m_surface->x())) : m_left;
}
float MediaEngine::top() const {
    return m_surface ? float(pixelsToTwips(m_surface->y())) : m_top;
}
float MediaEngine::width() const {
    return m_surface ? float(pixelsToTwips(m_surface->width())) : m_width;
}
float MediaEngine::height() const {
    return m_surface ? float(pixelsToTwips(m_surface->height())) : m_height;
}

ChannelGains balanceGains(std::int32_t balance) {
    ChannelGains g;
    // Widened to double before abs, as the lowest int32 has no positive counterpart. A balance of
    // -2000 takes 20 dB off the right: gain 0.1.
    const double gain = std::pow(10.0, -std::abs(double(balance)) / 2000.0);
    if (balance < 0) g.right = gain;
    if (balance > 0) g.left = gain;
    return g;
}

double volumeToMpv(std::int32_t hundredthsDb) {
    // Amplitude is 10^(x/2000) and mpv cubes its volume, so the cube root makes the divisor 6000:
    // -6000 gives 10.
    return 100.0 * std::pow(10.0, double(hundredthsDb) / 6000.0);
}

} // namespace kes
