#pragma once
// The media engine over libmpv, locked to local files. The only code that talks to mpv.
//
// A put item starts playing as soon as it has loaded. Start resumes it; once it has played
// to its end it stays there (Position >= ClipLength) and Start leaves it so, since the
// refresh tick moves on from an ended item and a drag over the window calls Start too;
// putting its path again plays it from the beginning. Putting the path that is still
// opening changes nothing. A seek after the end plays on from there.
//
// Subtitle files beside the clip with its base name (film.srt, film.chs.ass) are added
// once it has loaded; nothing else is loaded from around it.

#include "engine/MediaEngine.h"
#include "engine/MpvCore.h"

#include <functional>
#include <memory>

namespace kes {

class MpvEngine final : public MediaEngine {
  public:
    // Where picture and sound go. The program uses the defaults; tests and benchmarks
    // run without a display or a sound card, or render the sound into a WAV file.
    struct Options {
        enum class Video { Window, None };
        using Audio = CoreSettings::Audio;
        Video video = Video::Window; // falls back to None without a usable OpenGL
        Audio audio = Audio::Device;
        QString waveFile; // with Audio::WaveFile; written out when the engine is destroyed
        // Receives mpv's own log lines ("prefix: text") when set; for tests and debugging.
        std::function<void(const QString&)> logSink;
        // hwdec=auto-safe; switched off only to measure what it saves.
        bool hardwareDecoding = true;
    };

    MpvEngine();
    explicit MpvEngine(Options options);
    ~MpvEngine() override;

    void setMediaPath(const QString& path) override;
    QString MediaPath() const override;
    void Start() override;
    double ClipLength() const override;
    double Position() const override;
    void setPosition(double seconds) override;
    void setVolume(std::int32_t hundredthsDb) override;
    void setBalance(std::int32_t balance) override;
    void setReplaySwitch(std::int32_t value) override;
    EngineState state() const override;
    void setPaused(bool paused) override;
    bool isPaused() const override;
    void setMuted(bool muted) override;
    bool isMuted() const override;
    void seekBy(double seconds, SeekMode mode) override;
    QList<MediaTrack> tracks(TrackKind kind) const override;
    void selectTrack(TrackKind kind, std::int64_t id) override;
    void setSpeed(double factor) override;
    double speed() const override;
    void saveScreenshot(const QString& path, ScreenshotDone done) override;
    void setAbLoop(double a, double b) override;
    void stepFrame(bool forward) override;
    void setSubtitleDelay(double seconds) override;
    double subtitleDelay() const override;
    void showText(const QString& text, int milliseconds) override;
    QList<Chapter> chapters() const override;
    std::uint64_t itemNumber() const override;
    std::uint64_t seekCount() const override;

    std::int32_t replaySwitch() const;
    // The subtitle text on screen now, "" for none.
    QString shownSubtitle() const;
    // Frames of the items played so far that were dropped, by the decoder or the output.
    std::int64_t droppedFrames() const;
    // Whether pictures go to an OpenGL surface (false under the offscreen platform).
    bool rendersVideo() const;
    // Whether a path is one the engine hands to mpv: an absolute path of an existing,
    // readable regular file.
    static bool isPlayableLocalFile(const QString& path);

    struct Impl;

  protected:
    QWidget* makeSurface(QWidget* parent) override;

  private:
    std::unique_ptr<Impl> d;
};

} // namespace kes
