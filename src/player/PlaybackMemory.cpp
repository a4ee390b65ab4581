#include "player/PlaybackMemory.h"

#include "engine/MediaEngine.h"
#include "player/Player.h"
#include "player/Preferences.h"
#include "player/Screenshots.h"
#include "shared/FileNames.h"

namespace kes {

PlaybackMemory::PlaybackMemory(std::shared_ptr<Preferences> preferences, QString positionsFile,
                               QString recentFile)
    : m_preferences(std::move(preferences)), m_positions(std::move(positionsFile)),
      m_recent(std::move(recentFile)) {}

// Reads only what the last tick noted: the engine may be gone by now.
PlaybackMemory::~PlaybackMemory() {
    leave();
}

void PlaybackMemory::observe(Player& player, const MediaEngine& engine) {
    const QString path = engine.MediaPath();
    const EngineState state = engine.state();
    if (path != m_path) {
        leave();
        m_path = path;
        m_key.clear();
        m_position = m_length = 0;
        if (!isLocalFile(path)) return;
        m_recent.add(path);
        m_key = contentKey(path);
        if (!m_preferences->rememberPositions()) return;
        if (const std::optional<double> at = m_positions.position(m_key)) {
            // Put while the item still opens: the engine keeps it until the item has loaded.
            player.setPosition(*at);
            player.showText(QStringLiteral("从 %1 继续播放").arg(clockText(*at)));
            m_position = *at;
        }
        return;
    }
    if (m_key.isEmpty()) return;
    if (state == EngineState::Ended) {
        // Played to its end: nothing to come back to.
        m_positions.forget(m_key);
        m_position = 0;
    } else if (state == EngineState::Playing && engine.ClipLength() > 0) {
        m_position = engine.Position();
        m_length = engine.ClipLength();
    }
}

void PlaybackMemory::leave() {
    if (m_key.isEmpty() || !m_preferences->rememberPositions()) return;
    if (m_length <= 0) return; // never loaded: what was kept stays
    if (m_position >= kMinSeconds && m_position < m_length * (1 - kEndFraction))
        m_positions.keep(m_key, m_position);
    else
        m_positions.forget(m_key); // moved back to the start, or on to the end
}

} // namespace kes
