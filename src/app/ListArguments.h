#pragma once
// Folders and playlists (.m3u, .m3u8, .pls) given to a start stand for what they hold:
// a folder for its video files in natural order, a playlist for its entries.

#include "app/CommandLine.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kes {

struct ExpandedArguments {
    QStringList files;
    QStringList refused; // one line each for standard error, as the command line words them
};

// `paths` are the absolute paths of a start's files, in order; each folder and playlist
// among them is replaced by what it holds, and everything else stays as it is.
ExpandedArguments expandListArguments(const QStringList& paths);

// The same over a parsed command line: its files replaced, its refusals added to.
void expandListArguments(CommandLine& commandLine);

// The video files directly in `folder` (no subfolders), by the desktop entry's types,
// in natural order: "第2集" before "第10集".
QStringList folderVideos(const QString& folder);
bool naturalLess(const QString& a, const QString& b);

// Whether a name is a playlist this reads: .m3u, .m3u8 or .pls.
bool isListFile(const QString& path);
// The entries of a playlist file as absolute paths, relative ones taken from its folder;
// URLs other than file:// go to `refused`.
QStringList readListFile(const QString& path, QStringList& refused);
// A playlist's text: UTF-8 with or without a byte order mark, else GB18030.
QString decodeListText(const QByteArray& bytes);

} // namespace kes
