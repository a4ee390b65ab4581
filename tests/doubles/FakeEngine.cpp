#include "FakeEngine.h"

#include "shared/Failure.h"
#include "shared/Numeric.h"

#include <QWidget>

namespace kes {

void FakeEngine::check(Op op) const {
    if (m_refused.contains(op)) fail(FailCode::General, QStringLiteral("engine refused"));
}

void FakeEngine::refuse(Op op, bool refused) {
    if (refused)
        m_refused.insert(op);
    else
        m_refused.remove(op);
}

void FakeEngine::setMediaPath(const QString& path) {
    m_calls << QStringLiteral("MediaPath=") + path;
    check(Op::MediaPath);
    m_path = path;
    m_position = 0;
    m_length = m_lengths.value(path, m_defaultLength);
    m_state = path.isEmpty() ? EngineState::Empty : m_states.value(path, EngineState::Playing);
    if (m_state == EngineState::Failed || m_state == EngineState::Opening) m_length = 0;
}

QString FakeEngine::MediaPath() const {
    check(Op::MediaPath);
    return m_path;
}

void FakeEngine::Start() {
    m_calls << QStringLiteral("Start");
    check(Op::Start);
    if (m_path.isEmpty()) fail(FailCode::General, QStringLiteral("no item"));
    ++m_startCount;
}

double FakeEngine::ClipLength() const {
    check(Op::ClipLength);
    return m_length;
}

double FakeEngine::Position() const {
    check(Op::Position);
    return m_position;
}

void FakeEngine::setPosition(double seconds) {
    m_calls << QStringLiteral("Position=") + numberText(seconds);
    check(Op::SetPosition);
    m_position = seconds;
}

void FakeEngine::setVolume(std::int32_t v) {
    m_calls << QStringLiteral("Volume=%1").arg(v);
    check(Op::Volume);
    m_volume = v;
}

void FakeEngine::setBalance(std::int32_t v) {
    m_calls << QStringLiteral("Balance=%1").arg(v);
    check(Op::Balance);
    m_balance = v;
}

void FakeEngine::setReplaySwitch(std::int32_t v) {
    m_calls << QStringLiteral("ReplaySwitch=%1").arg(v);
    check(Op::ReplaySwitch);
    m_replaySwitch = v;
}

void FakeEngine::endItem() {
    m_state = EngineState::Ended;
    m_position = m_length;
}

QStringList FakeEngine::callsStartingWith(const QString& prefix) const {
    QStringList out;
    for (const QString& c : m_calls)
        if (c.startsWith(prefix)) out << c;
    return out;
}

QWidget* FakeEngine::makeSurface(QWidget* parent) {
    auto* surface = new QWidget(parent);
    surface->hide();
    return surface;
}

} // namespace kes
