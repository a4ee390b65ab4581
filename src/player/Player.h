#pragma once
// Every way playback starts, one function each: the open command, a double-click in the
// playlist, a double-click on a search result, the advance to the next entry and a drag
// of files over the main window. Each carries its command's steps in their order, the
// odd ones included; new ways to play (command line, media keys) go through here too.

#include "shared/WindowRef.h"

#include <QString>

namespace kes {

class Form1;
class Form3;

class Player {
  public:
    Player(Form1& window, WindowRef<Form3> playlist);

    // The path the engine holds, "" for none.
    QString currentPath() const;

    // The open command, once the playlist holds the chosen files: plays the first.
    void playOpenedFiles();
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

  private:
    Form1& m_window;
    WindowRef<Form3> m_playlist;
};

} // namespace kes
