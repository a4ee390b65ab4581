#include "playlist/PlaylistFile.h"

#include "shared/Failure.h"
#include "shared/MessageBox.h"

#include "shared/FileNames.h"
#include "shared/StateFile.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kes {

QString libraryPath(const QString& folder) {
    return folder + QStringLiteral("/playlist.mvk");
}

void readPlaylistFile(const QString& path, const std::function<void(const QString&)>& take) {
    // Only a regular file: a pipe or a device could block or never end. A NUL marks a
    // dialog result that names several files.
    if (path.isEmpty() || path.contains(QChar(0)) || !isLocalFile(path))
        fail(FailCode::NotFound, QStringLiteral("no such file"));
    const int fd = openLocal(path, O_RDONLY);
    if (fd < 0) fail(FailCode::NotFound, QString::fromLocal8Bit(std::strerror(errno)));
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        fail(FailCode::NotFound, file.errorString());
    }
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
    // The name as its bytes (QSaveFile would write a GBK-named playlist under a name
    // of U+FFFD); a link is followed so the file it leads to is the one replaced.
    replaceFile(path, encodePlaylist(entries));
}

bool savePlaylistForUser(MessageBoxService& messages, const QString& path,
                         const QStringList& entries, const QString& failureText) {
    // A CR or LF would split the entry into two lines that read back as two entries.
    QStringList kept;
    kept.reserve(entries.size());
    for (const QString& e : entries)
        if (!e.contains(QLatin1Char('\r')) && !e.contains(QLatin1Char('\n'))) kept << e;
    try {
        writePlaylistFile(path, kept);
    } catch (const StepFailed& failure) {
        logFailedStep(failure);
        messages.show(failureText, QStringLiteral("错误"), MsgIcon::None);
        return false;
    }
    if (const qsizetype left = entries.size() - kept.size(); left > 0)
        messages.show(kEntriesLeftOut.arg(left), QStringLiteral("播放列表"));
    return true;
}

} // namespace kes
