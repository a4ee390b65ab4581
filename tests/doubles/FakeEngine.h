#pragma once
// A scripted engine for tests and benchmarks: lengths, positions, states and
// refusals are set by the caller, and every call is recorded.

#include "engine/MediaEngine.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <utility>
#include <vector>

namespace kes {

class FakeEngine final : public MediaEngine {
  public:
    enum class Op {
        MediaPath,
        Start,
        ClipLength,
        Position,
        SetPosition,
        Volume,
        Balance,
        ReplaySwitch,
        Pause,
        Mute,
        SeekBy,
        SelectTrack,
        Speed,
        Screenshot,
        AbLoop,
        Frame,
        SubDelay,
        Text
    };

    void setMediaPath(const QString& path) override;
    QString MediaPath() const override;
    void Start() override;
    double ClipLength() const override;
    double Position() const override;
    void setPosition(double seconds) override;
    void setVolume(std::int32_t v) override;
    void setBalance(std::int32_t v) override;
    void setReplaySwitch(std::int32_t v) override;
    EngineState state() const override { return m_state; }
    void setPaused(bool paused) override;
    bool isPaused() const override;
    void setMuted(bool muted) override;
    bool isMuted() const override { return m_muted; }
    void seekBy(double seconds, SeekMode mode) override;
    QList<MediaTrack> tracks(TrackKind kind) const override;
    void selectTrack(TrackKind kind, std::int64_t id) override;
    void setSpeed(double factor) override;
    double speed() const override { return m_speed; }
    void saveScreenshot(const QString& path, ScreenshotDone done) override;
    // Answers the screenshots asked so far: each written (a few bytes at its path) or not.
    void finishScreenshots(bool write);
    void setAbLoop(double a, double b) override;
    void stepFrame(bool forward) override;
    void setSubtitleDelay(double seconds) override;
    double subtitleDelay() const override { return m_subDelay; }
    void showText(const QString& text, int milliseconds) override;
    QList<Chapter> chapters() const override;
    std::uint64_t itemNumber() const override { return m_items; }
    std::uint64_t seekCount() const override { return m_seeks; }

    // Script. A put path takes the length scripted for it (or the default length)
    // and the state scripted for it (or Playing); its position starts at 0.
    void scriptLength(const QString& path, double seconds) { m_lengths.insert(path, seconds); }
    void scriptState(const QString& path, EngineState s) { m_states.insert(path, s); }
    void setDefaultLength(double seconds) { m_defaultLength = seconds; }
    void setLength(double seconds) { m_length = seconds; }
    void setPositionValue(double seconds) { m_position = seconds; }
    void setState(EngineState s) { m_state = s; }
    // The current item plays to its end; the end is told from the event loop, as the
    // real engine tells it from its event drain.
    void endItem();
    void refuse(Op op, bool refused = true);
    // The tracks the current and every later item offers.
    void scriptTracks(TrackKind kind, QList<MediaTrack> tracks);
    // The chapters every later item offers.
    void scriptChapters(QList<Chapter> chapters) { m_chapters = std::move(chapters); }

    // Record: "MediaPath=<path>", "Start", "Position=<s>", "Volume=<v>",
    // "Balance=<v>", "ReplaySwitch=<v>", "Pause=<0|1>", "Mute=<0|1>",
    // "SeekBy=<s>,exact|key", "Track=sub|audio,<id>", "Speed=<x>", "Screenshot=<path>",
    // "AbLoop=<a>,<b>", "Frame=+1|-1", "SubDelay=<s>", "Text=<text>", in call order.
    const QStringList& calls() const { return m_calls; }
    QStringList callsStartingWith(const QString& prefix) const;
    void clearCalls() { m_calls.clear(); }
    std::int32_t volume() const { return m_volume; }
    std::int32_t balance() const { return m_balance; }
    std::int32_t replaySwitch() const { return m_replaySwitch; }
    int startCount() const { return m_startCount; }
    // The last text shown over the picture.
    QString shownText() const { return m_text; }
    double abLoopA() const { return m_abA; }
    double abLoopB() const { return m_abB; }

  protected:
    QWidget* makeSurface(QWidget* parent) override;

  private:
    void check(Op op) const;

    QString m_path;
    double m_length = 0;
    double m_position = 0;
    double m_defaultLength = 60;
    EngineState m_state = EngineState::Empty;
    std::int32_t m_volume = 0;
    std::int32_t m_balance = 0;
    std::int32_t m_replaySwitch = 0;
    int m_startCount = 0;
    bool m_paused = false;
    bool m_muted = false;
    double m_speed = 1.0;
    double m_subDelay = 0;
    double m_abA = -1;
    double m_abB = -1;
    QString m_text;
    QList<Chapter> m_chapters;
    QList<MediaTrack> m_subtitles;
    QList<MediaTrack> m_audio;
    QHash<QString, double> m_lengths;
    QHash<QString, EngineState> m_states;
    QSet<Op> m_refused;
    QStringList m_calls;
    std::vector<std::pair<QString, ScreenshotDone>> m_shots;
    std::uint64_t m_items = 0;
    std::uint64_t m_seeks = 0;
    QObject m_receiver; // queued ends die with the engine
};

} // namespace kes
