#include "engine/MpvEngine.h"

#include <QWidget>

namespace kes {

struct MpvEngine::Impl {
    QString path;
};

MpvEngine::MpvEngine() : d(std::make_unique<Impl>()) {}
MpvEngine::~MpvEngine() = default;
void MpvEngine::setMediaPath(const QString& path) { d->path = path; }
QString MpvEngine::MediaPath() const { return d->path; }
void MpvEngine::Start() {}
double MpvEngine::ClipLength() const { return 0; }
double MpvEngine::Position() const { return 0; }
void MpvEngine::setPosition(double) {}
void MpvEngine::setVolume(std::int32_t) {}
void MpvEngine::setBalance(std::int32_t) {}
void MpvEngine::setReplaySwitch(std::int32_t) {}
EngineState MpvEngine::state() const { return EngineState::Empty; }
QWidget* MpvEngine::createSurface(QWidget* parent) {
    m_surface = new QWidget(parent);
    m_surface->hide();
    return m_surface;
}

} // namespace kes
