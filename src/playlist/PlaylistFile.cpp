#include "playlist/PlaylistFile.h"

#include "shared/Failure.h"
#include "shared/Forms.h"

namespace kes {

QString libraryPath() { return Forms::get().programFolder() + QStringLiteral("/playlist.mvk"); }

void readPlaylistFile(const QString&, const std::function<void(const QString&)>&) {
    fail(FailCode::NotFound);
}
void writePlaylistFile(const QString&, const QStringList&) { fail(FailCode::General); }
QByteArray encodePlaylist(const QStringList&) { return {}; }
QStringList decodePlaylist(const QByteArray&) { return {}; }

} // namespace kes
