#pragma once
// Every way playback starts, one function each: the open command, a double-click in the
// playlist, a double-click on a search result, the advance to the next entry and a drag
// of files over the main window. Each carries its command's steps in their order, the
// odd ones included; new ways to play (command line, media keys) go through here too.

#include "engine/MediaEngine.h"
#include "shared/WindowRef.h"

#include <QString>
#include <QStringList>

namespace kes {

// What the desktop's media controls report: an item that ended, failed or was never put
// is stopped; one still opening counts as playing.
enum class PlaybackStatus { Stopped, Playing, Paused };

class Form1;
class Form3;
class MessageBoxService;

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

  private:
    bool nothingPlays() const;
    // Makes the entry at `index` the only selected one and plays it.
    void playFrom(int index);
    // The advance's steps from the current entry to entry i.
    void stepTo(int i);

    Form1& m_window;
    WindowRef<Form3> m_playlist;
    MessageBoxService& m_messages;
    QString m_stoppedAt; // the item a stop left at its start
};

} // namespace kes
