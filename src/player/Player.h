#pragma once
// Every way playback starts, one function each: the open command, a double-click in the
// playlist, a double-click on a search result, the advance to the next entry and a drag
// of files over the main window. Each carries its command's steps in their order, the
// odd ones included; new ways to play (command line, media keys) go through here too.

#include "engine/MediaEngine.h"
#include "playlist/OpenRequest.h"
#include "session/Preferences.h"
#include "shared/WindowRef.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

namespace kes {

// What the desktop's media controls report: an item that ended, failed or was never put
// is stopped; one still opening counts as playing.
enum class PlaybackStatus { Stopped, Playing, Paused };

class Form1;
class Form3;
class MessageBoxService;
class PlaybackMemory;

class Player {
  public:
    Player(Form1& window, WindowRef<Form3> playlist, MessageBoxService& messages);

    // The path the engine holds, "" for none.
    QString currentPath() const;

    // The open command, once the playlist holds the chosen files: plays the first, or
    // the entry at `index` for files added after others.
    void playOpenedFiles(int index = 0);
    // Shows the main window and plays the playlist's current entry.
    void PlaySelected();
    // A double-click in the playlist: plays its current entry.
    void playPlaylistEntry();
    // A double-click on a search result: appends it to the playlist and plays it.
    void playSearchResult(const QString& path);
    // The refresh tick: once the current item has ended, plays the next entry.
    void advance();
    // Files dragged over the main window: starts or resumes the engine's item.
    void resumeForDrag();

    // What an entrance asked for, resolved: plays, enqueues or loads it as the command
    // line does; a request naming nothing changes nothing.
    void open(const OpenRequest& request);
    // A file of the recent-files menu, opened as the command line opens it; one gone
    // since gets the not-found message and leaves the playlist as it was.
    void openRecent(const QString& path);
    // Files named from outside the windows (the command line, a later start). The
    // playlist becomes `paths`, numbered as the open command numbers, and the first plays.
    void playFiles(const QStringList& paths);
    // `paths` go after the entries there; the first of them plays only when nothing plays.
    void enqueueFiles(const QStringList& paths);
    // A playlist file read as "打开播放列表" reads it: replacing the playlist and playing
    // its first entry, or with `enqueue` appended as enqueueFiles appends.
    void playPlaylistFile(const QString& path, bool enqueue);

    // Page Down / Page Up and the media keys: the entry after or before the playlist's
    // current one, chosen as the advance chooses; nothing past either end.
    void nextEntry();
    void previousEntry();
    bool hasNextEntry() const;
    bool hasPreviousEntry() const;

    // Space and the media keys. An item that has ended or failed stays as it is.
    void togglePause();
    void setPaused(bool paused);
    void toggleMute();
    // The volume items: the attenuation the engine is given. Until one is chosen the
    // engine plays at its own full level, whatever mark the menu shows.
    void setVolume(std::int32_t hundredthsDb);
    double volumeGain() const { return m_volumeGain; } // linear: 1.0 is full
    // The arrow keys: seconds from the present position.
    void seekBy(double seconds, SeekMode mode);

    // The desktop's media controls. play() resumes a paused item, or plays the
    // playlist's current entry when nothing plays; stop() pauses at the start and
    // reports Stopped until the item moves or plays.
    void play();
    void stop();
    void setPosition(double seconds);
    PlaybackStatus playbackStatus() const;
    double position() const; // seconds; 0 while nothing is held
    double length() const;   // seconds; 0 while unknown
    // The engine's count of items put and of seeks asked (see MediaEngine).
    std::uint64_t itemNumber() const;
    std::uint64_t seekCount() const;

    // The speed steps of ] and [, and the range the desktop may ask for.
    static constexpr double kSpeeds[] = {0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0};
    static constexpr double kMinSpeed = 0.5;
    static constexpr double kMaxSpeed = 3.0;
    // ] and [: the next step up or down from the present speed.
    void stepSpeed(bool up);
    // Backspace and the desktop: a speed kept within the range, shown on the picture.
    void setSpeed(double factor);
    double speed() const;
    // S: the picture as a PNG in the screenshot folder; its name is shown on the picture.
    void takeScreenshot();
    // L: sets A, then B (looping between them), then clears the loop.
    void cycleAbLoop();
    // . and ,
    void stepFrame(bool forward);
    // Z and X: seconds added to the subtitle delay.
    void shiftSubtitles(double seconds);
    // A short text on the picture for about 2 s.
    void showText(const QString& text);
    // Goes on from a remembered position, and says so on the picture.
    void resumeAt(double seconds);

    // Kept in the preferences, when the player has them.
    void setLoopMode(LoopMode mode);
    LoopMode loopMode() const { return m_loop; }
    // The choices kept across runs (the loop mode is taken from them) and what is
    // remembered of the items played; none until attached.
    void attachMemory(std::shared_ptr<Preferences> preferences,
                      std::shared_ptr<PlaybackMemory> memory);
    Preferences* preferences() const { return m_preferences.get(); }
    PlaybackMemory* memory() const { return m_memory.get(); }

  private:
    bool nothingPlays() const;
    // The item is played again from its start, as the advance starts an entry.
    void replay();
    // Makes the entry at `index` the only selected one and plays it.
    void playFrom(int index);
    // The advance's steps from the current entry to entry i.
    void stepTo(int i);

    Form1& m_window;
    WindowRef<Form3> m_playlist;
    MessageBoxService& m_messages;
    QString m_stoppedAt; // the item a stop left at its start
    double m_volumeGain = 1.0;
    LoopMode m_loop = LoopMode::Off;
    std::shared_ptr<Preferences> m_preferences;
    std::shared_ptr<PlaybackMemory> m_memory;
    // The A-B loop's points and the item they belong to; -1 while unset.
    QString m_abPath;
    double m_abA = -1;
    double m_abB = -1;
    QSet<QString> m_shots; // screenshot names given out in this run
};

} // namespace kes
