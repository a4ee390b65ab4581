#pragma once
// The file types the player opens, by MIME type: the desktop entry lists the same ones
// (a test compares them).

#include <QStringList>

namespace kes {

// Video (and RealMedia audio) files.
QStringList videoMimeTypes();
// Playlists of other players read on the command line: .m3u, .m3u8, .pls.
QStringList listMimeTypes();

} // namespace kes
