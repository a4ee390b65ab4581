#pragma once
// What one entrance asks to open (the command line, a later start, the desktop's media
// widgets, the recent-files menu), turned into the entries the player takes: files as
// they are, a folder for its video files in natural order, a playlist (.m3u, .m3u8,
// .pls) for its entries, a lone .mvk loaded as a playlist, and URLs of no local file
// refused.

#include "shared/NaturalOrder.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kes {

struct OpenRequest {
    bool enqueue = false; // append to the playlist instead of replacing it
    QStringList files;    // absolute local paths, in the order given
    QString playlistFile; // a single .mvk: loaded in place of `files`
    bool operator==(const OpenRequest&) const = default;
};

struct ResolvedRequest {
    OpenRequest request;
    QStringList refused; // one line each for standard error: names that are no local file
};

// `names` as the entrance was given them: paths (relative ones taken against
// `workingFolder`) or URLs, of which only file:// ones name local files.
ResolvedRequest resolveOpenRequest(const QStringList& names, const QString& workingFolder,
                                   bool enqueue = false);

struct ExpandedArguments {
    QStringList files;
    QStringList refused; // one line each for standard error, as the command line words them
};

// `paths` are absolute paths, in order; each folder and playlist among them is replaced
// by what it holds, and everything else stays as it is.
ExpandedArguments expandListArguments(const QStringList& paths);

// The video files directly in `folder` (no subfolders), by the desktop entry's types,
// in natural order: "第2集" before "第10集".
QStringList folderVideos(const QString& folder);

// Whether a name is a playlist this reads: .m3u, .m3u8 or .pls.
bool isListFile(const QString& path);
// The entries of a playlist file as absolute paths, relative ones taken from its folder;
// URLs other than file:// go to `refused`.
QStringList readListFile(const QString& path, QStringList& refused);
// A playlist's text: UTF-8 with or without a byte order mark, else GB18030.
QString decodeListText(const QByteArray& bytes);

} // namespace kes
