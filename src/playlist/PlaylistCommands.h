#pragma once
// The playlist file commands of the main window's menu: openlist, playlistmr, savelist.

namespace kes {
class Form1;
void installPlaylistCommands(Form1& form);
} // namespace kes
