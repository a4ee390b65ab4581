#pragma once
// The playlist file commands of the main window's menu: openlist, playlistmr, savelist.

#include <QString>

namespace kes {
class Form1;
void installPlaylistCommands(Form1& form);

void openlist_Click(Form1& form);
void playlistmr_Click();
void savelist_Click(Form1& form);

// Reads a playlist file into the playlist after its entries (the commands clear it
// first) and shows the playlist window; on failure shows the message and keeps what
// was read so far.
void loadPlaylist(const QString& path);
} // namespace kes
