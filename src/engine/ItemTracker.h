#pragma once
// What the engine knows of the item it holds, told by the core's events in whatever order
// they come, and what it does in answer. No libmpv here: the core's events arrive as calls,
// and what to do goes out through ItemCore, so every order of events can be played in a test.
//
// The core runs on its own thread and answers late. Each request for the item carries a
// tag naming the item that asked; an answer for an item put before the present one is
// dropped. The core's own playlist entries are told apart by their ids, so the end of the
// previous entry that arrives after a switch does not end the new one.

#include "engine/MediaEngine.h"

#include <QSet>
#include <QString>
#include <cstdint>
#include <optional>

namespace kes {

// The requests the tracker makes; each carries a tag only replied() understands.
class ItemCore {
  public:
    enum class Value { Duration, TimePos, EofReached };

    virtual ~ItemCore() = default;
    // The item is about to be loaded: the picture and sound outputs are made ready now.
    virtual void opening() = 0;
    virtual void load(std::uint64_t tag, const QString& path) = 0;
    // Ends whatever the core plays, with nothing after it.
    virtual void stop() = 0;
    virtual void ask(std::uint64_t tag, Value value) = 0;
    // Exact: to the time `seconds`. KeyFrameStep: `seconds` on from where the core is, to a
    // key frame: the next one after the target going forward, the one at or before it back.
    enum class Seek { Exact, KeyFrameStep };
    virtual void seek(std::uint64_t tag, double seconds, Seek how) = 0;
    virtual void setPause(bool paused) = 0;
    virtual void addSubtitleFiles(const QString& path) = 0;
    // Inside the load hook: the entry's name to open becomes "".
    virtual void blankOpenName(std::uint64_t tag) = 0;
    virtual void continueHook(std::uint64_t hook) = 0;
    virtual void repaint() = 0;
};

class ItemTracker {
  public:
    explicit ItemTracker(ItemCore& core) : m_core(core) {}

    // What the tags say a reply answers.
    enum class Asked { Nothing, Load, Seek, Duration, TimePos, EofReached, Hook };
    static Asked asked(std::uint64_t tag) { return Asked(tag & 0xF); }
    static constexpr std::uint64_t kUntagged = 0;

    // The facade's calls. `opens`: the path is a playable file and a core exists to play it.
    void put(const QString& path, bool opens);
    void start();
    void setPosition(double seconds);
    void seekBy(double seconds, SeekMode mode);
    void setPaused(bool paused);
    void stepped(); // a frame step leaves playback paused

    // The core's events.
    struct Reply {
        std::uint64_t tag = kUntagged;
        int error = 0;               // < 0: refused
        std::int64_t entry = -1;     // a load's playlist entry id
        std::optional<double> value; // an asked value; a flag as 0 or 1
    };
    void replied(const Reply& r);
    void started(std::int64_t entry);
    void hooked(std::uint64_t hook);
    void loaded();
    void ended(std::int64_t entry, bool atEof);
    void restarted();
    // Observed values; nullopt when the core has none.
    void timePosChanged(std::optional<double> seconds);
    void durationChanged(std::optional<double> seconds);
    void eofChanged(bool reached);
    void pauseChanged(bool paused);

    EngineState state() const { return m_state; }
    const QString& path() const { return m_path; }
    double position() const;
    double clipLength() const;
    bool isPaused() const;
    // Counts the items put: the same file put again is a new item, the path still
    // opening put again is not.
    std::uint64_t itemNumber() const { return m_generation; }
    // Counts the seeks asked of the item (while it opens too).
    std::uint64_t seekCount() const { return m_seeks; }
    bool showsItem() const {
        return m_state == EngineState::Opening || m_state == EngineState::Playing ||
               m_state == EngineState::Ended;
    }

  private:
    std::uint64_t tag(Asked what) const { return (m_generation << 4) | std::uint64_t(what); }
    void onLoaded();
    void settle();
    void issueSeek(double seconds);
    void stepToKeyFrame(double step, double target);
    void beginSeek(double estimate);
    // A fresh time after a seek landed, or none for the end of the file.
    void checkLanding(std::optional<double> landed);

    ItemCore& m_core;
    QString m_path;
    EngineState m_state = EngineState::Empty;
    std::uint64_t m_generation = 0;
    std::uint64_t m_seeks = 0;
    std::int64_t m_entry = -1; // the core's playlist entry of the item, once known

    // Last values the core reported; they belong to the item only once it has loaded.
    double m_duration = 0;
    double m_timePos = 0;
    bool m_eof = false;
    bool m_paused = false;

    double m_kept = 0; // the position reported while playing
    std::optional<double> m_pendingSeek;
    int m_seeksInFlight = 0;
    bool m_awaitingRestart = false; // time-pos still describes the place before a seek
    bool m_timePosFresh = false;    // time-pos was reported after the last seek landed
    // A key-frame step still to be seen landing on the right side of its target. The core
    // takes a step forward past the last key frame for the end of the file.
    struct Goal {
        double target = 0;
        bool forward = true;
        bool paused = false; // the core pauses at the end it wrongly found
    };
    std::optional<Goal> m_goal;
    bool m_resumeOnLanding = false; // that pause is taken back once the exact seek lands

    std::int64_t m_lastStarted = -1;
    std::int64_t m_lastLoaded = -1;
    QSet<std::int64_t> m_ourEntries; // every entry a load of ours created
    std::uint64_t m_pendingHook = 0;
};

} // namespace kes
