#pragma once
// Playlist files (.mvk): one entry per line, each ended by CR LF, in GB18030
// (a superset of the Simplified-Chinese code page 936), no header, no BOM.

#include "playlist/PlaylistCodec.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace kes {

class MessageBoxService;

// The local media library in `folder`, which the wiring root chooses.
QString libraryPath(const QString& folder);

// Reads a playlist file and hands each entry to `take` in file order. Fails with
// StepFailed when the file cannot be opened or read, or when `take` fails; the
// entries handed over before the failure stay with the caller.
void readPlaylistFile(const QString& path, const std::function<void(const QString&)>& take);

// Writes the entries atomically: on any failure the old file stays exactly as it
// was and StepFailed is thrown.
void writePlaylistFile(const QString& path, const QStringList& entries);

// The same for a save the user asked for: a failure is told in a message box with
// `failureText` (the old file is untouched) and gives false. Entries holding a CR or
// LF are left out, and one message box says how many.
inline const QString kPlaylistNotSaved = QStringLiteral("无法保存播放列表，原有文件未被改动。");
inline const QString kEntriesLeftOut =
    QStringLiteral("有 %1 个文件的名称含有换行符，无法写入播放列表，已略去。");
bool savePlaylistForUser(MessageBoxService& messages, const QString& path,
                         const QStringList& entries,
                         const QString& failureText = kPlaylistNotSaved);

} // namespace kes
