/*
 * Presents a MediaEngine whose state lives in a complete MpvEngine held by value, so a test plays
 * real media while standing between the player and the engine. Commands and queries go down to
 * that engine unchanged; the end of an item comes back up through a handler set in the
 * constructor. Calls the inner engine makes on itself do not pass through the overrides here, so a
 * test notes only what was asked through the outer object.
 */
#pragma once
// The real engine behind the interface, for tests that watch what the player asks of
// it: every call goes on to the inner MpvEngine; a test overrides what it notes.

#include "engine/MpvEngine.h"

namespace kes::test {

class ForwardingEngine : public MediaEngine {
  public:
    explicit ForwardingEngine(MpvEngine::Options options) : inner(std::move(options)) {
        // The inner engine's end of item is raised again on the outer object, the one the player
        // holds. The handler keeps this object's address, so the object must stay where it was
        // built.
        inner.setItemEndedHandler([this] { itemEnded(); });
    }
    // Public, so a test can reach the real engine directly, without its own overrides seeing the
    // call.
    MpvEngine inner;

    void setMediaPath(const QString& path) override { inner.setMediaPath(path); }
    QString MediaPath() const override { return inner.MediaPath(); }
    void Start() override { inner.Start(); }
    double ClipLength() const override { return inner.ClipLength(); }
    double Position() const override { return inner.Position(); }
    void setPosition(double s) override { inner.setPosition(s); }
    void setVolume(std::int32_t v) override { inner.setVolume(v); }
    void setBalance(std::int32_t v) override { inner.setBalance(v); }
    void setReplaySwitch(std::int32_t v) override { inner.setReplaySwitch(v); }
    EngineState state() const override { return inner.state(); }
    void setPaused(bool p) override { inner.setPaused(p); }
    bool isPaused() const override { return inner.isPaused(); }
    void setMuted(bool m) override { inner.setMuted(m); }
    bool isMuted() const override { return inner.isMuted(); }
    void seekBy(double s, SeekMode m) override { inner.seekBy(s, m); }
    QList<MediaTrack> tracks(TrackKind k) const override { return inner.tracks(k); }
    void selectTrack(TrackKind k, std::int64_t id) override { inner.selectTrack(k, id); }
    void setSpeed(double f) override { inner.setSpeed(f); }
    double speed() const override { return inner.speed(); }
    // The callback is handed over whole: an override that wants to note completion must wrap it
    // before passing it on.
    void saveScreenshot(const QString& p, ScreenshotDone d) override {
        inner.saveScreenshot(p, std::move(d));
    }
    void setAbLoop(double a, double b) override { inner.setAbLoop(a, b); }
    void stepFrame(bool f) override { inner.stepFrame(f); }
    void setSubtitleDelay(double s) override { inner.setSubtitleDelay(s); }
    double subtitleDelay() const override { return inner.subtitleDelay(); }
    void showText(const QString& t, int ms) override { inner.showText(t, ms); }
    QList<Chapter> chapters() const override { return inner.chapters(); }
    std::uint64_t itemNumber() const override { return inner.itemNumber(); }
    std::uint64_t seekCount() const override { return inner.seekCount(); }

  protected:
    QWidget* makeSurface(QWidget* parent) override { return inner.createSurface(parent); }
};

} // namespace kes::test
