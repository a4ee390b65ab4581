/*
 * Plays nothing: it keeps plain fields that the caller scripts, and time moves only when a call
 * moves it. The setters share one order: write the call to m_calls, let check() turn down an
 * operation held in m_refused, then change the fields, so a refused call still shows in the
 * record. m_state governs seeking, pausing, tracks and chapters, and setMediaPath() sets it afresh
 * from what was scripted for the path.
 */
#include "FakeEngine.h"

#include "shared/Failure.h"
#include "shared/Numeric.h"

#include <QFile>
#include <QWidget>
#include <algorithm>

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
    // Counts the same path put again and an empty path too, so itemNumber() tells two puts of one
    // file apart.
    ++m_items;
    m_path = path;
    m_position = 0;
    m_paused = false;
    m_length = m_lengths.value(path, m_defaultLength);
    // The loop points go with the item, while volume, mute, speed and subtitle delay carry over to
    // the next one.
    m_abA = m_abB = -1;
    m_state = path.isEmpty() ? EngineState::Empty : m_states.value(path, EngineState::Playing);
    // An item that failed or is still opening has length 0, whatever scriptLength() gave it;
    // setLength() can supply one later.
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
    // Leaves m_state alone, so starting an ended item does not make it play again.
    ++m_startCount;
    m_paused = false;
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
    // The position is stored in any state and not clamped to the length, but with no item or a
    // failed one it is not counted as a seek.
    if (m_state != EngineState::Empty && m_state != EngineState::Failed) ++m_seeks;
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

void FakeEngine::setPaused(bool paused) {
    m_calls << QStringLiteral("Pause=%1").arg(paused ? 1 : 0);
    check(Op::Pause);
    if (m_state == EngineState::Playing || m_state == EngineState::Opening) m_paused = paused;
}

bool FakeEngine::isPaused() const {
    // m_paused survives the end of an item: after a pause, endItem() gives false here, and a
    // seekBy() back into the item gives true again.
    return m_paused && (m_state == EngineState::Playing || m_state == EngineState::Opening);
}

void FakeEngine::setMuted(bool muted) {
    m_calls << QStringLiteral("Mute=%1").arg(muted ? 1 : 0);
    check(Op::Mute);
    m_muted = muted;
}

void FakeEngine::seekBy(double seconds, SeekMode mode) {
    m_calls << QStringLiteral("SeekBy=%1,%2")
                   .arg(numberText(seconds), mode == SeekMode::Exact ? "exact" : "key");
    check(Op::SeekBy);
    if (m_state != EngineState::Playing && m_state != EngineState::Ended) return;
    ++m_seeks;
    m_position = std::max(0.0, m_position + seconds);
    // From 55 of 60 seconds, 10 more makes 65, which ends the item at 60; -10 from there makes 50
    // and the item plays again. With length 0 no seek reaches an end.
    if (m_length > 0 && m_position >= m_length) {
        endItem();
    } else {
        m_state = EngineState::Playing;
    }
}

void FakeEngine::scriptTracks(TrackKind kind, QList<MediaTrack> tracks) {
    (kind == TrackKind::Subtitle ? m_subtitles : m_audio) = std::move(tracks);
}

QList<MediaTrack> FakeEngine::tracks(TrackKind kind) const {
    if (m_state != EngineState::Playing && m_state != EngineState::Ended) return {};
    return kind == TrackKind::Subtitle ? m_subtitles : m_audio;
}

void FakeEngine::selectTrack(TrackKind kind, std::int64_t id) {
    const bool sub = kind == TrackKind::Subtitle;
    m_calls << QStringLiteral("Track=%1,%2").arg(sub ? "sub" : "audio").arg(id);
    check(Op::SelectTrack);
    for (MediaTrack& t : sub ? m_subtitles : m_audio)
        t.selected = t.id == id;
}

void FakeEngine::setSpeed(double factor) {
    m_calls << QStringLiteral("Speed=") + numberText(factor);
    check(Op::Speed);
    if (factor > 0) m_speed = factor;
}

void FakeEngine::saveScreenshot(const QString& path, ScreenshotDone done) {
    m_calls << QStringLiteral("Screenshot=") + path;
    check(Op::Screenshot);
    m_shots.push_back({path, std::move(done)});
}

void FakeEngine::finishScreenshots(bool write) {
    // Taken out before the loop, so a callback that asks for another screenshot adds to an empty
    // m_shots and waits for the next finishScreenshots().
    auto shots = std::move(m_shots);
    m_shots.clear();
    for (auto& [path, done] : shots) {
        if (write) {
            QFile f(path);
            if (f.open(QIODevice::WriteOnly)) f.write("\x89PNG\r\n\x1a\n");
        }
        if (done) done(write);
    }
}

void FakeEngine::setAbLoop(double a, double b) {
    m_calls << QStringLiteral("AbLoop=%1,%2").arg(numberText(a), numberText(b));
    check(Op::AbLoop);
    m_abA = a;
    m_abB = b;
}

void FakeEngine::stepFrame(bool forward) {
    m_calls << QStringLiteral("Frame=") + (forward ? "+1" : "-1");
    check(Op::Frame);
    if (m_state != EngineState::Playing) return;
    m_paused = true;
    m_position = std::max(0.0, m_position + (forward ? 0.04 : -0.04));
}

void FakeEngine::setSubtitleDelay(double seconds) {
    m_calls << QStringLiteral("SubDelay=") + numberText(seconds);
    check(Op::SubDelay);
    m_subDelay = seconds;
}

void FakeEngine::showText(const QString& text, int) {
    m_calls << QStringLiteral("Text=") + text;
    check(Op::Text);
    m_text = text;
}

QList<Chapter> FakeEngine::chapters() const {
    if (m_state != EngineState::Playing && m_state != EngineState::Ended) return {};
    return m_chapters;
}

void FakeEngine::endItem() {
    m_state = EngineState::Ended;
    m_position = m_length;
    // State and position are those of the end at once, but itemEnded() waits for the event loop; a
    // setMediaPath() in between does not withdraw it.
    QMetaObject::invokeMethod(
        &m_receiver, [this] { itemEnded(); }, Qt::QueuedConnection);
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
