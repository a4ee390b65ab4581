#include "playlist/PlaylistCommands.h"

#include "playlist/Form3.h"
#include "playlist/PlaylistFile.h"
#include "playlist/PlaylistModel.h"
#include "shared/CommonDialog.h"
#include "shared/Failure.h"
#include "shared/Limits.h"
#include "shared/MessageBox.h"

#include <functional>

namespace kes {

namespace {

// Puts what `read` hands over after the playlist's entries and shows the playlist window;
// on failure shows the message and keeps what was put so far.
void fillPlaylist(const PlaylistFiles& files,
                  const std::function<void(const std::function<void(const QString&)>&)>& read) {
    Form3& f3 = files.playlist();
    try {
        int counter = f3.count() + 1; // numbers go on after entries already there
        read([&](const QString& entry) {
            f3.appendEntry(entry);
            f3.appendNumberLine(counter);
            ++counter;
        });
        f3.show();
    } catch (const StepFailed& failure) {
        logFailedStep(failure);
        if (failure.code() == FailCode::LimitReached) {
            // The file was found and read as far as the playlist holds: say that, and
            // show what was loaded.
            f3.show();
            files.messages->show(QStringLiteral("播放列表已满（最多 %1 个文件），其余文件未载入！")
                                     .arg(MaxListEntries),
                                 QStringLiteral("播放列表"));
            return;
        }
        tellNotFound(*files.messages);
    }
}

} // namespace

void tellNotFound(MessageBoxService& messages) {
    messages.show(QStringLiteral("找不到您要打开的文件"), QStringLiteral("错误"), MsgIcon::None);
}

void loadPlaylist(const PlaylistFiles& files, const QString& path) {
    fillPlaylist(files, [&](const auto& take) { readPlaylistFile(path, take); });
}

bool loadPlaylistIfReadable(const PlaylistFiles& files, const QString& path, bool replace) {
    QStringList entries;
    bool full = false;
    try {
        readPlaylistFile(path, [&](const QString& entry) {
            // No more than the playlist could hold; the rest is told as when loading.
            if (entries.size() >= MaxListEntries) fail(FailCode::LimitReached);
            entries.append(entry);
        });
    } catch (const StepFailed& failure) {
        if (failure.code() != FailCode::LimitReached) {
            logFailedStep(failure);
            tellNotFound(*files.messages);
            return false;
        }
        full = true;
    }
    if (replace) skipStep([&] { files.playlist().clearPlaylist(); });
    fillPlaylist(files, [&](const auto& take) {
        for (const QString& entry : std::as_const(entries))
            take(entry);
        if (full) fail(FailCode::LimitReached);
    });
    return true;
}

void openlist_Click(const PlaylistFiles& files, CommonDialog& cd) {
    skipStep([&] { files.playlist().clearPlaylist(); });
    // CancelError and Flags keep what an earlier command left on the dialog.
    cd.DialogTitle = QStringLiteral("导入播放清单");
    cd.MaxFileSize = 16384;
    cd.FileName = QString();
    cd.Filter = QStringLiteral("播放清单(*.mvk)|*.mvk");
    skipStep([&] { cd.ShowOpen(); });
    if (cd.FileName.isEmpty()) return;
    loadPlaylist(files, cd.FileName);
}

void playlistmr_Click(const PlaylistFiles& files) {
    skipStep([&] { files.playlist().clearPlaylist(); });
    loadPlaylist(files, files.libraryPath);
}

void savelist_Click(const PlaylistFiles& files, CommonDialog& cd) {
    // Only the filter is set: the title and the name offered are the last use's.
    cd.Filter = QStringLiteral("播放列表（*.mvk）|*.mvk");
    bool confirmed = false;
    skipStep([&] { confirmed = cd.ShowSave(); });
    if (!confirmed || cd.FileName.isEmpty()) return;
    savePlaylistForUser(*files.messages, cd.FileName, files.playlist().model()->entries());
}

} // namespace kes
