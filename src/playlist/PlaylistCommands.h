#pragma once
// The playlist file commands of the main window's menu: openlist, playlistmr, savelist.

#include "shared/WindowRef.h"

#include <QString>

namespace kes {

class CommonDialog;
class Form3;
class MessageBoxService;

// What the commands work on, handed in by whoever installs them.
struct PlaylistFiles {
    WindowRef<Form3> playlist;
    MessageBoxService* messages = nullptr;
    QString libraryPath;
};

// The player's message for a file that is not there.
void tellNotFound(MessageBoxService& messages);

void openlist_Click(const PlaylistFiles& files, CommonDialog& cd);
void playlistmr_Click(const PlaylistFiles& files);
void savelist_Click(const PlaylistFiles& files, CommonDialog& cd);

// Reads a playlist file into the playlist after its entries (the commands clear it
// first) and shows the playlist window; on failure shows the message and keeps what
// was read so far.
void loadPlaylist(const PlaylistFiles& files, const QString& path);

// The same for a file named on the command line: the whole file is read first, and only
// then are the playlist's entries replaced (or, without `replace`, added to). A file that
// cannot be read leaves the playlist as it was, shows the message and gives false.
bool loadPlaylistIfReadable(const PlaylistFiles& files, const QString& path, bool replace);

} // namespace kes
