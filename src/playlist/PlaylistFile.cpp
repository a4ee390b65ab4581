#include "playlist/PlaylistFile.h"

#include "shared/Failure.h"
#include "shared/MessageBox.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace kes {

QString libraryPath(const QString& folder) {
    return folder + QStringLiteral("/playlist.mvk");
}

void readPlaylistFile(const QString& path, const std::function<void(const QString&)>& take) {
    // Only a regular file: a pipe or a device could block or never end. A NUL marks a
    // dialog result that names several files.
    if (path.isEmpty() || path.contains(QChar(0)) || !QFileInfo(path).isFile())
        fail(FailCode::NotFound, QStringLiteral("no such file"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) fail(FailCode::NotFound, file.errorString());
    // Read in pieces: a file past the playlist's limit ends at the entry that fails.
    PlaylistReader reader(take);
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(chunk.data(), chunk.size());
        if (n < 0) fail(FailCode::General, file.errorString());
        if (n == 0) break;
        reader.feed(QByteArrayView(chunk.constData(), n));
    }
    reader.finish();
}

void writePlaylistFile(const QString& path, const QStringList& entries) {
    const QByteArray bytes = encodePlaylist(entries);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) fail(FailCode::General, file.errorString());
    if (file.write(bytes) != bytes.size()) fail(FailCode::General, file.errorString());
    // Until commit() the old file stays as it was; a failure discards the new one.
    if (!file.commit()) fail(FailCode::General, file.errorString());
}

bool savePlaylistForUser(MessageBoxService& messages, const QString& path,
                         const QStringList& entries, const QString& failureText) {
    try {
        writePlaylistFile(path, entries);
        return true;
    } catch (const StepFailed& failure) {
        logFailedStep(failure);
        messages.show(failureText, QStringLiteral("错误"), MsgIcon::None);
        return false;
    }
}

} // namespace kes
