#include "engine/ItemTracker.h"

#include <algorithm>
#include <cmath>

namespace kes {

namespace {

// How far a key-frame step may land on the wrong side of its target and still count: the
// core steps from its own time, which the kept position follows a frame or so behind.
constexpr double kLandingSlack = 0.12;
// A step forward needs a key frame after its target. The last one can lie a whole group of
// pictures before the end: 10 s for x264's default at 25 frames a second, 20 s at 12.5.
// Closer to the end (or with no length known) the target is sought exactly; a paused core
// told to step past its last key frame tells nothing at all.
constexpr double kLastGroup = 20;

} // namespace

void ItemTracker::put(const QString& path, bool opens) {
    ++m_generation;
    m_path = path;
    m_entry = -1;
    m_pendingSeek.reset();
    m_goal.reset();
    m_resumeOnLanding = false;
    m_kept = 0;
    m_seeksInFlight = 0;
    m_awaitingRestart = false;
    m_timePosFresh = false;
    m_timePos = 0;
    m_duration = 0;
    m_eof = false;
    if (!opens) {
        // The previous item must not play on under the new one's name.
        m_state = path.isEmpty() ? EngineState::Empty : EngineState::Failed;
        m_core.stop();
        m_core.repaint();
        return;
    }
    m_state = EngineState::Opening;
    m_core.opening();
    // The new item plays, whatever pause the previous one was left in.
    m_core.setPause(false);
    m_paused = false;
    m_core.load(tag(Asked::Load), path);
    m_core.repaint();
}

void ItemTracker::start() {
    if (m_state != EngineState::Opening && m_state != EngineState::Playing) return;
    // Not only when the kept flag says paused: a pause change still on its way from the
    // core must not leave the item standing.
    m_core.setPause(false);
    m_paused = false;
}

void ItemTracker::setPosition(double seconds) {
    if (!std::isfinite(seconds)) return;
    switch (m_state) {
    case EngineState::Opening:
        // The core drops a seek that comes before the file has loaded; kept until then.
        m_pendingSeek = std::max(0.0, seconds);
        ++m_seeks;
        break;
    case EngineState::Playing:
    case EngineState::Ended:
        ++m_seeks;
        issueSeek(seconds);
        m_core.repaint();
        break;
    default: // nothing to seek in
        break;
    }
}

void ItemTracker::seekBy(double seconds, SeekMode mode) {
    if (!std::isfinite(seconds)) return;
    if (m_state == EngineState::Opening) {
        setPosition(position() + seconds);
        return;
    }
    if (m_state != EngineState::Playing && m_state != EngineState::Ended) return;
    const double target = std::max(0.0, position() + seconds);
    ++m_seeks;
    // A key frame past the end may lie before it; the exact end makes the core report the end.
    if (m_duration > 0 && target >= m_duration)
        issueSeek(m_duration);
    else if (mode == SeekMode::Exact || (seconds > 0 && target > m_duration - kLastGroup))
        issueSeek(target);
    else
        stepToKeyFrame(seconds, target);
    m_core.repaint();
}

void ItemTracker::setPaused(bool paused) {
    if (m_state != EngineState::Playing && m_state != EngineState::Opening) return;
    m_core.setPause(paused);
    m_paused = paused;
    // The user's choice stands over whatever a step in flight would restore.
    m_resumeOnLanding = false;
    if (m_goal) m_goal->paused = paused;
}

void ItemTracker::stepped() {
    m_paused = true;
    m_resumeOnLanding = false;
    if (m_goal) m_goal->paused = true;
}

bool ItemTracker::isPaused() const {
    return m_paused && (m_state == EngineState::Playing || m_state == EngineState::Opening);
}

double ItemTracker::position() const {
    switch (m_state) {
    case EngineState::Opening:
        return m_pendingSeek.value_or(0.0);
    case EngineState::Playing:
        return m_kept;
    case EngineState::Ended:
        // The core stops a little short of the length at the end.
        return std::max({m_kept, m_timePos, m_duration});
    default:
        return 0;
    }
}

double ItemTracker::clipLength() const {
    return m_state == EngineState::Playing || m_state == EngineState::Ended ? m_duration : 0;
}

void ItemTracker::replied(const Reply& r) {
    const std::uint64_t generation = r.tag >> 4;
    const Asked what = asked(r.tag);
    if (what == Asked::Hook) {
        // The name could not be blanked, so the entry would open what it names. An item of
        // ours put since (or still loading) replaces the entry anyway; otherwise it is
        // stopped, and the stop is queued before the hook lets the entry go on.
        if (r.error < 0 && generation == m_generation && m_state != EngineState::Opening)
            m_core.stop();
        m_core.continueHook(m_pendingHook);
        return;
    }
    if (what == Asked::Load && r.error >= 0) {
        // Recorded for every generation: an older entry of ours that the core still starts
        // before the newer one replaces it must pass the load hook.
        if (r.entry >= 0) {
            m_ourEntries.insert(r.entry);
            // Ids only grow; entries this old were replaced long ago.
            m_ourEntries.removeIf([id = r.entry](std::int64_t old) { return old < id - 64; });
        }
        if (generation != m_generation || m_state != EngineState::Opening) return;
        m_entry = r.entry;
        if (r.entry < 0) { // an item whose events cannot be told apart is not played
            m_state = EngineState::Failed;
            m_core.stop();
            m_core.repaint();
        } else if (r.entry == m_lastLoaded) {
            onLoaded();
        }
        return;
    }
    if (generation != m_generation) return;
    switch (what) {
    case Asked::Load: // refused by the core
        if (m_state == EngineState::Opening) m_state = EngineState::Failed;
        m_core.repaint();
        break;
    case Asked::Seek:
        m_seeksInFlight = std::max(0, m_seeksInFlight - 1);
        // A refused seek brings no restart to wait for.
        if (r.error < 0 && m_seeksInFlight == 0) m_awaitingRestart = false;
        settle();
        break;
    case Asked::Duration:
        if (r.error >= 0) durationChanged(r.value);
        break;
    case Asked::TimePos:
        if (r.error >= 0) timePosChanged(r.value);
        break;
    case Asked::EofReached:
        if (r.error >= 0) eofChanged(r.value.value_or(0) != 0);
        break;
    default:
        break;
    }
}

void ItemTracker::started(std::int64_t entry) {
    m_lastStarted = entry;
}

void ItemTracker::hooked(std::uint64_t hook) {
    if (m_ourEntries.contains(m_lastStarted)) {
        m_core.continueHook(hook);
        return;
    }
    // An entry the core made itself, from a playlist inside a "video" file: it may name
    // anything, so it gets nothing to open. It goes on once the name is replaced.
    m_pendingHook = hook;
    m_core.blankOpenName(tag(Asked::Hook));
}

void ItemTracker::loaded() {
    m_lastLoaded = m_lastStarted;
    if (m_lastLoaded == m_entry && m_state == EngineState::Opening) onLoaded();
}

void ItemTracker::ended(std::int64_t entry, bool atEof) {
    if (entry != m_entry || m_entry < 0) return;
    if (m_state != EngineState::Opening && m_state != EngineState::Playing) return;
    if (atEof && m_state == EngineState::Playing) {
        m_state = EngineState::Ended;
    } else {
        // Broken, refused, or a playlist in disguise: nothing of it plays.
        m_state = EngineState::Failed;
        m_duration = 0;
    }
    m_core.repaint();
}

void ItemTracker::restarted() {
    if (m_awaitingRestart && m_seeksInFlight == 0) {
        m_awaitingRestart = false;
        // The core reports where a seek landed only with the next frame, and a seek to or
        // past the end leaves eof-reached unchanged: both are asked for.
        m_core.ask(tag(Asked::TimePos), ItemCore::Value::TimePos);
        m_core.ask(tag(Asked::EofReached), ItemCore::Value::EofReached);
    }
    settle();
}

void ItemTracker::timePosChanged(std::optional<double> seconds) {
    // Until a seek has landed, time-pos still tells where playback was before it.
    if (seconds && !m_awaitingRestart) {
        m_timePos = *seconds;
        m_timePosFresh = true;
        checkLanding(*seconds);
    }
    settle();
}

void ItemTracker::durationChanged(std::optional<double> seconds) {
    m_duration = seconds.value_or(0.0);
    settle();
}

void ItemTracker::eofChanged(bool reached) {
    if (!m_awaitingRestart) {
        // A step that found no key frame after its target ends the file in the core; the
        // file has not ended, the step goes to its target exactly instead.
        if (reached && m_goal)
            checkLanding(std::nullopt);
        else
            m_eof = reached;
    }
    settle();
}

void ItemTracker::pauseChanged(bool paused) {
    m_paused = paused;
}

void ItemTracker::onLoaded() {
    m_state = EngineState::Playing;
    // What was reported before this point may still describe the previous file
    // (eof-reached=yes right after a switch): start afresh and ask for current values.
    m_timePos = 0;
    m_duration = 0;
    m_eof = false;
    m_kept = 0;
    m_timePosFresh = false;
    m_core.ask(tag(Asked::Duration), ItemCore::Value::Duration);
    m_core.ask(tag(Asked::TimePos), ItemCore::Value::TimePos);
    m_core.ask(tag(Asked::EofReached), ItemCore::Value::EofReached);
    m_core.addSubtitleFiles(m_path);
    if (m_pendingSeek) {
        const double s = *m_pendingSeek;
        m_pendingSeek.reset();
        issueSeek(s);
    }
    m_core.repaint();
}

void ItemTracker::settle() {
    // Nothing reported before a seek landed gets here: the values wait for the landing.
    if (m_state != EngineState::Playing) return;
    if (m_timePosFresh) m_kept = m_timePos;
    if (m_eof) {
        m_state = EngineState::Ended;
        m_core.repaint();
    }
}

void ItemTracker::issueSeek(double seconds) {
    m_goal.reset();
    m_core.seek(tag(Asked::Seek), std::max(0.0, seconds), ItemCore::Seek::Exact);
    beginSeek(seconds);
}

void ItemTracker::stepToKeyFrame(double step, double target) {
    m_core.seek(tag(Asked::Seek), step, ItemCore::Seek::KeyFrameStep);
    beginSeek(target);
    m_goal = Goal{target, step > 0, m_paused};
}

void ItemTracker::checkLanding(std::optional<double> landed) {
    if (m_resumeOnLanding && landed) {
        m_resumeOnLanding = false;
        if (m_paused) {
            m_core.setPause(false);
            m_paused = false;
        }
    }
    if (!m_goal) return;
    const Goal goal = *m_goal;
    if (landed && (goal.forward ? *landed >= goal.target - kLandingSlack
                                : *landed <= goal.target + kLandingSlack)) {
        m_goal.reset();
        return;
    }
    // No key frame on that side of the target: the exact target instead, playing on as
    // before the step, though the core paused at the end it found.
    issueSeek(goal.target);
    if (!goal.paused) {
        m_core.setPause(false);
        m_paused = false;
        m_resumeOnLanding = true;
    }
}

void ItemTracker::beginSeek(double estimate) {
    ++m_seeksInFlight;
    m_awaitingRestart = true;
    m_timePosFresh = false;
    m_kept = std::max(0.0, estimate);
    if (m_state == EngineState::Ended) {
        // The end paused playback; leaving the end plays on from the new place.
        m_state = EngineState::Playing;
        m_eof = false;
        m_core.setPause(false);
        m_paused = false;
    }
}

} // namespace kes
