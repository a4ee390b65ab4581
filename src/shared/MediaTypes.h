#pragma once
// The file types the player opens, by MIME type, as the desktop entry lists them (the
// build takes the list from there).

#include <QStringList>

namespace kes {

// Every type the desktop entry opens, in its order.
QStringList openedMimeTypes();
// Video (and RealMedia audio) files.
QStringList videoMimeTypes();
// Playlists of other players read on the command line: .m3u, .m3u8, .pls.
QStringList listMimeTypes();

} // namespace kes
