#pragma once
// The media engine that stands where the main window's player control mp1 stands.
// Windows only speak to this interface; MpvEngine plays, FakeEngine is scripted.

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>

namespace kes {

enum class EngineState {
    Empty,   // no item has been put
    Opening, // an item was put and is still loading: nothing about it is known yet
    Playing, // loaded (playing or paused)
    Ended,   // played to its end; Position() reports at least ClipLength()
    Failed,  // the item cannot be played; counts as ended
};

// A subtitle or audio track of the current item, as the track menus list it.
struct MediaTrack {
    std::int64_t id = 0;
    QString title;
    QString language;
    bool selected = false;
    bool external = false; // a file beside the clip rather than a stream inside it
};

enum class TrackKind { Subtitle, Audio };

// A chapter of the current item: its title ("" when it has none) and where it starts.
struct Chapter {
    QString title;
    double start = 0; // seconds
    bool operator==(const Chapter&) const = default;
};

// How a relative seek lands: on the nearest key frame (quick) or on the exact time.
enum class SeekMode { KeyFrame, Exact };

class MediaEngine {
  public:
    virtual ~MediaEngine();

    // The named file becomes the current item, replacing the previous one. A path
    // that is no playable local file is still taken; the item then counts as failed.
    virtual void setMediaPath(const QString& path) = 0;
    virtual QString MediaPath() const = 0; // "" while none has been set
    virtual void Start() = 0;              // fails while no item is held
    virtual double ClipLength() const = 0; // seconds; 0 while unknown
    virtual double Position() const = 0;   // seconds; >= ClipLength() once ended
    virtual void setPosition(double seconds) = 0;
    virtual void setVolume(std::int32_t hundredthsDb) = 0;
    virtual void setBalance(std::int32_t balance) = 0;
    virtual void setReplaySwitch(std::int32_t value) = 0;
    virtual EngineState state() const = 0;

    // A user's pause; it holds until setPaused(false) or Start(). Putting an item plays it.
    virtual void setPaused(bool paused) = 0;
    virtual bool isPaused() const = 0; // only while an item is playing
    virtual void setMuted(bool muted) = 0;
    virtual bool isMuted() const = 0;
    // Moves by a number of seconds from Position(): not before 0, and a move past the
    // length ends the item.
    virtual void seekBy(double seconds, SeekMode mode) = 0;
    virtual QList<MediaTrack> tracks(TrackKind kind) const = 0;
    // Selects a track by its id; 0 turns subtitles off.
    virtual void selectTrack(TrackKind kind, std::int64_t id) = 0;

    // Playback speed, 1.0 normal; the sound keeps its pitch. It holds for later items.
    virtual void setSpeed(double factor) = 0;
    virtual double speed() const = 0;
    // Writes the picture shown now as a PNG at the video's own size, without subtitles.
    // `done` hears, on this thread, whether the engine says it wrote the file; it is not
    // called when the engine is gone first.
    using ScreenshotDone = std::function<void(bool written)>;
    virtual void saveScreenshot(const QString& path, ScreenshotDone done) = 0;
    // Playback goes back from `b` to `a` once both are set (seconds); -1 for either
    // ends the loop. Putting another item ends it too.
    virtual void setAbLoop(double a, double b) = 0;
    // One frame forward or back; playback pauses first.
    virtual void stepFrame(bool forward) = 0;
    // Seconds the subtitles come later (negative: earlier). It holds for later items.
    virtual void setSubtitleDelay(double seconds) = 0;
    virtual double subtitleDelay() const = 0;
    // A short text over the picture for `milliseconds`.
    virtual void showText(const QString& text, int milliseconds) = 0;
    // The current item's chapters in order; none while it has none or is not loaded.
    virtual QList<Chapter> chapters() const = 0;

    // What the desktop's media widgets are told: a number that changes with every item
    // put (the same file put again is a new item; the path still opening put again is
    // not), and a count of the seeks asked of the items, so a stall is never taken for one.
    virtual std::uint64_t itemNumber() const = 0;
    virtual std::uint64_t seekCount() const = 0;

    // The widget that shows the picture, made a child of the main window's client area
    // with the geometry the control was given so far.
    QWidget* createSurface(QWidget* parent);
    QWidget* surface() const { return m_surface; }

    // Geometry of the control in twips, as the main window's layout sets and reads it.
    void setLeft(float twips);
    void setTop(float twips);
    void setWidth(float twips);
    void setHeight(float twips);
    float left() const;
    float top() const;
    float width() const;
    float height() const;

    // Called on the GUI thread, outside any engine call, once the current item has just
    // ended or failed: the playlist moves on then rather than at its next tick.
    void setItemEndedHandler(std::function<void()> handler) { m_itemEnded = std::move(handler); }

  protected:
    // The engine's own kind of surface; createSurface() names and places it.
    virtual QWidget* makeSurface(QWidget* parent) = 0;
    void itemEnded() const {
        if (m_itemEnded) m_itemEnded();
    }

  private:
    // Guarded: the surface belongs to its window, which may go before the engine.
    QPointer<QWidget> m_surface;
    std::function<void()> m_itemEnded;
    // Geometry kept while no surface exists, so the control still reads back what it was given.
    float m_left = 480, m_top = 360, m_width = 5505, m_height = 3765;
};

// Balance value to the gains of the left and right channel (1.0 = unchanged):
// the side the value points away from is attenuated by |balance| hundredths of a dB.
struct ChannelGains {
    double left = 1.0;
    double right = 1.0;
};
ChannelGains balanceGains(std::int32_t balance);

// Attenuation in hundredths of a dB to mpv's cubic volume scale (0 -> 100, -1000 -> 68.13).
double volumeToMpv(std::int32_t hundredthsDb);

} // namespace kes
